// The calendar feed: one answer's four months of events (the previous, the
// current and two next months) written as iCalendar, cold (every month's
// samples computed) and warm (the samples from the shared cache, as when
// other subscribers or visitors asked for the same months and zone), and
// the token's seal and opening.
#include <benchmark/benchmark.h>

#include <memory>

#include "month/month_samples.h"
#include "web/feed.h"
#include "web/feed_token.h"

namespace ormi {
namespace {

TFormValues Subscriber() {
  TFormValues v;
  v.BirthYear = "1962";
  v.BirthMonth = 5;
  v.BirthDay = "14";
  v.BirthTime = "2:30";
  v.BirthAmPm = 1;
  v.Name.clear();
  return v;
}

const TFeedWindow& Window() {
  static const TFeedWindow window = FeedWindowAt(Subscriber(), DateToMoment(2027, 3, 15, 12), 2);
  return window;
}

void BM_FeedCold(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const TFeed feed = ComputeFeed(Subscriber(), Window(), nullptr);
    bytes = feed.Body.size();
    benchmark::DoNotOptimize(feed.Body.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FeedCold)->Unit(benchmark::kMillisecond);

// As the server computes a feed: its months at once, one thread each.
void BM_FeedColdMonthsAtOnce(benchmark::State& state) {
  for (auto _ : state) {
    const TFeed feed = ComputeFeed(Subscriber(), Window(), nullptr, Window().Count);
    benchmark::DoNotOptimize(feed.Body.data());
  }
}
BENCHMARK(BM_FeedColdMonthsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeedWarm(benchmark::State& state) {
  TMonthSampleCache cache(std::size_t(16) << 20);
  ComputeFeed(Subscriber(), Window(), &cache);
  for (auto _ : state) {
    const TFeed feed = ComputeFeed(Subscriber(), Window(), &cache);
    benchmark::DoNotOptimize(feed.Body.data());
  }
}
BENCHMARK(BM_FeedWarm)->Unit(benchmark::kMillisecond);

void BM_FeedWarmMonthsAtOnce(benchmark::State& state) {
  TMonthSampleCache cache(std::size_t(16) << 20);
  ComputeFeed(Subscriber(), Window(), &cache);
  for (auto _ : state) {
    const TFeed feed = ComputeFeed(Subscriber(), Window(), &cache, Window().Count);
    benchmark::DoNotOptimize(feed.Body.data());
  }
}
BENCHMARK(BM_FeedWarmMonthsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FeedTokenSeal(benchmark::State& state) {
  TFeedKeys keys;
  keys.Current.fill(3);
  for (auto _ : state) benchmark::DoNotOptimize(SealFeedToken(keys, Subscriber()));
}
BENCHMARK(BM_FeedTokenSeal);

void BM_FeedTokenOpen(benchmark::State& state) {
  TFeedKeys keys;
  keys.Current.fill(3);
  const std::string token = SealFeedToken(keys, Subscriber());
  state.counters["token_chars"] = double(token.size());
  for (auto _ : state) benchmark::DoNotOptimize(OpenFeedToken(keys, token));
}
BENCHMARK(BM_FeedTokenOpen);

}  // namespace
}  // namespace ormi

BENCHMARK_MAIN();
