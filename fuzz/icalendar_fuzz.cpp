// The iCalendar writer's escaping and folding on arbitrary bytes: escaped
// text holds no raw separator or line break, every folded line is at most
// 75 octets and ends in CRLF, a fold never splits a UTF-8 sequence, and
// unfolding gives the line back.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/icalendar.h"

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Well-formed UTF-8 (the promise not to split a sequence is for such text;
// a run of stray continuation bytes longer than a line has to be split).
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if (!IsContinuationByte(s[i + k])) return false;
    }
    i += n;
  }
  return true;
}

void CheckEscape(std::string_view text) {
  const std::string escaped = ormi::EscapeIcsText(text);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    FUZZ_CHECK(c != '\r' && c != '\n');
    FUZZ_CHECK(c == '\t' || static_cast<unsigned char>(c) >= 0x20);
    if (c == '\\') {
      // Every backslash begins one of the four escapes.
      FUZZ_CHECK(i + 1 < escaped.size());
      const char e = escaped[++i];
      FUZZ_CHECK(e == '\\' || e == ';' || e == ',' || e == 'n');
    } else {
      FUZZ_CHECK(c != ';' && c != ',');
    }
  }
}

void CheckFold(std::string_view line) {
  // A content line has no line breaks of its own.
  if (line.find_first_of("\r\n") != std::string_view::npos) return;
  const std::string folded = ormi::FoldIcsLine(line);
  const bool utf8 = IsUtf8(line);
  std::string unfolded;
  std::size_t at = 0;
  bool first = true;
  while (at < folded.size()) {
    const std::size_t end = folded.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    std::string_view piece(folded.data() + at, end - at);
    FUZZ_CHECK(piece.size() <= 75);
    if (!first) {
      FUZZ_CHECK(!piece.empty() && piece.front() == ' ');
      piece.remove_prefix(1);
      // The piece does not begin inside a UTF-8 sequence.
      if (utf8) FUZZ_CHECK(piece.empty() || !IsContinuationByte(piece.front()));
    }
    unfolded.append(piece);
    at = end + 2;
    first = false;
  }
  FUZZ_CHECK(unfolded == line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = ormi::fuzz::AsText(data, size);
  CheckEscape(input);
  CheckFold(input);
  CheckFold(ormi::EscapeIcsText(input));
  return 0;
}
