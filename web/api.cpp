/*
 * Answers API calls by looking the path up in a table of endpoints and running the matching
 * command request with its output caught in a string. The query's fields go into a request made
 * for this call alone, then its Check and Run follow in that order. The printed text becomes the
 * body, with the reading's notices worked in where the format has room for them. Errors the user
 * can cause leave as a TServiceError with a JSON body. ApiService wraps all this as the two
 * callbacks the web server takes.
 */
#include "web/api.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "month/request.h"
#include "web/commands.h"
#include "web/services.h"

namespace ormi {

namespace {

using TNewRequest = std::unique_ptr<TCommandRequest> (*)(TServices&);

struct TEndpoint {
  std::string_view Path;  // after the prefix
  TNewRequest New;
  std::string_view ContentType;
};

constexpr std::string_view JsonLines = "application/x-ndjson; charset=utf-8";

// Paths are compared whole, so "atlas/find/" matches no row and gets the 404.
constexpr TEndpoint Endpoints[] = {
    {"events", NewEventsRequest, JsonLines},
    {"chart", NewChartRequest, "application/json"},
    {"atlas/find", NewFindTownsRequest, JsonLines},
};

// The ordered type keeps "error" ahead of "parameter". No parameter gives null, while an empty
// name gives "", so the two stay distinct. With the default error handler dump would throw on a
// byte that is not UTF-8.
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

nlohmann::ordered_json NoticesJson(const std::vector<TNotice>& notices) {
  // Starts as an array so that no notices give [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TNotice& n : notices) {
    list.push_back({{"parameter", std::string(ParameterOf(n.Field).Name)}, {"text", n.Text}});
  }
  return list;
}

}  // namespace

TFormResource AnswerApi(TServices& services, std::string_view path, const TFormFields& query) {
  const TEndpoint* endpoint = nullptr;
  for (const TEndpoint& e : Endpoints) {
    if (e.Path == path) endpoint = &e;
  }
  if (!endpoint) Refuse(404, "no endpoint " + std::string(path), std::nullopt);

  // A request of its own, filled from the query: nothing is shared with
  // another request, and no setting of the deployment can be reached.
  const std::unique_ptr<TCommandRequest> request = endpoint->New(services);
  // Repeats are caught here because a request's Set may simply overwrite: for year=2024&year=2025
  // the second insert fails and the call is refused.
  std::set<std::string> seen;
  std::ostringstream out;
  std::vector<TNotice> notices;
  try {
    for (const auto& [name, value] : query.Items) {
      if (!IsParameterName(name)) {
        Refuse(400, "a parameter's name is made of the letters a-z, digits and '-'", name);
      }
      if (!seen.insert(name).second) Refuse(400, name + " is given more than once", name);
      if (!request->Set(name, value)) Refuse(400, "no parameter " + name + " here", name);
    }
    // Check must follow the last Set, since it judges the fields together and notes which are
    // absent.
    notices = request->Check();
    request->Run(out);
  } catch (const TUserError& e) {
    Refuse(400, e.what(),
           e.Parameter.empty() ? std::nullopt : std::optional<std::string>(e.Parameter));
  }

  TFormResource answer;
  // A file name means the output is a whole file; it goes out as printed, since a notices line in
  // front would break the calendar format.
  const std::string file = request->FileName();
  if (!file.empty()) {
    answer.Body = std::move(out).str();
    answer.ContentType = "text/calendar; charset=utf-8";
    answer.Disposition = "attachment; filename=\"" + file + "\"";
    return answer;
  }
  answer.ContentType = std::string(endpoint->ContentType);
  // The factory pointer also serves as the endpoint's identity. A chart is one JSON object, so
  // notices become a member; the other outputs are lines and get a line in front.
  if (endpoint->New == NewChartRequest) {
    nlohmann::ordered_json chart = nlohmann::ordered_json::parse(out.str());
    chart["notices"] = NoticesJson(notices);
    answer.Body = chart.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } else if (!notices.empty()) {
    const nlohmann::ordered_json line = {{"kind", "notices"}, {"notices", NoticesJson(notices)}};
    answer.Body = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" +
                  std::move(out).str();
  } else {
    answer.Body = std::move(out).str();
  }
  return answer;
}

TWebServerSettings::TService ApiService(TServices& services) {
  TWebServerSettings::TService service;
  service.Prefix = std::string(ApiPrefix);
  // Holds services by reference, and rest is the path after the prefix: "chart" for /api/v1/chart.
  service.Answer = [&services](std::string_view rest, const TFormFields& query) {
    return AnswerApi(services, rest, query);
  };
  // A query the server refuses before it reaches the API (a control byte in
  // a parameter, a query too long) gets the API's own error.
  service.Refused = [](const TWebServerSettings::TRefusal& refusal) {
    return TFormResource{refusal.Status, "application/json", ErrorBody(refusal.Text, refusal.Field),
                         ""};
  };
  return service;
}

}  // namespace ormi
