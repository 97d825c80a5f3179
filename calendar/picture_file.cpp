#include "calendar/picture_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/gif/gif_writer.h"
#include "util/errno_text.h"

namespace ormi {

namespace {

TGifPicture GifOf(const TBitmap& bitmap) {
  return TGifPicture{bitmap.Pixels(), bitmap.Width(), bitmap.Height()};
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder as messages name it.
std::string FolderText(const std::string& folder) { return folder.empty() ? "." : folder; }

// Reads all of buffer from the random device; false when it cannot.
bool ReadRandomDevice(void* buffer, std::size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}

// A file being written under a temporary name: closed and removed again
// unless it was given its final name.
class TTempFile {
 public:
  TTempFile(std::string path, int fd) : Path_(std::move(path)), Fd_(fd) {}
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  ~TTempFile() {
    if (Fd_ >= 0) ::close(Fd_);
    if (!Path_.empty()) ::unlink(Path_.c_str());
  }
  const std::string& Path() const { return Path_; }
  int Fd() const { return Fd_; }
  // Closes the file; throws TPictureError when the close reports an error
  // (the data may not all have reached the file).
  void Close() {
    const int fd = Fd_;
    Fd_ = -1;
    if (::close(fd) != 0)
      throw TPictureError("cannot write the calendar picture " + Path_ + ": " + ErrnoText(errno));
  }
  // The file has its final name: only the temporary one goes.
  void Unlink() {
    ::unlink(Path_.c_str());
    Path_.clear();
  }

 private:
  std::string Path_;
  int Fd_ = -1;
};

// Creates a new empty file of a hidden name in the folder. Hidden names start
// with a dot and end in ".tmp", so they never look like a picture.
TTempFile CreateTempFile(const std::string& folder, std::string_view prefix, int month, int day) {
  for (int k = 1;; ++k) {
    std::string name = ".";
    name += UniqueOutputName(prefix, ".tmp", month, day, RandomNameNumber());
    std::string path = JoinPath(folder, name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return TTempFile(std::move(path), fd);
    const int error = errno;
    if (error != EEXIST || k >= NewNameAttempts)
      throw TPictureError("cannot create a calendar picture in the output folder " +
                          FolderText(folder) + ": " + ErrnoText(error));
  }
}

}  // namespace

TRect DrawTitle(TCanvas& canvas, const TRect& r, std::string_view title, int scale) {
  canvas.BrushColor = clWhite;
  canvas.FillRect(r);
  if (title.empty()) return r;
  canvas.Font = TFont{"Arial", 0, fsBold, clBlack};
  canvas.Font.SetSize(9 * scale);
  const int w = canvas.TextWidth(title);
  canvas.TextOut(r.Left + (r.Right - r.Left - w) / 2, r.Top + scale, title);
  TRect below = r;
  below.Top = r.Top + canvas.TextHeight(title) + 2 * scale;
  return below;
}

void DrawStamp(TCanvas& canvas, const TRect& r, TStampCorner corner, TBackgroundMode mode,
               std::string_view stamp, int scale) {
  const TFont saved = canvas.Font;
  canvas.Font = TFont{"Arial", 0, 0, clRed};
  canvas.Font.SetSize(8 * scale);
  canvas.BrushColor = clWhite;
  canvas.BackgroundMode = mode;
  if (corner == TStampCorner::TopRight) {
    const int w = canvas.TextWidth(std::string(stamp) + "Y");
    canvas.TextOut(r.Right - w - scale, r.Top + scale, stamp);
  } else {
    canvas.TextOut(r.Left + scale, r.Bottom - canvas.TextHeight(stamp), stamp);
  }
  canvas.Font = saved;
}

std::uint64_t RandomNameNumber() {
  std::uint64_t number = 0;
  for (;;) {
    const ssize_t n = ::getrandom(&number, sizeof number, 0);
    if (n == static_cast<ssize_t>(sizeof number)) return number;
    if (n < 0 && errno != EINTR) break;
  }
  // A kernel or sandbox without getrandom still has the device.
  const int error = errno;
  if (ReadRandomDevice(&number, sizeof number)) return number;
  throw TPictureError("no random numbers for calendar picture names: " + ErrnoText(error));
}

std::string UniqueOutputName(std::string_view prefix, std::string_view extension, int month,
                             int day, std::uint64_t number) {
  std::string name = std::to_string(month) + "_" + std::to_string(day) + "_";
  name += prefix;
  name += std::to_string(number);
  name += extension;
  return name;
}

void EnsureOutputFolder(const std::string& folder) {
  const std::string shown = FolderText(folder);
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) throw TPictureError("cannot create the output folder " + shown + ": " + ec.message());
  if (!std::filesystem::is_directory(shown, ec))
    throw TPictureError("the output folder " + shown + " is not a folder");
  if (::access(shown.c_str(), W_OK | X_OK) != 0)
    throw TPictureError("cannot write into the output folder " + shown + ": " + ErrnoText(errno));
}

TSavedPicture SaveNewGif(const TBitmap& bitmap, const std::string& folder, std::string_view prefix,
                         std::string_view extension, int month, int day,
                         const TNameNumbers& numbers) {
  TTempFile temp = CreateTempFile(folder, prefix, month, day);
  try {
    WriteGif(temp.Fd(), GifOf(bitmap), temp.Path());
  } catch (const TGifError& e) {
    throw TPictureError(e.what());
  }
  temp.Close();
  // link(2) gives the whole file its name and fails when the name is taken.
  for (int k = 0; k < NewNameAttempts; ++k) {
    TSavedPicture saved;
    saved.Name = UniqueOutputName(prefix, extension, month, day, numbers());
    saved.Path = JoinPath(folder, saved.Name);
    if (::link(temp.Path().c_str(), saved.Path.c_str()) == 0) {
      temp.Unlink();
      return saved;
    }
    const int error = errno;
    if (error != EEXIST)
      throw TPictureError("cannot give the calendar picture the name " + saved.Path + ": " +
                          ErrnoText(error));
  }
  throw TPictureError("no free calendar picture name in the output folder " + FolderText(folder) +
                      " after " + std::to_string(NewNameAttempts) + " attempts");
}

void SaveGif(const TBitmap& bitmap, const std::string& path) {
  try {
    WriteGifFile(path, GifOf(bitmap));
  } catch (const TGifError& e) {
    throw TPictureError(e.what());
  }
}

std::vector<std::uint8_t> GifBytes(const TBitmap& bitmap) { return EncodeGif(GifOf(bitmap)); }

}  // namespace ormi
