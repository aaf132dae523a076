// The analyzer's message output without a parsed project: delivery and its
// filters, the cancel, progress lines, counters and the summary, the
// expression option bits and the file key of the module filter.
#include <gtest/gtest.h>

#include "analysis/CheckCatalogue.h"
#include "analysis/Analyzer.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/AnalyzerSupport.h"
#include "platform/Paths.h"

namespace kiv {
namespace {

using testing::AllOnOptions;
using testing::TRecordingSink;

TEST(AnalyzerDelivery, UnitParseLinesGoOutOncePerUnitAndCancelStopsEverySend) {
  TRecordingSink Sink;
  TDelphiProjectAnalyzer Analyzer(Sink);
  // Empty text is dropped without a line: the expected list starts with the first unit's
  // interface.
  Analyzer.DeliverMessage("");
  Analyzer.Progress("Parsing unit interface: ", "Alpha.pas");
  Analyzer.Progress("Parsing unit interface: ", "ALPHA.PAS");  // the same unit
  // Interface and implementation are remembered apart, so Alpha gets one line for each, while the
  // differently cased repeat above adds none.
  Analyzer.Progress("Parsing unit implementation: ", "Alpha.pas");
  Analyzer.Progress("Parsing unit interface: ", "Beta.pas");
  Analyzer.Progress("Parsing main module: ", "P.dpr");
  // The once-only rule covers unit lines alone; a repeated main module line goes out again.
  Analyzer.Progress("Parsing main module: ", "P.dpr");
  // This one is dropped, while the lower-case "loading" on the next line goes out.
  Analyzer.Progress("Loading ", "Alpha.pas");
  Analyzer.Progress("loading", "x");
  // With an empty name the joining space remains, so the expected line ends in a blank. With an
  // empty first part, as in the next call, nothing is sent even though a name is given.
  Analyzer.Progress("Analyzing expressions", "");
  Analyzer.Progress("", "dropped");
  const std::vector<std::string> Expected = {
      "Parsing unit interface:  Alpha.pas", "Parsing unit implementation:  Alpha.pas",
      "Parsing unit interface:  Beta.pas",  "Parsing main module:  P.dpr",
      "Parsing main module:  P.dpr",        "loading x",
      "Analyzing expressions ",
  };
  EXPECT_EQ(Sink.Lines, Expected);

  Analyzer.SetCancelled();
  EXPECT_TRUE(Analyzer.Cancelled());
  // A plain try block is used because the exception's text is checked too. FAIL returns from the
  // test instead of throwing, so the handler cannot hide it.
  try {
    Analyzer.DeliverMessage("after");
    FAIL() << "a send after the cancel must stop the run";
  } catch (const ECancelled& E) {
    EXPECT_STREQ(E.what(), "Cancelled by user");
  }
  // Before the cancel an empty message was quietly dropped; now it throws. The cancel is therefore
  // tested before the empty-text filter, and even a send with nothing to show can stop a run.
  EXPECT_THROW(Analyzer.DeliverMessage(""), ECancelled);
  EXPECT_EQ(Sink.Lines.size(), Expected.size());
}

// The arguments are category, kind and check number. Category 1 needs the kind to choose among
// four arrays (1 STWA, 2 WARN, 3 MEMO, 4 COWA); categories 2, 3 and 4 have one array each and
// ignore it.
TEST(AnalyzerCounts, CountersSelectTheirArrayByCategoryAndKind) {
  TRecordingSink Sink;
  TDelphiProjectAnalyzer Analyzer(Sink);
  Analyzer.CountIssue(1, 1, 4);   // STWA4
  Analyzer.CountIssue(1, 2, 64);  // WARN64
  Analyzer.CountIssue(1, 3, 7);   // MEMO7
  Analyzer.CountIssue(1, 4, 8);   // COWA8
  Analyzer.CountIssue(2, 9, 1);   // CONV1, whatever the kind
  Analyzer.CountIssue(3, 0, 11);  // OPTI11
  Analyzer.CountIssue(4, 0, 24);  // REDU24
  Analyzer.CountIssue(1, 0, 1);   // no alert array for kind 0
  Analyzer.CountIssue(1, 5, 1);
  Analyzer.CountIssue(5, 0, 1);   // no such category
  // Ten calls were made and the last three matched no array, so they add nothing to the total
  // either.
  EXPECT_EQ(Analyzer.ReportedCount(), 7);
  EXPECT_EQ(Analyzer.IssueCount(isSTWA, 4), 1);
  EXPECT_EQ(Analyzer.IssueCount(isWARN, 64), 1);
  EXPECT_EQ(Analyzer.IssueCount(isMEMO, 7), 1);
  EXPECT_EQ(Analyzer.IssueCount(isCOWA, 8), 1);
  EXPECT_EQ(Analyzer.IssueCount(isCONV, 1), 1);
  EXPECT_EQ(Analyzer.IssueCount(isOPTI, 11), 1);
  EXPECT_EQ(Analyzer.IssueCount(isREDU, 24), 1);
  // A check that was never counted reads as 0; the one STWA4 issue must not show under another
  // number.
  EXPECT_EQ(Analyzer.IssueCount(isSTWA, 1), 0);
  EXPECT_EQ(Analyzer.IssueCount(isSTWA, 13), 0);
}

struct TSummaryCase {
  const char* Name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and may change
  // only the options they are given.
  void (*Adjust)(TEngineOptions& O);
  std::vector<std::string> Expected;
};

TEST(AnalyzerSummary, LinesFollowTheSwitchesTheTitlesAndTheEnabledChecks) {
  const TSummaryCase Cases[] = {
      {"both switches clear", [](TEngineOptions& O) { O.SummaryForSections = O.SummaryForReports = 0; }, {}},
      {"categories only",
       [](TEngineOptions& O) { O.SummaryForSections = 0; },
       {"Alerts: 5 issues", "Conventions: 1 issues", "Optimizations: 0 issues", "Reductions: 0 issues"}},
      {"per check, in section order with COWA before MEMO",
       [](TEngineOptions& O) { O.SummaryForReports = 0; },
       {"1 issue for \"Subprogram calls itself unconditionally\"",
        "3 issues for \"Variables that are set, but never referenced\"",
        "1 issue for \"Controls that overlap visually\"",
        "1 issue for \"Value parameters that do not start with selected prefix\""}},
      {"prefix and routine word",
       [](TEngineOptions& O) {
         // With the prefix on, the code and a colon replace the quotes around the title. The
         // display word takes the place of "Subprogram" and is given a capital at the start of the
         // title: "routine" becomes "Routine".
         O.SummaryForReports = 0;
         O.ShowVRTReportPrefix = 1;
         SetEngineOptionText(O.SubprogramDisplay, "routine");
       },
       {"1 issue for STWA3: Routine calls itself unconditionally",
        "3 issues for WARN5: Variables that are set, but never referenced",
        "1 issue for COWA1: Controls that overlap visually",
        "1 issue for CONV24: Value parameters that do not start with selected prefix"}},
      {"a disabled check has no line and no share of its sum",
       [](TEngineOptions& O) { O.WarningsReportSections = 0; },
       {"1 issue for \"Subprogram calls itself unconditionally\"",
        "1 issue for \"Controls that overlap visually\"",
        "1 issue for \"Value parameters that do not start with selected prefix\"", "Alerts: 2 issues",
        "Conventions: 1 issues", "Optimizations: 0 issues", "Reductions: 0 issues"}},
  };
  for (const TSummaryCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TRecordingSink Sink;
    TDelphiProjectAnalyzer Analyzer(Sink);
    TEngineOptions Options = AllOnOptions();
    Case.Adjust(Options);
    Analyzer.SetUpForTest(Options, nullptr, "", true);
    // WARN5 is counted before STWA3 on purpose of order: the expected lines put STWA3 first, so
    // output does not follow the order of counting. Alerts add up to 3 + 1 + 1 = 5, and to 2 once
    // the three WARN5 issues are disabled. Checks with no issues get no line, while categories
    // with none still show 0.
    for (int I = 0; I < 3; ++I) Analyzer.CountIssue(1, 2, 5);
    Analyzer.CountIssue(1, 1, 3);
    Analyzer.CountIssue(1, 4, 1);
    Analyzer.CountIssue(2, 0, 24);
    Analyzer.WriteSummary();
    EXPECT_EQ(Sink.Lines, Case.Expected);
  }
}

TEST(AnalyzerExprOptions, EachBitFollowsItsCheckOnly) {
  TRecordingSink Sink;
  TDelphiProjectAnalyzer Analyzer(Sink);
  TEngineOptions Options = AllOnOptions();
  Options.AlertsEnabled = Options.ReductionsEnabled = 0;  // the category switches take no part
  Analyzer.SetUpForTest(Options, nullptr, "", true);
  // The checks' thirty bits and the bit that only records expressions.
  EXPECT_EQ(Analyzer.ComputeExprOptions(), (uint32_t{1} << 31) - 1);

  struct TBit {
    const char* Code;
    int Bit;
  };
  const TBit Bits[] = {{"STWA4", 0}, {"WARN18", 8}, {"WARN40", 9}, {"WARN61", 18}, {"REDU6", 19},
                       {"REDU22", 24}, {"MEMO4", 25}, {"OPTI8", 29},
                       // Checks that read the recorded expressions without a bit of their own.
                       {"WARN63", 30}, {"REDU4", 30}, {"REDU5", 30}};
  for (const TBit& B : Bits) {
    SCOPED_TRACE(B.Code);
    TEngineOptions Only = AllOnOptions();
    // The masks for controls and conventions stay fully on. As the result below must be exactly
    // one bit, this also shows that those checks set none.
    Only.StrongWarningsReportSections = Only.WarningsReportSections = Only.MemoryReportSections = 0;
    Only.ReductionReportSections = Only.OptimizationReportSections = 0;
    const TCheckInfo* Info = FindCheckByCode(B.Code);
    // The lookup result is dereferenced on the next line, so a code missing from the catalogue has
    // to end the test here.
    ASSERT_NE(Info, nullptr);
    SetCheckEnabled(Only, *Info, true);
    Analyzer.SetUpForTest(Only, nullptr, "", true);
    // Equality, not a bit test: WARN18 alone must give 1 << 8 = 256, without bit 30 or a
    // neighbour's bit.
    EXPECT_EQ(Analyzer.ComputeExprOptions(), uint32_t{1} << B.Bit);
  }
}

TEST(AnalyzerModuleFilter, FileKeysIgnoreCaseSeparatorsAndDotSteps) {
  // A relative name is resolved against the current directory, so the expected full path has to be
  // built at run time.
  const std::string Here = plat::CurrentDirectory();
  struct TPair {
    std::string A, B;
    bool Same;
  };
  // The third pair shows that a drive letter takes no part in the key. The last two guard the
  // other way: a different file name, or the same name in a different folder, must give different
  // keys.
  const TPair Pairs[] = {
      {"/tmp/Proj/Unit1.pas", "/TMP/proj/UNIT1.PAS", true},
      {"/tmp/proj/unit1.pas", "\\tmp\\proj\\unit1.pas", true},
      {"C:\\tmp\\proj\\unit1.pas", "/tmp/proj/unit1.pas", true},
      {"/tmp/proj/sub/../unit1.pas", "/tmp//proj/./unit1.pas", true},
      {"unit1.pas", Here + "/unit1.pas", true},
      {"/tmp/proj/unit1.pas", "/tmp/proj/unit2.pas", false},
      {"/tmp/proj/unit1.pas", "/tmp/unit1.pas", false},
  };
  for (const TPair& P : Pairs) {
    SCOPED_TRACE(P.A + " vs " + P.B);
    EXPECT_EQ(CanonicalFileKey(P.A) == CanonicalFileKey(P.B), P.Same);
  }
}

TEST(AnalyzerChecks, RegistryKeepsEachCheckersFixedOrder) {
  TCheckRegistry Registry;
  // Every check gets the same second argument, so the codes alone are left to decide the order.
  auto Add = [&Registry](std::string_view Code, TChecker Checker) {
    TCheck C;
    C.Id = TCheckIdent::Of(Code, 1);
    C.Checker = Checker;
    Registry.Add(C);
  };
  // The codes are added out of order deliberately, since the registry has to sort them: STWA,
  // WARN, MEMO, REDU, then CONV. The repeated WARN43 must stay as two entries, as one code may
  // have several tests.
  Add("CONV1", TChecker::Elements);
  Add("REDU1", TChecker::Elements);
  Add("WARN43", TChecker::Elements);
  Add("STWA1", TChecker::Elements);
  Add("WARN43", TChecker::Elements);  // its second test
  Add("MEMO1", TChecker::Elements);
  Add("WARN47", TChecker::CodeStructures);
  Add("STWA2", TChecker::CodeStructures);
  std::vector<std::string_view> Codes;
  for (const TCheck* C : Registry.Of(TChecker::Elements)) Codes.push_back(C->Id.Code);
  EXPECT_EQ(Codes, (std::vector<std::string_view>{"STWA1", "WARN43", "WARN43", "MEMO1", "REDU1", "CONV1"}));
  Codes.clear();
  // Each checker has its own list, so WARN47 and STWA2 appear here and did not appear among the
  // elements.
  for (const TCheck* C : Registry.Of(TChecker::CodeStructures)) Codes.push_back(C->Id.Code);
  EXPECT_EQ(Codes, (std::vector<std::string_view>{"STWA2", "WARN47"}));

  // A code has one checker; a code outside the families has none.
  TCheck Misplaced;
  // WARN47 was accepted under CodeStructures above, so offering it to Elements must be refused. Of
  // itself accepts even WARN65; it is Add that throws.
  Misplaced.Id = TCheckIdent::Of("WARN47", 1);
  Misplaced.Checker = TChecker::Elements;
  EXPECT_THROW(Registry.Add(Misplaced), std::logic_error);
  Misplaced.Id = TCheckIdent::Of("WARN65", 1);
  Misplaced.Checker = TChecker::Elements;
  EXPECT_THROW(Registry.Add(Misplaced), std::logic_error);

  // Category and kind are the values CountIssue takes: COWA gives 1 and 4, and REDU gives category
  // 4.
  const TCheckIdent Cowa = TCheckIdent::Of("COWA3", 2649);
  EXPECT_EQ(Cowa.Section, 51);
  EXPECT_EQ(Cowa.Group, 0);
  EXPECT_EQ(Cowa.Kind, 4);
  EXPECT_EQ(Cowa.Number, 3);
  EXPECT_EQ(Cowa.Category, 1);
  const TCheckIdent Redu = TCheckIdent::Of("REDU20", 2673);
  EXPECT_EQ(Redu.Section, 7);
  EXPECT_EQ(Redu.Group, 3);
  EXPECT_EQ(Redu.Category, 4);
  // A number without a section, or a family name with no number at all, yields section 0 instead
  // of an exception.
  EXPECT_EQ(TCheckIdent::Of("STWA13", 0).Section, 0);
  EXPECT_EQ(TCheckIdent::Of("STWA", 0).Section, 0);
}

}  // namespace
}  // namespace kiv
