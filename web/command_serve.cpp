// `serve`, the default command: the web page on the program's settings.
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
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

void Serve(TServices& services) {
  const TSettings& settings = services.Settings();
  // Every calculation of the server, the API's too, takes its month samples
  // from the shared cache.
  services.OneMonthThreads = 0;
  // Everything a page needs is built and checked before the first visitor:
  // the fonts, the output folder, the month samples shared by every
  // visitor's calculations and the API's, and the atlas (opened once here,
  // so a missing file is a start-up error rather than every visitor's).
  const TPageServices pageServices = services.PageServices();
  try {
    EnsureOutputFolder(settings.OutputFolder);
  } catch (const TPictureError& e) {
    throw TUserError(std::string(e.what()));
  }
  TformMain probe(pageServices);

  // SIGINT and SIGTERM end the server; they are taken by one thread, so
  // the worker threads started below never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TWebServer server(ServerSettings(services), PageFactory(pageServices));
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
