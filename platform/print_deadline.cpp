// The print server's deadline: a watcher thread per exchange that shuts the socket
// down when the deadline passes; every wait of the library on it then ends at once.
#include "platform/print_deadline.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

int PrintTimeoutSeconds() {
  const char* text = getenv("ORVA_PRINT_TIMEOUT");
  if (!text || !*text) return kPrintTimeoutDefault;
  char* end = nullptr;
  long seconds = strtol(text, &end, 10);
  if (*end || seconds < 1 || seconds > 3600) return kPrintTimeoutDefault;
  return static_cast<int>(seconds);
}

bool PrintDeadlineWatch::Start(int fd, std::chrono::steady_clock::time_point deadline) {
  Stop();
  fd_ = fd >= 0 ? dup(fd) : -1;
  if (fd_ < 0) return false;
  stopping_ = false;
  fired_ = false;
  try {
    thread_ = std::thread(&PrintDeadlineWatch::Run, this, deadline);
  } catch (const std::system_error&) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool PrintDeadlineWatch::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return fired_;
}

void PrintDeadlineWatch::Run(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_until(lock, deadline, [this] { return stopping_; })) return;
  fired_ = true;
  shutdown(fd_, SHUT_RDWR);
}
