#pragma once
// What the server's tests share: a small form, a raw connection for what
// no HTTP client sends, and a fixture that runs a server on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/webform/server.h"

namespace ormi::webtest {

namespace fs = std::filesystem;

// A form with one field, a list whose change counts, and a button that fails
// on request. The form describes its own controls.
struct TTestForm : TWebForm {
  TControlDescription EditLook, ListLook, ButtonLook;
  TWebControl Edit, List, Button;
  int Changes = 0;
  TTestForm() : TWebForm(300, 200) {
    EditLook.Name = "Edit";
    EditLook.Kind = TControlKind::Edit;
    EditLook.Caption = "start";
    ListLook.Name = "List";
    ListLook.Kind = TControlKind::List;
    ListLook.Items = {"a", "b"};
    ListLook.OnEvent = [this](TWebForm&) { ++Changes; };
    ButtonLook.Name = "Button";
    ButtonLook.Kind = TControlKind::Button;
    ButtonLook.OnEvent = [this](TWebForm&) {
      if (Edit.Caption() == "boom") throw std::runtime_error("the handler failed");
      Edit.SetCaption("clicked");
    };
    Edit.Bind(EditLook);
    List.Bind(ListLook);
    Button.Bind(ButtonLook);
    AddControl(Edit);
    AddControl(List);
    AddControl(Button);
  }
};

// A raw TCP connection to the server on loopback, for what no HTTP client sends.
class TRawConnection {
 public:
  explicit TRawConnection(int port) {
    Fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (Fd_ >= 0 && ::connect(Fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(Fd_);
      Fd_ = -1;
    }
  }
  ~TRawConnection() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;
  bool Ok() const { return Fd_ >= 0; }
  bool Send(std::string_view bytes) {
    return ::send(Fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  void EndSending() { ::shutdown(Fd_, SHUT_WR); }
  // The status of the answer's first line, 0 when none came within the time.
  int Status(std::chrono::milliseconds wait = std::chrono::seconds(8)) {
    return Answer(wait).Status;
  }

  // One whole answer: its status (0 when none came within the time or the
  // connection ended first), its head and its body by Content-Length.
  struct TAnswer {
    int Status = 0;
    std::string Head;  // the status line and the header lines
    std::string Body;
    // The value of a header (the first of that name), empty without one.
    std::string Header(std::string_view name) const {
      const std::string key = "\r\n" + std::string(name) + ": ";
      const std::size_t at = Head.find(key);
      if (at == std::string::npos) return "";
      const std::size_t from = at + key.size();
      return Head.substr(from, Head.find("\r\n", from) - from);
    }
    std::size_t Count(std::string_view name) const {
      const std::string key = "\r\n" + std::string(name) + ": ";
      std::size_t n = 0;
      for (std::size_t at = Head.find(key); at != std::string::npos; at = Head.find(key, at + 1)) {
        ++n;
      }
      return n;
    }
  };
  TAnswer Answer(std::chrono::milliseconds wait = std::chrono::seconds(8), bool headOnly = false) {
    TAnswer a;
    const auto until = std::chrono::steady_clock::now() + wait;
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    for (;;) {
      if (headEnd == std::string::npos) {
        headEnd = Got_.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
          a.Head = Got_.substr(0, headEnd + 2);
          length = headOnly ? 0 : std::strtoul(a.Header("Content-Length").c_str(), nullptr, 10);
        }
      }
      if (headEnd != std::string::npos && Got_.size() >= headEnd + 4 + length) {
        a.Body = Got_.substr(headEnd + 4, length);
        Got_.erase(0, headEnd + 4 + length);
        a.Status = a.Head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(a.Head.c_str() + 9) : 0;
        return a;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{Fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[4096];
      const ssize_t n = ::recv(Fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return {};
      Got_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Whether the server closed the connection within the time.
  bool Closed(std::chrono::milliseconds wait) {
    pollfd p{Fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[4096];
    return ::recv(Fd_, buffer, sizeof buffer, MSG_DONTWAIT) <= 0;
  }
  int Fd() const { return Fd_; }

 private:
  int Fd_ = -1;
  std::string Got_;  // received, not yet taken as an answer
};

class ServerFixture : public ::testing::Test {
 protected:
  void Start(TWebServerSettings s = {}) {
    Folder_ = fs::temp_directory_path() / ("webform-test-" + std::to_string(::getpid()));
    fs::create_directories(Folder_);
    s.Port = 0;
    s.Workers = 2;
    s.PublishedUrl = "/pictures/";
    s.PublishedFolder = Folder_.string();
    s.IsPublishedName = [](std::string_view n) {
      return n.size() > 4 && n.substr(n.size() - 4) == ".gif" &&
             n.find_first_not_of("0123456789") == n.size() - 4;
    };
    s.PublishedContentType = "image/gif";
    Server_ = std::make_unique<TWebServer>(
        s, [](TWebSession&) -> std::unique_ptr<TWebForm> { return std::make_unique<TTestForm>(); });
    Port_ = Server_->Bind();
    Thread_ = std::thread([this] { Server_->Run(); });
    Client_ = std::make_unique<httplib::Client>("127.0.0.1", Port_);
  }
  void TearDown() override {
    if (Server_) Server_->Stop();
    if (Thread_.joinable()) Thread_.join();
    std::error_code ec;
    fs::remove_all(Folder_, ec);
  }

  // A new session's page URL.
  std::string NewSession() {
    auto r = Client_->Get("/");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    return r->get_header_value("Location");
  }
  static std::string Sequence(const std::string& html) {
    const std::string marker = "name=\"__seq\" value=\"";
    const std::size_t at = html.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t from = at + marker.size();
    return html.substr(from, html.find('"', from) - from);
  }
  // A submission: answered by a redirect to the session's page, which is
  // fetched as a browser would.
  httplib::Result Post(const std::string& url, const std::string& body) {
    auto r = Client_->Post(url.c_str(), body, "application/x-www-form-urlencoded");
    if (!r || r->status != 303) return r;
    EXPECT_EQ(r->get_header_value("Location"), url);
    return Client_->Get(url.c_str());
  }
  TTestForm& FormOf(const std::string& url) {
    auto where = ParseSessionPath(url, "EXEC");
    Lease_ = Server_->Sessions().Find(where->Id);
    return static_cast<TTestForm&>(Lease_->Form());
  }

  fs::path Folder_;
  std::unique_ptr<TWebServer> Server_;
  std::thread Thread_;
  int Port_ = 0;
  std::unique_ptr<httplib::Client> Client_;
  TSessionLease Lease_;
};

}  // namespace ormi::webtest
