#include "web/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace ormi {

namespace {

// Whether some option of app or of its subcommands (at any depth) has the
// long name `name` and matches `wanted`.
template <class Wanted>
bool AnyOptionNamed(const CLI::App& app, const std::string& name, Wanted wanted) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->check_lname(name) && wanted(*option)) return true;
  }
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (AnyOptionNamed(*sub, name, wanted)) return true;
  }
  return false;
}

}  // namespace

void ParseCommandLine(CLI::App& app, std::vector<std::string> args) {
  std::vector<std::string> split;
  split.reserve(args.size() + 4);
  bool positionalOnly = false;
  for (std::string& arg : args) {
    // "--name=" of an option with a value becomes "--name" and an empty
    // argument, which the parser keeps as the value. Flags never take the
    // next argument, so their "--name=" stays as written; the option names
    // are looked up in every subcommand, and a name that is a flag anywhere
    // counts as a flag.
    const bool candidate = !positionalOnly && arg.size() > 3 && arg.starts_with("--") &&
                           arg.find('=') == arg.size() - 1;
    if (arg == "--") positionalOnly = true;
    if (candidate) {
      const std::string name = arg.substr(2, arg.size() - 3);
      auto takesValue = [](const CLI::Option& o) { return o.get_items_expected_max() > 0; };
      auto isFlag = [](const CLI::Option& o) { return o.get_items_expected_max() == 0; };
      if (AnyOptionNamed(app, name, takesValue) && !AnyOptionNamed(app, name, isFlag)) {
        split.push_back("--" + name);
        split.emplace_back();
        continue;
      }
    }
    split.push_back(std::move(arg));
  }
  // The parser takes its arguments last first.
  std::reverse(split.begin(), split.end());
  app.parse(split);
}

}  // namespace ormi
