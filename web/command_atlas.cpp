#include <CLI/CLI.hpp>

#include "web/commands.h"
#include "web/settings.h"

namespace ormi {

void AddAtlasCommand(CLI::App& app, const TSettings&) {
  auto* cmd = app.add_subcommand("atlas", "Not available yet in this build");
  cmd->callback([] { throw CommandError("the atlas command is not available yet"); });
}

}  // namespace ormi
