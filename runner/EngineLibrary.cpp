/*
 * Loads the engine library, looks up its exports by name and frees it again. BindEngineLibrary and
 * UnbindEngineLibrary work on whatever binding they are given; OpenEngineLibrary and
 * CloseEngineLibrary apply them to the module's single static one.
 */
#include "runner/EngineLibrary.h"

#include <filesystem>
#include <system_error>

#include "platform/Module.h"

namespace kiv {

std::string OwnModuleFolder() {
  return plat::ModuleFolderOf(reinterpret_cast<const void*>(&OwnModuleFolder));
}

std::string EngineLibraryPath(std::string_view Folder) {
  std::string Path = Folder.empty() ? OwnModuleFolder() : std::string(Folder);
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path + kEngineLibraryFileName;
}

std::string BindEngineLibrary(TEngineLibrary& Library, bool Ansi, std::string_view Folder) {
  UnbindEngineLibrary(Library);
  const std::string Path = EngineLibraryPath(Folder);
  std::string Reason;
  void* const Handle = plat::LoadModule(Path, &Reason);
  if (Handle == nullptr) {
    // The file is looked for only after a failed load, to choose the message. This overload of
    // exists does not throw; an error while looking counts as not found.
    std::error_code Ignored;
    if (!std::filesystem::exists(Path, Ignored)) return "Error, could not find " + Path + " (0)";
    return "Error, could not load " + Path + ": " + Reason;
  }
  Library.Handle = Handle;
  // A missing export leaves its entry null and still counts as success here, so callers must test
  // CanAnalyze() or the entry itself before a call.
  if (Ansi)
    Library.AnalyzeAnsi = reinterpret_cast<TAnalyzeAnsiProc>(plat::FindModuleSymbol(Handle, "AnalyzeAnsi"));
  else
    Library.Analyze = reinterpret_cast<TAnalyzeProc>(plat::FindModuleSymbol(Handle, "Analyze"));
  Library.Cancel = reinterpret_cast<TCancelProc>(plat::FindModuleSymbol(Handle, "Cancel"));
  Library.FreeString = reinterpret_cast<TFreeStringProc>(plat::FindModuleSymbol(Handle, "FreeString"));
  return {};
}

void UnbindEngineLibrary(TEngineLibrary& Library) {
  if (Library.Handle == nullptr) return;
  plat::FreeModule(Library.Handle);
  // Clears the entries with the handle, since they point into the freed module.
  Library = TEngineLibrary{};
}

TEngineLibrary& EngineLibrary() {
  static TEngineLibrary Binding;
  return Binding;
}

std::string OpenEngineLibrary(bool Ansi, std::string_view Folder,
                              const std::function<void(std::string_view Failure)>& ShowFailure) {
  std::string Failure = BindEngineLibrary(EngineLibrary(), Ansi, Folder);
  if (!Failure.empty() && ShowFailure) ShowFailure(Failure);
  return Failure;
}

void CloseEngineLibrary() { UnbindEngineLibrary(EngineLibrary()); }

}  // namespace kiv
