// A process whose attribute map cannot be loaded: the first directory operation fails,
// the load is not retried, and later operations work with an empty map.
#include <gtest/gtest.h>
#include <string.h>

#include "dialog/framework/active_directory.h"
#include "tests/dialog/framework/support/test_host.h"

namespace {

TEST(ActiveDirectoryUnloaded, FailedLoadLeavesAnEmptyMapForTheProcess) {
  TestHost host;
  TestHostOpen(&host, "INSERT INTO ad_attributes VALUES ('lastname1', 'sn');");
  const char* sid = "S-1-5-21-1";
  host.directory[sid] = {{"objectSid", sid}, {"sn", "Adler"}, {"telephoneNumber", "777"}};
  HostDbInjectFault(host.db, "*ad_attributes*", 0, 1);

  ContactRecord c;
  memset(&c, 0, sizeof c);
  EXPECT_EQ(DirectoryContact(&host.ctx, &c, sid), 0);  // this call's load failed
  EXPECT_EQ(host.queries, 1);

  EXPECT_EQ(AdAttributeMapLoad(&host.ctx), 1);  // attempted before: not retried
  EXPECT_EQ(host.queries, 1);
  ASSERT_EQ(DirectoryContact(&host.ctx, &c, sid), 1);
  EXPECT_STREQ(c.userid, sid);
  EXPECT_STREQ(c.contactid, sid);
  EXPECT_STREQ(c.lastname1, "");
  EXPECT_EQ(c.visible, 1);
  EXPECT_EQ(c.used, 1);
  EXPECT_STREQ(AdAttributeName("lastname1"), "");

  ContactRecord list[2];
  EXPECT_EQ(DirectoryContactSearch(&host.ctx, list, 2, "phone_int", "777"), 0);
  EXPECT_EQ(host.adSearchCalls, 0);
  TestHostClose(&host);
}

}  // namespace
