// `serve`, the default command: the web page on the program's settings.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <thread>

#include "atlas/towns.h"
#include "calendar/picture_file.h"
#include "month/month_samples.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/commands.h"
#include "web/server_controller.h"
#include "web/settings.h"

namespace ormi {

void Serve(const TSettings& settings) {
  // Before any thread starts: each thread's arena keeps what it freed, so
  // with one arena per worker the memory follows the load's history.
  if (settings.MallocArenas > 0) mallopt(M_ARENA_MAX, settings.MallocArenas);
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
  TPageServices services;
  services.Settings = &settings;
  services.Fonts = &fonts;
  services.SampleCache = &samples;
  TformMain probe(services);

  // SIGINT and SIGTERM end the server; they are taken by one thread, so
  // the worker threads started below never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TWebServer server(ServerSettings(settings), PageFactory(services));
  const int port = server.Bind();
  std::cout << "Serving the calendar page at http://" << settings.ListenAddress << ':' << port
            << "/" << std::endl;
  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Run();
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
