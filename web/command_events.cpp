#include <CLI/CLI.hpp>

#include "web/commands.h"
#include "web/settings.h"

namespace ormi {

void AddEventsCommand(CLI::App& app, const TSettings&) {
  auto* cmd = app.add_subcommand("events", "Not available yet in this build");
  cmd->callback([] { throw CommandError("the events command is not available yet"); });
}

}  // namespace ormi
