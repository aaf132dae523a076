// Method headings in structured types: the member elements, their
// directive bits and overload chains, the interface methods they implement,
// and the checks of the directives.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "parser/DeclaredSnippet.h"

namespace kivtest {
namespace {

// Each member's Directives is compared as a whole with a set built from the expected bits, so a
// directive that is lost and one that is added by mistake both fail.
TEST(MemberHeadings, DirectiveBits) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TBase = class\n    procedure A; virtual; abstract;\n    procedure B; dynamic;\n"
                              "    procedure C; virtual; final;\n    procedure E; reintroduce; virtual;\n"
                              "    procedure R; overload; reintroduce; dynamic; stdcall;\n"
                              "    procedure F(var Msg); message 5;\n    class procedure G; static;\n"
                              "    procedure H; inline;\n    procedure I; deprecated 'use H';\n"
                              "    function K: Integer; stdcall;\n  end;\n"
                              "  TDesc = class(TBase)\n    procedure A; override; final;\n  end;\n"
                              "  TDisp = dispinterface\n    function L: Integer; dispid 5;\n  end;")))
      << S.Error;
  TPascalType* Base = S.Type("TBase");
  struct TCase {
    const TPascalType* Owner;
    const char* Name;
    std::initializer_list<int> Bits;
  };
  // The order of bits in a row doesn't matter, since they end up in a set: R lists dynamic before
  // reintroduce although the heading writes them the other way round.
  const TCase Cases[] = {
      {Base, "A", {drVirtual, drAbstract}},
      {Base, "B", {drDynamic}},
      {Base, "C", {drVirtual, drFinal}},
      {Base, "E", {drReintroduce, drVirtual}},
      {Base, "R", {drOverload, drDynamic, drReintroduce, drStdcall}},
      {Base, "F", {drMessage}},
      {Base, "G", {drStatic}},
      {Base, "H", {drInline}},
      {Base, "I", {drDeprecated}},
      {Base, "K", {drStdcall}},
      {S.Type("TDesc"), "A", {drOverride, drFinal}},
      {S.Type("TDisp"), "L", {drDispId}},
  };
  for (const TCase& C : Cases) {
    // The owner is part of the lookup because TBase and TDesc both declare an A with different
    // directives.
    const TAbsBaseElement* M = S.Member(C.Owner, C.Name);
    ASSERT_NE(M, nullptr) << C.Name;
    // Declared inside the loop so that each case starts from an empty set; bits of the previous
    // row would otherwise carry over.
    TDirectives Expected;
    for (int Bit : C.Bits) Expected.Include(Bit);
    // For TDesc.A this also shows that nothing is inherited: the set is override and final,
    // without the virtual and abstract of TBase.A.
    EXPECT_EQ(M->Directives, Expected) << C.Owner->GetName() << "." << C.Name;
  }
  const TAbsBaseElement* ClassMethod = S.Member(Base, "G");
  const TAbsBaseElement* Method = S.Member(Base, "A");
  ASSERT_TRUE(ClassMethod != nullptr && Method != nullptr);
  // The "class" before a heading is no directive: G's set above holds drStatic alone, and the
  // class mark is asked for separately.
  EXPECT_TRUE(ClassMethod->IsClassMethod());
  EXPECT_FALSE(Method->IsClassMethod());
}

TEST(MemberHeadings, OverloadsChainAndResultTypes) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TList<T> = class\n  end;\n"
                              "  TFoo = class\n    function D(X: Integer): Integer; overload;\n"
                              "    function D(X: string): string; overload;\n    constructor Create;\n"
                              "    function Make: TList<Integer>;\n  end;")))
      << S.Error;
  TPascalType* Foo = S.Type("TFoo");
  auto* First = AsSubprog(S.Member(Foo, "D"));
  // The 2 asks for the second D in order of declaration, the one that returns string.
  auto* Second = AsSubprog(S.Member(Foo, "D", 2));
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, nullptr);
  // The chain is linked both ways: the later heading points back through Overloads, the earlier
  // one forward through OverloadedBy.
  EXPECT_EQ(Second->Overloads, First);
  EXPECT_EQ(First->OverloadedBy, Second);
  EXPECT_EQ(TypeOf(First), S.Predefined("Integer"));
  EXPECT_EQ(KindOf(Second), ktUnicodeString);
  EXPECT_EQ(TypeOf(S.Member(Foo, "Create")), Foo) << "a constructor's result is its class";
  const TAbsBaseElement* Made = TypeOf(S.Member(Foo, "Make"));
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->GetName(), "TList<Integer>") << "a generic result type is its instance";
}

TEST(MemberHeadings, MethodsNameTheInterfaceMethodTheyImplement) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  IFoo = interface\n    procedure Bar;\n    function Baz: Integer;\n  end;\n"
                              "  TFoo = class(TInterfacedObject, IFoo)\n    procedure Bar;\n"
                              "    function Baz: Integer;\n  end;")))
      << S.Error;
  TPascalType* Intf = S.Type("IFoo");
  TPascalType* Foo = S.Type("TFoo");
  // The casts are unchecked and each class has a field of its own for the link, so Bar must stay a
  // procedure and Baz a function in the snippet, or the cast has to change with it.
  EXPECT_EQ(static_cast<TPascalStrucProcedure*>(S.Member(Foo, "Bar"))->ImplInterfaceProcedure, S.Member(Intf, "Bar"));
  EXPECT_EQ(static_cast<TPascalStrucFunction*>(S.Member(Foo, "Baz"))->ImplInterfaceFunction, S.Member(Intf, "Baz"));
}

}  // namespace
}  // namespace kivtest
