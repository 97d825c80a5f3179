/*
 * Checks form decoding, session paths, HTML escaping and the URL test through their public
 * functions, without a server or a session. The table cases hold inputs on both sides of a limit
 * or rule, and each check prints its input, so a failure names the row that caused it.
 */
#include "platform/webform/request.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/webform/html.h"

namespace ormi {
namespace {

TEST(DecodeFormFields, DecodesAndKeepsOrder) {
  TFormFields f;
  // The six pieces between '&' give five fields, since the empty one is skipped. "%zz" has no hex
  // digits and "%4" ends too early, so both stay as they are.
  ASSERT_EQ(DecodeFormFields("a=1&b=x+y%21&&c&a=2&d=%zz%4", {}, f), TDecodeStatus::Ok);
  ASSERT_EQ(f.Items.size(), 5u);
  EXPECT_EQ(*f.Find("a"), "2");  // the last value sent wins
  EXPECT_EQ(*f.Find("b"), "x y!");
  EXPECT_EQ(*f.Find("c"), "");
  EXPECT_EQ(*f.Find("d"), "%zz%4");  // malformed escapes kept as typed
  EXPECT_EQ(f.Find("e"), nullptr);
}

TEST(DecodeFormFields, RefusesWhatIsOverALimit) {
  // Small limits let short inputs reach them: a ten-byte value passes and an eleven-byte value or
  // name is refused, as is a fourth field.
  TRequestLimits limits;
  limits.MaxBodyBytes = 100;
  limits.MaxFieldBytes = 10;
  limits.MaxFields = 3;
  struct TCase {
    std::string Body;
    TDecodeStatus Status;
  } cases[] = {
      {"a=0123456789", TDecodeStatus::Ok},
      {"a=01234567890", TDecodeStatus::TooLarge},
      {"0123456789a=1", TDecodeStatus::TooLarge},
      {"a=1&b=2&c=3", TDecodeStatus::Ok},
      {"a=1&b=2&c=3&d=4", TDecodeStatus::TooLarge},
      {std::string(101, 'a'), TDecodeStatus::TooLarge},
  };
  for (const TCase& c : cases) {
    TFormFields f;
    EXPECT_EQ(DecodeFormFields(c.Body, limits, f), c.Status) << c.Body;
  }
}

TEST(ParseSessionPath, Table) {
  // Exactly SessionIdLength lowercase hex digits, so the rows below break one rule at a time by
  // changing it or what surrounds it.
  const std::string id = "0123456789abcdef0123456789abcdef";
  struct TCase {
    std::string Path;
    bool Valid;
    const char* Instance;
    const char* Rest;
  } cases[] = {
      {"/EXEC/" + id + "/", true, "", ""},
      {"/EXEC/" + id, true, "", ""},
      {"/EXEC/a-1." + id + "/calendar.ics", true, "a-1", "calendar.ics"},
      {"/EXEC/", false, "", ""},
      {"/EXEC//", false, "", ""},
      {"/exec/" + id + "/", false, "", ""},
      {"/EXECX/" + id + "/", false, "", ""},
      {"/EXEC/" + id.substr(1) + "/", false, "", ""},              // too short
      {"/EXEC/" + id + "0/", false, "", ""},                       // too long
      {"/EXEC/0123456789ABCDEF0123456789abcdef/", false, "", ""},  // upper case
      {"/EXEC/0123456789abcdeg0123456789abcdef/", false, "", ""},  // not hex
      {"/EXEC/a.b." + id + "/", false, "", ""},
      {"/EXEC/../", false, "", ""},
      {"/EXEC/." + id + "/", false, "", ""},
      {"/EXEC/a%2f." + id + "/", false, "", ""},
      {"/EXEC/" + std::string(33, 'a') + "." + id + "/", false, "", ""},  // tag too long
  };
  for (const TCase& c : cases) {
    auto p = ParseSessionPath(c.Path, "EXEC");
    // Stops the test on a mismatch, so past the next line p holds a value and the row is a valid
    // one. Instance and Rest are not compared for invalid rows.
    ASSERT_EQ(p.has_value(), c.Valid) << c.Path;
    if (!p) continue;
    EXPECT_EQ(p->Instance, c.Instance) << c.Path;
    EXPECT_EQ(p->Id, id) << c.Path;
    EXPECT_EQ(p->Rest, c.Rest) << c.Path;
  }
}

TEST(HtmlEscape, MakesAnyTextInertAndWellFormed) {
  EXPECT_EQ(HtmlEscape("<script>alert('x')</script>"),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
  EXPECT_EQ(HtmlEscape("a\"b&c"), "a&quot;b&amp;c");
  EXPECT_EQ(HtmlEscape("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // UTF-8 passes
  // 0xE9 would start a three-byte sequence, but too few bytes follow. Only that byte is replaced,
  // and the 'z' after it is kept.
  EXPECT_EQ(HtmlEscape("a\xE9z"), "a\xEF\xBF\xBDz");                // a Latin-1 byte does not
  // 0xED allows a second byte up to 0x9F, so 0xA0 fails. Each refused byte is replaced alone,
  // which gives three replacement characters.
  EXPECT_EQ(HtmlEscape("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  // The explicit length carries the NUL into the string; without it the text would end after "a".
  EXPECT_EQ(HtmlEscape(std::string("a\0b\x1b", 4)), "ab");
}

TEST(IsSafeUrl, OnlyRelativeAndWebUrls) {
  // "?a:b" passes because the '?' comes before the colon, so "a" is no scheme. "x.gif" and the
  // empty text pass by reaching the end without a colon.
  for (const char* ok :
       {"/pictures/x.gif", "x.gif", "https://a.example/", "HTTP://a/", "?a:b", ""}) {
    EXPECT_TRUE(IsSafeUrl(ok)) << ok;
  }
  // The leading blank is refused before any colon is reached; the other rows fail on their scheme,
  // compared in lower case.
  for (const char* bad :
       {"javascript:alert(1)", "JavaScript:x", "data:text/html,x", " javascript:x", "vbscript:x"}) {
    EXPECT_FALSE(IsSafeUrl(bad)) << bad;
  }
}

}  // namespace
}  // namespace ormi
