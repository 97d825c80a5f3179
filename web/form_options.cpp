#include "web/form_options.h"

#include <CLI/CLI.hpp>
#include <string>

#include "month/form_values.h"

namespace ormi {

namespace {

// A two-item list (N/S, E/W, AM/PM) as its item index; either item's text
// is accepted in any case.
void AddChoice(CLI::App& cmd, const std::string& name, int& index, const std::string& first,
               const std::string& second, const std::string& help) {
  cmd.add_option_function<std::string>(
         name,
         [&index, first](const std::string& item) {
           index = CLI::detail::to_lower(item) == CLI::detail::to_lower(first) ? 0 : 1;
         },
         help)
      ->check(CLI::IsMember({first, second}, CLI::ignore_case))
      ->type_name(first + "|" + second)
      ->default_str(index == 0 ? first : second);
}

// A month list (items Jan..Dec) given as the month number 1..12.
void AddMonth(CLI::App& cmd, const std::string& name, int& index, const std::string& help) {
  cmd.add_option_function<int>(
         name, [&index](int month) { index = month - 1; }, help)
      ->check(CLI::Range(1, 12))
      ->type_name("1..12")
      ->default_str(std::to_string(index + 1));
}

void AddSwitch(CLI::App& cmd, const std::string& name, bool& value, const std::string& help) {
  cmd.add_flag("--" + name + ",!--no-" + name, value, help)->default_str(value ? "on" : "off");
}

}  // namespace

void AddFormOptions(CLI::App& cmd, TFormValues& f) {
  cmd.add_option("--birth-year", f.BirthYear, "Birth year as typed (2006 when not a number)")
      ->capture_default_str();
  AddMonth(cmd, "--birth-month", f.BirthMonth, "Birth month");
  cmd.add_option("--birth-day", f.BirthDay, "Birth day as typed (1 when not a number)")
      ->capture_default_str();
  cmd.add_option("--birth-time", f.BirthTime, "Birth time H:MM on the 12-hour clock")
      ->capture_default_str();
  AddChoice(cmd, "--birth-ampm", f.BirthAmPm, "AM", "PM", "Half of the day of the birth time");
  cmd.add_option("--latitude", f.Latitude, "Birth latitude, degrees.minutes")
      ->capture_default_str();
  AddChoice(cmd, "--latitude-side", f.LatitudeSide, "N", "S", "Hemisphere of the latitude");
  cmd.add_option("--longitude", f.Longitude, "Birth longitude, degrees.minutes")
      ->capture_default_str();
  AddChoice(cmd, "--longitude-side", f.LongitudeSide, "E", "W", "Side of the longitude");
  cmd.add_option("--zone", f.Zone, "Time zone of the birth, hours.minutes")->capture_default_str();
  AddChoice(cmd, "--zone-side", f.ZoneSide, "E", "W", "Side of the birth time zone");
  cmd.add_option("--current-zone", f.CurrentZone,
                 "Time zone where the calendar is used, hours.minutes")
      ->capture_default_str();
  AddChoice(cmd, "--current-zone-side", f.CurrentZoneSide, "E", "W",
            "Side of the current time zone");
  cmd.add_option("--year", f.CalendarYear, "Year of the calendar as typed")->capture_default_str();
  AddMonth(cmd, "--month", f.CalendarMonth, "Month of the calendar");

  AddSwitch(cmd, "natal-transit", f.NatalTransit, "Aspects of transiting to natal points");
  AddSwitch(cmd, "transit-transit", f.TransitTransit, "Aspects between transiting bodies");
  AddSwitch(cmd, "sign-ingress", f.SignIngress, "Ingresses into signs");
  AddSwitch(cmd, "house-ingress", f.HouseIngress, "Ingresses into natal houses");
  AddSwitch(cmd, "void-of-course", f.VoidOfCourse, "Starts of the void-of-course Moon");
  AddSwitch(cmd, "moon-phases", f.MoonPhases, "Moon phases in the day cells");
  AddSwitch(cmd, "eclipses", f.Eclipses, "The month's solar and lunar eclipses");
  AddSwitch(cmd, "shadows", f.RetrogradeShadows,
            "Retrograde periods with their shadows, Mercury to Pluto");
  AddSwitch(cmd, "spans", f.TransitSpans,
            "Spans of the slow transits to natal points: in orb, exact, out of orb");
  cmd.add_option("--span-orb", f.SpanOrb, "Orb of the transit spans, degrees either side")
      ->check(CLI::Range(0.1, 10.0))
      ->capture_default_str();
  AddSwitch(cmd, "span-mars", f.SpanMars, "Spans of Mars's transits besides Jupiter to Pluto");
  AddSwitch(cmd, "ptolemy", f.Ptolemy, "Aspects 0, 60, 90, 120, 180 degrees");
  AddSwitch(cmd, "aspects-30-150", f.Aspects30150, "Aspects 30 and 150 degrees");
  AddSwitch(cmd, "aspects-45-135", f.Aspects45135, "Aspects 45 and 135 degrees");
  AddSwitch(cmd, "aspects-72-144", f.Aspects72144, "Aspects 72 and 144 degrees");

  cmd.add_flag_function(
      "--topocentric", [&f](std::int64_t) { f.Topocentric = 1; },
      "Topocentric positions (parallax) instead of geocentric");
  cmd.add_flag_function(
      "--apparent", [&f](std::int64_t) { f.Apparent = 1; },
      "Apparent positions (aberration) instead of true positions");
}

}  // namespace ormi
