/*
 * Checks the registry from the outside: series are registered, updated through the returned
 * references and read back as whole exposition texts, so a change of order, escaping or number
 * format shows as a difference. Refused registrations, the number format on its own and counting
 * from several threads are tested too. A test that needs a registry makes its own, so metric names
 * may repeat between tests.
 */
#include "web/metrics_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace ormi {
namespace {

TEST(MetricsRegistry, TextOfEveryKindWithEscapesAndCumulativeBuckets) {
  TMetricsRegistry r;
  // Help text escapes the newline and the backslash; a label value escapes the double quote too,
  // since it is written between quotes.
  r.Counter("t_requests_total", "Requests,\nanswered \\ all.", {{"route", "a\"b\\c\nd"}}).Add(3);
  r.Gauge("t_busy", "Busy now.").Add(-2);
  THistogram& h = r.Histogram("t_seconds", "Time.", {0.5, 1, 2.5}, {{"front", "page"}});
  // A bound includes its own value: 0.1 and 0.5 give 2 at le=0.5, 0.7 makes 3 at le=1, nothing
  // lies in (1, 2.5] so 3 repeats, and 3.0 and 100.0 reach only +Inf, 5. The sum is 104.3.
  for (double v : {0.1, 0.5, 0.7, 3.0, 100.0}) h.Observe(v);
  r.GaugeFunction("t_ratio", "Read at scrape.", [] { return 0.25; });
  EXPECT_EQ(r.Text(),
            "# HELP t_requests_total Requests,\\nanswered \\\\ all.\n"
            "# TYPE t_requests_total counter\n"
            "t_requests_total{route=\"a\\\"b\\\\c\\nd\"} 3\n"
            "# HELP t_busy Busy now.\n"
            "# TYPE t_busy gauge\n"
            "t_busy -2\n"
            "# HELP t_seconds Time.\n"
            "# TYPE t_seconds histogram\n"
            "t_seconds_bucket{front=\"page\",le=\"0.5\"} 2\n"
            "t_seconds_bucket{front=\"page\",le=\"1\"} 3\n"
            "t_seconds_bucket{front=\"page\",le=\"2.5\"} 3\n"
            "t_seconds_bucket{front=\"page\",le=\"+Inf\"} 5\n"
            "t_seconds_sum{front=\"page\"} 104.3\n"
            "t_seconds_count{front=\"page\"} 5\n"
            "# HELP t_ratio Read at scrape.\n"
            "# TYPE t_ratio gauge\n"
            "t_ratio 0.25\n");
}

TEST(MetricsRegistry, SeriesOfOneNameShareTheirHeaderAndZerosCanBeHidden) {
  TMetricsRegistry r;
  r.Counter("t_total", "Answers.", {{"status", "200"}}).Add(1);
  r.Counter("t_total", "Answers.", {{"status", "404"}});
  EXPECT_EQ(r.Text(),
            "# HELP t_total Answers.\n# TYPE t_total counter\n"
            "t_total{status=\"200\"} 1\nt_total{status=\"404\"} 0\n");
  // Hiding is set by name on a family that already exists: the 404 series at 0 drops out, while
  // the header stays for the 200 series.
  r.HideZeroSeries("t_total");
  EXPECT_EQ(r.Text(),
            "# HELP t_total Answers.\n# TYPE t_total counter\nt_total{status=\"200\"} 1\n");
}

TEST(MetricsRegistry, BadNamesTypesAndBoundsAreRefused) {
  TMetricsRegistry r;
  r.Counter("t_total", "x", {{"a", "1"}});
  EXPECT_THROW(r.Counter("t_total", "x", {{"a", "1"}}), std::invalid_argument);  // twice
  EXPECT_THROW(r.Gauge("t_total", "x"), std::invalid_argument);                  // other type
  for (const char* name : {"", "1abc", "a-b", "a b", "a{b}"}) {
    EXPECT_THROW(r.Gauge(name, "x"), std::invalid_argument) << name;
  }
  EXPECT_THROW(r.Gauge("g", "x", {{"__reserved", "1"}}), std::invalid_argument);
  // A colon is allowed in metric names but not in label names; le is taken by a histogram's own
  // bucket bounds.
  EXPECT_THROW(r.Gauge("g", "x", {{"a:b", "1"}}), std::invalid_argument);
  EXPECT_THROW(r.Histogram("h", "x", {1}, {{"le", "1"}}), std::invalid_argument);
  EXPECT_THROW(THistogram({2, 1}), std::invalid_argument);
  EXPECT_THROW(THistogram({1, 1}), std::invalid_argument);
}

TEST(MetricsRegistry, ValuesAsTheTextFormatWritesThem) {
  const std::vector<std::pair<double, std::string>> cases = {{0, "0"},
                                                             {3, "3"},
                                                             {-2.5, "-2.5"},
                                                             {0.1, "0.1"},
                                                             {1e21, "1e+21"},
                                                             {1.0 / 0.0, "+Inf"},
                                                             {-1.0 / 0.0, "-Inf"},
                                                             {0.0 / 0.0, "NaN"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(MetricValueText(value), text) << text;
}

TEST(MetricsRegistry, ThreadsCountingAtOnceLoseNothing) {
  TMetricsRegistry r;
  TCounter& c = r.Counter("t_total", "x");
  THistogram& h = r.Histogram("t_seconds", "x", {1});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        c.Add();
        // Odd i gives 0.5 and even i 2.0, so four threads put 20000 observations on either side of
        // the bound 1; the second cumulative count holds both, 40000.
        h.Observe(i % 2 ? 0.5 : 2.0);
        if (i % 1000 == 0) (void)r.Text();
      }
    });
  }
  // The updates are relaxed atomics; the joins make all of them visible to the reads below.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(c.Value(), 40000u);
  const THistogram::TSnapshot s = h.Snapshot();
  EXPECT_EQ(s.Cumulative[0], 20000u);
  EXPECT_EQ(s.Cumulative[1], 40000u);
  // 0.5 and 2.0 add exactly in binary, so the order of the threads' additions cannot change the
  // sum, 50000.
  EXPECT_DOUBLE_EQ(s.Sum, 20000 * 0.5 + 20000 * 2.0);
}

}  // namespace
}  // namespace ormi
