// The audio library's link to the common library's profile: the silence threshold.
// Apart from the file-name test, so that a program that never reads the profile does
// not link it.
#include "common/profile.h"
#include "dialog/framework/audio/audio_internal.h"

int32_t AudioProfileSilenceClipValue() { return ProfileGetInt("main", "silence_clip_value"); }
