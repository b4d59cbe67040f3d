// Which MP3 encoder library Mp3Encode loads. The encoder is loaded at each call, so a
// machine without it simply gets no MP3; tests point this at a missing file to see that.
#pragma once

// The library name Mp3Encode loads: "libmp3lame.so.0" unless set. A null path restores
// the default. Not for use while another thread encodes.
void Mp3SetEncoderLibrary(const char* path);
