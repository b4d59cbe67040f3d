// The medium a CUPS queue prints on by default: the queue's own default ("media-default",
// else "media-col-default"), with the margins the queue gives for it.
#pragma once
#include <cups/cups.h>

#include "platform/print_media.h"

// The default medium of dest on the connection: the "media" default looked up among
// the queue's media for its margins, else its size alone; else the "media-col" default;
// A4 without margins when the queue names none.
PrintMedia PrintQueueMedia(http_t* http, cups_dest_t* dest);
