#pragma once
// What an operator watches a running server by, made once at start and
// owned beside the page's services: the metrics, the health checks and the
// access log, the /healthz and /metrics answers, and the one call the HTTP
// layer makes per answered request.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/webform/server.h"
#include "web/access_log.h"
#include "web/health.h"
#include "web/metrics.h"

namespace ormi {

struct TSettings;
class TFontSet;
struct TAtlasCache;

class TServerOperations {
 public:
  // settings, fonts and the atlas (the pages' cache, which the health check
  // reads) must outlive it. The workers are the settings' (0: one per core,
  // as the server counts them).
  TServerOperations(const TSettings& settings, const TFontSet& fonts, TAtlasCache& atlas);
  TServerOperations(const TServerOperations&) = delete;
  TServerOperations& operator=(const TServerOperations&) = delete;

  // One answered request: counted by route and status, and a line in the
  // access log when it is on. target is the request's path with its query
  // as sent; milliseconds from its arrival to its answer.
  void RequestDone(std::string_view method, std::string_view target, int status,
                   std::uint64_t bytes, double milliseconds);

  // /healthz into the page server's services, and /metrics unless the
  // settings give it a port of its own; the services already there count
  // as a busy worker while they answer.
  void AddServices(TWebServerSettings& server);
  // The settings of the server of /metrics alone on 127.0.0.1 and the
  // metrics port; it opens no sessions.
  TWebServerSettings MetricsServerSettings();

  TServerMetrics Metrics;
  THealthChecks Health;
  TAccessLog AccessLog;
  TRoutePrefixes Prefixes;

 private:
  const TSettings& Settings_;
};

}  // namespace ormi
