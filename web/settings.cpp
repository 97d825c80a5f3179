#include "web/settings.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "ormi_version.h"
#include "web/settings_file.h"

namespace ormi {

namespace fs = std::filesystem;

std::string DataRootOf(const std::string& executable) {
  std::error_code ec;
  const fs::path folder = fs::path(executable).parent_path();
  // Installed: the share folder of the program's own prefix
  // (/usr/bin/ormi_natal_calend reads /usr/share/ormi-natal-calend).
  const fs::path installed = (folder / ORMI_INSTALLED_DATA_ROOT).lexically_normal();
  if (!executable.empty() && fs::is_directory(installed / "atlas", ec)) return installed.string();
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
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return DataRootOf(ec ? std::string() : exe.string());
}

std::string VersionText() {
  return std::string("ormi_natal_calend ") + ORMI_VERSION + " (commit " + ORMI_COMMIT + ")";
}

void AddSettingsOptions(CLI::App& app, TSettings& s) {
  s.DataFolder = (fs::path(DefaultDataRoot()) / "atlas").string();
  s.OutputFolder = (fs::temp_directory_path() / "ormi-natal-calend").string();
  s.OutputUrl = "/pictures/";

  app.set_version_flag("--version", VersionText(), "Print the version and the commit, then exit");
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

}  // namespace ormi
