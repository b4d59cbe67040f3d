// The bodies of a notification mail: the HTML head, the opening sentence, the table of
// fields, the attachment sentence, the recipients and the signature, once as plain
// text and once as HTML. Every piece is appended with the body's bound; every value
// from outside goes into the HTML as text (markup bytes as references).
#include "dialog/framework/notify_mail_body.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "common/strings.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/html_text.h"
#include "dialog/framework/job_status.h"

namespace {

// The last piece leaves a centred title cell open on purpose: NotifyBuildBody writes the subject
// into it and closes it. The declared charset has to match the single-byte umlauts in this file,
// such as \xFC and \xE4.
const char* const kHtmlHead[] = {
    "<html>",
    "<head>",
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">",
    "<meta name=\"viewport\" content=\"width=400;maximum-scale=1.0\">",
    "</head>",
    "<style type=\"text/css\">",
    "body {font-family:Verdana,sans-serif;font-size:12px;-webkit-text-size-adjust:none;} ",
    ".label {white-space:nowrap;} ",
    ".data {font-weight:bold;white-space:nowrap;} ",
    ".preview {margin-left:16px;margin-bottom:16px;width:216px;height:auto;float:right;} ",
    "@media screen and (max-device-width: 480px) {",
    ".preview {margin-left:16px;margin-bottom:16px;width:108px;height:auto;float:none;}",
    "}",
    "</style>",
    "<body>",
    "<center>",
    "<table width=\"100%\" cellpadding=\"6px\" style=\"background-color:#ebebfa\">",
    "<tr><td style=\"text-align:center;font-weight:bold;background-color:#f8f8f8\">",
};
// Closes what kHtmlHead opened, innermost first. A new wrapper element in the head needs its
// counterpart here.
const char* const kHtmlClose[] = {"</table>", "</center>", "</body>", "</html>"};

// The literal is split after \xFC because a hex escape takes in every hex digit that follows, and
// the "be" of "bermittelt" would count as two more. The text also closes the row that AddLabel
// opened.
constexpr const char* kMissingHtml = "<td><i>nicht \xFC" "bermittelt</i></td></tr>";
constexpr const char* kMissingPlain = "\t<nicht \xFC" "bermittelt>\n\n";
constexpr const char* kCrLfSpaceTab = " \t\r\n";

// A body under construction: appends stop at the limit, possibly inside an element.
class Body {
 public:
  // The size counts a terminator, so 8192 leaves room for 8191 bytes. A size of 0 gives a limit of
  // 0 instead of wrapping round, and the body then stays empty.
  Body(size_t size, bool html) : max_(size ? size - 1 : 0), html_(html) {}
  bool html() const { return html_; }
  void Add(const char* text) {
    // Leaving early at the limit keeps the subtraction below from wrapping. Once the body is full,
    // later pieces are dropped without notice.
    if (!text || text_.size() >= max_) return;
    text_.append(text, std::min(strlen(text), max_ - text_.size()));
  }
  // One piece for each alternative.
  void Add(const char* plain, const char* html) { Add(html_ ? html : plain); }
  // A value as text: escaped in the HTML body, as it is in the plain one.
  void AddText(const char* text) { Add(html_ ? HtmlEscape(text).c_str() : text); }
  // One line of a format with a single "%s" and a value from outside: the value is cut
  // so that the line keeps to its limit, then written as text into the line.
  void AddValue(const char* format, const char* value) {
    const char* mark = strstr(format, "%s");
    if (!mark) return;
    const char* tail = mark + 2;
    // Bytes of the line that are not the value. For "\t%s\n\n" that is 1 before the mark and 2
    // after it, so 3, and the value may take 255 - 3 = 252 bytes.
    const size_t fixed = static_cast<size_t>(mark - format) + strlen(tail);
    const size_t room = kNotifyLineSize - 1 > fixed ? kNotifyLineSize - 1 - fixed : 0;
    // The cut comes before the escaping, so it cannot split a reference such as "&amp;" in the
    // middle. An escaped line may therefore grow past kNotifyLineSize; only the body's own limit
    // still applies to it. NULL counts as an empty value.
    std::string kept(value ? value : "", value ? strnlen(value, room) : 0);
    std::string line(format, static_cast<size_t>(mark - format));
    line += html_ ? HtmlEscape(kept.c_str()) : kept;
    line += tail;
    Add(line.c_str());
  }
  // One formatted line of fixed texts and numbers, cut at its own limit first.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[kNotifyLineSize];
    va_list ap;
    va_start(ap, format);
    // Nothing is escaped here, so in the HTML body the arguments must be numbers or fixed texts
    // that are already valid markup. Values from outside go through AddText or AddValue.
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    Add(line);
  }
  // Moves the text out, so the body must not be used after this call.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
  size_t max_;
  bool html_;
};

// Outgoing faxes only. For these the number and station id describe the receiving side, which is
// why the labels in AddFields depend on it.
bool IsFaxJob(NotifyKind kind) { return kind == NotifyFaxSent || kind == NotifyFaxNotSent; }

// A configuration text, trimmed of blanks and line ends at both ends.
void ReadTrimmedSetting(DialogContext* ctx, char* out, size_t size, const char* label) {
  ConfigGetString(ctx, out, size, label);
  StrTrimChars(out, kCrLfSpaceTab, kCrLfSpaceTab);
}

// Each sentence starts with a blank because it is appended directly to the opening sentence. Kind
// 0 and unlisted values give an empty text, so no reason is mentioned.
const char* ReasonSentence(NotifyKind kind) {
  switch (kind) {
    case NotifyReasonAbsent: return " Der entsprechende Teilnehmer war als abwesend markiert.";
    case NotifyReasonNumberNotAllowed: return " Die entsprechende Telefonnummer fehlt oder war nicht zugelassen.";
    case NotifyReasonNumberUnknown: return " Die entsprechende Telefonnummer war unbekannt.";
    case NotifyReasonBusy: return " Der entsprechende Anschluss war besetzt.";
    case NotifyReasonNoTerminal: return " Am entsprechenden Anschluss war kein Endger\xE4t vorhanden.";
    case NotifyReasonNoFreeLine: return " Es war momentan keine Leitung frei.";
    default: return "";
  }
}

void AddOpeningSentence(Body* body, const NotifyFacts& f) {
  char systemName[kNotifySystemNameSize];
  ReadTrimmedSetting(f.ctx, systemName, sizeof systemName, "textSystemName");
  // Without a configured name the subject of the sentence follows the kind: fax server, voicemail
  // system, or the switching system for calls not put through. The sentences below continue it, so
  // they begin with a blank and a verb.
  if (!*systemName) {
    const char* fallback = "Das Vermittlungssystem";
    if (f.kind == NotifyFaxReceived || IsFaxJob(f.kind)) fallback = "Der Faxserver";
    if (f.kind == NotifyVoiceMessage) fallback = "Das Voicemail-System";
    StrLCopy(systemName, fallback, sizeof systemName);
  }
  body->AddText(systemName);
  switch (f.kind) {
    case NotifyFaxReceived: body->Add(" hat ein Fax entgegengenommen."); break;
    case NotifyFaxSent: body->Add(" hat ein Fax versandt."); break;
    case NotifyFaxNotSent:
      body->Add(" konnte ein Fax nicht zustellen. Letzter Status: ");
      // With an empty plain alternative the tag reaches the HTML body only; the same idiom is used
      // for the other tags that have no plain counterpart.
      body->Add("", "<i>");
      body->Add(StatusTextGerman(static_cast<JobStatus>(f.value)));
      body->Add("", "</i>");
      body->Add(".");
      if (f.retry) body->Add(" Der Versandversuch wird wiederholt.");
      if (f.lastAttempt) body->Add(" Dies war der letzte Versandversuch.");
      break;
    case NotifyVoiceMessage:
      // The attachment count, not the length in value, decides whether a message or merely a call
      // is reported.
      body->Add(f.attachmentCount ? " hat eine Sprachnachricht entgegengenommen."
                                  : " hat einen Anruf entgegengenommen.");
      break;
    default:
      body->Add(" konnte einen Anruf nicht durchstellen ");
      body->Add("und hat eine Sprachnachricht entgegengenommen.");
      body->Add(ReasonSentence(f.kind));
      break;
  }
}

// A field's label: its HTML cell, or its plain line ("Name:\n").
void AddLabel(Body* body, const char* name) {
  // The HTML form opens a table row and leaves it open. The next append must be a value that ends
  // with "</td></tr>", so a label may not be written without one.
  if (body->html()) {
    body->Format("<tr><td class=\"label\">%s:&nbsp;</td>", name);
  } else {
    body->Format("%s:\n", name);
  }
}

void AddClosedValue(Body* body, const char* value) {
  body->AddValue(body->html() ? "<td class=\"data\">%s</td></tr>" : "\t%s\n\n", value);
}

// The open form: the value, then " (name)" when a display name is given.
void AddOpenValue(Body* body, const char* value, const char* displayName) {
  // Value and name are written as separate lines, so each is cut to the line limit on its own and
  // a long value cannot push out the name. The cell stays open until the last append.
  body->AddValue(body->html() ? "<td class=\"data\">%s" : "\t%s", value);
  // Only NULL leaves the brackets out; an empty name would still print " ()".
  if (displayName) body->AddValue(" (%s)", displayName);
  body->Add("\n\n", "</td></tr>");
}

void AddMissingValue(Body* body) { body->Add(kMissingPlain, kMissingHtml); }

void AddFields(Body* body, const NotifyFacts& f) {
  const bool notPutThrough = NotifyKindIsNotPutThrough(f.kind);
  const bool faxJob = IsFaxJob(f.kind);

  AddLabel(body, "Datum/Uhrzeit");
  // Only the minute is padded: 5 March 2024 at 9:07 becomes "5.3.2024, 9:07 Uhr".
  body->Format(body->html() ? "<td class=\"data\">%d.%d.%d, %d:%02d Uhr</td></tr>" : "\t%d.%d.%d, %d:%02d Uhr\n\n",
               f.day, f.month, f.year, f.hour, f.minute);

  const char* secondsFormat = body->html() ? "<td class=\"data\">%d Sekunden</td></tr>" : "\t%d Sekunden\n\n";
  // For calls the value is the duration in seconds. For a received fax it is the page count, so
  // the duration comes from faxSeconds, and a fax without pages shows neither duration nor extent.
  if ((f.kind == NotifyVoiceMessage || notPutThrough) && f.value > 0) {
    AddLabel(body, "Dauer");
    body->Format(secondsFormat, f.value);
  } else if (f.kind == NotifyFaxReceived && f.value > 0) {
    AddLabel(body, "Dauer");
    body->Format(secondsFormat, f.faxSeconds);
  }

  if (f.kind == NotifyFaxReceived && f.value > 0) {
    AddLabel(body, "Umfang");
    // The suffix forms the plural: 1 gives "1 Seite", 3 gives "3 Seiten".
    body->Format(body->html() ? "<td class=\"data\">%d Seite%s</td></tr>" : "\t%d Seite%s\n\n", f.value,
                 f.value >= 2 ? "n" : "");
  }

  if (f.kind == NotifyFaxReceived) {
    AddLabel(body, "Senderkennung");
    if (*f.stationId) {
      AddClosedValue(body, f.stationId);
    } else {
      AddMissingValue(body);
    }
  }
  // Unlike a received fax, which reports a missing id explicitly, an outgoing fax simply leaves
  // this row out when there is none.
  if (faxJob && *f.stationId) {
    AddLabel(body, "Empf\xE4ngerkennung");
    AddClosedValue(body, f.stationId);
  }

  AddLabel(body, faxJob ? "Gegenstelle" : "Anrufernummer");
  if (*f.number) {
    // A name is shown only when exactly one contact matches the number, since several matches
    // would leave open who called. In a fax job the number is the target's, so no caller name
    // fits.
    AddOpenValue(body, f.number, f.callerContactsFound == 1 && !faxJob ? f.callerDisplayName : nullptr);
  } else {
    AddMissingValue(body);
  }

  if (faxJob && *f.targetName) {
    AddLabel(body, "Empf\xE4nger");
    AddOpenValue(body, f.targetName, nullptr);
  }

  if (*f.firstContact->phone_int) {
    AddLabel(body, faxJob ? "Benutzer" : f.kind == NotifyFaxReceived ? "Faxanschluss" : "Anschluss");
    // With several contacts the extension is still the first one's, but its name is left out.
    AddOpenValue(body, f.firstContact->phone_int,
                 notPutThrough && f.contactCount == 1 ? f.firstDisplayName : nullptr);
  }
}

void AddAttachmentSentence(Body* body, const NotifyFacts& f) {
  const bool attached = f.attachmentCount > 0;
  switch (f.kind) {
    case NotifyFaxReceived:
      if (attached) body->Add("Das empfangene Fax wurde als Dateianhang an diese Benachrichtigung angef\xFCgt. ");
      break;
    case NotifyFaxSent:
      if (attached) body->Add("Das versandte Fax wurde als Dateianhang an diese Benachrichtigung angef\xFCgt. ");
      break;
    case NotifyFaxNotSent:
      if (attached) {
        body->Add("Das nicht versandte Fax wurde als Dateianhang an diese Benachrichtigung angef\xFCgt. ");
      }
      break;
    // Voice messages and calls not put through get a sentence in both cases, whereas the fax kinds
    // stay silent without an attachment.
    default:
      body->Add(attached ? "Die Sprachnachricht wurde als Dateianhang an diese Benachrichtigung angef\xFCgt. "
                         : "Der Anrufer hat keine Nachricht hinterlassen. ");
      break;
  }
}

void AddRecipients(Body* body, const NotifyFacts& f) {
  int count = StrListCount(f.recipients);
  // A single recipient needs no list. Both paths must still close the main cell that
  // NotifyBuildBody opened before the opening sentence.
  if (count < 2) {
    body->Add("\n\n", "<br>");
    body->Add("", "</td></tr>");
    return;
  }
  body->Add("Diese Benachrichtigung wurde an die folgenden Empf\xE4nger verschickt:\n");
  body->Add("\n", "<ul>");
  for (int i = 0; i < count; ++i) {
    const char* address = StrListGet(f.recipients, i);
    if (body->html()) {
      body->Add("<li><i>");
      body->AddText(address);
      body->Add("</i></li>");
    } else {
      body->Format("\t%s\n", address);
    }
  }
  if (body->html()) {
    body->Add("</ul>");
    body->Add("<br>");
    body->Add("</td></tr>");
  } else {
    body->Add("\n\n");
  }
}

void AddSignatureAndEnd(Body* body, const NotifyFacts& f) {
  char signature[kNotifySignatureSize];
  ReadTrimmedSetting(f.ctx, signature, sizeof signature, "editSignature");
  if (*signature) {
    if (body->html()) {
      body->Add("<tr><td style=\"font-size:10px;text-align:justify;background-color:#f8f8f8\">");
      // The signature setting is itself HTML and goes in unescaped, so its markup takes effect.
      // The plain body converts it to text in the local buffer, which is read afresh for each
      // body.
      body->Add(signature);
      body->Add("</td></tr>");
    } else {
      body->Add("---\n");
      HtmlToText(signature);
      body->Add(signature);
      body->Add("\n\n");
    }
  } else if (!body->html()) {
    body->Add("\n\n");
  }
  if (body->html()) {
    for (const char* piece : kHtmlClose) body->Add(piece);
  }
}

}  // namespace

// Called once per alternative. The field table is nested in the main cell, so it has to be closed
// before the attachment sentence, and AddRecipients then closes the cell before the signature adds
// its own row.
std::string NotifyBuildBody(const NotifyFacts& f, bool html) {
  Body body(f.bodySize, html);
  if (html) {
    for (const char* piece : kHtmlHead) body.Add(piece);
    body.AddText(f.subject);
    body.Add("</td></tr>");
    body.Add("<tr><td valign=\"top\">");
  }
  AddOpeningSentence(&body, f);
  if (html) {
    body.Add("<br><br>");
    // The picture is referred to by content id, so previewName must match the id under which the
    // image is attached. It stands ahead of the field table so that the table flows beside it.
    if (f.previewName) body.AddValue("   <img src=\"cid:%s\" align=\"right\" class=\"preview\">\n", f.previewName);
    body.Add("<table>");
  } else {
    body.Add("\n\n");
  }
  AddFields(&body, f);
  body.Add("", "</table>");
  body.Add("", "<br>");
  AddAttachmentSentence(&body, f);
  AddRecipients(&body, f);
  AddSignatureAndEnd(&body, f);
  return body.Take();
}
