#pragma once
// For command tests: runs a command line on an app in-process and returns
// what the command printed on standard output.
#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "web/command_line.h"
#include "web/settings.h"

namespace ormi {

// args without the program name, e.g. {"chart", "--ut", "..."}. Parse and
// command errors propagate; standard output is restored in any case.
inline std::string RunCommandOutput(CLI::App& app, const std::vector<std::string>& args) {
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  try {
    ParseCommandLine(app, args);
  } catch (...) {
    std::cout.rdbuf(saved);
    throw;
  }
  std::cout.rdbuf(saved);
  return out.str();
}

// Settings with the classic ephemeris and Delta T, for the tests whose
// values are the classic calculation's.
inline TSettings ClassicSettings() {
  TSettings s;
  s.Ephemeris = TEphemerisMode::Classic;
  s.DeltaT = TDeltaTRule::Classic;
  return s;
}

}  // namespace ormi
