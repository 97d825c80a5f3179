#pragma once
// The deployment's settings, read-only for the whole run. One definition of
// each gives its command-line flag, its config-file key and its environment
// variable; precedence is flag, then environment, then config file, then default.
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
  std::string BrandingText;  // shown in print mode
  std::string SiteLink;      // shown in print mode
  std::string MakerStamp = "Ormi Natal Calendar";  // stamp in the picture's corner
  int Port = 8080;
};

// The folder that holds the program's bundled data: "data" beside the
// executable when it exists, otherwise the source tree's data folder.
std::string DefaultDataRoot();

// Fills the defaults and registers the settings' flags, environment
// variables (ORMI_DATA_FOLDER, ...) and the --config file on app.
void AddSettingsOptions(CLI::App& app, TSettings& settings);

}  // namespace ormi
