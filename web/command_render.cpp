#include <CLI/CLI.hpp>

#include "web/commands.h"
#include "web/settings.h"

namespace ormi {

void AddRenderCommand(CLI::App& app, const TSettings&) {
  auto* cmd = app.add_subcommand("render", "Not available yet in this build");
  cmd->callback([] { throw CommandError("the render command is not available yet"); });
}

}  // namespace ormi
