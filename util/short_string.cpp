/*
 * Implements searching, cutting, parsing and formatting of short texts, together with folder
 * names, a byte swap and a code page conversion. Replacing, removing and word extraction serve
 * both text types through shared helpers, and the public overloads settle the result type. A
 * short-string result is cut at 255 characters while it is built, whereas the std::string forms
 * keep their full length. Extraction and position both rest on FindWord, so they agree on how
 * words are numbered.
 */
#include "util/short_string.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <ostream>
#include <system_error>

#include "util/strict_number.h"

namespace ormi {

std::ostream& operator<<(std::ostream& out, const TShortString& s) { return out << s.view(); }

void PrintTo(const TShortString& s, std::ostream* out) { *out << '"' << s.view() << '"'; }

namespace {

// The result is built apart from text, so oldText and newText may be views into it. For short
// strings a longer newText can push the end of the text past 255 characters, where it is dropped.
template <class Text>
Text ReplaceFirstIn(std::string_view oldText, std::string_view newText, const Text& text) {
  std::string_view v(text);
  // A search for an empty string would succeed at 0 and put newText in front, so it is treated as
  // not found.
  std::size_t at = oldText.empty() ? std::string_view::npos : v.find(oldText);
  if (at == std::string_view::npos) return text;
  Text result(v.substr(0, at));
  result += newText;
  result += v.substr(at + oldText.size());
  return result;
}

template <class Text>
Text RemoveCharsIn(const Text& text, TCharSet set) {
  Text result;
  for (char c : std::string_view(text)) {
    if (!set.Contains(c)) result += c;
  }
  return result;
}

// The k-th word (1-based) of text and its 0-based start; an empty view at
// npos when there is none.
std::pair<std::string_view, std::size_t> FindWord(int k, std::string_view text,
                                                  TCharSet delimiters) {
  // The count is raised before it is compared with k, so a k below 1 matches no word. In ",,a,,b,"
  // split at commas, word 2 is "b" with start 5.
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delimiters.Contains(text[i])) ++i;
    if (i == text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !delimiters.Contains(text[i])) ++i;
    if (++count == k) return {text.substr(start, i - start), start};
  }
  return {{}, std::string_view::npos};
}

// The returned view points into the caller's characters, which must outlive it.
std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Code page 866 to 1251, see Cp866ToCp1251.
constexpr std::array<unsigned char, 256> MakeCp866Table() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 128) {
      t[c] = static_cast<unsigned char>(c);
    } else if (c < 176) {
      // 128..175 becomes 192..239, and the branch for 224..239 continues with 240..255, so the
      // letters form one unbroken run.
      t[c] = static_cast<unsigned char>(c + 64);  // А..п
    } else if (c < 224) {
      t[c] = 32;  // pseudographics become blanks
    } else if (c < 240) {
      t[c] = static_cast<unsigned char>(c + 16);  // р..я
    }
  }
  constexpr unsigned char tail[16] = {161, 191, 171, 187, 34, 34,  32,  32,
                                      176, 183, 183, 32,  32, 164, 183, 32};
  for (int c = 240; c < 256; ++c) t[c] = tail[c - 240];
  return t;
}
// Computed at compile time, so a conversion is a plain lookup that does not depend on
// initialization order.
constexpr std::array<unsigned char, 256> Cp866Table = MakeCp866Table();

}  // namespace

TShortString ReplaceFirst(std::string_view oldText, std::string_view newText,
                          const TShortString& text) {
  return ReplaceFirstIn(oldText, newText, text);
}
std::string ReplaceFirst(std::string_view oldText, std::string_view newText,
                         const std::string& text) {
  return ReplaceFirstIn(oldText, newText, text);
}

TShortString RemoveChar(const TShortString& text, char ch) { return RemoveChars(text, {ch}); }
std::string RemoveChar(const std::string& text, char ch) { return RemoveChars(text, {ch}); }
TShortString RemoveChars(const TShortString& text, TCharSet set) {
  return RemoveCharsIn(text, set);
}
std::string RemoveChars(const std::string& text, TCharSet set) { return RemoveCharsIn(text, set); }

TShortString ShortenText(const TShortString& s, std::size_t n) {
  if (n >= s.size()) return s;
  // Keeps the subtraction below from wrapping: sizes are unsigned, and n - 2 would be huge for 0
  // or 1.
  if (n < 2) return s.Substr(0, n);
  return s.Substr(0, n - 2) + "..";
}

int WordCount(std::string_view text, TCharSet delimiters) {
  int count = 0;
  bool inWord = false;
  for (char c : text) {
    bool delimiter = delimiters.Contains(c);
    // A word is counted at its first character, where a non-delimiter follows a delimiter or the
    // start, so the last word needs no closing delimiter.
    if (!delimiter && !inWord) ++count;
    inWord = !delimiter;
  }
  return count;
}

TShortString ExtractWord(int k, const TShortString& text, TCharSet delimiters) {
  return TShortString(FindWord(k, text, delimiters).first);
}
std::string ExtractWord(int k, const std::string& text, TCharSet delimiters) {
  return std::string(FindWord(k, text, delimiters).first);
}

std::size_t WordPosition(int k, std::string_view text, TCharSet delimiters) {
  std::size_t start = FindWord(k, text, delimiters).second;
  return start == std::string_view::npos ? 0 : start + 1;
}

TParsedInt ParseIntShort(const TShortString& s) {
  std::string_view v = WithoutTrailingBlanks(s);
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  std::size_t firstDigit = i;
  // Accumulated toward the sign so that the 32-bit minimum is reachable.
  std::int64_t value = 0;
  // The range is checked after each digit, so value enters every step within 32 bits and ten times
  // it plus a digit fits easily in 64. For "2147483648" the tenth digit passes the limit and
  // position 10 is returned.
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') break;
    int digit = v[i] - '0';
    value = value * 10 + (negative ? -digit : digit);
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
      return {false, static_cast<std::int32_t>(i + 1)};
    }
  }
  // A text without digits fails even when it was read to its end: "-" stops at i = 1 and reports
  // 2, one past its last character.
  if (i == firstDigit || i < v.size()) return {false, static_cast<std::int32_t>(i + 1)};
  return {true, static_cast<std::int32_t>(value)};
}

// Exchanging one character for one keeps the reported error position valid for s. The changed text
// needs a named variable because the view handed to the reader points into it.
TParsedReal ParseRealShort(const TShortString& s) {
  TShortString text = ReplaceFirst(",", ".", s);
  TStrictNumber n = ReadStrictReal(WithoutTrailingBlanks(text));
  if (!n.Ok) return {false, static_cast<double>(n.ErrorPosition)};
  return {true, n.Value};
}

TShortString IntText(std::int64_t n) {
  // The longest value, the 64-bit minimum, takes 20 characters. No terminating zero is written, so
  // the length comes from end.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  return TShortString(std::string_view(buf, ec == std::errc() ? end - buf : 0));
}

TShortString FixedText(double x, int width, int decimals) {
  constexpr int maxDecimals = 60;
  if (decimals < 0) decimals = 0;
  if (decimals > maxDecimals) decimals = maxDecimals;
  // Enough for the largest double in fixed notation with maxDecimals.
  char buf[330 + maxDecimals];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string_view digits(buf, ec == std::errc() ? end - buf : 0);
  // The comparison comes first because the unsigned difference would wrap for a small width. 2.5
  // with width 7 and one decimal has 3 characters and gets 4 blanks.
  std::size_t pad =
      width > 0 && static_cast<std::size_t>(width) > digits.size() ? width - digits.size() : 0;
  return TShortString(pad, ' ') + TShortString(digits);
}

TShortString PadLeft(const TShortString& s, char ch, std::size_t width) {
  // Characters put before a full string would push its own end past 255, so it is returned as it
  // stands.
  if (s.size() >= width || s.full()) return s;
  return TShortString(width - s.size(), ch) + s;
}

TShortString TrimLeadingControls(const TShortString& s) {
  // The codes are compared as unsigned: where char is signed, bytes above 127 would be negative
  // and be stripped as if they were controls.
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 33) ++i;
  return s.Substr(i);
}

TShortString DropLastChar(const TShortString& s, std::size_t m) {
  if (s.empty()) return s;
  // The check for an empty text above keeps size() - 1 from wrapping.
  return s.Substr(0, std::min(s.size() - 1, m));
}

TShortString AddBackslash(const TShortString& folder) {
  if (folder.empty() || folder.back() == FolderSeparator || folder.back() == ':') return folder;
  return folder + FolderSeparator;
}

TShortString ModuleSubfolder(std::string_view name) {
  char path[4096];
  // readlink returns a byte count without writing a terminating zero, or -1 on failure. A failure
  // leaves exe and folder empty, and the result is then relative: name and its slash alone.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  std::string_view exe(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t slash = exe.rfind(FolderSeparator);
  std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : exe.substr(0, slash);
  return AddBackslash(AddBackslash(TShortString(folder)) + TShortString(name));
}

void SwapBlocks(void* a, void* b, std::uint16_t size) {
  auto* pa = static_cast<unsigned char*>(a);
  auto* pb = static_cast<unsigned char*>(b);
  for (std::uint16_t i = 0; i < size; ++i) {
    unsigned char t = pa[i];
    pa[i] = pb[i];
    pb[i] = t;
  }
}

unsigned char Cp866ToCp1251(unsigned char c) { return Cp866Table[c]; }

TShortString Cp866ToCp1251(const TShortString& text) {
  TShortString result = text;
  // The index goes through unsigned char because a negative char would point outside the table.
  // Each byte gives one byte, so the length stays the same.
  for (char& c : result) c = static_cast<char>(Cp866Table[static_cast<unsigned char>(c)]);
  return result;
}

std::string Cp866ToCp1251(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(Cp866Table[static_cast<unsigned char>(c)]);
  return result;
}

}  // namespace ormi
