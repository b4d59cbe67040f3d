// The fax send queue (table sodramel): a client's fax put into the queue as PDF, TIFF
// and PNG spool files and a row, the status of a queued job as a JSON text, its
// cancellation, and the send of a queued job that the host hands back from the
// queue dispatcher. Only rows of the logged-in user are found: another user's job GUID
// counts as unknown.
#pragma once
#include <stdint.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/job_status.h"

// The queue road of a request: with JobOptions 0x100 the send of the queued job
// (QueueSendOrCancel); otherwise, after a cancel when 0x200 is set, the status of the
// job named by guid (211, the JSON text in the request's response fields) or, for an
// unknown guid, the document queued as a new job (210). 400 for an unknown guid
// without a document or a document the host could not write as TIFF, 604 without a
// target, 500 when the database fails.
JobStatus QueueRequest(DialogContext* ctx, JobRequest* request, const AccountRecord* account);

// Cancels (JobOptions 0x200) or sends now the queued job named by the request's guid
// and updates its row. Cancel: 201 (also for a job already finished, or one that a
// send holds, which stays as it is). Send: 200 or the failure status of the attempt,
// with JobOptions 0x10 (finished) or 0x08 (will be repeated) set in the request; an
// attempt that cannot reach the stored fax (611 without a spool folder, 500 for a TIFF
// that cannot be read) finishes the job with that failure. 500 for an unknown guid, a
// failed query or a hand-over that is no longer current; 611 for a cancel without a
// spool folder.
JobStatus QueueSendOrCancel(DialogContext* ctx, JobRequest* request, const AccountRecord* account);

// Sets the finished bit in the request's RepeatCount when finished is non-zero, then
// writes repeat_count, status and changed = NOW() into the job's row. 1 when the
// statement ran; 0 when it failed (logged with the statement).
int32_t QueueSetStatus(DialogContext* ctx, JobRequest* request, const AccountRecord* account, JobStatus status,
                       int32_t finished);
