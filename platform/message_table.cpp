// Looks a message up in the table section of a message file.
#include "platform/message_table.h"

#include <string.h>

#include <vector>

#include "platform/elf_section.h"

// Loads the section anew on each call and scans it in order, so the first match wins; text changes
// only on success.
int PlatformMessageText(const char* messageFile, uint32_t id, uint16_t language, std::string& text) {
  std::vector<uint8_t> section;
  if (!PlatformReadElfSection(messageFile, ORVA_MESSAGE_TABLE_SECTION, section)) return 0;
  // A partial record at the end is left out.
  for (size_t at = 0; at + sizeof(MessageTableEntry) <= section.size(); at += sizeof(MessageTableEntry)) {
    MessageTableEntry e;
    memcpy(&e, section.data() + at, sizeof e);
    if (e.id != id || e.language != language) continue;
    // Bounded, since a text filling all 184 bytes without a terminator would be read past the
    // record.
    text.assign(e.text, strnlen(e.text, sizeof e.text));
    return 1;
  }
  return 0;
}
