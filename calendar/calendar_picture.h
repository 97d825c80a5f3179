#pragma once
// The calendar picture: a size at which the month table is legible, the final
// picture with title, table and stamp, and the whole road from the form's
// values to the GIF file that the page and the `render` command share.
#include <string>
#include <vector>

#include "calendar/month_grid.h"
#include "calendar/picture_file.h"
#include "month/form_values.h"
#include "month/month_events.h"
#include "platform/canvas/canvas.h"
#include "search/sample.h"
#include "util/short_string.h"

namespace ormi {

// The picture-size list ("900 x 600" ... "1800x1200") and the growth states
// beyond its last item. A new picture starts at the chosen item, W x (W div 3) x 2.
struct TPictureSize {
  int Item = 0;    // 0..3 of the list
  int Growth = 0;  // 0..5 once the list is at its last item
  int Width = 900;
  int Height = 600;
};
TPictureSize StartPictureSize(int item);
// The next larger picture: the list's next item (square), then 1200 x 1200,
// 1300 x 1560, 1300 x 1689, 1300 x 1820 and 1400 x 1960. False when there is none.
bool GrowPicture(TPictureSize& size);

// "Jan" ... "Dec" as the calendar month list shows them ("June" for 6).
std::string MonthItemText(int month);
// "Personal Calendar " + month text + "  " + year as typed + "   " + site address.
TShortString CalendarTitle(std::string_view monthText, std::string_view yearText,
                           std::string_view siteAddress);

struct TPictureOptions {
  int MinFontHeight = 6;    // smallest base height accepted, pixels
  int PictureSizeItem = 0;  // the size list's item to start from
  TShortString Title;
  std::string MakerStamp;
  // 2 draws the same layout at twice the size, every font twice as large,
  // for screens of two device pixels a CSS pixel (1 to 4).
  int Scale = 1;
};

struct TCalendarPicture {
  TBitmap Bitmap;
  int LegibleHeight = 0;  // base height of the final layout, pixels
  int TableWidth = 0;
  int TableHeight = 0;
  std::vector<TPictureSize> Tried;  // the sizes laid out, in order
};

// Finds the picture size (shrinking the font, then enlarging the picture when
// the font gets below MinFontHeight) and draws the final picture of table
// width + 17 by table height + 29: title, table with grid, stamp. With a
// Scale above 1 the picture is laid out so and drawn that many times as
// large.
TCalendarPicture DrawCalendarPicture(T2DTableMultiFont& table, const TFontSet& fonts,
                                     const TPictureOptions& options);

// The Sun's and the Moon's longitudes for the month grid: single positions at
// the place of the month-start chart with the reading's calculation options.
TBodyLongitude MonthChartLongitudes(const TFormReading& reading, const TChartRecord& monthStart);
// The local days of the month on which the Moon's phase changes.
std::vector<TDayPhase> MonthPhaseChanges(const TFormReading& reading,
                                         const TChartRecord& monthStart);

// What one calculation keeps: its events and its month table (a page owns
// one and keeps it until the next calculation).
struct TCalendarWork {
  TMonthEvents Events;
  TMonthGrid Grid;
};

// Where the picture goes.
struct TCalendarOutput {
  std::string OutputFolder;  // a new name here, never one in use...
  std::string OutputFile;    // ...unless this path is given (created or replaced)
  std::string SiteAddress;
  std::string MakerStamp;
  int Month = 1;  // today's date: the picture name's day stamp
  int Day = 1;
};

struct TCalendarResult {
  std::string Name;  // file name ("10_7_dez_ivizuv_4711.gif")
  std::string Path;  // folder and name
  int Width = 0;
  int Height = 0;
  int LegibleHeight = 0;
};

// The whole calculation of "Calculate for" after reading the form: month
// events, month grid, event lines, picture size, final picture and its GIF.
// The samples are computed into the caller's table, with `threads` as
// ComputeMonthEvents takes it. Throws TPictureError when the picture cannot
// be written.
TCalendarResult MakeCalendar(const TFormValues& form, const TLocalDateTime& now,
                             const TFontSet& fonts, const TCalendarOutput& output,
                             TSampleTable& samples, TCalendarWork& work, int threads = 1);
// The same with the samples from the cache: the calculation keeps none.
TCalendarResult MakeCalendar(const TFormValues& form, const TLocalDateTime& now,
                             const TFontSet& fonts, const TCalendarOutput& output,
                             TMonthSampleCache& samples, TCalendarWork& work);

// MakeCalendar in its two halves, for a caller that finds the fonts
// meanwhile: the month's events and the month table with its lines (no
// fonts needed), then the picture and its file.
void BuildCalendarMonth(const TFormValues& form, const TLocalDateTime& now, TSampleTable& samples,
                        TCalendarWork& work, int threads = 1);
void BuildCalendarMonth(const TFormValues& form, const TLocalDateTime& now,
                        TMonthSampleCache& samples, TCalendarWork& work);
TCalendarResult DrawCalendar(const TFormValues& form, const TFontSet& fonts,
                             const TCalendarOutput& output, TCalendarWork& work);
// The picture options DrawCalendar draws with, so that the same picture can
// be drawn again (at another scale) from the month table alone.
TPictureOptions CalendarPictureOptions(const TFormValues& form, const TCalendarOutput& output,
                                       const TFormReading& reading);

}  // namespace ormi
