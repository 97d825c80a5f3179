#pragma once
// The page's form as its controls hold it, and the reading of it that every
// calculation starts from. The page, the `events`, `chart` and `render`
// commands all fill a TFormValues (texts as typed, list items as indexes)
// and read it with ReadForm, so they parse birth data exactly alike.
#include <string>

#include "astro/calc_context.h"
#include "search/phenomena.h"

namespace ormi {

struct TChartRecord;
struct TCalcContext;

// The server's local date and time, the source of the form's date defaults.
struct TLocalDateTime {
  int Year = 2006;
  int Month = 10;  // 1..12
  int Day = 1;
  int Hour = 12;  // 0..23
  int Minute = 0;
};

// The machine's current local date and time.
TLocalDateTime LocalNow();

// The controls' contents: edit texts as typed, list choices as item indexes.
// The member initialisers are the controls' stored defaults; FormDefaults
// puts today's date and time over them as a new page does.
struct TFormValues {
  std::string BirthYear = "2006";     // IWEdit4
  int BirthMonth = 9;                 // IWComboBox1, item index: month - 1
  std::string BirthDay = "1";         // IWEdit2
  std::string BirthTime = "9:00";     // IWEdit3, hours:minutes
  int BirthAmPm = 0;                  // IWComboBox8: 0 AM, 1 PM
  std::string Latitude = "40.43";     // IWEdit1, degrees.minutes
  int LatitudeSide = 0;               // IWComboBox12: 0 N, 1 S
  std::string Longitude = "74.00";    // IWEdit6
  int LongitudeSide = 1;              // IWComboBox13: 0 E, 1 W
  std::string Zone = "5";             // IWEdit7, hours.minutes
  int ZoneSide = 1;                   // IWComboBox14: 0 E, 1 W
  std::string CurrentZone = "5";      // IWEdit10
  int CurrentZoneSide = 1;            // IWComboBox20: 0 E, 1 W
  std::string CalendarYear = "2006";  // IWEdit8
  int CalendarMonth = 9;              // IWComboBox6, item index: month - 1
  int FontSize = 1;                   // IWComboBox7: small, medium, large
  int PictureSize = 0;                // IWComboBox5 (hidden list)
  bool NatalTransit = true;           // CheckBox1 "Natal/Transit Aspects"
  bool TransitTransit = false;        // CheckBox2 "Transit/Transit Aspects"
  bool SignIngress = true;            // CheckBox3 "Ingress in Sign"
  bool HouseIngress = false;          // CheckBox4 "Ingress in House"
  bool MoonPhases = true;             // CheckBox7 "Moon Phases"
  bool VoidOfCourse = true;           // CheckBox6 "Void of Course"
  bool Eclipses = true;               // IWCheckBox6 "Eclipses"
  bool RetrogradeShadows = true;      // no control: the commands' switch
  bool TransitSpans = true;           // no control: the commands' switch
  std::string SpanOrb = "1";          // no control: degrees, 0.1 .. 10, as typed
  bool SpanMars = false;              // no control: Mars's spans too
  bool Ptolemy = true;                // IWCheckBox2 "Ptolemy aspects"
  bool Aspects30150 = false;          // IWCheckBox3 "30,150 degrees"
  bool Aspects45135 = false;          // IWCheckBox5 "45,135 degrees"
  bool Aspects72144 = false;          // IWCheckBox4 "72,144 degrees"
  int Topocentric = 0;                // IWComboBox11: 0 geocentric, 1 topocentric
  int Apparent = 0;                   // IWComboBox9: 0 true, 1 apparent position
  std::string Name = "Your Name";     // IWEdit5, the print-mode name line
  // No control of the page: the calculation's modes, which each front sets
  // from its settings (--ephemeris, --delta-t).
  TEphemerisMode Ephemeris = TEphemerisMode::Classic;
  TDeltaTRule DeltaT = TDeltaTRule::Classic;
};

// The form of a page created at `now`: both years, both months and the birth
// day from the date, the birth time on the 12-hour clock ("2:07" PM).
TFormValues FormDefaults(const TLocalDateTime& now);

// The form read as "Calculate for" reads it; unreadable numbers fall back to
// the defaults (year 2006, day 1, time 12.0 before AM/PM, coordinates 0).
struct TFormReading {
  int BirthYear = 2006;
  int BirthMonth = 10;  // 1..12
  int BirthDay = 1;
  double BirthTime = 9.0;     // packed H.MM on the 24-hour clock
  double Latitude = 40.43;    // packed D.MM, south negative
  double Longitude = -74.0;   // packed, west negative
  double Zone = -5.0;         // packed hours, west negative
  double CurrentZone = -5.0;  // packed hours, west negative
  int CalendarYear = 2006;
  int CalendarMonth = 10;  // 1..12
  int MinFontHeight = 6;   // pixels: 5, 6, 7, or 0 for an unknown item
  int StartPictureWidth = 900;
  int HouseSystem = 1;  // HouseSystemForLatitude (astro/houses.h) of Latitude
  bool ApparentPositions = false;
  bool TopocentricPositions = false;
  TPhenomenaOptions Phenomena;
  TEphemerisMode Ephemeris = TEphemerisMode::Classic;
  TDeltaTRule DeltaT = TDeltaTRule::Classic;
};

// Reads the form; `now` gives the calendar year when its text is no number.
TFormReading ReadForm(const TFormValues& form, const TLocalDateTime& now);

// Throws TMomentRangeError (astro/supported_moments.h) when the birth moment
// lies outside the supported years; the message names the birth date.
void CheckSupportedBirth(const TFormReading& reading);
// The same for the birth and for the calendar month with its search window;
// every month's calculation checks it first.
void CheckSupportedReading(const TFormReading& reading);

// The calculation options of the reading into the caller's context.
void ApplyCalcOptions(const TFormReading& reading, TCalcContext& context);

// The birth chart's inputs as "Calculate for" stores them: every Enabled
// entry 0 except 1 for the Sun to Pluto, the twelve cusps and the North Node;
// name "No Name 1", the civil date and time, place and zone, Flag and
// Reserved 0. The moment follows from the civil fields when computed (mode 0).
void FillBirthChart(const TFormReading& reading, TChartRecord& chart);

// Local midnight beginning day 1 of the calendar month in the current zone,
// in universal time.
double MonthStartMoment(const TFormReading& reading);

}  // namespace ormi
