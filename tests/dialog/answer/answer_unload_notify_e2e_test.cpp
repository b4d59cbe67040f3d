// The real answer.zrd unloaded when its dialog ends, while the job notification of the
// message it took is still in flight to a loopback server that is late: one that
// accepts the connection only after the unload began, one that answers only then, and
// one that answers 401 first and the retry later. Within the unload's grace time every
// notification arrives and is answered 200.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog/framework/http_notify.h"
#include "standins/host/host_scenario.h"
#include "tests/dialog/answer/support/answer_host.h"
#include "tests/dialog/answer/support/unload_host.h"
#include "tests/dialog/module_support/module_test_host.h"
#include "tests/support/loopback_listener.h"

namespace {

// How late the server is after the unload began: past the next check of a worker that
// is cancelled at once (libcurl looks about once a second), well inside the grace time.
constexpr int kLateMs = 1500;
static_assert(kLateMs * 2 < kNotifyUnloadGraceMs, "the server's delays fit the grace time");
// The longest the server waits for the unload to begin.
constexpr int kLongestWaitMs = 30000;

// An HTTP server on 127.0.0.1. With lateAccept it takes the first connection only
// kLateMs after unloading() says yes; otherwise at once. It answers each request with
// the next status, the first one kLateMs after unloading() says yes, the later ones
// kLateMs / 2 after the request came, and serves no more once the statuses are used up.
class LateHttpServer {
 public:
  LateHttpServer(bool lateAccept, std::vector<int> statuses, std::function<bool()> unloading)
      : lateAccept_(lateAccept), statuses_(std::move(statuses)), unloading_(std::move(unloading)) {
    listener_ = OpenLoopbackListener(4, &port_);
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
  void Pause(int ms) {
    for (int waited = 0; waited < ms && !stop_; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void WaitForTheUnload() {
    for (int waited = 0; waited < kLongestWaitMs && !stop_ && !unloading_(); waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Pause(kLateMs);
  }
  void Serve() {
    if (lateAccept_) WaitForTheUnload();
    size_t answered = 0;
    while (!stop_ && answered < statuses_.size()) {
      if (!ReadableWithin(listener_, 50)) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string pending;
      char buffer[4096];
      while (!stop_ && answered < statuses_.size()) {
        size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (!ReadableWithin(client, 50)) continue;
          ssize_t got = recv(client, buffer, sizeof buffer, 0);
          if (got <= 0) break;  // the client gave up: the next connection, if any
          pending.append(buffer, static_cast<size_t>(got));
          continue;
        }
        std::string line = pending.substr(0, pending.find("\r\n"));
        pending.erase(0, end + 4);
        if (answered == 0 && !lateAccept_) {
          WaitForTheUnload();
        } else if (answered > 0) {
          Pause(kLateMs / 2);
        }
        int status = statuses_[answered++];
        {
          // Noted before the answer goes out: the client may be done the moment it is.
          std::lock_guard<std::mutex> lock(mutex_);
          exchanges_.push_back(line.substr(0, line.find('?')) + " -> " + std::to_string(status));
        }
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " Late\r\nContent-Length: 0\r\n\r\n";
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      close(client);
    }
  }

  bool lateAccept_;
  std::vector<int> statuses_;
  std::function<bool()> unloading_;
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
  HostScenario scenario;
  ASSERT_NO_FATAL_FAILURE(AnswerUnloadOpen(&t, ORVA_MODULE_DIR, ORVA_DEMO_DIR, &scenario));
  const struct {
    const char* name;
    bool lateAccept;
    std::vector<int> statuses;
    std::vector<std::string> exchanges;
  } kCases[] = {
      {"accepts late", true, {200}, {"GET /cgi-bin/activity -> 200"}},
      {"answers slowly", false, {200}, {"GET /cgi-bin/activity -> 200"}},
      {"401, then the retry", false, {401, 200}, {"GET /cgi-bin/activity -> 401", "GET /cgi-bin/activity -> 200"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The host notes the unload in the transcript right before it closes the module.
    size_t transcriptBefore = HostTranscript(t.host).size();
    LateHttpServer server(c.lateAccept, c.statuses, [&t, transcriptBefore] {
      std::vector<std::string> lines = HostTranscript(t.host);
      for (size_t i = transcriptBefore; i < lines.size(); ++i) {
        if (lines[i].find("] unload ") != std::string::npos) return true;
      }
      return false;
    });
    ModuleTestSql(&t, "DELETE FROM [config] WHERE [label] LIKE 'notify%'");
    AnswerNotifyTo(&t, server.port());
    ModuleTestLogMark(&t);

    HostDialogResult result;
    ASSERT_NO_FATAL_FAILURE(AnswerRunToUnload(&t, scenario.call, ORVA_MODULE_DIR, &result));

    // The unload is over: what the server received and answered is all there will be.
    EXPECT_EQ(server.Exchanges(), c.exchanges);
    std::vector<std::string> log = ModuleTestLogLines(&t);
    EXPECT_EQ(NotificationErrors(log), std::vector<std::string>{});
  }
  ModuleTestClose(&t);
}
