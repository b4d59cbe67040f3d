// Status texts in both languages, the two code sets of the send queue, service names.
#include <gtest/gtest.h>

#include <set>

#include "dialog/framework/veda_util.h"

namespace {

// Checks the status texts, the two yes/no classifications of a code and the service names against
// expected values written out by hand. One table of rows serves both languages, so each code is
// looked up twice, once per language. The classification test leaves that table aside and walks a
// whole range of codes, comparing each answer with a small set. The tests share only constant data
// and can run in any order.
struct StatusCase {
  int code;
  // Expected bytes in a one-byte encoding, with \xE4 for ä. Some literals are split after an
  // escape, as in "\xFC" "bertragen", because a hex escape runs on through b and e and would
  // swallow them.
  const char* german;
  const char* english;
};

// Every code either table knows, and codes neither knows; the defaults are spelt out.
const StatusCase kCases[] = {
    {100, "Unbekannt", "Continue"},
    {101, "Nummer wird gew\xE4hlt", "Dialing"},
    {102, "Gegenstelle antwortet", "Answered"},
    {103, "Daten werden \xFC" "bertragen", "Transmitting"},
    {104, "Daten werden empfangen", "Receiving"},
    {105, "Anruf wird signalisiert", "Proceeding"},
    {106, "Anruf wird vorbereitet", "Preparing"},
    {107, "Anruf wird durchgef\xFChrt", "Calling"},
    {108, "Verbindung wird aufgebaut", "Connecting"},
    {120, "Wird versandt", "Sending"},
    {200, "Vorgang erfolgreich", "OK"},
    {201, "Vorgang abgebrochen", "User abort"},
    {202, "Inaktiv", "Unknown"},
    {210, "Auftrag in Warteschlange \xFC" "bernommen", "Job queued"},
    {211, "Warteschlangenabfrage", "Job info"},
    {212, "Auftrag abgebrochen", "Job cancellation requested"},
    {220, "Der Auftrag wurde weitergereicht", "Unknown"},
    {304, "Unbekannt", "Not Modified"},
    {400, "Fehlerhafte Anfrage", "Bad Request"},
    {401, "Benutzername oder Passwort falsch", "Authorization required"},
    {403, "Zugriff nicht erlaubt", "Forbidden"},
    {404, "Funktion nicht verf\xFC" "gbar", "Not found"},
    {405, "Unbekannt", "Method not allowed"},
    {406, "Unbekannt", "Not acceptable"},
    {408, "Timeout", "Request timeout"},
    {500, "Server-Fehler", "Internal Server Error"},
    {501, "Anfrage wird nicht unterst\xFCtzt", "Not Implemented"},
    {503, "Service nicht verf\xFC" "gbar", "Service Unavailable"},
    {505, "Clientversion wird nicht unterst\xFCtzt", "Version Not Supported"},
    {600, "Verbindungsfehler", "Call error"},
    {601, "Keine Leitung frei", "Line unavailable"},
    {602, "Gegenstelle besetzt", "Busy"},
    {603, "Gegenstelle antwortet nicht", "No answer"},
    {604, "Nummer falsch", "Bad address"},
    {605, "Kein Freizeichen", "No dialtone"},
    {606, "Gegenstelle hat aufgelegt", "Disconnected"},
    {607, "Gegenstelle ist nicht kompatibel", "Destination not compatible"},
    {608, "Gegenstelle ist nicht verbunden", "Not connected"},
    {609, "Serververbindungfehler", "Unknown"},
    {610, "R\xFC" "ckrufnummer nicht konfiguriert", "Unknown"},
    {611, "Eingangsdaten fehlerhaft", "Unknown"},
    {612, "Abbruch w\xE4hrend der \xDC" "bertragung", "Unknown"},
    {613, "Fehler bei der Auftragsweitergabe", "Unknown"},
    {0, "Unbekannt", "Unknown"},
    {-1, "Unbekannt", "Unknown"},
    {99, "Unbekannt", "Unknown"},
    {203, "Unbekannt", "Unknown"},
    {614, "Unbekannt", "Unknown"},
    {1000, "Unbekannt", "Unknown"},
};

TEST(JobStatus, TextsInBothLanguages) {
  for (const StatusCase& c : kCases) {
    // Compares the characters, not the pointers. A mismatch doesn't stop the loop, and the code
    // printed with it tells which row failed.
    EXPECT_STREQ(StatusTextGerman(c.code), c.german) << c.code;
    EXPECT_STREQ(StatusTextEnglish(c.code), c.english) << c.code;
  }
}

TEST(JobStatus, RetryAndNoLineSetsOverEveryCode) {
  // Both members of noLine are here too: 601 must give 1 from both functions, 602 gives 1 and 0,
  // and 605 gives 0 twice.
  const std::set<int> retryable = {503, 600, 601, 602, 603, 606, 609};
  const std::set<int> noLine = {503, 601};
  // Covers codes that have no text as well, so a code added to either set by mistake shows up.
  for (int code = -1; code <= 1000; ++code) {
    // The answer must be exactly 1 or 0; another nonzero value would fail.
    EXPECT_EQ(StatusIsRetryable(code), retryable.count(code) ? 1 : 0) << code;
    EXPECT_EQ(StatusIsNoLine(code), noLine.count(code) ? 1 : 0) << code;
  }
}

TEST(JobStatus, ServiceNames) {
  const struct {
    int kind;
    // Kind 0 has an empty name, not a null pointer, and 100 has a text of its own; 2, 103 and -1
    // get the general "Unbekannt".
    const char* name;
  } cases[] = {{0, ""},           {1, "Statusabfrage"}, {2, "Unbekannt"},
               {100, "Unbekannter Dienst"}, {101, "Faxversand"}, {102, "Quindar"},
               {103, "Unbekannt"}, {-1, "Unbekannt"}};
  for (const auto& c : cases) EXPECT_STREQ(ServiceName(c.kind), c.name) << c.kind;
}

}  // namespace
