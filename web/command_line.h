#pragma once
// Parsing the program's command line.
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace ormi {

// Parses args (without the program name) on app and its subcommands, running
// their callbacks. An option that takes a value, written --name= with nothing
// after the '=', gets the empty value: on its own the parser would take the
// next argument as the value. Throws what the parser and the callbacks throw.
void ParseCommandLine(CLI::App& app, std::vector<std::string> args);

}  // namespace ormi
