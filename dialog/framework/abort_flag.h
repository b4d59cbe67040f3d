// Reading the host's abort flag. The host sets it from another thread at any time, so
// every waiting loop reads it afresh through this atomic load and never keeps a copy.
#pragma once
#include "dialog/framework/dialog_context.h"

// 1 once the call has ended or the dialog is to stop, else 0.
inline int DialogAbortRequested(const DialogContext* ctx) {
  return __atomic_load_n(&ctx->AbortFlag, __ATOMIC_ACQUIRE) != 0;
}
