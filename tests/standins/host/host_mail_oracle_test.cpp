// Mails the host writes are read back by python3's email package: the multipart tree,
// the subject and texts in Latin-1, attachments and inline parts byte for byte, the
// Content-ID the HTML refers to; files are taken as they are at send time.
#include "standins/host/host_mail.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/outside_tool.h"

namespace {

// Prints one line per leaf part ("n|type|filename|cid|disposition") and stores its
// decoded bytes in <dir>/part-n; the first line holds the decoded subject and To.
const char kReader[] = R"PY(
import email, email.policy, sys
dir = sys.argv[2]
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
if msg.defects:
    print('DEFECTS', msg.defects); sys.exit(1)
print('subject|' + msg['subject'].encode('latin-1').hex() + '|' + str(msg['to']))
n = 0
for part in msg.walk():
    if part.defects:
        print('DEFECTS', part.defects); sys.exit(1)
    if part.is_multipart():
        print('container|' + part.get_content_type())
        continue
    n += 1
    data = part.get_payload(decode=True)
    if part.get_content_maintype() == 'text':
        data = part.get_content().encode('latin-1')
    with open('%s/part-%d' % (dir, n), 'wb') as f:
        f.write(data)
    cid = part['content-id'] or ''
    print('%d|%s|%s|%s|%s' % (n, part.get_content_type(), part.get_filename() or '',
                              cid, part.get_content_disposition() or ''))
)PY";

// Builds mails with the HostMail calls, writes them to .eml files and compares them with what
// Python's email parser makes of them. The fixture keeps the sources, the reader script, the mails
// and the decoded parts in one temporary folder per test. ReadBack returns the reader's lines and
// also leaves the decoded bytes as part-1, part-2 and so on, so Read of a part must follow
// ReadBack of the same mail: the next ReadBack reuses the names. The encoders are checked at the
// end without the fixture.
class HostMailTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orva-mail-XXXXXX";
    // A failed assertion returns from SetUp here, before dir is set; TearDown relies on dir being
    // empty in that case.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // script before python3 opens it.
    std::ofstream(dir + "/reader.py") << kReader;
  }
  void TearDown() override {
    if (dir.empty()) return;  // the set-up failed before it made the folder
    std::error_code error;
    EXPECT_GT(std::filesystem::remove_all(dir, error), 0u) << dir << ": " << error.message();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    // An existing file is truncated, so a second Write with the same name replaces the content.
    // The stream closes within the statement, which makes the bytes visible to the next reader.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string& path) {
    // A file that cannot be opened yields an empty string, so a missing part shows up as a failed
    // comparison with the expected bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The reader's lines for one .eml file; a reader that fails fails the test.
  std::vector<std::string> ReadBack(const std::string& eml) {
    // The single quotes keep a path with spaces together in the shell. They hold as long as no
    // path contains a single quote itself.
    std::string command = "python3 '" + dir + "/reader.py' '" + eml + "' '" + dir + "' > '" + dir + "/out.txt'";
    // This has to be EXPECT: ASSERT returns without a value and does not compile in a function
    // that returns a vector. After a failure the lines printed so far are still returned, for
    // instance the DEFECTS line the reader prints before it exits with 1.
    EXPECT_EQ(system(command.c_str()), 0) << "the mail reader failed on " << eml << ": " << Read(dir + "/out.txt");
    std::vector<std::string> lines;
    std::ifstream in(dir + "/out.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that bytes above 0x7F give a table index from 0 to 15: 0xE4
  // becomes "e4". The lower-case digits match what Python's bytes.hex() prints in the subject
  // line.
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST_F(HostMailTest, NotificationTreeReadsBackIntact) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  std::string pdf;
  // 7 and 256 have no common factor, so 256 steps in a row run through all byte values, among them
  // NUL, CR and LF. 1000 bytes repeat that nearly four times.
  for (int i = 0; i < 1000; ++i) pdf += static_cast<char>(i * 7 % 256);
  // The 300 zero bytes would cut the data short wherever it was handled as a C string; the "end"
  // behind them shows that it was not.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\0') + "end";
  std::string pdfPath = Write("Fax vom M\xE4rz.pdf", pdf);
  std::string pngPath = Write("preview.png", png);
  std::string wavPath = Write("message.wav", "RIFF....WAVE");
  // The text gathers what a mail encoding can damage: Latin-1 bytes, a line over 76 characters, an
  // equals sign, spaces before a line end, and both LF and CRLF. One literal is split after \xFC
  // because the following "c" is a hex digit and would be read as part of the escape.
  std::string html =
      "<html><body><h1>Neue Nachricht f\xFCr Sie</h1>\n"
      "<p>Eine sehr lange Zeile, die deutlich l\xE4nger ist als sechsundsiebzig Zeichen, damit weiche "
      "Zeilenumbr\xFC" "che n\xF6tig werden = mit Gleichheitszeichen.   </p>\r\n"
      "<img src=\"cid:preview.png\"></body></html>\n";

  HostMail* mail = HostMailCreate(nullptr, nullptr, "Fax empfangen von M\xFCller & S\xF6hne", "host@example.org");
  std::string error;
  // Parent 0 is the message itself. The number returned for a container is the parent to give for
  // the parts inside it, so containers must be added before their content.
  int32_t mixed = HostMailAddPart(mail, 0, "multipart/mixed", nullptr, HostMailPartText, &error);
  int32_t related = HostMailAddPart(mail, mixed, "multipart/related", nullptr, HostMailPartText, &error);
  ASSERT_GT(HostMailAddPart(mail, related, "text/html", html.c_str(), HostMailPartText, &error), 0) << error;
  // No type is given here; the host has to arrive at image/png by itself. The Content-ID expected
  // below is the file's name in angle brackets, which is what cid:preview.png in the HTML points
  // to.
  ASSERT_GT(HostMailAddPart(mail, related, nullptr, pngPath.c_str(), HostMailPartInline, &error), 0) << error;
  ASSERT_GT(HostMailAddPart(mail, mixed, "application/pdf", pdfPath.c_str(), HostMailPartAttach, &error), 0);
  ASSERT_GT(HostMailAddPart(mail, mixed, nullptr, wavPath.c_str(), HostMailPartAttach, &error), 0);
  // The file as it is at send time is what goes out.
  Write("message.wav", "RIFF-sent-WAVE");
  ASSERT_EQ(HostMailWrite(mail, "anna@example.org", (dir + "/1.eml").c_str(), &error), 1) << error;
  HostMailFree(mail);

  std::vector<std::string> lines = ReadBack(dir + "/1.eml");
  // The reader walks the tree depth first and numbers the leaves but not the containers, so the
  // picture inside multipart/related is 2 and the PDF after it is 3. Empty fields keep their bars:
  // "1|text/html|||" has no file name, no Content-ID and no disposition.
  std::vector<std::string> expected = {
      "subject|" + Hex("Fax empfangen von M\xFCller & S\xF6hne") + "|anna@example.org",
      "container|multipart/mixed",
      "container|multipart/related",
      "1|text/html|||",
      "2|image/png|preview.png|<preview.png>|inline",
      "3|application/pdf|Fax vom M\xC3\xA4rz.pdf||attachment",  // the reader prints UTF-8
      "4|audio/wav|message.wav||attachment",
  };
  EXPECT_EQ(lines, expected);
  std::string htmlBack = html;
  // The text comes back with bare LF line ends. Erasing one character at each match drops the CR
  // and keeps the LF, so "</p>\r\n" is compared as "</p>\n".
  for (size_t p; (p = htmlBack.find("\r\n")) != std::string::npos;) htmlBack.erase(p, 1);
  // Hex keeps a mismatch readable, since the Latin-1 bytes are not valid UTF-8 on a terminal.
  EXPECT_EQ(Hex(Read(dir + "/part-1")), Hex(htmlBack));
  EXPECT_EQ(Read(dir + "/part-2"), png);
  EXPECT_EQ(Read(dir + "/part-3"), pdf);
  EXPECT_EQ(Read(dir + "/part-4"), "RIFF-sent-WAVE");
}

// The notification's skeleton: a mixed container first under the message, then the
// alternative and the attachments also under the message. The message itself is the
// mixed container; nothing is nested in a second one.
TEST_F(HostMailTest, FirstContainerIsTheMessageItself) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  std::string pdfPath = Write("fax.pdf", "%PDF-1.4 body");
  // A null first means that no container is added before the alternative. Both cases expect the
  // same tree, given without the subject line.
  struct Case {
    const char* first;
    std::vector<std::string> tree;
  } cases[] = {
      {"multipart/mixed",
       {"container|multipart/mixed", "container|multipart/alternative", "1|text/plain|||", "2|text/html|||",
        "3|application/pdf|fax.pdf||attachment"}},
      {nullptr,  // no container first: the parts under the message are wrapped in one
       {"container|multipart/mixed", "container|multipart/alternative", "1|text/plain|||", "2|text/html|||",
        "3|application/pdf|fax.pdf||attachment"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first ? c.first : "none");
    HostMail* mail = HostMailCreate(nullptr, nullptr, "Fax", "host@example.org");
    std::string error;
    if (c.first) {
      // The first part added gets number 1. It is not used as a parent afterwards: the later parts
      // name 0 and must still end up inside this container.
      ASSERT_EQ(HostMailAddPart(mail, 0, c.first, nullptr, HostMailPartText, &error), 1);
    }
    int32_t alt = HostMailAddPart(mail, 0, "multipart/alternative", nullptr, HostMailPartText, &error);
    ASSERT_GT(alt, 0) << error;
    ASSERT_GT(HostMailAddPart(mail, alt, "text/plain; charset=ISO-8859-1", "Text\n", HostMailPartText, &error), 0);
    ASSERT_GT(HostMailAddPart(mail, alt, "text/html; charset=ISO-8859-1", "<p>Text</p>\n", HostMailPartText,
                              &error),
              0);
    ASSERT_GT(HostMailAddPart(mail, 0, nullptr, pdfPath.c_str(), HostMailPartAttach, &error), 0) << error;
    ASSERT_EQ(HostMailWrite(mail, "anna@example.org", (dir + "/m.eml").c_str(), &error), 1) << error;
    HostMailFree(mail);
    std::vector<std::string> lines = ReadBack(dir + "/m.eml");
    ASSERT_FALSE(lines.empty());
    // The subject line is not part of the tree. The check before this line matters because erasing
    // from an empty vector is undefined.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.tree);
    EXPECT_EQ(Read(dir + "/part-3"), "%PDF-1.4 body");
  }
}

TEST_F(HostMailTest, EachSendGoesToTheAddressOfThatMoment) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  HostMail* mail = HostMailCreate("fax@example.org", nullptr, "Hallo", nullptr);
  std::string error;
  // One mail object is written twice below, so neither its recipient nor its parts may be changed
  // or used up by the first write.
  ASSERT_EQ(HostMailAddPart(mail, 0, "text/plain", "eins\nzwei\n", HostMailPartText, &error), 1);
  ASSERT_EQ(HostMailWrite(mail, "a@example.org", (dir + "/a.eml").c_str(), &error), 1);
  ASSERT_EQ(HostMailWrite(mail, "b@example.org", (dir + "/b.eml").c_str(), &error), 1);
  HostMailFree(mail);
  std::vector<std::string> first = ReadBack(dir + "/a.eml");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], "subject|" + Hex("Hallo") + "|a@example.org");
  // b.eml is read last, so part-1 below holds its text and no longer that of a.eml. With a single
  // text part the message has no container, hence just two lines.
  std::vector<std::string> lines = ReadBack(dir + "/b.eml");
  EXPECT_EQ(lines, (std::vector<std::string>{"subject|" + Hex("Hallo") + "|b@example.org", "1|text/plain|||"}));
  EXPECT_EQ(Read(dir + "/part-1"), "eins\nzwei\n");
}

// The To: header carries exactly the address the module gave: python3's header parser
// reads one address with that local part and domain, whatever specials the local part
// holds. Addresses no header can carry unchanged are refused and leave no file.
TEST_F(HostMailTest, RecipientWithSpecialsIsOneQuotedAddress) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  // The script prints the number of addresses, the local part and domain of the first, and the
  // number of defects. Python removes the quoting, so its answer can be compared with the raw
  // address.
  std::ofstream(dir + "/to.py") << "import email, email.policy, sys\n"
                                   "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                                   "a = m['to'].addresses\n"
                                   "print('%d|%s|%s|%d' % (len(a), a[0].username, a[0].domain, len(m['to'].defects)))\n";
  // Quoting is expected just where the local part is no plain dotted word: & may stand bare, while
  // the empty piece in a..b needs quotes. Inside the quotes a quote and a backslash each get a
  // backslash, so q"u\o is written as "q\"u\\o".
  struct Case {
    const char* address;
    const char* header;  // the To: line as written
  } cases[] = {
      {"anna.roth@firma.de", "To: anna.roth@firma.de"},
      {"<evil>@z.de", "To: \"<evil>\"@z.de"},
      {"<b>x</b>@z.de", "To: \"<b>x</b>\"@z.de"},
      {"a&b@z.de", "To: a&b@z.de"},
      {"q\"u\\o@z.de", "To: \"q\\\"u\\\\o\"@z.de"},
      {"x,y@z.de", "To: \"x,y\"@z.de"},
      {"a@b@z.de", "To: \"a@b\"@z.de"},
      {"a..b@z.de", "To: \"a..b\"@z.de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    HostMail* mail = HostMailCreate("fax@example.org", nullptr, "Hallo", nullptr);
    std::string error;
    ASSERT_EQ(HostMailAddPart(mail, 0, "text/plain", "eins\n", HostMailPartText, &error), 1);
    std::string eml = dir + "/to.eml";
    ASSERT_EQ(HostMailWrite(mail, c.address, eml.c_str(), &error), 1) << error;
    HostMailFree(mail);
    std::string text = Read(eml);
    // The line ends on both sides make this match a complete header line, neither folded nor
    // followed by further text.
    EXPECT_NE(text.find(std::string("\r\n") + c.header + "\r\n"), std::string::npos) << text;
    std::string address = c.address;
    size_t at = address.rfind('@');
    std::string command = "python3 '" + dir + "/to.py' '" + eml + "' > '" + dir + "/to.txt'";
    EXPECT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(Read(dir + "/to.txt"), "1|" + address.substr(0, at) + "|" + address.substr(at + 1) + "|0\n");
  }
  // In turn: no @ at all, specials in the domain, an empty domain, a line break that would start a
  // header of its own, and a byte outside ASCII.
  for (const char* refused : {"nobody", "a@b<c>.de", "a@", "a\r\nBcc: x@y.de@z.de", "M\xFCller@z.de"}) {
    SCOPED_TRACE(refused);
    HostMail* mail = HostMailCreate("fax@example.org", nullptr, "Hallo", nullptr);
    std::string error;
    std::string eml = dir + "/refused.eml";
    EXPECT_EQ(HostMailWrite(mail, refused, eml.c_str(), &error), 0);
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_NE(access(eml.c_str(), F_OK), 0);
    HostMailFree(mail);
  }
}

TEST_F(HostMailTest, BadPartsAndMissingFilesAreRefused) {
  HostMail* mail = HostMailCreate(nullptr, "x@example.org", nullptr, nullptr);
  std::string error;
  int32_t text = HostMailAddPart(mail, 0, "text/plain", "t", HostMailPartText, &error);
  struct Case {
    int32_t parent;
    const char* content;
    int32_t kind;
  } refused[] = {
      {text, "u", HostMailPartText},         // a text part is no container
      {9, "u", HostMailPartText},            // no such part
      {0, nullptr, HostMailPartAttach},      // a file part names no file
      {0, "/x", 7},                          // unknown kind
  };
  // All four are refused with -1, which cannot be mistaken for a part number, as those start at 1.
  for (const Case& c : refused) EXPECT_EQ(HostMailAddPart(mail, c.parent, nullptr, c.content, c.kind, &error), -1);
  // Adding a part whose file does not exist succeeds, because files are opened when the mail is
  // written. The write below then fails, names the file and leaves no .eml behind.
  ASSERT_GT(HostMailAddPart(mail, 0, nullptr, (dir + "/gone.pdf").c_str(), HostMailPartAttach, &error), 0);
  EXPECT_EQ(HostMailWrite(mail, nullptr, (dir + "/c.eml").c_str(), &error), 0);
  EXPECT_NE(error.find("gone.pdf"), std::string::npos);
  EXPECT_NE(access((dir + "/c.eml").c_str(), F_OK), 0);
  HostMailFree(mail);
}

TEST(HostMailEncoding, QuotedPrintableAndBase64Forms) {
  // A line holds at most 76 characters including the soft break's "=", so 80 letters split into 75
  // and 5. After 74 letters the three characters of =FC would reach 77; an escape is not divided,
  // so it moves to the next line whole. A space before a line end becomes =20, as it could be lost
  // on the way.
  struct Case {
    std::string in;
    std::string out;
  } qp[] = {
      {"", ""},
      {"a=b", "a=3Db\r\n"},
      {"x \nl\xE4", "x=20\r\nl=E4\r\n"},
      {std::string(80, 'a'), std::string(75, 'a') + "=\r\n" + std::string(5, 'a') + "\r\n"},
      {std::string(74, 'a') + "\xFC", std::string(74, 'a') + "=\r\n=FC\r\n"},
  };
  for (const Case& c : qp) EXPECT_EQ(HostMailQuotedPrintable(c.in), c.out) << c.in;
  EXPECT_EQ(HostMailBase64(""), "");
  EXPECT_EQ(HostMailBase64("f"), "Zg==\r\n");
  EXPECT_EQ(HostMailBase64("foobar"), "Zm9vYmFy\r\n");
  // 57 bytes are 19 groups of three, which give 76 characters; CR and LF make 78.
  EXPECT_EQ(HostMailBase64(std::string(57, 'x')).size(), 78u);  // one full line
}

}  // namespace
