// Test support: a print server of the test's own on a Unix socket. Its one queue
// ("Fake") states the paper the test gives it, or none; it answers at once, or one byte
// a second to every request or only to print jobs; it keeps the "media" of the last job.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// The paper the queue states: its "media-default" name ("" for none) and, unless width
// and length are both 0, a "media-col-default" of width x length with the four margins
// alike, or each one of its own where given (hundredths of millimetres, as IPP states
// them).
struct FakeIppPaper {
  std::string name;
  int width = 0;
  int length = 0;
  int margin = 0;
  // Each, when 0 or above, instead of margin.
  int left = -1;
  int right = -1;
  int top = -1;
  int bottom = -1;
};

class FakeIppServer {
 public:
  enum class Pace {
    kPrompt,      // every answer at once
    kSlowJobs,    // queue look-ups at once, print jobs a byte a second
    kSlowAlways,  // every answer a byte a second
  };

  FakeIppServer() = default;
  ~FakeIppServer() { Stop(); }
  FakeIppServer(const FakeIppServer&) = delete;
  FakeIppServer& operator=(const FakeIppServer&) = delete;

  // Listens on socketPath and serves its connections one after another on a thread.
  bool Start(const std::string& socketPath, Pace pace, const FakeIppPaper& paper = {});
  // Ends the serving thread and closes the socket.
  void Stop();
  // Print-Job requests taken whole since Start.
  int jobsTaken() const { return jobsTaken_.load(); }
  // The "media" of the last print job taken ("" when it had none). Call it once the job
  // was answered.
  std::string jobMedia();

 private:
  void Serve();
  void ServeConnection(int fd);
  // Sends the bytes one a second; false when the client went away or Stop was called.
  bool Trickle(int fd, const std::string& bytes);

  int listenFd_ = -1;
  Pace pace_ = Pace::kPrompt;
  FakeIppPaper paper_;
  std::atomic<int> jobsTaken_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::string jobMedia_;  // under mutex_
  std::thread thread_;
};
