// INI text as lines: parsing, look-up, editing in place and the structure form.
#include "common/ini_text.h"

#include <string.h>

#include "common/files.h"
#include "common/strings_fold.h"

namespace {

// Blanks of the profile reader: the C blanks and the old end-of-file mark ^Z.
bool IsIniSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

// Blanks inside the text stay. The second scan stops at b, so all-blank text gives an empty
// string.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsIniSpace(s[b])) ++b;
  while (e > b && IsIniSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Sizes are compared first, so a name that is only the beginning of another does not match.
bool SameName(const std::string& stored, const std::string& wanted) {
  return stored.size() == wanted.size() && StrEqualNoCaseN(stored.data(), wanted.data(), stored.size());
}

// Key is the fallback kind: a comment such as "; x = 1" becomes a key line named "; x", and "[abc"
// without a closing bracket is one too. Code that walks the key lines must therefore sort out the
// ';' names itself.
IniLine ClassifyLine(std::string text) {
  IniLine line{IniLine::Other, std::move(text), "", "", false};
  // Read from line.text, because text has already been moved from.
  const std::string body = Trim(line.text);
  if (body.empty()) return line;
  if (body[0] == '[') {
    // The last ']' closes the name, so "[a]b]" names "a]b" and anything after that bracket is
    // ignored.
    size_t close = body.rfind(']');
    if (close != std::string::npos) {
      line.kind = IniLine::Section;
      line.name = body.substr(1, close - 1);
      return line;
    }
  }
  line.kind = IniLine::Key;
  // Only the first '=' splits: "a=b=c" is key "a" with value "b=c".
  size_t eq = body.find('=');
  if (eq == std::string::npos) {
    line.name = body;
  } else {
    line.name = Trim(body.substr(0, eq));
    line.value = Trim(body.substr(eq + 1));
    line.hasValue = true;
  }
  return line;
}

// Index of the first section line named section; -1 when none.
long FindSection(const IniDocument& doc, const std::string& section) {
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].kind == IniLine::Section && SameName(doc.lines[i].name, section)) return static_cast<long>(i);
  }
  return -1;
}

// The lines [begin, end) of the section's body.
size_t SectionEnd(const IniDocument& doc, size_t header) {
  size_t i = header + 1;
  while (i < doc.lines.size() && doc.lines[i].kind != IniLine::Section) ++i;
  return i;
}

long FindKey(const IniDocument& doc, long header, const std::string& key) {
  // Takes FindSection's -1 as it is, so the two calls can be nested without a check between them.
  if (header < 0) return -1;
  size_t end = SectionEnd(doc, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (doc.lines[i].kind == IniLine::Key && SameName(doc.lines[i].name, key)) return static_cast<long>(i);
  }
  return -1;
}

bool HasLineBreak(const char* s) { return strpbrk(s, "\r\n") != nullptr; }

}  // namespace

void IniParse(const char* text, size_t length, IniDocument* doc) {
  doc->lines.clear();
  doc->lineEnd = "\r\n";
  if (!text) return;
  const char* end = text + length;
  const bool hasLf = memchr(text, '\n', length) != nullptr;
  const char split = hasLf ? '\n' : '\r';
  const char* firstBreak = static_cast<const char*>(memchr(text, split, length));
  // The first line break decides for the whole document, so a file with mixed line ends is written
  // back with one kind. The test against text keeps firstBreak[-1] inside the buffer.
  if (hasLf && firstBreak && (firstBreak == text || firstBreak[-1] != '\r')) doc->lineEnd = "\n";
  if (!hasLf && firstBreak) doc->lineEnd = "\r";
  const char* p = text;
  while (p < end) {
    const char* brk = static_cast<const char*>(memchr(p, split, static_cast<size_t>(end - p)));
    const char* lineEnd = brk ? brk : end;
    const char* trimmedEnd = lineEnd;
    if (hasLf && trimmedEnd > p && trimmedEnd[-1] == '\r') --trimmedEnd;
    doc->lines.push_back(ClassifyLine(std::string(p, trimmedEnd)));
    // A line end at the very end of the text starts no further line: "a\nb\n" and "a\nb" both give
    // two lines, and IniSerialize ends both with a line end.
    p = brk ? brk + 1 : end;
  }
}

std::string IniSerialize(const IniDocument& doc) {
  std::string out;
  for (const IniLine& line : doc.lines) {
    out += line.text;
    out += doc.lineEnd;
  }
  return out;
}

int IniFindValue(const IniDocument& doc, const char* section, const char* key, std::string* value) {
  if (!section || !key) return 0;
  long at = FindKey(doc, FindSection(doc, Trim(section)), Trim(key));
  // A bare key without '=' counts as missing here, even when a later duplicate has a value, since
  // FindKey stops at the first match.
  if (at < 0 || !doc.lines[static_cast<size_t>(at)].hasValue) return 0;
  if (value) *value = doc.lines[static_cast<size_t>(at)].value;
  return 1;
}

std::string IniUnquote(const std::string& value) {
  // The size test keeps a lone quote character from serving as both opening and closing quote.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

int IniSetValue(IniDocument* doc, const char* section, const char* key, const char* value) {
  if (!section || !key) return -1;
  const std::string sectionName = Trim(section), keyName = Trim(key);
  // Everything is checked before the document is touched. Line breaks are looked for in the
  // untrimmed arguments, as Trim would drop those at the ends. A '=' in the key would move the
  // split when the line is parsed again.
  if (sectionName.empty() || keyName.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      sectionName.find(']') != std::string::npos || keyName[0] == '[' || keyName.find('=') != std::string::npos ||
      (value && HasLineBreak(value)))
    return -1;
  std::string newValue;
  if (value) {
    while (IsIniSpace(*value)) ++value;
    newValue = value;
  }
  long header = FindSection(*doc, sectionName);
  long at = FindKey(*doc, header, keyName);
  if (!value) {
    if (at < 0) return 0;
    // Only the first match goes; a later duplicate of the key then becomes the one that is found.
    doc->lines.erase(doc->lines.begin() + at);
    return 1;
  }
  if (at >= 0) {
    IniLine& line = doc->lines[static_cast<size_t>(at)];
    // A bare key fails the hasValue test, so setting it to "" still rewrites "abc" as "abc=".
    if (line.hasValue && line.value == Trim(newValue)) return 0;
    // Keeps the stored spelling of the name but not the blanks around '=': "Key = 1" set to 2
    // becomes "Key=2".
    line = ClassifyLine(line.name + "=" + newValue);
    return 1;
  }
  IniLine added = ClassifyLine(keyName + "=" + newValue);
  if (header < 0) {
    // Sets the new section off with one blank line, unless the document is empty or already ends
    // in a blank one.
    if (!doc->lines.empty() && !Trim(doc->lines.back().text).empty()) doc->lines.push_back(ClassifyLine(""));
    doc->lines.push_back(ClassifyLine("[" + sectionName + "]"));
    doc->lines.push_back(added);
    return 1;
  }
  // After the section's last key line, so trailing blank lines and comments stay below.
  size_t insertAt = static_cast<size_t>(header) + 1;
  size_t end = SectionEnd(*doc, static_cast<size_t>(header));
  for (size_t i = insertAt; i < end; ++i) {
    // With the header at 0, "a=1" at 1 and "; note" at 2, insertAt ends as 2 and the new key lands
    // above the note. A section without keys gets it right below the header.
    if (doc->lines[i].kind == IniLine::Key && doc->lines[i].name[0] != ';') insertAt = i + 1;
  }
  doc->lines.insert(doc->lines.begin() + static_cast<long>(insertAt), added);
  return 1;
}

// A section without keys still returns 1, with names empty. Bare keys are listed, and duplicates
// appear as often as they stand in the file.
int IniListKeys(const IniDocument& doc, const char* section, std::vector<std::string>* names) {
  names->clear();
  if (!section) return 0;
  long header = FindSection(doc, Trim(section));
  if (header < 0) return 0;
  size_t end = SectionEnd(doc, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    const IniLine& line = doc.lines[i];
    if (line.kind != IniLine::Key || line.name.empty() || line.name[0] == ';') continue;
    names->push_back(line.name);
  }
  return 1;
}

// Bytes 12 FF (hexadecimal) sum to 111, so the form is "12FF11"; a block of size 0 gives "00".
std::string IniStructEncode(const void* block, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  std::string out;
  out.reserve(2 * size + 2);
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
    sum += bytes[i];
  }
  out += kDigits[(sum >> 4) & 15];
  out += kDigits[sum & 15];
  return out;
}

int IniStructDecode(const std::string& value, void* block, size_t size) {
  if (value.size() != 2 * size + 2) return 0;
  // Decoded into a buffer of its own, one byte longer for the checksum, so that block is written
  // only after every check has passed.
  std::string bytes(size + 1, '\0');
  for (size_t i = 0; i <= size; ++i) {
    int hi = HexDigitValue(value[2 * i]), lo = HexDigitValue(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    bytes[i] = static_cast<char>(hi << 4 | lo);
  }
  unsigned sum = 0;
  // The cast keeps bytes from 0x80 up from being added as negative numbers where char is signed.
  for (size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(bytes[i]);
  if ((sum & 0xFF) != static_cast<unsigned char>(bytes[size])) return 0;
  memcpy(block, bytes.data(), size);
  return 1;
}
