/*
 * Exercises a visitor's page the way a browser session does: a test sets control values, runs a
 * handler, then reads the controls and the kept calculation back. The fixture supplies a small
 * atlas, an output folder, a fixed clock and a sample cache, and hands them to each page through
 * one services structure. A page keeps a reference to that structure, so the services, and
 * whatever they point to, have to outlive the page. Several tests run two or more pages over the
 * same cache or layout and check that values stay with their own page while the shared parts are
 * really shared.
 */
#include "web/page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "atlas/test_fixture.h"
#include "month/request.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/feed_token.h"
#include "web/settings.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

// The function's static is loaded on the first call and then serves the whole process, so the
// tests do not load the fonts again for each page.
const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

// Owns everything the services point to, so pages made as locals of a test body are gone before
// the members they refer to. Tests change Settings_, Services_ or Now_ before calling NewPage.
class PageFixture : public ::testing::Test {
 protected:
  // The counter gives each test of the process its own atlas folder name, so one test's files
  // cannot be taken for another's.
  PageFixture() : Atlas_("page-" + std::to_string(counter_++)) {
    // The process number keeps test processes running side by side out of each other's pictures.
    // Tests within one process use the same path in turn, which works because the destructor
    // clears it.
    Output_ = fs::temp_directory_path() / ("page-test-out-" + std::to_string(::getpid()));
    fs::create_directories(Output_);
    Settings_.DataFolder = Atlas_.Folder();
    Settings_.OutputFolder = Output_.string();
    Settings_.OutputUrl = "/pictures/";
    Settings_.BrandingText = "Branding";
    Settings_.SiteLink = "https://calendar.example/";
    Services_.Settings = &Settings_;
    Services_.Fonts = &Fonts();
    Services_.SampleCache = &Samples_;
    Services_.Atlas = &AtlasCache_;
    // The clock reads Now_ at each call instead of copying it here, so a test can change the time
    // after the fixture is built and the next page sees it.
    Services_.Now = [this] { return Now_; };
  }
  ~PageFixture() override {
    // The error code overload reports a failure without throwing, which matters in a destructor.
    // It also copes with a folder that the test has already removed or replaced.
    std::error_code ec;
    fs::remove_all(Output_, ec);
  }
  std::unique_ptr<TformMain> NewPage() { return std::make_unique<TformMain>(Services_); }
  // Does what a visitor's pick does: the index is stored first, because the handler run next reads
  // the choice from the control.
  static void Choose(TformMain& page, TWebControl& list, int index) {
    list.ItemIndex = index;
    page.RunHandler(list);
  }

  static inline int counter_ = 0;
  testing::TFixtureFolder Atlas_;
  TAtlasCache AtlasCache_;
  fs::path Output_;
  TSettings Settings_;
  TMonthSampleCache Samples_{std::size_t(16) << 20};
  TPageServices Services_;
  // 5 March 2026, 14:07. The expected "Mar 2026" titles, calendar month 3 and default birth fields
  // in the tests below all come from this value.
  TLocalDateTime Now_{2026, 3, 5, 14, 7};
};

TEST_F(PageFixture, NewPageShowsTheServersDateAndTwelveHourTime) {
  // The cases sit on the edges of the twelve-hour clock: 0:30 is 12:30 with index 0 (AM), 12:15
  // stays 12:15 but with index 1 (PM), and 14:07 becomes 2:07 PM. Minutes keep two digits, as in
  // 9:05.
  struct TCase {
    int Hour, Minute;
    const char* Time;
    int AmPm;
  } cases[] = {{14, 7, "2:07", 1}, {0, 30, "12:30", 0}, {12, 15, "12:15", 1}, {9, 5, "9:05", 0}};
  for (const TCase& c : cases) {
    Now_ = {2026, 3, 5, c.Hour, c.Minute};
    auto page = NewPage();
    EXPECT_EQ(page->IWEdit4.Caption(), "2026");
    EXPECT_EQ(page->IWEdit8.Caption(), "2026");
    EXPECT_EQ(page->IWComboBox1.SelectedText(), "Mar");
    EXPECT_EQ(page->IWComboBox6.SelectedText(), "Mar");
    EXPECT_EQ(page->IWEdit2.Caption(), "5");
    EXPECT_EQ(page->IWEdit3.Caption(), c.Time);
    EXPECT_EQ(page->IWComboBox8.ItemIndex, c.AmPm);
  }
}

// The expected number of controls adds up as 50 of the form, 1 eclipses box, 3 for town search,
// file link and list, 5 for the notices (four labels and a table) and 4 of the feed: 63. A control
// added to the page changes this sum.
TEST_F(PageFixture, StoredDefaultsAndStateBeforeAnyCalculation) {
  auto page = NewPage();
  EXPECT_EQ(page->IWEdit1.Caption(), "40.43");
  EXPECT_EQ(page->IWComboBox13.SelectedText(), "W");
  EXPECT_EQ(page->IWEdit10.Caption(), "5");
  EXPECT_EQ(page->IWComboBox7.SelectedText(), "Medium font");
  EXPECT_FALSE(page->IWImageFile1.Visible);
  EXPECT_FALSE(page->IWCheckBox1.Visible);
  EXPECT_FALSE(page->IWComboBox5.Visible);
  EXPECT_TRUE(page->IWLabel11.Visible);
  EXPECT_TRUE(page->IWLabel12.Visible);
  EXPECT_EQ(page->IWLabel11.Caption(), "Click \"Calculate\" button and wait 1-2 minutes");
  EXPECT_EQ(page->Work, nullptr);                   // no month table yet
  EXPECT_EQ(page->IWComboBox2.Items().size(), 3u);  // the fixture's regions
  // The form's 50, the eclipses box, the town search, file link and list,
  // the notices, and the four of the feed.
  EXPECT_EQ(page->Controls().size(), 63u);
  EXPECT_TRUE(page->IWCheckBox6.Checked);
}

TEST_F(PageFixture, PrintModeShowsThePrintLinesAndMovesTheRest) {
  auto page = NewPage();
  std::map<std::string, int> tops;
  // The positions before any click are kept by control name, to be compared after the mode has
  // been switched on and off.
  for (const TWebControl* c : page->Controls()) tops[c->Name()] = c->Top;
  // The second round shows that the shift does not add up: a control that came back to a wrong
  // place would fail the same absolute positions the next time.
  for (int round = 0; round < 2; ++round) {
    page->IWCheckBox1.Checked = true;
    page->IWCheckBox1Click();
    EXPECT_EQ(page->IWImageFile1.Top, 87);
    EXPECT_EQ(page->IWCheckBox1.Top, 61);
    // This list stays visible in both modes and moves up by PrintShift, from 161 to -79.
    EXPECT_EQ(page->IWComboBox7.Top, 161 - 240);
    EXPECT_TRUE(page->IWEdit5.Visible);
    EXPECT_TRUE(page->IWRectangle2.Visible);
    EXPECT_TRUE(page->IWURL1.Visible);
    EXPECT_FALSE(page->IWButton1.Visible);
    EXPECT_EQ(page->IWEdit4.Top, 24);  // tag 10: hidden, not moved
    page->IWCheckBox1.Checked = false;
    page->IWCheckBox1Click();
    EXPECT_FALSE(page->IWEdit5.Visible);
    EXPECT_TRUE(page->IWButton1.Visible);
  }
  for (const TWebControl* c : page->Controls()) EXPECT_EQ(c->Top, tops[c->Name()]) << c->Name();
}

TEST_F(PageFixture, AtlasListsCascadeAndFillThePlace) {
  auto page = NewPage();
  Choose(*page, page->IWComboBox2, 0);  // Asia
  EXPECT_EQ(page->IWComboBox3.Items(), (std::vector<std::string>{"Japan", "Mongolia", "Nowhere"}));
  // Filling a list chooses nothing in it: -1 means no choice, so the visitor has to pick a country
  // before any towns appear.
  EXPECT_EQ(page->IWComboBox3.ItemIndex, -1);
  Choose(*page, page->IWComboBox3, 0);
  ASSERT_GE(page->IWComboBox4.Items().size(), 2u);
  EXPECT_EQ(page->IWComboBox4.Items()[0], "Tokyo 9E00 35N41 139E45");
  EXPECT_EQ(page->IWComboBox4.ItemIndex, -1);
  Choose(*page, page->IWComboBox4, 0);
  // Places are written in packed form, with the minutes as the first two decimals: 35N41 becomes
  // 35.4100 and not 35.6833. The side goes to the list beside the field.
  EXPECT_EQ(page->IWEdit1.Caption(), "35.4100");
  EXPECT_EQ(page->IWComboBox12.SelectedText(), "N");
  EXPECT_EQ(page->IWEdit6.Caption(), "139.4500");
  EXPECT_EQ(page->IWComboBox13.SelectedText(), "E");
  EXPECT_EQ(page->IWEdit7.Caption(), "9.0000");
  EXPECT_EQ(page->IWComboBox14.SelectedText(), "E");

  // Another region empties both lower lists; a long country name is cut.
  Choose(*page, page->IWComboBox2, 1);  // Europe
  // The name is cut to 16 characters and two dots are added, 18 in all.
  EXPECT_EQ(page->IWComboBox3.Items()[0], "Kingdom of Atlan..");
  EXPECT_TRUE(page->IWComboBox4.Items().empty());
  EXPECT_EQ(page->IWComboBox4.ItemIndex, -1);
}

TEST_F(PageFixture, TownZoneIsTheOneOfTheEnteredBirthDate) {
  auto page = NewPage();
  Choose(*page, page->IWComboBox2, 1);
  Choose(*page, page->IWComboBox3, 0);  // Atlantis: 0W25 until 1911, then 0E00
  struct TCase {
    const char* Year;
    const char* Zone;
    const char* Side;
  } cases[] = {{"1900", "0.2500", "W"}, {"1950", "0.0000", "W"}, {"abc", "0.0000", "W"}};
  for (const TCase& c : cases) {
    // The year has to be on the form before the town is picked, since the town's handler looks the
    // zone up for the birth date it finds there. A year that is no number ends with the same zone
    // as 1950, and a zero zone shows as W.
    page->IWEdit4.SetCaption(c.Year);
    Choose(*page, page->IWComboBox4, 0);
    EXPECT_EQ(page->IWEdit7.Caption(), c.Zone) << c.Year;
    EXPECT_EQ(page->IWComboBox14.SelectedText(), c.Side) << c.Year;
    EXPECT_EQ(page->IWEdit1.Caption(), "48.5100");
    EXPECT_EQ(page->IWComboBox13.SelectedText(), "W");
  }
  // A town line without readable coordinates changes nothing.
  page->IWEdit1.SetCaption("kept");
  Choose(*page, page->IWComboBox4, 1);
  EXPECT_EQ(page->IWEdit1.Caption(), "kept");
}

TEST_F(PageFixture, CalculateShowsThePictureAndRestoresTheButton) {
  auto page = NewPage();
  // A year other than the clock's 2026 proves that the reading came from the form and not from the
  // page's defaults.
  page->IWEdit4.SetCaption("2006");
  page->IWComboBox5.ItemIndex = 0;
  page->IWButton1Click();
  ASSERT_NE(page->Work, nullptr);
  EXPECT_EQ(page->Work->Events.Reading.BirthYear, 2006);
  EXPECT_TRUE(page->IWImageFile1.Visible);
  EXPECT_TRUE(page->IWCheckBox1.Visible);
  EXPECT_TRUE(page->IWButton1.Visible);
  EXPECT_TRUE(page->IWButton1.Enabled);
  EXPECT_FALSE(page->IWLabel11.Visible);
  EXPECT_FALSE(page->IWLabel12.Visible);
  EXPECT_EQ(page->IWComboBox5.ItemIndex, 0);
  EXPECT_EQ(page->CalendarYear, 2026);
  EXPECT_EQ(page->CalendarMonth, 3);
  // The zone field holds 5 without a sign and its side comes from the list beside it. East counts
  // as positive, so 5 W is -5.
  EXPECT_DOUBLE_EQ(page->CurrentZone, -5.0);
  const std::string& url = page->IWImageFile1.Url();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with the prefix. The same test is used further down.
  ASSERT_EQ(url.rfind("/pictures/3_5_dez_ivizuv_", 0), 0u) << url;
  // "/pictures/" has 10 characters, so what is left is the file's name in the output folder.
  const fs::path file = Output_ / url.substr(10);
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  char header[10];
  in.read(header, 10);
  EXPECT_EQ(std::string(header, 3), "GIF");
  // A GIF stores its width in bytes 6 and 7 and its height in bytes 8 and 9, low byte first: 0x20
  // 0x03 is 32 + 3 * 256 = 800. The casts are needed because a plain char may be signed, and a
  // byte of 0x80 or more would then make the result negative.
  const int width = static_cast<unsigned char>(header[6]) | static_cast<unsigned char>(header[7])
                                                                << 8;
  const int height = static_cast<unsigned char>(header[8]) | static_cast<unsigned char>(header[9])
                                                                 << 8;
  EXPECT_EQ(page->IWImageFile1.Width, width);
  EXPECT_EQ(page->IWImageFile1.Height, height);
  EXPECT_EQ(page->Work->Events.BirthChart.Year, 2006);
  // The session keeps the month table and the charts, not the search's
  // working storage.
  EXPECT_GT(page->Work->Grid.LastDay, 27);
  EXPECT_EQ(page->Work->Events.List.GetCount(), 0);
  EXPECT_TRUE(page->Work->Events.Events.empty());
  // Calculating again replaces the picture: the earlier file is removed.
  in.close();
  // The stream was closed first so that the test itself does not hold the file open while the page
  // removes it.
  page->IWButton1Click();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(Output_ / page->IWImageFile1.Url().substr(10)));
}

TEST_F(PageFixture, UnwritablePictureIsAnAlertWithoutPathAndTheButtonComesBack) {
  auto page = NewPage();
  // With a plain file in the folder's place no picture can be created below that path, whatever
  // rights the test runs with.
  fs::remove_all(Output_);
  { std::ofstream(Output_) << "a plain file where the folder was"; }
  try {
    page->IWButton1Click();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // The whole text is compared, so a detail added to the alert, such as a system error, would
    // fail here as well as a path.
    EXPECT_EQ(std::string(e.what()), PictureNotSavedAlert);
    EXPECT_EQ(std::string(e.what()).find(Output_.string()), std::string::npos);
  }
  EXPECT_TRUE(page->IWButton1.Visible);
  EXPECT_TRUE(page->IWButton1.Enabled);
  EXPECT_TRUE(page->IWLabel11.Visible);
  EXPECT_TRUE(page->IWLabel12.Visible);
  EXPECT_FALSE(page->IWImageFile1.Visible);
  fs::remove(Output_);
}

// Every line of the month table of a page's last calculation: the event
// lines with their local times, the day numbers and phases.
std::vector<std::string> EventLines(const TformMain& page) {
  // The page must have calculated before, since Work is null until then. The cells are read column
  // by column in a fixed order, so two results are equal only when the same lines stand in the
  // same sequence.
  std::vector<std::string> lines;
  const T2DTableMultiFont& table = page.Work->Grid.MonthTable;
  for (int col = 0; col < table.ColCount(); ++col)
    for (int row = 0; row < table.RowCount(); ++row)
      for (const std::string& line : table.Cells(col, row)) lines.push_back(line);
  return lines;
}

TEST_F(PageFixture, TwoVisitorsCalculatingAtOnceGetTheirOwnCalendars) {
  // One layout for both, as the server's pages share theirs.
  const TPageLayout layout(Settings_);
  // Set before the pages are made. The layout is declared ahead of them, so it is destroyed after
  // both.
  Services_.Layout = &layout;
  auto a = NewPage();
  auto b = NewPage();
  a->IWEdit4.SetCaption("1962");
  a->IWEdit1.SetCaption("70.30");  // above 67: equal houses for this visitor only
  b->IWEdit4.SetCaption("1990");
  b->IWComboBox11.ItemIndex = 1;  // topocentric for this one
  a->IWButton1Click();
  b->IWButton1Click();
  // The results of the two calculations run one after the other are the measure for the threaded
  // rounds.
  const auto aAlone = EventLines(*a);
  const auto bAlone = EventLines(*b);
  // If both calendars were equal, a mix-up between the threads could not be noticed, so the test
  // stops here.
  ASSERT_NE(aAlone, bAlone);
  for (int round = 0; round < 3; ++round) {
    // Each thread touches only its own page, and what the two have in common is the services, with
    // the layout, atlas and sample cache. Rendering belongs to the round because it reads the
    // shared descriptions while the other page may be calculating.
    std::thread ta([&] {
      a->IWButton1Click();
      EXPECT_FALSE(RenderFormPage(*a, TPageContext{}).empty());
    });
    std::thread tb([&] {
      b->IWButton1Click();
      EXPECT_FALSE(RenderFormPage(*b, TPageContext{}).empty());
    });
    // Both threads must have ended before the pages are read, as nothing else orders the reads
    // after the threads' writes.
    ta.join();
    tb.join();
    EXPECT_EQ(EventLines(*a), aAlone);
    EXPECT_EQ(EventLines(*b), bAlone);
  }
  EXPECT_EQ(a->Work->Events.Reading.HouseSystem, 5);
  EXPECT_EQ(b->Work->Events.Reading.HouseSystem, 1);
}

TEST_F(PageFixture, VisitorsOfOneMonthAndZoneShareTheSamplesAndGetTheEventsOfTheirOwn) {
  auto a = NewPage();
  auto b = NewPage();
  auto c = NewPage();
  b->IWEdit4.SetCaption("1975");  // another birth, the same month, zone and options
  c->IWEdit10.SetCaption("3");    // another current zone
  for (TformMain* page : {a.get(), b.get(), c.get()}) page->IWButton1Click();
  // The pages calculate in turn: a finds an empty cache and misses, b needs the same month and
  // zone and hits, c has another zone and misses. That makes 2 misses and 1 hit.
  const TMonthSampleCache::TStats stats = Samples_.Stats();
  EXPECT_EQ(stats.Misses, 2u);
  EXPECT_EQ(stats.Hits, 1u);
  // The shared samples give every visitor the calculation a page of its own gives.
  TPageServices alone = Services_;
  alone.SampleCache = nullptr;
  for (TformMain* page : {a.get(), b.get(), c.get()}) {
    TformMain own(alone);
    // Carries the visitor's inputs over, so the two calculations differ only in where their
    // samples come from.
    own.WriteFormValues(page->ReadFormValues());
    own.IWButton1Click();
    EXPECT_EQ(EventLines(own), EventLines(*page));
  }
  // Pages a and b used the same samples, yet their births differ, so the events must differ too.
  EXPECT_NE(EventLines(*a), EventLines(*b));
}

TEST_F(PageFixture, YearsOutsideTheSupportedRangeAreAnAlertAndThePageStaysUsable) {
  auto page = NewPage();
  struct TCase {
    TWebControl* Edit;
    const char* Text;
    const char* Named;
  } cases[] = {{&page->IWEdit4, "1000000", "birth"}, {&page->IWEdit8, "99999999", "calendar"}};
  for (const TCase& c : cases) {
    // The good year is put back at the end of each round. Otherwise the second case would still
    // carry the bad birth year and could raise the alert for the wrong field.
    const std::string kept = c.Edit->Caption();
    c.Edit->SetCaption(c.Text);
    try {
      page->IWButton1Click();
      ADD_FAILURE() << "no alert for " << c.Text;
    } catch (const std::exception& e) {
      const std::string alert = e.what();
      EXPECT_NE(alert.find(c.Named), std::string::npos) << alert;
      EXPECT_NE(alert.find("-1500 to 3500"), std::string::npos) << alert;
    }
    EXPECT_TRUE(page->IWButton1.Visible);
    EXPECT_TRUE(page->IWButton1.Enabled);
    EXPECT_TRUE(page->IWLabel11.Visible);
    EXPECT_FALSE(page->IWImageFile1.Visible);
    c.Edit->SetCaption(kept);
  }
  page->IWButton1Click();  // the same page calculates again
  EXPECT_TRUE(page->IWImageFile1.Visible);
}

TEST_F(PageFixture, TownFoundByNameFillsThePlaceAsTheListsDo) {
  auto page = NewPage();
  page->IWEdit11.SetCaption("t");
  page->IWEdit11Change();
  EXPECT_TRUE(page->IWComboBox4.Items().empty());  // one letter is not enough
  // The two escaped bytes are one letter in UTF-8. A hex escape runs on as long as hex digits
  // follow; it ends here because K is none, while a letter from A to F would be taken into it.
  page->IWEdit11.SetCaption("T\xC3\xB3K");         // "Tók": marks and case folded
  page->IWEdit11Change();
  // The one town found is chosen at once.
  EXPECT_EQ(page->IWLabel13.Caption(), "Found Tokyo, Japan");
  EXPECT_EQ(page->IWComboBox2.SelectedText(), "Asia");
  EXPECT_EQ(page->IWComboBox3.SelectedText(), "Japan");
  EXPECT_EQ(page->IWComboBox4.Items()[page->IWComboBox4.ItemIndex], "Tokyo 9E00 35N41 139E45");
  EXPECT_EQ(page->IWEdit1.Caption(), "35.4100");
  EXPECT_EQ(page->IWEdit6.Caption(), "139.4500");
  EXPECT_EQ(page->IWEdit7.Caption(), "9.0000");
  EXPECT_TRUE(page->FoundTowns.empty());  // the Town list is the country's again
  page->IWEdit11.SetCaption("zz");
  page->IWEdit11Change();
  // The answer stands in two places: the field's hint and the label below it. The search that
  // found nothing leaves the lists alone.
  EXPECT_NE(page->IWEdit11.Hint().find("No town"), std::string::npos);
  EXPECT_EQ(page->IWLabel13.Caption(), "No town found");
  EXPECT_EQ(page->IWComboBox4.Items().size(), 5u);  // Japan's towns stay: they are no search
}

TEST_F(PageFixture, CalculationOffersTheCalendarFileAndTheReadableList) {
  auto page = NewPage();
  TFormResource none;
  EXPECT_FALSE(page->Resource("calendar.ics", none));  // nothing before a calculation
  page->IWButton1Click();
  EXPECT_TRUE(page->IWURL2.Visible);
  EXPECT_TRUE(page->IWTable1.Visible);
  // The list's place depends on the height of the picture just drawn, with 12 pixels between them.
  EXPECT_EQ(page->IWTable1.Top, page->IWImageFile1.Top + page->IWImageFile1.Height + 12);
  // The rows are asked for through the control's description with the page as argument, so a
  // shared description can give each page its own rows. They match the kept entries one to one.
  const auto rows = page->IWTable1.Description().RowsOf(*page);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.size(), page->Listed.size());
  EXPECT_EQ(rows[0].size(), 3u);
  EXPECT_EQ(page->IWImageFile1.AltText().rfind("Personal Calendar Mar 2026: ", 0), 0u);
  TFormResource ics;
  ASSERT_TRUE(page->Resource("calendar.ics", ics));
  EXPECT_EQ(ics.Status, 200);
  EXPECT_EQ(ics.ContentType, "text/calendar; charset=utf-8");
  EXPECT_EQ(ics.Disposition, "attachment; filename=\"personal-calendar-mar-2026.ics\"");
  EXPECT_EQ(ics.Body.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
  EXPECT_FALSE(page->Resource("other", ics));
  // Print mode moves the list with the picture; another region hides both.
  const int top = page->IWTable1.Top;
  page->IWCheckBox1.Checked = true;
  page->IWCheckBox1Click();
  // The list is placed relative to the picture and has to move by the same distance, or the two
  // would overlap or drift apart in print mode.
  EXPECT_EQ(page->IWTable1.Top, top - PrintShift);
  page->IWCheckBox1.Checked = false;
  page->IWCheckBox1Click();
  Choose(*page, page->IWComboBox2, 0);
  EXPECT_FALSE(page->IWTable1.Visible);
  EXPECT_FALSE(page->IWURL2.Visible);
  // Without the feed's keys the page offers no subscription.
  EXPECT_FALSE(page->IWURL3.Visible);
  EXPECT_TRUE(page->IWURL3.Url().empty());
}

TEST_F(PageFixture, CalculationOffersTheFeedOfItsValues) {
  TFeedKeys keys;
  // The fill value is arbitrary; what counts is that the same keys make the token here and open it
  // below.
  keys.Current.fill(9);
  TPageServices withFeed = Services_;
  withFeed.FeedKeys = &keys;
  withFeed.FeedBaseUrl = "https://calendar.example";
  TformMain page(withFeed);
  page.IWButton1Click();
  for (const TWebControl* c : {&page.IWLabel18, &page.IWURL3, &page.IWURL4, &page.IWLabel19})
    EXPECT_TRUE(c->Visible) << c->Name();
  const std::string prefix = "https://calendar.example/feed/";
  ASSERT_EQ(page.IWURL4.Url().rfind(prefix, 0), 0u);
  // Cuts the token out of the address: the prefix in front and the 4 characters of ".ics" at the
  // end are dropped.
  const std::string token =
      page.IWURL4.Url().substr(prefix.size(), page.IWURL4.Url().size() - prefix.size() - 4);
  // Both addresses carry one and the same token and differ only in their scheme, so either link
  // leads to the same feed.
  EXPECT_EQ(page.IWURL3.Url(), "webcal://calendar.example/feed/" + token + ".ics");
  // The token opens to the form as calculated; the untouched name line is
  // no name.
  const std::optional<TFormValues> opened = OpenFeedToken(keys, token);
  ASSERT_TRUE(opened);
  TFormValues form = page.ReadFormValues();
  form.Name.clear();
  // The forms are compared in packed form, which checks the values that the feed carries.
  EXPECT_EQ(PackFeedValues(*opened), PackFeedValues(form));
  EXPECT_NE(page.IWLabel19.Caption().find("next 2"), std::string::npos);
}

}  // namespace
}  // namespace ormi

namespace ormi {
namespace {

// Kyoto's fixture history: summer time (10 E) from the day after 2 May to
// 11 September 1948.
TEST_F(PageFixture, TheBirthZoneFollowsTheBirthDateUntilAZoneIsTyped) {
  auto page = NewPage();
  // Sets the birth date as typing does, without running any handler. The month is given as 1 to 12
  // and the list counts from 0.
  auto date = [&](const char* year, int month, const char* day) {
    page->IWEdit4.SetCaption(year);
    page->IWComboBox1.ItemIndex = month - 1;
    page->IWEdit2.SetCaption(day);
  };
  date("1948", 1, "15");
  Choose(*page, page->IWComboBox2, 0);  // Asia
  Choose(*page, page->IWComboBox3, 0);  // Japan
  Choose(*page, page->IWComboBox4, 4);  // Kyoto
  ASSERT_EQ(page->IWComboBox4.SelectedText(), "Kyoto 9E00 35N01 135E46");
  EXPECT_EQ(page->IWEdit7.Caption(), "9.0000");
  // A later date: the zone used is the atlas's for it, and the field shows it.
  date("1948", 7, "1");
  // No list was touched since the date changed, so it is this click that rewrites the zone, before
  // the calculation reads the form. 1 July lies in summer time and 9 E becomes 10 E.
  page->IWButton1Click();
  EXPECT_EQ(page->IWEdit7.Caption(), "10.0000");
  EXPECT_DOUBLE_EQ(page->Work->Events.Reading.Zone, 10.0);
  EXPECT_FALSE(page->IWLabel14.Visible);
  // The morning after the change's written date: said beside the birth fields.
  date("1948", 5, "3");
  page->IWEdit3.SetCaption("1:30");
  // AM has to be chosen, because the page started at 14:07 and its list stands on PM.
  page->IWComboBox8.ItemIndex = 0;
  page->IWButton1Click();
  EXPECT_EQ(page->IWEdit7.Caption(), "10.0000");
  EXPECT_TRUE(page->IWLabel14.Visible);
  EXPECT_EQ(page->IWLabel14.Caption(), "Near a clock change 9 E to 10 E (hour unknown)");
  // 1:30 AM on 3 May less 10 hours is 15:30 UT on 2 May; less 9 hours it is 16:30 UT. Both
  // readings are shown since the hour of the change is unknown.
  EXPECT_EQ(page->IWLabel16.Caption(), "Used: the zone at noon, 10 E (15:30 UT, 2 May 1948)");
  EXPECT_EQ(page->IWLabel17.Caption(), "With 9 E (16:30 UT, 2 May 1948)");
  // A zone the visitor types stays, whatever the date.
  page->IWEdit7.SetCaption("8");
  date("1948", 1, "15");
  page->IWButton1Click();
  EXPECT_EQ(page->IWEdit7.Caption(), "8");
  EXPECT_DOUBLE_EQ(page->Work->Events.Reading.Zone, 8.0);
  EXPECT_FALSE(page->IWLabel14.Visible);
}

TEST_F(PageFixture, AlertsNameTheFieldAndNoticesSayHowOddValuesWereRead) {
  auto page = NewPage();
  page->IWEdit4.SetCaption("1985");
  page->IWComboBox1.ItemIndex = 1;
  page->IWEdit2.SetCaption("29");
  try {
    page->IWButton1Click();
    ADD_FAILURE() << "29 February 1985 calculated";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Birth day: February 1985 has 28 days");
  }
  // The refused date left no calculation behind, not even a partly filled one.
  EXPECT_EQ(page->Work, nullptr);
  EXPECT_TRUE(page->IWButton1.Visible);
  page->IWEdit2.SetCaption("28");
  page->IWEdit3.SetCaption("15:20");
  page->IWComboBox8.ItemIndex = 0;
  page->IWButton1Click();
  EXPECT_TRUE(page->IWTable2.Visible);
  // 15:20 is past twelve, so AM wins over the hour: 15 - 12 = 3, read as 3:20 AM. The notice also
  // tells the visitor how to get the afternoon.
  EXPECT_EQ(page->IWTable2.Rows(),
            (std::vector<std::vector<std::string>>{
                {"Birth time", "15:20 AM read as 3:20 AM; choose PM for 3:20 PM"}}));
  // From top to bottom come the picture, the notices and the list of the month, so the list has to
  // make room when there are notices.
  EXPECT_GT(page->IWTable2.Top, page->IWImageFile1.Top + page->IWImageFile1.Height);
  EXPECT_GT(page->IWTable1.Top, page->IWTable2.Top);
  page->IWEdit3.SetCaption("3:20");
  page->IWButton1Click();
  EXPECT_FALSE(page->IWTable2.Visible);
}

// Pages of one process share their controls' descriptions; what a visitor
// changes on one page (texts, lists, positions, visibility) stays on it.
TEST_F(PageFixture, PagesSharingTheLayoutKeepTheirOwnValues) {
  const TPageLayout layout(Settings_);
  Services_.Layout = &layout;
  auto a = NewPage();
  auto b = NewPage();
  // Addresses are compared, not contents: both pages must use the very same description object.
  EXPECT_EQ(&a->IWEdit4.Description(), &b->IWEdit4.Description());
  Choose(*a, a->IWComboBox2, 0);
  Choose(*a, a->IWComboBox3, 0);
  a->IWEdit11.SetCaption("zz");
  a->IWEdit11Change();
  a->IWEdit1.SetCaption("12.34");
  a->IWCheckBox1.Checked = true;
  a->IWCheckBox1Click();
  // Made after all of page a's changes, so it would show any of them that had been written into
  // the shared layout.
  const auto fresh = NewPage();
  for (const TformMain* page : {b.get(), fresh.get()}) {
    EXPECT_EQ(page->IWEdit1.Caption(), "40.43");
    EXPECT_TRUE(page->IWComboBox3.Items().empty());
    EXPECT_EQ(page->IWEdit11.Hint(), "Type two letters or more of the town's name, then Enter");
    EXPECT_EQ(page->IWComboBox7.Top, 161);
    EXPECT_TRUE(page->IWButton1.Visible);
  }
  EXPECT_EQ(a->IWComboBox7.Top, 161 - PrintShift);
  EXPECT_EQ(a->IWEdit11.Hint(), "No town of the atlas begins with \"zz\"");
  // Setting a page's value back to the description's gives up its copy.
  a->IWEdit1.SetCaption("40.43");
  // Equal addresses mean that both pages read the description's own string again and page a stores
  // none.
  EXPECT_EQ(&a->IWEdit1.Caption(), &b->IWEdit1.Caption());
}

// The one table of the form's fields binds each to a control of its kind,
// and a form written to the page reads back the same.
TEST_F(PageFixture, EveryFormFieldWithAControlGoesThereAndBack) {
  auto page = NewPage();
  TFormValues v;
  // The values below differ in kind as well as content: texts, list indexes and boxes, so each
  // sort of binding carries something through the page.
  v.BirthYear = "1977";
  v.BirthMonth = 4;
  v.Latitude = "1.2";
  v.CurrentZoneSide = 0;
  v.PictureSize = 2;
  v.Name = "Ann";
  v.Ptolemy = false;
  v.Aspects72144 = true;
  v.Apparent = 1;
  page->WriteFormValues(v);
  const TFormValues back = page->ReadFormValues();
  int bound = 0;
  for (const TFormField& f : FormFields()) {
    // A field without a control's name has no place on the page, so it cannot make the trip and is
    // not counted.
    if (f.Control.empty()) continue;
    ++bound;
    const TWebControl* c = page->FindControl(f.Control);
    ASSERT_NE(c, nullptr) << f.Control;
    // The field's value is a variant of pointers to members of the form, and the visitor is
    // compiled once for each type it can hold.
    std::visit(
        [&](auto member) {
          using TValue = std::remove_cvref_t<decltype(v.*member)>;
          // The member's type decides the control: BirthYear is a string and needs an edit,
          // Ptolemy is a bool and needs a check box, and PictureSize is an index and needs a list.
          const TControlKind kind = std::is_same_v<TValue, std::string> ? TControlKind::Edit
                                    : std::is_same_v<TValue, bool>      ? TControlKind::CheckBox
                                                                        : TControlKind::List;
          EXPECT_EQ(c->Kind(), kind) << f.Control;
          EXPECT_TRUE(back.*member == v.*member) << f.Control;
        },
        f.Value);
  }
  // Without this count the loop would also pass if the table had lost bindings or were empty. A
  // new bound field has to be added to the number.
  EXPECT_EQ(bound, 31);  // every value control of the page
}

}  // namespace
}  // namespace ormi
