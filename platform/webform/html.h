#pragma once
// HTML text escaping: every text that reaches the page goes through these.
#include <string>
#include <string_view>

namespace ormi {

// Appends text with & < > " ' escaped, so it is safe in element content and
// in double- or single-quoted attributes. Bytes that are not well-formed
// UTF-8 become U+FFFD and control characters other than tab and line breaks
// are dropped, so the page stays well-formed whatever a visitor typed.
void AppendEscaped(std::string& out, std::string_view text);
std::string HtmlEscape(std::string_view text);

// Whether a URL may stand in href or src: relative (no scheme) or http(s).
// A "javascript:" or "data:" URL is refused.
bool IsSafeUrl(std::string_view url);

}  // namespace ormi
