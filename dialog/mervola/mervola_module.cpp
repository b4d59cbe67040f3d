// The call-through module's exports: identity, call acceptance and the dialog entry.
#include "dialog/framework/module_frame.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Mervola", 0x0002061B)

// Takes every call; a registered caller with callback switched on is to be called back
// (StartRequestCallBack) once the call-through table can be read.
int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  return 0;
}
