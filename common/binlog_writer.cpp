// The binary log's queue, file path and writer thread. Records wait in a first-in
// first-out list of heap copies; the writer thread (or BinLogFlush) appends them all
// to the file with one write per record on a descriptor opened for appending, under
// the exclusive flock of its lock file ("<file>.lock", 0600, which only this user can
// open), so that a record that cannot be written whole is taken back before another
// process of the same program name appends behind it. The wait for that lock is
// bounded; after it the records are written without it and a torn one is not cut.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "common/binlog.h"
#include "common/owner_lock.h"
#include "common/strings.h"
#include "common/system.h"
#include "common/threads.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/own_place.h"
#include "platform/regular_file.h"

namespace {

constexpr uint32_t kWriterPeriodMs = 100;
constexpr size_t kPathSize = 4096;  // a whole Linux path
// How long a write-out waits for another process of this user that holds the lock.
constexpr uint32_t kLockWaitMs = 5000;

// One queued record: the copy of its bytes follows the node.
struct QueuedRecord {
  QueuedRecord* next;
  size_t length;
  uint8_t bytes[1];
};

// Process-wide state of this copy of the library. Plain data only, so nothing is torn
// down under the writer thread when the process ends.
std::once_flag gSetupOnce;
char gPath[kPathSize];
std::mutex gQueueMutex;
QueuedRecord* gHead = nullptr;
QueuedRecord* gTail = nullptr;

// 1 when folder (with its trailing '/') exists as a folder or could be created; the
// text log's folder, made and checked alike.
int MakeFolder(const std::string& folder) {
  return PlatformMakeOwnedFolder(folder.substr(0, folder.size() - 1).c_str());
}

std::string FolderOf() {
  char base[kPathSize];
  if (AppDataFolder(base, sizeof base, AppDataModeCommon)) {
    std::string folder = std::string(base) + "log/";
    if (MakeFolder(folder)) return folder;
  }
  // Never the program's folder: the user's own state folder.
  if (UserStateFolder(base, sizeof base)) {
    std::string folder = std::string(base) + "log/";
    if (MakeFolder(folder)) return folder;
  }
  return std::string();  // no folder: the file cannot be opened, records stay queued
}

// Copies text into out when out is given, and returns its length.
size_t CopyOut(const std::string& text, char* out, size_t size) {
  if (out && size) StrLCopy(out, text.c_str(), size);
  return text.size();
}

std::string ProgramLogName() {
  char name[kPathSize];
  if (!ModuleFileName(nullptr, name, sizeof name)) StrLCopy(name, "orva", sizeof name);
  PathSetExtension(name, sizeof name, ".binlog");
  return name;
}

ThreadHandle* gWriter = nullptr;
std::atomic<int> gStopping{0};

void StartWriter() {
  BinLogFilePath(gPath, sizeof gPath, nullptr);
  gWriter = ThreadStart(BinLogWriterThread, nullptr, nullptr);
}

// The copy goes away (a module unloaded, or the process ending): the writer is asked
// to stop and joined, so that it never runs in code that is gone, and the records
// still queued are written. Before the text log's teardown, whose flush also calls
// BinLogFlush.
__attribute__((destructor(200))) void StopWriterAndFlush() {
  if (!ThreadInLoadingProcess()) return;  // a forked child: the parent writes the queue
  gStopping = 1;
  if (gWriter) {
    ThreadJoin(gWriter);
    gWriter = nullptr;
    BinLogFlush();
  }
}

// One write-out at a time, so that records reach the file in their order. Held while
// the file is opened and written; the queue's mutex is never held for either, so a
// caller of BinLogWrite never waits for the file.
std::mutex gWriteOutMutex;

// Writes every queued record to the file; the records stay queued when it cannot be
// opened (a link, a FIFO or a folder at its name is refused at once).
void WriteOut() {
  std::lock_guard<std::mutex> writing(gWriteOutMutex);
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    if (!gHead) return;
  }
  int fd = PlatformOpenRegularNoFollow(gPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644, nullptr);
  if (fd < 0) return;
  QueuedRecord* records;
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    records = gHead;
    gHead = nullptr;
    gTail = nullptr;
  }
  // Other processes of the same name append too: the lock keeps the file's end still
  // while a record that did not fit whole is taken back.
  int lockFd = OwnPlaceOpenLock(gPath);
  const bool locked = OwnerLockTake(lockFd, LOCK_EX, kLockWaitMs);
  while (records) {
    QueuedRecord* record = records;
    records = record->next;
    const off_t before = lseek(fd, 0, SEEK_END);
    size_t done = 0;
    while (done < record->length) {
      ssize_t n = write(fd, record->bytes + done, record->length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the record is lost, as the rest of this write-out may be
      done += static_cast<size_t>(n);
    }
    // A record cut by a full disk or a size limit would make every later record unreadable:
    // the file goes back to where the record began.
    if (locked && done > 0 && done < record->length && before >= 0 && ftruncate(fd, before) != 0) {
    }
    free(record);
  }
  if (lockFd >= 0) close(lockFd);  // and with it the lock
  close(fd);
}

}  // namespace

void BinLogWrite(BinLogRecord* record) {
  if (!record || record->length < kBinLogHeaderSize) return;
  uint64_t ms = BinLogLocalMs();
  for (int i = 0; i < 6; ++i) record->time[i] = static_cast<uint8_t>(ms >> (8 * i));
  std::call_once(gSetupOnce, StartWriter);
  size_t length = record->length;
  QueuedRecord* copy = static_cast<QueuedRecord*>(malloc(offsetof(QueuedRecord, bytes) + length));
  if (!copy) return;
  copy->next = nullptr;
  copy->length = length;
  memcpy(copy->bytes, record, length);
  std::lock_guard<std::mutex> lock(gQueueMutex);
  if (gTail) {
    gTail->next = copy;
  } else {
    gHead = copy;
  }
  gTail = copy;
}

void BinLogFlush() { WriteOut(); }

uint32_t BinLogWriterThread(void*) {
  // Idle priority: the writer runs only when nothing else wants the processor.
  struct sched_param param;
  memset(&param, 0, sizeof param);
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
  pthread_setname_np(pthread_self(), "orva-binlog");
  while (!gStopping.load()) {
    PlatformSleepMs(kWriterPeriodMs);
    BinLogFlush();
  }
  return 0;
}

size_t BinLogFolder(char* out, size_t size) { return CopyOut(FolderOf(), out, size); }

size_t BinLogFilePath(char* out, size_t size, const char* name) {
  std::string folder = FolderOf();
  if (folder.empty()) return CopyOut(folder, out, size);  // no folder: no path
  return CopyOut(folder + (name ? std::string(name) : ProgramLogName()), out, size);
}
