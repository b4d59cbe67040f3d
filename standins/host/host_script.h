// What the far end of a call does, as a script: the keys the caller presses, time-outs
// and hang-ups, what is recorded, and the outcomes of dialling, connecting, sending
// and printing, and when the host runs out of memory for Alloc. Each waiting slot takes the next step of its own kind.
#pragma once
#include <stdint.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "standins/host/host_number.h"

// One answer to GetKey: a key, a time-out (nothing pressed) or the caller hanging up.
struct ScriptKey {
  enum Kind { Key, Timeout, HangUp } kind = Timeout;
  char key = 0;
};

// One recording: seconds of tone (or the samples of a sound file), then silence; the
// caller may hang up a number of milliseconds after the recording began. The recording
// holds what was heard until the module stops it, so a tone longer than that is cut
// there ("record tone" takes 0 to 2147483 seconds: its milliseconds fit 32 bits).
struct ScriptRecording {
  int toneMs = 0;
  std::string soundFile;  // raw 8 kHz 16-bit PCM to play into the recording instead
  int hangUpAfterMs = -1;
};

// A dialog that the host runs to its end while a fax is being sent (host.h).
struct HostSideDialog;

// Outcome of a Dial, Connect, SendFax or FaxRxPrint.
struct ScriptOutcome {
  bool ok = true;
  int32_t cause = 0;
  bool callerHungUp = false;  // Connect: the calling party left meanwhile (ConnectState -1)
  uint16_t rate = 14400;      // SendFax
  uint16_t pages = 1;
  bool highResolution = false;
  std::string station;
  bool movesRequest = false;  // SendFax: the host hands the dialog its request at a new address
  int32_t holdMs = 0;         // SendFax: the fax stays on the line this long (real time), then the outcome
  // SendFax: run this dialog to its end while the fax is on the line (set by tests)
  std::shared_ptr<HostSideDialog> whileSending;
};

// The abort flag, set from another thread: when a slot has been called `count` times,
// or `afterMs` milliseconds after the dialog started.
struct ScriptAbort {
  std::string slot;
  int count = 0;
  int afterMs = -1;
};

struct HostScript {
  std::deque<ScriptKey> keys;
  std::deque<ScriptRecording> recordings;
  std::deque<ScriptOutcome> dials;
  std::deque<ScriptOutcome> connects;
  std::deque<ScriptOutcome> faxSends;
  std::deque<ScriptOutcome> prints;
  std::vector<std::string> playFailPatterns;  // Play returns 0 for matching items ('*' wildcards)
  std::vector<ScriptAbort> aborts;
  int allocLimit = -1;  // Alloc answers NULL once this many blocks were given (-1: never)
  // Fixture files of the fax on the line, by FaxFormatMask bit (1 sff, 2 pdf, 4 tif, 8 png):
  // the received document is the SFF file, else the TIFF file, else the PDF file (never
  // the PNG), and the fax slots convert it to the files asked for. For tests, fixtures
  // that are no readable fax (placeholders, the PNG among them) are copied as the files
  // asked for instead, with faxPages pages; a host that reports scenario gaps (orvahost)
  // receives nothing from a file that is no fax or cannot be read and names it, as it
  // names a missing fax and one that could not be made into every file asked for.
  std::string faxFiles[4];
  int faxPages = 1;             // pages a print of the received fax reports
  int32_t faxConvertFails = 0;  // FaxFormatMask bits the host's converter fails to write
  bool faxReportFails = false;  // FaxReportPdf writes nothing and gives 0
};

// Adds one script line ("key 5", "timeout", "record tone 3 hangup 5000", "dial fail
// 0x3491", "fax-file sff in.sff", "fax-fail pdf png report", ...) to the script.
// Paths are taken relative to baseDir when not absolute. Each number is read within its
// field's range (HostReadNumber): causes a signed 32-bit number, sendfax rate and pages
// 0 to 65535, milliseconds and counts 0 to 2147483647 (abort at's count from 1).
// 1 on success; 0 with *error saying what is wrong with the line.
int HostScriptAddLine(HostScript* script, const std::string& line, const std::string& baseDir,
                      std::string* error);

// '*' matches any run of characters; everything else itself, ASCII case ignored.
bool HostGlobMatch(const char* text, const char* pattern);

// Splits a line into words; a word in double quotes may hold blanks.
std::vector<std::string> HostSplitWords(const std::string& line);
// path when absolute or empty, else baseDir/path.
std::string HostResolvePath(const std::string& baseDir, const std::string& path);
