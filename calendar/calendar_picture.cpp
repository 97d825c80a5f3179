/*
 * Turns a filled-in form into a month calendar picture saved as a GIF. The month is computed
 * first, events and then the table that holds them, and kept in the caller's TCalendarWork.
 * Drawing takes its reading and table from that same object, so it has to come second. The
 * picture's size is found by trial: the table is laid out on a canvas without pixels in larger and
 * larger rectangles until its font is tall enough or no size is left, and one bitmap is then made
 * to fit the table.
 */
#include "calendar/calendar_picture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "calendar/event_lines.h"
#include "util/rounding.h"

namespace ormi {

namespace {

constexpr int PictureWidths[] = {900, 1200, 1500, 1800};
constexpr int LastPictureItem = 3;
// Largest font size, in points, the layout starts from.
constexpr int LayoutStartSize = 24;
// The final picture's room around the table: the title above, the stamp below.
constexpr int PictureExtraWidth = 17;
constexpr int PictureExtraHeight = 29;

// The product is cut, not rounded, so a factor that falls just short in binary can cost one pixel.
int GrownHeight(int width, long double factor) { return static_cast<int>(Trunc(width * factor)); }

// Lays the table out below the title in a w x h picture's rectangle r;
// returns the base height the layout ended with.
int LayOut(T2DTableMultiFont& table, TCanvas& canvas, const TRect& r, const TShortString& title) {
  // The title goes first because it yields the rectangle left for the cells.
  const TRect below = DrawTitle(canvas, r, title);
  table.LayoutCells(below, canvas, CellFonts, LayoutStartSize);
  // LayoutCells leaves its chosen font in the canvas. Height can carry a sign, so the magnitude is
  // what gets compared with the minimum.
  return std::abs(canvas.Font.Height);
}

}  // namespace

// An item outside 1 to 3 falls back to item 0. The first try is three wide by two high: item 0
// gives 900 x 600, item 3 gives 1800 x 1200.
TPictureSize StartPictureSize(int item) {
  TPictureSize s;
  s.Item = item >= 1 && item <= LastPictureItem ? item : 0;
  s.Width = PictureWidths[s.Item];
  s.Height = s.Width / 3 * 2;
  return s;
}

// Moves to the next size to try, or returns false with the size unchanged when none is left. The
// larger items come first, now as squares, and the fixed steps follow once the last item is
// reached. From item 0 that makes 900 x 600, then squares of 1200, 1500 and 1800, then the five
// steps: nine sizes at most.
bool GrowPicture(TPictureSize& s) {
  if (s.Item < LastPictureItem) {
    ++s.Item;
    s.Width = s.Height = PictureWidths[s.Item];
    return true;
  }
  struct TStep {
    int from, width;
    int newWidth;
    long double factor;  // of the new height from newWidth; 0: square
  };
  // The width drops back from 1800 to 1200 here, and from then on mostly the height grows: 1200
  // square, then 1300 wide by about 1560, 1690 and 1820 high, and last 1400 by about 1960.
  const TStep steps[] = {{0, 0, 1200, 0},
                         {1, 1200, 1300, 1.2L},
                         {2, 1300, 1300, 1.3L},
                         {3, 1300, 1300, 1.4L},
                         {4, 1300, 1400, 1.4L}};
  for (const TStep& st : steps) {
    // Growth counts the steps already taken, so each row serves once and in order. A row width of
    // 0 accepts whatever width the items ended with.
    if (s.Growth != st.from || (st.width != 0 && s.Width != st.width)) continue;
    s.Width = st.newWidth;
    s.Height = st.factor == 0 ? st.newWidth : GrownHeight(st.newWidth, st.factor);
    ++s.Growth;
    return true;
  }
  return false;
}

// Months count from 1, and a number outside 1 to 12 gives an empty text.
std::string MonthItemText(int month) {
  static const char* const items[] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? items[month - 1] : "";
}

TShortString CalendarTitle(std::string_view monthText, std::string_view yearText,
                           std::string_view siteAddress) {
  TShortString t = "Personal Calendar ";
  t += monthText;
  t += "  ";
  t += yearText;
  t += "   ";
  t += siteAddress;
  return t;
}

TCalendarPicture DrawCalendarPicture(T2DTableMultiFont& table, const TFontSet& fonts,
                                     const TPictureOptions& options) {
  TCalendarPicture picture;
  // The size loop only measures: no pixels until the final picture. The
  // widest and tallest cells do not depend on the size, so one measuring
  // serves every attempt.
  TCanvas measure(fonts);
  table.MeasureCells(measure, CellFonts);
  TPictureSize size = StartPictureSize(options.PictureSizeItem);
  // When no size reaches MinFontHeight, the last one tried is kept and the picture is drawn with
  // the smaller font.
  for (;;) {
    picture.Tried.push_back(size);
    const TRect r{0, 0, size.Width - 1, size.Height - 1};
    const int h = LayOut(table, measure, r, options.Title);
    if (h >= options.MinFontHeight || !GrowPicture(size)) break;
  }

  const int k = std::clamp(options.Scale, 1, 4);
  // The size comes from the table as last laid out, not from the rectangle tried, so unused room
  // is dropped.
  const int width = table.TableWidth() + PictureExtraWidth;
  const int height = table.TableHeight() + PictureExtraHeight;
  picture.Bitmap = TBitmap(width * k, height * k);
  TCanvas canvas(fonts, picture.Bitmap);
  const TRect whole{0, 0, width, height};
  TRect below;
  if (k == 1) {
    below = DrawTitle(canvas, whole, options.Title);
    table.LayoutCells(below, canvas, CellFonts, LayoutStartSize);
  } else {
    // The layout of the plain picture, then every place, size and font
    // height of it times k.
    TCanvas plain(fonts);
    below = DrawTitle(plain, whole, options.Title);
    table.LayoutCells(below, plain, CellFonts, LayoutStartSize);
    DrawTitle(canvas, {0, 0, width * k, height * k}, options.Title, k);
    // The font is copied whole from the plain canvas and only its height is multiplied. Laying out
    // again at the larger size could choose another font height and break the match with the plain
    // picture.
    canvas.Font = plain.Font;
    canvas.Font.Height = plain.Font.Height * k;
    table.ScaleLayout(k);
    below = {below.Left * k, below.Top * k, below.Right * k, below.Bottom * k};
  }
  // Read after scaling, so with a scale of 2 this is twice the plain picture's font height.
  picture.LegibleHeight = std::abs(canvas.Font.Height);
  picture.TableWidth = table.TableWidth();
  picture.TableHeight = table.TableHeight();
  canvas.BrushColor = clWhite;
  table.DrawCells(below, canvas, CellFonts, true);
  DrawStamp(canvas, below, TStampCorner::BottomLeft, TBackgroundMode::Opaque, options.MakerStamp,
            k);
  return picture;
}

TBodyLongitude MonthChartLongitudes(const TFormReading& reading, const TChartRecord& monthStart) {
  struct TState {
    TCalcContext Context;
    TChartRecord Scratch;
  };
  // The returned function owns this state through the shared pointer, so it outlives this call,
  // and copies of the function work on the same context and scratch chart. The place is captured
  // as two numbers, so monthStart need not live on.
  auto state = std::make_shared<TState>();
  ApplyCalcOptions(reading, state->Context);
  const double lon = LongitudeOfChart(monthStart);
  const double lat = LatitudeOfChart(monthStart);
  return [state, lon, lat](int slot, TMoment t) {
    return SinglePosition(state->Context, state->Scratch, slot, 0, t, lon, lat);
  };
}

std::vector<TDayPhase> MonthPhaseChanges(const TFormReading& reading,
                                         const TChartRecord& monthStart) {
  std::vector<TDayPhase> changes;
  // Days without a phase change are dropped; the rest keep their order.
  for (const TDayPhase& p : MonthPhases(
           reading.CalendarYear, reading.CalendarMonth, reading.CurrentZone,
           MonthChartLongitudes(reading, monthStart), reading.Ephemeris == TEphemerisMode::Precise))
    if (p.Changes()) changes.push_back(p);
  return changes;
}

namespace {

// Needs work.Events already computed: the grid's longitudes use the place of its MonthStartChart,
// and the events are put into the grid once it exists.
void BuildMonthTable(const TFormReading& reading, TCalendarWork& work) {
  work.Grid = BuildMonthGrid(reading.CalendarYear, reading.CalendarMonth, reading.CurrentZone,
                             reading.Phenomena.MoonPhases,
                             MonthChartLongitudes(reading, work.Events.MonthStartChart),
                             reading.Ephemeris == TEphemerisMode::Precise);
  PlaceMonthEvents(work.Grid, work.Events, reading.Phenomena.VoidOfCourse);
}

}  // namespace

void BuildCalendarMonth(const TFormValues& form, const TLocalDateTime& now, TSampleTable& samples,
                        TCalendarWork& work, int threads) {
  const TFormReading reading = ReadForm(form, now);
  ComputeMonthEvents(reading, samples, work.Events, threads);
  BuildMonthTable(reading, work);
}

void BuildCalendarMonth(const TFormValues& form, const TLocalDateTime& now,
                        TMonthSampleCache& samples, TCalendarWork& work) {
  const TFormReading reading = ReadForm(form, now);
  ComputeMonthEvents(reading, samples, work.Events);
  BuildMonthTable(reading, work);
}

// The month comes from the reading, but the year is the form's own text. Scale is not set here and
// keeps its default.
TPictureOptions CalendarPictureOptions(const TFormValues& form, const TCalendarOutput& output,
                                       const TFormReading& reading) {
  TPictureOptions options;
  options.MinFontHeight = reading.MinFontHeight;
  options.PictureSizeItem = form.PictureSize;
  options.Title =
      CalendarTitle(MonthItemText(reading.CalendarMonth), form.CalendarYear, output.SiteAddress);
  options.MakerStamp = output.MakerStamp;
  return options;
}

// Uses the reading stored with the events instead of reading the form again, so work must come
// from BuildCalendarMonth for this form. The layout changes the table inside work.
TCalendarResult DrawCalendar(const TFormValues& form, const TFontSet& fonts,
                             const TCalendarOutput& output, TCalendarWork& work) {
  const TPictureOptions options = CalendarPictureOptions(form, output, work.Events.Reading);
  TCalendarPicture picture = DrawCalendarPicture(work.Grid.MonthTable, fonts, options);

  TCalendarResult result;
  result.Width = picture.Bitmap.Width();
  result.Height = picture.Bitmap.Height();
  result.LegibleHeight = picture.LegibleHeight;
  if (!output.OutputFile.empty()) {
    SaveGif(picture.Bitmap, output.OutputFile);
    result.Path = output.OutputFile;
    // With no slash find_last_of returns npos, and adding 1 wraps to 0, so the whole text is the
    // name; "out/a.gif" gives "a.gif".
    result.Name = output.OutputFile.substr(output.OutputFile.find_last_of('/') + 1);
  } else {
    TSavedPicture saved = SaveNewGif(picture.Bitmap, output.OutputFolder, "dez_ivizuv_", ".gif",
                                     output.Month, output.Day);
    result.Path = std::move(saved.Path);
    result.Name = std::move(saved.Name);
  }
  return result;
}

TCalendarResult MakeCalendar(const TFormValues& form, const TLocalDateTime& now,
                             const TFontSet& fonts, const TCalendarOutput& output,
                             TSampleTable& samples, TCalendarWork& work, int threads) {
  BuildCalendarMonth(form, now, samples, work, threads);
  return DrawCalendar(form, fonts, output, work);
}

TCalendarResult MakeCalendar(const TFormValues& form, const TLocalDateTime& now,
                             const TFontSet& fonts, const TCalendarOutput& output,
                             TMonthSampleCache& samples, TCalendarWork& work) {
  BuildCalendarMonth(form, now, samples, work);
  return DrawCalendar(form, fonts, output, work);
}

}  // namespace ormi
