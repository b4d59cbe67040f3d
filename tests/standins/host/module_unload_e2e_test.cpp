// Each real module loaded and unloaded again and again, a call run on every load: what
// the module's copy of the libraries keeps for its life (log state, lock table and the
// like) goes away with it. Under AddressSanitizer a leak check after the cycles finds
// any of it left; elsewhere the cycles show that loading and unloading keeps working.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "standins/host/host.h"
#include "tests/dialog/module_support/module_test_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kCycles = 200;
const char* const kModules[] = {"answer.zrd", "dorimex.zrd", "lupesta.zrd", "mervola.zrd", "quindar.zrd", "sodramel.zrd"};

// The shared libraries the modules use stay loaded, as they do in a server that runs
// modules all day: each cycle then maps and unmaps the module alone.
void HoldModuleLibraries() {
  for (const char* library : {"libcurl.so.4", "libcups.so.2", "libuuid.so.1"}) {
    ASSERT_NE(dlopen(library, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
  }
}

TEST(ModuleUnload, LoadsAndUnloadsLeaveNothingBehind) {
  HoldModuleLibraries();
  ModuleTestHost t;
  ModuleTestOpen(&t, "[main]\n", false, ORVA_MODULE_DIR);
  HostSetUnloadModules(t.host, true);
  for (const char* module : kModules) {
    SCOPED_TRACE(module);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      HostCall call;
      call.module = module;
      call.calledNumber = "200";
      call.callerNumber = "030123456";
      HostDialogResult result;
      ASSERT_EQ(HostRunDialog(t.host, call, &result), 1) << "cycle " << cycle;
    }
  }
  ModuleTestClose(&t);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the unloaded modules left memory behind (see the report above)";
#endif
}

}  // namespace
