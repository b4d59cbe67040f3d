// Plain text from the HTML fragments that settings may hold (the mail signature):
// tags dropped, line breaks kept, character references turned into their bytes; and
// the other way, a plain value written into HTML as text.
#pragma once
#include <string>

// Turns the HTML fragment into plain Latin-1 text in place; the result is never longer.
// Tags are dropped, "<br>" and "<p>" (exactly, any case) giving a line feed first; a
// '<' not followed by a letter or by '/' and a letter is kept. A character reference
// gives the byte of its decimal number ("&#252;") or of the first name in the
// Windows-1252 entity table that the text begins with, when that is 1 to 255, and is
// dropped up to and including the next ';'. A space at the start or after a space of
// the result is dropped. NULL is ignored.
void HtmlToText(char* text);

// The text as it may stand in HTML content or in a quoted attribute: '&', '<', '>' and
// '"' written as the references "&amp;", "&lt;", "&gt;" and "&quot;", every other byte
// as it is. NULL gives the empty text.
std::string HtmlEscape(const char* text);
