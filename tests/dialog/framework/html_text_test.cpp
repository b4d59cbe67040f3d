// Plain text from HTML fragments: tags, line breaks, character references and spaces.
#include "dialog/framework/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlToText, TagsReferencesAndSpaces) {
  struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"Gr&uuml;&szlig;e &Uuml;bersee", "Gr\xFC\xDF" "e \xDC" "bersee"},
      {"a<br>  b", "a\n b"},
      {"a<BR>b<P>c<p class=\"x\">d<br/>e</p>", "a\nb\ncde"},
      {"x&nbsp;y", "x\xA0y"},
      {"&euro;&hellip;&Yuml;&thorn;&quot;", "\x80\x85\x9F\xFE\""},
      {"Mr &amp Mrs; Smith", "Mr & Smith"},           // dropped up to the next ';'
      {"a & b; c", "a c"},                              // unknown name: nothing
      {"a &unknown", "a "},                             // no ';': dropped to the end
      {"&#65;&#252;&#0;&#256;&#x41;B", "A\xFC" "B"},   // decimal 1-255 only
      {"&notin; x", "\xAC x"},                          // the first name the text begins with
      {"3 <4 and 5> 2", "3 <4 and 5> 2"},               // '<' before a digit or space stays
      {"a</b>c</ 3", "ac</ 3"},
      {"  lead   and  inner  ", "lead and inner "},
      {"<b>fett</b>", "fett"},
      {"", ""},
  };
  for (auto& c : cases) {
    std::string buffer = c.html;
    HtmlToText(buffer.data());
    EXPECT_EQ(std::string(buffer.c_str()), c.text) << c.html;
  }
  HtmlToText(nullptr);
}

}  // namespace
