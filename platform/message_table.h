// Message tables of event sources. A message file carries its texts as fixed-size
// records in an ELF section of its own, so the event sink can read them from the file
// without loading it. Ids are Windows message ids (severity in the top two bits,
// facility, event number in the low 16 bits); category texts are messages 1, 2, ...
#pragma once
#include <stdint.h>

#include <string>

#define ORVA_MESSAGE_TABLE_SECTION ".orva_messages"

enum : uint16_t { MessageLanguageGerman = 1031, MessageLanguageEnglish = 1033 };

struct MessageTableEntry {
  uint32_t id;
  uint16_t language;
  uint16_t reserved;
  char text[184];  // Latin-1, ends with CR LF and a terminator
};
static_assert(sizeof(MessageTableEntry) == 192, "records are packed back to back in the section");

// The text of message id in language from the message file at path, as stored (with
// its CR LF). 1 when found; 0 when the file, the table or the message is missing.
int PlatformMessageText(const char* messageFile, uint32_t id, uint16_t language, std::string& text);
