#pragma once
// The request's parameters on the command line: one option per parameter of
// the request (month/request.h), named after it, and the run of a command's
// request from the options given. The values are kept as given, so the
// request reads them exactly as the API's query and the page's fields.
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace ormi {

struct TFormValues;
class TCommandRequest;

// The parameters a command line gave, by name, in the order given.
using TGivenParameters = std::vector<std::pair<std::string, std::string>>;

// Adds an option --<name> with a value that is recorded into given.
CLI::Option* AddGivenOption(CLI::App& cmd, const std::string& name, TGivenParameters& given,
                            const std::string& help);

// Adds --birth-year .. --month, the phenomena and aspect switches (each with
// its --no- form), --topocentric and --apparent to cmd, recording into
// given; the help shows the defaults' values. `leaveOut` names parameters
// the command has not. given must outlive the parse.
void AddFormOptions(CLI::App& cmd, TGivenParameters& given, const TFormValues& defaults,
                    std::initializer_list<std::string_view> leaveOut = {"font-size"});

// Sets every given parameter on the request and runs it: the answer on out,
// the notices on standard error.
void RunGiven(TCommandRequest& request, const TGivenParameters& given, std::ostream& out);

}  // namespace ormi
