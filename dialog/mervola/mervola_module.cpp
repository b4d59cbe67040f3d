// The call-through module's exports: identity, the callback decision for an incoming
// call, and the dialog (greeting, caller check, presented number, target loop).
#include <string.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/module_frame.h"
#include "dialog/framework/number_permission.h"
#include "dialog/mervola/mervola_dialog.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Mervola", 0x0002061B)

// A caller whose own row has callback on, who may be called back and whose number the
// row's permissions allow is called back; every other call is taken.
int32_t StartRequest(DialogContext* ctx) {
  const char* caller = ctx->CallerNumber;
  if (!caller[0] || strcmp(caller, MervolaDefaultsKey) == 0) return StartRequestTake;
  MervolaRecord row;
  memset(&row, 0, sizeof row);
  if (!MervolaLookup(ctx, &row, caller)) return StartRequestTake;
  if (row.exec_callback == ExecCallbackCallBack && row.allow_callback &&
      NumberAllowed(ctx, caller, &row.allow)) {
    return StartRequestCallBack;
  }
  return StartRequestTake;
}

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  MervolaDialog dialog;
  memset(&dialog, 0, sizeof dialog);
  dialog.ctx = ctx;
  MervolaSettingsLoad(ctx, &dialog.settings);
  if (!MervolaGreet(&dialog)) return 0;
  if (!MervolaCheckCaller(&dialog)) return 0;
  MervolaPresentNumber(&dialog);
  MervolaTargetLoop(&dialog);
  return 0;
}
