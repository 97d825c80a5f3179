/*
 * Collects reasons why the server could not serve a visitor and turns them into the answer of
 * /healthz. The check functions share one THealthReport and only append lines to it, so an empty
 * list means healthy and one failure does not hide the next. A request goes through the service's
 * lambda to Recent(), which runs Check() or hands out the kept report under a mutex. The settings,
 * fonts, atlas cache and metrics are held by reference and must stay alive as long as the service.
 */
#include "web/health.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "atlas/multi_file.h"
#include "atlas/towns.h"
#include "platform/canvas/font_set.h"
#include "platform/webform/sessions.h"
#include "util/errno_text.h"
#include "web/metrics.h"
#include "web/settings.h"

namespace ormi {

namespace fs = std::filesystem;

namespace {

// The atlas as a new page reads it: the towns file and the region index.
void CheckAtlas(const TSettings& settings, TAtlasCache& atlas, THealthReport& report) {
  std::string folder = settings.DataFolder;
  std::error_code ec;
  // With the error_code overload a failed look at the file system gives false instead of an
  // exception, which matters because this line stands before the try block. Without towns.nd the
  // folder is passed on as an empty string.
  if (!fs::exists(fs::path(folder) / "towns.nd", ec)) folder.clear();
  try {
    T_Towns towns(folder, atlas);
    towns.ReadRegionIndex();
    if (towns.Regions().empty()) report.Problems.push_back("atlas: the region index is empty");
  } catch (const std::exception& e) {
    report.Problems.push_back(std::string("atlas: ") + e.what());
  }
}

// Every font file the pictures are drawn with is still there to be read.
void CheckFonts(const TFontSet& fonts, THealthReport& report) {
  // Faces may share a file; the set makes each path opened once and reported at most once.
  std::set<std::string> paths;
  for (const TFontSet::TFamily& family : fonts.Families()) {
    for (const auto& faces : family.Faces) {
      for (const TFaceFile& face : faces) paths.insert(face.Path);
    }
  }
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    char head[4];
    // Opening alone would not show that the data can be read. A file shorter than four bytes fails
    // here too; the bytes themselves are not looked at.
    if (!in.read(head, sizeof head)) report.Problems.push_back("fonts: cannot read " + path);
  }
}

// A byte written to a new file in the output folder, then the file removed.
// Its name is one the pictures' clean-up also removes, should the process
// end between the two.
void CheckOutputFolder(const TSettings& settings, THealthReport& report) {
  // An empty setting means the current directory. Joined as it stands, it would put the file into
  // the root directory.
  const std::string folder = settings.OutputFolder.empty() ? "." : settings.OutputFolder;
  std::string path;
  try {
    path = folder + "/.health_dez_ivizuv_" + RandomHex(8) + ".tmp";
  } catch (const std::exception& e) {
    report.Problems.push_back(std::string("output folder: no random name: ") + e.what());
    return;
  }
  // O_EXCL makes the call fail if the name exists, so no existing file is overwritten or removed
  // below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    report.Problems.push_back("output folder: cannot create a file in " + folder + ": " +
                              ErrnoText(errno));
    return;
  }
  const char byte = 0;
  const bool written = ::write(fd, &byte, 1) == 1;
  // Saved at once, because close and unlink can set errno themselves before the message is built.
  const int writeError = errno;
  ::close(fd);
  ::unlink(path.c_str());
  if (!written) {
    report.Problems.push_back("output folder: cannot write into " + folder + ": " +
                              ErrnoText(writeError));
  }
}

void CheckWorkers(const TServerMetrics& metrics, std::chrono::seconds stuckAfter,
                  THealthReport& report) {
  const TServerMetrics::TBusy busy = metrics.Busy();
  if (busy.Busy <= 0) return;
  const auto since = std::chrono::steady_clock::now() - busy.LongestSince;
  // The comparison uses the clock's full precision while the text shows whole seconds: with a
  // limit of 60 s, 60.5 s is reported as 60 s.
  if (since > stuckAfter) {
    report.Problems.push_back(
        "workers: one has been busy for " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(since).count()) +
        " s (more than " + std::to_string(stuckAfter.count()) + " s); " +
        std::to_string(busy.Busy) + " of " + std::to_string(busy.Workers) + " busy");
  }
}

}  // namespace

THealthChecks::THealthChecks(const TSettings& settings, const TFontSet& fonts, TAtlasCache& atlas,
                             const TServerMetrics& metrics, std::chrono::seconds stuckAfter)
    : Settings_(settings),
      Fonts_(fonts),
      Atlas_(atlas),
      Metrics_(metrics),
      StuckAfter_(stuckAfter) {}

THealthReport THealthChecks::Check() const {
  THealthReport report;
  CheckAtlas(Settings_, Atlas_, report);
  CheckFonts(Fonts_, report);
  CheckOutputFolder(Settings_, report);
  CheckWorkers(Metrics_, StuckAfter_, report);
  return report;
}

THealthReport THealthChecks::Recent() {
  // Held during Check() as well, so callers arriving together wait for one run and then share its
  // report. The time is read after the lock, so a waiter's age test counts from when it got its
  // turn.
  std::lock_guard lock(Mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Any_ is needed because a default Checked_ is the clock's zero point, which says nothing about
  // a report having been made.
  if (!Any_ || now - Checked_ >= std::chrono::seconds(1)) {
    Last_ = Check();
    Checked_ = now;
    Any_ = true;
  }
  return Last_;
}

TWebServerSettings::TService HealthService(THealthChecks& checks, TServerMetrics& metrics) {
  return {"/healthz", [&checks, &metrics](std::string_view rest, const TFormFields&) {
            // Only the exact path is answered; anything after it is treated as not found.
            if (!rest.empty()) throw ServiceNotFound();
            // The answer comes from a worker of the pool: that it comes at
            // all shows the workers take requests.
            TServerMetrics::TBusyWorker busy(metrics);
            const THealthReport report = checks.Recent();
            TFormResource answer;
            answer.ContentType = "text/plain; charset=utf-8";
            if (report.Ok()) {
              answer.Body = "ok\n";
            } else {
              answer.Status = 503;
              for (const std::string& problem : report.Problems) answer.Body += problem + '\n';
            }
            return answer;
          }};
}

}  // namespace ormi
