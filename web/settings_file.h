#pragma once
// The settings file named by --config: TOML, or INI without sections; one
// "key = value" a line, where a key is a setting's flag without its dashes,
// and comment lines that begin with '#' or ';'. The file is checked whole
// before its values are read: a line that is not a setting (no '=', a key
// that names no setting, a section, control bytes, a key given twice) is an
// error naming the file and the line.
#include <memory>

namespace CLI {
class App;
class Config;
}  // namespace CLI

namespace ormi {

// The file format for app.config_formatter: the keys are the configurable
// options of app, which must outlive the format.
std::shared_ptr<CLI::Config> SettingsFileFormat(const CLI::App& app);

}  // namespace ormi
