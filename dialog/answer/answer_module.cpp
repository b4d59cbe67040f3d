// The voice mailbox module's exports: identity, call acceptance and the dialog entry.
#include "dialog/framework/module_frame.h"

namespace {

const char kDisplayName[] = "TELMORA Voicemail";
constexpr int32_t kInfoValue = 0x0002421A;

}  // namespace

const char* GetInfo(int32_t* info) {
  if (info) *info = kInfoValue;
  return kDisplayName;
}

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  return 0;
}
