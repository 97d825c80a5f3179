/*
 * Turns requests for font families into a read-only table of font files, and refuses to finish
 * when a face or a glyph is missing. LoadFontSet resolves the text face and the symbol faces of a
 * family style by style, trying the packaged file before fontconfig. It then records, for each
 * code point of each byte, which of those faces has the glyph. FreeType faces are open just long
 * enough to read their style flags and coverage; what remains in the set is paths, indexes and
 * flags. Errors leave as TFontError, and the smart pointers release the handles on the way out.
 */
#include "platform/canvas/font_set.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <type_traits>

namespace ormi {
namespace {

// Styles in the order of TFontSet::TFamily::Faces.
constexpr const char* StyleNames[4] = {"regular", "bold", "italic", "bold italic"};

// Four digits are the minimum, not a limit: 0xE0FF gives U+E0FF, and a larger code point simply
// prints more digits, for which the buffer has room.
std::string HexCodePoint(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Compares without regard to case and over the full length, so "DejaVu Sans" does not match
// "DejaVu Sans Mono".
bool SameFamily(const std::string& a, const char* b) {
  return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

struct TFcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using TPatternPtr = std::unique_ptr<FcPattern, TFcPatternDeleter>;

struct TFcConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

struct TFtLibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using TLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, TFtLibraryDeleter>;

// A face belongs to the library that opened it, so it must be closed before FT_Done_FreeType runs.
// LoadFontSet ensures this by declaring the library outside the loop that holds the faces.
struct TFtFaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using TFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, TFtFaceDeleter>;

// One face of a family in one style, opened to read its style and coverage
// from the file itself (fontconfig reports the style it was asked for when
// its configuration styles a face synthetically).
struct TResolvedFace {
  // File is copied into the finished set; Face is the open handle, and a null one means that
  // nothing was found.
  TFaceFile File;
  TFacePtr Face;
};

// The fontconfig configuration, read at the first face that needs it.
class TLazyFontconfig {
 public:
  // The returned pointer stays owned by this object. The configuration is not made fontconfig's
  // current one, so callers pass it on explicitly.
  FcConfig* Get() {
    if (!Config_) {
      Config_.reset(FcInitLoadConfigAndFonts());
      if (!Config_) throw TFontError("fontconfig could not load its configuration");
    }
    return Config_.get();
  }

 private:
  std::unique_ptr<FcConfig, TFcConfigDeleter> Config_;
};

// A family without a bold or italic file is styled from its regular outlines.
void SetSynthetic(TResolvedFace& face, int style) {
  const FT_Face f = face.Face.get();
  // Bit 1 of the style asks for bold and bit 2 for italic; a flag is set when the style asks for
  // something the file lacks. Style 3 with a file that is merely bold gives SyntheticBold false
  // and SyntheticItalic true.
  face.File.SyntheticBold = (style & 1) && !(f->style_flags & FT_STYLE_FLAG_BOLD);
  face.File.SyntheticItalic = (style & 2) && !(f->style_flags & FT_STYLE_FLAG_ITALIC);
}

// The packaged file of the style, when it is there and holds the family in a
// style that can stand for the one asked: the style itself, or a plainer one
// styled synthetically (a regular file stands for bold; a bold file never
// for regular). Otherwise no face.
TResolvedFace OpenPackaged(FT_Library library, const TFaceRequest& request, int style) {
  TResolvedFace face;
  const std::string& path = request.Files[std::size_t(style)];
  FT_Face opened = nullptr;
  if (path.empty() || FT_New_Face(library, path.c_str(), 0, &opened) != 0) return face;
  // Ownership is taken before the checks, so a refused face is closed on return.
  TFacePtr owned(opened);
  const bool bold = opened->style_flags & FT_STYLE_FLAG_BOLD;
  const bool italic = opened->style_flags & FT_STYLE_FLAG_ITALIC;
  // Refuses a file with more style than asked, since weight and slant can be added but not
  // removed. A bold file for style 2 fails because 2 has no bold bit; a regular file passes for
  // all four styles.
  if (opened->family_name == nullptr || !SameFamily(request.Family, opened->family_name) ||
      (bold && !(style & 1)) || (italic && !(style & 2))) {
    return face;
  }
  face.File.Path = path;
  face.Face = std::move(owned);
  SetSynthetic(face, style);
  return face;
}

TResolvedFace AskFontconfig(FcConfig* config, FT_Library library, const TFaceRequest& request,
                            int style) {
  TPatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(request.Family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, style & 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, style & 2 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // Both substitutions must run before FcFontMatch: the first applies the configured rules, the
  // second fills in what the pattern still leaves open.
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  TPatternPtr match(FcFontMatch(config, pattern.get(), &result));

  const std::string what = "font family \"" + request.Family + "\" (" + StyleNames[style] + ")";
  const std::string install = ": install the Debian package " + request.Package;
  if (!match) throw TFontError(what + " not found" + install);

  // FcFontMatch returns the nearest font it has, even from another family, so a match alone proves
  // nothing. A font may carry several family names and one equal name is enough; the first is kept
  // for the error message.
  bool familyFound = false;
  FcChar8* family = nullptr;
  std::string given;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    const char* name = reinterpret_cast<const char*>(family);
    if (i == 0) given = name;
    if (SameFamily(request.Family, name)) familyFound = true;
  }
  if (!familyFound) {
    throw TFontError(what + " not found (fontconfig offered \"" + given + "\")" + install);
  }

  TResolvedFace face;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    throw TFontError(what + " has no font file" + install);
  }
  // The string belongs to the match pattern, which is freed on return, so the path is copied here.
  face.File.Path = reinterpret_cast<const char*>(file);
  // One file can hold several faces, and the index selects the matched one.
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &face.File.Index);
  FT_Face opened = nullptr;
  if (FT_New_Face(library, face.File.Path.c_str(), face.File.Index, &opened) != 0) {
    throw TFontError(what + ": cannot read " + face.File.Path + install);
  }
  face.Face.reset(opened);
  SetSynthetic(face, style);
  return face;
}

// One face of a family in one style: the packaged file, else fontconfig's.
TResolvedFace Resolve(TLazyFontconfig& fontconfig, FT_Library library, const TFaceRequest& request,
                      int style) {
  // The configuration is requested after the packaged file has been turned down, so a load whose
  // packaged files all fit does not read it.
  TResolvedFace face = OpenPackaged(library, request, style);
  if (face.Face) return face;
  return AskFontconfig(fontconfig.Get(), library, request, style);
}

// Numbering starts at 1, which keeps 0, the initial Serial_, for a set that has not finished
// loading.
std::atomic<std::uint64_t> NextSerial{1};

}  // namespace

std::array<std::u32string, 256> Windows1252Codes() {
  // 0x80..0x9F differ from Latin-1; 0 marks the five undefined codes.
  static constexpr char32_t High[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::array<std::u32string, 256> codes;
  for (int c = 32; c < 256; ++c) {
    // Byte 0x80 takes High[0], U+20AC, and 0x81 takes High[1], which is 0 and stays empty. From
    // 0xA0 on the byte equals the code point, so 0xE9 is U+00E9.
    const char32_t cp = c >= 0x80 && c < 0xA0 ? High[c - 0x80] : char32_t(c);
    // Byte 0x7F is a control code, so its text stays empty as well.
    if (cp != 0 && c != 0x7F) codes[c] = std::u32string(1, cp);
  }
  return codes;
}

std::array<std::string, 4> PackagedFiles(const std::string& folder, const std::string& regular,
                                         const std::string& bold, const std::string& italic,
                                         const std::string& boldItalic) {
  // The order is the style number used as an index, with bit 1 for bold and bit 2 for italic;
  // swapping two entries would offer files to the wrong styles.
  return {folder + "/" + regular, folder + "/" + bold, folder + "/" + italic,
          folder + "/" + boldItalic};
}

TFontFamilySpec ArialFamily() {
  TFaceRequest text{"Liberation Sans", "fonts-liberation2",
                    PackagedFiles("/usr/share/fonts/truetype/liberation2",
                                  "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                  "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf")};
  // No symbol faces are listed, so code points from U+0250 up, such as U+20AC, are looked for in
  // the text face too.
  return {"Arial", Windows1252Codes(), std::move(text), {}};
}

int TFontSet::FamilyIndex(std::string_view name) const {
  for (std::size_t i = 0; i < Families_.size(); ++i) {
    // The comparison is exact, including case, and the first of two equal names wins.
    if (Families_[i].Name == name) return static_cast<int>(i);
  }
  return 0;
}

const TFontSet::TFamily& TFontSet::Family(std::string_view name) const {
  // Index 0 exists in a loaded set because LoadFontSet refuses an empty list; on a set without
  // families, at() throws.
  return Families_.at(FamilyIndex(name));
}

TFontSet LoadFontSet(const std::vector<TFontFamilySpec>& wanted) {
  if (wanted.empty()) throw TFontError("no font families to load");
  // fontconfig's own initialisation is not thread-safe; loading happens once
  // at start-up, but a lock keeps parallel tests safe too.
  static std::mutex fcMutex;
  std::lock_guard lock(fcMutex);
  // Declared after the lock and therefore destroyed before it is released, so the configuration is
  // also freed under the mutex.
  TLazyFontconfig fontconfig;
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) throw TFontError("FreeType could not start");
  TLibraryPtr library(rawLibrary);

  TFontSet set;
  for (const TFontFamilySpec& want : wanted) {
    TFontSet::TFamily family;
    family.Name = want.Name;
    family.Codes = want.Codes;
    for (int style = 0; style < 4; ++style) {
      std::vector<TResolvedFace> faces;
      // The text face must go in first and the symbol faces after it in their order, because the
      // positions in this vector become the face indexes stored in FaceOf.
      faces.push_back(Resolve(fontconfig, library.get(), want.Text, style));
      for (const TFaceRequest& symbol : want.Symbols) {
        faces.push_back(Resolve(fontconfig, library.get(), symbol, style));
      }
      // Copies the file descriptions alone; the open faces close at the end of this pass, before
      // the next style.
      for (const TResolvedFace& face : faces) family.Faces[style].push_back(face.File);

      const std::size_t count = faces.size();
      for (int code = 0; code < 256; ++code) {
        std::vector<std::uint8_t>& faceOf = family.FaceOf[style][code];
        for (char32_t cp : want.Codes[code]) {
          // Text code points from the text face; symbols from the first symbol
          // face that has them, the text face last.
          std::size_t chosen = count;
          // FT_Get_Char_Index gives 0 for a character the face lacks. A low code point is tried in
          // the text face and nowhere else, so letters do not switch to a symbol font.
          if (cp < 0x250) {
            if (FT_Get_Char_Index(faces[0].Face.get(), cp) != 0) chosen = 0;
          } else {
            // The remainder moves the text face to the end: with three faces, k = 1, 2, 3 tries
            // faces 1, 2, 0. With the text face alone, k = 1 tries face 0.
            for (std::size_t k = 1; k <= count && chosen == count; ++k) {
              if (FT_Get_Char_Index(faces[k % count].Face.get(), cp) != 0) chosen = k % count;
            }
          }
          if (chosen == count) {
            // Blames the request that should have supplied the glyph, so the message names a
            // package worth installing: the text face for low code points or when there are no
            // symbol faces, else the first symbol face.
            const TFaceRequest& lacking =
                cp < 0x250 || want.Symbols.empty() ? want.Text : want.Symbols.front();
            throw TFontError(HexCodePoint(cp) + " (code " + std::to_string(code) + " of font \"" +
                             want.Name + "\", " + StyleNames[style] + ") is in no font of \"" +
                             lacking.Family + "\": install the Debian package " + lacking.Package);
          }
          // Adds one entry per code point, keeping this list in step with Codes[code]; a byte that
          // draws two letters gets two entries.
          faceOf.push_back(static_cast<std::uint8_t>(chosen));
        }
      }
    }
    set.Families_.push_back(std::move(family));
  }
  // Taken once every family has been resolved, so a load that throws uses up no number.
  set.Serial_ = NextSerial.fetch_add(1);
  return set;
}

}  // namespace ormi
