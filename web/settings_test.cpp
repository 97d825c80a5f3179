#include "web/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "month/form_values.h"
#include "month/request.h"
#include "web/command_line.h"
#include "web/server_controller.h"
#include "web/services.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() : Path_(fs::temp_directory_path() / ("settings-" + std::to_string(::getpid()))) {}
  ~SettingsFile() override {
    std::error_code ec;
    fs::remove(Path_, ec);
  }
  // Reads the file's text as --config; the settings it gave.
  TSettings Read(const std::string& text) {
    std::ofstream(Path_, std::ios::binary) << text;
    return ReadFile(Path_.string());
  }
  static TSettings ReadFile(const std::string& path) {
    CLI::App app;
    TSettings settings;
    AddSettingsOptions(app, settings);
    ParseCommandLine(app, {"--config", path});
    return settings;
  }
  fs::path Path_;
};

TEST_F(SettingsFile, KeysCommentsAndQuotes) {
  const TSettings s = Read(
      "# a comment\n; another\n\n  port = 9000\r\ndata-folder = \"/srv/atlas files\"\n"
      "site-link='https://calendar.example/'\n");
  EXPECT_EQ(s.Port, 9000);
  EXPECT_EQ(s.DataFolder, "/srv/atlas files");
  EXPECT_EQ(s.SiteLink, "https://calendar.example/");
  // The deployment's own file reads as it stands.
  const TSettings deployed = ReadFile(ORMI_SOURCE_DIR "/deploy/settings.toml");
  EXPECT_EQ(deployed.SiteAddress, "calendar.example");
  EXPECT_EQ(deployed.FeedBaseUrl, "https://calendar.example");
  EXPECT_EQ(deployed.FeedKeyFile, "/var/lib/ormi-natal-calend/feed/feed.key");
}

TEST_F(SettingsFile, OperatorsSettingsFromFileAndTheirDefaults) {
  const TSettings defaults = Read("");
  EXPECT_TRUE(defaults.AccessLog);
  EXPECT_EQ(defaults.MetricsPort, 0);
  EXPECT_EQ(defaults.WorkerStuckSeconds, 120);
  const TSettings s = Read("access-log = false\nmetrics-port = 9101\nworker-stuck-seconds = 30\n");
  EXPECT_FALSE(s.AccessLog);
  EXPECT_EQ(s.MetricsPort, 9101);
  EXPECT_EQ(s.WorkerStuckSeconds, 30);
  // A value that is no yes or no, or a port or time out of range, stops the
  // server rather than being taken for another.
  for (const char* text :
       {"access-log = maybe\n", "metrics-port = 70000\n", "worker-stuck-seconds = 0\n"}) {
    EXPECT_THROW(Read(text), CLI::ParseError) << text;
  }
}

// The allocator's arenas: capped by default, from the file, the
// environment or the flag (the flag first), and only a count.
TEST_F(SettingsFile, MallocArenasFromFileEnvironmentAndFlag) {
  EXPECT_EQ(Read("port = 9000\n").MallocArenas, 2);
  EXPECT_EQ(Read("malloc-arenas = 0\n").MallocArenas, 0);
  ::setenv("ORMI_MALLOC_ARENAS", "4", 1);
  {
    CLI::App app;
    TSettings s;
    AddSettingsOptions(app, s);
    ParseCommandLine(app, {});
    EXPECT_EQ(s.MallocArenas, 4);
  }
  {
    CLI::App app;
    TSettings s;
    AddSettingsOptions(app, s);
    ParseCommandLine(app, {"--malloc-arenas", "3"});
    EXPECT_EQ(s.MallocArenas, 3);
  }
  ::unsetenv("ORMI_MALLOC_ARENAS");
  for (const char* wrong : {"-1", "many", "2000"}) {
    CLI::App app;
    TSettings s;
    AddSettingsOptions(app, s);
    EXPECT_ANY_THROW(ParseCommandLine(app, {"--malloc-arenas", wrong})) << wrong;
  }
}

TEST_F(SettingsFile, ALineThatIsNoSettingIsAnErrorNamingTheLine) {
  struct TCase {
    std::string text;
    const char* where;  // in the message
  } cases[] = {
      {"port = 9000\nprot = 9001\n", "line 2: no setting is named \"prot\""},
      {"# settings\nport 9000\n", "line 2: not a setting"},
      {"ab\n", "line 1: not a setting"},  // too short for the parser to look at
      {"port = 9000\n[server]\nworkers = 2\n",
       "line 2: section \"[server]\": the settings file has no sections"},
      {"[default]\nport = 9000\n", "line 1: section"},
      {"port = 9000\nport = 9001\n", "line 2: port is set twice (first on line 1)"},
      {"--port = 9000\n", "line 1: no setting is named \"--port\""},
      {"config = other.toml\n", "line 1: no setting is named \"config\""},
      {std::string("port = 9000\n\x93\xff\x01=\x00\xfe\n", 17), "line 2: control characters"},
      {"\xc3\x28\xa0\xa1 = 1\n", "line 1: no setting is named so"},
  };
  for (const TCase& c : cases) {
    try {
      Read(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const CLI::ConfigError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(Path_.string() + ", " + c.where), std::string::npos) << message;
    }
  }
  // A value the setting does not take is the setting's error, which names it.
  EXPECT_THROW(Read("port = many\n"), CLI::ValidationError);
  EXPECT_THROW(Read(std::string(2 << 20, '#')), CLI::ConfigError);
}

// An installed program reads the share folder of its own prefix, one run
// beside a data folder that one, and otherwise this build's source data.
TEST(DataRoot, InstalledPrefixThenBesideThenSourceTree) {
  const fs::path prefix = fs::temp_directory_path() / ("prefix-" + std::to_string(::getpid()));
  fs::create_directories(prefix / "bin");
  const std::string program = (prefix / "bin" / "ormi_natal_calend").string();
  EXPECT_EQ(DataRootOf(program), ORMI_SOURCE_DIR "/data");
  fs::create_directories(prefix / "bin" / "data" / "atlas");
  EXPECT_EQ(DataRootOf(program), (prefix / "bin" / "data").string());
  fs::create_directories(prefix / "share" / "ormi-natal-calend" / "atlas");
  EXPECT_EQ(DataRootOf(program), (prefix / "share" / "ormi-natal-calend").string());
  fs::remove_all(prefix);
}

TEST(Version, NamesTheVersionAndTheCommit) {
  CLI::App app;
  TSettings settings;
  AddSettingsOptions(app, settings);
  try {
    ParseCommandLine(app, {"--version"});
    FAIL() << "--version did not stop the parse";
  } catch (const CLI::CallForVersion&) {
  }
  const std::string text = VersionText();
  ASSERT_GT(text.size(), 19u);
  EXPECT_EQ(text.rfind("ormi_natal_calend ", 0), 0u) << text;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[18]))) << text;
  EXPECT_NE(text.find(" (commit "), std::string::npos) << text;
}

TEST_F(SettingsFile, TheCalculationModesAreSettingsAndEachCommandsOptions) {
  // Defaults: the precise ephemeris and the observed Delta T.
  EXPECT_EQ(Read("port = 9000\n").Ephemeris, TEphemerisMode::Precise);
  EXPECT_EQ(Read("port = 9000\n").DeltaT, TDeltaTRule::Observed);
  const TSettings s = Read("ephemeris = classic\ndelta-t = classic\n");
  EXPECT_EQ(s.Ephemeris, TEphemerisMode::Classic);
  EXPECT_EQ(s.DeltaT, TDeltaTRule::Classic);
  EXPECT_THROW(Read("delta-t = measured\n"), CLI::ValidationError);

  // The environment, then a flag over it.
  ::setenv("ORMI_DELTA_T", "classic", 1);
  {
    CLI::App app;
    TSettings fromEnvironment;
    AddSettingsOptions(app, fromEnvironment);
    ParseCommandLine(app, {});
    EXPECT_EQ(fromEnvironment.DeltaT, TDeltaTRule::Classic);
    CLI::App flagged;
    TSettings fromFlag;
    AddSettingsOptions(flagged, fromFlag);
    ParseCommandLine(flagged, {"--delta-t", "observed"});
    EXPECT_EQ(fromFlag.DeltaT, TDeltaTRule::Observed);
  }
  ::unsetenv("ORMI_DELTA_T");

  // A calculation's own parameter overrides the setting for its run only.
  TFormValues form;
  form.DeltaT = s.DeltaT;
  EXPECT_TRUE(SetRequestParameter(form, "ephemeris", "classic"));
  EXPECT_EQ(form.Ephemeris, TEphemerisMode::Classic);
  EXPECT_EQ(form.DeltaT, TDeltaTRule::Classic);  // the setting's
  EXPECT_THROW(SetRequestParameter(form, "ephemeris", "vsop"), TUserError);
}

TEST(WebServerSettings, LimitsComeFromTheSettingsAndTheBudgetBoundsTheSessions) {
  CLI::App app;
  TSettings s;
  AddSettingsOptions(app, s);
  ParseCommandLine(app, {"--max-header-lines", "50", "--head-timeout", "3", "--trusted-proxy",
                         "127.0.0.1", "--pictures-max-mb", "2", "--new-sessions-per-minute", "7",
                         "--max-body-bytes", "4096", "--memory-budget-mb", "1024"});
  TServices services(s);
  const TWebServerSettings w = ServerSettings(services);
  EXPECT_EQ(w.Http.HeaderLines, 50u);
  EXPECT_EQ(w.Http.HeadTimeout, std::chrono::seconds(3));
  EXPECT_EQ(w.TrustedProxy, "127.0.0.1");
  EXPECT_EQ(w.PublishedMaxBytes, 2u << 20);
  EXPECT_EQ(w.NewSessionsPerMinute, 7u);
  EXPECT_EQ(w.Limits.MaxBodyBytes, 4096u);
  // No --max-sessions: the sessions the budget holds beside the program and
  // the sample cache, fewer with a smaller budget; a number given wins.
  const std::size_t derived = w.Sessions.MaxSessions;
  EXPECT_EQ(derived, static_cast<std::size_t>((1024 - ProgramMegabytes - s.SampleCacheMegabytes) *
                                              1024 / SessionKilobytes));
  s.MemoryBudgetMegabytes = 512;
  EXPECT_LT(ServerSettings(services).Sessions.MaxSessions, derived);
  s.MaxSessions = 10;
  EXPECT_EQ(ServerSettings(services).Sessions.MaxSessions, 10u);
}

}  // namespace
}  // namespace ormi
