// Section look-up in an ELF file: the file header, the section header table, the
// section-name table, then a walk over the headers comparing names. Handles the
// extended numbering of files with 65280 sections or more.
#include "platform/elf_section.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string.h>

#include <string>

#include "platform/regular_file.h"

namespace {

// The fields of a section header that the look-up needs, in 64-bit width.
struct SectionHeader {
  uint32_t name;
  uint32_t type;
  uint64_t offset;
  uint64_t size;
  uint32_t link;
};

struct ElfFile {
  ElfReadFn read;
  void* context;
  uint64_t fileSize;
  bool is64;
  uint64_t tableOffset;
  uint64_t entrySize;
  uint64_t count;
};

// 1 when [offset, offset + length) lies inside the file.
bool InFile(const ElfFile& f, uint64_t offset, uint64_t length) {
  return offset <= f.fileSize && length <= f.fileSize - offset;
}

int ReadSectionHeader(const ElfFile& f, uint64_t index, SectionHeader* out) {
  uint64_t at = f.tableOffset + index * f.entrySize;
  if (f.is64) {
    Elf64_Shdr h;
    if (!f.read(f.context, at, &h, sizeof h)) return 0;
    *out = {h.sh_name, h.sh_type, h.sh_offset, h.sh_size, h.sh_link};
  } else {
    Elf32_Shdr h;
    if (!f.read(f.context, at, &h, sizeof h)) return 0;
    *out = {h.sh_name, h.sh_type, h.sh_offset, h.sh_size, h.sh_link};
  }
  return 1;
}

// Reads the file header into f; 0 for anything but a little-endian ELF file with a
// section table that lies inside the file.
int ReadFileHeader(ElfFile* f, uint64_t* nameTableIndex) {
  unsigned char ident[EI_NIDENT];
  if (f->fileSize < sizeof(Elf64_Ehdr) && f->fileSize < sizeof(Elf32_Ehdr)) return 0;
  if (!f->read(f->context, 0, ident, sizeof ident)) return 0;
  if (memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return 0;
  uint16_t shnum, shstrndx, shentsize;
  if (ident[EI_CLASS] == ELFCLASS64) {
    Elf64_Ehdr h;
    if (f->fileSize < sizeof h || !f->read(f->context, 0, &h, sizeof h)) return 0;
    f->is64 = true;
    f->tableOffset = h.e_shoff;
    shentsize = h.e_shentsize;
    shnum = h.e_shnum;
    shstrndx = h.e_shstrndx;
    if (shentsize < sizeof(Elf64_Shdr)) return 0;
  } else if (ident[EI_CLASS] == ELFCLASS32) {
    Elf32_Ehdr h;
    if (f->fileSize < sizeof h || !f->read(f->context, 0, &h, sizeof h)) return 0;
    f->is64 = false;
    f->tableOffset = h.e_shoff;
    shentsize = h.e_shentsize;
    shnum = h.e_shnum;
    shstrndx = h.e_shstrndx;
    if (shentsize < sizeof(Elf32_Shdr)) return 0;
  } else {
    return 0;
  }
  f->entrySize = shentsize;
  if (f->tableOffset == 0 || !InFile(*f, f->tableOffset, shentsize)) return 0;
  // Extended numbering: the real count and name-table index sit in section 0.
  f->count = shnum;
  *nameTableIndex = shstrndx;
  if (shnum == 0 || shstrndx == SHN_XINDEX) {
    SectionHeader first;
    if (!ReadSectionHeader(*f, 0, &first)) return 0;
    if (shnum == 0) f->count = first.size;
    if (shstrndx == SHN_XINDEX) *nameTableIndex = first.link;
  }
  if (f->count == 0 || f->count > (f->fileSize - f->tableOffset) / f->entrySize) return 0;
  return *nameTableIndex < f->count;
}

}  // namespace

int ElfFindSection(ElfReadFn read, void* context, uint64_t fileSize, const char* name, uint64_t* offset,
                   uint64_t* size) {
  if (!read || !name) return 0;
  ElfFile f{read, context, fileSize, false, 0, 0, 0};
  uint64_t nameTableIndex = 0;
  if (!ReadFileHeader(&f, &nameTableIndex)) return 0;
  SectionHeader names;
  if (!ReadSectionHeader(f, nameTableIndex, &names) || names.type == SHT_NOBITS ||
      !InFile(f, names.offset, names.size))
    return 0;
  const size_t wanted = strlen(name) + 1;  // the name with its terminator
  std::string candidate(wanted, '\0');
  for (uint64_t i = 0; i < f.count; ++i) {
    SectionHeader h;
    if (!ReadSectionHeader(f, i, &h)) return 0;
    if (h.type == SHT_NOBITS || h.type == SHT_NULL) continue;
    if (h.name >= names.size || wanted > names.size - h.name) continue;
    if (!read(context, names.offset + h.name, candidate.data(), wanted)) return 0;
    if (memcmp(candidate.data(), name, wanted) != 0) continue;
    if (!InFile(f, h.offset, h.size)) return 0;
    if (offset) *offset = h.offset;
    if (size) *size = h.size;
    return 1;
  }
  return 0;
}

namespace {
int PreadAll(void* context, uint64_t offset, void* dest, size_t length) {
  int fd = *static_cast<int*>(context);
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fd, static_cast<char*>(dest) + done, length - done, static_cast<off_t>(offset + done));
    if (got <= 0) return 0;
    done += static_cast<size_t>(got);
  }
  return 1;
}
}  // namespace

int PlatformReadElfSection(const char* path, const char* name, std::vector<uint8_t>& out) {
  out.clear();
  if (!path || !name) return 0;
  struct stat st;
  int fd = PlatformOpenRegularFile(path, &st);
  if (fd < 0) return 0;
  uint64_t offset = 0, size = 0;
  int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           ElfFindSection(PreadAll, &fd, static_cast<uint64_t>(st.st_size), name, &offset, &size);
  if (ok) {
    out.resize(static_cast<size_t>(size));
    ok = size == 0 || PreadAll(&fd, offset, out.data(), out.size());
    if (!ok) out.clear();
  }
  close(fd);
  return ok;
}
