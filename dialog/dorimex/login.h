// The login of a fax-send request: login name and password, the relayed queued job
// (by userid, no password) or a Windows login through the directory.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/job_status.h"

// Logs the user of the request in and fills account. 0 when logged in; otherwise the
// refusal status (401 or 403) after its log line. Passwords are never logged.
JobStatus LoginRequestUser(DialogContext* ctx, const JobRequest* request, AccountRecord* account);

// 1 when the two texts (each read only within its array) are equal byte for byte, in a
// time that depends on the array sizes only, never on where the texts differ.
int32_t PasswordEqual(const char* given, size_t givenSize, const char* stored, size_t storedSize);
