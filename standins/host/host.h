// The stand-in host: loads dialog modules, builds the dialog context of a call or a
// client request, answers every callback slot (and traps the slots no module may
// call), and checks after each dialog that the host's bytes of the record are unchanged
// and that every cursor was closed exactly once.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "dialog/framework/dialog_context.h"
#include "dialog/framework/module_frame.h"
#include "standins/host/host_db.h"
#include "standins/host/host_script.h"

struct Host;

struct HostConfig {
  std::string outputDir;      // everything the dialogs produce goes here (created)
  std::string databasePath;   // empty: <outputDir>/database.sqlite
  // The database is shared with other hosts (orvahost --database): one clock for all,
  // the machine's real time (HostDbUseSharedClock).
  bool sharedDatabase = false;
  // The folders behind the virtual paths "/record/", "/fax.in/" and "/fax.out/". HostCreate
  // writes them into the profile the common library reads ([tts] pcm_record, [spool]
  // fax.in and fax.out) so that modules map the paths to the same folders. Empty: the
  // folder the profile names when it exists, else <outputDir>/record, fax.in, fax.out
  // (a key that stands empty in the profile is left empty: no such folder configured).
  std::string recordDir;
  std::string faxInDir;
  std::string faxOutDir;
  std::string moduleDir;      // where StartModule finds module files by name
  std::string directoryFile;  // directory fixture; empty: no directory profile
  std::string defaultSender = "orvahost@localhost";
  HostScript startedScript;   // the far end of every dialog begun through StartModule
  bool unloadModules = false;  // unload each module when its dialog ends (no RTLD_NODELETE)
  // What a scenario lacks or gets wrong becomes a finding (orvahost): a prompt the dialog
  // plays that the prompts table does not hold; a request the dialog refuses (status
  // 3xx/4xx) or a call it does not take, each with the account and contact rows it
  // looked up and did not find; a lookup of a row in the module's own table (mervola for
  // mervola.zrd) that nothing in that table answered; a fax file on the line that is no
  // fax; a fax file in the script of a voice call. Off for tests that leave rows out or
  // hand placeholder fax files on purpose.
  bool scenarioGapsAreFindings = false;
};

// The fields of a client's job request as the scenario gives them; the host copies
// them into a JobRequest of its own and always clears JobOptions 0x100.
struct HostRequestFields {
  JobRequest fields = {};
  std::string documentFile;  // read into data / contentSize
};

// One dialog to run.
struct HostCall {
  std::string module;         // module file: a path, or a name inside moduleDir
  bool isRequest = false;     // request: Start only, with the request; call: StartRequest first
  bool callBack = false;      // the host calls the caller back (StartRequest answered 2 before):
                              // Start only, with Incoming 0
  std::string lineName = "Line1";
  std::string calledNumber, callerNumber, redirectingNumber, presentedNumber;
  int32_t callType = CallTypeVoice;
  int32_t incoming = 1;
  uint32_t flags = 0;
  int32_t faxHandle = 0;
  int32_t endCause = 0;       // EndCause the call's fax transfer leaves (in the record from the start)
  HostRequestFields request;
  HostScript script;
};

// What one dialog did, for the caller and the result file.
struct HostDialogResult {
  int dialogId = 0;
  std::string module;
  std::string displayName;
  int32_t info = 0;
  int32_t startRequestAnswer = -1;  // -1: not asked (a request)
  bool started = false;
  int32_t status = 0;               // JobRequest.status after Start (requests only)
  int32_t progress = 0;             // JobRequest.progress after Start (requests only)
  uint32_t options = 0;             // JobRequest.options as the dialog saw it
  std::string callerNumber;         // the number fields as the dialog left them
  std::string presentedNumber;
  int32_t aliveTime = 0;            // AliveTime as the dialog left it
  std::vector<std::string> findings;  // faults of the module: empty when the run is clean
};

// A second actor that arrives while a dialog sends a fax (ScriptOutcome.whileSending):
// the host runs the call to its end inside SendFax, before the send's outcome, and
// keeps its result here.
struct HostSideDialog {
  HostCall call;
  HostDialogResult result;
  bool ran = false;
};

// A host writing into config.outputDir; NULL with *error set when a folder or the
// database cannot be made.
Host* HostCreate(const HostConfig& config, std::string* error);
// Waits for dialogs still running (started through StartModule), writes the journal
// and the database dump into the output folder (the transcript, transcript.txt, is
// written line by line as the dialogs go), releases host memory and unloads the modules.
void HostDestroy(Host* host);

HostDb* HostDatabase(Host* host);
// The host's configuration with every folder filled in.
const HostConfig& HostGetConfig(Host* host);

// Switches the unloading of modules between dialogs on or off (HostConfig.unloadModules).
void HostSetUnloadModules(Host* host, bool unload);

// Makes the module file name (inside moduleDir) resolve to entry points linked into
// this program instead of a .zrd on disk: module tests link a module's objects with the
// host and a virtual clock, and dialogs begun through StartModule find the module too.
void HostAddLinkedModule(Host* host, const std::string& fileName, GetInfoFn getInfo,
                         StartRequestFn startRequest, StartFn start);

// Runs one dialog on a thread of its own and waits for it. A call is offered to
// StartRequest first and started only when the answer is 0. 0 when the module cannot
// be loaded (*result->findings says why), else 1; a clean run has no findings.
int HostRunDialog(Host* host, const HostCall& call, HostDialogResult* result);
// Waits for the dialogs that StartModule began and returns their results in start order.
std::vector<HostDialogResult> HostWaitStartedDialogs(Host* host);

// The transcript so far: one line per slot call, "[dialog] WHAT details".
std::vector<std::string> HostTranscript(Host* host);
