// The medium a CUPS queue prints on by default: the size and margins the queue states
// ("media-col-default", else its "media" default looked up in the destination's media
// database), each checked against the size its PWG name stands for.
#pragma once
#include <cups/cups.h>

#include "platform/print_media.h"

enum PrintQueueMediaResult {
  PrintQueueMediaFound,     // *media holds the queue's paper
  PrintQueueMediaNone,      // the queue states no paper whose size can be trusted
  PrintQueueMediaUnusable,  // it states paper that is not PrintMediaUsable, kept in *media
};

// The default medium of dest on the connection into *media. None for a queue that states
// no paper whose size can be trusted (a class, or a queue without media information);
// Unusable for paper whose sides or margins lie outside what is printed on
// (PrintMediaUsable: sides of 0 or less and a printable area below 1 cm each way
// included), which must not be printed on. A found medium's name is always a
// whole standard PWG name of its size.
PrintQueueMediaResult PrintQueueMedia(http_t* http, cups_dest_t* dest, PrintMedia* media);
// The name a job's "media" gets for a medium of width x length (hundredths of mm): the
// queue's default name when it is well formed (PrintMediaNameWellFormed), a PWG name of
// that very size and fits into size bytes whole, else the PWG name the size has (""
// when none fits). Names the library makes up for its own use ("..._borderless") are not
// PWG names of a size and are never taken.
void PrintMediaName(const char* queueName, int32_t width, int32_t length, char* out, size_t size);
// True when name is a token that fits into size bytes whole, its terminating zero
// included: one or more bytes of printable ASCII, no space, no control byte and nothing
// past ASCII (so no byte of another encoding).
bool PrintMediaNameWellFormed(const char* name, size_t size);
// True when the PWG name stands for width x length (within 1 mm).
bool PrintMediaNameFits(const char* name, int32_t width, int32_t length);
