// The errno mapping keeps the Windows numbers that callers compare against.
#include <errno.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/last_error.h"

// Pins the errno to Windows number mapping, the text of a code, and a last error that each thread
// keeps for itself.
TEST(LastError, MapsErrnoToWindowsCodes) {
  struct Row {
    int err;
    uint32_t code;
  } rows[] = {{0, 0},       {ENOENT, 2},  {ENOTDIR, 3},  {EACCES, 5},   {EPERM, 5},      {EBADF, 6},
              {ENOMEM, 8},  {EEXIST, 80}, {EINVAL, 87},  {ENOSPC, 112}, {ENAMETOOLONG, 206},
              {ETIMEDOUT, 1460}};
  for (const Row& r : rows) EXPECT_EQ(PlatformErrorFromErrno(r.err), r.code) << "errno " << r.err;
}

// Callers read 0 as success, so an unmapped errno must still give some other number.
TEST(LastError, UnknownErrnoIsNeverSuccess) { EXPECT_NE(PlatformErrorFromErrno(99999), 0u); }

TEST(LastError, IsPerThread) {
  PlatformSetLastError(5);
  // Starts at a value other than 0, so the 0 expected below must come from the new thread's own
  // read.
  uint32_t seen = 1234;
  std::thread([&] { seen = PlatformGetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(PlatformGetLastError(), 5u);
}

TEST(LastError, FromErrnoSetsAndReturns) {
  // Set directly before the call, since a library call in between could overwrite errno.
  errno = EEXIST;
  EXPECT_EQ(PlatformSetLastErrorFromErrno(), 80u);
  EXPECT_EQ(PlatformGetLastError(), 80u);
  EXPECT_STREQ(PlatformErrorText(80), "The file exists.");
  EXPECT_EQ(PlatformErrorText(424242), nullptr);
}
