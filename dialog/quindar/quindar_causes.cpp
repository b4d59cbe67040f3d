// What a failed call becomes: the causes of a failed call to the source and of a
// failed connection to the target, each with its log line, and for the target its row
// text and prompt, and the status of the request.
#include <stdio.h>

#include "common/log.h"
#include "dialog/framework/prompts.h"
#include "dialog/quindar/quindar.h"

namespace {

// One row of a cause table; the log line is "<line>: <number><logTail>".
struct CauseRow {
  int32_t causes[3];
  int causeCount;
  const char* logTail;
  const char* rowText;  // target only
  const char* prompt;   // target only
  JobStatus status;
};

const CauseRow kSourceCauses[] = {
    {{CallCauseNone, CallCauseNormalClearing}, 2, ": no answer", nullptr, nullptr, JobStatusNoAnswer},
    {{CallCauseUserBusy}, 1, " busy", nullptr, nullptr, JobStatusBusy},
    {{CallCauseNoUserResponding}, 1, " not connected", nullptr, nullptr, JobStatusNotConnected},
    {{CallCauseUnallocatedNumber, CallCauseInvalidNumberFormat}, 2, ": bad address", nullptr, nullptr,
     JobStatusBadAddress},
    {{CallCauseNoCircuit}, 1, ": no free line", nullptr, nullptr, JobStatusLineUnavailable},
};

const CauseRow kTargetCauses[] = {
    {{CallCauseNone, CallCauseNormalClearing}, 2, ": no answer", "Teilnehmer antwortet nicht", "p_noanswer",
     JobStatusNoAnswer},
    {{CallCauseUserBusy}, 1, " busy", "Anschluss besetzt", "p_busy", JobStatusBusy},
    {{CallCauseNoUserResponding, CallCauseOutOfOrder}, 2, " not connected", "Anschluss nicht verbunden",
     "p_nophone", JobStatusNotConnected},
    {{CallCauseUnallocatedNumber, CallCauseNoRoute, CallCauseInvalidNumberFormat}, 3, ": bad address",
     "Nummer falsch", "p_numberwrong", JobStatusBadAddress},
    {{CallCauseNoCircuit, CallCauseLayer1Error}, 2, ": no free line", "Keine freie Leitung", "p_nofreeline",
     JobStatusLineUnavailable},
};

// The table's row for the cause; NULL for a cause of no row.
template <size_t N>
const CauseRow* FindCause(const CauseRow (&table)[N], int32_t cause) {
  for (const CauseRow& row : table) {
    for (int i = 0; i < row.causeCount; ++i) {
      if (row.causes[i] == cause) return &row;
    }
  }
  return nullptr;
}

}  // namespace

JobStatus QuindarSourceFailed(DialogContext* ctx, const char* source, int32_t cause) {
  const CauseRow* row = FindCause(kSourceCauses, cause);
  if (!row) {
    LogPrintf("%s: callback failed (%04x)", ctx->LineName, static_cast<uint32_t>(cause));
    return JobStatusCallError;
  }
  LogPrintf("%s: %s%s", ctx->LineName, source, row->logTail);
  return row->status;
}

JobStatus QuindarTargetFailed(DialogContext* ctx, const ContactRecord* contact, int32_t sortid,
                              const char* target, int32_t cause) {
  const CauseRow* row = FindCause(kTargetCauses, cause);
  if (!row) {
    LogPrintf("%s: %s: error (%04x)", ctx->LineName, target, static_cast<uint32_t>(cause));
    char text[32];
    snprintf(text, sizeof text, "Verbindungsfehler (%04x)", static_cast<uint32_t>(cause));
    CallbackLog(ctx, contact, sortid, "%s", text);
    return JobStatusCallError;
  }
  LogPrintf("%s: %s%s", ctx->LineName, target, row->logTail);
  CallbackLog(ctx, contact, sortid, "%s", row->rowText);
  PlayPrompt(ctx, row->prompt, QuindarPromptPauseMs);
  return row->status;
}
