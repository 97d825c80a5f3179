// Where a request goes: the page's script, the published folder, the
// stateless services, and the sessions (a new one, its page, a submission,
// a resource of its form); what runs long runs on a worker.
#include <boost/beast/core/string.hpp>
#include <iostream>
#include <memory>
#include <utility>

#include "platform/webform/html.h"
#include "platform/webform/page_script.h"
#include "platform/webform/published_files.h"
#include "platform/webform/server_impl.h"

namespace ormi {

namespace {

namespace http = boost::beast::http;
using webserver::MessageAnswer;
using webserver::NotAllowed;
using webserver::NotFound;
using webserver::TAnswer;
using webserver::THeaders;
using webserver::TReply;
using webserver::TRequest;

std::string SessionUrl(std::string_view execCmd, std::string_view id) {
  std::string url = "/";
  url += execCmd;
  url += '/';
  url += id;
  url += '/';
  return url;
}

// Runs fn on a worker; its answer, or a 500 page when it throws, goes to reply.
template <class F>
std::function<void()> Guarded(F fn, TReply reply) {
  return [fn = std::move(fn), reply = std::move(reply)]() mutable {
    TAnswer answer;
    try {
      answer = fn();
    } catch (const std::exception& e) {
      std::cerr << "request failed: " << e.what() << '\n';
      answer = webserver::FailedAnswer();
    } catch (...) {
      answer = webserver::FailedAnswer();
    }
    reply(std::move(answer));
  };
}

// A service's answer as the connection sends it.
TAnswer ServiceAnswer(TFormResource answer) {
  TAnswer a;
  a.Status = answer.Status;
  a.ContentType = std::move(answer.ContentType);
  // A 304 repeats the validators only.
  if (answer.Status == 304) {
    a.ContentType.clear();
  } else {
    a.Body = std::move(answer.Body);
  }
  if (!answer.Disposition.empty()) {
    a.Headers.emplace_back("Content-Disposition", std::move(answer.Disposition));
  }
  for (auto& [name, value] : answer.Headers) {
    // The service's own lifetime replaces the default no-store.
    if (boost::beast::iequals(name, "Cache-Control")) {
      a.CacheControl = std::move(value);
    } else {
      a.Headers.emplace_back(std::move(name), std::move(value));
    }
  }
  return a;
}

// The fields of a form's body or a service's query, or the answer that
// refuses them: the service's own when it words its refusals, else the
// server's page.
std::optional<TAnswer> DecodeFields(std::string_view text, const TRequestLimits& limits,
                                    TFormFields& fields,
                                    const TWebServerSettings::TService* service = nullptr) {
  std::string bad;
  TWebServerSettings::TRefusal refusal;
  switch (DecodeFormFields(text, limits, fields, &bad)) {
    case TDecodeStatus::Ok:
      return std::nullopt;
    case TDecodeStatus::TooLarge:
      refusal = {413, "The request is too large.", std::nullopt};
      break;
    case TDecodeStatus::ControlByte:
      refusal = {400, "The field " + bad + " holds a control character.", bad};
      break;
  }
  if (service && service->Refused) return ServiceAnswer(service->Refused(refusal));
  return MessageAnswer(refusal.Status, refusal.Status == 413 ? "Too large" : "Bad request",
                       refusal.Text);
}

TAnswer ResourceAnswer(TWebSession& session, const std::string& rest) {
  TFormResource resource;
  if (!session.Form().Resource(rest, resource)) return NotFound();
  TAnswer a;
  a.Status = resource.Status;
  a.ContentType = std::move(resource.ContentType);
  a.Body = std::move(resource.Body);
  if (!resource.Disposition.empty()) {
    a.Headers.emplace_back("Content-Disposition", std::move(resource.Disposition));
  }
  return a;
}

TAnswer ScriptAnswer(const TRequest& req) {
  TAnswer a;
  a.ContentType = "text/javascript; charset=utf-8";
  a.CacheControl = "public, max-age=3600";
  a.Body = std::string(PageScript);
  webserver::ApplyRange(a, req.Range);
  return a;
}

}  // namespace

TAnswer TWebServer::TImpl::PageAnswer(TWebSession& session, std::string alert) {
  TPageContext context{SessionUrl(Settings.ExecCmd, session.Id()), session.Sequence,
                       std::move(alert), std::string(webserver::ScriptPath)};
  TAnswer a;
  a.Body = RenderFormPage(session.Form(), context);
  return a;
}

TAnswer TWebServer::TImpl::SessionRedirect(std::string_view id) {
  return webserver::RedirectAnswer(303, SessionUrl(Settings.ExecCmd, id));
}

// A new session for a visitor without a live one: its page's URL. A form
// posted to a session that has ended gives its values to the new one.
TAnswer TWebServer::TImpl::OpenSession(const TFormFields* posted) {
  TSessionLease lease;
  std::string wrong;
  try {
    if ((posted ? Table.Reopen(lease, *posted, wrong) : Table.Open(lease)) ==
        TSessionTable::TOpenStatus::Busy) {
      return webserver::BusyAnswer();
    }
  } catch (const std::exception& e) {
    std::cerr << "new session failed: " << e.what() << '\n';
    return webserver::FailedAnswer();
  }
  if (!wrong.empty()) return MessageAnswer(400, "Bad request", wrong);
  return SessionRedirect(lease->Id());
}

// Whether the client may open another session now; otherwise its 429.
std::optional<TAnswer> TWebServer::TImpl::RefuseNewSession(const TRequest& req) {
  int retryAfter = 0;
  if (Limiter.Take(req.Client, retryAfter)) return std::nullopt;
  TAnswer a = MessageAnswer(429, "Too many new visits",
                            "This address has opened many pages in a short time. Please "
                            "continue on a page you have open, or try again shortly.");
  a.Headers.emplace_back("Retry-After", std::to_string(retryAfter));
  return a;
}

// A submission is answered by a redirect to the session's page (so that
// reloading the page never posts the form again); its alert waits in the
// session for that page.
TAnswer TWebServer::TImpl::Submit(TWebSession& session, const TFormFields& fields) {
  const std::string* sequence = fields.Find(SequenceField);
  if (!sequence) return MessageAnswer(400, "Bad request", "The form came without its page number.");
  if (*sequence != std::to_string(session.Sequence)) {
    session.PendingAlert = ResyncWarning;
    return SessionRedirect(session.Id());
  }
  TWebForm& form = session.Form();
  if (std::string wrong = form.CheckFields(fields); !wrong.empty()) {
    return MessageAnswer(400, "Bad request", wrong);
  }
  session.MarkUsed();
  std::string alert;
  try {
    form.ApplyValues(fields);
    form.RunEvent(fields);
  } catch (const std::exception& e) {
    alert = e.what();
  } catch (...) {
    alert = "An unexpected error occurred.";
  }
  ++session.Sequence;
  session.PendingAlert = std::move(alert);
  return SessionRedirect(session.Id());
}

void TWebServer::TImpl::ServeSession(TRequest& req, const TSessionPath& where, TReply reply) {
  const bool post = req.Method == http::verb::post;
  const bool head = req.Method == http::verb::head;
  if (!where.Rest.empty() && post) return reply(NotAllowed("GET, HEAD"));
  auto fields = std::make_shared<TFormFields>();
  if (post) {
    if (auto refused = DecodeFields(req.Body, Settings.Limits, *fields)) {
      return reply(std::move(*refused));
    }
  }
  const std::string& instance = Settings.Sessions.InstanceName;
  const bool ours = where.Instance == instance;
  const std::string id = instance.empty() ? where.Id : instance + "." + where.Id;
  if (!ours || !Table.Has(id)) {
    // Not a live session here: a visitor's new one, within the address's
    // share; a HEAD opens none.
    if (head) return reply(webserver::RedirectAnswer(303, "/"));
    if (auto refused = RefuseNewSession(req)) return reply(std::move(*refused));
    const bool keep = post && where.Rest.empty();
    return Workers.Post(
        Guarded([this, keep, fields] { return OpenSession(keep ? fields.get() : nullptr); },
                std::move(reply)));
  }
  SessionJobs.Run(id, Guarded(
                          [this, id, rest = where.Rest, post, head, fields] {
                            TSessionLease lease = Table.Find(id);
                            // It expired meanwhile: a new one, as for an unknown id.
                            if (!lease)
                              return OpenSession(post && rest.empty() ? fields.get() : nullptr);
                            if (!rest.empty()) return ResourceAnswer(*lease, rest);
                            if (post) return Submit(*lease, *fields);
                            // A HEAD leaves the alert for the page's GET.
                            if (head) return PageAnswer(*lease, lease->PendingAlert);
                            return PageAnswer(*lease, std::exchange(lease->PendingAlert, {}));
                          },
                          std::move(reply)));
}

const TWebServerSettings::TService* TWebServer::TImpl::FindService(std::string_view path) const {
  const TWebServerSettings::TService* best = nullptr;
  for (const auto& service : Settings.Services) {
    if (path.substr(0, service.Prefix.size()) == service.Prefix &&
        (!best || service.Prefix.size() > best->Prefix.size())) {
      best = &service;
    }
  }
  return best;
}

void TWebServer::TImpl::ServeService(const TWebServerSettings::TService& service, TRequest& req,
                                     TReply reply) {
  const bool post = req.Method == http::verb::post;
  if (post && !service.AcceptsPost) return reply(NotAllowed("GET, HEAD"));
  // The query as sent (the body of a POST), decoded by the same bounded
  // reader as a form's body.
  auto fields = std::make_shared<TFormFields>();
  if (auto refused =
          DecodeFields(post ? req.Body : req.Query, Settings.Limits, *fields, &service)) {
    return reply(std::move(*refused));
  }
  auto headers = std::make_shared<THeaders>(std::move(req.Headers));
  std::string rest = req.Path.substr(service.Prefix.size());
  Workers.Post(Guarded(
      [&service, rest = std::move(rest), fields, headers, post] {
        try {
          return ServiceAnswer(service.AnswerRequest
                                   ? service.AnswerRequest({post, rest, *fields, *headers})
                                   : service.Answer(rest, *fields));
        } catch (const TServiceError& e) {
          TAnswer a;
          a.Status = e.Status;
          a.ContentType = e.ContentType;
          a.Body = e.Body;
          return a;
        } catch (const std::exception& e) {
          std::cerr << "service " << service.Prefix << " failed: " << e.what() << '\n';
          return webserver::FailedAnswer();
        }
      },
      std::move(reply)));
}

bool TWebServer::TImpl::IsPublished(std::string_view path) const {
  const std::string& prefix = Settings.PublishedUrl;
  return !prefix.empty() && prefix.front() == '/' && path.substr(0, prefix.size()) == prefix;
}

void TWebServer::TImpl::Dispatch(TRequest& req, TReply reply) {
  const http::verb m = req.Method;
  const bool readOnly = m == http::verb::get || m == http::verb::head;
  if (!readOnly && m != http::verb::post) {
    // A method no address here answers; the Allow names what the address does.
    const bool session = req.Path == "/" || ParseSessionPath(req.Path, Settings.ExecCmd);
    return reply(NotAllowed(session ? "GET, HEAD, POST" : "GET, HEAD"));
  }
  if (req.Path == webserver::ScriptPath) {
    return reply(readOnly ? ScriptAnswer(req) : NotAllowed("GET, HEAD"));
  }
  if (IsPublished(req.Path)) {
    if (!readOnly) return reply(NotAllowed("GET, HEAD"));
    const std::string_view name = std::string_view(req.Path).substr(Settings.PublishedUrl.size());
    return reply(webserver::PublishedAnswer(Settings, name, req.Range));
  }
  if (const auto* service = FindService(req.Path)) {
    return ServeService(*service, req, std::move(reply));
  }
  if (req.Path == "/") {
    if (m == http::verb::head) return reply(TAnswer{});  // no session for a HEAD
    if (auto refused = RefuseNewSession(req)) return reply(std::move(*refused));
    return Workers.Post(Guarded([this] { return OpenSession(); }, std::move(reply)));
  }
  if (auto where = ParseSessionPath(req.Path, Settings.ExecCmd)) {
    // The session's page without its final slash: its relative links
    // would miss the session, so the browser is sent to the page.
    if (where->Rest.empty() && req.Path.back() != '/') {
      std::string to = req.Path + "/";
      if (!req.Query.empty()) to += "?" + req.Query;
      return reply(webserver::RedirectAnswer(m == http::verb::post ? 308 : 301, std::move(to)));
    }
    return ServeSession(req, *where, std::move(reply));
  }
  reply(NotFound());
}

}  // namespace ormi
