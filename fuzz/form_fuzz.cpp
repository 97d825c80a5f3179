// The form read from arbitrary values in every control, then the birth chart
// and the month-start chart as "Calculate for" computes them. The month's
// events, ten times slower, have a target of their own (month_fuzz.cpp).
#include <cmath>
#include <cstdint>

#include "astro/chart_record.h"
#include "fuzz/form_input.h"
#include "month/form_values.h"
#include "month/month_events.h"
#include "month/request.h"
#include "util/moment.h"

namespace {

// Within the series' centuries every body has a longitude in [0, 360).
void CheckChart(const ormi::TChartRecord& chart) {
  if (!(std::fabs(chart.Moment) <= 9)) return;
  for (int slot = ormi::SunSlot; slot <= ormi::PlutoSlot; ++slot) {
    const double lon = chart.Lon[static_cast<std::size_t>(slot)];
    FUZZ_CHECK(lon >= 0 && lon < 360);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ormi::fuzz::TFormInput input(ormi::fuzz::AsText(data, size));
  const ormi::TFormValues form = input.Values();
  const ormi::TFormReading reading = ormi::ReadForm(form, ormi::TLocalDateTime{});
  ormi::fuzz::CheckReading(reading);
  // What the check lets through is a real date, time, place and zone, read
  // exactly as the form reads it.
  try {
    const ormi::TCheckedRequest checked = ormi::CheckRequest(form, ormi::TLocalDateTime{});
    const ormi::TFormReading& r = checked.Reading;
    FUZZ_CHECK(r.BirthYear == reading.BirthYear && r.BirthTime == reading.BirthTime &&
               r.Zone == reading.Zone && r.Latitude == reading.Latitude);
    FUZZ_CHECK(r.BirthDay >= 1 && r.BirthDay <= ormi::DaysInMonth(r.BirthYear, r.BirthMonth));
    FUZZ_CHECK(r.BirthTime >= 0 && ormi::PackedToDecimal(r.BirthTime) < 24);
    FUZZ_CHECK(std::fabs(ormi::PackedToDecimal(r.Latitude)) <= 90 + 1e-9);
    FUZZ_CHECK(std::fabs(ormi::PackedToDecimal(r.Longitude)) <= 180 + 1e-9);
    FUZZ_CHECK(std::fabs(ormi::PackedToDecimal(r.Zone)) <= 15 + 1e-9);
    FUZZ_CHECK(std::fabs(ormi::PackedToDecimal(r.CurrentZone)) <= 15 + 1e-9);
  } catch (const ormi::TUserError& e) {
    FUZZ_CHECK(!e.Parameter.empty() && e.Field != ormi::TRequestField::None);
  }

  ormi::TChartRecord birth, monthStart;
  ormi::ComputeBaseCharts(reading, birth, monthStart);
  FUZZ_CHECK(birth.Year == reading.BirthYear && birth.Month == reading.BirthMonth);
  CheckChart(birth);
  CheckChart(monthStart);
  return 0;
}
