#include "platform/gif/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace ormi {
namespace {

constexpr std::uint8_t Levels[6] = {0, 51, 102, 153, 204, 255};

// Nearest of the six levels for every channel value: v / 51 rounded (no
// 8-bit value lies exactly halfway between two levels).
constexpr std::array<std::uint8_t, 256> MakeNearestLevel() {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>((v * 2 + 51) / 102);
  return table;
}
constexpr std::array<std::uint8_t, 256> NearestLevel = MakeNearestLevel();

struct Buffer {
  std::vector<std::uint8_t> Bytes;
};

int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* buffer = static_cast<Buffer*>(gif->UserData);
  buffer->Bytes.insert(buffer->Bytes.end(), data, data + length);
  return length;
}

std::string GifErrorText(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "GIF error " + std::to_string(code);
}

}  // namespace

std::uint8_t WebPaletteIndex(std::uint32_t color) {
  return static_cast<std::uint8_t>(36 * NearestLevel[color & 0xFF] +
                                   6 * NearestLevel[(color >> 8) & 0xFF] +
                                   NearestLevel[(color >> 16) & 0xFF]);
}

std::uint32_t WebPaletteColor(int index) {
  if (index < 0 || index >= 216) return 0;
  return std::uint32_t(Levels[index / 36]) | (std::uint32_t(Levels[index / 6 % 6]) << 8) |
         (std::uint32_t(Levels[index % 6]) << 16);
}

std::vector<std::uint8_t> QuantizeToWebPalette(const TGifPicture& picture) {
  std::vector<std::uint8_t> indexes(picture.Pixels.size());
  // Pictures are mostly runs of one colour: remember the last one.
  std::uint32_t last = 0;
  std::uint8_t lastIndex = WebPaletteIndex(last);
  std::uint8_t* out = indexes.data();
  for (const std::uint32_t color : picture.Pixels) {
    if (color != last) {
      last = color;
      lastIndex = WebPaletteIndex(color);
    }
    *out++ = lastIndex;
  }
  return indexes;
}

std::vector<std::uint8_t> EncodeGif(const TGifPicture& picture) {
  if (picture.Width <= 0 || picture.Height <= 0 || picture.Width > 65535 ||
      picture.Height > 65535) {
    throw TGifError("a GIF picture cannot be " + std::to_string(picture.Width) + " x " +
                    std::to_string(picture.Height) + " pixels");
  }
  if (picture.Pixels.size() != std::size_t(picture.Width) * std::size_t(picture.Height)) {
    throw TGifError("the picture's pixels do not match its size");
  }
  std::vector<std::uint8_t> indexes = QuantizeToWebPalette(picture);

  GifColorType colors[256] = {};
  for (int i = 0; i < 216; ++i) {
    const std::uint32_t c = WebPaletteColor(i);
    colors[i] = {static_cast<GifByteType>(c & 0xFF), static_cast<GifByteType>((c >> 8) & 0xFF),
                 static_cast<GifByteType>((c >> 16) & 0xFF)};
  }

  Buffer buffer;
  int error = 0;
  GifFileType* gif = EGifOpen(&buffer, AppendBytes, &error);
  if (!gif) throw TGifError("cannot start a GIF: " + GifErrorText(error));
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = map != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, false);
    ok = EGifPutScreenDesc(gif, picture.Width, picture.Height, 8, 0, map) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, picture.Width, picture.Height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < picture.Height; ++y) {
      ok = EGifPutLine(gif, indexes.data() + std::size_t(y) * picture.Width, picture.Width) ==
           GIF_OK;
    }
  }
  const int lastError = gif->Error;
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK && ok) {
    ok = false;
  } else if (!ok) {
    error = lastError;
  }
  if (!ok) throw TGifError("cannot encode the GIF: " + GifErrorText(error));
  return std::move(buffer.Bytes);
}

namespace {

void WriteBytes(int fd, const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw TGifError("cannot write " + name + ": " +
                      (n < 0 ? std::strerror(errno) : "nothing written"));
    }
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::uint8_t> EncodeNamed(const TGifPicture& picture, const std::string& name) {
  try {
    return EncodeGif(picture);
  } catch (const TGifError& e) {
    throw TGifError(name + ": " + e.what());
  }
}

}  // namespace

void WriteGif(int fd, const TGifPicture& picture, const std::string& name) {
  WriteBytes(fd, EncodeNamed(picture, name), name);
}

void WriteGifFile(const std::string& path, const TGifPicture& picture) {
  // Encode first: a picture that cannot be a GIF leaves no file behind.
  const std::vector<std::uint8_t> bytes = EncodeNamed(picture, path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw TGifError("cannot create " + path + ": " + std::strerror(errno));
  try {
    WriteBytes(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(path.c_str());
    throw TGifError("cannot write " + path + ": " + std::strerror(e));
  }
}

}  // namespace ormi
