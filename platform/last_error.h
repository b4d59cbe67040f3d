// The thread's last error code, kept in Windows numbers so that code written for the
// Windows error values (2 file not found, 5 access denied, 80 file exists, 87 invalid
// parameter, ...) reads the same on Linux. POSIX failures are mapped from errno.
#pragma once
#include <stdint.h>

enum : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorOutOfMemory = 14,
  kErrorNotSameDevice = 17,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorPrintCancelled = 63,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorCallNotImplemented = 120,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorModNotFound = 126,
  kErrorProcNotFound = 127,
  kErrorDirNotEmpty = 145,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorFilenameExcedRange = 206,
  kErrorMoreData = 234,
  kErrorWaitTimeout = 258,
  kErrorNoMoreItems = 259,
  kErrorArithmeticOverflow = 534,
  kErrorIoDevice = 1117,
  kErrorTooManyLinks = 1142,
  kErrorTimeout = 1460,
  kErrorServerUnavailable = 1722,
  kErrorInvalidPrinterName = 1801,
  kErrorInvalidFormSize = 1902,
};

// The calling thread's last error (0 after start).
uint32_t PlatformGetLastError();
void PlatformSetLastError(uint32_t code);

// The Windows code that stands for an errno value; unknown values map to
// kErrorInvalidFunction so that a failure is never reported as success.
uint32_t PlatformErrorFromErrno(int err);

// Sets the last error from the current errno and returns the code it set.
uint32_t PlatformSetLastErrorFromErrno();

// An English text for a Windows code, without a trailing line break; null for a
// code that has no text here.
const char* PlatformErrorText(uint32_t code);
