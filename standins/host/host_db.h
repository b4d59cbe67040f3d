// The host's database: a SQLite file with the dialogs' twelve tables, reached through
// the SQL slots. It adds NOW(), time-ordered date-time columns, cursors that may be
// open side by side, a journal of every statement and faults injected by pattern.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct HostDb;

// The schema of the twelve tables (generated from schema.sql).
extern const char kHostSchemaSql[];

// Opens (creating when missing) the database file at path, registers NOW() and the
// ORVATIME collation and DATEADD('s'|'n'|'h'|'d', number, datetime), and creates the
// twelve tables when the file has none; other processes may open the same file at once
// (a statement waits up to 10 s for another's lock). ":memory:"
// gives a private in-memory database. NULL with *error set when it cannot be opened.
HostDb* HostDbOpen(const char* path, std::string* error);
// Gives the database the clock of a database server that several hosts share: NOW() is
// the machine's real time in UTC whatever the process's wall time (ORVA_TEST_WALL_TIME,
// a virtual clock) or zone (TZ), and date-times read back by HostDbGetTime are UTC.
// Without it NOW() is the process's clock in its local time.
void HostDbUseSharedClock(HostDb* db);
// Closes the database and every cursor still open. NULL is ignored.
void HostDbClose(HostDb* db);

// Runs every statement of an SQL file (a seed). 1 on success; 0 with *error naming
// the file and SQLite's message; statements before the failing one stay applied.
int HostDbRunFile(HostDb* db, const char* path, std::string* error);
// Runs a script of statements directly (tests, seeds held in memory); as HostDbRunFile.
int HostDbRunScript(HostDb* db, const char* sql, std::string* error);

// The slots' work. owner names the dialog for the journal and the cursor checks.
// HostDbQuery: a cursor standing before the first row, or -1 when the statement fails
// or is not a query. The cursor's rows are fixed when the query runs: changes made while
// it is open (by this dialog or another) neither add rows to it nor move it.
// HostDbExec: the rows the statement changed (0 on failure).
int32_t HostDbQuery(HostDb* db, int owner, const char* sql);
int32_t HostDbExec(HostDb* db, int owner, const char* sql);
// Moves to the next row: 1 when a row is current, 0 at the end or on error.
int32_t HostDbFetch(HostDb* db, int32_t cursor);
// The current row's column (name compared without ASCII case) as text; NULL when the
// column is NULL, unknown or no row is current. The text stays valid until the next
// fetch or close of that cursor, whatever else is read meanwhile.
const char* HostDbGetText(HostDb* db, int32_t cursor, const char* column);
// The column as an integer; 0 when NULL or missing.
int32_t HostDbGetInt(HostDb* db, int32_t cursor, const char* column);
// A date-time column ("dd.mm.yyyy hh:mm:ss" local time, or "yyyy-mm-dd hh:mm:ss", or a
// number of seconds) as seconds since 1970; 0 when NULL, missing or unreadable.
uint32_t HostDbGetTime(HostDb* db, int32_t cursor, const char* column);
// Releases the cursor. Closing a cursor twice, -1, or a handle never given out is
// recorded as a finding of the cursor's owner (or of owner -1 when unknown).
int32_t HostDbCloseCursor(HostDb* db, int32_t cursor);

// Makes statements that match pattern fail: '*' stands for any run of characters,
// ASCII case is ignored. The first `skip` matches still succeed, then the next
// `times` matches fail (times -1: every later match).
void HostDbInjectFault(HostDb* db, const char* pattern, int skip, int times);

// Finds the cursors that owner left open (each becomes a finding and is closed) and
// hands over the owner's findings: leaks, double closes, use of closed cursors.
std::vector<std::string> HostDbCheckOwner(HostDb* db, int owner);
// A lookup of whole rows by a key ("SELECT * FROM [table] WHERE [column] = ...") that
// returned no row. table is in lower case; condition is the statement's text after WHERE.
struct HostDbMiss {
  std::string table;
  std::string condition;
};
// The owner's row lookups that returned nothing, once each, on the tables where none of
// the owner's row lookups returned a row (a miss followed by a lookup that found the
// row it falls back to is no miss). Forgets the owner's lookups.
std::vector<HostDbMiss> HostDbTakeMisses(HostDb* db, int owner);

// Lines of the statement journal so far, oldest first.
std::vector<std::string> HostDbJournal(HostDb* db);
// Writes every row of the twelve tables as INSERT statements (readable without the
// collation); 1 on success.
int HostDbDump(HostDb* db, const char* path);

// The date-time text's time key (yyyymmddhhmmss) for "dd.mm.yyyy[ hh:mm[:ss]]" or
// "yyyy-mm-dd[ hh:mm[:ss]]"; -1 when the text has neither form.
int64_t HostDateTimeKey(const char* text, size_t length);
