// One town line with its country's rule lines, read at a birth moment.
//
// Input: separator byte, then the birth year as a decimal text (any real;
// unreadable gives 2000), the town line, and the rule lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "atlas/towns.h"
#include "atlas/zones.h"
#include "fuzz/fuzz_check.h"
#include "util/moment.h"
#include "util/strict_number.h"

namespace {

// The moment of a year as the form can produce it: any 32-bit year.
ormi::TMoment MomentOfYear(std::string_view text) {
  const ormi::TStrictNumber year = ormi::ReadStrictReal(text);
  double y = year.Ok ? year.Value : 2000;
  y = std::fmax(-2.2e9, std::fmin(2.2e9, y));
  return (y - 1900) / 100;
}

bool IsCoordinate(double v) { return std::isfinite(v) && v != ormi::NoValue; }

void CheckPlace(const ormi::TTownPlace& p) {
  FUZZ_CHECK(p.Found == (p.Latitude != ormi::NoValue));
  FUZZ_CHECK((p.Latitude == ormi::NoValue) == (p.Longitude == ormi::NoValue));
  if (p.Found) FUZZ_CHECK(IsCoordinate(p.Latitude) && IsCoordinate(p.Longitude));
  FUZZ_CHECK(p.Zone == ormi::NoValue || std::isfinite(p.Zone));
  FUZZ_CHECK(p.ZoneKind >= ormi::ZoneKindStandard && p.ZoneKind <= ormi::ZoneKindLocalMean);
  FUZZ_CHECK(p.Name.size() <= 100);
  FUZZ_CHECK(p.Extra != "*");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = ormi::fuzz::SplitFields(ormi::fuzz::AsText(data, size));
  const ormi::TMoment moment = MomentOfYear(ormi::fuzz::FieldAt(fields, 0));
  const std::string_view line = ormi::fuzz::FieldAt(fields, 1);
  const std::vector<std::string_view> rules(
      fields.begin() + std::min<std::size_t>(2, fields.size()), fields.end());

  const ormi::TTownPlace place = ormi::TownPlace(line, moment, rules);
  CheckPlace(place);
  // The same line reads the same way again, and without rule lines only the
  // zone may change.
  const ormi::TTownPlace again = ormi::TownPlace(line, moment, rules);
  FUZZ_CHECK(again.Name == place.Name.view() && again.Zone == place.Zone);
  const ormi::TTownPlace bare = ormi::TownPlace(line, moment, {});
  CheckPlace(bare);
  FUZZ_CHECK(bare.Found == place.Found && bare.Name == place.Name.view());

  const ormi::TShortString name = ormi::TownName(line);
  FUZZ_CHECK(line.starts_with(name.view()));
  for (std::string_view word : fields) {
    const ormi::TParsedReal r = ormi::ParseLatLongText(word);
    FUZZ_CHECK(std::isfinite(r.Value));
    int kind = 0;
    const double zone = ormi::ZoneAtDate(word, 0, moment, kind);
    FUZZ_CHECK(zone == ormi::NoValue || std::isfinite(zone));
    // A birth's zone near a change is one of the list's zones, and the noon
    // rule's zone unless the list gives the change's moment.
    const ormi::TCalendarDate day = ormi::MomentToDate(moment);
    const ormi::TBirthZone birth =
        ormi::BirthZone(word, 0, day.Year, day.Month, day.Day, day.PackedHours);
    FUZZ_CHECK((birth.Zone == ormi::NoValue) == (zone == ormi::NoValue));
    if (birth.NearChange) FUZZ_CHECK(birth.Zone == birth.Before || birth.Zone == birth.After);
    if (!birth.HourKnown) FUZZ_CHECK(birth.Zone == zone || birth.Zone == ormi::NoValue);
  }
  return 0;
}
