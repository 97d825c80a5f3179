// `serve`, the default command: the web page on the program's settings.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <ctime>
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
#include "web/operations.h"
#include "web/server_controller.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

void Serve(TServices& services) {
  const TSettings& settings = services.Settings();
  // Every calculation of the server, the API's too, takes its month samples
  // from the shared cache.
  services.OneMonthThreads = 0;
  // Before any thread starts: each thread's arena keeps what it freed, so
  // with one arena per worker the memory follows the load's history.
  if (settings.MallocArenas > 0) mallopt(M_ARENA_MAX, settings.MallocArenas);
  // Everything a page needs is built and checked before the first visitor:
  // the fonts, the output folder, the month samples shared by every
  // visitor's calculations and the API's, and the atlas (opened once here,
  // so a missing file is a start-up error rather than every visitor's).
  TPageServices pageServices = services.PageServices();
  try {
    EnsureOutputFolder(settings.OutputFolder);
  } catch (const TPictureError& e) {
    throw TUserError(std::string(e.what()));
  }
  TformMain probe(pageServices);
  // The feed's keys and clock: its addresses open on any instance that
  // shares the key file. Read after the atlas, whose damage is the first
  // thing to report.
  TFeedKeys keys;
  try {
    keys = LoadFeedKeys(settings.FeedKeyFile.empty() ? DefaultFeedKeyFile() : settings.FeedKeyFile,
                        settings.FeedOldKeyFile);
  } catch (const TFeedTokenError& e) {
    throw TUserError(std::string(e.what()));
  }
  pageServices.FeedKeys = &keys;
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
  // The metrics, health checks and access log, and their answers.
  TServerOperations operations(settings, services.Fonts(), services.Atlas());
  operations.Metrics.WatchSampleCache(services.Samples());
  pageServices.Metrics = &operations.Metrics;

  // SIGINT and SIGTERM end the server; they are taken by one thread, so
  // the worker threads started below never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TWebServerSettings web = ServerSettings(services);
  for (auto& service : FeedServices(feed)) web.Services.push_back(std::move(service));
  operations.AddServices(web);
  web.RequestDone = [&operations](std::string_view method, std::string_view target, int status,
                                  std::uint64_t bytes, double milliseconds) {
    operations.RequestDone(method, target, status, bytes, milliseconds);
  };
  TWebServer server(std::move(web), PageFactory(pageServices));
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
  std::thread metricsThread;
  if (metricsServer) metricsThread = std::thread([&metricsServer] { metricsServer->Run(); });
  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Run();
  if (metricsServer) {
    metricsServer->Stop();
    metricsThread.join();
  }
  // Run also ends when the listener fails; wake the stopper then.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  const TMonthSampleCache::TStats used = services.Samples().Stats();
  std::cout << "Month samples: " << used.Hits << " found, " << used.Waits
            << " found while being computed, " << used.Misses << " computed; " << used.Entries
            << " of " << used.Capacity << " kept" << std::endl;
}

void AddServeCommand(CLI::App& app, TServices& services) {
  auto* cmd = app.add_subcommand(
      "serve", "Serve the calendar's web page (the default when no command is given)");
  cmd->callback([&services] { Serve(services); });
}

}  // namespace ormi
