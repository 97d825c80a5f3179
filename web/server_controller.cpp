/*
 * Translates the program's settings into those of the web server, decides by name alone which
 * files of the output folder may be served, and supplies the factory that opens a page for each
 * new session. ServerSettings hands IsPictureName over as a callback, so the name rule is applied
 * by the server, while PageFactory gives a session its data object before building its form.
 */
#include "web/server_controller.h"

#include <cctype>
#include <chrono>

#include "web/api.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

bool IsPictureName(std::string_view name) {
  // Month and day of one or two digits, then the fixed part, then the
  // number and the extension; nothing else, so no path can be named.
  auto digits = [&](std::size_t max) {
    // The captured name is this function's own view, and every successful step cuts its matched
    // part off the front, so the && chain below must run in the order of the name's parts. Digits
    // are taken greedily: 3_14_dez_ivizuv_27.gif passes, but 123_1_dez_ivizuv_27.gif fails because
    // "_" then meets the 3.
    std::size_t n = 0;
    while (n < name.size() && n < max && std::isdigit(static_cast<unsigned char>(name[n]))) ++n;
    if (n == 0) return false;
    name.remove_prefix(n);
    return true;
  };
  auto literal = [&](std::string_view text) {
    if (name.substr(0, text.size()) != text) return false;
    name.remove_prefix(text.size());
    return true;
  };
  return digits(2) && literal("_") && digits(2) && literal("_dez_ivizuv_") && digits(20) &&
         name == ".gif";
}

TWebServerSettings ServerSettings(TServices& services) {
  const TSettings& s = services.Settings();
  TWebServerSettings w;
  w.ListenAddress = s.ListenAddress;
  w.Port = s.Port;
  w.Workers = s.Workers;
  w.ExecCmd = std::string(TIWServerController::ExecCmd);
  w.Sessions.Timeout = std::chrono::seconds(s.SessionTimeoutSeconds);
  // A session setting of 0 is resolved here into a number derived from the memory budget, so the
  // server gets the actual bound.
  w.Sessions.MaxSessions = static_cast<std::size_t>(EffectiveMaxSessions(s));
  w.Sessions.UnusedTimeout = std::chrono::seconds(s.UnusedSessionTimeoutSeconds);
  w.NewSessionsPerMinute = static_cast<std::size_t>(s.NewSessionsPerMinute);
  w.TrustedProxy = s.TrustedProxy;
  w.MaxConnections = static_cast<std::size_t>(s.MaxConnections);
  w.Limits.MaxBodyBytes = static_cast<std::size_t>(s.MaxBodyBytes);
  w.Http.RequestLineBytes = static_cast<std::size_t>(s.MaxRequestLineBytes);
  w.Http.HeaderBytes = static_cast<std::size_t>(s.MaxHeaderBytes);
  w.Http.HeaderLines = static_cast<std::size_t>(s.MaxHeaderLines);
  w.Http.HeadTimeout = std::chrono::seconds(s.HeadTimeoutSeconds);
  w.Http.BodyTimeout = std::chrono::seconds(s.BodyTimeoutSeconds);
  w.Http.IdleTimeout = std::chrono::seconds(s.KeepAliveTimeoutSeconds);
  // Megabytes become bytes; the widening comes before the shift because 5000 MB, for one, is
  // already past 32 bits. 0 stays 0.
  w.PublishedMaxBytes = static_cast<std::uint64_t>(s.PicturesMaxMegabytes) << 20;
  w.Sessions.InstanceName = s.InstanceName;
  w.PublishedUrl = s.OutputUrl;
  w.PublishedFolder = s.OutputFolder;
  w.IsPublishedName = IsPictureName;
  w.PublishedContentType = "image/gif";
  w.Services.push_back(ApiService(services));
  return w;
}

void IWServerControllerBaseNewSession(TWebSession& session) { session.Data = TUserSession{}; }

TFormFactory PageFactory(const TPageServices& services) {
  // The lambda keeps only a reference, so the TPageServices object must outlive the factory and
  // every call of it.
  return [&services](TWebSession& session) -> std::unique_ptr<TWebForm> {
    IWServerControllerBaseNewSession(session);
    return std::make_unique<TformMain>(services);
  };
}

}  // namespace ormi
