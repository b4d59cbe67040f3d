// readelf's view of every built module: the dynamic symbol table defines exactly the
// three entry points and nothing else.
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/outside_tool.h"

namespace {

// Names of the symbols the file defines in its dynamic symbol table (readelf columns:
// Num Value Size Type Bind Vis Ndx Name); undefined (UND) entries are imports.
std::set<std::string> DefinedDynamicSymbols(const std::string& path, bool* ok) {
  std::set<std::string> names;
  std::string command = "readelf --dyn-syms -W '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  *ok = pipe != nullptr;
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string num, value, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx)) continue;
    if (num.empty() || num.back() != ':' || ndx == "UND" || ndx == "Ndx") continue;
    fields >> name;
    if (name.empty()) continue;  // the null entry and section symbols
    names.insert(name.substr(0, name.find('@')));
  }
  *ok = pclose(pipe) == 0 && *ok;
  return names;
}

TEST(ModuleExportsOracle, ExactlyTheThreeEntryPoints) {
  ORVA_NEED_TOOL("readelf");
  const std::set<std::string> expected = {"GetInfo", "StartRequest", "Start"};
  const std::string modules[] = {
      std::string(ORVA_MODULE_DIR) + "/dorimex.zrd", std::string(ORVA_MODULE_DIR) + "/answer.zrd",
      std::string(ORVA_MODULE_DIR) + "/mervola.zrd", std::string(ORVA_MODULE_DIR) + "/quindar.zrd",
      std::string(ORVA_MODULE_DIR) + "/lupesta.zrd", std::string(ORVA_MODULE_DIR) + "/sodramel.zrd",
      std::string(ORVA_PROBE_DIR) + "/probe_a.zrd"};
  for (const std::string& path : modules) {
    bool ok = false;
    std::set<std::string> names = DefinedDynamicSymbols(path, &ok);
    ASSERT_TRUE(ok) << "readelf failed on " << path;
    EXPECT_EQ(names, expected) << path;
  }
}

}  // namespace
