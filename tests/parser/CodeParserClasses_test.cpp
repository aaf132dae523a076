// Class, object and interface types: ancestors and forward forms,
// visibility and class variables, class helpers, GUIDs, method resolution
// clauses, and the syntax errors of their bodies.
#include <gtest/gtest.h>

#include <string>

#include "parser/DeclaredSnippet.h"

namespace kivtest {
namespace {

// Parses small Pascal programs and checks the class, object and interface elements they leave in
// the model. Each case fills its own TDeclaredSnippet, stops with the parse error if parsing
// fails, and only then looks types up by name and members through their type. A second argument to
// Type picks the nth declaration of a name, which shows whether a repeated heading completed an
// element or made another.
TEST(ClassTypes, AncestorsAndForwardForms) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TBase = class\n  end;\n  TA = class\n  end;\n  TB = class(TBase)\n  end;\n"
                              "  TC = class;\n  TD = class(TBase);\n  TC = class\n  end;\n"
                              "  IX = interface;\n  IX = interface\n  end;")))
      << S.Error;
  // TA names no ancestor and still gets one, the predefined TObject; TB shows that a written
  // ancestor takes that place.
  EXPECT_EQ(S.Type("TA")->Owner, S.Predefined("TObject"));
  EXPECT_EQ(S.Type("TB")->Owner, S.Type("TBase"));
  // "class(TBase);" has no body and no "end", yet it is a finished class, unlike the bare "class;"
  // of TC, which waits for its completion.
  EXPECT_EQ(S.Type("TD")->PasTypeKind, ktClass);
  EXPECT_EQ(S.Type("TD")->Owner, S.Type("TBase"));
  EXPECT_EQ(S.Type("TC")->PasTypeKind, ktClass);
  // The completion fills in the element the forward form made, so one TC exists and asking for a
  // second gives null. IX goes the same way.
  EXPECT_EQ(S.Type("TC", 2), nullptr);
  EXPECT_EQ(S.Type("IX")->PasTypeKind, ktInterface);
  EXPECT_EQ(S.Type("IX", 2), nullptr);
}

// A forward declaration is completed in its own section only.
TEST(ClassTypes, ForwardDeclarationEndsWithItsSection) {
  TDeclaredSnippet S;
  // The repeated "type" word is the point of this text: it closes the first section before TFoo
  // gets its body.
  ASSERT_TRUE(S.Parse(Program("type\n  TFoo = class;\ntype\n  TFoo = class\n  end;"))) << S.Error;
  ASSERT_NE(S.Type("TFoo", 2), nullptr);
  // The first TFoo stays an undefined class, and the later heading makes an element of its own
  // instead of completing it.
  EXPECT_EQ(S.Type("TFoo", 1)->PasTypeKind, ktClassUndefined);
  EXPECT_EQ(S.Type("TFoo", 2)->PasTypeKind, ktClass);
}

TEST(ClassTypes, VisibilityAndClassVariables) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TFoo = class abstract\n  strict private\n    A: Integer;\n"
                              "  strict protected\n    B: Integer;\n  private\n    C: Integer;\n  public\n"
                              "    class var D: Integer;\n    E: Integer;\n  published\n    F: Integer;\n  end;")))
      << S.Error;
  TPascalType* Foo = S.Type("TFoo");
  ASSERT_NE(Foo, nullptr);
  EXPECT_TRUE(Foo->IsAbstractClass());
  struct TCase {
    const char* Name;
    int Visibility;
    bool ClassVar;
  };
  // E has no "class var" of its own but follows D in the same section, so it is a class variable
  // too. The section lasts until "published", after which F is an ordinary field again.
  const TCase Cases[] = {{"A", efStrictPrivate, false}, {"B", efStrictProtected, false}, {"C", efPrivate, false},
                         {"D", efPublic, true},         {"E", efPublic, true},            {"F", efPublished, false}};
  for (const TCase& C : Cases) {
    const TAbsBaseElement* Field = S.Member(Foo, C.Name);
    ASSERT_NE(Field, nullptr) << C.Name;
    EXPECT_EQ(Field->GetVisibility(), C.Visibility) << C.Name;
    EXPECT_EQ(Field->IsClassVar(), C.ClassVar) << C.Name;
  }
}

// A visibility word ends the const, type, var or class var section before
// it, in a record, a class and an object body alike: the members after it
// take that visibility and the word is no field's name.
TEST(ClassTypes, VisibilityWordEndsTheSectionBeforeIt) {
  struct TVisibility {
    const char* Words;
    int Visibility;
  };
  const TVisibility Visibilities[] = {{"strict private", efStrictPrivate}, {"strict protected", efStrictProtected},
                                      {"private", efPrivate},              {"protected", efProtected},
                                      {"public", efPublic},                {"published", efPublished}};
  // The semicolon inside the quotes belongs to the constant's value; the declaration ends at the
  // one after it.
  const char* const Sections[] = {"const\n    C = ';';", "type\n    TI = Integer;", "var\n    V: Integer;",
                                  "class var\n    CV: Integer;"};
  for (const char* Body : {"record", "class", "object"}) {
    const std::string Kind = Body;
    for (const char* Section : Sections) {
      // With the skips here and below, records run 4 sections by 3 visibilities, classes 4 by 6
      // and objects 3 by 5: 12 + 24 + 15 = 51 parses.
      if (Kind == "object" && std::string(Section).starts_with("class")) continue;
      for (const TVisibility& V : Visibilities) {
        const std::string Words = V.Words;
        // ends_with drops both "protected" and "strict protected", leaving a record "strict
        // private", "private" and "public".
        if (Kind == "record" && (Words.ends_with("protected") || Words == "published")) continue;
        if (Kind == "object" && Words == "published") continue;
        const std::string Case = Kind + " / " + Section + " / " + Words;
        TDeclaredSnippet S;
        // The body opens with "public", so for the other words a visibility that failed to change
        // would show up on F and Expand. The word under test stands directly after the section,
        // where a field name could also come.
        ASSERT_TRUE(S.Parse(Program("type\n  TH = " + Kind + "\n  public\n    " + Section + "\n  " + Words +
                                    "\n    class function Expand(const S: string): string; static;\n    F: Integer;\n"
                                    "  end;\nclass function TH.Expand(const S: string): string;\nbegin\n"
                                    "  Result := S;\nend;")))
            << Case << ": " << S.Error;
        const TPascalType* H = S.Type("TH");
        for (const char* Name : {"F", "Expand"}) {
          const TAbsBaseElement* Member = S.Member(H, Name);
          ASSERT_NE(Member, nullptr) << Case << ": " << Name;
          EXPECT_EQ(Member->GetVisibility(), V.Visibility) << Case << ": " << Name;
        }
        // Had the section run on, these words would have been taken as names and would turn up as
        // members of TH.
        for (const char* Word : {"strict", "private", "protected"}) EXPECT_EQ(S.Member(H, Word), nullptr) << Case;
      }
    }
  }
}

// A nested type's own sections leave the enclosing body's visibility.
TEST(ClassTypes, NestedTypeKeepsEnclosingVisibility) {
  TDeclaredSnippet S;
  // TInner switches to "public" while TOuter is still in "private". F comes after the nested
  // "end", so it would be public if the inner setting leaked out.
  ASSERT_TRUE(S.Parse(Program("type\n  TOuter = class\n  private\n  type\n    TInner = class\n    public\n"
                              "      X: Integer;\n    end;\n  var\n    F: Integer;\n  end;")))
      << S.Error;
  const TAbsBaseElement* F = S.Member(S.Type("TOuter"), "F");
  const TAbsBaseElement* Inner = S.Member(S.Type("TOuter"), "TInner");
  ASSERT_TRUE(F != nullptr && Inner != nullptr);
  EXPECT_EQ(F->GetVisibility(), efPrivate);
  EXPECT_EQ(Inner->GetVisibility(), efPrivate);
}

TEST(ClassTypes, HelpersForGenericInstancesAndQualifiedNames) {
  TDeclaredSnippet S;
  ASSERT_TRUE(S.Parse(Program("type\n  TList<T> = class\n  end;\n  TIntHelper = class helper for TList<Integer>\n"
                              "    procedure Foo;\n  end;\n  TObjHelper = class helper for System.TObject\n"
                              "    class var Count: Integer;\n  end;")))
      << S.Error;
  TPascalType* IntHelper = S.Type("TIntHelper");
  ASSERT_NE(IntHelper, nullptr);
  ASSERT_NE(IntHelper->Helps, nullptr);
  EXPECT_EQ(IntHelper->Helps->GetName(), "TList<Integer>");
  // The helped type is the instance made for Integer, an element apart from the generic TList<T>
  // it comes from.
  EXPECT_NE(IntHelper->Helps, S.Type("TList"));
  EXPECT_EQ(S.Type("TObjHelper")->Helps, S.Predefined("TObject"));
}

TEST(ClassTypes, InterfaceGuids) {
  TDeclaredSnippet S;
  // The three forms are a literal GUID, a constant that holds one, and a string that is no GUID.
  // The last still parses and merely leaves efHasGUID unset.
  ASSERT_TRUE(S.Parse(Program("const\n  SIID = '{00000000-0000-0000-0000-000000000001}';\ntype\n"
                              "  IA = interface ['{00000000-0000-0000-0000-000000000002}']\n  end;\n"
                              "  IB = interface [SIID]\n  end;\n  IC = interface ['no guid']\n  end;")))
      << S.Error;
  EXPECT_TRUE(S.Type("IA")->HasFlag(efHasGUID));
  EXPECT_TRUE(S.Type("IB")->HasFlag(efHasGUID));
  EXPECT_FALSE(S.Type("IC")->HasFlag(efHasGUID));
}

TEST(ClassTypes, MethodResolutionClausesLinkImplementingMethods) {
  TDeclaredSnippet S;
  // Both clauses come before MyBar and MyBaz are declared, so the link has to reach methods that
  // the body names only later.
  ASSERT_TRUE(S.Parse(Program("type\n  IFoo = interface\n    procedure Bar;\n    function Baz: Integer;\n  end;\n"
                              "  TFoo = class(TInterfacedObject, IFoo)\n    procedure IFoo.Bar = MyBar;\n"
                              "    function IFoo.Baz = MyBaz;\n    procedure MyBar;\n    function MyBaz: Integer;\n"
                              "  end;")))
      << S.Error;
  TPascalType* Intf = S.Type("IFoo");
  TPascalType* Foo = S.Type("TFoo");
  // static_cast checks nothing at run time: the casts hold because the text declares MyBar as a
  // procedure and MyBaz as a function, and each kind has its own link field. A null result stays
  // null through the cast, so the assertions below still catch a missing member.
  auto* MyBar = static_cast<TPascalStrucProcedure*>(S.Member(Foo, "MyBar"));
  auto* MyBaz = static_cast<TPascalStrucFunction*>(S.Member(Foo, "MyBaz"));
  ASSERT_NE(MyBar, nullptr);
  ASSERT_NE(MyBaz, nullptr);
  EXPECT_EQ(MyBar->ImplInterfaceProcedure, S.Member(Intf, "Bar"));
  EXPECT_EQ(MyBaz->ImplInterfaceFunction, S.Member(Intf, "Baz"));
  EXPECT_EQ(S.Member(Foo, "Bar"), nullptr) << "a resolution clause makes no member";
}

}  // namespace
}  // namespace kivtest
