/*
 * Holds the tables and rules that turn named request values into a filled form and then into a
 * checked reading. One table describes the parameters and the other ties a field to a member of
 * the form, so setting, listing and checking a value go through the same field key.
 * SetRequestParameter stores texts as given and turns list items into indexes; CheckRequest judges
 * the texts afterwards, throws TUserError at the first unusable entry and collects notices where
 * an entry is usable but may be read differently than its writer meant. Only when the entries pass
 * does it build the reading and test it against the supported moments.
 */
#include "month/request.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

#include "astro/supported_moments.h"
#include "util/moment.h"
#include "util/short_string.h"
#include "util/strict_number.h"
#include "util/texts.h"

namespace ormi {

namespace {

using TF = TRequestField;
using TK = TParameterKind;

// The kind of a row must agree with the type of the member that Fields gives for the same field:
// Text needs a string, Switch a bool, Month and Flag an int, Choice an int or one of the two mode
// enumerations. The accessors are dereferenced without a test, so a mismatch means a null pointer.
// The order of the items in a Choice fixes the stored index: with "AM|PM", AM is 0 and PM is 1.
constexpr TRequestParameter Parameters[] = {
    {"birth-year", TF::BirthYear, TK::Text, "Birth year", "Birth year as typed", ""},
    {"birth-month", TF::BirthMonth, TK::Month, "Birth month", "Birth month", ""},
    {"birth-day", TF::BirthDay, TK::Text, "Birth day", "Birth day as typed", ""},
    {"birth-time", TF::BirthTime, TK::Text, "Birth time", "Birth time H:MM on the 12-hour clock",
     ""},
    {"birth-ampm", TF::BirthAmPm, TK::Choice, "AM/PM", "Half of the day of the birth time",
     "AM|PM"},
    {"latitude", TF::Latitude, TK::Text, "Latitude", "Birth latitude, degrees.minutes", ""},
    {"latitude-side", TF::LatitudeSide, TK::Choice, "Latitude N/S", "Hemisphere of the latitude",
     "N|S"},
    {"longitude", TF::Longitude, TK::Text, "Longitude", "Birth longitude, degrees.minutes", ""},
    {"longitude-side", TF::LongitudeSide, TK::Choice, "Longitude E/W", "Side of the longitude",
     "E|W"},
    {"zone", TF::Zone, TK::Text, "Time Zone", "Time zone of the birth, hours.minutes", ""},
    {"zone-side", TF::ZoneSide, TK::Choice, "Time Zone E/W", "Side of the birth time zone", "E|W"},
    {"current-zone", TF::CurrentZone, TK::Text, "Time Zone for your current location",
     "Time zone where the calendar is used, hours.minutes", ""},
    {"current-zone-side", TF::CurrentZoneSide, TK::Choice, "Current time zone E/W",
     "Side of the current time zone", "E|W"},
    {"year", TF::CalendarYear, TK::Text, "Calendar year", "Year of the calendar as typed", ""},
    {"month", TF::CalendarMonth, TK::Month, "Calendar month", "Month of the calendar", ""},
    {"font-size", TF::FontSize, TK::Choice, "Font Size",
     "The \"Font Size\" list: small, medium, large", "small|medium|large"},
    {"natal-transit", TF::NatalTransit, TK::Switch, "Natal/Transit Aspects",
     "Aspects of transiting to natal points", ""},
    {"transit-transit", TF::TransitTransit, TK::Switch, "Transit/Transit Aspects",
     "Aspects between transiting bodies", ""},
    {"sign-ingress", TF::SignIngress, TK::Switch, "Ingress in Sign", "Ingresses into signs", ""},
    {"house-ingress", TF::HouseIngress, TK::Switch, "Ingress in House",
     "Ingresses into natal houses", ""},
    {"void-of-course", TF::VoidOfCourse, TK::Switch, "Void of Course",
     "Starts of the void-of-course Moon", ""},
    {"moon-phases", TF::MoonPhases, TK::Switch, "Moon Phases", "Moon phases in the day cells", ""},
    {"eclipses", TF::Eclipses, TK::Switch, "Eclipses", "The month's solar and lunar eclipses", ""},
    {"shadows", TF::RetrogradeShadows, TK::Switch, "Retrograde shadows",
     "Retrograde periods with their shadows, Mercury to Pluto", ""},
    {"spans", TF::TransitSpans, TK::Switch, "Transit spans",
     "Spans of the slow transits to natal points: in orb, exact, out of orb", ""},
    {"span-orb", TF::SpanOrb, TK::Text, "Transit span orb",
     "Orb of the transit spans, degrees either side of exact (0.1 to 10)", ""},
    {"span-mars", TF::SpanMars, TK::Switch, "Mars spans",
     "Spans of Mars's transits besides Jupiter to Pluto", ""},
    {"ptolemy", TF::Ptolemy, TK::Switch, "Ptolemy aspects", "Aspects 0, 60, 90, 120, 180 degrees",
     ""},
    {"aspects-30-150", TF::Aspects30150, TK::Switch, "30,150 degrees", "Aspects 30 and 150 degrees",
     ""},
    {"aspects-45-135", TF::Aspects45135, TK::Switch, "45,135 degrees", "Aspects 45 and 135 degrees",
     ""},
    {"aspects-72-144", TF::Aspects72144, TK::Switch, "72,144 degrees", "Aspects 72 and 144 degrees",
     ""},
    {"ephemeris", TF::Ephemeris, TK::Choice, "Ephemeris",
     "Theory of the bodies: precise (the full planetary and lunar theories) or classic (the "
     "calendar's own truncated series); default: the ephemeris setting",
     "precise|classic"},
    {"delta-t", TF::DeltaT, TK::Choice, "Delta T",
     "Ephemeris minus universal time: observed (observations, forecasts, a long-term model "
     "beyond) or classic (the calendar's own table and parabola); default: the delta-t setting",
     "observed|classic"},
    {"topocentric", TF::Topocentric, TK::Flag, "Topocentric",
     "Topocentric positions (parallax) instead of geocentric", ""},
    {"apparent", TF::Apparent, TK::Flag, "Apparent position",
     "Apparent positions (aberration) instead of true positions", ""},
};

using TV = TFormValues;

// Ties each field to its member through a pointer to member, whose type selects the accessor that
// works on it. A new parameter needs a row here as well as in Parameters. Rows with TF::None have
// no request parameter, and since that key occurs twice it cannot be used to look up a member.
constexpr TFormField Fields[] = {
    {TF::BirthYear, "IWEdit4", &TV::BirthYear},
    {TF::BirthMonth, "IWComboBox1", &TV::BirthMonth},
    {TF::BirthDay, "IWEdit2", &TV::BirthDay},
    {TF::BirthTime, "IWEdit3", &TV::BirthTime},
    {TF::BirthAmPm, "IWComboBox8", &TV::BirthAmPm},
    {TF::Latitude, "IWEdit1", &TV::Latitude},
    {TF::LatitudeSide, "IWComboBox12", &TV::LatitudeSide},
    {TF::Longitude, "IWEdit6", &TV::Longitude},
    {TF::LongitudeSide, "IWComboBox13", &TV::LongitudeSide},
    {TF::Zone, "IWEdit7", &TV::Zone},
    {TF::ZoneSide, "IWComboBox14", &TV::ZoneSide},
    {TF::CurrentZone, "IWEdit10", &TV::CurrentZone},
    {TF::CurrentZoneSide, "IWComboBox20", &TV::CurrentZoneSide},
    {TF::CalendarYear, "IWEdit8", &TV::CalendarYear},
    {TF::CalendarMonth, "IWComboBox6", &TV::CalendarMonth},
    {TF::FontSize, "IWComboBox7", &TV::FontSize},
    {TF::None, "IWComboBox5", &TV::PictureSize},
    {TF::NatalTransit, "CheckBox1", &TV::NatalTransit},
    {TF::TransitTransit, "CheckBox2", &TV::TransitTransit},
    {TF::SignIngress, "CheckBox3", &TV::SignIngress},
    {TF::HouseIngress, "CheckBox4", &TV::HouseIngress},
    {TF::MoonPhases, "CheckBox7", &TV::MoonPhases},
    {TF::VoidOfCourse, "CheckBox6", &TV::VoidOfCourse},
    {TF::Eclipses, "IWCheckBox6", &TV::Eclipses},
    {TF::RetrogradeShadows, "", &TV::RetrogradeShadows},
    {TF::TransitSpans, "", &TV::TransitSpans},
    {TF::SpanOrb, "", &TV::SpanOrb},
    {TF::SpanMars, "", &TV::SpanMars},
    {TF::Ptolemy, "IWCheckBox2", &TV::Ptolemy},
    {TF::Aspects30150, "IWCheckBox3", &TV::Aspects30150},
    {TF::Aspects45135, "IWCheckBox5", &TV::Aspects45135},
    {TF::Aspects72144, "IWCheckBox4", &TV::Aspects72144},
    {TF::Topocentric, "IWComboBox11", &TV::Topocentric},
    {TF::Apparent, "IWComboBox9", &TV::Apparent},
    {TF::None, "IWEdit5", &TV::Name},
    {TF::Ephemeris, "", &TV::Ephemeris},
    {TF::DeltaT, "", &TV::DeltaT},
};

// The member of the form a parameter's field is, when it is of type T.
template <class T>
T* MemberOf(TFormValues& f, TF field) {
  // The first row with the field decides. If its member has another type the answer is null at
  // once, which lets SetChoice and ChoiceOf probe for one type after another.
  for (const TFormField& row : Fields) {
    if (row.Field != field) continue;
    // The variant holds pointers to members, so get_if gives a pointer to such a pointer, or null
    // when the row holds a different type. Hence the double dereference in the next line.
    const auto* member = std::get_if<T TFormValues::*>(&row.Value);
    return member ? &(f.**member) : nullptr;
  }
  return nullptr;
}

// These three give null when the field has no row or its member is of another type. Callers that
// dereference the result at once rely on the parameter's kind to rule that out.
std::string* TextOf(TFormValues& f, TF field) { return MemberOf<std::string>(f, field); }
int* IndexOf(TFormValues& f, TF field) { return MemberOf<int>(f, field); }
bool* SwitchOf(TFormValues& f, TF field) { return MemberOf<bool>(f, field); }

// A list's item: an index into the list, or one of the two mode choices
// (whose enumerators are in their items' order).
void SetChoice(TFormValues& f, TF field, int item) {
  // The enumerations are tried before the plain index because IndexOf gives null for them. The
  // item must already be a valid position in the list; nothing here checks it.
  if (auto* mode = MemberOf<TEphemerisMode>(f, field)) {
    *mode = static_cast<TEphemerisMode>(item);
  } else if (auto* rule = MemberOf<TDeltaTRule>(f, field)) {
    *rule = static_cast<TDeltaTRule>(item);
  } else {
    *IndexOf(f, field) = item;
  }
}

// The inverse of SetChoice, with the same order of attempts. The number comes back unchecked, so
// the caller has to compare it with the length of the list.
int ChoiceOf(TFormValues& f, TF field) {
  if (auto* mode = MemberOf<TEphemerisMode>(f, field)) return static_cast<int>(*mode);
  if (auto* rule = MemberOf<TDeltaTRule>(f, field)) return static_cast<int>(*rule);
  return *IndexOf(f, field);
}

// Changes only the letters A to Z, independently of the locale; other bytes pass through as they
// are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Splits at each bar and keeps empty pieces, so "N|S" gives two items and an empty text gives one
// empty item, not none. The views point into the caller's text, which must outlive them; the
// literals in Parameters do.
std::vector<std::string_view> ItemsOf(std::string_view items) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t bar = items.find('|', at);
    // For the last item bar is npos, and the resulting huge length is cut by substr to the end of
    // the text.
    out.push_back(items.substr(at, bar - at));
    if (bar == std::string_view::npos) return out;
    at = bar + 1;
  }
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A whole number written as one, or nothing.
std::optional<int> WholeNumber(const std::string& text) {
  // A text longer than MaxLength is turned down before a TShortString is made of it, so an
  // overlong entry counts as not being a number.
  if (text.size() > TShortString::MaxLength) return std::nullopt;
  const TParsedInt n = ParseIntShort(TShortString(text));
  if (!n.Ok) return std::nullopt;
  return n.Value;
}

// Takes off spaces at both ends only; tabs and inner spaces stay. A text of nothing but spaces
// becomes empty, which the checks report in words of their own.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// A packed value H.MMSS (or D.MMSS) split into its whole part, minutes and
// seconds, rounded to the second as the packed digits are written.
struct TPacked {
  // The parts are magnitudes without a sign. Minutes and Seconds are the digits as typed and may
  // be 60 or more, so whoever splits a typed value must check them.
  long Whole = 0;
  int Minutes = 0;
  int Seconds = 0;
};

// Drops the sign and reads four digits after the point: 5.3015 gives 5, 30 and 15. The value must
// not be NaN, which would pass the size test and reach the conversion to long; ReadNumberText lets
// only finite values through.
TPacked SplitPacked(double value) {
  const double a = std::fabs(value);
  TPacked p;
  // Far beyond every limit the whole part alone matters, held where it fits.
  if (a >= 1e9) {
    // This fits even a 32-bit long, where converting the larger value itself would be undefined.
    // Minutes and seconds stay 0, so the checks go on to complain about the whole part.
    p.Whole = 1000000000L;
    return p;
  }
  p.Whole = static_cast<long>(std::floor(a));
  // Rounding is essential because most decimal fractions are inexact in binary: 5.3 leaves
  // slightly less than 0.3, and cutting off would give 2999, that is 29 minutes 99 seconds,
  // instead of 3000. A fraction such as .99996 rounds up to 10000 and gives 100 minutes, which the
  // checks for 60 then refuse.
  const long rest = std::lround((a - std::floor(a)) * 10000);
  p.Minutes = static_cast<int>(rest / 100);
  p.Seconds = static_cast<int>(rest % 100);
  return p;
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A number field's text as the form reads it (blanks removed, the first ':'
// as the point), and whether exactly one digit follows the point: 0.5 is
// 0 hours 50 minutes by the packed reading.
struct TNumberText {
  // Empty when the text is too long, does not parse or is not finite; the two flags then keep
  // their defaults.
  std::optional<double> Value;
  bool OneFractionDigit = false;
  bool Negative = false;
};

TNumberText ReadNumberText(const std::string& typed, bool colonFirst) {
  TNumberText r;
  if (typed.size() > TShortString::MaxLength) return r;
  const TShortString s = TShortString(typed);
  // The birth time replaces the colon before removing blanks, the
  // coordinates the other way round: the same text either way but for
  // blanks around the colon, which both then remove.
  const TShortString normal = colonFirst ? RemoveChar(ReplaceFirst(":", ".", s), ' ')
                                         : ReplaceFirst(":", ".", RemoveChar(s, ' '));
  const TParsedReal v = ParseReal(normal, 0);
  if (!v.Ok || !std::isfinite(v.Value)) return r;
  r.Value = v.Value;
  const std::string text = normal.str();
  // The sign is taken from the text, not from the value, so that "-0" and "-0.30" count as
  // negative too.
  r.Negative = !text.empty() && text.front() == '-';
  std::size_t point = text.find('.');
  // A comma is looked for only when the text has no point.
  if (point == std::string::npos) point = text.find(',');
  if (point != std::string::npos) {
    std::size_t digits = 0;
    while (point + 1 + digits < text.size() && text[point + 1 + digits] >= '0' &&
           text[point + 1 + digits] <= '9') {
      ++digits;
    }
    // True only if the single digit also ends the text: "5.3" qualifies, "5.30" has two digits,
    // and "5.3e1" goes on after the digit.
    r.OneFractionDigit = digits == 1 && point + 2 == text.size();
  }
  return r;
}

// "3:20 AM" of hours on the 24-hour clock, with seconds when there are any.
std::string ClockText(double packed24) {
  const TPacked p = SplitPacked(packed24);
  // Only the whole hours go through the 12-hour conversion; the minutes and seconds are the same
  // on both clocks.
  const T12Hour h = To12Hour(static_cast<double>(p.Whole));
  std::string text = std::to_string(static_cast<int>(h.Hours)) + ":" + TwoDigits(p.Minutes);
  if (p.Seconds != 0) text += ":" + TwoDigits(p.Seconds);
  return text + (h.Pm ? " PM" : " AM");
}

// Index must already have passed CheckIndex, as there is no bounds check here.
std::string SideText(const TRequestParameter& side, int index) {
  const auto items = ItemsOf(side.Items);
  return std::string(items[static_cast<std::size_t>(index)]);
}

void CheckIndex(int index, TF field) {
  const TRequestParameter& p = ParameterOf(field);
  // Month rows have an empty item list, which ItemsOf would count as one item, so their count of
  // 12 is given directly.
  const int count = p.Kind == TK::Month ? 12 : static_cast<int>(ItemsOf(p.Items).size());
  if (index < 0 || index >= count) {
    throw TUserError(field, "choose one of the list's " + std::to_string(count) + " items");
  }
}

// A latitude, longitude or zone: readable, minutes below 60, within `limit`
// (degrees or hours); a single digit after the point is said.
void CheckCoordinate(const std::string& typed, int sideIndex, TF field, TF sideField, double limit,
                     bool hours, std::vector<TNotice>& notices) {
  // The side comes first because SideText further down uses this index without checking it.
  CheckIndex(sideIndex, sideField);
  const TRequestParameter& p = ParameterOf(field);
  const std::string shown = Trimmed(typed);
  const TNumberText n = ReadNumberText(typed, false);
  if (!n.Value) {
    throw TUserError(field, shown.empty() ? std::string("empty; type a number")
                                          : Quoted(shown) + " is not a number");
  }
  // As the split drops the sign, the limit below holds for both directions: -95 is refused for a
  // latitude just as 95 is.
  const TPacked v = SplitPacked(*n.Value);
  const char* minuteWord = hours ? "minutes" : "arc-minutes";
  // The digits after the point are not a decimal fraction: 45.75 means 75 arc-minutes and is
  // refused, not taken as three quarters of a degree.
  if (v.Minutes >= 60) {
    throw TUserError(field, shown + ": " + minuteWord + " run from 0 to 59 (" +
                                std::to_string(v.Minutes) + " given after the point)");
  }
  if (v.Seconds >= 60) {
    throw TUserError(field, shown + ": seconds run from 0 to 59");
  }
  // Back to a true fraction, so that minutes and seconds count against the limit. The limit itself
  // is allowed: with 90, an entry of 90.00 passes and 90.01 becomes 90.0167 and is refused.
  const double magnitude = v.Whole + v.Minutes / 60.0 + v.Seconds / 3600.0;
  if (magnitude > limit) {
    const std::string unit = hours ? " hours" : " degrees";
    throw TUserError(field, shown + " is beyond " + std::to_string(static_cast<int>(limit)) + unit);
  }
  const TRequestParameter& side = ParameterOf(sideField);
  // An entry of 5.5 reads as 5 h 50 min, which someone thinking in decimals would not expect, so
  // the entry is kept and the reading is told. Single digits 6 to 9 do not get here, since 5.7
  // means 70 minutes and was refused above.
  if (n.OneFractionDigit) {
    std::string read = std::to_string(v.Whole) + (hours ? " h " : " degrees ") +
                       std::to_string(v.Minutes) + (hours ? " min" : " minutes");
    notices.push_back({field, std::string(p.Caption) + " " + shown + " read as " + read +
                                  "; the digits after the point are minutes (write " +
                                  std::to_string(v.Whole) + ".30 for half an " +
                                  (hours ? "hour" : "degree") + ")"});
  }
  // A minus turns the side round: "-5" with W chosen is reported as "5 E". This needs side lists
  // of exactly two items. Dropping the first character of the shown text is sound because the
  // minus is the first character that is not a blank.
  if (n.Negative) {
    const int used = sideIndex == 1 ? 0 : 1;
    notices.push_back({field, std::string(p.Caption) + " " + shown + " " +
                                  SideText(side, sideIndex) + " read as " + shown.substr(1) + " " +
                                  SideText(side, used)});
  }
}

// The birth date: a year and a day that are numbers, a day of the month in
// the calendar the date is read in.
void CheckBirthDate(const TFormValues& f) {
  // The trimmed copies serve the messages only; the number is parsed from the text as typed.
  const std::string year = Trimmed(f.BirthYear);
  const std::optional<int> y = WholeNumber(f.BirthYear);
  if (!y) throw TUserError(TF::BirthYear, Quoted(year) + " is not a year");
  CheckIndex(f.BirthMonth, TF::BirthMonth);
  // The form counts months from 0, while MonthName and DaysInMonth are called with 1 to 12.
  const int month = f.BirthMonth + 1;
  const std::string day = Trimmed(f.BirthDay);
  const std::optional<int> d = WholeNumber(f.BirthDay);
  if (!d) throw TUserError(TF::BirthDay, Quoted(day) + " is not a day");
  const std::string monthYear = std::string(MonthName(month)) + " " + std::to_string(*y);
  // Years far outside the supported ones are refused by the year's check
  // below; their months are not looked up here.
  if (*y < -100000 || *y > 100000) return;
  // The length depends on the year, so 29 February is accepted or refused by the year that was
  // typed. That is why the year has to be parsed first.
  const int last = DaysInMonth(*y, month);
  if (*d < 1) throw TUserError(TF::BirthDay, "the days of a month begin at 1, not " + day);
  if (*d > last)
    throw TUserError(TF::BirthDay, monthYear + " has " + std::to_string(last) + " days");
  // The Julian calendar ends on 4 October 1582, the Gregorian begins on the
  // 15th: the ten days between were never dated.
  if (*y == 1582 && month == 10 && *d >= 5 && *d <= 14) {
    throw TUserError(TF::BirthDay,
                     "5 to 14 October 1582 do not exist: 4 October (Julian) "
                     "was followed by 15 October (Gregorian)");
  }
}

// Unlike the other number fields, an unreadable or empty birth time is no error: it gets a notice
// and stands for twelve o'clock in the chosen half of the day. A readable time outside the clock
// is still refused.
void CheckBirthTime(const TFormValues& f, std::vector<TNotice>& notices) {
  CheckIndex(f.BirthAmPm, TF::BirthAmPm);
  const std::string shown = Trimmed(f.BirthTime);
  const std::string half = f.BirthAmPm == ChoicePm ? "PM" : "AM";
  const TNumberText n = ReadNumberText(f.BirthTime, true);
  if (!n.Value) {
    // Twelve o'clock is midnight with AM and noon with PM; the result 0 tells the two apart in the
    // notice.
    const double read = ApplyAmPm(f.BirthAmPm, 12.0);
    notices.push_back({TF::BirthTime, "Birth time " +
                                          (shown.empty() ? std::string("empty") : Quoted(shown)) +
                                          " read as " + ClockText(read) +
                                          (read == 0 ? " (midnight)" : " (noon)")});
    return;
  }
  if (*n.Value < 0) throw TUserError(TF::BirthTime, shown + ": a time of day is not negative");
  const TPacked t = SplitPacked(*n.Value);
  // Hours up to 23 are let through although the field is meant for a 12-hour clock; the notices at
  // the end explain how 13 to 23 and 0 are read.
  if (t.Whole >= 24) {
    throw TUserError(TF::BirthTime,
                     shown + ": hours run from 0 to 23 (" + std::to_string(t.Whole) + " given)");
  }
  if (t.Minutes >= 60) {
    throw TUserError(TF::BirthTime, shown + ": minutes run from 0 to 59 (" +
                                        std::to_string(t.Minutes) + " given)");
  }
  if (t.Seconds >= 60) throw TUserError(TF::BirthTime, shown + ": seconds run from 0 to 59");
  // The shift by 12 works on the packed value directly, because whole hours leave the digits after
  // the point alone.
  const double read = ApplyAmPm(f.BirthAmPm, *n.Value);
  const std::string typed = shown + " " + half;
  if (n.OneFractionDigit) {
    notices.push_back({TF::BirthTime, "Birth time " + typed + " read as " + ClockText(read) +
                                          "; the digits after the colon are minutes"});
  }
  // For example, 15:30 with AM is read as 3:30 AM, and the notice offers PM for 3:30 PM. With PM
  // chosen the entry already means what it says, so nothing is told.
  if (t.Whole >= 13 && f.BirthAmPm == ChoiceAm) {
    // A 24-hour time: the 12-hour rule takes 12 off, and AM keeps it there.
    notices.push_back({TF::BirthTime, "Birth time " + typed + " read as " + ClockText(read) +
                                          "; choose PM for " + ClockText(read + 12)});
  } else if (t.Whole == 0 && f.BirthAmPm == ChoicePm) {
    // For example, 0:20 with PM is read as 12:20 PM, and the notice offers AM for the time twelve
    // hours earlier. Taking 12 from 12.20 leaves a little rounding error, which SplitPacked
    // absorbs.
    notices.push_back({TF::BirthTime, "Birth time " + typed + " read as " + ClockText(read) +
                                          "; choose AM for " + ClockText(read - 12)});
  }
}

}  // namespace

// The spans here and in FormFields view constant tables that last as long as the program, so
// callers may keep them.
std::span<const TRequestParameter> RequestParameters() { return Parameters; }

std::span<const TFormField> FormFields() { return Fields; }

// The name must match exactly, including case, and comes without leading dashes. An unknown name
// gives null; the "no-" forms are resolved by SetRequestParameter.
const TRequestParameter* FindRequestParameter(std::string_view name) {
  for (const TRequestParameter& p : Parameters) {
    if (p.Name == name) return &p;
  }
  return nullptr;
}

// For fields known to have a parameter. TF::None or a field without a row is a programming error,
// hence logic_error and not a TUserError.
const TRequestParameter& ParameterOf(TRequestField field) {
  for (const TRequestParameter& p : Parameters) {
    if (p.Field == field) return p;
  }
  throw std::logic_error("no parameter for a request field");
}

TUserError::TUserError(const std::string& reason) : std::runtime_error(reason), Reason(reason) {}

// The message of the exception names the parameter in its "--name" form, while Reason keeps the
// bare text so that PageText can put the caption in front instead.
TUserError::TUserError(TRequestField field, const std::string& reason)
    : std::runtime_error("--" + std::string(ParameterOf(field).Name) + ": " + reason),
      Field(field),
      Parameter(ParameterOf(field).Name),
      Reason(reason) {}

// Moving the parameter is sound because the base class is initialised first: the message is
// complete before the string is emptied.
TUserError::TUserError(std::string parameter, const std::string& reason)
    : std::runtime_error("--" + parameter + ": " + reason),
      Parameter(std::move(parameter)),
      Reason(reason) {}

// Without a field there is no caption to look up, and ParameterOf would throw, so the reason
// stands alone.
std::string TUserError::PageText() const {
  if (Field == TRequestField::None) return Reason;
  return std::string(ParameterOf(Field).Caption) + ": " + Reason;
}

// Returns false for a name that does not exist and throws TUserError for a bad value; in both
// cases the form is left unchanged. Texts are stored without any judgement, so a form filled here
// still has to go through CheckRequest.
bool SetRequestParameter(TFormValues& form, std::string_view name, std::string_view value) {
  const TRequestParameter* p = FindRequestParameter(name);
  bool negated = false;
  // The full name is tried first, so a parameter whose own name began with "no-" would win over a
  // negation. Only a Switch can be negated: "no-eclipses" is accepted, "no-topocentric" is
  // unknown.
  if (!p && name.starts_with("no-")) {
    p = FindRequestParameter(name.substr(3));
    if (!p || p->Kind != TK::Switch) return false;
    negated = true;
  }
  if (!p) return false;
  const std::string given(value);
  switch (p->Kind) {
    case TK::Text:
      *TextOf(form, p->Field) = given;
      return true;
    case TK::Choice: {
      const auto items = ItemsOf(p->Items);
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Case does not matter, so "pm" selects item 1 of "AM|PM".
        if (SameText(items[i], value)) {
          SetChoice(form, p->Field, static_cast<int>(i));
          return true;
        }
      }
      std::string list;
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Joins the items as a sentence would: "small, medium or large", or "N or S" for two.
        list += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + std::string(items[i]);
      }
      throw TUserError(p->Field, Quoted(value) + " is not " + list);
    }
    case TK::Month: {
      const std::optional<int> m = WholeNumber(given);
      // Users count months from 1 and the form from 0, so the accepted 1 to 12 are stored as 0 to
      // 11.
      if (!m || *m < 1 || *m > 12) {
        throw TUserError(p->Field, Quoted(value) + " is not a month number 1 to 12");
      }
      *IndexOf(form, p->Field) = *m - 1;
      return true;
    }
    case TK::Switch:
      if (value != "1" && value != "0") {
        // Built from the name as given and not from the field, so that the message shows
        // "no-eclipses" when that was written.
        throw TUserError(std::string(name),
                         std::string(name) + " is a switch: 1 or 0, not " + Quoted(value));
      }
      *SwitchOf(form, p->Field) = (value == "1") != negated;
      return true;
    case TK::Flag:
      // A Flag cannot be cleared by request: 0 is an error of its own, and leaving the parameter
      // out keeps whatever the form already holds.
      if (value == "0") {
        throw TUserError(
            p->Field,
            std::string(name) + " is a switch that can only be set (1); leave it out for off");
      }
      if (value != "1") {
        throw TUserError(p->Field,
                         std::string(name) + " is a switch: 1 or 0, not " + Quoted(value));
      }
      *IndexOf(form, p->Field) = 1;
      return true;
  }
  return false;
}

// Gives the value for display. Switches and flags come out as "on" or "off", which
// SetRequestParameter does not accept, so the result cannot be fed back for those kinds.
std::string RequestParameterValue(const TFormValues& form, const TRequestParameter& p) {
  // The accessors need a form they could change, so they work on a copy and the caller's form
  // stays untouched.
  TFormValues f = form;
  switch (p.Kind) {
    case TK::Text:
      return *TextOf(f, p.Field);
    case TK::Choice: {
      const auto items = ItemsOf(p.Items);
      const int i = ChoiceOf(f, p.Field);
      // An index outside the list gives an empty text instead of an error, since the form may not
      // have been checked yet.
      return i >= 0 && i < static_cast<int>(items.size()) ? std::string(items[std::size_t(i)])
                                                          : std::string();
    }
    case TK::Month:
      return std::to_string(*IndexOf(f, p.Field) + 1);
    case TK::Switch:
      return *SwitchOf(f, p.Field) ? "on" : "off";
    case TK::Flag:
      // Any index other than 1 shows as off.
      return *IndexOf(f, p.Field) == 1 ? "on" : "off";
  }
  return {};
}

std::string_view MonthName(int month) {
  static constexpr std::array<std::string_view, 12> Names = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // The range test comes first, so a bad month gives "?" and never reaches outside the array.
  return month >= 1 && month <= 12 ? Names[std::size_t(month - 1)] : std::string_view("?");
}

// The entries are tested one after another and the first failure ends the check, so the user
// learns of one error at a time. Notices reach the caller only if everything passes, as they
// travel in the returned value.
TCheckedRequest CheckRequest(const TFormValues& f, const TLocalDateTime& now) {
  TCheckedRequest checked;
  std::vector<TNotice>& notices = checked.Notices;
  CheckBirthDate(f);
  CheckBirthTime(f, notices);
  CheckCoordinate(f.Latitude, f.LatitudeSide, TF::Latitude, TF::LatitudeSide, 90, false, notices);
  CheckCoordinate(f.Longitude, f.LongitudeSide, TF::Longitude, TF::LongitudeSide, 180, false,
                  notices);
  // Zones are limited to 15 hours either side and use the same packed reading as the coordinates,
  // with hours in place of degrees.
  CheckCoordinate(f.Zone, f.ZoneSide, TF::Zone, TF::ZoneSide, 15, true, notices);
  CheckCoordinate(f.CurrentZone, f.CurrentZoneSide, TF::CurrentZone, TF::CurrentZoneSide, 15, true,
                  notices);
  // Only tests that the year is a whole number; whether it is supported shows further down, once
  // the reading exists.
  if (!WholeNumber(f.CalendarYear)) {
    throw TUserError(TF::CalendarYear, Quoted(Trimmed(f.CalendarYear)) + " is not a year");
  }
  CheckIndex(f.CalendarMonth, TF::CalendarMonth);
  // The orb is a plain decimal number, not a packed one, so 0.5 is half a degree. Both bounds are
  // allowed, and the test applies even when the transit spans are switched off.
  if (const TStrictNumber orb = ReadStrictReal(f.SpanOrb);
      !orb.Ok || orb.Value < 0.1 || orb.Value > 10) {
    throw TUserError(TF::SpanOrb, Quoted(f.SpanOrb) + " is not an orb of 0.1 to 10 degrees");
  }
  // Comes after the checks of the single entries, so that the form is read only once its numbers
  // and list indexes have passed.
  checked.Reading = ReadForm(f, now);
  // The calculation's own limits, found here so that no front meets them
  // in the middle of a calculation.
  try {
    // The two range checks are caught separately so that each error names the field to correct:
    // the birth year here, the calendar year below. If both are out of range, the birth is
    // reported. Other kinds of exception pass through unchanged.
    CheckSupportedBirth(checked.Reading);
  } catch (const TMomentRangeError& e) {
    throw TUserError(TF::BirthYear, e.what());
  }
  try {
    CheckSupportedReading(checked.Reading);
  } catch (const TMomentRangeError& e) {
    throw TUserError(TF::CalendarYear, e.what());
  }
  return checked;
}

}  // namespace ormi
