// The whole month's events of a form with arbitrary values in every control:
// what the page, the events command and the calendar picture compute. About
// ten milliseconds an input, so this target runs far fewer inputs a second
// than the others.
#include <cmath>
#include <cstdint>
#include <memory>

#include "astro/supported_moments.h"
#include "fuzz/form_input.h"
#include "month/form_values.h"
#include "month/month_events.h"
#include "search/sample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ormi::fuzz::TFormInput input(ormi::fuzz::AsText(data, size));
  const ormi::TFormReading reading = ormi::ReadForm(input.Values(), ormi::TLocalDateTime{});
  ormi::fuzz::CheckReading(reading);

  auto samples = std::make_unique<ormi::TSampleTable>();
  auto month = std::make_unique<ormi::TMonthEvents>();
  try {
    ormi::ComputeMonthEvents(reading, *samples, *month);
  } catch (const ormi::TMomentRangeError&) {
    // A birth or month outside the supported years is refused, as the
    // commands and the page report it.
    return 0;
  }
  FUZZ_CHECK(month->Events.size() == static_cast<std::size_t>(month->List.GetCount()));
  for (std::size_t i = 0; i < month->Events.size(); ++i) {
    const ormi::TMonthEvent& e = month->Events[i];
    FUZZ_CHECK(e.Visible == !e.Text.empty());
    FUZZ_CHECK(e.Local.Month >= 1 && e.Local.Month <= 12);
    // Sorted by moment, wherever the moments are comparable.
    if (i > 0 && std::isfinite(e.Event.Moment) &&
        std::isfinite(month->Events[i - 1].Event.Moment)) {
      FUZZ_CHECK(month->Events[i - 1].Event.Moment <= e.Event.Moment);
    }
  }
  return 0;
}
