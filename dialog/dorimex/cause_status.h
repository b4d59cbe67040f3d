// The fax-send module's translation of the reason a fax transfer failed (the CallCause
// the host leaves in EndCause) into the JobStatus reported to the client.
#pragma once
#include <stdint.h>

#include "dialog/framework/job_status.h"

// 606 for no cause, 0x3400, 0x3480 and 0x349F; 604 for 0x3411, 0x3481 and 0x349C; 609
// for 0x3483; 603 for 0x3490, 0x3492 and 0x3493; 602 for 0x3491; 601 for 0x34A2; 503
// for 0x34AC; 600 for every other cause.
JobStatus CauseToStatus(CallCause cause);
