// fuzz-libs: orva_common
// INI text of any bytes: parse, look up, list, edit and write back; the written text
// must parse to the same value.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "common/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniDocument doc;
  IniParse(reinterpret_cast<const char*>(data), size, &doc);
  std::string value;
  IniFindValue(doc, "main", "a", &value);
  IniUnquote(value);
  std::vector<std::string> names;
  IniListKeys(doc, "main", &names);
  for (const std::string& name : names) {
    unsigned char block[4];
    if (IniFindValue(doc, "main", name.c_str(), &value)) IniStructDecode(value, block, sizeof block);
  }
  if (IniSetValue(&doc, "main", "fuzz", "v 1") >= 0) {
    const std::string text = IniSerialize(doc);
    IniDocument again;
    IniParse(text.data(), text.size(), &again);
    if (!IniFindValue(again, "main", "fuzz", &value) || value != "v 1") __builtin_trap();
  }
  return 0;
}
