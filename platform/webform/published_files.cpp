/*
 * Serves files of one folder over HTTP and keeps that folder within a size bound. A request's name
 * is checked first, then the file is read whole into the answer's body, and only then is the Range
 * header applied, because ranges are cut from the body in memory. Trimming runs separately on the
 * same settings and counts only names that the same IsPublishedName test accepts.
 */
#include "platform/webform/published_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace ormi::webserver {

namespace {

std::optional<std::uint64_t> ReadDigits(std::string_view text) {
  // Eighteen digits always fit in 64 bits. Longer numbers, signs and trailing characters such as
  // "12a" give null, which makes ApplyRange leave the whole file as the answer.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

// On failure out may already be resized or partly filled, so callers must use it only after true.
bool ReadPublishedFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (ok && got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 before the expected size means the file shrank after fstat, which counts as
      // failure rather than a short answer.
      if (n <= 0)
        ok = false;
      else
        got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

void ApplyRange(TAnswer& a, std::string_view range) {
  a.Headers.emplace_back("Accept-Ranges", "bytes");
  constexpr std::string_view unit = "bytes=";
  if (range.substr(0, unit.size()) != unit) return;
  range.remove_prefix(unit.size());
  while (!range.empty() && range.back() == ' ') range.remove_suffix(1);
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return;
  const std::uint64_t size = a.Body.size();
  std::uint64_t first = 0, last = 0;
  if (dash == 0) {  // the last n bytes
    const auto n = ReadDigits(range.substr(1));
    if (!n) return;
    if (*n == 0 || size == 0) {
      // The new answer replaces the headers added so far, so Content-Range has to be added after
      // it; size was taken before the body was replaced.
      a = MessageAnswer(416, "Range not satisfiable", "The file has no such part.");
      a.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    // For 1000 bytes, "bytes=-200" gives 800 to 999. Asking for more than the file holds starts at
    // 0.
    first = size - std::min(*n, size);
    last = size - 1;
  } else {
    const auto from = ReadDigits(range.substr(0, dash));
    const std::string_view to = range.substr(dash + 1);
    const auto until = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : ReadDigits(to);
    // A reversed range such as "bytes=5-2" is ignored as malformed, not answered with 416.
    if (!from || !until || *until < *from) return;
    if (*from >= size) {
      a = MessageAnswer(416, "Range not satisfiable", "The file has no such part.");
      a.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    first = *from;
    // Here size is above *from, so size - 1 cannot wrap. For 1000 bytes, "bytes=990-" and
    // "bytes=990-2000" both end at 999 and send ten bytes.
    last = std::min(*until, size - 1);
  }
  a.Status = 206;
  a.Headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                              std::to_string(last) + "/" + std::to_string(size));
  a.Body = a.Body.substr(first, last - first + 1);
}

TAnswer PublishedAnswer(const TWebServerSettings& settings, std::string_view name,
                        std::string_view range) {
  TAnswer a;
  // The name is tested before a path is built from it, and without an IsPublishedName nothing is
  // published. A failed read answers NotFound(), so a partly filled body is never sent.
  if (!settings.IsPublishedName || !settings.IsPublishedName(name) ||
      name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos ||
      !ReadPublishedFile(settings.PublishedFolder + "/" + std::string(name), a.Body)) {
    return NotFound();
  }
  a.ContentType = settings.PublishedContentType;
  a.CacheControl = "private, max-age=86400";
  ApplyRange(a, range);
  return a;
}

void TrimPublished(const TWebServerSettings& settings) {
  if (settings.PublishedMaxBytes == 0 || settings.PublishedFolder.empty()) return;
  namespace fs = std::filesystem;
  struct TFile {
    fs::file_time_type When;
    std::uint64_t Size;
    fs::path Path;
  };
  std::vector<TFile> files;
  std::uint64_t total = 0;
  std::error_code ec;
  // An error while listing ends the loop, and the trimming goes on with the files found so far.
  for (fs::directory_iterator it(settings.PublishedFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!settings.IsPublishedName || !settings.IsPublishedName(name)) continue;
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::uint64_t size = it->file_size(fileEc);
    const auto when = it->last_write_time(fileEc);
    if (fileEc) continue;
    total += size;
    files.push_back({when, size, it->path()});
  }
  if (total <= settings.PublishedMaxBytes) return;
  std::sort(files.begin(), files.end(),
            [](const TFile& a, const TFile& b) { return a.When < b.When; });
  for (const TFile& f : files) {
    if (total <= settings.PublishedMaxBytes) break;
    // Only a successful removal lowers total, so a file that cannot be removed makes the loop go
    // on to newer ones. With a bound of 100 and sizes 60, 50 and 30 from the oldest, removing the
    // first leaves 80 and stops.
    if (fs::remove(f.Path, ec)) total -= f.Size;
  }
}

}  // namespace ormi::webserver
