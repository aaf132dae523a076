#include "platform/Module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// Reads Size bytes at Offset; false when the file holds fewer.
bool ReadAt(int Fd, uint64_t Offset, void* Buffer, std::size_t Size) {
  if (Offset > static_cast<uint64_t>(INT64_MAX)) return false;
  std::size_t Done = 0;
  while (Done < Size) {
    const ssize_t N = ::pread(Fd, static_cast<char*>(Buffer) + Done, Size - Done, static_cast<off_t>(Offset + Done));
    if (N <= 0) return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

// The bytes the file's own ELF headers say it holds (the program and
// section header tables, and every segment's file part); 0 when the headers
// cannot be read or are not ELF (the loader then gives its own reason).
template <class TEhdr, class TPhdr>
uint64_t ElfExtent(int Fd) {
  TEhdr Header{};
  if (!ReadAt(Fd, 0, &Header, sizeof Header)) return 0;
  uint64_t Extent = sizeof Header;
  auto Table = [&Extent](uint64_t Offset, uint64_t Count, uint64_t EntrySize) {
    const uint64_t Length = Count * EntrySize;  // at most 65535 * 65535
    if (Count != 0) Extent = std::max(Extent, Offset > UINT64_MAX - Length ? UINT64_MAX : Offset + Length);
  };
  Table(Header.e_phoff, Header.e_phnum, Header.e_phentsize);
  Table(Header.e_shoff, Header.e_shnum, Header.e_shentsize);
  if (Header.e_phentsize != sizeof(TPhdr)) return Extent;
  for (uint64_t I = 0; I < Header.e_phnum; ++I) {
    TPhdr Segment{};
    if (!ReadAt(Fd, Header.e_phoff + I * sizeof(TPhdr), &Segment, sizeof Segment)) break;
    const uint64_t Offset = Segment.p_offset, Length = Segment.p_filesz;
    if (Segment.p_type == PT_LOAD) Extent = std::max(Extent, Offset > UINT64_MAX - Length ? UINT64_MAX : Offset + Length);
  }
  return Extent;
}

}  // namespace

std::string ModuleFileDamage(const std::string& NativePath) {
  const int Fd = ::open(NativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return {};
  struct stat Info {};
  unsigned char Ident[EI_NIDENT] = {};
  uint64_t Needed = 0;
  if (::fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && ReadAt(Fd, 0, Ident, sizeof Ident) &&
      std::memcmp(Ident, ELFMAG, SELFMAG) == 0) {
    if (Ident[EI_CLASS] == ELFCLASS64)
      Needed = ElfExtent<Elf64_Ehdr, Elf64_Phdr>(Fd);
    else if (Ident[EI_CLASS] == ELFCLASS32)
      Needed = ElfExtent<Elf32_Ehdr, Elf32_Phdr>(Fd);
  }
  ::close(Fd);
  const auto Size = static_cast<uint64_t>(Info.st_size);
  if (Needed <= Size) return {};
  return NativePath + " is damaged: it holds " + std::to_string(Size) + " bytes where its headers need " +
         std::to_string(Needed);
}

void* LoadModule(const std::string& NativePath, std::string* Error) {
  // A name without "/" would make the loader search its path: anchor it to
  // the current directory instead.
  const std::string Path = NativePath.find('/') == std::string::npos ? "./" + NativePath : NativePath;
  // The loader maps a cut file as its headers describe it and faults on
  // the missing pages: such a file is refused before it is loaded.
  if (std::string Damage = ModuleFileDamage(Path); !Damage.empty()) {
    if (Error != nullptr) *Error = std::move(Damage);
    return nullptr;
  }
  ::dlerror();
  void* const Handle = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr && Error != nullptr) {
    const char* Reason = ::dlerror();
    *Error = Reason != nullptr ? Reason : "cannot load " + Path;
  }
  return Handle;
}

void* FindModuleSymbol(void* Module, const char* Name) {
  if (Module == nullptr || Name == nullptr) return nullptr;
  return ::dlsym(Module, Name);
}

void FreeModule(void* Module) {
  if (Module != nullptr) ::dlclose(Module);
}

namespace {

std::string ProgramFile() {
  std::vector<char> Buffer(PATH_MAX + 1);
  const ssize_t N = ::readlink("/proc/self/exe", Buffer.data(), Buffer.size() - 1);
  return N > 0 ? std::string(Buffer.data(), static_cast<std::size_t>(N)) : std::string();
}

}  // namespace

std::string ModuleFileOf(const void* Address) {
  Dl_info Info{};
  link_map* Map = nullptr;
  if (Address == nullptr ||
      ::dladdr1(Address, &Info, reinterpret_cast<void**>(&Map), RTLD_DL_LINKMAP) == 0)
    return {};
  // The program's own entry carries no file name (the loader reports the
  // name it was started by, which may be relative).
  if (Map == nullptr || Map->l_name == nullptr || Map->l_name[0] == '\0') return ProgramFile();
  char* Full = ::realpath(Map->l_name, nullptr);
  if (Full == nullptr) return Map->l_name;
  std::string Result(Full);
  std::free(Full);
  return Result;
}

std::string ModuleFolderOf(const void* Address) {
  const std::string File = ModuleFileOf(Address);
  const std::size_t Slash = File.rfind('/');
  return Slash == std::string::npos ? std::string() : File.substr(0, Slash + 1);
}

}  // namespace plat
