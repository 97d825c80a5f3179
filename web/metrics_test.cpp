/*
 * Exercises the server's metrics without a server: paths are sorted into routes, while requests,
 * feed answers and pictures are recorded by direct calls and looked up as lines of the written
 * text. The busy-worker guards are read through Busy, with nested scopes and a second thread,
 * because their count depends on which thread holds them.
 */
#include "web/metrics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ormi {
namespace {

TEST(ServerMetrics, RoutesAreAFixedSetWhateverThePath) {
  const TRoutePrefixes p;
  // What follows the session id decides: nothing or a slash is a page, a file name a resource.
  // Near misses such as /EXEC alone, /metrics/x and the empty path fall to Other.
  const std::vector<std::pair<std::string, TRoute>> cases = {
      {"/", TRoute::Start},
      {"/EXEC/a.0123456789abcdef0123456789abcdef/", TRoute::Page},
      {"/EXEC/0123456789abcdef0123456789abcdef", TRoute::Page},
      {"/EXEC/a.0123456789abcdef0123456789abcdef/calendar.ics", TRoute::Resource},
      {"/js/form.js", TRoute::Script},
      {"/pictures/3_5_dez_ivizuv_1.gif", TRoute::Picture},
      {"/api/v1/events", TRoute::Api},
      {"/feed/token.ics", TRoute::Feed},
      {"/healthz", TRoute::Health},
      {"/metrics", TRoute::Metrics},
      {"/metrics/x", TRoute::Other},
      {"/EXEC", TRoute::Other},
      {"/favicon.ico", TRoute::Other},
      {"", TRoute::Other},
  };
  for (const auto& [path, route] : cases) {
    EXPECT_EQ(RouteName(RouteOf(path, p)), RouteName(route)) << path;
  }
  TRoutePrefixes elsewhere;
  elsewhere.PictureUrl = "https://pictures.example/";  // another host serves them
  EXPECT_EQ(RouteOf("/pictures/3_5_dez_ivizuv_1.gif", elsewhere), TRoute::Other);
}

TEST(ServerMetrics, RequestsCountByRouteAndStatusOnly) {
  TServerMetrics m(2);
  m.RecordRequest(TRoute::Api, 200, 1000, 3);
  m.RecordRequest(TRoute::Api, 200, 24, 2000);
  m.RecordRequest(TRoute::Api, 418, 5, 1);
  // A route or status outside the known ones is counted under the label "other", so an odd request
  // adds no series.
  m.RecordRequest(static_cast<TRoute>(99), 999, 0, 0);
  // Bytes add up to 1000 + 24 + 5 = 1029. Times go in as milliseconds and are counted in seconds:
  // 3 ms and 1 ms fit under 0.005, while 2000 ms is first counted at 2.5, hence 2, 2 and 3.
  const std::string text = m.Text();
  for (const char* line : {
           "ormi_http_requests_total{route=\"api\",status=\"200\"} 2\n",
           "ormi_http_requests_total{route=\"api\",status=\"other\"} 1\n",
           "ormi_http_requests_total{route=\"other\",status=\"other\"} 1\n",
           "ormi_http_response_bytes_total{route=\"api\"} 1029\n",
           "ormi_http_request_duration_seconds_bucket{route=\"api\",le=\"0.005\"} 2\n",
           "ormi_http_request_duration_seconds_bucket{route=\"api\",le=\"1\"} 2\n",
           "ormi_http_request_duration_seconds_bucket{route=\"api\",le=\"2.5\"} 3\n",
           "ormi_http_request_duration_seconds_count{route=\"api\"} 3\n",
           "ormi_workers 2\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // Combinations never seen are left out.
  EXPECT_EQ(text.find("ormi_http_requests_total{route=\"page\""), std::string::npos);
}

TEST(ServerMetrics, ABusyWorkerCountsOnceHoweverManyGuardsItsThreadHolds) {
  TServerMetrics m(4);
  EXPECT_EQ(m.Busy().Busy, 0);
  {
    TServerMetrics::TBusyWorker outer(m);
    {
      TServerMetrics::TBusyWorker inner(m);
      EXPECT_EQ(m.Busy().Busy, 1);
      // A guard on another thread is a second worker. The join ends it before the inner guard
      // goes, so only the outer one is left to count afterwards.
      std::thread([&m] {
        TServerMetrics::TBusyWorker other(m);
        EXPECT_EQ(m.Busy().Busy, 2);
      }).join();
    }
    EXPECT_EQ(m.Busy().Busy, 1);
    EXPECT_NE(m.Busy().LongestSince, std::chrono::steady_clock::time_point{});
    // Another server's metrics on the same thread count on their own.
    TServerMetrics second(1);
    TServerMetrics::TBusyWorker there(second);
    EXPECT_EQ(second.Busy().Busy, 1);
  }
  EXPECT_EQ(m.Busy().Busy, 0);
  // LongestSince falls back to the default time point when no worker is busy.
  EXPECT_EQ(m.Busy().LongestSince, std::chrono::steady_clock::time_point{});
  EXPECT_NE(m.Text().find("ormi_workers_busy 0\n"), std::string::npos);
}

TEST(ServerMetrics, FeedsAndPictures) {
  TServerMetrics m(1);
  m.RecordFeedAnswer(false);
  // A not-modified answer counts in both feed counters, hence 2 and 1; a picture counts in just
  // one of its two.
  m.RecordFeedAnswer(true);
  m.RecordPicture(true);
  m.RecordPicture(false);
  m.RecordPicture(false);
  const std::string text = m.Text();
  for (const char* line : {"ormi_feed_answers_total 2\n", "ormi_feed_not_modified_total 1\n",
                           "ormi_pictures_written_total 1\n", "ormi_pictures_failed_total 2\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace ormi
