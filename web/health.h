#pragma once
// Whether the server can serve a visitor now: the atlas reads, the fonts
// are there, a file can be written into the output folder, and no worker has
// been busy for longer than a request may take. GET /healthz answers 200
// "ok" when all hold and 503 with one line per failing check otherwise, for
// a balancer, a watchdog or a timer that restarts the service.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/webform/server.h"

namespace ormi {

struct TSettings;
class TFontSet;
class TServerMetrics;
struct TAtlasCache;

struct THealthReport {
  bool Ok() const { return Problems.empty(); }
  // "atlas: ...", "fonts: ...", "output folder: ...", "workers: ...".
  std::vector<std::string> Problems;
};

class THealthChecks {
 public:
  // All must outlive the checks; the atlas is read through the pages'
  // cache, so a check costs a look at the files' times when they are
  // unchanged. stuckAfter: a worker busy longer than this counts as stuck.
  THealthChecks(const TSettings& settings, const TFontSet& fonts, TAtlasCache& atlas,
                const TServerMetrics& metrics, std::chrono::seconds stuckAfter);

  // Runs every check now.
  THealthReport Check() const;
  // The last report when it is younger than a second, else a new one: a
  // client that asks in a loop makes the checks run once a second at most.
  THealthReport Recent();

 private:
  const TSettings& Settings_;
  const TFontSet& Fonts_;
  TAtlasCache& Atlas_;
  const TServerMetrics& Metrics_;
  std::chrono::seconds StuckAfter_;
  std::mutex Mutex_;
  std::chrono::steady_clock::time_point Checked_{};
  THealthReport Last_;
  bool Any_ = false;
};

// GET /healthz: "ok\n" with 200, or 503 with the failing checks' lines.
TWebServerSettings::TService HealthService(THealthChecks& checks, TServerMetrics& metrics);

}  // namespace ormi
