// Plain text from HTML fragments: one pass over the text with three states (text,
// inside a tag, inside a character reference), writing behind the read position. And
// plain text into HTML: the four markup bytes as references.
#include "dialog/framework/html_text.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct NamedReference {
  const char* name;
  unsigned char byte;  // the character in Windows-1252
};

// The HTML 4 names of the Windows-1252 characters (without laquo and yuml), searched
// in this order; the first name the text begins with wins.
const NamedReference kNamedReferences[] = {
    {"quot", 0x22}, {"amp", 0x26}, {"lt", 0x3C}, {"gt", 0x3E}, {"euro", 0x80}, {"sbquo", 0x82},
    {"fnof", 0x83}, {"bdquo", 0x84}, {"hellip", 0x85}, {"dagger", 0x86}, {"Dagger", 0x87},
    {"circ", 0x88}, {"permil", 0x89}, {"Scaron", 0x8A}, {"lsaquo", 0x8B}, {"OElig", 0x8C},
    {"lsquo", 0x91}, {"rsquo", 0x92}, {"ldquo", 0x93}, {"rdquo", 0x94}, {"bull", 0x95},
    {"ndash", 0x96}, {"mdash", 0x97}, {"tilde", 0x98}, {"trade", 0x99}, {"scaron", 0x9A},
    {"rsaquo", 0x9B}, {"oelig", 0x9C}, {"Yuml", 0x9F}, {"nbsp", 0xA0}, {"iexcl", 0xA1},
    {"cent", 0xA2}, {"pound", 0xA3}, {"curren", 0xA4}, {"yen", 0xA5}, {"brvbar", 0xA6},
    {"sect", 0xA7}, {"uml", 0xA8}, {"copy", 0xA9}, {"ordf", 0xAA}, {"not", 0xAC},
    {"shy", 0xAD}, {"reg", 0xAE}, {"macr", 0xAF}, {"deg", 0xB0}, {"plusmn", 0xB1},
    {"sup2", 0xB2}, {"sup3", 0xB3}, {"acute", 0xB4}, {"micro", 0xB5}, {"para", 0xB6},
    {"middot", 0xB7}, {"cedil", 0xB8}, {"sup1", 0xB9}, {"ordm", 0xBA}, {"raquo", 0xBB},
    {"frac14", 0xBC}, {"frac12", 0xBD}, {"frac34", 0xBE}, {"iquest", 0xBF}, {"Agrave", 0xC0},
    {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Aring", 0xC5},
    {"AElig", 0xC6}, {"Ccedil", 0xC7}, {"Egrave", 0xC8}, {"Eacute", 0xC9}, {"Ecirc", 0xCA},
    {"Euml", 0xCB}, {"Igrave", 0xCC}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Iuml", 0xCF},
    {"ETH", 0xD0}, {"Ntilde", 0xD1}, {"Ograve", 0xD2}, {"Oacute", 0xD3}, {"Ocirc", 0xD4},
    {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"times", 0xD7}, {"Oslash", 0xD8}, {"Ugrave", 0xD9},
    {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Uuml", 0xDC}, {"Yacute", 0xDD}, {"THORN", 0xDE},
    {"szlig", 0xDF}, {"agrave", 0xE0}, {"aacute", 0xE1}, {"acirc", 0xE2}, {"atilde", 0xE3},
    {"auml", 0xE4}, {"aring", 0xE5}, {"aelig", 0xE6}, {"ccedil", 0xE7}, {"egrave", 0xE8},
    {"eacute", 0xE9}, {"ecirc", 0xEA}, {"euml", 0xEB}, {"igrave", 0xEC}, {"iacute", 0xED},
    {"icirc", 0xEE}, {"iuml", 0xEF}, {"eth", 0xF0}, {"ntilde", 0xF1}, {"ograve", 0xF2},
    {"oacute", 0xF3}, {"ocirc", 0xF4}, {"otilde", 0xF5}, {"ouml", 0xF6}, {"divide", 0xF7},
    {"oslash", 0xF8}, {"ugrave", 0xF9}, {"uacute", 0xFA}, {"ucirc", 0xFB}, {"uuml", 0xFC},
    {"yacute", 0xFD}, {"thorn", 0xFE},
};

enum class State { kText, kTag, kReference };

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// 1 when text begins with word, ASCII letters compared without case.
bool StartsWithNoCase(const char* text, const char* word) {
  for (; *word; ++text, ++word) {
    char a = *text, b = *word;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The byte a reference starting just behind its '&' stands for; 0 for none.
unsigned char ReferenceByte(const char* afterAmpersand) {
  if (*afterAmpersand == '#') {
    errno = 0;
    long number = strtol(afterAmpersand + 1, nullptr, 10);
    return (errno == 0 && number >= 1 && number <= 255) ? static_cast<unsigned char>(number) : 0;
  }
  for (const NamedReference& reference : kNamedReferences) {
    if (strncmp(afterAmpersand, reference.name, strlen(reference.name)) == 0) return reference.byte;
  }
  return 0;
}

}  // namespace

void HtmlToText(char* text) {
  if (!text) return;
  char* out = text;
  const char* in = text;
  State state = State::kText;
  for (; *in; ++in) {
    char c = *in;
    if (state == State::kTag) {
      if (c == '>') state = State::kText;
      continue;
    }
    if (state == State::kReference) {
      if (c == ';') state = State::kText;
      continue;
    }
    if (c == '&') {
      unsigned char byte = ReferenceByte(in + 1);
      if (byte) *out++ = static_cast<char>(byte);
      state = State::kReference;
    } else if (c == '<' && IsAsciiLetter(in[1])) {
      if (StartsWithNoCase(in, "<br>") || StartsWithNoCase(in, "<p>")) *out++ = '\n';
      state = State::kTag;
    } else if (c == '<' && in[1] == '/' && IsAsciiLetter(in[2])) {
      state = State::kTag;
    } else if (c == ' ' && (out == text || out[-1] == ' ')) {
      // a leading or repeated space
    } else {
      *out++ = c;
    }
  }
  *out = 0;
}

std::string HtmlEscape(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p; break;
    }
  }
  return out;
}
