// The daily clean-up of the spool folders: once a day, called at the end of dialogs
// that stored something, it deletes the files of old call-log and send-journal rows
// and of rows marked for deletion, and marks those rows 'del'.
#pragma once
#include "dialog/framework/dialog_context.h"

// Seconds of one day; day numbers are whole UTC days since 1970.
constexpr int64_t kCleanupSecondsPerDay = 86400;

// Does nothing (one config query) unless the day number in config row nextCleanup is
// today or earlier; a missing or empty row never runs. When due it first moves
// nextCleanup to tomorrow, then cleans, in this order: received faxes older than
// delInFaxDays, voice messages older than delInMsgDays, send-journal files older than
// delOutFaxDays (each only with a setting above 0), and every call-log row marked
// 'todel'. For each such row every row with the same record is marked 'del' and the
// record's spool files (profile folders fax.in, pcm_record, fax.out) are deleted. A
// record holding a path separator deletes no file. Logs "database cleanup: %d entries
// updated, %d files deleted".
void DailyCleanup(DialogContext* ctx);
