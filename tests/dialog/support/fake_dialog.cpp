// The host side of a dialog context for module tests.
#include "tests/dialog/support/fake_dialog.h"

#include <string.h>

namespace {

// The host keeps its own pointer in its first bytes of the record.
FakeDialog* Fake(DialogContext* ctx) {
  FakeDialog* fake;
  memcpy(&fake, ctx->host0, sizeof fake);
  return fake;
}

int32_t FakeDeclareInterface(DialogContext* ctx, int32_t version, int32_t recordSize) {
  Fake(ctx)->declared.emplace_back(version, recordSize);
  return 1;
}

int32_t FakePlay(DialogContext* ctx, const char* item) {
  FakeDialog* fake = Fake(ctx);
  if (fake->declared.empty()) ++fake->callsBeforeDeclare;
  fake->played.emplace_back(item);
  return 1;
}

// The database is not there: every query and statement fails.
DbCursor FakeDbQuery(DialogContext* ctx, const char*) {
  FakeDialog* fake = Fake(ctx);
  if (fake->declared.empty()) ++fake->callsBeforeDeclare;
  return DbCursorFailed;
}

int32_t FakeDbExec(DialogContext* ctx, const char*) {
  FakeDialog* fake = Fake(ctx);
  if (fake->declared.empty()) ++fake->callsBeforeDeclare;
  return 0;
}

}  // namespace

void FakeDialogInit(FakeDialog* fake, const char* lineName) {
  memset(&fake->ctx, 0, sizeof fake->ctx);
  fake->ctx.DeclareInterface = FakeDeclareInterface;
  fake->ctx.Play = FakePlay;
  fake->ctx.DbQuery = FakeDbQuery;
  fake->ctx.DbExec = FakeDbExec;
  memcpy(fake->ctx.host0, &fake, sizeof fake);
  strncpy(fake->ctx.LineName, lineName, sizeof fake->ctx.LineName - 1);
}

LoadedModule ModuleLoad(const std::string& path) {
  LoadedModule module;
  // Kept mapped after dlclose: a module's process-wide caches live as long as the process.
  module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module.handle) {
    module.error = dlerror();
    return module;
  }
  module.getInfo = reinterpret_cast<GetInfoFn>(dlsym(module.handle, "GetInfo"));
  module.startRequest = reinterpret_cast<StartRequestFn>(dlsym(module.handle, "StartRequest"));
  module.start = reinterpret_cast<StartFn>(dlsym(module.handle, "Start"));
  return module;
}
