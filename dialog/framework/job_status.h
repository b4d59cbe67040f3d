// Job status codes that a request-driven dialog leaves in JobRequest.status, with their
// German and English texts and the two sets that steer repeated sending, and the call
// cause values the telephony layer leaves in EndCause and ConnectCause.
#pragma once
#include <stdint.h>

// JobStatus: the hundreds digit is the class (1xx under way, 2xx done or accepted,
// 3xx/4xx refused, 5xx server failure, 6xx call, transfer or job failed).
typedef int32_t JobStatus;
enum : int32_t {
  JobStatusContinue = 100,
  JobStatusDialing = 101,
  JobStatusAnswered = 102,
  JobStatusTransmitting = 103,
  JobStatusReceiving = 104,
  JobStatusProceeding = 105,
  JobStatusPreparing = 106,
  JobStatusCalling = 107,
  JobStatusConnecting = 108,
  JobStatusSending = 120,
  JobStatusOk = 200,
  JobStatusUserAbort = 201,
  JobStatusInactive = 202,
  JobStatusQueued = 210,
  JobStatusJobInfo = 211,
  JobStatusCancelRequested = 212,
  JobStatusHandedOn = 220,
  JobStatusNotModified = 304,
  JobStatusBadRequest = 400,
  JobStatusUnauthorized = 401,
  JobStatusForbidden = 403,
  JobStatusNotFound = 404,
  JobStatusMethodNotAllowed = 405,
  JobStatusNotAcceptable = 406,
  JobStatusTimeout = 408,
  JobStatusServerError = 500,
  JobStatusNotImplemented = 501,
  JobStatusServiceUnavailable = 503,
  JobStatusVersionNotSupported = 505,
  JobStatusCallError = 600,
  JobStatusLineUnavailable = 601,
  JobStatusBusy = 602,
  JobStatusNoAnswer = 603,
  JobStatusBadAddress = 604,
  JobStatusNoDialtone = 605,
  JobStatusDisconnected = 606,
  JobStatusNotCompatible = 607,
  JobStatusNotConnected = 608,
  JobStatusServerConnectError = 609,
  JobStatusNoCallbackNumber = 610,
  JobStatusBadInputData = 611,
  JobStatusAbortDuringTransfer = 612,
  JobStatusHandOverFailed = 613,
};

// CallCause: the 16-bit reason of the telephony layer in an int32. 0x33xx are fax
// protocol reasons; 0x34xx carry the network's disconnect cause octet in the low byte.
typedef int32_t CallCause;
enum : int32_t {
  CallCauseNone = 0,
  CallCauseLayer1Error = 0x3301,
  CallCauseFaxRemoteAbort = 0x3314,     // transfer ended early by the remote station
  CallCauseFaxRemoteProcedure = 0x3315, // transfer ended early by a remote procedure error
  CallCauseNet3400 = 0x3400,
  CallCauseNet3410 = 0x3410,
  CallCauseNet3411 = 0x3411,
  CallCauseNet3458 = 0x3458,
  CallCauseNet3480 = 0x3480,
  CallCauseUnallocatedNumber = 0x3481,
  CallCauseNoRoute = 0x3483,
  CallCauseNormalClearing = 0x3490,
  CallCauseUserBusy = 0x3491,
  CallCauseNoUserResponding = 0x3492,
  CallCauseNoAnswer = 0x3493,
  CallCauseOutOfOrder = 0x349B,
  CallCauseInvalidNumberFormat = 0x349C,
  CallCauseNormalUnspecified = 0x349F,
  CallCauseNoCircuit = 0x34A2,
  CallCauseCircuitNotAvailable = 0x34AC,
};

// The constant German text of a code; "Unbekannt" for a code the German table lacks.
const char* StatusTextGerman(JobStatus code);
// The constant English text of a code; "Unknown" for a code the English table lacks.
const char* StatusTextEnglish(JobStatus code);
// 1 for the failures after which a queued fax is tried again (503, 600-603, 606, 609).
int StatusIsRetryable(JobStatus code);
// 1 for the failures that mean no line was free (601, 503): not counted, due at once.
int StatusIsNoLine(JobStatus code);
