#pragma once
// The server's answers as its connections send them, and the short pages
// of its own: errors, "busy", redirects, and the reason phrase of a status.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormi::webserver {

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

// A short page of the server's own for an answer that is not the form:
// the title as its heading, the text below.
TAnswer MessageAnswer(int status, std::string_view title, std::string_view text);

TAnswer NotFound();
// 405 with the methods the address answers in its Allow header.
TAnswer NotAllowed(std::string_view allow);
// 503: no room for another session now.
TAnswer BusyAnswer();
// 500: what the visitor sees when a handler fails.
TAnswer FailedAnswer();
// A redirect without a body.
TAnswer RedirectAnswer(int status, std::string location);

// The reason phrase of the status line.
std::string_view ReasonPhrase(int status);

}  // namespace ormi::webserver
