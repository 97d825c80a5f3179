#pragma once
// For tests and benchmarks only: the GIF writer as it first was, quantising
// pixel by pixel and compressing with giflib, and giflib's decoder. The
// writer's output is held against these: same palette, same pixels.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gif/gif_writer.h"

namespace ormi::gif_reference {

// Nearest of the six levels 0, 51, ..., 255: v / 51 rounded.
inline std::uint8_t NearestLevel(std::uint32_t v) { return std::uint8_t((v * 2 + 51) / 102); }

// The first rule for a colour's web-palette index, channel by channel.
inline std::uint8_t WebPaletteIndex(std::uint32_t color) {
  return std::uint8_t(36 * NearestLevel(color & 0xFF) + 6 * NearestLevel((color >> 8) & 0xFF) +
                      NearestLevel((color >> 16) & 0xFF));
}

// The nearest web colour by plain search over all 216, squared distance.
inline int NearestByDistance(std::uint32_t color) {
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

// Pixel by pixel, remembering the last colour.
inline std::vector<std::uint8_t> Quantize(const TGifPicture& picture) {
  std::vector<std::uint8_t> indexes(picture.Pixels.size());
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

namespace detail {

inline int Append(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

struct TReader {
  const std::vector<std::uint8_t>* Bytes;
  std::size_t At = 0;
};

inline int Read(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<TReader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(length, reader->Bytes->size() - reader->At);
  std::memcpy(out, reader->Bytes->data() + reader->At, n);
  reader->At += n;
  return static_cast<int>(n);
}

}  // namespace detail

// giflib's GIF87a of palette indexes (a width x height raster, row-major) with
// the 256-entry web colour map, one EGifPutLine a row; empty on any error.
inline std::vector<std::uint8_t> EncodeIndexes(const std::vector<std::uint8_t>& indexes, int width,
                                               int height) {
  GifColorType colors[256] = {};
  for (int i = 0; i < 216; ++i) {
    const std::uint32_t c = WebPaletteColor(i);
    colors[i] = {GifByteType(c & 0xFF), GifByteType((c >> 8) & 0xFF),
                 GifByteType((c >> 16) & 0xFF)};
  }
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, detail::Append, &error);
  if (!gif) return {};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = map != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, false);
    ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y) {
      ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexes.data()) + std::size_t(y) * width,
                       width) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? bytes : std::vector<std::uint8_t>{};
}

// The whole first writer: Quantize, then EncodeIndexes.
inline std::vector<std::uint8_t> EncodeGif(const TGifPicture& picture) {
  return EncodeIndexes(Quantize(picture), picture.Width, picture.Height);
}

// A GIF as giflib's decoder reads it.
struct TDecoded {
  std::string Error;  // empty when the file decoded
  int Width = 0, Height = 0;
  int ImageCount = 0;
  int BitsPerPixel = 0;                // of the global colour map
  bool LocalColorMap = false;          // the first image has its own
  std::vector<std::uint32_t> Palette;  // 0x00BBGGRR
  std::vector<std::uint8_t> Indexes;   // the first image's raster
};

inline TDecoded Decode(const std::vector<std::uint8_t>& bytes) {
  detail::TReader reader{&bytes};
  int error = 0;
  TDecoded out;
  GifFileType* gif = DGifOpen(&reader, detail::Read, &error);
  if (!gif) {
    out.Error = std::string("DGifOpen: ") + GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) out.Error = std::string("DGifSlurp: ") + GifErrorString(gif->Error);
  out.Width = gif->SWidth;
  out.Height = gif->SHeight;
  out.ImageCount = gif->ImageCount;
  if (const ColorMapObject* map = gif->SColorMap) {
    out.BitsPerPixel = map->BitsPerPixel;
    for (int i = 0; i < map->ColorCount; ++i) {
      const GifColorType& c = map->Colors[i];
      out.Palette.push_back(c.Red | (c.Green << 8) | (c.Blue << 16));
    }
  }
  if (out.Error.empty() && gif->ImageCount >= 1) {
    const SavedImage& image = gif->SavedImages[0];
    out.LocalColorMap = image.ImageDesc.ColorMap != nullptr;
    out.Indexes.assign(image.RasterBits,
                       image.RasterBits + std::size_t(image.ImageDesc.Width) *
                                              std::size_t(image.ImageDesc.Height));
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace ormi::gif_reference
