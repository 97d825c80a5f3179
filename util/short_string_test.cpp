/*
 * Exercises the short string and the text, number, folder and code page helpers built on it, then
 * the sorting of a list of tagged numbers. The cases sit mainly at the edges: the 255-character
 * limit, missing words, the ends of the 32-bit range and the borders between code ranges. The
 * table-driven number and code page tests print the input on a failure, so the case can be told
 * from the message.
 */
#include "util/short_string.h"

#include <gtest/gtest.h>

#include <string>

#include "util/double_int_list.h"

namespace ormi {
namespace {

TEST(ShortString, TruncatesSilentlyAt255) {
  const std::string long300(300, 'x');
  TShortString s(long300);
  EXPECT_EQ(s.size(), 255u);
  EXPECT_TRUE(s.full());
  // Appending to a full string changes nothing and reports nothing, so the last character is still
  // an 'x' two lines on.
  s += "more";
  s.push_back('y');
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s.back(), 'x');
  TShortString half(std::string(200, 'a'));
  EXPECT_EQ((half + half).size(), 255u);
  EXPECT_EQ(TShortString(400, 'z').size(), 255u);
  TShortString copy = half;  // a value: the copy does not follow the original
  half += "b";
  EXPECT_EQ(copy.size(), 200u);
}

TEST(ShortString, ComparesWithViewsAndLiterals) {
  TShortString s = "Leo";
  EXPECT_EQ(s, "Leo");
  // With the short string on the right, the comparison relies on C++20 trying operator== with its
  // operands exchanged.
  EXPECT_EQ(std::string("Leo"), s);
  EXPECT_NE(s, "Le");
  EXPECT_LT(s, TShortString("Lib"));
  std::string_view v = s;
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(s.Pos("eo"), 2u);
  EXPECT_EQ(s.Pos("x"), 0u);
  EXPECT_EQ(s.Substr(1), "eo");
  // A start beyond the end gives an empty text here, where substr of a std::string_view would
  // throw.
  EXPECT_EQ(s.Substr(9), "");
  // Bytes above 127 are kept as they are.
  TShortString bytes = "\xB0\xFF";
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 255);
}

TEST(TextOperations, ReplaceRemoveShorten) {
  EXPECT_EQ(ReplaceFirst(":", ".", TShortString("9:30:15")), "9.30:15");
  // The blank in "TRS " joins the one already in the text, hence two blanks; the second TRANS
  // stays because only the first match is replaced.
  EXPECT_EQ(ReplaceFirst("TRANS", "TRS ", TShortString("TRANS SUN TRANS")), "TRS  SUN TRANS");
  EXPECT_EQ(ReplaceFirst("x", ".", TShortString("9:30")), "9:30");
  EXPECT_EQ(ReplaceFirst("", ".", TShortString("9:30")), "9:30");
  EXPECT_EQ(ReplaceFirst(":", "", std::string("9:30")), "930");
  EXPECT_EQ(RemoveChar(TShortString(" 9 : 30 "), ' '), "9:30");
  EXPECT_EQ(RemoveChar(std::string(300, ' ') + "a", ' '), "a");  // long texts not cut
  EXPECT_EQ(RemoveChars(TShortString("(Sun) ! (Moon)"), {'(', ')', '!'}), "Sun  Moon");
  // The literal is split because a hexadecimal escape takes every hex digit that follows, and "b"
  // is one.
  EXPECT_EQ(RemoveChars(std::string("a\xF7"
                                    "b"),
                        {'\xF7'}),
            "ab");

  EXPECT_EQ(ShortenText("Afghanistan", 8), "Afghan..");
  EXPECT_EQ(ShortenText("Afghanistan", 11), "Afghanistan");
  EXPECT_EQ(ShortenText("Afghanistan", 40), "Afghanistan");
  EXPECT_EQ(ShortenText("Afghanistan", 2), "..");
  EXPECT_EQ(ShortenText("Afghanistan", 1), "A");
}

TEST(Words, SplitByDelimiterSet) {
  const TCharSet comma{','};
  const TShortString text = ",,a,,b,";
  EXPECT_EQ(WordCount(text, comma), 2);
  EXPECT_EQ(ExtractWord(1, text, comma), "a");
  EXPECT_EQ(ExtractWord(2, text, comma), "b");
  EXPECT_EQ(ExtractWord(3, text, comma), "");
  // Words are numbered from 1, so 0 finds nothing, just like a number past the last word.
  EXPECT_EQ(ExtractWord(0, text, comma), "");
  EXPECT_EQ(WordPosition(2, text, comma), 6u);
  EXPECT_EQ(WordPosition(3, text, comma), 0u);
  EXPECT_EQ(WordCount("", comma), 0);
  EXPECT_EQ(WordCount(",,,", comma), 0);
  EXPECT_EQ(ExtractWord(2, std::string("x y  zz"), TCharSet{' '}), "y");

  // Cell lines: control bytes 0..30 separate runs and select their fonts.
  const TCharSet controls = TCharSet::Range(0, 30);
  // The split keeps the digits 15 out of the escape before them. The 9 counts the characters
  // without the literal's terminating zero, which would otherwise be at risk of being taken for
  // another control byte.
  const TShortString line = std::string_view(
      "\x03Sun \x05"
      "15\x01",
      9);
  EXPECT_EQ(WordCount(line, controls), 2);
  EXPECT_EQ(ExtractWord(2, line, controls), "15");
  // Six characters precede "15": a control, "Sun", a blank and a control. The blank is code 32,
  // outside the set, so it belongs to the first word.
  EXPECT_EQ(WordPosition(2, line, controls), 7u);
  EXPECT_TRUE(controls.Contains('\x1E'));
  EXPECT_FALSE(controls.Contains(' '));
}

TEST(Numbers, ParseIntShort) {
  struct TCase {
    const char* text;
    bool ok;
    int value;  // the number, or the offending position
  };
  // Both too-large numbers fail at position 10, since nine digits always fit in 32 bits. The
  // minimum is written as a subtraction because 2147483648 is no int literal. A tab is not skipped
  // as a blank is, so "\t5" fails at 1.
  const TCase cases[] = {
      {"12", true, 12},
      {"  -7  ", true, -7},
      {"+5", true, 5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 10},
      {"99999999999", false, 10},
      {"", false, 1},
      {"-", false, 2},
      {"1 2", false, 2},
      {"12a", false, 3},
      {"0x10", false, 2},
      {"\t5", false, 1},
  };
  for (const TCase& c : cases) {
    TParsedInt r = ParseIntShort(c.text);
    EXPECT_EQ(r.Ok, c.ok) << '"' << c.text << '"';
    EXPECT_EQ(r.Value, c.value) << '"' << c.text << '"';
  }
}

TEST(Numbers, ParseRealShort) {
  struct TCase {
    const char* text;
    bool ok;
    double value;
  };
  // Only the first comma becomes a point, so "1,5,0" is read as "1.5,0" and fails at 4. Unlike the
  // integer parser, this one rejects a leading blank. "1e" fails at 3, one past its end, while the
  // overflowing "1e999" is reported at 1.
  const TCase cases[] = {
      {"12,5  ", true, 12.5}, {"-0.25", true, -0.25}, {"1e3", true, 1000}, {".5", true, 0.5},
      {"5.", true, 5},        {"+2", true, 2},        {"1,5,0", false, 4}, {"nan", false, 1},
      {"inf", false, 1},      {"0x1p3", false, 2},    {" 5", false, 1},    {"", false, 1},
      {"1e", false, 3},       {"1e999", false, 1},
  };
  for (const TCase& c : cases) {
    TParsedReal r = ParseRealShort(c.text);
    EXPECT_EQ(r.Ok, c.ok) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(r.Value, c.value) << '"' << c.text << '"';
  }
}

TEST(Numbers, WritingAndPadding) {
  EXPECT_EQ(IntText(-42), "-42");
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(FixedText(2.5, 7, 1), "    2.5");
  // The width is a minimum: the 8 characters are kept although only 3 were asked for.
  EXPECT_EQ(FixedText(-1234.5678, 3, 2), "-1234.57");
  EXPECT_EQ(FixedText(0.125, 0, 2), "0.12");  // exact tie: to even, as printf
  // 301 digits, the point and 5 decimals make 307 characters, which the short string cuts to 255.
  EXPECT_EQ(FixedText(1e300, 0, 5).size(), 255u);
  EXPECT_EQ(PadLeft("7", '0', 2), "07");
  EXPECT_EQ(PadLeft("123", '0', 2), "123");
  EXPECT_EQ(PadLeft("", ' ', 3), "   ");
  EXPECT_EQ(TrimLeadingControls(TShortString("\x01\x1F  x y")), "x y");
  EXPECT_EQ(TrimLeadingControls(TShortString("   ")), "");
  // The smaller limit wins: dropping the last character leaves 5, and m cuts that to 3.
  EXPECT_EQ(DropLastChar("abcdef", 3), "abc");
  EXPECT_EQ(DropLastChar("abcdef", 10), "abcde");
  EXPECT_EQ(DropLastChar("", 10), "");
}

TEST(Folders, AddBackslashAndModuleSubfolder) {
  EXPECT_EQ(AddBackslash("C:"), "C:");
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("/srv/out"), "/srv/out/");
  EXPECT_EQ(AddBackslash("/srv/out/"), "/srv/out/");
  TShortString temp = ModuleSubfolder("Temp");
  // The test executable's own folder.
  EXPECT_EQ(temp.view().substr(0, 1), "/");
  // The folder depends on where the test program was built, so only the start and the end of the
  // path are checked.
  EXPECT_TRUE(temp.view().ends_with("/Temp/")) << temp;
}

TEST(Memory, SwapBlocks) {
  char a[] = "abc", b[] = "xyz";
  // A size of 3 leaves both terminating zeros in place.
  SwapBlocks(a, b, 3);
  EXPECT_STREQ(a, "xyz");
  EXPECT_STREQ(b, "abc");
  // With size 0 the loop body does not run, so null pointers are not followed.
  SwapBlocks(nullptr, nullptr, 0);
}

TEST(CodePage, DosCyrillicToWindows) {
  struct TCase {
    unsigned char from, to;
  };
  // The pairs stand on both sides of the borders at 128, 176, 224 and 240, where the rule changes:
  // 175 + 64 = 239, 176 gives a blank, 224 + 16 = 240.
  const TCase cases[] = {{'A', 'A'}, {127, 127}, {128, 192}, {175, 239}, {176, 32},
                         {223, 32},  {224, 240}, {239, 255}, {240, 161}, {241, 191},
                         {244, 34},  {248, 176}, {249, 183}, {253, 164}, {255, 32}};
  for (const TCase& c : cases) EXPECT_EQ(Cp866ToCp1251(c.from), c.to) << int(c.from);
  // "Москва" in 866 becomes the same word in 1251.
  EXPECT_EQ(Cp866ToCp1251(TShortString("\x8C\xAE\xE1\xAA\xA2\xA0")), "\xCC\xEE\xF1\xEA\xE2\xE0");
  EXPECT_EQ(Cp866ToCp1251(std::string("\x8C\xAE")), "\xCC\xEE");
}

TEST(DoubleAndIntList, SortsStablyBothWays) {
  TOrmiDoubleAndIntList list;
  // Each tag is the index of its value. The equal pairs, tags 1 and 3 and tags 0 and 4, show
  // whether a sort keeps their order.
  const double values[] = {3, 1, 2, 1, 3};
  for (int i = 0; i < 5; ++i) list.Add(i, values[i]);
  auto tags = [&] {
    std::string s;
    for (std::size_t i = 0; i < list.Count(); ++i) s += char('0' + list.Items(i).Tag);
    return s;
  };
  // 7 stands for an order that is neither ascending nor descending, and the list is expected to
  // stay as it was.
  list.Sort(7);
  EXPECT_EQ(tags(), "01234");
  list.Sort(TOrmiDoubleAndIntList::SortAscending);
  EXPECT_EQ(tags(), "13204");
  list.Sort(TOrmiDoubleAndIntList::SortDescending);
  // Not the ascending result reversed, which would be "40231": equal values keep their order in
  // this direction too.
  EXPECT_EQ(tags(), "04213");
  EXPECT_EQ(list.Items(0).Value, 3);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  list.Sort(TOrmiDoubleAndIntList::SortAscending);  // empty: nothing to do
}

}  // namespace
}  // namespace ormi
