// The expressions the whole parser records for small programs: their
// context kinds and texts, where they are filed, and the references linked
// to them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/ControlStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"

namespace kiv {
namespace {

// One program parsed alone in a run of its own, kept for inspection.
class TParsedProgram {
 public:
  explicit TParsedProgram(const std::string& Text) {
    static std::atomic<int> Counter{0};
    FDir = std::filesystem::temp_directory_path() /
           ("kiv_exprrec_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(FDir);
    const std::filesystem::path File = FDir / "P.dpr";
    std::ofstream(File, std::ios::binary) << Text;
    TProjectParseOptions Options;
    Options.Quick = true;
    FRun = std::make_unique<TProjectParse>(Options);
    const TProjectParseResult Result = FRun->Parse(File.string());
    Ok = Result.Ok();
    if (!Result.Modules.empty()) Error = Result.Modules[0].Error;
  }
  ~TParsedProgram() {
    FRun.reset();
    std::error_code Ec;
    std::filesystem::remove_all(FDir, Ec);
  }

  TAnalysisGlobals& G() const { return FRun->Globals(); }
  TExprManager& Store() const { return *RunExprManager(G()); }

  // The main module's expressions as (context kind, text).
  std::vector<std::pair<uint8_t, std::string>> Recorded() const {
    std::vector<std::pair<uint8_t, std::string>> Out;
    for (int32_t I = 1; I < Store().ExpressionCount(); ++I) {
      const TBaseExpression* E = Store().Expression(I);
      if (E->Loc.ModIdx == kMainModule) Out.emplace_back(E->ContextKind, Text(E));
    }
    return Out;
  }
  // A composite's source text, a literal's value text.
  std::string Text(const TBaseExpression* E) const {
    if (E == nullptr) return "<none>";
    return IsCompositeExpression(E) ? E->SourceText() : G().Values->GetString(E->ValueId());
  }
  std::string TextAt(int32_t Index) const {
    return Index > 0 && Index < Store().ExpressionCount() ? Text(Store().Expression(Index)) : "<none>";
  }
  // The declared element of a name in a symbol list of the main module.
  TAbsBaseElement* Find(TSymbolList List, std::string_view Name) const {
    const int32_t Atom = G().LookupName(Name);
    const TIdList& L = G().List(List);
    for (int32_t I = 0; I < L.Count(); ++I) {
      TAbsElement* E = L[I];
      if (E->NameId == Atom && E->GetModIdx() == kMainModule) return AsBase(E);
    }
    return nullptr;
  }
  // The element's first reference carrying Flag.
  bool RefWith(TAbsBaseElement* E, TRefFlag Flag, TRef& Ref) const {
    if (E == nullptr) return false;
    for (int32_t I = 0; I < E->RefCount(); ++I) {
      E->GetRefs().GetRef(I, Ref);
      if (Ref.Flags.Has(Flag)) return true;
    }
    return false;
  }

  bool Ok = false;
  std::string Error;

 private:
  std::filesystem::path FDir;
  std::unique_ptr<TProjectParse> FRun;
};

// Each of Expected appears in Recorded, in this order.
::testing::AssertionResult InOrder(const std::vector<std::pair<uint8_t, std::string>>& Recorded,
                                   const std::vector<std::pair<uint8_t, std::string>>& Expected) {
  size_t At = 0;
  for (const auto& E : Expected) {
    while (At < Recorded.size() && Recorded[At] != E) ++At;
    if (At == Recorded.size()) {
      std::string All;
      for (const auto& [K, T] : Recorded) All += "  " + std::to_string(K) + " " + T + "\n";
      return ::testing::AssertionFailure() << "missing (" << int(E.first) << ", " << E.second << ") in:\n" << All;
    }
    ++At;
  }
  return ::testing::AssertionSuccess();
}

const char* const kProgram =
    "program P;\n"
    "const\n"
    "  N = 10;\n"
    "  M = N * 2 + 1;\n"
    "var\n"
    "  Buf: array[0..N - 1] of Byte;\n"
    "  I, X: Integer;\n"
    "procedure Foo(A: Integer; B: Integer = 5);\n"
    "begin\n"
    "end;\n"
    "begin\n"
    "  X := M - 1;\n"
    "  for I := 1 to N do\n"
    "    Buf[I - 1] := 0;\n"
    "  if X > 3 then\n"
    "    Foo(X, 7);\n"
    "  while I < 10 do\n"
    "    I := I + 1;\n"
    "  Buf[N - 1] := 1;\n"
    "end.\n";

TEST(ExprRecording, ProgramExpressionsByContext) {
  TParsedProgram P(kProgram);
  ASSERT_TRUE(P.Ok) << P.Error;
  EXPECT_TRUE(InOrder(P.Recorded(), {
                                        {ecConDec, "10"},
                                        {ecConDec, "N*2+1"},
                                        {ecArrLoDec, "0"},
                                        {ecArrHiDec, "N-1"},
                                        {ecDefParam, "5"},
                                        {ecAss, "M-1"},
                                        {ecAssFor, "1"},
                                        {ecToCond, "N"},
                                        {ecIdx, "I-1"},
                                        {ecAss, "0"},
                                        {ecIfCond, "X>3"},
                                        {ecParam, "X"},
                                        {ecParam, "7"},
                                        {ecWhileCond, "I<10"},
                                        {ecAss, "I+1"},
                                        {ecIdx, "N-1"},
                                        {ecAss, "1"},
                                    }));
  // An index of constants is no condition: no condition reads N-1.
  for (const auto& [Kind, Text] : P.Recorded()) {
    EXPECT_TRUE(Text != "N-1" || Kind == ecIdx || Kind == ecArrHiDec) << int(Kind);
  }
}

TEST(ExprRecording, DeclarationsHoldTheirExpressions) {
  TParsedProgram P(kProgram);
  ASSERT_TRUE(P.Ok) << P.Error;
  auto* N = AsTyped(P.Find(slConstants, "n"));
  auto* M = AsTyped(P.Find(slConstants, "m"));
  ASSERT_NE(N, nullptr);
  ASSERT_NE(M, nullptr);
  ASSERT_EQ(N->ExpressionCount(), 1);
  EXPECT_EQ(N->Expressions()[0]->AsInt64(), 10);
  ASSERT_EQ(M->ExpressionCount(), 1);
  EXPECT_EQ(P.Text(M->Expressions()[0]), "N*2+1");
  EXPECT_EQ(M->Expressions()[0]->ObjBefore, M);
  auto* B = AsTyped(P.Find(slParameters, "b"));
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(B->ExpressionCount(), 1);
  EXPECT_EQ(B->Expressions()[0]->ContextKind, ecDefParam);
  EXPECT_EQ(B->Expressions()[0]->ObjBefore, P.Find(slProcedures, "foo"));
}

// A range inside a set constant's value is no subrange type: the constant
// keeps the value, as the one of a subrange type keeps its own.
TEST(ExprRecording, SetConstantsWithRangesHoldTheirValues) {
  TParsedProgram P(
      "program p;\n"
      "type TShade = (shLight, shMid, shDark);\n"
      "const\n"
      "  Deep = [shMid..shDark];\n"
      "  Edges = [shLight, shMid..shDark];\n"
      "  Pale: shLight..shMid = shMid;\n"
      "begin\n"
      "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  for (const auto& [Name, Value] : std::vector<std::pair<std::string, std::string>>{
           {"deep", "[shMid..shDark]"}, {"edges", "[shLight,shMid..shDark]"}, {"pale", "shMid"}}) {
    auto* C = AsTyped(P.Find(slConstants, Name));
    ASSERT_NE(C, nullptr) << Name;
    ASSERT_EQ(C->ExpressionCount(), 1) << Name;
    EXPECT_EQ(P.Text(C->Expressions()[0]), Value) << Name;
  }
}

TEST(ExprRecording, ReferencesNameTheirExpressions) {
  TParsedProgram P(kProgram);
  ASSERT_TRUE(P.Ok) << P.Error;
  TRef Ref;
  // The assignment target carries the assigned expression.
  ASSERT_TRUE(P.RefWith(P.Find(slVariables, "x"), TRefFlag::Set, Ref));
  EXPECT_EQ(P.TextAt(Ref.ExprIndex1()), "M-1");
  // The loop variable carries the start and the final value.
  ASSERT_TRUE(P.RefWith(P.Find(slVariables, "i"), TRefFlag::ForInit1, Ref));
  EXPECT_EQ(P.TextAt(Ref.ExprIndex1()), "1");
  EXPECT_EQ(P.TextAt(Ref.ExprIndex2()), "N");
  // The indexed variable carries its index, an index and no condition.
  ASSERT_TRUE(P.RefWith(P.Find(slVariables, "buf"), TRefFlag::ElementFollows, Ref));
  EXPECT_EQ(P.TextAt(Ref.ExprIndex1()), "I-1");
  EXPECT_EQ(P.Store().Expression(Ref.ExprIndex1())->ContextKind, ecIdx);
}

// A store through a cast names the value it stores, as every store does;
// the cast's argument, recorded before it, comes second.
TEST(ExprRecording, AStoreThroughACastNamesTheValueStored) {
  TParsedProgram P(R"(program P;
type
  TName = string;
var
  Raw: Pointer;
begin
  Raw := nil;
  TName(Raw) := 'ab';
end.
)");
  ASSERT_TRUE(P.Ok) << P.Error;
  TRef Ref;
  ASSERT_TRUE(P.RefWith(P.Find(slVariables, "raw"), TRefFlag::Typecasted, Ref));
  EXPECT_TRUE(Ref.IsSet());
  EXPECT_EQ(P.TextAt(Ref.ExprIndex1()), "ab");
  EXPECT_EQ(P.TextAt(Ref.ExprIndex2()), "Raw");
}

// A store into an element keeps its index as its expression and names the
// right side as the value it stores: also with a constant index, with an
// index that reads the target itself, two stores on one line, two indexes.
TEST(ExprRecording, AnElementStoreNamesTheValueStored) {
  TParsedProgram P(R"(program P;
var
  Tab: array[0..3] of Integer;
  Grid: array[0..1, 0..1] of Integer;
  I: Integer;
begin
  I := 1;
  Tab[0] := I + 1;
  Tab[I] := I + 2;
  Tab[Tab[0]] := I + 3;
  Tab[1] := I + 4; Tab[2] := I + 5;
  Grid[I][0] := I + 6;
end.
)");
  ASSERT_TRUE(P.Ok) << P.Error;
  const auto Stores = [&P](std::string_view Name) {
    std::vector<std::pair<std::string, std::string>> Out;
    TAbsBaseElement* E = P.Find(slVariables, Name);
    for (int32_t I = 0; E != nullptr && I < E->RefCount(); ++I) {
      TRef Ref;
      E->GetRefs().GetRef(I, Ref);
      if (Ref.IsSet()) Out.emplace_back(P.TextAt(Ref.ExprIndex1()), P.TextAt(Ref.ValueExprIndex()));
      else EXPECT_EQ(Ref.ValueExprIndex(), 0);
    }
    return Out;
  };
  using TStores = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Stores("tab"),
            (TStores{{"0", "I+1"}, {"I", "I+2"}, {"Tab[0]", "I+3"}, {"1", "I+4"}, {"2", "I+5"}}));
  EXPECT_EQ(Stores("grid"), (TStores{{"I", "I+6"}}));
  // A plain store names the value as its expression, as before.
  EXPECT_EQ(Stores("i"), (TStores{{"1", "<none>"}}));
}

TEST(ExprRecording, IndexesCallsAndStrings) {
  TParsedProgram P(
      "program P;\n"
      "var\n"
      "  A: array[1..3, 1..4] of Integer;\n"
      "  I, J: Integer;\n"
      "  S: string;\n"
      "function Bar(X, Y: Integer): Integer;\n"
      "begin\n"
      "  Result := X;\n"
      "end;\n"
      "procedure Foo(X, Y: Integer);\n"
      "begin\n"
      "end;\n"
      "begin\n"
      "  A[I, J + 1] := 2;\n"
      "  Foo(Bar(I, 2), J);\n"
      "  if S = 'abc' then\n"
      "    S := S + 'x';\n"
      "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  EXPECT_TRUE(InOrder(P.Recorded(), {
                                        {ecArrLoDec, "1"},
                                        {ecArrHiDec, "3"},
                                        {ecArrLoDec, "1"},
                                        {ecArrHiDec, "4"},
                                        {ecAss, "X"},
                                        {ecIdx, "I"},
                                        {ecIdx, "J+1"},
                                        {ecAss, "2"},
                                        {ecParam, "Bar(I,2)"},  // a nested call is part of its argument
                                        {ecParam, "J"},
                                        {ecIfCond, "S='abc'"},
                                        {ecAss, "S+'x'"},
                                    }));
  // Both indexes of one element reach its reference in order.
  TRef Ref;
  ASSERT_TRUE(P.RefWith(P.Find(slVariables, "a"), TRefFlag::ElementFollows, Ref));
  EXPECT_EQ(P.TextAt(Ref.ExprIndex1()), "I");
  EXPECT_EQ(P.TextAt(Ref.ExprIndex2()), "J+1");
  // The arguments name their routine; the nested call's arguments name
  // theirs once the argument is split.
  TAbsBaseElement* Foo = P.Find(slProcedures, "foo");
  TAbsBaseElement* Bar = P.Find(slFunctions, "bar");
  TExpression* Outer = nullptr;
  for (int32_t I = 1; I < P.Store().ExpressionCount(); ++I) {
    TBaseExpression* E = P.Store().Expression(I);
    if (E->ContextKind != ecParam || E->Loc.ModIdx != kMainModule) continue;
    EXPECT_EQ(E->ObjBefore, Foo) << P.Text(E);
    if (E->ParamIndex == 0 && IsCompositeExpression(E)) Outer = static_cast<TExpression*>(E);
  }
  ASSERT_NE(Outer, nullptr);
  Outer->SplitSubExpressions();
  ASSERT_EQ(Outer->SubExpressions.size(), 2u);
  for (const auto& Arg : Outer->SubExpressions) {
    EXPECT_EQ(Arg->ContextKind, ecParam);
    EXPECT_EQ(Arg->ObjBefore, Bar);
  }
  EXPECT_TRUE(Outer->SubExpressions[1]->HasFlag(efLastParam));
}

TEST(ExprRecording, ConditionsAreFoundFromTheirStatements) {
  // Conditions that end in a name (resolved after the keyword that ends
  // them) and in a literal, in a program's main block and in a routine.
  TParsedProgram P(
      "program P;\n"
      "var A, B: Integer;\n"
      "procedure Q;\n"
      "begin\n"
      "  while A < B do\n"
      "    if B = A then\n"
      "      A := 1;\n"
      "end;\n"
      "begin\n"
      "  if A = B then\n"
      "    if A > 1 then\n"
      "      B := A;\n"
      "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  const TCodeStructures* Rec = RunCodeStructures(P.G());
  ASSERT_NE(Rec, nullptr);
  std::vector<std::string> Conditions;
  for (const TIfStructure* S : Rec->IfStructures) Conditions.push_back(P.Text(P.Store().FindStructureExpression(S)));
  for (const TWhileStructure* S : Rec->WhileStructures)
    Conditions.push_back(P.Text(P.Store().FindStructureExpression(S)));
  EXPECT_EQ(Conditions, (std::vector<std::string>{"B=A", "A=B", "A>1", "A<B"}));
}

TEST(ExprRecording, OverloadedCallsNameTheChosenRoutine) {
  TParsedProgram P(
      "program P;\n"
      "var X: Integer;\n"
      "function Foo(A: Integer): Integer; overload;\n"
      "begin\n"
      "  Result := A;\n"
      "end;\n"
      "function Foo(const S: string): Integer; overload;\n"
      "begin\n"
      "  Result := Length(S);\n"
      "end;\n"
      "begin\n"
      "  X := Foo('abc') + 1;\n"
      "  X := Foo(7) + 1;\n"
      "end.\n");
  ASSERT_TRUE(P.Ok) << P.Error;
  // The string overload, the second Foo declared.
  const TIdList& Functions = P.G().List(slFunctions);
  TAbsElement* ForString = nullptr;
  for (int32_t I = 0; I < Functions.Count(); ++I)
    if (Functions[I]->NameId == P.G().LookupName("foo") && Functions[I]->GetModIdx() == kMainModule)
      ForString = Functions[I];
  ASSERT_NE(ForString, nullptr);
  const TExpression* Assigned = nullptr;
  for (int32_t I = 1; I < P.Store().ExpressionCount(); ++I) {
    const TBaseExpression* E = P.Store().Expression(I);
    if (E->ContextKind == ecAss && E->Loc.ModIdx == kMainModule && P.Text(E) == "Foo('abc')+1")
      Assigned = static_cast<const TExpression*>(E);
  }
  ASSERT_NE(Assigned, nullptr);
  EXPECT_EQ(Assigned->RObjs[0], ForString);
  // The Integer overload, declared first.
  TAbsElement* ForInteger = nullptr;
  for (int32_t I = 0; I < Functions.Count() && ForInteger == nullptr; ++I)
    if (Functions[I]->NameId == P.G().LookupName("foo") && Functions[I]->GetModIdx() == kMainModule)
      ForInteger = Functions[I];
  ASSERT_NE(ForInteger, ForString);
  const TExpression* Second = nullptr;
  for (int32_t I = 1; I < P.Store().ExpressionCount(); ++I) {
    const TBaseExpression* E = P.Store().Expression(I);
    if (E->ContextKind == ecAss && E->Loc.ModIdx == kMainModule && P.Text(E) == "Foo(7)+1")
      Second = static_cast<const TExpression*>(E);
  }
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(Second->RObjs[0], ForInteger);
}

}  // namespace
}  // namespace kiv
