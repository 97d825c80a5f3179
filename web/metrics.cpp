/*
 * Registers the server's metric series and updates them as requests, calculations, pictures and
 * feeds finish. The constructor creates the series it updates and keeps pointers to them, so
 * recording is an array index and an add, with no search by name. Busy workers are tracked by
 * guards that raise a gauge and store their start time in a slot, from which Busy() finds the
 * longest-running one. Values owned elsewhere are read through functions at each scrape, which
 * MetricsService answers.
 */
#include "web/metrics.h"

#include <unistd.h>

#include <fstream>

#include "month/month_samples.h"
#include "ormi_version.h"

namespace ormi {

namespace {

using TClock = std::chrono::steady_clock;

// Seconds. A calculation takes from a few tenths of a second (samples from
// the cache) to some seconds (a month of its own on a loaded machine).
const std::vector<double> CalculationBounds = {0.05, 0.1, 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64};
// Seconds. Most answers are pages and files of a few milliseconds.
const std::vector<double> RequestBounds = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                           0.25,  0.5,   1,    2.5,   5,    10};

// The guard of the worker this thread is counted as, so that a nested
// guard of the same metrics counts nothing. Each thread has its own; it
// holds which metrics object counts the thread, nothing a calculation reads.
thread_local const TServerMetrics* CountedBy = nullptr;

// The second number of statm times the page size: 2500 pages of 4096 bytes are 10240000 bytes. An
// unreadable file gives 0 instead of an error, so a scrape still succeeds.
double ResidentBytes() {
  // /proc/self/statm: total and resident pages.
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

}  // namespace

// The names become label values, so changing one starts a new series for whoever collects them. A
// value outside the enum also ends as "other".
std::string_view RouteName(TRoute route) {
  switch (route) {
    case TRoute::Start:
      return "start";
    case TRoute::Page:
      return "page";
    case TRoute::Resource:
      return "resource";
    case TRoute::Script:
      return "script";
    case TRoute::Picture:
      return "picture";
    case TRoute::Api:
      return "api";
    case TRoute::Feed:
      return "feed";
    case TRoute::Health:
      return "healthz";
    case TRoute::Metrics:
      return "metrics";
    case TRoute::Other:
      break;
  }
  return "other";
}

// The first match wins, so the order matters: exact paths, then the API and feed prefixes, then
// pictures, then sessions. An empty prefix matches nothing; otherwise it would match every path.
TRoute RouteOf(std::string_view path, const TRoutePrefixes& p) {
  auto starts = [&](std::string_view prefix) {
    return !prefix.empty() && path.substr(0, prefix.size()) == prefix;
  };
  if (path == "/") return TRoute::Start;
  if (path == "/js/form.js") return TRoute::Script;
  if (path == "/healthz") return TRoute::Health;
  if (path == "/metrics") return TRoute::Metrics;
  if (starts(p.ApiPrefix)) return TRoute::Api;
  if (starts(p.FeedPrefix)) return TRoute::Feed;
  // Paths start with '/', so a PictureUrl that is a full URL on another host is left out of the
  // comparison.
  if (!p.PictureUrl.empty() && p.PictureUrl.front() == '/' && starts(p.PictureUrl)) {
    return TRoute::Picture;
  }
  const std::string exec = "/" + p.ExecCmd + "/";
  if (!p.ExecCmd.empty() && starts(exec)) {
    const std::string_view rest = path.substr(exec.size());
    const std::size_t slash = rest.find('/');
    // "/EXEC/abc" and "/EXEC/abc/" are the session's page; "/EXEC/abc/x" has text after the slash
    // and is a resource.
    if (slash == std::string_view::npos || slash + 1 == rest.size()) return TRoute::Page;
    return TRoute::Resource;
  }
  return TRoute::Other;
}

TServerMetrics::TServerMetrics(int workers) : Workers_(workers < 1 ? 1 : workers) {
  TMetricsRegistry& r = Registry_;
  // The value is a constant 1; the information is in the labels.
  r.GaugeFunction("ormi_build_info", "The program's version and commit.", [] { return 1.0; },
                  {{"version", ORMI_VERSION}, {"commit", ORMI_COMMIT}});
  for (std::size_t route = 0; route < RouteCount; ++route) {
    const std::string name(RouteName(static_cast<TRoute>(route)));
    // Runs one step past the array: the extra column is for statuses not in the list. With 10
    // routes and 17 statuses this makes 180 counters.
    for (std::size_t s = 0; s <= CountedStatuses.size(); ++s) {
      const std::string status =
          s < CountedStatuses.size() ? std::to_string(CountedStatuses[s]) : "other";
      Requests_[route][s] = &r.Counter("ormi_http_requests_total", "Requests answered.",
                                       {{"route", name}, {"status", status}});
    }
  }
  // Must follow the loop above, since it marks a family that already exists. It keeps the many
  // route and status pairs that never occurred out of the text.
  r.HideZeroSeries("ormi_http_requests_total");
  for (std::size_t route = 0; route < RouteCount; ++route) {
    const std::string name(RouteName(static_cast<TRoute>(route)));
    Bytes_[route] = &r.Counter("ormi_http_response_bytes_total", "Bytes of the answers' bodies.",
                               {{"route", name}});
  }
  for (std::size_t route = 0; route < RouteCount; ++route) {
    const std::string name(RouteName(static_cast<TRoute>(route)));
    Durations_[route] = &r.Histogram("ormi_http_request_duration_seconds",
                                     "Time from a request's arrival to its answer.", RequestBounds,
                                     {{"route", name}});
  }
  Calculation_ = &r.Histogram("ormi_calculation_duration_seconds",
                              "Time of a calendar's calculation: chart, month search, picture.",
                              CalculationBounds);
  PicturesWritten_ =
      &r.Counter("ormi_pictures_written_total", "Pictures saved into the output folder.");
  PicturesFailed_ = &r.Counter("ormi_pictures_failed_total",
                               "Pictures that could not be saved into the output folder.");
  FeedAnswers_ = &r.Counter("ormi_feed_answers_total", "Feed requests answered (any status).");
  FeedNotModified_ = &r.Counter("ormi_feed_not_modified_total",
                                "Feed requests answered 304 for the client's ETag.");
  WorkersBusy_ = &r.Gauge("ormi_workers_busy", "Workers serving a request now.");
  // The function holds this object's address, one reason the object must not be copied.
  r.GaugeFunction("ormi_workers", "Workers of the server.", [this] { return double(Workers_); });
  r.GaugeFunction("process_resident_memory_bytes", "Resident memory of the process.",
                  ResidentBytes);
  // One slot per worker, and as many again for threads outside the pool
  // (a test, a second listener); a guard finding no free slot still counts.
  Slots_ = std::size_t(Workers_) * 2;
  // make_unique sets the slots to 0, which means free.
  Started_ = std::make_unique<std::atomic<std::int64_t>[]>(Slots_);
}

void TServerMetrics::WatchSessions(std::function<std::size_t()> liveSessions) {
  Registry_.GaugeFunction("ormi_sessions_live", "Visitors' sessions held now.",
                          [read = std::move(liveSessions)] { return double(read()); });
}

// Each function takes its own Stats(), so the figures of one scrape may come from slightly
// different moments. The byte figures are table counts times the size of a table.
void TServerMetrics::WatchSampleCache(const TMonthSampleCache& cache) {
  Registry_.CounterFunction(
      "ormi_sample_cache_hits_total",
      "Month-sample tables found in the cache (ready, or being computed by another visitor).",
      [&cache] {
        const auto s = cache.Stats();
        return double(s.Hits + s.Waits);
      });
  Registry_.CounterFunction("ormi_sample_cache_misses_total",
                            "Month-sample tables computed for want of one in the cache.",
                            [&cache] { return double(cache.Stats().Misses); });
  Registry_.GaugeFunction(
      "ormi_sample_cache_bytes", "Bytes of month-sample tables kept now.",
      [&cache] { return double(cache.Stats().Entries * sizeof(TSampleTable)); });
  Registry_.GaugeFunction(
      "ormi_sample_cache_capacity_bytes", "Bytes of month-sample tables kept at most.",
      [&cache] { return double(cache.Stats().Capacity * sizeof(TSampleTable)); });
}

// Safe to call from several threads, but the three updates are separate: a scrape in between can
// see the request counted before its bytes or duration.
void TServerMetrics::RecordRequest(TRoute route, int status, std::uint64_t bytes,
                                   double milliseconds) {
  const std::size_t r = static_cast<std::size_t>(route) < RouteCount
                            ? static_cast<std::size_t>(route)
                            : static_cast<std::size_t>(TRoute::Other);
  // An unlisted status leaves s at 17, the "other" column: 404 stops at 9, 418 runs to the end.
  std::size_t s = 0;
  while (s < CountedStatuses.size() && CountedStatuses[s] != status) ++s;
  Requests_[r][s]->Add();
  Bytes_[r]->Add(bytes);
  // The histogram's bounds are in seconds: 250 ms is observed as 0.25.
  Durations_[r]->Observe(milliseconds / 1000);
}

void TServerMetrics::RecordCalculation(std::chrono::steady_clock::duration took) {
  Calculation_->Observe(std::chrono::duration<double>(took).count());
}

void TServerMetrics::RecordPicture(bool written) {
  (written ? PicturesWritten_ : PicturesFailed_)->Add();
}

// A 304 answer counts in both, so the second counter is a part of the first.
void TServerMetrics::RecordFeedAnswer(bool notModified) {
  FeedAnswers_->Add();
  if (notModified) FeedNotModified_->Add();
}

// A nested guard returns with Metrics_ still null, which tells its destructor to undo nothing.
// Guards must end on the thread that made them, in reverse order, because Previous_ restores a
// thread-local value.
TServerMetrics::TBusyWorker::TBusyWorker(TServerMetrics& metrics) {
  if (CountedBy == &metrics) return;
  Previous_ = CountedBy;
  CountedBy = &metrics;
  Metrics_ = &metrics;
  metrics.WorkersBusy_->Add(1);
  // Ticks of 0 mark a free slot; a start at tick 0 is taken as tick 1.
  const std::int64_t now = std::max<std::int64_t>(1, TClock::now().time_since_epoch().count());
  for (Slot_ = 0; Slot_ < metrics.Slots_; ++Slot_) {
    // Reset for each slot, because a failed exchange overwrites it with the value found there. The
    // exchange lets two threads compete for a slot without a lock; if none is free, Slot_ ends
    // equal to Slots_.
    std::int64_t free = 0;
    if (metrics.Started_[Slot_].compare_exchange_strong(free, now)) return;
  }
}

TServerMetrics::TBusyWorker::~TBusyWorker() {
  if (!Metrics_) return;
  // A guard that found no slot must not write past the array.
  if (Slot_ < Metrics_->Slots_) Metrics_->Started_[Slot_].store(0);
  Metrics_->WorkersBusy_->Add(-1);
  CountedBy = Previous_;
}

// Reads the gauge and then the slots without a lock, so they are close in time but not one
// snapshot. The smallest non-zero tick is the earliest start: of 0, 700 and 300, it takes 300.
TServerMetrics::TBusy TServerMetrics::Busy() const {
  TBusy b;
  b.Workers = Workers_;
  b.Busy = static_cast<int>(WorkersBusy_->Value());
  std::int64_t oldest = 0;
  for (std::size_t i = 0; i < Slots_; ++i) {
    const std::int64_t t = Started_[i].load();
    if (t != 0 && (oldest == 0 || t < oldest)) oldest = t;
  }
  if (oldest != 0) b.LongestSince = TClock::time_point(TClock::duration(oldest));
  return b;
}

TWebServerSettings::TService MetricsService(TServerMetrics& metrics) {
  return {"/metrics", [&metrics](std::string_view rest, const TFormFields&) {
            if (!rest.empty()) throw ServiceNotFound();
            // Made before the text is built, so the scrape sees its own worker as busy.
            TServerMetrics::TBusyWorker busy(metrics);
            TFormResource answer;
            answer.ContentType = std::string(MetricsContentType);
            answer.Body = metrics.Text();
            return answer;
          }};
}

}  // namespace ormi
