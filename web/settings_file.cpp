/*
 * Checks a settings file's text line by line before CLI11 turns it into option values, so a bad
 * line stops the parse with its number. The app calls from_config, which reads the stream into
 * memory, passes the text to Check and only then hands the same text to the base class. Check
 * takes the permitted keys from the app's own options, so a newly registered configurable option
 * is accepted without a change here.
 */
#include "web/settings_file.h"

#include <CLI/CLI.hpp>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace ormi {

namespace {

// A settings file is a few hundred bytes; anything far larger is no settings
// file (and reading /dev/zero must end).
constexpr std::size_t MaxSettingsFileBytes = 1 << 20;

// For "  port = 9000\r" first is 2 and the last kept character is at 12, so 11 characters remain.
// Dropping '\r' lets CRLF files through the control-character check.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The text in quotes for a message when it is short printable ASCII; else nothing.
std::string Quoted(std::string_view text) {
  if (text.size() > 60) return {};
  for (char c : text) {
    if (c < ' ' || c > '~') return {};
  }
  return " \"" + std::string(text) + "\"";
}

class TSettingsFileFormat : public CLI::ConfigBase {
 public:
  explicit TSettingsFileFormat(const CLI::App& app) : App_(app) {}

  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    // The one byte beyond the limit tells a file of exactly the limit, which passes, from a larger
    // one.
    std::string text(MaxSettingsFileBytes + 1, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (text.size() > MaxSettingsFileBytes) {
      throw CLI::ConfigError(Where() + " is larger than " +
                             std::to_string(MaxSettingsFileBytes >> 20) +
                             " MB: it is no settings file");
    }
    Check(text);
    // The input stream is already consumed, so the base class parses a copy of the text.
    std::istringstream checked(text);
    return CLI::ConfigBase::from_config(checked);
  }

 private:
  std::string Where() const {
    const CLI::Option* config = App_.get_config_ptr();
    const std::string name = config && config->count() > 0 ? config->as<std::string>() : "";
    return "the settings file" + (name.empty() ? std::string() : " " + name);
  }

  bool IsSetting(std::string_view key) const {
    for (const CLI::Option* option : App_.get_options()) {
      // Skipping options that are not configurable is what rejects a key such as "config".
      if (!option->get_configurable()) continue;
      for (const std::string& name : option->get_lnames()) {
        if (name == key) return true;
      }
    }
    return false;
  }

  void Check(const std::string& text) const {
    std::map<std::string, int, std::less<>> seen;  // key: its line
    int number = 0;
    for (std::string_view rest = text; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = Trimmed(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      ++number;
      auto fail = [&](const std::string& what) {
        throw CLI::ConfigError(Where() + ", line " + std::to_string(number) + ": " + what);
      };
      if (line.empty() || line.front() == '#' || line.front() == ';') continue;
      // Comments were skipped above, so their bytes are not checked. The cast keeps UTF-8 bytes,
      // negative where char is signed, from counting as control characters.
      for (char c : line) {
        if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == '\x7f') {
          fail("control characters: this is not a settings file");
        }
      }
      if (line.front() == '[') {
        fail("section" + Quoted(line) + ": the settings file has no sections");
      }
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) fail("not a setting: key = value" + Quoted(line));
      const std::string_view key = Trimmed(line.substr(0, equals));
      if (!IsSetting(key)) {
        fail("no setting is named" + (Quoted(key).empty() ? " so" : Quoted(key)) +
             " (the keys are the flags of --help without their dashes)");
      }
      // emplace leaves an existing entry unchanged, so at->second still holds the line of the
      // first use.
      auto [at, fresh] = seen.emplace(std::string(key), number);
      if (!fresh)
        fail(std::string(key) + " is set twice (first on line " + std::to_string(at->second) + ")");
    }
  }

  const CLI::App& App_;
};

}  // namespace

std::shared_ptr<CLI::Config> SettingsFileFormat(const CLI::App& app) {
  return std::make_shared<TSettingsFileFormat>(app);
}

}  // namespace ormi
