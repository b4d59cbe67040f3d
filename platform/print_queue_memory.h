// Queues looked up a short while ago: a received fax first tests each printer it names
// and then prints to it, and the second open must not ask the print server again (nor
// wait for it twice when it is slow).
#pragma once
#include <string>

#include "platform/print_media.h"

// What printing needs to know of a queue.
struct KnownQueue {
  std::string uri;       // its printer-uri
  std::string resource;  // its path on the server
  PrintMedia media;      // its default medium
};

// How long a looked-up queue is taken as known.
constexpr int kQueueMemorySeconds = 60;

// The queue of the name (ASCII case ignored) when it was remembered in the last
// kQueueMemorySeconds; false otherwise.
bool PrintQueueRecall(const char* name, KnownQueue* out);
// Remembers the queue under the name, in place of an older entry of the name.
void PrintQueueRemember(const char* name, const KnownQueue& queue);
// Forgets every queue. For tests.
void PrintQueueForgetAll();
