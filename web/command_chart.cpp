// The `chart` command: one computed chart as JSON, from the page's birth data
// or from a moment in UTC and a place in decimal degrees.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "astro/houses.h"
#include "astro/supported_moments.h"
#include "month/form_values.h"
#include "util/moment.h"
#include "web/commands.h"
#include "web/form_options.h"
#include "web/iso_dates.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

// Reads exactly `count` digits at text[pos].
std::optional<int> Digits(const std::string& text, std::size_t& pos, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return std::nullopt;
    value = value * 10 + (text[pos] - '0');
  }
  return value;
}

bool Expect(const std::string& text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

// Reads the text left to right with one cursor, pos, which Digits and Expect advance past whatever
// they accept. Any departure from the layout, a value out of its range or leftover text throws
// TUserError for "ut"; whether the moment lies in the supported years is left to the caller.
TMoment ParseUtcMoment(const std::string& text) {
  // Declared to return TMoment although it can only throw, so that its call can stand in a return
  // statement of this function.
  auto fail = [&]() -> TMoment {
    throw TUserError("ut", "\"" + text +
                               "\" is not a UTC moment like 1987-10-01T05:00:00.5Z "
                               "(YYYY-MM-DDTHH:MM[:SS[.fraction]]Z)");
  };
  std::size_t pos = 0;
  int sign = 1;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    sign = text[0] == '-' ? -1 : 1;
    ++pos;
  }
  auto year = Digits(text, pos, 4);
  if (!year || !Expect(text, pos, '-')) return fail();
  auto month = Digits(text, pos, 2);
  if (!month || !Expect(text, pos, '-')) return fail();
  auto day = Digits(text, pos, 2);
  if (!day || !Expect(text, pos, 'T')) return fail();
  auto hour = Digits(text, pos, 2);
  if (!hour || !Expect(text, pos, ':')) return fail();
  auto minute = Digits(text, pos, 2);
  if (!minute) return fail();
  long double seconds = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    auto whole = Digits(text, pos, 2);
    if (!whole) return fail();
    seconds = *whole;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      // The first 18 digits of the fraction, as one whole number over its
      // power of ten: more than a moment's double can hold, and read the
      // same way whatever follows, so 59.999... never rounds differently
      // from one digit to the next.
      std::uint64_t digits = 0;
      int kept = 0;
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Digits past the 18th are still stepped over so that the Z can be found. Eighteen nines
        // stay below 10^18, which fits in 64 bits; ".5" leaves digits 5 and kept 1, adding 5 / 10
        // = 0.5 second.
        if (kept < 18) {
          digits = digits * 10 + static_cast<std::uint64_t>(text[pos] - '0');
          ++kept;
        }
        ++pos;
      }
      if (pos == start) return fail();
      seconds += static_cast<long double>(digits) / std::pow(10.0L, kept);
    }
  }
  if (!Expect(text, pos, 'Z') || pos != text.size()) return fail();
  const std::int64_t y = sign * static_cast<std::int64_t>(*year);
  // The month is tested before GregorianDaysInMonth is called, so that call gets a month from 1 to
  // 12. 1987-02-29 fails here and 2000-02-29 passes. Second 60 is refused too, so a leap second
  // cannot be written.
  if (*month < 1 || *month > 12 || *day < 1 || *day > GregorianDaysInMonth(y, *month) ||
      *hour > 23 || *minute > 59 || seconds >= 60) {
    return fail();
  }
  // The last argument is the seconds since midnight, summed in long double to keep the fraction:
  // 05:00:00.5 gives 18000 + 0 + 0.5 = 18000.5.
  return MomentOfCivil(y, *month, *day, *hour * 3600.0L + *minute * 60.0L + seconds);
}

namespace {

// The chart as JSON: moments, options and, per body, its places.
nlohmann::ordered_json ChartJson(const TChartRecord& chart, int houseSystem, TDeltaTRule rule) {
  auto value = [](double v) {
    return v == NoValue ? nlohmann::ordered_json() : nlohmann::ordered_json(v);
  };
  nlohmann::ordered_json bodies = nlohmann::ordered_json::object();
  for (int k = SunSlot; k <= PlutoSlot; ++k) {
    bodies[std::string(BodyNames[k])] = {
        {"lon", value(chart.Lon[k])},
        {"lat", value(chart.Lat[k])},
        {"distance", value(chart.Distance[k])},
        {"speed", value(chart.Speed[k])},
        {"declination", value(chart.Declination[k])},
        {"right_ascension", value(chart.RightAscension[k])},
    };
  }
  // Keeps the same six keys as the other bodies, with null for all but the longitude, so a reader
  // can treat the node like them.
  bodies["North Node"] = {
      {"lon", value(chart.Lon[NorthNodeSlot])},
      {"lat", nullptr},
      {"distance", nullptr},
      {"speed", nullptr},
      {"declination", nullptr},
      {"right_ascension", nullptr},
  };
  nlohmann::ordered_json cusps = nlohmann::ordered_json::array();
  for (int k = FirstCuspSlot; k <= LastCuspSlot; ++k) cusps.push_back(value(chart.Lon[k]));
  // The rule has to be the Delta T rule the chart was computed with; another one would print an
  // ephemeris moment that does not belong to the places beside it. Likewise houseSystem is the
  // system in effect, which can differ from the one asked for.
  return {
      {"moment", chart.Moment},
      {"ephemeris_moment", ToEphemerisTime(chart.Moment, rule)},
      {"ut", IsoUtcText(chart.Moment, true)},
      {"latitude", LatitudeOfChart(chart)},
      {"longitude", LongitudeOfChart(chart)},
      {"house_system", houseSystem},
      {"house_system_name", std::string(HouseSystemName(houseSystem))},
      {"bodies", bodies},
      {"cusps", cusps},
  };
}

// Refuses a not-a-number, which a range check lets through: it compares
// false with both ends.
CLI::Validator NotNan() {
  return CLI::Validator(
      [](std::string& text) {
        double value = 0;
        if (CLI::detail::lexical_cast(text, value) && std::isnan(value)) {
          return std::string("not a number: ") + text;
        }
        return std::string();
      },
      "");
}

// A number in decimal degrees within +-limit.
double ReadDegrees(const std::string& parameter, std::string_view text, double limit) {
  double value = 0;
  const std::string typed(text);
  // The finite test is needed besides the limit test: a not-a-number is not greater than the limit
  // and would pass it. The limit itself is allowed, so 90 is a valid latitude and 90.5 is not.
  if (!CLI::detail::lexical_cast(typed, value) || !std::isfinite(value)) {
    throw TUserError(parameter, "\"" + typed + "\" is not a number of degrees");
  }
  if (std::fabs(value) > limit) {
    throw TUserError(parameter, typed + " is beyond " + std::to_string(int(limit)) + " degrees");
  }
  return value;
}

// The form's parameters a chart reads: the birth data and the two position options.
constexpr std::string_view BirthParameters[] = {
    "birth-year",    "birth-month", "birth-day",      "birth-time", "birth-ampm", "latitude",
    "latitude-side", "longitude",   "longitude-side", "zone",       "zone-side"};

// Set uses this to tell birth data from the other form options, and AddChartCommand walks the same
// list to make --ut exclude them. A birth parameter missing from the list would escape both.
bool IsBirthParameter(std::string_view name) {
  for (std::string_view b : BirthParameters)
    if (b == name) return true;
  return false;
}

// A chart request in one of two forms: with --ut, a moment and degrees; without it, the form's
// birth data. Set collects the parameters, Check settles the form and fills Moment_ or Checked_,
// and Run reads what Check left, so the calls must come in that order.
class TChartRequest : public TCommandRequest {
 public:
  explicit TChartRequest(TServices& services) : Services_(services), Form_(services.NewForm()) {}

  // Parameters may arrive in any order, so this judges each value alone and leaves the rules
  // between parameters to Check. The last branch returns false for a name this command does not
  // know.
  bool Set(std::string_view name, std::string_view value) override {
    const std::string typed(value);
    if (name == "ut") {
      Ut_ = typed;
    } else if (name == "latitude-deg") {
      LatitudeDeg_ = ReadDegrees("latitude-deg", value, 90);
    } else if (name == "longitude-deg") {
      LongitudeDeg_ = ReadDegrees("longitude-deg", value, 180);
    } else if (name == "house-system") {
      int n = -1;
      if (!CLI::detail::lexical_cast(typed, n) || n < 0 || n >= HouseSystemCount) {
        throw TUserError("house-system", "\"" + typed + "\" is not a house system 0 to " +
                                             std::to_string(HouseSystemCount - 1));
      }
      HouseSystem_ = n;
    } else if (IsBirthParameter(name) || name == "topocentric" || name == "apparent" ||
               name == "ephemeris" || name == "delta-t") {
      if (IsBirthParameter(name)) BirthGiven_ = std::string(name);
      return SetRequestParameter(Form_, name, value);
    } else {
      return false;
    }
    return true;
  }

  std::vector<TNotice> Check() override {
    if (!Ut_) {
      // Without --ut the place comes from the form, and the degrees would be dropped unnoticed.
      // Even an explicit 0 is refused, since the test is whether a value was given.
      if (LatitudeDeg_) throw TUserError("latitude-deg", "--latitude-deg requires --ut");
      if (LongitudeDeg_) throw TUserError("longitude-deg", "--longitude-deg requires --ut");
      Checked_ = CheckRequest(Form_, Services_.Now());
      return Checked_.Notices;
    }
    if (BirthGiven_) throw TUserError(*BirthGiven_, "--ut excludes --" + *BirthGiven_);
    Moment_ = ParseUtcMoment(*Ut_);
    try {
      // A well-formed moment can still be out of range, such as 9999-01-01T00:00Z. The range error
      // is turned into a TUserError so that it names the option.
      CheckSupportedMoment(Moment_, "The moment --ut " + *Ut_);
    } catch (const TMomentRangeError& e) {
      throw TUserError("ut", e.what());
    }
    return {};
  }

  void Run(std::ostream& out) override {
    TCalcContext ctx;
    TChartRecord chart;
    int mode;
    if (Ut_) {
      TFormReading reading;  // the page's enabled slots and options, the place from the degrees
      FillBirthChart(reading, chart);
      // These assignments come after FillBirthChart so that they replace whatever it took from the
      // blank reading. The record holds degrees in packed form, hence the conversion; a coordinate
      // not given counts as 0.
      chart.Moment = Moment_;
      chart.Latitude = static_cast<double>(DecimalToPacked(LatitudeDeg_.value_or(0)));
      chart.Longitude = static_cast<double>(DecimalToPacked(LongitudeDeg_.value_or(0)));
      chart.Zone = 0;
      ctx.HouseSystem = HouseSystemForLatitude(chart.Latitude);
      ctx.ApparentPositions = Form_.Apparent == 1;
      ctx.TopocentricPositions = Form_.Topocentric == 1;
      ctx.Ephemeris = Form_.Ephemeris;
      ctx.DeltaT = Form_.DeltaT;
      mode = ChartFromMoment;
    } else {
      FillBirthChart(Checked_.Reading, chart);
      ApplyCalcOptions(Checked_.Reading, ctx);
      mode = ChartFromCivil;
    }
    // Follows both branches so that an explicit choice wins over the default, which for --ut
    // depends on the latitude: 1 at 52 degrees, 5 at -67.1.
    if (HouseSystem_) ctx.HouseSystem = *HouseSystem_;
    try {
      ComputeChartWithSpeeds(ctx, chart, mode, 1);
    } catch (const std::domain_error& e) {
      // Cusps of the chosen system that do not exist at this latitude.
      throw TUserError("house-system", e.what());
    }
    // The system reported is the one in effect, not necessarily the one requested: system 4 at
    // latitude 80 comes out as 9.
    int used = EffectiveHouseSystem(ctx.HouseSystem, ctx.PolarHouseRule, chart.Latitude);
    out << ChartJson(chart, used, ctx.DeltaT).dump(2) << '\n';
  }

 private:
  TServices& Services_;
  TFormValues Form_;
  std::optional<std::string> Ut_, BirthGiven_;
  std::optional<double> LatitudeDeg_, LongitudeDeg_;
  std::optional<int> HouseSystem_;
  TCheckedRequest Checked_;
  TMoment Moment_ = 0;
};

}  // namespace

std::unique_ptr<TCommandRequest> NewChartRequest(TServices& services) {
  return std::make_unique<TChartRequest>(services);
}

void AddChartCommand(CLI::App& app, TServices& services, std::ostream& out) {
  auto* cmd = app.add_subcommand(
      "chart",
      "Print one computed chart as JSON: the Sun to Pluto and the North Node (longitude, "
      "latitude, distance, daily speed, declination, right ascension) and the twelve house "
      "cusps. Give the birth data as the page takes them (--birth-*, --latitude, --longitude, "
      "--zone; the page's defaults otherwise), or a moment with --ut and the place with "
      "--latitude-deg and --longitude-deg.");
  // The callback runs during parsing, after this function has returned, so it shares ownership of
  // the collected parameters. The services and the stream are captured by reference and must live
  // until then.
  auto given = std::make_shared<TGivenParameters>();
  // A chart reads only the birth data and the two position options of the form.
  AddFormOptions(*cmd, *given, services.NewForm(),
                 {"font-size",     "current-zone",   "current-zone-side", "year",
                  "month",         "natal-transit",  "transit-transit",   "sign-ingress",
                  "house-ingress", "void-of-course", "moon-phases",       "eclipses",
                  "shadows",       "spans",          "span-orb",          "span-mars",
                  "ptolemy",       "aspects-30-150", "aspects-45-135",    "aspects-72-144"});
  auto* ut = AddGivenOption(*cmd, "ut", *given,
                            "Moment in UTC, ISO 8601 (proleptic Gregorian calendar), e.g. "
                            "1987-10-01T05:00:00.5Z; replaces the birth date, time and zone");
  AddGivenOption(*cmd, "latitude-deg", *given,
                 "With --ut: latitude in decimal degrees, north positive (default 0)")
      ->check(NotNan())
      ->check(CLI::Range(-90.0, 90.0))
      ->needs(ut);
  AddGivenOption(*cmd, "longitude-deg", *given,
                 "With --ut: longitude in decimal degrees, east positive (default 0)")
      ->check(NotNan())
      ->check(CLI::Range(-180.0, 180.0))
      ->needs(ut);
  AddGivenOption(*cmd, "house-system", *given,
                 "House system 0..11 (default as the page: 1 Placidus, or 5 equal houses "
                 "beyond latitude 67)")
      ->check(CLI::Range(0, HouseSystemCount - 1));
  // A clash such as --ut with --zone is thus refused while parsing; Check repeats the rule for
  // requests made through NewChartRequest. A name without an option is passed over.
  for (std::string_view name : BirthParameters) {
    if (CLI::Option* birth = cmd->get_option_no_throw("--" + std::string(name)))
      ut->excludes(birth);
  }
  cmd->callback([given, &services, &out] {
    TChartRequest request(services);
    RunGiven(request, *given, out);
  });
}

}  // namespace ormi
