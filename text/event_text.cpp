/*
 * Writes the line of words and glyph characters for an event or a search request.
 * EventToDescription turns an event into a request whose sets hold just that event's members, and
 * EventText passes a request to the writer for its kind. The writers build the line left to right,
 * with GroupText turning sets of bodies, aspects, signs and houses into glyphs or group words. An
 * empty string means "nothing to write" throughout: helpers return it for absent parts, and a
 * writer that lacks an essential part returns an empty line.
 */
#include "text/event_text.h"

#include "util/texts.h"

namespace ormi {

namespace {

// An unknown chart number gives an empty name, the same as the natal chart.
std::string_view ChartName(std::uint8_t chart) {
  return chart < ChartNames.size() ? ChartNames[chart] : std::string_view{};
}

// "  " and the coordinate's name, for a coordinate other than 0.
TShortString CoordinateSuffix(std::uint8_t coordinate) {
  TShortString s;
  if (coordinate != 0) {
    s += "  ";
    if (coordinate < CoordinateNames.size()) s += CoordinateNames[coordinate];
  }
  return s;
}

// Returns 0 for a member without a glyph, which Glyphs then skips. Houses borrow the glyphs of the
// cusp slots: house 3 is index 17 + 3 = 20, code 236. Bodies have no lower check, so a member must
// not be negative.
unsigned char MemberGlyph(int member, int groupKind) {
  switch (groupKind) {
    case GroupBodies:
      return member < 40 ? BodyGlyphs[static_cast<std::size_t>(member)] : 0;
    case GroupAspects:
      return member >= 1 && member <= 24 ? AspectGlyphs[static_cast<std::size_t>(member)] : 0;
    case GroupSigns:
      return member >= 1 && member <= 12 ? SignGlyphs[static_cast<std::size_t>(member - 1)] : 0;
    case GroupHouses:
      return member >= 1 && member <= 12 ? BodyGlyphs[static_cast<std::size_t>(17 + member)] : 0;
    default:
      return 0;
  }
}

// The last member number that Glyphs tries. Counting starts at 0 for all kinds; where numbering
// starts at 1, MemberGlyph returns 0 for member 0 and it drops out.
int MemberLimit(int groupKind) {
  switch (groupKind) {
    case GroupBodies:
      return 39;
    case GroupAspects:
      return 24;
    default:
      return 12;
  }
}

// Goes by member number, so the order in which members were added has no effect. Members in skip
// are left out, which lets GroupText replace the planets by a word.
TShortString Glyphs(const TPointSet& set, int groupKind, const TPointSet& skip = {}) {
  TShortString s;
  for (int k = 0; k <= MemberLimit(groupKind); ++k) {
    if (!set.Has(k) || skip.Has(k)) continue;
    if (unsigned char g = MemberGlyph(k, groupKind)) s += static_cast<char>(g);
  }
  return s;
}

struct TNamedSigns {
  TPointSet Set;
  std::string_view Name;
};

// A name needs an exact match: {1, 5, 9} gives "FIRE SIGNS", while {1, 5} is written as two
// glyphs.
TShortString SignGroupText(const TPointSet& set) {
  static const TNamedSigns named[] = {
      {TPointSet::Range(1, 12), "ALL ZOD"}, {{1, 5, 9}, "FIRE SIGNS"},
      {{2, 6, 10}, "EARTH SIGNS"},          {{3, 7, 11}, "AIR SIGNS"},
      {{4, 8, 12}, "WATER SIGNS"},          {{1, 4, 7, 10}, "CARDINAL SIGNS"},
      {{2, 5, 8, 11}, "FIXED SIGNS"},       {{3, 6, 9, 12}, "MUTABLE SIGNS"}};
  for (const auto& n : named)
    if (set == n.Set) return TShortString(n.Name);
  return Glyphs(set, GroupSigns);
}

// " (" + the filter's conditions + ") " for a filter that is not all zero.
TShortString FilterText(const TBodyFilter& f) {
  if (f.IsZero()) return {};
  // Glyphs takes a TPointSet, so houses 1 to 12 are copied from the smaller set into one.
  const auto asPoints = [](const TBitSet<16>& s) {
    TPointSet p;
    for (int k = 1; k <= 12; ++k)
      if (s.Has(k)) p.Add(k);
    return p;
  };
  TShortString s;
  if (!f.Signs.Empty()) {
    s += "IN ";
    // Signs are written one by one, not through GroupText, so group names such as "FIRE SIGNS" do
    // not appear inside a filter.
    for (int k = 1; k <= 12; ++k)
      if (f.Signs.Has(k)) {
        s += static_cast<char>(SignGlyphs[static_cast<std::size_t>(k - 1)]);
        s += ' ';
      }
  }
  if (!f.Houses.Empty()) {
    s += "IN ";
    s += Glyphs(asPoints(f.Houses), GroupHouses);
    s += f.HouseSource == 1 ? "TRS " : " ";
  }
  if (!f.RuledSigns.Empty()) {
    s += f.Negation == 1 ? " NOT RULER OF " : " RULER OF ";
    for (int k = 1; k <= 12; ++k)
      if (f.RuledSigns.Has(k)) {
        s += static_cast<char>(SignGlyphs[static_cast<std::size_t>(k - 1)]);
        s += ' ';
      }
    s += f.RulerSource == 1 ? "TRS " : " ";
  }
  if (f.Motion == 1) s += " D";
  if (f.Motion == 2) s += " #";
  // The outer blanks separate the filter from the body glyphs before it and the parenthesis after
  // it. A filter with just sign 2 gives " (IN ", the Taurus glyph, a blank and ") ".
  TShortString out(" (");
  out += s;
  out += ") ";
  return out;
}

// Empty text stays empty instead of becoming "()", because callers test the result with empty() to
// see whether the part exists.
TShortString InParentheses(const TShortString& s) {
  if (s.empty()) return s;
  TShortString out("(");
  out += s;
  out += ")";
  return out;
}

TShortString IngressText(const TSearchRequest& d) {
  const TIngressPart& p = d.IngressPart;
  if (d.Candidates1.Empty()) return {};
  // Short form for coordinate 8, "IN MUNDO": a set holding just sign 12 gives the body and "
  // RISES", with no chart name or connector. A house, a direction filter or a second sign leads to
  // the general form below.
  if (d.Mode == 1 && p.HouseSet.Empty() && p.Coordinate == 8 && p.DirectionFilter == 0) {
    static const std::pair<int, std::string_view> mundane[] = {
        {12, " RISES"}, {5, " SETS"}, {9, " CULMINATES"}, {3, " ANTI CULMINATES"}};
    for (const auto& [sign, word] : mundane)
      if (p.SignSet == TPointSet{sign}) {
        TShortString s = GroupText(d.Candidates1, GroupBodies);
        s += word;
        return s;
      }
  }
  const TShortString signPart =
      p.SignSet.Empty() ? TShortString{} : InParentheses(GroupText(p.SignSet, GroupSigns));
  TShortString housePart;
  if (!p.HouseSet.Empty()) {
    // Source 1 puts " TRANS" inside the parentheses, after the house glyphs. A source other than 0
    // or 1 leaves the part empty, as if no house were set.
    if (p.HouseSource == 0) {
      housePart = InParentheses(GroupText(p.HouseSet, GroupHouses));
    } else if (p.HouseSource == 1) {
      TShortString inner = GroupText(p.HouseSet, GroupHouses);
      inner += " TRANS";
      housePart = InParentheses(inner);
    }
  }
  // A body that enters neither a sign nor a house gives no line at all.
  if (signPart.empty() && housePart.empty()) return {};
  TShortString s(ChartName(d.Chart1));
  s += " (";
  s += GroupText(d.Candidates1, GroupBodies);
  s += ")";
  if (d.Mode == 1)
    s += ConnectorGlyph;
  else if (d.Mode == 0)
    s += '\xF6';  // 246
  s += signPart;
  if (!signPart.empty() && !housePart.empty()) s += " OR ";
  s += housePart;
  s += CoordinateSuffix(p.Coordinate);
  if (p.DirectionFilter == 1) s += " FIRST";
  if (p.DirectionFilter == 2) s += " LAST";
  return s;
}

// The bits of a set as a list of words each ending in a comma, the final
// comma removed, in parentheses when not empty.
TShortString BitWords(TByteSet set, std::initializer_list<std::string_view> words) {
  TShortString s;
  int bit = 0;
  for (std::string_view w : words) {
    // The bit number advances for each word, written or not, which keeps bit 0 with the first
    // word, bit 1 with the second and so on. Bits 0 and 1 with "D," and "#" give "(D,#)"; bit 0
    // alone gives "(D)".
    if (set.Has(bit++)) s += w;
  }
  if (!s.empty() && s[s.size() - 1] == ',') s = DropLastChar(s, 255);
  return InParentheses(s);
}

TShortString StationText(const TSearchRequest& d) {
  const TStationPart& p = d.StationPart;
  if (d.Candidates1.Empty()) return {};
  // StationReserve is a plain byte; it is wrapped in a set so that BitWords can test its bits.
  TByteSet reserve;
  reserve.Bits[0] = p.StationReserve;
  // All three bits set (7) exclude nothing, so no words are written, whatever the mode. No bits
  // set also gives nothing, since BitWords then returns an empty string.
  const TShortString speed =
      p.StationReserve == 7 ? TShortString{} : BitWords(reserve, {"STATIONARY,", "SLOW,", "FAST,"});
  // For the extremes and the stations, both bits set (3) are left unwritten except in mode 1,
  // where the line has to show them: stations 3 gives "(D,#)" in mode 1 and nothing in mode 0.
  const TShortString extremum = (p.SpeedExtremes.Bits[0] == 3 && d.Mode != 1)
                                    ? TShortString{}
                                    : BitWords(p.SpeedExtremes, {"\xF4", "\xF5"});
  const TShortString motion =
      (p.Stations.Bits[0] == 3 && d.Mode != 1) ? TShortString{} : BitWords(p.Stations, {"D,", "#"});
  TShortString s(ChartName(d.Chart1));
  s += " (";
  s += GroupText(d.Candidates1, GroupBodies);
  s += ") ";
  if (d.Mode == 1) s += ConnectorGlyph;
  s += speed;
  s += extremum;
  s += motion;
  s += CoordinateSuffix(p.Coordinate);
  return s;
}

TShortString AspectText(const TSearchRequest& d, bool showOrb, std::string_view orbLabel) {
  const TAspectRequestPart& p = d.AspectPart;
  TShortString first = GroupText(d.Candidates1, GroupBodies);
  const TShortString aspect = GroupText(p.Aspects, GroupAspects);
  TShortString second = GroupText(p.Candidates2, GroupBodies);
  // Must come before the filters are appended, as a filter's text would make an empty group look
  // filled.
  if (first.empty() || aspect.empty() || second.empty()) return {};
  first += FilterText(p.Filter1);
  second += FilterText(p.Filter2);
  TShortString s(ChartName(d.Chart1));
  s += "(";
  s += first;
  s += ") (";
  s += aspect;
  s += ") ";
  s += ChartName(p.Chart2);
  s += "(";
  s += second;
  s += ")";
  // Bit 0 is applying and bit 1 separating. In mode 0, neither or both means no restriction and is
  // not written; a single bit adds its word. Mode 1 writes the connector and "!" instead and
  // ignores the phases.
  const std::uint8_t phases = p.AspectPhases.Bits[0];
  if (d.Mode == 1) {
    s += ConnectorGlyph;
    s += "!";
  } else if (!(d.Mode == 0 && (phases == 0 || phases == 3))) {
    if (p.AspectPhases.Has(0)) s += " APPLY";
    if (p.AspectPhases.Has(1)) s += " SEPARATE";
  }
  s += CoordinateSuffix(p.Coordinate);
  if (d.Mode == 0 && showOrb) {
    s += "  ";
    s += orbLabel;
    s += " ";
    s += AngleText(1, p.Orb);
  }
  if (p.DirectionFilter == 1) s += " FRONT";
  if (p.DirectionFilter == 2) s += " BACK";
  // 1 is the plain case and is left out; any other value is written, so 5 gives " H5".
  if (p.Harmonic != 1) {
    s += " H";
    s += IntText(p.Harmonic);
  }
  if (p.Progressed == 1) s += " HORARY";
  return s;
}

}  // namespace

TShortString GroupText(const TPointSet& set, int groupKind) {
  if (set.Empty()) return {};
  switch (groupKind) {
    case GroupBodies: {
      const TPointSet planets = TPointSet::Range(0, 9);
      // The word replaces the glyphs only when all of 0 to 9 are present. Planets plus slot 18
      // give "PLANETS AND " and the Ascendant's glyph; with one planet missing, each member gets
      // its own glyph.
      if ((set & planets) != planets) return Glyphs(set, GroupBodies);
      TShortString others = Glyphs(set, GroupBodies, planets);
      if (set == planets) return TShortString("PLANETS");
      TShortString s("PLANETS AND ");
      s += others;
      return s;
    }
    case GroupSigns:
      return SignGroupText(set);
    case GroupAspects:
    case GroupHouses:
      return Glyphs(set, groupKind);
    default:
      return {};
  }
}

TSearchRequest EventToDescription(const TSingleEvent& e) {
  TSearchRequest d;
  d.Mode = e.Mode;
  d.Kind = e.Kind;
  d.Chart1 = e.Chart1;
  d.Origin = e.Origin;
  d.Visible = e.Visible;
  d.Candidates1.Add(e.Body1);
  // Only the part that belongs to the event's kind is copied; the others keep their defaults.
  switch (e.Kind) {
    case ekIngress:
      d.IngressPart = e.IngressPart;
      break;
    case ekStation:
      d.StationPart = e.StationPart;
      break;
    case ekAspect:
      // Assigns just the base fields that event and request share, such as the orb, filters and
      // harmonic. The request's sets of aspects and second bodies are filled below with one member
      // each. Aspect 0 has no glyph, so its group text is empty and AspectText returns an empty
      // line.
      static_cast<TAspectFields&>(d.AspectPart) = e.AspectPart;
      d.AspectPart.Aspects.Add(e.AspectPart.Aspect);
      d.AspectPart.Candidates2.Add(e.AspectPart.Body2);
      break;
    default:
      break;
  }
  return d;
}

// Only aspects use the orb arguments; the other kinds ignore them.
TShortString EventText(const TSearchRequest& d, bool showOrb, std::string_view orbLabel) {
  switch (d.Kind) {
    case ekIngress:
      return IngressText(d);
    case ekStation:
      return StationText(d);
    case ekAspect:
      return AspectText(d, showOrb, orbLabel);
    default:
      return {};
  }
}

}  // namespace ormi
