// The call-through dialog's settings, read afresh from table config at every start.
#include "dialog/framework/config_tables.h"
#include "dialog/framework/number_permission.h"
#include "dialog/mervola/mervola_dialog.h"

// Start calls this before MervolaGreet, so the volume is set before the first prompt and the later
// steps find their settings filled in.
void MervolaSettingsLoad(DialogContext* ctx, MervolaSettings* settings) {
  ctx->SetVolume(ctx, ConfigGetIntOr(ctx, MervolaVolumeLabel, MervolaDefaultVolume));
  settings->connectTimeout = ConfigGetIntOr(ctx, MervolaConnectTimeoutLabel, MervolaDefaultConnectTimeout);
  NumberPrefixesReload(ctx);
  // The field's 16 bytes match AskPin's entry buffer and the length MervolaPinEqual compares.
  ConfigGetString(ctx, settings->pin, sizeof settings->pin, MervolaPinLabel);
  settings->autoEntry = ConfigGetBool(ctx, MervolaAutoEntryLabel);
  settings->copyTarget = ConfigGetBool(ctx, MervolaCopyTargetLabel);
}
