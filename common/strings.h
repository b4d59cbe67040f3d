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

// strlcpy: copies at most size-1 bytes, terminates when size > 0 (size 0 writes
// nothing), returns strlen(src); a result >= size means the copy was cut. src not null.
size_t StrLCopy(char* dest, const char* src, size_t size);
// StrLCopy on 16-bit strings; size and result count characters.
size_t StrLCopyWide(char16_t* dest, const char16_t* src, size_t size);
// strlcat: appends src without letting the text exceed size-1 bytes and terminates it.
// Returns the length it tried to create: strnlen(dest, size) + strlen(src). When dest
// has no terminator within its first size bytes nothing is written (result size +
// strlen(src)).
size_t StrLCat(char* dest, const char* src, size_t size);
// StrLCat on 16-bit strings; size and result count characters.
size_t StrLCatWide(char16_t* dest, const char16_t* src, size_t size);
// StrLCat(dest, src, size); returns dest. Note the order: size before src.
char* StrAppend(char* dest, size_t size, const char* src);
// Appends ch and a new terminator without any bound (the caller guarantees the room);
// returns a pointer to the appended character.
char* StrAppendChar(char* text, char ch);
// Appends ch only when the text is at most size-2 bytes long; else (and for size < 2)
// leaves the text alone.
void StrAppendCharBounded(char* text, size_t size, char ch);
// Copies src with its terminator, counting *remaining down per byte; stops after the
// terminator or when *remaining reaches 0 (the copy is then unterminated). Null src
// counts as "". Returns the position behind the last byte written, so the next call
// continues there; *remaining 0 writes nothing and returns dest; a null dest or
// remaining gives null.
char* StrCopyCounted(char* dest, size_t* remaining, const char* src);

// ---- searching and comparing -----------------------------------------------

// First occurrence of the byte ch in text, or null (null text; the terminator is
// never found).
char* StrFindChar(const char* text, int ch);
// Last occurrence of the byte ch in text, or null (null or empty text, ch 0).
char* StrFindLastChar(const char* text, int ch);
// The last byte of text; 0 for a null or empty text.
char StrLastChar(const char* text);
// First place in text where pattern occurs ignoring ASCII case, or null; an empty
// pattern gives text. Neither may be null.
char* StrFindNoCase(const char* text, const char* pattern);
// 1 when text begins with prefix (case-sensitive); a null argument or an empty prefix
// gives 0.
int StrStartsWith(const char* text, const char* prefix);
// 1 when text begins with prefix ignoring ASCII case; null gives 0, "" gives 1.
int StrStartsWithNoCase(const char* text, const char* prefix);
// 1 when text ends with suffix (case-sensitive); null gives 0, "" gives 1.
int StrEndsWith(const char* text, const char* suffix);
// As StrEndsWith, ignoring ASCII case.
int StrEndsWithNoCase(const char* text, const char* suffix);
// One '*' at the start ("*.tif": text ends with ".tif") or, failing that, at the end
// ("fax*": text begins with "fax") of the pattern; otherwise the texts must be equal.
// A '*' anywhere else is a plain byte. Null or empty text or pattern gives 0.
int StrMatchWildcard(const char* text, const char* pattern);
// As StrMatchWildcard, ignoring ASCII case.
int StrMatchWildcardNoCase(const char* text, const char* pattern);
// First place in block[0..length) holding the bytes of the zero-terminated pattern
// (without its terminator), or null; null arguments, length 0 or an empty pattern
// give null.
const void* MemFind(const void* block, const char* pattern, size_t length);
// 1 for tab, line feed, carriage return and space only.
int CharIsSpace(int ch);
// 1 when every byte up to and including the terminator can be read; 0 for a null
// text or when an unreadable byte comes first. Never faults.
int StrIsReadable(const char* text);

// ---- rewriting in place ----------------------------------------------------

// Removes tabs, line feeds, carriage returns and spaces at both ends.
void StrTrimSpace(char* text);
// Removes leading bytes found in the leading set and trailing bytes found in the
// trailing set; a null or empty set removes nothing at its end.
void StrTrimChars(char* text, const char* leading, const char* trailing);
// StrTrimSpace, then each run of spaces (byte 32 only) becomes one space.
void StrCollapseSpaces(char* text);
// Replaces every byte by one that is safe in a file name ("a:b/c?" -> "a;bscS").
void MakeFileNameSafe(char* text);
// Replaces the extension of the last path component (after the last '/' or '\') by
// extension (with or without its '.'), bounded by size. A dot in a folder name is
// never taken for an extension.
void PathSetExtension(char* path, size_t size, const char* extension);
// When name matches pattern (as StrMatchWildcardNoCase), rewrites name from target,
// each '*' of target standing for the part of name that the pattern's '*' matched,
// bounded by size; gives 1. Otherwise name is unchanged and the result is 0.
int StrRenameWildcard(char* name, size_t size, const char* pattern, const char* target);
// ISO 8859-1 lower case: 'A'-'Z' and 0xC0-0xDE except 0xD7 map 0x20 higher.
char CharToLowerLatin1(char ch);

// ---- conversions -------------------------------------------------------------

// Decodes UTF-8 in place into Latin-1. Code points above 255, overlong forms, a
// decoded NUL and bytes that begin no sequence become a space; a sequence cut short
// by the terminator is dropped. The result is never longer than the input.
void StrUtf8ToLatin1(char* text);
// Writes src as UTF-8 into dest without a bound: dest needs 2 * strlen(src) + 1 bytes.
void StrLatin1ToUtf8(char* dest, const char* src);
// Widens Latin-1 into 16-bit characters; size is the capacity of dest in BYTES.
// Returns the characters before the copied terminator; when src did not fit, the last
// slot becomes the terminator and the result is size / 2. Size < 2 writes nothing
// and gives 0; a null src makes dest empty and gives 0.
size_t StrToWide(char16_t* dest, size_t size, const char* src);
// Narrows 16-bit characters to bytes (from 256 on '?'); size is the capacity of dest
// in bytes. Returns the characters before the copied terminator; when src did not
// fit, dest[size - 1] becomes the terminator and the result is size. Size 0 gives 0;
// a null src makes dest empty and gives 0.
size_t StrToNarrow(char* dest, size_t size, const char16_t* src);
// Converts src from one Windows code page (1252, 28591, 65001, 850, 437, 1250, ...)
// through UTF-16 into another and copies it into dest with StrLCopy. Returns the
// bytes, terminator included, of the converted text before the bound; 0 for a null
// src or dest, size 0, an unknown code page or a character that the target cannot
// hold (dest is then left empty).
size_t StrConvertCodePage(unsigned targetCodePage, char* dest, size_t size, unsigned sourceCodePage,
                          const char* src);

// ---- memory ----------------------------------------------------------------------

// New heap text of the first n bytes of text (all of it when shorter) and a
// terminator; null when the heap is exhausted.
char* StrNDup(const char* text, size_t n);
// New heap copy of n bytes, or null when it cannot be allocated.
void* MemDup(const void* block, size_t n);
// dest[i] ^= src[i] for i < n; null pointers or n 0 do nothing.
void MemXor(void* dest, const void* src, size_t n);
