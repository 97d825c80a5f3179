/*
 * Builds one text line per answered request and writes it to a stream. Record asks
 * FormatAccessLine for the line, which passes the target through LoggedPath; there AppendCut
 * shortens long runs and AppendSafe escapes other bytes. Formatting works on local data, so the
 * mutex guards just the write and flush.
 */
#include "web/access_log.h"

#include <cstdio>
#include <ctime>
#include <iostream>

namespace ormi {

namespace {

constexpr std::size_t LongRun = 16;   // a run this long is an id, a token or a number
constexpr std::size_t KeptOfRun = 6;  // what is kept of it
constexpr std::size_t MaxLoggedPath = 256;

// '.' and '/' end a run, so a file extension or the next segment survives when the run before it
// is cut.
bool IsRunChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

void AppendSafe(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and the shift
    // below would index outside Hex. A '%' in the text passes unchanged.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    } else {
      out += ch;
    }
  }
}

// The text with every long run cut.
void AppendCut(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsRunChar(text[i])) {
      AppendSafe(out, text.substr(i, 1));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsRunChar(text[end])) ++end;
    const std::size_t length = end - i;
    // Run characters need no escaping, so they are appended directly. A run of 15 stays whole; one
    // of 16 keeps 6.
    out.append(text.substr(i, length >= LongRun ? KeptOfRun : length));
    i = end;
  }
}

}  // namespace

std::string LoggedPath(std::string_view target) {
  // With neither mark present, end is npos and substr takes the whole target.
  const std::size_t end = target.find_first_of("?#");
  std::string_view path = target.substr(0, end);
  std::string out;
  // A session's segment: the instance name before the last '.' stays whole.
  constexpr std::string_view Exec = "/EXEC/";
  if (path.substr(0, Exec.size()) == Exec) {
    out += Exec;
    path.remove_prefix(Exec.size());
    const std::size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    // The last dot is the divider, so an instance name may itself hold dots or a long run and
    // still be kept.
    const std::size_t dot = token.rfind('.');
    if (dot != std::string_view::npos) {
      AppendSafe(out, token.substr(0, dot + 1));
      AppendCut(out, token.substr(dot + 1));
    } else {
      AppendCut(out, token);
    }
    // Without a slash the token is all that remains, and path becomes empty. Otherwise path now
    // starts at the slash.
    path.remove_prefix(token.size());
  }
  AppendCut(out, path);
  if (out.empty()) out.push_back('-');
  // The limit counts output characters, escapes included, and the dots come on top, so a result
  // has at most 259.
  if (out.size() > MaxLoggedPath) {
    out.resize(MaxLoggedPath);
    out += "...";
  }
  return out;
}

std::string FormatAccessLine(std::chrono::system_clock::time_point time, std::string_view instance,
                             std::string_view method, std::string_view target, int status,
                             std::uint64_t bytes, double milliseconds) {
  using namespace std::chrono;
  const auto ms = duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Division truncates toward zero, so times before 1970 need a step down: -1 ms gives second -1
  // and, on the next line, 999 ms.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  std::tm utc{};
  // gmtime_r fills the caller's own tm, which matters because threads format without holding the
  // lock.
  gmtime_r(&seconds, &utc);
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);

  bool word = !method.empty() && method.size() <= 16;
  for (char c : method) word = word && c >= 'A' && c <= 'Z';

  std::string line = stamp;
  line += ' ';
  if (instance.empty()) {
    line += '-';
  } else {
    AppendSafe(line, instance);
  }
  line += ' ';
  line += word ? method : std::string_view("-");
  line += ' ';
  line += LoggedPath(target);
  char tail[64];
  // The comparison with itself is true only for NaN, which is written as 0.0 like a negative
  // duration.
  std::snprintf(tail, sizeof tail, " %d %llu %.1f", status, static_cast<unsigned long long>(bytes),
                milliseconds < 0 || milliseconds != milliseconds ? 0.0 : milliseconds);
  line += tail;
  return line;
}

TAccessLog::TAccessLog(bool on, std::string instance)
    : TAccessLog(on, std::move(instance), std::cout) {}

// Only the address of the stream is kept, so the stream must outlive the log.
TAccessLog::TAccessLog(bool on, std::string instance, std::ostream& out)
    : On_(on), Instance_(std::move(instance)), Out_(&out) {}

void TAccessLog::Record(std::string_view method, std::string_view target, int status,
                        std::uint64_t bytes, double milliseconds) {
  if (!On_) return;
  std::string line = FormatAccessLine(std::chrono::system_clock::now(), Instance_, method, target,
                                      status, bytes, milliseconds);
  line += '\n';
  std::lock_guard lock(Mutex_);
  // One write of the whole line, flushed, so that journald gets each
  // request as it is answered and lines of two threads never mix.
  Out_->write(line.data(), static_cast<std::streamsize>(line.size()));
  Out_->flush();
}

}  // namespace ormi
