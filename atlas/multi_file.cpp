#include "atlas/multi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "atlas/fields.h"
#include "atlas/scramble.h"
#include "atlas/shared_file_cache.h"
#include "util/short_string.h"

namespace ormi {

std::string ReadAtlasFileBytes(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::is_directory(fileName, ec)) {
    throw AtlasFileError("cannot read the atlas file " + fileName + ": it is a folder");
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    throw AtlasFileError("cannot open the atlas file " + fileName + ": " + std::strerror(errno));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw AtlasFileError("cannot read the atlas file " + fileName);
  }
  return bytes;
}

TAtlasFile::TAtlasFile(std::string fileName, std::string_view stored)
    : FileName_(std::move(fileName)) {
  Text_.reserve(stored.size());
  Starts_.push_back(0);
  for (std::string_view line : SplitLines(stored)) {
    std::size_t at = Text_.size();
    Text_.append(line);
    ScrambleInPlace(Text_.data() + at, line.size());
    Starts_.push_back(Text_.size());
  }
  // The index runs up to the first line that begins with "[$"; Text_ no
  // longer changes, so views into it stay valid.
  for (std::size_t n = 0; n < LineCount(); ++n) {
    std::string_view line = Line(n);
    if (line.starts_with("[$")) break;
    if (line.find("[$") == std::string_view::npos) Index_.push_back(line);
  }
}

std::shared_ptr<const TAtlasFile> TAtlasFile::Open(const std::string& fileName) {
  return CachedFileContent<TAtlasFile>(fileName, [](const std::string& name) {
    return std::make_shared<const TAtlasFile>(name, ReadAtlasFileBytes(name));
  });
}

TMultiFile::TMultiFile(const std::string& fileName) : TMultiFile(TAtlasFile::Open(fileName)) {}

TMultiFile::TMultiFile(std::shared_ptr<const TAtlasFile> file) : File_(std::move(file)) {}

namespace {

long IndexNumber(std::string_view field) {
  TParsedInt n = ParseIntShort(ShortString(field));
  return n.Ok ? n.Value : 0;
}

}  // namespace

void TMultiFile::SeekSection(std::string_view key) {
  long start = 0, end = 0;
  for (std::string_view line : File_->Index()) {
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '@') {
      start = IndexNumber(NthField(line, '@', 2));
      end = IndexNumber(NthField(line, '@', 3));
      break;
    }
  }
  // A section never reaches past the end of the file, so a damaged index
  // cannot make a reader walk millions of missing lines.
  long count = static_cast<long>(File_->LineCount());
  CurrentLine_ = std::clamp(start, 0L, count);
  SectionEnd_ = std::clamp(end, 0L, count);
}

std::string_view TMultiFile::ReadLineView() {
  std::string_view line;
  if (CurrentLine_ >= 0 && CurrentLine_ < static_cast<long>(File_->LineCount())) {
    line = File_->Line(static_cast<std::size_t>(CurrentLine_));
  }
  ++CurrentLine_;
  return line;
}

}  // namespace ormi
