/*
 * Reads one number out of a chart record by coordinate kind and slot, giving NoValue for a pair
 * the record does not serve.
 */
#include "astro/chart_record.h"

namespace ormi {

double ChartValue(const TChartRecord& chart, int kind, int slot) {
  if (slot < 0 || slot >= SlotCount) return NoValue;
  // Guards the 10-wide arrays: slot 12 passes the range test above, yet Lat[12] would read past
  // the end.
  const bool body = slot < BodySlotCount;
  switch (kind) {
    case KindLon:
      return chart.Lon[slot];
    case KindLat:
      return body ? chart.Lat[slot] : NoValue;
    case KindRightAscension:
      return body ? chart.RightAscension[slot] : NoValue;
    case KindDeclination:
      return body ? chart.Declination[slot] : NoValue;
    case KindHelioLon:
      // Cusps hold (k-18)*30 in HelioLon, but slot 27 still gives NoValue here, not 270.
      return (body && slot != MoonSlot) || slot == NorthNodeSlot || slot == FormulaSlot
                 ? chart.HelioLon[slot]
                 : NoValue;
    case KindSiderealLon:
      return chart.SiderealLon[slot];
    case KindNodalLon:
      return chart.NodalLon[slot];
    case KindMundane:
      return body ? chart.MundanePosition[slot] : NoValue;
    case KindDeclinationLon:
      return chart.DeclinationLon[slot];
    case KindPhase:
      return body ? chart.Phase[slot] : NoValue;
    case KindHelioLat:
      return slot >= MercurySlot && slot <= PlutoSlot ? chart.HelioLat[slot] : NoValue;
    default:
      return NoValue;
  }
}

}  // namespace ormi
