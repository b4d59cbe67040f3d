// Thread-local last error in Windows numbers, and the errno mapping behind it.
#include "platform/last_error.h"

#include <errno.h>

namespace {
// Keeps one error code per thread and translates errno values into such codes, and codes into
// English texts. Callers set a code directly or derive it from errno straight after a failed
// system call, and read it back on the same thread. Both translations search a constant table from
// the top and differ in what they do without a match: an unknown errno still yields an error code,
// an unknown code yields no text.
thread_local uint32_t tLastError = kErrorSuccess;

struct ErrnoMapping {
  int err;
  uint32_t code;
};

// Several errno values share a code (EACCES, EPERM, EROFS and EISDIR all give 5), so the original
// errno cannot be recovered. The row for 0 keeps "no error" from falling through to the failure
// default. On Linux EWOULDBLOCK equals EAGAIN, so that row covers both names.
constexpr ErrnoMapping kErrnoMap[] = {
    {0, kErrorSuccess},
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EROFS, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},
    {ENOMEM, kErrorNotEnoughMemory},
    {EXDEV, kErrorNotSameDevice},
    {EIO, kErrorIoDevice},
    {ETXTBSY, kErrorSharingViolation},
    {EWOULDBLOCK, kErrorLockViolation},
    {ENOSYS, kErrorCallNotImplemented},
    {EOPNOTSUPP, kErrorNotSupported},
    {EEXIST, kErrorFileExists},
    {EINVAL, kErrorInvalidParameter},
    {EFAULT, kErrorInvalidParameter},
    {EPIPE, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {EFBIG, kErrorDiskFull},
    {ERANGE, kErrorInsufficientBuffer},
    {ENAMETOOLONG, kErrorFilenameExcedRange},
    {ENOTEMPTY, kErrorDirNotEmpty},
    {EBUSY, kErrorBusy},
    {ETIMEDOUT, kErrorTimeout},
    {EOVERFLOW, kErrorArithmeticOverflow},
    {EMLINK, kErrorTooManyLinks},
    {ELOOP, kErrorInvalidName},
};

struct CodeText {
  uint32_t code;
  const char* text;
};

// Every code of the enum in the header has a row here; a code added there without one gets a null
// text. Some rows, such as kErrorPrintCancelled, have no errno that leads to them and can only be
// set directly.
constexpr CodeText kTexts[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorInvalidFunction, "Incorrect function."},
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorOutOfMemory, "Not enough storage is available to complete this operation."},
    {kErrorNotSameDevice, "The system cannot move the file to a different disk drive."},
    {kErrorWriteFault, "The system cannot write to the specified device."},
    {kErrorReadFault, "The system cannot read from the specified device."},
    {kErrorSharingViolation, "The process cannot access the file because it is being used by another process."},
    {kErrorLockViolation, "The process cannot access the file because another process has locked a portion of the file."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorNotSupported, "The request is not supported."},
    {kErrorPrintCancelled, "Your file waiting to be printed was deleted."},
    {kErrorFileExists, "The file exists."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorCallNotImplemented, "This function is not supported on this system."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrorModNotFound, "The specified module could not be found."},
    {kErrorProcNotFound, "The specified procedure could not be found."},
    {kErrorDirNotEmpty, "The directory is not empty."},
    {kErrorBusy, "The requested resource is in use."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrorFilenameExcedRange, "The filename or extension is too long."},
    {kErrorMoreData, "More data is available."},
    {kErrorWaitTimeout, "The wait operation timed out."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorArithmeticOverflow, "Arithmetic result exceeded 32 bits."},
    {kErrorIoDevice, "The request could not be performed because of an I/O device error."},
    {kErrorTooManyLinks, "An attempt was made to create more links on a file than the file system supports."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorServerUnavailable, "The print server is unavailable."},
    {kErrorInvalidPrinterName, "The printer name is invalid."},
    {kErrorInvalidFormSize, "The specified form size is invalid."},
};
}  // namespace

// Reading does not reset the code, and nothing here clears it after a success, so it is meaningful
// only once a call has reported failure.
uint32_t PlatformGetLastError() { return tLastError; }

void PlatformSetLastError(uint32_t code) { tLastError = code; }

uint32_t PlatformErrorFromErrno(int err) {
  for (const ErrnoMapping& m : kErrnoMap) {
    if (m.err == err) return m.code;
  }
  // An errno without a row, such as EINTR, ends here as 1, which is not zero and so still reads as
  // an error.
  return kErrorInvalidFunction;
}

uint32_t PlatformSetLastErrorFromErrno() {
  // errno must still be the one from the failed call: clean-up that may change it, such as close,
  // has to come after this or save it first. With EEXIST in errno, 80 is stored and returned.
  tLastError = PlatformErrorFromErrno(errno);
  return tLastError;
}

const char* PlatformErrorText(uint32_t code) {
  for (const CodeText& t : kTexts) {
    // The text is a string literal that lasts for the whole program, so callers may keep the
    // pointer and must not free it.
    if (t.code == code) return t.text;
  }
  // Callers must test for null before printing or copying the result.
  return nullptr;
}
