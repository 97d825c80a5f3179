// The calendar picture for the page's defaults (October 2006, the stored
// phenomena, "Medium font"): the month table's content from the month's
// events, the size loop, the final drawing and the GIF file, whole and in
// steps, and whole pictures drawn on several threads at once.
//
// Before the benchmarks, main reports the first request of a fresh process:
// loading the fonts, then one whole calculation (events included) and picture.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "calendar/calendar_picture.h"
#include "calendar/event_lines.h"
#include "platform/glyphfont/glyph_font.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

std::string OutputFolder() {
  static const std::string folder = [] {
    fs::path p = fs::temp_directory_path() / ("ormi_calendar_bench_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return folder;
}

const TLocalDateTime Now{2006, 10, 7, 9, 30};

TCalendarOutput Output() {
  TCalendarOutput o;
  o.OutputFolder = OutputFolder();
  o.SiteAddress = "example.org";
  o.MakerStamp = "Ormi Natal Calendar";
  o.Month = 10;
  o.Day = 7;
  return o;
}

// The month's events of the page's defaults, computed once.
const TMonthEvents& DefaultEvents() {
  static const std::unique_ptr<TMonthEvents> events = [] {
    auto samples = std::make_unique<TSampleTable>();
    auto e = std::make_unique<TMonthEvents>();
    ComputeMonthEvents(ReadForm(TFormValues{}, Now), *samples, *e);
    return e;
  }();
  return *events;
}

TPictureOptions DefaultOptions() {
  TPictureOptions o;
  o.MinFontHeight = 6;
  o.Title = CalendarTitle("Oct", "2006", "example.org");
  o.MakerStamp = "Ormi Natal Calendar";
  return o;
}

TMonthGrid Content(const TMonthEvents& events) {
  const TFormReading& r = events.Reading;
  TMonthGrid grid =
      BuildMonthGrid(r.CalendarYear, r.CalendarMonth, r.CurrentZone, r.Phenomena.MoonPhases,
                     MonthChartLongitudes(r, events.MonthStartChart));
  PlaceMonthEvents(grid, events, r.Phenomena.VoidOfCourse);
  return grid;
}

// The whole picture from the month's events: content, size loop, final
// drawing, GIF written to a new file (removed again).
void WholePicture() {
  const TMonthEvents& events = DefaultEvents();
  TMonthGrid grid = Content(events);
  TCalendarPicture picture = DrawCalendarPicture(grid.MonthTable, Fonts(), DefaultOptions());
  fs::remove(SaveNewGif(picture.Bitmap, OutputFolder(), "dez_ivizuv_", ".gif", 10, 7).Path);
}

void BM_WholePicture(benchmark::State& state) {
  DefaultEvents();
  Fonts();
  for (auto _ : state) WholePicture();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WholePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePicture)
    ->Name("BM_WholePicture/threads")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->ThreadPerCpu()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The steps.
void BM_ContentPhases(benchmark::State& state) {
  const TMonthEvents& events = DefaultEvents();
  const TFormReading& r = events.Reading;
  for (auto _ : state)
    benchmark::DoNotOptimize(BuildMonthGrid(r.CalendarYear, r.CalendarMonth, r.CurrentZone, true,
                                            MonthChartLongitudes(r, events.MonthStartChart)));
}
BENCHMARK(BM_ContentPhases)->Unit(benchmark::kMillisecond);

void BM_ContentEventLines(benchmark::State& state) {
  const TMonthEvents& events = DefaultEvents();
  const TFormReading& r = events.Reading;
  const TMonthGrid empty = BuildMonthGrid(r.CalendarYear, r.CalendarMonth, r.CurrentZone, true,
                                          MonthChartLongitudes(r, events.MonthStartChart));
  for (auto _ : state) {
    TMonthGrid grid = empty;
    PlaceMonthEvents(grid, events, true);
    benchmark::DoNotOptimize(grid);
  }
}
BENCHMARK(BM_ContentEventLines)->Unit(benchmark::kMillisecond);

void BM_SizeLoopAndDrawing(benchmark::State& state) {
  TMonthGrid grid = Content(DefaultEvents());
  for (auto _ : state)
    benchmark::DoNotOptimize(DrawCalendarPicture(grid.MonthTable, Fonts(), DefaultOptions()));
}
BENCHMARK(BM_SizeLoopAndDrawing)->Unit(benchmark::kMillisecond);

void BM_SizeLoopOnly(benchmark::State& state) {
  TMonthGrid grid = Content(DefaultEvents());
  TCanvas measure(Fonts());
  grid.MonthTable.MeasureCells(measure, CellFonts);
  for (auto _ : state) {
    TPictureSize size = StartPictureSize(0);
    for (;;) {
      const TRect r =
          DrawTitle(measure, TRect{0, 0, size.Width - 1, size.Height - 1}, DefaultOptions().Title);
      grid.MonthTable.LayoutCells(r, measure, CellFonts, 24);
      if (std::abs(measure.Font.Height) >= 6 || !GrowPicture(size)) break;
    }
  }
}
BENCHMARK(BM_SizeLoopOnly)->Unit(benchmark::kMillisecond);

void BM_GifWrite(benchmark::State& state) {
  TMonthGrid grid = Content(DefaultEvents());
  TCalendarPicture picture = DrawCalendarPicture(grid.MonthTable, Fonts(), DefaultOptions());
  for (auto _ : state)
    fs::remove(SaveNewGif(picture.Bitmap, OutputFolder(), "dez_ivizuv_", ".gif", 10, 7).Path);
  state.counters["width"] = picture.Bitmap.Width();
  state.counters["height"] = picture.Bitmap.Height();
}
BENCHMARK(BM_GifWrite)->Unit(benchmark::kMillisecond);

// The whole calculation of "Calculate for": month events included.
void BM_WholeCalculation(benchmark::State& state) {
  auto samples = std::make_unique<TSampleTable>();
  auto work = std::make_unique<TCalendarWork>();
  for (auto _ : state) {
    TCalendarResult r = MakeCalendar(TFormValues{}, Now, Fonts(), Output(), *samples, *work);
    fs::remove(r.Path);
  }
}
BENCHMARK(BM_WholeCalculation)->Unit(benchmark::kMillisecond);

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A fresh process: fonts loaded, the first calculation (events and picture,
// with this thread's font caches cold), then a second one warm.
void ReportFirstRequest() {
  using TClock = std::chrono::steady_clock;
  const auto t0 = TClock::now();
  Fonts();
  const auto t1 = TClock::now();
  auto samples = std::make_unique<TSampleTable>();
  auto work = std::make_unique<TCalendarWork>();
  TCalendarResult r = MakeCalendar(TFormValues{}, Now, Fonts(), Output(), *samples, *work);
  const auto t2 = TClock::now();
  fs::remove(r.Path);
  r = MakeCalendar(TFormValues{}, Now, Fonts(), Output(), *samples, *work);
  const auto t3 = TClock::now();
  fs::remove(r.Path);
  // The picture alone on a thread that has drawn nothing yet.
  DefaultEvents();
  double cold = 0;
  std::thread([&] {
    const auto a = TClock::now();
    WholePicture();
    cold = Ms(TClock::now() - a);
  }).join();
  std::printf(
      "fresh process: fonts %.1f ms; first calculation %.1f ms, second %.1f ms (%dx%d); "
      "picture from events on a new thread %.1f ms\n",
      Ms(t1 - t0), Ms(t2 - t1), Ms(t3 - t2), r.Width, r.Height, cold);
}

}  // namespace
}  // namespace ormi

int main(int argc, char** argv) {
  ormi::ReportFirstRequest();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(ormi::OutputFolder());
  return 0;
}
