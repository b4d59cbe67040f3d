// The real answer.zrd unloaded when its dialog ends, while the job notification of the
// message it took is still in flight to a loopback server that is late: one that
// accepts the connection late, one that answers slowly, and one that answers 401 first.
// Within the unload's grace time every notification arrives and is answered 200.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog/framework/http_notify.h"
#include "standins/host/host_scenario.h"
#include "tests/dialog/answer/support/answer_host.h"
#include "tests/dialog/module_support/module_test_host.h"

namespace {

// Well inside the unload's grace time, and long past the moment the module goes away.
constexpr int kLateMs = 1500;
static_assert(kLateMs * 2 < kNotifyUnloadGraceMs, "the server's delays fit the grace time");

// An HTTP server on 127.0.0.1 that waits acceptDelayMs before it takes the first
// connection, then answers each request on it with the next status after
// answerDelayMs, and serves no more once the statuses are used up.
class LateHttpServer {
 public:
  LateHttpServer(int acceptDelayMs, int answerDelayMs, std::vector<int> statuses)
      : acceptDelayMs_(acceptDelayMs), answerDelayMs_(answerDelayMs), statuses_(std::move(statuses)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LateHttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  // The request lines received and the statuses answered, in order.
  std::vector<std::string> Exchanges() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchanges_;
  }

 private:
  bool Readable(int fd, int ms) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  void Pause(int ms) {
    for (int waited = 0; waited < ms && !stop_; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void Serve() {
    Pause(acceptDelayMs_);
    size_t answered = 0;
    while (!stop_ && answered < statuses_.size()) {
      if (!Readable(listener_, 50)) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string pending;
      char buffer[4096];
      while (!stop_ && answered < statuses_.size()) {
        size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (!Readable(client, 50)) continue;
          ssize_t got = recv(client, buffer, sizeof buffer, 0);
          if (got <= 0) break;  // the client gave up: the next connection, if any
          pending.append(buffer, static_cast<size_t>(got));
          continue;
        }
        std::string line = pending.substr(0, pending.find("\r\n"));
        pending.erase(0, end + 4);
        Pause(answerDelayMs_);
        int status = statuses_[answered++];
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " Late\r\nContent-Length: 0\r\n\r\n";
        bool sent = send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
        std::lock_guard<std::mutex> lock(mutex_);
        exchanges_.push_back(line.substr(0, line.find('?')) + " -> " + std::to_string(status) +
                             (sent ? "" : " (not delivered)"));
      }
      close(client);
    }
  }

  int acceptDelayMs_, answerDelayMs_;
  std::vector<int> statuses_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> exchanges_;
};

std::vector<std::string> NotificationErrors(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  for (const std::string& line : lines) {
    if (line.find("error: job notification") != std::string::npos) errors.push_back(line);
  }
  return errors;
}

}  // namespace

TEST(AnswerUnloadNotifyE2e, LateServersGetEveryNotificationBeforeTheUnloadEnds) {
  ModuleTestHost t;
  ModuleTestOpen(&t, kAnswerTestProfile, false, ORVA_MODULE_DIR);
  HostSetUnloadModules(t.host, true);
  HostScenario scenario;
  std::string error;
  ASSERT_EQ(HostScenarioLoad(std::string(ORVA_DEMO_DIR) + "/voicemail.scenario", &scenario, &error), 1) << error;
  for (const std::string& seed : scenario.seeds) {
    ASSERT_EQ(HostDbRunFile(HostDatabase(t.host), seed.c_str(), &error), 1) << error;
  }
  const struct {
    const char* name;
    int acceptDelayMs, answerDelayMs;
    std::vector<int> statuses;
    std::vector<std::string> exchanges;
  } kCases[] = {
      {"accepts late", kLateMs, 0, {200}, {"GET /cgi-bin/activity -> 200"}},
      {"answers slowly", 0, kLateMs, {200}, {"GET /cgi-bin/activity -> 200"}},
      {"401, then the retry", 0, kLateMs / 2, {401, 200},
       {"GET /cgi-bin/activity -> 401", "GET /cgi-bin/activity -> 200"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LateHttpServer server(c.acceptDelayMs, c.answerDelayMs, c.statuses);
    ModuleTestSql(&t, "DELETE FROM [config] WHERE [label] LIKE 'notify%'");
    ModuleTestSql(&t, "INSERT INTO [config] ([desc], [label], [value]) VALUES ('', 'notifyEnable', 'yes'), "
                      "('', 'notifyServer', '127.0.0.1'), ('', 'notifyPort', '" +
                          std::to_string(server.port()) + "')");
    ModuleTestLogMark(&t);

    HostDialogResult result = ModuleTestRun(&t, scenario.call);
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
    std::vector<std::string> lines = ModuleTestTranscript(&t, result.dialogId);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "unload " + std::string(ORVA_MODULE_DIR) + "/answer.zrd");

    // The unload is over: what the server received and answered is all there will be.
    EXPECT_EQ(server.Exchanges(), c.exchanges);
    std::vector<std::string> log = ModuleTestLogLines(&t);
    EXPECT_EQ(NotificationErrors(log), std::vector<std::string>{});
  }
  ModuleTestClose(&t);
}
