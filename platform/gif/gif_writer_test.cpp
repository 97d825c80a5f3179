#include "platform/gif/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/canvas/canvas.h"
#include "platform/glyphfont/glyph_font.h"

namespace ormi {
namespace {

using ::testing::HasSubstr;

struct Decoded {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Palette;  // 0x00BBGGRR
  std::vector<std::uint8_t> Indexes;
};

struct Reader {
  const std::vector<std::uint8_t>* Bytes;
  std::size_t At = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(length, reader->Bytes->size() - reader->At);
  std::memcpy(out, reader->Bytes->data() + reader->At, n);
  reader->At += n;
  return static_cast<int>(n);
}

// Decodes with giflib's reader, independent of the writer.
Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  Reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  Decoded out;
  if (!gif) {
    ADD_FAILURE() << "DGifOpen: " << GifErrorString(error);
    return out;
  }
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  out.Width = gif->SWidth;
  out.Height = gif->SHeight;
  const ColorMapObject* map = gif->SColorMap;
  EXPECT_NE(map, nullptr);
  if (map) {
    EXPECT_EQ(map->BitsPerPixel, 8);
    for (int i = 0; i < map->ColorCount; ++i) {
      const GifColorType& c = map->Colors[i];
      out.Palette.push_back(c.Red | (c.Green << 8) | (c.Blue << 16));
    }
  }
  EXPECT_EQ(gif->ImageCount, 1);
  if (gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    EXPECT_EQ(image.ImageDesc.Width, out.Width);
    EXPECT_EQ(image.ImageDesc.Height, out.Height);
    EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
    out.Indexes.assign(image.RasterBits,
                       image.RasterBits + std::size_t(out.Width) * std::size_t(out.Height));
  }
  DGifCloseFile(gif, &error);
  return out;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The nearest web colour by plain search over the 216, squared distance.
int NearestByDistance(std::uint32_t color) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 216; ++i) {
    const std::uint32_t w = WebPaletteColor(i);
    long d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const long diff = long((color >> shift) & 0xFF) - long((w >> shift) & 0xFF);
      d += diff * diff;
    }
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

TEST(WebPaletteTest, IndexIsTheNearestWebColour) {
  struct Case {
    std::uint32_t color;
    int index;
  } cases[] = {
      {0x000000, 0},  {0xFFFFFF, 215}, {0x0000FF, 180},  // red: 36 x 5
      {0x00FF00, 30}, {0xFF0000, 5},   {0x808000, 3 * 6 + 3},
      {0x191919, 0},  {0x1A1A1A, 43},  // 26 is nearer 51 than 0
  };
  for (const Case& c : cases) EXPECT_EQ(WebPaletteIndex(c.color), c.index) << std::hex << c.color;
  for (int i = 0; i < 216; ++i) EXPECT_EQ(WebPaletteIndex(WebPaletteColor(i)), i);
  std::mt19937 random(7);
  for (int v = 0; v < 256; ++v) {
    const std::uint32_t grey = v | (v << 8) | (v << 16);
    EXPECT_EQ(WebPaletteIndex(grey), NearestByDistance(grey)) << v;
    const std::uint32_t any = random() & 0xFFFFFF;
    EXPECT_EQ(WebPaletteIndex(any), NearestByDistance(any)) << std::hex << any;
  }
}

TEST(GifWriterTest, DecodesToTheWebPaletteAndTheExpectedPixels) {
  const std::vector<std::uint32_t> pixels = {
      0xFFFFFF, 0x000000, 0x0000FF, 0x808000,
      0x00FF00, 0xFF0000, 0x333333, 0x34CC66};  // last: r 102, g 204, b 52
  const Decoded gif = Decode(EncodeGif({pixels, 4, 2}));
  EXPECT_EQ(gif.Width, 4);
  EXPECT_EQ(gif.Height, 2);
  ASSERT_EQ(gif.Palette.size(), 256u);
  for (int i = 0; i < 216; ++i) EXPECT_EQ(gif.Palette[i], WebPaletteColor(i)) << i;
  const std::vector<std::uint8_t> expected = {215, 0, 180, 21, 30, 5, 43, 2 * 36 + 4 * 6 + 1};
  ASSERT_EQ(gif.Indexes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(int(gif.Indexes[i]), int(expected[i])) << "pixel " << i;
  }
}

TEST(GifWriterTest, CanvasPictureSurvivesTheRoundTrip) {
  const TFontSet fonts = LoadCalendarFonts();
  TBitmap bitmap(260, 70);
  TCanvas canvas(fonts, bitmap);
  canvas.Font.Name = std::string(OrmiFont);
  canvas.Font.Height = 36;
  canvas.Font.Color = 0x008000;
  canvas.TextOut(3, 3, "TRS g \xCD [ 09:05 AM");
  canvas.PenColor = clBlack;
  canvas.MoveTo(0, 60);
  canvas.LineTo(260, 60);
  const Decoded gif = Decode(EncodeGif({bitmap.Pixels(), bitmap.Width(), bitmap.Height()}));
  ASSERT_EQ(gif.Indexes.size(), bitmap.Pixels().size());
  for (std::size_t i = 0; i < gif.Indexes.size(); ++i) {
    ASSERT_EQ(gif.Palette[gif.Indexes[i]], WebPaletteColor(NearestByDistance(bitmap.Pixels()[i])))
        << "pixel " << i;
  }
}

class GifFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("gif_writer_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  const std::vector<std::uint32_t> pixels_ = std::vector<std::uint32_t>(6, 0x0000FF);
};

TEST_F(GifFileTest, WritesToAnOpenDescriptorAndLeavesItOpen) {
  const std::string path = dir_ / "10_7_picture_4711.gif";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  WriteGif(fd, {pixels_, 3, 2}, path);
  EXPECT_EQ(::write(fd, "", 0), 0) << "the descriptor is still the caller's and open";
  ::close(fd);
  const Decoded gif = Decode(ReadFile(path));
  EXPECT_EQ(gif.Indexes, std::vector<std::uint8_t>(6, 180));
}

TEST_F(GifFileTest, WritesAFileByName) {
  const std::string path = dir_ / "a.gif";
  { std::ofstream(path) << "an older, longer file that must not leave a tail behind"; }
  WriteGifFile(path, {pixels_, 2, 3});
  const Decoded gif = Decode(ReadFile(path));
  EXPECT_EQ(gif.Width, 2);
  EXPECT_EQ(gif.Height, 3);
  EXPECT_EQ(ReadFile(path).back(), 0x3B) << "the file ends with the GIF trailer";
}

TEST_F(GifFileTest, FailuresAreReportedWithTheFileName) {
  const std::string missing = dir_ / "no-such-folder" / "x.gif";
  EXPECT_THROW(
      {
        try {
          WriteGifFile(missing, {pixels_, 3, 2});
        } catch (const TGifError& e) {
          EXPECT_THAT(e.what(), HasSubstr(missing));
          throw;
        }
      },
      TGifError);

  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {  // every write fails with "no space left"
    try {
      WriteGif(full, {pixels_, 3, 2}, "disk.gif");
      ADD_FAILURE() << "a failed write must throw";
    } catch (const TGifError& e) {
      EXPECT_THAT(e.what(), HasSubstr("disk.gif"));
    }
    ::close(full);
  }
  EXPECT_THROW(WriteGif(-1, {pixels_, 3, 2}, "closed.gif"), TGifError);

  // A picture that cannot be a GIF leaves no file behind.
  const std::string bad = dir_ / "bad.gif";
  EXPECT_THROW(WriteGifFile(bad, {pixels_, 4, 2}), TGifError);  // 6 pixels are not 4 x 2
  EXPECT_THROW(WriteGifFile(bad, {{}, 0, 0}), TGifError);
  EXPECT_THROW(WriteGifFile(bad, {pixels_, 70000, 0}), TGifError);
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
}  // namespace ormi
