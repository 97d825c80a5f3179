// Load tool for the calendar's web server. It opens sessions the way a
// browser does (GET / and its redirect to the session's page), presses
// "Calculate for" in each with varied birth data and calendar months, checks
// every answer (status 200, the next page sequence number, no alert, the
// calendar picture shown and served) and reports calculations per second,
// latency, errors and the server's memory, as JSON lines and a table.
//
// It either targets a running server (--url) or starts one itself (--server)
// on a free port with its own temporary output folder, so that it can also
// read the server's resident memory and CPU time from /proc.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The packaged cpp-httplib library is built with TLS and compression
// support, and its client classes have more members then; the header must
// see the same switches (its pkg-config file names them), or a client object
// here is smaller than the one the library's constructor fills.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;
using TJson = nlohmann::json;

// The buffer bounds the text at 63 characters; snprintf cuts a longer number instead of writing
// past the end. The last digit is rounded, so Fixed(12.36, 1) gives "12.4".
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Converting to a duration that counts in double needs no duration_cast and keeps the fraction:
// 1500 ms gives 1.5 here and 1500.0 from Millis.
double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }
double Millis(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---------------------------------------------------------------------------
// The server's figures from /proc.

struct TProcFigures {
  // The -1 in these fields means "not read". The reports test for it and leave the figure out or
  // print "-", so a real 0 stays distinct from a missing value.
  long RssKb = -1;  // VmRSS
  long HwmKb = -1;  // VmHWM, the peak resident size
  double CpuSeconds = -1;
  int Threads = -1;
};

// Does not fail when the process is unknown or has ended: a file that cannot be opened yields no
// lines and no text, and the fields concerned keep their -1. A pid of 0 or less, which is what a
// run with --url and no --server-pid passes, returns before any file is touched.
TProcFigures ReadProc(pid_t pid) {
  TProcFigures f;
  if (pid <= 0) return f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // strtol skips the blanks after the key and stops at the unit, so "VmRSS:    5120 kB" gives
    // 5120. The caller must have checked that the line starts with the key, because the key's
    // length is simply stepped over.
    auto value = [&](std::string_view key) -> long {
      return std::strtol(line.c_str() + key.size(), nullptr, 10);
    };
    // rfind with position 0 can match at the start of the line and nowhere else, which makes it a
    // prefix test that does not scan the rest.
    if (line.rfind("VmRSS:", 0) == 0) f.RssKb = value("VmRSS:");
    if (line.rfind("VmHWM:", 0) == 0) f.HwmKb = value("VmHWM:");
    if (line.rfind("Threads:", 0) == 0) f.Threads = static_cast<int>(value("Threads:"));
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields after it
  // are state (3), ..., utime (14) and stime (15).
  const std::size_t close = text.rfind(')');
  // close + 2 steps over the parenthesis and the blank after it, so fields[0] is field 3 of the
  // file. Field 14 is then fields[11] and field 15 is fields[12], and thirteen fields are enough
  // to reach both.
  if (close != std::string::npos) {
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field && fields.size() < 13;) fields.push_back(field);
    if (fields.size() == 13) {
      // The kernel counts both times in clock ticks. With 100 ticks a second, a utime of 250 and
      // an stime of 50 make 3 seconds of CPU time.
      const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
      f.CpuSeconds =
          (std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr)) /
          ticks;
    }
  }
  return f;
}

// User and system time of the whole tool, its threads together, since the process began. A caller
// therefore takes the difference of two readings around the span it measures.
double ClientCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// When the file cannot be read the three strings stay empty and the result is just two blanks; the
// run goes on, as the figure is there for information.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Counts the cores this process may run on, which an affinity mask such as taskset's can make
// fewer than the machine has. The fallback covers a failed call, and its max with 1 is there
// because hardware_concurrency may return 0.
int CpusAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// How many cores the machine gives busy threads now: on a shared machine
// fewer than it has. Busy loops on 1 and on `threads` threads for a second.
double EffectiveCores(int threads) {
  // Returns the rounds that n threads finish together within one second. Comparing n threads with
  // one thread gives the cores really available: 1000 rounds alone and 6000 on 8 threads mean that
  // the 8 threads get about 6 cores.
  auto spin = [](int n) {
    std::atomic<long> total{0};
    // The end is fixed before the threads are created and shared by them, so a thread that starts
    // late does fewer rounds instead of prolonging the measurement.
    const auto end = TClock::now() + std::chrono::seconds(1);
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      pool.emplace_back([&] {
        long rounds = 0;
        // volatile makes the compiler carry out the arithmetic; without it the loop has no visible
        // result and could be dropped. The 10000 multiplications between two clock readings keep
        // the cost of reading the clock small against the work.
        volatile double x = 1;
        while (TClock::now() < end) {
          for (int k = 0; k < 10000; ++k) x = x * 1.0000001 + 1e-9;
          ++rounds;
        }
        // A thread adds its count once, at its end, so the shared atomic does not slow the loop
        // that is being measured.
        total += rounds;
      });
    }
    for (std::thread& t : pool) t.join();
    return static_cast<double>(total.load());
  };
  const double one = spin(1);
  return one > 0 ? spin(threads) / one : 0;
}

// ---------------------------------------------------------------------------
// A server the tool starts: its own port and output folder, stopped (and
// its folder removed) when the tool ends.

struct TServerOptions {
  // Used both as argv[0] and as the path given to execv, which does not search PATH.
  std::string Binary;
  int Workers = 0;
  int SessionTimeout = 0;  // 0: the server's default
  int MaxSessions = 0;     // 0: the server's default
  // Placed after the tool's own options and before the word "serve", so these have to be options
  // that the server takes ahead of its command.
  std::vector<std::string> Args;
  // Put into the child's environment after the tool's own setting there, so an entry here can
  // replace it.
  std::vector<std::string> Env;  // KEY=VALUE
};

// Owns one child process and one temporary folder. The constructor blocks until the server has
// said where it listens, so a finished object has a usable Url() and Pid(). It must be built while
// the tool has a single thread, and Main keeps it in an optional so that leaving Main by a return
// or an exception stops the server.
class TServerProcess {
 public:
  explicit TServerProcess(const TServerOptions& options) {
    // mkdtemp writes the unique name over the six X characters in place, which is why the pattern
    // is a modifiable string and is read back afterwards.
    std::string pattern = (fs::temp_directory_path() / "load_tool.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    Folder_ = pattern;
    Pictures_ = Folder_ / "pictures";
    fs::create_directory(Pictures_);
    // Receives the server's standard output, from which the address is read below. Its standard
    // error is not redirected and appears among the tool's own messages.
    const fs::path log = Folder_ / "server.out";

    // Port 0 asks the system for a free port, so several runs can go on side by side; the number
    // chosen is known only from the line the server prints.
    std::vector<std::string> args = {options.Binary, "--port", "0", "--output-folder",
                                     Pictures_.string()};
    // A value of 0 leaves the option off the command line altogether, and the server then applies
    // its own default.
    auto add = [&](const char* name, int value) {
      if (value > 0) {
        args.push_back(name);
        args.push_back(std::to_string(value));
      }
    };
    add("--workers", options.Workers);
    add("--session-timeout", options.SessionTimeout);
    add("--max-sessions", options.MaxSessions);
    args.insert(args.end(), options.Args.begin(), options.Args.end());
    args.push_back("serve");
    // argv holds pointers into the strings of args, so args must not change from here on. The list
    // is built before the fork, leaving little for the child to do, and ends in the null pointer
    // that execv requires.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Started before any thread of the tool, so fork copies one thread.
    Pid_ = ::fork();
    if (Pid_ < 0) throw std::runtime_error("cannot start the server: fork failed");
    // The child does not leave this block: it becomes the server or ends in _exit, which runs none
    // of the tool's destructors and flushes no copied output buffers. The prctl call has the
    // kernel send the server a SIGTERM when the tool dies, so a killed tool leaves no server
    // running.
    if (Pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) ::dup2(fd, STDOUT_FILENO);
      // Every session of the tool comes from one address, which the
      // server would otherwise hold to a few new sessions a minute (an
      // older server without the setting ignores the variable).
      ::setenv("ORMI_NEW_SESSIONS_PER_MINUTE", "0", 0);
      // putenv keeps the pointer it is given and makes no copy. That holds here because the
      // strings of options live on in the child until execv replaces the process. Coming after
      // setenv, an entry from the command line wins over the value set there, while a value
      // inherited from the tool's environment is kept by setenv's last argument, 0.
      for (const std::string& kv : options.Env) ::putenv(const_cast<char*>(kv.c_str()));
      ::execv(argv[0], argv.data());
      // Reached only when execv has failed, for example because the file is not executable. The
      // parent notices the exit through waitpid in its waiting loop and throws.
      std::perror(argv[0]);
      ::_exit(127);
    }

    // The server prints its address once it listens.
    const auto deadline = TClock::now() + std::chrono::seconds(30);
    const std::string marker = "Serving the calendar page at ";
    // Polls every 20 ms for up to 30 seconds. The file is opened anew on each turn and only its
    // first line is looked at, so the server's address line has to be the first thing it prints.
    while (TClock::now() < deadline) {
      std::ifstream in(log);
      std::string line;
      if (std::getline(in, line) && line.rfind(marker, 0) == 0 && !line.empty()) {
        std::string url = line.substr(marker.size());
        while (!url.empty() && url.back() == '/') url.pop_back();
        Url_ = url;
        return;
      }
      int status = 0;
      // With WNOHANG the call returns 0 while the server runs and its pid once it has ended and
      // been collected. Pid_ is reset then, because the system may give that number to another
      // process, which Stop must not signal.
      if (::waitpid(Pid_, &status, WNOHANG) == Pid_) {
        Pid_ = -1;
        throw std::runtime_error("the server ended before it listened (see its messages above)");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An exception thrown out of a constructor skips the destructor, so the child has to be ended
    // here explicitly.
    Stop();
    throw std::runtime_error("the server did not say where it listens within 30 s");
  }

  // The server is stopped first, so that it no longer writes into the folder while that is being
  // removed. The error_code form of remove_all reports a failure without throwing, as a destructor
  // must not throw during unwinding.
  ~TServerProcess() {
    Stop();
    std::error_code ec;
    fs::remove_all(Folder_, ec);
  }

  // A copy would be a second owner that stops the same process and removes the same folder.
  // Declaring these also rules out moving, hence the emplace in Main.
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  pid_t Pid() const { return Pid_; }
  const std::string& Url() const { return Url_; }

  // Pictures of earlier steps are not needed; removing them keeps the
  // temporary folder small.
  void ClearPictures() const {
    // Failures are ignored: a picture that cannot be removed costs some disk space and does not
    // affect the measurement. The log lies one folder up and is not touched.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Pictures_, ec)) fs::remove(entry.path(), ec);
  }

  // Asks with SIGTERM and checks 100 times at 50 ms, which gives the server about 5 seconds to
  // finish, then kills it and waits for the end. The child is collected on both ways out, so no
  // zombie stays behind. A second call returns at once because Pid_ is -1 by then.
  void Stop() {
    if (Pid_ <= 0) return;
    ::kill(Pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(Pid_, &status, WNOHANG) == Pid_) {
        Pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(Pid_, SIGKILL);
    ::waitpid(Pid_, nullptr, 0);
    Pid_ = -1;
  }

 private:
  pid_t Pid_ = -1;
  fs::path Folder_;
  fs::path Pictures_;
  std::string Url_;
};

// ---------------------------------------------------------------------------
// The form a visitor submits.

using TFields = std::vector<std::pair<std::string, std::string>>;

// Encodes byte by byte, so UTF-8 and invalid sequences pass through alike. The loop variable is
// unsigned because isalnum must not get a negative value and because the shift below needs 0 to
// 255. A blank becomes '+', as HTML forms send it.
std::string UrlEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The upper four bits give the first digit and the lower four the second: 0xE9 gives hex[14]
      // and hex[9], that is "%E9".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Keeps the order of the fields and sends empty ones too, so {"__event", ""} becomes "__event=".
// The body is empty only before the first field, which is what decides about the '&'.
std::string EncodeForm(const TFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += UrlEncode(name);
    body += '=';
    body += UrlEncode(value);
  }
  return body;
}

// Writes hours or degrees with minutes after a point: 5 and 30 give "5.30", 5 and 0 give "5".
// Minutes get two digits, so 5 minutes are "5.05" and cannot be taken for 50.
std::string Packed(int whole, int minutes) {
  char text[32];
  if (minutes == 0) {
    std::snprintf(text, sizeof text, "%d", whole);
  } else {
    std::snprintf(text, sizeof text, "%d.%02d", whole, minutes);
  }
  return text;
}

// The month must lie from 1 to 12, as it indexes the table. Years divisible by 100 are leap years
// only when 400 divides them too: February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Uniform, Realistic and Hostile steer what TFormGenerator draws; Hostile also changes how alerts
// are counted and adds the atlas walks. Feed sends no forms in the load steps: Main runs
// RunFeedStep for it in place of RunStep.
enum class TMix { Uniform, Realistic, Hostile, Feed };

// Texts a hostile visitor types into the form's fields: empty, not numbers,
// out of every range, markup, format strings, bytes that are not UTF-8.
const char* const HostileTexts[] = {
    "",
    "abc",
    "-",
    "99999999",
    "-99999999",
    "1e308",
    "nan",
    "inf",
    "0x1F",
    " 12 ",
    "12:99",
    "25:61",
    "9:00 PM",
    "-0",
    "40.43.12",
    "1900.5",
    "999.99",
    "-1500",
    "3501",
    "<script>alert(1)</script>",
    "\"'><img src=x onerror=alert(1)>",
    "%s%n%x",
    "\xC3\xA9t\xC3\xA9",
    "\xE9\xFF\xFE",
    "12345678901234567890123456789012345678901234567890",
    "1:2:3",
    "+5",
    "5E",
    "..",
};

// A town many visitors come from: place and zone as the form takes them.
struct TCity {
  // Degrees, minutes and zone are magnitudes without a sign; the side is in the bool that follows,
  // because the form has a separate list for it.
  int LatDeg, LatMin;
  bool South;
  int LonDeg, LonMin;
  bool West;
  int ZoneHours, ZoneMinutes;
  bool ZoneWest;
  // Share among the weights' sum, which PickCity computes itself. The table below adds up to 100,
  // so its weights read as percent for now, but a new row needs no adjustment of the others.
  int Weight;
};

constexpr TCity Cities[] = {
    {40, 43, false, 74, 0, true, 5, 0, true, 30},     // US east coast
    {34, 3, false, 118, 15, true, 8, 0, true, 15},    // US west coast
    {51, 30, false, 0, 7, true, 0, 0, false, 10},     // Britain
    {52, 31, false, 13, 24, false, 1, 0, false, 15},  // central Europe
    {55, 45, false, 37, 37, false, 3, 0, false, 15},  // Russia, west
    {28, 36, false, 77, 12, false, 5, 30, false, 5},  // India
    {33, 52, true, 151, 12, false, 10, 0, false, 5},  // Australia, east
    {23, 33, true, 46, 38, true, 3, 0, true, 5},      // Brazil, south-east
};

struct TToday {
  int Year, Month;
};

// Taken once per step and handed to the step's generators, so that its threads agree on the
// current month even when a month ends during the run.
TToday Today() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0; the result holds the full year and a month from 1
  // to 12.
  return {local.tm_year + 1900, local.tm_mon + 1};
}

// Produces a visitor's forms, determined by the mix, the seed and the current month. One random
// engine serves every draw, so adding, removing or reordering a draw changes the forms that follow
// for the same seed. The engine is not locked: a thread needs a generator of its own.
class TFormGenerator {
 public:
  TFormGenerator(TMix mix, std::uint64_t seed, TToday today)
      : Mix_(mix), Rng_(seed), Today_(today) {}

  // A hostile form is a uniform one with some edit fields overwritten. On average 4 in 10 edit
  // fields change, so a form usually mixes valid and broken values and reaches more of the
  // server's checks than wholly broken input would.
  TFields Next() {
    TFields f = NextFair();
    if (Mix_ != TMix::Hostile) return f;
    // Edit fields get hostile texts; lists keep indexes of their items, as a
    // browser sends (anything else is refused before the page sees it).
    for (auto& [name, value] : f) {
      if (name.rfind("IWEdit", 0) != 0 || !Chance(0.4)) continue;
      if (Chance(0.15)) {
        value.clear();
        // Random bytes from 1 to 255, so without NUL but with control characters. The server
        // refuses those with a 400, which Calculate knows how to tell from a fault.
        const int n = Int(1, 64);
        for (int k = 0; k < n; ++k) value += static_cast<char>(Int(1, 255));
      } else {
        value = HostileTexts[Int(0, static_cast<int>(std::size(HostileTexts)) - 1)];
      }
    }
    return f;
  }

  // The hostile visitor also walks the atlas lists now and then.
  bool WalksAtlas() { return Mix_ == TMix::Hostile && Chance(0.3); }
  // n must be at least 1, as the distribution needs a range that is not empty; RunStep checks its
  // list sizes before it calls this.
  int Pick(int n) { return Int(0, n - 1); }

 private:
  // Draws a form whose values are valid in themselves. In the realistic mix 85 of 100 forms follow
  // the town table and the rest come from the uniform ranges; in the other mixes no chance is
  // drawn for this. The "IWEdit" fields carry text, the lists the zero-based index of an item.
  TFields NextFair() {
    const bool realistic = Mix_ == TMix::Realistic && Chance(0.85);
    TFields f;
    const int birthYear = realistic ? Int(1940, 2008) : Int(1900, 2010);
    const int birthMonth = Int(1, 12);
    f.emplace_back("IWEdit4", std::to_string(birthYear));
    f.emplace_back("IWComboBox1", std::to_string(birthMonth - 1));
    // The upper limit depends on the year and month drawn above, so 30 February does not occur and
    // 29 February only in leap years.
    f.emplace_back("IWEdit2", std::to_string(Int(1, DaysInMonth(birthYear, birthMonth))));
    f.emplace_back("IWEdit3", std::to_string(Int(1, 12)) + ":" + TwoDigits(Int(0, 59)));
    f.emplace_back("IWComboBox8", std::to_string(Int(0, 1)));

    // Zone in use now, as opposed to the zone of birth. A realistic visitor still lives in the
    // town's zone, while a uniform one gets a zone unrelated to the birthplace.
    int currentZone = 0, currentZoneMinutes = 0;
    bool currentWest = false;
    if (realistic) {
      const TCity& c = PickCity();
      // Born somewhere near the town, within half a degree.
      const auto [latDeg, latMin] = Jitter(c.LatDeg, c.LatMin, 89);
      const auto [lonDeg, lonMin] = Jitter(c.LonDeg, c.LonMin, 179);
      AddPlace(f, latDeg, latMin, c.South, lonDeg, lonMin, c.West);
      f.emplace_back("IWEdit7", Packed(c.ZoneHours, c.ZoneMinutes));
      f.emplace_back("IWComboBox14", c.ZoneWest ? "1" : "0");
      currentZone = c.ZoneHours;
      currentZoneMinutes = c.ZoneMinutes;
      currentWest = c.ZoneWest;
    } else {
      // Anywhere from 70 S to 70 N (beyond 67 the houses are equal ones),
      // the zone near the longitude's, a few on the half hour.
      const int latDeg = Int(0, 69), lonDeg = Int(0, 179);
      const bool west = Chance(0.5);
      AddPlace(f, latDeg, Int(0, 59), Chance(0.5), lonDeg, Int(0, 59), west);
      // Adding 7 before the division rounds to the nearest multiple of 15 degrees, the width of
      // one hour: 74 degrees gives 81 / 15 = 5 and 179 gives 186 / 15 = 12. The side of the zone
      // follows the longitude's.
      const int zone = std::min(12, (lonDeg + 7) / 15);
      f.emplace_back("IWEdit7", Packed(zone, Chance(0.1) ? 30 : 0));
      f.emplace_back("IWComboBox14", west ? "1" : "0");
      currentZone = Int(0, 12);
      currentZoneMinutes = Chance(0.05) ? 30 : 0;
      currentWest = Chance(0.5);
    }
    f.emplace_back("IWEdit10", Packed(currentZone, currentZoneMinutes));
    f.emplace_back("IWComboBox20", currentWest ? "1" : "0");

    int year = Int(1950, 2050), month = Int(1, 12);
    if (realistic) {
      year = Today_.Year;
      month = Today_.Month;
      // ++month runs only when the chance of one in four comes up. In December it reaches 13,
      // which turns into January of the next year.
      if (Chance(0.25) && ++month > 12) {
        month = 1;
        ++year;
      }
    }
    f.emplace_back("IWEdit8", std::to_string(year));
    f.emplace_back("IWComboBox6", std::to_string(month - 1));

    // Font size and phenomena: a realistic visitor mostly keeps the
    // defaults, a uniform one chooses anything.
    const double flip = realistic ? 0.1 : 0.5;
    f.emplace_back("IWComboBox7",
                   std::to_string(realistic ? (Chance(0.7) ? 1 : Int(0, 2)) : Int(0, 2)));
    // The boxes with the state that counts as their default; the loop below sends each of them
    // explicitly as "1" or "0".
    const std::pair<const char*, bool> boxes[] = {
        {"CheckBox1", true},    {"CheckBox2", false},   {"CheckBox3", true},
        {"CheckBox4", false},   {"CheckBox7", true},    {"CheckBox6", true},
        {"IWCheckBox2", true},  {"IWCheckBox3", false}, {"IWCheckBox5", false},
        {"IWCheckBox4", false},
    };
    for (const auto& [name, byDefault] : boxes) {
      // Comparing with != reverses the default when the chance comes up. At 0.1 a box that is on
      // by default is sent as "1" in 9 of 10 forms; at 0.5 both states are equally likely,
      // whatever the default.
      f.emplace_back(name, (byDefault != Chance(flip)) ? "1" : "0");
    }
    f.emplace_back("IWComboBox11", Chance(flip) ? "1" : "0");
    f.emplace_back("IWComboBox9", Chance(flip) ? "1" : "0");
    return f;
  }

  // Both ends belong to the range. Int(1, 12) can give 12, and callers that index an array pass
  // its size less one.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(Rng_); }

  static std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
  }

  // Walks the table, taking each weight off the number drawn until it falls within one. A draw of
  // 47 leaves 17 after the first row and 2 after the second, which is below 10 and selects the
  // third. The return after the loop is for the compiler, as the draw is less than the total.
  const TCity& PickCity() {
    int total = 0;
    for (const TCity& c : Cities) total += c.Weight;
    int pick = Int(0, total - 1);
    for (const TCity& c : Cities) {
      if (pick < c.Weight) return c;
      pick -= c.Weight;
    }
    return Cities[0];
  }

  // Works in minutes so that the carry into degrees comes by itself: 40 degrees 43 plus 30 minutes
  // is 2473 minutes, or 41 degrees 13. The lower clamp keeps a place near the zero line on its
  // side: 0 degrees 7 less 30 minutes becomes 0, as the sign is held elsewhere.
  std::pair<int, int> Jitter(int deg, int min, int maxDeg) {
    int minutes = std::clamp(deg * 60 + min + Int(-30, 30), 0, maxDeg * 60 + 59);
    return {minutes / 60, minutes % 60};
  }

  // Unlike Packed, this writes the minutes even when they are 0, so 40 degrees and 5 minutes is
  // "40.05" and 40 degrees flat is "40.00".
  static void AddPlace(TFields& f, int latDeg, int latMin, bool south, int lonDeg, int lonMin,
                       bool west) {
    f.emplace_back("IWEdit1", std::to_string(latDeg) + "." + TwoDigits(latMin));
    f.emplace_back("IWComboBox12", south ? "1" : "0");
    f.emplace_back("IWEdit6", std::to_string(lonDeg) + "." + TwoDigits(lonMin));
    f.emplace_back("IWComboBox13", west ? "1" : "0");
  }

  TMix Mix_;
  std::mt19937_64 Rng_;
  TToday Today_;
};

// ---------------------------------------------------------------------------
// Reading the page.

std::optional<long> PageSequence(const std::string& body) {
  // Matches the attributes in exactly this order and spelling, so a change in how the server
  // writes the hidden field makes pages count as having no number.
  const std::string key = "name=\"__seq\" value=\"";
  const std::size_t at = body.find(key);
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const long seq = std::strtol(body.c_str() + at + key.size(), &end, 10);
  // Without digits strtol leaves end where it started, and digits not followed by the closing
  // quote mean a malformed value. Both count as no number, which is kept distinct from a sequence
  // of 0.
  if (end == body.c_str() + at + key.size() || *end != '"') return std::nullopt;
  return seq;
}

// Knows the five entities needed in HTML text and copies any other '&' as it stands. It makes a
// single pass, so "&amp;lt;" becomes "&lt;" and is not decoded a second time.
std::string DecodeEntities(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      static constexpr std::pair<std::string_view, char> names[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
      bool named = false;
      for (const auto& [name, ch] : names) {
        if (text.substr(i, name.size()) == name) {
          out += ch;
          // One less than the entity's length, because the loop's own ++i takes the last step.
          i += name.size() - 1;
          named = true;
          break;
        }
      }
      if (named) continue;
    }
    out += text[i];
  }
  return out;
}

// Looks for the attribute inside the opening body tag only; the same text further down the page is
// not an alert. An attribute that is present but empty yields an empty string, which callers still
// treat as an alert, and nullopt stands for none.
std::optional<std::string> PageAlert(const std::string& body) {
  const std::size_t bodyTag = body.find("<body");
  if (bodyTag == std::string::npos) return std::nullopt;
  const std::size_t tagEnd = body.find('>', bodyTag);
  const std::string key = "data-alert=\"";
  const std::size_t at = body.find(key, bodyTag);
  if (at == std::string::npos || at > tagEnd) return std::nullopt;
  const std::size_t end = body.find('"', at + key.size());
  return DecodeEntities(std::string_view(body).substr(at + key.size(), end - at - key.size()));
}

// The calendar picture's URL when the page shows it.
std::optional<std::string> PagePicture(const std::string& body) {
  const std::size_t at = body.find("<img id=\"IWImageFile1\"");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = body.find('>', at);
  // The search for " hidden" and " src" is confined to this one tag, so that the attributes of
  // later elements cannot answer for the picture. A picture that is present but hidden counts as
  // not shown.
  const std::string_view tag = std::string_view(body).substr(at, end - at);
  if (tag.find(" hidden") != std::string_view::npos) return std::nullopt;
  const std::string key = " src=\"";
  const std::size_t src = tag.find(key);
  if (src == std::string_view::npos) return std::nullopt;
  const std::size_t close = tag.find('"', src + key.size());
  std::string url(tag.substr(src + key.size(), close - src - key.size()));
  // Asks for at least one character before ".gif"; the length test also keeps size() - 4 from
  // wrapping around on a shorter text.
  if (url.size() < 5 || url.compare(url.size() - 4, 4, ".gif") != 0) return std::nullopt;
  return url;
}

// ---------------------------------------------------------------------------
// One visitor's session.

// transport: no answer; status: an answer other than 200 (or a redirect to
// the session's page); lost: redirected to a new session; alert: the page
// shows an alert; sequence: the page's number is not one more; no_picture:
// the page shows no calendar; picture: the picture is not served as a GIF;
// open: no session page to start from.
enum TErrorKind { Transport, Status, Lost, Alert, Sequence, NoPicture, Picture, Open, ErrorKinds };
// Indexed by TErrorKind, so the names must stay in the order of the enumerators. ErrorKinds comes
// last there and thereby gives the length of this table and of TErrors::Count.
constexpr const char* ErrorNames[ErrorKinds] = {"transport", "status",     "lost",    "alert",
                                                "sequence",  "no_picture", "picture", "open"};

// Plain counters without a lock: a thread fills its own copy, and TCollector merges the copies
// under its mutex.
struct TErrors {
  long Count[ErrorKinds] = {};
  long Total() const {
    long total = 0;
    for (long c : Count) total += c;
    return total;
  }
  void Add(const TErrors& other) {
    for (int i = 0; i < ErrorKinds; ++i) Count[i] += other.Count[i];
  }
  // Kinds with a count of 0 are written too, so the JSON lines of different steps have the same
  // keys.
  TJson ToJson() const {
    TJson j = TJson::object();
    for (int i = 0; i < ErrorKinds; ++i) j[ErrorNames[i]] = Count[i];
    return j;
  }
};

// TSession keeps a reference to this and no copy, so the object has to outlive the sessions made
// from it.
struct TClientOptions {
  std::string Url;
  bool FetchPictures = true;
  bool NoDelay = true;  // as browsers do
  // Applies to reading and to writing; TSession gives the connection attempt a limit of its own of
  // 10 seconds.
  int TimeoutSeconds = 120;
};

// What went wrong, with what the visitor sent, for the report.
struct TErrorSample {
  std::string Kind;
  std::string Detail;
  // The encoded form as the generator made it, without the fields that Calculate appends to its
  // own copy. Empty when no form was involved.
  std::string Form;
};

// One visitor with one connection, a session path and the number of the page last seen. Open must
// succeed before Calculate or ChooseItem, as both post to Path_ with Sequence_. After a lost
// session or connection they reload the page themselves, so the caller can simply go on. An object
// belongs to one thread.
class TSession {
 public:
  explicit TSession(const TClientOptions& options) : Options_(options), Http_(options.Url) {
    // Requests reuse one connection, as a browser's do; otherwise the latency would include a new
    // connection for each request.
    Http_.set_keep_alive(true);
    Http_.set_tcp_nodelay(options.NoDelay);
    Http_.set_connection_timeout(10);
    Http_.set_read_timeout(options.TimeoutSeconds);
    Http_.set_write_timeout(options.TimeoutSeconds);
  }

  // GET / and the page it leads to; false (with the reason) when no page.
  bool Open(std::string& why) {
    // The client does not follow redirects by default, so the 303 arrives here and its Location
    // can be kept as the address for the later requests.
    auto res = Http_.Get("/");
    if (!res) return Fail(why, "GET / failed: " + httplib::to_string(res.error()));
    if (res->status != 303) return Fail(why, "GET / answered " + std::to_string(res->status));
    Path_ = res->get_header_value("Location");
    // Get and Post of the client take a path on the same server, so a Location that does not start
    // with '/' is of no use.
    if (Path_.empty() || Path_[0] != '/') return Fail(why, "GET / gave no session URL");
    return Reload(why);
  }

  // The session's page again, after a lost connection or an expired session.
  bool Reload(std::string& why) {
    auto res = Http_.Get(Path_);
    if (!res) return Fail(why, "GET " + Path_ + " failed: " + httplib::to_string(res.error()));
    if (res->status != 200) {
      return Fail(why, "GET " + Path_ + " answered " + std::to_string(res->status));
    }
    // The number is taken from the page and not counted along, so after a reload the next
    // calculation again sends and expects the right one.
    const auto seq = PageSequence(res->body);
    if (!seq) return Fail(why, "the session page has no __seq");
    Sequence_ = *seq;
    return true;
  }

  // Kind has a meaning only while Ok is false. It starts as Transport, so the path without an
  // answer needs to fill in nothing but the detail.
  struct TOutcome {
    bool Ok = false;
    TErrorKind Kind = Transport;
    std::string Detail;
    double LatencyMs = 0;
    std::size_t PictureBytes = 0;  // when fetched
  };

  // Takes the fields by value because it appends to them. The checks run from the coarse to the
  // fine, and the first that fails names the error: no answer, a refused control character, the
  // status, an alert, the sequence number, a missing picture and last the picture's content.
  TOutcome Calculate(TFields fields) {
    TOutcome out;
    fields.emplace_back("__seq", std::to_string(Sequence_));
    fields.emplace_back("__event", "");
    fields.emplace_back("IWButton1", "1");
    // The answer is the new page, or a redirect to the session's page
    // (which a browser follows at once): both count as the calculation.
    const auto start = TClock::now();
    auto res = Http_.Post(Path_, EncodeForm(fields), "application/x-www-form-urlencoded");
    if (res && (res->status == 303 || res->status == 302)) {
      const std::string location = res->get_header_value("Location");
      // Another path means that the server no longer knows this session and has begun a new one.
      // The session adopts that path and loads its page, so the next calculation continues there.
      // A failed reload is not reported here, as the next request runs into the same trouble and
      // reports it.
      if (location != Path_) {
        out.LatencyMs = Millis(TClock::now() - start);
        out.Kind = Lost;
        out.Detail = "redirected to " + location + " instead of the session's page";
        Path_ = location;
        std::string ignored;
        Reload(ignored);
        return out;
      }
      res = Http_.Get(Path_);
    }
    // Stopped before the page is examined and the picture fetched, so neither counts towards the
    // latency.
    out.LatencyMs = Millis(TClock::now() - start);
    // Whether the server has handled the form is unknown at this point, so its number may or may
    // not have moved on. Reloading the page brings Sequence_ back in step.
    if (!res) {
      out.Detail = httplib::to_string(res.error());
      std::string ignored;
      Reload(ignored);
      return out;
    }
    // A control character in a field is refused whole with a 400 naming
    // the field, which for the visitor is the page's answer, as an alert is.
    const bool control = std::any_of(fields.begin(), fields.end(), [](const auto& field) {
      // The cast matters where char is signed: the byte 0xE9 would be negative, hence less than
      // 0x20, and be taken for a control character. Tabs and line breaks do count as such.
      return std::any_of(field.second.begin(), field.second.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    });
    // Both conditions must hold: the form sent such a character and the answer says so. A 400 for
    // another reason falls through and is counted as a status error. No new page came, so
    // Sequence_ stays as it is.
    if (res->status == 400 && control &&
        res->body.find("holds a control character") != std::string::npos) {
      out.Kind = Alert;
      out.Detail = "a field with a control character refused";
      return out;
    }
    if (res->status != 200) {
      out.Kind = Status;
      out.Detail = "HTTP " + std::to_string(res->status);
      return out;
    }
    const auto seq = PageSequence(res->body);
    // Worked out before Sequence_ is overwritten. The page's own number is adopted even when it is
    // wrong, so one slip is reported once: with 5 kept and 8 on the page the error says "expected
    // 6", and the next calculation expects 9. This precedes the alert check because a page with an
    // alert carries a number as well.
    const long expected = Sequence_ + 1;
    if (seq) Sequence_ = *seq;
    if (const auto alert = PageAlert(res->body)) {
      out.Kind = Alert;
      out.Detail = *alert;
      return out;
    }
    if (!seq || *seq != expected) {
      out.Kind = Sequence;
      out.Detail = "__seq " + (seq ? std::to_string(*seq) : std::string("missing")) +
                   ", expected " + std::to_string(expected);
      return out;
    }
    const auto picture = PagePicture(res->body);
    if (!picture) {
      out.Kind = NoPicture;
      out.Detail = "the page shows no calendar picture";
      return out;
    }
    if (Options_.FetchPictures) {
      // The signature is tested before back() is called, because a body that starts with "GIF8" is
      // not empty, and back() on an empty string is undefined. The last byte, ';', is the trailer
      // that ends a GIF and shows that the picture was not cut short.
      auto gif = Http_.Get(*picture);
      // A whole GIF: its signature first and its trailer last.
      if (!gif || gif->status != 200 || gif->body.rfind("GIF8", 0) != 0 ||
          gif->body.back() != ';') {
        out.Kind = Picture;
        out.Detail = "GET " + *picture + ": " +
                     (gif ? "HTTP " + std::to_string(gif->status) + ", " +
                                std::to_string(gif->body.size()) + " bytes"
                          : httplib::to_string(gif.error()));
        return out;
      }
      out.PictureBytes = gif->body.size();
    }
    out.Ok = true;
    return out;
  }

  // A change of one of the atlas lists: the list's item sent as the event,
  // answered by the session's page without an alert. The number of items
  // the next list then holds, or -1 (with the reason) when it went wrong.
  int ChooseItem(const std::string& list, int item, const std::string& nextList, std::string& why) {
    // No button is sent here; "__event" names the list that changed, and that is how the choice
    // differs from a calculation.
    TFields fields{
        {list, std::to_string(item)}, {"__seq", std::to_string(Sequence_)}, {"__event", list}};
    auto res = Http_.Post(Path_, EncodeForm(fields), "application/x-www-form-urlencoded");
    if (res && res->status == 303 && res->get_header_value("Location") == Path_) {
      res = Http_.Get(Path_);
    }
    if (!res || res->status != 200) {
      why = "choosing " + list + " item " + std::to_string(item) + ": " +
            (res ? "HTTP " + std::to_string(res->status) : httplib::to_string(res.error()));
      // Puts the session back in step for the next request. If the reload fails too, its reason
      // replaces the one just written to why.
      Reload(why);
      return -1;
    }
    // Adopted without the check for one more that Calculate makes, so the next calculation starts
    // from whatever number the page shows.
    if (const auto seq = PageSequence(res->body)) Sequence_ = *seq;
    if (const auto alert = PageAlert(res->body)) {
      why = "choosing " + list + ": alert " + *alert;
      return -1;
    }
    // Options of the next list, less its "-- No Selection --".
    const std::size_t at = res->body.find("<select id=\"" + nextList + "\"");
    // A page without the next list is no error: 0 means nothing to choose from, whereas -1 is kept
    // for failures.
    if (at == std::string::npos) return 0;
    const std::size_t end = res->body.find("</select>", at);
    int options = 0;
    // The search goes on from k + 1, as from k it would find the same item again. It ends at the
    // list's closing tag, and also when nothing more is found, since npos is not less than end.
    for (std::size_t k = res->body.find("<option value=\"", at); k < end;
         k = res->body.find("<option value=\"", k + 1)) {
      // The 18 characters include the closing quote, so the item with the value -1 is left out
      // while one whose value merely begins with -1 would be counted.
      if (res->body.compare(k, 18, "<option value=\"-1\"") != 0) ++options;
    }
    return options;
  }

  const std::string& Path() const { return Path_; }
  httplib::Client& Http() { return Http_; }

 private:
  // Returns false in every case, so that a caller can store the reason and leave in one statement.
  static bool Fail(std::string& why, std::string text) {
    why = std::move(text);
    return false;
  }

  const TClientOptions& Options_;
  httplib::Client Http_;
  std::string Path_;
  long Sequence_ = 0;
};

// ---------------------------------------------------------------------------
// Figures.

struct TLatencies {
  std::vector<double> Ms;
  // Nearest rank: the smallest value that at least the share q of the values do not exceed. With
  // 50 values and q = 0.99 the rank is ceil(49.5) = 50, so p99 equals the maximum; with 200 it is
  // the 198th. The clamp keeps the rank at 1 or more for q = 0. Sorting is done on a copy, so Ms
  // keeps its order.
  double Quantile(double q) const {
    if (Ms.empty()) return 0;
    std::vector<double> sorted = Ms;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
  }
  double Max() const { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
  double Mean() const {
    double sum = 0;
    for (double m : Ms) sum += m;
    return Ms.empty() ? 0 : sum / static_cast<double>(Ms.size());
  }
};

// Gathers what the sessions of one step saw.
class TCollector {
 public:
  // A thread calls this once, after its last request, with the tallies it kept itself. The lock is
  // therefore not contended between two timed requests.
  void Add(const std::vector<double>& latencies, const TErrors& errors,
           std::vector<TErrorSample> samples, long pictures = 0, double pictureBytes = 0,
           long alerts = 0, long atlasWalks = 0) {
    std::lock_guard lock(Mutex_);
    Alerts_ += alerts;
    AtlasWalks_ += atlasWalks;
    Pictures_ += pictures;
    PictureBytes_ += pictureBytes;
    Latencies_.Ms.insert(Latencies_.Ms.end(), latencies.begin(), latencies.end());
    Errors_.Add(errors);
    for (auto& s : samples) {
      // At most 10 samples remain for a step, from the threads that finish first; NoteError
      // already limits a thread to 3. The counters in Errors_ stay complete.
      if (Samples_.size() < 10) Samples_.push_back(std::move(s));
    }
  }
  // Read once the step's threads have ended.
  const TLatencies& Latencies() const { return Latencies_; }
  const TErrors& Errors() const { return Errors_; }
  const std::vector<TErrorSample>& Samples() const { return Samples_; }
  // Mean over the pictures fetched, in units of 1024 bytes, and 0 when none was, for instance with
  // --no-fetch-pictures.
  double PictureKb() const { return Pictures_ > 0 ? PictureBytes_ / 1024.0 / Pictures_ : 0; }
  long Pictures() const { return Pictures_; }
  long Alerts() const { return Alerts_; }
  long AtlasWalks() const { return AtlasWalks_; }

 private:
  std::mutex Mutex_;
  long Alerts_ = 0;
  long AtlasWalks_ = 0;
  long Pictures_ = 0;
  double PictureBytes_ = 0;
  TLatencies Latencies_;
  TErrors Errors_;
  std::vector<TErrorSample> Samples_;
};

struct TRunOptions {
  TClientOptions Client;
  TMix Mix = TMix::Uniform;
  int Regions = 0;  // hostile mode: items of the Region list, read from the first page
  std::uint64_t Seed = 1;
  // A session stops at this count or at the time limit in Seconds, whichever comes first.
  long Calculations = 50;
  double Seconds = 20;
  int Warmup = 1;
  // Feed mix: distinct subscribers (tokens), and the share of polls that
  // send the ETag of their last answer (If-None-Match).
  int FeedTokens = 200;
  double FeedConditional = 0.5;
};

struct TStepResult {
  int Sessions = 0;
  long Calculations = 0;
  double Elapsed = 0;
  TLatencies Latencies;
  TErrors Errors;
  std::vector<TErrorSample> Samples;
  // Read right before the clock starts and right after it stops, so their difference leaves out
  // the opening of sessions and the warm-up.
  TProcFigures Before, After;
  double PictureKb = 0;  // mean size of the fetched pictures
  long Pictures = 0;
  long Alerts = 0;      // hostile mode: calculations answered by an alert
  long AtlasWalks = 0;  // hostile mode: region, country and town chosen
  // The server's resident memory every few seconds: (seconds, kB).
  std::vector<std::pair<double, long>> Rss;
  // In cores: CPU seconds of the tool per second of the step. A value near the number of cores
  // available means that the tool itself limits the rate.
  double ClientCpu = 0;
  std::string Load;
  double Rate() const { return Elapsed > 0 ? static_cast<double>(Calculations) / Elapsed : 0; }
  // CPU seconds used per second elapsed: 12 CPU seconds within 6 seconds are 2 cores. The result
  // is -1 when the server's figures could not be read before the step.
  double ServerCores() const {
    return Before.CpuSeconds >= 0 && Elapsed > 0 ? (After.CpuSeconds - Before.CpuSeconds) / Elapsed
                                                 : -1;
  }
};

// Counts every error but keeps the text of a thread's first three, so a failing server cannot fill
// the memory or the report. A null form stands for an error that no form caused.
void NoteError(TErrors& errors, std::vector<TErrorSample>& samples, TErrorKind kind,
               std::string detail, const TFields* form) {
  ++errors.Count[kind];
  if (samples.size() < 3) {
    samples.push_back({ErrorNames[kind], std::move(detail), form ? EncodeForm(*form) : ""});
  }
}

// N sessions at once, each pressing "Calculate for" until it has made its
// calculations or the step's time is up. Opening the sessions and their
// warm-up calculations come before the clock starts.
TStepResult RunStep(int sessions, int stepIndex, const TRunOptions& options, pid_t serverPid) {
  TCollector collector;
  // Two gates order the step. ready opens when the sessions and this thread have arrived, which
  // puts the warm-up before the clock. go then releases the sessions together, so they start under
  // full load and not one after another.
  std::latch ready(sessions + 1);
  std::latch go(1);
  TClock::time_point start{};
  const TToday today = Today();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(sessions));
  for (int i = 0; i < sessions; ++i) {
    // i is captured by value because the loop changes it. The rest is captured by reference, which
    // is sound because the threads are joined before this function returns.
    threads.emplace_back([&, i] {
      TErrors errors;
      std::vector<TErrorSample> samples;
      std::vector<double> latencies;
      long pictures = 0;
      long alerts = 0;
      long atlasWalks = 0;
      double pictureBytes = 0;
      // The seed combines the run's seed, the step and the session, so sessions send different
      // data and a repeated run sends the same. Step numbers are 4099 apart, so the seeds of two
      // steps do not meet as long as a step has no more than 4099 sessions.
      TFormGenerator forms(options.Mix,
                           options.Seed * 1000003u + static_cast<std::uint64_t>(stepIndex) * 4099u +
                               static_cast<std::uint64_t>(i),
                           today);
      TSession session(options.Client);
      std::string why;
      // A session that could not open skips its loops but still arrives at the latch. Returning
      // here would leave ready short by one, and the step would wait forever.
      bool open = session.Open(why);
      if (!open) NoteError(errors, samples, Open, why, nullptr);
      // Warm-up calculations are not timed, yet their errors count for the step.
      for (int w = 0; open && w < options.Warmup; ++w) {
        const TFields form = forms.Next();
        const auto out = session.Calculate(form);
        if (!out.Ok && !(out.Kind == Alert && options.Mix == TMix::Hostile)) {
          NoteError(errors, samples, out.Kind, out.Detail, &form);
        }
      }
      ready.count_down();
      go.wait();
      // start may be read only after go.wait(): it is written before go is counted down, and the
      // latch makes that write visible here.
      const auto deadline = start + std::chrono::duration_cast<TClock::duration>(
                                        std::chrono::duration<double>(options.Seconds));
      // The time is checked before a calculation begins, and one under way is finished. A step can
      // therefore last longer than Seconds, by up to a slow answer, which is why the rate uses the
      // measured time.
      for (long n = 0; open && n < options.Calculations && TClock::now() < deadline; ++n) {
        if (forms.WalksAtlas()) {
          // Region, country and town as a visitor picks them, any of them.
          const int regions = options.Regions;
          // A list is chosen from only when the one before it left items. A failure carries its -1
          // through to the test below, while an empty list gives 0, ends the walk early and still
          // counts as a walk.
          int countries = regions > 0 ? session.ChooseItem("IWComboBox2", forms.Pick(regions),
                                                           "IWComboBox3", why)
                                      : -1;
          int towns = countries > 0 ? session.ChooseItem("IWComboBox3", forms.Pick(countries),
                                                         "IWComboBox4", why)
                                    : countries;
          if (towns > 0) towns = session.ChooseItem("IWComboBox4", forms.Pick(towns), "", why);
          if (countries < 0 || towns < 0)
            NoteError(errors, samples, Status, why, nullptr);
          else
            ++atlasWalks;
        }
        const TFields form = forms.Next();
        const auto out = session.Calculate(form);
        if (!out.Ok && out.Kind == Alert && options.Mix == TMix::Hostile) {
          // A hostile visitor's alert (a year out of range, say) is the
          // page's answer, not a fault; the session must go on.
          ++alerts;
          // The answer to a refused form is timed like any other, so alerts are part of the
          // calculations and the rate in the hostile mix.
          latencies.push_back(out.LatencyMs);
          continue;
        }
        // Recorded for failed calculations as well; the number of latencies is what the step
        // reports as its calculations.
        latencies.push_back(out.LatencyMs);
        if (out.PictureBytes > 0) {
          ++pictures;
          pictureBytes += static_cast<double>(out.PictureBytes);
        }
        if (!out.Ok) {
          NoteError(errors, samples, out.Kind,
                    out.Detail + " after " + Fixed(out.LatencyMs, 1) + " ms", &form);
        }
      }
      collector.Add(latencies, errors, std::move(samples), pictures, pictureBytes, alerts,
                    atlasWalks);
    });
  }
  // From here on the sessions are open, warmed up and waiting, so the figures read next describe a
  // server at rest.
  ready.arrive_and_wait();
  TStepResult r;
  r.Sessions = sessions;
  r.Load = LoadAverage();
  r.Before = ReadProc(serverPid);
  const double clientCpu = ClientCpuSeconds();
  // Must come before count_down, because the sessions compute their deadline from it as soon as
  // they are released.
  start = TClock::now();
  go.count_down();
  // The server's memory over the step, read while the sessions run.
  std::atomic<bool> done{false};
  std::thread rssReader([&] {
    if (serverPid <= 0) return;
    while (!done) {
      r.Rss.emplace_back(Seconds(TClock::now() - start), ReadProc(serverPid).RssKb);
      // Fifty pauses of 100 ms give a reading about every 5 seconds, and checking done in between
      // lets the thread end within about 100 ms once the sessions have finished.
      for (int k = 0; k < 50 && !done; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (std::thread& t : threads) t.join();
  // The reader appends to r.Rss, so it has to be stopped and joined before r is returned.
  done = true;
  rssReader.join();
  r.Elapsed = Seconds(TClock::now() - start);
  r.After = ReadProc(serverPid);
  r.ClientCpu = r.Elapsed > 0 ? (ClientCpuSeconds() - clientCpu) / r.Elapsed : 0;
  r.Latencies = collector.Latencies();
  r.Calculations = static_cast<long>(r.Latencies.Ms.size());
  r.Errors = collector.Errors();
  r.Samples = collector.Samples();
  r.PictureKb = collector.PictureKb();
  r.Pictures = collector.Pictures();
  r.Alerts = collector.Alerts();
  r.AtlasWalks = collector.AtlasWalks();
  return r;
}

// How much the server's memory grew after it settled: the largest reading
// from `settle` seconds on against the first reading then, in percent
// (negative when there is no such reading).
double RssGrowthPercent(const TStepResult& r, double settle) {
  // Readings before settle and failed ones are skipped; the first that remains is the base. A base
  // of 100000 kB and a later high of 103000 give 3 percent. The base takes part in the maximum, so
  // memory that shrinks gives 0 and not a negative value.
  long base = -1, most = -1;
  for (const auto& [t, kb] : r.Rss) {
    if (t < settle || kb < 0) continue;
    if (base < 0) base = kb;
    most = std::max(most, kb);
  }
  return base > 0 ? 100.0 * static_cast<double>(most - base) / static_cast<double>(base) : -1;
}

// The items of the Region list on a new session's page.
int RegionCount(const std::string& url) {
  // Opens a session of its own just for this count. A failed request or a page without the list
  // gives 0, and the walks then have no region to choose.
  httplib::Client http(url);
  auto res = http.Get("/");
  if (!res || res->status != 303) return 0;
  res = http.Get(res->get_header_value("Location"));
  if (!res || res->status != 200) return 0;
  const std::size_t at = res->body.find("<select id=\"IWComboBox2\"");
  const std::size_t end = res->body.find("</select>", at);
  int n = 0;
  // The test of at is needed in the condition: without the list, at and end are both npos, and the
  // loop must not count items of other lists.
  for (std::size_t k = res->body.find("<option value=\"", at); at != std::string::npos && k < end;
       k = res->body.find("<option value=\"", k + 1)) {
    if (res->body.compare(k, 18, "<option value=\"-1\"") != 0) ++n;
  }
  return n;
}

// The feed mix: subscribers' calendar apps polling their feeds. The
// addresses are asked for first (POST /api/v1/feed-token, untimed), one per
// subscriber with birth data of its own; then each client thread polls a
// subscriber at random over one kept connection, sending the ETag of that
// subscriber's last answer with FeedConditional of its polls. An answer
// must be a whole calendar with an ETag, or a 304 when a tag was sent and
// the window has not moved.
TStepResult RunFeedStep(int clients, int stepIndex, const TRunOptions& options, pid_t serverPid,
                        long& notModified) {
  std::vector<std::string> paths;
  // A generator separate from those of the clients, so the subscribers' data depend on the seed
  // and the step but not on the number of clients.
  std::mt19937_64 setupRng(options.Seed * 7919u + static_cast<std::uint64_t>(stepIndex));
  {
    httplib::Client http(options.Client.Url);
    http.set_read_timeout(options.Client.TimeoutSeconds);
    for (int i = 0; i < options.FeedTokens; ++i) {
      const auto pick = [&](int n) { return static_cast<int>(setupRng() % std::uint64_t(n)); };
      // The ranges keep the values valid without further checks: days end at 28, which every month
      // has, and minutes run from 10 to 59, so they have two digits without padding.
      const std::string body = "birth-year=" + std::to_string(1940 + pick(70)) +
                               "&birth-month=" + std::to_string(1 + pick(12)) +
                               "&birth-day=" + std::to_string(1 + pick(28)) +
                               "&birth-time=" + std::to_string(1 + pick(12)) + ":" +
                               std::to_string(10 + pick(50)) +
                               "&current-zone=" + std::to_string(pick(12));
      auto res = http.Post("/api/v1/feed-token", body, "application/x-www-form-urlencoded");
      if (!res || res->status != 200) {
        // Without its addresses the step cannot run, so this ends the tool through the exception
        // and is not counted as an error. The status 0 in the message stands for no answer at all.
        throw std::runtime_error("the server gave no feed address (status " +
                                 std::to_string(res ? res->status : 0) + ")");
      }
      const std::string feed = TJson::parse(res->body).at("feed").get<std::string>();
      paths.push_back(feed.substr(feed.find("/feed/")));
    }
  }

  TCollector collector;
  std::latch ready(clients + 1);
  std::latch go(1);
  TClock::time_point start{};
  std::atomic<long> unchanged{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      TErrors errors;
      std::vector<TErrorSample> samples;
      std::vector<double> latencies;
      std::mt19937_64 rng(options.Seed * 1000003u + static_cast<std::uint64_t>(stepIndex) * 4099u +
                          static_cast<std::uint64_t>(i));
      std::uniform_real_distribution<double> unit(0, 1);
      // The last ETag per subscriber, kept by each client thread for itself. An empty entry means
      // that this thread has had no full answer yet, so its first poll of a subscriber goes out
      // without a tag.
      std::vector<std::string> tags(paths.size());
      httplib::Client http(options.Client.Url);
      http.set_keep_alive(true);
      http.set_tcp_nodelay(options.Client.NoDelay);
      http.set_read_timeout(options.Client.TimeoutSeconds);
      long notModifiedHere = 0;
      // Makes one request and files its outcome. The warm-up passes timed as false: latency and
      // 304s are then left out, but errors count and ETags are remembered, so the timed polls can
      // already be conditional.
      const auto poll = [&](std::size_t k, bool timed) {
        httplib::Headers headers;
        const bool conditional = !tags[k].empty() && unit(rng) < options.FeedConditional;
        if (conditional) headers.emplace("If-None-Match", tags[k]);
        const auto sent = TClock::now();
        auto res = http.Get(paths[k], headers);
        const double ms = Seconds(TClock::now() - sent) * 1000;
        if (timed) latencies.push_back(ms);
        if (!res) {
          NoteError(errors, samples, Transport, httplib::to_string(res.error()), nullptr);
        } else if (res->status == 304 && conditional) {
          // timed is a bool and adds 1 or 0. A 304 is accepted only when a tag was sent; otherwise
          // it falls to the next test and is an error, as its status is not 200.
          notModifiedHere += timed;
        } else if (res->status != 200 || !res->body.starts_with("BEGIN:VCALENDAR\r\n") ||
                   !res->body.ends_with("END:VCALENDAR\r\n") || !res->has_header("ETag")) {
          NoteError(errors, samples, Status,
                    "feed answered " + std::to_string(res->status) + " " + paths[k], nullptr);
        } else {
          tags[k] = res->get_header_value("ETag");
        }
      };
      for (int w = 0; w < options.Warmup; ++w) poll(rng() % paths.size(), false);
      ready.count_down();
      go.wait();
      const auto deadline = start + std::chrono::duration_cast<TClock::duration>(
                                        std::chrono::duration<double>(options.Seconds));
      for (long n = 0; n < options.Calculations && TClock::now() < deadline; ++n) {
        poll(rng() % paths.size(), true);
      }
      // Added once per thread at its end; main reads the sum only after the joins.
      unchanged += notModifiedHere;
      collector.Add(latencies, errors, std::move(samples), 0, 0, 0, 0);
    });
  }
  // The same start as in RunStep: wait for the warm-up, read the server's figures, set start and
  // only then open the gate.
  ready.arrive_and_wait();
  TStepResult r;
  r.Sessions = clients;
  r.Load = LoadAverage();
  r.Before = ReadProc(serverPid);
  const double clientCpu = ClientCpuSeconds();
  start = TClock::now();
  go.count_down();
  for (std::thread& t : threads) t.join();
  r.Elapsed = Seconds(TClock::now() - start);
  r.After = ReadProc(serverPid);
  r.ClientCpu = r.Elapsed > 0 ? (ClientCpuSeconds() - clientCpu) / r.Elapsed : 0;
  r.Latencies = collector.Latencies();
  r.Calculations = static_cast<long>(r.Latencies.Ms.size());
  r.Errors = collector.Errors();
  r.Samples = collector.Samples();
  notModified = unchanged;
  return r;
}

// Figures that were not measured are left out of the line instead of being written as 0 or -1, so
// a reader has to allow for missing keys. A baseRate of 0 means that no step with one session has
// run so far.
TJson StepJson(const TStepResult& r, double baseRate, int workers) {
  TJson j;
  j["mode"] = "load";
  j["sessions"] = r.Sessions;
  j["workers"] = workers;
  j["calculations"] = r.Calculations;
  j["seconds"] = r.Elapsed;
  j["calc_per_s"] = r.Rate();
  if (baseRate > 0) j["speedup"] = r.Rate() / baseRate;
  j["median_ms"] = r.Latencies.Quantile(0.5);
  j["p99_ms"] = r.Latencies.Quantile(0.99);
  j["mean_ms"] = r.Latencies.Mean();
  j["max_ms"] = r.Latencies.Max();
  j["errors"] = r.Errors.Total();
  j["error_kinds"] = r.Errors.ToJson();
  if (r.PictureKb > 0) j["picture_kb_mean"] = r.PictureKb;
  j["pictures"] = r.Pictures;
  if (r.Alerts > 0 || r.AtlasWalks > 0) {
    j["alerts"] = r.Alerts;
    j["atlas_walks"] = r.AtlasWalks;
  }
  if (!r.Rss.empty()) {
    TJson rss = TJson::array();
    // Each reading becomes a two-element array of seconds and kB.
    for (const auto& [t, kb] : r.Rss) rss.push_back({t, kb});
    j["server_rss_kb_over_time"] = rss;
  }
  if (r.After.RssKb >= 0) {
    j["server_rss_kb_before"] = r.Before.RssKb;
    j["server_rss_kb_after"] = r.After.RssKb;
    j["server_hwm_kb"] = r.After.HwmKb;
    j["server_threads"] = r.After.Threads;
    j["server_cores"] = r.ServerCores();
  }
  j["client_cores"] = r.ClientCpu;
  j["loadavg"] = r.Load;
  return j;
}

void PrintSamples(const std::vector<TErrorSample>& samples, std::ostream& out) {
  for (const TErrorSample& s : samples) {
    out << "  " << s.Kind << ": " << s.Detail << '\n';
    if (!s.Form.empty()) out << "    form: " << s.Form << '\n';
  }
}

// The header and the rows use the same column widths in two separate format strings, which have to
// be changed together. Figures that may be missing are turned into text first, so that "-" can
// stand in their column.
void PrintTable(const std::vector<TStepResult>& steps, double baseRate, std::ostream& out) {
  char line[256];
  std::snprintf(line, sizeof line, "%8s %7s %8s %8s %6s %9s %8s %8s %7s %9s %8s %7s\n", "sessions",
                "calcs", "calc/s", "speed-up", "eff.", "median ms", "p99 ms", "max ms", "errors",
                "RSS MB", "srv cores", "cl cores");
  out << line;
  for (const TStepResult& r : steps) {
    // Speed-up and its efficiency need a one-session step to compare with.
    const double speedup = baseRate > 0 ? r.Rate() / baseRate : -1;
    const std::string speedupText = speedup >= 0 ? Fixed(speedup, 2) : "-";
    // Speed-up divided by the sessions: 8 sessions at 6 times the rate of one have an efficiency
    // of 0.75.
    const std::string efficiencyText = speedup >= 0 ? Fixed(speedup / r.Sessions, 2) : "-";
    const std::string rssText = r.After.RssKb >= 0 ? Fixed(r.After.RssKb / 1024.0, 1) : "-";
    const std::string coresText = r.ServerCores() >= 0 ? Fixed(r.ServerCores(), 2) : "-";
    std::snprintf(line, sizeof line,
                  "%8d %7ld %8.1f %8s %6s %9.1f %8.1f %8.1f %7ld %9s %8s %7.2f\n", r.Sessions,
                  r.Calculations, r.Rate(), speedupText.c_str(), efficiencyText.c_str(),
                  r.Latencies.Quantile(0.5), r.Latencies.Quantile(0.99), r.Latencies.Max(),
                  r.Errors.Total(), rssText.c_str(), coresText.c_str(), r.ClientCpu);
    out << line;
  }
}

// ---------------------------------------------------------------------------
// Idle sessions: the memory a live session holds, and whether it comes back
// once the server has discarded the expired sessions.

struct TIdleOptions {
  int Sessions = 1000;
  int Threads = 16;
  int Rounds = 1;
  int Calculations = 1;  // per session; 0 only opens it
  double WaitSeconds = 10;
};

struct TIdleRound {
  // Memory at three moments: before the round, with the sessions open and after the wait. With
  // Hwm, the peak, they show whether the memory of expired sessions is given back or used again.
  long RssStart = -1, RssOpen = -1, RssExpired = -1, Hwm = -1;
  double OpenSeconds = 0, WaitSeconds = 0;
  long Opened = 0;
  TErrors Errors;
  std::vector<TErrorSample> Samples;
  std::string ExpiredCheck;  // what the first session's URL answers after the wait
  std::vector<std::pair<double, long>> RssTrace;  // seconds into the wait, RSS kB
};

TIdleRound RunIdleRound(int round, const TIdleOptions& idle, const TRunOptions& options,
                        pid_t serverPid) {
  TIdleRound r;
  r.RssStart = ReadProc(serverPid).RssKb;
  TCollector collector;
  // Hands out the session numbers. A thread takes the next one when it is done with the last, so
  // slow answers in one thread do not hold up the others, and number 0 goes to exactly one thread.
  std::atomic<int> next{0};
  std::atomic<long> opened{0};
  std::mutex firstMutex;
  std::string firstPath;
  const TToday today = Today();
  const auto start = TClock::now();
  const int threadCount = std::min(idle.Threads, idle.Sessions);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(threadCount));
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      TErrors errors;
      std::vector<TErrorSample> samples;
      TFormGenerator forms(options.Mix,
                           options.Seed * 7919u + static_cast<std::uint64_t>(round) * 131u +
                               static_cast<std::uint64_t>(t),
                           today);
      for (int i = next++; i < idle.Sessions; i = next++) {
        // Lives for one turn of the loop: the connection closes at its end, and the server is left
        // with a session that nobody uses.
        TSession session(options.Client);
        std::string why;
        if (!session.Open(why)) {
          NoteError(errors, samples, Open, why, nullptr);
          continue;
        }
        if (i == 0) {
          std::lock_guard lock(firstMutex);
          firstPath = session.Path();
        }
        ++opened;
        for (int n = 0; n < idle.Calculations; ++n) {
          const TFields form = forms.Next();
          const auto out = session.Calculate(form);
          if (!out.Ok) NoteError(errors, samples, out.Kind, out.Detail, &form);
        }
      }
      collector.Add({}, errors, std::move(samples));
    });
  }
  for (std::thread& t : threads) t.join();
  r.OpenSeconds = Seconds(TClock::now() - start);
  r.Opened = opened;
  // Read right after the last session is done, before the first ones have had more time to expire.
  r.RssOpen = ReadProc(serverPid).RssKb;
  r.Errors = collector.Errors();
  r.Samples = collector.Samples();

  // No requests while the sessions expire; the server's sweeper discards them.
  const auto waitStart = TClock::now();
  // Takes one reading a second. The time is tested before the pause, so the wait can run over by
  // up to about a second; the measured length is what gets reported.
  while (Seconds(TClock::now() - waitStart) < idle.WaitSeconds) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    r.RssTrace.emplace_back(Seconds(TClock::now() - waitStart), ReadProc(serverPid).RssKb);
  }
  r.WaitSeconds = Seconds(TClock::now() - waitStart);
  const TProcFigures after = ReadProc(serverPid);
  r.RssExpired = after.RssKb;
  r.Hwm = after.HwmKb;

  // An expired session's URL leads to a new session (303), a live one to
  // its page (200).
  if (!firstPath.empty()) {
    // Asked only after the memory has been read, because for an expired session this request makes
    // the server begin a new one.
    httplib::Client http(options.Client.Url);
    auto res = http.Get(firstPath);
    r.ExpiredCheck = !res                 ? "no answer: " + httplib::to_string(res.error())
                     : res->status == 303 ? "expired (303 to a new session)"
                     : res->status == 200 ? "still live (200)"
                                          : "HTTP " + std::to_string(res->status);
  }
  return r;
}

TJson IdleJson(const TIdleRound& r, int round, int sessions, int calculations) {
  TJson j;
  j["mode"] = "idle";
  j["round"] = round;
  j["sessions"] = sessions;
  j["calculations_each"] = calculations;
  j["opened"] = r.Opened;
  j["open_seconds"] = r.OpenSeconds;
  j["errors"] = r.Errors.Total();
  j["error_kinds"] = r.Errors.ToJson();
  j["rss_kb_start"] = r.RssStart;
  j["rss_kb_open"] = r.RssOpen;
  // Growth since the start of the round shared among the sessions opened: from 100000 to 150000 kB
  // with 1000 sessions is 50 kB each. Later rounds start from memory the earlier ones have already
  // claimed, so their figure can be much lower.
  j["kb_per_session"] =
      r.Opened > 0 ? static_cast<double>(r.RssOpen - r.RssStart) / static_cast<double>(r.Opened)
                   : 0.0;
  j["wait_seconds"] = r.WaitSeconds;
  j["rss_kb_expired"] = r.RssExpired;
  j["hwm_kb"] = r.Hwm;
  j["expired_check"] = r.ExpiredCheck;
  TJson trace = TJson::array();
  // Times are rounded to a tenth of a second, for example 3.0042 to 3.0.
  for (const auto& [t, kb] : r.RssTrace) trace.push_back({std::round(t * 10) / 10, kb});
  j["rss_trace"] = trace;
  return j;
}

std::vector<int> ParseCounts(const std::string& text) {
  std::vector<int> counts;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    // The whole item must be a number: "4x" leaves end before the terminator, and the empty item
    // in "1,,2" is refused as well. A number too large for long comes back as the largest long and
    // fails the upper limit.
    if (item.empty() || *end != '\0' || n < 1 || n > 100000) {
      // A parse error of the option library, so Main can report it in the same way as a wrong
      // option.
      throw CLI::ValidationError("--sessions", "wants counts like 1,2,4,8, not \"" + text + "\"");
    }
    counts.push_back(static_cast<int>(n));
  }
  if (counts.empty()) throw CLI::ValidationError("--sessions", "wants at least one count");
  return counts;
}

// Idle connections: the server's memory with many connections open, each
// having sent the first byte of a request (so none is closed as idle before
// it is measured), and how long a new visitor then waits for a page.
struct TIdleConnections {
  int Open = 0;
  long RssBeforeKb = -1;
  long RssOpenKb = -1;
  double VisitorMs = -1;  // -1: no page
};

TIdleConnections HoldIdleConnections(const std::string& url, int count, pid_t pid) {
  TIdleConnections r;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // Every connection takes a file descriptor, and the usual soft limit would end the loop early,
  // so it is raised to the hard limit. This concerns the tool; a server it started is already
  // running with limits of its own.
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  const std::size_t colon = url.rfind(':');
  const int port = std::atoi(url.c_str() + colon + 1);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (pid > 0) r.RssBeforeKb = ReadProc(pid).RssKb;
  std::vector<int> sockets;
  // Stops at the first connection that fails and keeps those already open; Main compares r.Open
  // with the number asked for. MSG_NOSIGNAL turns a connection closed by the server into an error,
  // where SIGPIPE would end the tool.
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, "G", 1, MSG_NOSIGNAL) != 1) {
      ::close(fd);
      break;
    }
    sockets.push_back(fd);
  }
  r.Open = static_cast<int>(sockets.size());
  // Gives the server time to accept the connections and read their first byte before its memory is
  // measured.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (pid > 0) r.RssOpenKb = ReadProc(pid).RssKb;
  httplib::Client visitor(url);
  visitor.set_read_timeout(20, 0);
  // The time covers both requests, the redirect and the page, as a visitor would wait for both.
  // The idle connections stay open until this is done and are closed after it.
  const auto start = TClock::now();
  auto opened = visitor.Get("/");
  if (opened && opened->status == 303) {
    auto page = visitor.Get(opened->get_header_value("Location").c_str());
    if (page && page->status == 200) {
      r.VisitorMs = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
    }
  }
  for (int fd : sockets) ::close(fd);
  return r;
}

// Strips a path from the URL: the client wants scheme, host and port.
std::string BaseUrl(std::string url) {
  const std::size_t scheme = url.find("://");
  const std::size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash != std::string::npos) url.erase(slash);
  return url;
}

// Runs one of three things: idle connections, idle sessions or the load steps, with the first one
// asked for winning. It returns 0 when all went well, 1 when the JSON file cannot be written, 2
// after errors and 3 when only the memory grew too much; a wrong command line gives the option
// library's own code.
int Main(int argc, char** argv) {
  CLI::App app{"Load tool for the calendar's web server: sessions pressing \"Calculate for\""};
  std::string url, sessionsText = "1,2,4,8,16,64", mixText = "uniform", jsonPath = "-";
  TServerOptions server;
  TRunOptions run;
  TIdleOptions idle;
  int idleSessions = 0;
  int idleConnections = 0;
  int serverPid = 0;
  // A negative value means that the option was not given; the same goes for maxGrowth, which then
  // sets no limit.
  double idleWait = -1;
  bool table = true;
  bool probe = false;
  double settle = 60;
  double maxGrowth = -1;

  auto* target = app.add_option("--url", url, "Server to load, e.g. http://127.0.0.1:8080");
  app.add_option("--server", server.Binary,
                 "Start this server binary on a free port with its own output folder")
      ->excludes(target)
      ->check(CLI::ExistingFile);
  app.add_option("--workers", server.Workers, "Started server: --workers (0: the machine's cores)")
      ->check(CLI::Range(0, 1024));
  app.add_option("--session-timeout", server.SessionTimeout,
                 "Started server: --session-timeout in seconds (idle mode: 30 unless given; with "
                 "--url: the server's, to know how long to wait)")
      ->check(CLI::Range(0, 86400));
  app.add_option("--max-sessions", server.MaxSessions,
                 "Started server: --max-sessions (idle mode: at least the idle sessions + 64)")
      ->check(CLI::Range(0, 1000000));
  app.add_option("--server-arg", server.Args, "Started server: one more argument (repeatable)");
  app.add_option("--server-env", server.Env,
                 "Started server: an environment setting KEY=VALUE, e.g. MALLOC_ARENA_MAX=2");
  app.add_option("--server-pid", serverPid, "With --url: the server's process, for its memory");
  app.add_option("--idle-connections", idleConnections,
                 "Only open this many connections, each with the first byte of a request, and "
                 "report the server's memory with them open")
      ->check(CLI::Range(0, 1000000));
  app.add_option("--sessions", sessionsText, "Session counts, run in turn")->capture_default_str();
  app.add_option("--calculations", run.Calculations, "Calculations per session and step")
      ->check(CLI::Range(1L, 10000000L))
      ->capture_default_str();
  app.add_option("--seconds", run.Seconds, "Time limit of one step")
      ->check(CLI::Range(0.1, 86400.0))
      ->capture_default_str();
  app.add_option("--warmup", run.Warmup, "Untimed calculations per session before a step")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  app.add_option("--mix", mixText,
                 "uniform: birth data and months anywhere; realistic: most visitors in a few "
                 "zones asking for the current or next month; hostile: uniform visitors typing "
                 "hostile texts into the fields and walking the atlas lists, where an alert is "
                 "an answer, not an error")
      ->check(CLI::IsMember({"uniform", "realistic", "hostile", "feed"}))
      ->capture_default_str();
  app.add_option("--feed-tokens", run.FeedTokens,
                 "Feed mix: subscribers, each with a feed address of its own")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--feed-conditional", run.FeedConditional,
                 "Feed mix: share of polls that send the last answer's ETag (If-None-Match)")
      ->check(CLI::Range(0.0, 1.0))
      ->capture_default_str();
  app.add_option("--settle", settle,
                 "Seconds after which the server's memory should stay flat (hostile soak)")
      ->check(CLI::Range(0.0, 86400.0))
      ->capture_default_str();
  app.add_option("--max-rss-growth", maxGrowth,
                 "Fail (exit 3) when the server's memory grows by more than this many percent "
                 "after --settle seconds");
  app.add_option("--seed", run.Seed, "Seed of the visitors' data")->capture_default_str();
  app.add_flag("--fetch-pictures,!--no-fetch-pictures", run.Client.FetchPictures,
               "Also GET every calendar picture and check it is a GIF (not timed)")
      ->capture_default_str();
  app.add_flag("--tcp-nodelay,!--no-tcp-nodelay", run.Client.NoDelay,
               "Send requests without waiting to fill a packet (TCP_NODELAY), as browsers do")
      ->capture_default_str();
  app.add_option("--timeout", run.Client.TimeoutSeconds, "Seconds to wait for one answer")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  app.add_option("--idle-sessions", idleSessions,
                 "Instead of the load steps: open this many sessions that calculate once, then "
                 "measure memory before, after and once they have expired")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--idle-threads", idle.Threads, "Threads opening the idle sessions")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--idle-calculations", idle.Calculations,
                 "Calculations in each idle session before it is left (0: only opened)")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  app.add_option("--idle-rounds", idle.Rounds, "Idle rounds on the same server")
      ->check(CLI::Range(1, 100))
      ->capture_default_str();
  app.add_option("--idle-wait", idleWait,
                 "Seconds to wait for the sessions to expire (default: timeout + 4)")
      ->check(CLI::Range(0.0, 86400.0));
  app.add_flag("--cpu-probe", probe,
               "First measure how many cores busy threads get now (the machine may be shared)");
  app.add_option("--json", jsonPath, "Where the JSON lines go (- for standard output)")
      ->capture_default_str();
  app.add_flag("--table,!--no-table", table, "Print the readable table at the end")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
    // Neither option can be marked as required, since either one will do, so the missing choice is
    // raised by hand as the library's own error.
    if (url.empty() && server.Binary.empty()) {
      throw CLI::RequiredError("--url or --server");
    }
  } catch (const CLI::ParseError& e) {
    // Prints the message and returns the code that belongs to it. A request for --help arrives
    // here as well and yields 0.
    return app.exit(e);
  }
  run.Mix = mixText == "realistic" ? TMix::Realistic
            : mixText == "hostile" ? TMix::Hostile
            : mixText == "feed"    ? TMix::Feed
                                   : TMix::Uniform;
  std::vector<int> counts;
  try {
    counts = ParseCounts(sessionsText);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  std::ofstream jsonFile;
  // Opened before the server is started, so a wrong path is reported at once and not after a long
  // run.
  if (jsonPath != "-") {
    jsonFile.open(jsonPath);
    if (!jsonFile) {
      std::cerr << "load_tool: cannot write " << jsonPath << '\n';
      return 1;
    }
  }
  std::ostream& jsonOut = jsonPath == "-" ? std::cout : jsonFile;
  // The table goes to standard output unless the JSON lines take it.
  std::ostream& tableOut = jsonPath == "-" ? std::cerr : std::cout;

  // Applies to a server the tool starts, as one reached by --url cannot be configured from here.
  // The short timeout keeps the wait bearable, and the higher limit leaves room for sessions
  // beyond the measured ones, so that none is turned away.
  if (idleSessions > 0 && !server.Binary.empty()) {
    if (server.SessionTimeout == 0) server.SessionTimeout = 30;
    server.MaxSessions = std::max(server.MaxSessions, idleSessions + 64);
  }
  // Declared here so that every later return, and an exception too, destroys it and thereby stops
  // the server and removes its folder.
  std::optional<TServerProcess> process;
  pid_t pid = serverPid;
  if (!server.Binary.empty()) {
    process.emplace(server);
    pid = process->Pid();
    run.Client.Url = process->Url();
  } else {
    run.Client.Url = BaseUrl(url);
  }
  const int cpus = CpusAvailable();
  TJson start;
  start["mode"] = "start";
  start["url"] = run.Client.Url;
  start["cpus"] = cpus;
  start["workers"] = server.Workers;
  start["mix"] = mixText;
  start["loadavg"] = LoadAverage();
  const double effective = probe ? EffectiveCores(cpus) : -1;
  if (probe) start["effective_cores"] = effective;
  if (pid > 0) start["server_rss_kb"] = ReadProc(pid).RssKb;
  // endl flushes, so each line can be read while the run goes on and is not lost if it is broken
  // off.
  jsonOut << start.dump() << std::endl;
  tableOut << "server " << run.Client.Url << (process ? " (started by the tool)" : "") << ", cpus "
           << cpus << ", workers "
           << (server.Workers > 0 ? std::to_string(server.Workers) : std::string("default"))
           << ", mix " << mixText << ", load " << LoadAverage();
  if (probe) tableOut << ", busy threads get " << Fixed(effective, 1) << " cores";
  tableOut << '\n';

  int status = 0;
  if (idleConnections > 0) {
    const TIdleConnections r = HoldIdleConnections(run.Client.Url, idleConnections, pid);
    TJson line;
    line["mode"] = "idle_connections";
    line["asked"] = idleConnections;
    line["open"] = r.Open;
    line["rss_before_kb"] = r.RssBeforeKb;
    line["rss_open_kb"] = r.RssOpenKb;
    line["visitor_ms"] = r.VisitorMs;
    jsonOut << line.dump() << std::endl;
    if (table) {
      tableOut << r.Open << " of " << idleConnections << " connections open: server RSS "
               << Fixed(r.RssBeforeKb / 1024.0, 1) << " MB before, "
               << Fixed(r.RssOpenKb / 1024.0, 1) << " MB with them open; a new visitor's page in "
               << Fixed(r.VisitorMs, 0) << " ms\n";
    }
    return r.Open == idleConnections && r.VisitorMs >= 0 ? 0 : 2;
  }
  if (idleSessions > 0) {
    idle.Sessions = idleSessions;
    // 600 seconds are assumed when the tool knows no timeout, which is the case with --url and no
    // --session-timeout. A started server has 30 unless told otherwise, and the wait is then 34
    // seconds.
    const int timeout = server.SessionTimeout > 0 ? server.SessionTimeout : 600;
    idle.WaitSeconds = idleWait >= 0 ? idleWait : timeout + 4;
    for (int round = 1; round <= idle.Rounds; ++round) {
      const TIdleRound r = RunIdleRound(round, idle, run, pid);
      jsonOut << IdleJson(r, round, idle.Sessions, idle.Calculations).dump() << std::endl;
      if (r.Errors.Total() > 0) status = 2;
      // Some sessions had then been discarded before the memory with the sessions open was read,
      // so the kB per session come out too low. The round is still reported.
      if (r.OpenSeconds >= timeout) {
        tableOut << "warning: opening took " << Fixed(r.OpenSeconds, 1)
                 << " s, longer than the session timeout (" << timeout
                 << " s): the first sessions expired before the last opened\n";
      }
      if (!table) continue;
      auto mb = [](long kb) { return kb >= 0 ? Fixed(kb / 1024.0, 1) + " MB" : std::string("-"); };
      tableOut << "idle round " << round << ": " << r.Opened << " sessions opened in "
               << Fixed(r.OpenSeconds, 1) << " s, " << r.Errors.Total() << " errors\n"
               << "  server RSS at start " << mb(r.RssStart) << ", with the sessions "
               << mb(r.RssOpen) << " ("
               << (r.Opened > 0 ? Fixed(static_cast<double>(r.RssOpen - r.RssStart) /
                                            static_cast<double>(r.Opened),
                                        1)
                                : "-")
               << " kB a session), " << Fixed(r.WaitSeconds, 0) << " s later " << mb(r.RssExpired)
               << ", peak " << mb(r.Hwm)
               << "\n  first session's URL after the wait: " << r.ExpiredCheck << '\n';
      PrintSamples(r.Samples, tableOut);
    }
    return status;
  }

  // Read once for the whole run, as the list is needed only for its length.
  if (run.Mix == TMix::Hostile) run.Regions = RegionCount(run.Client.Url);
  std::vector<TStepResult> steps;
  double baseRate = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (process) process->ClearPictures();
    long notModified = 0;
    TStepResult r = run.Mix == TMix::Feed
                        ? RunFeedStep(counts[i], static_cast<int>(i), run, pid, notModified)
                        : RunStep(counts[i], static_cast<int>(i), run, pid);
    // The first step with one session sets the base for the speed-up. With "4,1,8" the JSON line
    // of the 4 sessions has no speed-up, as it is written before the base is known, while the
    // table at the end shows one for all three.
    if (baseRate == 0 && r.Sessions == 1) baseRate = r.Rate();
    TJson line = StepJson(r, baseRate, server.Workers);
    if (run.Mix == TMix::Feed) {
      // Per core of the server's CPU time: what one core answers.
      const double cores = r.ServerCores();
      line["feeds_per_s"] = r.Rate();
      line["not_modified"] = notModified;
      // ServerCores is -1 without the server's figures and can be 0 in a very short step; both
      // would make the division meaningless.
      if (cores > 0) line["feeds_per_s_per_core"] = r.Rate() / cores;
      tableOut << r.Sessions << " feed clients: " << r.Calculations << " polls (" << notModified
               << " answered 304), " << Fixed(r.Rate(), 1) << " feeds/s"
               << (cores > 0 ? ", " + Fixed(r.Rate() / cores, 1) + " feeds/s per server core"
                             : std::string())
               << '\n';
    }
    // -1 when no reading came late enough: with steps of 20 seconds and a settle time of 60 there
    // is none, so no growth is written and the limit below cannot fail the run. The feed mix takes
    // no readings during a step, so the same holds there.
    const double growth = RssGrowthPercent(r, settle);
    if (growth >= 0) line["rss_growth_after_settle_pct"] = growth;
    jsonOut << line.dump() << std::endl;
    if (r.Errors.Total() > 0) status = 2;
    if (maxGrowth >= 0 && growth > maxGrowth) {
      tableOut << r.Sessions << " sessions: the server's memory grew by " << Fixed(growth, 1)
               << " % after " << Fixed(settle, 0) << " s\n";
      // Errors take precedence: a status of 2 is not overwritten by 3, and an error in a later
      // step replaces a 3.
      if (status == 0) status = 3;
    }
    if (run.Mix == TMix::Hostile) {
      tableOut << r.Sessions << " hostile sessions: " << r.Calculations << " calculations, "
               << r.Pictures << " pictures checked whole, " << r.Alerts << " alerts, "
               << r.AtlasWalks << " atlas walks, " << r.Errors.Total() << " errors, memory "
               << (growth >= 0 ? Fixed(growth, 1) + " % growth after settling" : "not read")
               << '\n';
    }
    if (!r.Samples.empty()) {
      tableOut << r.Sessions << " sessions: " << r.Errors.Total() << " errors, for example\n";
      PrintSamples(r.Samples, tableOut);
    }
    // The last use of r in this turn, so it can be moved along with its latencies; the table needs
    // the results once all steps are done.
    steps.push_back(std::move(r));
  }
  if (table) PrintTable(steps, baseRate, tableOut);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Catches what Main lets through, such as a server that does not start or gives no feed address.
  // Because the exception is caught, the stack is unwound, and a server the tool started is
  // stopped before the message appears.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "load_tool: " << e.what() << '\n';
    return 1;
  }
}
