#include "platform/webform/server.h"

// gcc 12 sees Boost.Optional inside Beast's parser as maybe uninitialized, which it
// is not (a known false alarm of that compiler on boost::none).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// <utility> first: Boost 1.74's Asio uses std::exchange without including it.
#include <utility>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/webform/html.h"

namespace ormi {

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using TTcp = net::ip::tcp;
using TClock = std::chrono::steady_clock;

// The page's only script: submits the form when a control with a handler
// changes (a list once the choice is made: a click, Enter, or leaving it,
// not each arrow key or letter), puts the focus back on the control that
// caused a reload, starts the current location's zone from the browser's
// offset on a new page, keeps the print lines' state, shows and announces
// the page's alert, and marks the page busy while a request runs.
constexpr std::string_view PageScript = R"js("use strict";
document.addEventListener("DOMContentLoaded", function () {
  var form = document.querySelector("form[data-webform]");
  var focusKey = "ormi.focus:" + location.pathname;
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
    // The control to focus once the answer's page has loaded.
    var remember = function (id) {
      try {
        if (id) window.sessionStorage.setItem(focusKey, id);
      } catch (e) {
        // no storage: the focus starts at the page's top
      }
    };
    var submitAs = function (control, focusId) {
      if (!send()) return;
      remember(focusId || control.id);
      eventField.value = control.name;
      form.submit();
    };
    window.addEventListener("pageshow", function () {
      sending = false;
      document.body.classList.remove("busy");
    });
    // A list with a handler posts its choice when the choice is made. Keys
    // that step through a closed list change it at once; such a change
    // waits for Enter or for the visitor to leave the list. A choice made
    // with the mouse or in the list's open popup posts at once.
    var stepKeys = /^(ArrowUp|ArrowDown|ArrowLeft|ArrowRight|Home|End|PageUp|PageDown)$/;
    form.querySelectorAll("select[data-submit]").forEach(function (list) {
      var posted = list.selectedIndex;
      var keyed = false;
      list.addEventListener("keydown", function (e) {
        if (e.key === "Enter") {
          e.preventDefault();
          if (list.selectedIndex !== posted) submitAs(list);
          return;
        }
        keyed = !e.altKey && !e.ctrlKey && !e.metaKey &&
          (stepKeys.test(e.key) || e.key.length === 1 && e.key !== " ");
      });
      list.addEventListener("change", function () {
        if (keyed) {
          keyed = false;
          return;
        }
        submitAs(list);
      });
      list.addEventListener("blur", function (e) {
        keyed = false;
        // The window losing the focus is no choice: the list posts when the
        // visitor comes back and leaves it.
        if (list.selectedIndex === posted || sending || !document.hasFocus()) return;
        // Left for another control: the focus comes back where it went.
        var next = e.relatedTarget;
        submitAs(list, next && next.id && next.form === form ? next.id : list.id);
      });
    });
    form.querySelectorAll("input[type=checkbox][data-submit]").forEach(function (box) {
      box.addEventListener("change", function () {
        submitAs(box, box.closest("[id]") && box.closest("[id]").id);
      });
    });
    // Enter in a field that submits on change submits it as its own event
    // rather than as a click of the form's first button.
    form.querySelectorAll("input[type=text][data-submit]").forEach(function (field) {
      field.addEventListener("keydown", function (e) {
        if (e.key !== "Enter") return;
        e.preventDefault();
        submitAs(field);
      });
    });
    form.addEventListener("submit", function (e) {
      if (!send()) {
        e.preventDefault();
        return;
      }
      var button = e.submitter || document.activeElement;
      remember(button && button.id);
      eventField.value = "";
    });
    // A printed field that still holds its stored default is not printed.
    form.querySelectorAll("input[data-print]").forEach(function (field) {
      var mark = function () {
        field.toggleAttribute("data-unchanged", field.value === field.getAttribute("data-unprinted"));
      };
      field.addEventListener("input", mark);
      mark();
    });
    // A new page's zone for the current location is the browser's own
    // offset (the form's default stands where the browser gives none),
    // written as the form writes zones: hours.minutes to four places, E for
    // east of Greenwich, W otherwise.
    if (form.hasAttribute("data-fresh")) {
      form.querySelectorAll("input[data-zone-side]").forEach(function (field) {
        var side = document.getElementById(field.getAttribute("data-zone-side"));
        var east = -new Date().getTimezoneOffset();
        if (!side || !isFinite(east)) return;
        var whole = Math.floor(Math.abs(east) / 60);
        var packed = whole + (Math.abs(east) % 60) / 100;
        var shown = parseFloat(field.value.replace(/\s/g, "").replace(":", "."));
        var shownSide = side.selectedIndex === 1 ? -1 : 1;
        if (isFinite(shown) && shown * shownSide === (east > 0 ? packed : -packed)) return;
        field.value = packed.toFixed(4);
        side.selectedIndex = east > 0 ? 0 : 1;
      });
    }
    var focusId = null;
    try {
      focusId = window.sessionStorage.getItem(focusKey);
      window.sessionStorage.removeItem(focusKey);
    } catch (e) {
      focusId = null;
    }
    var target = focusId && document.getElementById(focusId);
    if (target && target.matches("label")) target = target.querySelector("input[type=checkbox]");
    if (target && target.checkVisibility && target.checkVisibility() && !target.disabled) {
      // On a narrow screen the answer to a button (the calculation) is far
      // below it: the page shows the answer's list, the focus stays.
      var list = target.matches("button") && window.matchMedia("(max-width: 749.98px)").matches &&
        form.querySelector("table.c:not([hidden])");
      target.focus({ preventScroll: !!list });
      if (list) list.scrollIntoView();
    }
  }
  var text = document.body.getAttribute("data-alert");
  if (text) {
    var region = document.getElementById("__alert");
    if (region) window.setTimeout(function () { region.textContent = text; }, 50);
    window.setTimeout(function () { window.alert(text); }, 0);
  }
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

// An answer as the connection sends it; the safety headers, the length and
// the connection's own header are added when it is written.
struct TAnswer {
  int Status = 200;
  std::string ContentType = "text/html; charset=utf-8";
  std::string CacheControl = "no-store";
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;
  bool Close = false;  // the connection ends after this answer
};

// A short page of the server's own for an answer that is not the form.
TAnswer MessageAnswer(int status, std::string_view title, std::string_view text) {
  TAnswer a;
  a.Status = status;
  a.Body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  AppendEscaped(a.Body, title);
  a.Body += "</title></head><body><h1>";
  AppendEscaped(a.Body, title);
  a.Body += "</h1><p>";
  AppendEscaped(a.Body, text);
  a.Body += "</p></body></html>\n";
  return a;
}

TAnswer StaticAnswer(int status, std::string_view html) {
  TAnswer a;
  a.Status = status;
  a.Body = std::string(html);
  return a;
}

TAnswer NotFound() { return MessageAnswer(404, "Not found", "There is no page at this address."); }

TAnswer NotAllowed(std::string_view allow) {
  TAnswer a = MessageAnswer(405, "Method not allowed",
                            "This address answers " + std::string(allow) + " only.");
  a.Headers.emplace_back("Allow", std::string(allow));
  return a;
}

std::string_view Reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 303:
      return "See Other";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Server Error";
  }
}

// The threads that run the handlers: a fixed pool of `Workers`, so that
// what a thread keeps between calculations (its allocator arena, its font
// caches) exists that many times however many connections are open. The
// event loop hands a request's work over and goes on with the others.
class TWorkers {
 public:
  // around, when set, runs each job on its worker (and may count the worker
  // busy meanwhile).
  TWorkers(int n, std::function<void(const std::function<void()>&)> around)
      : Around_(std::move(around)) {
    for (int i = 0; i < n; ++i) Threads_.emplace_back([this] { Work(); });
  }
  ~TWorkers() { Shutdown(); }
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  // Runs fn on a worker, in arrival order; fn must not throw.
  void Post(std::function<void()> fn) {
    {
      std::lock_guard lock(Mutex_);
      Jobs_.push_back(std::move(fn));
    }
    Changed_.notify_one();
  }

  // Runs what is queued, then ends the threads.
  void Shutdown() {
    {
      std::lock_guard lock(Mutex_);
      Stopping_ = true;
    }
    Changed_.notify_all();
    for (std::thread& t : Threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void Work() {
    std::unique_lock lock(Mutex_);
    for (;;) {
      Changed_.wait(lock, [&] { return !Jobs_.empty() || Stopping_; });
      if (Jobs_.empty()) return;
      std::function<void()> job = std::move(Jobs_.front());
      Jobs_.pop_front();
      lock.unlock();
      if (Around_) {
        Around_(job);
      } else {
        job();
      }
      job = nullptr;
      lock.lock();
    }
  }

  const std::function<void(const std::function<void()>&)> Around_;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::deque<std::function<void()>> Jobs_;
  bool Stopping_ = false;
  std::vector<std::thread> Threads_;
};

// New sessions a client address may open: a bucket of `perMinute` tokens
// a minute, refilled evenly, so a burst of that many passes and a steady
// stream gets one every 60/perMinute seconds.
class TOpenLimiter {
 public:
  explicit TOpenLimiter(std::size_t perMinute) : PerMinute_(static_cast<double>(perMinute)) {}

  // Takes a token for the address; false with the whole seconds until the
  // next one when none is left.
  bool Take(const std::string& address, int& retryAfter) {
    if (PerMinute_ <= 0) return true;
    const auto now = TClock::now();
    std::lock_guard lock(Mutex_);
    if (Buckets_.size() > MaxAddresses) Prune(now);
    auto [it, added] = Buckets_.try_emplace(address, TBucket{PerMinute_, now});
    TBucket& b = it->second;
    if (!added) {
      b.Tokens = std::min(PerMinute_, b.Tokens + Refilled(now - b.At));
      b.At = now;
    }
    if (b.Tokens >= 1) {
      b.Tokens -= 1;
      return true;
    }
    retryAfter = 1 + static_cast<int>((1 - b.Tokens) * 60 / PerMinute_);
    return false;
  }

  // Forgets the addresses whose bucket is full again.
  void Prune(TClock::time_point now) {
    for (auto it = Buckets_.begin(); it != Buckets_.end();) {
      if (it->second.Tokens + Refilled(now - it->second.At) >= PerMinute_) {
        it = Buckets_.erase(it);
      } else {
        ++it;
      }
    }
  }
  void Prune() {
    std::lock_guard lock(Mutex_);
    Prune(TClock::now());
  }

 private:
  // Past this many addresses with a bucket in use, the full ones are
  // forgotten before another is added.
  static constexpr std::size_t MaxAddresses = 100000;
  struct TBucket {
    double Tokens;
    TClock::time_point At;
  };
  double Refilled(TClock::duration d) const {
    return std::chrono::duration<double>(d).count() * PerMinute_ / 60;
  }

  const double PerMinute_;
  std::mutex Mutex_;
  std::unordered_map<std::string, TBucket> Buckets_;
};

std::string SessionUrl(std::string_view execCmd, std::string_view id) {
  std::string url = "/";
  url += execCmd;
  url += '/';
  url += id;
  url += '/';
  return url;
}

// The file's content when it is a regular file. It is opened without
// following a final symbolic link and without blocking (a FIFO or a device
// named like a picture would otherwise hold the server in open), and read
// whole, so a removal after the opening cuts nothing short.
bool ReadPublishedFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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

// Percent-decoding of a URL path ('+' stays itself); a malformed escape is
// kept as sent.
std::string DecodePath(std::string_view text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::uint64_t> ReadDigits(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// A file's answer under its Range header: one range of "bytes=" is sent
// as 206, one that starts past the end is 416; several ranges, another
// unit or a malformed one get the whole file.
void ApplyRange(TAnswer& a, std::string_view range) {
  a.Headers.emplace_back("Accept-Ranges", "bytes");
  constexpr std::string_view unit = "bytes=";
  if (range.substr(0, unit.size()) != unit) return;
  range.remove_prefix(unit.size());
  while (!range.empty() && range.back() == ' ') range.remove_suffix(1);
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return;
  const std::uint64_t size = a.Body.size();
  std::uint64_t first = 0, last = 0;
  if (dash == 0) {  // the last n bytes
    const auto n = ReadDigits(range.substr(1));
    if (!n) return;
    if (*n == 0 || size == 0) {
      a = MessageAnswer(416, "Range not satisfiable", "The file has no such part.");
      a.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    first = size - std::min(*n, size);
    last = size - 1;
  } else {
    const auto from = ReadDigits(range.substr(0, dash));
    const std::string_view to = range.substr(dash + 1);
    const auto until = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : ReadDigits(to);
    if (!from || !until || *until < *from) return;
    if (*from >= size) {
      a = MessageAnswer(416, "Range not satisfiable", "The file has no such part.");
      a.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    first = *from;
    last = std::min(*until, size - 1);
  }
  a.Status = 206;
  a.Headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                              std::to_string(last) + "/" + std::to_string(size));
  a.Body = a.Body.substr(first, last - first + 1);
}

// What the event loop took from one request.
using THeaders = std::vector<std::pair<std::string, std::string>>;

struct TRequest {
  http::verb Method = http::verb::unknown;
  std::string Path;   // percent-decoded
  std::string Query;  // as sent, after '?'
  std::string Body;
  std::string Range;
  std::string Client;  // the client's address
  THeaders Headers;    // as sent (bounded by the head's limits)
};

using TReply = std::function<void(TAnswer)>;

}  // namespace

struct TWebServer::TImpl {
  class TConnection;
  TWebServerSettings Settings;
  net::io_context Io{1};
  TTcp::acceptor Acceptor{Io};
  net::steady_timer AcceptRetry{Io};
  std::size_t Open = 0;  // connections, counted on the event loop's thread
  bool Accepting = false;
  // The open connections (the event loop's thread only), for a drain to
  // close the idle ones.
  std::unordered_set<TConnection*> Live;
  // From Drain on: nothing more is accepted, every answer closes its
  // connection, and Run ends once the last one is closed or at the
  // drain's deadline.
  bool Draining = false;
  std::atomic<bool> DrainedAll{false};
  net::steady_timer DrainDeadline{Io};
  // Keeps the event loop running while every connection waits for a worker.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> KeepRunning;
  TSessionTable Table;
  TOpenLimiter Limiter;
  std::mutex StopMutex;
  std::condition_variable StopChanged;
  bool Stopping = false;
  // Requests of a session run one at a time, in arrival order: the ones
  // waiting for their session wait here, holding no worker.
  std::mutex SerialMutex;
  std::unordered_map<std::string, std::deque<std::function<void()>>> Serial;
  TWorkers Workers;  // last: its threads end before what their jobs use goes
  // A read chunk of the event loop's thread: idle connections hold no buffer.
  std::array<char, 64 * 1024> ReadChunk{};

  TImpl(TWebServerSettings s, TFormFactory factory)
      : Settings(std::move(s)),
        Table(Settings.Sessions, std::move(factory)),
        Limiter(Settings.NewSessionsPerMinute),
        Workers(Settings.Workers, Settings.AroundJob) {}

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

  void Accept();
  void Closed();
  void BeginDrain();
  void EndDrainWhenIdle();

  // Runs job on a worker after the jobs of the same session before it.
  void RunSerial(const std::string& key, std::function<void()> job) {
    {
      std::lock_guard lock(SerialMutex);
      auto& queue = Serial[key];
      queue.push_back(std::move(job));
      if (queue.size() > 1) return;
    }
    Workers.Post([this, key] { RunNextSerial(key); });
  }

  void RunNextSerial(const std::string& key) {
    std::function<void()> job;
    {
      std::lock_guard lock(SerialMutex);
      job = std::move(Serial[key].front());  // its place stays taken while it runs
    }
    job();
    bool more = false;
    {
      std::lock_guard lock(SerialMutex);
      auto it = Serial.find(key);
      it->second.pop_front();
      more = !it->second.empty();
      if (!more) Serial.erase(it);
    }
    if (more) Workers.Post([this, key] { RunNextSerial(key); });
  }

  // Runs fn on a worker; its answer, or a 500 page when it throws, goes to reply.
  template <class F>
  static std::function<void()> Guarded(F fn, TReply reply) {
    return [fn = std::move(fn), reply = std::move(reply)]() mutable {
      TAnswer answer;
      try {
        answer = fn();
      } catch (const std::exception& e) {
        std::cerr << "request failed: " << e.what() << '\n';
        answer = StaticAnswer(500, FailedPage);
      } catch (...) {
        answer = StaticAnswer(500, FailedPage);
      }
      reply(std::move(answer));
    };
  }

  TAnswer PageAnswer(TWebSession& session, std::string alert) {
    TPageContext context{SessionUrl(Settings.ExecCmd, session.Id()), session.Sequence,
                         std::move(alert), std::string(ScriptPath)};
    TAnswer a;
    a.Body = RenderFormPage(session.Form(), context);
    return a;
  }

  static TAnswer Redirect(int status, std::string location) {
    TAnswer a;
    a.Status = status;
    a.ContentType.clear();
    a.Headers.emplace_back("Location", std::move(location));
    return a;
  }

  TAnswer SessionRedirect(std::string_view id) {
    return Redirect(303, SessionUrl(Settings.ExecCmd, id));
  }

  // A new session for a visitor without a live one: its page's URL. A form
  // posted to a session that has ended gives its values to the new one.
  TAnswer OpenSession(const TFormFields* posted = nullptr) {
    TSessionLease lease;
    std::string wrong;
    try {
      if ((posted ? Table.Reopen(lease, *posted, wrong) : Table.Open(lease)) ==
          TSessionTable::TOpenStatus::Busy) {
        TAnswer a = StaticAnswer(503, BusyPage);
        a.Headers.emplace_back("Retry-After", "30");
        return a;
      }
    } catch (const std::exception& e) {
      std::cerr << "new session failed: " << e.what() << '\n';
      return StaticAnswer(500, FailedPage);
    }
    if (!wrong.empty()) return MessageAnswer(400, "Bad request", wrong);
    return SessionRedirect(lease->Id());
  }

  // Whether the client may open another session now; otherwise its 429.
  std::optional<TAnswer> RefuseNewSession(const TRequest& req) {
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
  TAnswer Submit(TWebSession& session, const TFormFields& fields) {
    const std::string* sequence = fields.Find(SequenceField);
    if (!sequence)
      return MessageAnswer(400, "Bad request", "The form came without its page number.");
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

  // The fields of a form's body or a service's query, or the answer that
  // refuses them: the service's own when it words its refusals, else the
  // server's page.
  static std::optional<TAnswer> DecodeFields(
      std::string_view text, const TRequestLimits& limits, TFormFields& fields,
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

  void ServeSession(TRequest& req, const TSessionPath& where, TReply reply) {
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
      if (head) return reply(Redirect(303, "/"));
      if (auto refused = RefuseNewSession(req)) return reply(std::move(*refused));
      const bool keep = post && where.Rest.empty();
      return Workers.Post(
          Guarded([this, keep, fields] { return OpenSession(keep ? fields.get() : nullptr); },
                  std::move(reply)));
    }
    RunSerial(id, Guarded(
                      [this, id, rest = where.Rest, post, head, fields] {
                        TSessionLease lease = Table.Find(id);
                        // It expired meanwhile: a new one, as for an unknown id.
                        if (!lease)
                          return OpenSession(post && rest.empty() ? fields.get() : nullptr);
                        if (!rest.empty()) return ServeResource(*lease, rest);
                        if (post) return Submit(*lease, *fields);
                        // A HEAD leaves the alert for the page's GET.
                        if (head) return PageAnswer(*lease, lease->PendingAlert);
                        return PageAnswer(*lease, std::exchange(lease->PendingAlert, {}));
                      },
                      std::move(reply)));
  }

  TAnswer ServeResource(TWebSession& session, const std::string& rest) {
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

  void Serve(const TWebServerSettings::TService& service, TRequest& req, TReply reply) {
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
          TAnswer a;
          try {
            a = ServiceAnswer(service.AnswerRequest
                                  ? service.AnswerRequest({post, rest, *fields, *headers})
                                  : service.Answer(rest, *fields));
          } catch (const TServiceError& e) {
            a.Status = e.Status;
            a.ContentType = e.ContentType;
            a.Body = e.Body;
          } catch (const std::exception& e) {
            std::cerr << "service " << service.Prefix << " failed: " << e.what() << '\n';
            a = StaticAnswer(500, FailedPage);
          }
          return a;
        },
        std::move(reply)));
  }

  // A service's answer as the connection sends it.
  static TAnswer ServiceAnswer(TFormResource answer) {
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

  bool IsPublished(std::string_view path) const {
    const std::string& prefix = Settings.PublishedUrl;
    return !prefix.empty() && prefix.front() == '/' && path.substr(0, prefix.size()) == prefix;
  }

  TAnswer ServePublished(const TRequest& req) {
    const std::string_view name = std::string_view(req.Path).substr(Settings.PublishedUrl.size());
    TAnswer a;
    if (!Settings.IsPublishedName || !Settings.IsPublishedName(name) ||
        name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos ||
        !ReadPublishedFile(Settings.PublishedFolder + "/" + std::string(name), a.Body)) {
      return NotFound();
    }
    a.ContentType = Settings.PublishedContentType;
    a.CacheControl = "private, max-age=86400";
    ApplyRange(a, req.Range);
    return a;
  }

  // Where a request goes; the answer comes to reply, on this thread or a
  // worker's.
  void Dispatch(TRequest& req, TReply reply) {
    const http::verb m = req.Method;
    const bool readOnly = m == http::verb::get || m == http::verb::head;
    if (!readOnly && m != http::verb::post) {
      // A method no address here answers; the Allow names what the address does.
      const bool session = req.Path == "/" || ParseSessionPath(req.Path, Settings.ExecCmd);
      return reply(NotAllowed(session ? "GET, HEAD, POST" : "GET, HEAD"));
    }
    if (req.Path == ScriptPath) {
      if (!readOnly) return reply(NotAllowed("GET, HEAD"));
      TAnswer a;
      a.ContentType = "text/javascript; charset=utf-8";
      a.CacheControl = "public, max-age=3600";
      a.Body = std::string(PageScript);
      ApplyRange(a, req.Range);
      return reply(std::move(a));
    }
    if (IsPublished(req.Path)) {
      if (!readOnly) return reply(NotAllowed("GET, HEAD"));
      return reply(ServePublished(req));
    }
    if (const auto* service = FindService(req.Path)) return Serve(*service, req, std::move(reply));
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
        return reply(Redirect(m == http::verb::post ? 308 : 301, std::move(to)));
      }
      return ServeSession(req, *where, std::move(reply));
    }
    reply(NotFound());
  }

  // The published folder's files beyond its quota, oldest first.
  void TrimPublished() {
    if (Settings.PublishedMaxBytes == 0 || Settings.PublishedFolder.empty()) return;
    namespace fs = std::filesystem;
    struct TFile {
      fs::file_time_type When;
      std::uint64_t Size;
      fs::path Path;
    };
    std::vector<TFile> files;
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(Settings.PublishedFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!Settings.IsPublishedName || !Settings.IsPublishedName(name)) continue;
      std::error_code fileEc;
      if (!it->is_regular_file(fileEc)) continue;
      const std::uint64_t size = it->file_size(fileEc);
      const auto when = it->last_write_time(fileEc);
      if (fileEc) continue;
      total += size;
      files.push_back({when, size, it->path()});
    }
    if (total <= Settings.PublishedMaxBytes) return;
    std::sort(files.begin(), files.end(),
              [](const TFile& a, const TFile& b) { return a.When < b.When; });
    for (const TFile& f : files) {
      if (total <= Settings.PublishedMaxBytes) break;
      if (fs::remove(f.Path, ec)) total -= f.Size;
    }
  }
};

// One client's connection on the event loop: reads a request's head and
// body within their limits and deadlines, hands the request over, writes
// its answer, and goes on with the next request the client sent.
class TWebServer::TImpl::TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(TImpl& server, TTcp::socket socket)
      : Server_(server), Socket_(std::move(socket)), Timer_(server.Io) {}

  void Start() {
    boost::system::error_code ec;
    const auto peer = Socket_.remote_endpoint(ec);
    if (!ec) {
      // A listener on "::" sees IPv4 clients as ::ffff:a.b.c.d; they are
      // named as IPv4, as the trusted proxy's setting names them.
      net::ip::address address = peer.address();
      if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
      }
      Peer_ = address.to_string();
    }
    Socket_.set_option(TTcp::no_delay(true), ec);  // the body goes without waiting for an ack
    Socket_.non_blocking(true, ec);
    Server_.Live.insert(this);
    Arm(Limits().IdleTimeout);
    WaitRead();
  }

  // The server drains: a connection waiting for its next request is
  // closed now; one with a request under way finishes it, then closes.
  void Drain() {
    if (State_ == TState::Idle) Close();
  }

 private:
  enum class TState { Idle, Head, Body, Busy, Writing, Lingering, Closed };
  const THttpLimits& Limits() const { return Server_.Settings.Http; }

  void Arm(std::chrono::milliseconds after) {
    const std::uint64_t gen = ++TimerGen_;
    Timer_.expires_after(after);
    Timer_.async_wait([self = shared_from_this(), gen](boost::system::error_code ec) {
      if (!ec && gen == self->TimerGen_) self->OnTimer();
    });
  }
  void Disarm() {
    ++TimerGen_;
    Timer_.cancel();
  }

  void OnTimer() {
    switch (State_) {
      case TState::Head:
      case TState::Body:
        return Fail(408, "Request timeout", "The request did not arrive in time.");
      case TState::Busy:
        return;
      default:
        return Close();
    }
  }

  void WaitRead() {
    if (Waiting_ || State_ == TState::Closed) return;
    Waiting_ = true;
    Socket_.async_wait(TTcp::socket::wait_read,
                       [self = shared_from_this()](boost::system::error_code ec) {
                         self->Waiting_ = false;
                         if (ec) return self->Close();
                         self->OnReadable();
                       });
  }

  void OnReadable() {
    if (State_ == TState::Closed) return;
    auto& chunk = Server_.ReadChunk;
    // At most what the parser can still take, so a flood stays in the
    // client's socket.
    const std::size_t room = Room();
    while (In_.size() < room) {
      boost::system::error_code ec;
      const std::size_t n = Socket_.read_some(net::buffer(chunk), ec);
      if (ec == net::error::would_block || ec == net::error::try_again) break;
      if (ec || n == 0) {
        PeerDone_ = true;
        break;
      }
      if (State_ == TState::Lingering) continue;
      if (State_ == TState::Idle) {
        State_ = TState::Head;
        Arm(Limits().HeadTimeout);
      }
      In_.append(chunk.data(), n);
      if (In_.size() >= room || n < chunk.size()) break;
    }
    if (State_ == TState::Lingering) return PeerDone_ ? Close() : WaitRead();
    if (State_ == TState::Idle) return PeerDone_ ? Close() : WaitRead();
    Parse();
  }

  // The most a request may have waiting unparsed: its head and its body.
  std::size_t Room() const {
    return Limits().RequestLineBytes + Limits().HeaderBytes + Server_.Settings.Limits.MaxBodyBytes +
           8;
  }

  // A head's size is checked on what has come so far, so a long line or a
  // flood of header lines is refused as soon as it passes its limit.
  bool CheckHeadSoFar() {
    const THttpLimits& l = Limits();
    const std::size_t eol = In_.find("\r\n");
    if (eol == std::string::npos ? In_.size() > l.RequestLineBytes + 1 : eol > l.RequestLineBytes) {
      Fail(414, "Address too long", "The address of the request is too long.");
      return false;
    }
    if (eol == std::string::npos) return true;
    std::size_t end = In_.find("\r\n\r\n", eol);
    const std::size_t headerEnd = end == std::string::npos ? In_.size() : end + 2;
    std::size_t lines = 0;
    for (std::size_t at = eol + 2; lines <= l.HeaderLines; ++lines) {
      const std::size_t next = In_.find("\r\n", at);
      if (next == std::string::npos || next >= headerEnd) break;
      at = next + 2;
    }
    if (headerEnd - (eol + 2) > l.HeaderBytes || lines > l.HeaderLines) {
      Fail(431, "Headers too large", "The request's header lines are too many or too long.");
      return false;
    }
    return true;
  }

  void Parse() {
    for (;;) {
      if (State_ != TState::Head && State_ != TState::Body) return;
      if (!Parser_) {
        Parser_.emplace();
        const THttpLimits& l = Limits();
        Parser_->header_limit(static_cast<std::uint32_t>(l.RequestLineBytes + l.HeaderBytes + 8));
        Parser_->body_limit(Server_.Settings.Limits.MaxBodyBytes);
      }
      const bool headDone = Parser_->is_header_done();
      if (!headDone && !CheckHeadSoFar()) return;
      if (In_.empty()) return PeerDone_ ? Close() : WaitRead();
      boost::system::error_code ec;
      const std::size_t used = Parser_->put(net::buffer(In_), ec);
      In_.erase(0, used);
      if (ec == http::error::need_more) {
        // A chunk's line (or its extensions) without end: nothing more of
        // it is read.
        if (used == 0 && In_.size() >= Room()) {
          return Fail(413, "Too large", "The request is too large.");
        }
        if (used == 0 || In_.empty()) return PeerDone_ ? Close() : WaitRead();
        continue;
      }
      if (ec) return ParseError(ec);
      if (!headDone && Parser_->is_header_done() && !HeadDone()) return;
      if (Parser_->is_done()) return Handle();
      if (used == 0 && In_.size() >= Room()) {
        return Fail(413, "Too large", "The request is too large.");
      }
      if (used == 0) return PeerDone_ ? Close() : WaitRead();
    }
  }

  void ParseError(boost::system::error_code ec) {
    if (ec == http::error::body_limit) {
      return Fail(413, "Too large", "The request is too large.");
    }
    if (ec == http::error::header_limit) {
      return Fail(431, "Headers too large", "The request's header lines are too many or too long.");
    }
    if (ec == http::error::bad_content_length) {
      return Fail(400, "Bad request", "The request's Content-Length is not a length.");
    }
    Fail(400, "Bad request", "The request could not be read.");
  }

  // The head is in: its limits that only the parsed head shows, then the
  // body's deadline.
  bool HeadDone() {
    const auto& req = Parser_->get();
    if (req.target().size() > Limits().RequestLineBytes) {
      Fail(414, "Address too long", "The address of the request is too long.");
      return false;
    }
    if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) > Limits().HeaderLines) {
      Fail(431, "Headers too large", "The request's header lines are too many or too long.");
      return false;
    }
    if (!Parser_->is_done()) {
      State_ = TState::Body;
      Arm(Limits().BodyTimeout);
      // A client that waits for leave to send its body gets it now.
      // Its few bytes fit a fresh socket's buffer, so they are written at once.
      if (boost::beast::iequals(req[http::field::expect], "100-continue") && !ContinueSent_) {
        ContinueSent_ = true;
        static constexpr std::string_view proceed = "HTTP/1.1 100 Continue\r\n\r\n";
        boost::system::error_code ignored;
        Socket_.write_some(net::buffer(proceed.data(), proceed.size()), ignored);
      }
    }
    return true;
  }

  void Handle() {
    State_ = TState::Busy;
    Disarm();
    auto message = Parser_->release();
    Parser_.reset();
    ContinueSent_ = false;
    KeepAlive_ = message.keep_alive() && ++Served_ < Limits().RequestsPerConnection;
    HeadOnly_ = message.method() == http::verb::head;
    TRequest req;
    req.Method = message.method();
    const std::string_view target = message.target();
    Method_ = std::string(message.method_string());
    Target_ = std::string(target);
    Arrived_ = std::chrono::steady_clock::now();
    const std::size_t mark = target.find('?');
    req.Path = DecodePath(target.substr(0, mark));
    if (mark != std::string_view::npos) req.Query = std::string(target.substr(mark + 1));
    req.Body = std::move(message.body());
    req.Range = std::string(message[http::field::range]);
    for (const auto& field : message) {
      req.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    req.Client = Peer_;
    const std::string& proxy = Server_.Settings.TrustedProxy;
    if (!proxy.empty() && Peer_ == proxy) {
      // The proxy appends the address it took the request from.
      std::string_view chain = message["X-Forwarded-For"];
      std::string_view last = chain.substr(chain.rfind(',') + 1);
      while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
      while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
      boost::system::error_code ec;
      const auto address = net::ip::make_address(std::string(last), ec);
      if (!ec) req.Client = address.to_string();
    }
    if (req.Path.empty() || req.Path[0] != '/' || HasControlByte(req.Path)) {
      return Write(MessageAnswer(400, "Bad request", "The address of the request is not a path."));
    }
    // The reply holds the connection while its request is being served.
    net::io_context& io = Server_.Io;
    Server_.Dispatch(req, [self = shared_from_this(), &io](TAnswer answer) {
      net::post(io,
                [self, answer = std::move(answer)]() mutable { self->Write(std::move(answer)); });
    });
  }

  void Fail(int status, std::string_view title, std::string_view text) {
    // A request refused before its head was read whole.
    Method_ = "-";
    Target_ = "-";
    Arrived_ = std::chrono::steady_clock::now();
    TAnswer a = MessageAnswer(status, title, text);
    a.Close = true;
    Parser_.reset();
    In_.clear();
    Write(std::move(a));
  }

  void Write(TAnswer answer) {
    if (State_ == TState::Closed) return;
    State_ = TState::Writing;
    Answer_ = std::move(answer);
    if (Answer_.Close || Server_.Draining) KeepAlive_ = false;
    std::string& h = Head_;
    h = "HTTP/1.1 ";
    h += std::to_string(Answer_.Status);
    h += ' ';
    h += Reason(Answer_.Status);
    h += "\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
         "X-Frame-Options: DENY\r\nContent-Security-Policy: ";
    h += Server_.Csp;
    h += "\r\nCache-Control: ";
    h += Answer_.CacheControl;
    if (!Answer_.ContentType.empty()) {
      h += "\r\nContent-Type: ";
      h += Answer_.ContentType;
    }
    for (const auto& [name, value] : Answer_.Headers) {
      h += "\r\n";
      h += name;
      h += ": ";
      h += value;
    }
    h += "\r\nContent-Length: ";
    h += std::to_string(Answer_.Body.size());
    h += KeepAlive_ ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    std::array<net::const_buffer, 2> out{
        net::buffer(Head_), HeadOnly_ ? net::const_buffer{} : net::buffer(Answer_.Body)};
    HeadOnly_ = false;
    Arm(Limits().WriteTimeout);
    net::async_write(Socket_, out,
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                       self->AfterWrite(ec);
                     });
  }

  void AfterWrite(boost::system::error_code ec) {
    if (State_ == TState::Closed) return;
    if (!ec && !Method_.empty() && Server_.Settings.RequestDone) {
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - Arrived_;
      Server_.Settings.RequestDone(Method_, Target_, Answer_.Status, Answer_.Body.size(),
                                   took.count());
    }
    Method_.clear();
    Target_.clear();
    Answer_ = {};
    Head_ = std::string();
    if (ec) return Close();
    if (!KeepAlive_) {
      // The answer's end, then what the client still sends is read and
      // dropped for a moment, so a close with unread data does not reset
      // the connection before the client has the answer.
      boost::system::error_code ignored;
      Socket_.shutdown(TTcp::socket::shutdown_send, ignored);
      State_ = TState::Lingering;
      In_ = std::string();
      Arm(std::chrono::seconds(2));
      return WaitRead();
    }
    if (PeerDone_ && In_.empty()) return Close();
    if (In_.empty()) {
      State_ = TState::Idle;
      Arm(Limits().IdleTimeout);
      return WaitRead();
    }
    // The next request of a pipelining client is already here.
    State_ = TState::Head;
    Arm(Limits().HeadTimeout);
    Parse();
  }

  void Close() {
    if (State_ == TState::Closed) return;
    State_ = TState::Closed;
    Disarm();
    boost::system::error_code ignored;
    Socket_.close(ignored);
    Parser_.reset();
    In_ = std::string();
    Server_.Live.erase(this);
    Server_.Closed();
  }

  TImpl& Server_;
  TTcp::socket Socket_;
  net::steady_timer Timer_;
  std::uint64_t TimerGen_ = 0;
  TState State_ = TState::Idle;
  bool Waiting_ = false;
  bool PeerDone_ = false;  // the client sent its end
  bool KeepAlive_ = true;
  bool HeadOnly_ = false;
  bool ContinueSent_ = false;
  std::size_t Served_ = 0;
  // The request being answered, for the RequestDone callback.
  std::string Method_, Target_;
  std::chrono::steady_clock::time_point Arrived_{};
  std::string Peer_;
  std::string In_;  // received and not yet parsed
  std::optional<http::request_parser<http::string_body>> Parser_;
  TAnswer Answer_;
  std::string Head_;
};

void TWebServer::TImpl::Accept() {
  if (Accepting || Draining || Open >= Settings.MaxConnections) return;
  Accepting = true;
  Acceptor.async_accept([this](boost::system::error_code ec, TTcp::socket socket) {
    Accepting = false;
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of file descriptors, most likely: the queue waits until some close.
      AcceptRetry.expires_after(std::chrono::milliseconds(100));
      AcceptRetry.async_wait([this](boost::system::error_code e) {
        if (!e) Accept();
      });
      return;
    }
    ++Open;
    std::make_shared<TConnection>(*this, std::move(socket))->Start();
    Accept();
  });
}

void TWebServer::TImpl::Closed() {
  --Open;
  if (Draining) return EndDrainWhenIdle();
  Accept();
}

void TWebServer::TImpl::BeginDrain() {
  if (Draining) return;
  Draining = true;
  // New connections are refused from now on (a balancer sends them to
  // another instance), and none waits in the listen queue.
  boost::system::error_code ignored;
  Acceptor.close(ignored);
  AcceptRetry.cancel();
  // Closing a connection erases it from Live.
  std::vector<std::shared_ptr<TConnection>> open;
  open.reserve(Live.size());
  for (TConnection* c : Live) open.push_back(c->shared_from_this());
  for (const auto& c : open) c->Drain();
  DrainDeadline.expires_after(Settings.DrainTimeout);
  DrainDeadline.async_wait([this](boost::system::error_code ec) {
    if (!ec) Io.stop();  // what is still under way is cut
  });
  EndDrainWhenIdle();
}

void TWebServer::TImpl::EndDrainWhenIdle() {
  if (Open > 0) return;
  DrainedAll = true;
  DrainDeadline.cancel();
  Io.stop();
}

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
  settings.MaxConnections = std::max<std::size_t>(1, settings.MaxConnections);
  Impl_ = std::make_unique<TImpl>(std::move(settings), std::move(factory));
}

TWebServer::~TWebServer() {
  Stop();
  // The workers finish their jobs while what the jobs use still stands.
  if (Impl_) Impl_->Workers.Shutdown();
}

int TWebServer::Bind() {
  TImpl& impl = *Impl_;
  // A connection is a file descriptor: room for the connections allowed.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 &&
      files.rlim_cur < impl.Settings.MaxConnections + 64) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, impl.Settings.MaxConnections + 64);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  boost::system::error_code ec;
  TTcp::resolver resolver(impl.Io);
  const auto found =
      resolver.resolve(impl.Settings.ListenAddress, std::to_string(impl.Settings.Port),
                       TTcp::resolver::passive | TTcp::resolver::numeric_service, ec);
  if (!ec && !found.empty()) {
    const TTcp::endpoint at = found.begin()->endpoint();
    impl.Acceptor.open(at.protocol(), ec);
    if (!ec) impl.Acceptor.set_option(TTcp::acceptor::reuse_address(true), ec);
    if (!ec) impl.Acceptor.bind(at, ec);
    // A long queue: a burst of connections (a crowd, or idle sockets opened
    // on purpose) waits there rather than being dropped.
    if (!ec) impl.Acceptor.listen(net::socket_base::max_listen_connections, ec);
  }
  if (ec || found.empty()) {
    boost::system::error_code ignored;
    impl.Acceptor.close(ignored);
    throw std::runtime_error("cannot listen on " + impl.Settings.ListenAddress + " port " +
                             std::to_string(impl.Settings.Port));
  }
  impl.Settings.Port = impl.Acceptor.local_endpoint().port();
  return impl.Settings.Port;
}

void TWebServer::Run() {
  TImpl& impl = *Impl_;
  {
    std::lock_guard lock(impl.StopMutex);
    if (impl.Stopping) return;
  }
  const auto timeout =
      std::min(impl.Settings.Sessions.Timeout, impl.Settings.Sessions.UnusedTimeout);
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
      impl.Limiter.Prune();
      impl.TrimPublished();
      lock.lock();
    }
  });
  net::post(impl.Io, [&impl] { impl.Accept(); });
  impl.KeepRunning.emplace(impl.Io.get_executor());
  impl.Io.run();
  impl.KeepRunning.reset();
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
  Impl_->Io.stop();
}

void TWebServer::Drain() {
  if (!Impl_) return;
  {
    std::lock_guard lock(Impl_->StopMutex);
    if (Impl_->Stopping) return;
  }
  net::post(Impl_->Io, [impl = Impl_.get()] { impl->BeginDrain(); });
}

bool TWebServer::Drained() const { return Impl_->DrainedAll; }

TSessionTable& TWebServer::Sessions() { return Impl_->Table; }
const TWebServerSettings& TWebServer::Settings() const { return Impl_->Settings; }

}  // namespace ormi
