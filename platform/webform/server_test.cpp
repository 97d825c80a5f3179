/*
 * Tests a running server over local connections and then looks at the form behind the session's
 * address to see what a request really changed. A test fills in its settings and services before
 * Start, takes a session's address from NewSession, and posts fields with the page number that
 * address last showed. That number ties the tests together: an accepted submission raises it by
 * one, even when the handler throws, while a refused or stale one leaves it alone. Raw connections
 * stand in for clients that send broken, slow or unfinished requests. The drain tests hold a
 * service's handler on its worker, so that a request is under way when the drain begins.
 */
#include "platform/webform/server.h"

#include "platform/webform/server_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace ormi {
namespace {

using namespace webtest;

TEST_F(ServerFixture, PageCarriesItsSessionAndSafetyHeaders) {
  Start();
  const std::string url = NewSession();
  // No instance name is set here, so the id is the 32 hex digits alone, without a prefix and a
  // dot.
  EXPECT_THAT(url, ::testing::MatchesRegex("/EXEC/[0-9a-f]{32}/"));
  auto r = Client_->Get(url.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The address itself holds the session's id, so a browser must not pass it on to other sites as
  // a referrer.
  EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_NE(r->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  EXPECT_NE(r->body.find("action=\"" + url + "\""), std::string::npos);
  EXPECT_EQ(Sequence(r->body), "1");
}

TEST_F(ServerFixture, SubmissionAppliesValuesRunsTheHandlerAndEscapes) {
  Start();
  const std::string url = NewSession();
  // Edit decodes to a script element, __event names the control whose handler runs, and List=1
  // picks the item at index 1. Submit answers with a 303, so the 200 checked below is that of the
  // page it leads to.
  auto r = Post(url, "__seq=1&__event=List&Edit=%3Cscript%3Ex%3C%2Fscript%3E&List=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("value=\"&lt;script&gt;x&lt;/script&gt;\""), std::string::npos);
  EXPECT_EQ(r->body.find("<script>x"), std::string::npos);
  EXPECT_EQ(Sequence(r->body), "2");
  TTestForm& form = FormOf(url);
  EXPECT_EQ(form.Changes, 1);
  EXPECT_EQ(form.List.ItemIndex, 1);
}

TEST_F(ServerFixture, StalePageWarnsAndChangesNothing) {
  Start();
  const std::string url = NewSession();
  ASSERT_EQ(Post(url, "__seq=1&Edit=first&Button=1")->status, 200);
  // The first post raised the number to 2, so this 1 no longer matches. Submit then stores the
  // warning and returns before it checks or applies a field.
  auto r = Post(url, "__seq=1&Edit=second&Button=1");  // from the first copy of the page
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("data-alert=\"This page was out of date"), std::string::npos);
  // A second run of the handler would have made this 3.
  EXPECT_EQ(Sequence(r->body), "2");
  EXPECT_EQ(FormOf(url).Edit.Caption(), "clicked");
}

TEST_F(ServerFixture, HandlerErrorIsAnAlertAndTheSessionLivesOn) {
  Start();
  const std::string url = NewSession();
  // The handler throws on this value. Submit catches the exception, keeps its text as the alert
  // for the next page and still raises the number, which is why the later post must send 2.
  auto r = Post(url, "__seq=1&Edit=boom&Button=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("data-alert=\"the handler failed\""), std::string::npos);
  // Reloading the page shows it again without the alert and posts nothing.
  r = Client_->Get(url.c_str());
  // The page that followed the post took the alert out of the session with std::exchange, so this
  // second GET finds none.
  EXPECT_EQ(r->body.find("data-alert"), std::string::npos);
  EXPECT_EQ(Sequence(r->body), "2");
  r = Post(url, "__seq=2&Edit=fine&Button=1");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.find("data-alert"), std::string::npos);
  EXPECT_EQ(FormOf(url).Edit.Caption(), "clicked");
}

TEST_F(ServerFixture, UnknownOrForeignIdStartsAFreshSession) {
  TWebServerSettings s;
  s.Sessions.InstanceName = "a";
  Start(s);
  const std::string url = NewSession();
  EXPECT_THAT(url, ::testing::MatchesRegex("/EXEC/a\\.[0-9a-f]{32}/"));
  // The id starts after "/EXEC/" (6 characters) and "a." (2 more), hence 8.
  const std::string id = url.substr(8, 32);
  // In turn: a well-formed id that the table does not hold, a live id under another instance's
  // name, and the same id with no instance. ServeSession treats all three as a visitor without a
  // session and opens a new one.
  for (const std::string& other : {std::string("/EXEC/a.00000000000000000000000000000000/"),
                                   "/EXEC/b." + id + "/", "/EXEC/" + id + "/"}) {
    auto r = Client_->Get(other.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << other;
    EXPECT_NE(r->get_header_value("Location"), url) << other;
  }
  EXPECT_EQ(Client_->Get(url.c_str())->status, 200);
}

TEST_F(ServerFixture, OversizedRequestIs413AndLeavesTheSessionAlone) {
  TWebServerSettings s;
  s.Limits.MaxBodyBytes = 4096;
  s.Limits.MaxFieldBytes = 100;
  Start(s);
  const std::string url = NewSession();
  // One byte over the field limit, yet only 123 bytes in all, so it is the field limit and not the
  // body limit of 4096 that refuses it.
  auto r = Post(url, "__seq=1&Button=1&Edit=" + std::string(101, 'x'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  r = Post(url, "__seq=1&Button=1&Edit=" + std::string(5000, 'x'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(FormOf(url).Edit.Caption(), "start");
  // The test's own lease is given up first, since the GET's job takes one on the same session
  // through Table.Find.
  Lease_ = {};
  EXPECT_EQ(Sequence(Client_->Get(url.c_str())->body), "1");
}

TEST_F(ServerFixture, CapAnswersBusyAndLiveSessionsGoOn) {
  TWebServerSettings s;
  s.Sessions.MaxSessions = 2;
  Start(s);
  const std::string a = NewSession();
  NewSession();
  // Two sessions fill the table, so Open reports Busy and the third visitor gets the 503 page; no
  // live session is ended to make room.
  auto r = Client_->Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_NE(r->body.find("busy"), std::string::npos);
  EXPECT_EQ(Client_->Get(a.c_str())->status, 200);
}

TEST_F(ServerFixture, PublishedFolderServesOnlyPictureNames) {
  Start();
  { std::ofstream(Folder_ / "123.gif") << "GIF89a"; }
  { std::ofstream(Folder_ / "123.txt") << "text"; }
  // The name passes for a picture's but the link leads out of the folder, so it must get the same
  // 404 as a missing file.
  fs::create_symlink("/etc/passwd", Folder_ / "9.gif");
  auto r = Client_->Get("/pictures/123.gif");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/gif");
  EXPECT_EQ(r->body, "GIF89a");
  // The path is percent-decoded before the name is cut from it, so "%2e%2e" and "%2f" reach the
  // name check as ".." and "/".
  for (const char* bad :
       {"/pictures/123.txt", "/pictures/../pictures/123.gif", "/pictures/%2e%2e/123.gif",
        "/pictures/..%2f123.gif", "/pictures/%2fetc%2fpasswd", "/pictures//etc/passwd",
        "/pictures/9.gif", "/pictures/", "/pictures/124.gif"}) {
    auto b = Client_->Get(bad);
    ASSERT_TRUE(b) << bad;
    EXPECT_EQ(b->status, 404) << bad;
    EXPECT_EQ(b->body.find("root:"), std::string::npos) << bad;
  }
  // A NUL would end the name in the system's calls: refused before any.
  EXPECT_EQ(Client_->Get("/pictures/123.gif%00.txt")->status, 400);
}

TEST_F(ServerFixture, MalformedRequestsGetA4xxAndLeaveTheSessionAlone) {
  Start();
  const std::string url = NewSession();
  const std::string id = url.substr(6, 32);
  const std::string post = "POST " + url + " HTTP/1.1\r\nHost: x\r\n";
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  // Ids of 30 and 34 characters must fail to parse as a session's path: one that was merely
  // unknown would get a 303, which the check below rejects. The last four bodies have exact
  // lengths, so they are refused for their fields and not for being cut short.
  const std::string cases[] = {
      "GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(17000, 'a') + "\r\n\r\n",
      "BREW / HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /EXEC/%zz/ HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /EXEC/" + id.substr(2) + "/ HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /EXEC/" + id + "ZZ/ HTTP/1.1\r\nHost: x\r\n\r\n",
      post + "Content-Length: 100000000\r\n\r\n",
      post + "Content-Length: abc\r\n\r\n__seq=1",
      post + form + "Content-Length: 30\r\n\r\n__seq=1&Nothing=1",
      post + form + "Content-Length: 17\r\n\r\n__seq=1&List=7&a=",
      post + form + "Content-Length: 14\r\n\r\n__seq=1&List=x",
      post + form + "Content-Length: 19\r\n\r\n__seq=1&Edit=a&Oops",
      post + form + "Content-Length: 23\r\n\r\n__seq=1&__event=Nothing",
      post + form + "Content-Length: 21\r\n\r\n__seq=1&__event=Edit1",
  };
  for (const std::string& request : cases) {
    // A connection for each case, so that bytes left over from one are not read as the start of
    // the next.
    TRawConnection c(Port_);
    ASSERT_TRUE(c.Ok());
    c.Send(request);
    c.EndSending();  // a body shorter than announced ends here
    const int status = c.Status();
    EXPECT_TRUE(status == 0 || (status >= 400 && status < 500))
        << status << " for " << request.substr(0, 120);
  }
  // Nothing reached the page: its field, its list and its number stand.
  auto r = Client_->Get(url.c_str());
  // CheckFields runs before ApplyValues and before the number is raised, so a bad field leaves no
  // part of its form applied.
  EXPECT_EQ(Sequence(r->body), "1");
  EXPECT_EQ(r->body.find("data-alert"), std::string::npos);
  TTestForm& form_ = FormOf(url);
  EXPECT_EQ(form_.Edit.Caption(), "start");
  EXPECT_EQ(form_.List.ItemIndex, -1);
  EXPECT_EQ(form_.Changes, 0);
}

TEST_F(ServerFixture, IdleAndSlowClientsDoNotKeepANewVisitorWaiting) {
  // Room for the connections on both ends in this one process.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  // Each connection takes two descriptors, as both ends are in this process, and 300 are kept back
  // for the rest. A limit of 1024 gives (1024 - 300) / 2 = 362, and 4096 gives 1898, cut to 500.
  // At 400 or below it is 50, which also keeps the unsigned subtraction from wrapping.
  const std::size_t idleCount =
      std::min<std::size_t>(500, files.rlim_cur > 400 ? (files.rlim_cur - 300) / 2 : 50);
  Start();
  std::vector<std::unique_ptr<TRawConnection>> idle;
  for (std::size_t i = 0; i < idleCount; ++i) {
    idle.push_back(std::make_unique<TRawConnection>(Port_));
  }

  // Slow clients: a request a byte at a time, never finished.
  std::atomic<bool> stop{false};
  std::vector<std::thread> slow;
  // Joins the threads even when an ASSERT leaves the test early; destroying a joinable std::thread
  // would end the process. It is declared after the flag and the vector, so it is destroyed before
  // them.
  struct TJoin {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Threads;
    ~TJoin() {
      Stop = true;
      for (auto& t : Threads) t.join();
    }
  } join{stop, slow};
  for (int i = 0; i < 50; ++i) {
    slow.emplace_back([this, &stop] {
      TRawConnection c(Port_);
      // There is no blank line at the end, so the head stays unfinished. Its 233 bytes at 100 ms
      // each take about 23 seconds, longer than the visitor's rounds should need.
      const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'a');
      for (char ch : request) {
        if (stop || !c.Send(std::string_view(&ch, 1))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  httplib::Client visitor("127.0.0.1", Port_);
  // These one-second limits are the real check: a visitor kept waiting longer gets no result, and
  // the ASSERT below fails.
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

TEST_F(ServerFixture, ServicesAnswerStatelessRequests) {
  TWebServerSettings s;
  s.Services.push_back(
      {"/api/", [](std::string_view rest, const TFormFields& query) {
         // For "/api/echo?name=a%20b&x=1" rest is "echo" and name is "a b"; the unused x does no
         // harm. Without a name, the thrown error's status, type and body become the answer as
         // they are.
         const std::string* name = query.Find("name");
         if (!name) throw TServiceError(400, "application/json", "{\"error\":\"name\"}");
         return TFormResource{200, "text/plain", std::string(rest) + ":" + *name, ""};
       }});
  Start(s);
  auto r = Client_->Get("/api/echo?name=a%20b&x=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "echo:a b");
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  r = Client_->Get("/api/echo");
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, "{\"error\":\"name\"}");
  // The service does not set AcceptsPost, so ServeService refuses the POST before a worker is
  // asked.
  EXPECT_EQ(Client_->Post("/api/echo", "", "text/plain")->status, 405);
  EXPECT_EQ(Server_->Sessions().Size(), 0u);  // no session for any of them
}

// A drain answers the request under way (held on its worker until the
// test lets it go), refuses new connections, closes the idle ones, and
// ends Run as soon as the answer is out.
TEST_F(ServerFixture, DrainAnswersWhatIsUnderWayAndRefusesNewConnections) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, release = false;
  TWebServerSettings s;
  s.Services.push_back({"/slow/", [&](std::string_view, const TFormFields&) {
                          std::unique_lock lock(mutex);
                          started = true;
                          changed.notify_all();
                          // The wait gives up the mutex while it blocks, which lets the test take
                          // it to see started and later to set release.
                          changed.wait(lock, [&] { return release; });
                          return TFormResource{200, "text/plain", "whole answer", ""};
                        }});
  Start(s);
  TRawConnection idle(Port_);
  TRawConnection busy(Port_);
  ASSERT_TRUE(idle.Ok() && busy.Ok());
  ASSERT_TRUE(busy.Send("GET /slow/x HTTP/1.1\r\nHost: a\r\n\r\n"));
  {
    std::unique_lock lock(mutex);
    // The drain must not begin before the handler is on its worker, or there would be no request
    // under way to answer.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
  }
  Server_->Drain();
  EXPECT_TRUE(idle.Closed(std::chrono::seconds(5)));
  EXPECT_FALSE(TRawConnection(Port_).Ok());  // refused: nothing listens any more
  {
    // Set under the mutex, so the handler cannot miss the change between testing release and going
    // to sleep.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  const TRawConnection::TAnswer a = busy.Answer();
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body, "whole answer");
  EXPECT_EQ(a.Header("Connection"), "close");
  Thread_.join();  // Run has returned by itself
  EXPECT_TRUE(Server_->Drained());
}

// A drain whose time is up ends Run with the request still under way.
TEST_F(ServerFixture, DrainEndsAtItsDeadline) {
  std::atomic<bool> release{false};
  TWebServerSettings s;
  // Short, because the handler is held past it on purpose: release stays false until Run has
  // returned.
  s.DrainTimeout = std::chrono::milliseconds(100);
  s.Services.push_back({"/slow/", [&](std::string_view, const TFormFields&) {
                          while (!release)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                          return TFormResource{200, "text/plain", "late", ""};
                        }});
  Start(s);
  TRawConnection busy(Port_);
  ASSERT_TRUE(busy.Send("GET /slow/x HTTP/1.1\r\nHost: a\r\n\r\n"));
  // Gives the request time to reach its worker before the drain begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Server_->Drain();
  Thread_.join();
  // The last connection was still waiting for its answer when the time ran out, so the drain does
  // not count as complete.
  EXPECT_FALSE(Server_->Drained());
  release = true;
}

// Every job of the pool runs inside AroundJob: a new session, a page, a
// service's answer.
TEST_F(ServerFixture, EveryWorkerJobRunsInsideAroundJob) {
  std::atomic<int> jobs{0};
  TWebServerSettings s;
  // The hook must call the job itself, or its answer is never sent. It counts first, so by the
  // time a client has its answer that job is in the total.
  s.AroundJob = [&jobs](const std::function<void()>& job) {
    ++jobs;
    job();
  };
  s.Services.push_back({"/api/", [](std::string_view, const TFormFields&) {
                          return TFormResource{200, "text/plain", "ok", ""};
                        }});
  Start(s);
  const std::string url = NewSession();
  ASSERT_TRUE(Client_->Get(url.c_str()));
  ASSERT_TRUE(Client_->Get("/api/x"));
  // One each for the redirect to a new session, that session's page and the service.
  EXPECT_EQ(jobs.load(), 3);
}

}  // namespace
}  // namespace ormi
