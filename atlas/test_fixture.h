#pragma once
// Test support: a temporary atlas folder holding the fixture region index and
// the fixture towns file, scrambled from its plain text atlas/testdata/towns.nd.txt.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// Runs f; ends the test program when it takes more than ten seconds, as a
// read that waits for ever (or a server that starts) would.
template <class F>
void Promptly(const char* what, F f) {
  std::atomic<bool> done = false;
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!done) {
      std::fprintf(stderr, "%s: still running after 10 s\n", what);
      std::_Exit(1);
    }
  });
  f();
  done = true;
  watchdog.join();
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
