#pragma once
// Loadable modules: a shared library opened by its full path and bound by
// the names of its functions, and the file of the module (program or
// library) that holds a given address, so that code can find the files that
// lie beside its own module.
#include <string>

namespace plat {

// Opens the library at NativePath, never searching the system's library
// path (a name without a folder is taken relative to the current directory).
// Every reference of the library is resolved at once. A file shorter than
// its own ELF headers say is refused without loading it (the loader would
// fault on the missing part). Null on failure, with the reason in Error when
// Error is given.
void* LoadModule(const std::string& NativePath, std::string* Error = nullptr);

// "<path> is damaged: ..." when NativePath is an ELF file shorter than its
// headers say; empty for a whole file, and for anything the loader itself
// can judge (a missing file, a file that is not ELF).
std::string ModuleFileDamage(const std::string& NativePath);

// The address of the function or variable Name of an open module; null
// when the module has none or Module is null.
void* FindModuleSymbol(void* Module, const char* Name);

// Closes a module that LoadModule opened; null is ignored.
void FreeModule(void* Module);

// The absolute native path of the module file that contains Address: the
// program file for the program's own code, else the library file. Empty
// when no module holds Address.
std::string ModuleFileOf(const void* Address);

// The folder of ModuleFileOf(Address) with a trailing "/"; empty when no
// module holds Address.
std::string ModuleFolderOf(const void* Address);

}  // namespace plat
