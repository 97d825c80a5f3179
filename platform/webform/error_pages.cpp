/*
 * Builds the answers sent in place of a page: errors, refusals and redirects. Messages with
 * variable text go through one builder that escapes it, while the busy and failed pages are
 * constant text copied whole. Headers that belong to a status are added by the function for that
 * status, and the reason phrase is looked up separately from the number.
 */
#include "platform/webform/error_pages.h"

#include "platform/webform/html.h"
#include "platform/webform/server.h"

namespace ormi {

TServiceError ServiceNotFound() {
  return TServiceError(404, "text/plain; charset=utf-8", std::string(NotFoundTitle) + "\n");
}

namespace webserver {

namespace {

constexpr std::string_view BusyPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Busy</title></head>"
    "<body><h1>The calendar is busy</h1><p>Too many visitors are using it right now. Please try "
    "again shortly.</p></body></html>\n";

constexpr std::string_view FailedPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Error</title></head>"
    "<body><h1>The page could not be opened</h1><p>Please try again later.</p></body></html>\n";

// Copies the markup as it is, so it suits only constant pages; variable text belongs in
// MessageAnswer.
TAnswer StaticAnswer(int status, std::string_view html) {
  TAnswer a;
  a.Status = status;
  a.Body = std::string(html);
  return a;
}

}  // namespace

// Title and text are plain text: both are escaped, so markup passed in would show as characters.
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

TAnswer NotFound() {
  return MessageAnswer(404, NotFoundTitle, "There is no page at this address.");
}

// The list serves twice, in the sentence for the visitor and in the Allow header that HTTP
// requires with a 405; "GET, HEAD" appears the same in both.
TAnswer NotAllowed(std::string_view allow) {
  TAnswer a = MessageAnswer(405, "Method not allowed",
                            "This address answers " + std::string(allow) + " only.");
  a.Headers.emplace_back("Allow", std::string(allow));
  return a;
}

TAnswer BusyAnswer() {
  TAnswer a = StaticAnswer(503, BusyPage);
  // In seconds: clients that honour the header wait half a minute before they ask again.
  a.Headers.emplace_back("Retry-After", "30");
  return a;
}

TAnswer FailedAnswer() { return StaticAnswer(500, FailedPage); }

TAnswer RedirectAnswer(int status, std::string location) {
  TAnswer a;
  a.Status = status;
  // A redirect has no body here, so it names no content type either.
  a.ContentType.clear();
  a.Headers.emplace_back("Location", std::move(location));
  return a;
}

std::string_view ReasonPhrase(int status) {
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
      // Other codes get a phrase by their class: 418 reads "Bad Request" and 502 "Server Error".
      // Clients act on the number, not on the phrase.
      return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Server Error";
  }
}

}  // namespace webserver
}  // namespace ormi
