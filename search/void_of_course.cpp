/*
 * Tells from the order of a list's events alone whether a Moon aspect is the last before the
 * Moon's next ingress, passing over events that are neither.
 */
#include "search/void_of_course.h"

#include "astro/chart_record.h"

namespace ormi {

bool IsMoonAspect(const TSingleEvent& e) {
  return e.Kind == ekAspect && e.Chart1 == TransitChartSource &&
         e.AspectPart.Chart2 == TransitChartSource &&
         (e.Body1 == MoonSlot || e.AspectPart.Body2 == MoonSlot);
}

bool IsMoonIngress(const TSingleEvent& e) {
  return e.Kind == ekIngress && e.Chart1 == TransitChartSource && e.Body1 == MoonSlot;
}

bool StartsVoidOfCourse(const TSingleEventsList& list, int j) {
  if (j < 0 || j >= list.GetCount() || !IsMoonAspect(list[j])) return false;
  for (int k = j + 1; k < list.GetCount(); ++k) {
    if (IsMoonAspect(list[k])) return false;
    if (IsMoonIngress(list[k])) return true;
  }
  // The list ended before another Moon aspect or ingress, so nothing shows that the void has
  // begun.
  return false;
}

}  // namespace ormi
