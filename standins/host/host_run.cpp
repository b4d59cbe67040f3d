// Running dialogs: loading modules, building the context record with the canary in the
// host's bytes, one thread per dialog, the aborter thread, and the checks after a run.
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/strings.h"
#include "common/times.h"
#include "dialog/framework/job_status.h"
#include "platform/clock.h"
#include "standins/host/host_internal.h"

// Runs a module's dialog from preparation to result. HostPrepareDialog loads the module, fills the
// context record and attaches the request; HostRunDialogOnThread calls the module on the dialog's
// own thread, then checks and copies the outcome; HostFinishPreparedDialog hands the result out
// and releases the request. Slots come in through HostSlotEnter, which finds the dialog by this
// thread-local pointer or, on other threads, by its record in gRunning. host->mutex guards the
// module table, the transcript and the started dialogs; HostLog takes it, so code that holds it
// must not log.
thread_local HostDialog* tHostDialog = nullptr;

namespace {

// The dialogs running now by their context records, so that a slot that carries the
// record (DbExec, DbQuery) finds its dialog when a thread of the module's own calls it.
std::mutex gRunningMutex;
std::map<const DialogContext*, HostDialog*> gRunning;

// Entered before the module is called and erased before FinishDialog, so that a lookup by record
// does not find a dialog whose checks have begun.
void SetRunning(HostDialog* dialog, bool running) {
  std::lock_guard<std::mutex> lock(gRunningMutex);
  if (running) {
    gRunning[&dialog->ctx] = dialog;
  } else {
    gRunning.erase(&dialog->ctx);
  }
}

HostDialog* RunningDialog(const DialogContext* ctx) {
  std::lock_guard<std::mutex> lock(gRunningMutex);
  auto it = gRunning.find(ctx);
  return it == gRunning.end() ? nullptr : it->second;
}

// Fills the bytes of the record that no named field covers. CheckCanary compares them with the
// copy in `before`, not with this value.
const unsigned char kCanary = 0xA5;
// How long the far end of a fax call takes to send its fax before it hangs up.
constexpr int kFaxTransferMs = 500;

// A folder that is there already counts as made. mkdir makes one level, so the parent has to
// exist.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// The aborter thread of a dialog: sets AbortFlag when a slot asks for it (the slot
// waits) or when the script's time has passed.
void AborterLoop(HostDialog* dialog) {
  int afterMs = -1;
  // Picks the earliest timed abort; a negative afterMs marks an abort tied to a slot call, which
  // HostSlotEnter handles. With 800, -1 and 300 the result is 300; with no timed abort it stays -1
  // and the clock is not looked at.
  for (const ScriptAbort& abort : dialog->script.aborts) {
    if (abort.afterMs >= 0 && (afterMs < 0 || abort.afterMs < afterMs)) afterMs = abort.afterMs;
  }
  uint64_t start = PlatformTickMs();
  while (!dialog->aborterStop.load()) {
    bool set = false;
    {
      std::lock_guard<std::mutex> lock(dialog->abortMutex);
      if (dialog->abortRequested) {
        dialog->abortRequested = false;
        set = true;
      }
    }
    if (afterMs >= 0 && PlatformTickMs() - start >= static_cast<uint64_t>(afterMs)) {
      // Back to -1, so that the timed abort fires once and is logged once.
      afterMs = -1;
      set = true;
      HostLog(dialog, dialog->farEndHangsUp ? "the far end hangs up: its fax is sent (the script has run out)"
                                            : "ABORT after the scripted time");
    }
    if (set) {
      // The flag is stored before abortDone is set: a slot waiting in HostRequestAbort goes on
      // only when the module can already see the abort. A timed abort sets abortDone too, which is
      // right for a waiter, as the flag is up either way.
      __atomic_store_n(&dialog->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
      std::lock_guard<std::mutex> lock(dialog->abortMutex);
      dialog->abortDone = true;
    }
    PlatformSleepMs(1);
  }
}

std::string Hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Compares the host's bytes of the record with what they were before the run.
void CheckCanary(HostDialog* dialog) {
  const unsigned char* now = reinterpret_cast<const unsigned char*>(&dialog->ctx);
  // An offset past the last byte stands for "no change found yet". If bytes 40 and 41 differ,
  // first becomes 40 and stays there while count reaches 2.
  size_t first = sizeof(DialogContext);
  size_t count = 0;
  for (size_t i = 0; i < sizeof(DialogContext); ++i) {
    if (HostIsNamedByte(i) || now[i] == dialog->before[i]) continue;
    if (first == sizeof(DialogContext)) first = i;
    ++count;
  }
  if (count) {
    HostFinding(dialog, std::to_string(count) + " host byte(s) of the context changed, the first at offset " +
                            std::to_string(first));
  }
}

// The checks after a dialog: host bytes, cursors, mails. A recording still running
// ends with the call, as on a real line (the fax reception dialog relies on it).
void FinishDialog(HostDialog* dialog) {
  if (dialog->recording.active) {
    HostLog(dialog, "call ended: the recording stops");
    HostRecordingStop(dialog);
  }
  // Joinable only when the script had an abort or the fax hang-up was added. The thread is joined
  // before the record is compared and read, so that it no longer writes AbortFlag meanwhile.
  if (dialog->aborter.joinable()) {
    dialog->aborterStop.store(true);
    dialog->aborter.join();
  }
  CheckCanary(dialog);
  for (const std::string& finding : HostDbCheckOwner(dialog->host->db, dialog->id)) {
    HostFinding(dialog, finding);
  }
  // What is left in the list when the dialog ends was not freed by the module. The subject is read
  // for the finding before the mail is released.
  for (HostMailRecord* record : dialog->mails) {
    HostFinding(dialog, "mail '" + std::string(HostMailSubject(record->mail)) + "' never freed");
    HostMailFree(record->mail);
    delete record;
  }
  dialog->mails.clear();
  // HostSlotEnter sets declared when it reports a slot called too early, so such a dialog gets
  // that finding and not this one as well.
  if (dialog->result.started && !dialog->declared) HostFinding(dialog, "Start never called DeclareInterface");
  // The module can write to these fields, so the length is bounded by the field: text that fills
  // it without a terminating zero is still read within its bounds.
  dialog->result.callerNumber = std::string(dialog->ctx.CallerNumber, strnlen(dialog->ctx.CallerNumber, sizeof dialog->ctx.CallerNumber));
  dialog->result.presentedNumber =
      std::string(dialog->ctx.PresentedNumber, strnlen(dialog->ctx.PresentedNumber, sizeof dialog->ctx.PresentedNumber));
  dialog->result.aliveTime = dialog->ctx.AliveTime;
  // The result is read where the record points when the dialog ends: a module may have
  // moved on to a copy of its own when the host moved the request meanwhile.
  const JobRequest* seen = dialog->ctx.Request ? dialog->ctx.Request : dialog->request;
  // Null for a plain call that carries no request; status, progress and options of the result then
  // keep the values they had.
  if (seen) {
    dialog->result.status = seen->status;
    dialog->result.progress = seen->progress;
    dialog->result.options = seen->options;
  }
  if (dialog->faxRefused && seen && seen->status == JobStatusOk) {
    HostFinding(dialog, "the dialog reported status 200 (sent) for a fax that SendFax refused");
  }
  HostReportScenarioGaps(dialog, seen != nullptr);
  // Copied at the end, so that the findings of the checks above are in the result. HostFinding
  // takes this same mutex and must not be called from here on.
  std::lock_guard<std::mutex> lock(dialog->findingsMutex);
  dialog->result.findings = dialog->findings;
}

}  // namespace

// Body of a dialog's thread. With isCall the module is asked by StartRequest first and Start runs
// only if it takes the call; without it Start runs at once.
void HostRunDialogOnThread(HostDialog* dialog, bool isCall) {
  tHostDialog = dialog;
  SetRunning(dialog, true);
  // The reference for CheckCanary, taken before the aborter or the module can touch the record.
  memcpy(dialog->before, &dialog->ctx, sizeof(DialogContext));
  // The far end of a fax call sends its fax and hangs up: a call ends when its script
  // runs out, as a voice call does when no key step is left. A script with abort lines
  // says itself when the call ends.
  if (isCall && dialog->ctx.CallType == CallTypeFax && dialog->script.aborts.empty()) {
    ScriptAbort hangUp;
    hangUp.afterMs = kFaxTransferMs;
    dialog->script.aborts.push_back(hangUp);
    dialog->farEndHangsUp = true;
  }
  // Started after the list of aborts is complete, as AborterLoop reads it once at its beginning.
  // Scripted times therefore count from here and include the time StartRequest takes.
  if (!dialog->script.aborts.empty()) dialog->aborter = std::thread(AborterLoop, dialog);
  // Preset to "take", so that a request, a callback or a started dialog passes the test below
  // without a question to the module.
  int32_t answer = StartRequestTake;
  if (isCall) {
    answer = dialog->module.startRequest(&dialog->ctx);
    dialog->result.startRequestAnswer = answer;
    HostLog(dialog, "StartRequest -> " + std::to_string(answer));
  }
  if (answer == StartRequestTake) {
    // HostSlotEnter demands DeclareInterface as the first slot only while inStart is set; slots
    // called during StartRequest are exempt.
    dialog->inStart = true;
    dialog->declared = false;
    dialog->result.started = true;
    HostLog(dialog, "Start");
    int32_t rc = dialog->module.start(&dialog->ctx);
    dialog->inStart = false;
    HostLog(dialog, "Start returned " + std::to_string(rc) +
                        (dialog->request ? ", status " + std::to_string(dialog->request->status) : ""));
  }
  // The record leaves the table first, then the checks read it, and the module is unloaded after
  // both, when Start has returned and the aborter has been joined.
  SetRunning(dialog, false);
  FinishDialog(dialog);
  HostDialogUnloadModule(dialog);
  tHostDialog = nullptr;
}

// Adds "[3] Start" for dialog 3 to the transcript in memory and in the file. One lock covers both,
// so the lines have the same order in each.
void HostLog(HostDialog* dialog, const std::string& line) {
  std::string entry = "[" + std::to_string(dialog->id) + "] " + line;
  Host* host = dialog->host;
  std::lock_guard<std::mutex> lock(host->mutex);
  host->transcript.push_back(entry);
  if (host->transcriptFile) {
    fprintf(host->transcriptFile, "%s\n", entry.c_str());
    fflush(host->transcriptFile);
  }
}

// The findings lock is released before HostLog takes the host's, so the two are never held
// together here.
void HostFinding(HostDialog* dialog, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(dialog->findingsMutex);
    dialog->findings.push_back(text);
  }
  HostLog(dialog, "FINDING " + text);
}

// Returns once AbortFlag is set. With an aborter thread the request is handed over and waited for;
// without one the caller sets the flag itself.
void HostRequestAbort(HostDialog* dialog) {
  if (!dialog->aborter.joinable()) {
    __atomic_store_n(&dialog->ctx.AbortFlag, 1, __ATOMIC_RELEASE);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(dialog->abortMutex);
    // Both change under one lock: an abortDone left from an earlier abort must not end the wait
    // below before this request is served.
    dialog->abortRequested = true;
    dialog->abortDone = false;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(dialog->abortMutex);
      if (dialog->abortDone) break;
    }
    PlatformSleepMs(1);
  }
}

// Entry of a slot: finds the calling dialog, checks the order of calls and fires the aborts
// scripted for this call. Returns null when neither the thread nor the record leads to a dialog.
HostDialog* HostSlotEnter(const char* slot, DialogContext* ctx) {
  HostDialog* dialog = tHostDialog;
  if (!dialog && ctx) {
    // A thread of the module's own, within its dialog: the slot's work only, no
    // bookkeeping of the dialog's thread.
    dialog = RunningDialog(ctx);
    if (dialog) return dialog;
  }
  if (!dialog) {
    fprintf(stderr, "orvahost: slot %s called from a thread that runs no dialog\n", slot);
    return nullptr;
  }
  if (ctx && ctx != &dialog->ctx) HostFinding(dialog, std::string(slot) + " called with a foreign context");
  if (dialog->inStart && !dialog->declared && strcmp(slot, "DeclareInterface") != 0) {
    HostFinding(dialog, std::string(slot) + " called before DeclareInterface");
    dialog->declared = true;  // report it once
  }
  // Counted per slot name from 1, so an abort with count 2 fires at the second call of its slot.
  // HostRequestAbort waits, so the slot goes on with AbortFlag already set.
  int calls = ++dialog->slotCalls[slot];
  for (const ScriptAbort& abort : dialog->script.aborts) {
    if (abort.afterMs < 0 && abort.slot == slot && abort.count == calls) {
      HostLog(dialog, std::string("ABORT at ") + slot + " call " + std::to_string(calls));
      HostRequestAbort(dialog);
    }
  }
  return dialog;
}

// Makes the folder if needed and builds the path: number 7 and name "a/b.pdf" give "007-a_b.pdf"
// in it. The number keeps files of the same name apart as long as callers pass different ones.
std::string HostOutputFile(Host* host, const char* folder, int number, const std::string& name) {
  std::string dir = host->config.outputDir + "/" + folder;
  MakeFolder(dir);
  char prefix[16];
  snprintf(prefix, sizeof prefix, "%03d-", number);
  std::string safe = name;
  for (char& c : safe) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
    // negative, fall below 0x20 and be replaced.
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|' || static_cast<unsigned char>(c) < 0x20) {
      c = '_';
    }
  }
  return dir + "/" + prefix + safe;
}

int HostLoadModule(Host* host, const std::string& path, LoadedModule* module, std::string* error) {
  // Held for the whole load, so that two dialogs asking for the same path do not both load it and
  // enter it.
  std::lock_guard<std::mutex> lock(host->mutex);
  auto it = host->modules.find(path);
  // Finds modules kept open and those entered by HostAddLinkedModule, which have no handle and
  // never reach the file.
  if (it != host->modules.end()) {
    *module = it->second;
    return 1;
  }
  LoadedModule loaded;
  loaded.handle = HostOpenModuleFile(host, path);
  if (!loaded.handle) {
    *error = std::string("cannot load ") + path + ": " + dlerror();
    return 0;
  }
  loaded.getInfo = reinterpret_cast<GetInfoFn>(dlsym(loaded.handle, "GetInfo"));
  loaded.startRequest = reinterpret_cast<StartRequestFn>(dlsym(loaded.handle, "StartRequest"));
  loaded.start = reinterpret_cast<StartFn>(dlsym(loaded.handle, "Start"));
  if (!loaded.getInfo || !loaded.startRequest || !loaded.start) {
    dlclose(loaded.handle);
    *error = path + ": does not export GetInfo, StartRequest and Start";
    return 0;
  }
  // When modules are not kept open nothing is entered, and the next dialog on this path opens the
  // file again.
  if (HostKeepsModulesOpen(host)) host->modules[path] = loaded;
  *module = loaded;
  return 1;
}

std::unique_ptr<HostDialog> HostNewDialog(Host* host, const HostCall& call) {
  auto dialog = std::make_unique<HostDialog>();
  dialog->host = host;
  {
    std::lock_guard<std::mutex> lock(host->mutex);
    dialog->id = host->nextDialogId++;
  }
  dialog->result.dialogId = dialog->id;
  dialog->script = call.script;
  DialogContext* ctx = &dialog->ctx;
  // The order counts: canary over everything, named bytes to zero, then slots and values. An
  // earlier HostFillSlots would be overwritten by the fill.
  memset(ctx, kCanary, sizeof *ctx);
  // Named fields start cleared; the host's bytes keep the canary.
  for (size_t i = 0; i < sizeof *ctx; ++i) {
    if (HostIsNamedByte(i)) reinterpret_cast<unsigned char*>(ctx)[i] = 0;
  }
  HostFillSlots(ctx);
  ctx->StartTime = TimeNow();
  StrLCopy(ctx->LineName, call.lineName.c_str(), sizeof ctx->LineName);
  StrLCopy(ctx->CalledNumber, call.calledNumber.c_str(), sizeof ctx->CalledNumber);
  StrLCopy(ctx->CallerNumber, call.callerNumber.c_str(), sizeof ctx->CallerNumber);
  StrLCopy(ctx->RedirectingNumber, call.redirectingNumber.c_str(), sizeof ctx->RedirectingNumber);
  StrLCopy(ctx->PresentedNumber, call.presentedNumber.c_str(), sizeof ctx->PresentedNumber);
  ctx->CallType = call.callType;
  // A callback is never incoming, whatever the scenario says.
  ctx->Incoming = call.callBack ? 0 : call.incoming;
  dialog->callBack = call.callBack;
  ctx->Flags = call.flags;
  ctx->FaxHandle = call.faxHandle;
  ctx->EndCause = call.endCause;
  return dialog;
}

void HostStartDialogThread(Host* host, std::unique_ptr<HostDialog>* owned, bool wait) {
  HostDialog* dialog = owned->get();
  // Neither a request nor a callback: only such a dialog is asked through StartRequest.
  bool isCall = dialog->request == nullptr && !dialog->callBack;
  if (wait) {
    std::thread thread(HostRunDialogOnThread, dialog, isCall);
    thread.join();
    return;
  }
  // The host becomes the owner. Thread and dialog are entered under one lock, and the new thread's
  // first log line waits for it. The dialog object itself does not move, so the thread's pointer
  // stays valid.
  std::lock_guard<std::mutex> lock(host->mutex);
  host->startedThreads.emplace_back(HostRunDialogOnThread, dialog, false);
  host->started.push_back(std::move(*owned));
}

// Each failure sets *error, undoes what was set up so far and returns null; from HostDbOpen on
// that includes closing the database.
Host* HostCreate(const HostConfig& config, std::string* error) {
  auto* host = new Host;
  host->config = config;
  if (host->config.databasePath.empty()) host->config.databasePath = config.outputDir + "/database.sqlite";
  if (!MakeFolder(config.outputDir)) {
    *error = "cannot make the output folder " + config.outputDir;
    delete host;
    return nullptr;
  }
  if (!HostSetUpFolders(host, error)) {
    delete host;
    return nullptr;
  }
  if (!config.directoryFile.empty() && !HostDirectoryLoad(&host->directory, config.directoryFile, error)) {
    delete host;
    return nullptr;
  }
  host->db = HostDbOpen(host->config.databasePath.c_str(), error);
  if (!host->db) {
    delete host;
    return nullptr;
  }
  if (config.sharedDatabase) HostDbUseSharedClock(host->db);
  // The transcript is written as the dialogs go, so that a run that hangs shows how far
  // it came.
  host->transcriptFile = fopen((config.outputDir + "/transcript.txt").c_str(), "wb");
  if (!host->transcriptFile) {
    *error = "cannot write " + config.outputDir + "/transcript.txt";
    HostDbClose(host->db);
    delete host;
    return nullptr;
  }
  return host;
}

HostDb* HostDatabase(Host* host) { return host->db; }

const HostConfig& HostGetConfig(Host* host) { return host->config; }

void HostAddLinkedModule(Host* host, const std::string& fileName, GetInfoFn getInfo,
                         StartRequestFn startRequest, StartFn start) {
  LoadedModule linked;
  linked.getInfo = getInfo;
  linked.startRequest = startRequest;
  linked.start = start;
  std::lock_guard<std::mutex> lock(host->mutex);
  // The key has to equal the path HostPrepareDialog builds: with moduleDir "mods", "fax.so" is
  // found as "mods/fax.so". With an empty moduleDir the name stays bare there, hence the second
  // entry.
  host->modules[host->config.moduleDir + "/" + fileName] = linked;
  if (host->config.moduleDir.empty()) host->modules[fileName] = linked;
}

int HostPrepareDialog(Host* host, const HostCall& call, std::unique_ptr<HostDialog>* prepared,
                      HostDialogResult* result) {
  std::unique_ptr<HostDialog> dialog = HostNewDialog(host, call);
  std::string path = call.module;
  // A bare name is looked for in moduleDir; a name with a slash is taken as it is.
  if (path.find('/') == std::string::npos && !host->config.moduleDir.empty()) {
    path = host->config.moduleDir + "/" + path;
  }
  dialog->modulePath = path;
  dialog->result.module = path;
  std::string error;
  if (!HostLoadModule(host, path, &dialog->module, &error)) {
    // Written straight into the result, because FinishDialog, which copies the dialog's findings
    // there, does not run for a dialog that failed to load.
    dialog->result.findings.push_back(error);
    *result = dialog->result;
    return 0;
  }
  dialog->result.displayName = dialog->module.getInfo(&dialog->result.info);
  if (call.isRequest) {
    dialog->request = new JobRequest(call.request.fields);
    dialog->ownRequest = true;
    if (!call.request.documentFile.empty()) {
      std::ifstream in(call.request.documentFile, std::ios::binary);
      if (!in) {
        dialog->result.findings.push_back("cannot read the document " + call.request.documentFile);
        *result = dialog->result;
        delete dialog->request;
        HostDialogUnloadModule(dialog.get());
        return 0;
      }
      std::stringstream bytes;
      bytes << in.rdbuf();
      dialog->document = bytes.str();
      // Points into dialog->document, which must stay unchanged for as long as the request is
      // used.
      dialog->request->data = dialog->document.data();
      dialog->request->contentSize = static_cast<int32_t>(dialog->document.size());
    }
    // Only the host's own hand-over of a queued job carries the send-now bit.
    dialog->request->options &= ~static_cast<uint32_t>(JobOptionSendQueuedNow);
    dialog->ctx.Request = dialog->request;
  }
  const char* kind = call.isRequest ? "request" : call.callBack ? "callback" : "call";
  HostLog(dialog.get(), "dialog " + std::string(kind) + " on " + path + " (" +
                            dialog->result.displayName + ", info " + Hex32(static_cast<uint32_t>(dialog->result.info)) +
                            ")");
  HostReportFaxFileInVoiceCall(dialog.get(), call);
  *prepared = std::move(dialog);
  return 1;
}

// Call it after the dialog's thread has ended: FinishDialog reads the request that is deleted
// here.
void HostFinishPreparedDialog(HostDialog* dialog, HostDialogResult* result) {
  *result = dialog->result;
  if (dialog->ownRequest) delete dialog->request;
  dialog->request = nullptr;
}

// 1 means that the dialog was prepared and its thread ended; what went wrong during the run is in
// the result's findings.
int HostRunDialog(Host* host, const HostCall& call, HostDialogResult* result) {
  std::unique_ptr<HostDialog> dialog;
  if (!HostPrepareDialog(host, call, &dialog, result)) return 0;
  HostStartDialogThread(host, &dialog, true);
  HostFinishPreparedDialog(dialog.get(), result);
  return 1;
}

std::vector<HostDialogResult> HostWaitStartedDialogs(Host* host) {
  std::vector<HostDialogResult> results;
  for (size_t done = 0;;) {
    std::thread thread;
    {
      // The size is read anew in each round, so dialogs started while this waits are joined too.
      // The lock is dropped before the join, since a running dialog needs it to log and would
      // never end.
      std::lock_guard<std::mutex> lock(host->mutex);
      if (done >= host->startedThreads.size()) break;
      thread = std::move(host->startedThreads[done]);
    }
    if (thread.joinable()) thread.join();  // joined by an earlier wait otherwise
    ++done;
  }
  std::lock_guard<std::mutex> lock(host->mutex);
  // Covers every dialog started since HostCreate, including those an earlier wait has returned.
  for (const auto& dialog : host->started) results.push_back(dialog->result);
  return results;
}

std::vector<std::string> HostTranscript(Host* host) {
  std::lock_guard<std::mutex> lock(host->mutex);
  return host->transcript;
}

void HostDestroy(Host* host) {
  if (!host) return;
  // Comes first, as started dialogs still use the transcript file, the database and their modules.
  // The journal and the dump are taken before the database is closed.
  HostWaitStartedDialogs(host);
  const std::string& out = host->config.outputDir;
  fclose(host->transcriptFile);
  std::ofstream journal(out + "/sql.log", std::ios::binary);
  for (const std::string& line : HostDbJournal(host->db)) journal << line << "\n";
  HostDbDump(host->db, (out + "/database.sql").c_str());
  HostDbClose(host->db);
  host->started.clear();
  for (auto& entry : host->allocations) free(entry.first);
  for (auto& entry : host->modules) {
    if (entry.second.handle) dlclose(entry.second.handle);  // linked modules have none
  }
  delete host;
}
