// The host's database on SQLite: statements of the dialogs' SQL dialect ([name]
// quoting is native, NOW() is registered), cursors whose rows are fixed when the query
// runs, in a handle table that remembers closed handles so that leaks and double closes
// show, a journal and injected faults.
#include "standins/host/host_db.h"

#include <ctype.h>
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <map>
#include <mutex>
#include <set>

#include "common/times.h"
#include "platform/local_time.h"
#include "standins/host/host_script.h"

namespace {

// One column value of a result row as SQLite gave it when the query ran.
struct CursorValue {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  std::string text;
};

// One cursor handed out by HostDbQuery. Its result set is read whole when the query
// runs, so rows that the dialog inserts or changes while the cursor is open neither
// appear in it nor move it. After close, open is false and the entry stays, so that a
// second close or a late fetch is recognised.
struct Cursor {
  bool open = false;
  int owner = -1;
  std::vector<std::string> columns;
  std::vector<std::vector<CursorValue>> rows;
  size_t next = 0;         // the row the next fetch makes current
  bool rowCurrent = false;  // rows[next - 1] is current
};

// The row lookups of one owner: the tables where one found a row, and those that found none.
struct OwnerLookups {
  std::set<std::string> tablesWithRows;
  std::vector<HostDbMiss> misses;
  std::set<std::string> missKeys;  // table and condition of each miss, to keep it once
};

struct FaultRule {
  std::string pattern;
  int skip = 0;
  int times = 0;  // -1: every later match
};

}  // namespace

struct HostDb {
  sqlite3* sql = nullptr;
  bool sharedClock = false;  // NOW() is the machine's real time in UTC (HostDbUseSharedClock)
  std::recursive_mutex mutex;
  std::map<int32_t, Cursor> cursors;
  int32_t nextCursor = 1;
  std::vector<FaultRule> faults;
  std::vector<std::string> journal;
  std::map<int, std::vector<std::string>> findings;
  std::map<int, OwnerLookups> lookups;
};

namespace {

const char* const kTables[] = {"config",  "config_local", "account",    "answer",
                               "mervola", "logfile",      "prompts",    "soundslike",
                               "contact", "ad_attributes", "dorimex",   "sodramel"};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  return *a == *b;
}

// Reads exactly `count` digits at text[*pos]; -1 when they are not there.
int ReadDigits(const char* text, size_t length, size_t* pos, size_t minCount, size_t maxCount) {
  int value = 0;
  size_t n = 0;
  while (*pos < length && n < maxCount && text[*pos] >= '0' && text[*pos] <= '9') {
    value = value * 10 + (text[*pos] - '0');
    ++*pos;
    ++n;
  }
  return n >= minCount ? value : -1;
}

bool Expect(const char* text, size_t length, size_t* pos, char c) {
  if (*pos < length && text[*pos] == c) {
    ++*pos;
    return true;
  }
  return false;
}

// The collation of date-time columns: texts with a date come first, in time order;
// other texts follow in byte order. A total order, as SQLite requires.
int CompareDateTime(void*, int n1, const void* p1, int n2, const void* p2) {
  const char* a = static_cast<const char*>(p1);
  const char* b = static_cast<const char*>(p2);
  int64_t ka = HostDateTimeKey(a, static_cast<size_t>(n1));
  int64_t kb = HostDateTimeKey(b, static_cast<size_t>(n2));
  if ((ka < 0) != (kb < 0)) return ka < 0 ? 1 : -1;
  if (ka != kb) return ka < kb ? -1 : 1;
  int c = memcmp(a, b, static_cast<size_t>(n1 < n2 ? n1 : n2));
  if (c != 0) return c;
  return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// How long a statement waits for another process's lock on a shared database file.
constexpr int kBusyWaitMs = 10000;

// "dd.mm.yyyy hh:mm:ss" of the fields of seconds read as UTC.
void FormatUtcFields(int64_t seconds, char* text, size_t size) {
  time_t t = static_cast<time_t>(seconds);
  struct tm fields = {};
  PlatformUtcTime(t, &fields);
  PlatformFormatTime(text, size, "%d.%m.%Y %H:%M:%S", &fields);
}

// The calendar fields of a time key (yyyymmddhhmmss), daylight saving left to mktime.
struct tm KeyFields(int64_t key) {
  struct tm fields = {};
  fields.tm_sec = static_cast<int>(key % 100);
  fields.tm_min = static_cast<int>(key / 100 % 100);
  fields.tm_hour = static_cast<int>(key / 10000 % 100);
  fields.tm_mday = static_cast<int>(key / 1000000 % 100);
  fields.tm_mon = static_cast<int>(key / 100000000 % 100) - 1;
  fields.tm_year = static_cast<int>(key / 10000000000) - 1900;
  fields.tm_isdst = -1;
  return fields;
}

// Seconds of a time key with its fields read as UTC.
int64_t KeyAsUtcSeconds(int64_t key) {
  struct tm fields = KeyFields(key);
  return static_cast<int64_t>(PlatformMakeUtcTime(&fields));
}

// NOW(): the local time as the dialogs write date-times; on a shared database the
// machine's real time in UTC, one clock for every host whatever its wall time or zone.
void SqlNow(sqlite3_context* context, int, sqlite3_value**) {
  const HostDb* db = static_cast<const HostDb*>(sqlite3_user_data(context));
  char text[32];
  if (db->sharedClock) {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    FormatUtcFields(static_cast<int64_t>(now.tv_sec), text, sizeof text);
  } else {
    TimeFormatNumeric(TimeNow(), text, sizeof text);
  }
  sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

// DATEADD(unit, number, datetime): the date-time moved by number units ('s' seconds,
// 'n' minutes, 'h' hours, 'd' days) on its calendar fields, in the form of NOW(); NULL
// for an unknown unit or a date-time that is none.
void SqlDateAdd(sqlite3_context* context, int, sqlite3_value** values) {
  const char* unit = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const char* when = reinterpret_cast<const char*>(sqlite3_value_text(values[2]));
  int64_t scale = 0;
  if (unit && EqualNoCase(unit, "s")) scale = 1;
  if (unit && EqualNoCase(unit, "n")) scale = 60;
  if (unit && EqualNoCase(unit, "h")) scale = 3600;
  if (unit && EqualNoCase(unit, "d")) scale = 86400;
  int64_t key = when ? HostDateTimeKey(when, strlen(when)) : -1;
  int64_t number = sqlite3_value_int64(values[1]);
  if (scale == 0 || key < 0 || number > INT32_MAX || number < -static_cast<int64_t>(INT32_MAX)) {
    sqlite3_result_null(context);
    return;
  }
  char text[32];
  FormatUtcFields(KeyAsUtcSeconds(key) + number * scale, text, sizeof text);
  sqlite3_result_text(context, text, -1, SQLITE_TRANSIENT);
}

void Journal(HostDb* db, int owner, const std::string& line) {
  db->journal.push_back("[" + std::to_string(owner) + "] " + line);
}

void AddFinding(HostDb* db, int owner, const std::string& text) {
  db->findings[owner].push_back(text);
  Journal(db, owner, "FINDING " + text);
}

// 1 when an injected fault makes this statement fail.
bool FaultHits(HostDb* db, const char* sql) {
  for (FaultRule& rule : db->faults) {
    if (!HostGlobMatch(sql, rule.pattern.c_str())) continue;
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    if (rule.times == 0) continue;
    if (rule.times > 0) --rule.times;
    return true;
  }
  return false;
}

// Prepares exactly one statement; NULL with *why set otherwise.
sqlite3_stmt* PrepareOne(HostDb* db, const char* sql, std::string* why) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db->sql, sql, -1, &stmt, &tail) != SQLITE_OK) {
    *why = sqlite3_errmsg(db->sql);
    return nullptr;
  }
  if (!stmt) {
    *why = "empty statement";
    return nullptr;
  }
  while (tail && (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n' || *tail == ';')) ++tail;
  if (tail && *tail) {
    sqlite3_finalize(stmt);
    *why = "more than one statement";
    return nullptr;
  }
  return stmt;
}

// The open cursor of a handle, or NULL (recording the misuse as a finding).
Cursor* OpenCursor(HostDb* db, int32_t handle, const char* what) {
  auto it = db->cursors.find(handle);
  if (it == db->cursors.end()) {
    AddFinding(db, -1, std::string(what) + " of unknown cursor " + std::to_string(handle));
    return nullptr;
  }
  if (!it->second.open) {
    AddFinding(db, it->second.owner,
               std::string(what) + " of closed cursor " + std::to_string(handle));
    return nullptr;
  }
  return &it->second;
}

// Index of the named column in the cursor's result, or -1 (a finding).
int ColumnIndex(HostDb* db, int32_t handle, Cursor* cursor, const char* column) {
  if (!column) return -1;
  for (size_t i = 0; i < cursor->columns.size(); ++i) {
    if (EqualNoCase(cursor->columns[i].c_str(), column)) return static_cast<int>(i);
  }
  AddFinding(db, cursor->owner,
             "unknown column '" + std::string(column) + "' read from cursor " + std::to_string(handle));
  return -1;
}

// Skips the ASCII word (case ignored) and the blanks after it; false when it is not there.
bool SkipWord(const char** text, const char* word) {
  const char* p = *text;
  for (; *word; ++word, ++p) {
    if (LowerAscii(*p) != LowerAscii(*word)) return false;
  }
  if (*p != ' ') return false;
  while (*p == ' ') ++p;
  *text = p;
  return true;
}

// Reads a name, [quoted] or a bare word of letters, digits, '_' and '.'; empty when none.
std::string ReadName(const char** text) {
  const char* p = *text;
  std::string name;
  if (*p == '[') {
    const char* end = strchr(p, ']');
    if (!end) return "";
    name.assign(p + 1, end);
    p = end + 1;
  } else {
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.') name += *p++;
  }
  *text = p;
  return name;
}

// 1 for a lookup of whole rows by a key, "SELECT * FROM <table> WHERE <column> = ...",
// with the table in lower case and the condition after WHERE.
bool IsRowLookup(const char* sql, std::string* table, std::string* condition) {
  const char* p = sql;
  if (!SkipWord(&p, "SELECT") || *p != '*') return false;
  ++p;
  while (*p == ' ') ++p;
  if (!SkipWord(&p, "FROM")) return false;
  *table = ReadName(&p);
  while (*p == ' ') ++p;
  if (table->empty() || !SkipWord(&p, "WHERE")) return false;
  *condition = p;
  if (ReadName(&p).empty()) return false;
  while (*p == ' ') ++p;
  if (p[0] != '=' || p[1] == '=') return false;
  for (char& c : *table) c = LowerAscii(c);
  while (!condition->empty() && (condition->back() == ' ' || condition->back() == ';')) condition->pop_back();
  return true;
}

// Notes a row lookup of the owner and whether it returned a row.
void NoteLookup(HostDb* db, int owner, const char* sql, bool found) {
  std::string table, condition;
  if (!IsRowLookup(sql, &table, &condition)) return;
  OwnerLookups& lookups = db->lookups[owner];
  if (found) {
    lookups.tablesWithRows.insert(table);
  } else if (lookups.missKeys.insert(table + " " + condition).second) {
    lookups.misses.push_back(HostDbMiss{table, condition});
  }
}

int RunScript(HostDb* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db->sql, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    *error = message ? message : "SQL error";
    sqlite3_free(message);
    return 0;
  }
  return 1;
}

}  // namespace

int64_t HostDateTimeKey(const char* text, size_t length) {
  if (!text) return -1;
  size_t pos = 0;
  int day, month, year;
  int first = ReadDigits(text, length, &pos, 1, 4);
  if (first < 0) return -1;
  if (pos == 4 && Expect(text, length, &pos, '-')) {
    year = first;
    month = ReadDigits(text, length, &pos, 1, 2);
    if (month < 0 || !Expect(text, length, &pos, '-')) return -1;
    day = ReadDigits(text, length, &pos, 1, 2);
  } else {
    if (pos > 2 || !Expect(text, length, &pos, '.')) return -1;
    day = first;
    month = ReadDigits(text, length, &pos, 1, 2);
    if (month < 0 || !Expect(text, length, &pos, '.')) return -1;
    year = ReadDigits(text, length, &pos, 4, 4);
  }
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return -1;
  int hour = 0, minute = 0, second = 0;
  if (pos < length) {
    if (!Expect(text, length, &pos, ' ') && !Expect(text, length, &pos, 'T')) return -1;
    hour = ReadDigits(text, length, &pos, 1, 2);
    if (hour < 0 || !Expect(text, length, &pos, ':')) return -1;
    minute = ReadDigits(text, length, &pos, 2, 2);
    if (minute < 0) return -1;
    if (Expect(text, length, &pos, ':')) {
      second = ReadDigits(text, length, &pos, 2, 2);
      if (second < 0) return -1;
    }
    if (pos != length || hour > 23 || minute > 59 || second > 59) return -1;
  }
  return ((((static_cast<int64_t>(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 +
         second;
}

HostDb* HostDbOpen(const char* path, std::string* error) {
  auto* db = new HostDb;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path, &db->sql, flags, nullptr) != SQLITE_OK) {
    *error = std::string(path) + ": " + (db->sql ? sqlite3_errmsg(db->sql) : "cannot open");
    HostDbClose(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db->sql, kBusyWaitMs);
  sqlite3_create_collation(db->sql, "ORVATIME", SQLITE_UTF8, nullptr, CompareDateTime);
  sqlite3_create_function(db->sql, "NOW", 0, SQLITE_UTF8, db, SqlNow, nullptr, nullptr);
  sqlite3_create_function(db->sql, "DATEADD", 3, SQLITE_UTF8, nullptr, SqlDateAdd, nullptr, nullptr);
  // Hosts that share the file may open it at once: one of them makes the tables.
  if (!RunScript(db, "BEGIN IMMEDIATE", error)) {
    *error = std::string(path) + ": " + *error;
    HostDbClose(db);
    return nullptr;
  }
  sqlite3_stmt* probe = nullptr;
  sqlite3_prepare_v2(db->sql, "SELECT count(*) FROM sqlite_master WHERE type='table'", -1, &probe,
                     nullptr);
  int tables = (probe && sqlite3_step(probe) == SQLITE_ROW) ? sqlite3_column_int(probe, 0) : 0;
  sqlite3_finalize(probe);
  if ((tables == 0 && !RunScript(db, kHostSchemaSql, error)) || !RunScript(db, "COMMIT", error)) {
    *error = "schema: " + *error;
    HostDbClose(db);
    return nullptr;
  }
  return db;
}

void HostDbUseSharedClock(HostDb* db) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  db->sharedClock = true;
}

void HostDbClose(HostDb* db) {
  if (!db) return;
  if (db->sql) sqlite3_close(db->sql);
  delete db;
}

int HostDbRunScript(HostDb* db, const char* sql, std::string* error) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  return RunScript(db, sql, error);
}

int HostDbRunFile(HostDb* db, const char* path, std::string* error) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    *error = std::string(path) + ": cannot open";
    return 0;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  fclose(file);
  if (!HostDbRunScript(db, text.c_str(), error)) {
    *error = std::string(path) + ": " + *error;
    return 0;
  }
  return 1;
}

int32_t HostDbQuery(HostDb* db, int owner, const char* sql) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  if (!sql) {
    AddFinding(db, owner, "query with a NULL statement");
    return -1;
  }
  if (FaultHits(db, sql)) {
    Journal(db, owner, std::string("QUERY failed (injected): ") + sql);
    return -1;
  }
  std::string why;
  sqlite3_stmt* stmt = PrepareOne(db, sql, &why);
  if (stmt && sqlite3_column_count(stmt) == 0) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
    why = "not a query";
  }
  if (!stmt) {
    Journal(db, owner, "QUERY failed (" + why + "): " + sql);
    return -1;
  }
  Cursor result;
  for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    result.columns.push_back(name ? name : "");
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<CursorValue> row(result.columns.size());
    for (size_t i = 0; i < row.size(); ++i) {
      int column = static_cast<int>(i);
      row[i].type = sqlite3_column_type(stmt, column);
      if (row[i].type == SQLITE_NULL) continue;
      row[i].integer = sqlite3_column_int64(stmt, column);
      const unsigned char* text = sqlite3_column_text(stmt, column);
      size_t bytes = static_cast<size_t>(sqlite3_column_bytes(stmt, column));
      if (text) row[i].text.assign(reinterpret_cast<const char*>(text), bytes);
    }
    result.rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    Journal(db, owner, std::string("QUERY failed (") + sqlite3_errmsg(db->sql) + "): " + sql);
    return -1;
  }
  NoteLookup(db, owner, sql, !result.rows.empty());
  int32_t handle = db->nextCursor++;
  Cursor& cursor = db->cursors[handle];
  cursor = std::move(result);
  cursor.open = true;
  cursor.owner = owner;
  Journal(db, owner, "QUERY #" + std::to_string(handle) + ": " + sql);
  return handle;
}

int32_t HostDbExec(HostDb* db, int owner, const char* sql) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  if (!sql) {
    AddFinding(db, owner, "exec with a NULL statement");
    return 0;
  }
  if (FaultHits(db, sql)) {
    Journal(db, owner, std::string("EXEC failed (injected): ") + sql);
    return 0;
  }
  std::string why;
  sqlite3_stmt* stmt = PrepareOne(db, sql, &why);
  if (stmt && sqlite3_column_count(stmt) != 0) {
    sqlite3_finalize(stmt);
    stmt = nullptr;
    why = "a query, not a change";
  }
  if (!stmt) {
    Journal(db, owner, "EXEC failed (" + why + "): " + sql);
    return 0;
  }
  int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    Journal(db, owner, std::string("EXEC failed (") + sqlite3_errmsg(db->sql) + "): " + sql);
    return 0;
  }
  int changed = sqlite3_changes(db->sql);
  Journal(db, owner, "EXEC " + std::to_string(changed) + " rows: " + sql);
  return changed;
}

int32_t HostDbFetch(HostDb* db, int32_t handle) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  Cursor* cursor = OpenCursor(db, handle, "fetch");
  if (!cursor) return 0;
  cursor->rowCurrent = cursor->next < cursor->rows.size();
  if (cursor->rowCurrent) ++cursor->next;
  return cursor->rowCurrent ? 1 : 0;
}

const char* HostDbGetText(HostDb* db, int32_t handle, const char* column) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  Cursor* cursor = OpenCursor(db, handle, "read");
  if (!cursor) return nullptr;
  int index = ColumnIndex(db, handle, cursor, column);
  if (index < 0 || !cursor->rowCurrent) return nullptr;
  const CursorValue& value = cursor->rows[cursor->next - 1][static_cast<size_t>(index)];
  return value.type == SQLITE_NULL ? nullptr : value.text.c_str();
}

int32_t HostDbGetInt(HostDb* db, int32_t handle, const char* column) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  Cursor* cursor = OpenCursor(db, handle, "read");
  if (!cursor) return 0;
  int index = ColumnIndex(db, handle, cursor, column);
  if (index < 0 || !cursor->rowCurrent) return 0;
  return static_cast<int32_t>(cursor->rows[cursor->next - 1][static_cast<size_t>(index)].integer);
}

uint32_t HostDbGetTime(HostDb* db, int32_t handle, const char* column) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  Cursor* cursor = OpenCursor(db, handle, "read");
  if (!cursor) return 0;
  int index = ColumnIndex(db, handle, cursor, column);
  if (index < 0 || !cursor->rowCurrent) return 0;
  const CursorValue& value = cursor->rows[cursor->next - 1][static_cast<size_t>(index)];
  if (value.type == SQLITE_NULL) return 0;
  if (value.type == SQLITE_INTEGER) return static_cast<uint32_t>(value.integer);
  int64_t key = HostDateTimeKey(value.text.c_str(), value.text.size());
  if (key < 0) return 0;
  if (db->sharedClock) {
    int64_t seconds = KeyAsUtcSeconds(key);
    return seconds < 0 || seconds > UINT32_MAX ? 0 : static_cast<uint32_t>(seconds);
  }
  struct tm fields = KeyFields(key);
  time_t t = PlatformMakeLocalTime(&fields);
  return t < 0 ? 0 : static_cast<uint32_t>(t);
}

int32_t HostDbCloseCursor(HostDb* db, int32_t handle) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  Cursor* cursor = OpenCursor(db, handle, "close");
  if (!cursor) return 0;
  cursor->open = false;
  cursor->rowCurrent = false;
  cursor->rows.clear();
  return 1;
}

void HostDbInjectFault(HostDb* db, const char* pattern, int skip, int times) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  db->faults.push_back(FaultRule{pattern ? pattern : "", skip, times});
}

std::vector<std::string> HostDbCheckOwner(HostDb* db, int owner) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  for (auto& entry : db->cursors) {
    Cursor& cursor = entry.second;
    if (cursor.owner != owner || !cursor.open) continue;
    AddFinding(db, owner, "cursor " + std::to_string(entry.first) + " left open");
    cursor.open = false;
    cursor.rows.clear();
  }
  std::vector<std::string> result;
  result.swap(db->findings[owner]);
  return result;
}

std::vector<HostDbMiss> HostDbTakeMisses(HostDb* db, int owner) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  std::vector<HostDbMiss> misses;
  auto it = db->lookups.find(owner);
  if (it == db->lookups.end()) return misses;
  for (const HostDbMiss& miss : it->second.misses) {
    if (!it->second.tablesWithRows.count(miss.table)) misses.push_back(miss);
  }
  db->lookups.erase(it);
  return misses;
}

std::vector<std::string> HostDbJournal(HostDb* db) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  return db->journal;
}

int HostDbDump(HostDb* db, const char* path) {
  std::lock_guard<std::recursive_mutex> lock(db->mutex);
  FILE* out = fopen(path, "wb");
  if (!out) return 0;
  for (const char* table : kTables) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("SELECT * FROM [") + table + "]";
    if (sqlite3_prepare_v2(db->sql, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string line = std::string("INSERT INTO [") + table + "] VALUES (";
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) line += ", ";
        int type = sqlite3_column_type(stmt, i);
        if (type == SQLITE_NULL) {
          line += "NULL";
        } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
          line += reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        } else {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          line += '\'';
          for (int k = 0; k < sqlite3_column_bytes(stmt, i); ++k) {
            if (text[k] == '\'') line += '\'';
            line += text[k];
          }
          line += '\'';
        }
      }
      line += ");\n";
      fwrite(line.data(), 1, line.size(), out);
    }
    sqlite3_finalize(stmt);
  }
  return fclose(out) == 0;
}
