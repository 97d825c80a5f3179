#include "calendar/calendar_picture.h"

#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <thread>

#include "calendar/event_lines.h"
#include "platform/gif/gif_writer.h"
#include "platform/glyphfont/glyph_font.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

// A fresh empty folder for one test.
struct TEmpFolder {
  fs::path Path;
  explicit TEmpFolder(const std::string& name)
      : Path(fs::temp_directory_path() /
             ("ormi_calendar_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TEmpFolder() { fs::remove_all(Path); }
  std::string Str() const { return Path.string() + "/"; }
};

struct TDecoded {
  int Width = 0, Height = 0;
  bool WebPalette = false;
  std::vector<TColor> Pixels;  // palette colours
  TColor At(int x, int y) const { return Pixels[std::size_t(y) * Width + x]; }
};

TDecoded DecodeGif(const std::string& path) {
  TDecoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return d;
  }
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  d.Width = gif->SWidth;
  d.Height = gif->SHeight;
  const ColorMapObject* map = gif->SColorMap;
  std::vector<TColor> palette;
  d.WebPalette = map != nullptr && map->ColorCount >= 216;
  for (int i = 0; map && i < map->ColorCount; ++i) {
    const GifColorType& c = map->Colors[i];
    palette.push_back(RGBColor(c.Red, c.Green, c.Blue));
    if (i < 216 && palette.back() != WebPaletteColor(i)) d.WebPalette = false;
  }
  if (gif->ImageCount == 1)
    for (std::size_t i = 0; i < std::size_t(d.Width) * d.Height; ++i)
      d.Pixels.push_back(palette.at(gif->SavedImages[0].RasterBits[i]));
  DGifCloseFile(gif, &error);
  return d;
}

TEST(PictureSize, ListThenGrowthStates) {
  std::vector<std::pair<int, int>> seen;
  TPictureSize s = StartPictureSize(0);
  do seen.push_back({s.Width, s.Height});
  while (GrowPicture(s));
  const std::vector<std::pair<int, int>> expected = {{900, 600},   {1200, 1200}, {1500, 1500},
                                                     {1800, 1800}, {1200, 1200}, {1300, 1560},
                                                     {1300, 1689}, {1300, 1820}, {1400, 1960}};
  EXPECT_EQ(seen, expected);

  TPictureSize third = StartPictureSize(2);
  EXPECT_EQ(third.Width, 1500);
  EXPECT_EQ(third.Height, 1000);
  TPictureSize unknown = StartPictureSize(7);
  EXPECT_EQ(unknown.Width, 900);
  EXPECT_EQ(unknown.Height, 600);
}

TEST(PictureTitle, AsTyped) {
  EXPECT_EQ(CalendarTitle(MonthItemText(10), "2006", "example.org"),
            "Personal Calendar Oct  2006   example.org");
  EXPECT_EQ(MonthItemText(6), "June");
}

// January 2011 with `lines` event lines on every day.
TMonthGrid BusyMonth(int lines) {
  TMonthGrid g = BuildMonthGrid(2011, 1, -5, true, [](int slot, TMoment t) {
    return slot == 0 ? 0.0 : 13.0 * t / DayInCenturies;
  });
  for (int d = 1; d <= 31; ++d)
    for (int k = 0; k < lines; ++k)
      PlaceEventLine(g, "TRS \x5f\x61\x62 NAT \x60", k % 3, k % 2 == 0,
                     DateToMoment(2011, 1, d, 12.0 + k / 10.0));
  return g;
}

TEST(CalendarPicture, SizeLoopAndFinalPicture) {
  TMonthGrid g = BusyMonth(8);
  TPictureOptions options;
  options.Title = CalendarTitle("Jan", "2011", "example.org");
  options.MakerStamp = "Maker";

  options.MinFontHeight = 0;  // legible at any size: the first picture is kept
  TCalendarPicture first = DrawCalendarPicture(g.MonthTable, Fonts(), options);
  ASSERT_EQ(first.Tried.size(), 1u);
  EXPECT_LE(first.TableWidth, 899);
  EXPECT_EQ(first.Bitmap.Width(), first.TableWidth + 17);
  EXPECT_EQ(first.Bitmap.Height(), first.TableHeight + 29);

  options.MinFontHeight = 1000;  // never legible: every size is tried, the last kept
  TCalendarPicture last = DrawCalendarPicture(g.MonthTable, Fonts(), options);
  ASSERT_EQ(last.Tried.size(), 9u);
  EXPECT_EQ(last.Tried.back().Width, 1400);
  EXPECT_EQ(last.Tried.back().Height, 1960);
  EXPECT_LE(last.TableWidth, 1399);
  EXPECT_GT(last.LegibleHeight, first.LegibleHeight);

  // A minimum between the two stops at the first size reaching it.
  options.MinFontHeight = first.LegibleHeight + 1;
  TCalendarPicture mid = DrawCalendarPicture(g.MonthTable, Fonts(), options);
  EXPECT_GT(mid.Tried.size(), 1u);
  EXPECT_GE(mid.LegibleHeight, options.MinFontHeight);
  EXPECT_LE(mid.TableWidth, mid.Tried.back().Width - 1);

  // The title's ink is at the top, the stamp's red ink at the bottom left,
  // and nothing of the table lies outside the picture.
  const TBitmap& b = first.Bitmap;
  int titleInk = 0, stampInk = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < b.Width(); ++x) titleInk += b.Pixel(x, y) != clWhite;
  for (int y = b.Height() - 14; y < b.Height(); ++y)
    for (int x = 0; x < 60; ++x) {
      TColor p = b.Pixel(x, y);
      stampInk += ColorRed(p) > 200 && ColorGreen(p) < 80 && ColorBlue(p) < 80;
    }
  EXPECT_GT(titleInk, 50);
  EXPECT_GT(stampInk, 10);
}

// Twice the size for sharp screens: the same layout, every length doubled.
// The grid is the oracle: wherever the plain picture has a black grid pixel
// the doubled one has a black 2 x 2 block, and the other way round.
TEST(CalendarPicture, TwiceTheSizeKeepsTheLayout) {
  TMonthGrid g = BusyMonth(8);
  TPictureOptions options;
  options.Title = CalendarTitle("Jan", "2011", "example.org");
  options.MakerStamp = "Maker";
  const TCalendarPicture plain = DrawCalendarPicture(g.MonthTable, Fonts(), options);
  options.Scale = 2;
  const TCalendarPicture twice = DrawCalendarPicture(g.MonthTable, Fonts(), options);
  ASSERT_EQ(twice.Bitmap.Width(), 2 * plain.Bitmap.Width());
  ASSERT_EQ(twice.Bitmap.Height(), 2 * plain.Bitmap.Height());
  EXPECT_EQ(twice.TableWidth, 2 * plain.TableWidth);
  EXPECT_EQ(twice.LegibleHeight, 2 * plain.LegibleHeight);
  EXPECT_EQ(twice.Tried.size(), plain.Tried.size());

  // Grid rows: black across nine tenths of the picture and more (text and
  // its underlines are narrower).
  const auto gridRows = [](const TBitmap& b) {
    std::vector<int> rows;
    for (int y = 0; y < b.Height(); ++y) {
      int run = 0, longest = 0;
      for (int x = 0; x < b.Width(); ++x) {
        run = b.Pixel(x, y) == clBlack ? run + 1 : 0;
        longest = std::max(longest, run);
      }
      if (longest > b.Width() * 9 / 10) rows.push_back(y);
    }
    return rows;
  };
  std::vector<int> expected;
  for (int y : gridRows(plain.Bitmap)) {
    expected.push_back(2 * y - 1);  // a line two pixels wide covers the pixel above
    expected.push_back(2 * y);
  }
  EXPECT_GE(expected.size(), 2u * 7) << "the grid's top, bottom and week lines";
  EXPECT_EQ(gridRows(twice.Bitmap), expected);

  // The text is as large again: the ink of the title's row twice as tall.
  const auto inkRows = [](const TBitmap& b, int top, int bottom) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < b.Width(); ++x)
        if (b.Pixel(x, y) != clWhite) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return last - first + 1;
  };
  const int titleHeight = gridRows(plain.Bitmap).front();
  EXPECT_NEAR(inkRows(twice.Bitmap, 0, 2 * titleHeight - 2),
              2 * inkRows(plain.Bitmap, 0, titleHeight - 1), 2);
  // A second picture at the plain size is the first one again.
  options.Scale = 1;
  const TCalendarPicture again = DrawCalendarPicture(g.MonthTable, Fonts(), options);
  EXPECT_TRUE(std::equal(again.Bitmap.Pixels().begin(), again.Bitmap.Pixels().end(),
                         plain.Bitmap.Pixels().begin()));
}

TEST(PictureTitle, TitleAndStampPlaces) {
  TBitmap b(300, 100);
  TCanvas canvas(Fonts(), b);
  const TRect r{0, 0, 300, 100};
  EXPECT_EQ(DrawTitle(canvas, r, "").Top, 0);
  const TRect below = DrawTitle(canvas, r, "Personal Calendar");
  EXPECT_EQ(below.Top, canvas.TextHeight("Personal Calendar") + 2);
  EXPECT_EQ(below.Bottom, 100);
  // Centred: as much white left of the ink as right of it.
  int left = 300, right = 0;
  for (int y = 0; y < below.Top; ++y)
    for (int x = 0; x < 300; ++x)
      if (b.Pixel(x, y) != clWhite) left = std::min(left, x), right = std::max(right, x);
  EXPECT_NEAR(left, 299 - right, 3);

  const TFont before = canvas.Font;
  DrawStamp(canvas, below, TStampCorner::BottomLeft, TBackgroundMode::Opaque, "Maker");
  EXPECT_EQ(canvas.Font, before);
  int minX = 300, maxY = 0, minY = 100;
  for (int y = below.Top; y < 100; ++y)
    for (int x = 0; x < 300; ++x)
      if (b.Pixel(x, y) != clWhite) {
        EXPECT_GT(ColorRed(b.Pixel(x, y)), ColorGreen(b.Pixel(x, y)));  // red on white
        minX = std::min(minX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_GE(minX, 1);
  EXPECT_LE(minX, 3);
  EXPECT_LT(maxY, 100);
  EXPECT_GT(minY, 100 - canvas.TextHeight("Maker") - 1);
}

TEST(CalendarPicture, SamePixelsOnTwoThreadsAtOnce) {
  TPictureOptions options;
  options.Title = CalendarTitle("Jan", "2011", "");
  options.MakerStamp = "Maker";
  TBitmap pictures[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      TMonthGrid g = BusyMonth(5);
      pictures[i] = DrawCalendarPicture(g.MonthTable, Fonts(), options).Bitmap;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pictures[0].Width(), pictures[1].Width());
  EXPECT_TRUE(pictures[0].Pixels() == pictures[1].Pixels());
}

// The names of the files in a folder.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

TEST(NewPicture, NamesCarrySixtyFourRandomBits) {
  EXPECT_EQ(UniqueOutputName("dez_ivizuv_", ".gif", 10, 7, 4711), "10_7_dez_ivizuv_4711.gif");
  EXPECT_EQ(UniqueOutputName("dez_ivizuv_", ".gif", 12, 31, UINT64_MAX),
            "12_31_dez_ivizuv_18446744073709551615.gif");
  std::set<std::uint64_t> numbers;
  bool above32Bits = false;
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t n = RandomNameNumber();
    numbers.insert(n);
    above32Bits |= n > 0xFFFFFFFFu;
  }
  EXPECT_EQ(numbers.size(), 200u);
  EXPECT_TRUE(above32Bits);
}

TEST(NewPicture, SavedWholeUnderNewNamesWithNoTemporaryFileLeft) {
  TEmpFolder folder("new");
  const TBitmap bitmap(20, 10);
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const TSavedPicture saved = SaveNewGif(bitmap, folder.Str(), "dez_ivizuv_", ".gif", 10, 7);
    EXPECT_THAT(saved.Name, MatchesRegex("^[0-9]{1,2}_[0-9]{1,2}_dez_ivizuv_[0-9]+\\.gif$"));
    EXPECT_EQ(saved.Path, folder.Str() + saved.Name);
    names.insert(saved.Name);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(FilesIn(folder.Path), names);

  const std::string path = folder.Str() + *names.begin();
  const TDecoded gif = DecodeGif(path);
  EXPECT_EQ(gif.Width, 20);
  EXPECT_EQ(gif.Height, 10);
  // Readable by the web server: 0644 less the umask.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST(NewPicture, NameInUseIsNeverReplaced) {
  TEmpFolder folder("clash");
  std::ofstream(folder.Path / "1_2_p_5.gif") << "an older picture";
  std::ofstream(folder.Path / "1_2_p_6.gif") << "another";
  const TBitmap bitmap(4, 4);
  const std::vector<std::uint64_t> draws = {5, 6, 7};
  std::size_t next = 0;
  const TSavedPicture saved =
      SaveNewGif(bitmap, folder.Str(), "p_", ".gif", 1, 2, [&] { return draws.at(next++); });
  EXPECT_EQ(saved.Name, "1_2_p_7.gif");
  EXPECT_EQ(fs::file_size(folder.Path / "1_2_p_5.gif"), 16u);
  EXPECT_EQ(fs::file_size(folder.Path / "1_2_p_6.gif"), 7u);

  // Only names in use: the save gives up and leaves the folder as it was.
  int attempts = 0;
  try {
    SaveNewGif(bitmap, folder.Str(), "p_", ".gif", 1, 2, [&] { return ++attempts, 5u; });
    ADD_FAILURE() << "no error";
  } catch (const TPictureError& e) {
    EXPECT_THAT(e.what(), HasSubstr(folder.Str()));
  }
  EXPECT_EQ(attempts, NewNameAttempts);
  EXPECT_EQ(FilesIn(folder.Path),
            (std::set<std::string>{"1_2_p_5.gif", "1_2_p_6.gif", "1_2_p_7.gif"}));
  EXPECT_EQ(fs::file_size(folder.Path / "1_2_p_5.gif"), 16u);
}

TEST(NewPicture, FailedSaveLeavesNothingBehind) {
  TEmpFolder folder("fail");
  std::ofstream(folder.Path / "plain") << "x";
  const std::string throughFile = (folder.Path / "plain" / "pictures").string() + "/";
  const TBitmap bitmap(10, 10);

  // A folder that cannot exist: the error names it.
  try {
    SaveNewGif(bitmap, throughFile, "p_", ".gif", 1, 2);
    ADD_FAILURE() << "no error";
  } catch (const TPictureError& e) {
    EXPECT_THAT(e.what(), HasSubstr(throughFile));
  }
  EXPECT_THROW(SaveGif(bitmap, throughFile + "x.gif"), TPictureError);

  // A picture that is no GIF, and an exception while naming it: the
  // temporary file goes again.
  EXPECT_THROW(SaveNewGif(TBitmap(), folder.Str(), "p_", ".gif", 1, 2), TPictureError);
  EXPECT_THROW(SaveNewGif(bitmap, folder.Str(), "p_", ".gif", 1, 2,
                          []() -> std::uint64_t { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(FilesIn(folder.Path), std::set<std::string>{"plain"});
}

TEST(OutputFolder, CreatedWithItsParentsOrRefused) {
  TEmpFolder folder("ensure");
  const fs::path nested = folder.Path / "a" / "b" / "c";
  EnsureOutputFolder(nested.string() + "/");
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_NO_THROW(EnsureOutputFolder(nested.string()));  // already there

  std::ofstream(folder.Path / "plain") << "x";
  for (const fs::path& p : {folder.Path / "plain", folder.Path / "plain" / "sub"}) {
    try {
      EnsureOutputFolder(p.string());
      ADD_FAILURE() << "no error for " << p;
    } catch (const TPictureError& e) {
      EXPECT_THAT(e.what(), HasSubstr(p.string()));
    }
  }
}

// The page's defaults for October 2006, drawn and written.
TEST(MakeCalendar, PageDefaultsWrittenAsGif) {
  TEmpFolder folder("make");
  TLocalDateTime now{2006, 10, 7, 9, 30};
  TFormValues form;  // the controls' stored defaults: October 2006
  TCalendarOutput output;
  output.OutputFolder = folder.Str();
  output.SiteAddress = "example.org";
  output.MakerStamp = "Maker";
  output.Month = 10;
  output.Day = 7;
  auto samples = std::make_unique<TSampleTable>();
  auto work = std::make_unique<TCalendarWork>();
  TCalendarResult r = MakeCalendar(form, now, Fonts(), output, *samples, *work);

  EXPECT_THAT(r.Name, ::testing::MatchesRegex("10_7_dez_ivizuv_[0-9]+\\.gif"));
  EXPECT_EQ(r.Path, folder.Str() + r.Name);
  EXPECT_GE(r.LegibleHeight, 6);  // "Medium font"
  const TDecoded gif = DecodeGif(r.Path);
  EXPECT_TRUE(gif.WebPalette);
  EXPECT_EQ(gif.Width, r.Width);
  EXPECT_EQ(gif.Height, r.Height);

  // October 2006 starts on a Sunday: five weeks, seven rows.
  const T2DTableMultiFont& t = work->Grid.MonthTable;
  EXPECT_EQ(t.RowCount(), 7);
  EXPECT_EQ(r.Width, t.TableWidth() + 17);
  EXPECT_EQ(r.Height, t.TableHeight() + 29);

  // Day numbers in teal, phases in blue and event lines in red and green appear.
  int teal = 0, blue = 0, red = 0, green = 0;
  for (TColor p : gif.Pixels) {
    teal += p == 0x999900 || p == 0x666600;
    blue += p == 0xFF0000 || p == 0xCC0000;
    red += p == 0x0000FF || p == 0x0000CC;
    green += p == 0x009900 || p == 0x006600;
  }
  EXPECT_GT(teal, 100);
  EXPECT_GT(blue, 100);
  EXPECT_GT(red, 100);
  EXPECT_GT(green, 100);
  // Day 1's number line is teal, and no event colour bleeds into it.
  const TDayCell day1 = work->Grid.DayCells[1];
  TCanvas m(Fonts());
  m.Font.Height = r.LegibleHeight;
  const int lineHeight = LineHeight(m, t.Cells(day1.Col, day1.Row)[0], CellFonts);
  int dayTeal = 0, dayRedOrGreen = 0;
  for (int y = t.RowTop(day1.Row) + 1; y < t.RowTop(day1.Row) + lineHeight; ++y)
    for (int x = t.ColLeft(day1.Col); x < t.ColLeft(day1.Col) + 3 * lineHeight; ++x) {
      const TColor p = gif.At(x, y);
      dayTeal += p == 0x999900 || p == 0x666600;
      dayRedOrGreen += p == 0x0000FF || p == 0x009900;
    }
  EXPECT_GT(dayTeal, 10);
  EXPECT_EQ(dayRedOrGreen, 0);
  // The horizontal grid line of the first week lies on its row's top edge.
  EXPECT_EQ(gif.At(t.ColLeft(3), t.RowTop(1)), clBlack);
}

}  // namespace
}  // namespace ormi
