// Making binary-log records: the local-clock time stamp and the two record kinds.
#include <string.h>
#include <time.h>

#include "common/binlog.h"
#include "platform/clock.h"
#include "platform/local_time.h"

uint64_t BinLogLocalMs() {
  int64_t wallMs = PlatformWallMs();
  // The zone offset of the very instant read, so a change of daylight saving time
  // shows as the jump of an hour between two records.
  time_t seconds = static_cast<time_t>(wallMs >= 0 ? wallMs / 1000 : -((-wallMs + 999) / 1000));
  struct tm fields;
  int64_t offsetMs = PlatformLocalTime(seconds, &fields) ? static_cast<int64_t>(fields.tm_gmtoff) * 1000 : 0;
  return static_cast<uint64_t>(wallMs + offsetMs) & 0xFFFFFFFFFFFFull;
}

void BinLogInt(int32_t value) {
  BinLogIntRecord record;
  memset(&record, 0, sizeof record);
  record.header.length = kBinLogIntSize;
  record.value = value;
  BinLogWrite(&record.header);
}

void BinLogMakeEvent(BinLogEventRecord* record, int32_t first, int32_t second, int32_t third,
                     const char* const* texts) {
  memset(record, 0, sizeof *record);
  record->header.length = kBinLogEventSize;
  record->first = first;
  record->second = second;
  record->third = third;
  size_t used = 0;
  for (size_t i = 0; i < kBinLogEventTexts; ++i) {
    const char* text = texts && texts[i] ? texts[i] : "";
    // Room for this text's characters: the area minus what is used, minus this
    // text's terminator and one terminator for each text still to come.
    size_t room = kBinLogTextAreaSize - used - (kBinLogEventTexts - i);
    size_t length = strnlen(text, room);
    memcpy(record->text + used, text, length);
    used += length + 1;  // the area was zeroed: the terminator is in place
  }
  record->used = static_cast<uint16_t>(used);
}

void BinLogEvent(int32_t first, int32_t second, int32_t third, const char* const* texts) {
  BinLogEventRecord record;
  BinLogMakeEvent(&record, first, second, third, texts);
  BinLogWrite(&record.header);
}
