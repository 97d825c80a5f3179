// The short string and its operations on arbitrary bytes: every result stays
// within 255 characters, agrees with the same operation on std::string cut
// to 255, and has the property its comment promises.
//
// Input: separator byte, then the fields text, old, new, delimiters, numbers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "util/short_string.h"

namespace {

using ormi::TCharSet;
using ormi::TShortString;
// Taken from the type, so the expected results below are cut at the same length as the strings
// under test.
constexpr std::size_t Max = TShortString::MaxLength;

std::string_view Cut(std::string_view s) { return s.substr(0, std::min(s.size(), Max)); }

// Small numbers taken byte by byte from a field; 0 past its end.
class TBytes {
 public:
  explicit TBytes(std::string_view field) : Field_(field) {}
  // The cast keeps bytes from 0x80 up as 128..255 where char is signed. The cursor is shared by
  // the checks that take a TBytes by reference, so their order in the entry point decides which
  // byte feeds which check.
  unsigned Next() { return At_ < Field_.size() ? static_cast<unsigned char>(Field_[At_++]) : 0; }

 private:
  std::string_view Field_;
  std::size_t At_ = 0;
};

void CheckConstruction(std::string_view a, std::string_view b) {
  const TShortString s(a);
  FUZZ_CHECK(s.view() == Cut(a));
  // Full means the limit is reached, not that something was cut: a text of exactly Max bytes
  // counts too.
  FUZZ_CHECK(s.full() == (a.size() >= Max));

  TShortString joined = s;
  joined += TShortString(b);
  // Cutting each part first loses nothing: with 250 and 300 bytes the joined string holds the 250
  // and the first 5 of the second.
  const std::string both = std::string(Cut(a)) + std::string(Cut(b));
  FUZZ_CHECK(joined.view() == Cut(both));
  FUZZ_CHECK((s + TShortString(b)).view() == joined.view());

  TShortString pushed = s;
  pushed.push_back('x');
  FUZZ_CHECK(pushed.size() == std::min(s.size() + 1, Max));

  const std::size_t pos = s.Pos(b);
  const std::size_t at = s.view().find(b);
  // Pos counts from 1 and keeps 0 for "not found". An empty text is found at 1, as find gives 0
  // for it.
  FUZZ_CHECK(pos == (at == std::string_view::npos ? 0 : at + 1));
}

void CheckSubstr(const TShortString& s, TBytes& n) {
  const std::size_t start = n.Next(), count = n.Next();
  const TShortString sub = s.Substr(start, count);
  // A start past the end gives an empty string here, while string_view's substr would throw, so
  // the two cases are checked apart.
  if (start >= s.size()) {
    FUZZ_CHECK(sub.empty());
  } else {
    FUZZ_CHECK(sub.view() == s.view().substr(start, count));
  }
  TShortString r = s;
  r.resize(count, '#');
  FUZZ_CHECK(r.size() == count);
  FUZZ_CHECK(r.view().substr(0, std::min(count, s.size())) ==
             s.view().substr(0, std::min(count, s.size())));
}

void CheckReplaceAndRemove(const TShortString& s, std::string_view oldText,
                           std::string_view newText, TCharSet set) {
  const TShortString replaced = ormi::ReplaceFirst(oldText, newText, s);
  const std::string wide = ormi::ReplaceFirst(oldText, newText, s.str());
  FUZZ_CHECK(replaced.view() == Cut(wide));
  // The empty text needs its own test, since Pos reports it as found at 1.
  if (oldText.empty() || s.Pos(oldText) == 0) FUZZ_CHECK(replaced.view() == s.view());

  // An empty field has no first byte to read, so a blank stands in.
  const char ch = oldText.empty() ? ' ' : oldText[0];
  const TShortString removed = ormi::RemoveChar(s, ch);
  FUZZ_CHECK(removed.view().find(ch) == std::string_view::npos);
  FUZZ_CHECK(removed.view() == ormi::RemoveChar(s.str(), ch));
  FUZZ_CHECK(removed.size() == s.size() - std::count(s.begin(), s.end(), ch));

  const TShortString removedSet = ormi::RemoveChars(s, set);
  FUZZ_CHECK(removedSet.view() == ormi::RemoveChars(s.str(), set));
  for (char c : removedSet) FUZZ_CHECK(!set.Contains(c));
  std::size_t kept = 0;
  for (char c : s) kept += set.Contains(c) ? 0 : 1;
  FUZZ_CHECK(removedSet.size() == kept);
}

void CheckWords(const TShortString& s, TCharSet delimiters, TBytes& n) {
  const int count = ormi::WordCount(s, delimiters);
  // Words are separated by at least one delimiter, so k words need 2k - 1 characters: "a b c" has
  // 5 and allows 3.
  FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) <= (s.size() + 1) / 2);
  std::size_t previousEnd = 0;
  for (int k = 1; k <= count; ++k) {
    const TShortString word = ormi::ExtractWord(k, s, delimiters);
    const std::size_t pos = ormi::WordPosition(k, s, delimiters);
    FUZZ_CHECK(!word.empty());
    // previousEnd is the 0-based index just after the last word, pos is 1-based. In "ab,c" the
    // first word ends at 2 and the second has pos 4.
    FUZZ_CHECK(pos >= 1 && pos > previousEnd);
    FUZZ_CHECK(s.view().substr(pos - 1, word.size()) == word.view());
    for (char c : word) FUZZ_CHECK(!delimiters.Contains(c));
    // A word is maximal: delimiters (or the ends) on both sides.
    FUZZ_CHECK(pos == 1 || delimiters.Contains(s[pos - 2]));
    const std::size_t end = pos - 1 + word.size();
    FUZZ_CHECK(end == s.size() || delimiters.Contains(s[end]));
    FUZZ_CHECK(ormi::ExtractWord(k, s.str(), delimiters) == word.view());
    previousEnd = end;
  }
  // With no words previousEnd is still 0, so the whole text must then be delimiters.
  for (char c : s.view().substr(previousEnd)) FUZZ_CHECK(delimiters.Contains(c));
  // Numbers from count + 1 up, then 0 and negative ones: none names a word.
  const int beyond = count + 1 + static_cast<int>(n.Next());
  FUZZ_CHECK(ormi::ExtractWord(beyond, s, delimiters).empty());
  FUZZ_CHECK(ormi::WordPosition(beyond, s, delimiters) == 0);
  FUZZ_CHECK(ormi::ExtractWord(0, s, delimiters).empty());
  FUZZ_CHECK(ormi::ExtractWord(-1 - static_cast<int>(n.Next()), s, delimiters).empty());
}

void CheckShapes(const TShortString& s, TBytes& n) {
  const std::size_t width = n.Next() + n.Next();  // 0..510
  const TShortString shortened = ormi::ShortenText(s, width);
  if (width >= s.size()) {
    FUZZ_CHECK(shortened.view() == s.view());
  } else {
    FUZZ_CHECK(shortened.size() == width);
    // The two dots count towards the width: 10 characters at width 6 keep 4 and add "..". Below 2
    // only the length is checked.
    if (width >= 2) {
      FUZZ_CHECK(shortened.view().substr(width - 2) == "..");
      FUZZ_CHECK(shortened.view().substr(0, width - 2) == s.view().substr(0, width - 2));
    }
  }

  const char pad = static_cast<char>(n.Next());
  const TShortString padded = ormi::PadLeft(s, pad, width);
  // A full string cannot grow, even when the width asked for is above Max.
  if (s.size() >= width || s.full()) {
    FUZZ_CHECK(padded.view() == s.view());
  } else {
    FUZZ_CHECK(padded.size() == std::min(width, Max));
    // The view is given its length because the pad may be a zero byte.
    FUZZ_CHECK(padded.view().substr(0, 1) == std::string_view(&pad, 1));
  }

  const TShortString trimmed = ormi::TrimLeadingControls(s);
  FUZZ_CHECK(s.view().ends_with(trimmed.view()));
  FUZZ_CHECK(trimmed.empty() || static_cast<unsigned char>(trimmed[0]) >= 33);
  // What was cut from the front must be control characters or blanks only, so no text is lost.
  for (char c : s.view().substr(0, s.size() - trimmed.size())) {
    FUZZ_CHECK(static_cast<unsigned char>(c) < 33);
  }

  const std::size_t m = n.Next();
  const TShortString dropped = ormi::DropLastChar(s, m);
  // At least the last character goes, and at most m stay: 10 characters give 4 for m = 4 and 9 for
  // m = 200. An empty text is handled apart because size() - 1 would wrap.
  FUZZ_CHECK(dropped.size() == (s.empty() ? 0 : std::min(s.size() - 1, m)));
  FUZZ_CHECK(s.view().starts_with(dropped.view()));

  const TShortString folder = ormi::AddBackslash(s);
  FUZZ_CHECK(folder.view().starts_with(s.view()));
  FUZZ_CHECK(folder.size() <= s.size() + 1);
  // An empty text and a full one, which has no room for another character, are exempt.
  if (!s.empty() && !s.full()) FUZZ_CHECK(folder.back() == '/' || folder.back() == ':');

  const TShortString cyrillic = ormi::Cp866ToCp1251(s);
  FUZZ_CHECK(cyrillic.size() == s.size());
  // The forms for a short string, a std::string and a single byte must agree.
  FUZZ_CHECK(cyrillic.view() == ormi::Cp866ToCp1251(s.str()));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    FUZZ_CHECK(static_cast<unsigned char>(cyrillic[i]) == ormi::Cp866ToCp1251(c));
    if (c < 128) FUZZ_CHECK(cyrillic[i] == s[i]);
  }
}

void CheckCharSet(TBytes& n) {
  const auto lo = static_cast<unsigned char>(n.Next());
  const auto hi = static_cast<unsigned char>(n.Next());
  TCharSet range = TCharSet::Range(lo, hi);
  // The counter is wider than a byte, or it would never reach 256. When lo is above hi the range
  // must be empty.
  for (unsigned c = 0; c < 256; ++c) {
    FUZZ_CHECK(range.Contains(static_cast<unsigned char>(c)) == (c >= lo && c <= hi));
  }
  const auto x = static_cast<unsigned char>(n.Next());
  range.Remove(x);
  FUZZ_CHECK(!range.Contains(x));
  range.Add(x);
  FUZZ_CHECK(range.Contains(x));
}

void CheckSwap(std::string_view a, std::string_view b) {
  // The length is passed as 16 bits, so it is capped at 65535; a larger one would wrap in the
  // cast.
  const std::size_t size = std::min({a.size(), b.size(), std::size_t{65535}});
  std::string x(a.substr(0, size)), y(b.substr(0, size));
  ormi::SwapBlocks(x.data(), y.data(), static_cast<std::uint16_t>(size));
  FUZZ_CHECK(x == b.substr(0, size) && y == a.substr(0, size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = ormi::fuzz::SplitFields(ormi::fuzz::AsText(data, size));
  const std::string_view text = ormi::fuzz::FieldAt(fields, 0);
  const std::string_view oldText = ormi::fuzz::FieldAt(fields, 1);
  const std::string_view newText = ormi::fuzz::FieldAt(fields, 2);
  TCharSet delimiters;
  // No field can hold the separator byte, so it is never a delimiter here.
  for (char c : ormi::fuzz::FieldAt(fields, 3)) delimiters.Add(c);
  TBytes numbers(ormi::fuzz::FieldAt(fields, 4));

  const TShortString s(text);
  // This check and CheckSwap get the uncut text, so that inputs longer than Max reach the cutting
  // and the block swap.
  CheckConstruction(text, oldText);
  CheckSubstr(s, numbers);
  CheckReplaceAndRemove(s, oldText, newText, delimiters);
  CheckWords(s, delimiters, numbers);
  CheckShapes(s, numbers);
  CheckCharSet(numbers);
  CheckSwap(text, oldText);
  return 0;
}
