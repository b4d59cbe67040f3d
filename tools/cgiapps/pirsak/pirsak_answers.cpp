// pirsak's answers to the web server: the error page, the success page and the
// redirect that carries the page count.
#include <stdio.h>

#include <string>

#include "tools/cgiapps/common/cgi_io.h"
#include "tools/cgiapps/pirsak/pirsak.h"
#include "tools/cgiapps/pirsak/pirsak_internal.h"

namespace {

// "Zur\xFCck": the page is held in Windows-1252.
const char kBackLink[] = "<a href='javascript:history.back();'>Zur\xFC" "ck</a>\n";

std::string Page(const char* status, const char* heading) {
  return std::string("status: ") + status + "\ncontent-type: text/html\n\n<center>\n<h4>" + heading + "</h4>\n" +
         kBackLink + "</center>\n";
}

}  // namespace

void ErrorPage(const char* message) { CgiWriteAnswer(Page("500 Internal Server Error", message).c_str()); }

void SuccessPage() { CgiWriteAnswer(Page("200 OK", "Upload erfolgreich").c_str()); }

void RedirectWithPages(const char* location, const char* query, int pages) {
  char pagesText[32];
  snprintf(pagesText, sizeof pagesText, "&pages=%d", pages);
  CgiWriteAnswer(
      ("status: 302 Found\nlocation: " + std::string(location) + "?" + query + pagesText + "\n\n").c_str());
}
