/*
 * Turns request text into checked values: form fields out of urlencoded text, and the instance, id
 * and rest out of a session path. Fields are split on '&' and '=' before they are decoded, so an
 * encoded separator stays part of its name or value. The session path is matched as it stands,
 * without percent-decoding, so an escape in its token makes it invalid. Refusals are reported by
 * status or null, not by exceptions of their own.
 */
#include "platform/webform/request.h"

namespace ormi {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The dot is left out because ParseSessionPath uses it to separate the tag from the id.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool IsTokenText(std::string_view s, std::size_t maxLength) {
  if (s.empty() || s.size() > maxLength) return false;
  for (char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

}  // namespace

const std::string* TFormFields::Find(std::string_view name) const {
  // Searches from the end, so the last of several equal names is found first.
  for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

std::string DecodeFormComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input: decoded bytes are not looked at again, so "%2541" becomes "%41" and
  // not "A".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "%21" gives 2 * 16 + 1 = 33, which is '!'.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass for control bytes without this
    // cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::string ShowControlBytes(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// On a refusal out keeps the fields decoded before it, so only an Ok result means the whole form
// was read.
TDecodeStatus DecodeFormFields(std::string_view body, const TRequestLimits& limits,
                               TFormFields& out, std::string* badField) {
  out.Items.clear();
  if (body.size() > limits.MaxBodyBytes) return TDecodeStatus::TooLarge;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    // The last pair needs its own case: npos + 1 wraps to 0, so substr would return the same body
    // and the loop would never end.
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    if (pair.empty()) continue;
    // Checked before a field is added, so exactly MaxFields pass; empty pairs, as in "a=1&&b=2",
    // do not count.
    if (out.Items.size() == limits.MaxFields) return TDecodeStatus::TooLarge;
    const std::size_t eq = pair.find('=');
    // A decoded text is never longer than its encoding, so the check on the
    // encoded length is a safe upper bound before decoding.
    std::string name = DecodeFormComponent(pair.substr(0, eq));
    std::string value =
        eq == std::string_view::npos ? std::string{} : DecodeFormComponent(pair.substr(eq + 1));
    if (name.size() > limits.MaxFieldBytes || value.size() > limits.MaxFieldBytes) {
      return TDecodeStatus::TooLarge;
    }
    // A control character would cut or change the text further on (a NUL
    // ends it in C strings and messages), so the field is refused whole.
    if (HasControlByte(name) || HasControlByte(value)) {
      if (badField) *badField = ShowControlBytes(name);
      return TDecodeStatus::ControlByte;
    }
    out.Items.emplace_back(std::move(name), std::move(value));
  }
  return TDecodeStatus::Ok;
}

bool IsInstanceName(std::string_view name) { return IsTokenText(name, 32); }

std::optional<TSessionPath> ParseSessionPath(std::string_view path, std::string_view execCmd) {
  // The 3 stands for two slashes and at least one token character, which also keeps
  // path[execCmd.size()] in range once the first slash is removed.
  if (path.size() < execCmd.size() + 3 || path[0] != '/') return std::nullopt;
  path.remove_prefix(1);
  if (path.substr(0, execCmd.size()) != execCmd || path[execCmd.size()] != '/') {
    return std::nullopt;
  }
  path.remove_prefix(execCmd.size() + 1);
  const std::size_t slash = path.find('/');
  std::string_view token = path.substr(0, slash);
  TSessionPath result;
  if (slash != std::string_view::npos) result.Rest = std::string(path.substr(slash + 1));
  // The tag ends at the first dot. In "a.b.<id>" the tag is "a", and "b.<id>" then fails the
  // length check with 34 characters.
  const std::size_t dot = token.find('.');
  if (dot != std::string_view::npos) {
    if (!IsInstanceName(token.substr(0, dot))) return std::nullopt;
    result.Instance = std::string(token.substr(0, dot));
    token.remove_prefix(dot + 1);
  }
  if (token.size() != SessionIdLength ||
      token.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  result.Id = std::string(token);
  return result;
}

}  // namespace ormi
