// The fax queue dispatcher's exports: identity, call acceptance and the dialog entry.
#include "dialog/framework/module_frame.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Faxwarteschlange", 0x00002810)

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  return 0;
}
