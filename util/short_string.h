#pragma once
// The short string: a bounded single-byte text of at most 255 characters,
// copied by value. Every operation that builds one truncates silently at 255
// characters. Names, event lines and number texts are short strings; longer
// texts are std::string. A short string converts implicitly to
// std::string_view and is built implicitly from views, C strings and strings.
//
// TCharSet is a set of byte values 0..255, passed by value.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ormi {

class ShortString {
 public:
  static constexpr std::size_t MaxLength = 255;

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { Append(text); }
  constexpr ShortString(const char* text) : ShortString(std::string_view(text)) {}
  ShortString(const std::string& text) : ShortString(std::string_view(text)) {}
  // n copies of ch (at most 255).
  constexpr ShortString(std::size_t n, char ch) { resize(n, ch); }

  constexpr std::size_t size() const { return length_; }
  constexpr std::size_t length() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr bool full() const { return length_ == MaxLength; }

  constexpr const char* data() const { return chars_.data(); }
  constexpr char* data() { return chars_.data(); }
  constexpr std::string_view view() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  // Unchecked like std::string; i < size().
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& operator[](std::size_t i) { return chars_[i]; }
  constexpr char back() const { return length_ ? chars_[length_ - 1] : '\0'; }

  constexpr const char* begin() const { return chars_.data(); }
  constexpr const char* end() const { return chars_.data() + length_; }
  constexpr char* begin() { return chars_.data(); }
  constexpr char* end() { return chars_.data() + length_; }

  constexpr void clear() { length_ = 0; }
  // Cuts or extends (with ch) to min(n, 255) characters.
  constexpr void resize(std::size_t n, char ch = '\0') {
    if (n > MaxLength) n = MaxLength;
    for (std::size_t i = length_; i < n; ++i) chars_[i] = ch;
    length_ = static_cast<std::uint8_t>(n);
  }
  // Appends what fits; the rest is dropped.
  constexpr ShortString& Append(std::string_view text) {
    std::size_t room = MaxLength - length_;
    std::size_t n = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < n; ++i) chars_[length_ + i] = text[i];
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  constexpr void push_back(char ch) {
    if (length_ < MaxLength) chars_[length_++] = ch;
  }
  constexpr ShortString& operator+=(std::string_view text) { return Append(text); }
  constexpr ShortString& operator+=(const ShortString& text) { return Append(text.view()); }
  constexpr ShortString& operator+=(const char* text) { return Append(text); }
  constexpr ShortString& operator+=(char ch) {
    push_back(ch);
    return *this;
  }

  // 1-based position of the first occurrence of `what`, 0 when there is none.
  constexpr std::size_t Pos(std::string_view what) const {
    std::size_t at = view().find(what);
    return at == std::string_view::npos ? 0 : at + 1;
  }
  // Characters [start, start + count) (0-based), clipped to the text.
  constexpr ShortString Substr(std::size_t start, std::size_t count = MaxLength) const {
    return start >= length_ ? ShortString() : ShortString(view().substr(start, count));
  }

  friend constexpr ShortString operator+(const ShortString& a, const ShortString& b) {
    ShortString r = a;
    r.Append(b.view());
    return r;
  }
  friend constexpr ShortString operator+(const ShortString& a, char ch) {
    ShortString r = a;
    r.push_back(ch);
    return r;
  }
  friend constexpr bool operator==(const ShortString& a, std::string_view b) {
    return a.view() == b;
  }
  friend constexpr std::strong_ordering operator<=>(const ShortString& a, std::string_view b) {
    return a.view() <=> b;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, MaxLength> chars_{};
};

std::ostream& operator<<(std::ostream& out, const ShortString& s);
// Test output prints the text, not its characters one by one.
void PrintTo(const ShortString& s, std::ostream* out);

// A set of byte values 0..255.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  constexpr TCharSet(std::initializer_list<char> members) {
    for (char c : members) Add(c);
  }
  // Every byte from lo to hi, both included.
  static constexpr TCharSet Range(unsigned char lo, unsigned char hi) {
    TCharSet s;
    for (unsigned v = lo; v <= hi; ++v) s.Add(static_cast<unsigned char>(v));
    return s;
  }
  constexpr TCharSet& Add(unsigned char c) {
    words_[c >> 6] |= std::uint64_t{1} << (c & 63);
    return *this;
  }
  constexpr TCharSet& Add(char c) { return Add(static_cast<unsigned char>(c)); }
  constexpr TCharSet& Remove(unsigned char c) {
    words_[c >> 6] &= ~(std::uint64_t{1} << (c & 63));
    return *this;
  }
  constexpr bool Contains(unsigned char c) const { return (words_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool Contains(char c) const { return Contains(static_cast<unsigned char>(c)); }
  friend constexpr TCharSet operator|(TCharSet a, const TCharSet& b) {
    for (int i = 0; i < 4; ++i) a.words_[i] |= b.words_[i];
    return a;
  }
  friend constexpr bool operator==(const TCharSet&, const TCharSet&) = default;

 private:
  std::array<std::uint64_t, 4> words_{};
};

// The text with the first occurrence of `oldText` replaced by `newText`;
// unchanged when it does not occur (or when oldText is empty).
ShortString ReplaceFirst(std::string_view oldText, std::string_view newText,
                         const ShortString& text);
std::string ReplaceFirst(std::string_view oldText, std::string_view newText,
                         const std::string& text);

// The text without any occurrence of ch, or of any character of the set.
ShortString RemoveChar(const ShortString& text, char ch);
std::string RemoveChar(const std::string& text, char ch);
ShortString RemoveChars(const ShortString& text, TCharSet set);
std::string RemoveChars(const std::string& text, TCharSet set);

// s when n >= its length; otherwise its first n - 2 characters and "..",
// n characters in all (n < 2 gives the first n characters).
ShortString ShortenText(const ShortString& s, std::size_t n);

// Words are maximal runs of characters outside the delimiter set; runs of
// delimiters count as one separator and leading or trailing ones make no
// empty words.
int WordCount(std::string_view text, TCharSet delimiters);
// The k-th word (1-based), empty when there is none.
ShortString ExtractWord(int k, const ShortString& text, TCharSet delimiters);
std::string ExtractWord(int k, const std::string& text, TCharSet delimiters);
// 1-based position of the k-th word's first character, 0 when there is none.
std::size_t WordPosition(int k, std::string_view text, TCharSet delimiters);

// A number read from a short string. On failure Ok is false and Value holds
// the 1-based position of the first offending character.
struct TParsedInt {
  bool Ok = false;
  std::int32_t Value = 0;
};
struct TParsedReal {
  bool Ok = false;
  double Value = 0;
};
// A decimal integer: leading blanks and a sign accepted, trailing blanks
// removed; a value outside the 32-bit range fails.
TParsedInt ParseIntShort(const ShortString& s);
// A decimal real: the first ',' becomes '.', trailing blanks are removed;
// sign, point and exponent accepted; no "nan", "inf" or hexadecimal.
TParsedReal ParseRealShort(const ShortString& s);

// Decimal text of n.
ShortString IntText(std::int64_t n);
// x in fixed notation with `decimals` decimals, right-aligned in at least
// `width` characters ('.' as the point).
ShortString FixedText(double x, int width, int decimals);
// s preceded by enough ch to reach `width` characters.
ShortString PadLeft(const ShortString& s, char ch, std::size_t width);
// s without its leading characters whose codes are below 33.
ShortString TrimLeadingControls(const ShortString& s);
// s without its last character, cut to at most m characters.
ShortString DropLastChar(const ShortString& s, std::size_t m);

// The folder separator of this platform.
inline constexpr char FolderSeparator = '/';
// The text with "/" appended unless it is empty or ends in "/" or ":".
ShortString AddBackslash(const ShortString& folder);
// The running program's folder, then `name`, each ending in "/".
ShortString ModuleSubfolder(std::string_view name);

// Exchanges two memory blocks of `size` bytes.
void SwapBlocks(void* a, void* b, std::uint16_t size);

// DOS Cyrillic (code page 866) to Windows Cyrillic (code page 1251).
unsigned char Cp866ToCp1251(unsigned char c);
ShortString Cp866ToCp1251(const ShortString& text);
std::string Cp866ToCp1251(const std::string& text);

}  // namespace ormi
