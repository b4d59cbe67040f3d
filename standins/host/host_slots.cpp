// The callback slots of the context record: the record's layout as the host fills it
// (named slots, traps elsewhere), and the call, database, memory, module and directory
// slots. Mail, recording and fax slots live in files of their own.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <utility>

#include "common/strings.h"
#include "standins/host/host_internal.h"
#include "standins/host/host_slots.h"

namespace {

// Byte ranges of the record that modules may use.
struct Range {
  size_t offset;
  size_t size;
};

// Takes offset and size from the compiler, so the table follows the record's layout when a field
// changes size or place.
#define ORVA_FIELD(name) Range{offsetof(DialogContext, name), sizeof(DialogContext::name)}
// HostIsNamedByte searches this table, and HostFillSlots puts a trap in each slot position it does
// not cover. A field added to the record has to be listed here too, or its bytes count as unnamed.
const Range kNamedFields[] = {
    ORVA_FIELD(DeclareInterface), ORVA_FIELD(AbortFlag),       ORVA_FIELD(StartTime),
    ORVA_FIELD(AliveTime),        ORVA_FIELD(LineName),        ORVA_FIELD(FaxHandle),
    ORVA_FIELD(Flags),            ORVA_FIELD(RecordPath),      ORVA_FIELD(ConnectState),
    ORVA_FIELD(EndCause),         ORVA_FIELD(CallType),        ORVA_FIELD(FaxRate),
    ORVA_FIELD(FaxOptions),       ORVA_FIELD(FaxFormat),       ORVA_FIELD(FaxPages),
    ORVA_FIELD(ConnectCause),     ORVA_FIELD(SilenceMs),       ORVA_FIELD(Incoming),
    ORVA_FIELD(CalledNumber),     ORVA_FIELD(CallerNumber),    ORVA_FIELD(PresentedNumber),
    ORVA_FIELD(RedirectingNumber), ORVA_FIELD(RemoteStationId), ORVA_FIELD(ParamWords),
    ORVA_FIELD(Request),          ORVA_FIELD(HangUp),          ORVA_FIELD(DbQuery),
    ORVA_FIELD(DbExec),           ORVA_FIELD(DbClose),         ORVA_FIELD(DbGetText),
    ORVA_FIELD(DbGetString),      ORVA_FIELD(DbGetInt),        ORVA_FIELD(DbGetTime),
    ORVA_FIELD(DbFetch),          ORVA_FIELD(Play),            ORVA_FIELD(SetVolume),
    ORVA_FIELD(WaitPlayed),       ORVA_FIELD(RecordStart),     ORVA_FIELD(RecordStop),
    ORVA_FIELD(GetKey),           ORVA_FIELD(ClearKeys),       ORVA_FIELD(Dial),
    ORVA_FIELD(Connect),          ORVA_FIELD(RejectCall),      ORVA_FIELD(MailCreate),
    ORVA_FIELD(MailSend),         ORVA_FIELD(MailAddPart),     ORVA_FIELD(MailFree),
    ORVA_FIELD(FaxRxToFiles),     ORVA_FIELD(FaxDataToFiles),  ORVA_FIELD(FaxReportPdf),
    ORVA_FIELD(FaxRxPrint),       ORVA_FIELD(SendFax),         ORVA_FIELD(Alloc),
    ORVA_FIELD(StrDup),           ORVA_FIELD(StartModule),     ORVA_FIELD(AdGetAttribute),
    ORVA_FIELD(AdSearch),         ORVA_FIELD(AdProfileState),
};
#undef ORVA_FIELD

// A slot no module may call. Each position gets its own trap, which names the slot's
// offset in the 32-bit layout in the finding.
constexpr size_t kFirstSlot = offsetof(DialogContext, HangUp);
// Counts pointer-sized positions from HangUp to the end of the record.
constexpr size_t kSlotCount = (sizeof(DialogContext) - kFirstSlot) / sizeof(void*);

// Takes no arguments and finds the dialog through tHostDialog, because the signature a module
// would call it with is unknown. N = 3 reports offset 2168 + 12 = 2180, whatever the pointer size
// of this build. It answers 0.
template <size_t N>
int32_t TrapSlot() {
  HostDialog* dialog = tHostDialog;
  if (dialog) HostFinding(dialog, "host slot at offset " + std::to_string(2168 + 4 * N) + " called");
  return 0;
}

// Expands the index pack into one TrapSlot instance per position, so entry i reports position i.
template <size_t... N>
constexpr std::array<int32_t (*)(), sizeof...(N)> MakeTraps(std::index_sequence<N...>) {
  return {&TrapSlot<N>...};
}
const auto kTraps = MakeTraps(std::make_index_sequence<kSlotCount>());

// Names NULL explicitly, since building a std::string from a null pointer is undefined.
std::string Quote(const char* text) { return text ? "'" + std::string(text) + "'" : "NULL"; }

// ---- call -------------------------------------------------------------------------

int32_t SlotDeclareInterface(DialogContext* ctx, int32_t version, int32_t recordSize) {
  // The slots in this file begin with HostSlotEnter and give their failure value when it returns
  // no dialog, before touching anything else. Slots whose signature has no context pass nullptr.
  HostDialog* d = HostSlotEnter("DeclareInterface", ctx);
  if (!d) return 0;
  HostLog(d, "DeclareInterface " + std::to_string(version) + " " + std::to_string(recordSize));
  // A mismatch becomes a finding, but the call still answers 1 and counts as the declaration.
  if (version != DialogInterfaceVersion || recordSize != static_cast<int32_t>(sizeof(DialogContext))) {
    HostFinding(d, "DeclareInterface with version " + std::to_string(version) + " and size " +
                       std::to_string(recordSize));
  }
  if (d->inStart && d->declared) HostFinding(d, "DeclareInterface called twice or late");
  // Set after the check above, so the first call passes and a second one during Start is reported.
  d->declared = true;
  return 1;
}

// HangUp and RejectCall: the call is over, so the dialog's abort flag goes up.
int32_t EndCall(const char* slot, DialogContext* ctx) {
  HostDialog* d = HostSlotEnter(slot, ctx);
  if (!d) return 0;
  HostLog(d, slot);
  // Atomic because scripted aborts set this flag from another thread. The release order makes
  // writes done before it visible to a reader that loads the flag with acquire.
  __atomic_store_n(&d->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
  return 1;
}

int32_t SlotHangUp(DialogContext* ctx) { return EndCall("HangUp", ctx); }

int32_t SlotRejectCall(DialogContext* ctx) { return EndCall("RejectCall", ctx); }

int32_t SlotPlay(DialogContext* ctx, const char* item) {
  HostDialog* d = HostSlotEnter("Play", ctx);
  if (!d) return 0;
  if (!item) {
    HostFinding(d, "Play with a NULL item");
    return 0;
  }
  // The script's play-fail patterns and the recording folder go into this decision. A refused item
  // gives 0 and a log line, not a finding.
  int32_t result = HostPlayAccepts(d->host->config.recordDir, d->script, item) ? 1 : 0;
  HostLog(d, "Play " + Quote(item) + " -> " + std::to_string(result));
  // Counts accepted items only; WaitPlayed sets the count back to 0.
  if (result) ++d->pendingOutput;
  return result;
}

int32_t SlotSetVolume(DialogContext* ctx, int32_t percent) {
  HostDialog* d = HostSlotEnter("SetVolume", ctx);
  if (!d) return 0;
  HostLog(d, "SetVolume " + std::to_string(percent));
  return 1;
}

int32_t SlotWaitPlayed(DialogContext* ctx) {
  HostDialog* d = HostSlotEnter("WaitPlayed", ctx);
  if (!d) return 0;
  HostLog(d, "WaitPlayed");
  d->pendingOutput = 0;
  return 1;
}

int32_t SlotGetKey(DialogContext* ctx, int32_t timeoutMs) {
  HostDialog* d = HostSlotEnter("GetKey", ctx);
  if (!d) return 0;
  // A result of 0 means no key. Otherwise it is the character code, so key 5 comes back as '5'
  // (53), not as the number 5.
  int32_t key = HostNextKey(d, timeoutMs);
  HostLog(d, "GetKey " + std::to_string(timeoutMs) + " -> " + (key ? std::string("'") + static_cast<char>(key) + "'" : "0"));
  return key;
}

int32_t SlotClearKeys(DialogContext* ctx) {
  HostDialog* d = HostSlotEnter("ClearKeys", ctx);
  if (!d) return 0;
  // Only logged: the scripted keys stay queued, so clearing does not eat the steps meant for later
  // GetKey calls.
  HostLog(d, "ClearKeys");
  return 1;
}

// Takes the next step off the queue. An empty queue gives the default outcome, which is a success,
// and *scripted lets the log say that no step was there.
ScriptOutcome NextOutcome(std::deque<ScriptOutcome>* queue, bool* scripted) {
  *scripted = !queue->empty();
  if (!*scripted) return ScriptOutcome{};
  // Copied before the pop, which destroys the front element.
  ScriptOutcome outcome = queue->front();
  queue->pop_front();
  return outcome;
}

int32_t SlotDial(DialogContext* ctx, int32_t zero, const char* number, int32_t zero2) {
  HostDialog* d = HostSlotEnter("Dial", ctx);
  if (!d) return 0;
  bool scripted;
  // Outcomes are used in script order, whatever number is dialled. The number only goes to the
  // log.
  ScriptOutcome outcome = NextOutcome(&d->script.dials, &scripted);
  // Written on failure only. With "dial fail 0x3491" the module finds 13457 in EndCause and gets
  // 0; after an answered call EndCause keeps its earlier value.
  if (!outcome.ok) d->ctx.EndCause = outcome.cause;
  HostLog(d, "Dial " + std::to_string(zero) + " " + Quote(number) + " " + std::to_string(zero2) + " -> " +
                 (outcome.ok ? "answered" : "failed, EndCause " + std::to_string(outcome.cause)) +
                 (scripted ? "" : " (no script step)"));
  return outcome.ok ? 1 : 0;
}

int32_t SlotConnect(DialogContext* ctx, const char* number, int32_t zero, int32_t setupSeconds) {
  HostDialog* d = HostSlotEnter("Connect", ctx);
  if (!d) return 0;
  bool scripted;
  ScriptOutcome outcome = NextOutcome(&d->script.connects, &scripted);
  if (!outcome.ok) {
    d->ctx.ConnectCause = outcome.cause;
    // -1 tells the module that the calling party left while the second call was being set up, 0
    // that only the called side failed.
    d->ctx.ConnectState = outcome.callerHungUp ? -1 : 0;
    // With the caller gone the dialog itself is over, so the abort flag goes up as it does for
    // HangUp.
    if (outcome.callerHungUp) __atomic_store_n(&d->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
  }
  HostLog(d, "Connect " + Quote(number) + " " + std::to_string(zero) + " " + std::to_string(setupSeconds) +
                 " -> " + (outcome.ok ? "connected" : "failed, ConnectCause " + std::to_string(outcome.cause)) +
                 (outcome.callerHungUp ? ", caller hung up" : "") + (scripted ? "" : " (no script step)"));
  return outcome.ok ? 1 : 0;
}

// ---- database -----------------------------------------------------------------------

// The label of a prompt lookup ("SELECT * FROM [prompts] WHERE [label] = 'x'"), or
// empty for any other statement.
std::string PromptLookupLabel(const char* sql) {
  static const char kLookup[] = "SELECT * FROM [prompts] WHERE [label] = '";
  // sizeof counts the terminating zero, so one is taken off to compare and skip just the visible
  // text.
  if (!sql || strncmp(sql, kLookup, sizeof kLookup - 1) != 0) return "";
  std::string label;
  for (const char* p = sql + sizeof kLookup - 1; *p; ++p) {
    // A doubled quote stands for one quote in the label, a single one ends it. The tail 'it''s'
    // gives it's, while 'x' followed by more SQL gives an empty label, because the closing quote
    // must be the last character.
    if (*p == '\'') {
      if (p[1] != '\'') return p[1] == 0 ? label : "";
      ++p;
    }
    label += *p;
  }
  return "";
}

// 1 when the statement looks up the contacts of the call's called number.
bool IsCalledContactLookup(const HostDialog* d, const char* sql) {
  // Without a called number the text built below would match a lookup for an empty number.
  if (!sql || !d->ctx.CalledNumber[0]) return false;
  std::string lookup = std::string("SELECT * FROM [contact] WHERE [phone_int] = '") + d->ctx.CalledNumber + "'";
  // Compares the start only, so further conditions may follow the number in the statement.
  return strncmp(sql, lookup.c_str(), lookup.size()) == 0;
}

DbCursor SlotDbQuery(DialogContext* ctx, const char* sql) {
  HostDialog* d = HostSlotEnter("DbQuery", ctx);
  if (!d) return DbCursorFailed;
  DbCursor cursor = HostDbQuery(d->host->db, d->id, sql);
  // Lookups are remembered only when gaps in a scenario are to be reported; otherwise SlotDbFetch
  // finds no entry and stays silent.
  if (cursor != DbCursorFailed && d->host->config.scenarioGapsAreFindings) {
    std::string label = PromptLookupLabel(sql);
    if (!label.empty()) d->promptCursors[cursor] = label;
    // An empty string marks the contact lookup. It cannot be mixed up with a prompt, because an
    // empty label is not stored by the line above.
    if (IsCalledContactLookup(d, sql)) d->promptCursors[cursor] = "";
  }
  return cursor;
}

int32_t SlotDbExec(DialogContext* ctx, const char* sql) {
  HostDialog* d = HostSlotEnter("DbExec", ctx);
  return d ? HostDbExec(d->host->db, d->id, sql) : 0;
}

int32_t SlotDbClose(DbCursor cursor) {
  HostDialog* d = HostSlotEnter("DbClose", nullptr);
  if (!d) return 0;
  // Forgets the lookup together with its cursor, so a later cursor of the same value would not
  // inherit the label.
  d->promptCursors.erase(cursor);
  return HostDbCloseCursor(d->host->db, cursor);
}

const char* SlotDbGetText(DbCursor cursor, const char* column) {
  HostDialog* d = HostSlotEnter("DbGetText", nullptr);
  return d ? HostDbGetText(d->host->db, cursor, column) : nullptr;
}

const char* SlotDbGetString(DbCursor cursor, const char* column) {
  HostDialog* d = HostSlotEnter("DbGetString", nullptr);
  return d ? HostDbGetText(d->host->db, cursor, column) : nullptr;
}

int32_t SlotDbGetInt(DbCursor cursor, const char* column) {
  HostDialog* d = HostSlotEnter("DbGetInt", nullptr);
  return d ? HostDbGetInt(d->host->db, cursor, column) : 0;
}

uint32_t SlotDbGetTime(DbCursor cursor, const char* column) {
  HostDialog* d = HostSlotEnter("DbGetTime", nullptr);
  return d ? HostDbGetTime(d->host->db, cursor, column) : 0;
}

int32_t SlotDbFetch(DbCursor cursor) {
  HostDialog* d = HostSlotEnter("DbFetch", nullptr);
  if (!d) return 0;
  int32_t fetched = HostDbFetch(d->host->db, cursor);
  auto lookup = d->promptCursors.find(cursor);
  // Judges the first fetch only, as the entry is erased below. A lookup that found its row is
  // therefore not reported when a later fetch reaches the end of the rows.
  if (lookup != d->promptCursors.end()) {
    // A missing prompt is a finding, since the dialog wants to play it; a missing contact gets
    // only a note in the log.
    if (!fetched && !lookup->second.empty()) {
      HostFinding(d, "no row in prompts with label '" + lookup->second + "': the dialog plays it");
    } else if (!fetched) {
      // Not always a fault (the owner calling the mailbox's own number has none), so a
      // note: a voice mailbox takes messages only for a number with a contact.
      HostLog(d, std::string("NOTE no row in contact with phone_int '") + d->ctx.CalledNumber +
                     "' and used 'yes' (the called number has no contact)");
    }
    d->promptCursors.erase(lookup);
  }
  return fetched;
}

// ---- host memory and other modules ------------------------------------------------

void* HostAllocate(HostDialog* d, size_t size) {
  // The block is zeroed. A size of 0 still asks for one byte, since calloc may answer NULL for
  // zero bytes and that would look like a failure.
  void* block = calloc(1, size ? size : 1);
  if (!block) return nullptr;
  std::lock_guard<std::mutex> lock(d->host->mutex);
  // Records the size asked for under the block's address. StartModule uses this to check that a
  // request is host memory. The map belongs to the host and is shared by its dialogs, hence the
  // lock.
  d->host->allocations[block] = size;
  return block;
}

void* SlotAlloc(int32_t byteCount) {
  HostDialog* d = HostSlotEnter("Alloc", nullptr);
  if (!d) return nullptr;
  if (byteCount < 0) {
    HostFinding(d, "Alloc of " + std::to_string(byteCount) + " bytes");
    return nullptr;
  }
  // A limit of 0 refuses the first Alloc, a limit of 2 the third; -1 turns the check off. StrDup
  // and HostMoveRequest call HostAllocate directly and are not held to it.
  if (d->script.allocLimit >= 0 && d->slotCalls["Alloc"] > d->script.allocLimit) {
    HostLog(d, "Alloc " + std::to_string(byteCount) + " -> NULL (the script's limit)");
    return nullptr;
  }
  HostLog(d, "Alloc " + std::to_string(byteCount));
  return HostAllocate(d, static_cast<size_t>(byteCount));
}

char* SlotStrDup(const char* text) {
  HostDialog* d = HostSlotEnter("StrDup", nullptr);
  if (!d) return nullptr;
  if (!text) {
    HostFinding(d, "StrDup of NULL");
    return nullptr;
  }
  HostLog(d, "StrDup " + Quote(text));
  size_t length = strlen(text);
  // The extra byte is for the terminating zero, which the memcpy below copies along.
  auto* copy = static_cast<char*>(HostAllocate(d, length + 1));
  if (copy) memcpy(copy, text, length + 1);
  return copy;
}

int32_t SlotStartModule(const char* origin, const char* moduleFile, JobRequest* request) {
  HostDialog* d = HostSlotEnter("StartModule", nullptr);
  if (!d) return 0;
  Host* host = d->host;
  HostLog(d, "StartModule " + Quote(origin) + " " + Quote(moduleFile));
  size_t allocated = 0;
  {
    std::lock_guard<std::mutex> lock(host->mutex);
    // Finds only the exact start of a block; a pointer into the middle of one counts as no host
    // memory. The size is copied out so that the lock is held just for the lookup.
    auto it = host->allocations.find(request);
    if (it != host->allocations.end()) allocated = it->second;
  }
  // A block larger than a JobRequest is accepted. For a smaller one the started module would read
  // past its end.
  if (!request || allocated < sizeof(JobRequest)) {
    HostFinding(d, "StartModule with a request that is not host memory of a whole JobRequest");
    return 0;
  }
  // Module files are looked up by name in the module folder, never by a path.
  if (!moduleFile || !*moduleFile || strchr(moduleFile, '/') || strcmp(moduleFile, "..") == 0) {
    HostFinding(d, "StartModule with the module file " + Quote(moduleFile));
    return 0;
  }
  HostCall call;
  call.module = host->config.moduleDir + "/" + moduleFile;
  call.lineName = std::string("job-") + (origin ? origin : "");
  call.isRequest = true;
  // The new dialog gets the script set for started modules, not the remaining steps of the dialog
  // that starts it.
  call.script = host->config.startedScript;
  std::unique_ptr<HostDialog> started = HostNewDialog(host, call);
  started->modulePath = call.module;
  started->result.module = call.module;
  std::string error;
  if (!HostLoadModule(host, call.module, &started->module, &error)) {
    // The new dialog is dropped with its unique_ptr on this return, and the request has not been
    // changed yet.
    HostFinding(d, error);
    return 0;
  }
  started->result.displayName = started->module.getInfo(&started->result.info);
  // Set in the caller's own block, as the request is passed on by pointer and not copied. It must
  // happen before the thread starts and reads the options.
  request->options |= JobOptionSendQueuedNow;
  started->request = request;
  started->ctx.Request = request;
  HostLog(d, "StartModule runs dialog " + std::to_string(started->id));
  // Both log lines come before the thread starts, because started may no longer hold the dialog
  // after that call.
  HostLog(started.get(), "dialog request on " + call.module + " started by dialog " + std::to_string(d->id));
  HostStartDialogThread(host, &started, false);
  return 1;
}

// ---- directory ----------------------------------------------------------------------

int32_t SlotAdGetAttribute(DialogContext* ctx, const char* who, const char* attribute, char* out,
                           int32_t outSize) {
  HostDialog* d = HostSlotEnter("AdGetAttribute", ctx);
  if (!d) return 0;
  std::string value;
  int found = HostDirectoryGet(d->host->directory, who, attribute, &value);
  if (out && outSize > 0) {
    // Cleared first, so a module that ignores the result reads an empty string and not old buffer
    // contents when nothing is found.
    out[0] = 0;
    if (found) StrLCopy(out, value.c_str(), static_cast<size_t>(outSize));
  }
  HostLog(d, "AdGetAttribute " + Quote(who) + " " + Quote(attribute) + " -> " + (found ? Quote(value.c_str()) : "0"));
  // Found alone is not enough: without a usable buffer the answer is 0, although the log shows the
  // value.
  return found && out && outSize > 0 ? 1 : 0;
}

int32_t SlotAdSearch(DialogContext* ctx, char (*sids)[84], int32_t n, const char* attribute, const char* value) {
  HostDialog* d = HostSlotEnter("AdSearch", ctx);
  if (!d) return 0;
  std::vector<std::string> found = HostDirectorySearch(d->host->directory, attribute, value);
  int32_t written = 0;
  for (const std::string& sid : found) {
    // Stops at the room given: with three hits and n = 2 the result is 2. A NULL array, or n of 0
    // or less, gives 0.
    if (!sids || written >= n) break;
    StrLCopy(sids[written++], sid.c_str(), 84);
  }
  HostLog(d, "AdSearch " + Quote(attribute) + " " + Quote(value) + " -> " + std::to_string(written));
  return written;
}

int32_t SlotAdProfileState(DialogContext* ctx) {
  HostDialog* d = HostSlotEnter("AdProfileState", ctx);
  // -1 is the answer without a dialog; otherwise the state comes from the directory fixture.
  if (!d) return -1;
  HostLog(d, "AdProfileState -> " + std::to_string(d->host->directory.state));
  return d->host->directory.state;
}

}  // namespace

// Gives the dialog its request at a new address, as a script's moverequest asks. Without a
// request, or when memory runs out, the old pointer stays. The new block is registered by
// HostAllocate, so StartModule accepts it as well. The old block is not freed here.
void HostMoveRequest(HostDialog* d) {
  if (!d->ctx.Request) return;
  auto* moved = static_cast<JobRequest*>(HostAllocate(d, sizeof(JobRequest)));
  if (!moved) return;
  // Copied byte for byte, so pointers inside the request still lead to the same data. The context
  // is switched only after the copy is complete.
  memcpy(moved, d->ctx.Request, sizeof(JobRequest));
  HostLog(d, "request moved to new host memory");
  d->ctx.Request = moved;
}

bool HostIsNamedByte(size_t offset) {
  for (const Range& range : kNamedFields) {
    // The end is exclusive: a field at offset 8 with size 4 covers bytes 8 to 11.
    if (offset >= range.offset && offset < range.offset + range.size) return true;
  }
  return false;
}

// Works in two passes: traps first, then the real handlers by name. A slot missing from the name
// table still gets its handler here, since the assignments come last and overwrite the trap.
void HostFillSlots(DialogContext* ctx) {
  for (size_t i = 0; i < kSlotCount; ++i) {
    size_t offset = kFirstSlot + i * sizeof(void*);
    // Leaves named positions alone, so data fields in this part of the record are not overwritten
    // with a function pointer.
    if (HostIsNamedByte(offset)) continue;
    auto trap = kTraps[i];
    // Copied as bytes because the record may declare the position with another type than the
    // trap's, or not as a function pointer at all.
    memcpy(reinterpret_cast<unsigned char*>(ctx) + offset, &trap, sizeof trap);
  }
  ctx->DeclareInterface = SlotDeclareInterface;
  ctx->HangUp = SlotHangUp;
  ctx->DbQuery = SlotDbQuery;
  ctx->DbExec = SlotDbExec;
  ctx->DbClose = SlotDbClose;
  ctx->DbGetText = SlotDbGetText;
  ctx->DbGetString = SlotDbGetString;
  ctx->DbGetInt = SlotDbGetInt;
  ctx->DbGetTime = SlotDbGetTime;
  ctx->DbFetch = SlotDbFetch;
  ctx->Play = SlotPlay;
  ctx->SetVolume = SlotSetVolume;
  ctx->WaitPlayed = SlotWaitPlayed;
  // The recording, mail and fax handlers come from other files and carry the HostSlot prefix; the
  // rest are local to this one.
  ctx->RecordStart = HostSlotRecordStart;
  ctx->RecordStop = HostSlotRecordStop;
  ctx->GetKey = SlotGetKey;
  ctx->ClearKeys = SlotClearKeys;
  ctx->Dial = SlotDial;
  ctx->Connect = SlotConnect;
  ctx->RejectCall = SlotRejectCall;
  ctx->MailCreate = HostSlotMailCreate;
  ctx->MailSend = HostSlotMailSend;
  ctx->MailAddPart = HostSlotMailAddPart;
  ctx->MailFree = HostSlotMailFree;
  ctx->FaxRxToFiles = HostSlotFaxRxToFiles;
  ctx->FaxDataToFiles = HostSlotFaxDataToFiles;
  ctx->FaxReportPdf = HostSlotFaxReportPdf;
  ctx->FaxRxPrint = HostSlotFaxRxPrint;
  ctx->SendFax = HostSlotSendFax;
  ctx->Alloc = SlotAlloc;
  ctx->StrDup = SlotStrDup;
  ctx->StartModule = SlotStartModule;
  ctx->AdGetAttribute = SlotAdGetAttribute;
  ctx->AdSearch = SlotAdSearch;
  ctx->AdProfileState = SlotAdProfileState;
}
