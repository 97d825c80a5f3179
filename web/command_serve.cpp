// `serve`, the default command: the web page on the program's settings.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "atlas/towns.h"
#include "calendar/picture_file.h"
#include "month/month_samples.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/commands.h"
#include "web/feed.h"
#include "web/feed_token.h"
#include "web/metrics.h"
#include "web/operations.h"
#include "web/server_controller.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

namespace {

// Checks before the first visitor what a page needs: the output folder, and
// (by opening a page) the fonts and the atlas, so a missing file is a
// start-up error rather than every visitor's. The page is kept while the
// server runs.
std::unique_ptr<TformMain> CheckPageNeeds(const TSettings& settings,
                                          const TPageServices& pageServices) {
  try {
    EnsureOutputFolder(settings.OutputFolder);
  } catch (const TPictureError& e) {
    throw TUserError(std::string(e.what()));
  }
  return std::make_unique<TformMain>(pageServices);
}

// The feed's keys: its addresses open on any instance that shares the key
// file.
TFeedKeys ReadFeedKeys(const TSettings& settings) {
  try {
    return LoadFeedKeys(settings.FeedKeyFile.empty() ? DefaultFeedKeyFile() : settings.FeedKeyFile,
                        settings.FeedOldKeyFile);
  } catch (const TFeedTokenError& e) {
    throw TUserError(std::string(e.what()));
  }
}

// The feed's keys, samples, months, modes and clock (its base address comes
// once the port is known).
TFeedContext FeedContextOf(TServices& services, const TFeedKeys& keys) {
  const TSettings& settings = services.Settings();
  TFeedContext feed;
  feed.Keys = &keys;
  feed.Samples = &services.Samples();
  feed.Months = settings.FeedMonths;
  feed.Generation = ProgramGeneration();
  feed.Ephemeris = settings.Ephemeris;
  feed.DeltaT = settings.DeltaT;
  if (settings.Clock.empty()) {
    feed.Now = [] { return MomentOfUnixSeconds(static_cast<long long>(std::time(nullptr))); };
  } else {
    const TMoment fixed = ParseUtcMoment(settings.Clock);
    feed.Now = [fixed] { return fixed; };
  }
  return feed;
}

// SIGINT and SIGTERM end the server; they are blocked before any thread
// starts and taken by one thread (WatchStopSignals), so the workers never
// see them.
sigset_t BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return stopSignals;
}

// The page's server: the settings' limits, the API, the feed, the metrics,
// health and access log, and the drain.
TWebServerSettings WebSettingsOf(TServices& services, TFeedContext& feed,
                                 TServerOperations& operations) {
  TWebServerSettings web = ServerSettings(services);
  web.DrainTimeout = std::chrono::seconds(services.Settings().DrainSeconds);
  // Every job of a worker counts it busy: the page's, the API's, the feed's.
  web.AroundJob = [&operations](const std::function<void()>& job) {
    TServerMetrics::TBusyWorker busy(operations.Metrics);
    job();
  };
  for (auto& service : FeedServices(feed)) web.Services.push_back(std::move(service));
  operations.AddServices(web);
  web.RequestDone = [&operations](std::string_view method, std::string_view target, int status,
                                  std::uint64_t bytes, double milliseconds) {
    operations.RequestDone(method, target, status, bytes, milliseconds);
  };
  return web;
}

// The thread that takes the stop signals: the first drains the server
// (the requests under way are answered, new connections refused), a
// second stops it at once. End wakes it once the server has stopped.
class TStopSignals {
 public:
  TStopSignals(TWebServer& server, sigset_t signals) : Signals_(signals) {
    Thread_ = std::thread([this, &server] {
      for (int received = 0;; ++received) {
        int signal = 0;
        sigwait(&Signals_, &signal);
        if (Ended_) return;
        if (received == 0) {
          server.Drain();
        } else {
          server.Stop();
        }
      }
    });
  }
  ~TStopSignals() { End(); }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  void End() {
    if (!Thread_.joinable()) return;
    Ended_ = true;
    pthread_kill(Thread_.native_handle(), SIGTERM);
    Thread_.join();
  }

 private:
  const sigset_t Signals_;
  std::atomic<bool> Ended_{false};
  std::thread Thread_;
};

// Serves until a stop signal, and /metrics on its own port meanwhile when
// it has one.
void RunUntilStopped(TWebServer& server, TWebServer* metricsServer, sigset_t stopSignals) {
  std::thread metricsThread;
  if (metricsServer) metricsThread = std::thread([metricsServer] { metricsServer->Run(); });
  TStopSignals stopper(server, stopSignals);
  server.Run();
  stopper.End();
  if (metricsServer) {
    metricsServer->Stop();
    metricsThread.join();
  }
}

void ReportSampleCache(const TMonthSampleCache& samples) {
  const TMonthSampleCache::TStats used = samples.Stats();
  std::cout << "Month samples: " << used.Hits << " found, " << used.Waits
            << " found while being computed, " << used.Misses << " computed; " << used.Entries
            << " of " << used.Capacity << " kept" << std::endl;
}

}  // namespace

void Serve(TServices& services) {
  const TSettings& settings = services.Settings();
  // Every calculation of the server, the API's too, takes its month samples
  // from the shared cache.
  services.OneMonthThreads = 0;
  // Before any thread starts: each thread's arena keeps what it freed, so
  // with one arena per worker the memory follows the load's history.
  if (settings.MallocArenas > 0) mallopt(M_ARENA_MAX, settings.MallocArenas);
  TPageServices pageServices = services.PageServices();
  const std::unique_ptr<TformMain> probe = CheckPageNeeds(settings, pageServices);
  // Read after the atlas, whose damage is the first thing to report.
  const TFeedKeys keys = ReadFeedKeys(settings);
  pageServices.FeedKeys = &keys;
  TFeedContext feed = FeedContextOf(services, keys);
  // The metrics, health checks and access log, and their answers.
  TServerOperations operations(settings, services.Fonts(), services.Atlas());
  operations.Metrics.WatchSampleCache(services.Samples());
  pageServices.Metrics = &operations.Metrics;
  const sigset_t stopSignals = BlockStopSignals();

  TWebServer server(WebSettingsOf(services, feed, operations), PageFactory(pageServices));
  operations.Metrics.WatchSessions([&server] { return server.Sessions().Size(); });
  // /metrics alone on its loopback port, when it has one.
  std::unique_ptr<TWebServer> metricsServer;
  if (settings.MetricsPort != 0) {
    metricsServer = std::make_unique<TWebServer>(
        operations.MetricsServerSettings(),
        [](TWebSession&) -> std::unique_ptr<TWebForm> { return nullptr; });
  }
  const int port = server.Bind();
  const int metricsPort = metricsServer ? metricsServer->Bind() : port;
  // The addresses handed out, before the first request.
  feed.BaseUrl = settings.FeedBaseUrl.empty()
                     ? "http://" + settings.ListenAddress + ":" + std::to_string(port)
                     : settings.FeedBaseUrl;
  pageServices.FeedBaseUrl = feed.BaseUrl;
  std::cout << "Serving the calendar page at http://" << settings.ListenAddress << ':' << port
            << "/" << std::endl;
  if (metricsServer) {
    std::cout << "Serving the metrics at http://127.0.0.1:" << metricsPort << "/metrics"
              << std::endl;
  }
  RunUntilStopped(server, metricsServer.get(), stopSignals);
  ReportSampleCache(services.Samples());
  if (!server.Drained()) {
    // The drain's time is up (or a second signal came) with calculations
    // still running: they are cut here rather than waited for. A picture
    // is linked to its name only once whole, so a cut one leaves no
    // picture, only a hidden temporary file the clean-up removes.
    std::cerr << "stopped with requests still under way" << std::endl;
    std::_Exit(0);
  }
}

void AddServeCommand(CLI::App& app, TServices& services) {
  auto* cmd = app.add_subcommand(
      "serve", "Serve the calendar's web page (the default when no command is given)");
  cmd->callback([&services] { Serve(services); });
}

}  // namespace ormi
