#pragma once
// The server's metrics: what it answered (by route and status), how long
// calculations take, live sessions, the month-sample cache, pictures,
// feeds and busy workers, served as GET /metrics in the scrapers' text
// format. One TServerMetrics belongs to the services made at start and is
// handed to every front; its updates are single atomic operations.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/webform/server.h"
#include "web/metrics_registry.h"

namespace ormi {

class TMonthSampleCache;

// What a request was for: the label of its series, a small fixed set so
// that no visitor's URL becomes a series of its own.
enum class TRoute {
  Start,     // "/": a new visitor's first page
  Page,      // /EXEC/<id>/: a session's page, its submissions
  Resource,  // /EXEC/<id>/<name>: a session's calendar file or large picture
  Script,    // /js/form.js
  Picture,   // the published pictures
  Api,       // /api/v1/
  Feed,      // the calendar feeds
  Health,    // /healthz
  Metrics,   // /metrics
  Other,     // anything else (a 404)
};
inline constexpr std::size_t RouteCount = static_cast<std::size_t>(TRoute::Other) + 1;
std::string_view RouteName(TRoute route);

// The route of a request's path (without its query). execCmd is the
// sessions' first path segment, pictureUrl the pictures' URL prefix (when it
// is a path), feedPrefix the feeds' ("/feed/").
struct TRoutePrefixes {
  std::string ExecCmd = "EXEC";
  std::string PictureUrl = "/pictures/";
  std::string ApiPrefix = "/api/v1/";
  std::string FeedPrefix = "/feed/";
};
TRoute RouteOf(std::string_view path, const TRoutePrefixes& prefixes);

// The statuses counted by their code; any other counts as "other".
inline constexpr std::array<int, 17> CountedStatuses = {200, 204, 206, 301, 302, 303, 304, 400, 403,
                                                        404, 405, 408, 413, 429, 431, 500, 503};

class TServerMetrics {
 public:
  // workers: the size of the server's worker pool (for the busy share).
  explicit TServerMetrics(int workers);
  TServerMetrics(const TServerMetrics&) = delete;
  TServerMetrics& operator=(const TServerMetrics&) = delete;

  // What the server reads at every scrape: its live sessions, the shared
  // month samples. Call before the server runs; the functions must be safe
  // from any thread and outlive this object's last scrape.
  void WatchSessions(std::function<std::size_t()> liveSessions);
  void WatchSampleCache(const TMonthSampleCache& cache);

  // One answered request: its route, status, the bytes of its body and the
  // time from its arrival to its answer.
  void RecordRequest(TRoute route, int status, std::uint64_t bytes, double milliseconds);
  // One calculation of a calendar, whatever its outcome.
  void RecordCalculation(std::chrono::steady_clock::duration took);
  // A picture saved into the output folder, or one that could not be.
  void RecordPicture(bool written);
  // A feed answered; notModified: with 304 for the client's ETag.
  void RecordFeedAnswer(bool notModified);

  // While it lives, a worker counts as busy. A guard made on a thread that
  // already holds one for this object counts nothing more, so a request
  // counted by the HTTP layer and again by its handler is one busy worker.
  class TBusyWorker {
   public:
    explicit TBusyWorker(TServerMetrics& metrics);
    ~TBusyWorker();
    TBusyWorker(const TBusyWorker&) = delete;
    TBusyWorker& operator=(const TBusyWorker&) = delete;

   private:
    TServerMetrics* Metrics_ = nullptr;         // null when an outer guard counts
    const TServerMetrics* Previous_ = nullptr;  // what the thread was counted by before
    std::size_t Slot_ = 0;
  };

  // The workers busy now, and since when the longest-busy one has worked
  // (steady clock; none busy: 0 and a default time point).
  struct TBusy {
    int Busy = 0;
    int Workers = 0;
    std::chrono::steady_clock::time_point LongestSince{};
  };
  TBusy Busy() const;

  // The exposition text of every metric.
  std::string Text() const { return Registry_.Text(); }
  const TMetricsRegistry& Registry() const { return Registry_; }

 private:
  TMetricsRegistry Registry_;
  int Workers_;
  std::array<std::array<TCounter*, CountedStatuses.size() + 1>, RouteCount> Requests_{};
  std::array<TCounter*, RouteCount> Bytes_{};
  std::array<THistogram*, RouteCount> Durations_{};
  THistogram* Calculation_ = nullptr;
  TCounter* PicturesWritten_ = nullptr;
  TCounter* PicturesFailed_ = nullptr;
  TCounter* FeedAnswers_ = nullptr;
  TCounter* FeedNotModified_ = nullptr;
  TGauge* WorkersBusy_ = nullptr;
  // When each busy worker started (steady-clock ticks; 0 for a free slot),
  // one slot per worker and a few for work outside the pool.
  std::unique_ptr<std::atomic<std::int64_t>[]> Started_;
  std::size_t Slots_ = 0;
};

// GET /metrics: the metrics' text. The answer counts its own worker busy.
TWebServerSettings::TService MetricsService(TServerMetrics& metrics);

}  // namespace ormi
