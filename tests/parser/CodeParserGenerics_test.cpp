// Generic parameter lists and the instances that argument lists find or
// make: one instance per generic and argument elements, nested arguments,
// element types, lists that name the generic itself, constraints; generic
// methods beside plain overloads of their name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ParsedUnits.h"

namespace kiv {
namespace {

using kivtest::TParsedUnits;

const char* const kBox =
    "type\r\n"
    "  TBox<T> = class\r\n"
    "    Value: T;\r\n"
    "    function Get: T;\r\n"
    "  end;\r\n";

TEST(GenericInstances, OneInstancePerArgumentsWithMembersRetyped) {
  TParsedUnits R(TParsedUnits::Unit(std::string(kBox) +
                                  "var\r\n"
                                  "  A: TBox<Integer>;\r\n"
                                  "  B: TBox<Integer>;\r\n"
                                  "  C: TBox<string>;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* A = R.TypeOfVar("A");
  TPascalType* C = R.TypeOfVar("C");
  ASSERT_NE(A, nullptr);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(R.TypeOfVar("B"), A);
  EXPECT_NE(C, A);
  EXPECT_EQ(A->GetDisplayName(), "TBox<Integer>");
  EXPECT_FALSE(A->IsGeneric());
  ASSERT_EQ(A->GenericArgCount(), 1);
  EXPECT_EQ((*A->GenericArgs)[0], R.Type("Integer"));
  EXPECT_EQ(TParsedUnits::Field(A, "Value")->PasType, R.Type("Integer"));
  EXPECT_EQ(TParsedUnits::Field(C, "Value")->PasType, R.Type("UnicodeString"));
  TPascalFunction* Get = AsFunction(TParsedUnits::Member(A, "Get"));
  ASSERT_NE(Get, nullptr);
  EXPECT_EQ(Get->ResultType(), R.Type("Integer"));
  // A class instance has no element type.
  EXPECT_EQ(A->BaseType, nullptr);
}

TEST(GenericInstances, NestedArgumentsKeepTheNestedInstance) {
  TParsedUnits R(TParsedUnits::Unit(std::string(kBox) +
                                  "var\r\n"
                                  "  Inner: TBox<Integer>;\r\n"
                                  "  Outer: TBox<TBox<Integer>>;\r\n"
                                  "  Deep: TBox<TBox<TBox<Byte>>>;\r\n"
                                  "  Twice: TBox<TBox<Integer>>;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Inner = R.TypeOfVar("Inner");
  TPascalType* Outer = R.TypeOfVar("Outer");
  ASSERT_NE(Outer, nullptr);
  EXPECT_EQ(Outer->GetDisplayName(), "TBox<TBox<Integer>>");
  ASSERT_EQ(Outer->GenericArgCount(), 1);
  EXPECT_EQ((*Outer->GenericArgs)[0], Inner);
  EXPECT_EQ(TParsedUnits::Field(Outer, "Value")->PasType, Inner);
  EXPECT_EQ(R.TypeOfVar("Twice"), Outer);
  ASSERT_NE(R.TypeOfVar("Deep"), nullptr);
  EXPECT_EQ(R.TypeOfVar("Deep")->GetDisplayName(), "TBox<TBox<TBox<Byte>>>");
}

TEST(GenericInstances, ArgumentsThatOnlyPrintAlikeGiveTwoInstances) {
  TParsedUnits R({{"Main",
                  "unit Main;\r\ninterface\r\nuses Boxes, Items;\r\n"
                  "type TItem = record Name: string; end;\r\n"
                  "var Mine: TBox<TItem>;\r\nimplementation\r\n"
                  "procedure Local;\r\ntype TItem = record Flag: Boolean; end;\r\nvar Inner: TBox<TItem>;\r\n"
                  "begin end;\r\nend.\r\n"},
                 {"Boxes", std::string("unit Boxes;\r\ninterface\r\n") + kBox + "implementation\r\nend.\r\n"},
                 {"Items",
                  "unit Items;\r\ninterface\r\nuses Boxes;\r\n"
                  "type TItem = record Size: Integer; end;\r\n"
                  "var Theirs: TBox<TItem>;\r\nimplementation\r\nend.\r\n"}});
  ASSERT_EQ(R.Error, "");
  TPascalType* Mine = R.TypeOfVar("Mine");
  TPascalType* Theirs = R.TypeOfVar("Theirs");
  ASSERT_NE(Mine, nullptr);
  ASSERT_NE(Theirs, nullptr);
  EXPECT_NE(Mine, Theirs);
  ASSERT_EQ(Mine->GenericArgCount(), 1);
  TPascalType* MyItem = (*Mine->GenericArgs)[0];
  ASSERT_NE(MyItem, nullptr);
  EXPECT_NE(TParsedUnits::Field(MyItem, "Name"), nullptr);
  EXPECT_EQ(TParsedUnits::Field(Mine, "Value")->PasType, MyItem);
  // A local TItem of a routine is another argument again.
  TPascalType* Inner = R.TypeOfVar("Inner");
  ASSERT_NE(Inner, nullptr);
  EXPECT_NE(Inner, Mine);
  ASSERT_EQ(Inner->GenericArgCount(), 1);
  EXPECT_NE(TParsedUnits::Field((*Inner->GenericArgs)[0], "Flag"), nullptr);
}

TEST(GenericInstances, ElementTypeOnlyForInstancesThatHoldValues) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TPair<T> = record Value: T; end;\r\n"
      "var\r\n"
      "  Bytes: TArray<Byte>;\r\n"
      "  P: TPair<Integer>;",
      "procedure Use; begin P.Value := 1; end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Bytes = R.TypeOfVar("Bytes");
  ASSERT_NE(Bytes, nullptr);
  EXPECT_EQ(Bytes->BaseType, R.Type("Byte"));
  // A record instance steers member lookups by its own members: P.Value
  // is the instance's field, reached through P.
  TPascalType* Pair = R.TypeOfVar("P");
  ASSERT_NE(Pair, nullptr);
  EXPECT_EQ(Pair->BaseType, nullptr);
  TPascalVariable* P = R.Var("P");
  EXPECT_EQ(P->GetSteeringType(), Pair);
  ASSERT_EQ(P->FieldInstances.size(), 1u);
  EXPECT_EQ(P->FieldInstances[0]->StrucField, TParsedUnits::Field(Pair, "Value"));
}

TEST(GenericInstances, MethodReturningAnInstanceKeepsItsLocalDeclarations) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TParser = class\r\n"
      "    class function Parse(const Arg: string): TArray<string>;\r\n"
      "  end;",
      "class function TParser.Parse(const Arg: string): TArray<string>;\r\n"
      "var\r\n"
      "  List: TArray<Integer>;\r\n"
      "  Count: Integer;\r\n"
      "  Name: string;\r\n"
      "begin\r\n"
      "end;"));
  ASSERT_EQ(R.Error, "");
  TPascalFunction* Parse = AsFunction(TParsedUnits::Member(R.Type("TParser"), "Parse"));
  ASSERT_NE(Parse, nullptr);
  TPascalType* Strings = AsType(Parse->ResultType());
  ASSERT_NE(Strings, nullptr);
  EXPECT_EQ(Strings->GetDisplayName(), "TArray<UnicodeString>");
  EXPECT_EQ(Strings->BaseType, R.Type("UnicodeString"));
  for (const char* Name : {"List", "Count", "Name"}) EXPECT_NE(R.Find(slVariables, Name), nullptr) << Name;
}

TEST(GenericInstances, ListsThatNameTheGenericItselfMakeNoInstance) {
  TParsedUnits R(TParsedUnits::Unit(std::string(kBox) +
                                  "  TNode<T> = class\r\n"
                                  "    Next: TNode<T>;\r\n"
                                  "    Box: TBox<T>;\r\n"
                                  "  end;\r\n"
                                  "  TStack<T> = class(TBox<T>)\r\n"
                                  "  end;\r\n"
                                  "  TSorted = class(TBox<Integer>)\r\n"
                                  "  end;"));
  ASSERT_EQ(R.Error, "");
  for (TAbsElement* E : R.Globals().List(slTypes).Items)
    if (E != nullptr && E->IsGenericInstance()) ADD_FAILURE() << "instance " << E->GetDisplayName();
  TPascalType* Node = R.Type("TNode<1>");
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(TParsedUnits::Field(Node, "Next")->PasType, Node);
  EXPECT_EQ(R.Type("TStack<1>")->Owner, R.Type("TBox<1>"));
}

TEST(GenericParameters, CountsParametersAndRepresentsConstraints) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TPair<K, V: class> = record Key: K; end;\r\n"
      "  TOrdered<T: IInterface> = class end;\r\n"
      "  TCompared<T: IComparable<T>> = class end;\r\n"
      "  TMixed<A; B: class, constructor; C> = class end;"));
  ASSERT_EQ(R.Error, "");
  const struct {
    const char* Name;
    int Count;
  } Types[] = {{"TPair<2>", 2}, {"TOrdered<1>", 1}, {"TCompared<1>", 1}, {"TMixed<3>", 3}};
  for (const auto& T : Types) {
    TPascalType* Type = R.Type(T.Name);
    ASSERT_NE(Type, nullptr) << T.Name;
    EXPECT_EQ(Type->NumGenericParams, T.Count) << T.Name;
  }
  // A parameter constrained by a type stays the parameter; the constraint
  // is kept beside it.
  TPascalType* Ordered = R.Type("TOrdered<1>");
  ASSERT_TRUE(Ordered->IsGeneric());
  ASSERT_EQ(Ordered->GenericParams->size(), 1u);
  EXPECT_EQ((*Ordered->GenericParams)[0]->GetDisplayName(), "T");
  const auto Constrained = R.Globals().GenericConstraints.find(Ordered);
  ASSERT_NE(Constrained, R.Globals().GenericConstraints.end());
  ASSERT_EQ(Constrained->second.size(), 1u);
  EXPECT_EQ(Constrained->second[0].Param, (*Ordered->GenericParams)[0]);
  EXPECT_EQ(Constrained->second[0].Constraint, R.Type("IInterface"));
}

// Each implementation heading of an overloaded method binds to its own
// declaration, also when a generic method of the same name is beside the
// plain ones (the name of a call may reach the generic one; a heading
// without type parameters may not).
TEST(GenericMethods, PlainAndGenericOverloadsBindTheirOwnBodies) {
  kivtest::TParsedUnits R(kivtest::TParsedUnits::Unit(
      "type\r\n"
      "  TA = class\r\n"
      "    procedure P(V: Integer); overload;\r\n"
      "    procedure P(V: Double); overload;\r\n"
      "    procedure P<T>(V: T); overload;\r\n"
      "  end;",
      "procedure TA.P(V: Double);\r\nbegin\r\nend;\r\n"  // line 10
      "procedure TA.P<T>(V: T);\r\nbegin\r\nend;\r\n"    // line 13
      "procedure TA.P(V: Integer);\r\nbegin\r\nend;"));  // line 16
  ASSERT_EQ(R.Error, "");
  const TPascalType* A = R.Type("TA");
  ASSERT_NE(A, nullptr);
  std::vector<std::pair<std::string, int32_t>> Bound;
  for (const TMembers* L : {&A->Members, &A->ClassMembers})
    for (const TAbsBaseElement* E : L->Items)
      if (const TAbsSubprog* S = AsSubprog(const_cast<TAbsBaseElement*>(E)))
        Bound.emplace_back(S->GetDisplayName() + "(" +
                               (S->ParamCount() > 0 && S->GetParam(0)->PasType != nullptr
                                    ? S->GetParam(0)->PasType->GetDisplayName()
                                    : std::string("?")) +
                               ")",
                           S->ImplementationBeginsLoc.Position + 1);
  EXPECT_EQ(Bound, (std::vector<std::pair<std::string, int32_t>>{
                       {"P(Integer)", 16}, {"P(Double)", 10}, {"P<1>(T)", 13}}));
}

// An instance named before the generic's bodies (a function result of
// another class) retypes its own copies of the members only: the generic's
// overloads keep parameters of type T, and each body binds to its own
// declaration.
TEST(GenericInstances, InstanceBeforeTheBodiesLeavesTheGenericsParameters) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TList<T> = class\r\n"
      "    function IndexOf(const Item: T): Integer; overload;\r\n"
      "    function IndexOf(const Item: T; Index: Integer): Integer; overload;\r\n"
      "  end;\r\n"
      "  TMaker = class\r\n"
      "    function Make: TList<IInterface>;\r\n"
      "  end;",
      "function TList<T>.IndexOf(const Item: T): Integer;\r\nbegin\r\nend;\r\n"                  // line 12
      "function TList<T>.IndexOf(const Item: T; Index: Integer): Integer;\r\nbegin\r\nend;\r\n"  // line 15
      "function TMaker.Make: TList<IInterface>;\r\nbegin\r\nend;"));
  ASSERT_EQ(R.Error, "");
  const TPascalType* Generic = R.Type("TList<1>");
  const TPascalType* Instance = R.Type("TList<IInterface>");
  ASSERT_NE(Generic, nullptr);
  ASSERT_NE(Instance, nullptr);
  auto Bound = [](const TPascalType* T) {
    std::vector<std::pair<std::string, int32_t>> List;
    for (const TAbsBaseElement* E : T->Members.Items)
      if (const TAbsSubprog* S = AsSubprog(const_cast<TAbsBaseElement*>(E)))
        for (int I = 0; I < S->ParamCount(); ++I)
          List.emplace_back(S->GetParam(I)->PasType != nullptr ? S->GetParam(I)->PasType->GetDisplayName() : "?",
                            S->ImplementationBeginsLoc.Position + 1);
    return List;
  };
  EXPECT_EQ(Bound(Generic), (std::vector<std::pair<std::string, int32_t>>{
                                {"T", 12}, {"T", 15}, {"Integer", 15}}));
  const auto Copies = Bound(Instance);
  ASSERT_EQ(Copies.size(), 3u);
  EXPECT_EQ(Copies[0].first, "IInterface");
  EXPECT_EQ(Copies[1].first, "IInterface");
}

// A type declared forward lists its parameters twice: the full declaration's
// list is the type's, not one appended to the other.
TEST(GenericParameters, FullDeclarationAfterForwardKeepsOneList) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TNode<K, V> = class;\r\n"
      "  TTree<K, V> = class\r\n"
      "    Root: TNode<K, V>;\r\n"
      "  end;\r\n"
      "  TNode<K, V> = class\r\n"
      "    Key: K;\r\n"
      "  end;"));
  ASSERT_EQ(R.Error, "");
  const TPascalType* Node = R.Type("TNode<2>");
  ASSERT_NE(Node, nullptr);
  ASSERT_NE(Node->GenericParams, nullptr);
  EXPECT_EQ(Node->GenericParams->size(), 2u);
  EXPECT_EQ(Node->GetGenericParamsText(), "<K,V>");
}

// A generic name that resolves to nothing makes no instance of its own: no
// type of the unit's appears for IUnknownList<Integer>.
TEST(GenericInstances, UnknownGenericMakesNoDeclaredInstance) {
  kivtest::TParsedUnits R(kivtest::TParsedUnits::Unit("function F: IUnknownList<Integer>;",
                                                      "function F: IUnknownList<Integer>;\r\nbegin end;"));
  ASSERT_EQ(R.Error, "");
  EXPECT_EQ(R.Type("IUnknownList<Integer>"), nullptr);
}

// A variable, field or parameter of an instance of a generic that no unit
// declares is of no known type: its type argument is not its type, in a var
// section, inline (with or without an initial value, nested in a known
// generic's list or with a known generic in its own) and in a for-in loop.
// An instance of a known generic stays the instance.
TEST(GenericInstances, InstanceOfAnUnknownGenericIsOfNoKnownType) {
  TParsedUnits R(TParsedUnits::Unit(std::string(kBox) +
                                        "  THolder = class\r\n"
                                        "    Field: TAbsent<Integer>;\r\n"
                                        "  end;\r\n"
                                        "procedure Run(Param: TAbsent<Integer>; const Items: array of Integer);",
                                    "procedure Run(Param: TAbsent<Integer>; const Items: array of Integer);\r\n"
                                    "var\r\n"
                                    "  Section: TAbsent<Integer>;\r\n"
                                    "begin\r\n"
                                    "  var Inline: TAbsent<Integer>;\r\n"
                                    "  var Initialized: TAbsent<Integer> := 1;\r\n"
                                    "  var Qualified: Absent.TAbsent<Integer>;\r\n"
                                    "  var Outer: TAbsent<TBox<Integer>>;\r\n"
                                    "  var Created := TAbsent<Integer>.Create;\r\n"
                                    "  var Known: TBox<Integer>;\r\n"
                                    "  var Wrapped: TBox<TAbsent<Integer>>;\r\n"
                                    "  for var Loop: TAbsent<Integer> in Items do ;\r\n"
                                    "end;"));
  ASSERT_EQ(R.Error, "");
  for (const char* Name : {"Section", "Inline", "Initialized", "Qualified", "Outer", "Created", "Loop"}) {
    const TPascalVariable* V = R.Var(Name);
    ASSERT_NE(V, nullptr) << Name;
    EXPECT_EQ(V->PasType, nullptr) << Name;
    EXPECT_EQ(V->PasTypeKind, ktUnknown) << Name;
  }
  const TPascalField* Field = TParsedUnits::Field(R.Type("THolder"), "Field");
  ASSERT_NE(Field, nullptr);
  EXPECT_EQ(Field->PasType, nullptr);
  const TAbsSubprog* Run = AsSubprog(R.Find(slProcedures, "Run"));
  ASSERT_NE(Run, nullptr);
  ASSERT_NE(Run->GetParam(0), nullptr);
  EXPECT_EQ(Run->GetParam(0)->PasType, nullptr);
  ASSERT_NE(R.Type("TBox<Integer>"), nullptr);
  EXPECT_EQ(R.TypeOfVar("Known"), R.Type("TBox<Integer>"));
  ASSERT_NE(R.TypeOfVar("Wrapped"), nullptr);
  EXPECT_EQ(R.TypeOfVar("Wrapped")->BaseGenericType, R.Type("TBox<1>"));
}

// A call without type arguments whose argument count fits a plain overload
// only is that plain method's, in a statement and in an expression alike,
// and inside a generic method of the same name too.
TEST(GenericMethods, PlainCallsReachThePlainOverload) {
  kivtest::TParsedUnits R(kivtest::TParsedUnits::Unit(
      "type\r\n"
      "  TConv = class\r\n"
      "    function TryConvert(A: Pointer; out R: Integer): Boolean; overload;\r\n"
      "    function TryConvert<T>(out R: Integer): Boolean; overload;\r\n"
      "    function Z(out R: Integer): Boolean;\r\n"
      "  end;",
      "function TConv.TryConvert(A: Pointer; out R: Integer): Boolean;\r\nbegin R := 1; Result := True; end;\r\n"
      "function TConv.TryConvert<T>(out R: Integer): Boolean;\r\nbegin Result := TryConvert(nil, R); end;\r\n"
      "function TConv.Z(out R: Integer): Boolean;\r\nbegin TryConvert(nil, R); Result := TryConvert(nil, R); end;"));
  ASSERT_EQ(R.Error, "");
  const TPascalType* Conv = R.Type("TConv");
  const TAbsBaseElement* Plain = TParsedUnits::Member(Conv, "TryConvert");
  const TAbsBaseElement* Generic = TParsedUnits::Member(Conv, "TryConvert<1>");
  ASSERT_TRUE(Plain != nullptr && Generic != nullptr);
  EXPECT_EQ(Plain->RefCount(), 3);
  EXPECT_EQ(Generic->RefCount(), 0);
  // Each caller's out parameter is written by the call.
  for (const char* Caller : {"TryConvert<1>", "Z"}) {
    const TAbsSubprog* S = AsSubprog(TParsedUnits::Member(Conv, Caller));
    ASSERT_NE(S, nullptr) << Caller;
    const TPascalParameter* Out = S->GetParam(0);
    ASSERT_TRUE(Out != nullptr && Out->Refs != nullptr) << Caller;
    bool Written = false;
    for (int32_t i = 0; i < Out->Refs->Count(); ++i) Written = Written || (*Out->Refs)[i].Flags.Has(TRefFlag::Set);
    EXPECT_TRUE(Written) << Caller;
  }
}

// Each member of a class body, and each group of a parameter list, names
// its type where it stands: the type the member or group before named steers
// none of it. System declares an IEnumerable<T> too; the unit's is meant
// every time.
TEST(GenericInstances, EveryMemberNamesTheGenericOfItsUnit) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  IEnumerable<T> = interface\r\n"
      "    function Count: Integer;\r\n"
      "  end;\r\n"
      "  TUnion<T> = class\r\n"
      "    First: IEnumerable<T>;\r\n"
      "    Second: IEnumerable<T>;\r\n"
      "    function Walk: IEnumerable<T>;\r\n"
      "    procedure Run(const A: IEnumerable<T>; const B: IEnumerable<T>);\r\n"
      "    property Items: IEnumerable<T> read Walk;\r\n"
      "  end;\r\n"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Own = R.Type("IEnumerable<1>");
  TPascalType* Union = R.Type("TUnion<1>");
  ASSERT_NE(Own, nullptr);
  ASSERT_NE(Union, nullptr);
  EXPECT_EQ(TParsedUnits::Field(Union, "First")->PasType, Own);
  EXPECT_EQ(TParsedUnits::Field(Union, "Second")->PasType, Own);
  TPascalFunction* Walk = AsFunction(TParsedUnits::Member(Union, "Walk"));
  ASSERT_NE(Walk, nullptr);
  EXPECT_EQ(Walk->ResultType(), Own);
  TAbsSubprog* Run = AsSubprog(TParsedUnits::Member(Union, "Run"));
  ASSERT_NE(Run, nullptr);
  ASSERT_EQ(Run->ParamCount(), 2);
  EXPECT_EQ(Run->ParamOrNil(0)->PasType, Own);
  EXPECT_EQ(Run->ParamOrNil(1)->PasType, Own);
  EXPECT_EQ(AsTyped(TParsedUnits::Member(Union, "Items"))->PasType, Own);
}

// A type nested in a generic that names the generic's own instance (an
// alias of the enclosing type, or one a nested class keeps of its outer
// type) shares the member lists it is declared in: an instance copies it
// once, not the copy within the copy.
TEST(GenericInstances, NestedAliasOfTheEnclosingGenericIsCopiedOnce) {
  const char* const Cases[][2] = {
      {"self alias",
       "type\r\n"
       "  TWalk<T> = class\r\n"
       "  type\r\n"
       "    TSame = TWalk<T>;\r\n"
       "  var\r\n"
       "    Value: T;\r\n"
       "    function Next: TSame;\r\n"
       "  end;\r\n"},
      {"outer alias in a nested class",
       "type\r\n"
       "  TWalk<T> = class\r\n"
       "  type\r\n"
       "    TStep = class\r\n"
       "    type\r\n"
       "      TBack = TWalk<T>;\r\n"
       "    var\r\n"
       "      Walk: TBack;\r\n"
       "    end;\r\n"
       "  var\r\n"
       "    Value: T;\r\n"
       "    First: TStep;\r\n"
       "  end;\r\n"},
  };
  for (const auto& [Shape, Text] : Cases) {
    SCOPED_TRACE(Shape);
    TParsedUnits R(TParsedUnits::Unit(std::string(Text) + "var\r\n  W: TWalk<Integer>;"));
    ASSERT_EQ(R.Error, "");
    TPascalType* W = R.TypeOfVar("W");
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(TParsedUnits::Field(W, "Value")->PasType, R.Type("Integer"));
  }
}

}  // namespace
}  // namespace kiv
