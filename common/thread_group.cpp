// A group of threads joined together: a list of handles under a mutex. Ended threads
// are joined (which then takes no time) each time the group starts another one.
#include "common/thread_group.h"

#include <mutex>
#include <new>
#include <vector>

struct ThreadGroup {
  std::mutex mutex;
  std::vector<ThreadHandle*> threads;
};

ThreadGroup* ThreadGroupCreate() { return new (std::nothrow) ThreadGroup; }

int ThreadGroupStart(ThreadGroup* group, ThreadFunction function, void* argument) {
  if (!group) return 0;
  std::lock_guard<std::mutex> lock(group->mutex);
  for (auto it = group->threads.begin(); it != group->threads.end();) {
    if (ThreadFinished(*it, 0)) {
      ThreadJoin(*it);
      it = group->threads.erase(it);
    } else {
      ++it;
    }
  }
  ThreadHandle* thread = ThreadStart(function, argument, nullptr);
  if (!thread) return 0;
  group->threads.push_back(thread);
  return 1;
}

void ThreadGroupJoinAll(ThreadGroup* group) {
  if (!group) return;
  std::vector<ThreadHandle*> threads;
  {
    std::lock_guard<std::mutex> lock(group->mutex);
    threads.swap(group->threads);
  }
  for (ThreadHandle* thread : threads) ThreadJoin(thread);
}
