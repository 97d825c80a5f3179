#pragma once
// The deployment's settings, read-only for the whole run. One definition of
// each gives its command-line flag, its config-file key and its environment
// variable; precedence is flag, then config file, then environment, then
// default. A config-file line that is no setting is an error naming the line
// (web/settings_file.h).
#include <optional>
#include <string>

#include "astro/calc_context.h"

namespace CLI {
class App;
}

namespace ormi {

struct TSettings {
  std::string DataFolder;    // the atlas files (towns.ndx, towns.nd)
  std::string OutputFolder;  // where calendar pictures are written
  std::string OutputUrl;     // URL prefix under which the browser fetches them
  std::string SiteAddress;   // end of the picture's title line
  std::string BrandingText = "Your personal astrological calendar";  // shown in print mode
  std::string SiteLink;                                              // shown in print mode
  std::string MakerStamp = "Ormi Natal Calendar";  // stamp in the picture's corner
  int Port = 8080;
  std::string ListenAddress = "127.0.0.1";  // address the web server listens on
  int SessionTimeoutSeconds = 600;          // idle time after which a session is discarded
  // Live sessions; past it new visitors are asked to wait. 0: as many as
  // MemoryBudgetMegabytes holds (EffectiveMaxSessions).
  int MaxSessions = 0;
  // Megabytes the server may use in all (under the service's MemoryMax):
  // the program, the sample cache, the workers and the sessions.
  int MemoryBudgetMegabytes = 768;
  int UnusedSessionTimeoutSeconds = 60;  // a session never submitted to
  int NewSessionsPerMinute = 30;         // a client address may open; 0: no limit
  std::string TrustedProxy;              // its X-Forwarded-For names the client
  // The web server's limits on one connection and its requests.
  int MaxConnections = 16384;
  int MaxRequestLineBytes = 8 * 1024;
  int MaxHeaderBytes = 16 * 1024;
  int MaxHeaderLines = 100;
  int MaxBodyBytes = 64 * 1024;
  int HeadTimeoutSeconds = 10;
  int BodyTimeoutSeconds = 10;
  int KeepAliveTimeoutSeconds = 5;
  // After SIGTERM, the seconds the requests under way have to be answered
  // before the server exits anyway.
  int DrainSeconds = 20;
  int PicturesMaxMegabytes = 1024;  // the output folder's pictures together; 0: no bound
  int Workers = 0;                  // requests served at once; 0: the machine's cores
  int SampleCacheMegabytes = 64;    // month samples kept for every visitor (1 MB a month)
  std::string InstanceName;         // route tag in session ids behind a balancer
  // The calculation's modes for every front (page, commands, API); a
  // command's own --ephemeris and --delta-t override them for its run.
  TEphemerisMode Ephemeris = TEphemerisMode::Precise;
  TDeltaTRule DeltaT = TDeltaTRule::Observed;
  // The calendar feed (web/feed.h): the key its addresses are sealed with
  // (made at the first start when missing; instances behind one balancer
  // share the file), an older key still read after a rotation, the months
  // after the current one, the start of the addresses handed out (empty:
  // http:// and the address and port served), and a fixed "now" for tests.
  std::string FeedKeyFile;
  std::string FeedOldKeyFile;
  int FeedMonths = 2;
  std::string FeedBaseUrl;
  std::string Clock;      // ISO 8601 UTC moment; empty: the system clock
  bool AccessLog = true;  // one line per request on standard output
  // 0: GET /metrics on the listen address with the page; else only on this
  // loopback port, and not on the page's.
  int MetricsPort = 0;
  // A worker busy for longer than this makes /healthz answer 503.
  int WorkerStuckSeconds = 120;
  // The server's allocator arenas at most (glibc keeps up to eight a core,
  // each holding on to what its threads freed); 0: the allocator's own.
  int MallocArenas = 2;
};

// What a live session holds with a calculation's results kept (its month
// table, charts and events: about 110 KB measured on 2,000 such sessions;
// the atlas lists are shared, so a long town list adds nothing), and what
// the program takes besides its sessions and sample cache: fonts, atlas,
// the workers' allocator arenas and caches (about 250 MB with 15 workers).
inline constexpr int SessionKilobytes = 112;
inline constexpr int ProgramMegabytes = 256;

// MaxSessions, or when 0 the sessions the memory budget holds beside the
// program and the sample cache (at least 100).
int EffectiveMaxSessions(const TSettings& settings);

// Where the feed key is kept when no setting names a file:
// ormi-natal-calend/feed.key in $XDG_STATE_HOME, else in ~/.local/state.
std::string DefaultFeedKeyFile();

// The folder that holds the program's bundled data (atlas/, fonts/) for the
// program at path `executable`: share/ormi-natal-calend of its install
// prefix (../share/ormi-natal-calend from its folder) when that holds an
// atlas, else "data" beside it, else (in a build configured with the source
// data, the default) the source tree's data folder; else the installed
// place.
std::string DataRootOf(const std::string& executable);

// DataRootOf the running program.
std::string DefaultDataRoot();

// "ormi_natal_calend <version> (commit <commit>)", what --version prints.
std::string VersionText();

// Fills the defaults and registers the settings' flags, environment
// variables (ORMI_DATA_FOLDER, ...) and the --config file on app.
void AddSettingsOptions(CLI::App& app, TSettings& settings);

}  // namespace ormi
