/*
 * Keeps metric families with their labelled series and writes them in the text format that
 * scrapers read. Registration goes through FamilyOf, which checks names and finds or creates the
 * family; the caller then adds a series pointing to a counter, gauge or histogram, or holding a
 * function to read. Updates go straight to the returned objects, and Text() walks the families in
 * the order they were first registered. Nothing here locks the family list, so registration has to
 * be finished before other threads call Text().
 */
#include "web/metrics_registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ormi {

namespace {

// A digit is accepted anywhere but first. The explicit ASCII ranges keep the result independent of
// the locale.
bool IsMetricName(std::string_view name, bool colonAllowed) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colonAllowed && c == ':');
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Help texts escape the backslash and the line feed; label values also the
// double quote.
void AppendEscaped(std::string& out, std::string_view text, bool quote) {
  // Without the escapes, a line feed or quote in a value would end the line or the label early.
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (quote && c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
}

// The extra label is the histogram's "le", written after the series' own: {route="page",le="0.5"}.
// With no labels at all even the braces are left out.
void AppendLabels(std::string& out, const TMetricLabels& labels,
                  const std::pair<std::string, std::string>* extra = nullptr) {
  if (labels.empty() && !extra) return;
  out += '{';
  bool first = true;
  auto one = [&](const std::pair<std::string, std::string>& label) {
    if (!first) out += ',';
    first = false;
    out += label.first;
    out += "=\"";
    AppendEscaped(out, label.second, true);
    out += '"';
  };
  for (const auto& label : labels) one(label);
  if (extra) one(*extra);
  out += '}';
}

}  // namespace

std::string MetricValueText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[32];
  // to_chars gives the shortest text that reads back as the same double, such as 0.25 or 64, and
  // ignores the locale, so the decimal point is never a comma.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("NaN");
}

// There is one more count than bounds, for values above the last one.
THistogram::THistogram(std::vector<double> upperBounds)
    : Bounds_(std::move(upperBounds)),
      Counts_(std::make_unique<std::atomic<std::uint64_t>[]>(Bounds_.size() + 1)) {
  // The finite test is needed besides the order tests: comparisons with NaN are false, so NaN
  // could pass those. Infinity is refused because the +Inf bucket is already added by the class.
  if (!std::is_sorted(Bounds_.begin(), Bounds_.end()) ||
      std::adjacent_find(Bounds_.begin(), Bounds_.end()) != Bounds_.end() ||
      std::any_of(Bounds_.begin(), Bounds_.end(), [](double b) { return !std::isfinite(b); })) {
    throw std::invalid_argument("histogram bounds must be finite and strictly ascending");
  }
}

// Adds to one bucket only; Snapshot() does the summing. With bounds 1, 2, 4, the value 2 goes to
// index 1, 2.5 to index 2 and 5 to index 3, the +Inf bucket.
void THistogram::Observe(double value) {
  // The first bucket whose bound is at least the value; NaN lands in +Inf.
  const std::size_t i =
      std::isnan(value)
          ? Bounds_.size()
          : std::size_t(std::lower_bound(Bounds_.begin(), Bounds_.end(), value) - Bounds_.begin());
  Counts_[i].fetch_add(1, std::memory_order_relaxed);
  // One NaN added to the sum would make it NaN for good.
  if (!std::isnan(value)) Sum_.fetch_add(value, std::memory_order_relaxed);
}

// Turns the separate counts into running totals: 2, 0, 3, 1 become 2, 2, 5, 6. The list has at
// least one entry, and the last is the number of observations. The sum is read afterwards, so an
// Observe() running meanwhile may be in one and not the other.
THistogram::TSnapshot THistogram::Snapshot() const {
  TSnapshot s;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i <= Bounds_.size(); ++i) {
    total += Counts_[i].load(std::memory_order_relaxed);
    s.Cumulative.push_back(total);
  }
  s.Sum = Sum_.load(std::memory_order_relaxed);
  return s;
}

// Returns the family to which the caller adds its series, after refusing bad names, a second type
// for the same name and a repeated set of labels. A family keeps the help text of its first
// registration; later ones are ignored.
TMetricsRegistry::TFamily& TMetricsRegistry::FamilyOf(std::string_view name, std::string_view help,
                                                      TType type, const TMetricLabels& labels) {
  if (!IsMetricName(name, true)) {
    throw std::invalid_argument("not a metric name: " + std::string(name));
  }
  for (const auto& label : labels) {
    // "le" is refused for histograms because Text() writes that label itself, and a second one
    // would clash.
    if (!IsMetricName(label.first, false) || label.first.rfind("__", 0) == 0 ||
        (type == TType::Histogram && label.first == "le")) {
      throw std::invalid_argument("not a label name: " + label.first);
    }
  }
  for (TFamily& family : Families_) {
    if (family.Name != name) continue;
    if (family.Type != type) {
      throw std::invalid_argument("metric " + std::string(name) + " registered with two types");
    }
    for (const TSeries& series : family.Series) {
      if (series.Labels == labels) {
        throw std::invalid_argument("metric " + std::string(name) + " registered twice");
      }
    }
    return family;
  }
  Families_.push_back(TFamily{std::string(name), std::string(help), type, false, {}});
  return Families_.back();
}

// The series keeps a pointer to the counter and the caller keeps the reference, so the counter has
// to stay at its address while others are added.
TCounter& TMetricsRegistry::Counter(std::string_view name, std::string_view help,
                                    TMetricLabels labels) {
  TFamily& family = FamilyOf(name, help, TType::Counter, labels);
  TCounter& counter = Counters_.emplace_back();
  family.Series.push_back(TSeries{std::move(labels), &counter, nullptr, nullptr, {}});
  return counter;
}

TGauge& TMetricsRegistry::Gauge(std::string_view name, std::string_view help,
                                TMetricLabels labels) {
  TFamily& family = FamilyOf(name, help, TType::Gauge, labels);
  TGauge& gauge = Gauges_.emplace_back();
  family.Series.push_back(TSeries{std::move(labels), nullptr, &gauge, nullptr, {}});
  return gauge;
}

THistogram& TMetricsRegistry::Histogram(std::string_view name, std::string_view help,
                                        std::vector<double> upperBounds, TMetricLabels labels) {
  TFamily& family = FamilyOf(name, help, TType::Histogram, labels);
  THistogram& histogram = Histograms_.emplace_back(std::move(upperBounds));
  family.Series.push_back(TSeries{std::move(labels), nullptr, nullptr, &histogram, {}});
  return histogram;
}

void TMetricsRegistry::CounterFunction(std::string_view name, std::string_view help,
                                       std::function<double()> read, TMetricLabels labels) {
  TFamily& family = FamilyOf(name, help, TType::Counter, labels);
  // Three null pointers tell Text() to call the function, so it must not be empty. It runs at
  // every scrape, on the scraping thread.
  family.Series.push_back(TSeries{std::move(labels), nullptr, nullptr, nullptr, std::move(read)});
}

void TMetricsRegistry::GaugeFunction(std::string_view name, std::string_view help,
                                     std::function<double()> read, TMetricLabels labels) {
  TFamily& family = FamilyOf(name, help, TType::Gauge, labels);
  family.Series.push_back(TSeries{std::move(labels), nullptr, nullptr, nullptr, std::move(read)});
}

// Affects families registered so far; an unknown name changes nothing. Text() applies the mark to
// counters and to values read by a function.
void TMetricsRegistry::HideZeroSeries(std::string_view name) {
  for (TFamily& family : Families_) {
    if (family.Name == name) family.HideZero = true;
  }
}

std::string TMetricsRegistry::Text() const {
  std::string out;
  for (const TFamily& family : Families_) {
    // The two header lines come before the series are looked at, so they appear even when each
    // series of the family is hidden.
    out += "# HELP " + family.Name + ' ';
    AppendEscaped(out, family.Help, false);
    out += "\n# TYPE " + family.Name + ' ';
    out += family.Type == TType::Counter ? "counter"
           : family.Type == TType::Gauge ? "gauge"
                                         : "histogram";
    out += '\n';
    for (const TSeries& series : family.Series) {
      if (series.Histogram) {
        // One snapshot serves the buckets, sum and count, so the +Inf bucket and _count agree
        // while observations go on.
        const THistogram::TSnapshot s = series.Histogram->Snapshot();
        const std::vector<double>& bounds = series.Histogram->UpperBounds();
        for (std::size_t i = 0; i < s.Cumulative.size(); ++i) {
          // The entry after the last bound has no number of its own and is labelled +Inf.
          const std::pair<std::string, std::string> le{
              "le", i < bounds.size() ? MetricValueText(bounds[i]) : std::string("+Inf")};
          out += family.Name + "_bucket";
          AppendLabels(out, series.Labels, &le);
          out += ' ' + std::to_string(s.Cumulative[i]) + '\n';
        }
        out += family.Name + "_sum";
        AppendLabels(out, series.Labels);
        out += ' ' + MetricValueText(s.Sum) + '\n';
        out += family.Name + "_count";
        AppendLabels(out, series.Labels);
        out += ' ' + std::to_string(s.Cumulative.back()) + '\n';
        continue;
      }
      std::string value;
      bool zero = false;
      if (series.Counter) {
        zero = series.Counter->Value() == 0;
        value = std::to_string(series.Counter->Value());
      } else if (series.Gauge) {
        value = std::to_string(series.Gauge->Value());
      } else {
        const double v = series.Read();
        zero = v == 0;
        value = MetricValueText(v);
      }
      if (zero && family.HideZero) continue;
      out += family.Name;
      AppendLabels(out, series.Labels);
      out += ' ' + value + '\n';
    }
  }
  return out;
}

}  // namespace ormi
