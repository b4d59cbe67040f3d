// The direct send of a fax request through the host, and the simulated transfer of
// the test mode, which goes through the motions of a send without a line.
#pragma once
#include <stdint.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/job_status.h"

// Sends the fax of ctx->Request to target (simulated in test mode) and returns the
// result: 200 when it went out, else the status of EndCause (JobOptions 0x10 set when
// it is not worth repeating). entryRequest is the request pointer seen at entry and
// saved a copy of the request taken then: when the host moved the request meanwhile,
// the dialog goes on with a copy of saved in host memory. Outside test mode the
// journal row and the result mails are written.
JobStatus DirectSend(DialogContext* ctx, const char* target, int32_t testMode, const AccountRecord* account,
                     const JobRequest* entryRequest, const JobRequest* saved);

// The simulated transfer: a wait, one request in ten busy (EndCause 0x3491), 10 to 19 s
// of dialling and the transmitting time of the document at 3300 to 4299 bytes a second,
// each second counted in progress and AliveTime; an abort ends it with EndCause 0x349F.
// 1 when "sent", 0 when not. The draws come from a generator of this call seeded with
// the thread's id and the time.
int32_t SimulateSend(DialogContext* ctx, int32_t ignored, JobRequest* request);
// SimulateSend with the generator's seed given.
int32_t SimulateSendSeeded(DialogContext* ctx, JobRequest* request, uint32_t seed);
