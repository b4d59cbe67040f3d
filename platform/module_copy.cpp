// The loader's record of the file holding this code tells: the program's own record
// has an empty name, a shared object's carries its path.
#include "platform/module_copy.h"

#include <dlfcn.h>
#include <link.h>

int PlatformCopyIsInModule() {
  Dl_info info;
  struct link_map* map = nullptr;
  void* self = reinterpret_cast<void*>(&PlatformCopyIsInModule);
  if (dladdr1(self, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map || !map->l_name) return 0;
  return map->l_name[0] != 0 ? 1 : 0;
}
