// The zone of a birth near a clock change against the tz database (cctz):
// rule lists built from a zone's transitions, dated as the atlas dates
// them, with and without the changes' moments. With the moments, every
// civil time of the change days gets cctz's kind (unique, skipped,
// repeated) and the offset of cctz's reading before the transition; without
// them, the zone at local noon, with the birth said to be near the change.
#include <cctz/civil_time.h>
#include <cctz/time_zone.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "atlas/zones.h"

namespace ormi {
namespace {

// A whole-minute offset as a standard-time zone code: 3600 gives 1E00ST.
std::string Code(int seconds) {
  const int minutes = std::abs(seconds) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%d%c%02dST", minutes / 60, seconds < 0 ? 'W' : 'E',
                minutes % 60);
  return text;
}

struct TChange {
  cctz::civil_day Written;  // the date the atlas writes: the last whose noon has the old zone
  cctz::civil_second Ut;
  int Before, After;  // offsets in seconds
};

// The zone's transitions from `from` to `to`, and the rule list of them
// (with each change's moment as a third word when `withMoments`).
std::vector<TChange> Changes(const cctz::time_zone& zone, cctz::civil_second from,
                             cctz::civil_second to, std::string& list, bool withMoments) {
  std::vector<TChange> changes;
  const cctz::time_zone utc = cctz::utc_time_zone();
  auto t = cctz::convert(from, utc);
  list = Code(zone.lookup(t).offset);
  cctz::time_zone::civil_transition tr;
  for (int guard = 0; guard < 1000 && zone.next_transition(t, &tr); ++guard) {
    // The instant the clock first shows `to` on its new offset.
    const auto at = zone.lookup(tr.to).post;
    if (at <= t) break;  // no progress: cannot happen with a sound database
    if (cctz::convert(at, utc) >= to) break;
    TChange c;
    c.Before = zone.lookup(at - std::chrono::seconds(1)).offset;
    c.After = zone.lookup(at).offset;
    c.Ut = cctz::convert(at, utc);
    t = at;
    if (c.Before == c.After) continue;
    // The atlas's dating: on the clock that is ahead, a change at or before
    // noon is written on the day before, a later one on its own day.
    const cctz::civil_second ahead = c.Ut + std::max(c.Before, c.After);
    const cctz::civil_day day(ahead);
    c.Written = ahead - cctz::civil_second(day) <= 12 * 3600 ? day - 1 : day;
    char entry[64];
    std::snprintf(entry, sizeof entry, ",%d/%d/%lld %s", c.Written.month(), c.Written.day(),
                  static_cast<long long>(c.Written.year()), Code(c.After).c_str());
    list += entry;
    if (withMoments) {
      std::snprintf(entry, sizeof entry, " %04lld-%02d-%02dT%02d:%02dZ",
                    static_cast<long long>(c.Ut.year()), c.Ut.month(), c.Ut.day(), c.Ut.hour(),
                    c.Ut.minute());
      list += entry;
    }
    changes.push_back(c);
  }
  return changes;
}

double Packed(int seconds) {
  const int minutes = std::abs(seconds) / 60;
  const double packed = minutes / 60 + (minutes % 60) / 100.0;
  return seconds < 0 ? -packed : packed;
}

TEST(BirthZoneTz, ChangeDaysAsTheTzDatabaseReadsThem) {
  struct TZone {
    const char* Name;
    cctz::civil_second From, To;
  };
  const TZone zones[] = {
      {"Europe/Paris", cctz::civil_second(2025, 6, 1), cctz::civil_second(2027, 1, 1)},
      // Double summer time.
      {"Europe/London", cctz::civil_second(1940, 6, 1), cctz::civil_second(1948, 1, 1)},
      {"America/New_York", cctz::civil_second(2024, 1, 1), cctz::civil_second(2025, 1, 1)},
      {"Australia/Sydney", cctz::civil_second(2024, 1, 1), cctz::civil_second(2025, 1, 1)},
  };
  int skipped = 0, repeated = 0, compared = 0;
  for (const TZone& z : zones) {
    cctz::time_zone zone;
    ASSERT_TRUE(cctz::load_time_zone(z.Name, &zone)) << z.Name;
    std::string withMoments, withoutMoments;
    const std::vector<TChange> changes = Changes(zone, z.From, z.To, withMoments, true);
    Changes(zone, z.From, z.To, withoutMoments, false);
    ASSERT_FALSE(changes.empty()) << z.Name;
    for (const TChange& c : changes) {
      // Every quarter hour from the written date's noon to the next noon.
      for (cctz::civil_minute m = cctz::civil_minute(c.Written) + 12 * 60;
           m < cctz::civil_minute(c.Written + 1) + 12 * 60; m += 15) {
        SCOPED_TRACE(std::string(z.Name) + " " + std::to_string(m.year()) + "-" +
                     std::to_string(m.month()) + "-" + std::to_string(m.day()) + " " +
                     std::to_string(m.hour()) + ":" + std::to_string(m.minute()));
        const double time = m.hour() + m.minute() / 100.0;
        const cctz::time_zone::civil_lookup look = zone.lookup(cctz::civil_second(m));
        const int offset = static_cast<int>(
            (cctz::civil_second(m) - cctz::convert(look.pre, cctz::utc_time_zone())));
        const TBirthZone b = BirthZone(withMoments, 0, int(m.year()), m.month(), m.day(), time);
        ASSERT_TRUE(b.NearChange);
        EXPECT_TRUE(b.HourKnown);
        const TCivilKind kind =
            look.kind == cctz::time_zone::civil_lookup::SKIPPED    ? TCivilKind::Skipped
            : look.kind == cctz::time_zone::civil_lookup::REPEATED ? TCivilKind::Repeated
                                                                   : TCivilKind::Unique;
        EXPECT_EQ(b.Kind, kind);
        EXPECT_NEAR(b.Zone, Packed(offset), 1e-9);
        skipped += kind == TCivilKind::Skipped;
        repeated += kind == TCivilKind::Repeated;
        ++compared;
        // Without the moments: the zone of local noon, and the change said.
        const TBirthZone noon =
            BirthZone(withoutMoments, 0, int(m.year()), m.month(), m.day(), time);
        EXPECT_TRUE(noon.NearChange);
        EXPECT_FALSE(noon.HourKnown);
        const int noonOffset =
            zone.lookup(zone.lookup(cctz::civil_second(cctz::civil_day(m)) + 12 * 3600).pre).offset;
        EXPECT_NEAR(noon.Zone, Packed(noonOffset), 1e-9);
        EXPECT_NEAR(noon.Before, Packed(c.Before), 1e-9);
        EXPECT_NEAR(noon.After, Packed(c.After), 1e-9);
      }
    }
    // Far from a change nothing is said, and the zone is the day's.
    const TBirthZone plain =
        BirthZone(withMoments, 0, int(z.From.year()), z.From.month(), z.From.day() + 10, 9.0);
    EXPECT_FALSE(plain.NearChange);
  }
  EXPECT_GT(skipped, 0);
  EXPECT_GT(repeated, 0);
  std::printf("compared %d civil times: %d skipped, %d repeated\n", compared, skipped, repeated);
}

// Britain 1941-05-04 01:30: the clocks went to double summer time at 01:00 UT
// that morning, so the birth was still on summer time (1 h), not the 2 h of
// local noon. The atlas's dating alone cannot tell: it keeps the noon rule.
TEST(BirthZoneTz, EarlyMorningBeforeAChange) {
  const std::string withHour = "0E00ST,5/3/1941 0E00DZ 1941-05-04T01:00Z";
  // With the code's kind the zone word 0E00 DZ is 2 h; the zone before is 1 h
  // when the list's first entry says so.
  const TBirthZone b = BirthZone("1E00ST,5/3/1941 2E00ST 1941-05-04T01:00Z", 0, 1941, 5, 4, 1.30);
  EXPECT_TRUE(b.HourKnown);
  EXPECT_EQ(b.Kind, TCivilKind::Unique);
  EXPECT_NEAR(b.Zone, 1.0, 1e-12);
  const TBirthZone noon = BirthZone("1E00ST,5/3/1941 2E00ST", 0, 1941, 5, 4, 1.30);
  EXPECT_FALSE(noon.HourKnown);
  EXPECT_NEAR(noon.Zone, 2.0, 1e-12);
  // Today's reading of a list with moments is the reading without them.
  int kind = 0;
  EXPECT_NEAR(ZoneAtDate(withHour, 0, DateToMoment(1941, 5, 4, 12.0), kind), 2.0, 1e-12);
  EXPECT_NEAR(ZoneAtDate(withHour, 0, DateToMoment(1941, 5, 3, 12.0), kind), 0.0, 1e-12);
}

}  // namespace
}  // namespace ormi
