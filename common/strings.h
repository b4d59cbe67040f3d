// Bounded strings and string routines of the common library.
//
// Every text of the system is a zero-terminated 8-bit string (Latin-1, the Windows
// Western code page) in a buffer of fixed size. A size argument is the capacity of
// the destination in bytes, terminator included; copies and appends never write past
// it and always terminate when size > 0. "Ignoring case" folds only ASCII A-Z/a-z;
// bytes from 0x80 compare exactly (CharToLowerLatin1 alone folds Latin-1 letters).
// The routines keep no state and take no locks. Heap results are freed with free().
#pragma once
#include <stddef.h>
#include <stdint.h>

// ---- bounded copying and appending -----------------------------------------

// strlcpy: copies at most size-1 bytes, terminates when size > 0, returns strlen(src).
size_t StrLCopy(char* dest, const char* src, size_t size);
// StrLCopy on 16-bit strings; size and result count characters.
size_t StrLCopyWide(char16_t* dest, const char16_t* src, size_t size);
// strlcat: returns the length it tried to create; writes nothing when dest has no
// terminator within its first size bytes (result size + strlen(src)).
size_t StrLCat(char* dest, const char* src, size_t size);
size_t StrLCatWide(char16_t* dest, const char16_t* src, size_t size);
// StrLCat(dest, src, size); returns dest. Note the order: size before src.
char* StrAppend(char* dest, size_t size, const char* src);
// Appends ch and a new terminator without any bound; returns the appended character.
char* StrAppendChar(char* text, char ch);
// Appends ch only when the text is at most size-2 bytes long; else (and for size < 2)
// leaves the text alone.
void StrAppendCharBounded(char* text, size_t size, char ch);
// Copies src with its terminator, counting *remaining down per byte; stops after the
// terminator or when *remaining reaches 0 (then unterminated). Null src = "". Returns
// the position behind the last byte written; null dest or remaining gives null.
char* StrCopyCounted(char* dest, size_t* remaining, const char* src);

// ---- searching and comparing -----------------------------------------------

char* StrFindChar(const char* text, int ch);
char* StrFindLastChar(const char* text, int ch);
char StrLastChar(const char* text);
char* StrFindNoCase(const char* text, const char* pattern);
int StrStartsWith(const char* text, const char* prefix);
int StrStartsWithNoCase(const char* text, const char* prefix);
int StrEndsWith(const char* text, const char* suffix);
int StrEndsWithNoCase(const char* text, const char* suffix);
// One '*' at the start or the end of the pattern; anywhere else it is a plain byte.
int StrMatchWildcard(const char* text, const char* pattern);
int StrMatchWildcardNoCase(const char* text, const char* pattern);
// First place in block[0..length) holding the bytes of the zero-terminated pattern.
const void* MemFind(const void* block, const char* pattern, size_t length);
// 1 for tab, line feed, carriage return and space only.
int CharIsSpace(int ch);
// 1 when every byte up to and including the terminator can be read.
int StrIsReadable(const char* text);

// ---- rewriting in place ----------------------------------------------------

void StrTrimSpace(char* text);
void StrTrimChars(char* text, const char* leading, const char* trailing);
void StrCollapseSpaces(char* text);
void MakeFileNameSafe(char* text);
// Replaces the extension of the last path component (after the last '/' or '\').
void PathSetExtension(char* path, size_t size, const char* extension);
int StrRenameWildcard(char* name, size_t size, const char* pattern, const char* target);
int CharToLowerLatin1(int ch);

// ---- conversions -------------------------------------------------------------

void StrUtf8ToLatin1(char* text);
// dest needs 2 * strlen(src) + 1 bytes.
void StrLatin1ToUtf8(char* dest, const char* src);
// size is the capacity of dest in BYTES.
size_t StrToWide(char16_t* dest, size_t size, const char* src);
// size is the capacity of dest in bytes.
size_t StrToNarrow(char* dest, size_t size, const char16_t* src);
// Windows code pages (1252, 28591, 65001, 850, 437, ...) through UTF-16.
size_t StrConvertCodePage(unsigned targetCodePage, char* dest, size_t size, unsigned sourceCodePage,
                          const char* src);

// ---- memory ----------------------------------------------------------------------

char* StrNDup(const char* text, size_t n);
void* MemDup(const void* block, size_t n);
void MemXor(void* dest, const void* src, size_t n);
