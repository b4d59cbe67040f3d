// The test host's slots: SQL through the stand-in host's database layer, Play into a
// list, the directory from a map.
#include "tests/dialog/framework/support/test_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

namespace {

// Slots that take only a cursor have no context to find their host by, so all slots go through
// this pointer and use it unchecked. It is set at the end of TestHostOpen, so a slot may run only
// between that call and TestHostClose.
TestHost* gHost = nullptr;
// Cursors opened through the slots belong to this owner, the one TestHostClose checks;
// TestHostRows queries as owner 0 instead.
constexpr int kOwner = 1;

DbCursor SlotQuery(DialogContext*, const char* sql) {
  ++gHost->queries;
  return HostDbQuery(gHost->db, kOwner, sql);
}
int32_t SlotExec(DialogContext*, const char* sql) { return HostDbExec(gHost->db, kOwner, sql); }
int32_t SlotClose(DbCursor cursor) { return HostDbCloseCursor(gHost->db, cursor); }
const char* SlotText(DbCursor cursor, const char* column) {
  return HostDbGetText(gHost->db, cursor, column);
}
int32_t SlotInt(DbCursor cursor, const char* column) { return HostDbGetInt(gHost->db, cursor, column); }
uint32_t SlotTime(DbCursor cursor, const char* column) {
  return HostDbGetTime(gHost->db, cursor, column);
}
int32_t SlotFetch(DbCursor cursor) { return HostDbFetch(gHost->db, cursor); }

// Refused and null items are recorded too, before the answer is worked out; a null item is listed
// as "<null>" and answered with 0.
int32_t SlotPlay(DialogContext*, const char* item) {
  gHost->played.emplace_back(item ? item : "<null>");
  return item && !gHost->refusedItems.count(item);
}

// The request is logged before the arguments are checked, so failed lookups also appear in
// directoryRequests. A value too long for the buffer is cut but still answered with 1: "Danke"
// with outSize 4 gives "Dan". On 0 the buffer is left untouched.
int32_t SlotAdGetAttribute(DialogContext*, const char* who, const char* attribute, char* out,
                           int32_t outSize) {
  gHost->directoryRequests.push_back(std::string(who ? who : "") + "|" +
                                     (attribute ? attribute : ""));
  if (!who || !attribute || !*attribute || !out || outSize < 1) return 0;
  auto object = gHost->directory.find(who);
  if (object == gHost->directory.end()) return 0;
  auto value = object->second.find(attribute);
  if (value == object->second.end()) return 0;
  snprintf(out, static_cast<size_t>(outSize), "%s", value->second.c_str());
  return 1;
}

// An object is found only if it has both the searched attribute and an objectSid. Hits come in key
// order and stop at n, so the result is never more than the capacity passed in.
int32_t SlotAdSearch(DialogContext*, char (*sids)[84], int32_t n, const char* attribute,
                     const char* value) {
  ++gHost->adSearchCalls;
  gHost->adSearchLastCapacity = n;
  int32_t found = 0;
  for (auto& [who, attributes] : gHost->directory) {
    if (found >= n) break;
    auto match = attributes.find(attribute ? attribute : "");
    auto sid = attributes.find("objectSid");
    if (match == attributes.end() || sid == attributes.end() || match->second != value) continue;
    if (sid->second != who) continue;  // list each object once, under its SID
    snprintf(sids[found++], 84, "%s", who.c_str());
  }
  return found;
}

}  // namespace

void TestHostOpen(TestHost* host, const char* seed) {
  std::string error;
  host->db = HostDbOpen(":memory:", &error);
  ASSERT_NE(host->db, nullptr) << error;
  if (seed && *seed) {
    // A failing ASSERT leaves only this function: the database stays open for TestHostClose to
    // release, but the host does not become current.
    ASSERT_EQ(HostDbRunScript(host->db, seed, &error), 1) << error;
  }
  // Slots not assigned below stay null. Since this wipes the whole context, a test must install
  // its own slots after TestHostOpen.
  memset(&host->ctx, 0, sizeof host->ctx);
  strcpy(host->ctx.LineName, "test1");
  host->ctx.DbQuery = SlotQuery;
  host->ctx.DbExec = SlotExec;
  host->ctx.DbClose = SlotClose;
  host->ctx.DbGetText = SlotText;
  host->ctx.DbGetString = SlotText;
  host->ctx.DbGetInt = SlotInt;
  host->ctx.DbGetTime = SlotTime;
  host->ctx.DbFetch = SlotFetch;
  host->ctx.Play = SlotPlay;
  host->ctx.AdGetAttribute = SlotAdGetAttribute;
  host->ctx.AdSearch = SlotAdSearch;
  gHost = host;
}

void TestHostClose(TestHost* host) {
  // Makes a second close, or a close after a failed open, do nothing.
  if (!host->db) return;
  std::vector<std::string> findings = HostDbCheckOwner(host->db, kOwner);
  for (const std::string& finding : findings) ADD_FAILURE() << "cursor finding: " << finding;
  HostDbClose(host->db);
  host->db = nullptr;
  // A host opened later stays current when an earlier one is closed.
  if (gHost == host) gHost = nullptr;
}

void TestHostRun(TestHost* host, const char* sql) {
  std::string error;
  ASSERT_EQ(HostDbRunScript(host->db, sql, &error), 1) << error;
}

std::vector<std::string> TestHostRows(TestHost* host, const char* sql,
                                      std::initializer_list<const char*> columns) {
  std::vector<std::string> rows;
  int32_t cursor = HostDbQuery(host->db, 0, sql);
  EXPECT_NE(cursor, -1) << sql;
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded above
  // and the empty list returned here.
  if (cursor == -1) return rows;
  while (HostDbFetch(host->db, cursor)) {
    std::string row;
    for (const char* column : columns) {
      const char* text = HostDbGetText(host->db, cursor, column);
      // The column test keeps the separator when the first value is empty: "" and "x" give "|x",
      // not "x".
      if (!row.empty() || column != *columns.begin()) row += "|";
      row += text ? text : "<null>";
    }
    rows.push_back(row);
  }
  HostDbCloseCursor(host->db, cursor);
  return rows;
}

void TestLogCaptureBegin() {
  // The variable stays set after the capture ends.
  setenv("ORVA_LOG_STDERR", "1", 1);
  testing::internal::CaptureStderr();
}

std::vector<std::string> TestLogCaptureEnd() {
  std::string text = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the "\n", so a "\r" before it has to go separately.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The log echoes "[dd.mm.yyyy hh:mm:ss] " and the message to standard error.
    if (line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ') line.erase(0, 22);
    lines.push_back(line);
  }
  return lines;
}
