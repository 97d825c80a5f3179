#pragma once
// For event text tests: the glyph bytes of expected texts and single events
// built from their bodies, signs, houses, stations and aspects.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "search/event.h"

namespace ormi {

// Glyph bytes written into expected texts.
inline std::string G(int code) { return std::string(1, static_cast<char>(code)); }
inline const std::string Mars = G(103), Sun = G(91), Moon = G(95), Venus = G(99), Jupiter = G(106),
                         Aries = G(165), Taurus = G(167), House3 = G(236), Asc = G(132),
                         Square = G(205), Trine = G(207), Conn = G(247);

inline TSingleEvent Ingress(int body, std::initializer_list<int> signs,
                            std::initializer_list<int> houses) {
  TSingleEvent e;
  e.Kind = ekIngress;
  e.Origin = 1;
  e.Body1 = static_cast<std::uint8_t>(body);
  for (int s : signs) e.IngressPart.SignSet.Add(s);
  for (int h : houses) e.IngressPart.HouseSet.Add(h);
  return e;
}

inline TSingleEvent Station(int body, int stations) {
  TSingleEvent e;
  e.Kind = ekStation;
  e.Body1 = static_cast<std::uint8_t>(body);
  e.StationPart.Stations.Bits[0] = static_cast<std::uint8_t>(stations);
  return e;
}

inline TSingleEvent Aspect(int b1, int aspect, std::uint8_t chart2, int b2) {
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Body1 = static_cast<std::uint8_t>(b1);
  e.AspectPart.Aspect = static_cast<std::uint8_t>(aspect);
  e.AspectPart.Chart2 = chart2;
  e.AspectPart.Body2 = static_cast<std::uint8_t>(b2);
  e.AspectPart.Orb = 6.0;
  e.AspectPart.Harmonic = 1;
  return e;
}

}  // namespace ormi
