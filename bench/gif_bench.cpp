// The calendar picture's GIF file, the first writer (pixel-by-pixel
// quantising, giflib's LZW) beside the current one, whole and by stage, on
// the picture of the page's defaults (October 2006, 1123 x 797) and on the
// same picture tiled to 1300 x 1689, the size of a large month; and the
// picture drawn again at twice the size for sharp screens.
//
// Arguments /0 and /1 are the two pictures. Before the benchmarks, main checks
// that both writers give the same bytes and reports the pictures' sizes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "calendar/calendar_picture.h"
#include "platform/gif/gif_reference.h"
#include "platform/gif/gif_writer.h"
#include "platform/glyphfont/glyph_font.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

std::string Folder() {
  static const std::string folder = [] {
    fs::path p = fs::temp_directory_path() / ("ormi_gif_bench_" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return folder;
}

// The picture of the page's defaults, as "Calculate for" draws it.
TBitmap DefaultPicture() {
  const TFontSet fonts = LoadCalendarFonts();
  auto samples = std::make_unique<TSampleTable>();
  auto work = std::make_unique<TCalendarWork>();
  TCalendarOutput output;
  output.OutputFile = Folder() + "/first.gif";
  const TFormValues form;
  MakeCalendar(form, TLocalDateTime{2006, 10, 7, 9, 30}, fonts, output, *samples, *work);
  TPictureOptions options;
  options.MinFontHeight = 6;
  options.Title = CalendarTitle("Oct", form.CalendarYear, "example.org");
  options.MakerStamp = "Ormi Natal Calendar";
  return DrawCalendarPicture(work->Grid.MonthTable, fonts, options).Bitmap;
}

// The picture repeated to fill width x height.
TBitmap Tiled(const TBitmap& tile, int width, int height) {
  TBitmap out(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.Pixels()[std::size_t(y) * width + x] =
          tile.Pixels()[std::size_t(y % tile.Height()) * tile.Width() + x % tile.Width()];
    }
  }
  return out;
}

const TBitmap& Picture(std::int64_t which) {
  static const TBitmap small = DefaultPicture();
  static const TBitmap large = Tiled(small, 1300, 1689);
  return which == 0 ? small : large;
}

TGifPicture GifOf(const TBitmap& b) { return {b.Pixels(), b.Width(), b.Height()}; }

void Label(benchmark::State& state, std::size_t bytes) {
  const TBitmap& b = Picture(state.range(0));
  state.SetLabel(std::to_string(b.Width()) + "x" + std::to_string(b.Height()));
  state.counters["KB"] = double(bytes) / 1000;
  state.SetItemsProcessed(state.iterations() * std::int64_t(b.Pixels().size()));
}

// Writes bytes to a new file and removes it again.
void WriteAndRemove(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  ::close(fd);
  ::unlink(path.c_str());
}

// Whole files: quantise, compress, write.
void BM_FileFirst(benchmark::State& state) {
  const TGifPicture picture = GifOf(Picture(state.range(0)));
  const std::string path = Folder() + "/first.gif";
  std::size_t size = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> bytes = gif_reference::EncodeGif(picture);
    WriteAndRemove(path, bytes);
    size = bytes.size();
  }
  Label(state, size);
}
BENCHMARK(BM_FileFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FileNow(benchmark::State& state) {
  const TGifPicture picture = GifOf(Picture(state.range(0)));
  const std::string path = Folder() + "/now.gif";
  for (auto _ : state) {
    WriteGifFile(path, picture);
    ::unlink(path.c_str());
  }
  Label(state, EncodeGif(picture).size());
}
BENCHMARK(BM_FileNow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file in memory, quantised and compressed a strip at a time.
void BM_EncodeNow(benchmark::State& state) {
  const TGifPicture picture = GifOf(Picture(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) size = EncodeGif(picture).size();
  Label(state, size);
}
BENCHMARK(BM_EncodeNow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Stages: quantising.
void BM_QuantizeFirst(benchmark::State& state) {
  const TGifPicture picture = GifOf(Picture(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(gif_reference::Quantize(picture));
  Label(state, 0);
}
BENCHMARK(BM_QuantizeFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QuantizeNow(benchmark::State& state) {
  const TGifPicture picture = GifOf(Picture(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QuantizeToWebPalette(picture));
  Label(state, 0);
}
BENCHMARK(BM_QuantizeNow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Stages: LZW and the file's layout in memory, from the indexes.
void BM_CompressGiflib(benchmark::State& state) {
  const TBitmap& b = Picture(state.range(0));
  const std::vector<std::uint8_t> indexes = QuantizeToWebPalette(GifOf(b));
  std::size_t size = 0;
  for (auto _ : state) size = gif_reference::EncodeIndexes(indexes, b.Width(), b.Height()).size();
  Label(state, size);
}
BENCHMARK(BM_CompressGiflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompressNow(benchmark::State& state) {
  const TBitmap& b = Picture(state.range(0));
  const std::vector<std::uint8_t> indexes = QuantizeToWebPalette(GifOf(b));
  std::size_t size = 0;
  for (auto _ : state) size = EncodeGifIndexes(indexes, b.Width(), b.Height()).size();
  Label(state, size);
}
BENCHMARK(BM_CompressNow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Stages: the file system, creating, writing and removing the finished file.
void BM_WriteFile(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = EncodeGif(GifOf(Picture(state.range(0))));
  const std::string path = Folder() + "/bytes.gif";
  for (auto _ : state) WriteAndRemove(path, bytes);
  Label(state, bytes.size());
}
BENCHMARK(BM_WriteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The picture for sharp screens as the page answers for picture-2x.gif: the
// month of the page's defaults drawn again from its month table (a copy of
// it, laid out afresh) plain (/1) or at twice the size (/2), with its GIF
// encoded in memory (/1) or not (/0).
const TCalendarWork& DefaultMonth() {
  static const std::unique_ptr<TCalendarWork> work = [] {
    const TFontSet fonts = LoadCalendarFonts();
    auto samples = std::make_unique<TSampleTable>();
    auto w = std::make_unique<TCalendarWork>();
    TCalendarOutput output;
    output.OutputFile = Folder() + "/month.gif";
    MakeCalendar(TFormValues{}, TLocalDateTime{2006, 10, 7, 9, 30}, fonts, output, *samples, *w);
    return w;
  }();
  return *work;
}

void BM_ScaledPicture(benchmark::State& state) {
  static const TFontSet fonts = LoadCalendarFonts();
  TPictureOptions options;
  options.MinFontHeight = 6;
  options.Title = CalendarTitle("Oct", TFormValues{}.CalendarYear, "example.org");
  options.MakerStamp = "Ormi Natal Calendar";
  options.Scale = static_cast<int>(state.range(0));
  const bool encode = state.range(1) != 0;
  std::size_t bytes = 0;
  int width = 0, height = 0;
  for (auto _ : state) {
    T2DTableMultiFont table = DefaultMonth().Grid.MonthTable;
    const TCalendarPicture picture = DrawCalendarPicture(table, fonts, options);
    width = picture.Bitmap.Width();
    height = picture.Bitmap.Height();
    if (encode) bytes = EncodeGif(GifOf(picture.Bitmap)).size();
    benchmark::DoNotOptimize(picture.Bitmap.Pixels().data());
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
  if (encode) state.counters["KB"] = double(bytes) / 1000;
  state.SetItemsProcessed(state.iterations() * std::int64_t(width) * height);
}
BENCHMARK(BM_ScaledPicture)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// Both writers give the same file; false (and a message) when not.
bool SameBytes() {
  for (int which = 0; which < 2; ++which) {
    const TGifPicture picture = GifOf(Picture(which));
    const std::vector<std::uint8_t> first = gif_reference::EncodeGif(picture);
    const std::vector<std::uint8_t> now = EncodeGif(picture);
    std::printf("%dx%d: %zu bytes (first writer %zu), %s\n", picture.Width, picture.Height,
                now.size(), first.size(), now == first ? "same bytes" : "DIFFERENT BYTES");
    if (now != first) return false;
  }
  return true;
}

}  // namespace
}  // namespace ormi

int main(int argc, char** argv) {
  if (!ormi::SameBytes()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(ormi::Folder());
  return 0;
}
