// The one framework routine that writes into the dialog context on its own account.
#include "dialog/framework/dialog_context.h"

void SetParamWords(DialogContext* ctx, int16_t a, int16_t b, int16_t c, int16_t d) {
  ctx->ParamWords[0] = a;
  ctx->ParamWords[1] = b;
  ctx->ParamWords[2] = c;
  ctx->ParamWords[3] = d;
}
