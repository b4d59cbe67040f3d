// Conversions between UTF-8 and Latin-1: decoding in place (characters that Latin-1
// cannot hold become spaces) and encoding into a caller's buffer.
#include "common/strings.h"

void StrUtf8ToLatin1(char* text) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  char* out = text;
  while (*in) {
    unsigned lead = *in;
    if (lead < 0x80) {
      *out++ = static_cast<char>(lead);
      ++in;
      continue;
    }
    int follow;
    uint32_t code, smallest;
    if ((lead & 0xE0) == 0xC0) {
      follow = 1, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3, code = lead & 0x07, smallest = 0x10000;
    } else {
      *out++ = ' ';  // a byte that begins no sequence
      ++in;
      continue;
    }
    ++in;
    // Continuation bytes are taken as they come, but never the terminator: a
    // sequence cut short by the end of the text is dropped.
    int i = 0;
    for (; i < follow && in[i]; ++i) code = (code << 6) | (in[i] & 0x3F);
    if (i < follow) break;
    in += follow;
    // Overlong forms (a decoded NUL among them) and code points above 255 become a space.
    *out++ = (code < smallest || code > 0xFF) ? ' ' : static_cast<char>(code);
  }
  *out = 0;
}

void StrLatin1ToUtf8(char* dest, const char* src) {
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(src); *s; ++s) {
    if (*s < 0x80) {
      *dest++ = static_cast<char>(*s);
    } else {
      *dest++ = static_cast<char>(0xC0 + (*s >> 6));
      *dest++ = static_cast<char>(0x80 + (*s & 0x3F));
    }
  }
  *dest = 0;
}
