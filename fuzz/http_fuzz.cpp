// The web server's HTTP layer on arbitrary bytes: the input is sent as it
// stands to a server on loopback (one per run, started on the first input)
// and the client's side then ends. Whatever came, the server answers with
// whole HTTP answers, each with its safety headers and a length its body
// matches, or closes; and it goes on serving the next input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzz_check.h"
#include "platform/webform/server.h"

namespace {

struct TTinyForm : ormi::TWebForm {
  ormi::TControlDescription EditLook, ButtonLook;
  ormi::TWebControl Edit, Button;
  TTinyForm() : TWebForm(100, 100) {
    EditLook.Name = "Edit";
    EditLook.Kind = ormi::TControlKind::Edit;
    ButtonLook.Name = "Button";
    ButtonLook.Kind = ormi::TControlKind::Button;
    ButtonLook.OnEvent = [](ormi::TWebForm&) {};
    Edit.Bind(EditLook);
    Button.Bind(ButtonLook);
    AddControl(Edit);
    AddControl(Button);
  }
};

int ServerPort() {
  static const int port = [] {
    ormi::TWebServerSettings s;
    s.Port = 0;
    s.Workers = 2;
    s.NewSessionsPerMinute = 0;
    s.Sessions.MaxSessions = 64;  // then 503: the run's memory stays bounded
    s.Http.HeadTimeout = std::chrono::milliseconds(500);
    s.Http.BodyTimeout = std::chrono::milliseconds(500);
    s.Services.push_back({"/api/", [](std::string_view rest, const ormi::TFormFields& query) {
                            return ormi::TFormResource{
                                200, "text/plain",
                                std::string(rest) + std::to_string(query.Items.size()), ""};
                          }});
    // Never destroyed: the server runs until the fuzzer's process ends.
    auto* server =
        new ormi::TWebServer(s, [](ormi::TWebSession&) -> std::unique_ptr<ormi::TWebForm> {
          return std::make_unique<TTinyForm>();
        });
    const int bound = server->Bind();
    std::thread([server] { server->Run(); }).detach();
    return bound;
  }();
  return port;
}

// Everything the server sends until it closes (bounded in time and size).
std::string Exchange(std::string_view input) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  FUZZ_CHECK(fd >= 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(ServerPort()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
  // The server may answer and close before taking it all (a refused head).
  (void)!::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    FUZZ_CHECK(left.count() > 0);  // the server neither answered nor closed
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The answers one after the other: a status line, header lines with the
// safety headers once, a body of the length announced (none for a HEAD's,
// so a short rest is allowed when the input holds a HEAD).
void CheckAnswers(std::string_view got, bool mayHaveHead) {
  while (!got.empty()) {
    FUZZ_CHECK(got.substr(0, 9) == "HTTP/1.1 ");
    const int status = std::atoi(std::string(got.substr(9, 3)).c_str());
    FUZZ_CHECK(status >= 100 && status <= 599);
    const std::size_t end = got.find("\r\n\r\n");
    FUZZ_CHECK(end != std::string_view::npos);
    const std::string_view head = got.substr(0, end + 2);
    got.remove_prefix(end + 4);
    if (status == 100) continue;
    FUZZ_CHECK(Count(head, "\r\nX-Content-Type-Options: nosniff\r\n") == 1);
    FUZZ_CHECK(Count(head, "\r\nContent-Security-Policy: ") == 1);
    FUZZ_CHECK(Count(head, "\r\nCache-Control: ") == 1);
    const std::size_t at = head.find("\r\nContent-Length: ");
    FUZZ_CHECK(at != std::string_view::npos);
    const std::size_t length = std::strtoul(std::string(head.substr(at + 18)).c_str(), nullptr, 10);
    if (got.size() < length) {
      FUZZ_CHECK(mayHaveHead);
      return;
    }
    // A HEAD's answer has no body; what follows is then the next answer.
    if (mayHaveHead && got.substr(0, 9) == "HTTP/1.1 ") continue;
    got.remove_prefix(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = ormi::fuzz::AsText(data, size);
  CheckAnswers(Exchange(input), input.find("HEAD") != std::string_view::npos);
  // The server goes on: a plain request is answered.
  const std::string again = Exchange("GET /js/form.js HTTP/1.1\r\nHost: x\r\n\r\n");
  FUZZ_CHECK(again.substr(0, 12) == "HTTP/1.1 200");
  return 0;
}
