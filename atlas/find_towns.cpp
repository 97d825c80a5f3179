/*
 * Searches the whole atlas for towns whose names begin with a typed text. The text and each town's
 * name pass through the same folding, which decodes UTF-8 and looks up an ASCII spelling, so a
 * match is a plain comparison of leading bytes. The search moves the selection of the caller's
 * T_Towns: a region must be selected before its countries are read, and a country before its
 * towns.
 */
#include "atlas/find_towns.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "atlas/fields.h"
#include "atlas/fold_table.h"
#include "util/short_string.h"

namespace ormi {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The code point at the start of s and its length in bytes; a byte that
// begins no well-formed sequence is read as Latin-1.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  // Whether s holds n bytes and those after the first are continuation bytes (10xxxxxx). The
  // length is tested first, so a sequence cut short is never read past its end.
  auto cont = [&](std::size_t n) {
    if (s.size() < n) return false;
    for (std::size_t i = 1; i < n; ++i) {
      if ((b(i) & 0xC0) != 0x80) return false;
    }
    return true;
  };
  if (c < 0x80) return {c, 1};
  // Lead bytes C0 and C1 are left out, as they could only spell ASCII in two bytes. C3 BC gives 3
  // << 6 | 3C = FC, the letter ü.
  if (c >= 0xC2 && c <= 0xDF && cont(2)) return {char32_t(c & 0x1F) << 6 | (b(1) & 0x3F), 2};
  if (c >= 0xE0 && c <= 0xEF && cont(3)) {
    return {char32_t(c & 0x0F) << 12 | char32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F), 3};
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(4)) {
    return {char32_t(c & 0x07) << 18 | char32_t(b(1) & 0x3F) << 12 | char32_t(b(2) & 0x3F) << 6 |
                (b(3) & 0x3F),
            4};
  }
  // A Latin-1 byte equals its code point, so a lone FC is ü as well. The length of 1 keeps the
  // caller's loop moving on.
  return {c, 1};
}

// The binary search needs FoldTable in ascending order of CodePoint; a code point without an entry
// gives null.
const char* FoldOf(char32_t cp) {
  const TFoldEntry* end = FoldTable + FoldTableSize;
  const TFoldEntry* it = std::lower_bound(
      FoldTable, end, cp, [](const TFoldEntry& e, char32_t c) { return e.CodePoint < c; });
  return it != end && it->CodePoint == cp ? it->Ascii : nullptr;
}

long Population(std::string_view line) {
  const std::string_view extra = NthField(line, '@', 3);
  long n = -1;
  auto [p, ec] = std::from_chars(extra.data(), extra.data() + extra.size(), n);
  // The whole field must be a number: "1396288" counts, while "*" or an empty field gives -1 and
  // sorts after the known populations.
  return ec == std::errc{} && p == extra.data() + extra.size() ? n : -1;
}

}  // namespace

std::string FoldTownName(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto [cp, n] = DecodeUtf8(text);
    text.remove_prefix(n);
    if (cp < 0x80) {
      out += Lower(static_cast<char>(cp));
    } else if (const char* ascii = FoldOf(cp)) {
      for (const char* a = ascii; *a; ++a) out += Lower(*a);
    }
  }
  return out;
}

std::string TownShortName(std::string_view line) {
  std::string_view field = NthField(line, '@', 1).substr(0, 100);
  const TCharSet blank{' '};
  const int words = WordCount(field, blank);
  if (words < 4) return std::string(TownName(field).view());
  // In "Ulaanbaatar 8E00 47N55 106E55" there are 4 words, so word 2 is the zone. It starts at
  // position 13, which leaves the 12 characters before it, the last a blank that is then trimmed.
  std::string_view name = field.substr(0, WordPosition(words - 2, field, blank) - 1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

std::vector<TTownMatch> FindTowns(T_Towns& towns, std::string_view text, std::size_t limit) {
  const std::string wanted = FoldTownName(text);
  std::vector<TTownMatch> matches;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < towns.Regions().size(); ++i) {
    towns.SelectRegion(static_cast<int>(i));
    for (std::size_t j = 0; j < towns.Countries().size(); ++j) {
      // The set outlives the region loop, so a key met in an earlier region is skipped before its
      // section is read again.
      if (!seen.insert(towns.Countries()[j].Key.Value).second) continue;
      towns.SelectCountry(static_cast<int>(j));
      const auto& lines = towns.Towns();
      for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string name = TownShortName(lines[k]);
        // A name shorter than the wanted text compares unequal, and an empty text equals the start
        // of each name.
        if (FoldTownName(name).compare(0, wanted.size(), wanted) != 0) continue;
        matches.push_back({static_cast<int>(i), static_cast<int>(j), static_cast<int>(k),
                           Population(lines[k]), towns.Regions()[i].Name.str(),
                           towns.Countries()[j].Name, std::move(name), std::string(lines[k])});
      }
    }
  }
  std::stable_sort(matches.begin(), matches.end(), [](const TTownMatch& a, const TTownMatch& b) {
    return a.Population > b.Population;
  });
  // Cut only after sorting, so that the limit drops the least populous matches and not the last
  // ones found.
  if (matches.size() > limit) matches.resize(limit);
  return matches;
}

}  // namespace ormi
