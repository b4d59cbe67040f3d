// The real answer.zrd run by a host that unloads each module when its dialog ends: the
// demo's call leaves a message, which sends a job notification to a loopback server
// that answers only when the test lets it, after the dialog. The module is unloaded while
// the notification still waits; the process must go on (the notification is cancelled
// and says so in the log).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "standins/host/host_scenario.h"
#include "tests/dialog/answer/support/answer_host.h"
#include "tests/dialog/answer/support/unload_host.h"
#include "tests/dialog/module_support/module_test_host.h"
#include "tests/support/loopback_listener.h"

namespace {

constexpr int kLongestHoldMs = 30000;

// An HTTP server on 127.0.0.1 that reads one request and answers 200 only once it is
// let go (or after 30 s), and then serves no more.
class SlowHttpServer {
 public:
  SlowHttpServer() {
    listener_ = OpenLoopbackListener(4, &port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowHttpServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  void LetGo() { letGo_ = true; }
  bool requested() const { return requested_; }
  bool answered() const { return answered_; }

 private:
  void Serve() {
    while (!stop_ && !ReadableWithin(listener_, 50)) {
    }
    if (stop_) return;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    char buffer[4096];
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
      if (!ReadableWithin(client, 50)) continue;
      ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    requested_ = head.find("GET /cgi-bin/activity?") == 0;
    for (int waited = 0; !letGo_ && !stop_ && waited < kLongestHoldMs; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
    answered_ = true;
    close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false}, letGo_{false}, requested_{false}, answered_{false};
  std::thread thread_;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(AnswerUnloadE2e, ModuleUnloadedWhileANotificationWaits) {
  SlowHttpServer server;
  ModuleTestHost t;
  HostScenario scenario;
  ASSERT_NO_FATAL_FAILURE(AnswerUnloadOpen(&t, ORVA_MODULE_DIR, ORVA_DEMO_DIR, &scenario));
  AnswerNotifyTo(&t, server.port());
  ModuleTestLogMark(&t);

  HostDialogResult result;
  ASSERT_NO_FATAL_FAILURE(AnswerRunToUnload(&t, scenario.call, ORVA_MODULE_DIR, &result));

  // The module is gone; the process lives on past the server's late answer, which a
  // worker left running would now take in code that is no longer there.
  EXPECT_TRUE(server.requested());
  server.LetGo();
  auto start = std::chrono::steady_clock::now();
  while (!server.answered() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<std::string> log = ModuleTestLogLines(&t);
  std::string url = "job notification: http://127.0.0.1:" + std::to_string(server.port()) + "/cgi-bin/activity?";
  EXPECT_TRUE(HasLine(log, url));
  // Cancelled when the module went away, before or after the request went out.
  EXPECT_TRUE(HasLine(log, "error: job notification: WinHttpReceiveResponse: 12017") ||
              HasLine(log, "): 12017"));
  ModuleTestClose(&t);
}
