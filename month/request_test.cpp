/*
 * Pins down what the fronts rely on in the request check: which values are refused, with which
 * field and text, which odd values are read with a notice, and how named parameters land in the
 * form. The CheckRequest tests walk tables of small edits, each applied by Form to fresh page
 * defaults, so a case differs from those defaults just in the fields it sets. The refusal table
 * holds fragments of the expected reasons, the notice table whole sentences. The
 * SetRequestParameter test changes one form call after call, so the order of its lines matters.
 */
#include "month/request.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ormi {
namespace {

// Fixed, so that the defaults do not move with the clock. Cases lean on them: a BirthDay of 45 set
// alone must report 31 days, so the default birth month has to be one with 31.
const TLocalDateTime Now{2026, 3, 5, 14, 7};

// A form with the edits applied on the defaults of a page made at Now.
TFormValues Form(const std::function<void(TFormValues&)>& edit) {
  TFormValues f = FormDefaults(Now);
  edit(f);
  return f;
}

TEST(CheckRequest, ImpossibleValuesAreRefusedNamingTheirField) {
  struct TCase {
    // Months in the form are indexes from 0: a BirthMonth of 1 is February, 9 is October, and 12
    // is the first value past the list.
    std::function<void(TFormValues&)> Edit;
    TRequestField Field;
    // A fragment looked for within Reason, so the rest of the wording may change without breaking
    // the case.
    const char* Says;
  };
  // Digits after the point are minutes, not decimals: a latitude of 40.60 is 40 degrees 60
  // arc-minutes and is refused, and a zone of 15.30 is 15 h 30 min, past the limit of 15. 10
  // October 1582 falls in the gap of the calendar change, where the 4th was followed by the 15th.
  // The 1e300 and 1e308 cases demand a refusal by range for numbers no integer type could hold.
  const TCase cases[] = {
      {[](TFormValues& f) { f.BirthYear = "1985", f.BirthMonth = 1, f.BirthDay = "29"; },
       TRequestField::BirthDay, "February 1985 has 28 days"},
      // 1900 is no leap year in the Gregorian calendar, 1500 is one in the Julian.
      {[](TFormValues& f) { f.BirthYear = "1900", f.BirthMonth = 1, f.BirthDay = "29"; },
       TRequestField::BirthDay, "February 1900 has 28 days"},
      {[](TFormValues& f) { f.BirthYear = "1985", f.BirthMonth = 3, f.BirthDay = "31"; },
       TRequestField::BirthDay, "April 1985 has 30 days"},
      {[](TFormValues& f) { f.BirthYear = "1582", f.BirthMonth = 9, f.BirthDay = "10"; },
       TRequestField::BirthDay, "do not exist"},
      {[](TFormValues& f) { f.BirthDay = "45"; }, TRequestField::BirthDay, "has 31 days"},
      {[](TFormValues& f) { f.BirthDay = "x"; }, TRequestField::BirthDay, "\"x\" is not a day"},
      {[](TFormValues& f) { f.BirthDay = "0"; }, TRequestField::BirthDay, "begin at 1"},
      {[](TFormValues& f) { f.BirthYear = "abc"; }, TRequestField::BirthYear, "not a year"},
      {[](TFormValues& f) { f.BirthMonth = 12; }, TRequestField::BirthMonth, "12 items"},
      {[](TFormValues& f) { f.CalendarYear = "20x6"; }, TRequestField::CalendarYear, "not a year"},
      {[](TFormValues& f) { f.BirthTime = "25:99"; }, TRequestField::BirthTime, "hours run"},
      {[](TFormValues& f) { f.BirthTime = "24:00"; }, TRequestField::BirthTime, "hours run"},
      {[](TFormValues& f) { f.BirthTime = "9:60"; }, TRequestField::BirthTime, "minutes run"},
      {[](TFormValues& f) { f.BirthTime = "-1"; }, TRequestField::BirthTime, "not negative"},
      {[](TFormValues& f) { f.Latitude = "95"; }, TRequestField::Latitude, "beyond 90 degrees"},
      {[](TFormValues& f) { f.Latitude = "90.01"; }, TRequestField::Latitude, "beyond 90"},
      {[](TFormValues& f) { f.Latitude = "40.60"; }, TRequestField::Latitude, "arc-minutes run"},
      {[](TFormValues& f) { f.Latitude = ""; }, TRequestField::Latitude, "empty"},
      {[](TFormValues& f) { f.Latitude = "north"; }, TRequestField::Latitude, "not a number"},
      {[](TFormValues& f) { f.Longitude = "200"; }, TRequestField::Longitude, "beyond 180"},
      {[](TFormValues& f) { f.Longitude = "179.75"; }, TRequestField::Longitude, "arc-minutes run"},
      {[](TFormValues& f) { f.Zone = "30"; }, TRequestField::Zone, "beyond 15 hours"},
      {[](TFormValues& f) { f.Zone = "15.30"; }, TRequestField::Zone, "beyond 15 hours"},
      {[](TFormValues& f) { f.Zone = "5.60"; }, TRequestField::Zone, "minutes run"},
      {[](TFormValues& f) { f.CurrentZone = "16"; }, TRequestField::CurrentZone, "beyond 15"},
      {[](TFormValues& f) { f.Longitude = "1e308"; }, TRequestField::Longitude, "beyond 180"},
      {[](TFormValues& f) { f.BirthTime = "-1e300"; }, TRequestField::BirthTime, "not negative"},
      {[](TFormValues& f) { f.BirthTime = "1e300"; }, TRequestField::BirthTime, "hours run"},
      {[](TFormValues& f) { f.ZoneSide = 2; }, TRequestField::ZoneSide, "2 items"},
      {[](TFormValues& f) { f.BirthYear = "99999"; }, TRequestField::BirthYear, "-1500 to 3500"},
      {[](TFormValues& f) { f.CalendarYear = "4000"; }, TRequestField::CalendarYear,
       "-1500 to 3500"},
  };
  for (const TCase& c : cases) {
    const TFormValues f = Form(c.Edit);
    try {
      CheckRequest(f, Now);
      // Reached when nothing was thrown. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "taken: " << c.Says;
    } catch (const TUserError& e) {
      EXPECT_EQ(e.Field, c.Field) << e.what();
      EXPECT_NE(e.Reason.find(c.Says), std::string::npos) << e.what();
      EXPECT_EQ(e.PageText(), std::string(ParameterOf(c.Field).Caption) + ": " + e.Reason);
      // The same reason has two prefixes: the caption for the page, the parameter name for the
      // command line and the API.
      EXPECT_EQ(std::string(e.what()), "--" + e.Parameter + ": " + e.Reason);
    }
  }
  // The edges themselves are real values.
  for (auto edit : std::vector<std::function<void(TFormValues&)>>{
           [](TFormValues& f) { f.BirthYear = "1500", f.BirthMonth = 1, f.BirthDay = "29"; },
           [](TFormValues& f) { f.BirthYear = "1582", f.BirthMonth = 9, f.BirthDay = "15"; },
           [](TFormValues& f) { f.BirthTime = "23:59"; },
           [](TFormValues& f) { f.Latitude = "90.00", f.Longitude = "180"; },
           [](TFormValues& f) { f.Zone = "15", f.CurrentZone = "14.45"; }}) {
    // Each edit sits just inside a limit refused above: 15 October 1582 is the first day after the
    // gap, 90.00 stands against 90.01, and 14.45 is 14 h 45 min. Notices are not looked at here.
    EXPECT_NO_THROW(CheckRequest(Form(edit), Now));
  }
  // Spelled out as a literal, because the loop above builds its expected text from the same
  // caption table and would not notice a changed caption.
  EXPECT_EQ(
      std::string(TUserError(TRequestField::BirthDay, "February 1985 has 28 days").PageText()),
      "Birth day: February 1985 has 28 days");
}

TEST(CheckRequest, OddValuesAreReadAsTheFormReadsThemAndSaid) {
  struct TCase {
    std::function<void(TFormValues&)> Edit;
    const char* Notice;  // empty: none
    // Hours before the point and two digits of minutes after it: 15.20 is 15:20, 0.30 is half past
    // midnight, and 9.5 equals 9.50, which is 9:50.
    double Time;         // the reading's packed 24-hour time
  };
  // A 24-hour time that agrees with its AM or PM passes silently (15:20 PM), while one that
  // contradicts it is read by the 12-hour clock and reported. 12:30 AM is ordinary and becomes
  // 0.30; 0:30 PM is odd and becomes 12.30.
  const TCase cases[] = {
      {[](TFormValues& f) { f.BirthTime = "15:20", f.BirthAmPm = 0; },
       "Birth time 15:20 AM read as 3:20 AM; choose PM for 3:20 PM", 3.20},
      {[](TFormValues& f) { f.BirthTime = "15:20", f.BirthAmPm = 1; }, "", 15.20},
      {[](TFormValues& f) { f.BirthTime = "3:20", f.BirthAmPm = 1; }, "", 15.20},
      {[](TFormValues& f) { f.BirthTime = "12:30", f.BirthAmPm = 0; }, "", 0.30},
      {[](TFormValues& f) { f.BirthTime = "0:30", f.BirthAmPm = 1; },
       "Birth time 0:30 PM read as 12:30 PM; choose AM for 12:30 AM", 12.30},
      {[](TFormValues& f) { f.BirthTime = "", f.BirthAmPm = 0; },
       "Birth time empty read as 12:00 AM (midnight)", 0},
      {[](TFormValues& f) { f.BirthTime = "abc", f.BirthAmPm = 1; },
       "Birth time \"abc\" read as 12:00 PM (noon)", 12},
      {[](TFormValues& f) { f.BirthTime = "9:5", f.BirthAmPm = 0; },
       "Birth time 9:5 AM read as 9:50 AM; the digits after the colon are minutes", 9.5},
      {[](TFormValues& f) { f.BirthTime = "9:30", f.BirthAmPm = 0, f.Zone = "0.5"; },
       "Time Zone 0.5 read as 0 h 50 min; the digits after the point are minutes (write 0.30 "
       "for half an hour)",
       9.30},
      {[](TFormValues& f) { f.BirthTime = "9:30", f.BirthAmPm = 0, f.Latitude = "-40.43"; },
       "Latitude -40.43 N read as 40.43 S", 9.30},
  };
  for (const TCase& c : cases) {
    const TCheckedRequest r = CheckRequest(Form(c.Edit), Now);
    // Compared with a tolerance, since packed times such as 3.20 have no exact binary form and
    // arithmetic on them may differ in the last digits.
    EXPECT_NEAR(r.Reading.BirthTime, c.Time, 1e-9) << c.Notice;
    if (*c.Notice == 0) {
      // The message is evaluated just when the check fails, that is when there is a notice, so
      // front() is not called on an empty list.
      EXPECT_TRUE(r.Notices.empty()) << r.Notices.front().Text;
    } else {
      // Fatal on purpose: with another count the index below could read past the end.
      ASSERT_EQ(r.Notices.size(), 1u) << c.Notice;
      EXPECT_EQ(r.Notices[0].Text, c.Notice);
    }
  }
  // The zone of 0.5 is the packed 0 h 50 min, as the form has always read it.
  EXPECT_DOUBLE_EQ(CheckRequest(Form([](TFormValues& f) { f.Zone = "0.5"; }), Now).Reading.Zone,
                   -0.5);
}

TEST(SetRequestParameter, TakesEachKindByItsName) {
  TFormValues f;
  EXPECT_TRUE(SetRequestParameter(f, "birth-day", " 7"));
  EXPECT_EQ(f.BirthDay, " 7");  // as typed
  EXPECT_TRUE(SetRequestParameter(f, "birth-ampm", "pm"));
  EXPECT_EQ(f.BirthAmPm, 1);
  // The parameter counts months from 1 and the form from 0, so 12 is stored as 11.
  EXPECT_TRUE(SetRequestParameter(f, "month", "12"));
  EXPECT_EQ(f.CalendarMonth, 11);
  // The "no-" prefix turns a switch off although the value given is 1; the next call shows that
  // the plain name turns it on again.
  EXPECT_TRUE(SetRequestParameter(f, "no-ptolemy", "1"));
  EXPECT_FALSE(f.Ptolemy);
  EXPECT_TRUE(SetRequestParameter(f, "ptolemy", "1"));
  EXPECT_TRUE(f.Ptolemy);
  EXPECT_TRUE(SetRequestParameter(f, "apparent", "1"));
  EXPECT_EQ(f.Apparent, 1);
  // A flag has no "no-" form, so this counts as an unknown name and returns false instead of
  // throwing.
  EXPECT_FALSE(SetRequestParameter(f, "no-apparent", "1"));
  EXPECT_FALSE(SetRequestParameter(f, "output-folder", "/"));
  // Known names with values their kind cannot take must throw, unlike the unknown names above: 13
  // lies past December, and a flag takes 1 but not 0.
  for (auto [name, value] : {std::pair{"month", "13"},
                             {"month", "x"},
                             {"zone-side", "N"},
                             {"ptolemy", "yes"},
                             {"apparent", "0"}}) {
    try {
      SetRequestParameter(f, name, value);
      ADD_FAILURE() << name << "=" << value << " taken";
    } catch (const TUserError& e) {
      EXPECT_EQ(e.Parameter, name);
    }
  }
}

}  // namespace
}  // namespace ormi
