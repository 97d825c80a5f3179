#include "web/page.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "atlas/fields.h"
#include "atlas/find_towns.h"
#include "calendar/picture_file.h"
#include "platform/gif/gif_writer.h"
#include "util/moment.h"
#include "util/short_string.h"
#include "util/texts.h"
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

// Sets what every control of a kind shares: edit fields and lists bold,
// labels blue, all in size 10.
void Place(TWebForm& form, TWebControl& c, std::string name, TControlKind kind, int tag, TPlace p,
           std::string caption = {}) {
  c.Name = std::move(name);
  c.Kind = kind;
  c.Tag = tag;
  c.Left = p.Left;
  c.Top = p.Top;
  c.Width = p.Width;
  c.Height = p.Height;
  c.Caption = std::move(caption);
  c.Font = TWebFont{};
  if (kind == TControlKind::Edit || kind == TControlKind::List) c.Font.Bold = true;
  if (kind == TControlKind::Label) c.Font.Color = wcBlue;
  form.AddControl(c);
}

void SetItems(TWebControl& c, std::vector<std::string> items, int index) {
  c.Items = std::move(items);
  c.ItemIndex = index;
}

void ClearList(TWebControl& c) {
  c.Items.clear();
  c.ItemIndex = -1;
}

bool HasSelection(const TWebControl& c) {
  return c.ItemIndex >= 0 && c.ItemIndex < static_cast<int>(c.Items.size());
}

void WriteCoordinate(double packed, TWebControl& edit, TWebControl& side) {
  const TCoordinateText t = WriteCoordinateText(packed);
  edit.Caption = t.Text.str();
  side.ItemIndex = t.ChoiceIndex;
}

}  // namespace

TformMain::TformMain(const TPageServices& services) : TWebForm(750, 732), Services_(services) {
  Title = "Personal Calendar";
  using K = TControlKind;
  Place(*this, IWLabel9, "IWLabel9", K::Label, 10, {113, 4, 337, 16},
        "---------------- Your Birth Data -----------------------");
  IWLabel9.Font = TWebFont{};
  IWLabel9.Font.Bold = true;
  Place(*this, IWEdit4, "IWEdit4", K::Edit, 10, {13, 24, 61, 23}, "2006");
  Place(*this, IWComboBox1, "IWComboBox1", K::List, 10, {100, 24, 74, 21});
  SetItems(IWComboBox1, MonthItems, 9);
  Place(*this, IWEdit2, "IWEdit2", K::Edit, 10, {187, 25, 38, 23}, "1");
  Place(*this, IWLabel2, "IWLabel2", K::Label, 10, {268, 28, 95, 16}, "Time (HH:MM)");
  Place(*this, IWEdit3, "IWEdit3", K::Edit, 10, {359, 25, 60, 21}, "9:00");
  Place(*this, IWComboBox8, "IWComboBox8", K::List, 10, {423, 25, 63, 21});
  SetItems(IWComboBox8, {"AM", "PM"}, 0);

  Place(*this, IWLabel3, "IWLabel3", K::Label, 10, {10, 64, 48, 16}, "Region");
  Place(*this, IWComboBox2, "IWComboBox2", K::List, 10, {55, 62, 114, 21});
  IWComboBox2.OnEvent = [this] { IWComboBox2Change(); };
  Place(*this, IWLabel4, "IWLabel4", K::Label, 10, {205, 64, 49, 16}, "Country");
  Place(*this, IWComboBox3, "IWComboBox3", K::List, 10, {254, 62, 125, 21});
  IWComboBox3.OnEvent = [this] { IWComboBox3Change(); };
  Place(*this, IWLabel5, "IWLabel5", K::Label, 10, {415, 62, 36, 16}, "Town");
  Place(*this, IWComboBox4, "IWComboBox4", K::List, 10, {452, 61, 121, 21});
  IWComboBox4.OnEvent = [this] { IWComboBox4Change(); };

  Place(*this, IWEdit1, "IWEdit1", K::Edit, 10, {10, 91, 55, 21}, "40.43");
  Place(*this, IWComboBox12, "IWComboBox12", K::List, 10, {76, 91, 41, 21});
  SetItems(IWComboBox12, {"N", "S"}, 0);
  Place(*this, IWLabel6, "IWLabel6", K::Label, 10, {120, 93, 52, 16}, "deg.min");
  Place(*this, IWEdit6, "IWEdit6", K::Edit, 10, {195, 91, 55, 21}, "74.00");
  Place(*this, IWComboBox13, "IWComboBox13", K::List, 10, {261, 91, 42, 21});
  SetItems(IWComboBox13, {"E", "W"}, 1);
  Place(*this, IWLabel1, "IWLabel1", K::Label, 10, {321, 94, 71, 16}, "Time Zone");
  Place(*this, IWEdit7, "IWEdit7", K::Edit, 10, {395, 91, 52, 21}, "5");
  Place(*this, IWComboBox14, "IWComboBox14", K::List, 10, {458, 91, 48, 21});
  SetItems(IWComboBox14, {"E", "W"}, 1);

  Place(*this, IWLabel8, "IWLabel8", K::Label, 10, {16, 133, 221, 16},
        "Time Zone for you current location");
  Place(*this, IWEdit10, "IWEdit10", K::Edit, 10, {239, 131, 58, 21}, "5");
  Place(*this, IWComboBox20, "IWComboBox20", K::List, 10, {300, 131, 48, 21});
  SetItems(IWComboBox20, {"E", "W"}, 1);
  Place(*this, IWButton1, "IWButton1", K::Button, 10, {354, 127, 175, 60}, "Calculate for");
  IWButton1.Font.Bold = true;
  IWButton1.Font.Color = wcRed;
  IWButton1.Hint = "Calculate Chart";
  IWButton1.OnEvent = [this] { IWButton1Click(); };
  Place(*this, IWEdit8, "IWEdit8", K::Edit, 10, {545, 129, 72, 23}, "2006");
  Place(*this, IWComboBox6, "IWComboBox6", K::List, 10, {544, 159, 74, 21});
  SetItems(IWComboBox6, MonthItems, 9);

  Place(*this, IWLabel7, "IWLabel7", K::Label, 10, {109, 164, 60, 16}, "Font Size");
  Place(*this, IWComboBox7, "IWComboBox7", K::List, 0, {197, 161, 150, 21});
  SetItems(IWComboBox7, {"Small font", "Medium font", "Large font"}, 1);
  Place(*this, IWComboBox5, "IWComboBox5", K::List, 0, {245, 159, 83, 25});
  SetItems(IWComboBox5, {"900 x 600", "1200x800", "1500x1000", "1800x1200"}, 0);
  IWComboBox5.Visible = false;
  Place(*this, IWLabel10, "IWLabel10", K::Label, 10, {118, 194, 313, 16},
        "---------------- Phenomena -----------------------");
  IWLabel10.Font = TWebFont{};
  IWLabel10.Font.Bold = true;

  Place(*this, CheckBox1, "CheckBox1", K::CheckBox, 10, {9, 212, 203, 21}, "Natal/Transit Aspects");
  Place(*this, CheckBox2, "CheckBox2", K::CheckBox, 10, {9, 236, 203, 21},
        "Transit/Transit Aspects");
  Place(*this, CheckBox3, "CheckBox3", K::CheckBox, 10, {9, 257, 203, 21}, "Ingress in Sign");
  Place(*this, CheckBox4, "CheckBox4", K::CheckBox, 10, {226, 213, 189, 21}, "Ingress in House");
  Place(*this, CheckBox7, "CheckBox7", K::CheckBox, 10, {226, 234, 152, 21}, "Moon Phases");
  Place(*this, CheckBox6, "CheckBox6", K::CheckBox, 10, {226, 256, 157, 21}, "Void of Course");
  Place(*this, IWCheckBox2, "IWCheckBox2", K::CheckBox, 10, {418, 215, 169, 21}, "Ptolemy aspects");
  Place(*this, IWCheckBox3, "IWCheckBox3", K::CheckBox, 10, {418, 235, 169, 21}, "30,150 degrees");
  Place(*this, IWCheckBox5, "IWCheckBox5", K::CheckBox, 10, {418, 255, 169, 21}, "45,135 degrees");
  Place(*this, IWCheckBox4, "IWCheckBox4", K::CheckBox, 10, {418, 275, 169, 21}, "72,144 degrees");

  Place(*this, IWComboBox11, "IWComboBox11", K::List, 10, {185, 300, 196, 21});
  SetItems(IWComboBox11, {"Geocentric (no parallax)", "Topocentric (parallax)"}, 0);
  Place(*this, IWComboBox9, "IWComboBox9", K::List, 10, {418, 299, 196, 21});
  SetItems(IWComboBox9, {"True position", "Apparent position (abberation)"}, 0);
  Place(*this, IWCheckBox1, "IWCheckBox1", K::CheckBox, 0, {29, 301, 121, 21}, "to Print");
  IWCheckBox1.Visible = false;
  IWCheckBox1.OnEvent = [this] { IWCheckBox1Click(); };
  Place(*this, IWImageFile1, "IWImageFile1", K::Image, 0, {12, 327, 457, 419});
  IWImageFile1.Visible = false;
  IWImageFile1.AltText = "Your calendar for the month";
  Place(*this, IWLabel11, "IWLabel11", K::Label, 0, {67, 344, 455, 24},
        "Click \"Calculate\" button and wait 1-2 minutes");
  Place(*this, IWLabel12, "IWLabel12", K::Label, 0, {20, 382, 526, 24},
        "If it is necessary, increase \"Font Size\" to see details");
  for (TWebControl* notice : {&IWLabel11, &IWLabel12}) {
    notice->Font = TWebFont{"", 14, true, false, wcRed};
  }

  Place(*this, IWEdit5, "IWEdit5", K::Edit, 100, {16, 30, 343, 23}, "Your Name");
  IWEdit5.Font.Color = wcBlack;
  IWEdit5.Visible = false;
  Place(*this, IWRectangle2, "IWRectangle2", K::TextRect, 100, {6, 3, 349, 21},
        Services_.Settings->BrandingText);
  IWRectangle2.Font = TWebFont{"", 10, true, true, wcRed};
  IWRectangle2.VerticalCentre = true;
  IWRectangle2.Visible = false;
  Place(*this, IWURL1, "IWURL1", K::Link, 100, {370, 2, 153, 17}, Services_.Settings->SiteLink);
  IWURL1.Url = Services_.Settings->SiteLink;
  IWURL1.Font = TWebFont{"", 10, true, true, DarkBlue};
  IWURL1.NewWindow = true;
  IWURL1.Visible = false;

  Place(*this, IWEdit11, "IWEdit11", K::Edit, 10, {580, 61, 160, 21});
  IWEdit11.Placeholder = "Find town";
  IWEdit11.Hint = "Type two letters or more of the town's name, then Enter";
  IWEdit11.OnEvent = [this] { IWEdit11Change(); };
  Place(*this, IWURL2, "IWURL2", K::Link, 0, {622, 296, 126, 34}, "Add to your calendar (.ics)");
  IWURL2.Font = TWebFont{"", 9, true, false, DarkBlue};
  IWURL2.Url = "calendar.ics";  // below the session's own address
  IWURL2.Download = true;
  IWURL2.Visible = false;
  Place(*this, IWTable1, "IWTable1", K::Table, 0, {12, 0, 457, 0});
  IWTable1.Columns = {"Day", "Time", "Event"};
  // The list's texts are made from the entries when the page is drawn, so
  // a session holds the entries only.
  IWTable1.RowsOf = [this] {
    std::vector<std::vector<std::string>> rows;
    if (!Work) return rows;
    for (TReadableLine& line : MonthReadableLines(Work->Events.Reading, Listed)) {
      rows.push_back({std::move(line.DayText), std::move(line.Time), std::move(line.Description)});
    }
    return rows;
  };
  IWTable1.Visible = false;
  DescribeControls();

  Create();
}

void TformMain::DescribeControls() {
  // The nearest reds to the layout's pure red that read at 4.5:1 on the
  // button's face (#EFEFEF) and on white.
  IWButton1.Font.Color = 0xDC0000;
  IWRectangle2.Font.Color = 0xEE0000;
  // Every field and list is named by its caption on the page, or, where
  // the layout gives it none, by a caption of its own.
  const std::pair<TWebControl*, TWebControl*> captions[] = {
      {&IWLabel2, &IWEdit3},     {&IWLabel3, &IWComboBox2}, {&IWLabel4, &IWComboBox3},
      {&IWLabel5, &IWComboBox4}, {&IWLabel1, &IWEdit7},     {&IWLabel8, &IWEdit10},
      {&IWLabel7, &IWComboBox7},
  };
  for (auto [label, control] : captions) label->LabelFor = control->Name;
  const std::pair<TWebControl*, const char*> names[] = {
      {&IWEdit4, "Birth year"},
      {&IWComboBox1, "Birth month"},
      {&IWEdit2, "Birth day"},
      {&IWComboBox8, "Birth time AM or PM"},
      {&IWEdit11, "Find town"},
      {&IWEdit1, "Birth latitude (deg.min)"},
      {&IWComboBox12, "Latitude N or S"},
      {&IWEdit6, "Birth longitude (deg.min)"},
      {&IWComboBox13, "Longitude E or W"},
      {&IWComboBox14, "Time Zone E or W"},
      {&IWComboBox20, "Current location's zone E or W"},
      {&IWEdit8, "Calendar year"},
      {&IWComboBox6, "Calendar month"},
      {&IWComboBox5, "Picture size"},
      {&IWComboBox11, "Geocentric or topocentric"},
      {&IWComboBox9, "True or apparent position"},
      {&IWEdit5, "Your name"},
  };
  for (auto [control, name] : names) control->AccessibleName = name;
  IWLabel11.Role = "status";
  IWLabel12.Role = "status";
  // The name line prints once the visitor has put a name in it.
  IWEdit5.Printed = true;
  IWEdit5.UnprintedText = IWEdit5.Caption;
  IWImageFile1.FullSizeText = "Open the picture at full size";
  // A new page's zone for the current location follows the browser's clock.
  IWEdit10.Data = {{"zone-side", IWComboBox20.Name}};
  // The page's order is its reading order (and so the order of the Tab
  // key): the print lines at the top, the town search beside the Town
  // list, the calendar file's link after the lists of its row.
  MoveControl(IWURL1, nullptr);
  MoveControl(IWRectangle2, nullptr);
  MoveControl(IWEdit5, &IWURL1);
  MoveControl(IWEdit11, &IWComboBox4);
  MoveControl(IWURL2, &IWCheckBox1);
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
  Towns = std::make_unique<T_Towns>(DataFolder);
  Towns->ReadRegionIndex();
  for (const TRegions& region : Towns->Regions()) IWComboBox2.Items.push_back(region.Name.str());
  // 4. Picture names come from the operating system's random source, so
  // there is no generator to seed. 5., 6. No month table and no events
  // before the first calculation.
  Work.reset();
}

TformMain::~TformMain() {
  Towns.reset();
  Work.reset();  // the month table and the charts
}

TFormValues TformMain::ReadFormValues() const {
  TFormValues v;
  v.BirthYear = IWEdit4.Caption;
  v.BirthMonth = IWComboBox1.ItemIndex;
  v.BirthDay = IWEdit2.Caption;
  v.BirthTime = IWEdit3.Caption;
  v.BirthAmPm = IWComboBox8.ItemIndex;
  v.Latitude = IWEdit1.Caption;
  v.LatitudeSide = IWComboBox12.ItemIndex;
  v.Longitude = IWEdit6.Caption;
  v.LongitudeSide = IWComboBox13.ItemIndex;
  v.Zone = IWEdit7.Caption;
  v.ZoneSide = IWComboBox14.ItemIndex;
  v.CurrentZone = IWEdit10.Caption;
  v.CurrentZoneSide = IWComboBox20.ItemIndex;
  v.CalendarYear = IWEdit8.Caption;
  v.CalendarMonth = IWComboBox6.ItemIndex;
  v.FontSize = IWComboBox7.ItemIndex;
  v.PictureSize = IWComboBox5.ItemIndex;
  v.NatalTransit = CheckBox1.Checked;
  v.TransitTransit = CheckBox2.Checked;
  v.SignIngress = CheckBox3.Checked;
  v.HouseIngress = CheckBox4.Checked;
  v.MoonPhases = CheckBox7.Checked;
  v.VoidOfCourse = CheckBox6.Checked;
  v.Ptolemy = IWCheckBox2.Checked;
  v.Aspects30150 = IWCheckBox3.Checked;
  v.Aspects45135 = IWCheckBox5.Checked;
  v.Aspects72144 = IWCheckBox4.Checked;
  v.Topocentric = IWComboBox11.ItemIndex;
  v.Apparent = IWComboBox9.ItemIndex;
  v.Name = IWEdit5.Caption;
  return v;
}

void TformMain::WriteFormValues(const TFormValues& v) {
  IWEdit4.Caption = v.BirthYear;
  IWComboBox1.ItemIndex = v.BirthMonth;
  IWEdit2.Caption = v.BirthDay;
  IWEdit3.Caption = v.BirthTime;
  IWComboBox8.ItemIndex = v.BirthAmPm;
  IWEdit1.Caption = v.Latitude;
  IWComboBox12.ItemIndex = v.LatitudeSide;
  IWEdit6.Caption = v.Longitude;
  IWComboBox13.ItemIndex = v.LongitudeSide;
  IWEdit7.Caption = v.Zone;
  IWComboBox14.ItemIndex = v.ZoneSide;
  IWEdit10.Caption = v.CurrentZone;
  IWComboBox20.ItemIndex = v.CurrentZoneSide;
  IWEdit8.Caption = v.CalendarYear;
  IWComboBox6.ItemIndex = v.CalendarMonth;
  IWComboBox7.ItemIndex = v.FontSize;
  IWComboBox5.ItemIndex = v.PictureSize;
  CheckBox1.Checked = v.NatalTransit;
  CheckBox2.Checked = v.TransitTransit;
  CheckBox3.Checked = v.SignIngress;
  CheckBox4.Checked = v.HouseIngress;
  CheckBox7.Checked = v.MoonPhases;
  CheckBox6.Checked = v.VoidOfCourse;
  IWCheckBox2.Checked = v.Ptolemy;
  IWCheckBox3.Checked = v.Aspects30150;
  IWCheckBox5.Checked = v.Aspects45135;
  IWCheckBox4.Checked = v.Aspects72144;
  IWComboBox11.ItemIndex = v.Topocentric;
  IWComboBox9.ItemIndex = v.Apparent;
  IWEdit5.Caption = v.Name;
}

void TformMain::IWComboBox2Change() {
  ShowResults(false);
  if (!HasSelection(IWComboBox2)) return;
  FoundTowns.clear();
  ClearList(IWComboBox3);
  ClearList(IWComboBox4);
  Towns->SelectRegion(IWComboBox2.ItemIndex);
  for (const TCountryItem& country : Towns->Countries()) {
    IWComboBox3.Items.push_back(ShortenText(ShortString(country.Name), 18).str());
  }
}

void TformMain::IWComboBox3Change() {
  ShowResults(false);
  if (!HasSelection(IWComboBox3)) return;
  FoundTowns.clear();
  ClearList(IWComboBox4);
  Towns->SelectCountry(IWComboBox3.ItemIndex);
  for (std::string_view line : Towns->Towns()) {
    const ShortString shown = Cp866ToCp1251(ShortString(line));
    IWComboBox4.Items.push_back(ShortenText(ShortString(NthField(shown.view(), '@', 1)), 24).str());
  }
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
  const auto& towns = Towns->Towns();
  if (static_cast<std::size_t>(IWComboBox4.ItemIndex) >= towns.size()) return;
  const TTownPlace place = Towns->TownPlace(towns[IWComboBox4.ItemIndex], m);
  if (!place.Found) return;
  WriteCoordinate(place.Latitude, IWEdit1, IWComboBox12);
  WriteCoordinate(place.Longitude, IWEdit6, IWComboBox13);
  if (place.Zone != NoValue) {
    WriteCoordinate(place.Zone, IWEdit7, IWComboBox14);
  } else {
    // No zone in the atlas for that date: an empty field asks the visitor
    // for one rather than showing a guess.
    IWEdit7.Caption.clear();
  }
}

void TformMain::IWCheckBox1Click() {
  const bool print = IWCheckBox1.Checked;
  for (TWebControl* c : Controls()) {
    if (c->Tag == 10) {
      c->Visible = !print;
    } else if (c->Tag == 100) {
      c->Visible = print;
    } else {
      c->Top += print ? -PrintShift : PrintShift;
    }
  }
}

void TformMain::IWButton1Click() {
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
  const TFormValues form = ReadFormValues();
  const TLocalDateTime now = Services_.Now();
  TCalendarOutput output;
  output.OutputFolder = settings.OutputFolder;
  output.SiteAddress = settings.SiteAddress;
  output.MakerStamp = settings.MakerStamp;
  output.Month = now.Month;
  output.Day = now.Day;

  auto work = std::make_unique<TCalendarWork>();
  TCalendarResult result;
  std::optional<TServerMetrics::TBusyWorker> busy;
  if (Services_.Metrics) busy.emplace(*Services_.Metrics);
  const auto started = std::chrono::steady_clock::now();
  try {
    if (Services_.SampleCache != nullptr) {
      result = MakeCalendar(form, now, *Services_.Fonts, output, *Services_.SampleCache, *work);
    } else {
      const auto samples = std::make_unique<TSampleTable>();
      result = MakeCalendar(form, now, *Services_.Fonts, output, *samples, *work);
    }
  } catch (const TPictureError& e) {
    if (Services_.Metrics) {
      Services_.Metrics->RecordCalculation(std::chrono::steady_clock::now() - started);
      Services_.Metrics->RecordPicture(false);
    }
    std::cerr << "calendar picture not saved: " << e.what() << '\n';
    throw std::runtime_error(std::string(PictureNotSavedAlert));
  }
  if (Services_.Metrics) {
    Services_.Metrics->RecordCalculation(std::chrono::steady_clock::now() - started);
    Services_.Metrics->RecordPicture(true);
  }
  // The month's entries in words: the calendar file and the list beside
  // the picture are made of them.
  Listed = ListMonthEvents(work->Events);
  const std::string monthName = MonthCalendarName(work->Events.Reading);
  IWTable1.Caption = monthName;
  IWImageFile1.AltText = monthName + ": " + std::to_string(Listed.size()) +
                         (Listed.size() == 1 ? " event" : " events") +
                         ", listed in the table of the month's events";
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

  IWImageFile1.Url = settings.OutputUrl + result.Name;
  // Below the session's own address; the picture's name tells the
  // calculations apart, so a browser never shows the last one's.
  IWImageFile1.Url2x = std::string(Picture2xName) + "?of=" + result.Name;
  PictureOptions = CalendarPictureOptions(form, output, Work->Events.Reading);
  IWImageFile1.Width = result.Width;
  IWImageFile1.Height = result.Height;
  IWTable1.Top = IWImageFile1.Top + IWImageFile1.Height + 12;
  IWTable1.Width = std::max(457, std::min(IWImageFile1.Width, 900));
  ShowResults(true);
  IWCheckBox1.Visible = true;
  restore.Done = true;
}

void TformMain::ShowResults(bool visible) {
  IWImageFile1.Visible = visible;
  IWURL2.Visible = visible;
  IWTable1.Visible = visible;
}

void TformMain::IWEdit11Change() {
  const std::string& typed = IWEdit11.Caption;
  if (FoldTownName(typed).size() < 2) {
    IWEdit11.Hint = "Type two letters or more of the town's name, then Enter";
    return;
  }
  std::vector<TTownMatch> matches = FindTowns(*Towns, typed, FoundTownsShown);
  // The search walked the atlas; the lists' own selection stands again.
  if (HasSelection(IWComboBox2)) {
    Towns->SelectRegion(IWComboBox2.ItemIndex);
    if (HasSelection(IWComboBox3)) Towns->SelectCountry(IWComboBox3.ItemIndex);
  }
  if (matches.empty()) {
    IWEdit11.Hint = "No town of the atlas begins with \"" + typed + "\"";
    return;
  }
  ClearList(IWComboBox4);
  FoundTowns.clear();
  for (const TTownMatch& m : matches) {
    IWComboBox4.Items.push_back(m.Name + ", " + m.CountryName);
    FoundTowns.push_back({m.Region, m.Country, m.Town});
  }
  IWEdit11.Hint = std::to_string(matches.size()) + (matches.size() == 1 ? " town" : " towns") +
                  " found: choose one in the Town list";
}

bool TformMain::Resource(std::string_view rest, TFormResource& out) {
  if (rest == Picture2xName) {
    if (!Work || !IWImageFile1.Visible) return false;
    // Laid out afresh on a copy, so the page's month table keeps its own layout.
    T2DTableMultiFont table = Work->Grid.MonthTable;
    TPictureOptions options = PictureOptions;
    options.Scale = 2;
    const TCalendarPicture picture = DrawCalendarPicture(table, *Services_.Fonts, options);
    const std::vector<std::uint8_t> gif =
        EncodeGif({picture.Bitmap.Pixels(), picture.Bitmap.Width(), picture.Bitmap.Height()});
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
  std::string file;
  for (char c : name) file += c == ' ' ? '_' : c;
  out.Disposition = "attachment; filename=\"" + file + ".ics\"";
  return true;
}

}  // namespace ormi
