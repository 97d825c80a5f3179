#pragma once
// The page's form from a fuzz input: separator byte, then the controls'
// values in the order of TFormValues, texts as they come and list indexes
// and check boxes as decimal texts ("1" ticks a box). Missing fields keep
// the controls' defaults; an unreadable index keeps its default too.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "month/form_values.h"

namespace ormi::fuzz {

class TFormInput {
 public:
  explicit TFormInput(std::string_view input) : Fields_(SplitFields(input)) {}

  TFormValues Values() {
    TFormValues f;
    Text(f.BirthYear);
    Index(f.BirthMonth);
    Text(f.BirthDay);
    Text(f.BirthTime);
    Index(f.BirthAmPm);
    Text(f.Latitude);
    Index(f.LatitudeSide);
    Text(f.Longitude);
    Index(f.LongitudeSide);
    Text(f.Zone);
    Index(f.ZoneSide);
    Text(f.CurrentZone);
    Index(f.CurrentZoneSide);
    Text(f.CalendarYear);
    Index(f.CalendarMonth);
    Index(f.FontSize);
    Index(f.PictureSize);
    Box(f.NatalTransit);
    Box(f.TransitTransit);
    Box(f.SignIngress);
    Box(f.HouseIngress);
    Box(f.MoonPhases);
    Box(f.VoidOfCourse);
    Box(f.Ptolemy);
    Box(f.Aspects30150);
    Box(f.Aspects45135);
    Box(f.Aspects72144);
    Index(f.Topocentric);
    Index(f.Apparent);
    Text(f.Name);
    return f;
  }

 private:
  bool Next(std::string_view& field) {
    if (At_ >= Fields_.size()) return false;
    field = Fields_[At_++];
    return true;
  }
  void Text(std::string& value) {
    std::string_view field;
    if (Next(field)) value = std::string(field);
  }
  void Index(int& value) {
    std::string_view field;
    if (!Next(field)) return;
    int v = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec == std::errc{} && end == field.data() + field.size()) value = v;
  }
  void Box(bool& value) {
    std::string_view field;
    if (Next(field)) value = field == "1";
  }

  std::vector<std::string_view> Fields_;
  std::size_t At_ = 0;
};

// What ReadForm promises whatever the form holds.
inline void CheckReading(const TFormReading& r) {
  FUZZ_CHECK(r.BirthMonth >= 1 && r.BirthMonth <= 12);
  FUZZ_CHECK(r.CalendarMonth >= 1 && r.CalendarMonth <= 12);
  FUZZ_CHECK(r.MinFontHeight == 0 || (r.MinFontHeight >= 5 && r.MinFontHeight <= 7));
  FUZZ_CHECK(r.StartPictureWidth == 900 || r.StartPictureWidth == 1200 ||
             r.StartPictureWidth == 1500 || r.StartPictureWidth == 1800);
  for (double v : {r.BirthTime, r.Latitude, r.Longitude, r.Zone, r.CurrentZone}) {
    FUZZ_CHECK(std::isfinite(v));
  }
  FUZZ_CHECK(r.HouseSystem == (std::fabs(r.Latitude) > 67 ? 5 : 1));
}

}  // namespace ormi::fuzz
