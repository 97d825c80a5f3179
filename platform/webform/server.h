#pragma once
// The web server of the forms: sessions in the URL (/EXEC/<id>/), the page
// rendered on GET, a submission applied and its handler run on POST, errors
// as browser alerts, a published folder served read-only, and the safety
// headers on every answer. Built on cpp-httplib, which stays inside.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webform/request.h"
#include "platform/webform/sessions.h"

namespace ormi {

struct TWebServerSettings {
  std::string ListenAddress = "127.0.0.1";
  int Port = 8080;  // 0: any free port
  int Workers = 0;  // requests of different sessions served at once; 0: the machine's cores
  // Connections served at once, each on a thread that mostly waits for its
  // client; more wait for a thread.
  std::size_t MaxConnections = 1024;
  std::string ExecCmd = "EXEC";
  TSessionSettings Sessions;
  TRequestLimits Limits;

  // A folder published read-only: GET <PublishedUrl><name> answers the file
  // `name` of PublishedFolder when IsPublishedName accepts the name. Served
  // only when the URL is a path ("/pictures/"); a URL on another host is
  // that host's to serve.
  std::string PublishedUrl;
  std::string PublishedFolder;
  std::function<bool(std::string_view)> IsPublishedName;
  std::string PublishedContentType = "application/octet-stream";

  // Stateless answers outside the sessions: GET <prefix><rest>?<query> runs
  // the service of the longest matching prefix with the query's fields
  // (decoded and bounded like a form's). A service may throw
  // TServiceError for a 4xx answer with its body; any other error is a 500.
  struct TService {
    std::string Prefix;  // "/api/v1/"
    std::function<TFormResource(std::string_view rest, const TFormFields& query)> Answer;
  };
  std::vector<TService> Services;

  // Called once for every answered request, after its answer is sent: the
  // method, the target as sent (path and query), the status, the bytes of
  // the body and the milliseconds from its arrival. Unset: not called.
  std::function<void(std::string_view method, std::string_view target, int status,
                     std::uint64_t bytes, double milliseconds)>
      RequestDone;
};

// A request a service refuses: the status (4xx) and the answer's body.
struct TServiceError : std::runtime_error {
  TServiceError(int status, std::string contentType, std::string body)
      : std::runtime_error(body),
        Status(status),
        ContentType(std::move(contentType)),
        Body(std::move(body)) {}
  int Status;
  std::string ContentType;
  std::string Body;
};

// The alert of a stale page's submission.
inline constexpr std::string_view ResyncWarning =
    "This page was out of date, so nothing was changed. It now shows the current state; "
    "please make your choice again.";

class TWebServer {
 public:
  TWebServer(TWebServerSettings settings, TFormFactory factory);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Binds the listening socket and returns its port. Throws
  // std::runtime_error saying which address could not be bound.
  int Bind();
  // Serves until Stop; sessions idle past the timeout are discarded meanwhile.
  void Run();
  // Stops Run from another thread; safe to call more than once.
  void Stop();

  TSessionTable& Sessions();
  const TWebServerSettings& Settings() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl_;
};

}  // namespace ormi
