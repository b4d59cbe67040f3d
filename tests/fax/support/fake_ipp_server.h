// Test support: a print server of the test's own on a Unix socket that answers
// slowly, one byte a second: every request, or only print jobs (queue look-ups are then
// answered at once, with a queue that states no paper).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class SlowIppServer {
 public:
  SlowIppServer() = default;
  ~SlowIppServer() { Stop(); }
  SlowIppServer(const SlowIppServer&) = delete;
  SlowIppServer& operator=(const SlowIppServer&) = delete;

  // Listens on socketPath and serves its connections one after another on a thread.
  bool Start(const std::string& socketPath, bool slowLookups);
  // Ends the serving thread and closes the socket.
  void Stop();
  // Print-Job requests taken whole.
  int jobsTaken() const { return jobsTaken_.load(); }

 private:
  void Serve();
  void ServeConnection(int fd);
  // Sends the bytes one a second; false when the client went away or Stop was called.
  bool Trickle(int fd, const std::string& bytes);

  int listenFd_ = -1;
  bool slowLookups_ = false;
  std::atomic<int> jobsTaken_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};
