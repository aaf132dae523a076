// The code handler's data, creation and release, and the well-known ids.
#include "analysis/CodeHandler.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionThread.h"
#include "flow/NumericEvaluator.h"
#include "parser/CodeParserFactory.h"
#include "parser/FormFileParser.h"
#include "platform/BigStackThread.h"
#include "platform/Registry.h"
#include "predefined/Predefinition.h"
#include "source/Directives.h"
#include "source/ModuleParser.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// At most this many threads give back the cached reference lists.
constexpr int kCacheReleaseThreads = 8;

constexpr std::array<std::string_view, wnCount> kWellKnownNames = {
    "action", "afterconstruction", "align", "beforedestruction", "bordericons", "borderstyle", "bsdialog",
    "bsnone", "bssingle", "bssizeable", "bssizetoolwin", "bstoolwindow", "caption", "create",
    "datamoduleclose", "datamoduledestroy", "destroy", "dummy", "e", "exception", "execute", "exit", "false",
    "focuscontrol", "font.name", "format", "formclose", "formdestroy", "formstyle", "free", "freeandnil",
    "fsmdichild", "fsmdiform", "fsnormal", "fsstayontop", "height", "helpcontext", "helper", "hint", "index",
    "item", "left", "loadlibrary", "loadpackage", "modalresult", "name", "onclick", "=", ">", ">=", "<", "<=",
    "<>", "parentshowhint", "podefault", "podefaultposonly", "podefaultsizeonly", "podesigned",
    "podesktopcenter", "pointer", "pomainformcenter", "poownerformcenter", "poscreencenter", "position",
    "register", "release", "result", "self", "sender", "shortcut", "showaccelchar", "showhint", "t",
    "taborder", "tabstop", "tbevel", "tbutton", "tbuttoncontrol", "tcomponent", "tcontrol", "tcustomcheckbox",
    "tcustomstatictext", "tdatamodule", "tform", "tformatsettings", "tlabel", "tlist", "tmenuitem", "top",
    "true", "tradiobutton", "tspeedbutton", "tstatictext", "tstringlist", "tthread", "twebmodule", "width",
    "x", "tcustomadodataset", "tcustomsqldataset", "tdataset", "tfdcustomcommand", "tfdrdbmsdataset"};

constexpr std::array<std::string_view, wvCount> kWellKnownValues = {"False", "True", "=", ">", ">=",
                                                                   "<", "<=", "<>", "??"};

}  // namespace

std::string_view WellKnownNameText(TWellKnownName Name) { return kWellKnownNames[Name]; }
std::string_view WellKnownValueText(TWellKnownValue Value) { return kWellKnownValues[Value]; }

TWellKnownIds InternWellKnownNames(TAnalysisGlobals& Globals) {
  TWellKnownIds Ids;
  for (size_t I = 0; I < kWellKnownNames.size(); ++I) Ids.Names[I] = Globals.Names->Append(kWellKnownNames[I]);
  for (size_t I = 0; I < kWellKnownValues.size(); ++I) Ids.Values[I] = Globals.Values->Append(kWellKnownValues[I]);
  InternEvaluatorFunctionNames(*Globals.Names);
  // The model's own words, several of them among the texts above: a lookup
  // keeps the ids the table answers the parser with.
  Globals.WellKnown.AddTo(*Globals.Names);
  return Ids;
}

// --- creation and release ---------------------------------------------------------

TCodeHandler::TCodeHandler(TProgressCallback Progress, TLineCountHook LineCount, bool ARunExprAnalysis,
                           std::unique_ptr<IAllSourceObjects> ASourceObjects)
    : FProgress(std::move(Progress)),
      FLineCount(std::move(LineCount)),
      FRunExprAnalysis(ARunExprAnalysis),
      FGlobals(std::make_unique<TAnalysisGlobals>()),
      FSourceObjects(std::move(ASourceObjects)),
      // One registry load serves the whole run: a broken registry file is
      // reported once, and every lookup of the run sees the same keys.
      FRegistry(std::make_unique<plat::TUserRegistry>(plat::TUserRegistry::LoadCurrentUser())),
      FEnvList(std::make_shared<TAutoStringList>()),
      FSwitches(std::make_shared<TAutoStringList>()) {
  InstallRunHooks();
  FWellKnownIds = InternWellKnownNames(*FGlobals);
  InternBufferRoutineNames(*FGlobals->Names);
}

TCodeHandler::~TCodeHandler() {
  // The expression thread reads the model: it ends before anything goes.
  StopExprThread();
  FNameDictionary.Clear();
  if (FGlobals) {
    ResetBasicTypeGlobals(*FGlobals);
    ResetIntrinsicRoutineGlobals(*FGlobals);
  }
  // The modules' parsers refer to the factory's keyword tables and the
  // directive handler: the model goes first.
  FGlobals.reset();
  FParserFactory.reset();
  FFormReader.reset();
  FDirectiveHandler.reset();
}

void TCodeHandler::InstallRunHooks() {
  TRunCallbacks& C = FGlobals->Callbacks;
  C.MessageUserData = this;
  C.OnMessage = [this](void*, std::string_view Text, std::string_view Name) {
    // Progress goes to the caller from the run's own thread only; a line
    // another thread produces (a worker of the expression store) is not
    // passed on, so that the callback never runs beside the parse.
    if (FProgress && FGlobals->OnWriterThread()) FProgress(Text, Name);
  };
  C.OnProgress = [this](int32_t, int32_t Count) { ReportParsedLines(Count); };
}

void TCodeHandler::ReportParsedLines(int32_t Count) {
  if (Count <= 0) return;
  FParsedLines += Count;
  if (FLineCount) FLineCount(Count);
}

void TCodeHandler::SetExprOptions(int32_t Bits) {
  FExprOptions = Bits;
  if (TExprManager* Store = RunExprManager(*FGlobals)) Store->SetOptions(Bits);
}

TCodeStructures& TCodeHandler::CodeStructures() const {
  if (!FGlobals->CodeStructures) InstallCodeStructures(*FGlobals);
  return *FGlobals->CodeStructures;
}

// Kept without a caller yet: the run's raise statements, which the expression pass and the code paths are given.
const std::vector<TRaise>& TCodeHandler::GetRaiseList() const { return CodeStructures().Raises; }

bool TCodeHandler::IsModuleReported(TModIndex ModIdx) const {
  if (ModIdx == kNoModule || !FGlobals->SourceModules) return false;
  return kiv::IsModuleReported(*FGlobals->SourceModules, ModIdx);
}

void TCodeHandler::Cleanup(int Workers) {
  StopExprThread();
  TAnalysisGlobals& G = *FGlobals;
  // The reference lists the checks cached were made by their workers and
  // hold nothing of the model: other threads give them back while this one
  // releases the model.
  std::thread CacheRelease;
  if (Workers > 1) {
    try {
      CacheRelease = std::thread([&G, Workers] { G.RefListCache.Clear(std::min(Workers, kCacheReleaseThreads)); });
    } catch (const std::system_error&) {
      // Released below on this thread.
    }
  }
  G.ReleaseObjectPools();
  if (G.CodeStructures) FreeCodeStructures(*G.CodeStructures);
  FDirectiveHandler.reset();
  G.Settings.SearchTexts.reset();
  if (!CacheRelease.joinable()) G.RefListCache.Clear();
  G.Collected.ParsedModuleNames = {};
  G.NamespaceHandler.reset();
  std::vector<TSameLineEntry>().swap(G.Collected.SameLineEntries);
  G.FormatCalls.reset();
  G.ExprManager = nullptr;
  G.Expressions.reset();
  G.Settings.ExcludedFolders->Clear();
  G.Settings.SkippedFolders->Clear();
  G.Collected.DuplicateLines = {};
  G.Collected.IndexArguments = {};
  G.FreeSymbolLists();
  if (CacheRelease.joinable()) CacheRelease.join();
}

void RunOnBigStack(TCodeHandler& Handler, const std::function<void()>& Work) {
  try {
    plat::RunWithBigStack([&] {
      if (Work)
        Work();
      else
        Handler.Run();
    });
  } catch (...) {
    Handler.Globals().ClaimWriter();
    throw;
  }
  Handler.Globals().ClaimWriter();
}

}  // namespace kiv
