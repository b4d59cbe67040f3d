// The bound of one exchange with the print server: the look-up of a queue, or a job's
// connect, send and answer, ends within kPrintTimeoutDefault seconds as a whole
// (environment variable ORVA_PRINT_TIMEOUT, whole seconds 1 to 3600, overrides it).
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

constexpr int kPrintTimeoutDefault = 30;

// The seconds an exchange with the print server may take.
int PrintTimeoutSeconds();

// Ends a connection's socket once a deadline passes, so that no wait of the library on
// it outlasts the deadline, whether the server is silent or answers a byte at a time.
class PrintDeadlineWatch {
 public:
  PrintDeadlineWatch() = default;
  ~PrintDeadlineWatch() { Stop(); }
  PrintDeadlineWatch(const PrintDeadlineWatch&) = delete;
  PrintDeadlineWatch& operator=(const PrintDeadlineWatch&) = delete;

  // Watches the socket fd (a copy of it is kept, so that the library may close its own)
  // until Stop or the deadline. False when no watch could be set up.
  bool Start(int fd, std::chrono::steady_clock::time_point deadline);
  // Ends the watch and waits for it; true when the deadline ended the socket.
  bool Stop();

 private:
  void Run(std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool fired_ = false;
  int fd_ = -1;
  std::thread thread_;
};
