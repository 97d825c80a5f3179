#pragma once
// The calendar picture's title line, maker stamp and GIF file.
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/canvas/canvas.h"

namespace ormi {

// A picture that cannot be written; the message says which file or folder and why.
class TPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws the title centred at the top of r in Arial 9 points bold black (r is
// filled white first) and returns r below it; an empty title returns r.
TRect DrawTitle(TCanvas& canvas, const TRect& r, std::string_view title);

// Corners of the maker stamp.
enum class TStampCorner { TopRight = 0, BottomLeft = 1 };

// Draws the stamp text in Arial 8 points red on white, one pixel inside the
// corner of r (the bottom left one stands on r's bottom edge). Leaves the
// canvas font as found.
void DrawStamp(TCanvas& canvas, const TRect& r, TStampCorner corner, TBackgroundMode mode,
               std::string_view stamp);

// Picture names are drawn from a generator the caller owns and seeds (one per
// page), never from process-wide state.
using TNameRandom = std::mt19937;

// Numbers 0..8999 of a day's picture names.
inline constexpr int OutputNamesPerDay = 9000;

// The file name month_day_<prefix><number><extension>, month and day without
// leading zeros: UniqueOutputName("dez_ivizuv_", ".gif", 10, 7, 4711) is
// 10_7_dez_ivizuv_4711.gif.
std::string UniqueOutputName(std::string_view prefix, std::string_view extension, int month,
                             int day, int number);

// A new, empty file created exclusively in a folder; closed when destroyed.
class TOutputFile {
 public:
  TOutputFile(std::string name, std::string path, int fd)
      : Name_(std::move(name)), Path_(std::move(path)), Fd_(fd) {}
  TOutputFile(TOutputFile&& other) noexcept;
  TOutputFile& operator=(TOutputFile&&) = delete;
  ~TOutputFile();
  const std::string& Name() const { return Name_; }  // file name only
  const std::string& Path() const { return Path_; }  // folder and name
  int Fd() const { return Fd_; }
  // Closes the file; throws TPictureError when the close reports an error.
  void Close();

 private:
  std::string Name_;
  std::string Path_;
  int Fd_ = -1;
};

// Creates a file of a new name in `folder` for the given day: a random number
// first, then the following numbers (wrapping at 9000) while a name is taken,
// so an existing picture is never replaced. Throws TPictureError when the
// day's names are all used or the folder cannot take the file.
TOutputFile CreateOutputFile(const std::string& folder, std::string_view prefix,
                             std::string_view extension, int month, int day, TNameRandom& random);

// Writes the picture as a GIF (web palette, nearest colour, no dithering)
// into the open file. Throws TPictureError naming the file on failure.
void SaveGif(const TBitmap& bitmap, const TOutputFile& file);
// The same into the file at `path`, created or replaced.
void SaveGif(const TBitmap& bitmap, const std::string& path);

}  // namespace ormi
