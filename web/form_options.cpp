/*
 * Offers a request's parameters as command line options and runs the request from those given.
 * Parsing only records name and value pairs in order. RunGiven then sets them on the request,
 * prints the notices of its check and runs it, so the values are judged by the request and not by
 * the parser.
 */
#include "web/form_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>

#include "month/form_values.h"
#include "month/request.h"
#include "web/commands.h"

namespace ormi {

namespace {

std::string ItemsText(std::string_view items) {
  std::string text(items);
  return text;
}

}  // namespace

// The callback runs during parsing, so it keeps its own copy of the name but refers to given. The
// option is returned for the caller to add help details.
CLI::Option* AddGivenOption(CLI::App& cmd, const std::string& name, TGivenParameters& given,
                            const std::string& help) {
  return cmd.add_option_function<std::string>(
      "--" + name, [&given, name](const std::string& value) { given.emplace_back(name, value); },
      help);
}

void AddFormOptions(CLI::App& cmd, TGivenParameters& given, const TFormValues& defaults,
                    std::initializer_list<std::string_view> leaveOut) {
  for (const TRequestParameter& p : RequestParameters()) {
    if (std::find(leaveOut.begin(), leaveOut.end(), p.Name) != leaveOut.end()) continue;
    const std::string name(p.Name);
    const std::string help(p.Help);
    // For the help text only: an option not given records nothing, and the request keeps its own
    // default.
    const std::string value = RequestParameterValue(defaults, p);
    switch (p.Kind) {
      case TParameterKind::Text:
        AddGivenOption(cmd, name, given, help)->default_str(value);
        break;
      case TParameterKind::Choice:
        AddGivenOption(cmd, name, given, help)->type_name(ItemsText(p.Items))->default_str(value);
        break;
      case TParameterKind::Month:
        AddGivenOption(cmd, name, given, help)->type_name("1..12")->default_str(value);
        break;
      case TParameterKind::Switch:
        cmd.add_flag_function(
               "--" + name + ",!--no-" + name,
               [&given, name](std::int64_t n) { given.emplace_back(name, n > 0 ? "1" : "0"); },
               help)
            ->default_str(value);
        break;
      // Has no form for turning it off, so its presence records "1".
      case TParameterKind::Flag:
        cmd.add_flag_function(
            "--" + name, [&given, name](std::int64_t) { given.emplace_back(name, "1"); }, help);
        break;
    }
  }
}

void RunGiven(TCommandRequest& request, const TGivenParameters& given, std::ostream& out) {
  for (const auto& [name, value] : given) {
    // A name the request does not know stops the command before anything is checked or run.
    if (!request.Set(name, value)) throw TUserError(name, "not an option of this command");
  }
  PrintNotices(request.Check());
  request.Run(out);
}

}  // namespace ormi

namespace ormi {

// Names the field by its option, as in --birth-year, so the user sees which argument is meant.
void PrintNotices(const std::vector<TNotice>& notices, std::ostream& err) {
  for (const TNotice& n : notices) {
    err << "ormi_natal_calend: notice (--" << ParameterOf(n.Field).Name << "): " << n.Text << '\n';
  }
}

}  // namespace ormi
