#pragma once
// The fonts a canvas may select, found once at start-up.
//
// A font family maps each single-byte character code of a text run onto the
// Unicode text drawn for it, and each code point onto one real face file:
// code points below U+0250 come from the family's text face, others from the
// first symbol face that has the glyph (then the text face). Every face is
// found in all four styles when the set is loaded: first as the file its
// Debian package installs, opened by path and checked to hold that family in
// that style; only a face not found so is looked up through fontconfig,
// whose configuration and caches take far longer to read than the picture
// takes to draw. Afterwards the set is read-only and fontconfig is never
// called again, so one set serves any number of threads. FreeType state
// lives per thread (see canvas.cpp): the set holds only file names and
// coverage.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ormi {

// Thrown by LoadFontSet when a face is missing or lacks a glyph; the message
// names the family, the style and the Debian package that provides it.
class TFontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One face family, the package that installs it and the files it installs.
struct TFaceRequest {
  std::string Family;   // family name, e.g. "Liberation Sans"
  std::string Package;  // Debian package named in the error, e.g. "fonts-liberation2"
  // The package's file of each style (regular, bold, italic, bold italic;
  // a family without a bold or italic file names its regular one there).
  // An empty name, a missing file or one holding another family or style
  // leaves the style to fontconfig.
  std::array<std::string, 4> Files = {};
};

// The four styles' files of a family in one folder.
std::array<std::string, 4> PackagedFiles(const std::string& folder, const std::string& regular,
                                         const std::string& bold, const std::string& italic,
                                         const std::string& boldItalic);

// What a canvas font name stands for.
struct TFontFamilySpec {
  std::string Name;                       // the canvas font name, e.g. "Arial", "OrmiFont"
  std::array<std::u32string, 256> Codes;  // text drawn for each byte; empty = draws nothing
  TFaceRequest Text;                      // letters, digits, code points below U+0250
  std::vector<TFaceRequest> Symbols;      // other code points, first face covering it wins
};

// The text drawn for each byte in Windows-1252 (bytes 0..31 and the five
// undefined codes draw nothing).
std::array<std::u32string, 256> Windows1252Codes();

// "Arial": Windows-1252 text in Liberation Sans (fonts-liberation2).
TFontFamilySpec ArialFamily();

// One resolved face file of a family in one style.
struct TFaceFile {
  std::string Path;              // font file
  int Index = 0;                 // face index inside the file
  bool SyntheticBold = false;    // the family has no bold file: embolden outlines
  bool SyntheticItalic = false;  // no italic file: slant outlines
};

// The loaded, read-only set of font families. Move-only; a canvas refers to it
// and it must outlive every canvas that uses it.
class TFontSet {
 public:
  // A resolved family. Faces[style][k]: style 0 regular, 1 bold, 2 italic,
  // 3 bold italic; k = 0 the text face, k = 1.. the symbol faces in order.
  // FaceOf[style][code][i] is the face index k used for code point i of
  // Codes[code].
  struct TFamily {
    std::string Name;
    std::array<std::u32string, 256> Codes;
    std::array<std::vector<TFaceFile>, 4> Faces;
    std::array<std::array<std::vector<std::uint8_t>, 256>, 4> FaceOf;
  };

  TFontSet(TFontSet&&) noexcept = default;
  TFontSet& operator=(TFontSet&&) noexcept = default;

  // The family of that canvas font name, or the first family when the name is
  // unknown (as a drawing platform falls back to its default font).
  const TFamily& Family(std::string_view name) const;
  // Index of the family in Families(); unknown names give 0.
  int FamilyIndex(std::string_view name) const;
  const std::vector<TFamily>& Families() const { return Families_; }

  // Process-unique number of this set: keys the per-thread face caches.
  std::uint64_t Serial() const { return Serial_; }

 private:
  friend TFontSet LoadFontSet(const std::vector<TFontFamilySpec>& wanted);
  TFontSet() = default;
  std::vector<TFamily> Families_;
  std::uint64_t Serial_ = 0;
};

// Finds every face of every family in the four styles (the packaged file,
// else through fontconfig), checks that the face is the family asked for
// (fontconfig substitutes silently) and that every code point of every code
// is covered in every style. Throws TFontError naming the package to install
// otherwise. Call at start-up, before serving; the first family is the
// fallback for unknown font names.
TFontSet LoadFontSet(const std::vector<TFontFamilySpec>& wanted);

}  // namespace ormi
