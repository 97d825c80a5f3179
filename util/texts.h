#pragma once
// Reading the texts a visitor types (times of day with AM/PM, latitudes,
// longitudes, zones) and writing angles, zodiac positions, durations, numbers
// and times of day as short texts. Texts use the Windows Western code page:
// the degree sign is the byte 176.

#include <array>
#include <cstdint>

#include "util/moment.h"
#include "util/short_string.h"

namespace ormi {

// Fixed settings.
// 1: hours 0 and 12 are shown and read as 12 on a 12-hour clock.
inline constexpr std::uint8_t TwelveHourClock = 1;
// 1: times of day are written on a 12-hour clock with " AM" or " PM".
inline constexpr std::uint8_t ShowAmPm = 1;

inline constexpr char DegreeSign = '\xB0';

// Sign abbreviations and the sign glyph bytes of the glyph font, Aries first.
inline constexpr std::array<const char*, 12> SignAbbreviations = {
    "Ar", "Ta", "Gem", "Canc", "Leo", "Vir", "Lib", "Sc", "Sag", "Capr", "Aq", "Pis"};
inline constexpr std::array<unsigned char, 12> SignGlyphs = {165, 167, 170, 174, 177, 180,
                                                             182, 184, 190, 191, 195, 198};

// A decimal number with '.' as the point (sign and exponent accepted, nothing
// else: no blanks, "nan", "inf" or hexadecimal). When that fails, the first
// '.' becomes ',' (or else the first ',' becomes '.') and it is read again, so
// a comma serves as the point in a text without one. Failure gives
// {false, fallback}.
TParsedReal ParseReal(const TShortString& s, double fallback);

// The birth-time field: the first ':' becomes '.', blanks are removed, and
// the text is read as packed hours H.MM (9:30 is 9 h 30 min, 9:5 is 9 h 50
// min); an unreadable text gives 12.0. Apply ApplyAmPm afterwards.
double ReadTimeOfDayText(const TShortString& text);

// AM/PM choices of the form's lists.
inline constexpr int ChoiceAm = 0;
inline constexpr int ChoicePm = 1;
// Packed hours as typed with the AM/PM choice (0 AM, 1 PM) to packed hours on
// the 24-hour clock: 12:30 AM gives 0.30, 1:00 PM gives 13.00.
double ApplyAmPm(int choice, double packedHours);

// Hours on the 12-hour clock: 0:30 gives 12:30 AM, 12:15 gives 12:15 PM.
struct T12Hour {
  bool Pm = false;
  double Hours = 0;
};
T12Hour To12Hour(double hours);

// A latitude, longitude or zone field: blanks removed, the first ':' becomes
// '.', read as packed D.MM (unreadable gives 0), negated when the field's
// N/S or E/W list stands on its second entry (choiceIndex 1).
double ReadCoordinateText(const TShortString& text, int choiceIndex);

// The field text ("%8.4f" of the absolute value, blanks removed) and the
// choice index: 0 (N or E) when packed > 0, else 1.
struct TCoordinateText {
  TShortString Text;
  int ChoiceIndex = 1;
};
TCoordinateText WriteCoordinateText(double packed);

// The local time of t in the zone (decimal hours east), as 09:05 AM.
TShortString TimeOfDayText(double zoneHours, TMoment t);

// An angle in decimal degrees. Modes: 0 the ordinal degree (124°), 1 degrees
// and rounded minutes, 2 with rounded seconds, 3 with hundredths of a second,
// 4 as 05deg07m09s, 10 chosen by size. Other modes give an empty text, and
// so do angles that are not finite or of a billion degrees and more.
TShortString AngleText(int mode, double x);

// A zodiac position: the angle within the sign and the sign (modes 0..3 as
// AngleText and the sign glyph; 4, 5, 6 compact glyph forms; 100..103 as
// AngleText and the sign abbreviation in capitals, as in 15°07' GEM). Other
// modes give an empty text.
TShortString ZodiacText(int mode, double x);

// A duration in days as years, months, days, hours, minutes or seconds
// (mode 0 coarse, 1 finer).
TShortString DurationText(int mode, double days);

// A real with as few trailing zeros as keep one decimal: 2.5, 3.0, 0.000123.
TShortString NumberText(double x);

// "st", "nd", "rd" for 1, 2, 3; "th" otherwise.
TShortString OrdinalSuffix(int n);

}  // namespace ormi
