// Routine headings, parameter lists and declaration sections, parsed from
// small units into the element model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "foundation/TextRoutines.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/LocatedTexts.h"
#include "model/RoutineSlots.h"
#include "analysis/ProjectParse.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

// One unit parsed alone in a run of its own, kept for a look at the
// elements and references the parse made.
struct TUnitParse {
  std::unique_ptr<TProjectParse> Run;
  TModIndex ModIdx = -1;
  std::string Error;

  explicit TUnitParse(const std::string& Text, const std::string& FileName = "Unit1.pas", int Target = 119) {
    static std::atomic<int> Counter{0};
    const std::filesystem::path Dir = std::filesystem::temp_directory_path() /
                                      ("kiv_decls_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(Dir);
    std::ofstream(Dir / FileName, std::ios::binary) << Text;
    TProjectParseOptions Options;
    Options.Quick = true;
    Options.Target = static_cast<TCompilerTarget>(Target);
    Run = std::make_unique<TProjectParse>(Options);
    const TProjectParseResult Result = Run->Parse((Dir / FileName).string());
    if (!Result.Modules.empty() && !Result.Modules[0].Ok) Error = Result.Modules[0].Error;
    if (Result.Modules.empty()) Error = "not parsed";
    if (Run->MainModule() != nullptr) ModIdx = Run->MainModule()->ModIdx;
    std::error_code Ec;
    std::filesystem::remove_all(Dir, Ec);
  }

  TAnalysisGlobals& G() const { return Run->Globals(); }
  bool Ok() const { return Error.empty(); }
  // The nth element of a symbol list declared in the unit under that name.
  TAbsElement* Find(TSymbolList L, std::string_view Name, int Nth = 1) const {
    for (TAbsElement* E : G().List(L).Items)
      if (E != nullptr && E->ModIdx == ModIdx && SameText(E->GetName(), Name) && --Nth == 0) return E;
    return nullptr;
  }
  int Count(TSymbolList L, std::string_view Name) const {
    int N = 0;
    for (TAbsElement* E : G().List(L).Items)
      if (E != nullptr && E->ModIdx == ModIdx && SameText(E->GetName(), Name)) ++N;
    return N;
  }
  // The 1-based lines of the element's references (only the writes with SetOnly).
  std::vector<int32_t> RefLines(const TAbsElement* E, bool SetOnly) const {
    std::vector<int32_t> Lines;
    const TAbsBaseElement* B = AsBase(E);
    if (B == nullptr || B->Refs == nullptr) return Lines;
    for (int32_t i = 0; i < B->Refs->Count(); ++i) {
      const TRef& R = (*B->Refs)[i];
      if (!SetOnly || R.Flags.Has(TRefFlag::Set)) Lines.push_back(G().Modules->LineNumberOfLoc(R.Loc));
    }
    return Lines;
  }
};

// A unit text from interface and implementation lines; line i of the text
// is position i - 1.
std::string Unit(std::string_view Interface, std::string_view Implementation, std::string_view Name = "Unit1") {
  return "unit " + std::string(Name) + ";\ninterface\n" + std::string(Interface) + "\nimplementation\n" + std::string(Implementation) +
         "\nend.\n";
}

// Every heading loop moves on: an implementation of a method with a
// qualified name, an interface function with a result type and the
// declarations after it, forward and external routines, nested routines.
TEST(RoutineHeadings, HeadingsOfEveryFormParse) {
  const char* Cases[][2] = {
      {"type TFoo = class procedure Bar; end;", "procedure TFoo.Bar; begin end;"},
      {"function F: Integer; const C = 1; var V: Integer;", "function F: Integer; begin Result := C + V; end;"},
      {"function G(A: Integer; const B: string = 'x'): Integer; stdcall;",
       "function G(A: Integer; const B: string): Integer; begin Result := A; end;"},
      {"procedure Ext; external 'lib.dll' name 'Ext' delayed;", ""},
      {"", "procedure Outer; procedure Inner; forward; procedure Inner; begin end; begin Inner; end;"},
      {"", "procedure Local(var X; out Y); label 1; type T = Integer; begin 1: end;"},
      {"", "procedure Last; begin const C = 1 end;"},
      {"function Fmt(const S: string; const A: array of const): string;",
       "function Fmt(const S: string; const A: array of const): string; begin Result := S; end;"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C[0]) + " | " + C[1]);
    TUnitParse P(Unit(C[0], C[1]));
    EXPECT_TRUE(P.Ok()) << P.Error;
    EXPECT_EQ(P.Count(slParameters, "const"), 0);
  }
}

// The implementation of a method of a generic class or of a nested generic
// type finds its declaration.
TEST(RoutineHeadings, MethodsOfGenericTypesFindTheirDeclaration) {
  TUnitParse P(Unit("type\n"
                    "  TList<T> = class procedure Add(const Item: T); end;\n"
                    "  TOuter = class type TNode<T> = class procedure Foo; end; end;\n"
                    "  TBox = class procedure Put<T>(const X: T); end;",
                    "procedure TList<T>.Add(const Item: T); begin end;\n"
                    "procedure TOuter.TNode<T>.Foo; begin end;\n"
                    "procedure TBox.Put<T>(const X: T); begin end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  const TAbsElement* Add = P.Find(slMethodProcedures, "Add");
  const TAbsElement* Foo = P.Find(slMethodProcedures, "Foo");
  ASSERT_TRUE(Add && Foo);
  EXPECT_TRUE(Add->IsImplemented());
  EXPECT_TRUE(Foo->IsImplemented());
  int Puts = 0;
  for (const TAbsElement* E : P.G().List(slMethodProcedures).Items)
    if (E->ModIdx == P.ModIdx && P.G().NameText(E->NameId).rfind("put", 0) == 0) {
      ++Puts;
      EXPECT_TRUE(E->IsImplemented()) << E->GetName();
    }
  EXPECT_EQ(Puts, 1);
  EXPECT_EQ(P.Count(slProcedures, "TBox"), 0);
  EXPECT_EQ(P.Count(slProcedures, "TList"), 0);  // no free routine made in their place
  EXPECT_EQ(P.Count(slProcedures, "TOuter"), 0);
}

// Two overloads declared in the interface: each implementation binds to
// the declaration with its parameters, whatever order they come in, and
// creates no parameters of its own.
TEST(RoutineHeadings, OverloadedImplementationsBindByParameters) {
  TUnitParse P(Unit("procedure Foo(A: Integer); overload;\nprocedure Foo(A: string); overload;\n"
                    "procedure Foo(A: Integer; B: Integer); overload;",
                    "procedure Foo(A: string); begin A := ''; end;\n"
                    "procedure Foo(A: Integer; B: Integer); begin B := A; end;\n"
                    "procedure Foo(A: Integer); begin A := 1; end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  for (int i = 1; i <= 3; ++i) {
    const TAbsSubprog* Foo = AsSubprog(P.Find(slProcedures, "Foo", i));
    ASSERT_NE(Foo, nullptr);
    EXPECT_TRUE(Foo->IsImplemented()) << i;
    for (const TPascalParameter* Param : Foo->Params)
      EXPECT_EQ(P.RefLines(Param, false).size(), 1u) << i << " " << Param->GetName();
  }
  EXPECT_EQ(P.Count(slParameters, "A"), 3);
  EXPECT_EQ(P.Count(slProcedures, "Foo"), 3);
}

// Each implementation binds to the declaration with its parameter list
// also where a parameter's type is unknown (the same unknown name matches)
// or is written under another name of the same type (IUnknown = IInterface).
TEST(RoutineHeadings, OverloadsBindAcrossUnknownAndAliasedTypes) {
  struct TCase {
    const char* Interface;
    const char* Implementation;  // lines 6 and 7: the second overload's body first
  };
  const TCase Cases[] = {
      {"procedure P(A: Integer); overload;\nprocedure P(B: TUnknownB); overload;",
       "procedure P(B: TUnknownB); begin end;\nprocedure P(A: Integer); begin end;"},
      {"procedure P(A: TUnknownX); overload;\nprocedure P(A: TUnknownY); overload;",
       "procedure P(A: TUnknownY); begin end;\nprocedure P(A: TUnknownX); begin end;"},
      {"procedure P(const A: TObject); overload;\nprocedure P(const A: IInterface); overload;",
       "procedure P(const A: IUnknown); begin end;\nprocedure P(const A: TObject); begin end;"},
  };
  for (const TCase& C : Cases) {
    TUnitParse P(Unit(C.Interface, C.Implementation));
    ASSERT_TRUE(P.Ok()) << P.Error;
    const TAbsSubprog* First = AsSubprog(P.Find(slProcedures, "P", 1));
    const TAbsSubprog* Second = AsSubprog(P.Find(slProcedures, "P", 2));
    ASSERT_TRUE(First != nullptr && Second != nullptr) << C.Interface;
    EXPECT_EQ(First->ImplementationBeginsLoc.Position + 1, 7) << C.Interface;
    EXPECT_EQ(Second->ImplementationBeginsLoc.Position + 1, 6) << C.Interface;
  }
}

// An implementation that matches no overload still sees its parameters:
// the body's names do not fall through to the unit's globals.
TEST(RoutineHeadings, UnmatchedOverloadStillDeclaresItsParameters) {
  TUnitParse P(Unit("var B: Double;\nprocedure Foo(A: Integer); overload;\nprocedure Foo(A: string); overload;",
                    "procedure Foo(B: Double); begin B := 1; end;\n"
                    "procedure Foo(A: Integer); begin end;\nprocedure Foo(A: string); begin end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  EXPECT_TRUE(P.RefLines(P.Find(slVariables, "B"), true).empty());
}

// Overloads declared forward: each later heading implements the forward
// declaration with its parameter list, and a heading that matches none of
// them declares another overload (with its own parameters and result).
TEST(RoutineHeadings, ForwardOverloadsBindByParameters) {
  struct TCase {
    TSymbolList List;
    const char* Implementation;  // from line 5
    int FirstBody, SecondBody;   // the lines of the bodies of the first and second P declared
  };
  const TCase Cases[] = {
      {slProcedures,
       "procedure P(A: Integer); overload; forward;\nprocedure P(const S: string); overload; forward;\n"
       "procedure P(const S: string); begin end;\nprocedure P(A: Integer); begin end;",
       8, 7},
      {slProcedures,
       "procedure P(A: Integer); overload; forward;\nprocedure P(const S: string); overload; forward;\n"
       "procedure P(A: Integer); begin end;\nprocedure P(const S: string); begin end;",
       7, 8},
      {slProcedures, "procedure P; forward; overload;\nprocedure P(A: Integer); overload; begin end;\nprocedure P; begin end;",
       7, 6},
      {slFunctions,
       "function P(A: Integer): Integer; overload; forward;\nfunction P(const S: string): string; overload; forward;\n"
       "function P(const S: string): string; begin Result := S; end;\nfunction P(A: Integer): Integer; begin Result := A; end;",
       8, 7},
  };
  for (const TCase& C : Cases) {
    TUnitParse P(Unit("", C.Implementation));
    ASSERT_TRUE(P.Ok()) << P.Error;
    EXPECT_EQ(P.Count(C.List, "P"), 2) << C.Implementation;
    const TAbsSubprog* First = AsSubprog(P.Find(C.List, "P", 1));
    const TAbsSubprog* Second = AsSubprog(P.Find(C.List, "P", 2));
    ASSERT_TRUE(First != nullptr && Second != nullptr) << C.Implementation;
    EXPECT_EQ(First->ImplementationBeginsLoc.Position + 1, C.FirstBody) << C.Implementation;
    EXPECT_EQ(Second->ImplementationBeginsLoc.Position + 1, C.SecondBody) << C.Implementation;
    ASSERT_EQ(Second->ParamCount(), 1) << C.Implementation;
    EXPECT_EQ(Second->ParamOrNil(0)->SubprogOwner, Second) << C.Implementation;
    if (const TPascalFunction* F = AsFunction(Second)) {
      EXPECT_EQ(F->ResultVar->PasTypeKind, ktUnicodeString) << C.Implementation;
    }
  }
}

// Overloads the interface declares, beside which the implementation
// declares one of its own with a parameter count none of them has: that
// heading is a routine of its own (with its own parameters and result), and
// each declaration is implemented by the heading with its parameter list.
TEST(RoutineHeadings, ImplementationOverloadsBesideInterfaceOnes) {
  struct TCase {
    TSymbolList List;
    const char* Interface;       // line 3
    const char* Implementation;  // from line 5
    std::vector<int> Bodies;     // the body lines of the P declared, in order; the last is the implementation's own
  };
  const TCase Cases[] = {
      {slProcedures, "procedure P(A: Integer); overload;",
       "procedure P(A, B: Integer); overload; begin end;\nprocedure P(A: Integer); begin end;", {6, 5}},
      {slFunctions, "function P: Integer; overload;",
       "function P(const S: string): string; overload; begin Result := S; end;\nfunction P: Integer; begin Result := 0; end;",
       {6, 5}},
      {slProcedures, "procedure P; overload; procedure P(const S: string); overload;",
       "procedure P(A, B: Integer); overload; begin end;\nprocedure P(const S: string); begin end;\nprocedure P; begin end;",
       {7, 6, 5}},
  };
  for (const TCase& C : Cases) {
    TUnitParse P(Unit(C.Interface, C.Implementation));
    ASSERT_TRUE(P.Ok()) << P.Error;
    const int N = static_cast<int>(C.Bodies.size());
    ASSERT_EQ(P.Count(C.List, "P"), N) << C.Implementation;
    for (int i = 0; i < N; ++i) {
      const TAbsSubprog* S = AsSubprog(P.Find(C.List, "P", i + 1));
      ASSERT_TRUE(S != nullptr) << C.Implementation;
      EXPECT_EQ(S->ImplementationBeginsLoc.Position + 1, C.Bodies[static_cast<size_t>(i)]) << C.Implementation;
    }
    const TAbsSubprog* Own = AsSubprog(P.Find(C.List, "P", N));
    EXPECT_FALSE(Own->IsInterfacedScope()) << C.Implementation;
    ASSERT_GE(Own->ParamCount(), 1) << C.Implementation;
    EXPECT_EQ(Own->ParamOrNil(0)->SubprogOwner, Own) << C.Implementation;
    if (const TPascalFunction* F = AsFunction(Own)) {
      EXPECT_EQ(F->ResultVar->PasTypeKind, ktUnicodeString) << C.Implementation;
    }
  }
}

// A nested routine declared forward is implemented by its later heading
// (one element); nesting beyond the parser's bound ends the module with an
// engine error, and many nested routines side by side parse.
TEST(RoutineHeadings, NestedRoutinesForwardAndDeep) {
  TUnitParse P(Unit("", "procedure Outer; procedure Inner; forward; procedure Other; begin Inner; end;\n"
                        "procedure Inner; begin end; begin Inner; end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  EXPECT_EQ(P.Count(slProcedures, "Inner"), 1);
  EXPECT_TRUE(P.Find(slProcedures, "Inner")->IsImplemented());
  EXPECT_EQ(AsSubprog(P.Find(slProcedures, "Inner"))->SubprogOwner, P.Find(slProcedures, "Outer"));
  EXPECT_EQ(AsSubprog(P.Find(slProcedures, "Outer"))->NumLocalSubprogs, 2);

  std::string Deep, Wide;
  for (int i = 0; i < 2000; ++i) Deep += "procedure P;\n";
  for (int i = 0; i < 2000; ++i) Deep += "begin end;\n";
  TUnitParse D(Unit("", Deep.c_str()));
  EXPECT_NE(D.Error.find("Nesting too deep"), std::string::npos) << D.Error;

  Wide = "procedure Outer;\n";
  for (int i = 0; i < 2000; ++i) Wide += "procedure P" + std::to_string(i) + "; begin end;\n";
  Wide += "begin end;";
  TUnitParse W(Unit("", Wide.c_str()));
  EXPECT_TRUE(W.Ok()) << W.Error;
}

// The well-known library routines fill the run's slots, two Format
// functions at most; another run starts with empty slots.
TEST(RoutineHeadings, WellKnownRoutinesFillTheRunsSlots) {
  const std::string SysUtils = Unit(
      "function Format(const S: string): string; overload;\n"
      "function Format(const S: string; A: Integer): string; overload;\n"
      "function Format(const S: string; A, B: Integer): string; overload;\n"
      "function LoadPackage(const Name: string): Integer;",
      "function Format(const S: string): string; begin end;\n"
      "function Format(const S: string; A: Integer): string; begin end;\n"
      "function Format(const S: string; A, B: Integer): string; begin end;\n"
      "function LoadPackage(const Name: string): Integer; begin end;",
      "System.SysUtils");
  TUnitParse P(SysUtils, "System.SysUtils.pas");
  ASSERT_TRUE(P.Ok()) << P.Error;
  EXPECT_EQ(RoutineSlot(P.G(), rsFormat1), P.Find(slFunctions, "Format", 1));
  EXPECT_EQ(RoutineSlot(P.G(), rsFormat2), P.Find(slFunctions, "Format", 2));
  EXPECT_EQ(RoutineSlot(P.G(), rsLoadPackage), P.Find(slFunctions, "LoadPackage"));
  EXPECT_EQ(RoutineSlot(P.G(), rsLoadLibrary), nullptr);

  TUnitParse Windows(Unit("function LoadLibrary(Name: PChar): NativeUInt; stdcall;",
                          "function LoadLibrary; external 'kernel32.dll' name 'LoadLibraryW';", "Winapi.Windows"),
                     "Winapi.Windows.pas");
  ASSERT_TRUE(Windows.Ok()) << Windows.Error;
  EXPECT_EQ(RoutineSlot(Windows.G(), rsLoadLibrary), Windows.Find(slFunctions, "LoadLibrary"));
  EXPECT_EQ(RoutineSlot(Windows.G(), rsFormat1), nullptr);
  const TAbsSubprog* Lib = AsSubprog(Windows.Find(slFunctions, "LoadLibrary"));
  EXPECT_TRUE(Lib->HasDirective(drName));
  EXPECT_EQ(Lib->DllName, Windows.G().LookupName("kernel32.dll"));
}

// Names declared inside a block (inline var and const, a for-loop
// variable, an exception variable) are gone after the block: the unit's
// globals of the same names take the later writes.
TEST(SectionsScope, BlockDeclarationsEndWithTheirBlock) {
  TUnitParse P(Unit("var X, I, E, K: Integer;",
                    "procedure Run;\n"
                    "begin\n"                                 // 6
                    "  begin var X := 1; const K = 2; end;\n"  // 7
                    "  X := 2; K := 3;\n"                     // 8
                    "  for var I := 0 to 1 do ;\n"            // 9
                    "  I := 4;\n"                             // 10
                    "  try except on E: TObject do ; end;\n"  // 11
                    "  E := 5;\n"                             // 12
                    "end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  EXPECT_EQ(P.RefLines(P.Find(slVariables, "X"), true), std::vector<int32_t>{8});
  EXPECT_EQ(P.RefLines(P.Find(slVariables, "K"), true), std::vector<int32_t>{8});
  EXPECT_EQ(P.RefLines(P.Find(slVariables, "I"), true), std::vector<int32_t>{10});
  EXPECT_EQ(P.RefLines(P.Find(slVariables, "E"), true), std::vector<int32_t>{12});
  // The inline variable takes the write of its initializer; a typed one too.
  const TAbsElement* InlineX = P.Find(slVariables, "X", 2);
  ASSERT_NE(InlineX, nullptr);
  EXPECT_TRUE(InlineX->IsInlineVar());
  EXPECT_EQ(P.RefLines(InlineX, true), std::vector<int32_t>{7});
}

// Also when the type is one of a unit the run lacks: the initializer is
// still a write (a constructor call of a class of that unit, here).
TEST(SectionsScope, TypedInlineInitializerWritesTheVariable) {
  TUnitParse P(Unit("", "procedure Run;\nbegin\n  var X: Integer := 5;\n  if X > 0 then ;\n"
                        "  var\n    Y: IAbsent := TAbsent.Create(1, 'A');\n  if Y <> nil then ;\nend;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  for (const auto& [Name, Line] : {std::pair{"X", 7}, std::pair{"Y", 10}}) {
    const TAbsElement* V = P.Find(slVariables, Name);
    ASSERT_NE(V, nullptr) << Name;
    EXPECT_EQ(P.RefLines(V, true), std::vector<int32_t>{Line}) << Name;
    EXPECT_EQ(P.RefLines(V, false).size(), 2u) << Name;
  }
}

// An anonymous method gives its kind only to the inline variable it
// initializes, whose type may be one of a unit the run lacks: a variable of
// the routine's var section keeps its kind, and the method's own
// declarations and statements leave the initialized variable's type and
// write alone.
TEST(SectionsScope, AnonymousMethodKindReachesOnlyWhatItInitializes) {
  TUnitParse P(Unit("type TItem = class end;",
                    "procedure Run;\n"
                    "var Counter: TAbsentCounter;\n"
                    "begin\n"
                    "  Counter.Value := 0;\n"
                    "  Later(procedure begin Counter.Increment; end);\n"
                    "  var Proc: TAbsentProc := procedure\n"
                    "    var Items: array [1 .. 2] of TItem;\n"
                    "    begin Items[1] := nil; end;\n"
                    "  Later(Proc);\n"
                    "end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  const TAbsTypedElement* Counter = AsTyped(P.Find(slVariables, "Counter"));
  const TAbsTypedElement* Proc = AsTyped(P.Find(slVariables, "Proc"));
  ASSERT_NE(Counter, nullptr);
  ASSERT_NE(Proc, nullptr);
  EXPECT_EQ(Counter->PasTypeKind, ktUnknown);
  EXPECT_EQ(Proc->PasTypeKind, ktProceduralType);
  EXPECT_EQ(Proc->PasType, nullptr);
  // It is written at its declaration, before the method's own statements.
  EXPECT_EQ(P.RefLines(Proc, true), std::vector<int32_t>{10});
}

// A name that is also a directive word is a name where a declaration or an
// operand is due.
TEST(Sections, DirectiveWordsAsNames) {
  TUnitParse P(Unit("type TMode = (Read, Write, Name);\n"
                    "var Run: procedure; Name: string; Index: Integer;\n"
                    "const Def = Read; Platform = 1; Deprecated = Platform;\n"
                    "type TRec = record Run: procedure; Message: Integer; Default: Boolean; end;",
                    ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  const TAbsTypedElement* Name = AsTyped(P.Find(slVariables, "Name"));
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(Name->PasTypeKind, ktUnicodeString);
  EXPECT_NE(P.Find(slVariables, "Index"), nullptr);
  EXPECT_NE(P.Find(slFields, "Message"), nullptr);
  EXPECT_NE(P.Find(slFields, "Default"), nullptr);
  // Read stays the enumeration value: Def names it, and no constant Read is made.
  EXPECT_EQ(P.Count(slConstants, "Read"), 1);
  EXPECT_TRUE(P.Find(slConstants, "Read")->IsEnumerated());
  EXPECT_EQ(P.RefLines(P.Find(slConstants, "Read"), false).size(), 1u);
  const TAbsElement* Deprecated = P.Find(slConstants, "Deprecated");
  ASSERT_NE(Deprecated, nullptr);
  EXPECT_FALSE(Deprecated->HasDirective(drDeprecated));
  EXPECT_FALSE(Deprecated->HasDirective(drPlatform));
}

// Value texts: two values share a text only when they are equal.
TEST(Sections, ConstantValueTextsTellValuesApart) {
  TUnitParse P(Unit("const\n"
                    "  A = 1 + 2; B = 12; C = -1; D = 1; E = 'ab' + 'cd'; F = 'abcd';\n"
                    "  G = [1, 2]; H = [12]; I = A; J = (1 + 2) * 3; K = 1 + 2 * 3;\n"
                    "  L = 1 shl 2; M = 12; N = SizeOf(Integer); O = N; Q = 1 in [1, 2]; T = 1 in [2];\n"
                    "  U = if 1 > 0 then 1 else 2; V = if 1 > 0 then 2 else 1; R = SizeOf(TMissing);\n"
                    "  W = A + 1; X = 4; Y = A * 2 + A; Z = 9; Y2 = (A - 1) * 3 + $3;",
                    ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  auto Key = [&](const char* Name) {
    const TAbsElement* E = P.Find(slConstants, Name);
    return E != nullptr && E->IsConstant() ? static_cast<const TPascalConstant*>(E)->ValueKey.load() : -2;
  };
  EXPECT_NE(Key("A"), Key("B"));
  EXPECT_NE(Key("C"), Key("D"));
  EXPECT_EQ(Key("E"), Key("F"));
  EXPECT_NE(Key("G"), Key("H"));
  EXPECT_EQ(Key("I"), Key("A"));
  EXPECT_NE(Key("J"), Key("K"));
  EXPECT_NE(Key("L"), Key("M"));
  // An intrinsic call has the text of the value the compiler gives it; a
  // value that names more than constants and such calls has no text.
  EXPECT_EQ(Key("N"), Key("X"));
  EXPECT_EQ(Key("O"), Key("X"));
  EXPECT_EQ(Key("R"), -1);
  EXPECT_NE(Key("Q"), Key("T"));
  EXPECT_NE(Key("U"), -2);
  EXPECT_NE(Key("U"), Key("V"));
  EXPECT_EQ(P.G().Values->GetString(Key("E")), "abcd");
  // A name followed by an operator is only the start of the value: an
  // integer computed from numbers and constants has the text of its value.
  EXPECT_NE(Key("W"), Key("A"));
  EXPECT_EQ(Key("W"), Key("X"));
  EXPECT_EQ(Key("Y"), Key("Z"));
  EXPECT_EQ(Key("Y2"), Key("Z"));
  EXPECT_EQ(Key("J"), Key("Z"));
}

// A value that names constants doubles their text at each step of a chain
// (B = A + A; C = B + B): past a length no real constant reaches, it has no
// text, and neither has any value naming it.
TEST(Sections, ConstantTextsDoubledAlongAChainEndWithoutText) {
  std::string Decls = "const\n  A0 = 'x';\n";
  for (int I = 1; I <= 24; ++I)
    Decls += "  A" + std::to_string(I) + " = A" + std::to_string(I - 1) + " + A" + std::to_string(I - 1) + ";\n";
  Decls += "  B = A24 + 'y';\n";
  TUnitParse P(Unit(Decls, ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  auto Key = [&](const std::string& Name) {
    const TAbsElement* E = P.Find(slConstants, Name);
    return E != nullptr && E->IsConstant() ? static_cast<const TPascalConstant*>(E)->ValueKey.load() : -2;
  };
  ASSERT_GE(Key("A10"), 0);
  EXPECT_EQ(P.G().Values->GetString(Key("A10")).size(), 2u * 1024 - 1);  // x+x+...+x
  EXPECT_EQ(Key("A24"), -1);
  EXPECT_EQ(Key("B"), -1);
}

// An intrinsic call in a value has the value the compiler gives it, an
// enumeration's bound its value's name. A call the run cannot compute (of a
// type it lacks, nested deeper than the calls it computes, not closed)
// leaves the value without text.
TEST(Sections, IntrinsicCallsInValuesHaveTheirValues) {
  std::string Deep = "Z = ";
  for (int I = 0; I < 200; ++I) Deep += "Ord(";
  Deep += "1" + std::string(200, ')') + ";";
  TUnitParse P(Unit("type TColor = (cRed, cGreen, cBlue);\n"
                    "const\n"
                    "  A = High(Byte) + 1; B = Ord('A') + Length('abc'); C = High(TColor); D = Low(Int64) div 2;\n"
                    "  E = SizeOf(TMissing) + 1; F = Ord(Ord(2)) * 3; G = High(Nothing);\n  " + Deep,
                    ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  auto Text = [&](const char* Name) -> std::string {
    const TAbsElement* E = P.Find(slConstants, Name);
    const int32_t Key = E != nullptr && E->IsConstant() ? static_cast<const TPascalConstant*>(E)->ValueKey.load() : -1;
    return Key == -1 ? "(none)" : P.G().Values->GetString(Key);
  };
  const std::pair<const char*, const char*> kCases[] = {
      {"A", "256"}, {"B", "68"}, {"C", "cBlue"}, {"D", "-4611686018427387904"},
      {"E", "(none)"}, {"F", "6"}, {"G", "(none)"}, {"Z", "(none)"},
  };
  for (const auto& [Name, Expected] : kCases) EXPECT_EQ(Text(Name), Expected) << Name;
  TUnitParse Open(Unit("const X = High(", ""));
  EXPECT_FALSE(Open.Ok());
}

// A value cast to an integer type has the value the compiler gives it, cut
// to the type's size, and alone the cast type, also where the value has no
// Int64; a prefix operator before it works in the cast type where the
// language keeps that type ("not" on Cardinal, arithmetic on Int64), else
// in Integer (not Byte(1) is -2).
// An Int64 or UInt64 operand makes a computation 64-bit whatever its value
// (an Int64 met by a UInt64 gives an Int64), and so does a Cardinal negated
// or met by a signed cast; a number met by a cast adapts to it.
TEST(Sections, CastsInValuesHaveTheValuesOfTheirTypes) {
  TUnitParse P(Unit("const\n"
                    "  A = Byte(300); B = Word(-1); C = not Cardinal(0); D = -Int64(1); E = SmallInt(Word(40000));\n"
                    "  F = not Byte(1) + 1; G = -Byte(1); H = UInt64(-1); I = not UInt64(0); J = Cardinal(Missing);\n"
                    "  K = 2 * -Int64(3); L = Int64(5) - Int64(1); M = +Int64(7); N = Int64(1) shl 40;\n"
                    "  O = UInt64(1) shl 17; P = 1 + 2 * UInt64(3); Q = -Cardinal(1); R = Cardinal(1) + Integer(-1);\n"
                    "  S = Cardinal(1) + Word(2); T = Cardinal(1) + 1; U = Byte(1) + ShortInt(-2); V = 4294967296 div 65536;\n"
                    "  W = UInt64($FFFFFFFF) shl 32; X = Int64(1) + UInt64(2);",
                    ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  struct TCase {
    const char* Name;
    const char* Text;
    uint8_t Kind;
  };
  const TCase kCases[] = {
      {"A", "44", ktUInt8},          {"B", "65535", ktUInt16},  {"C", "4294967295", ktUInt32},
      {"D", "-1", ktInt64},          {"E", "-25536", ktInt16},  {"F", "-1", ktInt8},
      {"G", "-1", ktInt8},           {"H", "(none)", ktUInt64}, {"I", "(none)", ktUInt64},
      {"J", "(none)", ktUInt32},     {"K", "-6", ktInt64},      {"L", "4", ktInt64},
      {"M", "7", ktInt64},           {"N", "1099511627776", ktInt64}, {"O", "131072", ktUInt64},
      {"P", "7", ktUInt64},          {"Q", "-1", ktInt64},      {"R", "0", ktInt64},
      {"S", "3", ktInt8},            {"T", "2", ktInt8},        {"U", "-1", ktInt8},
      {"V", "65536", ktInt64},       {"W", "4294967295shl32", ktUInt64}, {"X", "3", ktInt64},
  };
  for (const TCase& Case : kCases) {
    const TAbsElement* E = P.Find(slConstants, Case.Name);
    ASSERT_TRUE(E != nullptr && E->IsConstant()) << Case.Name;
    const int32_t Key = static_cast<const TPascalConstant*>(E)->ValueKey.load();
    EXPECT_EQ(Key == -1 ? "(none)" : P.G().Values->GetString(Key), Case.Text) << Case.Name;
    EXPECT_EQ(int{AsTyped(E)->PasTypeKind}, int{Case.Kind}) << Case.Name;
  }
}

// A Cardinal stays a Cardinal through the constants that name it and the
// numbers it meets, where the value stays past Integer (a mask of bit 31
// or'ed with flags); "not" works in its operand's width, at least
// Integer's; shl and shr in that of their left operand, bits reaching the
// sign bit making it negative; a 16-digit hexadecimal pattern is an Int64.
TEST(Sections, IntegerKindsLastThroughConstantChains) {
  TUnitParse P(Unit("const\n"
                    "  A = $80000000; B = A or $1; C = B; D = $80000000 + 1; E = High(Cardinal); F = E - 1;\n"
                    "  G = $40000000 or A; H = A and $FF; I = $FFFFFFFF + 1; J = A or Integer(1); K = A - 1;\n"
                    "  L = $0080; M = not L; N = not $80; O = not Cardinal($80); P = not Int64(1); Q = not A;\n"
                    "  R = not $FFFFFFFF; S = not Word(1); T = not (MaxInt + 1); U = not UInt64(1);\n"
                    "  V = 1 shl 31; W = Cardinal(1) shl 31; X = $FFFF shl 16; Y = -1 shr 28; Z = 1 shl 32;\n"
                    "  AA = Int64(1) shl 63; AB = UInt64(1) shl 63; AC = A shr 31; AD = A shl 1; AE = 1 shl -1;\n"
                    "  AF = $FFFFFFFFFFFFFFFF; AG = $8000000000000000; AH = $7FFFFFFFFFFFFFFF; AI = AF + 1;",
                    ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  struct TCase {
    const char* Name;
    const char* Text;
    uint8_t Kind;
  };
  const TCase kCases[] = {
      {"A", "$80000000", ktUInt32},  {"B", "2147483649", ktUInt32}, {"C", "2147483649", ktUInt32},
      {"D", "2147483649", ktUInt32}, {"E", "4294967295", ktUInt32}, {"F", "4294967294", ktUInt32},
      {"G", "3221225472", ktUInt32}, {"H", "0", ktInt8},            {"I", "4294967296", ktInt64},
      {"J", "2147483649", ktInt64},  {"K", "2147483647", ktInt32},  {"L", "$0080", ktUInt8},
      {"M", "-129", ktInt16},        {"N", "-129", ktInt16},        {"O", "4294967167", ktUInt32},
      {"P", "-2", ktInt64},          {"Q", "2147483647", ktInt32},  {"R", "0", ktInt8},
      {"S", "-2", ktInt8},           {"T", "-2147483649", ktInt64}, {"U", "(none)", ktUInt64},
      {"V", "-2147483648", ktInt32}, {"W", "2147483648", ktUInt32}, {"X", "-65536", ktInt32},
      {"Y", "15", ktInt8},           {"Z", "1shl32", ktInt8},       {"AA", "-9223372036854775808", ktInt64},
      {"AB", "1shl63", ktUInt64},    {"AC", "1", ktInt8},           {"AD", "0", ktInt8},
      {"AE", "1shl-1", ktInt8},      {"AF", "$FFFFFFFFFFFFFFFF", ktInt64},
      {"AG", "$8000000000000000", ktInt64}, {"AH", "$7FFFFFFFFFFFFFFF", ktInt64}, {"AI", "0", ktInt64},
  };
  for (const TCase& Case : kCases) {
    const TAbsElement* E = P.Find(slConstants, Case.Name);
    ASSERT_TRUE(E != nullptr && E->IsConstant()) << Case.Name;
    const int32_t Key = static_cast<const TPascalConstant*>(E)->ValueKey.load();
    EXPECT_EQ(Key == -1 ? "(none)" : P.G().Values->GetString(Key), Case.Text) << Case.Name;
    EXPECT_EQ(int{AsTyped(E)->PasTypeKind}, int{Case.Kind}) << Case.Name;
  }
}

// String literals of declarations and resource strings go to their lists
// of the run's structure record; a GUID in a type section also to the GUID
// list.
TEST(Sections, LiteralsOfDeclarationsAreListed) {
  TUnitParse P(Unit("type IFoo = interface ['{00000000-0000-0000-C000-000000000046}'] end;\n"
                    "const S = 'hello'; C = 'x'; G = '{00000000-0000-0000-C000-000000000046}';\n"
                    "resourcestring R = 'text';",
                    ""));
  ASSERT_TRUE(P.Ok()) << P.Error;
  const TCodeStructures& Rec = *P.G().CodeStructures;
  auto Texts = [](const IStringLocArray& L) {
    std::vector<std::string> T;
    for (const TStringLoc& E : L->Strings()) T.push_back(E.Text);
    return T;
  };
  const std::string Guid = "{00000000-0000-0000-C000-000000000046}";
  EXPECT_EQ(Texts(Rec.DeclStringLiterals), (std::vector<std::string>{Guid, "hello", Guid}));
  EXPECT_EQ(Texts(Rec.ResourceStrings), std::vector<std::string>{"text"});
  ASSERT_EQ(P.G().Collected.GuidObjects.size(), 1u);
  EXPECT_EQ(P.G().Collected.GuidObjects[0].Guid.D4[0], 0xC0);
  EXPECT_EQ(P.G().Modules->LineNumberOfLoc(P.G().Collected.GuidObjects[0].Location), 3);
}

// `inherited` passes the routine's parameters on, also where no ";"
// follows it.
TEST(RoutineBodies, InheritedWithoutSemicolonKeepsTheParameters) {
  TUnitParse P(Unit("type TBase = class procedure Run(A: Integer); virtual; end;\n"
                    "TChild = class(TBase) procedure Run(A: Integer); override; end;",
                    "procedure TBase.Run(A: Integer); begin end;\n"
                    "procedure TChild.Run(A: Integer); begin inherited end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  const TAbsSubprog* Run = AsSubprog(P.Find(slMethodProcedures, "Run", 2));
  ASSERT_TRUE(Run != nullptr && Run->ParamCount() == 1);
  EXPECT_TRUE(Run->GetParam(0)->HasFlag(efMustKeep));
  EXPECT_FALSE(AsSubprog(P.Find(slMethodProcedures, "Run", 1))->GetParam(0)->HasFlag(efMustKeep));
}

// An anonymous method's Result and parameters are its own: writing them
// inside its body writes nothing of the enclosing routine.
TEST(RoutineBodies, AnonymousMethodsKeepTheirOwnResultAndParameters) {
  TUnitParse P(Unit("type TIntFunc = reference to function(S: string): Integer;\n"
                    "function F(S: string): Integer;",
                    "function F(S: string): Integer;\n"
                    "var G: TIntFunc;\n"
                    "begin\n"
                    "  G := function(S: string): Integer begin S := ''; Result := 1; end;\n"  // line 9
                    "  Result := G(S);\n"                                                     // line 10
                    "end;"));
  ASSERT_TRUE(P.Ok()) << P.Error;
  const TPascalFunction* F = AsFunction(P.Find(slFunctions, "F"));
  ASSERT_TRUE(F != nullptr && F->ParamCount() == 1);
  EXPECT_EQ(P.RefLines(F->ResultVar.get(), true), std::vector<int32_t>{10});
  EXPECT_TRUE(P.RefLines(F->GetParam(0), true).empty());
  EXPECT_EQ(P.RefLines(F->GetParam(0), false), std::vector<int32_t>{10});
}

}  // namespace
}  // namespace kiv
