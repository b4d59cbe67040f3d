// Reading column texts into the framework's fixed-size records: the bounded copy that
// refuses a text too long for its field, the "yes" flag rule, the call-back mode of a
// call-through row and the media kind of a file extension.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Media kinds of a stored file's extension.
enum : int32_t {
  MediaKindOther = 0,
  MediaKindSound = 1,  // wav, pcm, mp3
  MediaKindFax = 2,    // tif, pdf
};

// Copies a column text into a fixed field of size bytes. NULL makes the field empty.
// A text of size bytes or more is not copied at all: the field keeps what it held and
// "error: DB field too long (> %d)" is logged with size - 1.
void CopyDbField(char* out, size_t size, const char* text);
// CopyDbField into a field that may hold an earlier row's text: the field is emptied
// first, so a too-long text leaves it empty.
void CopyDbFieldFresh(char* out, size_t size, const char* text);
// 1 when the text is "yes" in any mix of case; 0 for any other text and for NULL.
int32_t YesFlag(const char* text);
// Call-back mode of an exec_callback text: NULL, empty and "no" give 0, "yes" gives 1
// (case ignored), any other text its leading decimal number as atoi reads it.
int32_t ExecCallbackParse(const char* text);
// MediaKindSound, MediaKindFax or MediaKindOther for an extension without its dot
// (case ignored); NULL gives MediaKindOther.
int32_t MediaKind(const char* extension);
