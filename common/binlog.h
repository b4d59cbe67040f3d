// The binary log: fixed binary records with a millisecond time stamp, appended by a
// background writer thread to "<program name>.binlog" in the common log folder. Two
// record makers (one integer; an event of three integers and five texts).
//
// File format: records follow each other with no file header and no padding, all
// numbers little-endian. Every record starts with a BinLogRecord header: a 48-bit
// count of milliseconds since 1970-01-01 00:00 of the LOCAL clock (local wall time
// read as if it were UTC), then the record's total length, header included.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <bit>

static_assert(std::endian::native == std::endian::little, "binary log records are written as they lie in memory");

enum : size_t {
  kBinLogHeaderSize = 8,
  kBinLogIntSize = 12,
  kBinLogEventSize = 534,
  kBinLogTextAreaSize = 512,  // the five texts of an event, each with its terminator
  kBinLogEventTexts = 5,
};

#pragma pack(push, 1)
struct BinLogRecord {
  uint8_t time[6];  // local-clock milliseconds, low byte first
  uint16_t length;  // total length in bytes, header included
};

struct BinLogIntRecord {
  BinLogRecord header;  // length 12
  int32_t value;
};

struct BinLogEventRecord {
  BinLogRecord header;  // length 534
  int32_t first;
  int32_t second;
  int32_t third;
  uint16_t used;                   // bytes of text in use
  char text[kBinLogTextAreaSize];  // the texts one after another, zero behind them
};
#pragma pack(pop)

static_assert(sizeof(BinLogRecord) == kBinLogHeaderSize);
static_assert(sizeof(BinLogIntRecord) == kBinLogIntSize);
static_assert(sizeof(BinLogEventRecord) == kBinLogEventSize);

// The time stamp of a record written now: milliseconds since 1970 of the local clock
// (the platform clock plus the zone's offset at that instant), low 48 bits.
uint64_t BinLogLocalMs();

// Stamps the record's time (bytes 0-5, in place) and queues a copy of its length
// bytes for the writer thread. The first call of the process also fixes the file path
// and starts the writer thread (once, however many threads write at the same moment).
// A null record, or one whose length is shorter than its header, is refused: nothing
// is stamped or queued. When the heap is exhausted the record is dropped.
void BinLogWrite(BinLogRecord* record);

// Writes an integer record of value.
void BinLogInt(int32_t value);

// Fills an event record: length 534, the three integers, and the five texts packed one
// after another into the text area, each followed by its terminator (a null or empty
// text is one zero byte), with used counting the bytes taken. Texts that do not all
// fit are cut so that every one of the five keeps its terminator inside the area; the
// bytes behind the used ones are zero. texts may be null (five empty texts).
void BinLogMakeEvent(BinLogEventRecord* record, int32_t first, int32_t second, int32_t third,
                     const char* const* texts);
// Makes an event record as BinLogMakeEvent does and writes it.
void BinLogEvent(int32_t first, int32_t second, int32_t third, const char* const* texts);

// Writes every queued record to the file now, in order. When the file cannot be
// opened the records stay queued; when a write fails the records of that write-out are
// lost. Nothing is reported.
void BinLogFlush();

// The binary-log folder with a trailing '/': "log/" in the common application-data
// folder, else "log/" in the user's state folder, else none (""); created when missing. Copied
// with StrLCopy into out when out is not null and size is not 0. Returns the folder's
// length.
size_t BinLogFolder(char* out, size_t size);

// The binary-log folder followed by name or, when name is null, by the program's file
// name with its extension replaced by ".binlog"; copied with StrLCopy into out (when
// out is not null and size is not 0). Returns the length of the whole path.
size_t BinLogFilePath(char* out, size_t size, const char* name);

// The writer thread's body (named "orva-binlog", idle priority): every 100 ms,
// writes out what is queued. Returns only when the copy of the library is unloaded
// or the process ends; the copy's teardown then joins it and writes out the rest.
uint32_t BinLogWriterThread(void* unused);
