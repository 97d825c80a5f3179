// Canvas, glyph font and GIF figures for one calendar-sized picture: 400
// multi-font lines (weekday names, day numbers, event lines in the glyph font
// in three colours and two styles) on 1300 x 1689 pixels.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/gif/gif_writer.h"
#include "platform/glyphfont/glyph_font.h"

namespace ormi {
namespace {

constexpr int PictureWidth = 1300;
constexpr int PictureHeight = 1689;
constexpr int LineCount = 400;

const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

// One run of a line: font, style, colour, height and text.
struct TRun {
  const char* Name;
  std::uint8_t Style;
  TColor Color;
  int Height;
  std::string Text;
};

// The lines of a busy month: 7 columns x 6 rows of cells, a heading line,
// a day line and event lines in each, 400 lines in all.
std::vector<std::vector<TRun>> Lines() {
  const char* events[] = {"TRS g \xCD [ 09:05 AM", "TRS c \xC9 TRS j 11:40 PM",
                          "a \xF7 \xB1 03:12 AM",  "TRS m \xCF _ 07:58 PM",
                          "TRS o \xCC w 01:01 AM", "TRS _ \xD5 \x84 12:30 PM",
                          "VOID COURSE 04:44 PM",  "TRS r \xD8 \x9B 10:10 AM"};
  const TColor colours[] = {0x000000, 0x0000FF, 0x008000};
  std::vector<std::vector<TRun>> lines;
  for (int i = 0; lines.size() < LineCount; ++i) {
    if (i < 7) {
      lines.push_back({{"Arial", fsBold, clBlack, 28, "  Wed"}});
    } else if (i % 9 == 0) {
      lines.push_back({{"Arial", fsBold, 0x808000, 34, "  " + std::to_string(i % 31 + 1)},
                       {"OrmiFont", 0, 0xFF0000, 25, "GIBBOUS_"}});
    } else {
      lines.push_back({{"OrmiFont", std::uint8_t(i % 5 == 0 ? fsItalic | fsUnderline : 0),
                        colours[i % 3], 25, events[i % 8]}});
    }
  }
  return lines;
}

// Draws every line in a grid of 7 columns, 60 lines to a column.
void Draw(TCanvas& canvas, const std::vector<std::vector<TRun>>& lines) {
  canvas.BrushColor = clWhite;
  canvas.FillRect({0, 0, PictureWidth, PictureHeight});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int x = int(i / 60) * 185 + 2;
    const int y = int(i % 60) * 28 + 28;
    for (const TRun& run : lines[i]) {
      canvas.Font.Name = run.Name;
      canvas.Font.Style = run.Style;
      canvas.Font.Color = run.Color;
      canvas.Font.Height = run.Height;
      canvas.TextOut(x, y - canvas.TextHeight(run.Text), run.Text);
      x += canvas.TextWidth(run.Text);
    }
  }
  canvas.PenColor = clBlack;
  for (int c = 1; c < 7; ++c) {
    canvas.MoveTo(c * 185, 0);
    canvas.LineTo(c * 185, PictureHeight);
  }
}

// Measures every line as the size loop does (no pixels).
long Measure(TCanvas& canvas, const std::vector<std::vector<TRun>>& lines) {
  long total = 0;
  for (const auto& line : lines) {
    for (const TRun& run : line) {
      canvas.Font.Name = run.Name;
      canvas.Font.Style = run.Style;
      canvas.Font.Height = run.Height;
      total += canvas.TextWidth(run.Text) + canvas.TextHeight(run.Text);
    }
  }
  return total;
}

void BM_DrawLines(benchmark::State& state) {
  const auto lines = Lines();
  TBitmap bitmap(PictureWidth, PictureHeight);
  TCanvas canvas(Fonts(), bitmap);
  for (auto _ : state) {
    Draw(canvas, lines);
    benchmark::DoNotOptimize(bitmap.Pixels().data());
  }
  state.counters["lines"] = LineCount;
}
BENCHMARK(BM_DrawLines)->Unit(benchmark::kMillisecond);

void BM_MeasureLines(benchmark::State& state) {
  const auto lines = Lines();
  TCanvas canvas(Fonts());
  for (auto _ : state) benchmark::DoNotOptimize(Measure(canvas, lines));
}
BENCHMARK(BM_MeasureLines)->Unit(benchmark::kMicrosecond);

TBitmap DrawnPicture() {
  TBitmap bitmap(PictureWidth, PictureHeight);
  TCanvas canvas(Fonts(), bitmap);
  Draw(canvas, Lines());
  return bitmap;
}

void BM_QuantizeToWebPalette(benchmark::State& state) {
  const TBitmap bitmap = DrawnPicture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(QuantizeToWebPalette({bitmap.Pixels(), PictureWidth, PictureHeight}));
  }
}
BENCHMARK(BM_QuantizeToWebPalette)->Unit(benchmark::kMillisecond);

void BM_EncodeGif(benchmark::State& state) {
  const TBitmap bitmap = DrawnPicture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = EncodeGif({bitmap.Pixels(), PictureWidth, PictureHeight}).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["KB"] = double(bytes) / 1000;
}
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);

// Whole pictures on several threads at once, each thread with its own
// bitmap and canvas over the one font set: pictures per second in items/s.
void BM_PicturesConcurrently(benchmark::State& state) {
  const auto lines = Lines();
  Fonts();
  for (auto _ : state) {
    TBitmap bitmap(PictureWidth, PictureHeight);
    TCanvas canvas(Fonts(), bitmap);
    Draw(canvas, lines);
    if (state.range(0)) {
      benchmark::DoNotOptimize(EncodeGif({bitmap.Pixels(), PictureWidth, PictureHeight}));
    }
    benchmark::DoNotOptimize(bitmap.Pixels().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PicturesConcurrently)
    ->ArgName("gif")
    ->Arg(0)
    ->Arg(1)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ormi

BENCHMARK_MAIN();
