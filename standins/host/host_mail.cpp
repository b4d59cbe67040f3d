// The host's MIME writer. Parts form a tree under the message; a multipart/mixed
// container added first is the message itself, and several top-level parts otherwise
// are wrapped in multipart/mixed. Texts go out quoted-printable in ISO-8859-1 (their
// bytes are Latin-1), files base64, read when the message is written.
#include "standins/host/host_mail.h"

#include <stdio.h>
#include <time.h>

#include <vector>

#include "common/times.h"
#include "platform/local_time.h"
#include "standins/host/host_mail_address.h"

namespace {

// One node of the message tree, kept flat in HostMail's vector and linked upward by parent. A
// container has no body of its own: RenderChildren finds its children by their parent value.
struct MailPart {
  // Handle of the enclosing container; 0 is the message itself, which is why handles start at 1.
  int32_t parent = 0;
  std::string contentType;
  std::string content;  // the text, or the file's path
  int32_t kind = HostMailPartText;
  bool container = false;
};

// Folds A to Z only and leaves every other byte alone, so Latin-1 letters and the process locale
// play no part in the comparisons built on it.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size() || LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

// Only text is lowered, so word must be given in lower case or it can never match.
bool ContainsNoCase(const std::string& text, const char* word) {
  std::string lower;
  for (char c : text) lower += LowerAscii(c);
  return lower.find(word) != std::string::npos;
}

// Splits at '/' only: "/tmp/a.pdf" gives "a.pdf", and a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Content type of a file from its extension, for parts given without one.
std::string GuessType(const std::string& name) {
  static const struct {
    const char* ext;
    const char* type;
  } kTypes[] = {{".pdf", "application/pdf"}, {".tif", "image/tiff"},  {".tiff", "image/tiff"},
                {".png", "image/png"},       {".jpg", "image/jpeg"}, {".wav", "audio/wav"},
                {".mp3", "audio/mpeg"},      {".txt", "text/plain"}, {".htm", "text/html"},
                {".html", "text/html"}};
  for (const auto& entry : kTypes) {
    std::string ext = entry.ext;
    // Asks for at least one character before the extension: "scan.PDF" becomes application/pdf,
    // while a file named just ".pdf" falls through to the default type.
    if (name.size() > ext.size()) {
      std::string tail = name.substr(name.size() - ext.size());
      std::string lower;
      for (char c : tail) lower += LowerAscii(c);
      if (lower == ext) return entry.type;
    }
  }
  return "application/octet-stream";
}

// Control bytes count as not plain too, so a CR or LF in a subject or file name is sent through
// the encoding branch and cannot end the header line early.
bool IsPlainAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80 || c < 0x20) return false;
  }
  return true;
}

// A header value: as it is when plain ASCII, else one RFC 2047 encoded word per 40 bytes.
std::string EncodeHeaderText(const std::string& text) {
  if (IsPlainAscii(text)) return text;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t start = 0; start < text.size(); start += 40) {
    // Folds the header before each further word. Readers drop the white space between adjacent
    // encoded words, so the pieces join again without a gap: 90 bytes give words starting at 0, 40
    // and 80.
    if (start) out += "\r\n ";
    out += "=?ISO-8859-1?Q?";
    for (size_t i = start; i < text.size() && i < start + 40; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      // In the Q encoding '_' stands for a space, so a real underscore has to take the hex branch
      // below and goes out as =5F.
      if (c == ' ') {
        out += '_';
      } else if (c > 0x20 && c < 0x7F && c != '=' && c != '?' && c != '_' && c != '"') {
        out += static_cast<char>(c);
      } else {
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += "?=";
  }
  return out;
}

// A file name parameter: quoted when plain ASCII, else in RFC 2231 form.
std::string FileNameParameter(const char* key, const std::string& name) {
  // A quote or backslash would need escaping inside the quoted form, so such names take the
  // percent form although they are ASCII.
  bool plain = IsPlainAscii(name) && name.find('"') == std::string::npos && name.find('\\') == std::string::npos;
  if (plain) return std::string(key) + "=\"" + name + "\"";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = std::string(key) + "*=ISO-8859-1''";
  // The unsigned loop variable keeps c >> 4 within 0 to 15 for bytes from 0x80 up. Byte E4
  // followed by ".pdf" becomes %E4.pdf.
  for (unsigned char c : name) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Appends to *bytes without clearing it, so callers pass an empty string. On false it may already
// hold the part read before the error.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  // fread returns 0 both at the end of the file and on an error; ferror tells a complete file from
  // one cut short.
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

std::string DateHeader() {
  time_t now = static_cast<time_t>(TimeNow());
  struct tm utc;
  PlatformUtcTime(now, &utc);
  // Day and month names are fixed English tables because the mail date format demands them,
  // whereas strftime would follow the locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
           kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace

// The message as collected so far. Parts are only appended, never removed or reordered, so a
// handle stays good until the message is freed, and HostMailWrite can run repeatedly on the same
// tree.
struct HostMail {
  std::string from;
  std::string to;
  std::string subject;
  std::vector<MailPart> parts;  // handle n is parts[n - 1]
  int sends = 0;
};

namespace {

// Writes one part (headers, blank line, body) into out; false with *error set when a
// file cannot be read.
bool RenderPart(const HostMail* mail, int32_t handle, const std::string& boundaryBase, std::string* out,
                std::string* error);

// Writes the parts directly under parent in the order they were added, each behind a delimiter
// line, then the closing delimiter. It calls RenderPart, which calls back for nested containers;
// this ends because a part's parent always has a lower handle than the part.
bool RenderChildren(const HostMail* mail, int32_t parent, const std::string& boundary,
                    const std::string& boundaryBase, std::string* out, std::string* error) {
  out->append("This is a multi-part message in MIME format.\r\n");
  for (size_t i = 0; i < mail->parts.size(); ++i) {
    if (mail->parts[i].parent != parent) continue;
    out->append("\r\n--" + boundary + "\r\n");
    if (!RenderPart(mail, static_cast<int32_t>(i + 1), boundaryBase, out, error)) return false;
  }
  out->append("\r\n--" + boundary + "--\r\n");
  return true;
}

// Expects a handle that exists and does not check it. On failure out keeps what was written so
// far, so the caller must discard it.
bool RenderPart(const HostMail* mail, int32_t handle, const std::string& boundaryBase, std::string* out,
                std::string* error) {
  const MailPart& part = mail->parts[static_cast<size_t>(handle - 1)];
  if (part.container) {
    // The handle at the end gives each container in the tree its own boundary: container 3 gets
    // the base followed by "_3".
    std::string boundary = boundaryBase + "_" + std::to_string(handle);
    out->append("Content-Type: " + part.contentType + ";\r\n boundary=\"" + boundary + "\"\r\n\r\n");
    return RenderChildren(mail, handle, boundary, boundaryBase, out, error);
  }
  if (part.kind == HostMailPartText) {
    std::string type = part.contentType.empty() ? "text/plain" : part.contentType;
    // Content bytes are passed on as Latin-1, so a text type that names no charset is labelled
    // that way. "text/html" becomes "text/html; charset=ISO-8859-1", and a type with its own
    // charset stays as given.
    if (StartsWithNoCase(type, "text/") && !ContainsNoCase(type, "charset")) type += "; charset=ISO-8859-1";
    out->append("Content-Type: " + type + "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
    out->append(HostMailQuotedPrintable(part.content));
    return true;
  }
  std::string bytes;
  // Reads before any header of this part is added. An error here travels up through RenderChildren
  // and fails the whole send.
  if (!ReadWholeFile(part.content, &bytes)) {
    *error = "cannot read " + part.content;
    return false;
  }
  std::string name = BaseName(part.content);
  std::string type = part.contentType.empty() ? GuessType(name) : part.contentType;
  bool inlined = part.kind == HostMailPartInline;
  out->append("Content-Type: " + type + ";\r\n " + FileNameParameter("name", name) + "\r\n");
  out->append("Content-Transfer-Encoding: base64\r\n");
  out->append(std::string("Content-Disposition: ") + (inlined ? "inline" : "attachment") + ";\r\n " +
              FileNameParameter("filename", name) + "\r\n");
  // The bare file name is the ID, so an HTML part can show the file with a cid: reference to that
  // name.
  if (inlined) out->append("Content-ID: <" + name + ">\r\n");
  out->append("\r\n");
  out->append(HostMailBase64(bytes));
  return true;
}

}  // namespace

std::string HostMailBase64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t lineLength = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes are packed into 24 bits and read back as four 6-bit indexes. The cast through
    // unsigned char stops bytes from 0x80 up from being sign-extended over their neighbours.
    uint32_t block = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    if (n > 1) block |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (n > 2) block |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(block >> 18) & 63];
    out += kAlphabet[(block >> 12) & 63];
    // A short last group is padded: the single byte "M" (0x4D) gives indexes 19 and 16, hence
    // "TQ==".
    out += n > 1 ? kAlphabet[(block >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[block & 63] : '=';
    lineLength += 4;
    // Groups are four characters long, so the count hits 76 exactly, after 19 groups or 57 input
    // bytes.
    if (lineLength == 76) {
      out += "\r\n";
      lineLength = 0;
    }
  }
  // Ends a partly filled last line. After exactly 57 bytes the loop has already written the CRLF,
  // and empty input yields an empty string.
  if (lineLength) out += "\r\n";
  return out;
}

std::string HostMailQuotedPrintable(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    // Drops the CR of a CRLF ending so that both line endings give the same output. A CR anywhere
    // else in the line is encoded as =0D.
    if (stop > start && text[stop - 1] == '\r') --stop;
    std::string line;
    for (size_t i = start; i < stop; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      bool blank = c == ' ' || c == '\t';
      std::string piece;
      // A blank at the end of a line is encoded because mail transport may strip it: "a " becomes
      // "a=20".
      if ((c >= 33 && c <= 126 && c != '=') || (blank && i + 1 != stop)) {
        piece = static_cast<char>(c);
      } else {
        piece = {'=', kHex[c >> 4], kHex[c & 15]};
      }
      // An escape is added whole or moved to the next line, never split. With 74 characters in the
      // line, "=E9" would make 77, so the break comes first.
      if (line.size() + piece.size() > 75) {  // soft break keeps lines at 76 with the '='
        out += line + "=\r\n";
        line.clear();
      }
      line += piece;
    }
    out += line + "\r\n";
    // Steps over the LF. For a last line without one, start passes the text's size and the loop
    // ends, so "a" and "a\n" both give one line.
    start = end + 1;
  }
  return out;
}

HostMail* HostMailCreate(const char* from, const char* to, const char* subject, const char* defaultFrom) {
  auto* mail = new HostMail;
  // Only a NULL from falls back to the default; an empty string is kept. All texts are copied, so
  // the arguments need not outlive the call.
  mail->from = from ? from : (defaultFrom ? defaultFrom : "");
  mail->to = to ? to : "";
  mail->subject = subject ? subject : "";
  return mail;
}

void HostMailFree(HostMail* mail) { delete mail; }

const char* HostMailSubject(const HostMail* mail) { return mail->subject.c_str(); }

int32_t HostMailAddPart(HostMail* mail, int32_t parent, const char* contentType, const char* content,
                        int32_t kind, std::string* error) {
  // The range test must come first, as it guards the index in the second test. It also means a
  // parent has to be added before its children.
  if (parent < 0 || parent > static_cast<int32_t>(mail->parts.size()) ||
      (parent > 0 && !mail->parts[static_cast<size_t>(parent - 1)].container)) {
    *error = "parent " + std::to_string(parent) + " is not a container";
    return -1;
  }
  // A multipart/mixed container added first under the message makes the message itself
  // that container: later parts under the message go inside it.
  if (parent == 0 && !mail->parts.empty() && mail->parts[0].parent == 0 && mail->parts[0].container &&
      StartsWithNoCase(mail->parts[0].contentType, "multipart/mixed")) {
    // HostMailWrite then finds a single top-level part and renders it straight into the message
    // headers, without wrapping it in a second multipart/mixed.
    parent = 1;
  }
  MailPart part;
  part.parent = parent;
  part.contentType = contentType ? contentType : "";
  part.kind = kind;
  if (kind == HostMailPartText) {
    // NULL content makes a container only with a multipart type; with another type it makes an
    // empty text.
    part.container = !content && StartsWithNoCase(part.contentType, "multipart/");
    part.content = content ? content : "";
  } else if (kind == HostMailPartAttach || kind == HostMailPartInline) {
    // Only the path is checked and stored here. Whether the file can be read shows when
    // HostMailWrite renders the part.
    if (!content || !*content) {
      *error = "file part without a file";
      return -1;
    }
    part.content = content;
  } else {
    *error = "unknown part kind " + std::to_string(kind);
    return -1;
  }
  mail->parts.push_back(part);
  return static_cast<int32_t>(mail->parts.size());
}

int HostMailWrite(HostMail* mail, const char* to, const char* path, std::string* error) {
  std::string recipient;
  // The recipient is settled before the send is counted or anything is rendered, so a refused
  // address leaves the message unchanged.
  if (!HostMailAddressForHeader(to ? to : mail->to, &recipient, error)) {
    *error = "recipient <" + std::string(to ? to : mail->to) + "> refused: " + *error;
    return 0;
  }
  // Keeps the boundaries and Message-ID of two sends of this message apart even within the same
  // second. A send that fails later still uses up its number.
  ++mail->sends;
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(TimeNow()));
  // The "=_" start cannot occur in an encoded body: quoted-printable writes a literal '=' as =3D,
  // and base64 has no underscore.
  std::string boundaryBase = std::string("=_orva_") + stamp + "_" + std::to_string(mail->sends);

  std::string text;
  text += "From: " + mail->from + "\r\n";
  text += "To: " + recipient + "\r\n";
  text += "Subject: " + EncodeHeaderText(mail->subject) + "\r\n";
  text += "Date: " + DateHeader() + "\r\n";
  text += "Message-ID: <" + boundaryBase.substr(2) + "@orvahost.invalid>\r\n";
  text += "MIME-Version: 1.0\r\n";

  std::vector<int32_t> top;
  for (size_t i = 0; i < mail->parts.size(); ++i) {
    if (mail->parts[i].parent == 0) top.push_back(static_cast<int32_t>(i + 1));
  }
  bool ok = true;
  if (top.empty()) {
    text += "Content-Type: text/plain; charset=ISO-8859-1\r\n\r\n";
  } else if (top.size() == 1) {
    ok = RenderPart(mail, top[0], boundaryBase, &text, error);
  } else {
    // No part has handle 0, so this suffix is free for the wrapper.
    std::string boundary = boundaryBase + "_0";
    text += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    ok = RenderChildren(mail, 0, boundary, boundaryBase, &text, error);
  }
  // The message is complete in memory before path is opened, so an unreadable attachment leaves an
  // existing file at path untouched.
  if (!ok) return 0;
  FILE* file = fopen(path, "wb");
  if (!file) {
    *error = std::string("cannot write ") + path;
    return 0;
  }
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts as
  // well, since buffered data may fail to reach the disk only then.
  if (fclose(file) != 0 || !written) {
    remove(path);
    *error = std::string("cannot write ") + path;
    return 0;
  }
  return 1;
}
