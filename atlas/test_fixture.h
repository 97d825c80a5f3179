#pragma once
// Test support: a temporary atlas folder holding the fixture region index and
// the fixture towns file, scrambled from its plain text atlas/testdata/towns.nd.txt.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "atlas/scramble.h"

namespace ormi::testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes lines scrambled, each ended by CR LF.
inline void WriteScrambled(const std::filesystem::path& path,
                           const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << ScrambleLine(line) << "\r\n";
}

inline std::vector<std::string> FixtureTownLines() {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(ORMI_SOURCE_DIR "/atlas/testdata/towns.nd.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A fresh folder with the fixture's towns.ndx and towns.nd; removed on scope exit.
class TFixtureFolder {
 public:
  explicit TFixtureFolder(const std::string& name)
      : Path_(std::filesystem::temp_directory_path() /
              ("atlasread-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(Path_);
    std::filesystem::create_directories(Path_);
    std::filesystem::copy_file(ORMI_SOURCE_DIR "/atlas/testdata/towns.ndx", Path_ / "towns.ndx");
    WriteScrambled(Path_ / "towns.nd", FixtureTownLines());
  }
  ~TFixtureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path_, ec);
  }
  TFixtureFolder(const TFixtureFolder&) = delete;
  TFixtureFolder& operator=(const TFixtureFolder&) = delete;

  const std::filesystem::path& Path() const { return Path_; }
  std::string Folder() const { return Path_.string(); }

 private:
  std::filesystem::path Path_;
};

}  // namespace ormi::testing
