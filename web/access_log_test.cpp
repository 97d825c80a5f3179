/*
 * Checks the log from the inside out: first the path alone, then a whole line at fixed times, then
 * the log object written to by several threads. String streams take the place of standard output,
 * so the result can be read back and counted.
 */
#include "web/access_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace ormi {
namespace {

TEST(AccessLog, PathsKeepNoQueryAndNoWholeIdTokenOrPictureNumber) {
  // The hexadecimal ids have 32 characters and are cut, while "picture-2x" has 10 and stays.
  // Underscores belong to a run, so the whole picture name counts as one and shrinks to "3_5_de".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/"},
      {"", "-"},
      {"/js/form.js", "/js/form.js"},
      // A session's page and resources, with and without an instance tag.
      {"/EXEC/0123456789abcdef0123456789abcdef/", "/EXEC/012345/"},
      {"/EXEC/a.0123456789abcdef0123456789abcdef/calendar.ics", "/EXEC/a.012345/calendar.ics"},
      {"/EXEC/instance-with-a-long-name.0123456789abcdef0123456789abcdef/",
       "/EXEC/instance-with-a-long-name.012345/"},
      {"/EXEC/a.0123456789abcdef0123456789abcdef/picture-2x.gif?of=3_5_dez_ivizuv_99.gif",
       "/EXEC/a.012345/picture-2x.gif"},
      // The API's query carries birth data: never logged.
      {"/api/v1/chart?date=1970-01-01&time=12:00&lat=51.30&lon=-0.07", "/api/v1/chart"},
      {"/api/v1/events#frag", "/api/v1/events"},
      // A feed's token in the path, and a published picture's number.
      {"/feed/Zm9vYmFyYmF6cXV4cXV1eHF1dXhxdXV4.ics", "/feed/Zm9vYm.ics"},
      {"/pictures/3_5_dez_ivizuv_12345678901234567890.gif", "/pictures/3_5_de.gif"},
      // What a hostile client sends stays on one line and one field.
      {"/a b\"c\\d\n\x01\xff", "/a%20b%22c%5Cd%0A%01%FF"},
  };
  for (const auto& [target, logged] : cases) EXPECT_EQ(LoggedPath(target), logged) << target;
  // The x run shrinks to 6 characters, so the slashes, which form no run, are what carries the
  // path past the limit. 256 characters and three dots make 259.
  const std::string longPath = "/" + std::string(1000, 'x') + "/" + std::string(1000, '/');
  const std::string cut = LoggedPath(longPath);
  EXPECT_EQ(cut.size(), 259u);
  EXPECT_EQ(cut.substr(256), "...");
}

TEST(AccessLog, LineHoldsTimeInstanceMethodPathStatusBytesAndMilliseconds) {
  // 2026-12-26 09:41:07.250 UTC.
  const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798278067250));
  EXPECT_EQ(FormatAccessLine(t, "a", "GET", "/EXEC/a.0123456789abcdef0123456789abcdef/", 200, 5123,
                             12.44),
            "2026-12-26T09:41:07.250Z a GET /EXEC/a.012345/ 200 5123 12.4");
  // An empty instance becomes "-". 0.05 is stored slightly above its decimal value and so rounds
  // up to 0.1.
  EXPECT_EQ(FormatAccessLine(t, "", "POST", "/api/v1/events?lat=1", 400, 0, 0.05),
            "2026-12-26T09:41:07.250Z - POST /api/v1/events 400 0 0.1");
  // A method that is no word, and a time before 1970.
  EXPECT_EQ(FormatAccessLine(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1)),
                             "b", "G E\"T", "/", 400, 7, -3),
            "1969-12-31T23:59:59.999Z b - / 400 7 0.0");
}

TEST(AccessLog, LinesOfThreadsStayWholeAndOffWritesNothing) {
  std::ostringstream out;
  TAccessLog log(true, "a", out);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log] {
      for (int i = 0; i < 200; ++i) log.Record("GET", "/js/form.js", 200, 100, 1.5);
    });
  }
  // Joining first makes sure that the lines are complete and that no thread still writes while the
  // stream is read.
  for (std::thread& t : threads) t.join();
  std::istringstream lines(out.str());
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    // The time stamp takes exactly 24 characters and varies from run to run, so the comparison
    // starts after it. Two mixed lines would fail here.
    ASSERT_EQ(line.substr(24), " a GET /js/form.js 200 100 1.5") << line;
  }
  // Four threads with 200 records each; a lost or split line would change the count.
  EXPECT_EQ(n, 800);

  std::ostringstream none;
  TAccessLog off(false, "a", none);
  off.Record("GET", "/", 200, 1, 1);
  EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace ormi
