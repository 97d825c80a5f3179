// The event loop's side of the server: it accepts connections, reads each
// request's head and body within their limits and deadlines, hands the
// request to the routes, writes the answer, and drains on request.

// gcc 12 sees Boost.Optional inside Beast's parser as maybe uninitialized, which it
// is not (a known false alarm of that compiler on boost::none).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// <utility> first: Boost 1.74's Asio uses std::exchange without including it.
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/webform/security_headers.h"
#include "platform/webform/server_impl.h"

namespace ormi {

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using TTcp = net::ip::tcp;
using webserver::MessageAnswer;
using webserver::TAnswer;
using webserver::TRequest;
using webserver::WriteAnswerHead;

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

}  // namespace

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
  // closed now; one with a request under way finishes it, then closes. A
  // request whose first bytes have come but are not read yet is under way.
  void Drain() {
    boost::system::error_code ec;
    if (State_ == TState::Idle && Socket_.available(ec) == 0) Close();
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
    WriteAnswerHead(Head_, Answer_, Server_.Csp, KeepAlive_);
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

}  // namespace ormi
