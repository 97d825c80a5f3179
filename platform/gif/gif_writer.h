#pragma once
// GIF output of a picture: every pixel to the nearest of the 216 web colours
// (levels 0, 51, 102, 153, 204, 255 per channel), no dithering, 8 bits per
// pixel, LZW-compressed here (a dictionary of up to 4095 codes, cleared when
// full). The colour map has 256 entries: the 216 web colours in order
// (index = 36 r + 6 g + b of the levels), then black.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ormi {

// Thrown when a GIF cannot be encoded or written; the message names the file.
class TGifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture to write: Width x Height pixels, row-major, 0x00BBGGRR (the
// canvas's TColor).
struct TGifPicture {
  std::span<const std::uint32_t> Pixels;
  int Width = 0;
  int Height = 0;
};

// Web-palette index of a colour: 36 r + 6 g + b with each channel rounded to
// the nearest of the six levels.
std::uint8_t WebPaletteIndex(std::uint32_t color);
// The colour (0x00BBGGRR) of web-palette index i, 0..215; indexes above give black.
std::uint32_t WebPaletteColor(int index);

// Web-palette indexes of every pixel, row-major.
std::vector<std::uint8_t> QuantizeToWebPalette(const TGifPicture& picture);

// The whole GIF file in memory. Throws TGifError for a picture whose size
// does not match its pixels or is 0 or above 65535 in either direction.
std::vector<std::uint8_t> EncodeGif(const TGifPicture& picture);

// The GIF file of a picture already reduced to colour-map indexes (width x
// height of them, row-major; indexes above 215 show black). Throws as EncodeGif.
std::vector<std::uint8_t> EncodeGifIndexes(std::span<const std::uint8_t> indexes, int width,
                                           int height);

// Writes the GIF to an open file descriptor, which stays open and the
// caller's; name is used in error messages. Throws TGifError on any failure.
void WriteGif(int fd, const TGifPicture& picture, const std::string& name);

// Creates (or truncates) the file and writes the GIF; throws TGifError naming
// the file on any failure (a partly written file is removed).
void WriteGifFile(const std::string& path, const TGifPicture& picture);

}  // namespace ormi
