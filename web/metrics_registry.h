#pragma once
// Counters, gauges and histograms with fixed buckets, and their text in the
// exposition format a metrics scraper reads (text format 0.0.4). Every
// series is made when the registry is set up, before the server runs, so
// the label sets are bounded by construction and updating a series is one
// atomic operation, without a lock or a lookup. A registry belongs to the
// services of one server; nothing here is shared between registries.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ormi {

// The labels of one series, in the order they are written: {{"route", "api"}}.
using TMetricLabels = std::vector<std::pair<std::string, std::string>>;

class TCounter {
 public:
  void Add(std::uint64_t n = 1) { Value_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t Value() const { return Value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> Value_{0};
};

class TGauge {
 public:
  void Add(std::int64_t n) { Value_.fetch_add(n, std::memory_order_relaxed); }
  void Set(std::int64_t v) { Value_.store(v, std::memory_order_relaxed); }
  std::int64_t Value() const { return Value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> Value_{0};
};

// Observations counted into fixed buckets by their upper bounds (ascending,
// the last bucket, +Inf, implied), with their sum.
class THistogram {
 public:
  explicit THistogram(std::vector<double> upperBounds);
  void Observe(double value);

  struct TSnapshot {
    std::vector<std::uint64_t> Cumulative;  // one per bound, then +Inf (the count)
    double Sum = 0;
  };
  // Read without stopping the writers: each bucket is exact, the sum may lag
  // an observation made meanwhile.
  TSnapshot Snapshot() const;
  const std::vector<double>& UpperBounds() const { return Bounds_; }

 private:
  std::vector<double> Bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> Counts_;  // Bounds_.size() + 1
  std::atomic<double> Sum_{0};
};

class TMetricsRegistry {
 public:
  TMetricsRegistry() = default;
  TMetricsRegistry(const TMetricsRegistry&) = delete;
  TMetricsRegistry& operator=(const TMetricsRegistry&) = delete;

  // Registration, while the registry is being set up (not thread-safe).
  // Series of one name share its help text and type; the name and label
  // names must be valid metric names (checked: std::invalid_argument).
  // The returned references stay valid for the registry's life.
  TCounter& Counter(std::string_view name, std::string_view help, TMetricLabels labels = {});
  TGauge& Gauge(std::string_view name, std::string_view help, TMetricLabels labels = {});
  THistogram& Histogram(std::string_view name, std::string_view help,
                        std::vector<double> upperBounds, TMetricLabels labels = {});
  // A value read when the registry is written out (a table's size, a
  // cache's own counters); `read` must be safe to call from any thread.
  void CounterFunction(std::string_view name, std::string_view help, std::function<double()> read,
                       TMetricLabels labels = {});
  void GaugeFunction(std::string_view name, std::string_view help, std::function<double()> read,
                     TMetricLabels labels = {});
  // Counter series of this name whose value is 0 are left out of the text
  // (a family of many bounded combinations, most never seen).
  void HideZeroSeries(std::string_view name);

  // Every series in the text format, families in registration order.
  std::string Text() const;

 private:
  enum class TType { Counter, Gauge, Histogram };
  struct TSeries {
    TMetricLabels Labels;
    TCounter* Counter = nullptr;
    TGauge* Gauge = nullptr;
    THistogram* Histogram = nullptr;
    std::function<double()> Read;
  };
  struct TFamily {
    std::string Name, Help;
    TType Type;
    bool HideZero = false;
    std::vector<TSeries> Series;
  };
  TFamily& FamilyOf(std::string_view name, std::string_view help, TType type,
                    const TMetricLabels& labels);
  std::deque<TFamily> Families_;
  std::deque<TCounter> Counters_;
  std::deque<TGauge> Gauges_;
  std::deque<THistogram> Histograms_;
};

// The content type of TMetricsRegistry::Text.
inline constexpr std::string_view MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// A sample value as the text format writes it: integers without a point,
// others in the shortest form that reads back the same; +Inf, -Inf, NaN.
std::string MetricValueText(double value);

}  // namespace ormi
