/*
 * Joins the metrics, the health checks and the access log into one object for the server.
 * AddServices and MetricsServerSettings decide where their answers are served, and RequestDone
 * passes a finished request to the counters and the log. The service wrappers made here keep a
 * pointer to this object, so it must outlive the server that uses them.
 */
#include "web/operations.h"

#include <thread>

#include "web/api.h"
#include "web/settings.h"

namespace ormi {

namespace {

int WorkersOf(const TSettings& settings) {
  if (settings.Workers > 0) return settings.Workers;
  // hardware_concurrency may return 0 when the number of cores is unknown; the maximum keeps at
  // least one worker.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

TServerOperations::TServerOperations(const TSettings& settings, const TFontSet& fonts,
                                     TAtlasCache& atlas)
    : Metrics(WorkersOf(settings)),
      Health(settings, fonts, atlas, Metrics, std::chrono::seconds(settings.WorkerStuckSeconds)),
      AccessLog(settings.AccessLog, settings.InstanceName),
      Settings_(settings) {
  Prefixes.PictureUrl = settings.OutputUrl;
  Prefixes.ApiPrefix = std::string(ApiPrefix);
}

void TServerOperations::RequestDone(std::string_view method, std::string_view target, int status,
                                    std::uint64_t bytes, double milliseconds) {
  // Routing needs the bare path, /api/v1/chart from /api/v1/chart?lat=1, while the log gets the
  // target as sent.
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  Metrics.RecordRequest(RouteOf(path, Prefixes), status, bytes, milliseconds);
  AccessLog.Record(method, target, status, bytes, milliseconds);
}

void TServerOperations::AddServices(TWebServerSettings& server) {
  // The services already there (the API) run on a worker of the pool: it
  // counts as busy meanwhile.
  for (TWebServerSettings::TService& service : server.Services) {
    service.Answer = [answer = std::move(service.Answer), this](std::string_view rest,
                                                                const TFormFields& query) {
      TServerMetrics::TBusyWorker busy(Metrics);
      return answer(rest, query);
    };
  }
  // Appended after the loop, so these two do not get the wrapper above. A second call would wrap
  // and append again.
  server.Services.push_back(HealthService(Health, Metrics));
  if (Settings_.MetricsPort == 0) server.Services.push_back(MetricsService(Metrics));
}

TWebServerSettings TServerOperations::MetricsServerSettings() {
  TWebServerSettings w;
  w.ListenAddress = "127.0.0.1";
  w.Port = Settings_.MetricsPort;
  w.Workers = 1;
  w.MaxConnections = 16;
  w.Sessions.MaxSessions = 0;  // "/" answers busy: this port has no page
  w.Services.push_back(MetricsService(Metrics));
  return w;
}

}  // namespace ormi
