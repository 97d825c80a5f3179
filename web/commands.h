#pragma once
// The command-line commands and the typed requests behind them. Each command
// is a request (TCommandRequest) filled parameter by parameter: on the
// command line from its options, in the web API from the query's fields,
// by the same names, so both fronts check and compute alike. A user error
// is a TUserError (printed on standard error, exit code 1; a 400 in the
// API); notices go to standard error (the API's answer lists them).
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "month/request.h"
#include "util/moment.h"

namespace CLI {
class App;
}

namespace ormi {

struct TSettings;
class TServices;

// The commands' user errors are the request's.
using TCommandError = TUserError;

// One calculation of a command, filled by its parameters' names (an option's
// long name; a switch as 1 or 0), then run.
class TCommandRequest {
 public:
  virtual ~TCommandRequest() = default;
  // Takes a parameter; false when the command has none of that name.
  // Throws TUserError for a value it cannot take.
  virtual bool Set(std::string_view name, std::string_view value) = 0;
  // Checks the whole request before anything is computed: throws TUserError,
  // or gives the notices of its reading.
  virtual std::vector<TNotice> Check() = 0;
  // After Check: computes and prints the answer on out.
  virtual void Run(std::ostream& out) = 0;
  // After Check: the answer's file name when it is a file (an iCalendar
  // file's), else empty.
  virtual std::string FileName() const { return {}; }
};

// The requests of `events`, `chart` and `atlas find` (whose text is the
// parameter "name") on the process's services.
std::unique_ptr<TCommandRequest> NewEventsRequest(TServices& services);
std::unique_ptr<TCommandRequest> NewChartRequest(TServices& services);
std::unique_ptr<TCommandRequest> NewFindTownsRequest(TServices& services);

void AddChartCommand(CLI::App& app, TServices& services, std::ostream& out = std::cout);
void AddEventsCommand(CLI::App& app, TServices& services, std::ostream& out = std::cout);
void AddRenderCommand(CLI::App& app, TServices& services);
void AddAtlasCommand(CLI::App& app, TServices& services, std::ostream& out = std::cout);
void AddServeCommand(CLI::App& app, TServices& services);

// The notices on standard error, one a line after the program's name.
void PrintNotices(const std::vector<TNotice>& notices, std::ostream& err = std::cerr);

// A moment from an ISO 8601 UTC date and time, as `chart --ut` reads it:
// [+-]YYYY-MM-DDTHH:MM[:SS[.f...]]Z (proleptic Gregorian calendar). Throws
// TUserError (parameter "ut") for anything else.
TMoment ParseUtcMoment(const std::string& text);

// The web server on the services, until SIGINT or SIGTERM.
void Serve(TServices& services);

}  // namespace ormi
