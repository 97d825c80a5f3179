/*
 * Checks the calendar feed from the sealed token in its address to the HTTP answer given for it.
 * The token tests seal, open, pack and unpack values directly, and the key file test works in a
 * temporary folder of its own. The window and date tests compare fixed instants with results
 * worked out by hand. The FeedAnswer tests share a fixture whose clock is a plain member, so a
 * test moves time by assigning to it between requests and then compares status, headers and body.
 * Sealing is deterministic, which lets expected tokens be computed instead of searched for.
 */
#include "web/feed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "text/icalendar.h"
#include "web/feed_token.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

// Fills the whole current key with one byte and leaves the older keys empty, so two different fill
// values stand for two deployments that cannot read each other's tokens.
TFeedKeys KeysOf(unsigned char fill) {
  TFeedKeys keys;
  keys.Current.fill(fill);
  return keys;
}

// BirthMonth counts from zero, so 5 is June; the token endpoint test sends "6" and expects the
// same token. BirthAmPm 1 is PM. Fields not set here keep the form's defaults.
TFormValues Person() {
  TFormValues v;
  v.BirthYear = "1962";
  v.BirthMonth = 5;
  v.BirthDay = "14";
  v.BirthTime = "2:30";
  v.BirthAmPm = 1;
  v.Name.clear();
  return v;
}

// The month counts from 1 here, unlike BirthMonth, and the hours are UTC and may have a fraction.
TMoment Utc(int year, int month, int day, double hours) {
  return DateToMoment(year, month, day, hours);
}

// Holds the headers and fields of one request, so that a test can set them once and ask for
// several addresses. Answer sends a GET unless post is true.
struct TFakeRequest {
  std::vector<std::pair<std::string, std::string>> Headers;
  TFormFields Fields;
  TFormResource Answer(const TFeedContext& context, std::string_view rest, bool post = false) {
    return AnswerFeed(context, {post, rest, Fields, Headers});
  }
};

TEST(FeedToken, CarriesTheValuesButNotTheMonth) {
  const TFeedKeys keys = KeysOf(1);
  TFormValues v = Person();
  v.Name = "Jane; \"Doe\"";
  v.TransitTransit = v.HouseIngress = v.Aspects72144 = true;
  v.VoidOfCourse = false;
  v.Topocentric = v.Apparent = 1;
  v.CurrentZoneSide = 0;
  // A year other than the default, so that the check after opening can tell a dropped calendar
  // year from a carried one.
  v.CalendarYear = "2031";
  const std::string token = SealFeedToken(keys, v);
  // Nonce, at least the fixed part, tag, in URL-safe base64 without padding.
  EXPECT_GE(token.size(), 70u);
  // With every text empty, 24 nonce bytes, 13 packed bytes and 16 tag bytes make 53, which base64
  // writes as 71 characters; the lower bound lies just under that.
  EXPECT_LE(token.size(), MaxFeedTokenLength);
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  // The key and the values are fixed and the nonce is derived from them, so this search has the
  // same outcome on each run.
  EXPECT_EQ(token.find("1962"), std::string::npos);
  // The same values seal alike; other values do not.
  EXPECT_EQ(SealFeedToken(keys, v), token);
  TFormValues other = v;
  other.BirthDay = "15";
  EXPECT_NE(SealFeedToken(keys, other), token);

  const std::optional<TFormValues> opened = OpenFeedToken(keys, token);
  ASSERT_TRUE(opened);
  TFormValues expected = v;
  expected.CalendarYear = TFormValues{}.CalendarYear;  // not carried
  EXPECT_EQ(opened->BirthYear, expected.BirthYear);
  EXPECT_EQ(opened->BirthMonth, expected.BirthMonth);
  EXPECT_EQ(opened->BirthTime, expected.BirthTime);
  EXPECT_EQ(opened->Name, expected.Name);
  // Packing both sides compares all carried fields at once, including the switches and list
  // choices not compared singly here.
  EXPECT_EQ(PackFeedValues(*opened), PackFeedValues(expected));
  EXPECT_EQ(opened->CalendarYear, expected.CalendarYear);
}

TEST(FeedToken, RefusesWhatItDidNotSeal) {
  const TFeedKeys keys = KeysOf(1);
  const std::string token = SealFeedToken(keys, Person());
  std::string flipped = token;
  // The replacement must differ from what stands there, or the token would stay valid by chance.
  flipped[token.size() / 2] = flipped[token.size() / 2] == 'A' ? 'B' : 'A';
  std::string lastBit = token;
  // An 'A' stands for six zero bits, so it is a well-formed last character even where some of its
  // bits are spare. Swapping it in gets past the base64 decoder and leaves the refusal to the tag.
  lastBit.back() = lastBit.back() == 'A' ? 'E' : 'A';
  // These fail at different steps. 513 characters exceed the length limit, '+' and '=' are outside
  // the unpadded URL-safe alphabet, and 40 characters decode to 30 bytes, fewer than nonce and tag
  // need. 200 times 'A' decodes to 150 zero bytes and fails only when the tag is checked.
  const std::vector<std::string> bad = {
      "",
      "A",
      token.substr(0, token.size() - 1),
      token.substr(0, 40),
      token + "A",
      token + "=",
      flipped,
      lastBit,
      token.substr(1),
      std::string(MaxFeedTokenLength + 1, 'A'),
      std::string(200, 'A'),
      "+" + token.substr(1),
  };
  for (const std::string& t : bad) EXPECT_FALSE(OpenFeedToken(keys, t)) << t;
  // Another key does not open it, unless that key is kept as an older one.
  TFeedKeys rotated = KeysOf(2);
  EXPECT_FALSE(OpenFeedToken(rotated, token));
  // An older key opens tokens but does not seal them, so the same person gets a new address after
  // a rotation while the old one goes on working.
  rotated.Older.push_back(keys.Current);
  EXPECT_TRUE(OpenFeedToken(rotated, token));
  EXPECT_NE(SealFeedToken(rotated, Person()), token);

  // Values a token cannot carry.
  TFormValues tooLong = Person();
  // One byte over the 24 that a text field may take.
  tooLong.BirthYear = std::string(25, '1');
  EXPECT_THROW(SealFeedToken(keys, tooLong), TFeedTokenError);
  TFormValues badChoice = Person();
  badChoice.ZoneSide = 2;
  EXPECT_THROW(SealFeedToken(keys, badChoice), TFeedTokenError);
}

TEST(FeedToken, UnpackTakesOnlyWhatPackWrites) {
  const std::string packed = PackFeedValues(Person());
  ASSERT_TRUE(UnpackFeedValues(packed));
  // Every proper prefix must fail, whether it ends inside the five fixed bytes, at a length byte
  // or within a text.
  for (std::size_t n = 0; n < packed.size(); ++n)
    EXPECT_FALSE(UnpackFeedValues(packed.substr(0, n)));
  EXPECT_FALSE(UnpackFeedValues(packed + '\0'));
  // The version, the month, the list choices and the upper switch byte each have values that are
  // not allowed. Byte 3 is left out because all eight of its bits are switches, so 0xFF is valid
  // there.
  for (const std::size_t at : {0, 1, 2, 4}) {
    std::string damaged = packed;
    damaged[at] = static_cast<char>(0xFF);
    EXPECT_FALSE(UnpackFeedValues(damaged)) << at;
  }
}

TEST(FeedKeyFile, MadeOnceWithModeSixHundredAndSharedAfter) {
  // The process id keeps parallel runs apart. Two levels are used so that the key's own folder
  // does not exist yet and its creation and mode can be checked.
  const fs::path folder =
      fs::temp_directory_path() / ("ormi_feed_key_" + std::to_string(::getpid())) / "state";
  fs::remove_all(folder.parent_path());
  const std::string path = (folder / "feed.key").string();
  const TFeedKey first = LoadFeedKey(path, true);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(LoadFeedKey(path, true), first);  // read, not made again
  // 64 hexadecimal digits and the newline.
  EXPECT_EQ(fs::file_size(path), 65u);

  // The older key must exist; a file without a key is an error naming it.
  EXPECT_THROW(LoadFeedKeys(path, (folder / "missing.key").string()), TFeedTokenError);
  // Four digits decode to two bytes instead of 32. The file exists, so asking for a missing one to
  // be created must not replace it.
  std::ofstream(folder / "short.key") << "abcd\n";
  try {
    LoadFeedKey((folder / "short.key").string(), true);
    ADD_FAILURE();
  } catch (const TFeedTokenError& e) {
    EXPECT_NE(std::string(e.what()).find("short.key"), std::string::npos);
  }
  fs::remove_all(folder.parent_path());
}

TEST(FeedWindow, PreviousCurrentAndNextMonthsInTheCalendarsZone) {
  TFormValues v = Person();  // current zone 5 W
  // Months is how many months follow the current one. Count adds the current and the previous
  // month to it, so 2 gives 4 and 0 gives 2. Year and Month name the previous month, counted from
  // 1, which for January is December of the year before.
  struct TCase {
    TMoment Now;
    int Months, Year, Month, Count;
  } cases[] = {
      {Utc(2027, 3, 15, 12), 2, 2027, 2, 4},
      // 1 March 03:00 UTC is still February in UTC-5.
      {Utc(2027, 3, 1, 3), 2, 2027, 1, 4},
      {Utc(2027, 3, 1, 6), 2, 2027, 2, 4},
      {Utc(2027, 1, 10, 0), 0, 2026, 12, 2},
  };
  for (const TCase& c : cases) {
    const TFeedWindow w = FeedWindowAt(v, c.Now, c.Months);
    EXPECT_EQ(w.FirstYear, c.Year);
    EXPECT_EQ(w.FirstMonth, c.Month);
    EXPECT_EQ(w.Count, c.Count);
  }
  // Another zone, another month: 1 March 03:00 UTC is March in UTC+3.
  v.CurrentZone = "3";
  // Side 0 is east, so 03:00 UTC becomes 06:00 on 1 March and the window starts in February.
  v.CurrentZoneSide = 0;
  EXPECT_EQ(FeedWindowAt(v, Utc(2027, 3, 1, 3), 2).FirstMonth, 2);
}

TEST(HttpDate, WrittenAndReadBack) {
  EXPECT_EQ(HttpDateText(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  // Only the fixed-length GMT form is read: the older form with a full weekday, another zone name,
  // an unknown month and a day past 31 all give nothing.
  for (const char* bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
                          "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 36 Nov 1994 08:49:37 GMT"}) {
    EXPECT_FALSE(ParseHttpDate(bad)) << bad;
  }
  // A moment must keep whole seconds exactly, or a date sent back by a client could miss the one
  // it was given.
  EXPECT_EQ(UnixSeconds(MomentOfUnixSeconds(1805000000)), 1805000000);
}

// Each test gets a new fixture, and with it an empty sample cache and the clock at its starting
// value.
class FeedAnswer : public ::testing::Test {
 protected:
  TFeedKeys Keys_ = KeysOf(7);
  TMonthSampleCache Samples_{64u << 20};
  TMoment Now_ = Utc(2027, 3, 15, 12);
  // The context points at the fixture's members and its clock reads Now_ at each call, so a
  // context made once follows later changes of Now_. It must not outlive the fixture.
  TFeedContext Context() {
    TFeedContext c;
    c.Keys = &Keys_;
    c.Samples = &Samples_;
    // One month ahead makes the window February to April 2027 at the starting time.
    c.Months = 1;
    c.BaseUrl = "https://calendar.example/";
    c.Now = [this] { return Now_; };
    return c;
  }
};

TEST_F(FeedAnswer, SameBytesUntilTheWindowMovesAndConditionalAnswers) {
  const TFeedContext context = Context();
  const std::string token = SealFeedToken(Keys_, Person());
  TFakeRequest r;
  const TFormResource first = r.Answer(context, token + ".ics");
  ASSERT_EQ(first.Status, 200);
  EXPECT_EQ(first.ContentType, "text/calendar; charset=utf-8");
  std::map<std::string, std::string> h(first.Headers.begin(), first.Headers.end());
  // The month's start in the calendar's zone: midnight on 1 March at UTC-5 is 05:00 UTC. DTSTAMP
  // below is the same instant, which keeps the clock out of the body.
  EXPECT_EQ(h["Last-Modified"], "Mon, 01 Mar 2027 05:00:00 GMT");
  // 43200 seconds are the 12 hours that REFRESH-INTERVAL also states.
  EXPECT_EQ(h["Cache-Control"], "public, max-age=43200");
  EXPECT_EQ(h["ETag"].size(), 34u);
  EXPECT_NE(first.Body.find("\r\nDTSTAMP:20270301T050000Z\r\n"), std::string::npos);
  EXPECT_NE(first.Body.find("\r\nX-WR-CALNAME:Personal astrological calendar\r\n"),
            std::string::npos);
  EXPECT_NE(first.Body.find("\r\nREFRESH-INTERVAL;VALUE=DURATION:PT12H\r\n"), std::string::npos);

  // Later in the same month: the same bytes, and 304 for either validator.
  Now_ = Utc(2027, 3, 31, 20);
  const TFormResource later = r.Answer(context, token + ".ics");
  EXPECT_EQ(later.Body, first.Body);
  std::map<std::string, std::string> lh(later.Headers.begin(), later.Headers.end());
  EXPECT_EQ(lh["Cache-Control"], "public, max-age=32400");  // until local midnight
  // Header names match in any case, a list or a weak tag may hold the match, and a date that
  // cannot be read is ignored, so the full answer follows.
  struct TCase {
    std::string Name, Value;
    int Status;
  } cases[] = {
      {"If-None-Match", h["ETag"], 304},
      {"if-none-match", "\"other\", W/" + h["ETag"], 304},
      {"If-None-Match", "*", 304},
      {"If-None-Match", "\"other\"", 200},
      {"If-Modified-Since", h["Last-Modified"], 304},
      {"If-Modified-Since", "Sun, 28 Feb 2027 05:00:00 GMT", 200},
      {"If-Modified-Since", "yesterday", 200},
  };
  for (const TCase& c : cases) {
    TFakeRequest conditional;
    conditional.Headers = {{c.Name, c.Value}};
    const TFormResource a = conditional.Answer(context, token + ".ics");
    EXPECT_EQ(a.Status, c.Status) << c.Name << ": " << c.Value;
    if (c.Status == 304) {
      EXPECT_TRUE(a.Body.empty());
    }
  }
  // An If-None-Match that does not match outweighs a date that would.
  TFakeRequest both;
  both.Headers = {{"If-None-Match", "\"other\""}, {"If-Modified-Since", h["Last-Modified"]}};
  EXPECT_EQ(both.Answer(context, token + ".ics").Status, 200);

  // The window moved: new bytes and a new tag; the months kept keep their UIDs.
  Now_ = Utc(2027, 4, 1, 6);
  const TFormResource moved = r.Answer(context, token + ".ics");
  EXPECT_NE(moved.Body, first.Body);
  TFakeRequest stale;
  stale.Headers = {{"If-None-Match", h["ETag"]}};
  EXPECT_EQ(stale.Answer(context, token + ".ics").Status, 200);
  // Collects the UIDs that start with the given year and month. The search text is six characters
  // long, hence at + 6 for the value; the end is sought from at + 2 to skip the line break that
  // the match itself begins with.
  const auto uidsOf = [](const std::string& body, std::string_view month) {
    std::set<std::string> uids;
    for (std::size_t at = 0; (at = body.find("\r\nUID:", at)) != std::string::npos; ++at) {
      const std::string uid = body.substr(at + 6, body.find("\r\n", at + 2) - at - 6);
      // A retrograde phase or a transit's span is keyed by its own start,
      // which may lie months before the month that lists it.
      const bool period =
          uid.find("-retrograde-") != std::string::npos || uid.find("-span-") != std::string::npos;
      if (uid.starts_with(month) && !period) uids.insert(uid);
    }
    return uids;
  };
  // UIDs begin with the UTC minute: those of April (local March and April,
  // in both windows) stay; February's went with its month.
  EXPECT_GT(uidsOf(first.Body, "202704").size(), 50u);
  // The count above keeps this comparison from passing on two empty sets.
  EXPECT_EQ(uidsOf(moved.Body, "202704"), uidsOf(first.Body, "202704"));
  EXPECT_GT(uidsOf(first.Body, "202702").size(), 50u);
  EXPECT_TRUE(uidsOf(moved.Body, "202702").empty());
}

TEST_F(FeedAnswer, RefusalsSayLittle) {
  TFeedContext context = Context();
  TFakeRequest r;
  const std::string token = SealFeedToken(Keys_, Person());
  // Gives the status whether the answer is returned or thrown. Each thrown body must also be short
  // and free of the birth year.
  const auto status = [&](const std::string& rest, bool post = false) {
    try {
      return r.Answer(context, rest, post).Status;
    } catch (const TServiceError& e) {
      EXPECT_LT(e.Body.size(), 80u) << e.Body;
      EXPECT_EQ(e.Body.find("1962"), std::string::npos);
      return e.Status;
    }
  };
  // The plain good address comes first, so that the refusals after it are due to what each one
  // changes.
  EXPECT_EQ(status(token + ".ics"), 200);
  EXPECT_EQ(status(token), 404);
  EXPECT_EQ(status(token + ".ics/x"), 404);
  EXPECT_EQ(status(token.substr(0, 60) + ".ics"), 404);
  EXPECT_EQ(status(std::string(2000, 'A') + ".ics"), 404);
  EXPECT_EQ(status("../" + token + ".ics"), 404);
  // Well formed, but sealed under a key the context does not hold; the answer is the same 404 as
  // for a damaged token.
  EXPECT_EQ(status(SealFeedToken(KeysOf(8), Person()) + ".ics"), 404);
  EXPECT_EQ(status(token + ".ics", true), 405);

  // A birth the calendar no longer computes, and a clock past its years.
  TFormValues ancient = Person();
  ancient.BirthYear = "-20000";
  // Sealing checks the length of the year text and not its range, so this token opens and the
  // refusal comes later, as 400 instead of 404.
  EXPECT_EQ(status(SealFeedToken(Keys_, ancient) + ".ics"), 400);
  Now_ = Utc(9990, 1, 1, 0);
  EXPECT_EQ(status(token + ".ics"), 400);
}

TEST_F(FeedAnswer, TokenEndpointHandsOutTheAddresses) {
  const TFeedContext context = Context();
  TFakeRequest r;
  // Field values arrive as a form sends them: month 6 becomes BirthMonth 5, PM becomes 1 and "0"
  // turns a switch off. Fields left out take the defaults, so the token must equal the one sealed
  // from Person with the same two changes.
  r.Fields.Items = {{"birth-year", "1962"}, {"birth-month", "6"}, {"birth-day", "14"},
                    {"birth-time", "2:30"}, {"birth-ampm", "PM"}, {"moon-phases", "0"},
                    {"name", "Jane"}};
  const TFormResource a = AnswerFeedToken(context, {true, "", r.Fields, r.Headers});
  EXPECT_EQ(a.ContentType, "application/json");
  TFormValues v = Person();
  v.MoonPhases = false;
  v.Name = "Jane";
  const std::string token = SealFeedToken(Keys_, v);
  EXPECT_NE(a.Body.find("\"feed\":\"https://calendar.example/feed/" + token + ".ics\""),
            std::string::npos)
      << a.Body;
  EXPECT_NE(a.Body.find("\"webcal\":\"webcal://calendar.example/feed/" + token + ".ics\""),
            std::string::npos);
  EXPECT_NE(a.Body.find("Personal astrological calendar: Jane"), std::string::npos);

  // Only TServiceError is turned into a status. An error of another type escaping the endpoint
  // would fail the test.
  const auto refused = [&](std::vector<std::pair<std::string, std::string>> fields, bool post) {
    TFormFields f;
    f.Items = std::move(fields);
    try {
      AnswerFeedToken(context, {post, "", f, r.Headers});
    } catch (const TServiceError& e) {
      return e.Status;
    }
    return 200;
  };
  EXPECT_EQ(refused({{"birth-year", "1962"}}, false), 405);
  EXPECT_EQ(refused({{"no-such", "1"}}, true), 400);
  EXPECT_EQ(refused({{"birth-month", "13"}}, true), 400);
  EXPECT_EQ(refused({{"moon-phases", "yes"}}, true), 400);
  // The endpoint checks the values before it hands out an address, so a birth that the feed would
  // refuse gets no token.
  EXPECT_EQ(refused({{"birth-year", "-20000"}}, true), 400);
  EXPECT_EQ(refused({{"birth-year", std::string(40, '1')}}, true), 400);
}

}  // namespace
}  // namespace ormi
