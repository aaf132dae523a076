// Name resolution, reference registration and overloaded calls end to end:
// units written by the test into a folder of their own are parsed as a run
// at target 119, and the references of their elements are inspected.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TextRoutines.h"
#include "flow/CodeStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "analysis/ProjectParse.h"
#include "source/SourceModules.h"

namespace {

namespace fs = std::filesystem;
using namespace kiv;

// A project of Pascal units in a temporary folder, together with the run that parsed it. A test
// first writes the units that Main uses, then calls Parse, then reads elements and references
// through the accessors. Elements are handed out as raw pointers reached through FRun, so use them
// only while this object lives and before a second Parse on it.
class TUnitRun {
 public:
  // The process id keeps test processes running at the same time apart, and the serial keeps apart
  // objects of one process, which can be alive together: the test of words as names holds two at
  // once. The serial is raised before use, so the first folder of a process ends in _1. Removing
  // the folder first clears what an earlier process with the same id may have left.
  TUnitRun() {
    static int Serial = 0;
    FDir = fs::temp_directory_path() / ("kiv_symbols_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  // Members are destroyed after this body runs, so the folder is gone while FRun still exists.
  // Nothing that FRun does on destruction can count on the source files.
  ~TUnitRun() { fs::remove_all(FDir); }

  // Writes the text under the given name, replacing a file that is already there. It has to come
  // before Parse for the units Main uses, as nothing is parsed again afterwards.
  void Write(const std::string& Name, const std::string& Text) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text is on disk before the parser opens it. Binary mode keeps the line ends exactly as the
    // test spelled them.
    std::ofstream(FDir / Name, std::ios::binary) << Text;
  }
  // Parses the unit Main (with the units it uses from the folder); the
  // first error message, empty when every module parsed.
  std::string Parse(const std::string& Text) {
    Write("Main.pas", Text);
    TProjectParseOptions Options;
    // The test's folder is given as the search directory, so a name in a uses clause leads to the
    // unit written there. Tests of unknown types rely on the reverse as well: they use a unit
    // called Missing and do not write it.
    Options.SearchDirs = {FDir.string()};
    // A new run replaces the one before it, so nothing carries over between two calls of Parse.
    // Element pointers taken from the earlier run must not be used after this line.
    FRun = std::make_unique<TProjectParse>(Options);
    const TProjectParseResult Result = FRun->Parse((FDir / "Main.pas").string());
    // The modules are walked in the order of the result and the first one that failed decides the
    // message. A fault in a used unit therefore fails the test too, because the tests compare the
    // returned text with an empty string.
    for (const TParsedModule& M : Result.Modules)
      if (!M.Ok) return M.Error;
    return "";
  }

  // This and the two accessors below dereference FRun, which stays null until Parse has been
  // called. Main also dereferences the run's main module, and Structures the CodeStructures of the
  // globals, so call them after a Parse that returned an empty message.
  TAnalysisGlobals& Globals() const { return FRun->Globals(); }
  TSourceModule& Main() const { return *FRun->MainModule(); }
  TCodeStructures& Structures() const { return *Globals().CodeStructures; }
  // The elements of a list with the name, in list order.
  std::vector<TAbsBaseElement*> All(TSymbolList List, std::string_view Name) const {
    // The order of the list is kept, and the tests build on it: they take index 0 for the routine
    // declared first in the source, index 1 for the next and so on. Sorting or deduplicating here
    // would break those expectations.
    std::vector<TAbsBaseElement*> Out;
    const TIdList& L = Globals().SymbolLists[List];
    // Entries for which AsBase gives null are passed over, so the result holds no null pointers.
    // Names are compared with SameText, and a generic method is found under its name with the
    // number of type parameters, as in Take<1>.
    for (int32_t I = 0; I < L.Count(); ++I)
      if (TAbsBaseElement* E = AsBase(L[I]); E != nullptr && SameText(E->GetName(), Name)) Out.push_back(E);
    return Out;
  }
  // The first match in list order, or null when there is none. Where a name is declared more than
  // once, later declarations go unnoticed here, so tests of overloads or of equally named
  // parameters go through All instead.
  TAbsBaseElement* One(TSymbolList List, std::string_view Name) const {
    const auto Found = All(List, Name);
    return Found.empty() ? nullptr : Found.front();
  }
  // 1-based lines of the element's references.
  static std::vector<int32_t> Lines(const TAbsBaseElement* E) {
    std::vector<int32_t> Out;
    // A null element and an element without a reference list both give an empty result, the same
    // as an element with no references. A test that has to tell these apart asserts the pointer or
    // the number of elements found before it compares lines.
    if (E == nullptr || !E->Refs) return Out;
    for (int32_t I = 0; I < E->Refs->Count(); ++I) Out.push_back((*E->Refs)[I].Loc.Position + 1);
    return Out;
  }

 private:
  fs::path FDir;
  // Null until the first Parse. It owns the run through which the accessors reach the globals, the
  // main module and the code structures.
  std::unique_ptr<TProjectParse> FRun;
};

using TLines = std::vector<int32_t>;

// Foo(-1) lies in ShortInt's range of -128 to 127 but not in Byte's 0 to 255, and Foo(200) the
// other way round, so the value of the constant alone decides both calls. Bar repeats the question
// for open arrays, where the element type decides. The numbers beside the Pascal lines are those
// the expectations use, so a line inserted into the source shifts the expected values after it.
TEST(SymbolsEndToEnd, OverloadedCallsBindByArguments) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                            // 1
                      "interface\n"                                             // 2
                      "type TStrings = array of string;\n"                      // 3
                      "procedure Foo(I: ShortInt); overload;\n"                 // 4
                      "procedure Foo(B: Byte); overload;\n"                     // 5
                      "procedure Bar(const A: array of Integer); overload;\n"   // 6
                      "procedure Bar(const A: array of string); overload;\n"    // 7
                      "implementation\n"                                        // 8
                      "procedure Foo(I: ShortInt); begin end;\n"                // 9
                      "procedure Foo(B: Byte); begin end;\n"                    // 10
                      "procedure Bar(const A: array of Integer); begin end;\n"  // 11
                      "procedure Bar(const A: array of string); begin end;\n"   // 12
                      "procedure Run;\n"                                        // 13
                      "var S: TStrings;\n"                                      // 14
                      "begin\n"                                                 // 15
                      "  Foo(-1);\n"                                            // 16
                      "  Foo(200);\n"                                           // 17
                      "  Bar(S);\n"                                             // 18
                      "end;\n"                                                  // 19
                      "end.\n"),
            "");
  const auto Foos = Run.All(slProcedures, "Foo");
  const auto Bars = Run.All(slProcedures, "Bar");
  // The sizes are asserted before the vectors are indexed: a failed ASSERT leaves the test, while
  // an index past the end would be undefined behaviour.
  ASSERT_GE(Foos.size(), 2u);
  ASSERT_GE(Bars.size(), 2u);
  // The Byte overload is the first candidate: only the sign keeps -1 from it.
  EXPECT_EQ(TUnitRun::Lines(Foos[0]), TLines{16}) << "-1 goes to the ShortInt";
  EXPECT_EQ(TUnitRun::Lines(Foos[1]), TLines{17}) << "a ShortInt never takes 200";
  EXPECT_EQ(TUnitRun::Lines(Bars[0]), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Bars[1]), TLines{18}) << "an array of string is no array of Integer";
}

// The built-in Copy takes a string or a dynamic array with an index and a
// count, an index only, or neither: every form binds its argument to a
// parameter of Copy, and its result, of the argument's type, chooses the
// overload of the call around it.
TEST(SymbolsEndToEnd, CopyOfEveryArityBindsAndTypesItsResult) {
  // The overloads of Put serve as a probe for the type that Copy returns: a string result has to
  // reach the second and a TInts result the third. Put(D: Double) is declared first and fits none
  // of the six calls, so a reference on it means that the result type was lost.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                             // 1
                      "interface\n"                                              // 2
                      "type\n"                                                   // 3
                      "  TInts = array of Integer;\n"                            // 4
                      "  TCheck = class\n"                                       // 5
                      "    class procedure Put(D: Double); overload;\n"          // 6
                      "    class procedure Put(const S: string); overload;\n"    // 7
                      "    class procedure Put(const A: TInts); overload;\n"     // 8
                      "  end;\n"                                                 // 9
                      "implementation\n"                                         // 10
                      "class procedure TCheck.Put(D: Double); begin end;\n"      // 11
                      "class procedure TCheck.Put(const S: string); begin end;\n"  // 12
                      "class procedure TCheck.Put(const A: TInts); begin end;\n"   // 13
                      "procedure Run(const S: string; const A: TInts);\n"        // 14
                      "begin\n"                                                  // 15
                      "  TCheck.Put(Copy(S, 2, 1));\n"                           // 16
                      "  TCheck.Put(Copy(S, 2));\n"                              // 17
                      "  TCheck.Put(Copy(S));\n"                                 // 18
                      "  TCheck.Put(Copy(A, 0, 1));\n"                           // 19
                      "  TCheck.Put(Copy(A, 1));\n"                              // 20
                      "  TCheck.Put(Copy(A));\n"                                 // 21
                      "end;\n"                                                   // 22
                      "end.\n"),
            "");
  const auto Puts = Run.All(slMethodProcedures, "Put");
  ASSERT_EQ(Puts.size(), 3u);
  EXPECT_EQ(TUnitRun::Lines(Puts[0]), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Puts[1]), (TLines{16, 17, 18}));
  EXPECT_EQ(TUnitRun::Lines(Puts[2]), (TLines{19, 20, 21}));
  for (const char* Name : {"S", "A"}) {
    const TAbsBaseElement* Arg = nullptr;
    // Put has parameters named S and A too, so the name alone could pick the wrong element. The
    // owner's name narrows the matches to the parameters of Run, which are the ones passed to
    // Copy.
    for (TAbsBaseElement* P : Run.All(slParameters, Name))
      if (P->SubprogOwner != nullptr && SameText(P->SubprogOwner->GetName(), "Run")) Arg = P;
    ASSERT_NE(Arg, nullptr) << Name;
    // S and A are each handed to Copy three times and used nowhere else, so three references are
    // expected. A form of the call that dropped or doubled its argument would change the count.
    ASSERT_EQ(Arg->RefCount(), 3) << Name;
    for (int32_t I = 0; I < Arg->RefCount(); ++I) {
      const TRef& R = (*Arg->Refs)[I];
      EXPECT_FALSE(R.Has(TRefFlag::UnkP)) << Name << " at " << R.Loc.Position + 1;
      // Tag3 of an argument's reference is the parameter that receives it, and that parameter's
      // SubprogOwner is the routine called. The null check covers an argument that was bound to no
      // parameter, which then fails the expectation below rather than crashing.
      const TAbsSubprog* Callee = R.Tag3() != nullptr ? R.Tag3()->SubprogOwner : nullptr;
      EXPECT_TRUE(Callee != nullptr && SameText(Callee->GetName(), "Copy")) << Name << " at " << R.Loc.Position + 1;
    }
  }
}

// A method redeclared with the same parameters in a descendant hides the
// ancestor's: the descendant's takes the call; the ancestor's other
// overloads stay candidates.
TEST(SymbolsEndToEnd, RedeclaredOverloadHidesTheAncestors) {
  // Three routines are candidates for a call through TDerived: its own string version and the two
  // of TBase. The string version of TBase has the same parameter types as the one in TDerived, so
  // it must drop out, or the calls with strings would have two equal matches.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                                          // 1
                      "interface\n"                                                           // 2
                      "type\n"                                                                // 3
                      "  TBase = class\n"                                                     // 4
                      "    class procedure Equal(const A, B: string); overload;\n"            // 5
                      "    class procedure Equal(const A, B: Int64); overload;\n"             // 6
                      "  end;\n"                                                              // 7
                      "  TDerived = class(TBase)\n"                                           // 8
                      "    class procedure Equal(const A, B: string); reintroduce; overload;\n"  // 9
                      "  end;\n"                                                              // 10
                      "implementation\n"                                                      // 11
                      "class procedure TBase.Equal(const A, B: string); begin end;\n"         // 12
                      "class procedure TBase.Equal(const A, B: Int64); begin end;\n"          // 13
                      "class procedure TDerived.Equal(const A, B: string); begin end;\n"      // 14
                      "procedure Run;\n"                                                      // 15
                      "var S: string; I: Int64;\n"                                            // 16
                      "begin\n"                                                               // 17
                      "  TDerived.Equal('a', 'b');\n"                                         // 18
                      "  TDerived.Equal(S, S);\n"                                             // 19
                      "  TDerived.Equal(I, I);\n"                                             // 20
                      "end;\n"                                                                // 21
                      "end.\n"),
            "");
  const auto Equals = Run.All(slMethodProcedures, "Equal");
  ASSERT_EQ(Equals.size(), 3u);
  EXPECT_EQ(TUnitRun::Lines(Equals[0]), TLines{}) << "the ancestor's string overload is hidden";
  EXPECT_EQ(TUnitRun::Lines(Equals[1]), TLines{20});
  EXPECT_EQ(TUnitRun::Lines(Equals[2]), (TLines{18, 19}));
}

// Overrides of one name in a class override the ancestor's overloads, also
// where the ancestor is not known and they lack the overload directive: each
// implementation is its own declaration's and the arguments choose the call.
TEST(SymbolsEndToEnd, OverridesOfOneNameAreOverloads) {
  // TUnknown is declared nowhere in the source, so no ancestor can be asked whether Seek is an
  // overload there. What is left to go by is that the class declares the name twice, both times
  // with override.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                                          // 1
                      "interface\n"                                                           // 2
                      "type\n"                                                                // 3
                      "  TSeeker = class(TUnknown)\n"                                         // 4
                      "    function Seek(const Offset: Int64; Origin: Byte): Int64; override;\n"  // 5
                      "    function Seek(Offset: Longint; Origin: Word): Longint; override;\n"    // 6
                      "  end;\n"                                                              // 7
                      "implementation\n"                                                      // 8
                      "function TSeeker.Seek(const Offset: Int64; Origin: Byte): Int64;\n"    // 9
                      "begin Result := Offset; end;\n"                                        // 10
                      "function TSeeker.Seek(Offset: Longint; Origin: Word): Longint;\n"      // 11
                      "begin Result := Seek(Int64(Offset), Byte(Origin)); end;\n"             // 12
                      "procedure Run(S: TSeeker; L: Longint; W: Word);\n"                     // 13
                      "begin\n"                                                               // 14
                      "  S.Seek(L, W);\n"                                                     // 15
                      "end;\n"                                                                // 16
                      "end.\n"),
            "");
  const auto Seeks = Run.All(slMethodFunctions, "Seek");
  ASSERT_EQ(Seeks.size(), 2u);
  // Neither declaration carries the overload directive, yet both have to count as overloads.
  // Otherwise the arguments could not choose between them.
  EXPECT_TRUE(Seeks[0]->IsOverload() && Seeks[1]->IsOverload());
  EXPECT_EQ(TUnitRun::Lines(Seeks[0]), TLines{12});
  EXPECT_EQ(TUnitRun::Lines(Seeks[1]), TLines{15});
}

// An override is an overload when a strict ancestor, however far up (past
// a short walk too), declares the name as an overload of the same kind of
// method; a class outside the hierarchy does not count.
TEST(SymbolsEndToEnd, OverrideTakesOverloadFromAnAncestorOfItsKind) {
  // Depth is the number of steps from TLeaf up to TC0. With 1 the leaf descends from TC0 directly,
  // with 3 it goes through TC2 and TC1, and with 80 the chain starts at TC79, which also catches a
  // search that stops after a fixed small number of levels.
  for (const int Depth : {1, 3, 80}) {
    std::string Text =
        "unit Main;\ninterface\ntype\n"
        "  TC0 = class\n"
        "    procedure Put(X: Integer); overload; virtual;\n"
        "    function Get(X: Integer): Integer; overload; virtual;\n"
        "    constructor Make(X: Integer); overload; virtual;\n"
        "    procedure Plain; virtual;\n"
        "    procedure Kind(X: Integer); overload; virtual;\n"
        "    procedure Again; virtual;\n"
        "  end;\n"
        "  TOther = class\n    procedure Plain; overload; virtual;\n  end;\n";
    // The classes in between are empty, so the directives can only be found by walking through
    // them to TC0. For a depth of 1 the loop adds nothing.
    for (int I = 1; I < Depth; ++I)
      Text += "  TC" + std::to_string(I) + " = class(TC" + std::to_string(I - 1) + ")\n  end;\n";
    Text += "  TLeaf = class(TC" + std::to_string(Depth - 1) + ")\n"
            "    procedure Put(X: Integer); override;\n"
            "    function Get(X: Integer): Integer; override;\n"
            "    constructor Make(X: Integer); override;\n"
            "    procedure Plain; override;\n"
            "    function Kind: Integer; override;\n"
            "    procedure Again; override;\n"
            "    procedure Again(X: Integer); overload; virtual;\n"
            "  end;\n"
            // The leaf's own overload counts for its descendant, though
            // the leaf's ancestors were asked about the name before.
            "  TNext = class(TLeaf)\n"
            "    procedure Again(X: Integer); override;\n"
            "  end;\nimplementation\nend.\n";
    // The run is made anew for each depth, so nothing remembered about one class chain can answer
    // for the next.
    TUnitRun Run;
    ASSERT_EQ(Run.Parse(Text), "") << Depth;
    // Takes the last element of the name. The classes are written from the root down, so the last
    // entry is the declaration of the lowest class that has the method: TLeaf's for most of the
    // names below and TNext's for Again.
    const auto Leaf = [&](TSymbolList L, const char* Name) {
      const auto All = Run.All(L, Name);
      return All.empty() ? nullptr : All.back();
    };
    // Plain is the counterexample: TC0 declares it without overload, and the only overloaded Plain
    // belongs to TOther, from which TLeaf does not descend. Kind is a procedure in TC0 and a
    // function in TLeaf and still takes the directive over. For Again the overload first appears
    // in TLeaf, one step above TNext.
    const struct {
      TSymbolList List;
      const char* Name;
      bool Overload;
    } Cases[] = {
        {slMethodProcedures, "Put", true},   {slMethodFunctions, "Get", true}, {slConstructors, "Make", true},
        {slMethodProcedures, "Plain", false},  // TOther is no ancestor
        {slMethodFunctions, "Kind", true},     // procedures and functions are one kind
        {slMethodProcedures, "Again", true},   // TNext's
    };
    for (const auto& C : Cases) {
      const TAbsElement* E = Leaf(C.List, C.Name);
      ASSERT_NE(E, nullptr) << C.Name;
      // None of the declarations looked up here spells out overload in the source, so a true
      // answer means that the parser took the directive from an ancestor. The depth in the message
      // tells which chain failed.
      EXPECT_EQ(E->HasDirective(drOverload), C.Overload) << C.Name << " at depth " << Depth;
    }
  }
}

// A function called in an argument passes its result: the overload takes
// it by the result's type.
TEST(SymbolsEndToEnd, FunctionResultArgumentBindsByResultType) {
  // Name takes an Integer and returns a string, and the two overloads of Put separate these types.
  // If the constant 1 inside the inner call typed the argument, Put(D: Double), which accepts an
  // Integer, would get the reference.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                                // 1
                      "interface\n"                                                 // 2
                      "type\n"                                                      // 3
                      "  TCheck = class\n"                                          // 4
                      "    class procedure Put(D: Double); overload;\n"             // 5
                      "    class procedure Put(const S: string); overload;\n"       // 6
                      "  end;\n"                                                    // 7
                      "implementation\n"                                            // 8
                      "function Name(I: Integer): string; begin end;\n"             // 9
                      "class procedure TCheck.Put(D: Double); begin end;\n"         // 10
                      "class procedure TCheck.Put(const S: string); begin end;\n"   // 11
                      "procedure Run;\n"                                            // 12
                      "begin\n"                                                     // 13
                      "  TCheck.Put(Name(1));\n"                                    // 14
                      "end;\n"                                                      // 15
                      "end.\n"),
            "");
  const auto Puts = Run.All(slMethodProcedures, "Put");
  ASSERT_EQ(Puts.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Puts[0]), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Puts[1]), TLines{14});
}

// A designator argument has the type of its last part: the member, or the
// result of the function it ends in, not the qualifier's.
TEST(SymbolsEndToEnd, QualifiedArgumentBindsByItsLastPart) {
  // The argument chains end in a method, in a property and in either of them after another method.
  // The three overloads of Put take an object, a class reference and an Integer, so the overload
  // that was bound shows which part of the chain gave the type.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                                // 1
                      "interface\n"                                                 // 2
                      "type\n"                                                      // 3
                      "  TItem = class\n"                                           // 4
                      "    function Next: TItem;\n"                                 // 5
                      "    function Kind: TClass;\n"                                // 6
                      "    function GetCount: Integer;\n"                           // 7
                      "    property Count: Integer read GetCount;\n"                // 8
                      "  end;\n"                                                    // 9
                      "  TUse = class\n"                                            // 10
                      "    class procedure Put(const O: TItem); overload;\n"        // 11
                      "    class procedure Put(const C: TClass); overload;\n"       // 12
                      "    class procedure Put(const I: Integer); overload;\n"      // 13
                      "  end;\n"                                                    // 14
                      "implementation\n"                                            // 15
                      "function TItem.Next: TItem; begin Result := Self; end;\n"    // 16
                      "function TItem.Kind: TClass; begin Result := nil; end;\n"    // 17
                      "function TItem.GetCount: Integer; begin Result := 0; end;\n" // 18
                      "class procedure TUse.Put(const O: TItem); begin end;\n"      // 19
                      "class procedure TUse.Put(const C: TClass); begin end;\n"     // 20
                      "class procedure TUse.Put(const I: Integer); begin end;\n"    // 21
                      "procedure Run(B: TItem);\n"                                  // 22
                      "begin\n"                                                     // 23
                      "  TUse.Put(B.Next);\n"                                       // 24
                      "  TUse.Put(B.Kind);\n"                                       // 25
                      "  TUse.Put(B.Next.Kind);\n"                                  // 26
                      "  TUse.Put(B.Count);\n"                                      // 27
                      "  TUse.Put(B.Next.Count);\n"                                 // 28
                      "end;\n"                                                      // 29
                      "end.\n"),
            "");
  const auto Puts = Run.All(slMethodProcedures, "Put");
  ASSERT_EQ(Puts.size(), 3u);
  EXPECT_EQ(TUnitRun::Lines(Puts[0]), TLines{24});
  EXPECT_EQ(TUnitRun::Lines(Puts[1]), (TLines{25, 26})) << "a function's class reference, not its qualifier";
  EXPECT_EQ(TUnitRun::Lines(Puts[2]), (TLines{27, 28})) << "a property read through its getter";
}

// An argument that is an expression takes its type from its first operand:
// the operands after it (a constant subtracted inside a cast) do not retype
// it, nor do the names of an index, after which the designator goes on.
TEST(SymbolsEndToEnd, ExpressionArgumentIsTypedByItsFirstOperand) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  PLen = ^Integer;\n"
                      "  TRec = record Name: string; end;\n"
                      "const\n"
                      "  LenSize = SizeOf(Integer);\n"
                      "procedure Append(var Text: string; const A, B: string); overload;\n"
                      "procedure Append(var Text: string; P: Pointer; Len: NativeInt); overload;\n"
                      "procedure Show(N: Integer); overload;\n"
                      "procedure Show(const S: string); overload;\n"
                      "implementation\n"
                      "procedure Append(var Text: string; const A, B: string); begin end;\n"
                      "procedure Append(var Text: string; P: Pointer; Len: NativeInt); begin end;\n"
                      "procedure Show(N: Integer); begin end;\n"
                      "procedure Show(const S: string); begin end;\n"
                      "procedure Run(var Text: string; const Added: string; const Recs: array of TRec; I: Integer);\n"
                      "begin\n"
                      "  Append(Text, Pointer(Added), PLen(NativeUInt(Added) - LenSize)^);\n"  // 19
                      "  Show(Recs[I].Name);\n"                                              // 20
                      "end;\n"
                      "end.\n"),
            "");
  const TAbsBaseElement* Added = Run.One(slParameters, "Added");
  ASSERT_EQ(TUnitRun::Lines(Added), (TLines{19, 19}));
  // Gives the name of the parameter that received the given reference of Added. The references are
  // in source order, so 0 is the one in Pointer(Added) and 1 the one in the length expression. P
  // and Len occur only in the second Append, so the two names also identify the overload.
  const auto NameOf = [&](int32_t I) { return AsBase((*Added->Refs)[I].Tag3())->GetName(); };
  EXPECT_EQ(NameOf(0), "P") << "the overload of a pointer and a length";
  EXPECT_EQ(NameOf(1), "Len");
  const auto Shows = Run.All(slProcedures, "Show");
  ASSERT_GE(Shows.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Shows[0]), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Shows[1]), TLines{20}) << "the field of the indexed record";
}

// The statements of an anonymous method handed to an overloaded routine are
// no arguments of that call: a call of a procedural value in them leaves the
// call one argument, the method, and its overload is chosen by it.
TEST(SymbolsEndToEnd, AnonymousMethodBodyAddsNoArguments) {
  // The first overload of Exec takes a method of three parameters, the second one of two. The call
  // stands in the second and hands over an anonymous method of three, whose body calls Body(V, R).
  // If V and R were counted as arguments of Exec as well, neither overload with its single
  // parameter would fit.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  TBody = reference to procedure(const V: Integer; var R: Integer);\n"
                      "  TTask = reference to procedure(const T: TObject; const V: Integer; var R: Integer);\n"
                      "  TLoop = class\n"
                      "    procedure Exec(Body: TTask); overload;\n"
                      "    procedure Exec(Body: TBody); overload;\n"
                      "  end;\n"
                      "implementation\n"
                      "procedure TLoop.Exec(Body: TTask); begin end;\n"
                      "procedure TLoop.Exec(Body: TBody);\n"
                      "begin\n"
                      "  Exec(\n"
                      "    procedure (const T: TObject; const V: Integer; var R: Integer)\n"
                      "    begin\n"
                      "      Body(V, R);\n"
                      "    end);\n"
                      "end;\n"
                      "end.\n"),
            "");
  const auto Execs = Run.All(slMethodProcedures, "Exec");
  ASSERT_EQ(Execs.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Execs[0]).size(), 1u) << "the method of three parameters is a TTask";
  EXPECT_EQ(TUnitRun::Lines(Execs[1]), TLines{});
}

// A routine named before a dot is called without arguments: an overloaded
// one's overload without parameters is chosen there, and the arguments after
// the member are the member's; where the member is not known (a result of a
// type not known), they are arguments of an unknown call, and the function
// is no call whose result is dropped.
TEST(SymbolsEndToEnd, NameBeforeADotIsCalledWithoutArguments) {
  // Log exists as a procedure with two parameters and as a function without any, and the call
  // after the dot also has two arguments. Reading these as Log's would make the procedure look
  // like the right number of parameters. Other returns a type declared nowhere, so its member
  // Debug cannot be resolved.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                              // 1
                      "interface\n"                                               // 2
                      "type\n"                                                    // 3
                      "  ILog = interface\n"                                      // 4
                      "    procedure Info(const S: string; const Tag: string);\n"  // 5
                      "  end;\n"                                                  // 6
                      "procedure Log(N: Integer; const S: string); overload;\n"   // 7
                      "function Log: ILog; overload;\n"                           // 8
                      "function Other: TMissing;\n"                               // 9
                      "implementation\n"                                          // 10
                      "procedure Log(N: Integer; const S: string); begin end;\n"  // 11
                      "function Log: ILog; begin Result := nil; end;\n"           // 12
                      "function Other: TMissing; begin end;\n"                    // 13
                      "procedure Run(const T: string; U: Integer);\n"             // 14
                      "begin\n"                                                   // 15
                      "  Log.Info(T, 'x');\n"                                     // 16
                      "  Other.Debug(U);\n"                                       // 17
                      "end;\n"                                                    // 18
                      "end.\n"),
            "");
  // Procedures and functions are kept in separate lists, so the two overloads of Log can be
  // fetched by name without relying on an order.
  const TAbsBaseElement* Procedure = Run.One(slProcedures, "Log");
  const TAbsBaseElement* Function = Run.One(slFunctions, "Log");
  ASSERT_TRUE(Procedure != nullptr && Function != nullptr);
  EXPECT_EQ(TUnitRun::Lines(Procedure), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Function), TLines{16});
  const TAbsBaseElement* T = Run.One(slParameters, "T");
  ASSERT_EQ(TUnitRun::Lines(T), TLines{16});
  // T is used once, as the first argument of Info. The flag tells how it is passed and Tag3 which
  // parameter takes it, so the two expectations together show that the argument went to Info and
  // not to Log.
  const TRef Arg = T->GetLastRef();
  EXPECT_TRUE(Arg.Has(TRefFlag::ConstP)) << "the const parameter of Info";
  EXPECT_EQ(Arg.Tag3(), static_cast<const TAbsSubprog*>(Run.One(slMethodProcedures, "Info"))->ParamOrNil(0));

  // The cast is needed to reach CalledAsProc, which the expectation below reads from
  // TPascalFunction. The pointer is checked for null before it is used.
  const auto* Other = static_cast<const TPascalFunction*>(Run.One(slFunctions, "Other"));
  ASSERT_NE(Other, nullptr);
  // A list that was never created and a list without entries both mean that no call dropping the
  // result was noted. Other.Debug(U) uses the result as a qualifier, so it must not be noted as
  // such a call.
  EXPECT_TRUE(Other->CalledAsProc == nullptr || Other->CalledAsProc->Count() == 0) << "its result is used";
  const TAbsBaseElement* U = Run.One(slParameters, "U");
  ASSERT_EQ(TUnitRun::Lines(U), TLines{17});
  // U is still recorded as an argument although the routine is not known. The flag says that it
  // cannot be told whether the call reads or changes it.
  EXPECT_TRUE(U->GetLastRef().Has(TRefFlag::UnkP)) << "an argument of Debug, not known";
}

// Four units are used in four ways: TypesUnit gives a type to a variable of the interface,
// CodeUnit a procedure called in the implementation, IdleUnit nothing at all, and ImplUnit a
// constant from the second uses clause. The marks of a uses clause run parallel to its units.
TEST(SymbolsEndToEnd, UsedUnitsAreMarkedByWhereTheyAreUsed) {
  TUnitRun Run;
  Run.Write("TypesUnit.pas", "unit TypesUnit;\ninterface\ntype TThing = Integer;\nimplementation\nend.\n");
  Run.Write("CodeUnit.pas", "unit CodeUnit;\ninterface\nprocedure Work;\nimplementation\n"
                            "procedure Work; begin end;\nend.\n");
  Run.Write("IdleUnit.pas", "unit IdleUnit;\ninterface\nimplementation\nend.\n");
  Run.Write("ImplUnit.pas", "unit ImplUnit;\ninterface\nconst Limit = 3;\nimplementation\nend.\n");
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nuses TypesUnit, CodeUnit, IdleUnit;\n"
                      "var V: TThing;\n"
                      "implementation\nuses ImplUnit;\n"
                      "procedure P;\nbegin\n  Work;\n  V := Limit;\nend;\nend.\n"),
            "");
  const TSourceModule& M = Run.Main();
  // The source names three units in the interface clause, and the list holds one more at index 0.
  // The units of the test therefore start at index 1, and the marks are read from there.
  ASSERT_EQ(M.InterfaceUses.size(), 4u);  // System first
  std::vector<uint8_t> Intf = M.InterfaceUseMarks;
  // Resizing the copy fills marks that were not stored with 0, which is the mark for a unit that
  // is not used, and it keeps the three indexes below in range.
  Intf.resize(4);
  EXPECT_EQ((std::vector<uint8_t>{Intf[1], Intf[2], Intf[3]}), (std::vector<uint8_t>{1, 2, 0}))
      << "a type of the interface marks 1, code of the implementation 2, nothing 0";
  std::vector<uint8_t> Impl = M.ImplementationUseMarks;
  // The clause of the implementation names a single unit, so its mark is at index 0. As above,
  // resizing turns a mark that was not stored into 0, which then fails the comparison with 2.
  Impl.resize(1);
  EXPECT_EQ(Impl[0], 2);
}

// The constant 300 is beyond Byte's 255 and beyond ShortInt's 127, so neither overload of Baz can
// take it, although the first argument suits both. The call has to stay unbound instead of going
// to the nearest candidate, and its arguments must not disappear with it.
TEST(SymbolsEndToEnd, CallThatNoOverloadTakesKeepsItsArguments) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "procedure Baz(X: Integer; B: Byte); overload;\n"
                      "procedure Baz(X: Integer; S: ShortInt); overload;\n"
                      "implementation\n"
                      "procedure Baz(X: Integer; B: Byte); begin end;\n"
                      "procedure Baz(X: Integer; S: ShortInt); begin end;\n"
                      "procedure P;\nvar V: Integer;\nbegin\n  V := 0;\n  Baz(V, 300);\nend;\nend.\n"),  // 12
            "");
  for (TAbsBaseElement* B : Run.All(slProcedures, "Baz")) EXPECT_EQ(TUnitRun::Lines(B), TLines{});
  TAbsBaseElement* V = Run.One(slVariables, "V");
  ASSERT_NE(V, nullptr);
  ASSERT_EQ(TUnitRun::Lines(V), (TLines{11, 12}));
  EXPECT_TRUE(V->GetLastRef().Has(TRefFlag::Read)) << "the argument is still read";
}

// The elements of a "[...]" argument are copied into the set or open array
// it builds: whatever takes it, a routine the run does not know, a method of
// a type it does not know or an overloaded name that no overload takes, they
// are read there, never handed on to be set. A known parameter still names
// itself as the receiver; a name passed whole to an unknown routine is still
// of unknown passing kind, as is an address listed in the brackets.
TEST(SymbolsEndToEnd, ConstructorElementsArePassedAsValues) {
  // Each variable is used in a single call, and the name tells the situation it stands for. Absent
  // and the type TAbsent are declared nowhere. Pick('a', [InUnbound], 2) has three arguments where
  // the overloads take two and one, so it binds to none, while Pick('a', [InBound]) fits the
  // first.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "procedure Show(const Args: array of const);\n"
                      "procedure Pick(const S: string; const Args: array of const); overload;\n"
                      "procedure Pick(I: Integer); overload;\n"
                      "implementation\n"
                      "procedure Show(const Args: array of const); begin end;\n"
                      "procedure Pick(const S: string; const Args: array of const); begin end;\n"
                      "procedure Pick(I: Integer); begin end;\n"
                      "procedure P(const Obj: TAbsent);\n"
                      "var InUnknown, InMethod, InUnbound, InSet, InKnown, InBound, Whole, Addressed: Integer;\n"
                      "begin\n"
                      "  Absent([InUnknown, 1]);\n"
                      "  Obj.Run(1, [InMethod]);\n"
                      "  Pick('a', [InUnbound], 2);\n"
                      "  Absent(1 in [InSet..9]);\n"
                      "  Show([InKnown]);\n"
                      "  Pick('a', [InBound]);\n"
                      "  Absent(Whole);\n"
                      "  Absent([@Addressed]);\n"
                      "end;\nend.\n"),
            "");
  const auto Picks = Run.All(slProcedures, "Pick");
  const TAbsBaseElement* Show = Run.One(slProcedures, "Show");
  ASSERT_GE(Picks.size(), 1u);
  ASSERT_NE(Show, nullptr);
  const struct {
    const char* Name;
    // Whether the reference must carry the flag for an unknown passing kind. In the table that
    // holds only for Whole, which is passed without brackets, and for Addressed, of which the
    // address is listed.
    bool Unknown;
    // The parameter that must be named as the receiver. Null means that the receiver is not
    // checked, not that there must be none.
    const TPascalParameter* Receiver;
  } Cases[] = {
      {"InUnknown", false, nullptr},
      {"InMethod", false, nullptr},
      {"InUnbound", false, nullptr},
      {"InSet", false, nullptr},
      {"InKnown", false, static_cast<const TAbsSubprog*>(Show)->ParamOrNil(0)},
      {"InBound", false, static_cast<const TAbsSubprog*>(Picks[0])->ParamOrNil(1)},
      {"Whole", true, nullptr},
      {"Addressed", true, nullptr},
  };
  // The parameters in the table come from the declarations found above: index 0 of Show is Args,
  // and index 1 of the first Pick is Args too, as S comes before it.
  for (const auto& C : Cases) {
    const TAbsBaseElement* V = Run.One(slVariables, C.Name);
    ASSERT_NE(V, nullptr) << C.Name;
    // The variables are never assigned, so the call is the only place that can reference them, and
    // the last reference examined below is the argument itself.
    ASSERT_EQ(V->RefCount(), 1) << C.Name;
    const TRef Arg = V->GetLastRef();
    // This holds for all rows, including the two of unknown passing kind: they are read and carry
    // the extra flag, but are not marked as set.
    EXPECT_TRUE(Arg.Has(TRefFlag::Read) && !Arg.Has(TRefFlag::Set)) << C.Name;
    EXPECT_EQ(Arg.Has(TRefFlag::UnkP), C.Unknown) << C.Name;
    if (C.Receiver != nullptr) {
      EXPECT_EQ(Arg.Tag3(), C.Receiver) << C.Name;
    }
  }
}

TEST(SymbolsEndToEnd, InnermostWithObjectOwnsTheField) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"                   // 1-2
                      "type TRec = record X: Integer; end;\n"      // 3
                      "var A, B: TRec;\n"                          // 4
                      "implementation\n"                           // 5
                      "procedure P;\nbegin\n"                     // 6-7
                      "  with A do\n    with B do\n      X := 1;\n"  // 8-10
                      "end;\nend.\n"),
            "");
  TAbsPascalVariable* A = AsVariable(Run.One(slVariables, "A"));
  TAbsPascalVariable* B = AsVariable(Run.One(slVariables, "B"));
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  // A has no instance of the field at all, because no statement reaches X through A. That the
  // lookup of the name itself works is shown by B below, where the same id has to find an
  // instance.
  EXPECT_EQ(A->FindInstanceByName(Run.Globals().LookupName("x")), nullptr);
  TPascalFieldInstance* BX = B->FindInstanceByName(Run.Globals().LookupName("x"));
  ASSERT_NE(BX, nullptr);
  ASSERT_EQ(BX->RefCount(), 1);
  EXPECT_TRUE(BX->GetLastRef().Has(TRefFlag::Set));
  // B is read where the with statement names it and, implicitly, where X is written.
  const TLines BLines = TUnitRun::Lines(B);
  EXPECT_NE(std::find(BLines.begin(), BLines.end(), 10), BLines.end());
}

// What the context notes as names are resolved: "is" tests, for-in
// collections, allocations of SysUtils.
TEST(SymbolsEndToEnd, ResolvedNamesMarkTheirReferences) {
  // The test writes a small SysUtils of its own, so the run finds the unit in the folder. StrAlloc
  // and WideStrAlloc have the same parameters and result and are called in the same way, but only
  // the first comes from a unit called SysUtils.
  TUnitRun Run;
  Run.Write("SysUtils.pas", "unit SysUtils;\ninterface\nfunction StrAlloc(Size: Cardinal): PChar;\n"
                            "implementation\nfunction StrAlloc(Size: Cardinal): PChar; begin Result := nil; end;\nend.\n");
  Run.Write("Other.pas", "unit Other;\ninterface\nfunction WideStrAlloc(Size: Cardinal): PChar;\n"
                         "implementation\nfunction WideStrAlloc(Size: Cardinal): PChar; begin Result := nil; end;\nend.\n");
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nuses SysUtils;\n"                                 // 1-3
                      "type TFoo = class end;\n"                                                 // 4
                      "implementation\nuses Other;\n"                                            // 5-6
                      "procedure P;\n"                                                            // 7
                      "var O: TObject; A, B: PChar; L: array of array of Integer; I: Integer;\n" // 8
                      "begin\n"                                                                   // 9
                      "  if O is TFoo then ;\n"                                                   // 10
                      "  for I in L[0] do ;\n"                                                    // 11
                      "  A := StrAlloc(1);\n"                                                     // 12
                      "  B := WideStrAlloc(1);\n"                                                 // 13
                      "end;\nend.\n"),
            "");
  TAbsBaseElement* O = Run.One(slVariables, "O");
  TAbsBaseElement* L = Run.One(slVariables, "L");
  TAbsBaseElement* A = Run.One(slVariables, "A");
  TAbsBaseElement* B = Run.One(slVariables, "B");
  // The four pointers are checked together before the first one is used, since One returns null
  // for a name that it does not find.
  ASSERT_TRUE(O && L && A && B);
  ASSERT_GE(O->RefCount(), 1);
  const TRef IsTest = (*O->Refs)[0];
  EXPECT_TRUE(IsTest.Has(TRefFlag::Is) && IsTest.Has(TRefFlag::SafeRead));
  EXPECT_EQ(IsTest.Tag1(), Run.One(slTypes, "TFoo")) << "the type tested";
  ASSERT_EQ(L->RefCount(), 1);
  EXPECT_TRUE(L->GetLastRef().Has(TRefFlag::ForInit2)) << "the collection of a for-in loop";
  EXPECT_TRUE(A->GetLastRef().Has(TRefFlag::Created));
  EXPECT_FALSE(B->GetLastRef().Has(TRefFlag::Created)) << "only SysUtils allocates";
}

// The record R has a field Name, and the unit has a variable of that name. Inside the with the
// name means the field, which hides the variable, and the place is noted. Size exists only in the
// record, so using it inside the same with must not be noted.
TEST(SymbolsEndToEnd, WithMemberHidingAGlobalIsRecorded) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TRec = record Name: string; Size: Integer; end;\n"
                      "var Name: string; R: TRec;\n"
                      "implementation\n"
                      "procedure P;\nbegin\n  with R do\n  begin\n    Name := 'x';\n    Size := 1;\n  end;\nend;\nend.\n"),
            "");
  TCodeStructures& S = Run.Structures();
  ASSERT_TRUE(S.WithShadowLocs);
  // Checked by an assertion because the next line reads entry 0.
  ASSERT_EQ(S.WithShadowLocs->Count(), 1) << "Name hides the global; Size hides nothing";
  EXPECT_EQ((*S.WithShadowLocs)[0].Position + 1, 10);
  EXPECT_EQ(Run.One(slVariables, "Name")->RefCount(), 0);
}

// A unit's implementation section is its own: a later module sees only what
// the unit's interface declares, whether named plainly or through the unit.
TEST(SymbolsEndToEnd, ImplementationDeclarationsStayInTheirUnit) {
  // Hidden declares Len twice: as a field of a record in its interface and as a constant in its
  // implementation. Main meets the field through a with, while the constant, Secret, TSecret and
  // the constant inside Touch have to stay out of its reach. Names that find no declaration do not
  // make Parse report an error, so the run still counts as successful.
  TUnitRun Run;
  Run.Write("Hidden.pas", "unit Hidden;\ninterface\n"
                          "type TRec = record Len: Integer; end;\n"
                          "var Known: array [1 .. 2] of TRec;\n"
                          "procedure Touch;\n"
                          "implementation\n"
                          "const Len = 7; Secret = 5;\n"
                          "type TSecret = Integer;\n"
                          "procedure Touch;\nconst Inner = 3;\nbegin end;\n"
                          "end.\n");
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nimplementation\nuses Hidden;\n"  // 1-4
                      "procedure P;\nvar L: Integer; T: TSecret;\nbegin\n"      // 5-7
                      "  with Hidden.Known[1] do\n"                               // 8
                      "    L := Len;\n"                                           // 9
                      "  L := Secret + Inner + Hidden.Secret;\n"                  // 10
                      "end;\nend.\n"),
            "");
  for (const char* Name : {"Len", "Secret", "Inner"})
    for (const TAbsBaseElement* C : Run.All(slConstants, Name))
      EXPECT_EQ(TUnitRun::Lines(C), TLines{}) << Name << " is not visible outside its unit";
  EXPECT_EQ(TUnitRun::Lines(Run.One(slTypes, "TSecret")), TLines{});
  // The with body's Len is the field of an element of Known: read there too.
  EXPECT_EQ(TUnitRun::Lines(Run.One(slVariables, "Known")), TLines({8, 9}));
  ASSERT_TRUE(Run.Structures().WithShadowLocs);
  // The constant Len of Hidden is not visible in Main, so the field does not hide it and no place
  // is noted. The list itself has to exist, as it is dereferenced here.
  EXPECT_EQ(Run.Structures().WithShadowLocs->Count(), 0) << "the field Len hides nothing";
}

// What a cast to a type of a unit that was not found gives has unknown
// members: a name after it is no member of the method's own type.
TEST(SymbolsEndToEnd, MemberOfAnUnknownTypeBindsToNothing) {
  // The three functions name themselves after a cast of @Self, each in another way: PMissing with
  // a dereference, PMissing without one, and PData, which Main declares as a type of the unit that
  // is not found. If the lookup fell back to the record around the statement, each function would
  // seem to call itself.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nuses Missing;\n"                  // 1-3
                      "type TFoo = record\n"                                      // 4
                      "  function Count: Integer;\n"                              // 5
                      "  function Size: Integer;\n"                               // 6
                      "  function Kind: Integer;\n"                               // 7
                      "end;\n"                                                    // 8
                      "PData = type Missing.PData;\n"                             // 9
                      "implementation\n"                                          // 10
                      "function TFoo.Count: Integer;\nbegin\n"                   // 11-12
                      "  Result := PMissing(@Self)^.Count;\n"                     // 13
                      "end;\n"                                                    // 14
                      "function TFoo.Size: Integer;\nbegin\n"                    // 15-16
                      "  Result := PMissing(@Self).Size;\n"                       // 17
                      "end;\n"                                                    // 18
                      "function TFoo.Kind: Integer;\nbegin\n"                    // 19-20
                      "  Result := PData(@Self)^.Kind;\n"                         // 21
                      "end;\nend.\n"),
            "");
  for (const char* Name : {"Count", "Size", "Kind"})
    for (const TAbsBaseElement* M : Run.All(slMethodFunctions, Name))
      EXPECT_EQ(TUnitRun::Lines(M), TLines{}) << Name << " is not called by its own body";
}

// Inside a with of an object of a type the run does not know, a routine's
// own name read outside every test and loop is the object's member (the
// list's Add, Clear): a call of the routine there would never end. Under a
// test or in a loop the name stays the routine's: it recurses.
TEST(SymbolsEndToEnd, OwnNameInAWithOfAnUnknownTypeIsTheObjectsUnlessTested) {
  // The four routines pair the two outcomes, once as methods and once as plain procedures. Add and
  // Clear name themselves directly in the with. Append does so under an if, and Drain inside a
  // while loop.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nuses Missing;\n"            // 1-3
                      "type TBag = class\n"                                // 4
                      "  FList: TMissingList;\n"                           // 5
                      "  procedure Add(const S: string);\n"                // 6
                      "  procedure Append(const S: string; N: Integer);\n" // 7
                      "end;\n"                                             // 8
                      "procedure Clear(L: TMissingList);\n"                // 9
                      "procedure Drain(L: TMissingList; N: Integer);\n"    // 10
                      "implementation\n"                                   // 11
                      "procedure TBag.Add(const S: string);\nbegin\n"     // 12-13
                      "  with FList do Add(S);\n"                          // 14
                      "end;\n"                                             // 15
                      "procedure TBag.Append(const S: string; N: Integer);\nbegin\n"  // 16-17
                      "  with FList do if N > 0 then Append(S, N - 1);\n"  // 18
                      "end;\n"                                             // 19
                      "procedure Clear(L: TMissingList);\nbegin\n"        // 20-21
                      "  with L do Clear;\n"                               // 22
                      "end;\n"                                             // 23
                      "procedure Drain(L: TMissingList; N: Integer);\nbegin\n"  // 24-25
                      "  with L do while N > 0 do begin Drain(L, N - 1); N := 0; end;\n"  // 26
                      "end;\nend.\n"),
            "");
  EXPECT_EQ(TUnitRun::Lines(Run.One(slMethodProcedures, "Add")), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Run.One(slMethodProcedures, "Append")), TLines{18});
  EXPECT_EQ(TUnitRun::Lines(Run.One(slProcedures, "Clear")), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Run.One(slProcedures, "Drain")), TLines{26});
}

// A helper the project declares for a type of a unit the run does not find
// helps that type in every unit that sees the helper, whichever unit's
// placeholder the variable's type is; a unit that does not see it gets no
// member. What a class helper inherits from TObject is no member of the
// unknown type: the constructor called through it is nothing the run knows.
TEST(SymbolsEndToEnd, HelperOfAnUnknownTypeServesItsMembers) {
  // Four units take part. Helps declares helpers for two types of a unit that is not found, and
  // Main uses Helps and calls through them. Blind makes the same kind of call without using Helps,
  // and Owner makes an object through a class reference to one of those types.
  TUnitRun Run;
  Run.Write("Helps.pas",
            "unit Helps;\ninterface\nuses Missing;\n"
            "type\n"
            "  TValueHelper = record helper for TValue\n"
            "    function TryConvert(Kind: Integer; out R: TValue): Boolean;\n"
            "  end;\n"
            "  TListHelper = class helper for TMissingList\n"
            "    procedure Fill(out N: Integer);\n"
            "  end;\n"
            "implementation\n"
            "function TValueHelper.TryConvert(Kind: Integer; out R: TValue): Boolean;\n"
            "begin R := Self; Result := True; end;\n"
            "procedure TListHelper.Fill(out N: Integer);\nbegin N := 0; end;\nend.\n");
  Run.Write("Blind.pas",
            "unit Blind;\ninterface\nuses Missing;\nprocedure Look(const V: TValue);\nimplementation\n"
            "procedure Look(const V: TValue);\nvar T: TValue;\nbegin\n"
            "  V.TryConvert(0, T);\n"  // 9
            "end;\nend.\n");
  Run.Write("Owner.pas",
            "unit Owner;\ninterface\nuses Missing;\n"
            "type\n"
            "  TListClass = class of TMissingList;\n"
            "  TOwner = class\n"
            "    constructor Create(L: TMissingList; N: Integer); overload;\n"
            "    constructor Create(C: TListClass; N: Integer); overload;\n"
            "  end;\n"
            "implementation\n"
            "constructor TOwner.Create(L: TMissingList; N: Integer);\nbegin end;\n"
            "constructor TOwner.Create(C: TListClass; N: Integer);\nbegin\n"
            "  Create(C.Create, N);\n"  // 15
            "end;\nend.\n");
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nuses Missing, Helps, Blind, Owner;\n"  // 1-3
                      "type TValues = array of TValue;\n"                       // 4
                      "implementation\n"                                        // 5
                      "procedure P(const V: TValue; const A: TValues; L: TMissingList);\n"  // 6
                      "var T: TValue; N: Integer;\n"                           // 7
                      "begin\n"                                                 // 8
                      "  V.TryConvert(1, T);\n"                                 // 9
                      "  A[0].TryConvert(2, T);\n"                              // 10
                      "  L.Fill(N);\n"                                          // 11
                      "end;\nend.\n"),
            "");
  // TryConvert and Fill are declared once each, in the helpers, so taking the first match is
  // enough.
  const TAbsBaseElement* TryConvert = Run.One(slMethodFunctions, "TryConvert");
  const TAbsBaseElement* Fill = Run.One(slMethodProcedures, "Fill");
  ASSERT_NE(TryConvert, nullptr);
  ASSERT_NE(Fill, nullptr);
  EXPECT_EQ(TUnitRun::Lines(TryConvert), (TLines{9, 10}))
      << "through a variable and an array element; the call in Blind, which does not use Helps, binds to nothing";
  EXPECT_EQ(TUnitRun::Lines(Fill), TLines{11});
  std::vector<const TAbsBaseElement*> Creates;
  // The run may list constructors called Create of several classes, so the owner is compared as
  // well. What remains are the two overloads of TOwner in the order of their declaration.
  for (const TAbsBaseElement* E : Run.All(slConstructors, "Create"))
    if (E->Owner == Run.One(slTypes, "TOwner")) Creates.push_back(E);
  ASSERT_EQ(Creates.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Creates[1]), TLines{}) << "the class reference's constructor is not the owner's own";
}

// An argument is an expression of its own: the class that qualifies the
// routine called steers none of its names, which the method around sees.
TEST(SymbolsEndToEnd, ArgumentOfAQualifiedCallIsReadInTheMethod) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"                                   // 1-2
                      "type TOther = class\n"                                      // 3
                      "  fValue: Integer;\n"                                       // 4
                      "  constructor Create(AValue: Integer);\n"                   // 5
                      "  procedure Put(AValue: Integer);\n"                        // 6
                      "end;\n"                                                     // 7
                      "TMine = class\n"                                            // 8
                      "  fValue: Integer;\n"                                       // 9
                      "  function Make(O: TOther): TOther;\n"                      // 10
                      "end;\n"                                                     // 11
                      "implementation\n"                                           // 12
                      "constructor TOther.Create(AValue: Integer); begin end;\n"   // 13
                      "procedure TOther.Put(AValue: Integer); begin end;\n"        // 14
                      "function TMine.Make(O: TOther): TOther;\nbegin\n"          // 15-16
                      "  Result := TOther.Create(fValue);\n"                       // 17
                      "  O.Put(fValue);\n"                                         // 18
                      "end;\nend.\n"),
            "");
  const auto Fields = Run.All(slFields, "fValue");
  // Two fields in the order of the classes: TOther's first, then TMine's. Both calls stand in a
  // method of TMine, so both references belong to entry 1.
  ASSERT_EQ(Fields.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Fields[0]), TLines{}) << "TOther's field";
  EXPECT_EQ(TUnitRun::Lines(Fields[1]), (TLines{17, 18})) << "TMine's field, through Self";
}

// A var parameter takes a variable of its own type only: an untyped
// pointer never goes to a var string parameter, even where that overload
// comes first and matches the other argument better.
TEST(SymbolsEndToEnd, PointerArgumentIsNoVarStringArgument) {
  // The calls stand in the overload with the var parameter, where N is a NativeInt and so matches
  // that overload's second parameter exactly, while the other one declares an Integer. The first
  // argument has to outweigh this. Raw is an untyped pointer variable, and PAnsiChar(S) is a cast,
  // not a variable.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"                                        // 1-2
                      "procedure Put(var S: AnsiString; N: NativeInt); overload;\n"     // 3
                      "procedure Put(P: Pointer; N: Integer); overload;\n"              // 4
                      "implementation\n"                                                // 5
                      "procedure Put(var S: AnsiString; N: NativeInt);\n"               // 6
                      "var Raw: Pointer;\nbegin\n"                                     // 7-8
                      "  Raw := Pointer(S);\n"                                          // 9
                      "  Put(Raw, N);\n"                                                // 10
                      "  Put(PAnsiChar(S), N);\n"                                       // 11
                      "end;\n"                                                          // 12
                      "procedure Put(P: Pointer; N: Integer); begin end;\n"             // 13
                      "end.\n"),
            "");
  const auto Puts = Run.All(slProcedures, "Put");
  ASSERT_GE(Puts.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Puts[0]), TLines{}) << "the var AnsiString overload does not call itself";
  EXPECT_EQ(TUnitRun::Lines(Puts[1]), (TLines{10, 11}));
}

// The accessors of properties, chosen among overloads by the arguments a
// read specifier passes.
TEST(SymbolsEndToEnd, PropertyAccessorsByArgumentCount) {
  // GetA exists with no parameter and with one, SetB with one and with two. The number a property
  // needs follows from its index: a getter takes the indexes, a setter the indexes and the value.
  // B has one index and so needs GetA with one parameter and SetB with two.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TFoo = class\n"
                      "  function GetA: Integer; overload;\n"
                      "  function GetA(I: Integer): Integer; overload;\n"
                      "  property A: Integer read GetA;\n"
                      "  procedure SetB(V: Integer); overload;\n"
                      "  procedure SetB(I, V: Integer); overload;\n"
                      "  property B[I: Integer]: Integer read GetA write SetB;\n"
                      "  property C: Integer write SetB;\n"
                      "end;\n"
                      "implementation\n"
                      "function TFoo.GetA: Integer; begin Result := 0; end;\n"
                      "function TFoo.GetA(I: Integer): Integer; begin Result := I; end;\n"
                      "procedure TFoo.SetB(V: Integer); begin end;\n"
                      "procedure TFoo.SetB(I, V: Integer); begin end;\n"
                      "end.\n"),
            "");
  const auto Getters = Run.All(slMethodFunctions, "GetA");
  ASSERT_GE(Getters.size(), 2u);
  // Gives the read accessor of a property, or null when the name is not found or is no property.
  // The cast is made only after IsProperty has confirmed the kind.
  auto ReadObj = [&](const char* Name) {
    const TAbsBaseElement* P = Run.One(slProperties, Name);
    return P != nullptr && P->IsProperty() ? static_cast<const TPascalProperty*>(P)->ReadObj : nullptr;
  };
  EXPECT_EQ(ReadObj("A"), Getters[0]) << "a plain property reads through the getter without arguments";
  EXPECT_EQ(ReadObj("B"), Getters[1]) << "an indexed property through the getter of one argument";
  const auto Setters = Run.All(slMethodProcedures, "SetB");
  ASSERT_GE(Setters.size(), 2u);
  // The counterpart of ReadObj for the write accessor, with the same handling of a name that is
  // not found.
  auto WriteObj = [&](const char* Name) {
    const TAbsBaseElement* P = Run.One(slProperties, Name);
    return P != nullptr && P->IsProperty() ? static_cast<const TPascalProperty*>(P)->WriteObj : nullptr;
  };
  // Setters[1] takes an index and a value, as B requires. C on the next line has no index, so the
  // version with the value alone is chosen, although the property names the same SetB.
  EXPECT_EQ(WriteObj("B"), Setters[1]) << "an indexed property writes with the index and the value";
  EXPECT_EQ(WriteObj("C"), Setters[0]);
}

TEST(SymbolsEndToEnd, MembersReachedThroughAQualifier) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TFoo = class procedure Run; end;\n"
                      "implementation\n"
                      "procedure TFoo.Run; begin end;\n"
                      "procedure P;\nvar Q: TFoo;\nbegin\n"
                      "  Q := TFoo.Create;\n"   // 9
                      "  Q.Run;\n"              // 10
                      "end;\nend.\n"),
            "");
  TAbsPascalVariable* Q = AsVariable(Run.One(slVariables, "Q"));
  ASSERT_NE(Q, nullptr);
  // LastSetAs records the class of the last assignment. It has to be TFoo, which qualifies the
  // constructor, and not the class that declares Create.
  EXPECT_EQ(Q->LastSetAs, Run.One(slTypes, "TFoo")) << "the class that steered the constructor";
  ASSERT_EQ(TUnitRun::Lines(Q), (TLines{9, 10}));
  const TRef Call = Q->GetLastRef();
  EXPECT_TRUE(Call.Has(TRefFlag::AlsoMemberAccess));
  EXPECT_EQ(Call.Tag2(), Run.One(slMethodProcedures, "Run"));
}

// A class-reference variable is last set as a class only where the whole
// right side names that class: a chain that begins with a class (a class
// function, an element or a property reached through it) or a call that
// takes one gives a value of the reference type, and sets none; a later
// such value replaces the class an earlier assignment named.
TEST(SymbolsEndToEnd, ClassReferenceIsLastSetAsTheWholeRightSide) {
  // Each variable of the type TBaseClass gets its value in another way. Only Named is simply given
  // a class. Got, Indexed and Held start their right side with the class TReg but end in a value,
  // and Picked has TKid as an argument of a function.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TBase = class class procedure Make; virtual; end;\n"
                      "TBaseClass = class of TBase;\n"
                      "TKid = class(TBase) class procedure Make; override; end;\n"
                      "TReg = class\n"
                      "  Kinds: array[0..1] of TBaseClass;\n"
                      "  Kind: TBaseClass;\n"
                      "  class function Instance: TReg;\n"
                      "  function Get: TBaseClass;\n"
                      "  property Current: TBaseClass read Kind;\n"
                      "end;\n"
                      "implementation\n"
                      "class procedure TBase.Make; begin end;\n"
                      "class procedure TKid.Make; begin end;\n"
                      "class function TReg.Instance: TReg; begin Result := nil; end;\n"
                      "function TReg.Get: TBaseClass; begin Result := Kind; end;\n"
                      "function Pick(C: TBaseClass): TBaseClass; begin Result := C; end;\n"
                      "procedure P;\n"
                      "var Named, Got, Indexed, Held, Picked, Renamed: TBaseClass;\n"
                      "begin\n"
                      "  Named := TKid;\n"
                      "  Got := TReg.Instance.Get;\n"
                      "  Indexed := TReg.Instance.Kinds[0];\n"
                      "  Held := TReg.Instance.Current;\n"
                      "  Picked := Pick(TKid);\n"
                      "  Renamed := TKid;\n"
                      "  Renamed := Pick(nil);\n"
                      "  Named.Make; Got.Make; Indexed.Make; Held.Make; Picked.Make; Renamed.Make;\n"
                      "end;\n"
                      "end.\n"),
            "");
  const TAbsBaseElement* Kid = Run.One(slTypes, "TKid");
  ASSERT_NE(Kid, nullptr);
  const struct {
    const char* Name;
    // The class expected after the whole procedure, or null when the value cannot be pinned to one
    // class.
    const TAbsBaseElement* LastSetAs;
  } Cases[] = {{"Named", Kid},    {"Got", nullptr},    {"Indexed", nullptr},
               {"Held", nullptr}, {"Picked", nullptr}, {"Renamed", nullptr}};
  for (const auto& Case : Cases) {
    // The run has read all statements by now, so this is the state left by the last assignment.
    // Renamed was first given TKid and then Pick(nil), so it has to be null again and must not
    // keep the earlier class.
    const TAbsPascalVariable* V = AsVariable(Run.One(slVariables, Case.Name));
    ASSERT_NE(V, nullptr) << Case.Name;
    EXPECT_EQ(V->LastSetAs, Case.LastSetAs) << Case.Name;
  }
}

// An index after an object, a record or an interface goes to its type's
// default array property: a write there calls the setter on the object,
// which is read, not written; the index of a string or an array is the
// variable's own, and a write there writes the variable.
TEST(SymbolsEndToEnd, IndexThroughADefaultPropertyCallsItsAccessor) {
  // The same index syntax is applied to six kinds of target: a field and a variable of a class
  // type, a record, an interface parameter, a string and a dynamic array. The first four go
  // through a default property and the last two store into the variable itself.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TBag = class\n"
                      "  function Get(const K: string): string;\n"
                      "  procedure Put(const K: string; const V: string);\n"
                      "  property Items[const K: string]: string read Get write Put; default;\n"
                      "end;\n"
                      "TRow = record\n"
                      "  function Get(I: Integer): Integer;\n"
                      "  procedure Put(I: Integer; V: Integer);\n"
                      "  property Items[I: Integer]: Integer read Get write Put; default;\n"
                      "end;\n"
                      "IRow = interface function GetCount: Integer; property Count: Integer read GetCount;\n"
                      "  function Get(I: Integer): Integer;\n"
                      "  procedure Put(I: Integer; V: Integer);\n"
                      "  property Items[I: Integer]: Integer read Get write Put; default;\n"
                      "end;\n"
                      "TNumbers = array of Integer;\n"
                      "TKeeper = class\n"
                      "  Shelf: TBag;\n"
                      "  procedure Fill;\n"
                      "end;\n"
                      "implementation\n"
                      "function TBag.Get(const K: string): string; begin Result := K; end;\n"
                      "procedure TBag.Put(const K: string; const V: string); begin end;\n"
                      "function TRow.Get(I: Integer): Integer; begin Result := I; end;\n"
                      "procedure TRow.Put(I: Integer; V: Integer); begin end;\n"
                      "procedure TKeeper.Fill; begin\n"
                      "  Shelf['k'] := 'v';\n"  // 29
                      "end;\n"
                      "procedure P(const Intf: IRow);\n"
                      "var Bag: TBag; Row: TRow; S, T: string; A: TNumbers;\n"
                      "begin\n"
                      "  Bag['k'] := 'v';\n"  // 34
                      "  Row[1] := 2;\n"      // 35
                      "  Intf[1] := 2;\n"     // 36
                      "  S[1] := 'x';\n"      // 37
                      "  A[0] := 1;\n"        // 38
                      "  T := Bag['k'];\n"    // 39
                      "  T := Row[1];\n"      // 40
                      "  Intf.Items[1] := 2;\n"  // 41
                      "  T := Intf[1];\n"      // 42
                      "  T := Intf.Count;\n"   // 43
                      "end;\nend.\n"),
            "");
  struct TCase {
    TSymbolList List;
    const char* Name;
    // The line in the source, counted from 1, on which the reference is expected. It makes it
    // possible to test Bag and Row twice, once written through and once read.
    int32_t Line;
    // True when the reference on that line must be a write of the variable. False means that it
    // must be a read, also where the statement assigns to an indexed element.
    bool Set;
  };
  const TCase Cases[] = {
      {slFields, "Shelf", 29, false},    {slVariables, "Bag", 34, false}, {slVariables, "Row", 35, false},
      {slParameters, "Intf", 36, false}, {slVariables, "S", 37, true},    {slVariables, "A", 38, true},
      {slVariables, "Bag", 39, false},   {slVariables, "Row", 40, false},
  };
  for (const TCase& C : Cases) {
    const TAbsBaseElement* E = Run.One(C.List, C.Name);
    ASSERT_NE(E, nullptr) << C.Name;
    // The check sits inside a loop over the references, so an element without any reference on the
    // line would pass in silence. This flag turns that case into a failure.
    bool Found = false;
    for (int32_t I = 0; I < E->RefCount(); ++I) {
      const TRef& R = (*E->Refs)[I];
      if (R.Loc.Position + 1 != C.Line) continue;
      Found = true;
      // This line and the next demand opposite answers, so a reference that counts as both read
      // and set fails, and so does one that is neither.
      EXPECT_EQ(R.IsSet(), C.Set) << C.Name << " at line " << C.Line;
      EXPECT_EQ(R.IsRead(), !C.Set) << C.Name << " at line " << C.Line;
    }
    EXPECT_TRUE(Found) << C.Name << " at line " << C.Line;
  }
  // The three types are declared in the order TBag, TRow and IRow, so index 0 of Gets and Puts is
  // the class, 1 the record and 2 the interface.
  const auto Gets = Run.All(slMethodFunctions, "Get");
  const auto Puts = Run.All(slMethodProcedures, "Put");
  ASSERT_GE(Gets.size(), 2u);
  ASSERT_GE(Puts.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Puts[0]), (TLines{29, 34})) << "the class's setter";
  EXPECT_EQ(TUnitRun::Lines(Puts[1]), TLines{35}) << "the record's setter";
  EXPECT_EQ(TUnitRun::Lines(Gets[0]), TLines{39}) << "the class's getter";
  EXPECT_EQ(TUnitRun::Lines(Gets[1]), TLines{40}) << "the record's getter";
  ASSERT_GE(Gets.size(), 3u);
  ASSERT_GE(Puts.size(), 3u);
  EXPECT_EQ(TUnitRun::Lines(Puts[2]), (TLines{36, 41})) << "the interface's setter";
  EXPECT_EQ(TUnitRun::Lines(Gets[2]), TLines{42}) << "the interface's getter";
  EXPECT_EQ(TUnitRun::Lines(Run.One(slMethodFunctions, "GetCount")), TLines{43}) << "the interface's plain getter";
}

// A call through an interface variable made from a class of another unit
// reaches the interface's method when the class keeps its own protected:
// the call is bound, not lost.
TEST(SymbolsEndToEnd, InterfaceMethodTheClassKeepsProtectedTakesTheCall) {
  // Proxies declares the method Add three times: in the interface IProxy, in the generic class
  // TProxy<T>, where it is protected, and in TOther. Main calls it through a variable of the type
  // IProxy<Integer>, which inherits Add from IProxy.
  TUnitRun Run;
  Run.Write("Proxies.pas",
            "unit Proxies;\ninterface\n"
            "type\n"
            "  IProxy = interface procedure Add(const P: IProxy); end;\n"
            "  IProxy<T> = interface(IProxy) function Proxy: T; end;\n"
            "  TProxy<T> = class(TInterfacedObject, IProxy, IProxy<T>)\n"
            "  protected\n"
            "    procedure Add(const P: IProxy);\n"
            "    function Proxy: T;\n"
            "  end;\n"
            "  TOther = class(TInterfacedObject, IProxy) procedure Add(const P: IProxy); end;\n"
            "implementation\n"
            "procedure TProxy<T>.Add(const P: IProxy); begin end;\n"
            "function TProxy<T>.Proxy: T; begin Result := Default(T); end;\n"
            "procedure TOther.Add(const P: IProxy); begin end;\n"
            "end.\n");
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nuses Proxies;\nimplementation\n"  // 1-4
                      "procedure Run;\n"                                          // 5
                      "var First: IProxy<Integer>; Second: IProxy<string>;\n"     // 6
                      "begin\n"                                                   // 7
                      "  First := TProxy<Integer>.Create;\n"                      // 8
                      "  Second := TProxy<string>.Create;\n"                      // 9
                      "  First.Add(Second);\n"                                    // 10
                      "end;\nend.\n"),
            "");
  TLines Calls;
  for (const TAbsBaseElement* Add : Run.All(slMethodProcedures, "Add"))
    for (int32_t Line : TUnitRun::Lines(Add)) Calls.push_back(Line);
  // The object made is of the instance TProxy<Integer>: its copy of Add
  // takes the call, and the generic's own declaration with it.
  EXPECT_EQ(Calls, (TLines{10, 10}));
  EXPECT_EQ(TUnitRun::Lines(Run.One(slVariables, "Second")), (TLines{9, 10})) << "read as the argument";
}

// The methods named in a bracketed argument for an open array of
// procedure references are passed, not called: however many parameters
// they take, each gets its reference.
TEST(SymbolsEndToEnd, MethodsInAnArrayOfRoutinesArePassed) {
  // The two overloads of Stages differ only in the procedure type of their array elements: one
  // parameter or two. First and Second take two Integers and are written without arguments, so as
  // calls they would be incomplete, while as values they suit the TStage version.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type\n"
                      "  TSimple = reference to procedure(const A: Integer);\n"            // 4
                      "  TStage = reference to procedure(const A, B: Integer);\n"          // 5
                      "  TPipe = class\n"                                                  // 6
                      "    procedure Stages(const Fns: array of TSimple; N: Integer = 0); overload;\n"  // 7
                      "    procedure Stages(const Fns: array of TStage; N: Integer = 0); overload;\n"   // 8
                      "  end;\n"                                                           // 9
                      "  TForm = class\n"                                                  // 10
                      "    procedure First(const A, B: Integer);\n"                        // 11
                      "    procedure Second(const A, B: Integer);\n"                       // 12
                      "    procedure Click(P: TPipe);\n"                                   // 13
                      "  end;\n"                                                           // 14
                      "implementation\n"                                                   // 15
                      "procedure TPipe.Stages(const Fns: array of TSimple; N: Integer); begin end;\n"  // 16
                      "procedure TPipe.Stages(const Fns: array of TStage; N: Integer); begin end;\n"   // 17
                      "procedure TForm.First(const A, B: Integer); begin end;\n"          // 18
                      "procedure TForm.Second(const A, B: Integer); begin end;\n"         // 19
                      "procedure TForm.Click(P: TPipe);\n"                                 // 20
                      "begin\n"                                                            // 21
                      "  P.Stages([First, Second], 1);\n"                                  // 22
                      "  P.Stages([Second]);\n"                                            // 23
                      "end;\nend.\n"),
            "");
  EXPECT_EQ(TUnitRun::Lines(Run.One(slMethodProcedures, "First")), TLines{22});
  EXPECT_EQ(TUnitRun::Lines(Run.One(slMethodProcedures, "Second")), (TLines{22, 23}));
}

// An argument ends at its comma: a field of the method's own record named
// in the next argument is reached through Self, not through the argument
// before it, whatever that argument's type.
TEST(SymbolsEndToEnd, ArgumentIsNoQualifierOfTheNextOne) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TNode = record\n"
                      "  Block: array [0 .. 3] of Cardinal;\n"
                      "  procedure Mix(const Other: TNode; Ptr: PCardinal);\n"
                      "end;\n"
                      "implementation\n"
                      "procedure Take(const N: TNode; Data: Pointer); begin end;\n"
                      "procedure TakeWords(Words: PCardinal; Data: Pointer); begin end;\n"
                      "procedure TNode.Mix(const Other: TNode; Ptr: PCardinal);\nbegin\n"
                      "  Take(Other, @Block[0]);\n"         // 12
                      "  TakeWords(Ptr, @Block[1]);\n"      // 13
                      "  Take(Other, @Other.Block[2]);\n"   // 14
                      "end;\nend.\n"),
            "");
  const TAbsBaseElement* Other = Run.One(slParameters, "Other");
  const TAbsBaseElement* Ptr = Run.One(slParameters, "Ptr");
  ASSERT_EQ(TUnitRun::Lines(Other), (TLines{12, 14, 14}));
  ASSERT_EQ(TUnitRun::Lines(Ptr), (TLines{13}));
  EXPECT_FALSE((*Other->Refs)[0].Has(TRefFlag::AlsoMemberAccess)) << "a record argument";
  EXPECT_FALSE((*Ptr->Refs)[0].Has(TRefFlag::AlsoMemberAccess)) << "a pointer argument";
  // The contrast to the two checks before it: here the source writes Other.Block, so the mark for
  // an access to a member has to be present.
  EXPECT_TRUE((*Other->Refs)[2].Has(TRefFlag::AlsoMemberAccess)) << "the qualifier of Other.Block";
}

// Choosing an overload has to reach the other elements of the call as well. The test checks four
// places: the references of the routines themselves, the variable that receives the result, the
// argument and the qualifier.
TEST(SymbolsEndToEnd, ChosenOverloadTakesTheCallsReferences) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TFoo = class\n"
                      "  function Fmt(I: Integer): string; overload;\n"
                      "  function Fmt(const S: string): string; overload;\n"
                      "  procedure Put(var X: Integer); overload;\n"
                      "  procedure Put(const S: string); overload;\n"
                      "end;\n"
                      "implementation\n"
                      "function TFoo.Fmt(I: Integer): string; begin end;\n"
                      "function TFoo.Fmt(const S: string): string; begin end;\n"
                      "procedure TFoo.Put(var X: Integer); begin end;\n"
                      "procedure TFoo.Put(const S: string); begin end;\n"
                      "procedure P;\nvar Obj: TFoo; S: string; V: Integer;\nbegin\n"
                      "  S := Obj.Fmt(1);\n"  // 17
                      "  Obj.Put(V);\n"       // 18
                      "end;\nend.\n"),
            "");
  const auto Fmts = Run.All(slMethodFunctions, "Fmt");
  const auto Puts = Run.All(slMethodProcedures, "Put");
  ASSERT_GE(Fmts.size(), 2u);
  ASSERT_GE(Puts.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Fmts[0]), TLines{17});
  EXPECT_EQ(TUnitRun::Lines(Puts[0]), TLines{18});
  EXPECT_EQ(TUnitRun::Lines(Puts[1]), TLines{});
  const TRef Assigned = Run.One(slVariables, "S")->GetLastRef();
  EXPECT_EQ(Assigned.Tag4(), Fmts[0]) << "the assignment names the function that gave the value";
  const TRef Arg = Run.One(slVariables, "V")->GetLastRef();
  // V is never assigned, yet it counts as set, because a var parameter lets the routine called
  // write to it. That can be told only once the overload is known, since the other Put has a const
  // parameter.
  EXPECT_TRUE(Arg.Has(TRefFlag::VarP) && Arg.Has(TRefFlag::Set));
  EXPECT_FALSE(Arg.Has(TRefFlag::UnkP));
  EXPECT_EQ(Arg.Tag3(), static_cast<const TAbsSubprog*>(Puts[0])->ParamOrNil(0));
  EXPECT_EQ(Run.One(slVariables, "Obj")->GetLastRef().Tag2(), Puts[0]) << "the qualifier names the method called";
}

// A call of a generic method binds to it whatever its type arguments are:
// the string keyword among them, or more than one of them; qualified by a
// class, an object or nothing (inside the class): its out parameter sets
// the argument.
TEST(SymbolsEndToEnd, GenericMethodCallsBindWithAnyTypeArguments) {
  // Take and Take2 are called with one and with two type arguments. The calls stand inside the
  // class without a qualifier, after the class name and after an object, as conditions and once as
  // a statement. The keyword string among the type arguments must not make "<" look like a
  // comparison.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"
                      "type TUtil = class\n"
                      "  class function Take<U>(out V: U): Boolean;\n"
                      "  class function Take2<U, W>(out V: U; out X: W): Boolean;\n"
                      "  procedure Use;\n"
                      "end;\n"
                      "implementation\n"
                      "class function TUtil.Take<U>(out V: U): Boolean; begin V := Default(U); Result := True; end;\n"
                      "class function TUtil.Take2<U, W>(out V: U; out X: W): Boolean;\n"
                      "begin V := Default(U); X := Default(W); Result := True; end;\n"
                      "procedure TUtil.Use;\nvar Own: string;\nbegin\n"
                      "  if Take<string>(Own) then WriteLn(Own);\n"
                      "end;\n"
                      "procedure P(const U: TUtil);\n"
                      "var OfClass, OfObject, Statement, Second: string; First, Left, Right: Integer;\nbegin\n"
                      "  if TUtil.Take<string>(OfClass) then WriteLn(OfClass);\n"
                      "  if U.Take<string>(OfObject) then WriteLn(OfObject);\n"
                      "  U.Take<string>(Statement);\n"
                      "  if U.Take2<Integer, string>(First, Second) then WriteLn(First, Second);\n"
                      "  if TUtil.Take2<Integer, Integer>(Left, Right) then WriteLn(Left, Right);\n"
                      "end;\nend.\n"),
            "");
  // Generic methods are listed under their name with the number of type parameters in angle
  // brackets: one for Take, two for Take2. The plain name would not find them.
  const TAbsBaseElement* Take = Run.One(slMethodFunctions, "Take<1>");
  const TAbsBaseElement* Take2 = Run.One(slMethodFunctions, "Take2<2>");
  ASSERT_NE(Take, nullptr);
  ASSERT_NE(Take2, nullptr);
  const struct {
    const char* Name;
    const TAbsBaseElement* Callee;
    // The index of the parameter that takes the variable, counted from 0. It matters for Take2,
    // whose two arguments go to the parameters V and X.
    int32_t Param;
  } Cases[] = {
      {"Own", Take, 0},   {"OfClass", Take, 0}, {"OfObject", Take, 0}, {"Statement", Take, 0},
      {"First", Take2, 0}, {"Second", Take2, 1}, {"Left", Take2, 0},    {"Right", Take2, 1},
  };
  for (const auto& C : Cases) {
    const TAbsBaseElement* V = Run.One(slVariables, C.Name);
    ASSERT_NE(V, nullptr) << C.Name;
    ASSERT_TRUE(V->Refs && V->RefCount() > 0) << C.Name;
    // The first reference is taken, not the last: except for Statement the variables are passed on
    // to WriteLn after the call, and that later reference is no out argument.
    const TRef Arg = (*V->Refs)[0];
    EXPECT_TRUE(Arg.Has(TRefFlag::OutP) && Arg.Has(TRefFlag::Set)) << C.Name;
    EXPECT_FALSE(Arg.Has(TRefFlag::UnkP)) << C.Name;
    EXPECT_EQ(Arg.Tag3(), static_cast<const TAbsSubprog*>(C.Callee)->ParamOrNil(C.Param)) << C.Name;
  }
}

// Type arguments name a generic method: the call chooses among the
// overloads with that many type parameters, never a plain one of the name;
// a call without them chooses among the plain ones.
TEST(SymbolsEndToEnd, TypeArgumentsChooseAmongTheGenericOverloads) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\n"                                                 // 1
                      "type Check = class\n"                                                       // 3
                      "  class procedure Equal<T>(const A, B: T); overload;\n"                     // 4
                      "  class procedure Equal<T>(const A, B: TArray<T>); overload;\n"             // 5
                      "  class procedure Equal(const A, B: Integer); overload;\n"                  // 6
                      "  class procedure Equal(const A, B: string); overload;\n"                   // 7
                      "end;\n"                                                                     // 8
                      "implementation\n"                                                           // 9
                      "class procedure Check.Equal<T>(const A, B: T); begin end;\n"                // 10
                      "class procedure Check.Equal<T>(const A, B: TArray<T>); begin end;\n"        // 11
                      "class procedure Check.Equal(const A, B: Integer); begin end;\n"             // 12
                      "class procedure Check.Equal(const A, B: string); begin end;\n"              // 13
                      "procedure P(const Items: TArray<Integer>; const X: Double);\n"              // 14
                      "begin\n"                                                                    // 15
                      "  Check.Equal<Double>(X, X);\n"                                             // 16
                      "  Check.Equal<Integer>(Items, Items);\n"                                    // 17
                      "  Check.Equal(1, 2);\n"                                                     // 18
                      "  Check.Equal('a', 'b');\n"                                                 // 19
                      "end;\nend.\n"),
            "");
  // The generic pair is listed as Equal<1> and the plain pair as Equal, so two lookups separate
  // them. Within each pair the order is that of the class declaration.
  const auto Generic = Run.All(slMethodProcedures, "Equal<1>");
  const auto Plain = Run.All(slMethodProcedures, "Equal");
  ASSERT_GE(Generic.size(), 2u);
  ASSERT_GE(Plain.size(), 2u);
  EXPECT_EQ(TUnitRun::Lines(Generic[0]), TLines{16}) << "a Double goes to the generic T";
  EXPECT_EQ(TUnitRun::Lines(Generic[1]), TLines{17}) << "an array of Integer to the generic TArray<T>";
  EXPECT_EQ(TUnitRun::Lines(Plain[0]), TLines{18});
  EXPECT_EQ(TUnitRun::Lines(Plain[1]), TLines{19});
}

// Pascal takes VALUE and Value for the same variable, so both assignments bind to it. What is
// collected is only the spelling that differs from the declaration.
TEST(SymbolsEndToEnd, LetterCaseOfNamesIsCollected) {
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\ninterface\nimplementation\n"
                      "procedure P;\nvar Value: Integer;\nbegin\n  VALUE := 1;\n  Value := 2;\nend;\nend.\n"),
            "");
  ASSERT_TRUE(Run.Structures().BadCaseElements);
  ASSERT_EQ(Run.Structures().BadCaseElements->Count(), 1);
  const TBadCaseElement& E = Run.Structures().BadCaseElements->GetElement(0);
  ASSERT_EQ(E.Locations.size(), 1u);
  EXPECT_EQ(E.Locations[0].Text, "VALUE");
  EXPECT_EQ(E.Locations[0].Loc.Position + 1, 7);
}

// Words that the language lets serve as names ("on" among the reserved
// words, the directives and the words of clauses) are names wherever a value
// stands: each place below references the enumeration value, and the unit
// is read to its end.
TEST(SymbolsEndToEnd, WordsThatMayBeNamesAreNamesWhereValuesStand) {
  // Each entry is a line of the program built below, with its number in that program. The same
  // table fills the source and afterwards lists the lines on which a reference is expected, so the
  // two cannot drift apart.
  const struct {
    int Line;
    const char* Text;  // "W" stands for the word
  } Places[] = {
      {4, "  TRange = Off..W;"},
      {5, "  TArr = array[Off..W] of Integer;"},
      {8, "  [TAttr(W)] TTagged = class end;"},
      {10, "  CPlain = W;"},
      {11, "  CTyped: TState = W;"},
      {12, "  CArray: array[0..1] of TState = (Off, W);"},
      {13, "  CSet = [Off, W];"},
      {14, "  COrd = Ord(W) + 1;"},
      {15, "  CRange = [Off..W];"},
      {16, "  CFirst: array[0..1] of TState = (W, Off);"},
      {20, "procedure P(A: TState = W; B: TStates = [W]);"},
      {22, "  CLocal = W;"},
      {26, "  const CInline = W;"},
      {27, "  const CInlineTyped: TState = W;"},
      {28, "  S := W;"},
      {30, "    W: S := Off;"},
      {31, "    Off, W: S := Off;"},
      {33, "  if (W in CSet) and (S = W) then S := Off;"},
  };
  for (const char* Word : {"On", "At", "Name", "Index", "Read", "Write", "Default", "Message", "Absolute",
                           "Platform", "Deprecated", "Experimental", "Out", "Stored", "Weak", "Implements", "Helper",
                           "Reference", "Strict", "Private", "Published", "Override", "Overload", "External",
                           "Forward", "Export", "Dispid", "Readonly", "Delayed", "Contains", "Requires"}) {
    SCOPED_TRACE(Word);
    // Index n holds source line n + 1. The lines set here and those from Places fill different
    // slots, and slots that neither of them sets stay empty, so a new entry needs a line number
    // that is still free.
    std::vector<std::string> Lines(36);
    Lines[0] = "unit Main;";
    Lines[1] = "interface";
    Lines[2] = "type TState = (Off, W); TStates = set of TState;";
    Lines[5] = "type";
    Lines[6] = "  TAttr = class(TCustomAttribute) constructor Create(A: TState); end;";
    Lines[8] = "const";
    // A constant placed after all the declarations that use the word in the interface. It is
    // looked up later to show that the section was read to its end.
    Lines[16] = "  CLast = 1;";
    Lines[17] = "implementation";
    Lines[18] = "constructor TAttr.Create(A: TState); begin end;";
    Lines[20] = "const";
    Lines[22] = "var S: TState;";
    Lines[23] = "begin";
    Lines[28] = "  case S of";
    Lines[31] = "  end;";
    Lines[33] = "end;";
    Lines[34] = "end.";
    for (const auto& P : Places) Lines[P.Line - 1] = P.Text;
    std::string Text;
    // L is a copy, so the placeholder is replaced without changing Lines.
    for (std::string L : Lines) {
      // Only a W standing alone is replaced, which means that no letter or digit touches it: in
      // "[TAttr(W)]" the neighbours are brackets, so with "On" it becomes "[TAttr(On)]". The
      // search goes on one character after the hit, so the first letter of an inserted "Write" or
      // "Weak" is not taken for a placeholder again. The casts are needed because isalnum is
      // undefined for negative char values.
      for (size_t At = L.find('W'); At != std::string::npos; At = L.find('W', At + 1))
        if ((At == 0 || !std::isalnum(static_cast<unsigned char>(L[At - 1]))) &&
            (At + 1 == L.size() || !std::isalnum(static_cast<unsigned char>(L[At + 1]))))
          L.replace(At, 1, Word);
      Text += L + "\n";
    }
    TUnitRun Run;
    // The complete source is added to the message, since it exists only in memory and in a folder
    // that is removed with the run.
    ASSERT_EQ(Run.Parse(Text), "") << Text;
    EXPECT_NE(Run.One(slConstants, "CLast"), nullptr);
    const TAbsBaseElement* Value = nullptr;
    // Other constants might carry the word as their name, so the enumeration value is picked by
    // its kind.
    for (TAbsBaseElement* E : Run.All(slConstants, Word))
      if (E->IsEnumerated()) Value = E;
    ASSERT_NE(Value, nullptr);
    const std::vector<int32_t> Refs = TUnitRun::Lines(Value);
    for (const auto& P : Places)
      EXPECT_NE(std::find(Refs.begin(), Refs.end(), P.Line), Refs.end()) << "line " << P.Line << ": " << P.Text;
    // A variable of that name begins a statement.
    TUnitRun Statement;
    // A second program tests the word at the start of a statement, where a parser could take it
    // for a directive or a clause. Run and Statement are alive together here, each with its own
    // folder.
    const std::string W = Word;
    ASSERT_EQ(Statement.Parse("unit Main;\ninterface\nimplementation\nvar " + W + ": Boolean;\n"  // 1-4
                              "procedure Q;\nbegin\n  " + W + " := True;\n"                    // 5-7
                              "  if " + W + " then Exit;\nend;\nend.\n"),                       // 8-10
              "");
    EXPECT_EQ(TUnitRun::Lines(Statement.One(slVariables, Word)), (std::vector<int32_t>{7, 8}));
  }
}

}  // namespace

// A bare name inside a method: the method's own nested routines come
// first, then the members of its class, then the unit's globals; a routine
// nested in another routine is seen only inside that routine.
TEST(SymbolsEndToEnd, BareCallInAMethodBindsByScope) {
  struct TCase {
    const char* Name;
    const char* InInterface;       // line 3, before the class
    const char* Before;            // line 9, before the class's methods
    const char* InMethod;          // line 12, the declarations of TFoo.Run
    const char* After;             // line 16, after the class's methods
    // Written as the owner's name, a dot and Step for a method or a nested routine, and as plain
    // Step for a routine of the unit.
    const char* Binds;             // the Step that the call on line 14 calls
    // The text of the call. The default is the bare name, and only the last case replaces it, to
    // name the routine through the unit.
    const char* Call = "Step";
  };
  // Outer with a nested Step that calls itself, and a body that calls it once more. All of it is
  // on one line, which the check of Outer's Step below depends on.
  const char* Nested = "procedure Outer; procedure Step; begin if False then Step end; begin Step end;";
  const char* Global = "procedure Step; begin end;";
  // Kept in a named string because the table stores only the pointer from c_str(), which has to
  // stay valid while the cases run.
  const std::string NestedThenGlobal = std::string(Nested) + " " + Global;
  const TCase Cases[] = {
      {"another routine's nested routine", "", Nested, "", "", "TFoo.Step"},
      {"nested routines of routines before and after", "", Nested, "", Nested, "TFoo.Step"},
      {"a global declared before", "", Global, "", "", "TFoo.Step"},
      {"a global declared after", "", "", "", Global, "TFoo.Step"},
      {"a global of the interface", "procedure Step;", Global, "", "", "TFoo.Step"},
      {"the method's own nested routine", "", Nested, "procedure Step; begin end;", Global, "Run.Step"},
      {"named through the unit", "", NestedThenGlobal.c_str(), "", "", "Step", "Main.Step"},
  };
  for (const TCase& C : Cases) {
    TUnitRun Run;
    // The first piece is turned into a std::string so that the + that follows joins text, as two
    // character pointers cannot be added. An empty fragment still gives its line break, which
    // keeps the line numbers the same in all cases.
    ASSERT_EQ(Run.Parse(std::string("unit Main;\n"                        // 1
                                    "interface\n") +                      // 2
                        C.InInterface + "\n" +                            // 3
                        "type TFoo = class\n"                             // 4
                        "  procedure Step;\n"                             // 5
                        "  procedure Run;\n"                              // 6
                        "end;\n"                                          // 7
                        "implementation\n" +                              // 8
                        C.Before + "\n" +                                 // 9
                        "procedure TFoo.Step; begin end;\n"               // 10
                        "procedure TFoo.Run;\n" +                         // 11
                        C.InMethod + "\n" +                               // 12
                        "begin\n" +                                       // 13
                        "  " + C.Call + ";\n" +                           // 14
                        "end;\n" +                                        // 15
                        C.After + "\n" +                                  // 16
                        "end.\n"),
              "")
        << C.Name;
    std::vector<std::string> Called;
    // Procedures of the unit and nested ones are in one list and methods in another. Both are
    // gathered so that a call bound to the wrong kind of routine is seen as well.
    std::vector<TAbsBaseElement*> Steps = Run.All(slProcedures, "Step");
    for (TAbsBaseElement* M : Run.All(slMethodProcedures, "Step")) Steps.push_back(M);
    for (const TAbsBaseElement* S : Steps) {
      const TLines L = TUnitRun::Lines(S);
      if (S->SubprogOwner != nullptr && S->SubprogOwner->GetName() == "Outer") {
        EXPECT_EQ(L, TLines(2, S->DeclBegins + 1)) << C.Name << ": itself and Outer call it";
      }
      if (std::find(L.begin(), L.end(), 14) == L.end()) continue;
      // The class comes first, then the routine around it. This gives TFoo.Step for the method,
      // Run.Step for the routine nested in the method, and a plain Step when there is neither.
      const TAbsBaseElement* Scope = S->Owner != nullptr ? S->Owner : S->SubprogOwner;
      Called.push_back(Scope != nullptr ? Scope->GetName() + "." + S->GetName() : S->GetName());
    }
    // The whole list is compared, so the case fails when the call is bound to nothing and also
    // when it is bound to more than one Step.
    EXPECT_EQ(Called, std::vector<std::string>{C.Binds}) << C.Name;
  }
}

// Overloads of a name nested in a routine are candidates only inside it: a
// call after the routine chooses among the unit's overloads alone.
TEST(SymbolsEndToEnd, NestedOverloadsAreNoCandidatesOutsideTheirRoutine) {
  // The versions of Log nested in Outer take an Integer and a string, those of the unit a Double
  // and a Boolean. The call Log(2) after Outer would suit the nested Integer version best, so it
  // shows whether candidates from inside the routine leak out.
  TUnitRun Run;
  ASSERT_EQ(Run.Parse("unit Main;\n"                                          // 1
                      "interface\n"                                           // 2
                      "implementation\n"                                      // 3
                      "procedure Outer;\n"                                    // 4
                      "  procedure Log(I: Integer); overload; begin end;\n"   // 5
                      "  procedure Log(S: string); overload; begin end;\n"    // 6
                      "begin\n"                                               // 7
                      "  Log(1);\n"                                           // 8
                      "end;\n"                                                // 9
                      "procedure Log(D: Double); overload; begin end;\n"      // 10
                      "procedure Log(B: Boolean); overload; begin end;\n"     // 11
                      "procedure Run;\n"                                      // 12
                      "begin\n"                                               // 13
                      "  Log(2);\n"                                           // 14
                      "  Log(True);\n"                                        // 15
                      "end;\n"                                                // 16
                      "end.\n"),
            "");
  const auto Logs = Run.All(slProcedures, "Log");
  ASSERT_EQ(Logs.size(), 4u);
  EXPECT_EQ(TUnitRun::Lines(Logs[0]), TLines{8});
  EXPECT_EQ(TUnitRun::Lines(Logs[1]), TLines{});
  EXPECT_EQ(TUnitRun::Lines(Logs[2]), TLines{14}) << "an Integer goes to the Double";
  EXPECT_EQ(TUnitRun::Lines(Logs[3]), TLines{15});
}
