/*
 * Carries the form from typed texts and list indexes to the numbers a calculation takes.
 * FormDefaults fills a new form from a date such as LocalNow gives, and ReadForm turns a form into
 * a TFormReading, replacing unreadable numbers by fallbacks. The reading then feeds the remaining
 * functions: the range checks, the calculation options, the birth chart's inputs and the month's
 * first moment. Reading and range checking are separate steps, so a calculation has to call the
 * check itself.
 */
#include "month/form_values.h"

#include <ctime>
#include <string>

#include "astro/calc_context.h"
#include "astro/chart_record.h"
#include "astro/houses.h"
#include "astro/supported_moments.h"
#include "util/moment.h"
#include "util/short_string.h"
#include "util/strict_number.h"
#include "util/texts.h"

namespace ormi {

TLocalDateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so March 2026 arrives as 126 and 2 and
  // leaves as 2026 and 3.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

TFormValues FormDefaults(const TLocalDateTime& now) {
  TFormValues f;
  f.CalendarYear = f.BirthYear = std::to_string(now.Year);
  // List items count from 0: March (3) is stored as item 2, and MonthOfItem adds the 1 back when
  // the form is read.
  f.CalendarMonth = f.BirthMonth = now.Month - 1;
  f.BirthDay = std::to_string(now.Day);
  const T12Hour h = To12Hour(now.Hour);
  f.BirthAmPm = h.Pm ? ChoicePm : ChoiceAm;
  const std::string minutes = std::to_string(now.Minute);
  // Just the minutes are padded: 14:07 gives "2:07" and 0:30 gives "12:30", with AM or PM held in
  // its own list.
  f.BirthTime =
      std::to_string(static_cast<int>(h.Hours)) + ":" + (now.Minute < 10 ? "0" + minutes : minutes);
  return f;
}

namespace {

// The fallback replaces the whole text, so "20x6" yields the fallback and not 20.
int ReadInt(const std::string& text, int fallback) {
  const TParsedInt n = ParseIntShort(TShortString(text));
  return n.Ok ? n.Value : fallback;
}

// A list's item index as a month 1..12; an index outside the list (a form
// posted by hand) is held at its ends so the month stays a real month.
int MonthOfItem(int index) { return index < 0 ? 1 : index > 11 ? 12 : index + 1; }

}  // namespace

TFormReading ReadForm(const TFormValues& f, const TLocalDateTime& now) {
  TFormReading r;
  switch (f.FontSize) {
    case 0:
      r.MinFontHeight = 5;
      break;
    case 1:
      r.MinFontHeight = 6;
      break;
    case 2:
      r.MinFontHeight = 7;
      break;
    default:
      r.MinFontHeight = 0;
      break;
  }
  // Item 0 has no case of its own; it shares the 900 of the default with indexes outside the list.
  switch (f.PictureSize) {
    case 1:
      r.StartPictureWidth = 1200;
      break;
    case 2:
      r.StartPictureWidth = 1500;
      break;
    case 3:
      r.StartPictureWidth = 1800;
      break;
    default:
      r.StartPictureWidth = 900;
      break;
  }
  r.BirthYear = ReadInt(f.BirthYear, 2006);
  r.BirthMonth = MonthOfItem(f.BirthMonth);
  r.BirthDay = ReadInt(f.BirthDay, 1);
  // The text is read on the 12-hour clock first, then shifted: "1:15" with PM becomes 13.15. An
  // unreadable time reads as 12.0, which AM turns into 0.0 and PM leaves at noon.
  r.BirthTime = ApplyAmPm(f.BirthAmPm, ReadTimeOfDayText(TShortString(f.BirthTime)));
  // Side 1 makes the value negative, here and in the three lines below. The result stays packed:
  // 40.43 means 40 degrees 43 minutes, not a decimal fraction.
  r.Latitude = ReadCoordinateText(TShortString(f.Latitude), f.LatitudeSide);
  r.Longitude = ReadCoordinateText(TShortString(f.Longitude), f.LongitudeSide);
  r.Zone = ReadCoordinateText(TShortString(f.Zone), f.ZoneSide);
  r.CurrentZone = ReadCoordinateText(TShortString(f.CurrentZone), f.CurrentZoneSide);
  r.CalendarYear = ReadInt(f.CalendarYear, now.Year);
  r.CalendarMonth = MonthOfItem(f.CalendarMonth);
  r.ApparentPositions = f.Apparent == 1;
  r.TopocentricPositions = f.Topocentric == 1;
  r.Ephemeris = f.Ephemeris;
  r.DeltaT = f.DeltaT;
  // The high-latitude rule tests the packed value: 67.00 keeps Placidus,
  // 67.01 (67 degrees 1 minute) switches to equal houses.
  r.HouseSystem = HouseSystemForLatitude(r.Latitude);
  TPhenomenaOptions& p = r.Phenomena;
  p.NatalTransit = f.NatalTransit;
  p.TransitTransit = f.TransitTransit;
  p.SignIngress = f.SignIngress;
  p.HouseIngress = f.HouseIngress;
  p.MoonPhases = f.MoonPhases;
  p.VoidOfCourse = f.VoidOfCourse;
  p.Eclipses = f.Eclipses;
  p.RetrogradeShadows = f.RetrogradeShadows;
  p.TransitSpans = f.TransitSpans;
  // The check refuses an orb outside 0.1..10 before anything is read.
  if (const TStrictNumber orb = ReadStrictReal(f.SpanOrb); orb.Ok) p.TransitSpanOrb = orb.Value;
  p.TransitSpanMars = f.SpanMars;
  p.Ptolemy = f.Ptolemy;
  p.Aspects30150 = f.Aspects30150;
  p.Aspects45135 = f.Aspects45135;
  p.Aspects72144 = f.Aspects72144;
  return r;
}

// The test is made on the universal time, so the time and zone can carry a date near the edge
// across it; hence the message mentions both.
void CheckSupportedBirth(const TFormReading& r) {
  CheckSupportedMoment(BirthMomentUT(r.BirthYear, r.BirthMonth, r.BirthDay, r.BirthTime, r.Zone),
                       "The birth date (year " + std::to_string(r.BirthYear) + ", month " +
                           std::to_string(r.BirthMonth) + ", day " + std::to_string(r.BirthDay) +
                           ", with its time and zone)");
}

void CheckSupportedReading(const TFormReading& r) {
  CheckSupportedBirth(r);
  // The month's search window runs from a day before its first local
  // midnight to three days after its last day: within 35 days of that midnight.
  const TMoment start = MonthStartMoment(r);
  const std::string month = "The calendar month (year " + std::to_string(r.CalendarYear) +
                            ", month " + std::to_string(r.CalendarMonth) +
                            ", in the current time zone)";
  // Testing the two ends covers every moment between them. The longest month needs 31 + 3 = 34
  // days after its start, within the 35 tested.
  CheckSupportedMoment(start - DayInCenturies, month);
  CheckSupportedMoment(start + 35 * DayInCenturies, month);
}

void ApplyCalcOptions(const TFormReading& r, TCalcContext& context) {
  context.HouseSystem = r.HouseSystem;
  context.ApparentPositions = r.ApparentPositions ? 1 : 0;
  context.TopocentricPositions = r.TopocentricPositions ? 1 : 0;
  context.Ephemeris = r.Ephemeris;
  context.DeltaT = r.DeltaT;
}

void FillBirthChart(const TFormReading& r, TChartRecord& chart) {
  // Clearing first drops marks left in a reused chart; the loops below only switch slots on.
  chart.Enabled.fill(0);
  for (int slot = SunSlot; slot <= PlutoSlot; ++slot) chart.Enabled[std::size_t(slot)] = 1;
  // One loop serves both because the North Node's slot directly follows the twelfth cusp's.
  for (int slot = FirstCuspSlot; slot <= NorthNodeSlot; ++slot)
    chart.Enabled[std::size_t(slot)] = 1;
  chart.Name = TShortString("No Name 1");
  chart.Year = r.BirthYear;
  chart.Month = r.BirthMonth;
  chart.Day = r.BirthDay;
  chart.LocalTime = r.BirthTime;
  chart.Latitude = r.Latitude;
  chart.Longitude = r.Longitude;
  chart.Zone = r.Zone;
  chart.Reserved = 0;
  chart.Flag = 0;
}

double MonthStartMoment(const TFormReading& r) {
  // The date is first taken as if midnight were universal time, then the zone is subtracted: zone
  // -5.0 moves it 5 hours later, to 05:00. Unpacking comes first because 5.30 means 5.5 hours.
  return DateToMoment(r.CalendarYear, r.CalendarMonth, 1, 0) -
         PackedToDecimal(r.CurrentZone) * DayInCenturies / 24;
}

}  // namespace ormi
