// Transit spans 1980-2030 against root finding on Swiss Ephemeris
// longitudes (apparent places of date at our ephemeris time): Mars to Pluto
// in conjunction, square and trine to a few natal longitudes with a 1 degree
// orb. Every span of one side is on the other, with as many exact passes;
// the moments are judged by place: at our moment the oracle's planet is
// within the ephemeris's bound (40 arcseconds) of the orb's edge or of exact.
// Prints the largest differences.
#include <swephexp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "search/swe_oracle_test_util.h"
#include "search/transit_spans.h"
#include "util/angles.h"
#include "util/moment.h"

namespace ormi {
namespace {

using testing::Bisect;
using testing::Jd1900;

double SweLon(int slot, TMoment t) { return testing::SwePlace(slot, t).Lon; }

// The oracle's scan of one planet: a quarter day (Mars) or a day.
struct TScan {
  int Slot = 4;
  TMoment From = 0;
  double Step = 0;
  std::vector<double> Lons;
  TScan(int slot, TMoment from, TMoment to)
      : Slot(slot), From(from), Step((slot == 4 ? 0.25 : 1.0) * DayInCenturies) {
    for (TMoment t = from; t <= to; t = From + double(Lons.size()) * Step)
      Lons.push_back(SweLon(slot, t));
  }
};

// The oracle's spans about one target longitude: the scan, then bisection.
std::vector<TTransitSpan> OracleSpans(const TScan& scan, double target, double orb) {
  const int slot = scan.Slot;
  const double step = scan.Step;
  const auto offset = [&](TMoment t) { return SignedArc(target, SweLon(slot, t)); };
  const auto outside = [&](TMoment t) { return std::abs(offset(t)) - orb; };
  std::vector<TTransitSpan> out;
  TTransitSpan span;
  double previous = SignedArc(target, scan.Lons[0]);
  bool in = std::abs(previous) <= orb;
  for (std::size_t k = 1; k < scan.Lons.size(); ++k) {
    const TMoment t = scan.From + double(k) * step;
    const double f = SignedArc(target, scan.Lons[k]);
    const bool nowIn = std::abs(f) <= orb;
    if (!in && nowIn) {
      span = TTransitSpan{};
      span.Body1 = slot;
      span.Start = Bisect(outside, t - step, t);
    }
    if ((in || nowIn) && (previous > 0) != (f > 0) && std::abs(previous - f) < 90)
      span.Exact.push_back(Bisect(offset, t - step, t));
    if (in && !nowIn && span.Start != NoValue) {
      span.End = Bisect(outside, t - step, t);
      out.push_back(span);
    }
    in = nowIn;
    previous = f;
  }
  return out;
}

TEST(TransitSpansOracle, MarsToPluto1980To2030) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  const TMoment from = DateToMoment(1980, 1, 1, 0), to = DateToMoment(2030, 1, 1, 0);
  TCalcContext ctx;
  ctx.Ephemeris = TEphemerisMode::Classic;
  ctx.DeltaT = TDeltaTRule::Classic;
  ctx.ApparentPositions = 1;
  const double orb = 1;
  const double natal[] = {0.5, 123.456, 271.9};
  const double angles[] = {0, 90, 120};
  for (int slot = 4; slot <= 9; ++slot) {
    const TScan scan(slot, from, to);
    int spans = 0, exacts = 0, grazes = 0;
    double edgeArcsec = 0, exactArcsec = 0, edgeHours = 0, exactHours = 0;
    for (double lon : natal)
      for (double angle : angles) {
        std::vector<TTransitSpan> ours = TransitSpansOf(ctx, slot, lon, angle, orb, from, to);
        // Whole spans only, as the oracle's scan finds them.
        std::erase_if(ours, [&](const TTransitSpan& s) {
          return s.Start == NoValue || s.End == NoValue || s.Start < from || s.End > to;
        });
        std::vector<TTransitSpan> oracle;
        for (double side : angle == 0 ? std::vector<double>{0} : std::vector<double>{angle, -angle})
          for (const TTransitSpan& s : OracleSpans(scan, ModReal(360, lon + side), orb))
            oracle.push_back(s);
        std::sort(oracle.begin(), oracle.end(),
                  [](const TTransitSpan& a, const TTransitSpan& b) { return a.Start < b.Start; });
        std::sort(ours.begin(), ours.end(),
                  [](const TTransitSpan& a, const TTransitSpan& b) { return a.Start < b.Start; });
        // A span or a gap that only grazes the orb's edge (within the
        // ephemeris's bound) may be on one side only.
        auto graze = [&](const TTransitSpan& s) {
          return s.Exact.empty() && (s.End - s.Start) < 20 * DayInCenturies;
        };
        std::size_t i = 0, j = 0;
        while (i < ours.size() || j < oracle.size()) {
          if (i < ours.size() && j < oracle.size() &&
              std::abs(ours[i].Start - oracle[j].Start) < 2 * DayInCenturies) {
            const TTransitSpan &e = ours[i++], &o = oracle[j++];
            ++spans;
            ASSERT_EQ(e.Exact.size(), o.Exact.size())
                << "planet " << slot << " at " << o.Start * 36525 + Jd1900;
            const double target = [&] {
              for (double side : {angle, -angle})
                if (std::abs(SignedArc(ModReal(360, lon + side), SweLon(slot, o.Start))) < 2 * orb)
                  return ModReal(360, lon + side);
              return lon;
            }();
            for (TMoment t : {e.Start, e.End}) {
              const double arc =
                  std::abs(std::abs(SignedArc(target, SweLon(slot, t))) - orb) * 3600;
              EXPECT_LT(arc, 40) << "planet " << slot;
              edgeArcsec = std::max(edgeArcsec, arc);
            }
            edgeHours = std::max({edgeHours, std::abs(e.Start - o.Start) / HourInCenturies,
                                  std::abs(e.End - o.End) / HourInCenturies});
            for (std::size_t k = 0; k < e.Exact.size(); ++k) {
              const double arc = std::abs(SignedArc(target, SweLon(slot, e.Exact[k]))) * 3600;
              EXPECT_LT(arc, 40) << "planet " << slot;
              exactArcsec = std::max(exactArcsec, arc);
              exactHours =
                  std::max(exactHours, std::abs(e.Exact[k] - o.Exact[k]) / HourInCenturies);
              ++exacts;
            }
            continue;
          }
          const bool oursFirst =
              j == oracle.size() || (i < ours.size() && ours[i].Start < oracle[j].Start);
          const TTransitSpan& alone = oursFirst ? ours[i++] : oracle[j++];
          EXPECT_TRUE(graze(alone))
              << (oursFirst ? "our" : "the oracle's") << " span of planet " << slot << " at JD "
              << alone.Start * 36525 + Jd1900 << " is not on the other side";
          ++grazes;
        }
      }
    std::printf(
        "planet %d: %d spans and %d exact passes matched, %d grazes on one side; orb's edges "
        "within %.1f\" (%.2f h), exact within %.1f\" (%.2f h)\n",
        slot, spans, exacts, grazes, edgeArcsec, edgeHours, exactArcsec, exactHours);
    EXPECT_GT(spans, 5);
  }
}

}  // namespace
}  // namespace ormi
