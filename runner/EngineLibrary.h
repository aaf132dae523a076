#pragma once
// The engine library binding shared by the plug-in and the runner: the
// engine library of the build's bitness, loaded only from the folder of the
// module that holds this code (never from the system's library path), and
// its exports bound by name.
//
// Each module (one plug-in build, the runner) keeps one binding of its own,
// EngineLibrary(), set once by OpenEngineLibrary when the module starts. A
// TEngineLibrary can also be bound on its own (tests, other folders).
#include <functional>
#include <string>
#include <string_view>

#include "analysis/VoxcoreExports.h"

namespace kiv {

// The library's file name for this build's bitness.
#if defined(__i386__)
inline constexpr const char* kEngineLibraryFileName = "libQuibrex.Voxcore32.so";
#else
inline constexpr const char* kEngineLibraryFileName = "libQuibrex.Voxcore64.so";
#endif

// A bound engine library: the module handle and one entry per export used,
// each null when the library is not loaded or lacks that export. An ANSI
// binding binds AnalyzeAnsi and leaves Analyze null; any other binds Analyze
// and leaves AnalyzeAnsi null.
struct TEngineLibrary {
  void* Handle = nullptr;
  TAnalyzeProc Analyze = nullptr;
  TAnalyzeAnsiProc AnalyzeAnsi = nullptr;
  TCancelProc Cancel = nullptr;
  TFreeStringProc FreeString = nullptr;

  // Whether a run can be made: an analysis entry (of either form) and
  // FreeString are bound.
  bool CanAnalyze() const { return (Analyze != nullptr || AnalyzeAnsi != nullptr) && FreeString != nullptr; }
};

// The folder of the module that contains this code (the runner's program
// file or the plug-in library), with a trailing "/".
std::string OwnModuleFolder();

// The full path the library is loaded from: Folder (OwnModuleFolder() when
// empty) with a trailing "/", then kEngineLibraryFileName.
std::string EngineLibraryPath(std::string_view Folder = {});

// Loads the library from EngineLibraryPath(Folder) and binds its exports
// into Library (which is first unbound when it held a library). Returns the
// empty text on success; else Library stays unbound and the result is the
// failure text: "Error, could not find <path> (0)" when there is no such
// file, else "Error, could not load <path>: <the loader's reason>" (a
// damaged file is named as such).
std::string BindEngineLibrary(TEngineLibrary& Library, bool Ansi, std::string_view Folder = {});

// Frees the library of Library and clears every entry; an unbound Library is
// left as it is.
void UnbindEngineLibrary(TEngineLibrary& Library);

// This module's binding.
TEngineLibrary& EngineLibrary();

// Binds EngineLibrary() (the plug-in once as it is loaded, the runner when
// it starts). A failure is handed to ShowFailure (the plug-in shows it in a
// message box captioned "Message" with only an OK button, the runner on its
// error output), and EngineLibrary() stays unbound; nothing is thrown.
// Returns the failure text (empty on success).
std::string OpenEngineLibrary(bool Ansi, std::string_view Folder,
                              const std::function<void(std::string_view Failure)>& ShowFailure);

// Frees the library of EngineLibrary().
void CloseEngineLibrary();

}  // namespace kiv
