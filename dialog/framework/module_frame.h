// The three exports every dialog module gives the host, and the first act of each
// dialog. A module defines GetInfo, StartRequest and Start and exports nothing else
// (the build links modules with a version script that keeps only these names).
#pragma once
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

#define ORVA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Returns the module's display name (valid while the module is loaded); stores the
// module's information value in *info when info is not NULL.
ORVA_MODULE_EXPORT const char* GetInfo(int32_t* info);
// 0 the module takes the call, 1 not for this module, 2 call the caller back instead.
ORVA_MODULE_EXPORT int32_t StartRequest(DialogContext* ctx);
// Runs one whole dialog on the calling thread; the host ignores the result.
ORVA_MODULE_EXPORT int32_t Start(DialogContext* ctx);

typedef const char* (*GetInfoFn)(int32_t* info);
typedef int32_t (*StartRequestFn)(DialogContext* ctx);
typedef int32_t (*StartFn)(DialogContext* ctx);

// StartRequest answers.
enum {
  StartRequestTake = 0,
  StartRequestNotMine = 1,
  StartRequestCallBack = 2,
};

// Tells the host the interface version and the record size this module was built with;
// the first call of every Start, before any other use of the record.
inline void DialogDeclareInterface(DialogContext* ctx) {
  ctx->DeclareInterface(ctx, DialogInterfaceVersion, static_cast<int32_t>(sizeof(DialogContext)));
}

// Defines the module's GetInfo: the display name (a string literal) and the information
// value stored through a non-NULL pointer.
#define ORVA_DIALOG_MODULE_INFO(displayName, infoValue) \
  const char* GetInfo(int32_t* info) {                  \
    if (info) *info = (infoValue);                      \
    return displayName;                                 \
  }
