// The web-form layer's request decoding on arbitrary bytes: a form body or
// query under the default and under tight limits, one form component, and a
// URL path with its session token.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/webform/request.h"

namespace {

void CheckFields(std::string_view body, const ormi::TRequestLimits& limits) {
  ormi::TFormFields fields;
  const ormi::TDecodeStatus status = ormi::DecodeFormFields(body, limits, fields);
  if (body.size() > limits.MaxBodyBytes) FUZZ_CHECK(status == ormi::TDecodeStatus::TooLarge);
  if (status != ormi::TDecodeStatus::Ok) return;
  FUZZ_CHECK(fields.Items.size() <= limits.MaxFields);
  std::size_t pairs = 0;
  for (std::size_t at = 0; at <= body.size();) {
    std::size_t amp = body.find('&', at);
    if (amp == std::string_view::npos) amp = body.size();
    pairs += amp > at ? 1 : 0;
    at = amp + 1;
  }
  FUZZ_CHECK(fields.Items.size() == pairs);
  for (const auto& [name, value] : fields.Items) {
    FUZZ_CHECK(name.size() <= limits.MaxFieldBytes && value.size() <= limits.MaxFieldBytes);
    // No control character reaches a form: such a field is refused.
    FUZZ_CHECK(!ormi::HasControlByte(name) && !ormi::HasControlByte(value));
    // The last field of a name is the one found.
    FUZZ_CHECK(fields.Find(name) != nullptr);
  }
  if (!fields.Items.empty()) {
    const auto& [name, value] = fields.Items.back();
    FUZZ_CHECK(*fields.Find(name) == value);
  }
}

void CheckComponent(std::string_view text) {
  const std::string decoded = ormi::DecodeFormComponent(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  if (text.find_first_of("%+") == std::string_view::npos) FUZZ_CHECK(decoded == text);
  // Every byte escaped decodes to the bytes themselves.
  static constexpr char hex[] = "0123456789abcdef";
  std::string escaped;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    escaped += '%';
    escaped += hex[b >> 4];
    escaped += hex[b & 15];
  }
  FUZZ_CHECK(ormi::DecodeFormComponent(escaped) == text);
}

void CheckSessionPath(std::string_view path) {
  const auto p = ormi::ParseSessionPath(path, "EXEC");
  if (!p) return;
  FUZZ_CHECK(p->Id.size() == ormi::SessionIdLength);
  for (char c : p->Id) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  FUZZ_CHECK(p->Instance.empty() || ormi::IsInstanceName(p->Instance));
  // The parts put together again give the path.
  const std::string token = p->Instance.empty() ? p->Id : p->Instance + "." + p->Id;
  const std::string page = "/EXEC/" + token;
  FUZZ_CHECK(path == page + "/" + p->Rest || (p->Rest.empty() && path == page));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = ormi::fuzz::AsText(data, size);
  CheckFields(input, ormi::TRequestLimits{});
  CheckFields(input,
              ormi::TRequestLimits{.MaxBodyBytes = 256, .MaxFieldBytes = 16, .MaxFields = 4});
  CheckComponent(input);
  CheckSessionPath(input);
  return 0;
}
