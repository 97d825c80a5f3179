#include <CLI/CLI.hpp>

#include "web/commands.h"
#include "web/settings.h"

namespace ormi {

void AddChartCommand(CLI::App& app, const TSettings&) {
  auto* cmd = app.add_subcommand("chart", "Not available yet in this build");
  cmd->callback([] { throw CommandError("the chart command is not available yet"); });
}

}  // namespace ormi
