#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace plat {

void* LoadModule(const std::string& NativePath, std::string* Error) {
  // A name without "/" would make the loader search its path: anchor it to
  // the current directory instead.
  const std::string Path = NativePath.find('/') == std::string::npos ? "./" + NativePath : NativePath;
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
