// The host's inner records, shared by the files that run dialogs and answer slots: the
// host itself, one dialog with its context record, and the slot bookkeeping.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialog/framework/module_frame.h"
#include "standins/host/host.h"
#include "standins/host/host_directory.h"
#include "standins/host/host_mail.h"

struct LoadedModule {
  void* handle = nullptr;
  GetInfoFn getInfo = nullptr;
  StartRequestFn startRequest = nullptr;
  StartFn start = nullptr;
};

// A mail the host handed out: the record the module sees, then the host's message.
struct HostMailRecord {
  MailMessage head = {};
  HostMail* mail = nullptr;
  std::string createdTo;  // recipient given to MailCreate; head.To points here then
};

// The running recording of a dialog.
struct HostRecording {
  bool active = false;
  std::string path;
  uint64_t startMs = 0;
  ScriptRecording step;
  std::atomic<bool> stop{false};
  std::thread ticker;  // advances SilenceMs and hangs up when the script says so
};

struct HostDialog {
  Host* host = nullptr;
  int id = 0;
  std::string modulePath;
  LoadedModule module;
  DialogContext ctx;
  unsigned char before[sizeof(DialogContext)];  // the record as handed to the module
  HostScript script;
  JobRequest* request = nullptr;   // the client copy (ownRequest) or host memory from Alloc
  bool ownRequest = false;
  bool callBack = false;           // a callback the host places: no StartRequest
  std::string document;            // a client request's document bytes
  bool inStart = false;
  bool declared = false;
  int pendingOutput = 0;           // items played since the output last ended
  std::map<std::string, int> slotCalls;
  std::vector<HostMailRecord*> mails;
  HostRecording recording;
  std::mutex findingsMutex;
  std::vector<std::string> findings;
  // The aborter: another thread that sets AbortFlag when the script says so.
  std::thread aborter;
  std::mutex abortMutex;
  bool abortRequested = false;
  bool abortDone = false;
  std::atomic<bool> aborterStop{false};
  bool farEndHangsUp = false;      // a fax call: the far end hangs up once its fax is sent
  bool noFaxReported = false;      // what is wrong with the fax on the line: said once
  bool faxRefused = false;         // SendFax refused the request's document (no fax)
  // Lookups not yet fetched whose empty answer the host reports: cursor -> the prompt's
  // label, or empty for a lookup of the called number's contacts.
  std::map<int32_t, std::string> promptCursors;
  HostDialogResult result;
};

struct Host {
  HostConfig config;
  HostDb* db = nullptr;
  HostDirectory directory;
  std::mutex mutex;  // everything below
  std::vector<std::string> transcript;
  FILE* transcriptFile = nullptr;  // <outputDir>/transcript.txt, one flushed line per entry
  std::map<std::string, LoadedModule> modules;
  std::map<void*, size_t> allocations;  // Alloc and StrDup memory, released at the end
  int nextDialogId = 1;
  int mailCount = 0;
  int faxSendCount = 0;
  int printCount = 0;
  std::vector<std::unique_ptr<HostDialog>> started;  // dialogs begun through StartModule
  std::vector<std::thread> startedThreads;
};

// The dialog whose thread is running (set for the whole of StartRequest and Start).
extern thread_local HostDialog* tHostDialog;

// Appends one transcript line for the dialog.
void HostLog(HostDialog* dialog, const std::string& line);
// Records a fault of the module in the dialog's findings and the transcript.
void HostFinding(HostDialog* dialog, const std::string& text);
// Bookkeeping at the start of every slot: the dialog of this thread (NULL when the
// slot is called from a thread the host did not start), a check of ctx and of the
// interface declaration, the call count and the script's aborts at that count. A slot
// that carries the context record of a running dialog finds that dialog from a thread
// of the module's own too (without the bookkeeping): a send renews its claim so.
HostDialog* HostSlotEnter(const char* slot, DialogContext* ctx);
// Sets the abort flag from the aborter thread and waits until it is set.
void HostRequestAbort(HostDialog* dialog);

// Fills every slot of the record, named ones with the host's functions and the
// others with traps that report themselves as findings.
void HostFillSlots(DialogContext* ctx);
// Byte ranges of the record that modules may use: the named fields and slots.
bool HostIsNamedByte(size_t offset);

// Opens the module file, with RTLD_NODELETE unless modules are unloaded between dialogs.
void* HostOpenModuleFile(Host* host, const std::string& path);
// 1 when the host keeps every module it opened until it is destroyed.
bool HostKeepsModulesOpen(const Host* host);
// When modules are unloaded between dialogs: closes the dialog's module at its end.
void HostDialogUnloadModule(HostDialog* dialog);

// Loads (once per host, or once per dialog when modules are unloaded between dialogs)
// the module file; 0 with *error set when it cannot be used.
int HostLoadModule(Host* host, const std::string& path, LoadedModule* module, std::string* error);
// Prepares a dialog for the module at path and runs it on its own thread, returning
// when it is over (wait) or at once with the thread in host->startedThreads (no wait).
void HostStartDialogThread(Host* host, std::unique_ptr<HostDialog>* owned, bool wait);
// The dialog's thread body: StartRequest for a call, then Start, then the checks.
void HostRunDialogOnThread(HostDialog* dialog, bool isCall);
// Loads the call's module and makes its dialog ready to run (with the request and its
// document for a request). 1 with *prepared set; 0 with *result holding the finding.
int HostPrepareDialog(Host* host, const HostCall& call, std::unique_ptr<HostDialog>* prepared,
                      HostDialogResult* result);
// After the run: the dialog's result, and the client's copy of its request released.
void HostFinishPreparedDialog(HostDialog* dialog, HostDialogResult* result);
// A new dialog record with the call fields set and the canary in the host's bytes.
std::unique_ptr<HostDialog> HostNewDialog(Host* host, const HostCall& call);
// Settles the record and fax folders (see HostConfig), makes them and writes them into
// the profile; 0 with *error set when a folder or the profile cannot be written.
int HostSetUpFolders(Host* host, std::string* error);
// Path of a new file in the output folder's sub-folder: <out>/<folder>/<n>-<name>.
std::string HostOutputFile(Host* host, const char* folder, int number, const std::string& name);

// After the run, with result.status and startRequestAnswer set: takes the dialog's empty
// row lookups and, when the host reports scenario gaps (HostConfig), makes findings of a
// refused request (hasRequest: status 3xx/4xx), a call not taken, and the lookups that
// explain them or that the module's own table did not answer.
void HostReportScenarioGaps(HostDialog* dialog, bool hasRequest);
// When the host reports scenario gaps: a finding for a fax file in the script of a voice call.
void HostReportFaxFileInVoiceCall(HostDialog* dialog, const HostCall& call);

// Points the dialog's record at a new host copy of its request, as the real host may do
// while it sends a fax; the old request stays valid. Nothing without a request.
void HostMoveRequest(HostDialog* dialog);

// The recording slots' work: start and stop writing the caller's audio.
void HostRecordingStart(HostDialog* dialog, const char* virtualPath);
void HostRecordingStop(HostDialog* dialog);
