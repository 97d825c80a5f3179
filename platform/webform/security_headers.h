#pragma once
// The head of every answer: its status line, the safety headers (no
// referrer, no sniffing, no framing, the content security policy) and the
// answer's own headers.
#include <string>
#include <string_view>

#include "platform/webform/error_pages.h"

namespace ormi::webserver {

// Only the page's own script runs; pictures come from this server or from
// the host of a published URL on another host.
std::string ContentSecurityPolicy(std::string_view publishedUrl);

// The answer's head into `head` (replacing what it held), up to and with
// its blank line; keepAlive false adds "Connection: close".
void WriteAnswerHead(std::string& head, const TAnswer& answer, std::string_view csp,
                     bool keepAlive);

}  // namespace ormi::webserver
