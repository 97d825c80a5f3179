#include "platform/webform/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace ormi {
namespace {

namespace fs = std::filesystem;

// A form with one field, a list whose change counts, and a button that fails
// on request.
struct TTestForm : TWebForm {
  TWebControl Edit, List, Button;
  int Changes = 0;
  TTestForm() : TWebForm(300, 200) {
    Edit.Name = "Edit";
    Edit.Kind = TControlKind::Edit;
    Edit.Caption = "start";
    List.Name = "List";
    List.Kind = TControlKind::List;
    List.Items = {"a", "b"};
    List.OnEvent = [this] { ++Changes; };
    Button.Name = "Button";
    Button.Kind = TControlKind::Button;
    Button.OnEvent = [this] {
      if (Edit.Caption == "boom") throw std::runtime_error("the handler failed");
      Edit.Caption = "clicked";
    };
    AddControl(Edit);
    AddControl(List);
    AddControl(Button);
  }
};

class ServerFixture : public ::testing::Test {
 protected:
  void Start(TWebServerSettings s = {}) {
    folder_ = fs::temp_directory_path() / ("webform-test-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    s.Port = 0;
    s.Workers = 2;
    s.PublishedUrl = "/pictures/";
    s.PublishedFolder = folder_.string();
    s.IsPublishedName = [](std::string_view n) {
      return n.size() > 4 && n.substr(n.size() - 4) == ".gif" &&
             n.find_first_not_of("0123456789") == n.size() - 4;
    };
    s.PublishedContentType = "image/gif";
    server_ = std::make_unique<TWebServer>(
        s, [](TWebSession&) -> std::unique_ptr<TWebForm> { return std::make_unique<TTestForm>(); });
    port_ = server_->Bind();
    thread_ = std::thread([this] { server_->Run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // A new session's page URL.
  std::string NewSession() {
    auto r = client_->Get("/");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    return r->get_header_value("Location");
  }
  static std::string Sequence(const std::string& html) {
    const std::string marker = "name=\"__seq\" value=\"";
    const std::size_t at = html.find(marker);
    if (at == std::string::npos) return "";
    const std::size_t from = at + marker.size();
    return html.substr(from, html.find('"', from) - from);
  }
  // A submission: answered by a redirect to the session's page, which is
  // fetched as a browser would.
  httplib::Result Post(const std::string& url, const std::string& body) {
    auto r = client_->Post(url.c_str(), body, "application/x-www-form-urlencoded");
    if (!r || r->status != 303) return r;
    EXPECT_EQ(r->get_header_value("Location"), url);
    return client_->Get(url.c_str());
  }
  TTestForm& FormOf(const std::string& url) {
    auto where = ParseSessionPath(url, "EXEC");
    lease_ = server_->Sessions().Find(where->Id);
    return static_cast<TTestForm&>(lease_->Form());
  }

  fs::path folder_;
  std::unique_ptr<TWebServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
  TSessionLease lease_;
};

TEST_F(ServerFixture, PageCarriesItsSessionAndSafetyHeaders) {
  Start();
  const std::string url = NewSession();
  EXPECT_THAT(url, ::testing::MatchesRegex("/EXEC/[0-9a-f]{32}/"));
  auto r = client_->Get(url.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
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
  auto r = Post(url, "__seq=1&Edit=second&Button=1");  // from the first copy of the page
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("data-alert=\"This page was out of date"), std::string::npos);
  EXPECT_EQ(Sequence(r->body), "2");
  EXPECT_EQ(FormOf(url).Edit.Caption, "clicked");
}

TEST_F(ServerFixture, HandlerErrorIsAnAlertAndTheSessionLivesOn) {
  Start();
  const std::string url = NewSession();
  auto r = Post(url, "__seq=1&Edit=boom&Button=1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("data-alert=\"the handler failed\""), std::string::npos);
  // Reloading the page shows it again without the alert and posts nothing.
  r = client_->Get(url.c_str());
  EXPECT_EQ(r->body.find("data-alert"), std::string::npos);
  EXPECT_EQ(Sequence(r->body), "2");
  r = Post(url, "__seq=2&Edit=fine&Button=1");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.find("data-alert"), std::string::npos);
  EXPECT_EQ(FormOf(url).Edit.Caption, "clicked");
}

TEST_F(ServerFixture, UnknownOrForeignIdStartsAFreshSession) {
  TWebServerSettings s;
  s.Sessions.InstanceName = "a";
  Start(s);
  const std::string url = NewSession();
  EXPECT_THAT(url, ::testing::MatchesRegex("/EXEC/a\\.[0-9a-f]{32}/"));
  const std::string id = url.substr(8, 32);
  for (const std::string& other : {std::string("/EXEC/a.00000000000000000000000000000000/"),
                                   "/EXEC/b." + id + "/", "/EXEC/" + id + "/"}) {
    auto r = client_->Get(other.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303) << other;
    EXPECT_NE(r->get_header_value("Location"), url) << other;
  }
  EXPECT_EQ(client_->Get(url.c_str())->status, 200);
}

TEST_F(ServerFixture, OversizedRequestIs413AndLeavesTheSessionAlone) {
  TWebServerSettings s;
  s.Limits.MaxBodyBytes = 4096;
  s.Limits.MaxFieldBytes = 100;
  Start(s);
  const std::string url = NewSession();
  auto r = Post(url, "__seq=1&Button=1&Edit=" + std::string(101, 'x'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  r = Post(url, "__seq=1&Button=1&Edit=" + std::string(5000, 'x'));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(FormOf(url).Edit.Caption, "start");
  lease_ = {};
  EXPECT_EQ(Sequence(client_->Get(url.c_str())->body), "1");
}

TEST_F(ServerFixture, CapAnswersBusyAndLiveSessionsGoOn) {
  TWebServerSettings s;
  s.Sessions.MaxSessions = 2;
  Start(s);
  const std::string a = NewSession();
  NewSession();
  auto r = client_->Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_NE(r->body.find("busy"), std::string::npos);
  EXPECT_EQ(client_->Get(a.c_str())->status, 200);
}

TEST_F(ServerFixture, PublishedFolderServesOnlyPictureNames) {
  Start();
  { std::ofstream(folder_ / "123.gif") << "GIF89a"; }
  { std::ofstream(folder_ / "123.txt") << "text"; }
  fs::create_symlink("/etc/passwd", folder_ / "9.gif");
  auto r = client_->Get("/pictures/123.gif");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/gif");
  EXPECT_EQ(r->body, "GIF89a");
  for (const char* bad :
       {"/pictures/123.txt", "/pictures/../pictures/123.gif", "/pictures/%2e%2e/123.gif",
        "/pictures/..%2f123.gif", "/pictures/%2fetc%2fpasswd", "/pictures//etc/passwd",
        "/pictures/9.gif", "/pictures/", "/pictures/124.gif", "/pictures/123.gif%00.txt"}) {
    auto b = client_->Get(bad);
    ASSERT_TRUE(b) << bad;
    EXPECT_EQ(b->status, 404) << bad;
    EXPECT_EQ(b->body.find("root:"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace ormi
