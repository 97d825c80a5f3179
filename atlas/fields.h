#pragma once
// Fields and words of atlas lines, as views into the line.
#include <array>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace ormi {

// The k-th (1-based) field of text separated by sep, positionally: "a@@c" has
// an empty second field. Empty when there is none.
constexpr std::string_view NthField(std::string_view text, char sep, int k) {
  for (int i = 1; i < k; ++i) {
    std::size_t at = text.find(sep);
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + 1);
  }
  return text.substr(0, text.find(sep));
}

// The k-th (1-based) word of text, runs of delimiters counting as one
// separator (as ExtractWord, without a copy); empty when there is none.
inline std::string_view WordView(int k, std::string_view text, TCharSet delimiters) {
  std::size_t pos = WordPosition(k, text, delimiters);
  if (pos == 0) return {};
  std::size_t start = pos - 1, end = start;
  while (end < text.size() && !delimiters.Contains(text[end])) ++end;
  return text.substr(start, end - start);
}

// The first N words of text in one pass (words[k - 1] is what WordView(k)
// gives, empty when there is no such word).
template <std::size_t N>
std::array<std::string_view, N> FirstWords(std::string_view text, TCharSet delimiters) {
  std::array<std::string_view, N> words{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < N; ++k) {
    while (i < text.size() && delimiters.Contains(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !delimiters.Contains(text[i])) ++i;
    words[k] = text.substr(start, i - start);
  }
  return words;
}

// Lines that a section's town part holds besides its towns: empty ones,
// those that begin with a character below code 4 and the "[$COUNTRY=" titles.
inline bool IsSkippedAmongTowns(std::string_view line) {
  return line.empty() || static_cast<unsigned char>(line[0]) < 4 ||
         line.find("[$COUNTRY=") != std::string_view::npos;
}

// The lines of a text, each ended by CR LF or LF (the last may have no end),
// without their line ends.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace ormi
