// The job notification against a tiny HTTP server of the test's own on loopback: the
// exact request line, the query keys and the user agent, the settings' defaults, the
// status handling and its log lines, and workers that run while the dialog goes on.
#include "dialog/framework/http_notify.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/dialog/framework/support/test_host.h"
#include "tests/support/loopback_listener.h"

namespace {

constexpr int kPollMs = 50;
constexpr int kWaitRounds = 400;  // 20 s at most for workers to finish

// A one-connection-at-a-time HTTP/1.1 server on 127.0.0.1. It records every request
// head, answers each with the next scripted status (200 once the script is used up)
// and keeps the connection open for further requests until the client closes it.
// While held, it takes requests but answers none until released.
class TinyHttpServer {
 public:
  TinyHttpServer() {
    listener_ = OpenLoopbackListener(16, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyHttpServer() {
    stop_ = true;
    Release();
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  void Script(std::initializer_list<int> statuses) {
    std::lock_guard<std::mutex> lock(mutex_);
    statuses_.assign(statuses.begin(), statuses.end());
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    released_.notify_all();
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      if (!ReadableWithin(listener_, kPollMs)) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ServeConnection(client);
      close(client);
    }
  }
  void ServeConnection(int client) {
    std::string pending;
    while (!stop_) {
      size_t end = pending.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (!ReadableWithin(client, kPollMs)) continue;
        char buffer[4096];
        ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;  // the client closed the connection
        pending.append(buffer, static_cast<size_t>(got));
        continue;
      }
      int status = 200;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(pending.substr(0, end));
        released_.wait(lock, [this] { return !held_; });
        if (!statuses_.empty()) {
          status = statuses_.front();
          statuses_.pop_front();
        }
      }
      pending.erase(0, end + 4);
      std::string answer = "HTTP/1.1 " + std::to_string(status) +
                           " Scripted\r\nContent-Length: 4\r\n\r\nbody";
      send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::deque<int> statuses_;
  std::vector<std::string> requests_;
};

// The request line of a recorded head.
std::string RequestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// Header lines of a recorded head, by lower-case name.
std::map<std::string, std::string> Headers(const std::string& head) {
  std::map<std::string, std::string> headers;
  size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c | 0x20; });
      headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    at = next;
  }
  return headers;
}

// The query keys and values of a request line, in order.
std::vector<std::pair<std::string, std::string>> QueryPairs(const std::string& requestLine) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = requestLine.find('?');
  size_t end = requestLine.rfind(' ');
  if (start == std::string::npos) return pairs;
  std::string query = requestLine.substr(start + 1, end - start - 1);
  size_t at = 0;
  while (at <= query.size()) {
    size_t amp = query.find('&', at);
    std::string item = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    size_t eq = item.find('=');
    pairs.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return pairs;
}

bool WaitWorkersDone() {
  for (int round = 0; round < kWaitRounds; ++round) {
    if (JobNotifyWorkersRunning() == 0) return true;
    PlatformSleepMs(kPollMs);
  }
  return false;
}

std::vector<std::string> ErrorLines(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  for (const std::string& line : lines) {
    if (line.find("error:") != std::string::npos) errors.push_back(line);
  }
  return errors;
}

class JobNotifyTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    TestHostOpen(&host, "");
  }
  void TearDown() override {
    EXPECT_TRUE(WaitWorkersDone());
    TestHostClose(&host);
  }
  void Set(const char* label, const std::string& value) {
    TestHostRun(&host, ("DELETE FROM config WHERE label = '" + std::string(label) + "'").c_str());
    TestHostRun(&host, ("INSERT INTO config VALUES ('', '" + std::string(label) + "', '" + value + "')").c_str());
  }
  void PointAt(const TinyHttpServer& server) {
    Set("notifyEnable", "yes");
    Set("notifyServer", "127.0.0.1");
    Set("notifyPort", std::to_string(server.port()));
  }
  // Log lines of one notification, its worker waited for.
  std::vector<std::string> Notify(const char* owner) {
    return CaptureLogLines([&] {
      JobNotify(&host.ctx, 0x1234, owner);
      EXPECT_TRUE(WaitWorkersDone());
    });
  }
  TestHost host;
};

TEST_F(JobNotifyTest, RequestCarriesExactLineQueryKeysAndUserAgent) {
  TinyHttpServer server;
  PointAt(server);
  Set("notifyPath", "/sync/activity");
  Set("notifyDatasource", "firma.example");
  std::vector<std::string> log = Notify("S-1-5-21-7-1001");

  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(RequestLine(requests[0]),
            "GET /sync/activity?datasource=firma.example&operation=eFullSyncDataSourceOwnerNoData"
            "&owner=S-1-5-21-7-1001 HTTP/1.1");
  auto query = QueryPairs(RequestLine(requests[0]));
  ASSERT_EQ(query.size(), 3u);
  EXPECT_EQ(query[0], std::make_pair(std::string("datasource"), std::string("firma.example")));
  EXPECT_EQ(query[1], std::make_pair(std::string("operation"), std::string("eFullSyncDataSourceOwnerNoData")));
  EXPECT_EQ(query[2], std::make_pair(std::string("owner"), std::string("S-1-5-21-7-1001")));
  auto headers = Headers(requests[0]);
  EXPECT_EQ(headers["user-agent"], "TELMORA 3.0.20");
  EXPECT_EQ(headers["host"], "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(headers.count("accept"), 0u);
  EXPECT_EQ(headers.count("authorization"), 0u);

  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "job notification: http://127.0.0.1:" + std::to_string(server.port()) +
                        "/sync/activity?datasource=firma.example&operation=eFullSyncDataSourceOwnerNoData"
                        "&owner=S-1-5-21-7-1001");
}

TEST_F(JobNotifyTest, DisabledOrMissingFlagStartsNothing) {
  TinyHttpServer server;
  for (const char* flag : {"", "no", "0"}) {
    PointAt(server);
    if (*flag) {
      Set("notifyEnable", flag);
    } else {
      TestHostRun(&host, "DELETE FROM config WHERE label = 'notifyEnable'");
    }
    std::vector<std::string> log = CaptureLogLines([&] {
      JobNotify(&host.ctx, 1, "u1");
      EXPECT_EQ(JobNotifyWorkersRunning(), 0) << "flag '" << flag << "'";
    });
    EXPECT_TRUE(log.empty()) << "flag '" << flag << "'";
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(JobNotifyTest, SettingsDefaultsInTheLoggedUrl) {
  // Each case is logged before the worker tries its server; only that line is compared.
  struct {
    const char* path;    // nullptr: no row
    const char* server;  // nullptr: no row
    const char* port;    // nullptr: no row
    const char* url;     // expected, up to the query
  } cases[] = {
      {nullptr, nullptr, nullptr, "http://127.0.0.1:80/cgi-bin/activity?"},
      {"", "", "", "http://127.0.0.1:80/cgi-bin/activity?"},
      {"notify/here", "127.0.0.2", "0", "http://127.0.0.2:80/notify/here?"},
      {"/abs", "127.0.0.1", "65536", "http://127.0.0.1:80/abs?"},
      {"/abs", "127.0.0.1", "65616", "http://127.0.0.1:80/abs?"},
      {"/abs", "127.0.0.1", "8080", "http://127.0.0.1:8080/abs?"},
      {"/abs", "127.0.0.1", "-1", "http://127.0.0.1:80/abs?"},
      {"/abs", "127.0.0.1", "65535", "http://127.0.0.1:65535/abs?"},
  };
  for (auto& c : cases) {
    TestHostRun(&host, "DELETE FROM config");
    Set("notifyEnable", "yes");
    if (c.path) Set("notifyPath", c.path);
    if (c.server) Set("notifyServer", c.server);
    if (c.port) Set("notifyPort", c.port);
    std::vector<std::string> log = Notify("owner7");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], std::string("job notification: ") + c.url + "datasource=" + kNotifyDefaultDatasource +
                          "&operation=eFullSyncDataSourceOwnerNoData&owner=owner7")
        << c.url;
  }
}

TEST_F(JobNotifyTest, StatusHandlingAndItsLogLines) {
  struct {
    std::initializer_list<int> statuses;
    size_t requests;
    const char* error;  // nullptr: no error line
  } cases[] = {
      {{200}, 1, nullptr},
      {{401, 200}, 2, nullptr},
      {{401, 401}, 2, "error: job notification: response status 401"},
      {{500}, 1, "error: job notification: response status 500"},
      {{404}, 1, "error: job notification: response status 404"},
      {{204}, 1, "error: job notification: response status 204"},
  };
  for (auto& c : cases) {
    TinyHttpServer server;
    PointAt(server);
    server.Script(c.statuses);
    std::vector<std::string> errors = ErrorLines(Notify("u"));
    EXPECT_EQ(server.Requests().size(), c.requests) << *c.statuses.begin();
    if (c.error) {
      EXPECT_EQ(errors, std::vector<std::string>{c.error});
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{});
    }
    // A resent request is the same request.
    std::vector<std::string> requests = server.Requests();
    if (requests.size() == 2) {
      EXPECT_EQ(RequestLine(requests[0]), RequestLine(requests[1]));
    }
  }
}

TEST_F(JobNotifyTest, UnreachableServerLogsTheSendError) {
  int port;
  {
    TinyHttpServer closed;  // a port that was just free and is closed again
    port = closed.port();
  }
  Set("notifyEnable", "yes");
  Set("notifyServer", "127.0.0.1");
  Set("notifyPort", std::to_string(port));
  std::vector<std::string> errors = ErrorLines(Notify("u9"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "error: job notification: WinHttpSendRequest(127.0.0.1:" + std::to_string(port) +
                           "/cgi-bin/activity?datasource=" + kNotifyDefaultDatasource +
                           "&operation=eFullSyncDataSourceOwnerNoData&owner=u9): 12029");
}

TEST_F(JobNotifyTest, OwnerIsEscapedAndNeverCut) {
  TinyHttpServer server;
  PointAt(server);
  const std::string prefix =
      "/cgi-bin/activity?datasource=d&operation=eFullSyncDataSourceOwnerNoData&owner=";
  Set("notifyDatasource", "d");
  struct {
    std::string owner;
    std::string sent;  // the owner as it appears in the request target
  } cases[] = {
      // A value that would add a key, end the query or split the request line is escaped.
      {"a&operation=x", "a%26operation=x"},
      {"Jo Doe#1", "Jo%20Doe%231"},
      {"M\xFCller+50%", "M%C3%BCller%2B50%25"},
      {"line\r\nX-Injected: 1", "line%0D%0AX-Injected:%201"},
      // A long owner arrives whole: the target grows to fit it.
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(600, ' '), [] {
         std::string escaped;
         for (int i = 0; i < 600; ++i) escaped += "%20";
         return escaped;
       }()},
  };
  for (auto& c : cases) {
    Notify(c.owner.c_str());
    std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(RequestLine(requests.back()), "GET " + prefix + c.sent + " HTTP/1.1");
    EXPECT_EQ(QueryPairs(RequestLine(requests.back())).size(), 3u);
  }
}

// With the default path and data source, an ordinary domain SID reaches the service
// whole, so the service is told about the right owner.
TEST_F(JobNotifyTest, DomainSidArrivesWhole) {
  TinyHttpServer server;
  PointAt(server);
  const std::string sid = "S-1-5-21-3623811015-3361044348-30300820-1013";
  std::vector<std::string> errors = ErrorLines(Notify(sid.c_str()));
  EXPECT_TRUE(errors.empty());
  std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  auto query = QueryPairs(RequestLine(requests[0]));
  ASSERT_EQ(query.size(), 3u);
  EXPECT_EQ(query[0].second, kNotifyDefaultDatasource);
  EXPECT_EQ(query[2], std::make_pair(std::string("owner"), sid));
}

// A target past the limit is not sent cut: nothing goes out and a line says why.
TEST_F(JobNotifyTest, TargetPastTheLimitIsNotSent) {
  TinyHttpServer server;
  PointAt(server);
  Set("notifyDatasource", "d");
  const size_t fixed = std::string("/cgi-bin/activity?datasource=d&operation=eFullSyncDataSourceOwnerNoData&owner=").size();
  std::string fits(kNotifyTargetLimit - fixed, 'o');
  EXPECT_TRUE(ErrorLines(Notify(fits.c_str())).empty());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(QueryPairs(RequestLine(server.Requests()[0]))[2].second, fits);

  std::string tooLong = fits + "o";
  std::vector<std::string> log = Notify(tooLong.c_str());
  EXPECT_EQ(log, std::vector<std::string>{"error: job notification: request target of " +
                                          std::to_string(kNotifyTargetLimit + 1) + " bytes too long, not sent"});
  std::string escapedTooLong(kNotifyTargetLimit / 3, '&');
  EXPECT_EQ(ErrorLines(Notify(escapedTooLong.c_str())).size(), 1u);
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The path setting cannot end the request line or add a header: its blanks and
// control bytes go out percent-encoded.
TEST_F(JobNotifyTest, PathBlanksAndControlBytesAreEncoded) {
  TinyHttpServer server;
  PointAt(server);
  Set("notifyDatasource", "d");
  struct {
    std::string path;
    std::string sent;
  } cases[] = {
      {"/sync HTTP/1.0\r\nX-Injected: yes\r\n\r\nGET /x", "/sync%20HTTP/1.0%0D%0AX-Injected:%20yes%0D%0A%0D%0AGET%20/x"},
      {"sync\tnow\x7F", "/sync%09now%7F"},
      {"/a/b.cgi", "/a/b.cgi"},
  };
  for (auto& c : cases) {
    Set("notifyPath", c.path);
    Notify("u1");
    std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(RequestLine(requests.back()),
              "GET " + c.sent + "?datasource=d&operation=eFullSyncDataSourceOwnerNoData&owner=u1 HTTP/1.1");
    EXPECT_EQ(Headers(requests.back()).count("x-injected"), 0u);
  }
  EXPECT_EQ(server.Requests().size(), sizeof cases / sizeof cases[0]);
}

TEST_F(JobNotifyTest, DialogGoesOnWhileWorkersWaitForTheServer) {
  TinyHttpServer server;
  PointAt(server);
  server.Hold();
  constexpr int kNotifications = 6;
  std::vector<std::string> log = CaptureLogLines([&] {
    for (int i = 0; i < kNotifications; ++i) {
      JobNotify(&host.ctx, 0, ("user" + std::to_string(i)).c_str());
    }
    // Every call has returned although no answer has been given yet.
    EXPECT_EQ(JobNotifyWorkersRunning(), kNotifications);
    server.Release();
    EXPECT_TRUE(WaitWorkersDone());
  });
  EXPECT_TRUE(ErrorLines(log).empty());
  std::vector<std::string> owners;
  for (const std::string& request : server.Requests()) owners.push_back(QueryPairs(RequestLine(request))[2].second);
  std::sort(owners.begin(), owners.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kNotifications; ++i) expected.push_back("user" + std::to_string(i));
  EXPECT_EQ(owners, expected);
}

}  // namespace
