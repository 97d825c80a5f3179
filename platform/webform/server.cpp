#include "platform/webform/server.h"

#include <fcntl.h>
#include <httplib.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/webform/html.h"

namespace ormi {

namespace {

// The page's only script: submits the form when a control with a handler
// changes, shows the page's alert, and marks the page busy while a request runs.
constexpr std::string_view PageScript = R"js("use strict";
document.addEventListener("DOMContentLoaded", function () {
  var form = document.querySelector("form[data-webform]");
  if (form) {
    var eventField = form.querySelector("input[name=__event]");
    // One submission at a time: a second click while the first is on its
    // way would come back as a stale page.
    var sending = false;
    var send = function () {
      if (sending) return false;
      sending = true;
      document.body.classList.add("busy");
      return true;
    };
    window.addEventListener("pageshow", function () {
      sending = false;
      document.body.classList.remove("busy");
    });
    form.querySelectorAll("[data-submit]").forEach(function (control) {
      control.addEventListener("change", function () {
        if (!send()) return;
        eventField.value = control.name;
        form.submit();
      });
    });
    // Enter in a field that submits on change submits it as its own event
    // rather than as a click of the form's first button.
    form.querySelectorAll("input[type=text][data-submit]").forEach(function (field) {
      field.addEventListener("keydown", function (e) {
        if (e.key !== "Enter") return;
        e.preventDefault();
        if (!send()) return;
        eventField.value = field.name;
        form.submit();
      });
    });
    form.addEventListener("submit", function (e) {
      if (!send()) {
        e.preventDefault();
        return;
      }
      eventField.value = "";
    });
  }
  var text = document.body.getAttribute("data-alert");
  if (text) window.setTimeout(function () { window.alert(text); }, 0);
});
)js";

constexpr std::string_view ScriptPath = "/js/form.js";

constexpr std::string_view BusyPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Busy</title></head>"
    "<body><h1>The calendar is busy</h1><p>Too many visitors are using it right now. Please try "
    "again shortly.</p></body></html>\n";

constexpr std::string_view FailedPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Error</title></head>"
    "<body><h1>The page could not be opened</h1><p>Please try again later.</p></body></html>\n";

// The threads that run the handlers: a fixed pool of `Workers`, so that
// what a thread keeps between calculations (its allocator arena, its font
// caches) exists that many times however many connections are open. A
// connection's thread hands its request's work over and waits for it.
class TWorkers {
 public:
  explicit TWorkers(int n) {
    for (int i = 0; i < n; ++i) Threads_.emplace_back([this] { Work(); });
  }
  ~TWorkers() {
    {
      std::lock_guard lock(Mutex_);
      Stopping_ = true;
    }
    Changed_.notify_all();
    for (std::thread& t : Threads_) t.join();
  }
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  // Runs fn on a worker and returns when it has run; its exception, if any,
  // comes back here.
  void Run(const std::function<void()>& fn) {
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    {
      std::lock_guard lock(Mutex_);
      Jobs_.push_back(std::move(task));
    }
    Changed_.notify_one();
    done.get();
  }

 private:
  void Work() {
    std::unique_lock lock(Mutex_);
    for (;;) {
      Changed_.wait(lock, [&] { return !Jobs_.empty() || Stopping_; });
      if (Jobs_.empty()) return;
      std::packaged_task<void()> job = std::move(Jobs_.front());
      Jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::deque<std::packaged_task<void()>> Jobs_;
  bool Stopping_ = false;
  std::vector<std::thread> Threads_;
};

// Every connection on a thread of its own, up to a bound: a connection
// spends most of its life waiting for the client (reading a request,
// keep-alive), so a fixed pool the size of the machine would let a few
// idle or slow clients keep every new visitor waiting. Threads are made
// when no idle one is left and end after a while without work; past the
// bound, connections wait for a thread in arrival order. The work itself
// runs on the worker threads (TWorkers).
class TConnectionThreads : public httplib::TaskQueue {
 public:
  explicit TConnectionThreads(std::size_t maxThreads) : Max_(maxThreads) {}
  ~TConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(Mutex_);
    Jobs_.push_back(std::move(fn));
    // When no thread can be made, the job waits for one to finish its work.
    if (Jobs_.size() > Idle_ && Threads_ < Max_) Start();
    lock.unlock();
    Changed_.notify_one();
  }

  void shutdown() override {
    std::unique_lock lock(Mutex_);
    Stopping_ = true;
    Changed_.notify_all();
    Ended_.wait(lock, [&] { return Threads_ == 0; });
  }

 private:
  // Stacks smaller than the default 8 MB keep a thousand threads cheap in
  // address space; the handlers keep their large tables on the heap.
  static constexpr std::size_t StackBytes = 2 << 20;
  static constexpr auto IdleLife = std::chrono::seconds(30);
  static constexpr std::size_t KeepIdle = 4;

  bool Start() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, StackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool ok = pthread_create(&thread, &attr, &TConnectionThreads::Main, this) == 0;
    pthread_attr_destroy(&attr);
    if (ok) ++Threads_;
    return ok;
  }

  static void* Main(void* self) {
    static_cast<TConnectionThreads*>(self)->Work();
    return nullptr;
  }

  void Work() {
    std::unique_lock lock(Mutex_);
    for (;;) {
      ++Idle_;
      const bool woke =
          Changed_.wait_for(lock, IdleLife, [&] { return !Jobs_.empty() || Stopping_; });
      --Idle_;
      if (Jobs_.empty() && (Stopping_ || (!woke && Threads_ > KeepIdle))) break;
      if (Jobs_.empty()) continue;
      std::function<void()> job = std::move(Jobs_.front());
      Jobs_.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
    --Threads_;
    Ended_.notify_all();
  }

  const std::size_t Max_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::condition_variable Ended_;
  std::deque<std::function<void()>> Jobs_;
  std::size_t Threads_ = 0;
  std::size_t Idle_ = 0;
  bool Stopping_ = false;
};

std::string SessionUrl(std::string_view execCmd, std::string_view id) {
  std::string url = "/";
  url += execCmd;
  url += '/';
  url += id;
  url += '/';
  return url;
}

// The file's content when it is a regular file opened without following a
// final symbolic link.
bool ReadPublishedFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (ok && got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

struct TWebServer::TImpl {
  TWebServerSettings Settings;
  TSessionTable Table;
  TWorkers Workers;
  httplib::Server Http;
  std::mutex StopMutex;
  std::condition_variable StopChanged;
  bool Stopping = false;
  int ListenSocket = -1;

  TImpl(TWebServerSettings s, TFormFactory factory)
      : Settings(std::move(s)),
        Table(Settings.Sessions, std::move(factory)),
        Workers(Settings.Workers) {}

  std::string Csp = ContentSecurityPolicy(Settings.PublishedUrl);

  // Only the page's own script runs; pictures come from this server or from
  // the host of a published URL on another host.
  static std::string ContentSecurityPolicy(std::string_view publishedUrl) {
    std::string images = "'self'";
    for (std::string_view scheme : {"http://", "https://"}) {
      if (publishedUrl.substr(0, scheme.size()) != scheme) continue;
      const std::size_t end = publishedUrl.find('/', scheme.size());
      std::string_view origin = publishedUrl.substr(0, end);
      const bool plain = origin.find_first_of(" ;,'\"") == std::string_view::npos;
      if (plain && origin.size() > scheme.size()) {
        images += ' ';
        images += origin;
      }
    }
    std::string csp = "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src ";
    csp += images;
    csp += "; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";
    return csp;
  }

  static void SetSafetyHeaders(httplib::Response& res, const std::string& csp) {
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", csp);
  }

  void SendPage(TWebSession& session, std::string alert, httplib::Response& res) {
    TPageContext context{SessionUrl(Settings.ExecCmd, session.Id()), session.Sequence,
                         std::move(alert), std::string(ScriptPath)};
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(RenderFormPage(session.Form(), context), "text/html; charset=utf-8");
  }

  void SendRedirect(std::string_view id, httplib::Response& res) {
    res.status = 303;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Location", SessionUrl(Settings.ExecCmd, id));
  }

  // A short page of its own for an answer that is not the form.
  void SendMessage(int status, std::string_view title, std::string_view text,
                   httplib::Response& res) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
    AppendEscaped(html, title);
    html += "</title></head><body><h1>";
    AppendEscaped(html, title);
    html += "</h1><p>";
    AppendEscaped(html, text);
    html += "</p></body></html>\n";
    SendStatic(status, html, res);
  }

  void SendStatic(int status, std::string_view html, httplib::Response& res) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(html), "text/html; charset=utf-8");
  }

  // A new session for a visitor without a live one: its page's URL.
  void OpenSession(httplib::Response& res) {
    TSessionLease lease;
    try {
      if (Table.Open(lease) == TSessionTable::TOpenStatus::Busy) {
        res.set_header("Retry-After", "30");
        SendStatic(503, BusyPage, res);
        return;
      }
    } catch (const std::exception& e) {
      std::cerr << "new session failed: " << e.what() << '\n';
      SendStatic(500, FailedPage, res);
      return;
    }
    SendRedirect(lease->Id(), res);
  }

  // A submission is answered by a redirect to the session's page (so that
  // reloading the page never posts the form again); its alert waits in the
  // session for that page.
  void Submit(TWebSession& session, const TFormFields& fields, httplib::Response& res) {
    const std::string* sequence = fields.Find(SequenceField);
    if (!sequence) {
      SendMessage(400, "Bad request", "The form came without its page number.", res);
      return;
    }
    if (*sequence != std::to_string(session.Sequence)) {
      session.PendingAlert = ResyncWarning;
      SendRedirect(session.Id(), res);
      return;
    }
    TWebForm& form = session.Form();
    if (std::string wrong = form.CheckFields(fields); !wrong.empty()) {
      SendMessage(400, "Bad request", wrong, res);
      return;
    }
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
    SendRedirect(session.Id(), res);
  }

  void ServeSession(const httplib::Request& req, const TSessionPath& where, bool post,
                    httplib::Response& res) {
    TFormFields fields;
    if (post && DecodeFormFields(req.body, Settings.Limits, fields) != TDecodeStatus::Ok) {
      SendStatic(413, "<!DOCTYPE html>\n<title>Too large</title><p>The request is too large.</p>\n",
                 res);
      return;
    }
    // The session first (a second request of a session waits here for the
    // first), then a worker, so a waiting request holds no worker.
    TSessionLease lease;
    if (where.Instance == Settings.Sessions.InstanceName) {
      lease = Table.Find(Settings.Sessions.InstanceName.empty() ? where.Id
                                                                : where.Instance + "." + where.Id);
    }
    Workers.Run([&] {
      if (!lease) {
        OpenSession(res);
      } else if (!where.Rest.empty()) {
        ServeResource(*lease, where.Rest, post, res);
      } else if (post) {
        Submit(*lease, fields, res);
      } else {
        SendPage(*lease, std::exchange(lease->PendingAlert, {}), res);
      }
    });
  }

  void ServeResource(TWebSession& session, const std::string& rest, bool post,
                     httplib::Response& res) {
    TFormResource resource;
    if (post || !session.Form().Resource(rest, resource)) {
      SendStatic(404, "<!DOCTYPE html>\n<title>Not found</title><p>Not found.</p>\n", res);
      return;
    }
    res.status = resource.Status;
    res.set_header("Cache-Control", "no-store");
    if (!resource.Disposition.empty()) {
      res.set_header("Content-Disposition", resource.Disposition);
    }
    res.set_content(std::move(resource.Body), resource.ContentType.c_str());
  }

  const TWebServerSettings::TService* FindService(std::string_view path) const {
    const TWebServerSettings::TService* best = nullptr;
    for (const auto& service : Settings.Services) {
      if (path.substr(0, service.Prefix.size()) == service.Prefix &&
          (!best || service.Prefix.size() > best->Prefix.size())) {
        best = &service;
      }
    }
    return best;
  }

  void Serve(const TWebServerSettings::TService& service, const httplib::Request& req, bool post,
             httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    if (post && !service.AcceptsPost) {
      res.set_header("Allow", "GET");
      SendMessage(405, "Method not allowed", "This address answers GET only.", res);
      return;
    }
    // The query as sent (the body of a POST), decoded by the same bounded
    // reader as a form's body.
    const std::size_t mark = req.target.find('?');
    const std::string_view query = post ? std::string_view(req.body)
                                   : mark == std::string::npos
                                       ? std::string_view{}
                                       : std::string_view(req.target).substr(mark + 1);
    TFormFields fields;
    if (DecodeFormFields(query, Settings.Limits, fields) != TDecodeStatus::Ok) {
      SendMessage(413, "Too large", "The request is too large.", res);
      return;
    }
    Workers.Run([&] { Answer(service, req, post, fields, res); });
  }

  void Answer(const TWebServerSettings::TService& service, const httplib::Request& req, bool post,
              const TFormFields& fields, httplib::Response& res) {
    try {
      const std::string_view rest = std::string_view(req.path).substr(service.Prefix.size());
      TFormResource answer;
      if (service.AnswerRequest) {
        std::vector<std::pair<std::string, std::string>> headers(req.headers.begin(),
                                                                 req.headers.end());
        answer = service.AnswerRequest({post, rest, fields, headers});
      } else {
        answer = service.Answer(rest, fields);
      }
      res.status = answer.Status;
      if (!answer.Disposition.empty()) res.set_header("Content-Disposition", answer.Disposition);
      for (const auto& [name, value] : answer.Headers) {
        res.headers.erase(name);
        res.set_header(name, value);
      }
      if (answer.Status != 304) res.set_content(std::move(answer.Body), answer.ContentType.c_str());
    } catch (const TServiceError& e) {
      res.status = e.Status;
      res.set_content(e.Body, e.ContentType.c_str());
    } catch (const std::exception& e) {
      std::cerr << "service " << service.Prefix << " failed: " << e.what() << '\n';
      SendStatic(500, FailedPage, res);
    }
  }

  bool ServePublished(std::string_view path, httplib::Response& res) {
    const std::string& prefix = Settings.PublishedUrl;
    if (prefix.empty() || prefix.front() != '/' || path.substr(0, prefix.size()) != prefix) {
      return false;
    }
    const std::string_view name = path.substr(prefix.size());
    std::string body;
    if (!Settings.IsPublishedName || !Settings.IsPublishedName(name) ||
        name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos ||
        !ReadPublishedFile(Settings.PublishedFolder + "/" + std::string(name), body)) {
      SendStatic(404, "<!DOCTYPE html>\n<title>Not found</title><p>Not found.</p>\n", res);
      return true;
    }
    res.status = 200;
    res.set_header("Cache-Control", "private, max-age=86400");
    res.set_content(std::move(body), Settings.PublishedContentType.c_str());
    return true;
  }

  void Dispatch(const httplib::Request& req, httplib::Response& res, bool post) {
    SetSafetyHeaders(res, Csp);
    const std::string& path = req.path;
    if (!post && path == ScriptPath) {
      res.set_header("Cache-Control", "public, max-age=3600");
      res.set_content(std::string(PageScript), "text/javascript; charset=utf-8");
      return;
    }
    if (!post && ServePublished(path, res)) return;
    if (const auto* service = FindService(path)) {
      Serve(*service, req, post, res);
      return;
    }
    if (path == "/") {
      Workers.Run([&] { OpenSession(res); });
      return;
    }
    if (auto where = ParseSessionPath(path, Settings.ExecCmd)) {
      ServeSession(req, *where, post, res);
      return;
    }
    SendStatic(404, "<!DOCTYPE html>\n<title>Not found</title><p>Not found.</p>\n", res);
  }
};

const std::string* TWebServerSettings::TRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return &value;
    }
  }
  return nullptr;
}

TWebServer::TWebServer(TWebServerSettings settings, TFormFactory factory) {
  if (settings.Workers <= 0) {
    settings.Workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  Impl_ = std::make_unique<TImpl>(std::move(settings), std::move(factory));
  TImpl& impl = *Impl_;
  const std::size_t connections = impl.Settings.MaxConnections;
  impl.Http.new_task_queue = [connections] { return new TConnectionThreads(connections); };
  // The listening socket, kept to widen its queue once bound.
  impl.Http.set_socket_options([&impl](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    impl.ListenSocket = sock;
  });
  impl.Http.set_payload_max_length(impl.Settings.Limits.MaxBodyBytes);
  // A page is answered in two writes (headers, body); without this the body
  // waits for the browser's delayed acknowledgement, some 40 ms a request.
  impl.Http.set_tcp_nodelay(true);
  // A calculation is a submission, its redirect and the picture: let a
  // browser keep its connection for many of them.
  impl.Http.set_keep_alive_max_count(100);
  impl.Http.set_keep_alive_timeout(5);
  impl.Http.set_read_timeout(10);
  impl.Http.set_write_timeout(10);
  impl.Http.Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.Dispatch(req, res, false);
  });
  impl.Http.Post(".*", [&impl](const httplib::Request& req, httplib::Response& res) {
    impl.Dispatch(req, res, true);
  });
  impl.Http.set_error_handler([&impl](const httplib::Request&, httplib::Response& res) {
    TImpl::SetSafetyHeaders(res, impl.Csp);
    if (res.body.empty()) {
      res.set_content("Error " + std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
    }
  });
  impl.Http.set_exception_handler(
      [&impl](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        TImpl::SetSafetyHeaders(res, impl.Csp);
        res.status = 500;
        res.set_content(std::string(FailedPage), "text/html; charset=utf-8");
      });
}

TWebServer::~TWebServer() { Stop(); }

int TWebServer::Bind() {
  TImpl& impl = *Impl_;
  int port = impl.Settings.Port;
  if (port == 0) {
    port = impl.Http.bind_to_any_port(impl.Settings.ListenAddress);
  } else if (!impl.Http.bind_to_port(impl.Settings.ListenAddress, port)) {
    port = -1;
  }
  if (port <= 0) {
    throw std::runtime_error("cannot listen on " + impl.Settings.ListenAddress + " port " +
                             std::to_string(impl.Settings.Port));
  }
  // cpp-httplib listens with a queue of five; a burst of connections (a
  // crowd, or idle sockets opened on purpose) would then have new visitors'
  // connections dropped and retried by their systems seconds later.
  // Listening again on a bound socket sets a longer queue.
  if (impl.ListenSocket >= 0) ::listen(impl.ListenSocket, SOMAXCONN);
  impl.Settings.Port = port;
  return port;
}

void TWebServer::Run() {
  TImpl& impl = *Impl_;
  const auto timeout = impl.Settings.Sessions.Timeout;
  const auto period = std::clamp<std::chrono::milliseconds>(
      timeout / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
  std::thread sweeper([&impl, period] {
    std::unique_lock lock(impl.StopMutex);
    while (!impl.Stopping) {
      impl.StopChanged.wait_for(lock, period);
      lock.unlock();
      // The allocator keeps what expired pages freed; give it back to the
      // system, so the server's size follows its live sessions.
      if (impl.Table.DiscardExpired() > 0) malloc_trim(0);
      lock.lock();
    }
  });
  impl.Http.listen_after_bind();
  {
    std::lock_guard lock(impl.StopMutex);
    impl.Stopping = true;
  }
  impl.StopChanged.notify_all();
  sweeper.join();
}

void TWebServer::Stop() {
  if (!Impl_) return;
  {
    std::lock_guard lock(Impl_->StopMutex);
    Impl_->Stopping = true;
  }
  Impl_->StopChanged.notify_all();
  Impl_->Http.stop();
}

TSessionTable& TWebServer::Sessions() { return Impl_->Table; }
const TWebServerSettings& TWebServer::Settings() const { return Impl_->Settings; }

}  // namespace ormi
