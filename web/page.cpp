#include "web/page.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <variant>
#include <vector>

#include "atlas/fields.h"
#include "atlas/find_towns.h"
#include "atlas/zones.h"
#include "calendar/picture_file.h"
#include "month/request.h"
#include "util/moment.h"
#include "util/short_string.h"
#include "util/texts.h"
#include "web/feed.h"
#include "web/feed_token.h"
#include "web/metrics.h"
#include "web/settings.h"

namespace ormi {

namespace {

const std::vector<std::string> MonthItems = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The Delphi colour $A00000 (blue, green, red bytes): a dark blue.
constexpr TWebColor DarkBlue = 0x0000A0;

struct TPlace {
  int Left, Top, Width, Height;
};

void ClearList(TWebControl& c) {
  c.SetItems({});
  c.ItemIndex = -1;
}

bool HasSelection(const TWebControl& c) {
  return c.ItemIndex >= 0 && c.ItemIndex < static_cast<int>(c.Items().size());
}

// An atlas list's items, from the cache every page shares when there is one.
// The key names the atlas's content (its region index in memory) and the
// list, so a reloaded atlas gets lists of its own.
void SetAtlasItems(TWebControl& c, TAtlasListCache* cache, const T_Towns& towns,
                   const std::string& list, const std::function<std::vector<std::string>()>& make) {
  if (!cache) {
    c.SetItems(make());
    return;
  }
  char atlas[32];
  std::snprintf(atlas, sizeof atlas, "%p", static_cast<const void*>(&towns.Regions()));
  c.SetSharedItems(cache->Get(towns.DataFolder() + '\n' + atlas + '\n' + list, make));
}

void WriteCoordinate(double packed, TWebControl& edit, TWebControl& side) {
  const TCoordinateText t = WriteCoordinateText(packed);
  edit.SetCaption(t.Text.str());
  side.ItemIndex = t.ChoiceIndex;
}

// An alert meant for the visitor, shown as it is.
struct TPageAlert : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs a handler so that a visitor's alert shows only what the visitor can
// mend: a user error by its field, an alert of the page's own as it is;
// anything else is logged and the visitor gets CalculationFailedAlert.
void Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const TUserError& e) {
    throw TPageAlert(e.PageText());
  } catch (const TPageAlert&) {
    throw;
  } catch (const std::exception& e) {
    std::cerr << "page handler failed: " << e.what() << '\n';
    throw TPageAlert(std::string(CalculationFailedAlert));
  }
}

// A packed zone as the page writes it: "1 E", "5.30 W", "0".
std::string ZoneText(double packed) {
  if (packed == NoValue) return "no zone";
  const double a = std::fabs(packed);
  const long hours = static_cast<long>(std::floor(a));
  const long minutes = std::lround((a - std::floor(a)) * 100);
  std::string text = std::to_string(hours);
  if (minutes != 0) text += (minutes < 10 ? ".0" : ".") + std::to_string(minutes);
  if (packed == 0) return text;
  return text + (packed > 0 ? " E" : " W");
}

// "23:30 UT, 3 May 1941".
std::string UtText(TMoment t) {
  const TCalendarDate d = MomentToDate(t);
  const long minutes = std::lround(d.Hours * 60);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02ld:%02ld", minutes / 60 % 24, minutes % 60);
  // A time rounding up to midnight belongs to the next day.
  const TCalendarDate day = minutes >= 24 * 60 ? MomentToDate(t + DayInCenturies / 48) : d;
  return std::string(clock) + " UT, " + std::to_string(day.Day) + " " +
         std::string(MonthName(day.Month)).substr(0, 3) + " " + std::to_string(day.Year);
}

// Drops the selected country's town lines (two views a town, some 30 KB
// for the longest list): they are read again when a town is chosen, so an
// idle session keeps none of them.
void ReleaseTownLines(std::unique_ptr<T_Towns>& towns, int region) {
  auto fresh = std::make_unique<T_Towns>(towns->DataFolder(), towns->Cache());
  fresh->SelectRegion(region);
  towns = std::move(fresh);
}

}  // namespace

TAtlasListCache::TList TAtlasListCache::Get(const std::string& key,
                                            const std::function<std::vector<std::string>()>& make) {
  std::lock_guard lock(Mutex_);
  auto& slot = Lists_[key];
  if (TList list = slot.lock()) return list;
  // Now and then the lists no page shows any more are forgotten.
  if (Lists_.size() > 1024) {
    std::erase_if(Lists_, [&](const auto& entry) {
      return entry.second.expired() && &entry.second != &slot;
    });
  }
  TList list = std::make_shared<const std::vector<std::string>>(make());
  slot = list;
  return list;
}

// Builds a layout: each control's description in the order added, then
// moved into reading order.
class TLayoutBuilder {
 public:
  using TMember = TWebControl TformMain::*;
  explicit TLayoutBuilder(TPageLayout& layout) : Layout_(layout) {}

  // Adds a control with what every control of its kind shares: edit fields
  // and lists bold, labels blue, all in size 10.
  TControlDescription& Place(TMember member, std::string name, TControlKind kind, int tag, TPlace p,
                             std::string caption = {}) {
    auto entry = std::make_unique<TPageLayout::TControlEntry>();
    entry->Control = member;
    TControlDescription& c = entry->Description;
    c.Name = std::move(name);
    c.Kind = kind;
    c.Tag = tag;
    c.Left = p.Left;
    c.Top = p.Top;
    c.Width = p.Width;
    c.Height = p.Height;
    c.Caption = std::move(caption);
    if (kind == TControlKind::Edit || kind == TControlKind::List) c.Font.Bold = true;
    if (kind == TControlKind::Label) c.Font.Color = wcBlue;
    Layout_.Controls_.push_back(std::move(entry));
    return c;
  }
  TControlDescription& List(TMember member, std::string name, int tag, TPlace p,
                            std::vector<std::string> items, int index) {
    TControlDescription& c = Place(member, std::move(name), TControlKind::List, tag, p);
    c.Items = std::move(items);
    c.ItemIndex = index;
    return c;
  }
  TControlDescription& operator[](TMember member) { return (*Find(member))->Description; }
  // Moves a control to right after `after` (to the front when null).
  void Move(TMember member, TMember after) {
    auto& controls = Layout_.Controls_;
    auto at = Find(member);
    std::unique_ptr<TPageLayout::TControlEntry> entry = std::move(*at);
    controls.erase(at);
    controls.insert(after ? Find(after) + 1 : controls.begin(), std::move(entry));
  }

 private:
  std::vector<std::unique_ptr<TPageLayout::TControlEntry>>::iterator Find(TMember member) {
    auto& controls = Layout_.Controls_;
    return std::find_if(controls.begin(), controls.end(),
                        [&](const auto& entry) { return entry->Control == member; });
  }
  TPageLayout& Layout_;
};

namespace {

using TK = TControlKind;
using TM = TformMain;

// A handler of the page, run as Guarded runs it.
TEventHandler PageHandler(void (TformMain::*handler)()) {
  return
      [handler](TWebForm& form) { Guarded([&] { (static_cast<TformMain&>(form).*handler)(); }); };
}

void PlaceBirthData(TLayoutBuilder& b) {
  TControlDescription& title = b.Place(&TM::IWLabel9, "IWLabel9", TK::Label, 10, {113, 4, 337, 16},
                                       "---------------- Your Birth Data -----------------------");
  title.Font = TWebFont{};
  title.Font.Bold = true;
  b.Place(&TM::IWEdit4, "IWEdit4", TK::Edit, 10, {13, 24, 61, 23}, "2006");
  b.List(&TM::IWComboBox1, "IWComboBox1", 10, {100, 24, 74, 21}, MonthItems, 9);
  b.Place(&TM::IWEdit2, "IWEdit2", TK::Edit, 10, {187, 25, 38, 23}, "1");
  b.Place(&TM::IWLabel2, "IWLabel2", TK::Label, 10, {268, 28, 95, 16}, "Time (HH:MM)");
  b.Place(&TM::IWEdit3, "IWEdit3", TK::Edit, 10, {359, 25, 60, 21}, "9:00");
  b.List(&TM::IWComboBox8, "IWComboBox8", 10, {423, 25, 63, 21}, {"AM", "PM"}, 0);
}

void PlaceBirthPlace(TLayoutBuilder& b) {
  b.Place(&TM::IWLabel3, "IWLabel3", TK::Label, 10, {10, 64, 48, 16}, "Region");
  b.Place(&TM::IWComboBox2, "IWComboBox2", TK::List, 10, {55, 62, 114, 21}).OnEvent =
      PageHandler(&TM::IWComboBox2Change);
  b.Place(&TM::IWLabel4, "IWLabel4", TK::Label, 10, {205, 64, 49, 16}, "Country");
  b.Place(&TM::IWComboBox3, "IWComboBox3", TK::List, 10, {254, 62, 125, 21}).OnEvent =
      PageHandler(&TM::IWComboBox3Change);
  b.Place(&TM::IWLabel5, "IWLabel5", TK::Label, 10, {415, 62, 36, 16}, "Town");
  b.Place(&TM::IWComboBox4, "IWComboBox4", TK::List, 10, {452, 61, 121, 21}).OnEvent =
      PageHandler(&TM::IWComboBox4Change);

  b.Place(&TM::IWEdit1, "IWEdit1", TK::Edit, 10, {10, 91, 55, 21}, "40.43");
  b.List(&TM::IWComboBox12, "IWComboBox12", 10, {76, 91, 41, 21}, {"N", "S"}, 0);
  b.Place(&TM::IWLabel6, "IWLabel6", TK::Label, 10, {120, 93, 52, 16}, "deg.min");
  b.Place(&TM::IWEdit6, "IWEdit6", TK::Edit, 10, {195, 91, 55, 21}, "74.00");
  b.List(&TM::IWComboBox13, "IWComboBox13", 10, {261, 91, 42, 21}, {"E", "W"}, 1);
  b.Place(&TM::IWLabel1, "IWLabel1", TK::Label, 10, {321, 94, 71, 16}, "Time Zone");
  b.Place(&TM::IWEdit7, "IWEdit7", TK::Edit, 10, {395, 91, 52, 21}, "5");
  b.List(&TM::IWComboBox14, "IWComboBox14", 10, {458, 91, 48, 21}, {"E", "W"}, 1);
}

void PlaceCalendarMonth(TLayoutBuilder& b) {
  b.Place(&TM::IWLabel8, "IWLabel8", TK::Label, 10, {16, 133, 221, 16},
          "Time Zone for you current location");
  b.Place(&TM::IWEdit10, "IWEdit10", TK::Edit, 10, {239, 131, 58, 21}, "5");
  b.List(&TM::IWComboBox20, "IWComboBox20", 10, {300, 131, 48, 21}, {"E", "W"}, 1);
  TControlDescription& button =
      b.Place(&TM::IWButton1, "IWButton1", TK::Button, 10, {354, 127, 175, 60}, "Calculate for");
  button.Font.Bold = true;
  button.Font.Color = wcRed;
  button.Hint = "Calculate Chart";
  button.OnEvent = [](TWebForm& form) { static_cast<TformMain&>(form).IWButton1Click(); };
  b.Place(&TM::IWEdit8, "IWEdit8", TK::Edit, 10, {545, 129, 72, 23}, "2006");
  b.List(&TM::IWComboBox6, "IWComboBox6", 10, {544, 159, 74, 21}, MonthItems, 9);

  b.Place(&TM::IWLabel7, "IWLabel7", TK::Label, 10, {109, 164, 60, 16}, "Font Size");
  b.List(&TM::IWComboBox7, "IWComboBox7", 0, {197, 161, 150, 21},
         {"Small font", "Medium font", "Large font"}, 1);
  b.List(&TM::IWComboBox5, "IWComboBox5", 0, {245, 159, 83, 25},
         {"900 x 600", "1200x800", "1500x1000", "1800x1200"}, 0)
      .Visible = false;
}

void PlacePhenomena(TLayoutBuilder& b) {
  TControlDescription& title =
      b.Place(&TM::IWLabel10, "IWLabel10", TK::Label, 10, {118, 194, 313, 16},
              "---------------- Phenomena -----------------------");
  title.Font = TWebFont{};
  title.Font.Bold = true;
  const struct {
    TWebControl TformMain::*Member;
    const char* Name;
    TPlace Place;
    const char* Caption;
  } boxes[] = {
      {&TM::CheckBox1, "CheckBox1", {9, 212, 203, 21}, "Natal/Transit Aspects"},
      {&TM::CheckBox2, "CheckBox2", {9, 236, 203, 21}, "Transit/Transit Aspects"},
      {&TM::CheckBox3, "CheckBox3", {9, 257, 203, 21}, "Ingress in Sign"},
      {&TM::CheckBox4, "CheckBox4", {226, 213, 189, 21}, "Ingress in House"},
      {&TM::CheckBox7, "CheckBox7", {226, 234, 152, 21}, "Moon Phases"},
      {&TM::CheckBox6, "CheckBox6", {226, 256, 157, 21}, "Void of Course"},
      // In the free space under "Void of Course".
      {&TM::IWCheckBox6, "IWCheckBox6", {226, 277, 157, 21}, "Eclipses"},
      {&TM::IWCheckBox2, "IWCheckBox2", {418, 215, 169, 21}, "Ptolemy aspects"},
      {&TM::IWCheckBox3, "IWCheckBox3", {418, 235, 169, 21}, "30,150 degrees"},
      {&TM::IWCheckBox5, "IWCheckBox5", {418, 255, 169, 21}, "45,135 degrees"},
      {&TM::IWCheckBox4, "IWCheckBox4", {418, 275, 169, 21}, "72,144 degrees"},
  };
  for (const auto& box : boxes)
    b.Place(box.Member, box.Name, TK::CheckBox, 10, box.Place, box.Caption);

  b.List(&TM::IWComboBox11, "IWComboBox11", 10, {185, 300, 196, 21},
         {"Geocentric (no parallax)", "Topocentric (parallax)"}, 0);
  b.List(&TM::IWComboBox9, "IWComboBox9", 10, {418, 299, 196, 21},
         {"True position", "Apparent position (abberation)"}, 0);
}

void PlacePictureAndPrintLines(TLayoutBuilder& b, const TSettings& settings) {
  TControlDescription& print =
      b.Place(&TM::IWCheckBox1, "IWCheckBox1", TK::CheckBox, 0, {29, 301, 121, 21}, "to Print");
  print.Visible = false;
  print.OnEvent = PageHandler(&TM::IWCheckBox1Click);
  TControlDescription& picture =
      b.Place(&TM::IWImageFile1, "IWImageFile1", TK::Image, 0, {12, 327, 457, 419});
  picture.Visible = false;
  picture.AltText = "Your calendar for the month";
  b.Place(&TM::IWLabel11, "IWLabel11", TK::Label, 0, {67, 344, 455, 24},
          "Click \"Calculate\" button and wait 1-2 minutes");
  b.Place(&TM::IWLabel12, "IWLabel12", TK::Label, 0, {20, 382, 526, 24},
          "If it is necessary, increase \"Font Size\" to see details");
  for (auto notice : {&TM::IWLabel11, &TM::IWLabel12}) {
    b[notice].Font = TWebFont{"", 14, true, false, wcRed};
  }

  TControlDescription& name =
      b.Place(&TM::IWEdit5, "IWEdit5", TK::Edit, 100, {16, 30, 343, 23}, "Your Name");
  name.Font.Color = wcBlack;
  name.Visible = false;
  TControlDescription& brand = b.Place(&TM::IWRectangle2, "IWRectangle2", TK::TextRect, 100,
                                       {6, 3, 349, 21}, settings.BrandingText);
  brand.Font = TWebFont{"", 10, true, true, wcRed};
  brand.VerticalCentre = true;
  brand.Visible = false;
  TControlDescription& site =
      b.Place(&TM::IWURL1, "IWURL1", TK::Link, 100, {370, 2, 153, 17}, settings.SiteLink);
  site.Url = settings.SiteLink;
  site.Font = TWebFont{"", 10, true, true, DarkBlue};
  site.NewWindow = true;
  site.Visible = false;
}

// Beside the form's own controls, in free space: the town search, the
// calendar file's link and the readable list of the month.
void PlaceSearchAndList(TLayoutBuilder& b) {
  TControlDescription& search =
      b.Place(&TM::IWEdit11, "IWEdit11", TK::Edit, 10, {580, 61, 160, 21});
  search.Placeholder = "Find town";
  search.Hint = "Type two letters or more of the town's name, then Enter";
  search.OnEvent = PageHandler(&TM::IWEdit11Change);
  TControlDescription& file = b.Place(&TM::IWURL2, "IWURL2", TK::Link, 0, {622, 296, 126, 34},
                                      "Add to your calendar (.ics)");
  file.Font = TWebFont{"", 9, true, false, DarkBlue};
  file.Url = "calendar.ics";  // below the session's own address
  file.Download = true;
  file.Visible = false;
  TControlDescription& list = b.Place(&TM::IWTable1, "IWTable1", TK::Table, 0, {12, 0, 457, 0});
  list.Columns = {"Day", "Time", "Event"};
  // The list's texts are made from the entries when the page is drawn, so
  // a session holds the entries only.
  list.RowsOf = [](const TWebForm& form) {
    const TformMain& page = static_cast<const TformMain&>(form);
    TTableRows rows;
    if (!page.Work) return rows;
    for (TReadableLine& line : MonthReadableLines(page.Work->Events.Reading, page.Listed)) {
      rows.push_back({std::move(line.DayText), std::move(line.Time), std::move(line.Description)});
    }
    return rows;
  };
  list.Visible = false;
}

// What the page says of the visitor's values: the town search's answer, a
// clock change of the birth date, how odd values were read, and the feed.
void PlaceNotices(TLayoutBuilder& b, const TSettings& settings) {
  TControlDescription& found =
      b.Place(&TM::IWLabel13, "IWLabel13", TK::Label, 10, {580, 84, 165, 16});
  found.Font = TWebFont{"", 9, false, false, DarkBlue};
  found.Visible = false;
  int line = 0;
  for (auto [label, name] : {std::pair{&TM::IWLabel14, "IWLabel14"},
                             {&TM::IWLabel16, "IWLabel16"},
                             {&TM::IWLabel17, "IWLabel17"}}) {
    TControlDescription& c = b.Place(label, name, TK::Label, 10, {492, 2 + 13 * line++, 255, 13});
    c.Font = TWebFont{"", 8, false, false, wcRed};
    c.Visible = false;
  }
  TControlDescription& read = b.Place(&TM::IWTable2, "IWTable2", TK::Table, 0, {12, 0, 457, 0});
  read.Caption = "How your values were read";
  read.Columns = {"Field", "Read as"};
  read.Visible = false;
  b.Place(&TM::IWLabel18, "IWLabel18", TK::Label, 0, {622, 336, 126, 16}, "Subscribe").Font =
      TWebFont{"", 9, true, false, DarkBlue};
  b.Place(&TM::IWURL3, "IWURL3", TK::Link, 0, {622, 354, 126, 16}, "In your calendar app");
  b.Place(&TM::IWURL4, "IWURL4", TK::Link, 0, {622, 372, 126, 16}, "Feed address (https)");
  for (auto link : {&TM::IWURL3, &TM::IWURL4})
    b[link].Font = TWebFont{"", 9, false, false, DarkBlue};
  const int after = settings.FeedMonths;
  b.Place(&TM::IWLabel19, "IWLabel19", TK::TextRect, 0, {622, 392, 126, 96},
          "Your calendar app keeps last month, this month and the next " +
              (after == 1 ? std::string("one") : std::to_string(after)) +
              " up to date and brings every new month by itself.")
      .Font = TWebFont{"", 9, false, false, wcBlack};
  for (auto c : {&TM::IWLabel18, &TM::IWURL3, &TM::IWURL4, &TM::IWLabel19}) b[c].Visible = false;
}

// Names, captions and reading order for keyboards and assistive technology.
void DescribeControls(TLayoutBuilder& b) {
  // The nearest reds to the layout's pure red that read at 4.5:1 on the
  // button's face (#EFEFEF) and on white.
  b[&TM::IWButton1].Font.Color = 0xDC0000;
  b[&TM::IWRectangle2].Font.Color = 0xEE0000;
  // Every field and list is named by its caption on the page, or, where
  // the layout gives it none, by a caption of its own.
  const std::pair<TWebControl TformMain::*, TWebControl TformMain::*> captions[] = {
      {&TM::IWLabel2, &TM::IWEdit3},     {&TM::IWLabel3, &TM::IWComboBox2},
      {&TM::IWLabel4, &TM::IWComboBox3}, {&TM::IWLabel5, &TM::IWComboBox4},
      {&TM::IWLabel1, &TM::IWEdit7},     {&TM::IWLabel8, &TM::IWEdit10},
      {&TM::IWLabel7, &TM::IWComboBox7},
  };
  for (auto [label, control] : captions) b[label].LabelFor = b[control].Name;
  const std::pair<TWebControl TformMain::*, const char*> names[] = {
      {&TM::IWEdit4, "Birth year"},
      {&TM::IWComboBox1, "Birth month"},
      {&TM::IWEdit2, "Birth day"},
      {&TM::IWComboBox8, "Birth time AM or PM"},
      {&TM::IWEdit11, "Find town"},
      {&TM::IWEdit1, "Birth latitude (deg.min)"},
      {&TM::IWComboBox12, "Latitude N or S"},
      {&TM::IWEdit6, "Birth longitude (deg.min)"},
      {&TM::IWComboBox13, "Longitude E or W"},
      {&TM::IWComboBox14, "Time Zone E or W"},
      {&TM::IWComboBox20, "Current location's zone E or W"},
      {&TM::IWEdit8, "Calendar year"},
      {&TM::IWComboBox6, "Calendar month"},
      {&TM::IWComboBox5, "Picture size"},
      {&TM::IWComboBox11, "Geocentric or topocentric"},
      {&TM::IWComboBox9, "True or apparent position"},
      {&TM::IWEdit5, "Your name"},
  };
  for (auto [control, name] : names) b[control].AccessibleName = name;
  b[&TM::IWLabel11].Role = "status";
  b[&TM::IWLabel12].Role = "status";
  // The name line prints once the visitor has put a name in it.
  b[&TM::IWEdit5].Printed = true;
  b[&TM::IWEdit5].UnprintedText = b[&TM::IWEdit5].Caption;
  b[&TM::IWImageFile1].FullSizeText = "Open the picture at full size";
  // A new page's zone for the current location follows the browser's clock.
  b[&TM::IWEdit10].Data = {{"zone-side", b[&TM::IWComboBox20].Name}};
  // The page's order is its reading order (and so the order of the Tab
  // key): the print lines at the top, the town search beside the Town
  // list, the calendar file's link after the lists of its row.
  b.Move(&TM::IWURL1, nullptr);
  b.Move(&TM::IWRectangle2, nullptr);
  b.Move(&TM::IWEdit5, &TM::IWURL1);
  b.Move(&TM::IWEdit11, &TM::IWComboBox4);
  b.Move(&TM::IWURL2, &TM::IWCheckBox1);
}

}  // namespace

TPageLayout::TPageLayout(const TSettings& settings) {
  TLayoutBuilder b(*this);
  PlaceBirthData(b);
  PlaceBirthPlace(b);
  PlaceCalendarMonth(b);
  PlacePhenomena(b);
  PlacePictureAndPrintLines(b, settings);
  PlaceSearchAndList(b);
  PlaceNotices(b, settings);
  DescribeControls(b);
}

TformMain::TformMain(const TPageServices& services) : TWebForm(750, 732), Services_(services) {
  Title = "Personal Calendar";
  const TPageLayout* layout = services.Layout;
  if (!layout) {
    OwnLayout_ = std::make_unique<const TPageLayout>(*services.Settings);
    layout = OwnLayout_.get();
  }
  for (const auto& entry : layout->Controls()) {
    TWebControl& control = this->*(entry->Control);
    control.Bind(entry->Description);
    AddControl(control);
  }
  Create();
}

void TformMain::Create() {
  // 1. Defaults from the server's current date and time.
  WriteFormValues(FormDefaults(Services_.Now()));
  // 2. The working charts are each calculation's own (see Work).
  // 3. The atlas: the setting's folder when it holds towns.nd, else the
  // current folder.
  DataFolder = Services_.Settings->DataFolder;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(DataFolder) / "towns.nd", ec)) {
    DataFolder.clear();
  }
  Towns = std::make_unique<T_Towns>(DataFolder, *Services_.Atlas);
  Towns->ReadRegionIndex();
  SetAtlasItems(IWComboBox2, Services_.Lists, *Towns, "regions", [&] {
    std::vector<std::string> items;
    for (const TRegions& region : Towns->Regions()) items.push_back(region.Name.str());
    return items;
  });
  // 4. Picture names come from the operating system's random source, so
  // there is no generator to seed. 5., 6. No month table and no events
  // before the first calculation.
  Work.reset();
}

TformMain::~TformMain() {
  Towns.reset();
  Work.reset();  // the month table and the charts
}

namespace {

template <class... F>
struct TOverloaded : F... {
  using F::operator()...;
};
template <class... F>
TOverloaded(F...) -> TOverloaded<F...>;

}  // namespace

TFormValues TformMain::ReadFormValues() const {
  TFormValues v;
  for (const TFormField& f : FormFields()) {
    const TWebControl* c = f.Control.empty() ? nullptr : FindControl(f.Control);
    if (!c) continue;
    std::visit(TOverloaded{[&](std::string TFormValues::*text) { v.*text = c->Caption(); },
                           [&](int TFormValues::*index) { v.*index = c->ItemIndex; },
                           [&](bool TFormValues::*box) { v.*box = c->Checked; }, [](auto) {}},
               f.Value);
  }
  // Not on the page: the deployment's calculation modes.
  if (Services_.Settings) {
    v.Ephemeris = Services_.Settings->Ephemeris;
    v.DeltaT = Services_.Settings->DeltaT;
  }
  return v;
}

void TformMain::WriteFormValues(const TFormValues& v) {
  for (const TFormField& f : FormFields()) {
    TWebControl* c = f.Control.empty() ? nullptr : FindControl(f.Control);
    if (!c) continue;
    std::visit(TOverloaded{[&](std::string TFormValues::*text) { c->SetCaption(v.*text); },
                           [&](int TFormValues::*index) { c->ItemIndex = v.*index; },
                           [&](bool TFormValues::*box) { c->Checked = v.*box; }, [](auto) {}},
               f.Value);
  }
}

void TformMain::IWComboBox2Change() {
  FollowAtlasZone();
  ShowResults(false);
  if (!HasSelection(IWComboBox2)) return;
  FoundTowns.clear();
  ClearList(IWComboBox3);
  ClearList(IWComboBox4);
  Towns->SelectRegion(IWComboBox2.ItemIndex);
  SetAtlasItems(IWComboBox3, Services_.Lists, *Towns, std::to_string(IWComboBox2.ItemIndex), [&] {
    std::vector<std::string> items;
    for (const TCountryItem& country : Towns->Countries()) {
      items.push_back(ShortenText(TShortString(country.Name), 18).str());
    }
    return items;
  });
}

void TformMain::IWComboBox3Change() {
  FollowAtlasZone();
  ShowResults(false);
  if (!HasSelection(IWComboBox3)) return;
  FoundTowns.clear();
  ClearList(IWComboBox4);
  Towns->SelectCountry(IWComboBox3.ItemIndex);
  const std::string list =
      std::to_string(IWComboBox2.ItemIndex) + "/" + std::to_string(IWComboBox3.ItemIndex);
  SetAtlasItems(IWComboBox4, Services_.Lists, *Towns, list, [&] {
    std::vector<std::string> items;
    for (std::string_view line : Towns->Towns()) {
      const TShortString shown = Cp866ToCp1251(TShortString(line));
      items.push_back(ShortenText(TShortString(NthField(shown.view(), '@', 1)), 24).str());
    }
    return items;
  });
  ReleaseTownLines(Towns, IWComboBox2.ItemIndex);
}

void TformMain::IWComboBox4Change() {
  if (!FoundTowns.empty() && HasSelection(IWComboBox4)) {
    // A town found by name: its region and country are chosen as a visitor
    // would choose them, then the town itself.
    const TFoundTown found = FoundTowns[static_cast<std::size_t>(IWComboBox4.ItemIndex)];
    IWComboBox2.ItemIndex = found.Region;
    IWComboBox2Change();
    IWComboBox3.ItemIndex = found.Country;
    IWComboBox3Change();
    IWComboBox4.ItemIndex = found.Town;
  }
  if (!HasSelection(IWComboBox3) || !HasSelection(IWComboBox4)) return;
  ShowResults(false);
  // Noon of the birth date as typed, no zone applied: the zone in force that day.
  const TFormReading birth = ReadForm(ReadFormValues(), Services_.Now());
  const TMoment m = DateToMoment(birth.BirthYear, birth.BirthMonth, birth.BirthDay, 12.0);
  Towns->SelectCountry(IWComboBox3.ItemIndex);
  const auto& towns = Towns->Towns();
  if (static_cast<std::size_t>(IWComboBox4.ItemIndex) >= towns.size()) return;
  // A copy: the country's town lines are dropped below.
  const std::string line(towns[static_cast<std::size_t>(IWComboBox4.ItemIndex)]);
  const TTownPlace place = Towns->TownPlace(line, m);
  if (!place.Found) return;
  WriteCoordinate(place.Latitude, IWEdit1, IWComboBox12);
  WriteCoordinate(place.Longitude, IWEdit6, IWComboBox13);
  // From now on the zone follows the birth date, until the visitor types one.
  TAtlasZone zone;
  const std::string rules = ZoneRulesOf(NthField(line, '@', 2), Towns->RuleLines());
  ReleaseTownLines(Towns, IWComboBox2.ItemIndex);
  if (!rules.empty() && place.Longitude != NoValue) {
    zone.Rules = rules;
    zone.Longitude = place.Longitude;
  } else {
    zone.StandardZone = place.Zone;
  }
  AtlasZone = std::move(zone);
  WriteAtlasZone();
}

void TformMain::FollowAtlasZone() {
  if (!AtlasZone) return;
  if (IWEdit7.Caption() != AtlasZone->Text || IWComboBox14.ItemIndex != AtlasZone->Side) {
    // The visitor's own zone: it stays, whatever the date.
    AtlasZone.reset();
    SayClockChange(TBirthZone{}, TFormReading{});
    return;
  }
  WriteAtlasZone();
}

void TformMain::WriteAtlasZone() {
  const TFormReading birth = ReadForm(ReadFormValues(), Services_.Now());
  // A date that does not exist gets no zone; the calculation refuses it.
  if (birth.BirthDay < 1 || birth.BirthDay > DaysInMonth(birth.BirthYear, birth.BirthMonth)) {
    AtlasZone->Text = IWEdit7.Caption();
    AtlasZone->Side = IWComboBox14.ItemIndex;
    return;
  }
  TBirthZone z;
  if (AtlasZone->Rules.empty()) {
    z.Zone = AtlasZone->StandardZone;
  } else {
    z = BirthZone(AtlasZone->Rules, AtlasZone->Longitude, birth.BirthYear, birth.BirthMonth,
                  birth.BirthDay, birth.BirthTime);
  }
  if (z.Zone != NoValue) {
    WriteCoordinate(z.Zone, IWEdit7, IWComboBox14);
  } else {
    // No zone in the atlas for that date: an empty field asks the visitor
    // for one rather than showing a guess.
    IWEdit7.SetCaption({});
  }
  AtlasZone->Text = IWEdit7.Caption();
  AtlasZone->Side = IWComboBox14.ItemIndex;
  SayClockChange(z, birth);
}

void TformMain::SayClockChange(const TBirthZone& z, const TFormReading& birth) {
  TWebControl* lines[] = {&IWLabel14, &IWLabel16, &IWLabel17};
  for (TWebControl* line : lines) {
    line->Visible = z.NearChange;
    line->SetCaption({});
  }
  if (!z.NearChange) return;
  auto ut = [&](double zone) {
    return UtText(
        BirthMomentUT(birth.BirthYear, birth.BirthMonth, birth.BirthDay, birth.BirthTime, zone));
  };
  const double other = z.Zone == z.Before ? z.After : z.Before;
  const std::string zones = ZoneText(z.Before) + " to " + ZoneText(z.After);
  const std::string change = "Clock change " + zones;
  const std::string used = ZoneText(z.Zone) + " (" + ut(z.Zone) + ")";
  const std::string otherReading = ZoneText(other) + " (" + ut(other) + ")";
  if (!z.HourKnown) {
    IWLabel14.SetCaption("Near a clock change " + zones + " (hour unknown)");
    IWLabel16.SetCaption("Used: the zone at noon, " + used);
    IWLabel17.SetCaption("With " + otherReading);
  } else if (z.Kind == TCivilKind::Skipped) {
    IWLabel14.SetCaption(change + " at " + UtText(z.Moment) + ": a skipped time");
    IWLabel16.SetCaption("Used: the zone before the change, " + used);
    IWLabel17.SetCaption("With " + otherReading);
  } else if (z.Kind == TCivilKind::Repeated) {
    IWLabel14.SetCaption(change + " at " + UtText(z.Moment) + ": a time seen twice");
    IWLabel16.SetCaption("Used: the first, " + used);
    IWLabel17.SetCaption("The second: " + otherReading);
  } else {
    IWLabel14.SetCaption(
        change + " at " + UtText(z.Moment) +
        (z.Zone == z.Before ? ": the birth is before it" : ": the birth is after it"));
    IWLabel16.SetCaption("Used: " + used);
    IWLabel17.SetCaption("With " + otherReading);
  }
}

void TformMain::IWCheckBox1Click() {
  FollowAtlasZone();
  const bool print = IWCheckBox1.Checked;
  for (TWebControl* c : Controls()) {
    if (c->Tag() == 10) {
      c->Visible = !print;
    } else if (c->Tag() == 100) {
      c->Visible = print;
    } else {
      c->Top += print ? -PrintShift : PrintShift;
    }
  }
  // The form's notices come back with the form only when they say something.
  for (TWebControl* notice : {&IWLabel13, &IWLabel14, &IWLabel16, &IWLabel17}) {
    notice->Visible = !print && !notice->Caption().empty();
  }
}

void TformMain::IWButton1Click() {
  Guarded([this] { RunCalculation(); });
}

void TformMain::RunCalculation() {
  const int sizeItem = IWComboBox5.ItemIndex;
  IWButton1.Visible = false;
  IWButton1.Enabled = false;
  IWLabel11.Visible = false;
  IWLabel12.Visible = false;
  // Whatever happens below, the button comes back and every calculation
  // starts from the same picture size; on an error the notices return too.
  struct TRestore {
    TformMain& Page;
    int SizeItem;
    bool Done = false;
    ~TRestore() {
      Page.IWButton1.Visible = true;
      Page.IWButton1.Enabled = true;
      Page.IWComboBox5.ItemIndex = SizeItem;
      if (!Done) {
        Page.IWLabel11.Visible = true;
        Page.IWLabel12.Visible = true;
      }
    }
  } restore{*this, sizeItem};

  const TSettings& settings = *Services_.Settings;
  // The zone is the atlas's for the date on the form, unless the visitor typed one.
  FollowAtlasZone();
  const TFormValues form = ReadFormValues();
  const TLocalDateTime now = Services_.Now();
  // Nothing is computed for an impossible value.
  const TCheckedRequest checked = CheckRequest(form, now);
  TCalendarOutput output;
  output.OutputFolder = settings.OutputFolder;
  output.SiteAddress = settings.SiteAddress;
  output.MakerStamp = settings.MakerStamp;
  output.Month = now.Month;
  output.Day = now.Day;

  auto work = std::make_unique<TCalendarWork>();
  const TCalendarResult result = DrawCalendar(form, now, output, *work);
  KeepCalculation(std::move(work));
  RemovePictureBefore(result.Name);
  LinkFeed(form);
  ShowPicture(result, form, output, checked);
  PlaceResults();
  ShowResults(true);
  IWCheckBox1.Visible = true;
  restore.Done = true;
}

TCalendarResult TformMain::DrawCalendar(const TFormValues& form, const TLocalDateTime& now,
                                        const TCalendarOutput& output, TCalendarWork& work) {
  TCalendarResult result;
  std::optional<TServerMetrics::TBusyWorker> busy;
  if (Services_.Metrics) busy.emplace(*Services_.Metrics);
  const auto started = std::chrono::steady_clock::now();
  try {
    if (Services_.SampleCache != nullptr) {
      result = MakeCalendar(form, now, *Services_.Fonts, output, *Services_.SampleCache, work);
    } else {
      const auto samples = std::make_unique<TSampleTable>();
      result = MakeCalendar(form, now, *Services_.Fonts, output, *samples, work);
    }
  } catch (const TPictureError& e) {
    if (Services_.Metrics) {
      Services_.Metrics->RecordCalculation(std::chrono::steady_clock::now() - started);
      Services_.Metrics->RecordPicture(false);
    }
    std::cerr << "calendar picture not saved: " << e.what() << '\n';
    throw TPageAlert(std::string(PictureNotSavedAlert));
  }
  if (Services_.Metrics) {
    Services_.Metrics->RecordCalculation(std::chrono::steady_clock::now() - started);
    Services_.Metrics->RecordPicture(true);
  }
  return result;
}

void TformMain::KeepCalculation(std::unique_ptr<TCalendarWork> work) {
  // The month's entries in words: the calendar file and the list beside
  // the picture are made of them.
  Listed = ListMonthEvents(work->Events);
  const std::string monthName = MonthCalendarName(work->Events.Reading);
  IWTable1.SetCaption(monthName);
  IWImageFile1.SetAltText(monthName + ": " + std::to_string(Listed.size()) +
                          (Listed.size() == 1 ? " event" : " events") +
                          ", listed in the table of the month's events");
  // What the session keeps of the calculation (see Work): the search's list
  // and the event records have done their part once the month table and
  // the entries hold what is shown.
  work->Events.List = TSingleEventsList{};
  std::vector<TMonthEvent>().swap(work->Events.Events);
  Work = std::move(work);  // the previous month table goes here
  const TFormReading& reading = Work->Events.Reading;
  CalendarYear = static_cast<std::uint16_t>(reading.CalendarYear);
  CalendarMonth = static_cast<std::uint16_t>(reading.CalendarMonth);
  CurrentZone = reading.CurrentZone;
}

void TformMain::RemovePictureBefore(const std::string& name) {
  // The page shows only its newest picture: the one before goes, so a
  // visitor calculating again and again leaves one file behind, not many.
  const TSettings& settings = *Services_.Settings;
  const std::string_view shown = IWImageFile1.Url();
  if (shown.size() > settings.OutputUrl.size() && shown.starts_with(settings.OutputUrl)) {
    const std::string_view before = shown.substr(settings.OutputUrl.size());
    if (before != name && before.find('/') == std::string_view::npos) {
      std::error_code ec;
      std::filesystem::remove(std::filesystem::path(settings.OutputFolder) / before, ec);
    }
  }
}

void TformMain::LinkFeed(const TFormValues& form) {
  // The feed of these values: the form as calculated, without the month;
  // the print-mode name when one was typed.
  IWURL3.SetUrl({});
  IWURL4.SetUrl({});
  if (Services_.FeedKeys == nullptr) return;
  TFormValues values = form;
  if (values.Name == TFormValues{}.Name) values.Name.clear();
  try {
    const TFeedLinks links =
        FeedLinks(Services_.FeedBaseUrl, SealFeedToken(*Services_.FeedKeys, values));
    IWURL3.SetUrl(links.Webcal);
    IWURL4.SetUrl(links.Web);
  } catch (const TFeedTokenError&) {
    // A field too long for an address: no subscription for these values.
  }
}

void TformMain::ShowPicture(const TCalendarResult& result, const TFormValues& form,
                            const TCalendarOutput& output, const TCheckedRequest& checked) {
  IWImageFile1.SetUrl(Services_.Settings->OutputUrl + result.Name);
  // Below the session's own address; the picture's name tells the
  // calculations apart, so a browser never shows the last one's.
  IWImageFile1.SetUrl2x(std::string(Picture2xName) + "?of=" + result.Name);
  PictureOptions = CalendarPictureOptions(form, output, Work->Events.Reading);
  IWImageFile1.Width = result.Width;
  IWImageFile1.Height = result.Height;
  // How odd values were read, between the picture and its list: the field,
  // and what its notice says after naming it.
  TTableRows rows;
  for (const TNotice& n : checked.Notices) {
    const std::string caption(ParameterOf(n.Field).Caption);
    std::string text = n.Text;
    if (text.starts_with(caption + " ")) text.erase(0, caption.size() + 1);
    rows.push_back({caption, text});
  }
  IWTable2.SetRows(std::move(rows));
}

void TformMain::PlaceResults() {
  // The feed's block right below the picture, then the notices and the list.
  int below = IWImageFile1.Top + IWImageFile1.Height + 12;
  if (!IWURL3.Url().empty()) {
    IWLabel18.Left = IWURL3.Left = IWLabel19.Left = 12;
    IWURL4.Left = IWURL3.Left + IWURL3.Width + 12;
    IWLabel18.Top = below;
    IWURL3.Top = IWURL4.Top = below + 18;
    IWLabel19.Top = below + 38;
    IWLabel19.Width = 900;  // one line
    IWLabel19.Height = 18;
    below += 66;
  }
  IWTable2.Top = below;
  IWTable2.Width = std::max(457, std::min(IWImageFile1.Width, 900));
  // The list follows below the notices (rows of about 20 pixels).
  const std::size_t notices = IWTable2.Rows().size();
  const int noticesHeight = notices == 0 ? 0 : 60 + 22 * static_cast<int>(notices);
  IWTable1.Top = IWTable2.Top + noticesHeight;
  IWTable1.Width = std::max(457, std::min(IWImageFile1.Width, 900));
}

void TformMain::ShowResults(bool visible) {
  IWTable2.Visible = visible && !IWTable2.Rows().empty();
  IWImageFile1.Visible = visible;
  IWURL2.Visible = visible;
  IWTable1.Visible = visible;
  const bool feed = visible && !IWURL3.Url().empty();
  for (TWebControl* c : {&IWLabel18, &IWURL3, &IWURL4, &IWLabel19}) c->Visible = feed;
}

void TformMain::IWEdit11Change() {
  FollowAtlasZone();
  const std::string& typed = IWEdit11.Caption();
  if (FoldTownName(typed).size() < 2) {
    IWEdit11.SetHint("Type two letters or more of the town's name, then Enter");
    IWLabel13.SetCaption("Type two letters or more");
    IWLabel13.Visible = true;
    return;
  }
  std::vector<TTownMatch> matches = FindTowns(*Towns, typed, FoundTownsShown);
  // The search walked the atlas; the lists' own selection stands again.
  if (HasSelection(IWComboBox2)) ReleaseTownLines(Towns, IWComboBox2.ItemIndex);
  IWLabel13.Visible = true;
  if (matches.empty()) {
    // The Town list holds the last search's towns only: none now.
    if (!FoundTowns.empty()) {
      ClearList(IWComboBox4);
      FoundTowns.clear();
    }
    IWEdit11.SetHint("No town of the atlas begins with \"" + typed + "\"");
    IWLabel13.SetCaption("No town found");
    return;
  }
  std::vector<std::string> found;
  FoundTowns.clear();
  for (const TTownMatch& m : matches) {
    found.push_back(m.Name + ", " + m.CountryName);
    FoundTowns.push_back({m.Region, m.Country, m.Town});
  }
  IWComboBox4.SetItems(std::move(found));
  IWComboBox4.ItemIndex = -1;
  if (matches.size() == 1) {
    // The one town found is chosen as the visitor would choose it.
    IWEdit11.SetHint("1 town found: " + matches.front().Name + ", " + matches.front().CountryName);
    IWLabel13.SetCaption("Found " + matches.front().Name + ", " + matches.front().CountryName);
    IWComboBox4.ItemIndex = 0;
    IWComboBox4Change();
    return;
  }
  IWEdit11.SetHint(std::to_string(matches.size()) + " towns found: choose one in the Town list");
  IWLabel13.SetCaption(std::to_string(matches.size()) + " towns found: choose one");
}

bool TformMain::Resource(std::string_view rest, TFormResource& out) {
  if (rest == Picture2xName) {
    if (!Work || !IWImageFile1.Visible) return false;
    // Laid out afresh on a copy, so the page's month table keeps its own layout.
    T2DTableMultiFont table = Work->Grid.MonthTable;
    TPictureOptions options = PictureOptions;
    options.Scale = 2;
    const TCalendarPicture picture = DrawCalendarPicture(table, *Services_.Fonts, options);
    const std::vector<std::uint8_t> gif = GifBytes(picture.Bitmap);
    out.ContentType = "image/gif";
    out.Body.assign(gif.begin(), gif.end());
    return true;
  }
  if (rest != "calendar.ics" || !Work || Listed.empty()) return false;
  const std::string name = MonthCalendarName(Work->Events.Reading);
  try {
    out.Body = MonthCalendarIcs(Work->Events.Reading, Listed, UtcNow());
  } catch (const TICalendarError& e) {
    out.Status = 422;
    out.ContentType = "text/plain; charset=utf-8";
    out.Body = std::string("No calendar file for this month: ") + e.what() + "\n";
    return true;
  }
  out.ContentType = "text/calendar; charset=utf-8";
  out.Disposition = "attachment; filename=\"" + CalendarFileName(name) + "\"";
  return true;
}

}  // namespace ormi
