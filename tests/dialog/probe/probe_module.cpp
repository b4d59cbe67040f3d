// A tiny dialog module for the isolation test: Start plays the next value of its own
// copy of the job counter, so two loaded copies show whether their state stays apart.
#include <stdio.h>

#include "dialog/framework/module_frame.h"
#include "dialog/framework/veda_util.h"

ORVA_DIALOG_MODULE_INFO("probe", 0)

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  char text[16];
  snprintf(text, sizeof text, "%u", static_cast<unsigned>(JobCounterNext()));
  ctx->Play(ctx, text);
  return 0;
}
