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

class TShortString {
 public:
  static constexpr std::size_t MaxLength = 255;

  constexpr TShortString() = default;
  constexpr TShortString(std::string_view text) { Append(text); }
  constexpr TShortString(const char* text) : TShortString(std::string_view(text)) {}
  TShortString(const std::string& text) : TShortString(std::string_view(text)) {}
  // n copies of ch (at most 255).
  constexpr TShortString(std::size_t n, char ch) { resize(n, ch); }

  constexpr std::size_t size() const { return Length_; }
  constexpr std::size_t length() const { return Length_; }
  constexpr bool empty() const { return Length_ == 0; }
  constexpr bool full() const { return Length_ == MaxLength; }

  constexpr const char* data() const { return Chars_.data(); }
  constexpr char* data() { return Chars_.data(); }
  constexpr std::string_view view() const { return {Chars_.data(), Length_}; }
  constexpr operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  // Unchecked like std::string; i < size().
  constexpr char operator[](std::size_t i) const { return Chars_[i]; }
  constexpr char& operator[](std::size_t i) { return Chars_[i]; }
  constexpr char back() const { return Length_ ? Chars_[Length_ - 1] : '\0'; }

  constexpr const char* begin() const { return Chars_.data(); }
  constexpr const char* end() const { return Chars_.data() + Length_; }
  constexpr char* begin() { return Chars_.data(); }
  constexpr char* end() { return Chars_.data() + Length_; }

  constexpr void clear() { Length_ = 0; }
  // Cuts or extends (with ch) to min(n, 255) characters.
  constexpr void resize(std::size_t n, char ch = '\0') {
    if (n > MaxLength) n = MaxLength;
    for (std::size_t i = Length_; i < n; ++i) Chars_[i] = ch;
    Length_ = static_cast<std::uint8_t>(n);
  }
  // Appends what fits; the rest is dropped.
  constexpr TShortString& Append(std::string_view text) {
    std::size_t room = MaxLength - Length_;
    std::size_t n = text.size() < room ? text.size() : room;
    for (std::size_t i = 0; i < n; ++i) Chars_[Length_ + i] = text[i];
    Length_ = static_cast<std::uint8_t>(Length_ + n);
    return *this;
  }
  constexpr void push_back(char ch) {
    if (Length_ < MaxLength) Chars_[Length_++] = ch;
  }
  constexpr TShortString& operator+=(std::string_view text) { return Append(text); }
  constexpr TShortString& operator+=(const TShortString& text) { return Append(text.view()); }
  constexpr TShortString& operator+=(const char* text) { return Append(text); }
  constexpr TShortString& operator+=(char ch) {
    push_back(ch);
    return *this;
  }

  // 1-based position of the first occurrence of `what`, 0 when there is none.
  constexpr std::size_t Pos(std::string_view what) const {
    std::size_t at = view().find(what);
    return at == std::string_view::npos ? 0 : at + 1;
  }
  // Characters [start, start + count) (0-based), clipped to the text.
  constexpr TShortString Substr(std::size_t start, std::size_t count = MaxLength) const {
    return start >= Length_ ? TShortString() : TShortString(view().substr(start, count));
  }

  friend constexpr TShortString operator+(const TShortString& a, const TShortString& b) {
    TShortString r = a;
    r.Append(b.view());
    return r;
  }
  friend constexpr TShortString operator+(const TShortString& a, char ch) {
    TShortString r = a;
    r.push_back(ch);
    return r;
  }
  friend constexpr bool operator==(const TShortString& a, std::string_view b) {
    return a.view() == b;
  }
  friend constexpr std::strong_ordering operator<=>(const TShortString& a, std::string_view b) {
    return a.view() <=> b;
  }

 private:
  std::uint8_t Length_ = 0;
  std::array<char, MaxLength> Chars_{};
};

std::ostream& operator<<(std::ostream& out, const TShortString& s);
// Test output prints the text, not its characters one by one.
void PrintTo(const TShortString& s, std::ostream* out);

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
    Words_[c >> 6] |= std::uint64_t{1} << (c & 63);
    return *this;
  }
  constexpr TCharSet& Add(char c) { return Add(static_cast<unsigned char>(c)); }
  constexpr TCharSet& Remove(unsigned char c) {
    Words_[c >> 6] &= ~(std::uint64_t{1} << (c & 63));
    return *this;
  }
  constexpr bool Contains(unsigned char c) const { return (Words_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool Contains(char c) const { return Contains(static_cast<unsigned char>(c)); }
  friend constexpr TCharSet operator|(TCharSet a, const TCharSet& b) {
    for (int i = 0; i < 4; ++i) a.Words_[i] |= b.Words_[i];
    return a;
  }
  friend constexpr bool operator==(const TCharSet&, const TCharSet&) = default;

 private:
  std::array<std::uint64_t, 4> Words_{};
};

// The text with the first occurrence of `oldText` replaced by `newText`;
// unchanged when it does not occur (or when oldText is empty).
TShortString ReplaceFirst(std::string_view oldText, std::string_view newText,
                          const TShortString& text);
std::string ReplaceFirst(std::string_view oldText, std::string_view newText,
                         const std::string& text);

// The text without any occurrence of ch, or of any character of the set.
TShortString RemoveChar(const TShortString& text, char ch);
std::string RemoveChar(const std::string& text, char ch);
TShortString RemoveChars(const TShortString& text, TCharSet set);
std::string RemoveChars(const std::string& text, TCharSet set);

// s when n >= its length; otherwise its first n - 2 characters and "..",
// n characters in all (n < 2 gives the first n characters).
TShortString ShortenText(const TShortString& s, std::size_t n);

// Words are maximal runs of characters outside the delimiter set; runs of
// delimiters count as one separator and leading or trailing ones make no
// empty words.
int WordCount(std::string_view text, TCharSet delimiters);
// The k-th word (1-based), empty when there is none.
TShortString ExtractWord(int k, const TShortString& text, TCharSet delimiters);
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
TParsedInt ParseIntShort(const TShortString& s);
// A decimal real: the first ',' becomes '.', trailing blanks are removed;
// sign, point and exponent accepted; no "nan", "inf" or hexadecimal.
TParsedReal ParseRealShort(const TShortString& s);

// Decimal text of n.
TShortString IntText(std::int64_t n);
// x in fixed notation with `decimals` decimals, right-aligned in at least
// `width` characters ('.' as the point).
TShortString FixedText(double x, int width, int decimals);
// s preceded by enough ch to reach `width` characters.
TShortString PadLeft(const TShortString& s, char ch, std::size_t width);
// s without its leading characters whose codes are below 33.
TShortString TrimLeadingControls(const TShortString& s);
// s without its last character, cut to at most m characters.
TShortString DropLastChar(const TShortString& s, std::size_t m);

// The folder separator of this platform.
inline constexpr char FolderSeparator = '/';
// The text with "/" appended unless it is empty or ends in "/" or ":".
TShortString AddBackslash(const TShortString& folder);
// The running program's folder, then `name`, each ending in "/".
TShortString ModuleSubfolder(std::string_view name);

// Exchanges two memory blocks of `size` bytes.
void SwapBlocks(void* a, void* b, std::uint16_t size);

// DOS Cyrillic (code page 866) to Windows Cyrillic (code page 1251).
unsigned char Cp866ToCp1251(unsigned char c);
TShortString Cp866ToCp1251(const TShortString& text);
std::string Cp866ToCp1251(const std::string& text);

}  // namespace ormi
