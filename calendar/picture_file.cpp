#include "calendar/picture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gif/gif_writer.h"

namespace ormi {

namespace {

TGifPicture GifOf(const TBitmap& bitmap) {
  return TGifPicture{bitmap.Pixels(), bitmap.Width(), bitmap.Height()};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

TRect DrawTitle(TCanvas& canvas, const TRect& r, std::string_view title) {
  canvas.BrushColor = clWhite;
  canvas.FillRect(r);
  if (title.empty()) return r;
  canvas.Font = TFont{"Arial", 0, fsBold, clBlack};
  canvas.Font.SetSize(9);
  const int w = canvas.TextWidth(title);
  canvas.TextOut(r.Left + (r.Right - r.Left - w) / 2, r.Top + 1, title);
  TRect below = r;
  below.Top = r.Top + canvas.TextHeight(title) + 2;
  return below;
}

void DrawStamp(TCanvas& canvas, const TRect& r, TStampCorner corner, TBackgroundMode mode,
               std::string_view stamp) {
  const TFont saved = canvas.Font;
  canvas.Font = TFont{"Arial", 0, 0, clRed};
  canvas.Font.SetSize(8);
  canvas.BrushColor = clWhite;
  canvas.BackgroundMode = mode;
  if (corner == TStampCorner::TopRight) {
    const int w = canvas.TextWidth(std::string(stamp) + "Y");
    canvas.TextOut(r.Right - w - 1, r.Top + 1, stamp);
  } else {
    canvas.TextOut(r.Left + 1, r.Bottom - canvas.TextHeight(stamp), stamp);
  }
  canvas.Font = saved;
}

std::string UniqueOutputName(std::string_view prefix, std::string_view extension, int month,
                             int day, int number) {
  std::string name = std::to_string(month) + "_" + std::to_string(day) + "_";
  name += prefix;
  name += std::to_string(number);
  name += extension;
  return name;
}

TOutputFile::TOutputFile(TOutputFile&& other) noexcept
    : Name_(std::move(other.Name_)), Path_(std::move(other.Path_)), Fd_(other.Fd_) {
  other.Fd_ = -1;
}

TOutputFile::~TOutputFile() {
  if (Fd_ >= 0) ::close(Fd_);
}

void TOutputFile::Close() {
  if (Fd_ < 0) return;
  const int fd = Fd_;
  Fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(Path_.c_str());
    throw TPictureError("cannot write the calendar picture " + Path_ + ": " + std::strerror(error));
  }
}

TOutputFile CreateOutputFile(const std::string& folder, std::string_view prefix,
                             std::string_view extension, int month, int day, TNameRandom& random) {
  std::uniform_int_distribution<int> draw(0, OutputNamesPerDay - 1);
  const int first = draw(random);
  for (int k = 0; k < OutputNamesPerDay; ++k) {
    std::string name =
        UniqueOutputName(prefix, extension, month, day, (first + k) % OutputNamesPerDay);
    std::string path = JoinPath(folder, name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return TOutputFile(std::move(name), std::move(path), fd);
    if (errno != EEXIST)
      throw TPictureError("cannot create a calendar picture in the output folder " + folder + ": " +
                          std::strerror(errno));
  }
  throw TPictureError("the output folder " + folder + " holds all " +
                      std::to_string(OutputNamesPerDay) + " picture names of " +
                      std::to_string(month) + "/" + std::to_string(day));
}

void SaveGif(const TBitmap& bitmap, const TOutputFile& file) {
  try {
    WriteGif(file.Fd(), GifOf(bitmap), file.Path());
  } catch (const TGifError& e) {
    ::unlink(file.Path().c_str());
    throw TPictureError(e.what());
  }
}

void SaveGif(const TBitmap& bitmap, const std::string& path) {
  try {
    WriteGifFile(path, GifOf(bitmap));
  } catch (const TGifError& e) {
    throw TPictureError(e.what());
  }
}

}  // namespace ormi
