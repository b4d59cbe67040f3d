// Fax to e-mail: a user whose setting f2mEnabled is set has each fax request turned
// into a TIFF with the fax headline and mailed to "<target>@<f2mDomain>", where a
// fax-to-mail gateway takes it.
#pragma once
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

// Converts the request's document into a TIFF with the headline (the request's
// sourceName on the left, its tsid or else the user's f2mTSID in the centre) and mails
// it through the host from f2mFrom to "<target>@<f2mDomain>" with the subject
// f2mSubject (default "Internet-Fax <sourceName> <tsid>"). The settings are read for
// userid. 1 when the host took the mail; 0 on any failure, with one log line. A target
// that would address the mail elsewhere than the gateway (control characters, blanks,
// '@', ',', ';', '<', '>', '"', '(' or ')') is refused. No temporary file is left.
int32_t FaxToMail(DialogContext* ctx, const char* userid, const char* target, const JobRequest* request);
