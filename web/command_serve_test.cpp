/*
 * Starts the serve command on an atlas whose town file has been cut short, and expects the atlas
 * error to come out of the call naming the file and the line. The output folder is named after the
 * process, so test runs side by side do not share it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "atlas/multi_file.h"
#include "atlas/scramble.h"
#include "atlas/test_fixture.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

TEST(ServeCommand, ADamagedAtlasStopsTheServerBeforeItListens) {
  testing::TFixtureFolder atlas("serve-damaged");
  std::string stored;
  for (const std::string& line : testing::FixtureTownLines()) stored += ScrambleLine(line) + "\r\n";
  // The ten characters are the closing CR LF and the last eight of the town's line, so the line is
  // broken and not merely unterminated.
  stored.resize(stored.size() - 10);  // cut within the last town line
  std::ofstream(atlas.Path() / "towns.nd", std::ios::binary | std::ios::trunc) << stored;

  TSettings settings;
  settings.DataFolder = atlas.Folder();
  settings.OutputFolder =
      (fs::temp_directory_path() / ("serve-out-" + std::to_string(::getpid()))).string();
  settings.Port = 0;
  std::string message = "no error";
  testing::Promptly("serve on a damaged atlas", [&] {
    try {
      TServices services(settings);
      Serve(services);
    } catch (const TAtlasFileError& e) {
      message = e.what();
    }
  });
  EXPECT_NE(message.find((atlas.Path() / "towns.nd").string() + " is damaged"), std::string::npos)
      << message;
  EXPECT_NE(message.find("line 37"), std::string::npos) << message;
  fs::remove_all(settings.OutputFolder);
}

}  // namespace
}  // namespace ormi
