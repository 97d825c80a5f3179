// `serve`, the default command: the web page on the program's settings.
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <thread>

#include "atlas/towns.h"
#include "calendar/picture_file.h"
#include "month/month_samples.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/commands.h"
#include "web/operations.h"
#include "web/server_controller.h"
#include "web/settings.h"

namespace ormi {

void Serve(const TSettings& settings) {
  // Everything a page needs is built and checked before the first visitor:
  // the fonts, the output folder, and the atlas (opened once here, so a
  // missing file is a start-up error rather than every visitor's).
  const TFontSet fonts = LoadCalendarFonts();
  try {
    EnsureOutputFolder(settings.OutputFolder);
  } catch (const TPictureError& e) {
    throw CommandError(e.what());
  }
  // The month samples shared by every visitor's calculations.
  TMonthSampleCache samples(std::size_t(settings.SampleCacheMegabytes) << 20);
  // The metrics, health checks and access log, and their answers.
  TServerOperations operations(settings, fonts);
  operations.Metrics.WatchSampleCache(samples);
  TPageServices services;
  services.Settings = &settings;
  services.Fonts = &fonts;
  services.SampleCache = &samples;
  services.Metrics = &operations.Metrics;
  TformMain probe(services);

  // SIGINT and SIGTERM end the server; they are taken by one thread, so
  // the worker threads started below never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TWebServerSettings web = ServerSettings(settings);
  operations.AddServices(web);
  web.RequestDone = [&operations](std::string_view method, std::string_view target, int status,
                                  std::uint64_t bytes, double milliseconds) {
    operations.RequestDone(method, target, status, bytes, milliseconds);
  };
  TWebServer server(std::move(web), PageFactory(services));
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
  const TMonthSampleCache::TStats used = samples.Stats();
  std::cout << "Month samples: " << used.Hits << " found, " << used.Waits
            << " found while being computed, " << used.Misses << " computed; " << used.Entries
            << " of " << used.Capacity << " kept" << std::endl;
}

void AddServeCommand(CLI::App& app, const TSettings& settings) {
  auto* cmd = app.add_subcommand(
      "serve", "Serve the calendar's web page (the default when no command is given)");
  cmd->callback([&settings] { Serve(settings); });
}

}  // namespace ormi
