/*
 * Runs the `render` command in-process and compares its JSON answer with the files it leaves on
 * disk. Every run gets a new app and new services, so runs share only the settings passed in and
 * the folders they write to. Each test works under a temporary folder named after the process id,
 * which keeps test processes running side by side apart, and removes it at the end.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "web/command_output_test_util.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

// Runs `render` with the arguments in-process and returns its JSON output.
nlohmann::json RunRender(const TSettings& settings, std::vector<std::string> args) {
  CLI::App app;
  TServices services(settings);
  AddRenderCommand(app, services);
  args.insert(args.begin(), "render");
  // The whole output must be a single JSON value: the parser throws on further text after it, so a
  // stray printed line fails the test.
  return nlohmann::json::parse(RunCommandOutput(app, args));
}

TEST(RenderCommand, WritesTheGifAndPrintsItsSize) {
  const fs::path folder = fs::temp_directory_path() / ("ormi_render_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  TSettings settings;
  settings.OutputFolder = folder.string();

  // A new name in the output folder, as the page makes it.
  nlohmann::json a = RunRender(settings, {"--year", "2006", "--month", "10"});
  const std::string path = a["path"];
  EXPECT_EQ(fs::path(path).parent_path(), folder);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_GE(a["legible_height"].get<int>(), 6);

  // The small font's minimum is reached on a smaller picture than the large one's.
  const std::string small = (folder / "small.gif").string();
  nlohmann::json s = RunRender(
      settings, {"--year", "2006", "--month", "10", "--font-size", "small", "--output", small});
  nlohmann::json l = RunRender(settings, {"--year", "2006", "--month", "10", "--font-size", "large",
                                          "--output", (folder / "large.gif").string()});
  // A path given with --output is printed as given, not replaced by a generated name.
  EXPECT_EQ(s["path"], small);
  EXPECT_GE(s["legible_height"].get<int>(), 5);
  EXPECT_GE(l["legible_height"].get<int>(), 7);
  EXPECT_LE(s["width"].get<int>(), l["width"].get<int>());
  EXPECT_GT(fs::file_size(small), 1000u);

  EXPECT_THROW(RunRender(settings, {"--font-size", "huge"}), TUserError);
  // Only the output folder from the settings is created on demand. The folder of an explicit
  // --output must exist already, so the missing "no" is an error.
  EXPECT_THROW(RunRender(settings, {"--output", (folder / "no" / "x.gif").string()}),
               TCommandError);
  fs::remove_all(folder);
}

TEST(RenderCommand, PathsThatAreNotUtf8ArePrintedWithTheirOddBytesReplaced) {
  const fs::path root =
      fs::temp_directory_path() / ("ormi_render_latin1_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, since the count of files
  // below must start from nothing.
  fs::remove_all(root);
  TSettings settings;
  settings.OutputFolder = (root / "d\xE9p\xF4t").string();  // Latin-1 "dépôt"
  const std::string replaced = "d\uFFFDp\uFFFDt";
  nlohmann::json a = RunRender(settings, {"--year", "2006", "--month", "10"});
  // The expected name goes through the JSON parser as well, so both sides are strings read from
  // JSON text.
  EXPECT_EQ(fs::path(a["path"].get<std::string>()).parent_path().filename(),
            nlohmann::json::parse("\"" + replaced + "\"").get<std::string>());
  // The printed path no longer names the real folder, so the folder is listed by its original
  // bytes: one entry shows that the picture was written there.
  EXPECT_EQ(std::distance(fs::directory_iterator(settings.OutputFolder), fs::directory_iterator()),
            1);

  // The root exists by now because the run above created the output folder inside it; an explicit
  // --output would not create it.
  const std::string file = (root / "caf\xE9.gif").string();
  nlohmann::json b = RunRender(settings, {"--year", "2006", "--month", "10", "--output", file});
  EXPECT_EQ(b["path"], nlohmann::json::parse("\"" + (root / "caf").string() + "\uFFFD.gif\""));
  EXPECT_TRUE(fs::is_regular_file(file));
  fs::remove_all(root);
}

TEST(RenderCommand, CreatesAMissingOutputFolder) {
  const fs::path root =
      fs::temp_directory_path() / ("ormi_render_fresh_" + std::to_string(::getpid()));
  fs::remove_all(root);
  TSettings settings;
  // Two levels are missing here, as the root itself was just removed, so parent folders have to be
  // created too.
  settings.OutputFolder = (root / "pictures" / "calendar").string();
  nlohmann::json a = RunRender(settings, {"--year", "2006", "--month", "10"});
  const std::string path = a["path"];
  EXPECT_EQ(fs::path(path).parent_path(), settings.OutputFolder);
  EXPECT_TRUE(fs::is_regular_file(path));

  // An output folder that cannot be made is the command's error.
  std::ofstream(root / "plain") << "x";
  settings.OutputFolder = (root / "plain" / "pictures").string();
  EXPECT_THROW(RunRender(settings, {}), TCommandError);
  fs::remove_all(root);
}

}  // namespace
}  // namespace ormi
