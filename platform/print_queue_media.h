// The medium a CUPS queue prints on by default: the size and margins the queue states
// ("media-col-default", else its "media" default looked up in the destination's media
// database), each checked against the size its PWG name stands for.
#pragma once
#include <cups/cups.h>

#include "platform/print_media.h"

// The default medium of dest on the connection into *media; false when the queue states
// none whose size can be trusted (a class, or a queue without media information). The
// medium's name is always a standard PWG name of its size.
bool PrintQueueMedia(http_t* http, cups_dest_t* dest, PrintMedia* media);
// The name a job's "media" gets for a medium of width x length (hundredths of mm): the
// queue's default name when it is a PWG name of that very size, else the PWG name the
// size has. Names the library makes up for its own use ("..._borderless") are not PWG
// names of a size and are never taken.
void PrintMediaName(const char* queueName, int32_t width, int32_t length, char* out, size_t size);
// True when the PWG name stands for width x length (within 1 mm).
bool PrintMediaNameFits(const char* name, int32_t width, int32_t length);
