// The call-through dialog's settings, read afresh from table config at every start.
#include "dialog/framework/config_tables.h"
#include "dialog/framework/number_permission.h"
#include "dialog/mervola/mervola_dialog.h"

void MervolaSettingsLoad(DialogContext* ctx, MervolaSettings* settings) {
  int32_t volume = ConfigGetInt(ctx, MervolaVolumeLabel);
  ctx->SetVolume(ctx, volume == ConfigMissingInt ? MervolaDefaultVolume : volume);
  int32_t timeout = ConfigGetInt(ctx, MervolaConnectTimeoutLabel);
  settings->connectTimeout = timeout == ConfigMissingInt ? MervolaDefaultConnectTimeout : timeout;
  NumberPrefixesReload(ctx);
  ConfigGetString(ctx, settings->pin, sizeof settings->pin, MervolaPinLabel);
  settings->autoEntry = ConfigGetBool(ctx, MervolaAutoEntryLabel);
  settings->copyTarget = ConfigGetBool(ctx, MervolaCopyTargetLabel);
}
