// Two modules loaded into one process keep their own process-wide state: each probe
// module counts with its own copy of the job counter, apart from the test's own copy.
#include <gtest/gtest.h>

#include <string>

#include "dialog/framework/veda_util.h"
#include "tests/dialog/support/fake_dialog.h"

namespace {

std::string RunStart(const LoadedModule& module) {
  FakeDialog fake;
  FakeDialogInit(&fake, "probe");
  module.start(&fake.ctx);
  return fake.played.size() == 1 ? fake.played[0] : "<" + std::to_string(fake.played.size()) + " items>";
}

TEST(ModuleIsolation, TwoModulesKeepSeparateState) {
  LoadedModule a = ModuleLoad(std::string(ORVA_PROBE_DIR) + "/probe_a.zrd");
  LoadedModule b = ModuleLoad(std::string(ORVA_PROBE_DIR) + "/probe_b.zrd");
  ASSERT_NE(a.handle, nullptr) << a.error;
  ASSERT_NE(b.handle, nullptr) << b.error;
  ASSERT_NE(a.handle, b.handle);

  EXPECT_EQ(JobCounterNext(), 0x10000u);  // the test program's own copy
  EXPECT_EQ(RunStart(a), "65536");
  EXPECT_EQ(RunStart(a), "65537");
  EXPECT_EQ(RunStart(a), "65538");
  EXPECT_EQ(RunStart(b), "65536");
  EXPECT_EQ(RunStart(a), "65539");
  EXPECT_EQ(RunStart(b), "65537");
  EXPECT_EQ(JobCounterNext(), 0x10001u);

  // Nothing of the framework leaks into the global namespace of the process.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "GetInfo"), nullptr);
  dlclose(a.handle);
  dlclose(b.handle);
}

}  // namespace
