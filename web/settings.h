#pragma once
// The deployment's settings, read-only for the whole run. One definition of
// each gives its command-line flag, its config-file key and its environment
// variable; precedence is flag, then config file, then environment, then
// default. A config-file line that is no setting is an error naming the line
// (web/settings_file.h).
#include <string>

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
  // Live sessions; past it new visitors are asked to wait. An idle session
  // after a calculation holds about 140 kB, so 4000 of them fit beside the
  // sample cache and the workers' own memory in a 1 GB service.
  int MaxSessions = 4000;
  int Workers = 0;                // requests served at once; 0: the machine's cores
  int SampleCacheMegabytes = 64;  // month samples kept for every visitor (1 MB a month)
  // The server's allocator arenas at most (glibc keeps up to eight a core,
  // each holding on to what its threads freed); 0: the allocator's own.
  int MallocArenas = 2;
  std::string InstanceName;  // route tag in session ids behind a balancer
};

// The folder that holds the program's bundled data: "data" beside the
// executable when it exists, otherwise the source tree's data folder.
std::string DefaultDataRoot();

// Fills the defaults and registers the settings' flags, environment
// variables (ORMI_DATA_FOLDER, ...) and the --config file on app.
void AddSettingsOptions(CLI::App& app, TSettings& settings);

}  // namespace ormi
