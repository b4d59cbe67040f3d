// The fax queue dispatcher's exports: identity, call acceptance and the dialog entry.
#include "dialog/framework/module_frame.h"

namespace {

const char kDisplayName[] = "TELMORA Faxwarteschlange";
constexpr int32_t kInfoValue = 0x00002810;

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
