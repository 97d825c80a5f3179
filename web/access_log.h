#pragma once
// The access log: one line per answered request on standard output, which
// journald keeps under systemd. A line holds the time, the instance, the
// method, the path, the status, the body's bytes and the milliseconds taken,
// and nothing a visitor entered: the query (where the API's birth data
// travels) is left out, and session ids, feed tokens and picture numbers are
// cut to their first 6 characters, enough to follow one visitor's requests
// in the log but not to take over the session or fetch the picture.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace ormi {

// The path as logged: the query and fragment dropped; a run of 16 or more
// letters, digits, '-' and '_' (a session id, a token, a picture's number)
// cut to its first 6; bytes outside printable ASCII, blanks and quotes as
// %XX; at most 256 characters, then "...". The session segment
// "<instance>.<id>" keeps its instance name whole.
std::string LoggedPath(std::string_view target);

// One line, without its line feed:
//   2026-12-26T09:41:07.250Z a GET /EXEC/a.3f9c1e/ 200 5123 12.4
// time in UTC to the millisecond, the instance ("-" for none), the method
// (a word of at most 16 letters, else "-"), LoggedPath(target), the status,
// the body's bytes and the milliseconds from arrival to answer.
std::string FormatAccessLine(std::chrono::system_clock::time_point time, std::string_view instance,
                             std::string_view method, std::string_view target, int status,
                             std::uint64_t bytes, double milliseconds);

// The log of one server: lines written whole, one at a time, to its stream
// (standard output by default), or nothing when off.
class TAccessLog {
 public:
  TAccessLog(bool on, std::string instance);
  TAccessLog(bool on, std::string instance, std::ostream& out);

  // One request answered now; a no-op when the log is off.
  void Record(std::string_view method, std::string_view target, int status, std::uint64_t bytes,
              double milliseconds);
  bool On() const { return On_; }

 private:
  bool On_;
  std::string Instance_;
  std::ostream* Out_;
  std::mutex Mutex_;
};

}  // namespace ormi
