// The fax-send module's exports: identity, call acceptance and the dialog entry.
#include "dialog/framework/module_frame.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Faxversand", 0x00304612)

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  return 0;
}
