#pragma once
// The phenomena one calculation looks for: the form's check boxes as the
// search groups read them.

namespace ormi {

// Which phenomena the calculation looks for.
struct TPhenomenaOptions {
  bool NatalTransit = true;
  bool TransitTransit = false;
  bool SignIngress = true;
  bool HouseIngress = false;
  bool MoonPhases = true;
  bool VoidOfCourse = true;
  bool Eclipses = true;           // the month's solar and lunar eclipses
  bool RetrogradeShadows = true;  // retrograde periods with their shadows
  // The slow transits' spans (entry into the orb, exact passes, exit) of
  // Jupiter to Pluto, and Mars when asked, to the natal points.
  bool TransitSpans = true;
  double TransitSpanOrb = 1.0;  // degrees either side of exact
  bool TransitSpanMars = false;
  bool Ptolemy = true;        // aspects 1..5
  bool Aspects30150 = false;  // 6, 7
  bool Aspects45135 = false;  // 8, 9
  bool Aspects72144 = false;  // 10, 12
};

}  // namespace ormi
