#pragma once
// The JSON API: the `events`, `chart` and `atlas find` commands over HTTP
// GET, stateless. Each request runs the command itself on an app of its own
// that holds only that command (none of the deployment's settings can be
// set from a request): the query's fields become the command's options
// (`birth-year=1962` is --birth-year=1962, a switch is given as 1 or 0), and
// what the command prints is the answer. A parameter the command has not, a
// bad value and the command's own errors are a 400 with a JSON body
// {"error": "...", "parameter": "<name>" or null}.
#include <string_view>

#include "platform/webform/server.h"

namespace ormi {

struct TSettings;

inline constexpr std::string_view ApiPrefix = "/api/v1/";

// The answer to GET <ApiPrefix><endpoint>?<query>: "events", "chart" or
// "atlas/find" (whose positional argument is the parameter `name`). Throws
// TServiceError for a 400 (bad parameters) or a 404 (no such endpoint).
TFormResource AnswerApi(const TSettings& settings, std::string_view endpoint,
                        const TFormFields& query);

// The API as a service of the web server; settings must outlive the server.
TWebServerSettings::TService ApiService(const TSettings& settings);

}  // namespace ormi
