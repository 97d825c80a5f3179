#pragma once
// The server controller: the web server's settings (sessions in the URL
// under "EXEC", a 10-minute idle timeout by default, errors as alerts, stale
// pages warned), the session data object, and the page every new session
// opens on.
#include <memory>
#include <string_view>

#include "platform/webform/server.h"
#include "web/page.h"

namespace ormi {

class TServices;

// The session's data object; the page keeps everything a visitor has.
struct TUserSession {};

struct TIWServerController {
  static constexpr std::string_view ExecCmd = "EXEC";
  static constexpr std::string_view AppName = "MyIWApp";
  static constexpr std::string_view Description = "My Intraweb Application";
};

// Names of the calendar pictures in the output folder, the only files it
// serves: month_day_dez_ivizuv_<decimal number>.gif.
bool IsPictureName(std::string_view name);

// The web server's settings from the program's settings, with the JSON API
// (web/api.h) under /api/v1/; services must outlive the server.
TWebServerSettings ServerSettings(TServices& services);

// Runs for a new session before its page is made: gives it its data object.
void IWServerControllerBaseNewSession(TWebSession& session);

// The page factory of the server: every new session opens on a TformMain.
TFormFactory PageFactory(const TPageServices& services);

}  // namespace ormi
