// ormi_natal_calend: the personal month calendar's server and its commands.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "astro/supported_moments.h"
#include "web/command_line.h"
#include "web/commands.h"
#include "web/settings.h"

int main(int argc, char** argv) {
  CLI::App app{"Personal astrological month calendar: web server and command-line calculations"};
  app.require_subcommand(0, 1);
  // The settings may also follow the command ("serve --port 0").
  app.fallthrough();
  ormi::TSettings settings;
  ormi::AddSettingsOptions(app, settings);
  ormi::AddChartCommand(app, settings);
  ormi::AddEventsCommand(app, settings, std::cout, 0);  // this process's one month: every core
  ormi::AddRenderCommand(app, settings);
  ormi::AddAtlasCommand(app, settings);
  ormi::AddServeCommand(app, settings);
  try {
    if (argc > 0) app.name(argv[0]);
    ormi::ParseCommandLine(app, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (app.get_subcommands().empty()) ormi::Serve(settings);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const ormi::CommandError& e) {
    std::cerr << "ormi_natal_calend: " << e.what() << '\n';
    return 1;
  } catch (const ormi::TMomentRangeError& e) {
    // A date outside the supported years is the user's error too.
    std::cerr << "ormi_natal_calend: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ormi_natal_calend: " << e.what() << '\n';
    return 2;
  }
  return 0;
}
