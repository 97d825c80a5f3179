/*
 * Checks the calendar writer from the bottom up: moment to date, date to text, escaping, folding,
 * then a whole calendar. Most cases sit in tables of input and expected output, with the failing
 * input streamed into the message. FromJulianDay builds the moments, and Unfold undoes the folding
 * so that results can be compared as logical lines. Unfold serves both the folding test and the
 * calendar test, so an error in it would show up in both. The tests share no state and can run in
 * any order.
 */
#include "text/icalendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormi {
namespace {

// A moment counts Julian centuries of 36525 days from Julian day 2415020.0, so 2451545.0 becomes
// exactly 1.0. The seconds are added after the subtraction, when the day number is smaller and a
// double keeps more of their fraction.
TMoment FromJulianDay(double jd, double extraSeconds = 0) {
  return (jd - 2415020.0 + extraSeconds / 86400.0) / 36525.0;
}

// The content lines of a text that ends every line with CRLF, unfolded.
std::vector<std::string> Unfold(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    // A missing final CRLF is recorded as a failure without ending the test, and the tail is
    // dropped, so the caller's comparison still runs on the lines found so far.
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end with CRLF";
      break;
    }
    const std::string line = text.substr(at, end - at);
    // A leading blank marks a continuation: only that one blank is removed, so further blanks
    // belong to the value. With no earlier line to extend, the line is kept as it is.
    if (!line.empty() && line[0] == ' ' && !lines.empty())
      lines.back() += line.substr(1);
    else
      lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

// The seconds probe the rounding: 3725.2 s after noon is 13:02:05.2, which gives 13:02:05 by the
// second and 13:02 by the minute, while 3750 s lies half a minute past 13:02 and must go up. Years
// are counted astronomically, so year 0 comes before year 1 and negative years are valid results
// here.
TEST(UtcDateTime, GregorianDatesOfMoments) {
  const struct {
    double JulianDay;
    double ExtraSeconds;
    int Unit;
    TUtcDateTime Expected;
  } cases[] = {
      {2415020.0, 0, 1, {1899, 12, 31, 12, 0, 0}},
      {2451545.0, 0, 1, {2000, 1, 1, 12, 0, 0}},
      {2451545.0, 3725.2, 1, {2000, 1, 1, 13, 2, 5}},
      {2451545.0, 3725.2, 60, {2000, 1, 1, 13, 2, 0}},
      {2451545.0, 3750, 60, {2000, 1, 1, 13, 3, 0}},
      // Rounding carried into the next day, month and year.
      {2451544.5, -0.4, 1, {2000, 1, 1, 0, 0, 0}},
      {2451544.5, -25, 60, {2000, 1, 1, 0, 0, 0}},
      {2451544.5, -35, 60, {1999, 12, 31, 23, 59, 0}},
      // 1582: the Julian 4 October is followed by the Gregorian 15th; before
      // it the dates are proleptic Gregorian.
      {2299160.5, 0, 1, {1582, 10, 15, 0, 0, 0}},
      {2299159.5, 0, 1, {1582, 10, 14, 0, 0, 0}},
      {1721425.5, 0, 1, {1, 1, 1, 0, 0, 0}},
      {1721424.5, 0, 1, {0, 12, 31, 0, 0, 0}},
      {0.5, 0, 1, {-4713, 11, 25, 0, 0, 0}},
      {2460490.5, 0, 1, {2024, 6, 29, 0, 0, 0}},
      {2451603.5, 0, 1, {2000, 2, 29, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const TUtcDateTime t = UtcDateTimeOf(FromJulianDay(c.JulianDay, c.ExtraSeconds), c.Unit);
    EXPECT_EQ(t, c.Expected) << c.JulianDay << " + " << c.ExtraSeconds << " s: " << t.Year << "-"
                             << t.Month << "-" << t.Day << " " << t.Hour << ":" << t.Minute << ":"
                             << t.Second;
  }
  // Neither input has a date. Both must be refused before any calendar arithmetic; the infinity
  // comes from a floating-point division by zero.
  EXPECT_THROW(UtcDateTimeOf(NoValue), TICalendarError);
  EXPECT_THROW(UtcDateTimeOf(1.0 / 0.0), TICalendarError);
}

TEST(UtcDateTime, TextHoldsOnlyFourDigitYears) {
  EXPECT_EQ(IcsDateTimeText({2024, 6, 3, 14, 5, 9}), "20240603T140509Z");
  EXPECT_EQ(IcsDateTimeText({1, 1, 1, 0, 0, 0}), "00010101T000000Z");
  EXPECT_EQ(IcsDateTimeText({9999, 12, 31, 23, 59, 59}), "99991231T235959Z");
  // Year 0 is a valid result of UtcDateTimeOf, so the limit to 1..9999 has to be enforced here,
  // when the text is made.
  EXPECT_THROW(IcsDateTimeText({0, 12, 31, 0, 0, 0}), TICalendarError);
  EXPECT_THROW(IcsDateTimeText({10000, 1, 1, 0, 0, 0}), TICalendarError);
}

// The line break case mixes LF, CRLF and CR: the CRLF pair must yield one escaped break, not two.
// The octets of a UTF-8 letter must pass through untouched, although they lie outside ASCII.
TEST(IcsText, Escaping) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"Moon trine natal Venus", "Moon trine natal Venus"},
      {"a,b;c\\d", "a\\,b\\;c\\\\d"},
      {"one\ntwo\r\nthree\rfour", "one\\ntwo\\nthree\\nfour"},
      {"tab\tkept, bell\a and delete\x7f dropped", "tab\tkept\\, bell and delete dropped"},
      {"Z\xc3\xbcrich", "Z\xc3\xbcrich"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeIcsText(c.In), c.Out) << c.In;
}

// The blank that opens a continuation counts towards its 75 octets, leaving 74 for content: 76
// letters give 75 and 1 + 1 = 2. In the long case 10 letters and 21 three-octet characters make
// 73, since one more would make 76; the other 19 follow as 1 + 57 = 58. An empty line still yields
// one CRLF.
TEST(IcsText, FoldingAt75OctetsKeepsUtf8Whole) {
  const std::string u = "\xc3\xbc";         // two octets
  const std::string euro = "\xe2\x82\xac";  // three octets
  const struct {
    std::string Line;
    std::vector<std::size_t> Lengths;  // octets of each physical line without CRLF
  } cases[] = {
      {std::string(75, 'a'), {75}},
      {std::string(76, 'a'), {75, 2}},
      {std::string(75 + 74, 'a'), {75, 75}},
      {std::string(75 + 75, 'a'), {75, 75, 2}},
      // A two-octet character over the 75th octet moves whole to the next line.
      {std::string(74, 'a') + u + "b", {74, 4}},
      {std::string(73, 'a') + u + "b", {75, 2}},
      {std::string(73, 'a') + euro, {73, 4}},
      {std::string(10, 'a') +
           [&] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += euro;
             return s;
           }(),
       {73, 58}},
      {"", {0}},
  };
  for (const auto& c : cases) {
    const std::string folded = FoldIcsLine(c.Line);
    std::vector<std::size_t> lengths;
    std::size_t at = 0;
    while (at < folded.size()) {
      const std::size_t end = folded.find("\r\n", at);
      // The fatal form leaves the test here, so the subtraction and the step below never work with
      // npos.
      ASSERT_NE(end, std::string::npos);
      lengths.push_back(end - at);
      at = end + 2;
    }
    EXPECT_EQ(lengths, c.Lengths) << c.Line;
    for (std::size_t n : lengths) EXPECT_LE(n, 75u);
    // Every physical line is whole UTF-8: none starts inside a sequence.
    for (std::size_t pos = 0; (pos = folded.find("\r\n ", pos)) != std::string::npos; pos += 3)
      EXPECT_NE(static_cast<unsigned char>(folded[pos + 3]) & 0xC0, 0x80);
    // Folding must be reversible: taking out the line breaks and their blanks has to give one
    // logical line equal to the input.
    const std::vector<std::string> unfolded = Unfold(folded);
    ASSERT_EQ(unfolded.size(), 1u);
    EXPECT_EQ(unfolded[0], c.Line);
  }
}

TEST(WriteICalendar, CalendarAndEventProperties) {
  TIcsCalendar calendar;
  calendar.Name = "Personal Calendar Oct 2006";
  const TMoment start = FromJulianDay(2454015.5, 14 * 3600 + 5 * 60 + 7);  // 2006-10-07
  // An event with neither an end nor a description: its DTEND and DESCRIPTION lines must be absent
  // below.
  calendar.Events.push_back({"a@x", start, NoValue, "Moon trine natal Venus", "Aspect", ""});
  calendar.Events.push_back({"b@x", start, start + 2.5 * HourInCenturies,
                             "Moon void of course until 04:35 PM", "Void of course",
                             "Time about +-2 min (Delta T and ephemeris)."});
  // Repeats the first UID with another summary. The UID alone decides, so the first event stays
  // and this one must not appear.
  calendar.Events.push_back({"a@x", start, NoValue, "the same UID again", "Aspect", ""});
  // Ends ten seconds after its start, at 14:05:17. Both times round to 14:05, so no DTEND may be
  // written even though the end is later than the start. The empty category must leave out its
  // line as well.
  calendar.Events.push_back({"c@x", start, start + 10 * HourInCenturies / 3600,
                             "ends in the minute it starts; a, b", "", ""});
  // The stamp is passed in and not read from the clock, which keeps the DTSTAMP lines fixed.
  const std::string text = WriteICalendar(calendar, {2024, 6, 3, 8, 0, 0});

  // CRLF line ends only.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    }
  // The order of the lines is part of the comparison. The start at 14:05:07 loses its seconds, and
  // 2.5 hours later gives 16:35.
  const std::vector<std::string> expected = {
      "BEGIN:VCALENDAR",
      "PRODID:-//ormi_natal_calend//Personal Calendar//EN",
      "VERSION:2.0",
      "CALSCALE:GREGORIAN",
      "METHOD:PUBLISH",
      "NAME:Personal Calendar Oct 2006",
      "X-WR-CALNAME:Personal Calendar Oct 2006",
      "BEGIN:VEVENT",
      "UID:a@x",
      "DTSTAMP:20240603T080000Z",
      "DTSTART:20061007T140500Z",
      "SUMMARY:Moon trine natal Venus",
      "CATEGORIES:Aspect",
      "TRANSP:TRANSPARENT",
      "END:VEVENT",
      "BEGIN:VEVENT",
      "UID:b@x",
      "DTSTAMP:20240603T080000Z",
      "DTSTART:20061007T140500Z",
      "DTEND:20061007T163500Z",
      "SUMMARY:Moon void of course until 04:35 PM",
      "DESCRIPTION:Time about +-2 min (Delta T and ephemeris).",
      "CATEGORIES:Void of course",
      "TRANSP:TRANSPARENT",
      "END:VEVENT",
      "BEGIN:VEVENT",
      "UID:c@x",
      "DTSTAMP:20240603T080000Z",
      "DTSTART:20061007T140500Z",
      "SUMMARY:ends in the minute it starts\\; a\\, b",
      "TRANSP:TRANSPARENT",
      "END:VEVENT",
      "END:VCALENDAR",
  };
  EXPECT_EQ(Unfold(text), expected);

  // A subscribed calendar says how often to fetch it again, after its name.
  calendar.RefreshInterval = "PT12H";
  const std::vector<std::string> feed = Unfold(WriteICalendar(calendar, {2024, 6, 3, 8, 0, 0}));
  // Guards the indexes below: seven lines from BEGIN to X-WR-CALNAME take 0 to 6, so the two
  // interval lines must be 7 and 8.
  ASSERT_GT(feed.size(), 8u);
  EXPECT_EQ(feed[7], "REFRESH-INTERVAL;VALUE=DURATION:PT12H");
  EXPECT_EQ(feed[8], "X-PUBLISHED-TTL:PT12H");

  // This moment converts to a date in year 0 without an error, but its text cannot be written. The
  // writer must pass that exception on and not skip the event.
  calendar.Events[0].Start = FromJulianDay(1721424.5);  // 31 December of 1 BC
  EXPECT_THROW(WriteICalendar(calendar, {2024, 6, 3, 8, 0, 0}), TICalendarError);
}

}  // namespace
}  // namespace ormi
