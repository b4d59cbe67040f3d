// The request dump of the fax-send module: every field of a request written to the log
// (a target beginning with "info" or "99999" asks for it). The password is never
// written.
#pragma once
#include "dialog/framework/dialog_context.h"

// Logs the request's fields, one line each, in the fixed order; the fields a request
// of its version does not carry are left out.
void RequestDump(DialogContext* ctx, const JobRequest* request);
