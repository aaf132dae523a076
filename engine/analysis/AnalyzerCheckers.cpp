// The checkers: the walks over the run's model that hand each element,
// structure list and location list to the checks of the table, in each
// checker's fixed order, and report what they find.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/CheckCatalogue.h"
#include "analysis/Analyzer.h"
#include "analysis/VoxcoreOptions.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Conventions.h"
#include "analysis/checks/Forms.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionThread.h"
#include "flow/UsageInRoutines.h"
#include "flow/UsagePaths.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "platform/BigStackThread.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The symbol lists the element checker walks, in its order; the module
// lists and the form objects' own checker are elsewhere.
constexpr TSymbolList kCheckedLists[] = {
    slVariables,  slFieldInstances, slConstants, slFunctions, slProcedures,  slMethodFunctions,
    slMethodProcedures, slTypes,    slConstructors, slDestructors, slFields, slDfmObjects,
    slLabels,     slOperators,      slParameters, slProperties, slPropertyInstances,
};

std::string NameOf(const TAbsElement* Element) { return Element != nullptr ? Element->GetName() : std::string(); }

std::string DetailText(const TCheck& Check, const TCheckContext& Context, const TAbsElement& Checked, int32_t Index) {
  const TLocationDetail& D = Check.Detail;
  const TAbsElement* Found = Context.Findings.Element(Index);
  std::string_view Text = Context.Findings.Text(Index);
  if (D.Compose != nullptr) return D.Compose(Context, Checked, Found, Text);
  std::string Detail(D.Lead.empty() ? Check.Title : D.Lead);
  if (D.Name != TDetailName::None) {
    Detail += " (";
    Detail += NameOf(D.Name == TDetailName::Checked ? &Checked : Found);
    Detail += ')';
  }
  if (D.WithText) {
    Detail += ' ';
    Detail += Text;
  }
  return Detail;
}

// Elements a worker of the element checker takes at a time. The stretches
// of a list are checked in any order, and their findings sent in the
// list's order.
constexpr int32_t kElementsPerStretch = 256;

// One piece of the checks' work: a stretch of a symbol list (its entries
// First to Last - 1) or one code-structure walk; what it found, and the
// exception that ended it, if one did.
struct TCheckedStretch {
  const TIdList* List = nullptr;
  int32_t First = 0, Last = 0;
  const TCheck* Walk = nullptr;
  std::vector<TFinding> Reports;
  std::exception_ptr Failure;
  bool Done = false;  // under the checker's lock
};

// The run's side of the checks a worker runs: the analyzer's options and
// tables, code paths and a usage analysis of the worker's own (over the
// run's shared cache of results), and its findings formed and held in the
// stretch at hand.
class TWorkerCheckHost final : public ICheckHost {
 public:
  TWorkerCheckHost(TDelphiProjectAnalyzer& Run, TAnalysisGlobals& Globals) : FRun(Run), FGlobals(Globals) {}
  void HoldIn(std::vector<TFinding>& Reports) { FHeld = &Reports; }

  bool WholeProject() const override { return FRun.WholeProject(); }
  bool HonoursSuppressedLines() const override { return FRun.HonoursSuppressedLines(); }
  std::string ParameterPrefix(int Check) const override { return FRun.ParameterPrefix(Check); }
  const TWellKnownIds* WellKnownIds() const override { return FRun.WellKnownIds(); }
  const TQbxDictionaryStringOf<TAbsElement*>* NameDictionary() const override { return FRun.NameDictionary(); }
  void ReportElementFinding(const TAbsElement* Element, const TCheckIdent& Id, std::string_view Text) override {
    TFinding Finding;
    if (FRun.FormElementFinding(Element, Id.Code, Text, Id.Category, Id.Kind, Id.Number, Id.HelpContext, Finding))
      FHeld->push_back(std::move(Finding));
  }
  void ReportLocationFinding(const TLoc& Loc, const TCheckIdent& Id, std::string_view Text) override {
    TFinding Finding;
    if (FRun.FormLocationFinding(Loc, Id.Code, Text, Id.Category, Id.Kind, Id.Number, Id.HelpContext, Finding))
      FHeld->push_back(std::move(Finding));
  }
  bool IsCheckActive(const TAbsElement* Element, const TCheckIdent& Id) const override {
    return FRun.IsCheckActive(Element, Id);
  }
  bool FormDeclaresObject(int32_t Module, int32_t NameId) const override {
    return FRun.FormDeclaresObject(Module, NameId);
  }
  IUsagePathSource* CodePaths() override {
    if (FPaths == nullptr) FPaths = MakeUsagePathSource(FGlobals);
    return FPaths.get();
  }
  IUsageAnalysis* UsageAnalysis() override {
    if (FUsage == nullptr) FUsage = std::make_unique<TUsageAnalysis>(*CodePaths(), FGlobals.RefListCache);
    return FUsage.get();
  }

 private:
  TDelphiProjectAnalyzer& FRun;
  TAnalysisGlobals& FGlobals;
  std::vector<TFinding>* FHeld = nullptr;
  std::unique_ptr<IUsagePathSource> FPaths;
  std::unique_ptr<IUsageAnalysis> FUsage;
};

// The workers that check the given stretches: those asked for, else
// KIV_THREADS, else every core, but no more than there are stretches. One on
// a 32-bit build, whose address space has no room for the big stacks of many
// threads.
int ElementCheckWorkers(int Asked, size_t Stretches) {
  if constexpr (sizeof(void*) < 8) return 1;
  const int Workers = Asked > 0 ? Asked : ExprWorkerCount(std::getenv("KIV_THREADS"));
  return static_cast<int>(std::min(static_cast<size_t>(Workers), Stretches));
}

}  // namespace

int TDelphiProjectAnalyzer::CheckWorkerCount() const {
  return ElementCheckWorkers(FCheckWorkers, std::numeric_limits<size_t>::max());
}

bool TDelphiProjectAnalyzer::InFilterModule(const TSourceModuleList& Modules, TModIndex ModIdx,
                                            std::vector<int8_t>& Known) const {
  if (ModIdx < 0) return IsModuleFilterFile(FileNameOfLoc(Modules, TLoc{ModIdx, 0}));
  // The answer per module, once: 0 not known yet, 1 the filter's, 2 another.
  if (static_cast<size_t>(ModIdx) >= Known.size()) Known.resize(static_cast<size_t>(ModIdx) + 1, 0);
  int8_t& Answer = Known[static_cast<size_t>(ModIdx)];
  if (Answer == 0) Answer = IsModuleFilterFile(FileNameOfLoc(Modules, TLoc{ModIdx, 0})) ? 1 : 2;
  return Answer == 1;
}

bool TDelphiProjectAnalyzer::BlockEnabled(const TCheck& Check) const {
  switch (BlockOf(Check.Id)) {
    case TCheckBlock::Alerts:
      return FOptions->AlertsEnabled != 0;
    case TCheckBlock::Reductions:
      return FOptions->ReductionsEnabled != 0;
    case TCheckBlock::Optimizations:
      return FOptions->OptimizationsEnabled != 0;
    case TCheckBlock::Conventions:
      return FOptions->ConventionsEnabled != 0;
  }
  return false;
}

bool TDelphiProjectAnalyzer::CheckEnabled(const TCheck& Check) const {
  if ((Check.Needs & cnWholeProject) != 0 && !FWholeProject) return false;
  return BlockEnabled(Check) && IsCheckEnabled(*FOptions, Check.Id.Group, Check.Id.Number, Check.Id.Kind);
}

TCheckNeeds TDelphiProjectAnalyzer::EnabledNeeds(TChecker Checker) const {
  TCheckNeeds Needs = 0;
  for (const TCheck* Check : FChecks->Of(Checker))
    if (CheckEnabled(*Check)) Needs |= Check->Needs;
  return Needs;
}

namespace {
uint64_t FormObjectKey(int32_t Module, int32_t NameId) {
  return (uint64_t(uint32_t(Module)) << 32) | uint32_t(NameId);
}
}  // namespace

void TDelphiProjectAnalyzer::IndexFormObjectNames() {
  FFormObjectNames.clear();
  const TIdList* Objects = FGlobals->SymbolLists.Get(slDfmObjects);
  if (Objects == nullptr) return;
  for (int32_t I = 0; I < Objects->Count(); ++I)
    if (const TAbsElement* Object = (*Objects)[I])
      FFormObjectNames.insert(FormObjectKey(Object->GetModIdx(), Object->NameId));
}

bool TDelphiProjectAnalyzer::FormDeclaresObject(int32_t Module, int32_t NameId) const {
  return FFormObjectNames.contains(FormObjectKey(Module, NameId));
}

void TDelphiProjectAnalyzer::RunChecks() {
  if (FGlobals == nullptr) return;
  // The shared work the enabled checks declared, made once before any of
  // them runs.
  TCheckNeeds Needs = 0;
  for (TChecker Checker : {TChecker::Elements, TChecker::FormObjects, TChecker::CodeStructures,
                           TChecker::Expressions, TChecker::StatementsPerLine})
    Needs |= EnabledNeeds(Checker);
  if ((Needs & cnUsagePaths) != 0) UsageAnalysis();
  if ((Needs & cnFormObjectNames) != 0) IndexFormObjectNames();
  std::vector<const TIdList*> Lists;
  for (TSymbolList List : kCheckedLists)
    if (const TIdList* Symbols = FGlobals->SymbolLists.Get(List)) Lists.push_back(Symbols);
  CheckElementsAndStructures(Lists);
  CheckExpressions();
  CheckStatementsPerLine();
}

void TDelphiProjectAnalyzer::RunElementCheck(const TAbsElement& Element, const TCheck& Check,
                                             TCheckContext& Context) {
  const TCheckIdent& Id = Check.Id;
  Context.Judge(Check);
  if ((Check.Visits & VisitKindOf(Element)) == 0) return;
  // The conventions judge only what the programmer declared.
  if (BlockOf(Id) == TCheckBlock::Conventions && !ConventionsJudge(Element)) return;
  if (Check.Gate != nullptr && !Check.Gate(Element, Context)) return;
  if (!IsCheckActive(&Element, Id.Section, Id.Group, Id.Number, Id.Kind)) return;
  if (Check.Predicate != nullptr) {
    if (Check.Predicate(Element, Context)) Context.ReportElement(&Element, Id, Check.Title);
    return;
  }
  if (Check.Details != nullptr) {
    for (const std::string& Detail : Check.Details(Element, Context))
      Context.ReportElement(&Element, Id, std::string(Check.Title) + " " + Detail);
    return;
  }
  if (Check.Locations == nullptr) return;
  Context.Findings.Clear();
  if (!Check.Locations(Element, Context)) return;
  if (Check.ReportsFoundElements) {
    for (int32_t I = 0; I < Context.Findings.Count(); ++I)
      if (const TAbsElement* Found = Context.Findings.Element(I))
        Context.ReportElement(Found, Id, DetailText(Check, Context, Element, I));
    return;
  }
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  for (int32_t I = 0; I < Context.Findings.Count(); ++I) {
    const TLoc Loc = Context.Findings.Locs[I];
    if (IsReportSuppressedAt(Modules, Loc, Id.Section, Id.Number)) continue;
    Context.ReportLocation(Loc, Id, DetailText(Check, Context, Element, I));
  }
}

void TDelphiProjectAnalyzer::CheckElements(const TIdList& List, int32_t First, int32_t Last,
                                           TCheckContext& Context, std::vector<int8_t>& FilterModules) {
  std::span<const TCheck* const> Checks = FChecks->Of(TChecker::Elements);
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  for (int32_t Index = First; Index < Last; ++Index) {
    if (Cancelled()) break;
    const TAbsElement* Element = List[Index];
    if (Element == nullptr) continue;
    if (!FModuleFilter.empty() && !InFilterModule(Modules, Element->GetModIdx(), FilterModules)) continue;
    for (const TCheck* Check : Checks)
      if (BlockEnabled(*Check)) RunNamedCheck(Check->Id.Code, [&] { RunElementCheck(*Element, *Check, Context); });
  }
}

void TDelphiProjectAnalyzer::CheckElementsAndStructures(const std::vector<const TIdList*>& Lists) {
  std::vector<TCheckedStretch> Out;
  if (!FChecks->Of(TChecker::Elements).empty())
    for (const TIdList* List : Lists)
      for (int32_t First = 0; First < List->Count(); First += kElementsPerStretch) {
        TCheckedStretch& Stretch = Out.emplace_back();
        Stretch.List = List;
        Stretch.First = First;
        Stretch.Last = std::min(List->Count(), First + kElementsPerStretch);
      }
  const size_t Stretches = Out.size();
  // The walks over the code structures, the duplicate lines' checks excepted
  // (this thread reports those at their place).
  for (const TCheck* Check : FChecks->Of(TChecker::CodeStructures))
    if (CheckEnabled(*Check) && !Check->OverDuplicateLines && Check->Walk != nullptr) Out.emplace_back().Walk = Check;
  const int Workers = ElementCheckWorkers(FCheckWorkers, Out.size());
  if (Workers <= 1) {
    if (Stretches > 0) {
      TFindingLists Findings;
      TCheckContext Context{*this, *FGlobals, Findings};
      std::vector<int8_t> FilterModules;
      for (size_t S = 0; S < Stretches; ++S)
        CheckElements(*Out[S].List, Out[S].First, Out[S].Last, Context, FilterModules);
    }
    CheckFormObjects();
    CheckCodeStructures();
    return;
  }
  // The checks only read the model; each worker takes the next stretch or
  // walk and holds its findings. This thread sends them piece by piece in
  // the order of the pieces, the form objects' findings after the elements',
  // as the checks one after the other would, and rethrows where a check
  // raised.
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::condition_variable Ready;
  auto Work = [&] {
    TWorkerCheckHost Host(*this, *FGlobals);
    TFindingLists Findings;
    TCheckContext Context{Host, *FGlobals, Findings};
    std::vector<int8_t> FilterModules;
    for (size_t S = Next.fetch_add(1); S < Out.size() && !Stop.load(); S = Next.fetch_add(1)) {
      TCheckedStretch& Stretch = Out[S];
      Host.HoldIn(Stretch.Reports);
      try {
        if (Stretch.Walk != nullptr) {
          Findings.Clear();
          Context.Judge(*Stretch.Walk);
          RunNamedCheck(Stretch.Walk->Id.Code, [&] { Stretch.Walk->Walk(Context, *Stretch.Walk); });
        } else {
          CheckElements(*Stretch.List, Stretch.First, Stretch.Last, Context, FilterModules);
        }
      } catch (...) {
        Stretch.Failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> Guard(Lock);
        Stretch.Done = true;
      }
      Ready.notify_all();
    }
  };
  std::vector<std::unique_ptr<plat::TBigStackThread>> Threads;
  try {
    for (int W = 0; W < Workers; ++W) Threads.push_back(std::make_unique<plat::TBigStackThread>(Work));
  } catch (const std::system_error&) {
    // Fewer threads than asked: those there share the pieces.
  }
  auto JoinAll = [&] {
    Stop.store(true);
    for (auto& T : Threads) T->Join();
  };
  auto Send = [&](TCheckedStretch& Stretch) {
    {
      std::unique_lock<std::mutex> Guard(Lock);
      Ready.wait(Guard, [&] { return Stretch.Done; });
    }
    for (TFinding& Finding : Stretch.Reports) SendFinding(std::move(Finding));
    std::vector<TFinding>().swap(Stretch.Reports);
    if (Stretch.Failure) std::rethrow_exception(Stretch.Failure);
  };
  try {
    if (Threads.empty()) Work();
    for (size_t S = 0; S < Stretches; ++S) Send(Out[S]);
    CheckFormObjects();
    size_t Walk = Stretches;
    for (const TCheck* Check : FChecks->Of(TChecker::CodeStructures)) {
      if (!CheckEnabled(*Check)) continue;
      if (Check->OverDuplicateLines) {
        if (!FGlobals->Collected.DuplicateLines.empty()) CheckDuplicateLines(*Check);
      } else if (Check->Walk != nullptr) {
        Send(Out[Walk++]);
      }
    }
  } catch (...) {
    JoinAll();
    throw;
  }
  JoinAll();
}

void TDelphiProjectAnalyzer::CheckFormObjects() {
  std::span<const TCheck* const> Checks = FChecks->Of(TChecker::FormObjects);
  if (Checks.empty() || FGlobals == nullptr || FOptions->AlertsEnabled == 0) return;
  const TIdList* Objects = FGlobals->SymbolLists.Get(slDfmObjects);
  if (Objects == nullptr) return;
  // Made only for an enabled check that reads them.
  TFormWorkLists Lists;
  if ((EnabledNeeds(TChecker::FormObjects) & cnFormWorkLists) != 0) Lists = CollectFormWorkLists(*this, Checks, *FGlobals, *Objects);
  TFindingLists Findings;
  TCheckContext Context{*this, *FGlobals, Findings, &Lists};
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  std::vector<int8_t> FilterModules;
  const int32_t Count = Objects->Count();
  for (int32_t Index = 0; Index < Count; ++Index) {
    if (Cancelled()) break;
    const TAbsElement* Object = (*Objects)[Index];
    if (Object == nullptr) continue;
    if (!FModuleFilter.empty() && !InFilterModule(Modules, Object->GetModIdx(), FilterModules)) continue;
    for (const TCheck* Check : Checks)
      RunNamedCheck(Check->Id.Code, [&] { RunElementCheck(*Object, *Check, Context); });
  }
}

void TDelphiProjectAnalyzer::CheckCodeStructures() {
  RunCollectedChecks(TChecker::CodeStructures);
}

void TDelphiProjectAnalyzer::CheckStatementsPerLine() {
  RunCollectedChecks(TChecker::StatementsPerLine);
}

void TDelphiProjectAnalyzer::RunCollectedChecks(TChecker Checker) {
  std::span<const TCheck* const> Checks = FChecks->Of(Checker);
  if (Checks.empty() || FGlobals == nullptr) return;
  TFindingLists Findings;
  TCheckContext Context{*this, *FGlobals, Findings};
  for (const TCheck* Check : Checks) {
    if (!CheckEnabled(*Check)) continue;
    FGlobals->Callbacks.PollCancel();
    if (Check->OverDuplicateLines) {
      if (!FGlobals->Collected.DuplicateLines.empty()) CheckDuplicateLines(*Check);
    } else if (Check->Walk != nullptr) {
      Findings.Clear();
      Context.Judge(*Check);
      RunNamedCheck(Check->Id.Code, [&] { Check->Walk(Context, *Check); });
    }
  }
}

void TDelphiProjectAnalyzer::CheckDuplicateLines(const TCheck& Check) {
  const TCheckIdent& Id = Check.Id;
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  const std::vector<TDuplicateLine>& Lines = FGlobals->Collected.DuplicateLines;
  const size_t Count = Lines.size();
  for (size_t I = 0; I < Count; ++I) {
    // The list holds positions of the module's line table (included lines
    // counted), as the post-parse filter reads them: a location as it is.
    const TLoc Loc{Lines[I].ModuleIndex, Lines[I].Line};
    if (IsReportSuppressedAt(Modules, Loc, Id.Section, Id.Number)) continue;
    ReportLocationIssue(Loc, Id.Code, Check.Title, Id.Category, Id.Kind, Id.Number, Id.HelpContext);
  }
}

void TDelphiProjectAnalyzer::CheckExpressions() {
  std::span<const TCheck* const> Checks = FChecks->Of(TChecker::Expressions);
  if (Checks.empty() || FGlobals == nullptr || FGlobals->Expressions == nullptr) return;
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  const TExprCommentLists Comments = FGlobals->Expressions->GetComments();
  for (const TCheck* Check : Checks) {
    if (!CheckEnabled(*Check)) continue;
    if ((Check->Needs & cnExprComments) == 0)
      throw std::logic_error("expression check " + std::string(Check->Id.Code) + " does not declare the comments");
    const TExprCommentList* List = Comments.ListOfKind(Check->CommentKind);
    if (List == nullptr) continue;
    const TCheckIdent& Id = Check->Id;
    // A copy taken under the list's lock: the pass that fills the lists has
    // ended, and a report may end the run.
    for (const TExprComment& Comment : List->Snapshot()) {
      if (IsReportSuppressedAt(Modules, Comment.Loc, Id.Section, Id.Number)) continue;
      std::string Detail(Check->Title);
      Detail += ' ';
      if (Check->TextQuoted) {
        Detail += Comment.Subject;
      } else {
        Detail += '"';
        Detail += Comment.Subject;
        Detail += '"';
      }
      ReportLocationIssue(Comment.Loc, Id.Code, Detail, Id.Category, Id.Kind, Id.Number, Id.HelpContext);
    }
  }
}

}  // namespace kiv
