#pragma once
// The calendar picture's title line, maker stamp and GIF file.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/canvas.h"

namespace ormi {

// A picture that cannot be written; the message says which file or folder and
// why, for the log (a visitor is shown a text of the page's own instead).
class TPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws the title centred at the top of r in Arial 9 points bold black (r is
// filled white first) and returns r below it; an empty title returns r.
// `scale` draws it that many times as large (a picture for sharp screens).
TRect DrawTitle(TCanvas& canvas, const TRect& r, std::string_view title, int scale = 1);

// Corners of the maker stamp.
enum class TStampCorner { TopRight = 0, BottomLeft = 1 };

// Draws the stamp text in Arial 8 points red on white, one pixel inside the
// corner of r (the bottom left one stands on r's bottom edge). Leaves the
// canvas font as found.
void DrawStamp(TCanvas& canvas, const TRect& r, TStampCorner corner, TBackgroundMode mode,
               std::string_view stamp, int scale = 1);

// A number of 64 random bits from the operating system, for picture names
// that nobody can guess or walk through (the pictures are published). Throws
// TPictureError when the system gives no random bytes.
std::uint64_t RandomNameNumber();

// The file name month_day_<prefix><number><extension>, month and day without
// leading zeros: UniqueOutputName("dez_ivizuv_", ".gif", 10, 7, 4711) is
// 10_7_dez_ivizuv_4711.gif.
std::string UniqueOutputName(std::string_view prefix, std::string_view extension, int month,
                             int day, std::uint64_t number);

// Creates the folder and its missing parents (mode 0777 less the umask) and
// checks that files can be made in it. Throws TPictureError naming the folder
// and the reason when it cannot be used. An empty folder is the current one.
void EnsureOutputFolder(const std::string& folder);

// A picture saved under a new name.
struct TSavedPicture {
  std::string Name;  // file name only
  std::string Path;  // folder and name
};

// Where the numbers of new picture names come from (RandomNameNumber; tests
// give their own to force name clashes).
using TNameNumbers = std::function<std::uint64_t()>;

// How many name numbers a save draws before it gives up on finding a free name.
inline constexpr int NewNameAttempts = 16;

// Writes the picture as a GIF (web palette, nearest colour, no dithering)
// under a new name UniqueOutputName(prefix, extension, month, day, number) in
// `folder`. The GIF is written whole to a hidden temporary file of the folder
// (mode 0644 less the umask) and then linked to its name, so a reader never
// sees part of a picture and an existing picture is never replaced: a name in
// use draws another number. On any failure nothing is left in the folder and
// TPictureError says which folder or file and why.
TSavedPicture SaveNewGif(const TBitmap& bitmap, const std::string& folder, std::string_view prefix,
                         std::string_view extension, int month, int day,
                         const TNameNumbers& numbers = RandomNameNumber);

// Writes the picture as a GIF into the file at `path`, created or replaced.
// Throws TPictureError naming the file on failure.
void SaveGif(const TBitmap& bitmap, const std::string& path);

// The picture as the bytes of a GIF file, for an answer drawn on demand.
std::vector<std::uint8_t> GifBytes(const TBitmap& bitmap);

}  // namespace ormi
