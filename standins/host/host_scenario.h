// Scenario files of orvahost: one dialog (a call or a client request) with its module,
// seeds, directory fixture, injected faults and the script of the far end.
//
//   module answer.zrd              file name in the module folder, or a path
//   seed seed.sql                  SQL run on the database first (repeatable)
//   directory directory.txt        directory fixture
//   fault 0 1 *FROM sodramel*      skip, times (-1 always), statement pattern: the rest
//                                  of the line after the two numbers
//   [call]                         line, called, caller, redirecting, presented,
//                                  type voice|fax, incoming, flags, fax-handle,
//                                  end-cause (EndCause of the fax transfer),
//                                  callback 1 (the host calls the caller back:
//                                  Start only, Incoming 0)
//   [request]                      the job request's fields by name (version, targetId,
//                                  options, ...), document <file>, address <ip text>
//                                  (which fields each module reads: README.md)
//   [script]                       the far end of this dialog (see host_script.h)
//   [started-script]               the far end of dialogs begun through StartModule
// Blank lines and lines starting with '#' are skipped; relative paths are taken from
// the scenario file's folder. A value may be put in double quotes. Numbers are decimal
// (leading zeros allowed) or hex with 0x, each within the range of its field (a request's
// or call's field: the range of its type; the others: host_script.h); a number outside
// it is named with the range. A scenario's fax-file is the fax on the line:
// sff, tif or pdf (HostScriptAddLine alone also takes png, a placeholder for tests).
// A name the section does not know is named before its value is read.
#pragma once
#include <string>
#include <vector>

#include "standins/host/host.h"

struct HostScenarioFault {
  std::string pattern;
  int skip = 0;
  int times = -1;
};

struct HostScenario {
  HostCall call;
  std::vector<std::string> seeds;
  std::string directoryFile;
  std::vector<HostScenarioFault> faults;
  HostScript startedScript;
};

// Parses scenario text; 1 on success, 0 with *error giving the line number and reason.
int HostScenarioParse(const std::string& text, const std::string& baseDir, HostScenario* scenario,
                      std::string* error);
// Reads and parses the scenario file at path.
int HostScenarioLoad(const std::string& path, HostScenario* scenario, std::string* error);
