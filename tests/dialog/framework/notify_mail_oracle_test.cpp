// Notification mails built through the stand-in host's mail writer and read back by
// python3's email package: recipients, subjects, the MIME tree, both bodies, the
// attachments and the inline preview picture; values from outside read back by
// python3's HTML parser as text and kept out of the headers.
#include "dialog/framework/notify_mail.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/strings.h"
#include "dialog/framework/html_text.h"
#include "dialog/framework/job_status.h"
#include "dialog/framework/notify_mail_body.h"
#include "platform/clock.h"
#include "tests/dialog/framework/support/test_host.h"
#include "tests/dialog/framework/support/test_mail.h"
#include "tests/support/outside_tool.h"

namespace {

// 2024-03-05 14:07:09 UTC; the tests run with TZ=UTC.
constexpr int64_t kNow = 1709647629;

// Prints, per mail file: its recipient, its decoded subject, the MIME tree and one line
// per leaf part, whose decoded bytes it writes beside the mail as <mail>.<n>.
const char* kReaderScript = R"PY(
import sys, email
from email.header import decode_header
out = sys.stdout.buffer
def line(*items):
    out.write(b" ".join(i if isinstance(i, bytes) else str(i).encode("latin-1") for i in items) + b"\n")
def tree(part):
    if part.is_multipart():
        return part.get_content_type() + "[" + ",".join(tree(p) for p in part.get_payload()) + "]"
    return part.get_content_type()
for path in sys.argv[1:]:
    m = email.message_from_binary_file(open(path, "rb"))
    subject = b"".join(t if isinstance(t, bytes) else t.encode("latin-1")
                       for t, cs in decode_header(m["Subject"]))
    line("MAIL", m["To"])
    line("SUBJECT", subject)
    line("TREE", tree(m))
    n = 0
    for part in m.walk():
        if part.is_multipart():
            continue
        n += 1
        open("%s.%d" % (path, n), "wb").write(part.get_payload(decode=True))
        line("PART", "%s.%d" % (path, n), part.get_content_type(),
             part.get_content_charset() or "-", part.get_filename() or "-",
             (part["Content-ID"] or "-"), part.get_content_disposition() or "-")
)PY";

// One leaf part as a PART line of the reader reports it. A charset, filename, Content-ID or
// disposition the part lacks arrives as "-", not as an empty string. bytes holds the content with
// its transfer encoding undone, loaded from the file named in file.
struct MailPartSeen {
  std::string file, type, charset, filename, contentId, disposition;
  std::string bytes;
};

// One mail as Read collects it from the reader's lines. tree nests the content types in brackets,
// as in "multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf]", while
// parts lists just the leaves, in the order in which python3 walks the tree.
struct MailSeen {
  std::string to, subject, tree;
  std::vector<MailPartSeen> parts;
  // The first leaf of the type (an empty one when there is none).
  MailPartSeen Part(const std::string& type) const {
    for (const MailPartSeen& p : parts) {
      if (p.type == type) return p;
    }
    return MailPartSeen{};
  }
  // The decoded text of the first leaf of the type. The host's encoding ends the last
  // line of a text that does not end in a line feed; that line end is part of it here.
  std::string Body(const std::string& type) const { return Part(type).bytes; }
};

// Reads in binary mode so that line ends and image bytes compare exactly. A file that cannot be
// opened gives an empty string and no failure of its own; the caller's checks on the content have
// to notice it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds a recipient whose other fields are all zero, so a test states just what it depends on.
// The email field may hold several addresses at once. The userid is one that none of the contacts
// put into the database here has.
ContactRecord Contact(const char* email, const char* phoneInt = "", const char* lastname = "") {
  ContactRecord c = {};
  StrLCopy(c.email, email, sizeof c.email);
  StrLCopy(c.phone_int, phoneInt, sizeof c.phone_int);
  StrLCopy(c.lastname1, lastname, sizeof c.lastname1);
  StrLCopy(c.userid, "u1", sizeof c.userid);
  return c;
}

// Kept outside the fixture because RunReader and ReadHtml are free functions that write and read
// there too. SetUp must have set it before either of them is called.
std::string gMailDir;  // the current test's folder

// Runs a python3 reader script (written into the test's folder under name) over the
// mail files and hands each output line to take as its first word and the rest. A
// reader that fails fails the test; false then.
bool RunReader(const char* name, const char* scriptText, const std::vector<std::string>& files,
               const std::function<void(const std::string&, const std::string&)>& take) {
  std::string script = gMailDir + "/" + name;
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before python3 is started on it.
  std::ofstream(script) << scriptText;
  std::string command = "python3 '" + script + "'";
  // Single quotes make the shell take each path as one word. They hold as long as no path contains
  // a single quote itself.
  for (const std::string& f : files) command += " '" + f + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // One output line has to fit in 8191 bytes. A longer one would come out of fgets in pieces, and
  // each piece would be taken for a line with a first word of its own.
  char buffer[8192];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // "SUBJECT Fax empfangen" becomes "SUBJECT" and "Fax empfangen". A line without a blank is all
    // word, and one that ends right after its blank, such as that of an empty subject, gives an
    // empty rest.
    std::string word = line.substr(0, line.find(' '));
    take(word, line.size() > word.size() ? line.substr(word.size() + 1) : "");
  }
  // pclose gives the exit status, which is nonzero when the script ends in an uncaught exception.
  // Lines printed before that have already gone to take, so a caller can hold part of the results
  // when this is false.
  bool read = pipe && pclose(pipe) == 0;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function that returns bool.
  EXPECT_TRUE(read) << "python3 could not read the mails";
  return read;
}

// Gives each test its own folder, its own host with two known contacts, a mailbox that collects
// what is sent, and a clock fixed at kNow. A test sets the caller, station and request in
// host.ctx, sends, and compares what python3 reads back with the German texts expected.
class NotifyMail : public testing::Test {
 protected:
  void SetUp() override {
    // The bodies print the date and time of day, so the zone has to be fixed for "5.3.2024, 14:07
    // Uhr" to come out on any machine. tzset makes the C library take over the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    PlatformUseVirtualClock(kNow, 0);
    // mkdtemp replaces the six X in place, so this must be a writable array; afterwards it holds
    // the name of the new folder.
    char pattern[] = "/tmp/notify_mail_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    gMailDir = pattern;
    box.folder = gMailDir;
    // The two contacts cover both ways of knowing a caller: 0301234 is the phone number of Eva
    // Adler, and 0309999 is found by the fax number alone, under a record that has a last name but
    // no first name.
    TestHostOpen(&host,
                 "INSERT INTO contact (userid, contactid, firstname1, lastname1, phone_int, phone_fax, used)"
                 " VALUES ('u7', 'c7', 'Eva', 'Adler', '0301234', '', 'yes'),"
                 " ('u8', 'c8', '', 'Faxfirma', '', '0309999', 'yes');");
    TestMailInstall(&host.ctx, &box);
    // The call began 75 seconds before the fixed clock, which is where "75 Sekunden" in the
    // received fax's body comes from. Voice messages take their duration from the value passed in
    // instead.
    host.ctx.StartTime = static_cast<int32_t>(kNow - 75);
    ORVA_NEED_TOOL("python3");  // reads the mails back
  }
  void TearDown() override {
    TestHostClose(&host);
    PlatformUseRealClock();
    std::error_code error;
    EXPECT_GT(std::filesystem::remove_all(gMailDir, error), 0u) << gMailDir << ": " << error.message();
  }
  // Label and value are pasted into the SQL text as they are, so neither may contain a single
  // quote. The row is there for the next mail sent, so a test calls this before sending.
  void Setting(const char* label, const char* value) {
    TestHostRun(&host, ("INSERT INTO config VALUES ('', '" + std::string(label) + "', '" + value + "')").c_str());
  }
  // Returns the full path. Tests pass its c_str() on as an attachment or preview, so the returned
  // string has to stay alive until the mail is sent.
  std::string WriteFile(const char* name, const std::string& bytes) {
    std::string path = gMailDir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Sends; returns the mail files written.
  std::vector<std::string> SendFiles(std::vector<ContactRecord> contacts, std::vector<const char*> attachments,
                                     const char* preview, NotifyKind kind, int32_t value) {
    // The mailbox keeps adding to files for the whole test. Remembering the count beforehand lets
    // the return value hold just the mails of this call, also when a test sends in a loop.
    size_t before = box.files.size();
    // What value means depends on the kind: seconds for a voice message, pages for a received fax,
    // the status code for a fax that was not sent. An empty attachment list goes in as a null
    // pointer with count 0.
    SendNotificationMail(&host.ctx, contacts.data(), static_cast<int32_t>(contacts.size()),
                         attachments.empty() ? nullptr : attachments.data(),
                         static_cast<int32_t>(attachments.size()), preview, kind, value);
    return std::vector<std::string>(box.files.begin() + static_cast<long>(before), box.files.end());
  }
  // Sends and reads back every mail written.
  std::vector<MailSeen> Send(std::vector<ContactRecord> contacts, std::vector<const char*> attachments,
                             const char* preview, NotifyKind kind, int32_t value) {
    // Starts python3 once per call. The tests that run through a table use SendFiles in their loop
    // and one Read at the end, so that a single python3 run covers all cases.
    return Read(SendFiles(contacts, attachments, preview, kind, value));
  }
  // One mail seen per file, always: where the reader failed (the test has failed then)
  // or saw fewer, the rest are empty, so that a test looking at them fails by its checks.
  std::vector<MailSeen> Read(const std::vector<std::string>& files) {
    std::vector<MailSeen> mails;
    // Nothing was sent, which is a result some tests expect, so no reader is started for it.
    if (files.empty()) return mails;
    // The reader prints MAIL first for each file and then the lines that belong to it, so MAIL
    // opens a new entry and the other words fill in the last one.
    bool read = RunReader("read.py", kReaderScript, files, [&](const std::string& word, const std::string& rest) {
      if (word == "MAIL") {
        mails.emplace_back();
        mails.back().to = rest;
      } else if (mails.empty()) {
        // Without this branch a line ahead of the first MAIL would reach back() on an empty
        // vector, which is undefined.
        ADD_FAILURE() << "the reader printed " << word << " before a mail";
      } else if (word == "SUBJECT") {
        mails.back().subject = rest;
      } else if (word == "TREE") {
        mails.back().tree = rest;
      } else if (word == "PART") {
        MailPartSeen p;
        std::istringstream fields(rest);
        // The fields are split at white space, so a file name containing a blank would shift the
        // ones after it. The "-" the reader prints for a missing value keeps the columns in place.
        fields >> p.file >> p.type >> p.charset >> p.filename >> p.contentId >> p.disposition;
        p.bytes = ReadFile(p.file);
        mails.back().parts.push_back(p);
      }
    });
    // The count is compared just for a reader that succeeded. A failed one has already reported
    // its failure, and a second one here would break the test below, which expects exactly one.
    if (read) {
      EXPECT_EQ(mails.size(), files.size());
    }
    mails.resize(files.size());
    return mails;
  }
  TestHost host;
  // Tests look at this directly as well: files holds the mails written, in sending order, creates
  // counts the messages asked for, including refused ones, and refuseCreate makes the host give
  // none.
  TestMailbox box;
};

// A mail python3 cannot read fails the test that reads it, by its name, and leaves an
// empty mail for the checks after it to fail on.
TEST_F(NotifyMail, AReaderThatFailsFailsTheTestByName) {
  std::vector<MailSeen> mails;
  // The macro passes when the statement raises exactly one nonfatal failure whose message contains
  // the text. Its nonfatal form may use local variables, which lets the result be assigned to
  // mails and examined afterwards.
  EXPECT_NONFATAL_FAILURE(mails = Read({gMailDir + "/no-such-mail.eml"}), "python3 could not read the mails");
  ASSERT_EQ(mails.size(), 1u);
  // The script opens the file before it prints MAIL, so no line ever arrived. The one entry comes
  // from the final resize in Read.
  EXPECT_EQ(mails[0].to, "");
  EXPECT_TRUE(mails[0].parts.empty());
}

TEST_F(NotifyMail, RecipientsAreUniqueIgnoringCaseInFirstOrder) {
  strcpy(host.ctx.CallerNumber, "0301234");
  std::vector<MailSeen> mails = Send({Contact("anna@firma.de;\"bert@firma.de\", ANNA@Firma.de"),
                                      Contact("Bert@firma.de , HP LaserJet 4;/srv/faxe")},
                                     {}, nullptr, NotifyVoiceMessage, 0);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].to, "anna@firma.de");
  EXPECT_EQ(mails[1].to, "bert@firma.de");
  // The list names all recipients and goes into each of their mails. The tests with one recipient
  // that compare a body in full show that it is left out there.
  const std::string list =
      "Diese Benachrichtigung wurde an die folgenden Empf\xE4nger verschickt:\n\n\tanna@firma.de\n\tbert@firma.de\n\n\n";
  EXPECT_NE(mails[0].Body("text/plain").find(list), std::string::npos) << mails[0].Body("text/plain");
  EXPECT_NE(mails[1].Body("text/html").find("<ul><li><i>anna@firma.de</i></li><li><i>bert@firma.de</i></li></ul>"),
            std::string::npos);
}

TEST_F(NotifyMail, NoMailWithoutAnAddress) {
  struct {
    std::vector<ContactRecord> contacts;
  } cases[] = {
      {{Contact("HP LaserJet 4")}},
      {{Contact("/srv/faxe; drucker@zentrale")}},  // no full stop
      {{Contact("a@b@firma.de")}},                 // two at signs
      {{Contact("")}},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(Send(c.contacts, {}, nullptr, NotifyVoiceMessage, 0).empty()) << c.contacts[0].email;
  }
  // A null contact pointer with a count of 1 and a valid pointer with a count of 0 both have to
  // return without sending.
  SendNotificationMail(&host.ctx, nullptr, 1, nullptr, 0, nullptr, NotifyVoiceMessage, 0);
  ContactRecord one = Contact("a@firma.de");
  SendNotificationMail(&host.ctx, &one, 0, nullptr, 0, nullptr, NotifyVoiceMessage, 0);
  // Counts over the whole test: neither the four address cases nor the two calls above got as far
  // as asking the host for a message.
  EXPECT_EQ(box.creates, 0);
}

TEST_F(NotifyMail, MissingHostMessageSendsNothing) {
  box.refuseCreate = true;
  EXPECT_TRUE(Send({Contact("a@firma.de")}, {}, nullptr, NotifyVoiceMessage, 0).empty());
  // One request for one recipient: the refused message is not asked for a second time.
  EXPECT_EQ(box.creates, 1);
}

TEST_F(NotifyMail, MissingFilesAreLeftOutAndTheMailStillGoes) {
  std::string pdf = WriteFile("fax_2.pdf", "%PDF-1.4 c");
  // These two paths are never written, so one of the two attachments and the preview are missing
  // when the mail is built.
  std::string gone = gMailDir + "/fax_2.tif";
  std::string gonePreview = gMailDir + "/fax_2.png";
  std::vector<MailSeen> mails =
      Send({Contact("a@firma.de")}, {pdf.c_str(), gone.c_str()}, gonePreview.c_str(), NotifyFaxReceived, 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].tree,
            "multipart/mixed[multipart/alternative[text/plain,text/html],application/pdf]");
  // Without the picture there is neither a related container in the tree nor an img that would
  // point to a part the mail does not have.
  EXPECT_EQ(mails[0].Body("text/html").find("cid:"), std::string::npos);
  std::vector<MailSeen> none = Send({Contact("a@firma.de")}, {gone.c_str()}, nullptr, NotifyFaxReceived, 1);
  ASSERT_EQ(none.size(), 1u);
  // The sentence about the attachment depends on the files really attached, not on the number
  // passed in: here one path was given and none was found.
  EXPECT_EQ(none[0].Body("text/plain").find("Dateianhang"), std::string::npos);
}

// Covers what a subject is put together from. The number comes first and the station in quotes, in
// parentheses if a number precedes it. From request version 17 on the target name is added, and
// from version 18 on the options count too. For calls, a missing attachment adds "ohne Nachricht".
TEST_F(NotifyMail, SubjectsByKindNumberStationAndRequest) {
  JobRequest request = {};
  strcpy(request.targetName, "Kanzlei Roth");
  std::string pdf = WriteFile("fax.pdf", "%PDF-1.4 test");
  struct {
    NotifyKind kind;
    const char* number;
    const char* station;
    int32_t version;  // 0: no request
    // Both remarks bring their own spacing: the retry remark follows after one blank and the
    // last-attempt remark after two, also when it stands alone. With version 17 the same bits
    // leave the subject unchanged.
    uint32_t options;
    bool attachment;
    const char* subject;
  } cases[] = {
      {NotifyFaxReceived, "0309999", "", 0, 0, true, "Fax empfangen von 0309999"},
      {NotifyFaxReceived, "", "", 0, 0, true, "Fax empfangen"},
      {NotifyFaxReceived, "0309999", "  +49 30 9999", 0, 0, true, "Fax empfangen von 0309999 ('+49 30 9999')"},
      {NotifyFaxReceived, "", "\t+49 30 9999 ", 0, 0, true, "Fax empfangen von '+49 30 9999'"},
      {NotifyFaxSent, "0401111", "", 17, 0, true, "Fax versandt an 0401111 (Kanzlei Roth)"},
      {NotifyFaxSent, "0401111", "", 16, 0, true, "Fax versandt an 0401111"},
      {NotifyFaxNotSent, "0401111", "", 18, JobOptionWillRetry | JobOptionFinishedFailed, false,
       "Fax nicht versandt an 0401111 (Kanzlei Roth) [Wird wiederholt]  [Letzter Versuch]"},
      {NotifyFaxNotSent, "0401111", "", 17, JobOptionWillRetry | JobOptionFinishedFailed, false,
       "Fax nicht versandt an 0401111 (Kanzlei Roth)"},
      {NotifyFaxNotSent, "0401111", "", 18, JobOptionFinishedFailed, false,
       "Fax nicht versandt an 0401111 (Kanzlei Roth)  [Letzter Versuch]"},
      {NotifyFaxNotSent, "0401111", "", 0, 0, false, "Fax nicht versandt an 0401111"},
      {NotifyVoiceMessage, "0301234", "", 0, 0, true, "Anruf in Abwesenheit von 0301234"},
      {NotifyVoiceMessage, "", "", 0, 0, false, "Anruf in Abwesenheit ohne Nachricht"},
      {NotifyReasonBusy, "0301234", "", 0, 0, false, "Anruf in Abwesenheit von 0301234 ohne Nachricht"},
  };
  std::vector<std::string> files;
  for (auto& c : cases) {
    // The host context lives on from case to case, so number, station and request are set again
    // each time, to empty or null where the case has none.
    strcpy(host.ctx.CallerNumber, c.number);
    strcpy(host.ctx.RemoteStationId, c.station);
    request.version = c.version;
    request.options = c.options;
    host.ctx.Request = c.version ? &request : nullptr;
    std::vector<std::string> sent =
        SendFiles({Contact("a@firma.de")},
                  c.attachment ? std::vector<const char*>{pdf.c_str()} : std::vector<const char*>{}, nullptr, c.kind, 0);
    // Read returns one entry per file, so exactly one mail per case is what makes mails[i] belong
    // to cases[i] further down.
    ASSERT_EQ(sent.size(), 1u);
    files.push_back(sent[0]);
    // Both stations in the table, one with leading blanks and one with a tab in front and a blank
    // behind, trim to the same text.
    if (*c.station) {
      EXPECT_STREQ(host.ctx.RemoteStationId, "+49 30 9999");  // trimmed in place
    }
  }
  std::vector<MailSeen> mails = Read(files);
  ASSERT_EQ(mails.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < mails.size(); ++i) {
    EXPECT_EQ(mails[i].subject, cases[i].subject);
    // The subject is also the headline of the HTML body. These subjects contain no markup bytes,
    // and the apostrophes around the station are not turned into references, so the plain text can
    // be searched for.
    EXPECT_NE(mails[i].Body("text/html").find(std::string(cases[i].subject) + "</td></tr>"), std::string::npos)
        << cases[i].subject;
  }
}

TEST_F(NotifyMail, VoiceCallWithoutMessageOrNumberPlainBodyInFull) {
  // With no caller number, no attachment and a value of 0, the body shows the placeholder for the
  // number, leaves out the duration and says that no message was left.
  std::vector<MailSeen> mails = Send({Contact("a@firma.de", "201")}, {}, nullptr, NotifyVoiceMessage, 0);
  ASSERT_EQ(mails.size(), 1u);
  // The literal is split after \xFC because the b that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(mails[0].Body("text/plain"),
            "Das Voicemail-System hat einen Anruf entgegengenommen.\n\n"
            "Datum/Uhrzeit:\n\t5.3.2024, 14:07 Uhr\n\n"
            "Anrufernummer:\n\t<nicht \xFC" "bermittelt>\n\n"
            "Anschluss:\n\t201\n\n"
            "Der Anrufer hat keine Nachricht hinterlassen. \n\n\n\n");
}

TEST_F(NotifyMail, VoiceMessageWithKnownCallerHtmlBodyInFull) {
  strcpy(host.ctx.CallerNumber, "0301234");
  // The white space around the setting is trimmed, and the name then stands in place of "Das
  // Voicemail-System" at the start of the body.
  Setting("textSystemName", "  Zentrale\r\n");
  // The content is no real MP3, yet the part must come out as audio/mpeg: the type follows from
  // the file name's ending.
  std::string mp3 = WriteFile("msg.mp3", std::string(100, '\x55'));
  // The null entry in the attachment list is skipped and does not end it; the file after it is
  // still attached. The 12 is the duration in seconds.
  std::vector<MailSeen> mails =
      Send({Contact("a@firma.de", "201", "Roth")}, {nullptr, mp3.c_str()}, nullptr, NotifyVoiceMessage, 12);
  ASSERT_EQ(mails.size(), 1u);
  // The caller is shown with the name found in the database, but the extension stands alone
  // although its contact is called Roth; in CallNotPutThroughReasons the name follows it.
  EXPECT_EQ(mails[0].Body("text/html"),
            "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=ISO-8859-1\">"
            "<meta name=\"viewport\" content=\"width=400;maximum-scale=1.0\"></head><style type=\"text/css\">"
            "body {font-family:Verdana,sans-serif;font-size:12px;-webkit-text-size-adjust:none;} "
            ".label {white-space:nowrap;} .data {font-weight:bold;white-space:nowrap;} "
            ".preview {margin-left:16px;margin-bottom:16px;width:216px;height:auto;float:right;} "
            "@media screen and (max-device-width: 480px) {"
            ".preview {margin-left:16px;margin-bottom:16px;width:108px;height:auto;float:none;}}</style>"
            "<body><center><table width=\"100%\" cellpadding=\"6px\" style=\"background-color:#ebebfa\">"
            "<tr><td style=\"text-align:center;font-weight:bold;background-color:#f8f8f8\">"
            "Anruf in Abwesenheit von 0301234</td></tr><tr><td valign=\"top\">"
            "Zentrale hat eine Sprachnachricht entgegengenommen.<br><br><table>"
            "<tr><td class=\"label\">Datum/Uhrzeit:&nbsp;</td><td class=\"data\">5.3.2024, 14:07 Uhr</td></tr>"
            "<tr><td class=\"label\">Dauer:&nbsp;</td><td class=\"data\">12 Sekunden</td></tr>"
            "<tr><td class=\"label\">Anrufernummer:&nbsp;</td><td class=\"data\">0301234 (Eva Adler)</td></tr>"
            "<tr><td class=\"label\">Anschluss:&nbsp;</td><td class=\"data\">201</td></tr>"
            "</table><br>Die Sprachnachricht wurde als Dateianhang an diese Benachrichtigung angef\xFCgt. "
            "<br></td></tr></table></center></body></html>\n");
  // The tree: the message's own mixed container (which the stand-in host writes as an
  // empty part of its own), the alternative, the one attachment.
  EXPECT_EQ(mails[0].tree,
            "multipart/mixed[multipart/alternative[text/plain,text/html],audio/mpeg]");
  // get_content_charset returns the name in lower case, so these checks hold however the header
  // spells it.
  EXPECT_EQ(mails[0].Part("text/plain").charset, "iso-8859-1");
  EXPECT_EQ(mails[0].Part("text/html").charset, "iso-8859-1");
  MailPartSeen mp3Part = mails[0].Part("audio/mpeg");
  EXPECT_EQ(mp3Part.filename, "msg.mp3");
  EXPECT_EQ(mp3Part.disposition, "attachment");
  EXPECT_EQ(mp3Part.bytes, std::string(100, '\x55'));
}

// The picture has to sit in multipart/related next to the HTML that shows it, inside the
// alternative, while the fax files hang on the outer mixed container. Two recipients bring in the
// list at the end of the body, and Faxanschluss shows the first contact's extension.
TEST_F(NotifyMail, ReceivedFaxFieldsAndPreviewInsideRelated) {
  strcpy(host.ctx.CallerNumber, "0309999");  // known only by its fax number
  strcpy(host.ctx.RemoteStationId, "  FAX 9999");
  std::string pdf = WriteFile("fax_1.pdf", "%PDF-1.4 a");
  std::string tif = WriteFile("fax_1.tif", "II*\0 b");
  std::string png = WriteFile("fax_1.png", std::string(300, 'p'));
  std::vector<MailSeen> mails = Send({Contact("a@firma.de", "55", "Roth"), Contact("b@firma.de")},
                                     {pdf.c_str(), tif.c_str()}, png.c_str(), NotifyFaxReceived, 3);
  ASSERT_EQ(mails.size(), 2u);
  const MailSeen& m = mails[0];
  EXPECT_EQ(m.tree,
            "multipart/mixed[multipart/alternative[text/plain,multipart/related[text/html,"
            "image/png]],application/pdf,image/tiff]");
  EXPECT_EQ(m.Part("image/png").filename, "fax_1.png");
  // The header carries the file name in angle brackets; the img in the HTML names the same
  // identifier after "cid:" without them.
  EXPECT_EQ(m.Part("image/png").contentId, "<fax_1.png>");
  EXPECT_EQ(m.Part("image/png").disposition, "inline");
  EXPECT_EQ(m.Part("image/png").bytes, std::string(300, 'p'));
  EXPECT_EQ(m.Part("application/pdf").filename, "fax_1.pdf");
  EXPECT_EQ(m.Part("image/tiff").filename, "fax_1.tif");
  EXPECT_NE(m.Body("text/html").find("<br><br>   <img src=\"cid:fax_1.png\" align=\"right\" class=\"preview\">\n"
                                     "<table>"),
            std::string::npos);
  // The 75 seconds are the clock minus StartTime, the 3 pages are the value passed in, and the
  // station has lost its leading blanks.
  EXPECT_EQ(m.Body("text/plain"),
            "Der Faxserver hat ein Fax entgegengenommen.\n\n"
            "Datum/Uhrzeit:\n\t5.3.2024, 14:07 Uhr\n\n"
            "Dauer:\n\t75 Sekunden\n\n"
            "Umfang:\n\t3 Seiten\n\n"
            "Senderkennung:\n\tFAX 9999\n\n"
            "Anrufernummer:\n\t0309999 (Faxfirma)\n\n"
            "Faxanschluss:\n\t55\n\n"
            "Das empfangene Fax wurde als Dateianhang an diese Benachrichtigung angef\xFCgt. "
            "Diese Benachrichtigung wurde an die folgenden Empf\xE4nger verschickt:\n\n"
            "\ta@firma.de\n\tb@firma.de\n\n\n\n\n");
}

// One page takes the singular. Zero pages drop both the page count and the duration, although
// StartTime is set as in the other cases. An empty station shows the placeholder and does not drop
// its field.
TEST_F(NotifyMail, PagesDurationAndStationFields) {
  struct {
    int32_t pages;
    const char* station;
    bool duration;
    const char* pagesLine;  // nullptr: no Umfang field
    const char* stationLine;
  } cases[] = {
      {1, "X", true, "Umfang:\n\t1 Seite\n\n", "Senderkennung:\n\tX\n\n"},
      {2, "", true, "Umfang:\n\t2 Seiten\n\n", "Senderkennung:\n\t<nicht \xFC" "bermittelt>\n\n"},
      {0, "X", false, nullptr, "Senderkennung:\n\tX\n\n"},
  };
  std::vector<std::string> files;
  for (auto& c : cases) {
    strcpy(host.ctx.RemoteStationId, c.station);
    // at(0) throws when no mail was written, which gtest reports as a failure of this test, where
    // operator[] would be undefined.
    files.push_back(SendFiles({Contact("a@firma.de")}, {}, nullptr, NotifyFaxReceived, c.pages).at(0));
  }
  std::vector<MailSeen> mails = Read(files);
  ASSERT_EQ(mails.size(), 3u);
  for (size_t i = 0; i < mails.size(); ++i) {
    auto& c = cases[i];
    std::string plain = mails[i].Body("text/plain");
    EXPECT_EQ(plain.find("Dauer:") != std::string::npos, c.duration) << c.pages;
    if (c.pagesLine) {
      EXPECT_NE(plain.find(c.pagesLine), std::string::npos) << plain;
    } else {
      EXPECT_EQ(plain.find("Umfang:"), std::string::npos) << plain;
    }
    EXPECT_NE(plain.find(c.stationLine), std::string::npos) << plain;
    // No attachment: no attachment sentence for a fax.
    EXPECT_EQ(plain.find("Dateianhang"), std::string::npos);
  }
}

TEST_F(NotifyMail, FaxJobFieldsAndStatusSentence) {
  JobRequest request = {};
  // Version 18 is the one from which the options count, so the sentence about the retry depends on
  // it; the target name would already appear with 17.
  request.version = 18;
  request.options = JobOptionWillRetry;
  strcpy(request.targetName, "Kanzlei Roth");
  host.ctx.Request = &request;
  strcpy(host.ctx.CallerNumber, "0301234");  // a known number: no name for fax jobs
  strcpy(host.ctx.RemoteStationId, "ROTH");
  std::string plain = Send({Contact("a@firma.de", "201", "Roth")}, {}, nullptr, NotifyFaxNotSent, 603)[0]
                          .Body("text/plain");
  // The status text comes from the same function the product offers, so this checks the sentence
  // around the code's text and not the wording for 603.
  std::string expectedStart = std::string("Der Faxserver konnte ein Fax nicht zustellen. Letzter Status: ") +
                              StatusTextGerman(603) + ". Der Versandversuch wird wiederholt.\n\n";
  EXPECT_EQ(plain.substr(0, expectedStart.size()), expectedStart);
  // Station, number, target and user must follow one another in this order with nothing between
  // them. The user field shows the extension without the contact's name.
  EXPECT_NE(plain.find("Empf\xE4ngerkennung:\n\tROTH\n\nGegenstelle:\n\t0301234\n\n"
                       "Empf\xE4nger:\n\tKanzlei Roth\n\nBenutzer:\n\t201\n\n\n\n"),
            std::string::npos)
      << plain;
}

// These kinds share one opening sentence and differ in the reason after it, which brings its own
// leading blank. Kind 0 names no reason and leaves the sentence as it is.
TEST_F(NotifyMail, CallNotPutThroughReasons) {
  strcpy(host.ctx.CallerNumber, "0301234");
  struct {
    NotifyKind kind;
    const char* reason;
  } cases[] = {
      {NotifyReasonAbsent, " Der entsprechende Teilnehmer war als abwesend markiert."},
      {NotifyReasonNumberNotAllowed, " Die entsprechende Telefonnummer fehlt oder war nicht zugelassen."},
      {NotifyReasonNumberUnknown, " Die entsprechende Telefonnummer war unbekannt."},
      {NotifyReasonBusy, " Der entsprechende Anschluss war besetzt."},
      {NotifyReasonNoTerminal, " Am entsprechenden Anschluss war kein Endger\xE4t vorhanden."},
      {NotifyReasonNoFreeLine, " Es war momentan keine Leitung frei."},
      {0, ""},
  };
  std::string wav = WriteFile("m.wav", "RIFF");
  std::vector<std::string> files;
  for (auto& c : cases) files.push_back(SendFiles({Contact("a@firma.de", "201", "Roth")}, {wav.c_str()}, nullptr, c.kind, 9).at(0));
  std::vector<MailSeen> mails = Read(files);
  ASSERT_EQ(mails.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < mails.size(); ++i) {
    auto& c = cases[i];
    std::string plain = mails[i].Body("text/plain");
    // Comparing everything up to the first blank line also catches a reason that appears where
    // none belongs, as for kind 0.
    EXPECT_EQ(plain.substr(0, plain.find("\n\n")),
              std::string("Das Vermittlungssystem konnte einen Anruf nicht durchstellen und hat eine "
                          "Sprachnachricht entgegengenommen.") + c.reason);
    // One contact given: its display name follows the extension.
    EXPECT_NE(plain.find("Dauer:\n\t9 Sekunden\n\nAnrufernummer:\n\t0301234 (Eva Adler)\n\n"
                         "Anschluss:\n\t201 (Roth)\n\n"),
              std::string::npos)
        << plain;
  }
}

// The setting is itself HTML. Trimmed, it goes into the HTML body unchanged; for the plain body
// <br> becomes a line feed, the other tags are dropped and the references become characters, so
// &uuml; ends up as the single byte \xFC.
TEST_F(NotifyMail, SignatureAsHtmlAndAsText) {
  Setting("editSignature", "\r\n <b>Firma</b> &amp; Co.<br>M&uuml;nchen  ");
  std::vector<MailSeen> mails = Send({Contact("a@firma.de")}, {}, nullptr, NotifyVoiceMessage, 0);
  std::string plain = mails[0].Body("text/plain");
  std::string html = mails[0].Body("text/html");
  const std::string plainTail = "\n\n---\nFirma & Co.\nM\xFCnchen\n\n";
  // Just the tail is compared. Were the body shorter than the tail, the subtraction would wrap
  // round and substr would throw, which fails the test too.
  EXPECT_EQ(plain.substr(plain.size() - plainTail.size()), plainTail);
  const std::string tail =
      "<br></td></tr><tr><td style=\"font-size:10px;text-align:justify;background-color:#f8f8f8\">"
      "<b>Firma</b> &amp; Co.<br>M&uuml;nchen</td></tr></table></center></body></html>\n";
  EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
}

TEST_F(NotifyMail, BodyIsCutAtItsLimit) {
  // Many recipients make the list longer than a body may be: 50 contacts of ten each.
  std::vector<ContactRecord> contacts;
  for (int c = 0; c < 50; ++c) {
    std::string emails;
    // The running number makes all 500 addresses different, so none is dropped as a repeat. They
    // are 20 to 22 characters long, and with a tab and a line feed each the plain list alone comes
    // to 11890 bytes.
    for (int i = 0; i < 10; ++i) emails += "empfaenger" + std::to_string(c * 10 + i) + "@firma.de;";
    contacts.push_back(Contact(emails.c_str()));
  }
  SendNotificationMail(&host.ctx, contacts.data(), static_cast<int32_t>(contacts.size()), nullptr, 0, nullptr,
                       NotifyVoiceMessage, 0);
  ASSERT_EQ(box.files.size(), 500u);
  // One mail is read back out of the 500. Its text is kNotifyBodySize - 1 bytes long, and the line
  // feed added by the encoding brings it to the size checked here.
  std::vector<MailSeen> first = Read({box.files[0]});
  // The cut bodies, each with the line end the host's encoding closes it with.
  EXPECT_EQ(first[0].Body("text/plain").size(), kNotifyBodySize);
  EXPECT_EQ(first[0].Body("text/html").size(), kNotifyBodySize);
}

// Prints, per mail file: every header as "HEADER name: value" with the value decoded
// and in repr form (so a CR or LF shows as \r or \n), every HTML start tag as "TAG
// name", the src of every img as "SRC value", and writes the text the HTML shows
// (references resolved) beside the mail as <mail>.text.
const char* kHtmlReaderScript = R"PY(
import sys, email, re
from email.header import decode_header
from html.parser import HTMLParser
out = sys.stdout.buffer
def line(text):
    out.write(text.encode("latin-1", "backslashreplace") + b"\n")
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
    def handle_starttag(self, tag, attrs):
        line("TAG " + tag)
        for name, value in attrs:
            if tag == "img" and name == "src":
                line("SRC " + value)
    def handle_data(self, data):
        self.text.append(data)
for path in sys.argv[1:]:
    m = email.message_from_binary_file(open(path, "rb"))
    line("MAIL " + path)
    for name, value in m.items():
        unfolded = re.sub(r"\r?\n(?=[ \t])", "", value)
        decoded = "".join(t.decode(cs or "latin-1") if isinstance(t, bytes) else t
                          for t, cs in decode_header(unfolded))
        line("HEADER " + name + ": " + repr(decoded))
    for part in m.walk():
        if part.get_content_type() == "text/html":
            reader = Reader()
            reader.feed(part.get_payload(decode=True).decode("latin-1"))
            reader.close()
            open(path + ".text", "wb").write("".join(reader.text).encode("latin-1"))
)PY";

struct HtmlSeen {
  std::vector<std::string> headers;  // "name: repr(value)"
  std::vector<std::string> tags;
  std::vector<std::string> sources;
  std::string text;  // what the HTML shows
};

// One per file, always, as Read.
std::vector<HtmlSeen> ReadHtml(const std::vector<std::string>& files) {
  std::vector<HtmlSeen> mails;
  // The script prints MAIL before the headers and tags of a file, so the lines are collected as in
  // Read, with the last entry being the one filled.
  bool read = RunReader("read_html.py", kHtmlReaderScript, files, [&](const std::string& word, const std::string& rest) {
    if (word == "MAIL") {
      mails.emplace_back();
    } else if (mails.empty()) {
      ADD_FAILURE() << "the reader printed " << word << " before a mail";
    } else if (word == "HEADER") {
      mails.back().headers.push_back(rest);
    } else if (word == "TAG") {
      mails.back().tags.push_back(rest);
    } else if (word == "SRC") {
      mails.back().sources.push_back(rest);
    }
  });
  if (read) {
    EXPECT_EQ(mails.size(), files.size());
  }
  mails.resize(files.size());
  // The shown text travels in a file because it can contain line feeds, which would break up the
  // line-by-line output of the reader. A mail without an HTML part leaves no such file and so an
  // empty text.
  for (size_t i = 0; read && i < mails.size(); ++i) mails[i].text = ReadFile(files[i] + ".text");
  return mails;
}

// The elements the notification's own HTML is made of; a value never adds one.
const std::set<std::string> kOwnTags = {"html", "head", "meta", "style", "body", "center", "table",
                                        "tr",   "td",   "br",   "i",     "ul",   "li",     "img"};

// Sends markup, line breaks and control bytes through each value that comes from outside: number,
// station, target name, system name, addresses, extension, names and the preview's file name. In
// the HTML they must show as the characters they are; in a header they must not start a new line.
TEST_F(NotifyMail, OutsideValuesStayTextInTheHtmlAndOutOfTheHeaders) {
  // The caller's contact, found by the hostile number, and the first contact's own
  // extension and name.
  TestHostRun(&host,
              "INSERT INTO contact (userid, contactid, firstname1, lastname1, phone_int, phone_fax, used)"
              " VALUES ('u9', 'c9', '', '<b>A</b> & \"B\"', '0301<script>&\"', '', 'yes')");
  Setting("textSystemName", "M\xFCller & S\xF6hne <GmbH>");
  // The ampersand has to be written as a reference in the src attribute. The parser resolves it
  // again, so the source is expected below with the plain character.
  std::string png = WriteFile("fax_a&b.png", std::string(30, 'p'));
  JobRequest request = {};
  request.version = 18;
  strcpy(request.targetName, "<img src=x onerror=alert(1)>");
  struct {
    NotifyKind kind;
    const char* number;
    const char* station;
    bool withRequest;
    const char* preview;
    std::vector<std::string> shown;  // texts the HTML must show as they are
    // Control bytes turn into one blank each: "0401\r\nBcc" gives two blanks, and the three bytes
    // before 0301 give four together with the blank after "von". The first subject contains both
    // kinds of quote, so repr puts single quotes outside and a backslash before the inner ones.
    const char* subject;             // decoded, in repr form
  } cases[] = {
      {NotifyFaxReceived, "0301<script>&\"", "<script>a</script>", false, png.c_str(),
       {"<script>a</script>", "0301<script>&\" (<b>A</b> & \"B\")", "<i>55</i>",
        "M\xFCller & S\xF6hne <GmbH> hat ein Fax", "Fax empfangen von 0301<script>&\" ('<script>a</script>')"},
       "'Fax empfangen von 0301<script>&\" (\\'<script>a</script>\\')'"},
      {NotifyFaxSent, "0401\r\nBcc: x@y.de", "ST\r\nX-Injected: yes", true, nullptr,
       {"<img src=x onerror=alert(1)>", "X-Injected: yes"},
       "'Fax versandt an 0401  Bcc: x@y.de (<img src=x onerror=alert(1)>)'"},
      {NotifyFaxNotSent, "0401\nX-Injected: 1", "", true, nullptr,
       {"Fax nicht versandt an 0401 X-Injected: 1 (<img src=x onerror=alert(1)>)"},
       "'Fax nicht versandt an 0401 X-Injected: 1 (<img src=x onerror=alert(1)>)'"},
      {NotifyReasonBusy, "\x01\x1F\t0301", "", false, nullptr, {"<i>55</i> (Roth & <Co>)"},
       "'Anruf in Abwesenheit von    0301 ohne Nachricht'"},
  };
  std::vector<std::string> files;
  // The log is captured around all sends together, so the counts below are totals over the cases.
  std::vector<std::string> log = CaptureLogLines([&] {
    for (auto& c : cases) {
      strcpy(host.ctx.CallerNumber, c.number);
      strcpy(host.ctx.RemoteStationId, c.station);
      host.ctx.Request = c.withRequest ? &request : nullptr;
      std::vector<std::string> sent =
          SendFiles({Contact("a@x.de\r\nX-Injected: yes, b@x.de; c d@x.de;e@x.de\x7F", "<i>55</i>", "Roth & <Co>")},
                    {}, c.preview, c.kind, 1);
      // A failed ASSERT leaves just the lambda, not the test. The comparison of the mail count
      // further down then ends the test before cases and mails could be paired wrongly.
      ASSERT_EQ(sent.size(), 1u) << c.number;
      files.push_back(sent[0]);
    }
  });
  // The addresses that would carry a blank or a control byte into a header are
  // refused; the mail goes to the one that is left.
  for (const char* refused : {"a@x.de  X-Injected: yes", "c d@x.de", "e@x.de\x7F"}) {
    // Whole lines are compared, and each bad address is refused once per send, so four times here.
    // The log shows the CR and LF of the first address already as two blanks, while the \x7F is
    // still in place.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("test1: error: mail address <") + refused + "> refused"),
              static_cast<long>(sizeof cases / sizeof cases[0]))
        << refused;
  }
  std::vector<HtmlSeen> mails = ReadHtml(files);
  ASSERT_EQ(mails.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < mails.size(); ++i) {
    auto& c = cases[i];
    SCOPED_TRACE(c.subject);
    for (const std::string& header : mails[i].headers) {
      // The search is for a backslash followed by r, which is how repr shows a CR. The script has
      // removed the regular folding of long headers before, so a break found here would come from
      // a value.
      EXPECT_EQ(header.find("\\r"), std::string::npos) << header;
      EXPECT_EQ(header.find("\\n"), std::string::npos) << header;
      EXPECT_NE(header.rfind("X-Injected", 0), 0u) << header;
      EXPECT_NE(header.rfind("Bcc", 0), 0u) << header;
    }
    EXPECT_NE(std::find(mails[i].headers.begin(), mails[i].headers.end(), "To: 'b@x.de'"), mails[i].headers.end());
    EXPECT_NE(std::find(mails[i].headers.begin(), mails[i].headers.end(), std::string("Subject: ") + c.subject),
              mails[i].headers.end());
    // This finds elements such as script or b, but i and img are among the notification's own. An
    // extension or target name taken for markup with those is caught by the text and source checks
    // that follow.
    for (const std::string& tag : mails[i].tags) EXPECT_EQ(kOwnTags.count(tag), 1u) << tag;
    EXPECT_EQ(mails[i].sources, c.preview ? std::vector<std::string>{"cid:fax_a&b.png"} : std::vector<std::string>{});
    for (const std::string& shown : c.shown) EXPECT_NE(mails[i].text.find(shown), std::string::npos) << shown;
  }
}

// The recipients' list of the HTML body shows every address as its text, markup and
// references included; python3's HTML parser finds no element an address brought in.
TEST_F(NotifyMail, RecipientsWithMarkupAreTextInTheHtmlList) {
  strcpy(host.ctx.CallerNumber, "0301234");
  // Each of these has one at sign and a full stop and contains no blank, so all five are accepted;
  // the img uses a slash where a blank would get it refused. "&amp" without a semicolon would be
  // resolved by the parser if its ampersand were not escaped.
  const std::vector<std::string> addresses = {"<b>x</b>@z.de", "a&b@z.de", "q\"u'o\"@z.de", "x&amp+y@z.de",
                                              "<img/src=y>@z.de"};
  std::string field;
  for (const std::string& address : addresses) field += address + ";";
  std::vector<std::string> files = SendFiles({Contact(field.c_str())}, {}, nullptr, NotifyVoiceMessage, 0);
  // The separator after the last address leaves an empty entry, which must not produce a sixth
  // mail.
  ASSERT_EQ(files.size(), addresses.size());
  std::vector<HtmlSeen> mails = ReadHtml(files);
  ASSERT_EQ(mails.size(), addresses.size());
  for (size_t i = 0; i < mails.size(); ++i) {
    for (const std::string& tag : mails[i].tags) EXPECT_EQ(kOwnTags.count(tag), 1u) << tag;
    // img is an allowed element, so the tag check would let the last address pass as a picture. An
    // empty source list shows that it was not taken for one.
    EXPECT_TRUE(mails[i].sources.empty());
    const std::string& text = mails[i].text;
    // Starting at the list's heading keeps a match elsewhere in the body from counting.
    size_t listed = text.find("Empf\xE4nger verschickt:");
    ASSERT_NE(listed, std::string::npos) << text;
    // The list holds the addresses in their order, each as it is written.
    size_t at = listed;
    for (const std::string& address : addresses) {
      at = text.find(address, at);
      EXPECT_NE(at, std::string::npos) << address;
      // Going on would add the length to npos, which wraps round to a small offset, and the next
      // search would start near the beginning of the text.
      if (at == std::string::npos) break;
      at += address.size();
    }
  }
}

// An ampersand is escaped even where it begins a reference, so "&amp;" becomes "&amp;amp;" and is
// shown as it was written. Bytes above ASCII and line ends pass through unchanged, and a null
// pointer gives an empty string.
TEST(HtmlEscape, MarkupBytesBecomeReferences) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&amp;</a> \xFC\r\n"),
            "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt; \xFC\r\n");
  EXPECT_EQ(HtmlEscape(""), "");
  EXPECT_EQ(HtmlEscape(nullptr), "");
}

// The rule is loose: the full stop may stand before the at sign, and nothing need stand before the
// at sign, as in "@firma.de". It separates addresses from the printer names and folders that can
// share a contact's email field.
TEST(IsMailAddress, OneAtSignAndAFullStopAnywhere) {
  struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"anna@firma.de", 1}, {".@", 1},          {"@firma.de", 1},   {"anna.roth@firma", 1},
      {"anna@firma", 0},    {"a@b@firma.de", 0}, {"HP LaserJet", 0}, {"/srv/fax.in", 0},
      {"", 0},              {nullptr, 0},
  };
  for (auto& c : cases) EXPECT_EQ(IsMailAddress(c.text), c.expected) << (c.text ? c.text : "NULL");
}

}  // namespace
