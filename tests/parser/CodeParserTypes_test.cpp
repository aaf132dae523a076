// Type sections and the type reader: forward types and their completion,
// pointer targets declared later, generic declaration names, string types by
// target, the run's TControl, and the syntax errors of the type rules.
#include <gtest/gtest.h>

#include <string>

#include "parser/DeclaredSnippet.h"

namespace kivtest {
namespace {

TEST(TypeReader, PointerTypeTakesTargetDeclaredLater) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  PFoo = ^TFoo;\n  TFoo = record\n    X: Integer;\n  end;"))) << S.Error;
  TPascalType* Pointer = S.Type("PFoo");
  TPascalType* Target = S.Type("TFoo");
  ASSERT_NE(Pointer, nullptr);
  ASSERT_NE(Target, nullptr);
  EXPECT_EQ(Pointer->PasTypeKind, ktPointer);
  EXPECT_EQ(Pointer->BaseType, Target);
  EXPECT_TRUE(HasRefAtLineOf(Target, Pointer));
}

TEST(TypeReader, ForwardClassIsCompletedInPlace) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TFoo = class;\n  TFoo2 = TFoo;\n  TBar = class(TFoo)\n  end;\n"
                              "  TFoo = class\n  end;")))
      << S.Error;
  TPascalType* Foo = S.Type("TFoo");
  ASSERT_NE(Foo, nullptr);
  EXPECT_EQ(S.Type("TFoo", 2), nullptr) << "the full declaration completes the forward element";
  EXPECT_EQ(Foo->PasTypeKind, ktClass);
  EXPECT_GT(Foo->DeclBegins, S.Type("TBar")->DeclBegins);
  EXPECT_EQ(S.Type("TBar")->Owner, Foo);
  EXPECT_EQ(S.Type("TFoo2")->PasTypeKind, ktClass);
}

// A class of the same name as a type of another unit, derived from it: the
// other unit's type keeps its references and its users.
TEST(TypeReader, LocalClassNamedLikeLibraryTypeTakesNothingOver) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TAlias = TObject;\n  TObject = class(System.TObject)\n  end;"))) << S.Error;
  TPascalType* Library = S.Predefined("TObject");
  TPascalType* Local = S.Type("TObject");
  ASSERT_NE(Library, nullptr);
  ASSERT_NE(Local, nullptr);
  EXPECT_NE(Local, Library);
  EXPECT_EQ(S.Type("TAlias")->PasType, Library);
  EXPECT_EQ(Local->Owner, Library);
}

// A class named before its declaration (class of): the declared class takes
// the placeholder's references and the earlier use.
TEST(TypeReader, PlaceholderOfClassReferenceIsCompleted) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TFooClass = class of TFoo;\n  TFoo = class\n  end;"))) << S.Error;
  TPascalType* Ref = S.Type("TFooClass");
  TPascalType* Foo = S.Type("TFoo");
  ASSERT_NE(Ref, nullptr);
  ASSERT_NE(Foo, nullptr);
  EXPECT_EQ(Ref->PasTypeKind, ktClassRef);
  EXPECT_EQ(Foo->PasTypeKind, ktClass);
  EXPECT_TRUE(HasRefAtLineOf(Foo, Ref));
  EXPECT_EQ(Ref->Owner, Foo);
}

TEST(TypeReader, GenericDeclarationsAreNamedByArity) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TList<T> = class\n  end;\n  TList<K, V> = class\n  end;\n"
                              "  TOuter = class\n  type\n    TNode<T> = class\n    end;\n  end;")))
      << S.Error;
  const TPascalType* One = S.Interned(slTypes, "tlist<1>");
  const TPascalType* Two = S.Interned(slTypes, "tlist<2>");
  ASSERT_TRUE(One != nullptr && Two != nullptr);
  EXPECT_NE(One, Two);
  const TPascalType* Node = S.Interned(slTypes, "tnode<1>");
  ASSERT_NE(Node, nullptr) << "a nested generic is found under the name lookups build";
  EXPECT_TRUE(Node->IsNestedType());
  EXPECT_EQ(Node->NestedOuter, S.Type("TOuter"));
}

// Methods of generic classes and of nested generic types are found by
// their implementation headings.
TEST(TypeReader, GenericMethodsAreImplemented) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse("unit U;\ninterface\ntype\n  TBox<T> = class\n    procedure Put(const V: T);\n  end;\n"
                      "  TOuter = class\n  type\n    TNode<T> = class\n      procedure Foo;\n    end;\n"
                      "    function Make<T>: T;\n  end;\n"
                      "implementation\nprocedure TBox<T>.Put(const V: T);\nbegin\nend;\n"
                      "procedure TOuter.TNode<T>.Foo;\nbegin\nend;\n"
                      "function TOuter.Make<T>: T;\nbegin\nend;\nend.\n",
                      "U.pas"))
      << S.Error;
  const TAbsBaseElement* Put = S.Member(S.Interned(slTypes, "tbox<1>"), "Put");
  const TAbsBaseElement* Foo = S.Member(S.Interned(slTypes, "tnode<1>"), "Foo");
  const TPascalType* Outer = S.Type("TOuter");
  const TAbsBaseElement* Make = nullptr;
  for (const TAbsBaseElement* M : Outer->Members.Items)
    if (S.NameText(M) == "make<1>") Make = M;
  ASSERT_TRUE(Put != nullptr && Foo != nullptr && Make != nullptr);
  EXPECT_TRUE(Put->IsImplemented());
  EXPECT_TRUE(Foo->IsImplemented());
  EXPECT_TRUE(Make->IsImplemented());
}

// A class type written in place of a variable's type (C: class of TObject)
// gets a type of its own.
TEST(TypeReader, ClassReferenceTypeOfVariable) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("var\n  C: class of TObject;"))) << S.Error;
  const TAbsTypedElement* C = AsTyped(S.Declared(slVariables, "C"));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->PasTypeKind, ktClassRef);
  ASSERT_NE(C->PasType, nullptr);
  EXPECT_EQ(C->PasType->Owner, S.Predefined("TObject"));
}

// Types nested 100,000 deep end the module with an engine error, never
// with a stack overflow; a long chain of pointer marks is read in a loop.
TEST(TypeReader, DeepNestingEndsWithAnEngineError) {
  const int N = 100000;
  std::string Classes, Records, Arrays, Pointers;
  for (int I = 0; I < N; ++I) {
    Classes += "T" + std::to_string(I) + " = class type\n";
    Records += "record A:\n";
    Arrays += "array of\n";
    Pointers += "^\n";
  }
  for (int I = 0; I < N; ++I) {
    Classes += "end;\n";
    Records += "Integer; end;\n";
  }
  struct TCase {
    std::string Declarations;
    bool Ok;
  };
  const TCase Cases[] = {{"type\n" + Classes, false},
                         {"type\nT = " + Records, false},
                         {"type\nT = " + Arrays + "Integer;", false},
                         {"type\nT = " + Pointers + "Integer;", true}};
  for (const TCase& C : Cases) {
    TDeclaredSnippet S;
    EXPECT_EQ(S.Parse(Program(C.Declarations)), C.Ok) << S.Error;
    if (!C.Ok) {
      EXPECT_NE(S.Error.find("Nesting too deep"), std::string::npos) << S.Error;
    }
  }
}

TEST(TypeReader, StringTypeFollowsTarget) {
  struct TCase {
    int Target;
    const char* Type;
    uint8_t Kind;
  };
  const TCase Cases[] = {
      {119, "string", ktUnicodeString},
      {14, "string", ktAnsiString},
      {119, "string[20]", ktShortString},
      {14, "string[20]", ktShortString},
  };
  for (const TCase& C : Cases) {
    TDeclaredSnippet S(C.Target);
    ASSERT_TRUE(S.Parse(Program(std::string("type\n  TS = ") + C.Type + ";"))) << C.Target << " " << S.Error;
    ASSERT_NE(S.Type("TS"), nullptr);
    EXPECT_EQ(S.Type("TS")->PasTypeKind, C.Kind) << C.Target << " " << C.Type;
  }
}

TEST(TypeReader, StrongAliasAndReferenceTypes) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TMyInt = type Integer;\n  TProc = reference to procedure(A: Integer);")))
      << S.Error;
  EXPECT_EQ(S.Type("TMyInt")->PasType, S.Predefined("Integer"));
  EXPECT_EQ(S.Type("TProc")->PasTypeKind, ktProceduralType);
}

// A type name that resolves to something else than a type leaves the
// declaration untyped.
TEST(TypeReader, NameOfNonTypeLeavesTypeUnset) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("var\n  V: Integer;\ntype\n  TV = V;\n  PV = ^V;"))) << S.Error;
  EXPECT_EQ(S.Type("TV")->PasType, nullptr);
  EXPECT_EQ(S.Type("PV")->BaseType, nullptr);
}

TEST(TypeReader, ControlsUnitDeclaresTheRunsTControl) {
  for (const std::string Module : {"Vcl.Controls", "Controls", "MyControls"}) {
    TDeclaredSnippet S;
    ASSERT_TRUE(S.Parse("unit " + Module + ";\ninterface\ntype\n  TControl = class\n  end;\nimplementation\nend.\n",
                        Module + ".pas"))
        << S.Error;
    const bool Library = Module != "MyControls";
    ASSERT_NE(S.Type("TControl"), nullptr);
    EXPECT_EQ(S.G().PredefinedTypeRegister.ControlClass, Library ? S.Type("TControl") : nullptr) << Module;
  }
}

}  // namespace
}  // namespace kivtest
