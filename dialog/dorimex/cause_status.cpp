// The fax-send module's cause table: which JobStatus a failed transfer reports.
#include "dialog/dorimex/cause_status.h"

JobStatus CauseToStatus(CallCause cause) {
  switch (cause) {
    // A transfer that ended with no cause set is reported as disconnected, not as the general call
    // error.
    case CallCauseNone:
    case CallCauseNet3400:
    case CallCauseNet3480:
    case CallCauseNormalUnspecified:
      return JobStatusDisconnected;
    case CallCauseNet3411:
    case CallCauseUnallocatedNumber:
    case CallCauseInvalidNumberFormat:
      return JobStatusBadAddress;
    case CallCauseNoRoute:
      return JobStatusServerConnectError;
    case CallCauseNormalClearing:
    case CallCauseNoUserResponding:
    case CallCauseNoAnswer:
      return JobStatusNoAnswer;
    case CallCauseUserBusy:
      return JobStatusBusy;
    case CallCauseNoCircuit:
      return JobStatusLineUnavailable;
    case CallCauseCircuitNotAvailable:
      return JobStatusServiceUnavailable;
    // Catches each cause without a case of its own, so a value newly added to CallCause reports
    // JobStatusCallError until it is given one here.
    default:
      return JobStatusCallError;
  }
}
