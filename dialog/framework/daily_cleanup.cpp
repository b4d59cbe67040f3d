// The daily clean-up: due-day check on config row nextCleanup, then one pass per row
// class over logfile and dorimex. Row times come from the sort key (the complement of
// the time as hex); every record goes into the statements as a quoted literal.
#include "dialog/framework/daily_cleanup.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/log.h"
#include "common/profile.h"
#include "common/times.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/record_fields.h"
#include "dialog/framework/sql_literal.h"

namespace {

// Widths of the columns as the clean-up reads them, terminator included.
constexpr size_t kSortIdSize = 16;
constexpr size_t kRecordSize = 128;

const char* const kFaxExtensions[] = {".pdf", ".tif", ".sff", ".png", nullptr};
// A sent fax also leaves its send report beside its files.
const char* const kSentFaxExtensions[] = {".pdf", ".tif", ".sff", ".png", ".report.pdf", nullptr};
const char* const kSoundExtensions[] = {".wav", ".pcm", ".mp3", nullptr};

struct Folder {
  const char* section;
  const char* key;
};
constexpr Folder kFaxInFolder = {"spool", "fax.in"};
constexpr Folder kRecordFolder = {"tts", "pcm_record"};
constexpr Folder kFaxOutFolder = {"spool", "fax.out"};

// One class of rows aged out by a setting.
struct AgedClass {
  const char* daysLabel;
  const char* select;
  const char* markPrefix;  // the UPDATE up to the record's literal
  Folder folder;
  const char* const* extensions;
};
const AgedClass kAgedClasses[] = {
    {"delInFaxDays", "SELECT * FROM [logfile] WHERE logfile.rec_ext = 'pdf'",
     "UPDATE [logfile] SET [rec_ext] = 'del' WHERE logfile.record = ", kFaxInFolder, kFaxExtensions},
    {"delInMsgDays", "SELECT * FROM [logfile] WHERE logfile.rec_ext = 'wav' OR logfile.rec_ext = 'mp3'",
     "UPDATE [logfile] SET [rec_ext] = 'del' WHERE logfile.record = ", kRecordFolder, kSoundExtensions},
    {"delOutFaxDays", "SELECT * FROM [dorimex] WHERE dorimex.record <> 'del'",
     "UPDATE [dorimex] SET [record] = 'del' WHERE dorimex.record = ", kFaxOutFolder, kSentFaxExtensions},
};
constexpr const char* kMarkedSelect = "SELECT * FROM [logfile] WHERE logfile.rec_ext = 'todel'";
constexpr const char* kMarkedUpdate = "UPDATE [logfile] SET [rec_ext] = 'del' WHERE logfile.record = ";

struct Counters {
  int entries = 0;
  int deletions = 0;
};

std::string FolderPath(const Folder& folder) {
  char path[PATH_MAX];
  ProfileGetPath(folder.section, folder.key, path, sizeof path);
  return path;
}

// The row's time from its sort key; the largest value (never old) for an empty or
// too long key.
uint32_t RowTime(DbCursorScope* rows) {
  char sortid[kSortIdSize] = "";
  CopyDbField(sortid, sizeof sortid, rows->Text("sortid"));
  return ~static_cast<uint32_t>(strtoul(sortid, nullptr, 16));
}

// The row's record into out; 0 (logged) when it is too long for the field.
int RowRecord(DbCursorScope* rows, char* out) {
  const char* text = rows->Text("record");
  *out = 0;
  if (text && strlen(text) >= kRecordSize) {
    CopyDbField(out, kRecordSize, text);  // logs the length error and copies nothing
    return 0;
  }
  CopyDbField(out, kRecordSize, text);
  return 1;
}

// Deletes folder + record + extension for each extension. A record that is not a plain
// file name (it holds a path separator) deletes nothing: it could reach outside the
// folder. Nor does an empty one, which would name the folder's hidden ".pdf" and such.
void DeleteSpoolFiles(const std::string& folder, const char* record, const char* const* extensions,
                      Counters* counters) {
  if (!*record || strchr(record, '/') || strchr(record, '\\')) return;
  for (const char* const* ext = extensions; *ext; ++ext) {
    std::string path = folder + record + *ext;
    if (remove(path.c_str()) == 0) ++counters->deletions;
  }
}

// Marks every row of the record and counts the entry.
void MarkRecord(DialogContext* ctx, const char* updatePrefix, const char* record, Counters* counters) {
  ctx->DbExec(ctx, (std::string(updatePrefix) + SqlText(record)).c_str());
  ++counters->entries;
}

void CleanAgedClass(DialogContext* ctx, const AgedClass& cls, int32_t days, Counters* counters) {
  // A limit before 1970 ("keep for 100 years") has no row older than it; taken as a
  // 32-bit time it would wrap and make every row old.
  const int64_t since = static_cast<int64_t>(TimeNow()) - static_cast<int64_t>(days) * kCleanupSecondsPerDay;
  if (since <= 0) return;
  uint32_t limit = static_cast<uint32_t>(since);
  std::string folder = FolderPath(cls.folder);
  DbCursorScope rows(ctx, cls.select);
  while (rows.Fetch()) {
    if (RowTime(&rows) >= limit) continue;  // too young
    char record[kRecordSize];
    if (!RowRecord(&rows, record)) continue;
    MarkRecord(ctx, cls.markPrefix, record, counters);
    DeleteSpoolFiles(folder, record, cls.extensions, counters);
  }
}

void CleanMarkedRows(DialogContext* ctx, Counters* counters) {
  std::string faxFolder = FolderPath(kFaxInFolder);
  std::string soundFolder = FolderPath(kRecordFolder);
  DbCursorScope rows(ctx, kMarkedSelect);
  while (rows.Fetch()) {
    char record[kRecordSize];
    if (!RowRecord(&rows, record)) continue;
    MarkRecord(ctx, kMarkedUpdate, record, counters);
    DeleteSpoolFiles(faxFolder, record, kFaxExtensions, counters);
    DeleteSpoolFiles(soundFolder, record, kSoundExtensions, counters);
  }
}

}  // namespace

void DailyCleanup(DialogContext* ctx) {
  uint32_t today = static_cast<uint32_t>(TimeNow()) / kCleanupSecondsPerDay;
  uint32_t due = static_cast<uint32_t>(ConfigGetInt(ctx, "nextCleanup"));
  if (due > today) return;
  ctx->DbExec(ctx, ("UPDATE [config] SET [value] = " + SqlText(std::to_string(today + 1).c_str()) +
                    " WHERE config.label = 'nextCleanup'")
                       .c_str());

  int32_t days[sizeof kAgedClasses / sizeof kAgedClasses[0]];
  for (size_t i = 0; i < sizeof kAgedClasses / sizeof kAgedClasses[0]; ++i) {
    days[i] = ConfigGetInt(ctx, kAgedClasses[i].daysLabel);
  }
  Counters counters;
  for (size_t i = 0; i < sizeof kAgedClasses / sizeof kAgedClasses[0]; ++i) {
    if (days[i] > 0) CleanAgedClass(ctx, kAgedClasses[i], days[i], &counters);
  }
  CleanMarkedRows(ctx, &counters);
  LogPrintf("database cleanup: %d entries updated, %d files deleted", counters.entries, counters.deletions);
}
