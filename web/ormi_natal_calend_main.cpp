// ormi_natal_calend: the personal month calendar's server and its commands.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "month/month_samples.h"
#include "month/request.h"
#include "web/command_line.h"
#include "web/commands.h"
#include "web/services.h"
#include "web/settings.h"

int main(int argc, char** argv) {
  CLI::App app{"Personal astrological month calendar: web server and command-line calculations"};
  app.require_subcommand(0, 1);
  // The settings may also follow the command ("serve --port 0").
  app.fallthrough();
  ormi::TSettings settings;
  ormi::AddSettingsOptions(app, settings);
  // The process's services, for every command and the server.
  ormi::TServices services(settings);
  // A command computes this process's one month: with every core.
  services.OneMonthThreads = ormi::OneMonthThreads();
  ormi::AddChartCommand(app, services);
  ormi::AddEventsCommand(app, services);
  ormi::AddRenderCommand(app, services);
  ormi::AddAtlasCommand(app, services);
  ormi::AddServeCommand(app, services);
  try {
    if (argc > 0) app.name(argv[0]);
    ormi::ParseCommandLine(app, std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (app.get_subcommands().empty()) ormi::Serve(services);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const ormi::TUserError& e) {
    std::cerr << "ormi_natal_calend: " << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "ormi_natal_calend: " << e.what() << '\n';
    return 2;
  }
  return 0;
}
