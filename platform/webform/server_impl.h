#pragma once
// Inside TWebServer: the event loop and its connections
// (server_connection.cpp), where each request goes (server_routes.cpp),
// and the server's start and end (server.cpp). Only these files include it.

// <utility> first: Boost 1.74's Asio uses std::exchange without including it.
#include <utility>

#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/verb.hpp>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/webform/error_pages.h"
#include "platform/webform/open_limiter.h"
#include "platform/webform/server.h"
#include "platform/webform/worker_pool.h"

namespace ormi {

namespace webserver {

// The address of the page's only script (page_script.js, embedded at build
// time as PageScript): it submits the form when a control with a handler
// changes (a list once the choice is made: a click, Enter, or leaving it,
// not each arrow key or letter), puts the focus back on the control that
// caused a reload, starts the current location's zone from the browser's
// offset on a new page, keeps the print lines' state, shows and announces
// the page's alert, and marks the page busy while a request runs.
inline constexpr std::string_view ScriptPath = "/js/form.js";

using THeaders = std::vector<std::pair<std::string, std::string>>;

// What the event loop took from one request.
struct TRequest {
  boost::beast::http::verb Method = boost::beast::http::verb::unknown;
  std::string Path;   // percent-decoded
  std::string Query;  // as sent, after '?'
  std::string Body;
  std::string Range;
  std::string Client;  // the client's address
  THeaders Headers;    // as sent (bounded by the head's limits)
};

// Where an answer goes: the connection that waits for it.
using TReply = std::function<void(TAnswer)>;

}  // namespace webserver

struct TWebServer::TImpl {
  using TAnswer = webserver::TAnswer;
  using TRequest = webserver::TRequest;
  using TReply = webserver::TReply;
  using TTcp = boost::asio::ip::tcp;
  class TConnection;

  TImpl(TWebServerSettings s, TFormFactory factory);

  TWebServerSettings Settings;
  boost::asio::io_context Io{1};
  TTcp::acceptor Acceptor{Io};
  boost::asio::steady_timer AcceptRetry{Io};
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
  boost::asio::steady_timer DrainDeadline{Io};
  // Keeps the event loop running while every connection waits for a worker.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
      KeepRunning;
  TSessionTable Table;
  webserver::TOpenLimiter Limiter;
  std::mutex StopMutex;
  std::condition_variable StopChanged;
  bool Stopping = false;
  const std::string Csp;
  // A read chunk of the event loop's thread: idle connections hold no buffer.
  std::array<char, 64 * 1024> ReadChunk{};
  // The sessions' queues on the pool (the pool is only named here, not used).
  webserver::TSerialJobs SessionJobs{Workers};
  // Last: the workers end before what their jobs use goes.
  webserver::TWorkerPool Workers;

  // The event loop's side (server_connection.cpp).
  void Accept();
  void Closed();
  void BeginDrain();
  void EndDrainWhenIdle();

  // Where a request goes; the answer comes to reply, on this thread or a
  // worker's (server_routes.cpp).
  void Dispatch(TRequest& req, TReply reply);
  void ServeSession(TRequest& req, const TSessionPath& where, TReply reply);
  void ServeService(const TWebServerSettings::TService& service, TRequest& req, TReply reply);
  const TWebServerSettings::TService* FindService(std::string_view path) const;
  bool IsPublished(std::string_view path) const;
  TAnswer PageAnswer(TWebSession& session, std::string alert);
  TAnswer SessionRedirect(std::string_view id);
  TAnswer OpenSession(const TFormFields* posted = nullptr);
  std::optional<TAnswer> RefuseNewSession(const TRequest& req);
  TAnswer Submit(TWebSession& session, const TFormFields& fields);
};

}  // namespace ormi
