// The atlas command: regions, countries and towns of the atlas, a search by
// town name, and the place of a town as the page's fields would receive it.
// Every answer is JSON, one object per line.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/fields.h"
#include "atlas/find_towns.h"
#include "atlas/towns.h"
#include "util/moment.h"
#include "util/short_string.h"
#include "util/texts.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

namespace {

using nlohmann::json;

// The help text of `atlas find` states this number in words, so the two must change together.
constexpr std::size_t kFindLimit = 50;
// The two dots that mark a cut count towards the length: "Ulaanbaatar 8E00 47N55.." is exactly 24,
// while "Tokyo 9E00 35N41 139E45" has 23 and stays whole.
constexpr std::size_t kTownListLength = 24;

// An indent of -1 keeps each object on one line, which the line format depends on. This json type
// sorts its members by key, so they print alphabetically, not in the order the callers write them.
void PrintLine(std::ostream& out, const json& object) {
  // Names are single-byte text; a byte that is not UTF-8 must not stop the answer.
  out << object.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

// Folds only A-Z, so letters outside ASCII must match byte for byte. The sizes are compared first
// because std::equal would otherwise read past the end of a shorter b.
bool SameText(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The index of the entry named `name`: exactly, else ignoring case.
template <class List, class NameOf>
int FindByName(const List& list, std::string_view name, NameOf nameOf) {
  // The whole list is tried exactly before case is ignored, so with entries "Asia" and "asia" the
  // name "asia" gives index 1, not 0. Within a pass the first match wins.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The const reference keeps a returned temporary alive to the end of the iteration; a
      // string_view made straight from the call would dangle.
      const auto& held = nameOf(list[i]);  // may be a temporary string
      std::string_view candidate = held;
      if (pass == 0 ? candidate == name : SameText(candidate, name)) return static_cast<int>(i);
    }
  }
  return -1;
}

// The text the Town list shows for a town line.
std::string TownListText(std::string_view line) {
  // The text before the first '@' is what gets shown; the fields after it are dropped.
  std::string shown = Cp866ToCp1251(std::string(line));
  return ShortenText(TShortString(NthField(shown, '@', 1)), kTownListLength).str();
}

// State and actions of all the atlas subcommands; each action reads only the strings its own
// arguments fill. The three references are not owned and must outlive the object. It is built by
// position, and the five strings share one type, so reordering them would still compile but put
// values in the wrong fields.
struct TAtlasCommand {
  const TSettings& Settings;
  TAtlasCache& Atlas;
  std::ostream& Out;
  std::string Region, Country, Name, Text, Date;

  // Each action opens its own T_Towns, so a region or country selected by one does not carry over
  // to another; the atlas cache is what they share.
  std::unique_ptr<T_Towns> Open() const {
    return std::make_unique<T_Towns>(Settings.DataFolder, Atlas);
  }

  int RegionIndex(const T_Towns& towns) const {
    int i = FindByName(towns.Regions(), Region, [](const TRegions& r) { return r.Name.view(); });
    if (i < 0) throw TCommandError("no region \"" + Region + "\" in the atlas");
    return i;
  }

  // Selects the region and the country; returns their names as the atlas has them.
  std::pair<std::string, std::string> SelectCountry(T_Towns& towns) const {
    int i = RegionIndex(towns);
    // The order matters: Countries() lists those of the selected region, and Towns() those of the
    // selected country.
    towns.SelectRegion(i);
    int j = FindByName(towns.Countries(), Country,
                       [](const TCountryItem& c) -> std::string_view { return c.Name; });
    if (j < 0)
      throw TCommandError("no country \"" + Country + "\" in the region \"" + Region + "\"");
    towns.SelectCountry(j);
    // Returned as copies in the atlas's spelling, so "asia" typed by the user is printed as
    // "Asia".
    return {towns.Regions()[static_cast<std::size_t>(i)].Name.str(),
            towns.Countries()[static_cast<std::size_t>(j)].Name};
  }

  void Regions() const {
    auto towns = Open();
    for (const TRegions& r : towns->Regions()) PrintLine(Out, {{"region", r.Name.str()}});
  }

  void Countries() const {
    auto towns = Open();
    towns->SelectRegion(RegionIndex(*towns));
    for (const TCountryItem& c : towns->Countries()) PrintLine(Out, {{"country", c.Name}});
  }

  void Towns() const {
    auto towns = Open();
    SelectCountry(*towns);
    for (std::string_view line : towns->Towns()) {
      PrintLine(Out, {{"name", TownShortName(line)}, {"line", TownListText(line)}});
    }
  }

  void Find() const {
    auto towns = Open();
    // Needs no selection, as each match carries its own region and country. An empty Text is the
    // start of every name and so matches all towns, up to the limit.
    for (const TTownMatch& m : FindTowns(*towns, Text, kFindLimit)) {
      PrintLine(Out, {{"region", m.RegionName},
                      {"country", m.CountryName},
                      {"name", m.Name},
                      {"line", TownListText(m.Line)}});
    }
  }

  void Place() const {
    // Read before the atlas is opened, so a bad date is reported without touching the files.
    auto [year, month, day] = ParseDate(Date);
    auto towns = Open();
    auto [region, country] = SelectCountry(*towns);
    // Compares names without the zone word: "Tokyo" is found, "Tokyo 9E00" is not.
    int k =
        FindByName(towns->Towns(), Name, [](std::string_view line) { return TownShortName(line); });
    if (k < 0) {
      throw TCommandError("no town \"" + Name + "\" in \"" + Country + "\" of \"" + Region + "\"");
    }
    std::string_view line = towns->Towns()[static_cast<std::size_t>(k)];
    // As the page's town handler: noon of the birth date, no zone applied.
    TTownPlace place = towns->TownPlace(line, DateToMoment(year, month, day, 12.0));
    if (!place.Found) {
      throw TCommandError("the atlas line of \"" + Name +
                          "\" has no readable coordinates: " + std::string(line));
    }
    // The digits after the point are minutes, not a decimal fraction: 35N41 is written as 35.4100.
    // The sign is not in the text; the side is told by ChoiceIndex.
    TCoordinateText latitude = WriteCoordinateText(place.Latitude);
    TCoordinateText longitude = WriteCoordinateText(place.Longitude);
    // These stand when the town has no readable zone: an empty text and a null side, which a
    // reader can tell from a zone of 0, written "0.0000" with a side.
    json zone = "", zoneSide = nullptr;
    if (place.Zone != NoValue) {
      TCoordinateText z = WriteCoordinateText(place.Zone);
      zone = z.Text.str();
      zoneSide = z.ChoiceIndex == 0 ? "E" : "W";
    }
    PrintLine(Out, {{"region", region},
                    {"country", country},
                    {"name", TownShortName(line)},
                    {"latitude", latitude.Text.str()},
                    {"latitude_side", latitude.ChoiceIndex == 0 ? "N" : "S"},
                    {"longitude", longitude.Text.str()},
                    {"longitude_side", longitude.ChoiceIndex == 0 ? "E" : "W"},
                    {"zone", zone},
                    {"zone_side", zoneSide},
                    {"zone_kind", place.ZoneKind}});
  }

  struct TDate {
    int Year, Month, Day;
  };

  // YYYY-MM-DD, a real date of the years 1..9999.
  static TDate ParseDate(const std::string& text) {
    TDate d{};
    // Reads exactly `length` characters as a number. from_chars accepts a leading minus and may
    // stop early, so the first character must be a digit and the end must be reached: "-123" and
    // "19x8" both fail.
    auto number = [&](std::size_t at, std::size_t length, int& out) {
      if (at + length > text.size()) return false;
      const char* first = text.data() + at;
      auto [end, ec] = std::from_chars(first, first + length, out);
      return ec == std::errc() && end == first + length &&
             std::isdigit(static_cast<unsigned char>(*first));
    };
    // The length test comes first, so the later tests index within the text; it also refuses
    // "1948-6-1", which has 8 characters.
    bool ok = text.size() == 10 && text[4] == '-' && text[7] == '-' && number(0, 4, d.Year) &&
              number(5, 2, d.Month) && number(8, 2, d.Day) && d.Year >= 1 && d.Month >= 1 &&
              d.Month <= 12 && d.Day >= 1;
    // Asked only once the month is known to be 1 to 12. It refuses 1900-02-29 and lets 2000-02-29
    // through.
    ok = ok && d.Day <= DaysInMonth(d.Year, d.Month);
    if (!ok) throw TCommandError("--date wants a date YYYY-MM-DD, not \"" + text + "\"");
    return d;
  }
};

// `atlas find` as a request: the text is the parameter "name".
class TFindTownsRequest : public TCommandRequest {
 public:
  // The stream is here only because the reference member must be bound to something; Run prints to
  // the stream it is given.
  explicit TFindTownsRequest(TServices& services)
      : Command_{services.Settings(), services.Atlas(), std::cout, {}, {}, {}, {}, {}} {}
  bool Set(std::string_view name, std::string_view value) override {
    if (name != "name") return false;
    Command_.Text = value;
    // Tells `name=` from no name at all: the first is a search for the empty text, the second an
    // error in Check.
    Given_ = true;
    return true;
  }
  std::vector<TNotice> Check() override {
    if (!Given_) throw TUserError("name", "name is required");
    return {};
  }
  void Run(std::ostream& out) override {
    // A reference cannot be bound again after construction, so a second command is built around
    // `out`, taking over only the search text.
    TAtlasCommand command{Command_.Settings, Command_.Atlas, out, {}, {}, {}, Command_.Text, {}};
    command.Find();
  }

 private:
  TAtlasCommand Command_;
  bool Given_ = false;
};

}  // namespace

std::unique_ptr<TCommandRequest> NewFindTownsRequest(TServices& services) {
  return std::make_unique<TFindTownsRequest>(services);
}

void AddAtlasCommand(CLI::App& app, TServices& services, std::ostream& out) {
  const TSettings& settings = services.Settings();
  auto* cmd = app.add_subcommand(
      "atlas", "Regions, countries and towns of the atlas, and a town's place (JSON lines)");
  // Exactly one subcommand must be given; a bare `atlas` is a parse error.
  cmd->require_subcommand(1);
  // Parsing happens after this function has returned, and the options write into these strings.
  // Each callback holds a share of the state, which keeps it alive as long as the app.
  auto state = std::make_shared<TAtlasCommand>(
      TAtlasCommand{settings, services.Atlas(), out, {}, {}, {}, {}, {}});

  cmd->add_subcommand("regions", "The regions: {\"region\"} per line, in the atlas's order")
      ->callback([state] { state->Regions(); });

  auto* countries = cmd->add_subcommand("countries", "The countries of a region: {\"country\"}");
  // A name without dashes makes a positional argument. The subcommands bind to the same string,
  // which works because one parse runs only one of them.
  countries->add_option("REGION", state->Region, "Region name")->required();
  countries->callback([state] { state->Countries(); });

  auto* towns = cmd->add_subcommand(
      "towns", "The towns of a country: {\"name\", \"line\"} (\"line\" as the Town list shows it)");
  towns->add_option("REGION", state->Region, "Region name")->required();
  towns->add_option("COUNTRY", state->Country, "Country name")->required();
  towns->callback([state] { state->Towns(); });

  auto* find = cmd->add_subcommand(
      "find", "Towns whose name starts with TEXT (any case), at most 50, most populous first");
  find->add_option("TEXT", state->Text, "Start of the town's name")->required();
  find->callback([state] { state->Find(); });

  auto* place = cmd->add_subcommand(
      "place", "A town's latitude, longitude and time zone for a birth on a date");
  place->add_option("REGION", state->Region, "Region name")->required();
  place->add_option("COUNTRY", state->Country, "Country name")->required();
  place->add_option("NAME", state->Name, "Town name without its zone word")->required();
  // The only argument given by option name; its format is checked by ParseDate when the command
  // runs, not by the parser.
  place->add_option("--date", state->Date, "Birth date YYYY-MM-DD")->required();
  place->callback([state] { state->Place(); });
}

}  // namespace ormi
