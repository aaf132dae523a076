#pragma once
// TDelphiProjectAnalyzer: one analysis run, from the option record to the
// end line. It has the code handler prepare and parse the project, sends the
// statistics line, runs the checkers in their fixed order, sends the summary,
// "Analysis completed" and "#<count>;0"; a run stopped by an error sends the
// error's message lines and "#". Every message of a run leaves through
// DeliverMessage, and every finding through SendFinding, which post them
// (UTF-8) to the run's TMessageSink.
//
// It also owns what every check uses: the report of a finding about an
// element or a source location (the "@" line), the per-check counters, the
// enabled-and-not-suppressed test, and the cancel flag.
//
// Threads: Run and everything it calls (DeliverMessage included) run on one
// thread, the run's own. SetCancelled may be called from any thread (or from
// inside the sink); the next message of the run then throws ECancelled.
//
// "@" lines hold seven fields separated by ";": nothing put into a field
// (element text, file name, detail text) may carry a ";" of its own, so
// every ";" is removed from the element and text fields and replaced by ","
// in the file field, after the routine word of the option record is in.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/Findings.h"
#include "analysis/checks/CheckRegistry.h"
#include "foundation/EngineErrors.h"
#include "foundation/CompilerTargets.h"
#include "model/Locations.h"

namespace plat {
class TPathResolver;
}  // namespace plat

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;
class TIdList;
class TLocList;
class TSourceModuleList;
class TCodeHandler;
struct TEngineOptions;

// Where a run's messages go. Post and PostFinding are called on the run's
// thread only, one message at a time, in the run's order; Text is never
// empty. A finding is posted as its value; unless the sink takes the value
// itself, it is posted as its "@" line.
class TMessageSink {
 public:
  virtual ~TMessageSink() = default;
  virtual void Post(std::string Text) = 0;
  virtual void PostFinding(const TFinding& Finding) { Post(FindingLine(Finding)); }
};

// Several errors of parallel work, kept in the order they were raised.
class EAggregateException : public EKivError {
 public:
  EAggregateException(std::string Message, std::vector<std::string> AInnerMessages)
      : EKivError(std::move(Message)), InnerMessages(std::move(AInnerMessages)) {}
  std::vector<std::string> InnerMessages;
};

// The finding categories of the "@" line.
enum TIssueCategory : uint8_t { icAlert = 1, icConvention = 2, icOptimization = 3, icReduction = 4 };

// The seven counter arrays, in the order of IssueCounts.
enum TIssueSection : uint8_t { isSTWA, isWARN, isCOWA, isMEMO, isCONV, isOPTI, isREDU };
inline constexpr int kIssueSectionCount = 7;
// The checks of each section, numbered from 1.
inline constexpr std::array<int, kIssueSectionCount> kIssueSectionSizes{12, 64, 8, 7, 32, 11, 24};

// The key under which two names of one file compare equal: the path made
// absolute (against the current folder), "\" and "/" alike, "." and ".."
// steps resolved, a drive dropped, repeated separators merged, ASCII letters
// in lower case.
std::string CanonicalFileKey(std::string_view Path);

// What a run is given besides the option record.
struct TAnalyzerRunArgs {
  TCompilerTarget Target = 119;
  std::string Configuration;
  std::string MainFile;
  std::string ModuleFilter;  // empty: the whole project
  bool Quick = false;        // the start module alone
};

// The run's side of the checks' context (ICheckHost): the options, reports
// and shared analyses the checks read.
class TDelphiProjectAnalyzer final : public ICheckHost {
 public:
  // Checks nil: the checks of the engine's own table.
  explicit TDelphiProjectAnalyzer(TMessageSink& Sink, const TCheckRegistry* Checks = nullptr);
  ~TDelphiProjectAnalyzer() override;
  TDelphiProjectAnalyzer(const TDelphiProjectAnalyzer&) = delete;
  TDelphiProjectAnalyzer& operator=(const TDelphiProjectAnalyzer&) = delete;

  // One whole run. Errors end it with their message lines and "#"; only
  // ECancelled raised while those lines are sent leaves it.
  void Run(const TEngineOptions& Options, const TAnalyzerRunArgs& Args);

  // Safe from any thread.
  void SetCancelled() { FCancelled.store(true, std::memory_order_relaxed); }
  // The threads the element checker runs on: 0 (the default) for the run's
  // setting (KIV_THREADS, else every core), 1 for this thread alone.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetCheckWorkers(int Workers) { FCheckWorkers = Workers; }
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }

  // The one path of a message to the sink: throws ECancelled after
  // SetCancelled, drops empty texts and repeated unit parse lines.
  void DeliverMessage(std::string_view Text);
  // The parse phase's progress: Text + " " + Name, except "Loading" texts.
  void Progress(std::string_view Text, std::string_view Name);

  // A finding about an element (at its declaration, or its module's file).
  void ReportElementIssue(const TAbsElement* Element, std::string_view Code, std::string_view Text,
                          uint8_t Category, uint8_t Kind, uint8_t Number, int32_t HelpContext);
  // A finding about a source location.
  void ReportLocationIssue(const TLoc& Loc, std::string_view Code, std::string_view Text, uint8_t Category,
                           uint8_t Kind, uint8_t Number, int32_t HelpContext);
  // A finding about an element or at a place, made from the model alone
  // (any thread may make one), its file the module list's name; false when
  // it is not reported (a module not reported, outside the module filter).
  // SendFinding sends it.
  bool FormElementFinding(const TAbsElement* Element, std::string_view Code, std::string_view Text,
                          uint8_t Category, uint8_t Kind, uint8_t Number, int32_t HelpContext,
                          TFinding& Out) const;
  bool FormLocationFinding(const TLoc& Loc, std::string_view Code, std::string_view Text, uint8_t Category,
                           uint8_t Kind, uint8_t Number, int32_t HelpContext, TFinding& Out) const;
  // Names the finding's file as the line does and sends and counts it,
  // unless it was sent already.
  void SendFinding(TFinding Finding);
  void CountIssue(uint8_t Category, uint8_t Kind, uint8_t Number);
  // The check is enabled and not suppressed at the element's declaration.
  bool IsCheckActive(const TAbsElement* Element, uint8_t Section, uint8_t Group, uint8_t Number,
                     uint8_t Kind) const;
  // The expression option bits of the enabled checks (each table row's bit),
  // with the record-only bit when an enabled check reads expressions
  // without a bit of its own.
  uint32_t ComputeExprOptions() const;

  // The checkers, in the order RunChecks calls them.
  void RunChecks();
  // The threads the checks run on: those set, else KIV_THREADS, else every
  // core; one on a 32-bit build.
  int CheckWorkerCount() const;
  // The element checks of every entry of Lists, in their order, then the
  // form objects' and the code structures' checks; on several threads the
  // element checks and the walks over the code structures share them.
  void CheckElementsAndStructures(const std::vector<const TIdList*>& Lists);
  void CheckFormObjects();
  void CheckCodeStructures();
  void CheckExpressions();
  void CheckStatementsPerLine();
  // The checks of Checker over what parsing collected: place lists, walks and
  // the duplicate lines.
  void RunCollectedChecks(TChecker Checker);
  // Inside CheckCodeStructures' alert block.
  void CheckDuplicateLines(const TCheck& Check);

  void WriteSummary();

  // --- what checks read ---
  const TEngineOptions& Options() const { return *FOptions; }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  TCodeHandler* CodeHandler() const { return FCodeHandler.get(); }
  bool WholeProject() const override { return FWholeProject; }
  bool HonoursSuppressedLines() const override;
  std::string ParameterPrefix(int Check) const override;
  const TWellKnownIds* WellKnownIds() const override;
  const TQbxDictionaryStringOf<TAbsElement*>* NameDictionary() const override;
  void ReportElementFinding(const TAbsElement* Element, const TCheckIdent& Id, std::string_view Text) override;
  void ReportLocationFinding(const TLoc& Loc, const TCheckIdent& Id, std::string_view Text) override;
  bool IsCheckActive(const TAbsElement* Element, const TCheckIdent& Id) const override;
  bool FormDeclaresObject(int32_t Module, int32_t NameId) const override;
  const std::string& ModuleFilter() const { return FModuleFilter; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t ReportedCount() const { return FReportedCount; }
  // The count of one check (Number from 1); 0 outside the section.
  int32_t IssueCount(TIssueSection Section, int Number) const;
  const TCheckRegistry& Checks() const { return *FChecks; }

  // The model of the run (nil outside a run).
  TAnalysisGlobals* Globals() const { return FGlobals; }
  // The code paths of the run's routines as the usage analysis reads them,
  // and that analysis over them and the run's reference-list cache; made
  // before the checkers when an enabled check needs them, else on first
  // use, on the run's thread (nil outside a run).
  IUsagePathSource* CodePaths() override;
  IUsageAnalysis* UsageAnalysis() override;

  // For tests of the report operations and the checkers without a whole
  // run: the options and the parsed model (or none) that Run would set up
  // (the model is not owned).
  void SetUpForTest(const TEngineOptions& Options, TAnalysisGlobals* Globals, std::string AModuleFilter,
                    bool AWholeProject);

 private:
  // The counters and the findings already sent, emptied for a new run.
  void ResetFindings();
  void Start(const TEngineOptions& Options, std::string AModuleFilter, bool AWholeProject);
  void DoRun(const TAnalyzerRunArgs& Args);
  void ReleaseCodeHandler();
  // The usage analysis reads the code structures, which the code handler's
  // cleanup frees.
  void ReleaseUsageAnalysis();
  // The module filter and a file name (the module list's form) name the
  // same file.
  bool IsModuleFilterFile(std::string_view FileName) const;
  // The "@" line's file field: the file as this file system names it (a
  // path written in a project in another letter case is found as it is),
  // remembered per internal name; any ";" made ",".
  const std::string& FileField(const std::string& InternalName);
  // IsModuleFilterFile for a module's own file, remembered per module.
  bool InFilterModule(const TSourceModuleList& Modules, TModIndex ModIdx, std::vector<int8_t>& Known) const;
  // One element check on one element, after its gates: the predicate, then
  // the element finding or the location findings.
  void RunElementCheck(const TAbsElement& Element, const TCheck& Check, TCheckContext& Context);
  // The element checks of List's entries First to Last - 1, reported through Context.
  void CheckElements(const TIdList& List, int32_t First, int32_t Last, TCheckContext& Context,
                     std::vector<int8_t>& FilterModules);
  bool BlockEnabled(const TCheck& Check) const;
  // Its category switch and its own bit are on, and the run is one it runs
  // in (cnWholeProject).
  bool CheckEnabled(const TCheck& Check) const;
  // Fills FFormObjectNames from the run's form objects.
  void IndexFormObjectNames();
  // The needs of the checker's enabled checks together.
  TCheckNeeds EnabledNeeds(TChecker Checker) const;

  TMessageSink& FSink;
  const TCheckRegistry* FChecks;
  std::atomic<bool> FCancelled{false};
  int FCheckWorkers = 0;
  std::unique_ptr<TCodeHandler> FCodeHandler;
  TAnalysisGlobals* FGlobals = nullptr;
  // Read the model's structures: released before the model.
  std::unique_ptr<IUsagePathSource> FCodePaths;
  std::unique_ptr<IUsageAnalysis> FUsageAnalysis;
  bool FWholeProject = true;
  std::array<std::vector<int32_t>, kIssueSectionCount> FIssueCounts;
  int32_t FReportedCount = 0;
  std::string FModuleFilter;
  std::string FCanonicalModuleFilter;
  std::unique_ptr<TEngineOptions> FOptions;
  // The units whose interface / implementation parse line was sent, by
  // their upper-cased names.
  std::unordered_set<std::string> FReportedInterfaces;
  std::unordered_set<std::string> FReportedImplementations;
  // The form objects' modules and names, each pair as one key (module in
  // the high word).
  std::unordered_set<uint64_t> FFormObjectNames;
  // The findings sent: a finding that two checks' walks reach twice (a
  // member of several properties, a line recorded twice) is sent once.
  std::unordered_set<TFinding, TFindingHash> FSentFindings;
  std::string FSubprogramWord;  // the option record's routine word, UTF-8
  std::unique_ptr<plat::TPathResolver> FResolver;
  std::unordered_map<std::string, std::string> FFileFields;
};

}  // namespace kiv
