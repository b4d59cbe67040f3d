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

// The other slots answer like a host whose database fails and whose line is gone:
// nothing is found, no key comes, nothing is dialled or connected.
int32_t FakeNoted(DialogContext* ctx, int32_t result) {
  FakeDialog* fake = Fake(ctx);
  if (fake->declared.empty()) ++fake->callsBeforeDeclare;
  return result;
}
int32_t FakeEndCall(DialogContext* ctx) {
  __atomic_store_n(&ctx->AbortFlag, 1, __ATOMIC_RELEASE);
  return FakeNoted(ctx, 1);
}
void FakeFillFailingSlots(DialogContext* ctx) {
  ctx->HangUp = FakeEndCall;
  ctx->RejectCall = FakeEndCall;
  ctx->DbQuery = [](DialogContext* c, const char*) -> DbCursor { return FakeNoted(c, DbCursorFailed); };
  ctx->DbExec = [](DialogContext* c, const char*) { return FakeNoted(c, 0); };
  ctx->DbClose = [](DbCursor) { return 0; };
  ctx->DbGetText = [](DbCursor, const char*) -> const char* { return nullptr; };
  ctx->DbGetString = ctx->DbGetText;
  ctx->DbGetInt = [](DbCursor, const char*) { return 0; };
  ctx->DbGetTime = [](DbCursor, const char*) { return 0u; };
  ctx->DbFetch = [](DbCursor) { return 0; };
  ctx->SetVolume = [](DialogContext* c, int32_t) { return FakeNoted(c, 1); };
  ctx->WaitPlayed = [](DialogContext* c) { return FakeNoted(c, 1); };
  ctx->ClearKeys = ctx->WaitPlayed;
  ctx->RecordStart = [](DialogContext* c, const char*, int32_t) { return FakeNoted(c, 0); };
  ctx->RecordStop = [](DialogContext* c) { return FakeNoted(c, 0); };
  ctx->GetKey = [](DialogContext* c, int32_t) { return FakeEndCall(c) - 1; };
  ctx->Dial = [](DialogContext* c, int32_t, const char*, int32_t) { return FakeNoted(c, 0); };
  ctx->Connect = [](DialogContext* c, const char*, int32_t, int32_t) { return FakeNoted(c, 0); };
}

}  // namespace

void FakeDialogInit(FakeDialog* fake, const char* lineName) {
  memset(&fake->ctx, 0, sizeof fake->ctx);
  fake->ctx.DeclareInterface = FakeDeclareInterface;
  fake->ctx.Play = FakePlay;
  FakeFillFailingSlots(&fake->ctx);
  fake->ctx.Incoming = 1;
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
