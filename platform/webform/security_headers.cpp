/*
 * Builds the policy string once, when the server is constructed, and then each answer's head
 * around it as plain text, with no state shared between the two functions.
 */
#include "platform/webform/security_headers.h"

namespace ormi::webserver {

std::string ContentSecurityPolicy(std::string_view publishedUrl) {
  std::string images = "'self'";
  for (std::string_view scheme : {"http://", "https://"}) {
    if (publishedUrl.substr(0, scheme.size()) != scheme) continue;
    const std::size_t end = publishedUrl.find('/', scheme.size());
    std::string_view origin = publishedUrl.substr(0, end);
    // A space, semicolon or comma would end the source or its directive and change the rest of the
    // policy.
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

void WriteAnswerHead(std::string& h, const TAnswer& answer, std::string_view csp, bool keepAlive) {
  h = "HTTP/1.1 ";
  h += std::to_string(answer.Status);
  h += ' ';
  h += ReasonPhrase(answer.Status);
  h += "\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
       "X-Frame-Options: DENY\r\nContent-Security-Policy: ";
  h += csp;
  h += "\r\nCache-Control: ";
  h += answer.CacheControl;
  if (!answer.ContentType.empty()) {
    h += "\r\nContent-Type: ";
    h += answer.ContentType;
  }
  for (const auto& [name, value] : answer.Headers) {
    h += "\r\n";
    h += name;
    h += ": ";
    h += value;
  }
  // The body's size is given for a HEAD request too, though the connection then sends no body.
  h += "\r\nContent-Length: ";
  h += std::to_string(answer.Body.size());
  h += keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
}

}  // namespace ormi::webserver
