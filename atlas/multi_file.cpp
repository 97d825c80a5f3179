#include "atlas/multi_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "atlas/fields.h"
#include "atlas/scramble.h"
#include "util/errno_text.h"
#include "util/short_string.h"

namespace ormi {

namespace {

// An open file descriptor, closed on scope exit.
struct TFileHandle {
  int Fd;
  ~TFileHandle() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::string Named(const std::string& fileName) { return "the atlas file " + fileName; }

}  // namespace

std::string ReadAtlasFileBytes(const std::string& fileName) {
  // Opened without waiting: a FIFO in the file's place would otherwise hold
  // the open until some writer came.
  TFileHandle file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.Fd < 0) {
    throw TAtlasFileError("cannot open " + Named(fileName) + ": " + ErrnoText(errno));
  }
  struct stat status {};
  if (::fstat(file.Fd, &status) != 0) {
    throw TAtlasFileError("cannot read " + Named(fileName) + ": " + ErrnoText(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    throw TAtlasFileError("cannot read " + Named(fileName) + ": not a regular file" +
                          (S_ISDIR(status.st_mode) ? " (a folder)" : ""));
  }
  const std::string tooLarge = "cannot read " + Named(fileName) + ": larger than " +
                               std::to_string(MaxAtlasFileBytes >> 20) +
                               " MB, which no atlas file is";
  if (static_cast<std::uintmax_t>(status.st_size) > MaxAtlasFileBytes) {
    throw TAtlasFileError(tooLarge);
  }
  // Read to the end, in case the file grows while it is read; one byte past
  // the bound is enough to tell.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size > MaxAtlasFileBytes) throw TAtlasFileError(tooLarge);
      bytes.resize(std::min(bytes.size() * 2, MaxAtlasFileBytes + 1));
    }
    const ssize_t got = ::read(file.Fd, bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw TAtlasFileError("cannot read " + Named(fileName) + ": " + ErrnoText(errno));
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

void CheckAtlasFileEnd(const std::string& fileName, std::string_view stored) {
  if (stored.empty()) throw TAtlasFileError(Named(fileName) + " is empty");
  if (stored.back() != '\n') {
    const auto lines = std::count(stored.begin(), stored.end(), '\n') + 1;
    throw TAtlasFileError(Named(fileName) + " is damaged: it ends within line " +
                          std::to_string(lines) + ", which has no line end (a copy cut short?)");
  }
}

std::string QuotedLine(std::string_view line) {
  if (line.size() > 80) return {};
  for (char c : line) {
    if (c < ' ' || c > '~') return {};
  }
  return " \"" + std::string(line) + "\"";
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

std::shared_ptr<const TAtlasFile> TAtlasFile::Open(const std::string& fileName,
                                                   TSharedFileCache<TAtlasFile>& cache) {
  return cache.Get(fileName, [](const std::string& name) {
    const std::string stored = ReadAtlasFileBytes(name);
    CheckAtlasFileEnd(name, stored);
    auto file = std::make_shared<const TAtlasFile>(name, stored);
    file->Check();
    return file;
  });
}

namespace {

// A whole number of plain digits, as the index writes its line numbers.
bool ReadLineNumber(std::string_view text, long& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

void TAtlasFile::Check() const {
  auto fail = [this](std::size_t n, const std::string& what) {
    throw TAtlasFileError(Named(FileName_) + " is damaged: line " + std::to_string(n + 1) + ": " +
                          what);
  };
  const long count = static_cast<long>(LineCount());
  long indexEnd = 0;
  while (indexEnd < count && !Line(static_cast<std::size_t>(indexEnd)).starts_with("[$"))
    ++indexEnd;
  if (indexEnd == count) {
    throw TAtlasFileError(Named(FileName_) +
                          " is damaged: no line begins with [$, so its index never ends");
  }
  struct TSection {
    long Start, End;
  };
  std::vector<TSection> sections;
  for (long n = 0; n < indexEnd; ++n) {
    const std::string_view line = Line(static_cast<std::size_t>(n));
    if (line.find("[$") != std::string_view::npos) continue;  // not taken into the index
    TSection s{};
    if (std::count(line.begin(), line.end(), '@') != 2 || NthField(line, '@', 1).empty() ||
        !ReadLineNumber(NthField(line, '@', 2), s.Start) ||
        !ReadLineNumber(NthField(line, '@', 3), s.End)) {
      fail(std::size_t(n), "not an index line Key@Start@End" + QuotedLine(line));
    }
    std::string section = "the section";
    if (!QuotedLine(line).empty()) section += " " + std::string(line);
    if (s.Start < indexEnd) {
      fail(std::size_t(n),
           section + " starts within the index, which ends at line " + std::to_string(indexEnd));
    }
    if (s.End < s.Start) fail(std::size_t(n), section + " ends before it starts");
    if (s.End > count) {
      fail(std::size_t(n), section + " ends past the file's " + std::to_string(count) + " lines");
    }
    sections.push_back(s);
  }
  // The town lines of every section: from its start up to its "[$TIME]".
  // Sections may overlap, so they are swept in order of their starts and
  // every line is looked at once; lines are reached in ascending order, so
  // the first bad one met is the file's first.
  std::sort(sections.begin(), sections.end(),
            [](const TSection& a, const TSection& b) { return a.Start < b.Start; });
  long reached = 0;          // the lines before it are looked at
  bool reachedTime = false;  // and the line at it is a "[$TIME]" that ended a section's towns
  for (const TSection& s : sections) {
    if (s.Start <= reached && reachedTime) continue;  // its towns end at that "[$TIME]" too
    long n = std::max(s.Start, reached);
    bool time = false;
    for (; n < s.End; ++n) {
      const std::string_view line = Line(static_cast<std::size_t>(n));
      if (line == "[$TIME]") {
        time = true;
        break;
      }
      if (!IsSkippedAmongTowns(line) && std::count(line.begin(), line.end(), '@') != 2) {
        fail(std::size_t(n),
             "a town line needs three fields, Name zone latitude longitude@rules@extra" +
                 QuotedLine(line));
      }
    }
    if (n >= reached) {
      reached = n;
      reachedTime = time;
    }
  }
}

TMultiFile::TMultiFile(const std::string& fileName, TSharedFileCache<TAtlasFile>& cache)
    : TMultiFile(TAtlasFile::Open(fileName, cache)) {}

TMultiFile::TMultiFile(std::shared_ptr<const TAtlasFile> file) : File_(std::move(file)) {}

namespace {

long IndexNumber(std::string_view field) {
  TParsedInt n = ParseIntShort(TShortString(field));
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
