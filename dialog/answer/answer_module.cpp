// The voice mailbox module's exports: identity, call acceptance and the dialog entry,
// whose working memory lives on the host thread's stack for the one dialog.
#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/module_frame.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Voicemail", 0x0002421A)

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  AnswerDialog dialog = {};
  dialog.ctx = ctx;
  AnswerRunDialog(&dialog);
  return 0;
}
