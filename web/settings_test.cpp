#include "web/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "web/command_line.h"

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
  EXPECT_EQ(ReadFile(ORMI_SOURCE_DIR "/deploy/settings.toml").SiteAddress, "calendar.example");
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

TEST_F(SettingsFile, ALineThatIsNoSettingIsAnErrorNamingTheLine) {
  struct Case {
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
  for (const Case& c : cases) {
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

}  // namespace
}  // namespace ormi
