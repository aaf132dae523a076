// The analyzer's message output: delivery, progress, the two finding
// reports, the counters, the enabled test, the expression option bits and
// the summary.
#include "analysis/Analyzer.h"

#include <algorithm>

#include "analysis/CodeHandler.h"
#include "analysis/CheckCatalogue.h"
#include "analysis/VoxcoreOptions.h"
#include "analysis/checks/CheckRegistry.h"
#include "flow/UsagePaths.h"
#include "foundation/TextRoutines.h"
#include "foundation/BitSets.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FindingTexts.h"
#include "platform/Paths.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// DeliverMessage recognizes these two phrases by an exact match at the start of a text. If the
// wording of the progress text and of the constant part ways, the once-per-unit filter stops
// working without any error.
constexpr std::string_view kInterfacePhrase = "Parsing unit interface";
constexpr std::string_view kImplementationPhrase = "Parsing unit implementation";

// The counters hold one entry per code of each family of the table.
constexpr bool CountersFitFamilies() {
  // The order must be that of kIssueSectionSizes, which the rest of the code indexes by
  // TIssueSection. A prefix without a family of the same size in kCheckFamilies leaves Found false
  // and stops the build.
  constexpr std::string_view kPrefixes[kIssueSectionCount] = {"STWA", "WARN", "COWA", "MEMO", "CONV", "OPTI", "REDU"};
  for (size_t I = 0; I < kIssueSectionCount; ++I) {
    bool Found = false;
    for (const TCheckFamily& F : kCheckFamilies)
      if (F.Prefix == kPrefixes[I]) Found = F.Size == kIssueSectionSizes[I];
    if (!Found) return false;
  }
  return true;
}
static_assert(CountersFitFamilies(), "one counter per code of each family");

// No field of an "@" line may hold the separator.
std::string WithoutSeparators(std::string_view Text) { return RemoveCharsOf(Text, ";"); }

// The counter array of a finding, or nothing (-1).
int CounterOf(uint8_t Category, uint8_t Kind) {
  // Kind separates the counters for alerts only; the other three categories have one counter each
  // and ignore it. The numbering here (3 is MEMO, 4 is COWA) has to agree with the Kind column of
  // kRows in WriteSummary.
  switch (Category) {
    case icAlert:
      switch (Kind) {
        case 1:
          return isSTWA;
        case 2:
          return isWARN;
        case 3:
          return isMEMO;
        case 4:
          return isCOWA;
        default:
          return -1;
      }
    case icConvention:
      return isCONV;
    case icOptimization:
      return isOPTI;
    case icReduction:
      return isREDU;
    default:
      return -1;
  }
}

// A finding of the check Code, about nothing yet.
TFinding IdentifiedFinding(std::string_view Code, uint8_t Category, uint8_t Kind, uint8_t Number,
                           int32_t HelpContext) {
  TFinding Finding;
  Finding.Category = Category;
  Finding.Kind = Kind;
  Finding.Number = Number;
  Finding.Code = Code;
  Finding.HelpContext = HelpContext;
  return Finding;
}

}  // namespace

// Builds a key for comparing paths, not for opening files: it works on the text alone and folds
// case. "C:\Src\.\Sub\..\Unit1.pas" loses its drive, then "." is skipped and ".." takes "Sub" away
// again, which gives "/src/unit1.pas".
std::string CanonicalFileKey(std::string_view Path) {
  std::string Text(Path);
  std::replace(Text.begin(), Text.end(), '\\', '/');
  // Has to come before the test for a leading slash: "C:/Src" counts as absolute only once the
  // drive is gone, and would otherwise be put under the current directory.
  if (Text.size() >= 2 && Text[1] == ':' && std::isalpha(static_cast<unsigned char>(Text[0])) != 0)
    Text.erase(0, 2);
  if (Text.empty() || Text[0] != '/') {
    std::string Here = plat::CurrentDirectory();
    Text = Here + "/" + Text;
  }
  // The parts are views into Text, so Text must stay unchanged until Key has been put together.
  std::vector<std::string_view> Parts;
  std::string_view Rest = Text;
  while (!Rest.empty()) {
    size_t Slash = Rest.find('/');
    std::string_view Part = Rest.substr(0, Slash);
    Rest = Slash == std::string_view::npos ? std::string_view() : Rest.substr(Slash + 1);
    if (Part.empty() || Part == ".") continue;
    if (Part == "..") {
      // A ".." at the root has nothing to remove and is dropped, so "/../a" gives "/a".
      if (!Parts.empty()) Parts.pop_back();
      continue;
    }
    Parts.push_back(Part);
  }
  std::string Key;
  for (std::string_view Part : Parts) {
    Key += '/';
    Key += Part;
  }
  // A path whose parts all cancel out, such as "/a/..", still gets a key that is not empty.
  if (Key.empty()) Key = "/";
  // Folds ASCII letters only; the bytes of other UTF-8 characters stay as they are, so names that
  // differ in the case of such letters keep different keys.
  for (char& C : Key)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Key;
}

// A null Checks selects the engine's own registry. The counters are sized here already, so
// findings can be counted before the first Start.
TDelphiProjectAnalyzer::TDelphiProjectAnalyzer(TMessageSink& Sink, const TCheckRegistry* Checks)
    : FSink(Sink), FChecks(Checks != nullptr ? Checks : &EngineChecks()), FOptions(std::make_unique<TEngineOptions>()) {
  ResetFindings();
}

// Check numbers start at 1, so each array has one entry more than its section has checks and entry
// 0 stays unused: a section of 12 checks gets indexes 0 to 12. The sent findings must be cleared
// together with the counters, or a second run would drop its repeated findings as duplicates and
// count nothing for them.
void TDelphiProjectAnalyzer::ResetFindings() {
  for (int I = 0; I < kIssueSectionCount; ++I)
    FIssueCounts[static_cast<size_t>(I)].assign(static_cast<size_t>(kIssueSectionSizes[static_cast<size_t>(I)]) + 1,
                                                0);
  FReportedCount = 0;
  FSentFindings.clear();
}

// The body runs before the members are destroyed, so the code handler goes while they all still
// exist.
TDelphiProjectAnalyzer::~TDelphiProjectAnalyzer() { ReleaseCodeHandler(); }

// Turns an internal file name into the form written in messages. Each name is resolved once and
// then served from the map; the resolver itself is created with the first name that needs it.
const std::string& TDelphiProjectAnalyzer::FileField(const std::string& InternalName) {
  auto Known = FFileFields.find(InternalName);
  if (Known != FFileFields.end()) return Known->second;
  if (!FResolver) FResolver = std::make_unique<plat::TPathResolver>();
  // A ";" or a line break of a name would split the line: escaped.
  std::string Name = plat::EscapeMessagePath(FResolver->NativeName(InternalName));
  return FFileFields.emplace(InternalName, std::move(Name)).first->second;
}

void TDelphiProjectAnalyzer::Start(const TEngineOptions& Options, std::string AModuleFilter, bool AWholeProject) {
  *FOptions = Options;
  // The parameter is empty or unspecified after the move, so what follows reads the member.
  FModuleFilter = std::move(AModuleFilter);
  // An empty filter must not be passed on: CanonicalFileKey would put it under the current
  // directory and return the key of that folder.
  FCanonicalModuleFilter = FModuleFilter.empty() ? std::string() : CanonicalFileKey(FModuleFilter);
  FWholeProject = AWholeProject;
  // Read from the copied options, so it has to follow their assignment. The finding texts and the
  // summary titles use this word.
  FSubprogramWord = EngineOptionText(FOptions->SubprogramDisplay);
  // Each run counts and sends its own findings, also on an analyzer that ran before.
  ResetFindings();
}

// The usage analysis and code paths are built on the current FGlobals. They are released before
// the pointer changes, so that the next request builds them on the new globals.
void TDelphiProjectAnalyzer::SetUpForTest(const TEngineOptions& Options, TAnalysisGlobals* Globals,
                                          std::string AModuleFilter, bool AWholeProject) {
  Start(Options, std::move(AModuleFilter), AWholeProject);
  ReleaseUsageAnalysis();
  FGlobals = Globals;
}

// The usage analysis was constructed on *FCodePaths, so it is destroyed first.
void TDelphiProjectAnalyzer::ReleaseUsageAnalysis() {
  FUsageAnalysis.reset();
  FCodePaths.reset();
}

// Created on first use and kept until ReleaseUsageAnalysis. Returns null as long as no globals are
// set, so callers have to test the result.
IUsagePathSource* TDelphiProjectAnalyzer::CodePaths() {
  if (FCodePaths == nullptr && FGlobals != nullptr) FCodePaths = MakeUsagePathSource(*FGlobals);
  return FCodePaths.get();
}

IUsageAnalysis* TDelphiProjectAnalyzer::UsageAnalysis() {
  // The call of CodePaths in this condition is what creates FCodePaths; the construction below
  // dereferences it, and reads FGlobals, only after that call has given a source.
  if (FUsageAnalysis == nullptr && CodePaths() != nullptr)
    FUsageAnalysis = std::make_unique<TUsageAnalysis>(*FCodePaths, FGlobals->RefListCache);
  return FUsageAnalysis.get();
}

// Numbers outside 1 to the section's size give 0, so the unused entry 0 is not reachable from
// outside.
int32_t TDelphiProjectAnalyzer::IssueCount(TIssueSection Section, int Number) const {
  const std::vector<int32_t>& Counts = FIssueCounts[static_cast<size_t>(Section)];
  if (Number < 1 || static_cast<size_t>(Number) >= Counts.size()) return 0;
  return Counts[static_cast<size_t>(Number)];
}

// Cancellation is tested before anything else, so even an empty text ends a cancelled run with
// ECancelled. Callers must expect the exception from each message they send.
void TDelphiProjectAnalyzer::DeliverMessage(std::string_view Text) {
  if (Cancelled()) throw ECancelled();
  if (Text.empty()) return;
  // Gives true for a text without the phrase, and for one with it only the first time its unit is
  // named. The rest after the phrase is trimmed and put in upper case, so "Parsing unit interface
  // Unit1" and "Parsing unit interface UNIT1" share the key "UNIT1" and the second is dropped.
  // Each phrase has its own set, so a unit's interface and implementation are both announced.
  auto FirstTime = [Text](std::string_view Phrase, std::unordered_set<std::string>& Sent) {
    if (!Text.starts_with(Phrase)) return true;
    int32_t At = PosText(Phrase, Text);
    std::string Key = AnsiUpperCase(Trim(Text.substr(static_cast<size_t>(At - 1) + Phrase.size())));
    return Sent.insert(std::move(Key)).second;
  };
  if (!FirstTime(kInterfacePhrase, FReportedInterfaces)) return;
  if (!FirstTime(kImplementationPhrase, FReportedImplementations)) return;
  FSink.Post(std::string(Text));
}

// Texts that begin with "Loading" are dropped here. The others are joined with the name and go
// through DeliverMessage, whose once-per-unit rule finds the unit in the part added here.
void TDelphiProjectAnalyzer::Progress(std::string_view Text, std::string_view Name) {
  if (Text.empty() || Text.starts_with("Loading")) return;
  std::string Line(Text);
  Line += ' ';
  Line += Name;
  DeliverMessage(Line);
}

// Fills Out and returns true only when the finding is to be reported; on false Out is left
// untouched. It neither sends nor counts, which is left to SendFinding.
bool TDelphiProjectAnalyzer::FormElementFinding(const TAbsElement* Element, std::string_view Code,
                                                std::string_view Text, uint8_t Category, uint8_t Kind,
                                                uint8_t Number, int32_t HelpContext, TFinding& Out) const {
  if (Element == nullptr || FGlobals == nullptr) return false;
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  std::string File;
  int32_t Line = 0;
  bool Reported;
  if (const TAbsBaseElement* Base = AsBase(Element)) {
    // A type written out in a declaration (var S: set of (A, B)) has only
    // the name the parser made for it: nothing the programmer named, and
    // no finding of its own; its variable carries the findings.
    if (Base->GetName().starts_with('@')) return false;
    // Where the element is declared: a routine's own heading, not its
    // implementation (which the option below may choose).
    const TLoc Decl{Base->ModIdx, Base->DeclBegins};
    // The declaration decides whether the element is reported at all, even when the
    // implementation's line is the one shown afterwards.
    Reported = IsLocReported(Modules, Decl);
    if (Reported) {
      File = FileNameOfLoc(Modules, Decl);
      Line = LineNumberOfLoc(Modules, Decl);
      if (FOptions->ShowImplLineNumber != 0) {
        const TAbsSubprog* Routine = AsSubprog(Element);
        // A field of a parameter (Slot.Data.Raw) is declared where the
        // parameter is: it goes with it.
        const TAbsBaseElement* Root = InstanceChainRoot(Base);
        // Only parameters, and what hangs from them, take over their routine's place. Other
        // variables leave Routine null and keep the line of their declaration.
        if (Routine == nullptr && Root != nullptr && Root->ElemClass() == TElemClass::PascalParameter)
          Routine = Root->SubprogOwner;
        // The file goes with the line: an implementation in an include
        // file is reported with that file.
        if (Routine != nullptr && Routine->ImplementationBeginsLoc != NoLoc) {
          File = FileNameOfLoc(Modules, Routine->ImplementationBeginsLoc);
          Line = LineNumberOfLoc(Modules, Routine->ImplementationBeginsLoc);
        }
      }
    }
  } else {
    // For these elements only the module is known, so the finding names its file and Line stays 0.
    TModIndex ModIdx = Element->GetModIdx();
    Reported = IsModuleReported(Modules, ModIdx);
    if (Reported) File = ModuleFileNameByIndex(Modules, ModIdx);
  }
  if (!Reported) return false;
  std::string DeclText;
  GetElementDeclText(Element, DeclText);
  // Replaces the whole of Out, so the fields below have to be set after it.
  Out = IdentifiedFinding(Code, Category, Kind, Number, HelpContext);
  // A declaration may well contain the separator: "F(A: Integer; B: Byte)" goes out as "F(A:
  // Integer B: Byte)".
  Out.Element = WithoutSeparators(DeclText);
  Out.File = std::move(File);
  Out.Line = Line;
  // The separators are removed after the word is put in, because the word comes from the options
  // and could contain one itself.
  Out.Text = WithoutSeparators(ReplaceSubprogramWord(Text, FSubprogramWord));
  return true;
}

void TDelphiProjectAnalyzer::ReportElementIssue(const TAbsElement* Element, std::string_view Code,
                                                std::string_view Text, uint8_t Category, uint8_t Kind,
                                                uint8_t Number, int32_t HelpContext) {
  TFinding Finding;
  if (FormElementFinding(Element, Code, Text, Category, Kind, Number, HelpContext, Finding))
    SendFinding(std::move(Finding));
}

// The filter's key was computed once in Start; the file name goes through the same function, so
// case, slash direction and "." or ".." parts do not affect the match.
bool TDelphiProjectAnalyzer::IsModuleFilterFile(std::string_view FileName) const {
  return CanonicalFileKey(plat::ToNativePath(FileName)) == FCanonicalModuleFilter;
}

// The counterpart of FormElementFinding for a bare place in the source. Element stays unset, and
// the module filter is applied here as well, which the element form does not do. Out is written
// only when the result is true.
bool TDelphiProjectAnalyzer::FormLocationFinding(const TLoc& Loc, std::string_view Code, std::string_view Text,
                                                 uint8_t Category, uint8_t Kind, uint8_t Number,
                                                 int32_t HelpContext, TFinding& Out) const {
  if (FGlobals == nullptr) return false;
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  if (!IsLocReported(Modules, Loc)) return false;
  std::string File = FileNameOfLoc(Modules, Loc);
  // Without a file name there is no place to report, and the filter below would compare the
  // current directory instead.
  if (File.empty()) return false;
  if (!FModuleFilter.empty() && !IsModuleFilterFile(File)) return false;
  Out = IdentifiedFinding(Code, Category, Kind, Number, HelpContext);
  Out.File = std::move(File);
  Out.Line = LineNumberOfLoc(Modules, Loc);
  // The text is stripped once before the word is replaced and again afterwards, since the word may
  // bring in a separator of its own.
  Out.Text = WithoutSeparators(ReplaceSubprogramWord(WithoutSeparators(Text), FSubprogramWord));
  return true;
}

void TDelphiProjectAnalyzer::ReportLocationIssue(const TLoc& Loc, std::string_view Code, std::string_view Text,
                                                 uint8_t Category, uint8_t Kind, uint8_t Number,
                                                 int32_t HelpContext) {
  TFinding Finding;
  if (FormLocationFinding(Loc, Code, Text, Category, Kind, Number, HelpContext, Finding))
    SendFinding(std::move(Finding));
}

// The one way out for findings of both kinds. The file name is put into its message form before
// the insertion, because the stored finding is the very one that is posted and cannot be changed
// in the set.
void TDelphiProjectAnalyzer::SendFinding(TFinding Finding) {
  Finding.File = FileField(Finding.File);
  // A finding reached twice (an element met through two lists, a place
  // listed twice) is sent and counted once.
  auto [Sent, New] = FSentFindings.insert(std::move(Finding));
  if (!New) return;
  CountIssue(Sent->Category, Sent->Kind, Sent->Number);
  // Comes after the counting: a finding met by a cancellation here is in the set and the counters
  // but is not posted.
  if (Cancelled()) throw ECancelled();
  FSink.PostFinding(*Sent);
}

// A category and kind without a counter leave everything unchanged, the total included.
void TDelphiProjectAnalyzer::CountIssue(uint8_t Category, uint8_t Kind, uint8_t Number) {
  int Counter = CounterOf(Category, Kind);
  if (Counter < 0) return;
  std::vector<int32_t>& Counts = FIssueCounts[static_cast<size_t>(Counter)];
  // A number outside the section is still a finding sent; it has no
  // counter of its own.
  if (Number >= 1 && Number < Counts.size()) ++Counts[Number];
  ++FReportedCount;
}

bool TDelphiProjectAnalyzer::HonoursSuppressedLines() const { return FOptions->SuppressedLines != 0; }

// Check is the number of a CONV check; whatever is not 24, 25 or 26 gets the prefix of 27.
std::string TDelphiProjectAnalyzer::ParameterPrefix(int Check) const {
  switch (Check) {
    case 24:
      return EngineOptionText(FOptions->PrefixCONV24);
    case 25:
      return EngineOptionText(FOptions->PrefixCONV25);
    case 26:
      return EngineOptionText(FOptions->PrefixCONV26);
    default:
      return EngineOptionText(FOptions->PrefixCONV27);
  }
}

// Null as long as there is no code handler, as with NameDictionary below; callers have to test
// before use.
const TWellKnownIds* TDelphiProjectAnalyzer::WellKnownIds() const {
  return FCodeHandler != nullptr ? &FCodeHandler->WellKnownIds() : nullptr;
}

const TQbxDictionaryStringOf<TAbsElement*>* TDelphiProjectAnalyzer::NameDictionary() const {
  return FCodeHandler != nullptr ? &FCodeHandler->NameDictionary() : nullptr;
}

void TDelphiProjectAnalyzer::ReportElementFinding(const TAbsElement* Element, const TCheckIdent& Id,
                                                  std::string_view Text) {
  ReportElementIssue(Element, Id.Code, Text, Id.Category, Id.Kind, Id.Number, Id.HelpContext);
}

void TDelphiProjectAnalyzer::ReportLocationFinding(const TLoc& Loc, const TCheckIdent& Id, std::string_view Text) {
  ReportLocationIssue(Loc, Id.Code, Text, Id.Category, Id.Kind, Id.Number, Id.HelpContext);
}

bool TDelphiProjectAnalyzer::IsCheckActive(const TAbsElement* Element, const TCheckIdent& Id) const {
  return IsCheckActive(Element, Id.Section, Id.Group, Id.Number, Id.Kind);
}

// Two gates: the options must enable the check, and the element must not be suppressed for it.
// Group and Kind serve only the first test, Section only the second; Number serves both.
bool TDelphiProjectAnalyzer::IsCheckActive(const TAbsElement* Element, uint8_t Section, uint8_t Group,
                                           uint8_t Number, uint8_t Kind) const {
  if (!IsCheckEnabled(*FOptions, Group, Number, Kind)) return false;
  // The element is asked about suppression only when the option is on; with it off, suppressed
  // elements are reported like others.
  if (FOptions->SuppressedLines != 0 && IsElementReportSuppressed(Element, Section, Number)) return false;
  return true;
}

// Combines the enabled checks that concern expressions into one bit mask. An enabled row with
// ExprBit 5 adds 32; one with ExprBit -1 that needs expressions adds only the record-only bit; a
// row with both adds both.
uint32_t TDelphiProjectAnalyzer::ComputeExprOptions() const {
  uint32_t Bits = 0;
  for (const TCheckRow& Row : kCheckTable) {
    // A negative ExprBit means the row has no bit of its own. It must not reach the shift below,
    // which is undefined for negative counts.
    if (Row.ExprBit < 0 && (Row.Needs & cnExpressions) == 0) continue;
    const TCheckIdent Id = TCheckIdent::Of(Row);
    if (!IsCheckEnabled(*FOptions, Id.Group, Id.Number, Id.Kind)) continue;
    if (Row.ExprBit >= 0) Bits |= uint32_t{1} << Row.ExprBit;
    if ((Row.Needs & cnExpressions) != 0) Bits |= uint32_t{1} << kExprBitRecordOnly;
  }
  return Bits;
}

// The two options are independent: one gives a line per check, the other the four totals. Both
// rest on the counters of the current run, so this belongs after the last finding has been sent.
void TDelphiProjectAnalyzer::WriteSummary() {
  const TEngineOptions& O = *FOptions;
  if (O.SummaryForSections == 0 && O.SummaryForReports == 0) return;
  const bool Prefix = O.ShowVRTReportPrefix != 0;
  // Titles are quoted only when they carry no report prefix.
  const std::string_view Quote = Prefix ? "" : "\"";
  // Section, Group and Kind are what the tests below ask for. TitleBase moves a check's number
  // into the shared title numbering of the alerts: WARN 3 has title 12 + 3 = 15, MEMO 3 has 76 + 3
  // = 79.
  struct TRow {
    TIssueSection Counter;
    uint8_t Section, Group, Kind, TitleBase;
    int Sum;  // 0 alerts, 1 conventions, 2 optimizations, 3 reductions
  };
  // COWA comes before MEMO here, unlike the title numbering of the alerts.
  static constexpr TRow kRows[] = {
      {isSTWA, 3, 0, 1, 0, 0}, {isWARN, 4, 0, 2, 12, 0}, {isCOWA, 51, 0, 4, 83, 0}, {isMEMO, 6, 0, 3, 76, 0},
      {isCONV, 8, 1, 0, 0, 1}, {isOPTI, 5, 2, 0, 0, 2},   {isREDU, 7, 3, 0, 0, 3},
  };
  int64_t Sums[4] = {0, 0, 0, 0};
  for (const TRow& Row : kRows) {
    int Size = kIssueSectionSizes[Row.Counter];
    // Runs up to and including Size, since numbers start at 1.
    for (int N = 1; N <= Size; ++N) {
      const auto Number = static_cast<uint8_t>(N);
      int32_t Count = IssueCount(Row.Counter, N);
      // Checks that are unavailable or switched off are left out of the totals too, so these can
      // be lower than the number of findings counted.
      if (Count <= 0 || !IsReportSectionAvailable(Row.Section, Number) ||
          !IsCheckEnabled(O, Row.Group, Number, Row.Kind))
        continue;
      // Added before the test of the section option, so the totals are right even when no line per
      // check is wanted.
      Sums[Row.Sum] += Count;
      if (O.SummaryForSections == 0) continue;
      std::string Title =
          GetCheckTitle(Row.Group, static_cast<uint8_t>(Row.TitleBase + N), Prefix, FSubprogramWord);
      DeliverMessage(std::to_string(Count) + (Count == 1 ? " issue for " : " issues for ") + std::string(Quote) +
                     Title + std::string(Quote));
    }
  }
  // From here on four lines are sent in a fixed order, also for a sum of 0.
  if (O.SummaryForReports == 0) return;
  DeliverMessage("Alerts: " + std::to_string(Sums[0]) + " issues");
  DeliverMessage("Conventions: " + std::to_string(Sums[1]) + " issues");
  DeliverMessage("Optimizations: " + std::to_string(Sums[2]) + " issues");
  DeliverMessage("Reductions: " + std::to_string(Sums[3]) + " issues");
}

}  // namespace kiv
