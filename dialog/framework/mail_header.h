// Outside values on their way into mail headers: a subject keeps no control bytes, and
// an address that would carry a blank or a control byte into a header is refused.
#pragma once
#include <stdint.h>

// Replaces every byte below 0x20 of the text by a space, in place, so that no value
// can end a header line or start another. NULL is ignored.
void MailHeaderTextClean(char* text);
// 1 when the address holds no byte of 0x20 or below and no 0x7F (a plain address as
// it goes into a To line), 0 otherwise and for NULL.
int32_t MailAddressIsPlain(const char* address);
// 1 when the text holds no byte below 0x20 and no 0x7F (a sender text that may carry a
// display name with blanks), 0 otherwise and for NULL.
int32_t MailHeaderTextIsClean(const char* text);
