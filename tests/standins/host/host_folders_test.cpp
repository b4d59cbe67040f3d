// The host's record and fax folders: where they come from (the configuration, a folder
// the profile already names, or the output folder), and that the keys the host writes
// into the profile make the common library's MapVirtualPath agree with the host.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/files.h"
#include "common/profile.h"
#include "platform/clock.h"
#include "standins/host/host.h"

namespace {

int32_t RecordingStart(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, 25, sizeof(DialogContext));
  ctx->RecordStart(ctx, "/RECORD/greeting_12.pcm", 0);
  PlatformSleepMs(20);  // the recording holds what was heard until it stops
  ctx->RecordStop(ctx);
  return 0;
}
const char* RecordingGetInfo(int32_t* info) {
  if (info) *info = 0;
  return "Recorder";
}
int32_t RecordingStartRequest(DialogContext*) { return 0; }

class HostFoldersTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/orva-hostfolders-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    mkdir((dir + "/app").c_str(), 0755);
    setenv("ORVA_COMMON_APPDATA", (dir + "/app").c_str(), 1);
    ProfileResetForTest();
  }
  void TearDown() override {
    ProfileResetForTest();
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string Mapped(const char* webPath) {
    char out[4096];
    return MapVirtualPath(out, sizeof out, webPath) ? out : "<null>";
  }
};

TEST_F(HostFoldersTest, FoldersComeFromConfigProfileOrOutputFolder) {
  mkdir((dir + "/spool-in").c_str(), 0755);
  // The profile names an existing fax.in folder, a fax.out folder that is gone, and a
  // record folder the configuration overrides.
  std::ofstream(dir + "/app/orva.zrp") << "[spool]\nfax.in=" << dir << "/spool-in/\nfax.out=" << dir
                                        << "/gone/\n[tts]\npcm_record=" << dir << "/spool-in/\n";
  HostConfig config;
  config.outputDir = dir + "/out";
  config.recordDir = dir + "/rec";
  std::string error;
  Host* host = HostCreate(config, &error);
  ASSERT_NE(host, nullptr) << error;
  const HostConfig& used = HostGetConfig(host);
  EXPECT_EQ(used.recordDir, dir + "/rec");
  EXPECT_EQ(used.faxInDir, dir + "/spool-in");
  EXPECT_EQ(used.faxOutDir, dir + "/out/fax.out");
  struct stat info;
  EXPECT_EQ(stat(used.faxOutDir.c_str(), &info), 0);
  EXPECT_EQ(stat(used.recordDir.c_str(), &info), 0);
  // The modules' mapping lands in the same folders.
  EXPECT_EQ(Mapped("/record/a.pcm"), dir + "/rec/a.pcm");
  EXPECT_EQ(Mapped("/fax.in/x.pdf"), dir + "/spool-in/x.pdf");
  EXPECT_EQ(Mapped("/FAX.OUT/y.tif"), dir + "/out/fax.out/y.tif");
  HostDestroy(host);
}

TEST_F(HostFoldersTest, KeyStandingEmptyStaysUnconfigured) {
  std::ofstream(dir + "/app/orva.zrp") << "[spool]\nfax.out=\n";
  HostConfig config;
  config.outputDir = dir + "/out";
  std::string error;
  Host* host = HostCreate(config, &error);
  ASSERT_NE(host, nullptr) << error;
  EXPECT_EQ(HostGetConfig(host).faxOutDir, dir + "/out/fax.out");  // the host's own folder
  EXPECT_EQ(Mapped("/fax.out/y.tif"), "<null>");                  // the modules see none
  EXPECT_EQ(Mapped("/fax.in/x.pdf"), dir + "/out/fax.in/x.pdf");
  HostDestroy(host);
}

TEST_F(HostFoldersTest, RecordingLandsWhereTheProfileMapsRecord) {
  HostConfig config;
  config.outputDir = dir + "/out";
  config.moduleDir = dir + "/modules";
  std::string error;
  Host* host = HostCreate(config, &error);
  ASSERT_NE(host, nullptr) << error;
  HostAddLinkedModule(host, "rec.zrd", RecordingGetInfo, RecordingStartRequest, RecordingStart);
  HostCall call;
  call.module = "rec.zrd";
  std::string line;
  ASSERT_EQ(HostScriptAddLine(&call.script, "record tone-ms 10", "", &line), 1) << line;
  HostDialogResult result;
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  struct stat info;
  EXPECT_EQ(stat((dir + "/out/record/greeting_12.pcm").c_str(), &info), 0);
  EXPECT_GE(info.st_size, 160);  // 10 ms of 8 kHz 16-bit sound at least
  HostDestroy(host);
}

}  // namespace
