// After a fax was sent, handed to the mail service or given up: the document kept as
// PDF, TIFF and PNG files in the outgoing spool, the transmission report, the row of
// the send journal (table dorimex), the job notification and the result mails. All
// three work on the request that ctx->Request points at when they are called.
#pragma once
#include <stdint.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/job_status.h"

// A sent fax (or one handed to the mail service): the files and the report next to the
// spool name (name, or a new "fax_<time>_(<target>)" name when NULL), the journal row,
// the job notification and, as the request's address and options ask, the mail "fax
// sent" with the files that the boolNo*Mail settings leave. Without a configured spool
// folder only the row is written (with an empty record).
void RecordFaxSent(DialogContext* ctx, const AccountRecord* account, const char* name);

// A finally failed job: the files next to the spool name (as above), the journal row
// with the status and the job notification; without a spool folder only the row.
void RecordFaxFailed(DialogContext* ctx, const AccountRecord* account, JobStatus status, const char* name);

// A failed attempt: RecordFaxFailed first when the request's options have 0x10 (the job
// is finished); then, as the request's address and options ask, the mail "fax not
// sent" with the status, its files made in the temporary folder and deleted again once
// the mail is handed over.
void MailFaxNotSent(DialogContext* ctx, const AccountRecord* account, JobStatus status, const char* name);
