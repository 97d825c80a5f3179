#pragma once
// The page: the input form of birth data, place, current zone, month,
// phenomena and display choices, the atlas lists, "to Print" mode and
// "Calculate for". One page belongs to one visitor's session; everything it
// owns is released with it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "astro/chart_record.h"
#include "atlas/towns.h"
#include "atlas/zones.h"
#include "calendar/calendar_picture.h"
#include "calendar/month_listing.h"
#include "month/form_values.h"
#include "month/month_samples.h"
#include "platform/webform/form.h"

namespace ormi {

struct TSettings;
struct TFeedKeys;
class TFontSet;
class TServerMetrics;
class TformMain;
struct TCheckedRequest;

// What every page shows alike, made once from the settings and shared by
// every visitor's page: each control's description (kind, place, font,
// captions, items, hints, handler) with the page's member it describes, in
// the page's reading order. A page holds only its visitor's values.
class TPageLayout {
 public:
  explicit TPageLayout(const TSettings& settings);
  struct TControlEntry {
    TWebControl TformMain::*Control = nullptr;
    TControlDescription Description;
  };
  const std::vector<std::unique_ptr<TControlEntry>>& Controls() const { return Controls_; }

 private:
  friend class TLayoutBuilder;
  std::vector<std::unique_ptr<TControlEntry>> Controls_;
};

// The Region, Country and Town lists' texts, made once for all the pages
// that show them: a page holds the list by a shared pointer and its choice
// by index, so a long town list costs a session nothing of its own. A list
// lives while some page shows it.
class TAtlasListCache {
 public:
  using TList = std::shared_ptr<const std::vector<std::string>>;
  TList Get(const std::string& key, const std::function<std::vector<std::string>()>& make);

 private:
  std::mutex Mutex_;
  std::map<std::string, std::weak_ptr<const std::vector<std::string>>> Lists_;
};

// What every page reads and nobody changes while the server runs, and the
// month samples all pages share.
struct TPageServices {
  const TSettings* Settings = nullptr;
  const TFontSet* Fonts = nullptr;
  // Where a calculation takes its samples from; without one, each
  // calculation computes its own and drops them when done.
  TMonthSampleCache* SampleCache = nullptr;
  // Where the atlas lists' texts are shared; without one, each page holds
  // its own.
  TAtlasListCache* Lists = nullptr;
  // The controls' descriptions every page shares; without one, each page
  // makes its own from the settings.
  const TPageLayout* Layout = nullptr;
  // Where the atlas files' content is shared; required.
  TAtlasCache* Atlas = nullptr;
  // Where calculations and pictures are counted; none in tests and commands.
  TServerMetrics* Metrics = nullptr;
  // The server's local date and time; tests fix it.
  std::function<TLocalDateTime()> Now = LocalNow;
  // The calendar feed's keys and the start of its addresses; without keys
  // the page offers no subscription.
  const TFeedKeys* FeedKeys = nullptr;
  std::string FeedBaseUrl;
};

// The alert a visitor gets when the picture cannot be written; it names no
// server path (the server's standard error has the details).
inline constexpr std::string_view PictureNotSavedAlert =
    "The calendar picture could not be saved. Please try again later.";

// The alert of any failure that is not the visitor's to mend; what failed
// goes to the server's standard error.
inline constexpr std::string_view CalculationFailedAlert = "The calendar could not be calculated";

// Towns the town search puts into the Town list at most.
inline constexpr std::size_t FoundTownsShown = 50;

// The session's resource of the picture drawn at twice the size, for
// screens of two device pixels a CSS pixel and more.
inline constexpr std::string_view Picture2xName = "picture-2x.gif";

// How far "to Print" moves the controls that stay in both modes.
inline constexpr int PrintShift = 240;

class TformMain : public TWebForm {
 public:
  // IWAppFormCreate: defaults from the current date and time, the atlas and
  // its Region list, no calculation yet. Throws TAtlasFileError when the
  // atlas cannot be opened.
  explicit TformMain(const TPageServices& services);
  // IWAppFormDestroy: releases the atlas and the last calculation (month
  // table and charts), in that order.
  ~TformMain() override;

  // Handlers.
  void IWComboBox2Change();  // Region
  void IWComboBox3Change();  // Country
  void IWComboBox4Change();  // Town
  void IWCheckBox1Click();   // "to Print"
  void IWButton1Click();     // "Calculate for"
  void IWEdit11Change();     // "Find town"

  // The session's resources: "calendar.ics", the last calculation's month
  // as an iCalendar file, and Picture2xName, its picture at twice the size.
  bool Resource(std::string_view rest, TFormResource& out) override;

  // The controls' contents as the calculation reads them, and back; one
  // table (FormFields in month/request.h) binds each field to its control.
  TFormValues ReadFormValues() const;
  void WriteFormValues(const TFormValues& values);

  // Controls, in the order they are rendered.
  TWebControl IWLabel9, IWEdit4, IWComboBox1, IWEdit2, IWLabel2, IWEdit3, IWComboBox8;
  TWebControl IWLabel3, IWComboBox2, IWLabel4, IWComboBox3, IWLabel5, IWComboBox4;
  TWebControl IWEdit1, IWComboBox12, IWLabel6, IWEdit6, IWComboBox13, IWLabel1, IWEdit7,
      IWComboBox14;
  TWebControl IWLabel8, IWEdit10, IWComboBox20, IWButton1, IWEdit8, IWComboBox6;
  TWebControl IWLabel7, IWComboBox7, IWComboBox5, IWLabel10;
  TWebControl CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox7, CheckBox6;
  TWebControl IWCheckBox2, IWCheckBox3, IWCheckBox5, IWCheckBox4, IWCheckBox6;
  TWebControl IWComboBox11, IWComboBox9, IWCheckBox1, IWImageFile1, IWLabel11, IWLabel12;
  TWebControl IWEdit5, IWRectangle2, IWURL1;
  // Beside the form's own controls, in free space: the town search right of
  // the Town list, the calendar file's link right of the position lists and
  // the readable list of the month below the picture.
  TWebControl IWEdit11, IWURL2, IWTable1;
  // What the page says of the visitor's values: the town search's answer
  // below Find town, a clock change of the birth date beside the birth
  // fields (three lines), and between the picture and its list how odd
  // values were read (a row each).
  TWebControl IWLabel13, IWLabel14, IWLabel16, IWLabel17, IWTable2;
  // Below the calendar file's link: "Subscribe", the feed's two addresses
  // (webcal and https) and what a subscription does.
  TWebControl IWLabel18, IWURL3, IWURL4, IWLabel19;

  // Page state.
  std::unique_ptr<T_Towns> Towns;
  std::string DataFolder;  // the atlas folder, or empty when the setting's holds no towns.nd
  std::uint16_t CalendarYear = 0;
  std::uint16_t CalendarMonth = 0;
  double CurrentZone = 0;  // packed hours, east positive
  // The last calculation (none before the first): its reading, its charts
  // (birth, month start, natal), the month table with its day cells and last
  // day. A session keeps it for as long as it lives, so it keeps only that:
  // the samples, the search's event list and the event records were the
  // calculation's working storage (the events shown are the month table's
  // lines and the entries below), and the working charts of the
  // calculation are the calculation's own.
  std::unique_ptr<TCalendarWork> Work;
  // How the last calculation's picture was drawn, so that it can be drawn
  // again at twice the size from the month table (Picture2xName).
  TPictureOptions PictureOptions;
  // The entries of the last calculation's month, for its calendar file.
  std::vector<TListedEvent> Listed;
  // While the Town list shows the towns found by name: where each stands
  // in the region, country and town lists.
  struct TFoundTown {
    int Region, Country, Town;
  };
  std::vector<TFoundTown> FoundTowns;
  // While the birth zone follows the atlas (a town was picked and the
  // visitor has typed no zone since): the town's zone history and the zone
  // field as last written from it.
  struct TAtlasZone {
    std::string Rules;           // the rule list; empty: the standard zone only
    double Longitude = NoValue;  // packed
    double StandardZone = NoValue;
    std::string Text;  // the zone field as written
    int Side = 0;
  };
  std::optional<TAtlasZone> AtlasZone;

 private:
  void Create();
  // Shows or hides the picture with what belongs to it.
  void ShowResults(bool visible);
  // The zone field from the atlas for the birth date on the form, while it
  // follows the atlas; a zone the visitor typed ends the following. Every
  // handler runs it first, after the submission's values are applied, so a
  // changed birth date rewrites the zone with whatever the visitor does next
  // (the date fields do not submit on their own, which would swallow a
  // click on "Calculate for" that follows the typing).
  void FollowAtlasZone();
  // Says beside the birth fields whether the atlas shows a clock change on
  // the birth date.
  void WriteAtlasZone();
  void SayClockChange(const TBirthZone& zone, const TFormReading& birth);
  void RunCalculation();
  // The steps of a calculation: the month drawn and counted, what the page
  // keeps of it, the feed's addresses of the form, and the results laid out.
  TCalendarResult DrawCalendar(const TFormValues& form, const TLocalDateTime& now,
                               const TCalendarOutput& output, TCalendarWork& work);
  void KeepCalculation(std::unique_ptr<TCalendarWork> work);
  void RemovePictureBefore(const std::string& name);
  void LinkFeed(const TFormValues& form);
  void ShowPicture(const TCalendarResult& result, const TFormValues& form,
                   const TCalendarOutput& output, const TCheckedRequest& checked);
  void PlaceResults();
  const TPageServices& Services_;
  std::unique_ptr<const TPageLayout> OwnLayout_;  // without the services' layout
};

}  // namespace ormi
