// The text of an INI file held as its lines, read and edited with the classic profile
// rules: names of sections and keys compare without ASCII case and without the blanks
// around them, the first of duplicate sections or keys wins, values lose the blanks
// around them and, on reading, one pair of enclosing quotes. Edits touch only the line
// they change, so comments, blank lines and the order of keys survive.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

struct IniLine {
  enum Kind { Other, Section, Key } kind;
  std::string text;   // the line as it stands, without its line end
  std::string name;   // section name (inside the brackets) or key name (trimmed)
  std::string value;  // key value, trimmed; empty for other lines
  bool hasValue;      // a key line with '='
};

struct IniDocument {
  std::vector<IniLine> lines;
  std::string lineEnd = "\r\n";  // the file's own line end, kept on writing
};

// Splits text into lines. Line ends are CR LF or LF; a text without any LF is split at
// CR. Never fails: any bytes make some document.
void IniParse(const char* text, size_t length, IniDocument* doc);
// The document as file text, every line followed by the document's line end.
std::string IniSerialize(const IniDocument& doc);

// The stored value of the key (blanks trimmed, quotes kept) in value; 1 when the key
// stands in the section with '=', else 0.
int IniFindValue(const IniDocument& doc, const char* section, const char* key, std::string* value);
// What a reader of the value gets: one pair of matching single or double quotes
// around the whole value is dropped.
std::string IniUnquote(const std::string& value);
// Sets the key's value (blanks before it dropped), adding the key at the end of the
// section's keys or a new section at the end; a null value deletes the key. 1 when
// the text changed, 0 when it was already so. -1 for names or values that cannot be
// stored: empty or line-breaking names, a key starting with '[' or holding '=', a
// section holding ']', or a value with a line break.
int IniSetValue(IniDocument* doc, const char* section, const char* key, const char* value);
// The key names of the section in file order (comment lines starting with ';' left
// out); 0 when the section does not exist.
int IniListKeys(const IniDocument& doc, const char* section, std::vector<std::string>* names);

// The structure form of a binary block: two upper-case hexadecimal digits per byte,
// then two for the checksum, the low byte of the sum of all bytes.
std::string IniStructEncode(const void* block, size_t size);
// Decodes a structure form of exactly size bytes into block; 0 (block untouched) for
// another length, a byte that is no hexadecimal digit or a wrong checksum.
int IniStructDecode(const std::string& value, void* block, size_t size);
