// A minimal stand-in for the host's side of a dialog context, for tests that load
// modules: records DeclareInterface calls and played items.
#pragma once
#include <dlfcn.h>

#include <string>
#include <vector>

#include "dialog/framework/module_frame.h"

struct FakeDialog {
  DialogContext ctx;
  std::vector<std::pair<int32_t, int32_t>> declared;  // (version, record size) per call
  int callsBeforeDeclare = 0;                         // other slots used before it
  std::vector<std::string> played;
};

// A zeroed context of an incoming call whose DeclareInterface and Play record into the
// FakeDialog; the database slots fail, GetKey and HangUp end the call, Dial and Connect
// fail. The mail, fax, directory and memory slots stay NULL.
void FakeDialogInit(FakeDialog* fake, const char* lineName);

// A loaded module and its three entry points; handle NULL when loading failed
// (error holds dlerror()).
struct LoadedModule {
  void* handle = nullptr;
  std::string error;
  GetInfoFn getInfo = nullptr;
  StartRequestFn startRequest = nullptr;
  StartFn start = nullptr;
};

// dlopen(RTLD_NOW | RTLD_LOCAL) of the file and dlsym of the three exports.
LoadedModule ModuleLoad(const std::string& path);
