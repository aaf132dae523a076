// Statements, expressions and designators, end to end: a unit is written to
// a folder of its own, parsed as the main module of a run at target 119 (or
// the target a case names), and its elements and references are inspected.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "flow/CodeStructures.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Locations.h"
#include "parser/FormatCalls.h"
#include "analysis/ProjectParse.h"

namespace {

namespace fs = std::filesystem;
using kiv::TRefFlag;

// A small SysUtils of the units' own: the exception class and Format.
const char* const kSysUtils =
    "unit SysUtils;\ninterface\n"
    "type Exception = class(TObject) constructor Create(const Msg: string); end;\n"
    "function Format(const S: string; const A: array of const): string;\n"
    "implementation\n"
    "constructor Exception.Create(const Msg: string); begin end;\n"
    "function Format(const S: string; const A: array of const): string; begin Result := S; end;\n"
    "end.\n";

// One parse of a unit written by the test into a folder of its own, beside
// the small SysUtils above.
class TSnippetRun {
 public:
  explicit TSnippetRun(kiv::TCompilerTarget Target = 119) {
    static int Serial = 0;
    FDir = fs::temp_directory_path() /
           ("kiv_stmts_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
    FOptions.Target = Target;
    Write("SysUtils.pas", kSysUtils);
  }
  ~TSnippetRun() { fs::remove_all(FDir); }

  void Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(FDir / Name, std::ios::binary) << Text;
  }

  // Parses a unit whose interface and implementation parts are given; the
  // first error message of the run, empty when every module parsed.
  std::string ParseUnit(const std::string& Interface, const std::string& Body) {
    Write("Snip.pas", "unit Snip;\ninterface\n" + Interface + "\nimplementation\n" + Body + "\nend.\n");
    FRun = std::make_unique<kiv::TProjectParse>(FOptions);
    const kiv::TProjectParseResult Result = FRun->Parse((FDir / "Snip.pas").string());
    for (const kiv::TParsedModule& M : Result.Modules)
      if (!M.Ok) return M.Error;
    return "";
  }

  kiv::TAnalysisGlobals& Globals() const { return FRun->Globals(); }
  kiv::TCodeStructures& Structures() const { return *Globals().CodeStructures; }

  kiv::TAbsBaseElement* Find(kiv::TSymbolList List, std::string_view Name) const {
    return kiv::AsBase(Globals().SymbolLists[List].FindByName(Name));
  }
  kiv::TAbsSubprog* Routine(std::string_view Name) const {
    for (kiv::TSymbolList L : {kiv::slProcedures, kiv::slFunctions, kiv::slMethodProcedures, kiv::slMethodFunctions,
                               kiv::slConstructors})
      if (kiv::TAbsBaseElement* E = Find(L, Name)) return kiv::AsSubprog(E);
    return nullptr;
  }
  // The references of the variables named Name (Local: declared in a
  // routine, or at unit level).
  std::vector<kiv::TRef> Refs(std::string_view Name, bool Local = false) const {
    std::vector<kiv::TRef> Out;
    const kiv::TIdList& Vars = Globals().SymbolLists[kiv::slVariables];
    for (int32_t I = 0; I < Vars.Count(); ++I) {
      kiv::TAbsBaseElement* V = kiv::AsBase(Vars[I]);
      if (V == nullptr || !kiv::SameText(V->GetName(), Name) || V->IsLocalScope() != Local || V->RefCount() == 0)
        continue;
      const kiv::TRefList& L = V->GetRefs();
      for (int32_t J = 0; J < L.Count(); ++J) Out.push_back(L[J]);
    }
    return Out;
  }
  static int CountFlag(const std::vector<kiv::TRef>& Refs, TRefFlag Flag) {
    int N = 0;
    for (const kiv::TRef& R : Refs) N += R.Flags.Has(Flag) ? 1 : 0;
    return N;
  }

 private:
  fs::path FDir;
  kiv::TProjectParseOptions FOptions;
  std::unique_ptr<kiv::TProjectParse> FRun;
};

std::string Repeat(const std::string& S, int N) {
  std::string Out;
  Out.reserve(S.size() * static_cast<size_t>(N));
  for (int I = 0; I < N; ++I) Out += S;
  return Out;
}

// --- paths through a routine -------------------------------------------------------

TEST(Statements, PathCountsMultiplySequencesAndAddBranches) {
  // A case branch pushes no entry that waits for the end of the case, so a
  // flat case of thousands of branches counts like a short one.
  std::string Flat = "case I of\n";
  for (int B = 0; B < 4096; ++B) Flat += std::to_string(B) + ": J := " + std::to_string(B) + ";\n";
  Flat += "end;\n";
  const struct {
    std::string Body;
    int64_t Paths;
  } Cases[] = {
      {"if B then J := 1; if B then J := 2;", 4},
      {"if B then J := 1 else J := 2;", 2},
      {"case I of 1: J := 1; 2: J := 2; 3: J := 3; end;", 4},
      {"case I of 1: J := 1; 2: J := 2; else J := 3; end;", 3},
      {"while B do if B then J := 1;", 3},
      {"repeat J := 1; until B;", 1},
      {Flat, 4097},
  };
  for (const auto& C : Cases) {
    TSnippetRun Run;
    const std::string Error =
        Run.ParseUnit("", "var B: Boolean; I, J: Integer;\nprocedure P;\nbegin\n" + C.Body + "\nend;");
    ASSERT_EQ(Error, "") << C.Body.substr(0, 60);
    kiv::TAbsSubprog* P = Run.Routine("P");
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->NumCodePaths, C.Paths) << C.Body.substr(0, 60);
  }
}

// --- what the style checks read ------------------------------------------------------

TEST(Statements, LocationListsOfTheStyleChecks) {
  // An "=" with True or False right of it, and each object of a with header
  // with its number (the with itself for the first).
  {
    TSnippetRun Run;
    const std::string Error = Run.ParseUnit(
        "uses SysUtils;", "type TR = record A: Integer; end;\nvar B: Boolean; J: Integer; R: TR;\nprocedure P;\nbegin\n"
                          "if B = True then J := 1;\nif B = B then J := 2;\nwith R, R do J := A;\nwith R do J := A;\nend;");
    ASSERT_EQ(Error, "");
    // The main module's entries (the small SysUtils has some of its own).
    int32_t Equalities = 0;
    for (const kiv::TLoc& L : Run.Structures().BooleanLiteralEqualities)
      Equalities += L.ModIdx == kiv::kMainModule ? 1 : 0;
    EXPECT_EQ(Equalities, 1);
    std::vector<std::pair<int, bool>> Objects;  // number, at the with
    for (const kiv::TWithObject& O : Run.Structures().WithObjects)
      if (O.Loc.ModIdx == kiv::kMainModule) Objects.emplace_back(O.Number, O.AtWith);
    EXPECT_EQ(Objects, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {1, true}}));
  }
  // A header of more objects than the byte counts: only the with itself opens
  // the statement.
  {
    std::string Header = "R";
    for (int I = 0; I < 300; ++I) Header += ", R";
    TSnippetRun Run;
    ASSERT_EQ(Run.ParseUnit("", "type TR = record A: Integer; end;\nvar J: Integer; R: TR;\nprocedure P;\nbegin\nwith " +
                                    Header + " do J := A;\nend;"),
              "");
    int32_t Withs = 0;
    for (const kiv::TWithObject& O : Run.Structures().WithObjects) Withs += O.AtWith ? 1 : 0;
    EXPECT_EQ(Withs, 1);
  }
  // A statement after an Exit or a raise, and whether it is a label (known
  // after an Exit only).
  using TFollower = std::pair<bool, bool>;  // after a raise, a label
  const struct {
    const char* Body;
    std::vector<TFollower> Followers;
  } FollowerCases[] = {
      {"Exit;\nJ := 1;", {{false, false}}},
      {"Exit;\nL: J := 1;", {{false, true}}},
      {"raise Exception.Create('x');\nJ := 1;", {{true, false}}},
      {"raise Exception.Create('x');\nL: J := 1;", {{true, false}}},
      {"if B then Exit;\nJ := 1;", {}},
  };
  for (const auto& C : FollowerCases) {
    TSnippetRun Run;
    const std::string Error = Run.ParseUnit(
        "uses SysUtils;", std::string("var B: Boolean; J: Integer;\nprocedure P;\nlabel L;\nbegin\n") + C.Body +
                              "\nend;");
    ASSERT_EQ(Error, "") << C.Body;
    std::vector<TFollower> Followers;
    for (const kiv::TJumpFollower& F : Run.Structures().JumpFollowers)
      if (F.JumpLoc.ModIdx == kiv::kMainModule) Followers.emplace_back(F.AfterRaise, F.FollowerIsLabel);
    EXPECT_EQ(Followers, C.Followers) << C.Body;
  }
  // Each statement part with the token it begins with, and the word that
  // opens it where the part keeps one; a case label is no such part.
  using kiv::TPartKind;
  using TPart = std::tuple<TPartKind, uint8_t, uint8_t, bool>;  // kind, token, keyword, opener kept
  const struct {
    const char* Body;
    std::vector<TPart> Parts;
  } PartCases[] = {
      {"if B then J := 1 else ;", {{TPartKind::IfThen, kiv::toSymbol, 0, false},
                                   {TPartKind::IfElse, kiv::toSemicolon, 0, false}}},
      {"if B then else J := 1;", {{TPartKind::IfThen, kiv::toSymbol, kiv::kwElse, false},
                                  {TPartKind::IfElse, kiv::toSymbol, 0, false}}},
      {"case J of 1: ; 2: J := 1; end;", {}},
      {"case J of 1: J := 1; else end;", {{TPartKind::CaseElse, kiv::toSymbol, kiv::kwEnd, true}}},
      {"try J := 1; except end;", {{TPartKind::ExceptPart, kiv::toSymbol, kiv::kwEnd, true}}},
      {"try J := 1; finally end;", {{TPartKind::FinallyPart, kiv::toSymbol, kiv::kwEnd, true}}},
      {"try J := 1; except on E: Exception do ; else ; end;", {{TPartKind::ExceptPart, kiv::toSymbol, kiv::kwOn, true},
                                                               {TPartKind::Handler, kiv::toSemicolon, 0, true},
                                                               {TPartKind::TryElse, kiv::toSemicolon, 0, false}}},
      {"while B do ;", {{TPartKind::WhileBody, kiv::toSemicolon, 0, false}}},
      {"for J := 1 to 2 do J := 3;", {{TPartKind::ForBody, kiv::toSymbol, 0, false}}},
      {"repeat until B;", {{TPartKind::RepeatBody, kiv::toSymbol, kiv::kwUntil, false}}},
  };
  for (const auto& C : PartCases) {
    TSnippetRun Run;
    const std::string Error = Run.ParseUnit(
        "uses SysUtils;", std::string("var B: Boolean; J: Integer;\nprocedure P;\nbegin\n") + C.Body + "\nend;");
    ASSERT_EQ(Error, "") << C.Body;
    std::vector<TPart> Parts;
    for (const kiv::TStatementPart& P : Run.Structures().StatementParts) {
      if (P.OpenerLoc.ModIdx != kiv::kMainModule && P.FirstLoc.ModIdx != kiv::kMainModule) continue;
      Parts.emplace_back(P.Kind, P.TokenKind, P.Keyword, P.OpenerLoc != kiv::NoLoc);
      // Only a part whose first token the parser looked at ahead lacks its place.
      EXPECT_EQ(P.FirstLoc == kiv::NoLoc, P.Kind == TPartKind::ExceptPart || P.Kind == TPartKind::FinallyPart)
          << C.Body;
    }
    EXPECT_EQ(Parts, C.Parts) << C.Body;
  }
  // A compound statement with nothing between begin and end, as the routine's
  // own body with statements is not.
  {
    TSnippetRun Run;
    ASSERT_EQ(Run.ParseUnit("", "var J: Integer;\nprocedure P;\nbegin\n  begin end;\n  J := 1;\nend;"), "");
    std::vector<kiv::TBlockKind> Kinds;
    for (const kiv::TStatementlessBlock& B : Run.Structures().StatementlessBlocks)
      if (B.EndLoc.ModIdx == kiv::kMainModule) Kinds.push_back(B.Kind);
    EXPECT_EQ(Kinds, std::vector<kiv::TBlockKind>{kiv::TBlockKind::Statement});
  }
  // Three statements on one line: each list entry after the first is noted
  // with its token and the first token of the statement begun before it.
  TSnippetRun Run;
  ASSERT_EQ(Run.ParseUnit("", "var J: Integer;\nprocedure P;\nbegin\n  J := 1; J := 2; J := 3;\nend;"), "");
  using TEntry = std::tuple<int32_t, uint8_t, uint8_t, uint8_t>;  // line, token, the one before, the statement's first
  std::vector<TEntry> Entries;
  for (const kiv::TSameLineEntry& E : Run.Globals().Collected.SameLineEntries)
    if (E.Loc.ModIdx == kiv::kMainModule) Entries.emplace_back(E.Loc.Position, E.TokenKind, E.PrevKind, E.StartedKind);
  // Line 7 of the unit the snippet makes.
  const std::vector<TEntry> Expected{{7, kiv::toSemicolon, kiv::toInteger, kiv::toSymbol},
                                     {7, kiv::toSemicolon, kiv::toInteger, kiv::toSemicolon},
                                     {7, kiv::toSemicolon, kiv::toInteger, kiv::toSemicolon}};
  EXPECT_EQ(Entries, Expected);
}

// --- statement kinds -----------------------------------------------------------------

TEST(Statements, HandlerPartsEndAloneAndKeepWhatIsOpenAroundThem) {
  TSnippetRun Run;
  const std::string Error = Run.ParseUnit("type TR = record A, B: Integer; end;\nvar R: TR; X: Integer;",
                                          "procedure P;\nbegin\n"
                                          "  with R do\n  begin\n    try A := 1; except end;\n    B := 2;\n  end;\n"
                                          "end;\n"
                                          "initialization\n  try X := 1; except end;\n  X := 2;");
  ASSERT_EQ(Error, "");
  // Both writes of X stand in the initialization part.
  const std::vector<kiv::TRef> X = Run.Refs("X");
  ASSERT_EQ(TSnippetRun::CountFlag(X, TRefFlag::Set), 2);
  EXPECT_EQ(TSnippetRun::CountFlag(X, TRefFlag::Initialization), 2);
  // The with object is read implicitly at B := 2, after the try statement.
  const std::vector<kiv::TRef> R = Run.Refs("R");
  EXPECT_EQ(TSnippetRun::CountFlag(R, TRefFlag::Implicit), 2);
}

TEST(Statements, EachObjectOfAWithHeaderOpensItsMembers) {
  TSnippetRun Run;
  const std::string Error =
      Run.ParseUnit("type T1 = record F1: Integer; end; T2 = record F2: Integer; end;\nvar R1: T1; R2: T2;",
                    "procedure P;\nbegin\n  with R1, R2 do\n  begin\n    F1 := 1;\n    F2 := 2;\n  end;\nend;");
  ASSERT_EQ(Error, "");
  EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("R1"), TRefFlag::Implicit), 1);
  EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("R2"), TRefFlag::Implicit), 1);
  std::vector<int> Numbers;
  for (const kiv::TWithObject& O : Run.Structures().WithObjects) Numbers.push_back(O.Number);
  EXPECT_EQ(Numbers, (std::vector<int>{1, 2}));
}

TEST(Statements, RaiseAndInheritedEndWithTheirStatement) {
  TSnippetRun Run;
  const std::string Error =
      Run.ParseUnit("uses SysUtils;\ntype TB = class procedure Foo(A: Integer); virtual; end;\n"
                    "TC = class(TB) Tag: Integer; procedure Foo(A: Integer); override; procedure Bar; end;",
                    "procedure TB.Foo(A: Integer);\nvar O: TObject;\nbegin\n" +
                        Repeat("  if A = 0 then raise Exception.Create('x');\n", 300) +
                        "  O := TObject.Create;\nend;\n"
                        "procedure TC.Foo(A: Integer);\nbegin\n  inherited\nend;\n"
                        "procedure TC.Bar;\nbegin\n  if Tag = 0 then inherited else Bar;\nend;");
  ASSERT_EQ(Error, "");
  // No raise statement is open any more when O is assigned: its creation is noted.
  EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("O", true), TRefFlag::Created), 1);
  // inherited without ";" passes the parameters on as with it.
  int Kept = 0;
  for (int32_t I = 0; I < Run.Globals().SymbolLists[kiv::slParameters].Count(); ++I) {
    const kiv::TAbsElement* A = Run.Globals().SymbolLists[kiv::slParameters][I];
    if (A->IsParameter() && A->HasFlag(kiv::efMustKeep)) ++Kept;
  }
  EXPECT_EQ(Kept, 1);
  // The inherited call ends with its branch: Bar after else is TC's own.
  kiv::TAbsSubprog* Bar = Run.Routine("Bar");
  ASSERT_NE(Bar, nullptr);
  EXPECT_EQ(Bar->RefCount(), 1);
}

// A bare inherited takes the method's own parameters as its arguments, each
// by the passing kind of the ancestor's parameter, and gives a function its
// value: the references stand at the statement.
TEST(Statements, BareInheritedPassesParametersByTheAncestorsKinds) {
  TSnippetRun Run;
  const std::string Error = Run.ParseUnit(
      "type TB = class procedure Get(out N: Integer; var M: Integer; K: Integer); virtual;\n"
      "  function Size: Integer; virtual; end;\n"
      "TC = class(TB) procedure Get(out N: Integer; var M: Integer; K: Integer); override;\n"
      "  function Size: Integer; override; end;",
      "procedure TB.Get(out N: Integer; var M: Integer; K: Integer);\nbegin\n  N := K;\nend;\n"
      "function TB.Size: Integer;\nbegin\n  Result := 1;\nend;\n"
      "procedure TC.Get(out N: Integer; var M: Integer; K: Integer);\nbegin\n  inherited;\nend;\n"
      "function TC.Size: Integer;\nbegin\n  inherited;\nend;");
  ASSERT_EQ(Error, "");
  const auto ofTC = [&](kiv::TSymbolList List, std::string_view Name) -> kiv::TAbsSubprog* {
    const kiv::TIdList& L = Run.Globals().SymbolLists[List];
    for (int32_t I = 0; I < L.Count(); ++I) {
      kiv::TAbsSubprog* S = kiv::AsSubprog(L[I]);
      if (S != nullptr && kiv::SameText(S->GetName(), Name) && S->Owner != nullptr &&
          kiv::SameText(S->Owner->GetName(), "TC"))
        return S;
    }
    return nullptr;
  };
  const kiv::TAbsSubprog* Get = ofTC(kiv::slMethodProcedures, "Get");
  ASSERT_NE(Get, nullptr);
  ASSERT_EQ(Get->ParamCount(), 3);
  const struct {
    TRefFlag Use, Passing;
  } Cases[] = {{TRefFlag::Set, TRefFlag::OutP}, {TRefFlag::Set, TRefFlag::VarP}, {TRefFlag::Read, TRefFlag::ValP}};
  for (int I = 0; I < 3; ++I) {
    const kiv::TPascalParameter* P = Get->GetParam(I);
    ASSERT_NE(P, nullptr);
    ASSERT_EQ(P->RefCount(), 1) << I;
    const kiv::TRef& R = (*P->Refs)[0];
    EXPECT_TRUE(R.Flags.Has(Cases[I].Use) && R.Flags.Has(Cases[I].Passing) && R.Flags.Has(TRefFlag::Implicit)) << I;
    EXPECT_EQ(R.Loc.Position, Get->CodeBeginsLoc.Position + 1) << I;
  }
  const auto* Size = static_cast<const kiv::TPascalFunction*>(ofTC(kiv::slMethodFunctions, "Size"));
  ASSERT_NE(Size, nullptr);
  ASSERT_NE(Size->ResultVar, nullptr);
  ASSERT_EQ(Size->ResultVar->RefCount(), 1);
  EXPECT_TRUE((*Size->ResultVar->Refs)[0].Flags.Has(TRefFlag::Set));
}

// --- nesting -------------------------------------------------------------------------

TEST(Statements, DeepNestingEndsWithAnEngineError) {
  // Parentheses are only counted; what nests in the parser ends with the
  // engine's message, never with an exhausted stack.
  const int N = 100000;
  const struct {
    const char* What;
    std::string Body;
    bool Ok;
  } Cases[] = {
      {"parentheses", "J := " + Repeat("(\n", N) + "1" + Repeat(")\n", N) + ";", true},
      {"calls", "J := " + Repeat("Abs(\n", N) + "1" + Repeat(")\n", N) + ";", false},
      {"begin blocks", Repeat("begin\n", N) + Repeat("end;\n", N), false},
      {"try blocks", Repeat("try\n", N) + Repeat("finally end;\n", N), false},
      {"if statements", Repeat("if B then\n", N) + "J := 1;", false},
      {"with statements", Repeat("with R do\n", N) + "J := 1;", false},
  };
  for (const auto& C : Cases) {
    TSnippetRun Run;
    const std::string Error =
        Run.ParseUnit("", "type TR = record F: Integer; end;\nvar B: Boolean; J: Integer; R: TR;\n"
                          "procedure P;\nbegin\n" + C.Body + "\nend;");
    if (C.Ok) {
      EXPECT_EQ(Error, "") << C.What;
    } else {
      EXPECT_NE(Error.find("Nesting too deep"), std::string::npos) << C.What << ": " << Error;
    }
  }
}

// --- a loop that ends its routine ------------------------------------------------------

TEST(Statements, WhileLoopWithoutSemicolonEndsAtItsRoutinesEnd) {
  // The loop is the last statement of A with no ";" before A's end: A ends
  // there, and B's locals are B's own.
  const char* Bodies[] = {
      "while N > 0 do\n  begin\n    Dec(N);\n  end\nend;",
      "while N > 0 do Dec(N)\nend;",
  };
  for (const char* Body : Bodies) {
    TSnippetRun Run;
    const std::string Error = Run.ParseUnit(
        "", std::string("procedure A(N: Integer);\nbegin\n") + Body +
                "\nprocedure B;\nvar\n  prepared: array of AnsiString;\nbegin\n  SetLength(prepared, 1);\nend;");
    ASSERT_EQ(Error, "") << Body;
    kiv::TAbsSubprog* A = Run.Routine("A");
    kiv::TAbsSubprog* B = Run.Routine("B");
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    EXPECT_LT(A->CodeEndsLoc.Position, B->CodeBeginsLoc.Position) << Body;
    kiv::TAbsBaseElement* Prepared = Run.Find(kiv::slVariables, "prepared");
    ASSERT_NE(Prepared, nullptr);
    EXPECT_EQ(Prepared->SubprogOwner, B) << Body;
  }
}

// --- asm -----------------------------------------------------------------------------

TEST(Statements, AsmInstructionsAreNoDecisionPoints) {
  TSnippetRun Run;
  const std::string Error = Run.ParseUnit(
      "", "var B: Boolean; J: Integer;\nprocedure P;\nbegin\n  asm\n    and eax, 1\n    or eax, 2\n    xor eax, eax\n"
          "    mov eax, [J]\n  end;\n  if B then J := 1;\nend;");
  ASSERT_EQ(Error, "");
  kiv::TAbsSubprog* P = Run.Routine("P");
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->DP, 1);
  EXPECT_EQ(P->NumCodePaths, 2);
  // The name in the instruction is read.
  EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("J"), TRefFlag::AsmCode), 1);
}

// --- conditional expressions ---------------------------------------------------------

TEST(Expressions, ConditionalExpressionKeepsItsThenAndElse) {
  const char* Bodies[] = {
      "J := if B then 1 else 2; K := 3;",
      "case J of 1: K := if B then J else 2; 2: K := 3; end;",
      "J := if B then (if B then 1 else 2) else 3; K := 3;",
  };
  for (const char* Body : Bodies) {
    TSnippetRun Run;
    const std::string Error =
        Run.ParseUnit("", std::string("var B: Boolean; J, K: Integer;\nprocedure P;\nbegin\n") + Body + "\nend;");
    ASSERT_EQ(Error, "") << Body;
    // K := 3 is a statement of its own, also after a case branch.
    EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("K"), TRefFlag::Set), Body[0] == 'c' ? 2 : 1) << Body;
    EXPECT_GE(TSnippetRun::CountFlag(Run.Refs("B"), TRefFlag::Read), 1) << Body;
  }
}

// --- inline declarations -------------------------------------------------------------

TEST(Statements, InlineDeclarationsAreVisibleInTheirBlockOnly) {
  // Each body declares X (or E) in an inner block, then writes the name
  // after the block: the write goes to the unit's variable.
  const char* Bodies[] = {
      "begin var X := 'a'; end; X := 1;",
      "begin const X = 2; end; X := 1;",
      "for var X := 0 to 1 do ; X := 1;",
      "try except on X: Exception do ; end; X := 1;",
  };
  for (const char* Body : Bodies) {
    TSnippetRun Run;
    const std::string Error = Run.ParseUnit(
        "uses SysUtils;", std::string("var X: Integer;\nprocedure P;\nbegin\n") + Body + "\nend;");
    ASSERT_EQ(Error, "") << Body;
    EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("X"), TRefFlag::Set), 1) << Body;
  }
}

// --- inline variables take their initializer's type --------------------------------

TEST(Expressions, InlineVariablesTakeTheTypeOfTheirInitializerUnlessTheirOwnIsWritten) {
  const struct {
    const char* Statement;  // declares V
    const char* Type;
  } Cases[] = {
      {"var V := 'abc';", "UnicodeString"},
      {"var V := F(1);", "Integer"},
      {"var V := Round(X / 2);", "Int64"},
      {"var V := Trunc(X / 2) - 1;", "Int64"},
      {"var V := TObject.Create;", "TObject"},
      {"for var V in L do ;", "Integer"},
      {"var V: Cardinal := F(1);", "Cardinal"},
      {"var V: Double := X;", "Double"},
      {"var V: AnsiString := 'abc';", "AnsiString"},
      {"var V: Int64 := X + 1;", "Int64"},
      {"var V: TObject := TInterfacedObject.Create;", "TObject"},
      // An address is a pointer, whatever it is taken of; two pointers less
      // one another count what lies between them.
      {"var V := @X;", "Pointer"},
      {"var V := @L[X];", "Pointer"},
      {"var V := @L[0];", "Pointer"},
      {"var V := @R.B;", "Pointer"},
      {"var V := E - S;", "NativeInt"},
      {"var V := PAnsiChar(E) - PAnsiChar(S) + 1;", "NativeInt"},
      {"var V := S + (E - S);", "PAnsiChar"},
  };
  for (const auto& C : Cases) {
    TSnippetRun Run;
    const std::string Error =
        Run.ParseUnit("type TPair = record A, B: Integer; end;",
                      std::string("function F(X: Integer): Integer;\nvar L: array of Integer; R: TPair; S, E: PAnsiChar;\n"
                                  "begin\n") +
                          C.Statement + "\nend;");
    ASSERT_EQ(Error, "") << C.Statement;
    kiv::TAbsBaseElement* V = Run.Find(kiv::slVariables, "V");
    ASSERT_NE(V, nullptr) << C.Statement;
    ASSERT_NE(V->PasType, nullptr) << C.Statement;
    EXPECT_EQ(V->PasType->GetName(), C.Type) << C.Statement;
  }
}

// --- a function's result written through its own name -------------------------------

TEST(Statements, FunctionNameAssignedInItsBodySetsTheResultAndIsNoCall) {
  const char* Bodies[] = {
      "OldStyle := N + 1;",
      "if N > 0 then OldStyle := N else OldStyle := 0;",
      "begin OldStyle := N; end",
  };
  for (const char* Body : Bodies) {
    TSnippetRun Run;
    const std::string Error =
        Run.ParseUnit("", std::string("function OldStyle(N: Integer): Integer;\nbegin\n  ") + Body + "\nend;");
    ASSERT_EQ(Error, "") << Body;
    auto* F = static_cast<kiv::TPascalFunction*>(Run.Routine("OldStyle"));
    ASSERT_NE(F, nullptr) << Body;
    ASSERT_NE(F->ResultVar, nullptr) << Body;
    EXPECT_GE(F->ResultVar->RefCount(), 1) << Body;
    EXPECT_TRUE(F->CalledAsProc == nullptr || F->CalledAsProc->Count() == 0) << Body;
    EXPECT_EQ(F->CallsCount(), 0) << Body;
  }
  // A call of the function as a statement of its own still drops its result.
  TSnippetRun Run;
  ASSERT_EQ(Run.ParseUnit("", "function Again(N: Integer): Integer;\nbegin\n  Again := N;\n  Again(N - 1);\nend;"),
            "");
  auto* F = static_cast<kiv::TPascalFunction*>(Run.Routine("Again"));
  ASSERT_NE(F, nullptr);
  ASSERT_NE(F->CalledAsProc, nullptr);
  EXPECT_EQ(F->CalledAsProc->Count(), 1);
}

// --- zero initialisation in a constructor ---------------------------------------------

TEST(Expressions, FieldsSetToZeroOrFalseInAConstructorAreZeroInitialised) {
  TSnippetRun Run;
  const std::string Error = Run.ParseUnit(
      "type TThing = class(TObject)\n  FActive, FOther, FMixed: Boolean;\n  FCount: Integer;\n"
      "  constructor Create;\nend;",
      "constructor TThing.Create;\nbegin\n  inherited Create;\n  FActive := False;\n  FCount := 0;\n"
      "  FOther := not False;\n  FMixed := False or FActive;\nend;");
  ASSERT_EQ(Error, "");
  const struct {
    const char* Field;
    bool Zero;
  } Cases[] = {{"FActive", true}, {"FCount", true}, {"FOther", false}, {"FMixed", false}};
  for (const auto& C : Cases) {
    kiv::TAbsBaseElement* Field = Run.Find(kiv::slFields, C.Field);
    ASSERT_NE(Field, nullptr) << C.Field;
    EXPECT_EQ(Field->HasFlag(kiv::efZeroInitField), C.Zero) << C.Field;
  }
}

// --- anonymous methods --------------------------------------------------------------

TEST(Expressions, AnonymousMethodNamesAreItsOwn) {
  // The anonymous function's X and Result are its own, and only inside it:
  // the enclosing function's parameter is not read and its result not set
  // there, but after it they are F's again.
  TSnippetRun Run;
  const std::string Error =
      Run.ParseUnit("type TIntFunc = reference to function(X: Integer): Integer;",
                    "function F(X: Integer): Integer;\nvar G: TIntFunc;\nbegin\n"
                    "  G := function(X: Integer): Integer\n    begin\n      Result := X;\n    end;\n"
                    "  Result := X;\nend;");
  ASSERT_EQ(Error, "");
  auto* F = static_cast<kiv::TPascalFunction*>(Run.Routine("F"));
  ASSERT_NE(F, nullptr);
  ASSERT_EQ(F->ParamCount(), 1);
  ASSERT_NE(F->ResultVar, nullptr);
  // Only the statement after the method reads F's X and sets F's result.
  EXPECT_EQ(F->GetParam(0)->RefCount(), 1);
  EXPECT_EQ(F->ResultVar->RefCount(), 1);
}

TEST(Expressions, AnonymousMethodInAnInlineVariablesInitializerIsARoutineOfItsOwn) {
  // Its var section declares its own local, no further inline variable, and
  // its loop runs to its limit; every reference in it is one of the method,
  // also after its first statement.
  TSnippetRun Run;
  const std::string Error = Run.ParseUnit(
      "type TStrFunc = reference to function: string;\nfunction Trace(F: TStrFunc; N: Integer): string;",
      "function Trace(F: TStrFunc; N: Integer): string;\nbegin\n  Result := F();\nend;\n"
      "procedure P;\nbegin\n  var S := Trace(function: string\n    var\n      I: Integer;\n    begin\n"
      "      for I := 1 to 10 do\n        Result := Result + 'x';\n      I := I + 1;\n    end, 10);\n"
      "  S := S + 'y';\nend;");
  ASSERT_EQ(Error, "");
  const std::vector<kiv::TRef> Refs = Run.Refs("I", true);
  ASSERT_EQ(Refs.size(), 3u);
  EXPECT_EQ(TSnippetRun::CountFlag(Refs, TRefFlag::InAnonMethod), 3);
}

// --- Free -----------------------------------------------------------------------------

TEST(Designators, FreeMarksTheObjectItIsCalledOn) {
  const char* Bodies[] = {
      "O := TObject.Create;\n  O.Free;",
      "O := TObject.Create;\n  with O do Free;",
  };
  for (const char* Body : Bodies) {
    TSnippetRun Run;
    ASSERT_EQ(Run.ParseUnit("", std::string("procedure P;\nvar O: TObject;\nbegin\n  ") + Body + "\nend;"), "")
        << Body;
    EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("O", true), TRefFlag::Freed), 1) << Body;
  }
}

// --- a method reached through a qualifier ---------------------------------------------

// Whether the method called is one of several overloads or the only one, the
// qualifier's reference reads the same: a member is reached through it (not
// cast by a cast around the call), the method it reaches is named, and a
// method run on an element of an array of records may change that element.
TEST(Designators, AnOverloadedMethodIsReachedThroughItsQualifierAsAnyMethod) {
  const auto Qualifiers = [](bool Overloaded) {
    const std::string More = Overloaded ? " overload;\n    function Get: PItem; overload;" : "";
    const std::string Types = "type\n  TItem = record A: Integer; end;\n  PItem = ^TItem;\n"
                              "  TRack = record\n    Items: array[0..1] of TItem;\n"
                              "    function Get(N: Integer): PItem;" + More + "\n  end;\n  PRack = ^TRack;\n"
                              "  TShelf = class\n    function Get(N: Integer): PItem;" + More + "\n  end;";
    const std::string Extra = Overloaded ? "function TRack.Get: PItem; begin Result := nil; end;\n"
                                           "function TShelf.Get: PItem; begin Result := nil; end;\n"
                                         : "";
    TSnippetRun Run;
    const std::string Error = Run.ParseUnit(
        Types, "function TRack.Get(N: Integer): PItem; begin Result := nil; end;\n"
               "function TShelf.Get(N: Integer): PItem; begin Result := nil; end;\n" + Extra +
               "procedure Use;\nvar P: PRack; S: TShelf; Racks: array[0..1] of TRack; Q: Pointer;\nbegin\n"
               "  P := nil; S := nil;\n  Q := Pointer(P^.Get(1));\n  Q := Pointer(S.Get(1));\n"
               "  Racks[0].Get(1);\nend;");
    std::vector<std::string> Out{Error};
    for (const char* Name : {"P", "S", "Racks"}) {
      const std::vector<kiv::TRef> Refs = Run.Refs(Name, true);
      if (Refs.empty()) {
        Out.push_back(std::string(Name) + ": none");
        continue;
      }
      const kiv::TRef& R = Refs.back();
      Out.push_back(std::string(Name) + ": " + kiv::RefFlagsToText(R.Flags) + " " +
                    (R.Tag2() != nullptr ? R.Tag2()->GetName() : std::string("-")));
    }
    return Out;
  };
  const std::vector<std::string> Plain = Qualifiers(false);
  EXPECT_EQ(Plain[0], "");
  EXPECT_NE(Plain[1].find("AlsoMemberAccess"), std::string::npos) << Plain[1];
  EXPECT_EQ(Plain[1].find("Typecasted"), std::string::npos) << Plain[1];
  EXPECT_EQ(Qualifiers(true), Plain);
}

// --- unit qualifiers ----------------------------------------------------------------

TEST(Designators, UnitQualifierNamesWhereTheNameIsUnlessALocalOfThatNameExists) {
  TSnippetRun Run;
  const std::string Error = Run.ParseUnit(
      "uses SysUtils;\ntype TR = record Format: Integer; end;",
      "procedure P;\nvar S: string;\nbegin\n  S := SysUtils.Format('a', []);\nend;\n"
      "procedure Q;\nvar SysUtils: TR;\nbegin\n  SysUtils.Format := 1;\nend;");
  ASSERT_EQ(Error, "");
  kiv::TAbsSubprog* P = Run.Routine("P");
  kiv::TAbsSubprog* Q = Run.Routine("Q");
  ASSERT_NE(P, nullptr);
  ASSERT_NE(Q, nullptr);
  ASSERT_EQ(P->CallsCount(), 1);
  EXPECT_EQ(P->Calls[0]->GetName(), "Format");
  EXPECT_EQ(Q->CallsCount(), 0);
  EXPECT_EQ(TSnippetRun::CountFlag(Run.Refs("SysUtils", true), TRefFlag::AlsoMemberAccess), 1);
}

// --- Format calls --------------------------------------------------------------------

TEST(Designators, SyntaxErrorInsideFormatLeavesNoOpenCall) {
  TSnippetRun Run;
  const std::string Error =
      Run.ParseUnit("uses SysUtils;", "var S: string;\nprocedure P;\nbegin\n  S := Format('%d', [1 ! 2]);\nend;");
  EXPECT_NE(Error.find("Syntax error"), std::string::npos);
  EXPECT_FALSE(kiv::FormatCallsOf(Run.Globals()).HasOpenCalls());
}

}  // namespace

// --- addresses ------------------------------------------------------------------------

// Addr(X) is read as @X is: the local's reference in each statement, and the
// routines the routine calls, are those of the same statement written with "@".
TEST(Designators, AddrCallReadsAsTheAddressOperator) {
  struct TCase {
    const char* At;
    const char* Addr;
  };
  const TCase Cases[] = {
      {"Keep(@N);", "Keep(Addr(N));"},
      {"Q := @N;", "Q := Addr(N);"},
      {"Keep(Pointer(@N));", "Keep(Pointer(Addr(N)));"},
      {"Keep(@N[1]);", "Keep(Addr(N[1]));"},
      {"PPointer(@N)^ := nil;", "PPointer(Addr(N))^ := nil;"},
      {"Keep(@Answer);", "Keep(Addr(Answer));"},
  };
  for (const TCase& C : Cases) {
    // Each reference's flags and whether it names a target, read while its run
    // (which owns what the reference points at) lives.
    std::vector<std::vector<std::pair<kiv::TRefFlags, bool>>> Refs;
    std::vector<int> Calls;
    for (const char* Statement : {C.At, C.Addr}) {
      TSnippetRun Run;
      const std::string Error = Run.ParseUnit(
          "",
          "procedure Keep(P: Pointer); external 'k';\nfunction Answer: Integer; begin Result := 1; end;\n"
          "procedure P;\nvar N: array[0..1] of Pointer; Q: Pointer;\nbegin\n  " +
              std::string(Statement) + "\nend;");
      ASSERT_EQ(Error, "") << Statement;
      auto& Seen = Refs.emplace_back();
      for (const kiv::TRef& R : Run.Refs("N", true)) Seen.emplace_back(R.Flags, R.Tag3() != nullptr);
      ASSERT_NE(Run.Routine("P"), nullptr);
      Calls.push_back(Run.Routine("P")->CallsCount());
    }
    ASSERT_EQ(Refs[0].size(), Refs[1].size()) << C.Addr;
    for (size_t I = 0; I < Refs[0].size(); ++I) {
      EXPECT_EQ(Refs[0][I].first, Refs[1][I].first) << C.Addr;
      EXPECT_EQ(Refs[0][I].second, Refs[1][I].second) << C.Addr;
    }
    EXPECT_EQ(Calls[0], Calls[1]) << C.Addr;
  }
}
