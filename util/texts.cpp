/*
 * Turns typed fields into doubles and doubles into short display texts. Reading first unifies the
 * separators, then goes through ParseReal to ReadStrictReal and falls back to a default; a typed
 * time needs ApplyAmPm afterwards. Writing splits an angle or time into whole parts, carries a
 * part that rounds up to 60, and pads with Pad2. ZodiacText reduces a position to its sign and
 * hands the rest to AngleText for most of its modes.
 */
#include "util/texts.h"

#include <cmath>

#include "util/angles.h"
#include "util/rounding.h"
#include "util/strict_number.h"

namespace ormi {

namespace {

constexpr char MinuteMark = '\'';
constexpr char SecondMark = '"';

// n in decimal with at least two digits, left-padded with '0'.
TShortString Pad2(std::int64_t n) { return PadLeft(IntText(n), '0', 2); }

// The sign is 1-based, 1 to 12, as the index shows.
TShortString SignGlyph(int sign) {
  return TShortString(1, static_cast<char>(SignGlyphs[sign - 1]));
}

// SplitDms with the seconds rounded into the minutes (more than 30 s add a
// minute, 60 minutes carry into the degrees).
TDms SplitDmsRoundedMinutes(double x) {
  // 5.9999 splits into 5, 59 and 59 seconds, which rounds to 60 minutes and carries to 6 degrees 0
  // minutes. Seconds and Hundredths keep their unrounded values, so a caller should print only
  // degrees and minutes.
  TDms dms = SplitDms(x);
  if (dms.Seconds > 30) ++dms.Minutes;
  if (dms.Minutes == 60) {
    dms.Minutes = 0;
    ++dms.Degrees;
  }
  return dms;
}

}  // namespace

TParsedReal ParseReal(const TShortString& s, double fallback) {
  TStrictNumber n = ReadStrictReal(s);
  if (n.Ok) return {true, n.Value};
  TShortString again;
  // A text that has a point never gets its comma turned into one, so "1,234.5" stays unreadable
  // instead of being taken for a number.
  if (s.Pos(".") != 0) {
    again = ReplaceFirst(".", ",", s);
  } else if (s.Pos(",") != 0) {
    again = ReplaceFirst(",", ".", s);
  } else {
    return {false, fallback};
  }
  n = ReadStrictReal(again);
  if (n.Ok) return {true, n.Value};
  return {false, fallback};
}

double ReadTimeOfDayText(const TShortString& text) {
  // The fallback 12.0 becomes midnight with AM and noon with PM once ApplyAmPm has run.
  return ParseReal(RemoveChar(ReplaceFirst(":", ".", text), ' '), 12.0).Value;
}

double ApplyAmPm(int choice, double packedHours) {
  // Dropping 12 first lets PM add it back without passing 24: 12.30 PM goes to 0.30 and back to
  // 12.30, and 13.00 PM to 1.00 and back to 13.00. Whole hours are moved, so the packed minutes
  // stay as they are.
  if (TwelveHourClock == 1 && packedHours >= 12) packedHours -= 12;
  if (choice == ChoicePm) packedHours += 12;
  return packedHours;
}

T12Hour To12Hour(double hours) {
  // 12.25 becomes 0.25 and then 12.25 again with Pm set; 0.5 becomes 12.5 with Pm clear.
  T12Hour result{hours >= 12, hours};
  if (result.Pm) result.Hours -= 12;
  if (TwelveHourClock == 1 && result.Hours < 1) result.Hours += 12;
  return result;
}

double ReadCoordinateText(const TShortString& text, int choiceIndex) {
  double value = ParseReal(ReplaceFirst(":", ".", RemoveChar(text, ' ')), 0).Value;
  return choiceIndex == 1 ? -value : value;
}

TCoordinateText WriteCoordinateText(double packed) {
  // The width of 8 pads 40.43 to " 40.4300", hence the removal of blanks.
  TShortString text = RemoveChar(ReplaceFirst(",", ".", FixedText(std::fabs(packed), 8, 4)), ' ');
  return {text, packed > 0 ? 0 : 1};
}

TShortString TimeOfDayText(double zoneHours, TMoment t) {
  // Zone hours divided by 24 are days, and DayInCenturies brings them to the unit of t.
  long double local =
      static_cast<long double>(t) + static_cast<long double>(zoneHours) * DayInCenturies / 24;
  long double hours = HoursOfDay(static_cast<double>(local));
  // Rounding can reach 60: 10:59:45 has 59.75 minutes.
  std::int64_t minutes = RoundInt(Frac(hours) * 60);
  if (minutes == 60) {
    // Carried into the next whole hour; 24 is the next day's midnight.
    minutes = 0;
    hours = static_cast<long double>(Trunc(hours) + 1);
    if (hours >= 24) hours -= 24;
  }
  TShortString suffix;
  if (ShowAmPm == 1) {
    // This must follow the carry: 11:59:31 rounds to 12:00 and has to become PM. The fraction left
    // in hours is dropped by Trunc below.
    T12Hour h12 = To12Hour(static_cast<double>(hours));
    hours = h12.Hours;
    suffix = h12.Pm ? " PM" : " AM";
  }
  return Pad2(Trunc(hours)) + ":" + Pad2(minutes) + suffix;
}

TShortString AngleText(int mode, double x) {
  double a = std::fabs(x);
  // The degree count and its carries must fit an int: a billion degrees and
  // more (no calculation makes such an angle) give no text, as a non-finite
  // angle does.
  if (!(a < 1e9)) return {};
  // The larger the angle, the coarser the text: 123.4 takes mode 0, 5.1234 mode 1, 0.2 mode 2 and
  // 0.005 mode 3. The smallest bound is 30 / 3600, or 30 arc-seconds.
  if (mode == 10) {
    if (a > 100) {
      mode = 0;
    } else if (a > 0.5) {
      mode = 1;
    } else if (a <= 0.008333333333333333) {
      mode = 3;
    } else {
      mode = 2;
    }
  }
  if (mode < 0 || mode > 4) return {};
  TDms dms = mode == 1 ? SplitDmsRoundedMinutes(a) : SplitDms(a);
  // Seconds must carry before minutes are tested, so that 0 degrees 59 minutes 59.99 seconds runs
  // through both steps to 1 degree.
  if (mode == 2 && dms.Hundredths > 50) {
    if (++dms.Seconds == 60) {
      dms.Seconds = 0;
      ++dms.Minutes;
    }
    if (dms.Minutes == 60) {
      dms.Minutes = 0;
      ++dms.Degrees;
    }
  }
  // The test uses the whole split and not just the parts the mode prints, so 0.005 in mode 1 gives
  // a padded "00" with the degree sign, and only a true zero split gives the short form without a
  // minus.
  if (dms.Degrees == 0 && dms.Minutes == 0 && dms.Seconds == 0 && dms.Hundredths == 0) {
    return mode == 4 ? "0deg" : TShortString("0") + DegreeSign;
  }
  TShortString text = x > 0 ? "" : "-";
  switch (mode) {
    case 0:
      // The ordinal degree counts the one begun: 123.4 lies in the 124th.
      return text + Pad2(dms.Degrees + 1) + DegreeSign;
    case 1:
      text = text + Pad2(dms.Degrees) + DegreeSign;
      if (dms.Minutes != 0) text = text + Pad2(dms.Minutes) + MinuteMark;
      return text;
    case 2:
      return text + Pad2(dms.Degrees) + DegreeSign + Pad2(dms.Minutes) + MinuteMark +
             Pad2(dms.Seconds) + SecondMark;
    case 3:
      return text + Pad2(dms.Degrees) + DegreeSign + Pad2(dms.Minutes) + MinuteMark +
             Pad2(dms.Seconds) + "." + Pad2(dms.Hundredths) + SecondMark;
    default:
      return text + Pad2(dms.Degrees) + "deg" + Pad2(dms.Minutes) + "m" + Pad2(dms.Seconds) + "s";
  }
}

TShortString ZodiacText(int mode, double x) {
  // A hundredth of an arc-second more, so that a value just below a whole
  // minute does not show as 59.99 seconds.
  long double b = x > 360 ? 360.0L : static_cast<long double>(x) + 1.0L / 360000;
  // Remainder and sign both come from the same nudged value, so they agree at a sign boundary.
  // 75.12 gives 15.12 and sign 3.
  double p = ModReal(30, b);
  int sign = SignOf(static_cast<double>(b));
  if (mode >= 0 && mode <= 3) return AngleText(mode, p) + " " + SignGlyph(sign);
  if (mode >= 4 && mode <= 6) {
    TDms dms = SplitDmsRoundedMinutes(p);
    if (mode == 4) return IntText(dms.Degrees + 1) + SignGlyph(sign);
    if (mode == 5) return IntText(dms.Degrees) + SignGlyph(sign) + Pad2(dms.Minutes);
    return IntText(dms.Degrees) + DegreeSign + SignGlyph(sign) + Pad2(dms.Minutes) + MinuteMark;
  }
  if (mode >= 100 && mode <= 103) {
    TShortString name = SignAbbreviations[sign - 1];
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return AngleText(mode - 100, p) + " " + name;
  }
  return {};
}

TShortString DurationText(int mode, double days) {
  const bool fine = mode == 1;
  // The sign of the duration is dropped, so -3 days reads like 3.
  long double c = std::fabs(static_cast<long double>(days));
  long double years = c / TropicalYearDays;
  TShortString text;
  if (years > 5) {
    text = FixedText(static_cast<double>(years), 7, fine ? 3 : 1) + " y";
  } else if (years > 3) {
    TShortString daysText = FixedText(static_cast<double>(c), 7, fine ? 2 : 1) + " d";
    // The days without their leading blanks; the unit keeps its blank.
    text = FixedText(static_cast<double>(c / MeanMonthDays), 7, fine ? 3 : 1) + " m (" +
           TrimLeadingControls(daysText) + ")";
  } else if (c >= 1) {
    // A count less than 0.001 above a whole day is written without decimals, except near 1: 3
    // gives "3 d", but 1.0004 gives "1.0004 d".
    if (std::fabs(Frac(c)) < 0.001L && RoundInt(c) != 1) {
      text = IntText(RoundInt(c)) + " d";
    } else {
      text = FixedText(static_cast<double>(c), 7, c < 5 ? 4 : (fine ? 3 : 1)) + " d";
    }
  } else if (c < 0.003472222222222222L) {
    text = FixedText(static_cast<double>(c * 86400), 7, 1) + " s";
  } else if (c < 1.0L / 24) {
    // Both parts are truncated, not rounded, so the seconds cannot show as 60: 0.02 days is 28.8
    // minutes, written as 28 m and 48 s.
    long double m = c * 1440;
    text = IntText(Trunc(m)) + " m: " + IntText(Trunc(Frac(m) * 60)) + " s";
  } else {
    long double h = c * 24;
    text = IntText(Trunc(h)) + " h: " + IntText(Trunc(Frac(h) * 60)) + " m";
  }
  return TrimLeadingControls(text);
}

TShortString NumberText(double x) {
  if (x == 0) return "0.0";
  double a = std::fabs(x);
  // Small values get more decimals so that digits remain: 0.00001 would be almost lost at five.
  int decimals = a < 0.0001 ? 10 : (a < 1 ? 6 : 5);
  TShortString text = RemoveChar(FixedText(x, 0, decimals), ' ');
  // The position is 1-based, so size minus point counts the decimals. The loop stops at one:
  // "3.00000" shrinks to "3.0".
  std::size_t point = text.Pos(".");
  if (point == 0) return text;
  // Characters after the point: text.size() - point.
  while (text.size() - point >= 2 && text.back() == '0') text.resize(text.size() - 1);
  return text;
}

TShortString OrdinalSuffix(int n) {
  switch (n) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

}  // namespace ormi
