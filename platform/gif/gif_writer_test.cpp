#include "platform/gif/gif_writer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/canvas/canvas.h"
#include "platform/gif/gif_reference.h"
#include "platform/glyphfont/glyph_font.h"

namespace ormi {
namespace {

using ::testing::HasSubstr;
namespace ref = gif_reference;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Index of the first difference, or -1.
long FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return long(i);
  }
  return a.size() == b.size() ? -1 : long(n);
}

// The writer's file for these indexes is giflib's, byte for byte, and
// giflib's decoder gives the indexes back with the web colour map.
void ExpectGiflibFile(const std::vector<std::uint8_t>& file,
                      const std::vector<std::uint8_t>& indexes, int width, int height) {
  const std::vector<std::uint8_t> giflib = ref::EncodeIndexes(indexes, width, height);
  ASSERT_FALSE(giflib.empty());
  EXPECT_EQ(FirstDifference(file, giflib), -1)
      << width << " x " << height << ": " << file.size() << " bytes, giflib " << giflib.size();
  const ref::TDecoded gif = ref::Decode(file);
  ASSERT_EQ(gif.Error, "");
  EXPECT_EQ(gif.Width, width);
  EXPECT_EQ(gif.Height, height);
  EXPECT_EQ(gif.ImageCount, 1);
  EXPECT_EQ(gif.BitsPerPixel, 8);
  EXPECT_FALSE(gif.LocalColorMap);
  ASSERT_EQ(gif.Palette.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(gif.Palette[i], WebPaletteColor(i)) << i;
  EXPECT_EQ(FirstDifference(gif.Indexes, indexes), -1) << width << " x " << height;
}

// The whole road from pixels: the file is the first writer's, byte for byte,
// and decodes to the first quantiser's indexes.
void ExpectFirstWritersFile(const TGifPicture& picture) {
  const std::vector<std::uint8_t> indexes = ref::Quantize(picture);
  EXPECT_EQ(FirstDifference(QuantizeToWebPalette(picture), indexes), -1);
  ExpectGiflibFile(EncodeGif(picture), indexes, picture.Width, picture.Height);
}

TEST(WebPaletteTest, IndexIsTheNearestWebColour) {
  struct TCase {
    std::uint32_t color;
    int index;
  } cases[] = {
      {0x000000, 0},   {0xFFFFFF, 215}, {0x0000FF, 180},  // red: 36 x 5
      {0x00FF00, 30},  {0xFF0000, 5},   {0x808000, 3 * 6 + 3},
      {0x191919, 0},   {0x1A1A1A, 43},  // 26 is nearer 51 than 0
      {0xFF191919, 0},                  // the top byte is not a channel
  };
  for (const TCase& c : cases) EXPECT_EQ(WebPaletteIndex(c.color), c.index) << std::hex << c.color;
  for (int i = 0; i < 216; ++i) EXPECT_EQ(WebPaletteIndex(WebPaletteColor(i)), i);
  // Per channel, rounding v / 51 is the nearest level by distance, never a
  // tie; the squared distance of colours is the sum of the channels', so the
  // index by channels is the nearest web colour.
  for (int v = 0; v < 256; ++v) {
    int nearest = 0;
    for (int level = 1; level < 6; ++level) {
      const int d = std::abs(v - 51 * level), best = std::abs(v - 51 * nearest);
      EXPECT_NE(d, best) << v;
      if (d < best) nearest = level;
    }
    EXPECT_EQ(WebPaletteIndex(std::uint32_t(v)), 36 * nearest) << v;
    EXPECT_EQ(WebPaletteIndex(std::uint32_t(v) << 8), 6 * nearest) << v;
    EXPECT_EQ(WebPaletteIndex(std::uint32_t(v) << 16), nearest) << v;
  }
  std::mt19937 random(7);
  for (int k = 0; k < 2000; ++k) {
    const std::uint32_t any = random() & 0xFFFFFF;
    EXPECT_EQ(WebPaletteIndex(any), ref::NearestByDistance(any)) << std::hex << any;
  }
}

// Every colour, through the block quantiser and its tail, against the first
// rule; a varying top byte changes nothing.
TEST(WebPaletteTest, QuantisingMatchesTheFirstRuleForEveryColour) {
  constexpr std::uint32_t Chunk = 1u << 16;
  std::vector<std::uint32_t> pixels(Chunk + 5);  // + 5: a tail after the blocks
  for (std::uint32_t base = 0; base < (1u << 24); base += Chunk) {
    for (std::uint32_t k = 0; k < pixels.size(); ++k) {
      pixels[k] = ((base + k) & 0xFFFFFF) | (k * 0x9E3779B1u & 0xFF000000);
    }
    const TGifPicture picture{pixels, int(pixels.size()), 1};
    const std::vector<std::uint8_t> indexes = QuantizeToWebPalette(picture);
    const std::vector<std::uint8_t> first = ref::Quantize(picture);
    const long at = FirstDifference(indexes, first);
    ASSERT_EQ(at, -1) << std::hex << "colour " << pixels[std::size_t(at)];
  }
}

// Blocks of one colour take a shortcut: runs of every length, aligned or not.
TEST(WebPaletteTest, QuantisingRunsOfOneColour) {
  std::mt19937 random(3);
  std::vector<std::uint32_t> pixels;
  while (pixels.size() < 200000) {
    const std::uint32_t colour = random() % 4 == 0 ? 0xFFFFFF : random();
    pixels.insert(pixels.end(), 1 + random() % 70, colour);
  }
  const TGifPicture picture{pixels, int(pixels.size()), 1};
  EXPECT_EQ(FirstDifference(QuantizeToWebPalette(picture), ref::Quantize(picture)), -1);
}

TEST(GifWriterTest, DecodesToTheWebPaletteAndTheExpectedPixels) {
  const std::vector<std::uint32_t> pixels = {
      0xFFFFFF, 0x000000, 0x0000FF, 0x808000,
      0x00FF00, 0xFF0000, 0x333333, 0x34CC66};  // last: r 102, g 204, b 52
  const ref::TDecoded gif = ref::Decode(EncodeGif({pixels, 4, 2}));
  ASSERT_EQ(gif.Error, "");
  EXPECT_EQ(gif.Width, 4);
  EXPECT_EQ(gif.Height, 2);
  const std::vector<std::uint8_t> expected = {215, 0, 180, 21, 30, 5, 43, 2 * 36 + 4 * 6 + 1};
  EXPECT_EQ(gif.Indexes, expected);
}

// Index streams that take the compressor down each of its paths: a single
// pixel, short and odd sizes, runs of every length (the run codes, their
// room in the dictionary growing), all 256 values at random (a full
// dictionary cleared again and again), strips joined mid-run.
TEST(GifWriterTest, SameFileAsGiflibForIndexes) {
  std::mt19937 random(11);
  auto runs = [&](std::size_t size, int colours, int longest) {
    std::vector<std::uint8_t> v;
    while (v.size() < size) v.insert(v.end(), 1 + random() % longest, random() % colours);
    v.resize(size);
    return v;
  };
  auto noise = [&](std::size_t size) {
    std::vector<std::uint8_t> v(size);
    for (std::uint8_t& b : v) b = static_cast<std::uint8_t>(random());
    return v;
  };
  struct TCase {
    const char* what;
    int width, height;
    std::vector<std::uint8_t> indexes;
  };
  const TCase cases[] = {
      {"one pixel", 1, 1, {7}},
      {"one pixel of the last index", 1, 1, {255}},
      {"two pixels", 2, 1, {3, 3}},
      {"a column", 1, 9, {0, 0, 0, 1, 1, 0, 0, 0, 0}},
      {"odd size of short runs", 37, 23, runs(37 * 23, 5, 4)},
      {"long runs of two colours", 1001, 97, runs(1001 * 97, 2, 3000)},
      {"runs of many colours", 613, 211, runs(613 * 211, 216, 40)},
      {"one colour", 1500, 900, std::vector<std::uint8_t>(1500 * 900, 215)},
      {"noise", 509, 503, noise(509 * 503)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectGiflibFile(EncodeGifIndexes(c.indexes, c.width, c.height), c.indexes, c.width, c.height);
  }
}

// Pixels of a dense sample of all colours, and odd sizes.
TEST(GifWriterTest, SameFileAsTheFirstWriterForPixels) {
  std::vector<std::uint32_t> everyColour(1024 * 1024);
  for (std::uint32_t k = 0; k < everyColour.size(); ++k) everyColour[k] = k * 16u + k % 16;
  ExpectFirstWritersFile({everyColour, 1024, 1024});
  ExpectFirstWritersFile({std::span(everyColour).first(1), 1, 1});
  ExpectFirstWritersFile({std::span(everyColour).subspan(999, 17 * 3), 17, 3});
  ExpectFirstWritersFile({std::span(everyColour).first(1000), 1, 1000});
}

// A calendar-like picture: a grid, and rows of text in the glyph font and
// Arial in several colours (smoothed edges give many colours).
TEST(GifWriterTest, CalendarLikePictureIsTheFirstWritersFile) {
  const TFontSet fonts = LoadCalendarFonts();
  TBitmap bitmap(1123, 797);
  TCanvas canvas(fonts, bitmap);
  canvas.BrushColor = clWhite;
  canvas.FillRect({0, 0, bitmap.Width(), bitmap.Height()});
  const char* lines[] = {"TRS g \xCD [ 09:05 AM", "Mon 17", "a \xF7 \xB1 03:12 AM",
                         "VOID COURSE 04:44 PM", "TRS c \xC9 TRS j 11:40 PM"};
  const TColor colours[] = {clBlack, 0x0000FF, 0x008000, 0x808000};
  for (int cell = 0; cell < 35; ++cell) {
    const int x = cell % 7 * 160, y = cell / 7 * 159;
    for (int line = 0; line < 9; ++line) {
      const bool glyphs = line % 3 != 1;
      canvas.Font.Name = glyphs ? std::string(OrmiFont) : std::string("Arial");
      canvas.Font.Height = glyphs ? 13 : 11;
      canvas.Font.Style = line == 1 ? fsBold : 0;
      canvas.Font.Color = colours[(cell + line) % 4];
      canvas.TextOut(x + 3, y + 2 + 17 * line, lines[(cell * 3 + line) % 5]);
    }
    canvas.PenColor = clBlack;
    canvas.MoveTo(x, y);
    canvas.LineTo(x + 160, y);
    canvas.MoveTo(x, y);
    canvas.LineTo(x, y + 159);
  }
  ExpectFirstWritersFile({bitmap.Pixels(), bitmap.Width(), bitmap.Height()});
}

class GifFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir_ = std::filesystem::temp_directory_path() /
           ("gif_writer_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir_);
  }
  void TearDown() override { std::filesystem::remove_all(Dir_); }
  std::filesystem::path Dir_;
  const std::vector<std::uint32_t> Pixels_ = std::vector<std::uint32_t>(6, 0x0000FF);
};

TEST_F(GifFileTest, WritesToAnOpenDescriptorAndLeavesItOpen) {
  const std::string path = Dir_ / "10_7_picture_4711.gif";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  WriteGif(fd, {Pixels_, 3, 2}, path);
  EXPECT_EQ(::write(fd, "", 0), 0) << "the descriptor is still the caller's and open";
  ::close(fd);
  const ref::TDecoded gif = ref::Decode(ReadFile(path));
  EXPECT_EQ(gif.Indexes, std::vector<std::uint8_t>(6, 180));
}

TEST_F(GifFileTest, WritesAFileByName) {
  const std::string path = Dir_ / "a.gif";
  { std::ofstream(path) << "an older, longer file that must not leave a tail behind"; }
  WriteGifFile(path, {Pixels_, 2, 3});
  const ref::TDecoded gif = ref::Decode(ReadFile(path));
  EXPECT_EQ(gif.Width, 2);
  EXPECT_EQ(gif.Height, 3);
  EXPECT_EQ(ReadFile(path).back(), 0x3B) << "the file ends with the GIF trailer";
}

TEST_F(GifFileTest, FailuresAreReportedWithTheFileName) {
  const std::string missing = Dir_ / "no-such-folder" / "x.gif";
  EXPECT_THROW(
      {
        try {
          WriteGifFile(missing, {Pixels_, 3, 2});
        } catch (const TGifError& e) {
          EXPECT_THAT(e.what(), HasSubstr(missing));
          throw;
        }
      },
      TGifError);

  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {  // every write fails with "no space left"
    try {
      WriteGif(full, {Pixels_, 3, 2}, "disk.gif");
      ADD_FAILURE() << "a failed write must throw";
    } catch (const TGifError& e) {
      EXPECT_THAT(e.what(), HasSubstr("disk.gif"));
    }
    ::close(full);
  }
  EXPECT_THROW(WriteGif(-1, {Pixels_, 3, 2}, "closed.gif"), TGifError);

  // A picture that cannot be a GIF leaves no file behind.
  const std::string bad = Dir_ / "bad.gif";
  EXPECT_THROW(WriteGifFile(bad, {Pixels_, 4, 2}), TGifError);  // 6 pixels are not 4 x 2
  EXPECT_THROW(WriteGifFile(bad, {{}, 0, 0}), TGifError);
  EXPECT_THROW(WriteGifFile(bad, {Pixels_, 70000, 0}), TGifError);
  EXPECT_FALSE(std::filesystem::exists(bad));
  const std::vector<std::uint8_t> indexes(6);
  EXPECT_THROW(EncodeGifIndexes(indexes, 2, 2), TGifError);
  EXPECT_THROW(EncodeGifIndexes(indexes, 6, 0), TGifError);
}

}  // namespace
}  // namespace ormi
