// Usage inside routines over the references the parser records for real
// snippets: local routines spliced in at their calls, var and out arguments
// judged by the receiving routine, and a complete case over an enumeration
// that writes the variable in every branch. The code paths are given per
// routine by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/UsageInRoutines.h"
#include "flow/UsagePaths.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"

using namespace kiv;

namespace {

// Every routine has one path with every body line executed, and further
// paths where the test names the lines (1-based) they skip.
class TLinePaths : public IUsagePathSource {
 public:
  // The names must match GetName exactly, and the entry has to be in place before the first
  // GetPaths call for the routine, because its paths are built once and then reused.
  std::map<std::string, std::vector<std::vector<int32_t>>> Skips;  // routine name -> per extra path

  // Builds the paths of a routine on the first call and hands out pointers to the kept ones
  // afterwards. Path 0 runs every line; each entry in Skips adds one more. With {25, 26, 27} for
  // Outer, the caller receives two paths with the IDs 0 and 1.
  bool GetPaths(TAbsSubprog* S, std::vector<const TUsagePath*>& Out) override {
    auto& Mine = FMade[S];
    if (Mine.empty()) {
      // Starts with one empty skip list, which becomes the path that runs every line. It also
      // guarantees that Mine is not empty after the build, so the test above works as a "not yet
      // built" check.
      std::vector<std::vector<int32_t>> All{{}};
      auto It = Skips.find(S->GetName());
      if (It != Skips.end()) All.insert(All.end(), It->second.begin(), It->second.end());
      for (size_t I = 0; I < All.size(); ++I) {
        TUsagePath P;
        P.ID = static_cast<int32_t>(I);
        // One entry per source line from the start to the end of the code, both included, hence
        // the + 1.
        P.Lines.assign(static_cast<size_t>(S->CodeEndsLoc.Position - S->CodeBeginsLoc.Position + 1), kLineValid);
        for (int32_t Line : All[I]) P.Lines[static_cast<size_t>(Line - 1 - S->CodeBeginsLoc.Position)] = kLineInvalid;
        Mine.push_back(P);
      }
    }
    Out.clear();
    // The addresses are taken only after the last push_back, which could have moved the paths.
    // They stay good for later calls too: the vector no longer grows, and map entries do not move
    // when other routines are added.
    for (const TUsagePath& P : Mine) Out.push_back(&P);
    return true;
  }

 private:
  std::map<const TAbsSubprog*, std::vector<TUsagePath>> FMade;
};

// Writes a snippet to a directory of its own, parses it there and keeps the run alive. Elements
// returned by Find are reached through the run's globals, so they must not be used after this
// object is gone.
struct TParsedUnit {
  std::filesystem::path Dir;
  std::unique_ptr<TProjectParse> Run;
  TProjectParseResult Result;

  TParsedUnit(const std::string& Text, const std::string& Tag) {
    // The process number keeps test processes that run at the same time apart, and the tag
    // separates the tests within one process. Tests that reuse a tag in a loop rely on the
    // previous object having removed its directory at the end of the iteration.
    Dir = std::filesystem::temp_directory_path() / ("kiv_usage_" + std::to_string(::getpid()) + "_" + Tag);
    std::filesystem::create_directories(Dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the parser opens it. Binary mode keeps the line breaks as given.
    std::ofstream(Dir / "Snip.pas", std::ios::binary) << Text;
    TProjectParseOptions Options;
    Options.Quick = true;
    Run = std::make_unique<TProjectParse>(Options);
    Result = Run->Parse((Dir / "Snip.pas").string());
  }
  ~TParsedUnit() {
    // The run goes first, so that nothing of it is left when its source directory is deleted. The
    // error code overload keeps a failed removal from throwing out of the destructor.
    Run.reset();
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
  }
  // Returns the first match in list order, or null. Only elements of the main module count, which
  // leaves out names from other modules. With an Owner, elements outside any routine are passed
  // over; without one, the owner is not looked at.
  TAbsBaseElement* Find(TSymbolList List, const std::string& Name, const std::string& Owner = "") const {
    const TIdList& L = Run->Globals().List(List);
    for (int32_t I = 0; I < L.Count(); ++I) {
      auto* E = static_cast<TAbsBaseElement*>(L[I]);
      if (E->ModIdx == kMainModule && SameText(E->GetName(), Name) &&
          (Owner.empty() || (E->SubprogOwner != nullptr && SameText(E->SubprogOwner->GetName(), Owner))))
        return E;
    }
    return nullptr;
  }
};

// "<line><r|w|c>..." per path list.
std::vector<std::string> Describe(const TUsageListsPtr& Lists) {
  std::vector<std::string> Out;
  // No lists at all gives an empty result, which differs from one path without references: that
  // gives one empty string.
  if (!Lists) return Out;
  for (int I = 0; I < Lists->Count(); ++I) {
    std::string S;
    const TRefList& L = *Lists->Items(I);
    for (int32_t J = 0; J < L.Count(); ++J) {
      if (!S.empty()) S += ' ';
      S += std::to_string(L[J].Loc.Position + 1);
      if (L[J].IsRead()) S += 'r';
      if (L[J].IsSet()) S += 'w';
      if (L[J].Has(TRefFlag::CalledLocal)) S += 'c';
    }
    Out.push_back(S);
  }
  return Out;
}

// The numbers at the right are the line numbers that the expected lists and the Skips entries
// refer to. Inserting or removing a line shifts all of those after it, in each of the tests that
// parse this text.
const char* const kUnit =
    "unit Snip;\n"                                // 1
    "interface\n"                                 // 2
    "type TColor = (cRed, cGreen, cBlue);\n"      // 3
    "implementation\n"                            // 4
    "procedure Show(var V: Integer);\n"           // 5
    "begin\n"                                     // 6
    "  if V > 0 then Exit;\n"                     // 7
    "end;\n"                                      // 8
    "procedure Fill(out V: Integer);\n"           // 9
    "begin\n"                                     // 10
    "  V := 1;\n"                                 // 11
    "end;\n"                                      // 12
    "procedure Outer(C: TColor);\n"               // 13
    "var\n"                                       // 14
    "  A, B, K, Z: Integer;\n"                    // 15
    "  procedure Inner;\n"                        // 16
    "  begin\n"                                   // 17
    "    A := 1;\n"                               // 18
    "  end;\n"                                    // 19
    "begin\n"                                     // 20
    "  Inner;\n"                                  // 21
    "  Show(B);\n"                                // 22
    "  Fill(Z);\n"                                // 23
    "  case C of\n"                               // 24
    "    cRed: K := 1;\n"                         // 25
    "    cGreen: K := 2;\n"                       // 26
    "    cBlue: K := 3;\n"                        // 27
    "  end;\n"                                    // 28
    "  Z := A + B + K + Z;\n"                     // 29
    "end;\n"                                      // 30
    "procedure Consts;\n"                         // 31
    "var\n"                                       // 32
    "  D, E: Integer;\n"                          // 33
    "begin\n"                                     // 34
    "  D := 1;\n"                                 // 35
    "  E := 0;\n"                                 // 36
    "  if D = 1 then\n"                           // 37
    "    D := 2\n"                                // 38
    "  else\n"                                    // 39
    "    D := 3;\n"                               // 40
    "  if E > 0 then\n"                           // 41
    "    E := D;\n"                               // 42
    "  E := D + E;\n"                             // 43
    "end;\n"                                      // 44
    "type TPt = record X, Y: Integer; end;\n"     // 45
    "procedure Recs;\n"                           // 46
    "var\n"                                       // 47
    "  P, Q, R: TPt;\n"                           // 48
    "begin\n"                                     // 49
    "  P.X := 1;\n"                               // 50
    "  P.Y := 2;\n"                               // 51
    "  R.X := 1;\n"                               // 52
    "  Q := P;\n"                                 // 53
    "  Q := R;\n"                                 // 54
    "end;\n"                                      // 55
    "end.\n";

TEST(UsageInSubParse, ReferencesOfRealCodeAlongGivenPaths) {
  struct TCase {
    const char* Variable;
    uint16_t Expected;  // under the mask
    // A bit that is in the mask but not in Expected must be clear; bits outside the mask are not
    // compared. For A, the mask also holds kUsageReadFirstSome, so the row demands that no path
    // reads A first.
    uint16_t Mask;
    std::vector<std::string> Lists;
  };
  const TCase Cases[] = {
      // Inner's write arrives at its call.
      {"A", kUsageEverySet | kUsageSetFirstEvery, kUsageEverySet | kUsageSetFirstEvery | kUsageReadFirstSome,
       {"21wc 29r"}},
      // Show only reads its var parameter: passing B is a read.
      {"B", kUsageReadFirstEvery, kUsageReadFirstEvery | kUsageSomeSet, {"22r 29r"}},
      {"Z", kUsageSetFirstEvery, kUsageSetFirstEvery | kUsageReadFirstSome, {"23w 29w 29r"}},
      // The path that skips every branch of the complete case is dropped.
      {"K", kUsageEverySet | kUsageSetFirstEvery, kUsageEverySet | kUsageSetFirstEvery | kUsageReadFirstSome,
       {"25w 26w 27w 29r"}},
  };
  TParsedUnit U(kUnit, "paths");
  ASSERT_TRUE(U.Result.Ok());
  auto* Outer = static_cast<TAbsSubprog*>(U.Find(slProcedures, "Outer"));
  ASSERT_NE(Outer, nullptr);
  TLinePaths Paths;
  Paths.Skips["Outer"] = {{25, 26, 27}};
  Paths.Skips["Show"] = {{7}};
  TRefListCache Cache{64};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Variable);
    TAbsBaseElement* V = U.Find(slVariables, C.Variable, "Outer");
    ASSERT_NE(V, nullptr);
    TUsageListsPtr Lists;
    const uint16_t F = AnalyzeUsageInSub(Paths, &Cache, V, Lists, umDefault, Outer);
    EXPECT_EQ(F & C.Mask, C.Expected);
    EXPECT_EQ(Describe(Lists), C.Lists);
  }
}

// A variable set to a constant and then tested: the branch the condition
// rules out loses its references.
TEST(UsageInSubParse, ConstantConditionsPruneTheBranchNotTaken) {
  TParsedUnit U(kUnit, "consts");
  ASSERT_TRUE(U.Result.Ok());
  auto* Consts = static_cast<TAbsSubprog*>(U.Find(slProcedures, "Consts"));
  ASSERT_NE(Consts, nullptr);
  // With no Skips, each routine has the one path that runs all its lines, so a reference missing
  // from the lists can only have been dropped because of a condition.
  TLinePaths Paths;
  const std::pair<const char*, std::vector<std::string>> Cases[] = {
      {"D", {"35w 37r 38w 42r 43r"}},
      {"E", {"36w 41r 43w 43r"}},
  };
  for (const auto& [Name, Lists] : Cases) {
    SCOPED_TRACE(Name);
    TUsageListsPtr Got;
    // Passing no cache makes the analysis work the answer out afresh.
    AnalyzeUsageInSub(Paths, nullptr, U.Find(slVariables, Name, "Consts"), Got, umDefault, Consts);
    EXPECT_EQ(Describe(Got), Lists);
  }
}

// A record read as a whole after every field was written counts as
// initialized; with a field left unwritten it does not.
TEST(UsageInSubParse, RecordReadAfterAllItsFieldsIsInitialized) {
  TParsedUnit U(kUnit, "records");
  ASSERT_TRUE(U.Result.Ok());
  auto* Recs = static_cast<TAbsSubprog*>(U.Find(slProcedures, "Recs"));
  ASSERT_NE(Recs, nullptr);
  TLinePaths Paths;
  const std::pair<const char*, bool> Cases[] = {{"P", true}, {"R", false}};
  for (const auto& [Name, Initialized] : Cases) {
    SCOPED_TRACE(Name);
    TUsageListsPtr Lists;
    const uint16_t F = AnalyzeUsageInSub(Paths, nullptr, U.Find(slVariables, Name, "Recs"), Lists, umDefault, Recs);
    EXPECT_EQ((F & kUsageEveryInit) != 0, Initialized) << Describe(Lists)[0];
    // Holds for P as well: writing single fields is not a write of the whole record, so the copy
    // still counts as the first access and kUsageEveryInit alone tells the two apart.
    EXPECT_NE(F & kUsageReadFirstEvery, 0);
  }
}

// The service the checks use, over the run's own code paths and cache.
TEST(UsageInSubParse, TheRunsPathsAnswerTheChecksQuestions) {
  std::string ManyIfs;
  // Each of the 101 conditions can go either way, so the number of paths through the body far
  // exceeds a hundred. The row that uses it compares all 16 bits, so kUsageTooComplex must come
  // back with no other flag.
  for (int I = 0; I < 101; ++I) ManyIfs += "  if N = " + std::to_string(I) + " then\n    Inc(M);\n";
  struct TCase {
    const char* Name;
    std::string Body;  // of function F(N: Integer): Integer with local M
    const char* Variable;
    uint16_t Expected;
    uint16_t Mask;
  };
  const TCase Cases[] = {
      {"set in both branches, read after", "  if N > 0 then\n    M := 1\n  else\n    M := 2;\n  Result := M;\n", "M",
       kUsageEveryInitOrSet | kUsageEverySet, kUsageEveryInitOrSet | kUsageEverySet | kUsageReadFirstSome},
      {"set in the then branch only", "  if N > 0 then\n    M := 1;\n  Result := M;\n", "M",
       kUsageSomeInitOrSet | kUsageSomeSet | kUsageReadFirstSome,
       kUsageSomeInitOrSet | kUsageSomeSet | kUsageEveryInitOrSet | kUsageReadFirstSome},
      // The path that skips the branch has no reference: an empty list, which
      // the flags leave out (the checks look at the lists for it).
      {"result set on one path only", "  M := 0;\n  if N > 0 then\n    Result := M;\n", "Result",
       kUsageSomeSet | kUsageEverySet, kUsageSomeSet | kUsageEverySet},
      {"calling itself", "  M := N;\n  Result := F(M - 1);\n", "M", kUsageAnalyzed | kUsageEverySet,
       kUsageAnalyzed | kUsageEverySet},
      {"more than a hundred paths", "  M := 0;\n" + ManyIfs + "  Result := M;\n", "M", kUsageTooComplex, 0xFFFF},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TParsedUnit U("unit Snip;\ninterface\nimplementation\nfunction F(N: Integer): Integer;\nvar\n  M: Integer;\n"
                  "begin\n" + C.Body + "end;\nend.\n",
                  "run");
    ASSERT_TRUE(U.Result.Ok()) << U.Result.Modules[0].Error;
    auto* F = static_cast<TPascalFunction*>(U.Find(slFunctions, "F"));
    ASSERT_NE(F, nullptr);
    // The function result is not looked up among the variables; it hangs on the function element
    // itself. The cast gives both arms of the conditional a common type.
    TAbsElement* V = std::string(C.Variable) == "Result" ? static_cast<TAbsElement*>(F->ResultVar.get())
                                                          : U.Find(slVariables, C.Variable, "F");
    ASSERT_NE(V, nullptr);
    TAnalysisGlobals& G = U.Run->Globals();
    // Unlike the tests above, the paths come from the parsed code itself, so the branches in Body
    // decide what the analysis sees.
    std::unique_ptr<IUsagePathSource> Paths = MakeUsagePathSource(G);
    TUsageAnalysis Usage(*Paths, G.RefListCache);
    std::shared_ptr<TListOfRefLists> Lists;
    EXPECT_EQ(Usage.AnalyzeUsageInSub(V, Lists, umDefault, F) & C.Mask, C.Expected);
    // Answered whole-routine queries are kept by the run.
    EXPECT_EQ(G.RefListCache.Get(TRefListKey(V, F)) != nullptr, C.Expected != kUsageTooComplex);
  }
}

TEST(UsageInSubParse, ForLoopVariableReadAfterItsLoop) {
  const std::pair<const char*, bool> Cases[] = {
      {"  J := I;\n", true},
      {"  I := 3;\n  J := I;\n", false},
      {"  J := 0;\n", false},
  };
  for (const auto& [After, Read] : Cases) {
    SCOPED_TRACE(After);
    TParsedUnit U(std::string("unit Snip;\ninterface\nimplementation\nprocedure L;\nvar\n  I, J: Integer;\nbegin\n"
                              "  for I := 0 to 9 do\n    J := I;\n") +
                      After + "end;\nend.\n",
                  "loop");
    ASSERT_TRUE(U.Result.Ok());
    TAnalysisGlobals& G = U.Run->Globals();
    const TCodeStructures* Rec = RunCodeStructures(G);
    // The snippet has exactly one for loop; the assertion makes the access to element 0 below
    // valid.
    ASSERT_TRUE(Rec != nullptr && Rec->ForStructures.size() == 1);
    std::unique_ptr<IUsagePathSource> Paths = MakeUsagePathSource(G);
    EXPECT_EQ(LoopVariableReadAfterLoop(*Rec->ForStructures[0], *Paths, &G.RefListCache, false), Read);
  }
}

// Workers with their own path sources share the run's cache: every worker
// gets the answers that one worker alone gets.
TEST(UsageInSubParse, WorkersSharingTheCacheAgree) {
  TParsedUnit U(kUnit, "threads");
  ASSERT_TRUE(U.Result.Ok());
  TAnalysisGlobals& G = U.Run->Globals();
  std::vector<std::pair<TAbsElement*, TAbsSubprog*>> Queries;
  for (const char* Routine : {"Outer", "Consts", "Recs"}) {
    auto* S = static_cast<TAbsSubprog*>(U.Find(slProcedures, Routine));
    ASSERT_NE(S, nullptr);
    const TIdList& Vars = G.List(slVariables);
    for (int32_t I = 0; I < Vars.Count(); ++I)
      if (static_cast<TAbsBaseElement*>(Vars[I])->SubprogOwner == S) Queries.push_back({Vars[I], S});
  }
  // Answers all the queries in a fixed order and flattens flags and reference lists into strings,
  // so that two runs can be compared with one ==. Each call makes its own path source; only the
  // cache passed in is shared, and Queries is merely read.
  const auto Answer = [&](TRefListCache& Cache) {
    std::unique_ptr<IUsagePathSource> Paths = MakeUsagePathSource(G);
    std::vector<std::string> Out;
    for (const auto& [E, S] : Queries) {
      TUsageListsPtr Lists;
      Out.push_back(std::to_string(AnalyzeUsageInSub(*Paths, &Cache, E, Lists, umDefault, S)));
      for (const std::string& L : Describe(Lists)) Out.push_back(L);
    }
    return Out;
  };
  // The baseline uses a separate cache, so these queries do not fill the run's cache and the
  // workers have to compute and store entries while competing with each other.
  TRefListCache Alone(64);
  const std::vector<std::string> Expected = Answer(Alone);
  // Sized before the threads start: each worker assigns to its own element, and the outer vector
  // does not change while they run.
  std::vector<std::vector<std::string>> Got(4);
  {
    // The threads join when this vector is destroyed at the end of the block, so the comparison
    // below sees finished results.
    std::vector<std::jthread> Workers;
    for (auto& G1 : Got) Workers.emplace_back([&] { G1 = Answer(G.RefListCache); });
  }
  for (const auto& G1 : Got) EXPECT_EQ(G1, Expected);
}

}  // namespace
