// Modules unloaded between dialogs. In this mode the host opens a module file afresh for
// every dialog, without RTLD_NODELETE, and closes it when the dialog ends, so the last
// dialog of a module to end unloads it, as a server that frees idle modules does: a
// module whose threads outlive it brings the run down here rather than in the field.
#include <dlfcn.h>

#include "standins/host/host_internal.h"

void HostSetUnloadModules(Host* host, bool unload) { host->config.unloadModules = unload; }

void* HostOpenModuleFile(Host* host, const std::string& path) {
  int flags = RTLD_NOW | RTLD_LOCAL;
  // Otherwise modules stay mapped until the process ends, as their caches do.
  if (!host->config.unloadModules) flags |= RTLD_NODELETE;
  return dlopen(path.c_str(), flags);
}

bool HostKeepsModulesOpen(const Host* host) { return !host->config.unloadModules; }

void HostDialogUnloadModule(HostDialog* dialog) {
  if (!dialog->module.handle || HostKeepsModulesOpen(dialog->host)) return;
  HostLog(dialog, "unload " + dialog->modulePath);
  dlclose(dialog->module.handle);
  dialog->module = LoadedModule();
}
