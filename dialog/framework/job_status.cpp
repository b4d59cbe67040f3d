// The status text tables and the two code sets of the send queue. Texts are Latin-1.
#include "dialog/framework/job_status.h"

#include <stddef.h>

namespace {

// One row serves both languages. A NULL text only affects its own language: the lookup still finds
// the row, and that language's function falls back to its word for unknown.
struct StatusText {
  JobStatus code;
  const char* german;   // NULL: the German table has no text for the code
  const char* english;  // NULL: the English table has no text for the code
};

// Some literals are split after a hex escape, as in "\xFC" "bertragen", because the escape would
// otherwise take in the following b and e as further hex digits. "gew\xE4hlt" needs no split,
// since h is not a hex digit. The rows ascend by code for the reader only; the search does not
// depend on it.
const StatusText kStatusTexts[] = {
    {100, nullptr, "Continue"},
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
    {202, "Inaktiv", nullptr},
    {210, "Auftrag in Warteschlange \xFC" "bernommen", "Job queued"},
    {211, "Warteschlangenabfrage", "Job info"},
    {212, "Auftrag abgebrochen", "Job cancellation requested"},
    {220, "Der Auftrag wurde weitergereicht", nullptr},
    {304, nullptr, "Not Modified"},
    {400, "Fehlerhafte Anfrage", "Bad Request"},
    {401, "Benutzername oder Passwort falsch", "Authorization required"},
    {403, "Zugriff nicht erlaubt", "Forbidden"},
    {404, "Funktion nicht verf\xFC" "gbar", "Not found"},
    {405, nullptr, "Method not allowed"},
    {406, nullptr, "Not acceptable"},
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
    {609, "Serververbindungfehler", nullptr},
    {610, "R\xFC" "ckrufnummer nicht konfiguriert", nullptr},
    {611, "Eingangsdaten fehlerhaft", nullptr},
    {612, "Abbruch w\xE4hrend der \xDC" "bertragung", nullptr},
    {613, "Fehler bei der Auftragsweitergabe", nullptr},
};

// Scans from the top, so the first row would win if a code were entered twice. Returns NULL for a
// code without a row; otherwise the pointer refers to the constant table and stays valid.
const StatusText* FindStatus(JobStatus code) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

// Two cases end in the fallback: 999 has no row at all, while 304 has a row whose German text is
// NULL. The result is therefore never NULL and must not be freed.
const char* StatusTextGerman(JobStatus code) {
  const StatusText* entry = FindStatus(code);
  return entry && entry->german ? entry->german : "Unbekannt";
}

// 202, 220 and 609 to 613 have rows but no English text, so they give "Unknown" here although the
// German function names them.
const char* StatusTextEnglish(JobStatus code) {
  const StatusText* entry = FindStatus(code);
  return entry && entry->english ? entry->english : "Unknown";
}

// A code counts as final unless it is listed: 604 and 605 give 0, and so does any code added
// later.
int StatusIsRetryable(JobStatus code) {
  switch (code) {
    case JobStatusServiceUnavailable:
    case JobStatusCallError:
    case JobStatusLineUnavailable:
    case JobStatusBusy:
    case JobStatusNoAnswer:
    case JobStatusDisconnected:
    case JobStatusServerConnectError:
      return 1;
    default:
      return 0;
  }
}

// Both codes are also in the StatusIsRetryable set, so 601 gives 1 in both functions, while 602 is
// retryable only.
int StatusIsNoLine(JobStatus code) {
  return code == JobStatusLineUnavailable || code == JobStatusServiceUnavailable;
}
