#pragma once
// TProjectParse: one analysis run reduced to its parse, as the developer tool,
// the acceptance tests and the parse benchmark use it: a code handler
// prepared from a few options and run on a thread with a large stack, its
// outcome told per module. The handler owns the run's state; Parse
// predeclares the compiler's declarations, then loads and parses a main file
// with every unit it uses (or, quick, the main module alone).
//
// One TProjectParse parses one main file; make a new one for the next (a run's
// state is never shared or reused).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CompilerTargets.h"

namespace kiv {

class TAnalysisGlobals;
class TCodeHandler;
class TSourceModule;

struct TProjectParseOptions {
  TCompilerTarget Target = 119;
  std::vector<std::string> Defines;
  std::vector<std::string> SearchDirs;
  // The main module alone, without the units it uses.
  bool Quick = false;
  // The build configuration read from a project's option file (empty: its default).
  std::string Configuration;
};

// One module the run parsed (or stopped in).
struct TParsedModule {
  std::string FileName;
  int32_t Lines = 0;  // source lines of the module's own file and its include files
  bool Ok = true;
  std::string Error;  // the engine's message when not Ok
};

struct TProjectParseResult {
  std::vector<TParsedModule> Modules;  // in load order, the main module first
  int64_t TotalLines = 0;
  double Seconds = 0;
  // Every module parsed.
  bool Ok() const;
};

class TProjectParse {
 public:
  explicit TProjectParse(const TProjectParseOptions& Options);
  ~TProjectParse();
  TProjectParse(const TProjectParse&) = delete;
  TProjectParse& operator=(const TProjectParse&) = delete;

  // Parses FileName: a .dpr, .dpk or .pas main file, or a .dproj whose main
  // source and options apply. The suppression switch and marker and the
  // excluded folders that the caller set in Globals().Settings before stay. Errors of the input never leave it: they
  // become the result of the module they stopped.
  TProjectParseResult Parse(const std::string& FileName);

  TAnalysisGlobals& Globals() const;
  TCodeHandler& Handler() const { return *FHandler; }
  // The main module after Parse (nil before, or when the file was not found).
  TSourceModule* MainModule() const;
  // The dump lines of the main module's elements, with their references.
  // Kept without a product caller: its tests check the class's behaviour through it.
  std::vector<std::string> DumpMainModule() const;

 private:
  TProjectParseOptions FOptions;
  std::unique_ptr<TCodeHandler> FHandler;
};

}  // namespace kiv
