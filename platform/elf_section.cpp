// A bounded ELF64 section reader: the file is read whole (section tables of the
// files we look at are small) and every header field is checked before use.
#include "platform/elf_section.h"

#include <elf.h>
#include <stdio.h>
#include <string.h>

#include "platform/last_error.h"

namespace {

constexpr long kMaxFileSize = 256L * 1024 * 1024;

bool ReadWholeFile(const char* path, std::vector<uint8_t>& data) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    PlatformSetLastErrorFromErrno();
    return false;
  }
  bool ok = fseek(f, 0, SEEK_END) == 0;
  long size = ok ? ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxFileSize && fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    ok = fread(data.data(), 1, data.size(), f) == data.size();
  }
  fclose(f);
  if (!ok) PlatformSetLastError(kErrorReadFault);
  return ok;
}

bool Fits(uint64_t offset, uint64_t size, size_t total) { return offset <= total && size <= total - offset; }

}  // namespace

int PlatformReadElfSection(const char* path, const char* name, std::vector<uint8_t>& out) {
  out.clear();
  std::vector<uint8_t> file;
  if (!path || !name || !ReadWholeFile(path, file)) return 0;
  Elf64_Ehdr eh;
  if (file.size() < sizeof eh) return 0;
  memcpy(&eh, file.data(), sizeof eh);
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum ||
      !Fits(eh.e_shoff, static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr), file.size())) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  auto header = [&](unsigned i) {
    Elf64_Shdr sh;
    memcpy(&sh, file.data() + eh.e_shoff + static_cast<uint64_t>(i) * sizeof sh, sizeof sh);
    return sh;
  };
  Elf64_Shdr names = header(eh.e_shstrndx);
  if (!Fits(names.sh_offset, names.sh_size, file.size())) return 0;
  size_t nameLen = strlen(name);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = header(i);
    if (sh.sh_name >= names.sh_size || names.sh_size - sh.sh_name < nameLen + 1) continue;
    const char* candidate = reinterpret_cast<const char*>(file.data() + names.sh_offset + sh.sh_name);
    if (memcmp(candidate, name, nameLen + 1) != 0) continue;
    if (sh.sh_type == SHT_NOBITS || !Fits(sh.sh_offset, sh.sh_size, file.size())) return 0;
    out.assign(file.begin() + static_cast<long>(sh.sh_offset),
               file.begin() + static_cast<long>(sh.sh_offset + sh.sh_size));
    return 1;
  }
  PlatformSetLastError(kErrorNotSupported);
  return 0;
}
