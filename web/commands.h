#pragma once
// The command-line commands. Each adds its subcommand to the program's app;
// the subcommand's callback runs it and throws CommandError on a user error.
// The commands that print their answer print it on `out`, which must outlive
// the parse (the web API gives each request a stream of its own).
#include <iostream>
#include <stdexcept>
#include <string>

#include "util/moment.h"

namespace CLI {
class App;
}

namespace ormi {

struct TSettings;

// A user error of a command: printed on standard error, exit code 1.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void AddChartCommand(CLI::App& app, const TSettings& settings, std::ostream& out = std::cout);
void AddEventsCommand(CLI::App& app, const TSettings& settings, std::ostream& out = std::cout);
// `events` of a process that computes this one month: `threads` share its
// samples and search (0: the machine's cores, at most 8). The one above
// computes on the caller's thread, as a request of the web API does.
void AddEventsCommand(CLI::App& app, const TSettings& settings, std::ostream& out, int threads);
void AddRenderCommand(CLI::App& app, const TSettings& settings);
void AddAtlasCommand(CLI::App& app, const TSettings& settings, std::ostream& out = std::cout);
void AddServeCommand(CLI::App& app, const TSettings& settings);

// A moment from an ISO 8601 UTC date and time, as `chart --ut` reads it:
// [+-]YYYY-MM-DDTHH:MM[:SS[.f...]]Z (proleptic Gregorian calendar). Throws
// CommandError for anything else.
TMoment ParseUtcMoment(const std::string& text);

// The web server on the settings, until SIGINT or SIGTERM.
void Serve(const TSettings& settings);

}  // namespace ormi
