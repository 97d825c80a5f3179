// The server as a stranger would attack it, over raw sockets: requests
// that crashed or swelled earlier servers, floods of headers, connections
// and sessions, slow clients, and the protocol's corner cases. Each case
// checks the answer and that the server goes on serving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/webform/server.h"
#include "platform/webform/server_test_util.h"

namespace ormi {
namespace {

using namespace webtest;
using namespace std::chrono_literals;

// Raises the soft limit of open files to the hard one; returns it.
std::size_t RaiseFileLimit() {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // A process may raise its soft limit as far as the hard one without special rights, so this
  // needs no privileged user.
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  return files.rlim_cur;
}

// `extra` holds whole header lines, each with its own CRLF, because the CRLF added after it is the
// blank line that ends the head. With no extra the request ends in "Host: x\r\n\r\n".
std::string Get(std::string_view target, std::string_view extra = {}) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + std::string(extra) + "\r\n";
}

// Every answer carries the safety headers once, whatever it is.
void ExpectSafetyHeadersOnce(const TRawConnection::TAnswer& a, const std::string& what) {
  for (const char* name : {"Referrer-Policy", "X-Content-Type-Options", "X-Frame-Options",
                           "Content-Security-Policy", "Cache-Control"}) {
    // Exactly one is wanted: a header left out counts 0, and one set both by a handler and by the
    // writer counts 2.
    EXPECT_EQ(a.Count(name), 1u) << name << " in " << a.Head << " for " << what;
  }
}

// A test calls Start first, often with settings of its own, since Ask connects to the port of the
// running server.
class HostileFixture : public ServerFixture {
 protected:
  // The answer to one request on a connection of its own.
  TRawConnection::TAnswer Ask(const std::string& request, bool headOnly = false) {
    // A fresh connection for each request keeps the cases apart: an answer after which the server
    // closes the connection cannot spoil the next one.
    TRawConnection c(Port_);
    EXPECT_TRUE(c.Ok());
    c.Send(request);
    // `headOnly` is for HEAD requests, whose answer may state a Content-Length although no body
    // follows.
    return c.Answer(8s, headOnly);
  }
  // The server still opens sessions and serves their pages.
  void ExpectServing() {
    // This opens a session each time, so it uses up one of the address's new sessions where a test
    // limits them.
    auto r = Client_->Get("/");
    // The assertion leaves only this helper, before the missing answer is read; the calling test
    // carries on, marked as failed.
    ASSERT_TRUE(r) << "the server no longer answers";
    EXPECT_EQ(r->status, 303);
  }
  // The content is the letter g repeated, no real picture, so that a test can compare the length
  // or the bytes of an answer directly.
  void WritePicture(const std::string& name, std::size_t bytes) {
    std::ofstream(Folder_ / name, std::ios::binary) << std::string(bytes, 'g');
  }
};

TEST_F(HostileFixture, RequestsThatCrashedTheOldServerAreAnswered) {
  Start();
  WritePicture("1.gif", 1000);
  // With the 1299 repeats added below, the line is about 5 KB long. That stays under the limit on
  // heads, so the ranges themselves are what the server has to deal with.
  std::string ranges = "Range: bytes=0-0";
  for (int i = 1; i < 1300; ++i) ranges += ",0-0";
  ranges += "\r\n";
  struct TCase {
    std::string Request;
    int Status;
  } cases[] = {
      {Get("/" + std::string(3700, 'A')), 404},
      {"POST /" + std::string(3700, 'A') + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
       404},
      {Get("/" + std::string(9000, 'A')), 414},
      {Get("/" + std::string(100000, 'A')), 414},
      {Get("/", ranges), 303},
      {Get("/pictures/1.gif", ranges), 200},  // several ranges: the whole file
      {Get("/js/form.js", ranges), 200},
  };
  for (const TCase& c : cases) {
    const auto a = Ask(c.Request);
    EXPECT_EQ(a.Status, c.Status) << c.Request.substr(0, 80);
    ExpectSafetyHeadersOnce(a, c.Request.substr(0, 80));
    // Errors, too, must come with an HTML page, not an empty body.
    if (c.Status >= 400) {
      EXPECT_THAT(a.Body, ::testing::HasSubstr("<!DOCTYPE html>"));
    }
  }
  ExpectServing();
}

TEST_F(HostileFixture, RangesOnlyForFilesAndOnlyOne) {
  Start();
  WritePicture("2.gif", 1000);
  // Both ends of a range are included: 10-19 is 19 - 10 + 1 = 10 bytes.
  const auto part = Ask(Get("/pictures/2.gif", "Range: bytes=10-19\r\n"));
  EXPECT_EQ(part.Status, 206);
  EXPECT_EQ(part.Body.size(), 10u);
  EXPECT_EQ(part.Header("Content-Range"), "bytes 10-19/1000");
  // A range without a start counts from the end: the last 100 of 1000 bytes are 900 to 999.
  const auto tail = Ask(Get("/pictures/2.gif", "Range: bytes=-100\r\n"));
  EXPECT_EQ(tail.Status, 206);
  EXPECT_EQ(tail.Header("Content-Range"), "bytes 900-999/1000");
  // The last byte of the file is number 999, so a range from 1000 holds nothing. The answer gives
  // the size alone, for the client to ask again.
  const auto past = Ask(Get("/pictures/2.gif", "Range: bytes=1000-\r\n"));
  EXPECT_EQ(past.Status, 416);
  EXPECT_EQ(past.Header("Content-Range"), "bytes */1000");
  // Several ranges, an end before the start, no number, another unit, and neither end: each of
  // these is ignored and the whole file sent, not refused.
  for (const char* whole : {"bytes=0-0,5-9", "bytes=9-1", "bytes=x-", "pages=1-2", "bytes=-"}) {
    const auto a = Ask(Get("/pictures/2.gif", "Range: " + std::string(whole) + "\r\n"));
    EXPECT_EQ(a.Status, 200) << whole;
    EXPECT_EQ(a.Body.size(), 1000u) << whole;
  }
  // On a page, 700 open ranges are no multipart answer 700 times its size.
  const std::string url = NewSession();
  std::string many = "Range: bytes=0-";
  for (int i = 1; i < 700; ++i) many += ",0-";
  const auto page = Ask(Get(url, many + "\r\n"));
  EXPECT_EQ(page.Status, 200);
  EXPECT_LT(page.Body.size(), 100000u);
  EXPECT_EQ(page.Header("Content-Range"), "");
}

TEST_F(HostileFixture, HeaderFloodsAreCutAtTheirLimit) {
  Start();
  std::string lines;
  // The two requests meet different limits: 101 short lines come to about 1 KB in all, while the
  // second has few lines but one of more than 17 KB.
  for (int i = 0; i < 101; ++i) lines += "X-" + std::to_string(i) + ": 1\r\n";
  for (const std::string& request :
       {Get("/", lines), Get("/", "X-Big: " + std::string(17 * 1024, 'b') + "\r\n")}) {
    const auto a = Ask(request);
    EXPECT_EQ(a.Status, 431);
    ExpectSafetyHeadersOnce(a, "431");
  }
  // A client sending header lines without end is answered and cut off
  // while it sends: what it sends is never kept.
  auto flood = [this] {
    TRawConnection c(Port_);
    c.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    const std::string line = "X-Flood: 1\r\n";
    std::string block;
    for (int i = 0; i < 1000; ++i) block += line;
    // A block is 1000 lines of 12 bytes, so up to 12 MB go out. The loop ends early once Send
    // fails, which is how the client notices that the server has closed.
    for (int i = 0; i < 1000 && c.Send(block); ++i) {
    }
    return c.Status(2s);
  };
  std::vector<std::thread> floods;
  std::atomic<int> answered{0};
  for (int i = 0; i < 8; ++i) {
    floods.emplace_back([&] {
      if (flood() == 431) ++answered;
    });
  }
  // The threads use `flood` and `answered` by reference, so they have to end before the count is
  // read and before the test returns.
  for (auto& t : floods) t.join();
  // The answer may be lost to the reset of a socket closed with unread
  // data; most come through, and the server goes on.
  EXPECT_GT(answered.load(), 0);
  ExpectServing();
}

TEST_F(HostileFixture, ProtocolCases) {
  TWebServerSettings s;
  // The service echoes q, so the case with "zur" proves that a clean value reaches it, while the
  // cases with control characters must be refused with 400.
  s.Services.push_back({"/api/", [](std::string_view, const TFormFields& query) {
                          const std::string* q = query.Find("q");
                          return TFormResource{200, "text/plain", q ? *q : "", ""};
                        }});
  Start(s);
  const std::string url = NewSession();
  // The session's URL is /EXEC/, the id and a slash: 6 characters are skipped and the 32 of the id
  // taken.
  const std::string id = url.substr(6, 32);
  const std::string post = "POST " + url + " HTTP/1.1\r\nHost: x\r\n";
  // The Content-Length of the bodies sent with this is counted by hand, an escape being three
  // bytes: "__seq=1&Edit=zu%00r" is 19. A larger number would leave the server waiting for the
  // rest instead of judging the field.
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  // An empty Header or Body means that the case makes no demand there; the status and the safety
  // headers are checked in every case.
  struct TCase {
    std::string Request;
    int Status;
    std::string Header, Value;  // a header the answer must carry
    std::string Body;           // a text its body must hold
  } cases[] = {
      {post + "Content-Length: 3x\r\n\r\n", 400, "", "", "Content-Length"},
      {post + "Content-Length: -1\r\n\r\n", 400, "", "", ""},
      {post + "Content-Length: 99999999999999999999999\r\n\r\n", 400, "", "", ""},
      {post + "Content-Length: 70000\r\n\r\n", 413, "Cache-Control", "no-store", "too large"},
      {post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400, "", "", ""},
      {post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400, "", "", ""},
      {"PUT " + url + " HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "Allow",
       "GET, HEAD, POST", ""},
      {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Allow", "GET, HEAD, POST", ""},
      {"OPTIONS /api/x HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Allow", "GET, HEAD", ""},
      {"PATCH /pictures/1.gif HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Allow", "GET, HEAD", ""},
      {"POST /api/x HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "Allow", "GET, HEAD",
       ""},
      {"BREW / HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Allow", "GET, HEAD, POST", ""},
      {post + "Transfer-Encoding: chunked\r\n\r\n5;" + std::string(200000, 'x'), 413, "", "", ""},
      {post + "Transfer-Encoding: chunked\r\n\r\n" + std::string(20, 'f') + "\r\n", 400, "", "",
       ""},
      {post + form + "Content-Length: 19\r\n\r\n__seq=1&Edit=zu%00r", 400, "", "", "Edit"},
      {post + form + "Content-Length: 18\r\n\r\n__seq=1&Ed%01t=zur", 400, "", "", "Ed\\x01t"},
      {Get("/api/x?q=zu%00r"), 400, "", "", "q holds a control"},
      {Get("/api/x?q=zu%0Ar"), 400, "", "", ""},
      {Get("/api/x?q=zur"), 200, "Cache-Control", "no-store", "zur"},
      {Get(url.substr(0, url.size() - 1)), 301, "Location", url, ""},
      {Get(url.substr(0, url.size() - 1) + "?a=1"), 301, "Location", url + "?a=1", ""},
      {Get("/EXEC/" + id + "/nothing"), 404, "", "", ""},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Bad: a\x01b\r\n\r\n", 400, "", "", ""},
      {"GET /\x01 HTTP/1.1\r\nHost: x\r\n\r\n", 400, "", "", ""},
      {"GET / HTTP/1.1\nHost: x\n\n", 400, "", "", ""},
  };
  for (const TCase& c : cases) {
    const auto a = Ask(c.Request);
    const std::string what = c.Request.substr(0, 100);
    EXPECT_EQ(a.Status, c.Status) << what;
    ExpectSafetyHeadersOnce(a, what);
    if (!c.Header.empty()) {
      EXPECT_EQ(a.Header(c.Header), c.Value) << what;
    }
    if (!c.Body.empty()) {
      EXPECT_THAT(a.Body, ::testing::HasSubstr(c.Body)) << what;
    }
  }
  // Nothing of that reached the page.
  auto page = Client_->Get(url.c_str());
  // The page still has number 1, the one the form bodies above sent as their __seq.
  EXPECT_EQ(Sequence(page->body), "1");
  ExpectServing();
}

TEST_F(HostileFixture, PipelinedRequestsAreAnsweredInOrder) {
  Start();
  WritePicture("3.gif", 30);
  TRawConnection c(Port_);
  // All five requests are sent before any answer is read. Answers carry nothing that names their
  // request, so their order alone tells which is which.
  c.Send(Get("/pictures/3.gif") + Get("/nothing") + Get("/js/form.js") +
         "HEAD /pictures/3.gif HTTP/1.1\r\nHost: x\r\n\r\n" + Get("/pictures/3.gif"));
  EXPECT_EQ(c.Answer().Status, 200);
  EXPECT_EQ(c.Answer().Status, 404);
  const auto script = c.Answer();
  EXPECT_EQ(script.Status, 200);
  EXPECT_EQ(script.Header("Content-Type"), "text/javascript; charset=utf-8");
  // Without `true` the reader would wait for the 30 bytes that Content-Length announces, and take
  // the start of the next answer for them.
  const auto head = c.Answer(8s, true);
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "30");
  const auto last = c.Answer();  // the HEAD's answer had no body
  EXPECT_EQ(last.Status, 200);
  EXPECT_EQ(last.Body, std::string(30, 'g'));
}

TEST_F(HostileFixture, SlowHeadsAndIdleConnectionsTimeOut) {
  TWebServerSettings s;
  s.Http.HeadTimeout = 300ms;
  s.Http.BodyTimeout = 300ms;
  s.Http.IdleTimeout = 300ms;
  Start(s);
  // The three are opened together so that their timeouts run side by side.
  TRawConnection slowHead(Port_), slowBody(Port_), idle(Port_);
  slowHead.Send("GET / HTTP/1.1\r\nHost");
  // Only 3 of the 10 announced bytes are sent, so the head is complete and the body is what the
  // server waits for.
  slowBody.Send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
  const auto a = slowHead.Answer();
  EXPECT_EQ(a.Status, 408);
  ExpectSafetyHeadersOnce(a, "408");
  EXPECT_EQ(slowBody.Status(), 408);
  EXPECT_TRUE(idle.Closed(5s));  // said nothing: closed without an answer
  // A kept connection is closed once idle.
  TRawConnection kept(Port_);
  kept.Send(Get("/js/form.js"));
  EXPECT_EQ(kept.Status(), 200);
  EXPECT_TRUE(kept.Closed(5s));
}

TEST_F(HostileFixture, AFifoNamedLikeAPictureIsNotFound) {
  Start();
  // Opening a FIFO to read normally blocks until someone opens it to write. A server that opened
  // it like a plain file could hang here, as nobody ever writes.
  ASSERT_EQ(::mkfifo((Folder_ / "4.gif").c_str(), 0600), 0);
  EXPECT_EQ(Ask(Get("/pictures/4.gif")).Status, 404);
  ExpectServing();
}

TEST_F(HostileFixture, ManySlowClientsBeyondAThousandDoNotKeepANewVisitorWaiting) {
  const std::size_t limit = RaiseFileLimit();
  // Client and server share this process, so each connection takes two descriptors, and 300 are
  // kept for the rest. A limit of 1024 gives (1024 - 300) / 2 = 362 clients; 2700 and more give
  // the full 1200. The test for 400 also keeps the unsigned subtraction from wrapping.
  const std::size_t count = std::min<std::size_t>(1200, limit > 400 ? (limit - 300) / 2 : 50);
  TWebServerSettings s;
  // With so few workers, slow clients that each held one would leave none for the visitor.
  s.Workers = 2;
  Start(s);
  std::vector<std::unique_ptr<TRawConnection>> slow;
  for (std::size_t i = 0; i < count; ++i) {
    slow.push_back(std::make_unique<TRawConnection>(Port_));
    slow.back()->Send("G");
  }
  // They go on sending a header byte now and then, never ending the head.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string request = "ET / HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaa";
    // Every connection gets one byte, then a pause of half a second, cut into steps of 100 ms so
    // that `stop` is noticed soon.
    for (std::size_t at = 0; at < request.size() && !stop; ++at) {
      for (auto& c : slow) c->Send(request.substr(at, 1));
      for (int i = 0; i < 5 && !stop; ++i) std::this_thread::sleep_for(100ms);
    }
  });
  // Joins the thread however the test ends, also when an ASSERT returns early; destroying a thread
  // still joinable would end the whole program. It is declared last so that it is destroyed first,
  // while the connections the thread uses still exist.
  struct TJoin {
    std::atomic<bool>& Stop;
    std::thread& Thread;
    ~TJoin() {
      Stop = true;
      Thread.join();
    }
  } join{stop, trickle};
  std::this_thread::sleep_for(300ms);
  httplib::Client visitor("127.0.0.1", Port_);
  // The limits of one second are the actual check: a visitor kept waiting longer fails the round.
  visitor.set_connection_timeout(1, 0);
  visitor.set_read_timeout(1, 0);
  visitor.set_write_timeout(1, 0);
  for (int round = 0; round < 3; ++round) {
    auto r = visitor.Get("/");
    ASSERT_TRUE(r) << "round " << round << ": " << httplib::to_string(r.error());
    ASSERT_EQ(r->status, 303);
    auto page = visitor.Get(r->get_header_value("Location").c_str());
    ASSERT_TRUE(page) << "round " << round;
    EXPECT_EQ(page->status, 200);
  }
}

TEST_F(HostileFixture, SessionFloodsFromOneAddressAreLimited) {
  TWebServerSettings s;
  s.NewSessionsPerMinute = 5;
  // Long enough for the five sessions to be still there when they are counted below, short enough
  // for the test to see them go.
  s.Sessions.UnusedTimeout = 300ms;
  Start(s);
  // A HEAD opens nothing.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Ask("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", true).Status, 200);
  }
  EXPECT_EQ(Server_->Sessions().Size(), 0u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask(Get("/")).Status, 303);
  const auto refused = Ask(Get("/"));
  EXPECT_EQ(refused.Status, 429);
  // atoi gives 0 for a missing header or one that is no number, so this asks for a real waiting
  // time.
  EXPECT_GT(std::atoi(refused.Header("Retry-After").c_str()), 0);
  ExpectSafetyHeadersOnce(refused, "429");
  // An unknown session's id is a new session too, and counts.
  EXPECT_EQ(Ask(Get("/EXEC/00000000000000000000000000000000/")).Status, 429);
  // Sessions never submitted to are gone after the short timeout.
  EXPECT_EQ(Server_->Sessions().Size(), 5u);
  // Looks every 100 ms for at most 4 seconds, and stops as soon as the sessions are gone.
  for (int i = 0; i < 40 && Server_->Sessions().Size() > 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Server_->Sessions().Size(), 0u);
}

TEST_F(HostileFixture, ForwardedForCountsOnlyFromTheTrustedProxy) {
  TWebServerSettings s;
  s.NewSessionsPerMinute = 2;
  // The test itself connects from this address and so plays the proxy.
  s.TrustedProxy = "127.0.0.1";
  Start(s);
  // Behind the proxy, each client has its own share.
  for (const char* client : {"192.0.2.1", "192.0.2.2"}) {
    const std::string from = "X-Forwarded-For: 198.51.100.7, " + std::string(client) + "\r\n";
    EXPECT_EQ(Ask(Get("/", from)).Status, 303) << client;
    EXPECT_EQ(Ask(Get("/", from)).Status, 303) << client;
    EXPECT_EQ(Ask(Get("/", from)).Status, 429) << client;
  }
  EXPECT_EQ(Ask(Get("/", "X-Forwarded-For: not an address\r\n")).Status, 303);  // the proxy's own
}

TEST_F(HostileFixture, ForwardedForFromAnUntrustedPeerIsIgnored) {
  TWebServerSettings s;
  s.NewSessionsPerMinute = 2;
  Start(s);
  for (int i = 0; i < 2; ++i) {
    // Each request names another address, yet all count for the peer that really connected: two
    // use up its share, and the third is refused below.
    EXPECT_EQ(Ask(Get("/", "X-Forwarded-For: 192.0.2." + std::to_string(i) + "\r\n")).Status, 303);
  }
  EXPECT_EQ(Ask(Get("/", "X-Forwarded-For: 192.0.2.9\r\n")).Status, 429);
}

TEST_F(HostileFixture, PictureFolderKeepsToItsQuotaOldestFirst) {
  TWebServerSettings s;
  // Five pictures of 4000 bytes make 20000. Removing two leaves 12000, still too much; removing
  // three leaves 8000, so the two newest stay.
  s.PublishedMaxBytes = 10000;
  s.Sessions.Timeout = 200ms;  // the sweep comes every 50 ms
  Start(s);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 5; ++i) {
    const std::string name = std::to_string(10 + i) + ".gif";
    WritePicture(name, 4000);
    // The times are set by hand, from 10 minutes ago for 10.gif to 6 for 14.gif, as files written
    // this quickly could otherwise share one time and have no clear order.
    fs::last_write_time(Folder_ / name, now - std::chrono::minutes(10 - i));
  }
  WritePicture("notes.txt", 50000);  // not a picture's name: never counted nor removed
  // 12.gif is the last that has to go, so once it is missing the older two should be gone as well.
  // The wait is 5 seconds at most.
  for (int i = 0; i < 50 && fs::exists(Folder_ / "12.gif"); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(Folder_ / "10.gif"));
  EXPECT_FALSE(fs::exists(Folder_ / "11.gif"));
  EXPECT_FALSE(fs::exists(Folder_ / "12.gif"));
  EXPECT_TRUE(fs::exists(Folder_ / "13.gif"));
  EXPECT_TRUE(fs::exists(Folder_ / "14.gif"));
  EXPECT_TRUE(fs::exists(Folder_ / "notes.txt"));
  EXPECT_EQ(Ask(Get("/pictures/14.gif")).Body.size(), 4000u);
}

}  // namespace
}  // namespace ormi
