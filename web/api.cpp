#include "web/api.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "astro/supported_moments.h"
#include "calendar/month_listing.h"
#include "web/command_line.h"
#include "web/commands.h"

namespace ormi {

namespace {

using TAddCommand = void (*)(CLI::App&, const TSettings&, std::ostream&);

struct TEndpoint {
  std::string_view Path;        // after the prefix
  std::string_view Command;     // the program's command
  std::string_view Subcommand;  // its subcommand, or empty
  TAddCommand Add;
  std::string_view Positional;  // the parameter of the positional argument, or empty
  std::string_view ContentType;
};

constexpr std::string_view JsonLines = "application/x-ndjson; charset=utf-8";

constexpr TEndpoint Endpoints[] = {
    {"events", "events", "", AddEventsCommand, "", JsonLines},
    {"chart", "chart", "", AddChartCommand, "", "application/json"},
    {"atlas/find", "atlas", "find", AddAtlasCommand, "name", JsonLines},
};

std::string ErrorBody(const std::string& message, const std::optional<std::string>& parameter) {
  const nlohmann::ordered_json body = {
      {"error", message}, {"parameter", parameter ? nlohmann::ordered_json(*parameter) : nullptr}};
  // A parameter's name or value may hold bytes that are not UTF-8.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

[[noreturn]] void Refuse(int status, const std::string& message,
                         const std::optional<std::string>& parameter) {
  throw TServiceError(status, "application/json", ErrorBody(message, parameter));
}

bool IsParameterName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// The option of cmd that a parameter names: one of the long names of its
// options, the help flags aside.
const CLI::Option* OptionNamed(const CLI::App& cmd, const std::string& name) {
  for (const CLI::Option* option : cmd.get_options()) {
    if (option == cmd.get_help_ptr() || option == cmd.get_help_all_ptr()) continue;
    if (option->check_lname(name)) return option;
  }
  return nullptr;
}

// Where `word` stands in text as a whole word of option-name characters.
std::size_t FindWord(std::string_view text, std::string_view word) {
  auto nameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  };
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !nameChar(text[at - 1])) && (end == text.size() || !nameChar(text[end]))) {
      return at;
    }
  }
  return std::string_view::npos;
}

// The parameter an error message of the command is about: the option it
// names first (the positional argument by its name in the help), else the
// birth or the calendar month of a date outside the supported years.
std::optional<std::string> ParameterOfMessage(const CLI::App& cmd, const TEndpoint& endpoint,
                                              std::string_view message) {
  std::optional<std::string> found;
  std::size_t first = std::string_view::npos;
  auto consider = [&](std::string_view word, std::string_view parameter) {
    const std::size_t at = FindWord(message, word);
    if (at < first) {
      first = at;
      found = std::string(parameter);
    }
  };
  for (const CLI::Option* option : cmd.get_options()) {
    if (option == cmd.get_help_ptr() || option == cmd.get_help_all_ptr()) continue;
    for (const std::string& name : option->get_lnames()) consider("--" + name, name);
    if (option->get_lnames().empty() && !endpoint.Positional.empty()) {
      consider(option->get_name(true), endpoint.Positional);
    }
  }
  if (found) return found;
  if (message.starts_with("The birth date") && OptionNamed(cmd, "birth-year")) {
    return "birth-year";
  }
  if (message.starts_with("The calendar month") && OptionNamed(cmd, "year")) return "year";
  return std::nullopt;
}

// The command line of the query: the command, each parameter as its option
// (--name=value, a switch as --name or its --no- form), the positional
// argument last.
std::vector<std::string> CommandLineOf(const CLI::App& cmd, const TEndpoint& endpoint,
                                       const TFormFields& query) {
  std::vector<std::string> args{std::string(endpoint.Command)};
  if (!endpoint.Subcommand.empty()) args.emplace_back(endpoint.Subcommand);
  std::set<std::string> seen;
  std::optional<std::string> positional;
  for (const auto& [name, value] : query.Items) {
    if (!IsParameterName(name)) {
      Refuse(400, "a parameter's name is made of the letters a-z, digits and '-'", name);
    }
    if (!seen.insert(name).second) Refuse(400, name + " is given more than once", name);
    if (name == endpoint.Positional) {
      positional = value;
      continue;
    }
    const CLI::Option* option = OptionNamed(cmd, name);
    if (!option) Refuse(400, "no parameter " + name + " here", name);
    if (option->get_items_expected_max() > 0) {
      args.push_back("--" + name + "=" + value);
      continue;
    }
    // A switch: 1 sets it, 0 gives its opposite form.
    const std::string opposite = name.starts_with("no-") ? name.substr(3) : "no-" + name;
    if (value == "1") {
      args.push_back("--" + name);
    } else if (value == "0" && option->check_lname(opposite)) {
      args.push_back("--" + opposite);
    } else if (value == "0") {
      Refuse(400, name + " is a switch that can only be set (1); leave it out for off", name);
    } else {
      Refuse(400, name + " is a switch: 1 or 0, not \"" + value + "\"", name);
    }
  }
  if (!endpoint.Positional.empty()) {
    const std::string parameter(endpoint.Positional);
    if (!positional) Refuse(400, parameter + " is required", parameter);
    args.emplace_back("--");
    args.push_back(*positional);
  }
  return args;
}

// The file name of a calendar file, from the display name it carries.
std::string IcsFileName(std::string_view ics) {
  constexpr std::string_view key = "X-WR-CALNAME:";
  const std::size_t at = ics.find(key);
  if (at == std::string_view::npos) return CalendarFileName("");
  const std::string_view rest = ics.substr(at + key.size());
  return CalendarFileName(rest.substr(0, rest.find_first_of("\r\n")));
}

}  // namespace

TFormResource AnswerApi(const TSettings& settings, std::string_view path,
                        const TFormFields& query) {
  const TEndpoint* endpoint = nullptr;
  for (const TEndpoint& e : Endpoints) {
    if (e.Path == path) endpoint = &e;
  }
  if (!endpoint) Refuse(404, "no endpoint " + std::string(path), std::nullopt);

  // An app of this request's own with only the command: nothing is shared
  // with another request, and no setting of the deployment can be reached.
  CLI::App app;
  std::ostringstream out;
  endpoint->Add(app, settings, out);
  CLI::App* cmd = app.get_subcommand(std::string(endpoint->Command));
  if (!endpoint->Subcommand.empty()) cmd = cmd->get_subcommand(std::string(endpoint->Subcommand));

  const std::vector<std::string> args = CommandLineOf(*cmd, *endpoint, query);
  try {
    ParseCommandLine(app, args);
  } catch (const CLI::ParseError& e) {
    Refuse(400, e.what(), ParameterOfMessage(*cmd, *endpoint, e.what()));
  } catch (const CommandError& e) {
    Refuse(400, e.what(), ParameterOfMessage(*cmd, *endpoint, e.what()));
  } catch (const TMomentRangeError& e) {
    Refuse(400, e.what(), ParameterOfMessage(*cmd, *endpoint, e.what()));
  }

  TFormResource answer;
  answer.Body = std::move(out).str();
  const std::string* format = query.Find("format");
  if (endpoint->Command == "events" && format && *format == "ics") {
    answer.ContentType = "text/calendar; charset=utf-8";
    answer.Disposition = "attachment; filename=\"" + IcsFileName(answer.Body) + "\"";
  } else {
    answer.ContentType = std::string(endpoint->ContentType);
  }
  return answer;
}

TWebServerSettings::TService ApiService(const TSettings& settings) {
  return {std::string(ApiPrefix), [&settings](std::string_view rest, const TFormFields& query) {
            return AnswerApi(settings, rest, query);
          }};
}

}  // namespace ormi
