#pragma once
// The JSON API: the `events`, `chart` and `atlas find` requests over HTTP
// GET, stateless. The query's fields fill the command's typed request by
// the names its command-line options have (`birth-year=1962` is
// --birth-year=1962, a switch is given as 1 or 0); what the command prints
// is the answer, with the notices of its reading added (a `notices` member
// of the chart, a first line of the events). Nothing of the deployment's
// settings can be set. A parameter the command has not, a bad value and the
// request's own errors are a 400 with a JSON body
// {"error": "...", "parameter": "<name>" or null}.
#include <string_view>

#include "platform/webform/server.h"

namespace ormi {

class TServices;

inline constexpr std::string_view ApiPrefix = "/api/v1/";

// The answer to GET <ApiPrefix><endpoint>?<query>: "events", "chart" or
// "atlas/find" (whose text is the parameter `name`). Throws TServiceError
// for a 400 (bad parameters) or a 404 (no such endpoint).
TFormResource AnswerApi(TServices& services, std::string_view endpoint, const TFormFields& query);

// The API as a service of the web server; services must outlive the server.
TWebServerSettings::TService ApiService(TServices& services);

}  // namespace ormi
