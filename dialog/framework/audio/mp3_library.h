// Which MP3 encoder library Mp3Encode loads. Each library is loaded on its first use and
// kept; a machine without it simply gets no MP3. Tests point this at a missing file.
#pragma once

// The library name Mp3Encode loads: "libmp3lame.so.0" unless set. A null path restores
// the default. Not for use while another thread encodes.
void Mp3SetEncoderLibrary(const char* path);
