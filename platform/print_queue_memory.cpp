// A small list of recently looked-up queues under a mutex; entries expire after
// kQueueMemorySeconds and the list never holds more than kMaxQueues of them.
#include "platform/print_queue_memory.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace {

// Keeps look-up results in one list shared by all threads. Recall and Remember both fold the name
// through Key, then take gMutex and drop expired entries before they touch the list. New entries
// go to the back, so the front one was added longest ago.
constexpr size_t kMaxQueues = 32;

struct Entry {
  std::string key;
  KnownQueue queue;
  std::chrono::steady_clock::time_point until;
};

std::mutex gMutex;
std::vector<Entry> gEntries;

std::string Key(const char* name) {
  // A null name shares the key of an empty one.
  std::string key = name ? name : "";
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The caller must hold gMutex.
void DropExpired(std::chrono::steady_clock::time_point now) {
  std::erase_if(gEntries, [now](const Entry& e) { return e.until <= now; });
}

}  // namespace

bool PrintQueueRecall(const char* name, KnownQueue* out) {
  std::string key = Key(name);
  std::lock_guard<std::mutex> lock(gMutex);
  DropExpired(std::chrono::steady_clock::now());
  for (const Entry& e : gEntries) {
    if (e.key != key) continue;
    *out = e.queue;
    return true;
  }
  return false;
}

void PrintQueueRemember(const char* name, const KnownQueue& queue) {
  std::string key = Key(name);
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(gMutex);
  DropExpired(now);
  // Removed before the size check, so renewing a name in a full list pushes out no other queue.
  std::erase_if(gEntries, [&key](const Entry& e) { return e.key == key; });
  if (gEntries.size() >= kMaxQueues) gEntries.erase(gEntries.begin());
  gEntries.push_back({key, queue, now + std::chrono::seconds(kQueueMemorySeconds)});
}

void PrintQueueForgetAll() {
  std::lock_guard<std::mutex> lock(gMutex);
  gEntries.clear();
}
