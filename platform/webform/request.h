#pragma once
// Decoding what a browser sends: the form's fields from a urlencoded body or
// query, and the session part of a URL (/EXEC/<id>/...). Every size is
// bounded, so a hostile request is refused before it reaches a session.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormi {

struct TRequestLimits {
  std::size_t MaxBodyBytes = 64 * 1024;
  std::size_t MaxFieldBytes = 2048;  // one field's decoded name or value
  std::size_t MaxFields = 200;
};

// The fields of a submission in the order sent.
struct TFormFields {
  std::vector<std::pair<std::string, std::string>> Items;
  // The last value sent under `name` (a check box sends a hidden "0" first
  // and "1" after it when ticked), or null.
  const std::string* Find(std::string_view name) const;
};

enum class TDecodeStatus {
  Ok,
  TooLarge,     // over a limit: answered with 413
  ControlByte,  // a control character (NUL, line break, ...) in a name or value: 400
};

// Decodes application/x-www-form-urlencoded text ("a=1&b=x+y%21"). A
// malformed escape is kept as typed; a field without '=' has an empty value.
// On ControlByte, `badField` (when given) gets the name of the field, with
// its own control characters shown as \xNN.
TDecodeStatus DecodeFormFields(std::string_view body, const TRequestLimits& limits,
                               TFormFields& out, std::string* badField = nullptr);

// Whether text holds a control character: a byte below 0x20, or 0x7F. No
// field of a form is more than one line, so none may hold one.
bool HasControlByte(std::string_view text);
// The text with its control characters shown as \xNN, for a message.
std::string ShowControlBytes(std::string_view text);

// Percent-decoding with '+' as a blank.
std::string DecodeFormComponent(std::string_view text);

// The session part of a URL path: /<execCmd>/<token>/<rest>, where the token
// is the session id, optionally tagged with the instance that holds it
// ("<instance>.<id>").
struct TSessionPath {
  std::string Instance;  // empty without a tag
  std::string Id;        // the id without its tag
  std::string Rest;      // what follows the token's slash; empty for the page
};
// A session id: 128 bits as lowercase hex.
inline constexpr std::size_t SessionIdLength = 32;
// Null when the path is not of that form: an id of other length or
// characters, or a tag that is no instance name.
std::optional<TSessionPath> ParseSessionPath(std::string_view path, std::string_view execCmd);

// Whether a name is a valid instance tag: 1..32 of letters, digits, '-', '_'.
bool IsInstanceName(std::string_view name);

}  // namespace ormi
