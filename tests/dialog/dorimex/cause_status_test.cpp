// The fax-send module's cause table: every cause it names, and causes it does not.
#include "dialog/dorimex/cause_status.h"

#include <gtest/gtest.h>

namespace {

TEST(CauseToStatus, MapsEveryNamedCause) {
  const struct {
    CallCause cause;
    JobStatus status;
  } kTable[] = {
      {0, 606},      {0x3400, 606}, {0x3480, 606}, {0x349F, 606}, {0x3411, 604}, {0x3481, 604},
      {0x349C, 604}, {0x3483, 609}, {0x3490, 603}, {0x3492, 603}, {0x3493, 603}, {0x3491, 602},
      {0x34A2, 601}, {0x34AC, 503},
  };
  for (const auto& row : kTable) EXPECT_EQ(CauseToStatus(row.cause), row.status) << std::hex << row.cause;
}

TEST(CauseToStatus, AnyOtherCauseIsACallError) {
  for (CallCause cause : {0x3301, 0x3314, 0x3410, 0x349B, 0x34FF, 0x3500, -1, 0x13491}) {
    EXPECT_EQ(CauseToStatus(cause), 600) << std::hex << cause;
  }
}

}  // namespace
