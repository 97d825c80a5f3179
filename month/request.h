#pragma once
// The calculation's request as every front fills it, and the one check it
// passes before anything is computed. The page fills a TFormValues from its
// controls; the commands and the API fill it parameter by parameter
// (SetRequestParameter, by the names of the table below). CheckRequest then
// refuses an impossible value with a TUserError naming its field, reads the
// rest as the form's reading does, and says so in a notice where a value was
// odd but readable.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "month/form_values.h"

namespace ormi {

// The request's fields. A new field gets its row in RequestParameters().
enum class TRequestField {
  None,
  BirthYear,
  BirthMonth,
  BirthDay,
  BirthTime,
  BirthAmPm,
  Latitude,
  LatitudeSide,
  Longitude,
  LongitudeSide,
  Zone,
  ZoneSide,
  CurrentZone,
  CurrentZoneSide,
  CalendarYear,
  CalendarMonth,
  FontSize,
  NatalTransit,
  TransitTransit,
  SignIngress,
  HouseIngress,
  VoidOfCourse,
  MoonPhases,
  Eclipses,
  RetrogradeShadows,
  TransitSpans,
  SpanOrb,
  SpanMars,
  Ptolemy,
  Aspects30150,
  Aspects45135,
  Aspects72144,
  Ephemeris,
  DeltaT,
  Topocentric,
  Apparent,
};

// How a parameter's value is written.
enum class TParameterKind {
  Text,    // as typed into the page's field
  Choice,  // one of Items ("AM|PM"), any case
  Month,   // 1..12
  Switch,  // 1 or 0 (the command line's --name and --no-name)
  Flag,    // 1 only (the command line's --name)
};

struct TRequestParameter {
  std::string_view Name;  // the API's parameter, the command line's --Name
  TRequestField Field;
  TParameterKind Kind;
  std::string_view Caption;  // the page's name of the field
  std::string_view Help;
  std::string_view Items;  // Choice: the items, '|' between them
};

// The form's fields, each with the parameter it is and the page's control
// that holds it: the one list binding TFormValues to the page's controls
// (both ways), to the commands' options and to the API's parameters. A field
// without a parameter (None) is the page's own, one without a control the
// commands' and the API's.
struct TFormField {
  TRequestField Field;
  std::string_view Control;  // the control's name on the page
  std::variant<std::string TFormValues::*, int TFormValues::*, bool TFormValues::*,
               TEphemerisMode TFormValues::*, TDeltaTRule TFormValues::*>
      Value;
};
std::span<const TFormField> FormFields();

// Every parameter of the request, in the form's order.
std::span<const TRequestParameter> RequestParameters();
// The parameter of that name, or null.
const TRequestParameter* FindRequestParameter(std::string_view name);
const TRequestParameter& ParameterOf(TRequestField field);

// A value the visitor can mend: what is wrong, and with which field (page
// caption) or parameter (API and command-line name). what() is
// "--<parameter>: <reason>", or the reason alone when it names none.
class TUserError : public std::runtime_error {
 public:
  explicit TUserError(const std::string& reason);
  TUserError(TRequestField field, const std::string& reason);
  // A parameter of a front's own, outside the request ("ut", "format").
  TUserError(std::string parameter, const std::string& reason);

  TRequestField Field = TRequestField::None;
  std::string Parameter;  // empty when the error is about no single one
  std::string Reason;
  // What the page's alert says: "Birth day: February 1985 has 28 days".
  std::string PageText() const;
};

// A value that was odd but readable, and how it was read.
struct TNotice {
  TRequestField Field = TRequestField::None;
  std::string Text;  // "Birth time 15:20 AM read as 3:20 AM; choose PM for 3:20 PM"
};

// Sets one parameter: a Text as given, a Choice or Month as its item index,
// a Switch from 1 or 0 (also as "no-<name>"), a Flag from 1. Throws
// TUserError for a value that kind cannot take; false when no parameter has
// that name.
bool SetRequestParameter(TFormValues& form, std::string_view name, std::string_view value);
// The parameter's value in the form, written as the parameter takes it.
std::string RequestParameterValue(const TFormValues& form, const TRequestParameter& parameter);

struct TCheckedRequest {
  TFormReading Reading;
  std::vector<TNotice> Notices;
};

// The one check of every front, before anything is computed: throws
// TUserError for an impossible value (a day beyond its month, a year, day or
// number that is not one, minutes or arc-minutes of 60 or more, hours of 24
// or more, a latitude beyond 90, a longitude beyond 180 degrees, a zone
// beyond 15 hours, a birth or month outside the supported years); otherwise
// the reading of ReadForm with a notice for every odd value read by the
// form's rules (a 24-hour time with AM or PM, an empty or unreadable time, a
// single digit after the point).
TCheckedRequest CheckRequest(const TFormValues& form, const TLocalDateTime& now);

// "January" .. "December".
std::string_view MonthName(int month);

}  // namespace ormi
