#pragma once
// The web server of the forms: sessions in the URL (/EXEC/<id>/), the page
// rendered on GET, a submission applied and its handler run on POST, errors
// as browser alerts, a published folder served read-only, and the safety
// headers on every answer. Connections are held by one event loop (Asio)
// and parsed by Beast's HTTP parser, both of which stay inside; the
// handlers run on a fixed pool of worker threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webform/request.h"
#include "platform/webform/sessions.h"

namespace ormi {

// What one connection and its requests may take. Past a limit the request
// is answered with its error page (status in brackets) and the connection
// closed.
struct THttpLimits {
  std::size_t RequestLineBytes = 8 * 1024;  // the request line (414)
  std::size_t HeaderBytes = 16 * 1024;      // the header lines together (431)
  std::size_t HeaderLines = 100;            // (431)
  // From a request's first byte to the end of its head, and from there to
  // the end of its body (408).
  std::chrono::milliseconds HeadTimeout = std::chrono::seconds(10);
  std::chrono::milliseconds BodyTimeout = std::chrono::seconds(10);
  // A kept connection's wait for its next request; then it is closed.
  std::chrono::milliseconds IdleTimeout = std::chrono::seconds(5);
  // An answer not taken by the client within this is dropped with its
  // connection.
  std::chrono::milliseconds WriteTimeout = std::chrono::seconds(10);
  std::size_t RequestsPerConnection = 100;
};

struct TWebServerSettings {
  std::string ListenAddress = "127.0.0.1";
  int Port = 8080;  // 0: any free port
  int Workers = 0;  // requests of different sessions served at once; 0: the machine's cores
  // Connections held open at once, none of them on a thread of its own;
  // more wait in the system's listen queue until one closes.
  std::size_t MaxConnections = 16384;
  std::string ExecCmd = "EXEC";
  TSessionSettings Sessions;
  TRequestLimits Limits;
  THttpLimits Http;
  // New sessions a client address may open a minute (0: no limit); past it
  // the client is answered 429 with the seconds to wait.
  std::size_t NewSessionsPerMinute = 30;
  // The address of a proxy in front (nginx): for a request from it, the
  // client is the last address of its X-Forwarded-For. Empty: none trusted.
  std::string TrustedProxy;

  // A folder published read-only: GET <PublishedUrl><name> answers the file
  // `name` of PublishedFolder when IsPublishedName accepts the name. Served
  // only when the URL is a path ("/pictures/"); a URL on another host is
  // that host's to serve.
  std::string PublishedUrl;
  std::string PublishedFolder;
  std::function<bool(std::string_view)> IsPublishedName;
  std::string PublishedContentType = "application/octet-stream";
  // The published names in the folder together at most (0: no bound): past
  // it the oldest files are removed first. A file being sent is read whole
  // before it is sent, so its removal never cuts an answer short.
  std::uint64_t PublishedMaxBytes = 0;

  // Stateless answers outside the sessions: GET <prefix><rest>?<query> runs
  // the service of the longest matching prefix with the query's fields
  // (decoded and bounded like a form's). A service may throw
  // TServiceError for a 4xx answer with its body; any other error is a 500.
  //
  // A service that sets AnswerRequest instead is given the request's headers
  // as well, and with AcceptsPost also POST requests, whose fields are the
  // form-encoded body's.
  struct TRequest {
    bool Post = false;
    std::string_view Rest;
    const TFormFields& Fields;
    const std::vector<std::pair<std::string, std::string>>& Headers;
    // The value of a header (the name in any case), or null.
    const std::string* Header(std::string_view name) const;
  };
  // A request refused before its service runs: a field whose name or value
  // holds a control byte (400, Field its name with the control bytes
  // shown), or a query or body past the limits (413, no Field). Text is the
  // server's sentence for it.
  struct TRefusal {
    int Status = 400;
    std::string Text;
    std::optional<std::string> Field;
  };
  struct TService {
    std::string Prefix;  // "/api/v1/"
    std::function<TFormResource(std::string_view rest, const TFormFields& query)> Answer;
    std::function<TFormResource(const TRequest& request)> AnswerRequest = nullptr;
    bool AcceptsPost = false;
    // The service's own answer to a refusal, in the form of its other
    // errors. Unset: the server's HTML page.
    std::function<TFormResource(const TRefusal& refusal)> Refused = nullptr;
  };
  std::vector<TService> Services;

  // Called once for every answered request, after its answer is sent: the
  // method, the target as sent (path and query), the status, the bytes of
  // the body and the milliseconds from its arrival. Unset: not called.
  std::function<void(std::string_view method, std::string_view target, int status,
                     std::uint64_t bytes, double milliseconds)>
      RequestDone;

  // Runs each job of the worker pool on its worker (a page, a resource, a
  // service's answer, a new session); it must call job once. Unset: the job
  // runs alone.
  std::function<void(const std::function<void()>& job)> AroundJob;

  // How long Drain waits for the requests under way before Run ends anyway.
  std::chrono::milliseconds DrainTimeout = std::chrono::seconds(20);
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

// The title of the server's page for an address it has not, and the
// answer a service gives for one under its prefix (plain text).
inline constexpr std::string_view NotFoundTitle = "Not found";
TServiceError ServiceNotFound();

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
  // Serves until Stop or the end of a Drain; sessions idle past the timeout
  // are discarded meanwhile.
  void Run();
  // Stops Run from another thread; safe to call more than once.
  void Stop();
  // Ends Run gracefully, from any thread: the listening socket is closed
  // (new connections are refused), idle connections are closed, and the
  // requests under way are answered, each with its connection closed after
  // it. Run returns once they are, or when DrainTimeout has passed.
  void Drain();
  // Whether Run ended by a drain that answered every request under way.
  bool Drained() const;

  TSessionTable& Sessions();
  const TWebServerSettings& Settings() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl_;
};

}  // namespace ormi
