/*
 * Declares every program setting as a command-line option, most with an environment variable as
 * well, and works out the defaults that depend on the machine. AddSettingsOptions is the entry
 * point: it first fills in the computed folders and key path, then lets one helper per subject
 * bind its options to the fields of a TSettings. The fields receive their values only when the app
 * is parsed, so both the app and the settings object must still exist then. EffectiveMaxSessions
 * is meant for afterwards, since it combines several parsed values.
 */
#include "web/settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include "ormi_version.h"
#include "web/settings_file.h"

namespace ormi {

namespace fs = std::filesystem;

namespace {

// The two calculation modes as settings: the option's name, values and help
// (a calculation's own `ephemeris` and `delta-t` parameters take the same
// values and override them for that calculation).
CLI::Option* AddEphemerisOption(CLI::App& app, std::function<void(TEphemerisMode)> set) {
  // The option goes through a callback because its text has to become an enum value. The
  // membership check runs before the callback, so a misspelt value is refused and the plain "else"
  // branch can only mean "precise".
  return app
      .add_option_function<std::string>(
          "--ephemeris",
          [set](const std::string& v) {
            set(v == "classic" ? TEphemerisMode::Classic : TEphemerisMode::Precise);
          },
          "Theory of the bodies: precise (the full planetary and lunar theories) or classic "
          "(the calendar's own truncated series)")
      ->check(CLI::IsMember({"precise", "classic"}))
      ->type_name("precise|classic");
}

CLI::Option* AddDeltaTOption(CLI::App& app, std::function<void(TDeltaTRule)> set) {
  // Works as the ephemeris option does: the check admits two words, so everything but "classic"
  // reaching the callback is "observed".
  return app
      .add_option_function<std::string>(
          "--delta-t",
          [set](const std::string& v) {
            set(v == "classic" ? TDeltaTRule::Classic : TDeltaTRule::Observed);
          },
          "Ephemeris minus universal time: observed (the observed values, forecasts and a "
          "long-term model beyond) or classic (the calendar's own table and parabola)")
      ->check(CLI::IsMember({"observed", "classic"}))
      ->type_name("observed|classic");
}

// Where the program reads and writes, and the texts of its pictures and pages.
void AddPlaceOptions(CLI::App& app, TSettings& s) {
  // capture_default_str copies the field's value into the help text at the moment of this call.
  // Defaults computed at run time, such as this folder, must therefore be in the settings object
  // before the option is added, or the help would show the earlier value.
  app.add_option("--data-folder", s.DataFolder, "Folder of the atlas files towns.ndx and towns.nd")
      ->envname("ORMI_DATA_FOLDER")
      ->capture_default_str();
  app.add_option("--output-folder", s.OutputFolder, "Folder where calendar pictures are written")
      ->envname("ORMI_OUTPUT_FOLDER")
      ->capture_default_str();
  app.add_option("--output-url", s.OutputUrl, "URL prefix of the output folder")
      ->envname("ORMI_OUTPUT_URL")
      ->capture_default_str();
  // No default is captured for this option, so the help shows none; the same goes for the other
  // settings here that are optional texts.
  app.add_option("--site-address", s.SiteAddress, "Text at the end of the picture's title")
      ->envname("ORMI_SITE_ADDRESS");
  app.add_option("--branding-text", s.BrandingText, "Text shown in print mode")
      ->envname("ORMI_BRANDING_TEXT")
      ->capture_default_str();
  app.add_option("--site-link", s.SiteLink, "Link shown in print mode")->envname("ORMI_SITE_LINK");
  app.add_option("--maker-stamp", s.MakerStamp, "Stamp drawn in the picture's corner")
      ->envname("ORMI_MAKER_STAMP")
      ->capture_default_str();
}

// The server's address and its visitors' sessions.
void AddSessionOptions(CLI::App& app, TSettings& s) {
  // Range checks include both ends, and a value outside them ends parsing with an error instead of
  // being clamped.
  app.add_option("--port", s.Port, "Port of the web server")
      ->envname("ORMI_PORT")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--listen-address", s.ListenAddress, "Address the web server listens on")
      ->envname("ORMI_LISTEN_ADDRESS")
      ->capture_default_str();
  app.add_option("--session-timeout", s.SessionTimeoutSeconds,
                 "Seconds a visitor's session may stay idle before it is discarded")
      ->envname("ORMI_SESSION_TIMEOUT")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  // 0 is a request for a derived bound, not for no sessions; EffectiveMaxSessions turns it into a
  // number. A positive value is used as given, whatever the memory budget says.
  app.add_option("--max-sessions", s.MaxSessions,
                 "Live sessions at most; past it new visitors are asked to come back shortly "
                 "(0: as many as --memory-budget-mb holds)")
      ->envname("ORMI_MAX_SESSIONS")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  // The lowest budget accepted may be less than the program and its sample cache are reckoned to
  // take; EffectiveMaxSessions then falls back to its minimum.
  app.add_option("--memory-budget-mb", s.MemoryBudgetMegabytes,
                 "Megabytes the server may use in all (keep it under the service's MemoryMax); "
                 "gives the sessions' bound when --max-sessions is 0")
      ->envname("ORMI_MEMORY_BUDGET_MB")
      ->check(CLI::Range(64, 1000000))
      ->capture_default_str();
  app.add_option("--unused-session-timeout", s.UnusedSessionTimeoutSeconds,
                 "Seconds a session nothing was ever submitted to lives idle")
      ->envname("ORMI_UNUSED_SESSION_TIMEOUT")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  app.add_option("--new-sessions-per-minute", s.NewSessionsPerMinute,
                 "New sessions one client address may open a minute; past it 429 (0: no limit)")
      ->envname("ORMI_NEW_SESSIONS_PER_MINUTE")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  app.add_option("--trusted-proxy", s.TrustedProxy,
                 "Address of the proxy in front (nginx); its X-Forwarded-For names the client")
      ->envname("ORMI_TRUSTED_PROXY");
}

// The web server's limits on one connection and its requests, and its drain.
void AddLimitOptions(CLI::App& app, TSettings& s) {
  app.add_option("--max-connections", s.MaxConnections,
                 "Connections held open at once; more wait in the system's queue")
      ->envname("ORMI_MAX_CONNECTIONS")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  // The upper end, 1 << 20, is 1048576 bytes.
  app.add_option("--max-request-line-bytes", s.MaxRequestLineBytes,
                 "Bytes of a request's first line (method, address, version); past it 414")
      ->envname("ORMI_MAX_REQUEST_LINE_BYTES")
      ->check(CLI::Range(256, 1 << 20))
      ->capture_default_str();
  app.add_option("--max-header-bytes", s.MaxHeaderBytes,
                 "Bytes of a request's header lines together; past it 431")
      ->envname("ORMI_MAX_HEADER_BYTES")
      ->check(CLI::Range(1024, 1 << 20))
      ->capture_default_str();
  app.add_option("--max-header-lines", s.MaxHeaderLines, "Header lines of a request; past it 431")
      ->envname("ORMI_MAX_HEADER_LINES")
      ->check(CLI::Range(8, 10000))
      ->capture_default_str();
  // The upper end, 1 << 24, is 16777216 bytes, sixteen times what the request line or the header
  // lines may be set to.
  app.add_option("--max-body-bytes", s.MaxBodyBytes, "Bytes of a request's body; past it 413")
      ->envname("ORMI_MAX_BODY_BYTES")
      ->check(CLI::Range(1024, 1 << 24))
      ->capture_default_str();
  app.add_option("--head-timeout", s.HeadTimeoutSeconds,
                 "Seconds from a request's first byte to the end of its header lines; then 408")
      ->envname("ORMI_HEAD_TIMEOUT")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  app.add_option("--body-timeout", s.BodyTimeoutSeconds,
                 "Seconds for a request's body after its header lines; then 408")
      ->envname("ORMI_BODY_TIMEOUT")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  app.add_option("--keep-alive-timeout", s.KeepAliveTimeoutSeconds,
                 "Seconds a kept connection waits for its next request")
      ->envname("ORMI_KEEP_ALIVE_TIMEOUT")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  app.add_option("--drain-seconds", s.DrainSeconds,
                 "Seconds the requests under way have after SIGTERM; new connections are refused "
                 "meanwhile, and the server exits when they are answered or the time is up")
      ->envname("ORMI_DRAIN_SECONDS")
      ->check(CLI::Range(0, 3600))
      ->capture_default_str();
  // ServerSettings converts this to bytes in 64 bits; the top of the range would not fit in 32.
  app.add_option("--pictures-max-mb", s.PicturesMaxMegabytes,
                 "Megabytes of pictures in the output folder; past it the oldest are removed "
                 "(0: no bound)")
      ->envname("ORMI_PICTURES_MAX_MB")
      ->check(CLI::Range(0, 100000000))
      ->capture_default_str();
}

// The calculations' threads, memory and modes.
void AddCalculationOptions(CLI::App& app, TSettings& s) {
  app.add_option("--workers", s.Workers,
                 "Requests of different visitors served at once (0: one per core)")
      ->envname("ORMI_WORKERS")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
  // This amount is also subtracted from the memory budget when the session bound is derived, so
  // raising the cache lowers the number of sessions unless --max-sessions is set.
  app.add_option("--sample-cache-mb", s.SampleCacheMegabytes,
                 "Megabytes of month samples kept for all visitors (about 1 per month, zone and "
                 "options; 0: none kept)")
      ->envname("ORMI_SAMPLE_CACHE_MB")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  // The setter writes straight into s when the app is parsed, so s is captured by reference.
  // default_str changes only the text shown in the help: the real default is the field's initial
  // value, and the two have to be kept in step by hand.
  AddEphemerisOption(app, [&s](TEphemerisMode m) { s.Ephemeris = m; })
      ->envname("ORMI_EPHEMERIS")
      ->default_str("precise");
  // As above, "observed" is only the displayed default; without the option the callback does not
  // run and the field keeps its initial value.
  AddDeltaTOption(app, [&s](TDeltaTRule r) { s.DeltaT = r; })
      ->envname("ORMI_DELTA_T")
      ->default_str("observed");
  app.add_option("--malloc-arenas", s.MallocArenas,
                 "Memory arenas the server's allocator keeps at most; fewer bound its memory under "
                 "load (0: the allocator's own choice, up to eight a core)")
      ->envname("ORMI_MALLOC_ARENAS")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
}

// The instance's name and the calendar feed.
void AddFeedOptions(CLI::App& app, TSettings& s) {
  app.add_option("--instance-name", s.InstanceName,
                 "This instance's name in session ids, for routing behind a balancer "
                 "(letters, digits, - and _; empty for a single instance)")
      ->envname("ORMI_INSTANCE_NAME")
      ->check([](const std::string& v) {
        // A check returns an empty string to accept the value and an error text to refuse it. The
        // empty name is accepted first, as it stands for a single instance.
        if (v.empty()) return std::string{};
        if (v.size() > 32) return std::string("at most 32 characters");
        for (char c : v) {
          // The cast matters because isalnum is undefined for negative values, which a plain char
          // can hold for bytes above 127.
          if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return std::string("only letters, digits, - and _");
          }
        }
        return std::string{};
      });
  // The default path shown in the help is the one AddSettingsOptions stored just before, from
  // DefaultFeedKeyFile.
  app.add_option("--feed-key-file", s.FeedKeyFile,
                 "File of the key that seals the calendar feed addresses (made with a new random "
                 "key when missing; instances behind one balancer share it)")
      ->envname("ORMI_FEED_KEY_FILE")
      ->capture_default_str();
  app.add_option("--feed-old-key-file", s.FeedOldKeyFile,
                 "File of the previous feed key: addresses sealed with it still open")
      ->envname("ORMI_FEED_OLD_KEY_FILE");
  app.add_option("--feed-months", s.FeedMonths,
                 "Months after the current one that a calendar feed holds")
      ->envname("ORMI_FEED_MONTHS")
      ->check(CLI::Range(0, 12))
      ->capture_default_str();
  app.add_option("--feed-base-url", s.FeedBaseUrl,
                 "Start of the feed addresses handed out, e.g. https://calendar.example (empty: "
                 "http:// and the address and port served)")
      ->envname("ORMI_FEED_BASE_URL")
      ->check([](const std::string& v) {
        if (v.empty() || v.starts_with("https://") || v.starts_with("http://"))
          return std::string{};
        return std::string("an http:// or https:// address");
      });
  app.add_option(
         "--clock", s.Clock,
         "A fixed \"now\" for tests, as UTC YYYY-MM-DDTHH:MM[:SS]Z (empty: the system clock)")
      ->envname("ORMI_CLOCK");
}

// The access log, metrics and health.
void AddOperationsOptions(CLI::App& app, TSettings& s) {
  // Added as an option and not as a flag, so it takes a value, as in --access-log false.
  app.add_option("--access-log", s.AccessLog,
                 "One line per request on standard output (true or false)")
      ->envname("ORMI_ACCESS_LOG")
      ->capture_default_str();
  app.add_option("--metrics-port", s.MetricsPort,
                 "Serve /metrics only on this port of 127.0.0.1 (0: on the page's address and "
                 "port)")
      ->envname("ORMI_METRICS_PORT")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--worker-stuck-seconds", s.WorkerStuckSeconds,
                 "Seconds a request may keep a worker before /healthz reports it stuck")
      ->envname("ORMI_WORKER_STUCK_SECONDS")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
}

}  // namespace

// Tries the candidate folders in order and returns the first that holds an "atlas" subfolder: the
// installed share folder, "data" beside the program, then the source tree if the build defines
// one. Testing for "atlas" and not just for the folder keeps an unrelated "data" directory from
// being chosen. The error_code overloads make an unreadable or absent path count as not found
// instead of throwing.
std::string DataRootOf(const std::string& executable) {
  std::error_code ec;
  const fs::path folder = fs::path(executable).parent_path();
  // Installed: the share folder of the program's own prefix
  // (/usr/bin/ormi_natal_calend reads /usr/share/ormi-natal-calend).
  const fs::path installed = (folder / ORMI_INSTALLED_DATA_ROOT).lexically_normal();
  // An empty executable means its location is unknown. Without this guard the candidates would be
  // relative paths, looked up in whatever directory the program was started from.
  if (!executable.empty() && fs::is_directory(installed / "atlas", ec)) return installed.string();
  // For a program at /opt/calend/ormi_natal_calend this is /opt/calend/data.
  const fs::path beside = folder / "data";
  if (!executable.empty() && fs::is_directory(beside / "atlas", ec)) return beside.string();
#ifdef ORMI_SOURCE_DATA_ROOT
  // A program run from its build tree reads the source tree's data.
  if (fs::is_directory(fs::path(ORMI_SOURCE_DATA_ROOT) / "atlas", ec)) return ORMI_SOURCE_DATA_ROOT;
#endif
  // Nothing found: the installed place, so a message names where it belongs.
  return executable.empty() ? std::string() : installed.string();
}

std::string DefaultDataRoot() {
  std::error_code ec;
  // On Linux this link leads to the running program's own file, so the result does not depend on
  // argv[0] or the working directory. If it cannot be read, the empty string makes DataRootOf skip
  // the places relative to the program.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return DataRootOf(ec ? std::string() : exe.string());
}

std::string VersionText() {
  return std::string("ormi_natal_calend ") + ORMI_VERSION + " (commit " + ORMI_COMMIT + ")";
}

// Gives the session bound actually applied. An explicit setting wins unchanged, even below 100;
// otherwise the budget left after the program and the sample cache is divided by the reckoned size
// of a session.
int EffectiveMaxSessions(const TSettings& s) {
  if (s.MaxSessions > 0) return s.MaxSessions;
  const long long left =
      static_cast<long long>(s.MemoryBudgetMegabytes) - ProgramMegabytes - s.SampleCacheMegabytes;
  // Megabytes are turned into kilobytes before dividing: with 300 MB left and sessions of, say,
  // 512 KB, the bound would be 300 * 1024 / 512 = 600. When the cache and program use up the
  // budget, the quotient is zero or negative and the minimum of 100 applies.
  return static_cast<int>(std::max<long long>(100, left * 1024 / SessionKilobytes));
}

std::string DefaultFeedKeyFile() {
  fs::path base;
  // Only absolute paths are accepted, which also rules out an empty variable. A relative one would
  // make the key's place depend on the working directory, and a start from elsewhere would look
  // for a different key file.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    // The customary state folder when XDG_STATE_HOME is not usable: HOME=/home/user gives
    // /home/user/.local/state/ormi-natal-calend/feed.key.
    base = fs::path(home) / ".local" / "state";
  } else {
    std::error_code ec;
    // Last resort for an environment without a usable home, as a service may have; the error_code
    // overload returns an empty path on failure instead of throwing.
    base = fs::temp_directory_path(ec);
  }
  return (base / "ormi-natal-calend" / "feed.key").string();
}

// The four assignments come first because the helpers below capture the defaults for the help text
// as they add each option. Doing them after the parse would overwrite what the user gave.
void AddSettingsOptions(CLI::App& app, TSettings& s) {
  s.FeedKeyFile = DefaultFeedKeyFile();
  // If no data root is found and the program's location is unknown, the root is empty and this
  // becomes the relative path "atlas".
  s.DataFolder = (fs::path(DefaultDataRoot()) / "atlas").string();
  s.OutputFolder = (fs::temp_directory_path() / "ormi-natal-calend").string();
  s.OutputUrl = "/pictures/";

  app.set_version_flag("--version", VersionText(), "Print the version and the commit, then exit");
  // The empty default means that no settings file is read unless one is named.
  app.set_config("--config", "", "Read settings from this TOML/INI file (no sections)");
  // Every line must be a setting: a misspelt key or a stray line would
  // otherwise leave its setting at the default unnoticed.
  app.config_formatter(SettingsFileFormat(app));
  app.allow_config_extras(false);
  // The help lists options in the order they are added, so the order of these calls is the order a
  // user reads them in.
  AddPlaceOptions(app, s);
  AddSessionOptions(app, s);
  AddLimitOptions(app, s);
  AddCalculationOptions(app, s);
  AddFeedOptions(app, s);
  AddOperationsOptions(app, s);
}

}  // namespace ormi
