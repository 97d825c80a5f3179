/*
 * Runs the operator's side of the server on real parts: fonts, an atlas folder, an output folder
 * and, in two tests, a web server on a loopback port scraped over a raw socket. The fixture fills
 * Settings_ first; a test then builds TServerOperations from it, adds the services to the server's
 * settings and only after that starts a server. The other tests call the services' answers
 * directly, without a socket.
 */
#include "web/operations.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "atlas/test_fixture.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/page.h"
#include "web/server_controller.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {
namespace {

namespace fs = std::filesystem;

// Loaded once at first use and shared by the tests, since TServerOperations needs fonts that
// outlive it.
const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

// One GET over a raw socket to the loopback port: the whole answer, read to
// the end (the request asks the server to close), within five seconds.
std::string Get(int port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
    // that would end the test process. After a failed connect or send the answer stays empty,
    // which the callers' checks reject.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    }
  }
  ::close(fd);
  return answer;
}

// The value of the one series line that begins with `series`.
double Sample(const std::string& text, const std::string& series) {
  // The newline before and the blank after pin the whole name, so ormi_workers does not match
  // ormi_workers_busy; they are also the 2 added to the offset below. A missing series gives -1,
  // which cannot be mistaken for a count of 0.
  const std::size_t at = text.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + series.size() + 2));
}

// The metrics text as a scraper's parser reads it (web/testdata/read_metrics.py
// with the prometheus_client package): one line per family and sample, or
// an "error" line.
std::string ParsedMetrics(const std::string& text) {
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    const std::string probe =
        std::string(candidate) + " -c 'import prometheus_client' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  // The caller searches the result for the word error, so a missing parser fails the test instead
  // of passing unnoticed.
  if (python.empty()) return "error: no python3 with prometheus_client (bash scripts/deps.sh test)";
  const fs::path file =
      fs::temp_directory_path() / ("operations-metrics-" + std::to_string(::getpid()) + ".txt");
  // The temporary stream closes at the end of this statement, so the whole text is in the file
  // before the reader starts.
  std::ofstream(file, std::ios::binary) << text;
  const std::string command =
      python + " " ORMI_SOURCE_DIR "/web/testdata/read_metrics.py '" + file.string() + "' 2>&1";
  std::string parsed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      parsed.append(buffer, n);
    }
    if (::pclose(pipe) != 0) parsed += "\nerror: the reader failed";
  }
  fs::remove(file);
  return parsed;
}

class Operations : public ::testing::Test {
 protected:
  // The counter gives each test of the process its own atlas name. The output folder is named by
  // process id alone, so tests of one process use the same path in turn.
  Operations() : Atlas_("operations-" + std::to_string(counter_++)) {
    Output_ = fs::temp_directory_path() / ("operations-out-" + std::to_string(::getpid()));
    fs::create_directories(Output_);
    Settings_.DataFolder = Atlas_.Folder();
    Settings_.OutputFolder = Output_.string();
    Settings_.Port = 0;
    Settings_.Workers = 2;
  }
  ~Operations() override {
    // The error_code form reports a failure without throwing, as a destructor needs; remove_all
    // also takes the plain file that some tests put in the folder's place.
    std::error_code ec;
    fs::remove_all(Output_, ec);
  }
  static inline int counter_ = 0;
  testing::TFixtureFolder Atlas_;
  TAtlasCache AtlasCache_;
  fs::path Output_;
  TSettings Settings_;
};

TEST_F(Operations, ScrapeShowsACalculationAndHealthSaysOk) {
  TServerOperations operations(Settings_, Fonts(), AtlasCache_);
  TMonthSampleCache samples(std::size_t(16) << 20);
  operations.Metrics.WatchSampleCache(samples);
  TPageServices services;
  services.Settings = &Settings_;
  services.Fonts = &Fonts();
  services.SampleCache = &samples;
  services.Atlas = &AtlasCache_;
  services.Metrics = &operations.Metrics;
  services.Now = [] { return TLocalDateTime{2026, 3, 5, 14, 7}; };

  TServices processServices(Settings_);
  TWebServerSettings web = ServerSettings(processServices);
  operations.AddServices(web);
  TWebServer server(std::move(web), PageFactory(services));
  // The closure refers to server, so this has to follow its construction; it comes before the
  // thread starts, so that no scrape runs meanwhile.
  operations.Metrics.WatchSessions([&server] { return server.Sessions().Size(); });
  const int port = server.Bind();
  std::thread running([&server] { server.Run(); });
  // Stops and joins on an exception too. It is declared after server and running and so destroyed
  // before them; a std::thread destroyed while still joinable would terminate the process.
  struct TStop {
    TWebServer& Server;
    std::thread& Running;
    ~TStop() {
      Server.Stop();
      Running.join();
    }
  } stop{server, running};

  testing::Promptly("scrapes and a calculation", [&] {
    const std::string before = Get(port, "/metrics");
    ASSERT_EQ(before.rfind("HTTP/1.1 200", 0), 0u) << before;
    EXPECT_NE(before.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"),
              std::string::npos)
        << before;
    EXPECT_EQ(Sample(before, "ormi_calculation_duration_seconds_count"), 0);
    EXPECT_EQ(Sample(before, "ormi_pictures_written_total"), 0);
    EXPECT_EQ(Sample(before, "ormi_sample_cache_misses_total"), 0);
    EXPECT_EQ(Sample(before, "ormi_sessions_live"), 0);
    // The scrape runs on a worker and counts it.
    EXPECT_EQ(Sample(before, "ormi_workers_busy"), 1);
    EXPECT_EQ(Sample(before, "ormi_workers"), 2);

    // A visitor opens the page (a session) and calculates twice: the month
    // is computed once and found the second time.
    const std::string opened = Get(port, "/");
    ASSERT_NE(opened.find("Location: /EXEC/"), std::string::npos) << opened;
    // This page is made here and not through the server, but it uses the same metrics and cache:
    // its work shows in the next scrape, while ormi_sessions_live stays at the 1 from the GET
    // above.
    TformMain page(services);
    page.IWButton1Click();
    page.IWButton1Click();

    const std::string after = Get(port, "/metrics");
    EXPECT_EQ(Sample(after, "ormi_calculation_duration_seconds_count"), 2);
    EXPECT_GT(Sample(after, "ormi_calculation_duration_seconds_sum"), 0);
    EXPECT_EQ(Sample(after, "ormi_pictures_written_total"), 2);
    EXPECT_EQ(Sample(after, "ormi_pictures_failed_total"), 0);
    EXPECT_EQ(Sample(after, "ormi_sample_cache_misses_total"), 1);
    EXPECT_EQ(Sample(after, "ormi_sample_cache_hits_total"), 1);
    EXPECT_GT(Sample(after, "ormi_sample_cache_bytes"), 500000);
    EXPECT_EQ(Sample(after, "ormi_sessions_live"), 1);
    EXPECT_EQ(Sample(after, "ormi_workers_busy"), 1);
    EXPECT_GT(Sample(after, "process_resident_memory_bytes"), 0);
    // A scraper's own parser reads the whole text.
    const std::string parsed = ParsedMetrics(after.substr(after.find("\r\n\r\n") + 4));
    EXPECT_EQ(parsed.find("error"), std::string::npos) << parsed;
    for (const char* line : {
             "family ormi_calculation_duration_seconds histogram\n",
             "ormi_calculation_duration_seconds_count{} 2.0\n",
             "ormi_calculation_duration_seconds_bucket{le=+Inf} 2.0\n",
             "family ormi_sessions_live gauge\n",
             "family ormi_pictures_written counter\n",
             "ormi_pictures_written_total{} 2.0\n",
         }) {
      EXPECT_NE(parsed.find(line), std::string::npos) << line << parsed;
    }

    const std::string health = Get(port, "/healthz");
    EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
    EXPECT_EQ(health.substr(health.size() - 7), "\r\n\r\nok\n") << health;
    EXPECT_EQ(Get(port, "/healthz/x").rfind("HTTP/1.1 404", 0), 0u);
  });
  // The picture's failure counts too.
  fs::remove_all(Output_);
  { std::ofstream(Output_) << "a plain file where the folder was"; }
  TformMain page(services);
  // With a plain file in the folder's place the picture cannot be written: the click throws, and
  // the failure is counted all the same.
  EXPECT_THROW(page.IWButton1Click(), std::runtime_error);
  EXPECT_EQ(Sample(operations.Metrics.Text(), "ormi_pictures_failed_total"), 1);
  fs::remove(Output_);
}

TEST_F(Operations, EveryHealthCheckNamesWhatIsWrong) {
  TServerOperations operations(Settings_, Fonts(), AtlasCache_);
  TWebServerSettings web;
  operations.AddServices(web);
  ASSERT_EQ(web.Services.size(), 2u);  // /healthz and /metrics
  ASSERT_EQ(web.Services[0].Prefix, "/healthz");
  EXPECT_EQ(web.Services[0].Answer("", {}).Body, "ok\n");
  EXPECT_TRUE(operations.Health.Check().Ok());

  // The output folder gone (a file where it was), the atlas damaged.
  fs::remove_all(Output_);
  { std::ofstream(Output_) << "not a folder"; }
  { std::ofstream(Atlas_.Path() / "towns.ndx", std::ios::trunc) << "x"; }
  // Check looks afresh on each call, so the damage shows right after the Ok above. The atlas
  // problem comes before that of the output folder, and rfind at position 0 tests only how each
  // message begins.
  THealthReport report = operations.Health.Check();
  ASSERT_EQ(report.Problems.size(), 2u);
  EXPECT_EQ(report.Problems[0].rfind("atlas: ", 0), 0u) << report.Problems[0];
  EXPECT_EQ(
      report.Problems[1].rfind("output folder: cannot create a file in " + Output_.string(), 0), 0u)
      << report.Problems[1];
  // The service answers 503 with the same lines (a fresh check: the last
  // one is kept a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const TFormResource answer = web.Services[0].Answer("", {});
  EXPECT_EQ(answer.Status, 503);
  EXPECT_EQ(answer.Body, report.Problems[0] + "\n" + report.Problems[1] + "\n");
  fs::remove(Output_);
  fs::create_directories(Output_);

  // A worker busy for longer than the limit.
  Settings_.WorkerStuckSeconds = 1;
  TServerOperations strict(Settings_, Fonts(), AtlasCache_);
  fs::copy_file(ORMI_SOURCE_DIR "/atlas/testdata/towns.ndx", Atlas_.Path() / "towns.ndx",
                fs::copy_options::overwrite_existing);
  {
    TServerMetrics::TBusyWorker busy(strict.Metrics);
    EXPECT_TRUE(strict.Health.Check().Ok());
    // 1100 ms exceed the limit of 1 s. The message gives whole seconds, so 1 s, and 1 of 2 because
    // the fixture sets two workers.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    report = strict.Health.Check();
    ASSERT_EQ(report.Problems.size(), 1u);
    EXPECT_EQ(report.Problems[0],
              "workers: one has been busy for 1 s (more than 1 s); 1 of 2 busy");
  }
  // The guard ended with its scope, so the check recovers by itself.
  EXPECT_TRUE(strict.Health.Check().Ok());
  // No file of the checks stays in the output folder.
  EXPECT_TRUE(fs::is_empty(Output_));
}

TEST_F(Operations, AServiceCountsABusyWorkerWhileItAnswers) {
  TServerOperations operations(Settings_, Fonts(), AtlasCache_);
  TWebServerSettings web;
  // -1 tells a service that never ran from one that ran uncounted, which would leave 0.
  int busyInside = -1;
  web.Services.push_back({"/api/v1/", [&](std::string_view, const TFormFields&) {
                            busyInside = operations.Metrics.Busy().Busy;
                            return TFormResource{};
                          }});
  // The service must be in the list before this call, which wraps what it finds there; new
  // services are appended, so index 0 is still this one.
  operations.AddServices(web);
  web.Services[0].Answer("events", {});
  EXPECT_EQ(busyInside, 1);
  EXPECT_EQ(operations.Metrics.Busy().Busy, 0);
}

TEST_F(Operations, MetricsOnTheirOwnPortAreNotOnThePagesAndTheLogCanBeOff) {
  Settings_.MetricsPort = 1;  // any non-zero port moves them; the test binds any free one
  Settings_.AccessLog = false;
  TServerOperations operations(Settings_, Fonts(), AtlasCache_);
  TWebServerSettings web;
  operations.AddServices(web);
  ASSERT_EQ(web.Services.size(), 1u);
  EXPECT_EQ(web.Services[0].Prefix, "/healthz");
  EXPECT_FALSE(operations.AccessLog.On());

  TWebServerSettings alone = operations.MetricsServerSettings();
  EXPECT_EQ(alone.ListenAddress, "127.0.0.1");
  // Replaces the 1 from the settings; 0 lets the system choose a free port, which Bind returns.
  alone.Port = 0;
  // The factory makes no page; none is needed, as a server with MaxSessions 0 answers "/" with
  // 503.
  TWebServer server(std::move(alone),
                    [](TWebSession&) -> std::unique_ptr<TWebForm> { return nullptr; });
  const int port = server.Bind();
  std::thread running([&server] { server.Run(); });
  testing::Promptly("the metrics' own port", [&] {
    // Called directly in place of the HTTP layer. The query is cut off before routing, so this
    // counts once under api.
    operations.RequestDone("GET", "/api/v1/chart?lat=1", 200, 10, 1);
    const std::string metrics = Get(port, "/metrics");
    EXPECT_EQ(metrics.rfind("HTTP/1.1 200", 0), 0u) << metrics;
    EXPECT_NE(metrics.find("ormi_http_requests_total{route=\"api\",status=\"200\"} 1\n"),
              std::string::npos);
    // No page and no session here.
    EXPECT_EQ(Get(port, "/").rfind("HTTP/1.1 503", 0), 0u);
  });
  // The join waits for Run to return, which Stop brings about, so Stop comes first.
  server.Stop();
  running.join();
}

}  // namespace
}  // namespace ormi
