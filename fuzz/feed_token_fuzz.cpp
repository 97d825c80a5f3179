// The feed's token reader on arbitrary input: as a token (the address's
// text, opened under a fixed key) and as the sealed values themselves (what
// a token opens to, which a fuzzer could not reach through the seal). A
// token never opens unless sealed here; values that unpack pack back to the
// same bytes and seal to a token that opens to them again.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "web/feed_token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ormi::TFeedKeys keys = [] {
    ormi::TFeedKeys k;
    k.Current.fill(0x5A);
    k.Older.emplace_back().fill(0xA5);
    return k;
  }();
  const std::string_view input = ormi::fuzz::AsText(data, size);
  (void)ormi::OpenFeedToken(keys, input);

  const std::optional<ormi::TFormValues> values = ormi::UnpackFeedValues(input);
  if (!values) return 0;
  const std::string packed = ormi::PackFeedValues(*values);
  FUZZ_CHECK(packed == input);
  const std::string token = ormi::SealFeedToken(keys, *values);
  FUZZ_CHECK(token.size() <= ormi::MaxFeedTokenLength);
  const std::optional<ormi::TFormValues> opened = ormi::OpenFeedToken(keys, token);
  FUZZ_CHECK(opened && ormi::PackFeedValues(*opened) == packed);
  return 0;
}
