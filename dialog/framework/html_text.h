// Plain text from the HTML fragments that settings may hold (the mail signature):
// tags dropped, line breaks kept, character references turned into their bytes.
#pragma once

// Turns the HTML fragment into plain Latin-1 text in place; the result is never longer.
// Tags are dropped, "<br>" and "<p>" (exactly, any case) giving a line feed first; a
// '<' not followed by a letter or by '/' and a letter is kept. A character reference
// gives the byte of its decimal number ("&#252;") or of the first name in the
// Windows-1252 entity table that the text begins with, when that is 1 to 255, and is
// dropped up to and including the next ';'. A space at the start or after a space of
// the result is dropped. NULL is ignored.
void HtmlToText(char* text);
