// What a failed connection is called in the call log and told to the caller: the
// telephony layer's connect cause mapped to a row text and a prompt.
#include <stdio.h>
#include <stdint.h>

#include "common/strings.h"
#include "dialog/mervola/mervola_dialog.h"

namespace {

struct CauseEntry {
  int32_t cause;
  const char* rowText;
  const char* prompt;
};

const CauseEntry kCauses[] = {
    {0x3490, "Teilnehmer antwortet nicht", PromptNoAnswer},
    {0x3491, "Anschluss besetzt", PromptBusy},
    {0x3492, "Anschluss nicht verbunden", PromptNoPhone},
    {0x3481, "Nummer falsch", PromptNumberWrong},
    {0x349C, "Nummer falsch", PromptNumberWrong},
    {0x34A2, "Keine freie Leitung", PromptNoFreeLine},
};

}  // namespace

void MervolaConnectFailureText(int32_t cause, char* text, size_t size, const char** prompt) {
  for (const CauseEntry& entry : kCauses) {
    if (entry.cause == cause) {
      StrLCopy(text, entry.rowText, size);
      *prompt = entry.prompt;
      return;
    }
  }
  char other[MervolaCauseTextSize];
  snprintf(other, sizeof other, MERVOLA_ROW_CONNECT_ERROR, static_cast<unsigned>(cause));
  StrLCopy(text, other, size);
  *prompt = nullptr;
}
