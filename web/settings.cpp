#include "web/settings.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <system_error>

namespace ormi {

namespace fs = std::filesystem;

std::string DefaultDataRoot() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = exe.parent_path() / "data";
    if (fs::is_directory(beside / "atlas", ec)) return beside.string();
  }
  return ORMI_DEFAULT_DATA_ROOT;
}

void AddSettingsOptions(CLI::App& app, TSettings& s) {
  s.DataFolder = (fs::path(DefaultDataRoot()) / "atlas").string();
  s.OutputFolder = (fs::temp_directory_path() / "ormi-natal-calend").string();
  s.OutputUrl = "/pictures/";

  app.set_config("--config", "", "Read settings from this TOML/INI file");
  app.add_option("--data-folder", s.DataFolder, "Folder of the atlas files towns.ndx and towns.nd")
      ->envname("ORMI_DATA_FOLDER")
      ->capture_default_str();
  app.add_option("--output-folder", s.OutputFolder, "Folder where calendar pictures are written")
      ->envname("ORMI_OUTPUT_FOLDER")
      ->capture_default_str();
  app.add_option("--output-url", s.OutputUrl, "URL prefix of the output folder")
      ->envname("ORMI_OUTPUT_URL")
      ->capture_default_str();
  app.add_option("--site-address", s.SiteAddress, "Text at the end of the picture's title")
      ->envname("ORMI_SITE_ADDRESS");
  app.add_option("--branding-text", s.BrandingText, "Text shown in print mode")
      ->envname("ORMI_BRANDING_TEXT");
  app.add_option("--site-link", s.SiteLink, "Link shown in print mode")->envname("ORMI_SITE_LINK");
  app.add_option("--maker-stamp", s.MakerStamp, "Stamp drawn in the picture's corner")
      ->envname("ORMI_MAKER_STAMP")
      ->capture_default_str();
  app.add_option("--port", s.Port, "Port of the web server")
      ->envname("ORMI_PORT")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
}

}  // namespace ormi
