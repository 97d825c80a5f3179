// The server's start and end: its threads, the listening socket, the
// sweeper of expired sessions, Stop and Drain. The connections are in
// server_connection.cpp, the routes in server_routes.cpp.
#include "platform/webform/server.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cctype>
#include <thread>

#include "platform/webform/published_files.h"
#include "platform/webform/security_headers.h"
#include "platform/webform/server_impl.h"

namespace ormi {

namespace net = boost::asio;
using TTcp = net::ip::tcp;

TWebServer::TImpl::TImpl(TWebServerSettings s, TFormFactory factory)
    : Settings(std::move(s)),
      Table(Settings.Sessions, std::move(factory)),
      Limiter(Settings.NewSessionsPerMinute),
      Csp(webserver::ContentSecurityPolicy(Settings.PublishedUrl)),
      Workers(Settings.Workers, Settings.AroundJob) {}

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
      webserver::TrimPublished(impl.Settings);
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
