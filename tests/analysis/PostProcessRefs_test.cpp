// The reference passes after parsing, each shown by what it does to the
// element model of a small parsed project.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PostProcessRun.h"

namespace kivtest {
namespace {

using kiv::TAbsBaseElement;
using kiv::TRef;
using kiv::TRefFlag;

bool HasRefAtLine(const TAbsBaseElement* E, int32_t Line) {
  const std::vector<int32_t> Lines = RefLines(E);
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// Three descendants in one unit redeclare Hello with default, strict private and private
// visibility, so the same call meets each case. The marker in the body of Run is what the tests
// look up, and moving lines is harmless as long as the marker stays on the line of the call.
const std::string kDispatchMain =
    "unit Main;\n"
    "interface\n"
    "type\n"
    "  TBase = class\n"
    "    class procedure Hello; virtual;\n"
    "  end;\n"
    "  TBaseClass = class of TBase;\n"
    "  TDerived = class(TBase)\n"
    "    class procedure Hello; override;\n"
    "  end;\n"
    "  THidden = class(TBase)\n"
    "  strict private\n"
    "    class procedure Hello; override;\n"
    "  end;\n"
    "  TNear = class(TBase)\n"
    "  private\n"
    "    class procedure Hello; override;\n"
    "  end;\n"
    "procedure Run(C: TBaseClass);\n"
    "implementation\n"
    "class procedure TBase.Hello; begin end;\n"
    "class procedure TDerived.Hello; begin end;\n"
    "class procedure THidden.Hello; begin end;\n"
    "class procedure TNear.Hello; begin end;\n"
    "procedure Run(C: TBaseClass);\n"
    "begin\n"
    "  C.Hello; // call\n"
    "end;\n"
    "end.\n";

// TFar repeats the private redeclaration of TNear from another unit. Private members are visible
// throughout their own unit, so the unit boundary is the one difference between the two classes.
const std::string kDispatchOther =
    "unit Other;\n"
    "interface\n"
    "uses Main;\n"
    "type\n"
    "  TFar = class(TBase)\n"
    "  private\n"
    "    class procedure Hello; override;\n"
    "  end;\n"
    "implementation\n"
    "class procedure TFar.Hello; begin end;\n"
    "end.\n";

// Both units are named in the uses clause, which brings TFar into the project although nothing
// calls it by name.
const std::string kDispatchProgram =
    "program Prog;\nuses Main, Other;\nbegin\n  Run(TDerived);\nend.\n";

// A call through a class reference reaches every redeclaration in the
// descendants that the call can dispatch to, as far as visibility lets it.
TEST(PostProcessRefs, ClassReferenceCallsReachDescendantRedeclarations) {
  TPostParseRun Run({{"Prog.dpr", kDispatchProgram}, {"Main.pas", kDispatchMain}, {"Other.pas", kDispatchOther}});
  ASSERT_EQ(Run.Error, "");
  const int32_t Call = Run.LineOf("// call", 1);
  TAbsBaseElement* Base = Run.Member("TBase", "Hello");
  ASSERT_NE(Base, nullptr);
  // These checks come before the pass, so a reference the parser failed to record shows up here
  // and is not mistaken for a failure to hand it on.
  ASSERT_TRUE(Base->HasReferenceOfKind()) << "the call through C is a class-reference read";
  ASSERT_TRUE(HasRefAtLine(Base, Call));

  kiv::PropagateDispatchedRefs(Run.Globals());
  struct TCase {
    const char* Type;
    bool Gets;
  };
  // THidden is left out because strict private hides the method even from code in its own unit.
  // TNear is reached since Run is in the same unit, and TFar is not, because its private method
  // lies in a different one.
  const TCase Cases[] = {{"TDerived", true}, {"THidden", false}, {"TNear", true}, {"TFar", false}};
  for (const TCase& C : Cases) {
    const TAbsBaseElement* Hello = Run.Member(C.Type, "Hello");
    ASSERT_NE(Hello, nullptr) << C.Type;
    EXPECT_EQ(HasRefAtLine(Hello, Call), C.Gets) << C.Type;
  }
  // The copied reference is one of the dispatched kind in its turn.
  kiv::MarkDispatchedRedeclarationsUsed(Run.Globals());
  // This depends on the earlier propagation pass having run, since TDerived.Hello is given the
  // reference to the call there.
  EXPECT_TRUE(Run.Member("TDerived", "Hello")->HasFlag(kiv::efPossiblyUsed));
  // Base holds a reference of the same kind, yet stays unmarked: the flag goes to redeclarations,
  // not to the method they redeclare.
  EXPECT_FALSE(Base->HasFlag(kiv::efPossiblyUsed));
}

// The project is the one in which the propagation gives TDerived.Hello a reference, so an
// unchanged count here comes from the setting and not from a lack of calls through a class
// reference.
TEST(PostProcessRefs, TargetZeroHandsNothingOn) {
  TPostParseRun Run({{"Prog.dpr", kDispatchProgram}, {"Main.pas", kDispatchMain}, {"Other.pas", kDispatchOther}});
  ASSERT_EQ(Run.Error, "");
  // The setting is changed after the project is parsed and before the passes run, so the
  // references the parser recorded are not affected by it.
  Run.Globals().Settings.Target = 0;
  // The count is taken from the parsed model, so the comparison below leaves out whatever the
  // parser itself recorded.
  const int Before = Run.Member("TDerived", "Hello")->RefCount();
  kiv::PropagateDispatchedRefs(Run.Globals());
  kiv::PropagateInternalCallsToOverrides(Run.Globals());
  EXPECT_EQ(Run.Member("TDerived", "Hello")->RefCount(), Before);
}

// A template method of a class calling its own virtual method calls every
// override; the abstract declaration keeps no references.
TEST(PostProcessRefs, InternalCallsOfAVirtualMethodReachItsOverrides) {
  // Draw is called twice on TShape: inside Paint on the object itself, and from a free procedure
  // through a variable. TLoose has a virtual Draw too but no tie to TShape, which shows whether
  // overrides are found by ancestry or merely by name.
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                      "unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  TShape = class\n"
                      "    procedure Draw; virtual; abstract;\n"
                      "    procedure Paint;\n"
                      "  end;\n"
                      "  TCircle = class(TShape)\n"
                      "    procedure Draw; override;\n"
                      "  end;\n"
                      "  TLoose = class\n"
                      "    procedure Draw; virtual;\n"
                      "  end;\n"
                      "implementation\n"
                      "procedure TShape.Paint;\n"
                      "begin\n"
                      "  Draw; // inner\n"
                      "end;\n"
                      "procedure TCircle.Draw; begin end;\n"
                      "procedure TLoose.Draw; begin end;\n"
                      "procedure Outside(S: TShape);\n"
                      "begin\n"
                      "  S.Draw; // outer\n"
                      "end;\n"
                      "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  TAbsBaseElement* Abstract = Run.Member("TShape", "Draw");
  TAbsBaseElement* Circle = Run.Member("TCircle", "Draw");
  ASSERT_NE(Abstract, nullptr);
  ASSERT_NE(Circle, nullptr);
  // Both calls must sit on the abstract method first, otherwise the missing outer reference on
  // TCircle.Draw would prove nothing.
  ASSERT_TRUE(HasRefAtLine(Abstract, Run.LineOf("// inner")));
  ASSERT_TRUE(HasRefAtLine(Abstract, Run.LineOf("// outer")));
  const int Before = Circle->RefCount();

  kiv::PropagateInternalCallsToOverrides(Run.Globals());
  // Of the two references on the abstract method only the inner one is handed on, so the count
  // grows by one and not by two.
  EXPECT_EQ(Circle->RefCount(), Before + 1);
  EXPECT_TRUE(HasRefAtLine(Circle, Run.LineOf("// inner")));
  EXPECT_FALSE(HasRefAtLine(Circle, Run.LineOf("// outer")));
  // Both references go, from two to none. The outer one is dropped as well, although no override
  // received it.
  EXPECT_EQ(Abstract->RefCount(), 0);
  // Sharing the name and being virtual is not enough, the method has to belong to a descendant of
  // TShape.
  EXPECT_FALSE(HasRefAtLine(Run.Member("TLoose", "Draw"), Run.LineOf("// inner")));
}

// A call named on a variable of the ancestor class that was last made of a
// descendant runs the descendant's override: the ancestor's virtual method
// gets the call's reference from the parser, directly or through an
// override between, and the use of its result from the pass where the call
// uses the override's. A method the descendant does not override keeps its
// own call alone.
TEST(PostProcessRefs, CallsOnAVariableMadeOfADescendantUseTheVirtualMethod) {
  // B is declared as TBase but holds a TInts. Count is overridden directly in TInts, Size also in
  // TMid between the two, and Tint is not virtual, so each call takes a different path to the
  // method that gets the reference.
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                      "unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  TBase = class\n"
                      "    function Count: Integer; virtual;\n"
                      "    function Size: Integer; virtual;\n"
                      "    procedure Tint;\n"
                      "  end;\n"
                      "  TMid = class(TBase)\n"
                      "    function Size: Integer; override;\n"
                      "  end;\n"
                      "  TInts = class(TMid)\n"
                      "    function Count: Integer; override;\n"
                      "    function Size: Integer; override;\n"
                      "  end;\n"
                      "implementation\n"
                      "function TBase.Count: Integer; begin Result := 0; end;\n"
                      "function TBase.Size: Integer; begin Result := 0; end;\n"
                      "procedure TBase.Tint; begin end;\n"
                      "function TMid.Size: Integer; begin Result := 1; end;\n"
                      "function TInts.Count: Integer; begin Result := 1; end;\n"
                      "function TInts.Size: Integer; begin Result := 2; end;\n"
                      "procedure Run;\n"
                      "var\n"
                      "  B: TBase;\n"
                      "  N: Integer;\n"
                      "begin\n"
                      "  B := TInts.Create;\n"
                      "  N := B.Count; // count\n"
                      "  B.Size; // size\n"
                      "  B.Tint; // tint\n"
                      "  B.Free;\n"
                      "  Writeln(N);\n"
                      "end;\n"
                      "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  TAbsBaseElement* Count = Run.Member("TBase", "Count");
  TAbsBaseElement* Size = Run.Member("TBase", "Size");
  ASSERT_NE(Count, nullptr);
  ASSERT_NE(Size, nullptr);
  EXPECT_TRUE(HasRefAtLine(Count, Run.LineOf("// count")));
  EXPECT_TRUE(HasRefAtLine(Size, Run.LineOf("// size")));
  // The class between is passed over: the reference for the call of Size goes to the virtual
  // method at the top, not to the override in TMid.
  EXPECT_FALSE(HasRefAtLine(Run.Member("TMid", "Size"), Run.LineOf("// size")));
  // With no override in TInts there is nothing to add, and the one reference is the call marked
  // tint.
  EXPECT_EQ(Run.Member("TBase", "Tint")->RefCount(), 1);
  // The parser has recorded the reference but not the use of the result, although the call stands
  // on the right of an assignment. Checking this first shows that the change below is the work of
  // the pass.
  EXPECT_FALSE(Count->IsCalledAsFunction());

  kiv::HandOnDispatchedCalls(Run.Globals());
  EXPECT_TRUE(Count->IsCalledAsFunction());
  // The call of Size is a statement of its own and drops the result, so the pass has no use to
  // hand on.
  EXPECT_FALSE(Size->IsCalledAsFunction());
  // Only the use of the result is added. A second reference for the same call would make the count
  // two.
  EXPECT_EQ(Count->RefCount(), 1);
}

// The calls handed on to an override use its result where they use the
// virtual method's: a call whose result the statement drops hands on none.
TEST(PostProcessRefs, InternalCallsHandOnTheUseOfTheResult) {
  // Describe holds one call of each sort: Size stands alone as a statement, while the result of
  // Name is passed to Exit. Neither override is called by name anywhere, so what they have after
  // the pass was handed on to them.
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                      "unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  TBase = class\n"
                      "    function Name: string; virtual;\n"
                      "    function Size: Integer; virtual;\n"
                      "    function Describe: string;\n"
                      "  end;\n"
                      "  TDerived = class(TBase)\n"
                      "    function Name: string; override;\n"
                      "    function Size: Integer; override;\n"
                      "  end;\n"
                      "implementation\n"
                      "function TBase.Name: string; begin Result := ''; end;\n"
                      "function TBase.Size: Integer; begin Result := 0; end;\n"
                      "function TBase.Describe: string;\n"
                      "begin\n"
                      "  Size;\n"
                      "  Exit(Name);\n"
                      "end;\n"
                      "function TDerived.Name: string; begin Result := 'd'; end;\n"
                      "function TDerived.Size: Integer; begin Result := 1; end;\n"
                      "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  // The overrides are examined here, not the methods of TBase that Describe names.
  TAbsBaseElement* Name = Run.Member("TDerived", "Name");
  TAbsBaseElement* Size = Run.Member("TDerived", "Size");
  ASSERT_NE(Name, nullptr);
  ASSERT_NE(Size, nullptr);
  // Were the override already called as a function after parsing, the expectation after the pass
  // would hold without it.
  ASSERT_FALSE(Name->IsCalledAsFunction());

  kiv::PropagateInternalCallsToOverrides(Run.Globals());
  EXPECT_EQ(Name->RefCount(), 1);
  EXPECT_TRUE(Name->IsCalledAsFunction());
  // The dropped result does not stop the reference itself: Size gets its call just as Name does,
  // and only the use of the result is missing.
  EXPECT_EQ(Size->RefCount(), 1);
  EXPECT_FALSE(Size->IsCalledAsFunction());
}

// Two passes set the same flag, and the flag stays set, so the order in which they run and are
// checked matters throughout this test. The three pairs of classes differ in whether the first
// declaration is a thread's Execute, a dynamic method or a plain virtual one.
TEST(PostProcessRefs, OverridesOfVirtualMethodsAndThreadExecuteCountAsUsed) {
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                      "unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  TThread = class\n"
                      "    procedure Execute; virtual; abstract;\n"
                      "  end;\n"
                      "  TWorker = class(TThread)\n"
                      "    procedure Execute; override;\n"
                      "  end;\n"
                      "  TJob = class\n"
                      "    procedure Execute; dynamic;\n"
                      "  end;\n"
                      "  TSubJob = class(TJob)\n"
                      "    procedure Execute; override;\n"
                      "  end;\n"
                      "  TBase = class\n"
                      "    procedure Step; virtual;\n"
                      "  end;\n"
                      "  TStep = class(TBase)\n"
                      "    procedure Step; override;\n"
                      "  end;\n"
                      "implementation\n"
                      "procedure TWorker.Execute; begin end;\n"
                      "procedure TJob.Execute; begin end;\n"
                      "procedure TSubJob.Execute; begin end;\n"
                      "procedure TBase.Step; begin end;\n"
                      "procedure TStep.Step; begin end;\n"
                      "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  // The member is looked up anew at each call, so the same question can be asked after either
  // pass.
  const auto Used = [&](const char* Type, const char* Name) {
    return Run.Member(Type, Name)->HasFlag(kiv::efPossiblyUsed);
  };
  // This pass has to run first: TWorker.Execute overrides a virtual method as well, and after the
  // other pass its flag would no longer show which of the two had set it.
  kiv::MarkThreadExecuteUsed(Run.Globals());
  EXPECT_TRUE(Used("TWorker", "Execute"));
  // TSubJob has an override with the very same name, so the name Execute alone must not be enough.
  EXPECT_FALSE(Used("TSubJob", "Execute")) << "not a thread";
  kiv::MarkVirtualOverridesUsed(Run.Globals());
  EXPECT_TRUE(Used("TStep", "Step"));
  // Its own directive is override, as with TStep. What decides is the directive of the method
  // first declared in TJob, which is dynamic.
  EXPECT_FALSE(Used("TSubJob", "Execute")) << "a dynamic method does not count";
  // Only the override is marked, the method that introduced it has to earn its use by other means.
  EXPECT_FALSE(Used("TBase", "Step")) << "the virtual method itself";
}

// X := X + 1 is recorded as a write and then a read at one place: the read
// comes first afterwards, and the references are numbered in list order.
TEST(PostProcessRefs, AnAssignmentReadingItsTargetListsTheReadFirst) {
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                      "unit Main;\n"
                      "interface\n"
                      "implementation\n"
                      "var X: Integer;\n"
                      "procedure P;\n"
                      "begin\n"
                      "  X := 0;\n"
                      "  X := X + 1; // both\n"
                      "  Writeln(X);\n"
                      "end;\n"
                      "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  TAbsBaseElement* X = Run.Var("X");
  ASSERT_NE(X, nullptr);
  // One write for X := 0, a write and a read for the marked line, and one read in Writeln make
  // four.
  ASSERT_EQ(X->RefCount(), 4);
  const int32_t Both = Run.LineOf("// both");
  // Spells the references on the marked line in list order, S for a write and R for a read. The
  // other two references to X lie on other lines and are left out, so the text has two letters.
  const auto Kinds = [&] {
    std::string Text;
    for (int32_t I = 0; I < X->Refs->Count(); ++I) {
      const TRef& R = (*X->Refs)[I];
      if (R.Loc.Position == Both) Text += R.IsSet() ? "S" : "R";
    }
    return Text;
  };
  ASSERT_EQ(Kinds(), "SR") << "as the parser records it";
  kiv::OrderAssignmentRefs(Run.Globals());
  // Only the order changes. Two letters still means that neither reference was lost or doubled by
  // the exchange.
  EXPECT_EQ(Kinds(), "RS");
  // The whole list is checked, not just the exchanged pair: the four references must carry 0, 1, 2
  // and 3, so swapping entries without renumbering them would fail here.
  for (int32_t I = 0; I < X->Refs->Count(); ++I) EXPECT_EQ((*X->Refs)[I].Index, I);
}

// A member access counts for the variable that owns the member, once per
// place; a member of Result marks the place as one where the result is set.
TEST(PostProcessRefs, MemberAccessesCountForTheOwningVariable) {
  // P writes the member three times on separate lines, which leaves a middle entry to take out and
  // restore. Make writes a member of Result and is the only function that does.
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                                   "unit Main;\n"
                                   "interface\n"
                                   "type\n"
                                   "  TRec = record F: Integer; end;\n"
                                   "implementation\n"
                                   "var Rec: TRec;\n"
                                   "function Make: TRec;\n"
                                   "begin\n"
                                   "  Result.F := 0; // result\n"
                                   "end;\n"
                                   "procedure P;\n"
                                   "begin\n"
                                   "  Rec.F := 1; // first\n"
                                   "  Rec.F := 2; // second\n"
                                   "  Rec.F := 3; // third\n"
                                   "end;\n"
                                   "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  TAbsBaseElement* Rec = Run.Var("Rec");
  ASSERT_NE(Rec, nullptr);
  const int32_t First = Run.LineOf("// first"), Second = Run.LineOf("// second"), Third = Run.LineOf("// third");
  ASSERT_EQ(RefLines(Rec), (std::vector<int32_t>{First, Second, Third}));
  // Without the owner's own reference at the second access, the member's
  // reference stands for it.
  Rec->Refs->Delete(1);

  kiv::PropagateMemberRefsToOwners(Run.Globals());
  EXPECT_EQ(RefLines(Rec), (std::vector<int32_t>{First, Second, Third}));
  // Writing Rec.F is a write of the member, and the copy keeps that flag, which tells it apart
  // from the entry that was deleted.
  EXPECT_TRUE((*Rec->Refs)[1].IsSet()) << "the member's reference, copied";
  // The access on the first line writes the member as well, but the place already had a reference
  // on the variable, so the pass left that one as it was.
  EXPECT_FALSE((*Rec->Refs)[0].IsSet()) << "an existing reference keeps its flags";

  const kiv::TPascalFunction* Make = kiv::AsFunction(Run.All(kiv::slFunctions, "Make").front());
  ASSERT_NE(Make, nullptr);
  // The set is copied into a vector to compare it whole, which also proves that no other place was
  // added. The 0 is the module index of the only file.
  EXPECT_EQ(std::vector<kiv::TLoc>(Make->ResultSet.begin(), Make->ResultSet.end()),
            (std::vector<kiv::TLoc>{{0, Run.LineOf("// result")}}));
}

// The owner's references as the parser left them: a unit's before the
// program's, which the program's uses clause had parsed first.
TEST(PostProcessRefs, MemberAccessesFromSeveralModulesCountOncePerPlace) {
  TPostParseRun Run(TProjectFiles{{"Prog.dpr",
                                   "program Prog;\n"
                                   "uses Lib;\n"
                                   "begin\n"
                                   "  Rec.F := 1; // program\n"
                                   "  Rec.F := 2;\n"
                                   "end.\n"},
                                  {"Lib.pas",
                                   "unit Lib;\n"
                                   "interface\n"
                                   "type TRec = record F: Integer; end;\n"
                                   "var Rec: TRec;\n"
                                   "implementation\n"
                                   "procedure P;\n"
                                   "begin\n"
                                   "  Rec.F := 3; // unit\n"
                                   "  Rec.F := 4;\n"
                                   "end;\n"
                                   "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  TAbsBaseElement* Rec = Run.Var("Rec");
  ASSERT_NE(Rec, nullptr);
  // Module and line are taken together, in list order, because lines from two files cannot be told
  // apart or ordered by number alone.
  const auto Places = [&] {
    std::vector<std::pair<int32_t, int32_t>> P;
    for (int32_t I = 0; I < Rec->Refs->Count(); ++I) P.emplace_back((*Rec->Refs)[I].Loc.ModIdx, (*Rec->Refs)[I].Loc.Position);
    return P;
  };
  // A copy made before the deletions, which serves as the expected result at the end.
  const auto Parsed = Places();
  ASSERT_EQ(Parsed.size(), 4u);
  // The unit has the higher module index and still stands in front, so the list is not sorted by
  // module. A search that took it to be sorted could miss entries and add places twice.
  ASSERT_GT(Parsed.front().first, Parsed.back().first) << "the unit's references come first";
  // The higher index goes first, since deleting entry 0 would shift the rest and leave no entry 3.
  // This takes out one place of each module, the unit's first and the program's last, and keeps
  // the two in the middle.
  Rec->Refs->Delete(3);
  Rec->Refs->Delete(0);

  kiv::PropagateMemberRefsToOwners(Run.Globals());
  EXPECT_EQ(Places(), Parsed);
}

// The number of type parameters becomes part of the name, so generic types that differ only in
// that number can be kept apart.
TEST(PostProcessRefs, GenericTypesAreNamedByTheirArity) {
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                      "unit Main;\n"
                      "interface\n"
                      "type\n"
                      "  TPair<K, V> = class end;\n"
                      "  TBox<T> = class end;\n"
                      "  TPlain = class end;\n"
                      "implementation\n"
                      "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  kiv::InternGenericTypeNames(Run.Globals());
  kiv::TAnalysisGlobals& G = Run.Globals();
  struct TCase {
    const char* Display;
    const char* Interned;
  };
  // TPair has the two parameters K and V and is named with 2, TBox has one, and a type without
  // parameters gets no suffix. The interned form is in lower case, as Pascal names do not depend
  // on case.
  for (const TCase& C : {TCase{"TPair<2>", "tpair<2>"}, TCase{"TBox<1>", "tbox<1>"}, TCase{"TPlain", "tplain"}}) {
    const kiv::TPascalType* T = Run.Type(C.Display);
    ASSERT_NE(T, nullptr) << C.Display;
    // The id stored in the type must be the very one that a lookup of the interned text gives, so
    // comparing display names would not be enough.
    EXPECT_EQ(T->NameId, G.LookupName(C.Interned)) << C.Display;
  }
}

}  // namespace
}  // namespace kivtest
