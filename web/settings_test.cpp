#include "web/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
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

}  // namespace
}  // namespace ormi
