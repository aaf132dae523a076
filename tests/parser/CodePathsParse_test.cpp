// Code paths of real routines: each path of a routine shown as the status of
// every body line (from the begin line to the end line), followed by the
// way it ends: x Exit, h Halt, r raise or a call that never returns; the
// path's number comes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/CodePaths.h"
#include "flow/CodePathsSource.h"
#include "flow/CodeStructures.h"
#include "model/RoutineQueries.h"
#include "parser/DeclaredSnippet.h"

using namespace kiv;
using namespace kivtest;

namespace {

// The lines before the body of P; its begin keyword is line kBegin (0-based).
const char* const kHead =
    "unit U;\n"
    "interface\n"
    "implementation\n"
    "procedure Fail;\n"
    "begin\n"
    "  raise TObject.Create;\n"
    "end;\n"
    "procedure P(A, B: Boolean; N: Integer);\n"
    "var X: Integer;\n"
    "begin\n";
constexpr int32_t kBegin = 9;

std::string PathText(const TCodePath& Path) {
  std::string Text = std::to_string(Path.ID) + ":";
  for (TLineStatus S : Path.Lines) Text += static_cast<char>('0' + S);
  if (Path.Exits) Text += " x";
  if (Path.Halts) Text += " h";
  if (Path.Raises) Text += " r";
  if (Path.LoopsBack) Text += " l";
  return Text;
}

std::vector<std::string> PathTexts(const TCodePathList& Paths) {
  std::vector<std::string> Texts;
  for (const TCodePath* P : Paths) Texts.push_back(PathText(*P));
  return Texts;
}

struct TRoutine {
  TDeclaredSnippet Snippet;
  TAbsSubprog* Routine = nullptr;
  std::unique_ptr<TCodePathsHandler> Handler;

  // Labels: the routine's label section, on the line of its variables.
  explicit TRoutine(const std::string& Body, const std::string& Labels = "") {
    std::string Head = kHead;
    if (!Labels.empty()) Head.replace(Head.find("var X: Integer;") + 15, 0, " label " + Labels + ";");
    if (!Snippet.Parse(Head + Body + "end;\nend.\n", "U.pas")) return;
    TCodeStructures& Rec = *RunCodeStructures(Snippet.G());
    IndexCodeStructures(Rec);
    Routine = FindSubprogAt(Snippet.G(), TLoc{0, kBegin + 1});
    Handler = std::make_unique<TCodePathsHandler>(Rec);
  }
  std::vector<std::string> Paths() { return PathTexts(Handler->GetPaths(Routine)); }
};

TEST(CodePathsParse, PathsFollowTheRoutinesStatements) {
  struct TCase {
    const char* Name;
    const char* Body;
    std::vector<std::string> Paths;
  };
  const TCase Cases[] = {
      {"straight", "  X := 1;\n  X := 2;\n", {"0:2222"}},
      // The first path takes every branch; the one that skips a branch follows it.
      {"if without else", "  if A then\n  begin\n    X := 1;\n  end;\n  X := 2;\n", {"0:2222222", "1:2211122"}},
      {"nested if", "  if A then\n  begin\n    if B then\n      X := 1;\n  end;\n",
       {"0:2222222", "1:2211112", "2:2222122"}},
      // A one-line if shares its line between the condition and the branch.
      {"one-line if", "  if A then X := 1;\n  X := 2;\n", {"0:2422", "1:2622"}},
      {"nested one-line if", "  if B then\n  begin\n    if A then X := 1;\n  end;\n",
       {"0:222422", "1:221112", "2:222522"}},
      {"one-line if else", "  if A then X := 1 else X := 2;\n", {"0:242", "1:262"}},
      {"if else", "  if A then\n    X := 1\n  else\n    X := 2;\n  X := 3;\n", {"0:2222122", "1:2212222"}},
      {"else before begin", "  if A then begin\n    X := 1;\n  end else begin\n    X := 2;\n  end;\n",
       {"0:2222112", "1:2211222"}},
      {"else line shared", "  if A then begin\n    X := 1;\n  end else X := 2;\n  X := 3;\n",
       {"0:222422", "1:221622"}},
      // Finally lines survive an Exit; the lines after the statement do not.
      {"exit in try finally",
       "  try\n    if A then\n      Exit;\n    X := 1;\n  finally\n    X := 2;\n  end;\n  X := 3;\n",
       {"0:2222133311 x", "1:2221233322"}},
      // A finally part that the path never reaches does not run after an Exit.
      {"exit before try finally", "  if A then\n    Exit;\n  try\n    X := 1;\n  finally\n    X := 2;\n  end;\n",
       {"0:222111111 x", "1:221223332"}},
      // Continue in a repeat loop goes on to the until line.
      {"continue in repeat", "  repeat\n    if A then\n      Continue;\n    X := 1;\n  until B;\n  X := 2;\n",
       {"0:22221222", "1:22212222"}},
      {"break in while", "  while B do\n  begin\n    if A then\n      Break;\n    X := 1;\n  end;\n  X := 2;\n",
       {"0:222221122", "1:221111122", "2:222212222"}},
      // Each path reaching a try with except gets a twin that skips the except part.
      {"try except", "  if A then\n    X := 0;\n  try\n    X := 1;\n  except\n    X := 2;\n  end;\n",
       {"0:222222222", "1:221222222", "2:222221112", "3:221221112"}},
      {"halt", "  if A then\n    Halt;\n  X := 1;\n", {"0:22211 h", "1:22122"}},
      {"raise", "  if A then\n    raise TObject.Create;\n  X := 1;\n", {"0:22211 r", "1:22122"}},
      {"call that never returns", "  if A then\n    Fail;\n  X := 1;\n", {"0:22211 r", "1:22122"}},
      // Both paths end at the raise: one is left.
      {"same after raise", "  raise TObject.Create;\n  if A then\n    X := 1;\n", {"1:22111 r"}},
      {"case without else", "  case N of\n    1: X := 1;\n    2: X := 2;\n  end;\n",
       {"0:222122", "1:221222", "2:221122"}},
      {"case with else", "  case N of\n    1: X := 1;\n  else\n    X := 2;\n  end;\n", {"0:2222122", "1:2212222"}},
      // Branches that share a line, also with the statements after the end:
      // a path that took one branch there takes no later one (the paths of
      // the second branch and of none differ in the statements they skip).
      {"case on one line", "  case N of 1: X := 1; 2: X := 2; end; X := 3;\n", {"0:242", "1:262", "2:262"}},
      {"last branch on the end's line", "  case N of\n    1: X := 1;\n    2: X := 2; end; X := 3;\n", {"0:22222", "1:22122", "2:22122"}},
      // Loops that surely run have no path around their body.
      {"for with constant bounds", "  for X := 0 to 9 do\n    N := X;\n", {"0:2222"}},
      {"for with variable bound", "  for X := 0 to N do\n    N := X;\n", {"0:2222", "1:2212"}},
      // A loop that its condition never ends: the path that comes to its end
      // goes round again, and nothing after the loop follows on it.
      {"while true", "  while True do\n    X := 1;\n", {"0:2221 l"}},
      {"repeat", "  repeat\n    X := 1;\n  until A;\n", {"0:22222"}},
      {"repeat until false", "  repeat\n    if A then\n      Exit;\n  until False;\n  X := 1;\n",
       {"0:2222111 x", "1:2221211 l"}},
      // Going round again, the path never comes to the Exit after the loop.
      {"repeat until false before exit", "  repeat\n    if A then\n      Break;\n  until False;\n  Exit;\n",
       {"0:2222121 x", "1:2221211 l"}},
      // Nor to a try statement after the loop: its finally part does not run.
      {"repeat until false before try finally",
       "  repeat\n    if A then\n      Break;\n  until False;\n  try\n    X := 1;\n  finally\n    X := 2;\n  end;\n",
       {"0:22221223332", "1:22212111111 l"}},
      {"while true before try finally",
       "  while True do\n  begin\n    if A then\n      Break;\n  end;\n  try\n    X := 1;\n  finally\n    X := 2;\n  end;\n",
       {"0:222221223332", "1:222212111111 l"}},
      // A jump on the loop's last line leaves it: the path that takes it
      // goes on after the loop, the one that skips it comes to the end.
      {"while true with break on its last line", "  while True do\n    if A then\n      Break;\n  X := 1;\n",
       {"0:222222", "1:222111 l"}},
      {"while true with exit on its last line", "  while True do\n    if A then\n      Exit;\n  X := 1;\n",
       {"0:222211 x", "1:222111 l"}},
      {"while true with a one-line if break", "  while True do\n    if A then Break;\n  X := 1;\n",
       {"0:22422", "1:22511 l"}},
      {"while true with break on the end's line",
       "  while True do begin\n    X := 1;\n    if A then Break; end;\n  X := 2;\n", {"0:222422", "1:222511 l"}},
      // Skipping a branch that ends on the loop's last line comes to the end too.
      {"while true with a branch ending on its last line",
       "  while True do\n    if A then\n    begin\n      X := 1;\n    end;\n  X := 1;\n",
       {"0:22222211 l", "1:22211111 l"}},
      // A Break of a loop inside, ending on the same line, leaves only that loop.
      {"while true around a loop with break", "  while True do\n    while B do\n      if A then\n        Break;\n  X := 1;\n",
       {"0:2222211 l", "1:2221111 l", "2:2222111 l"}},
      // A goto goes on at its label: forward, the lines between are skipped;
      // backward, the path ends (the one skipping the goto leaves the loop).
      {"goto forward", "  if A then\n    goto L1;\n  X := 1;\nL1:\n  X := 2;\n", {"0:2221222", "1:2212222"}},
      {"goto backward", "L1:\n  X := X + 1;\n  if A then\n    goto L1;\n  X := 2;\n",
       {"0:2222211 l", "1:2222122"}},
      // A forward goto into a branch that the path otherwise skips goes on
      // as the paths that come to the label do, each way they go on.
      {"goto into a skipped branch",
       "  if A then\n    goto L1;\n  if B then\n    X := 1\n  else\n  begin\nL1:\n    X := 2;\n  end;\n",
       {"1:22122211112", "2:22121222222", "3:22211112222"}},
      {"goto from then into else",
       "  if A then\n    goto L1\n  else\n  begin\nL1:\n    if B then\n      X := 1;\n  end;\n",
       {"0:2221122222", "1:2212222222", "2:2212222122", "3:2221122122"}},
      {"one-line goto", "  if A then goto L1;\n  X := 1;\nL1: X := 2;\n", {"0:24122", "1:26222"}},
      // Leaving a loop that only jumps leave by goto goes on at the label.
      {"while true left by goto",
       "  while True do\n  begin\n    if A then\n      goto L1;\n    X := 1;\n  end;\nL1:\n  X := 2;\n",
       {"0:2222211222", "1:2222122111 l"}},
      // Leaving a try by goto runs its finally part.
      {"goto out of try finally",
       "  try\n    if A then\n      goto L1;\n    X := 1;\n  finally\n    X := 2;\n  end;\n  X := 3;\nL1:\n  X := 4;\n",
       {"0:222213331222", "1:222123332222"}},
  };
  for (const TCase& C : Cases) {
    TRoutine R(C.Body, std::string(C.Name).starts_with("goto") || std::string(C.Name).ends_with("goto") ? "L1" : "");
    ASSERT_NE(R.Routine, nullptr) << C.Name << ": " << R.Snippet.Error;
    EXPECT_EQ(R.Paths(), C.Paths) << C.Name;
    EXPECT_FALSE(R.Handler->TooComplex()) << C.Name;
  }
}

// Independent conditions multiply the paths: past the limit the routine is
// too complex and keeps what was made, both while enumerating and while
// doubling paths for an except part.
TEST(CodePathsParse, TooManyPathsMakeTheRoutineTooComplex) {
  struct TCase {
    const char* Name;
    int Ifs;
    bool Try;
    size_t Paths;
    bool TooComplex;
  } const Cases[] = {
      {"64 paths", 6, false, 64, false},
      {"doubled to 128", 6, true, 100, true},
      {"101 ifs", 101, false, 101, true},
  };
  for (const TCase& C : Cases) {
    std::string Body;
    for (int I = 0; I < C.Ifs; ++I) Body += "  if N = " + std::to_string(I) + " then\n    X := " + std::to_string(I) + ";\n";
    if (C.Try) Body += "  try\n    X := 1;\n  except\n    X := 2;\n  end;\n";
    TRoutine R(Body);
    ASSERT_NE(R.Routine, nullptr) << C.Name << ": " << R.Snippet.Error;
    const TCodePathList& Paths = R.Handler->GetPaths(R.Routine);
    EXPECT_EQ(Paths.size(), C.Paths) << C.Name;
    EXPECT_EQ(R.Handler->TooComplex(), C.TooComplex) << C.Name;
    for (size_t I = 0; I < Paths.size(); ++I) EXPECT_EQ(Paths[I]->ID, static_cast<int32_t>(I)) << C.Name;
  }
}

// Loops made by backward gotos, each behind its own condition, end at the
// path limit like any other conditions.
TEST(CodePathsParse, BackwardGotosEndAtThePathLimit) {
  std::string Labels, Body;
  for (int I = 0; I < 120; ++I) {
    const std::string L = "L" + std::to_string(I);
    Labels += (I > 0 ? ", " : "") + L;
    Body += L + ":\n  X := X + 1;\n  if A then\n    goto " + L + ";\n";
  }
  TRoutine R(Body, Labels);
  ASSERT_NE(R.Routine, nullptr) << R.Snippet.Error;
  EXPECT_LE(R.Handler->GetPaths(R.Routine).size(), static_cast<size_t>(kMaxCodePaths + 1));
  EXPECT_TRUE(R.Handler->TooComplex());
}

// Each routine is computed once per handler; asking again hands back the
// same list and the routine's own too-complex answer.
TEST(CodePathsParse, TheHandlerKeepsEachRoutinesPaths) {
  std::string Body;
  for (int I = 0; I < 7; ++I) Body += "  if A then\n    X := " + std::to_string(I) + ";\n";
  TRoutine R(Body);
  ASSERT_NE(R.Routine, nullptr) << R.Snippet.Error;
  const TAbsSubprog* Fail = FindSubprogAt(R.Snippet.G(), TLoc{0, 5});
  ASSERT_NE(Fail, nullptr);
  ASSERT_NE(Fail, R.Routine);

  const TCodePathList& Complex = R.Handler->GetPaths(R.Routine);
  EXPECT_TRUE(R.Handler->TooComplex());
  const TCodePathList& Simple = R.Handler->GetPaths(Fail);
  EXPECT_FALSE(R.Handler->TooComplex());
  EXPECT_EQ(PathTexts(Simple), (std::vector<std::string>{"0:221 r"}));
  EXPECT_EQ(&R.Handler->GetPaths(R.Routine), &Complex);
  EXPECT_TRUE(R.Handler->TooComplex());
  EXPECT_EQ(&R.Handler->GetPaths(Fail), &Simple);
  EXPECT_FALSE(R.Handler->TooComplex());
  EXPECT_EQ(Complex.size(), 101u);

  EXPECT_EQ(FindCodePath(Complex, 42), Complex[42]);
  EXPECT_EQ(FindCodePath(Complex, 101), nullptr);
  EXPECT_EQ(FindCodePath(Simple, 0), Simple[0]);

  // A handler of its own computes the same paths.
  TCodePathsHandler Other(*RunCodeStructures(R.Snippet.G()));
  std::vector<std::string> Texts = PathTexts(Other.GetPaths(R.Routine));
  EXPECT_EQ(Texts, PathTexts(Complex));
}

// A routine without a body (or none at all) has one path of no lines.
TEST(CodePathsParse, ARoutineWithoutBodyHasOneEmptyPath) {
  TRoutine R("");
  ASSERT_NE(R.Routine, nullptr) << R.Snippet.Error;
  EXPECT_EQ(PathTexts(R.Handler->GetPaths(nullptr)), (std::vector<std::string>{"0:"}));
  EXPECT_FALSE(R.Handler->TooComplex());
  EXPECT_EQ(R.Paths(), (std::vector<std::string>{"0:22"}));
}

// The usage analysis reads the same paths through its path source, and a
// routine with too many paths gives it the answer too complex.
TEST(CodePathsParse, TheUsageAnalysisFollowsTheRoutinesPaths) {
  struct TCase {
    const char* Name;
    std::string Body;
    uint16_t Has, HasNot;
    std::vector<uint16_t> Tags;  // of the path lists handed back
  } const Cases[] = {
      {"set on one path", "  if A then\n    X := 1;\n  N := X;\n", kUsageSomeSet, kUsageEveryInitOrSet, {0, 1}},
      {"set on both", "  if A then\n    X := 1\n  else\n    X := 2;\n  N := X;\n", kUsageEveryInitOrSet, 0, {0, 1}},
      {"too complex", [] {
         std::string B;
         for (int I = 0; I < 101; ++I) B += "  if A then\n    X := " + std::to_string(I) + ";\n";
         return B;
       }(),
       kUsageTooComplex, kUsageAnalyzed, {}},
  };
  for (const TCase& C : Cases) {
    TRoutine R(C.Body);
    ASSERT_NE(R.Routine, nullptr) << C.Name << ": " << R.Snippet.Error;
    TCodePathsSource Source(*R.Handler);
    std::vector<const TUsagePath*> Paths;
    const bool Answered = Source.GetPaths(R.Routine, Paths);
    const TCodePathList& Made = R.Handler->GetPaths(R.Routine);
    EXPECT_EQ(Answered, !R.Handler->TooComplex()) << C.Name;
    ASSERT_EQ(Paths.size(), Answered ? Made.size() : 0u) << C.Name;
    for (size_t I = 0; I < Paths.size(); ++I) {
      EXPECT_EQ(Paths[I]->ID, Made[I]->ID) << C.Name;
      EXPECT_TRUE(std::equal(Paths[I]->Lines.begin(), Paths[I]->Lines.end(), Made[I]->Lines.begin(),
                             Made[I]->Lines.end()))
          << C.Name;
    }

    TAbsElement* X = R.Snippet.Declared(slVariables, "X");
    ASSERT_NE(X, nullptr) << C.Name;
    TUsageListsPtr Lists;
    const uint16_t Flags = AnalyzeUsageInSub(Source, nullptr, X, Lists, 0, R.Routine);
    EXPECT_EQ(Flags & C.Has, C.Has) << C.Name << " " << Flags;
    EXPECT_EQ(Flags & C.HasNot, 0) << C.Name << " " << Flags;
    std::vector<uint16_t> Tags;
    for (int I = 0; Lists != nullptr && I < Lists->Count(); ++I) Tags.push_back(Lists->Items(I)->Tag());
    EXPECT_EQ(Tags, C.Tags) << C.Name;
  }
}

}  // namespace
