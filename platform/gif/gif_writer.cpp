#include "platform/gif/gif_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ormi {
namespace {

// The system's text for an error number, from the reentrant (GNU)
// strerror_r: strerror's buffer is shared by every thread, and
// pictures are written on several threads at once.
std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

constexpr std::uint8_t Levels[6] = {0, 51, 102, 153, 204, 255};

// ---- Quantising. The squared distance to a web colour is a sum of one term
// per channel, and every combination of levels is a web colour, so the
// nearest web colour is the nearest level in each channel. The midpoints
// between levels are 25.5, 76.5, ... (levels are 51 apart): no value is ever
// halfway, and the nearest level is the number of midpoints below the value.

inline std::uint32_t NearestLevel(std::uint32_t v) {
  return std::uint32_t(v > 25) + (v > 76) + (v > 127) + (v > 178) + (v > 229);
}

inline std::uint8_t IndexOf(std::uint32_t color) {
  return static_cast<std::uint8_t>(36 * NearestLevel(color & 0xFF) +
                                   6 * NearestLevel((color >> 8) & 0xFF) +
                                   NearestLevel((color >> 16) & 0xFF));
}

#if defined(__SSE2__)
// The indexes of four pixels, one in each 32-bit lane.
inline __m128i IndexesOf4(__m128i pixels) {
  // Every byte: the midpoints below it, counted as -1 each (a compare gives
  // all ones where max(v, t) == v, that is v >= t).
  __m128i levels = _mm_setzero_si128();
  for (const int t : {26, 77, 128, 179, 230}) {
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(t));
    levels = _mm_add_epi8(levels, _mm_cmpeq_epi8(_mm_max_epu8(pixels, threshold), pixels));
  }
  levels = _mm_sub_epi8(_mm_setzero_si128(), levels);
  // 16-bit lanes (r, b) and (g, unused byte): 36 r + b and 6 g in 32 bits.
  const __m128i redBlue = _mm_and_si128(levels, _mm_set1_epi16(0xFF));
  const __m128i green = _mm_srli_epi16(levels, 8);
  return _mm_add_epi32(_mm_madd_epi16(redBlue, _mm_set1_epi32(36 | 1 << 16)),
                       _mm_madd_epi16(green, _mm_set1_epi32(6)));
}
#endif

// Sixteen pixels at a time; blocks of one colour (most of a picture) with a
// single compare.
void Quantize(const std::uint32_t* pixels, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
  std::uint32_t last = 0;
  std::uint8_t lastIndex = IndexOf(last);
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const auto* in = reinterpret_cast<const __m128i*>(pixels + i);
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    const __m128i first = _mm_shuffle_epi32(a, 0);
    const __m128i same =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(a, first), _mm_cmpeq_epi32(b, first)),
                      _mm_and_si128(_mm_cmpeq_epi32(c, first), _mm_cmpeq_epi32(d, first)));
    if (_mm_movemask_epi8(same) == 0xFFFF) {
      if (pixels[i] != last) {
        last = pixels[i];
        lastIndex = IndexOf(last);
      }
      std::memset(out + i, lastIndex, 16);
      continue;
    }
    const __m128i low = _mm_packs_epi32(IndexesOf4(a), IndexesOf4(b));
    const __m128i high = _mm_packs_epi32(IndexesOf4(c), IndexesOf4(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < count; ++i) {
    if (pixels[i] != last) {
      last = pixels[i];
      lastIndex = IndexOf(last);
    }
    out[i] = lastIndex;
  }
}

// ---- LZW as GIF has it: 8-bit pixels, codes of 9 to 12 bits, least
// significant bit first. The first code is a clear code; a code enters the
// dictionary for every code written, until the next one would be 4095: then
// a clear code is written and the dictionary starts again. A code widens once
// the next code to enter no longer fits. (This is also what giflib does, so
// the bytes are the same as giflib's.)

constexpr int ClearCode = 256;
constexpr int EndCode = 257;
constexpr int FirstCode = 258;
constexpr int FullCode = 4095;

// Codes into bytes: each code is added to a 64-bit window whose whole bytes
// are stored at once (eight bytes written, only the whole ones kept), with no
// branch. The output needs eight bytes of room beyond the last code.
class TBitSink {
 public:
  void Put(std::uint32_t code, int width) {
    Bits_ |= std::uint64_t(code) << Count_;
    Count_ += width;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(Out_, &Bits_, 8);
    } else {
      for (int k = 0; k < 8; ++k) Out_[k] = static_cast<std::uint8_t>(Bits_ >> 8 * k);
    }
    const int whole = Count_ >> 3;
    Out_ += whole;
    Bits_ >>= 8 * whole;
    Count_ &= 7;
  }
  // Writes the last bits, padded to a byte; returns the end of the output.
  std::uint8_t* Finish() {
    if (Count_ > 0) *Out_++ = static_cast<std::uint8_t>(Bits_);
    Count_ = 0;
    Bits_ = 0;
    return Out_;
  }
  // The end of the whole bytes written; the bits after them are kept.
  std::uint8_t* End() const { return Out_; }
  // Goes on writing at out (where the bytes up to End have been moved).
  void MoveTo(std::uint8_t* out) { Out_ = out; }

 private:
  std::uint8_t* Out_ = nullptr;
  std::uint64_t Bits_ = 0;
  int Count_ = 0;  // bits in Bits_ not yet kept, 0..7 between codes
};

// How many of the first limit bytes equal value.
std::size_t RunLength(const std::uint8_t* bytes, std::size_t limit, std::uint8_t value) {
  std::size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = 0x0101010101010101ull * value;
    for (; k + 8 <= limit; k += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + k, 8);
      if (const std::uint64_t diff = word ^ pattern) {
        return k + std::size_t(std::countr_zero(diff) / 8);
      }
    }
  }
  while (k < limit && bytes[k] == value) ++k;
  return k;
}

// The dictionary: code of (prefix code, pixel), and for every pixel value p
// the codes of p, pp, ppp, ... Such runs are most of a picture (its
// background), and with them a run of one colour takes one step per code
// instead of one per pixel. Every run code's shorter run is in the
// dictionary before it, so the runs of p known are always p^1 .. p^n.
//
// The codes are found through an open-addressing table indexed by prefix xor
// (pixel << 6): the step from one code to the next, once per pixel, is only
// that, a load and a compare. A key holds the table's generation, so that a
// clear is a new generation rather than a pass over the table.
class TDictionary {
 public:
  TDictionary() {
    Keys_.fill(0);
    Pool_.fill(0);
    RunStart_.fill(0);
    Clear();
  }
  void Clear() {
    Generation_ += 1u << 20;
    if (Generation_ == 0) {  // every generation used: start the table again
      Keys_.fill(0);
      Generation_ = 1u << 20;
    }
    RunCount_.fill(1);
    RunRoom_.fill(0);
    for (int p = 0; p < 256; ++p) RunTop_[p] = static_cast<std::uint16_t>(p);
    PoolUsed_ = 0;
  }
  // The code of (prefix, pixel), or -1; then Add enters that string.
  int Find(int prefix, int pixel) {
    const std::uint32_t key = Generation_ | std::uint32_t(prefix) << 8 | std::uint32_t(pixel);
    for (std::uint32_t h = std::uint32_t(prefix) ^ std::uint32_t(pixel) << 6;; h = (h + 1) & Mask) {
      const std::uint32_t slot = Keys_[h];
      if (slot == key) [[likely]]
        return Codes_[h];
      if ((slot & GenerationMask) != Generation_) [[likely]] {
        Free_ = h;
        return -1;
      }
    }
  }
  // Enters the string that Find just did not find.
  void Add(int prefix, int pixel, int code) {
    Keys_[Free_] = Generation_ | std::uint32_t(prefix) << 8 | std::uint32_t(pixel);
    Codes_[Free_] = static_cast<std::uint16_t>(code);
    if (RunTop_[pixel] == prefix) [[unlikely]]
      AddRun(pixel, code);
  }
  // The runs of pixel known: RunCode(pixel, k) for k = 1 .. RunCount(pixel).
  int RunCount(int pixel) const { return RunCount_[pixel]; }
  int RunCode(int pixel, std::size_t length) const {
    const int longer = Pool_[RunStart_[pixel] + std::max<std::size_t>(length, 2) - 2];
    return length == 1 ? pixel : longer;
  }

 private:
  // A pixel's runs of 2 and more lie together in the pool; when they outgrow
  // their room they move to twice the room at the pool's end.
  void AddRun(int pixel, int code) {
    const std::size_t stored = RunCount_[pixel] - 1u;
    if (stored == RunRoom_[pixel]) {
      const std::size_t room = stored == 0 ? 8 : 2 * stored;
      std::copy_n(Pool_.begin() + RunStart_[pixel], stored, Pool_.begin() + PoolUsed_);
      RunStart_[pixel] = static_cast<std::uint16_t>(PoolUsed_);
      RunRoom_[pixel] = static_cast<std::uint16_t>(room);
      PoolUsed_ += room;
    }
    Pool_[RunStart_[pixel] + stored] = static_cast<std::uint16_t>(code);
    ++RunCount_[pixel];
    RunTop_[pixel] = static_cast<std::uint16_t>(code);
  }

  // 4095 codes and 255 << 6 fit in 14 bits: the first index needs no mask.
  static constexpr std::uint32_t Size = 1u << 14;
  static constexpr std::uint32_t Mask = Size - 1;
  static constexpr std::uint32_t GenerationMask = 0xFFF00000;  // keys are 20 bits
  // Fewer than 4096 runs enter between clears; a pixel's runs, n of them, have
  // taken at most 4n + 8 places of the pool, 8 for runs of 2 to 9 and twice
  // as much again at every move.
  static constexpr std::size_t PoolSize = 4 * 4096 + 8 * 256;

  std::array<std::uint32_t, Size> Keys_;  // generation << 20 | prefix << 8 | pixel
  std::array<std::uint16_t, Size> Codes_;
  std::uint32_t Generation_ = 0;
  std::uint32_t Free_ = 0;  // where the last string not found goes
  std::array<std::uint16_t, 256> RunCount_;
  std::array<std::uint16_t, 256> RunTop_;  // the longest run's code
  std::array<std::uint16_t, 256> RunStart_;
  std::array<std::uint16_t, 256> RunRoom_;
  std::array<std::uint16_t, PoolSize> Pool_;
  std::size_t PoolUsed_ = 0;
};

// Pixels given a strip at a time.
constexpr std::size_t StripPixels = 16384;

// The LZW data of one picture, appended to a file as GIF sub-blocks: up to
// 255 bytes each after their length. The pixels come in strips; the codes of
// a strip are gathered in a buffer and the whole blocks moved to the file.
class TLzwWriter {
 public:
  explicit TLzwWriter(std::vector<std::uint8_t>& file) : File_(file) {
    Sink_.MoveTo(Codes_.data());
  }

  // Compresses up to StripPixels more pixels.
  void Write(const std::uint8_t* pixels, std::size_t count) {
    if (count == 0) return;
    // The state in locals: the compiler may keep them in registers, while
    // members might be written over by the codes' bytes as far as it knows.
    TBitSink sink = Sink_;
    int current = Current_;
    int next = Next_;
    int width = Width_;
    auto put = [&](int code) {
      sink.Put(std::uint32_t(code), width);
      if (next >= 1 << width) ++width;
    };
    std::size_t i = 0;
    if (!Started_) {
      put(ClearCode);
      current = pixels[i++];
      Started_ = true;
    }
    while (i < count) {
      const int pixel = pixels[i];
      if (const int code = Dictionary_.Find(current, pixel); code >= 0) [[likely]] {
        current = code;
        ++i;
        continue;
      }
      put(current);
      if (next >= FullCode) [[unlikely]] {
        put(ClearCode);
        Dictionary_.Clear();
        next = FirstCode;
        width = 9;
      } else {
        Dictionary_.Add(current, pixel, next++);
      }
      // A new string starts with this pixel: take as much of its run as the
      // dictionary knows in one step.
      ++i;
      const std::size_t more = MoreOfRun(pixels + i, count - i, pixel);
      current = Dictionary_.RunCode(pixel, more + 1);
      i += more;
    }
    Sink_ = sink;
    Current_ = current;
    Next_ = next;
    Width_ = width;
    MoveBlocks(false);
  }

  // The last string, the end code and the last block.
  void Finish() {
    if (Started_) {
      Put(Current_);
      Put(EndCode);
    }
    MoveBlocks(true);
  }

 private:
  // How many of the next pixels (up to limit) continue a run of pixel that
  // the dictionary knows. Short runs without a branch: text makes many.
  std::size_t MoreOfRun(const std::uint8_t* next, std::size_t limit, int pixel) const {
    const std::size_t known = std::size_t(Dictionary_.RunCount(pixel)) - 1;
    const auto value = static_cast<std::uint8_t>(pixel);
    if constexpr (std::endian::native == std::endian::little) {
      if (limit >= 8) [[likely]] {
        std::uint64_t word;
        std::memcpy(&word, next, 8);
        const std::uint64_t diff = word ^ 0x0101010101010101ull * value;
        std::size_t k = diff ? std::size_t(std::countr_zero(diff) / 8) : 8;
        k = k < known ? k : known;
        if (k < 8) [[likely]]
          return k;
        return 8 + RunLength(next + 8, std::min(known, limit) - 8, value);
      }
    }
    return RunLength(next, std::min(known, limit), value);
  }

  void Put(int code) {
    Sink_.Put(std::uint32_t(code), Width_);
    if (Next_ >= 1 << Width_) ++Width_;
  }

  // Moves the whole blocks gathered (and with last, the rest) to the file.
  void MoveBlocks(bool last) {
    std::uint8_t* end = last ? Sink_.Finish() : Sink_.End();
    std::uint8_t* at = Codes_.data();
    while (end - at >= 255 || (last && end > at)) {
      const std::size_t n = std::min<std::size_t>(255, std::size_t(end - at));
      File_.push_back(static_cast<std::uint8_t>(n));
      File_.insert(File_.end(), at, at + n);
      at += n;
    }
    // The rest, under a block, starts the buffer again.
    const std::size_t rest = std::size_t(end - at);
    std::memmove(Codes_.data(), at, rest);
    Sink_.MoveTo(Codes_.data() + rest);
  }

  std::vector<std::uint8_t>& File_;
  TDictionary Dictionary_;
  // A strip's codes, at most 12 bits a pixel and a clear code, after the
  // rest of a block, and the sink's room.
  std::array<std::uint8_t, 254 + (StripPixels + 8) * 3 / 2 + 16> Codes_;
  TBitSink Sink_;
  bool Started_ = false;
  int Current_ = 0;
  int Next_ = FirstCode;
  int Width_ = 9;
};

std::uint8_t* PutWord(std::uint8_t* out, int value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  return out + 2;
}

void CheckSize(std::size_t pixelCount, int width, int height) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    throw TGifError("a GIF picture cannot be " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
  }
  if (pixelCount != std::size_t(width) * std::size_t(height)) {
    throw TGifError("the picture's pixels do not match its size");
  }
}

// The header, the web colour map and the image descriptor: everything before
// the LZW blocks.
std::vector<std::uint8_t> StartFile(int width, int height, std::size_t pixelCount) {
  std::vector<std::uint8_t> file(13 + 3 * 256 + 10 + 1);
  // Most pictures take well under a bit a pixel.
  file.reserve(file.size() + pixelCount / 8 + 4096);
  std::uint8_t* out = file.data();
  std::memcpy(out, "GIF87a", 6);
  out = PutWord(out + 6, width);
  out = PutWord(out, height);
  // Global colour map of 2^8 entries, 8 bits of colour resolution;
  // background index 0, no aspect ratio.
  *out++ = 0xF7;
  *out++ = 0;
  *out++ = 0;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = WebPaletteColor(i);
    *out++ = static_cast<std::uint8_t>(c & 0xFF);
    *out++ = static_cast<std::uint8_t>((c >> 8) & 0xFF);
    *out++ = static_cast<std::uint8_t>((c >> 16) & 0xFF);
  }
  // The image: the whole screen, no colour map of its own, not interlaced.
  *out++ = 0x2C;
  out = PutWord(out, 0);
  out = PutWord(out, 0);
  out = PutWord(out, width);
  out = PutWord(out, height);
  *out++ = 0;
  *out = 8;  // LZW minimum code size
  return file;
}

void EndFile(std::vector<std::uint8_t>& file) {
  file.push_back(0);     // no more blocks
  file.push_back(0x3B);  // trailer
}

}  // namespace

std::uint8_t WebPaletteIndex(std::uint32_t color) { return IndexOf(color); }

std::uint32_t WebPaletteColor(int index) {
  if (index < 0 || index >= 216) return 0;
  return std::uint32_t(Levels[index / 36]) | (std::uint32_t(Levels[index / 6 % 6]) << 8) |
         (std::uint32_t(Levels[index % 6]) << 16);
}

std::vector<std::uint8_t> QuantizeToWebPalette(const TGifPicture& picture) {
  std::vector<std::uint8_t> indexes(picture.Pixels.size());
  Quantize(picture.Pixels.data(), picture.Pixels.size(), indexes.data());
  return indexes;
}

std::vector<std::uint8_t> EncodeGifIndexes(std::span<const std::uint8_t> indexes, int width,
                                           int height) {
  CheckSize(indexes.size(), width, height);
  std::vector<std::uint8_t> file = StartFile(width, height, indexes.size());
  const auto lzw = std::make_unique<TLzwWriter>(file);
  for (std::size_t at = 0; at < indexes.size(); at += StripPixels) {
    lzw->Write(indexes.data() + at, std::min(StripPixels, indexes.size() - at));
  }
  lzw->Finish();
  EndFile(file);
  return file;
}

std::vector<std::uint8_t> EncodeGif(const TGifPicture& picture) {
  CheckSize(picture.Pixels.size(), picture.Width, picture.Height);
  const std::size_t count = picture.Pixels.size();
  std::vector<std::uint8_t> file = StartFile(picture.Width, picture.Height, count);
  struct TWork {
    explicit TWork(std::vector<std::uint8_t>& file) : Lzw(file) {}
    TLzwWriter Lzw;
    std::array<std::uint8_t, StripPixels> Strip;  // a strip's indexes
  };
  const auto work = std::make_unique<TWork>(file);
  for (std::size_t at = 0; at < count; at += StripPixels) {
    const std::size_t n = std::min(StripPixels, count - at);
    Quantize(picture.Pixels.data() + at, n, work->Strip.data());
    work->Lzw.Write(work->Strip.data(), n);
  }
  work->Lzw.Finish();
  EndFile(file);
  return file;
}

namespace {

void WriteBytes(int fd, const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw TGifError("cannot write " + name + ": " +
                      (n < 0 ? ErrorText(errno) : "nothing written"));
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
  if (fd < 0) throw TGifError("cannot create " + path + ": " + ErrorText(errno));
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
    throw TGifError("cannot write " + path + ": " + ErrorText(e));
  }
}

}  // namespace ormi
