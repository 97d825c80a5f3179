// The number writers of util/texts.h on any double (NaN, infinities and the
// extremes included) and any mode: no sanitizer finding, and texts that read
// back as the value they were written from where the value fits the format.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "util/moment.h"
#include "util/short_string.h"
#include "util/texts.h"

namespace {

using ormi::TShortString;

// A double from the input: any bit pattern, a value of an ordinary size so
// that the read-back checks get their share, or one next to a power of two,
// where integer conversions overflow.
double NextDouble(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    default: {
      const double power =
          std::ldexp(in.ConsumeBool() ? 1.0 : -1.0, in.ConsumeIntegralInRange(0, 70));
      return power + in.ConsumeFloatingPointInRange<double>(-1, 1);
    }
  }
}

double Read(const TShortString& text) {
  const ormi::TParsedReal r = ormi::ParseReal(ormi::RemoveChar(text, ' '), NAN);
  if (!r.Ok) std::fprintf(stderr, "unreadable: \"%s\"\n", text.str().c_str());
  FUZZ_CHECK(r.Ok);
  return r.Value;
}

void CheckAngleTexts(int mode, double x) {
  const TShortString angle = ormi::AngleText(mode, x);
  const bool known = mode == 10 || (mode >= 0 && mode <= 4);
  FUZZ_CHECK(angle.empty() == (!known || !(std::fabs(x) < 1e9)));
  if (!angle.empty() && std::fabs(x) < 1e6) {
    // The whole degrees lead the text: the ordinal degree in mode 0, a
    // rounded value (one more at most) in the others.
    const std::size_t end = angle.view().find_first_not_of("-0123456789");
    const ormi::TParsedInt degrees = ormi::ParseIntShort(angle.Substr(0, end));
    FUZZ_CHECK(degrees.Ok);
    const double whole = std::trunc(std::fabs(x));
    FUZZ_CHECK(std::abs(degrees.Value) >= whole && std::abs(degrees.Value) <= whole + 1);
  }
  const TShortString zodiac = ormi::ZodiacText(mode, x);
  const bool zodiacKnown = (mode >= 0 && mode <= 6) || (mode >= 100 && mode <= 103);
  if (!zodiacKnown) FUZZ_CHECK(zodiac.empty());
  if (zodiacKnown && x >= 0 && x <= 360) FUZZ_CHECK(!zodiac.empty());
}

void CheckNumberTexts(double x, int width, int decimals) {
  const TShortString number = ormi::NumberText(x);
  FUZZ_CHECK(!number.empty());
  if (std::isfinite(x) && std::fabs(x) < 1e15) {
    const double a = std::fabs(x);
    const double step = a < 0.0001 ? 1e-10 : (a < 1 ? 1e-6 : 1e-5);
    FUZZ_CHECK(std::fabs(Read(number) - x) <= step / 2 + a * 1e-15);
  }

  const TShortString fixed = ormi::FixedText(x, width, decimals);
  if (width > 0) FUZZ_CHECK(fixed.size() >= std::min<std::size_t>(width, TShortString::MaxLength));
  // Read back unless the padding filled the 255 characters.
  if (!fixed.full() && std::isfinite(x) && std::fabs(x) < 1e15 && decimals >= 0 && decimals <= 17) {
    FUZZ_CHECK(std::fabs(Read(fixed) - x) <=
               0.5 * std::pow(10.0, -decimals) + std::fabs(x) * 1e-15);
  }

  const ormi::TCoordinateText coordinate = ormi::WriteCoordinateText(x);
  FUZZ_CHECK(coordinate.ChoiceIndex == (x > 0 ? 0 : 1));
  if (std::isfinite(x) && std::fabs(x) < 1e10) {
    const double back = ormi::ReadCoordinateText(coordinate.Text, coordinate.ChoiceIndex);
    FUZZ_CHECK(std::fabs(back - x) <= 0.5e-4 + std::fabs(x) * 1e-15);
  }
}

void CheckTimeOfDay(double zoneHours, double t) {
  const TShortString text = ormi::TimeOfDayText(zoneHours, t);
  if (std::isfinite(zoneHours) && std::fabs(zoneHours) <= 100 && std::isfinite(t) &&
      std::fabs(t) <= 1e6) {
    // hh:mm AM on the 12-hour clock.
    FUZZ_CHECK(text.size() == 8);
    const std::string_view v = text;
    const ormi::TParsedInt h = ormi::ParseIntShort(TShortString(v.substr(0, 2)));
    const ormi::TParsedInt m = ormi::ParseIntShort(TShortString(v.substr(3, 2)));
    FUZZ_CHECK(h.Ok && h.Value >= 1 && h.Value <= 12);
    FUZZ_CHECK(v[2] == ':');
    FUZZ_CHECK(m.Ok && m.Value >= 0 && m.Value <= 59);
    FUZZ_CHECK(v.substr(5) == " AM" || v.substr(5) == " PM");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Modes are mostly the documented ones; any int now and then.
  const int mode =
      in.ConsumeBool() ? in.ConsumeIntegral<int>() : in.ConsumeIntegralInRange(-1, 104);
  const double x = NextDouble(in);
  const double y = NextDouble(in);
  const int width = in.ConsumeIntegralInRange(-5, 300);
  const int decimals = in.ConsumeIntegralInRange(-5, 80);
  const std::int64_t n = in.ConsumeIntegral<std::int64_t>();

  CheckAngleTexts(mode, x);
  CheckNumberTexts(x, width, decimals);
  CheckTimeOfDay(y, x);
  FUZZ_CHECK(!ormi::DurationText(mode & 1, x).empty());
  FUZZ_CHECK(ormi::IntText(n).view() == std::to_string(n));
  const TShortString suffix = ormi::OrdinalSuffix(mode);
  FUZZ_CHECK(suffix.size() == 2);
  return 0;
}
