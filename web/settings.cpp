#include "web/settings.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "web/settings_file.h"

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

  app.set_config("--config", "", "Read settings from this TOML/INI file (no sections)");
  // Every line must be a setting: a misspelt key or a stray line would
  // otherwise leave its setting at the default unnoticed.
  app.config_formatter(SettingsFileFormat(app));
  app.allow_config_extras(false);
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
      ->envname("ORMI_BRANDING_TEXT")
      ->capture_default_str();
  app.add_option("--site-link", s.SiteLink, "Link shown in print mode")->envname("ORMI_SITE_LINK");
  app.add_option("--maker-stamp", s.MakerStamp, "Stamp drawn in the picture's corner")
      ->envname("ORMI_MAKER_STAMP")
      ->capture_default_str();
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
  app.add_option("--max-sessions", s.MaxSessions,
                 "Live sessions at most; past it new visitors are asked to come back shortly")
      ->envname("ORMI_MAX_SESSIONS")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  app.add_option("--workers", s.Workers,
                 "Requests of different visitors served at once (0: one per core)")
      ->envname("ORMI_WORKERS")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
  app.add_option("--sample-cache-mb", s.SampleCacheMegabytes,
                 "Megabytes of month samples kept for all visitors (about 1 per month, zone and "
                 "options; 0: none kept)")
      ->envname("ORMI_SAMPLE_CACHE_MB")
      ->check(CLI::Range(0, 1000000))
      ->capture_default_str();
  app.add_option("--malloc-arenas", s.MallocArenas,
                 "Memory arenas the server's allocator keeps at most; fewer bound its memory under "
                 "load (0: the allocator's own choice, up to eight a core)")
      ->envname("ORMI_MALLOC_ARENAS")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
  app.add_option("--instance-name", s.InstanceName,
                 "This instance's name in session ids, for routing behind a balancer "
                 "(letters, digits, - and _; empty for a single instance)")
      ->envname("ORMI_INSTANCE_NAME")
      ->check([](const std::string& v) {
        if (v.empty()) return std::string{};
        if (v.size() > 32) return std::string("at most 32 characters");
        for (char c : v) {
          if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            return std::string("only letters, digits, - and _");
          }
        }
        return std::string{};
      });
}

}  // namespace ormi
