// The product key's default values and the registration of the product's file types:
// class keys with the program's icon, the ORVAPATH variable of the machine's
// environment and the product version.
#include <limits.h>

#include <string>

#include "common/registry.h"
#include "common/system.h"

namespace {

// Fills the class keys from one table, then sets the product key's default values for machine and
// user, and last stores the program's folder and version for the machine. The icon text is known
// only at run time, so the table marks its place with null.
const char kEnvironmentKey[] = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

struct ClassKey {
  const char* key;
  const char* value;  // null: the icon text
};

const ClassKey kClassKeys[] = {
    {".zra", "ORVA.Adapter"}, {"ORVA.Adapter", "ORVA Adapter"}, {"ORVA.Adapter\\DefaultIcon", nullptr},
    {".zrd", "ORVA.Dialog"},  {"ORVA.Dialog", "ORVA Dialog"},   {"ORVA.Dialog\\DefaultIcon", nullptr},
    {".zrp", "ORVA.Profil"},  {"ORVA.Profil", "ORVA Profil"},   {"ORVA.Profil\\DefaultIcon", nullptr},
};

}  // namespace

int RegSetProductDefaults() {
  int machine = RegSetDefaultValue(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY, "ORVA Dialogmanager");
  int user = RegSetDefaultValue(HKEY_CURRENT_USER, REG_PRODUCT_KEY, "ORVA Client");
  // Both writes have run by now, so a failed machine write does not keep the user's default from
  // being set.
  return machine && user;
}

int RegSetClientDefault() { return RegSetDefaultValue(HKEY_CURRENT_USER, REG_PRODUCT_KEY, "ORVA Client"); }

void RegisterFileTypes() {
  uint32_t version = 0;
  if (!RegReadValue(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY, "Version", &version, sizeof version, nullptr)) version = 0;

  char folder[PATH_MAX] = "";
  char name[PATH_MAX] = "";
  ModuleFolder(nullptr, folder, sizeof folder);
  ModuleFileName(nullptr, name, sizeof name);
  // Joined without a separator, so folder has to end in '/': "/opt/orva/" and "prog" give
  // "/opt/orva/prog,0".
  std::string icon = std::string(folder) + name + ",0";
  for (const ClassKey& entry : kClassKeys) {
    RegSetDefaultValue(HKEY_CLASSES_ROOT, entry.key, entry.value ? entry.value : icon.c_str());
  }

  RegSetProductDefaults();
  RegWriteValue(HKEY_LOCAL_MACHINE, kEnvironmentKey, "ORVAPATH", folder, -1, REG_SZ);
  // A Version that could not be read counts as 0 here; an equal one is not written again.
  if (version != kRegProductVersion) {
    RegWriteValue(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY, "Version", &kRegProductVersion, sizeof kRegProductVersion,
                  REG_DWORD);
  }
}
