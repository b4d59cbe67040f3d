// The six modules as the host sees them: loaded by file name, their display names and
// information values, their answers to StartRequest, and DeclareInterface first.
#include <gtest/gtest.h>

#include <string>

#include "tests/dialog/support/fake_dialog.h"

namespace {

// What one module must report. startRequestDeclares marks a module that already declares its
// interface in StartRequest and not only in Start.
struct ModuleCase {
  const char* file;
  const char* name;
  int32_t info;
  int32_t startRequest;
  bool startRequestDeclares;
};

const ModuleCase kModules[] = {
    {"dorimex.zrd", "TELMORA Faxversand", 0x00304612, StartRequestTake, false},
    {"answer.zrd", "TELMORA Voicemail", 0x0002421A, StartRequestTake, false},
    {"mervola.zrd", "TELMORA Mervola", 0x0002061B, StartRequestTake, false},
    {"quindar.zrd", "TELMORA Quindar", 0x0010061B, StartRequestTake, false},
    {"lupesta.zrd", "TELMORA Faxempfang", 0x00084252, StartRequestNotMine, true},
    {"sodramel.zrd", "TELMORA Faxwarteschlange", 0x00002810, StartRequestTake, false},
};

// Each test loads the built module file anew and checks all three entry points before it calls
// one, so a missing export fails in SetUp and not as a call through a null pointer.
class Modules : public ::testing::TestWithParam<ModuleCase> {
 protected:
  void SetUp() override {
    module_ = ModuleLoad(std::string(ORVA_MODULE_DIR) + "/" + GetParam().file);
    ASSERT_NE(module_.handle, nullptr) << module_.error;
    ASSERT_NE(module_.getInfo, nullptr);
    ASSERT_NE(module_.startRequest, nullptr);
    ASSERT_NE(module_.start, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no handle. The text from getInfo
    // lies in the module and must not be used after this.
    if (module_.handle) dlclose(module_.handle);
  }
  LoadedModule module_;
};

TEST_P(Modules, GetInfoWithAndWithoutAPointer) {
  EXPECT_STREQ(module_.getInfo(nullptr), GetParam().name);
  int32_t info = -1;
  EXPECT_STREQ(module_.getInfo(&info), GetParam().name);
  EXPECT_EQ(info, GetParam().info);
  // Compares the addresses, not the characters.
  EXPECT_EQ(module_.getInfo(nullptr), module_.getInfo(&info));  // one constant text
}

TEST_P(Modules, StartRequestAnswer) {
  FakeDialog fake;
  FakeDialogInit(&fake, "line1");
  EXPECT_EQ(module_.startRequest(&fake.ctx), GetParam().startRequest);
  // The fake records each declaration, so this counts them: one for lupesta.zrd, none for the
  // others.
  EXPECT_EQ(fake.declared.size(), GetParam().startRequestDeclares ? 1u : 0u);
}

TEST_P(Modules, StartDeclaresTheInterfaceFirst) {
  FakeDialog fake;
  FakeDialogInit(&fake, "line1");
  module_.start(&fake.ctx);
  ASSERT_GE(fake.declared.size(), 1u);
  EXPECT_EQ(fake.declared[0].first, DialogInterfaceVersion);
  EXPECT_EQ(fake.declared[0].second, static_cast<int32_t>(sizeof(DialogContext)));
  // The fake counts the slot calls made before the declaration; even one would mean the module
  // used the context too early.
  EXPECT_EQ(fake.callsBeforeDeclare, 0);
}

INSTANTIATE_TEST_SUITE_P(AllSix, Modules, ::testing::ValuesIn(kModules),
                         [](const auto& info) {
                           // Googletest accepts only letters, digits and underscores in these
                           // names, so the part from the dot on is cut: "dorimex.zrd" becomes
                           // "dorimex".
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
