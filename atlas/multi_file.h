#pragma once
// The towns file: a line-scrambled container of sections behind an index of
// line numbers. The file's content is read-only and the same for every visitor,
// so it is loaded once into the cache of the services that serve them
// (TAtlasFile, shared) and each reader (TMultiFile) keeps only its own
// position.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "atlas/shared_file_cache.h"

namespace ormi {

// A missing or unreadable atlas file; the message names the file.
struct TAtlasFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest atlas file read: several times the bundled towns file, so that
// a device or a runaway file in its place is refused rather than read.
inline constexpr std::size_t MaxAtlasFileBytes = std::size_t(64) << 20;

// Reads a whole regular file of at most MaxAtlasFileBytes; throws
// TAtlasFileError naming it when it cannot be read, is no regular file (a
// folder, a FIFO, a device) or is larger. Never waits for a writer.
std::string ReadAtlasFileBytes(const std::string& fileName);

// Throws TAtlasFileError "the atlas file <name> is damaged: <what>" unless the
// stored bytes of a text file end in a line end and are not empty; `what`
// then says the line at which the file was cut.
void CheckAtlasFileEnd(const std::string& fileName, std::string_view stored);

// A line's text for a message: in quotes when it is short printable ASCII,
// else nothing.
std::string QuotedLine(std::string_view line);

// The unscrambled lines of one towns file and its index, immutable.
class TAtlasFile {
 public:
  // Parses the stored (scrambled) bytes; lines end in CR LF or LF.
  TAtlasFile(std::string fileName, std::string_view stored);

  // The file's content as the cache holds it, loaded on first use and again
  // when the file's size or modification time changes, and checked whole
  // when loaded (Check). Throws TAtlasFileError.
  static std::shared_ptr<const TAtlasFile> Open(const std::string& fileName,
                                                TSharedFileCache<TAtlasFile>& cache);

  // Throws TAtlasFileError naming the file and its first bad line unless the
  // content is a whole towns file: a line beginning with "[$" ends the index;
  // every index line reads Key@Start@End with Start and End whole numbers,
  // the section's lines after the index and inside the file; every town line
  // of every section has its three '@'-separated fields. Odd values inside
  // the fields (unreadable coordinates, zones or rules) are the towns' own
  // business: the atlas reads them as documented, line by line.
  void Check() const;

  const std::string& FileName() const { return FileName_; }
  std::size_t LineCount() const { return Starts_.size() - 1; }
  // Line n (0-based), unscrambled, without its line end.
  std::string_view Line(std::size_t n) const {
    return std::string_view(Text_).substr(Starts_[n], Starts_[n + 1] - Starts_[n]);
  }
  // The index: the lines before the first line beginning with "[$", except
  // those that contain "[$" anywhere (unscrambled, as Key@Start@End).
  const std::vector<std::string_view>& Index() const { return Index_; }

 private:
  std::string FileName_;
  std::string Text_;                 // every line unscrambled, back to back
  std::vector<std::size_t> Starts_;  // line n is Text_[Starts_[n], Starts_[n + 1])
  std::vector<std::string_view> Index_;
};

// Reader of sections of a towns file.
class TMultiFile {
 public:
  // Opens the file (content shared through the cache) and reads its index.
  // Throws TAtlasFileError.
  TMultiFile(const std::string& fileName, TSharedFileCache<TAtlasFile>& cache);
  explicit TMultiFile(std::shared_ptr<const TAtlasFile> file);

  // Positions the reader at the first line of the section with that key: the
  // first index line that begins with key + "@" gives Start@End. A key that is
  // not in the index gives an empty section.
  void SeekSection(std::string_view key);
  // The next line, unscrambled; empty past the end of the file.
  std::string ReadLine() { return std::string(ReadLineView()); }
  // The same as a view into the shared content, valid while this reader lives.
  std::string_view ReadLineView();
  // True when the current line has reached the section's end. Before the first
  // SeekSection there is no section.
  bool EndOfSection() const { return CurrentLine_ >= SectionEnd_; }

  const std::string& FileName() const { return File_->FileName(); }
  const TAtlasFile& File() const { return *File_; }
  long CurrentLine() const { return CurrentLine_; }
  long SectionEnd() const { return SectionEnd_; }

 private:
  std::shared_ptr<const TAtlasFile> File_;
  long CurrentLine_ = -1;
  long SectionEnd_ = -1;
};

}  // namespace ormi
