// Arrays, sets, files, enumerations, procedural types and absolute clauses
// parsed from source.
#include <gtest/gtest.h>

#include <string>

#include "ParseSnippet.h"
#include "ParsedUnits.h"

namespace kiv {
namespace {

using kivtest::TParsedUnits;

// Each test parses one small unit through TParsedUnits and then looks up the declared types,
// variables and constants by name to check what the parser recorded. An empty R.Error is asserted
// before anything is looked up, since the later checks mean nothing for a unit that failed to
// parse. Elements are asserted non-null where a null would otherwise crash the test run. The last
// test works differently: it feeds extremely deep nesting to ParseSnippet and accepts a parse or a
// message.
TEST(TypeForms, KindsAndElementTypes) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TRec = record A: Integer; end;\r\n"
      "  TArr = array[0..9] of Integer;\r\n"
      "  TDyn = array of Byte;\r\n"
      "  TMat = array[0..1, 0..2] of Char;\r\n"
      "  TNest = array of array of Word;\r\n"
      "  TBytes = set of Byte;\r\n"
      "  TRecFile = file of TRec;\r\n"
      "  TRaw = file;\r\n"
      "  TProcType = procedure;"));
  ASSERT_EQ(R.Error, "");
  // A null Base means that the element type is not checked in this table. TRaw and TProcType have
  // none written, while TNest has one, which the dimension test below checks.
  const struct {
    const char* Name;
    uint8_t Kind;
    const char* Base;
  } Types[] = {
      {"TArr", ktArrayStat, "Integer"}, {"TDyn", ktArrayDyn, "Byte"},    {"TMat", ktArrayStat, "Char"},
      {"TNest", ktArrayDyn, nullptr},    {"TBytes", ktSet, "Byte"},       {"TRecFile", ktFileTyped, "TRec"},
      {"TRaw", ktFileUntyped, nullptr},  {"TProcType", ktProceduralType, nullptr},
  };
  for (const auto& T : Types) {
    TPascalType* Type = R.Type(T.Name);
    ASSERT_NE(Type, nullptr) << T.Name;
    EXPECT_EQ(Type->PasTypeKind, T.Kind) << T.Name;
    if (T.Base != nullptr) {
      ASSERT_NE(Type->BaseType, nullptr) << T.Name;
      EXPECT_EQ(Type->BaseType->GetDisplayName(), T.Base) << T.Name;
    }
  }
  // The element's kind is recorded on the array itself as well as through BaseType, so both have
  // to agree on Integer.
  EXPECT_EQ(R.Type("TArr")->BaseTypeKind, ktInt32);
}

// Each array written in a type's declaration is a dimension of it, a
// dynamic one as one with bounds, and its element is the innermost one.
TEST(TypeForms, EveryArrayOfADeclarationIsADimension) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TArr = array[0..9] of Integer;\r\n"
      "  TDyn = array of Byte;\r\n"
      "  TMat = array[0..1, 0..2] of Char;\r\n"
      "  TNest = array of array of Word;\r\n"
      "  TRows = array[0..1] of array of Word;\r\n"
      "  TCols = array of array[0..1] of Word;\r\n"
      "  TCube = array[0..1, 0..2] of array of array[0..3] of Word;\r\n"
      "  TNamed = array of TDyn;"));
  ASSERT_EQ(R.Error, "");
  // Dimensions add up across the arrays written in one declaration: TCube has two from [0..1,
  // 0..2], one from the dynamic array and one from [0..3], so 4. TNamed stays at 1 because the
  // dimension of TDyn belongs to that named type and is not counted again.
  const struct {
    const char* Name;
    int Dimensions;
  } Types[] = {{"TArr", 1}, {"TDyn", 1}, {"TMat", 2}, {"TNest", 2},
               {"TRows", 2}, {"TCols", 2}, {"TCube", 4}, {"TNamed", 1}};
  for (const auto& T : Types) {
    TPascalType* Type = R.Type(T.Name);
    ASSERT_NE(Type, nullptr) << T.Name;
    EXPECT_EQ(Type->DimensionCount(), T.Dimensions) << T.Name;
  }
  // These are the declarations in which one array directly follows another. Their BaseType has to
  // skip every inner array and arrive at Word.
  for (const char* Name : {"TNest", "TRows", "TCols", "TCube"}) {
    ASSERT_NE(R.Type(Name)->BaseType, nullptr) << Name;
    EXPECT_EQ(R.Type(Name)->BaseType->GetDisplayName(), "Word") << Name;
  }
}

// A value of a scoped enumeration, and a constant or type nested in a
// class or record, is declared in its type's scope; a value of an
// enumeration declared outside {$SCOPEDENUMS ON} is not.
TEST(TypeForms, ScopedValuesAndNestedMembersStandInTheirTypesScope) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "{$SCOPEDENUMS ON}\r\n"
      "  TAction = (acDelete, acCopy);\r\n"
      "{$SCOPEDENUMS OFF}\r\n"
      "  TOld = (olDelete, olCopy);\r\n"
      "  TStatus = record\r\n"
      "  const\r\n"
      "    Continue = 100;\r\n"
      "  type\r\n"
      "    TCode = Integer;\r\n"
      "  end;\r\n"
      "const\r\n"
      "  Outside = 1;"));
  ASSERT_EQ(R.Error, "");
  // The two flags are independent. Continue and TCode stand in the scope of TStatus without being
  // enumeration values, so Scoped is false and InTypeScope true; TAction is itself declared at
  // unit level, so both are false although its values are scoped.
  struct TCase {
    const char* Name;
    TSymbolList List;
    bool Scoped;
    bool InTypeScope;
  };
  const TCase Cases[] = {
      {"acDelete", slConstants, true, true},   {"acCopy", slConstants, true, true},
      {"olDelete", slConstants, false, false}, {"Continue", slConstants, false, true},
      {"TCode", slTypes, false, true},         {"Outside", slConstants, false, false},
      {"TAction", slTypes, false, false},
  };
  for (const TCase& C : Cases) {
    const TAbsElement* E = R.Find(C.List, C.Name);
    ASSERT_NE(E, nullptr) << C.Name;
    EXPECT_EQ(E->IsScopedEnumValue(), C.Scoped) << C.Name;
    EXPECT_EQ(E->IsDeclaredInTypeScope(), C.InTypeScope) << C.Name;
  }
}

TEST(TypeForms, EnumerationMembersBelongToTheirType) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TColor = (clRed, clGreen = 5, clBlue);\r\n"
      "  TFlags = set of (fA, fB);\r\n"
      "var\r\n"
      "  Mode: (mOff, mOn);"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Color = R.Type("TColor");
  ASSERT_NE(Color, nullptr);
  EXPECT_EQ(Color->PasTypeKind, ktEnum);
  // The count is asserted, not just expected, because the loop below indexes three members.
  ASSERT_EQ(Color->Members.Count(), 3);
  const char* const Names[] = {"clRed", "clGreen", "clBlue"};
  for (int i = 0; i < 3; ++i) {
    TAbsBaseElement* M = Color->Members[i];
    EXPECT_EQ(M->GetDisplayName(), Names[i]);
    // This has to hold before the static_cast below, which does no check of its own.
    ASSERT_TRUE(M->IsConstant());
    // EnumOrdinal is the member's position in the list, not its written value: clGreen is given 5
    // but has ordinal 1, and clBlue after it has 2.
    EXPECT_EQ(static_cast<TPascalConstant*>(M)->EnumOrdinal, i);
    EXPECT_TRUE(M->IsEnumerated());
  }
  TPascalType* Flags = R.Type("TFlags");
  ASSERT_NE(Flags, nullptr);
  EXPECT_EQ(Flags->PasTypeKind, ktSet);
  TAbsBaseElement* FA = AsBase(R.Find(slConstants, "fA"));
  ASSERT_NE(FA, nullptr);
  // For an enumeration written inside a set, the members are owned by the set type TFlags itself.
  EXPECT_EQ(FA->Owner, Flags);
  EXPECT_EQ(R.Var("Mode")->PasTypeKind, ktEnum);
  // The members of an enumeration written in a variable's declaration
  // belong to the variable's type.
  EXPECT_EQ(AsBase(R.Find(slConstants, "mOn"))->Owner, R.Var("Mode")->PasType);
}

// Free Pascal's own modes write a member's value after ":=" as well as
// after "="; the list reads on to its other members either way.
TEST(TypeForms, EnumerationValuesGivenAfterAnAssignment) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TKind = (kNone := 0, kSmall, kLarge := $10000);\r\n"
      "  TSet = set of (sA := 1, sB);\r\n"
      "  TRec = record Mode: (mOff := 2, mOn); end;\r\n"
      "var\r\n"
      "  State: (stIdle, stBusy := 7);"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Kind = R.Type("TKind");
  ASSERT_NE(Kind, nullptr);
  ASSERT_EQ(Kind->Members.Count(), 3);
  // Only a member with a value of its own counts as explicit. kSmall follows kNone := 0 and takes
  // its value from it, so it does not.
  EXPECT_TRUE(static_cast<TPascalConstant*>(Kind->Members[2])->HasExplicitOrdinal());
  EXPECT_FALSE(static_cast<TPascalConstant*>(Kind->Members[1])->HasExplicitOrdinal());
  // The size follows from the written values, not from the number of members: $10000 is 65536, one
  // more than two bytes can hold, so three members still need four bytes.
  EXPECT_EQ(Kind->EnumSize(), 4);
  EXPECT_EQ(R.Type("TSet")->PasTypeKind, ktSet);
  // One name from each of the other places an enumeration can stand: a set, a record field and a
  // variable. sB and mOn come after an assigned member, so they are found only if the list was
  // read past the ":=" value.
  for (const char* Name : {"sB", "mOn", "stBusy"}) EXPECT_NE(R.Find(slConstants, Name), nullptr) << Name;
  EXPECT_EQ(R.Var("State")->PasTypeKind, ktEnum);
}

TEST(TypeForms, ProceduralTypesHaveASignature) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TNotify = procedure(Sender: TObject; X: Integer) of object; stdcall;\r\n"
      "  TFunc = function: Integer;\r\n"
      "  TRef = reference to function(const S: string): Boolean;\r\n"
      "  TAfter = Integer;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Notify = R.Type("TNotify");
  ASSERT_NE(Notify, nullptr);
  EXPECT_EQ(Notify->PasTypeKind, ktProceduralType);
  TAbsSubprog* Sig = Notify->ProcTypeSub;
  ASSERT_NE(Sig, nullptr);
  EXPECT_TRUE(Sig->IsProcTypeSub());
  EXPECT_TRUE(Sig->IsProcedure());
  // The link runs both ways: the type holds its signature in ProcTypeSub, and the signature's
  // PasType leads back to the type.
  EXPECT_EQ(Sig->PasType, Notify);
  ASSERT_EQ(Sig->ParamCount(), 2);
  // Parameters count from 0, so index 1 is X, after Sender.
  EXPECT_EQ(Sig->GetParam(1)->GetName(), "X");
  TPascalFunction* Func = AsFunction(R.Type("TFunc")->ProcTypeSub);
  ASSERT_NE(Func, nullptr);
  EXPECT_EQ(Func->ResultType(), R.Type("Integer"));
  ASSERT_NE(R.Type("TRef"), nullptr);
  EXPECT_EQ(R.Type("TRef")->PasTypeKind, ktProceduralType);
  // The calling convention after ";" belongs to the type, the next name does not.
  ASSERT_NE(R.Type("TAfter"), nullptr);
}

// varargs belongs to the procedural type, after a ";" as after a blank, in a
// type and in a variable; the declarations after it are read as written.
TEST(TypeForms, VarargsBelongsToTheProceduralType) {
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TPrint = procedure(Ctx: Pointer; Msg: PAnsiChar); cdecl; varargs;\r\n"
      "  TNext = procedure(Data: Pointer); cdecl;\r\n"
      "  TBlank = function(Fmt: PAnsiChar): Integer cdecl varargs;\r\n"
      "var\r\n"
      "  Print: function(Fmt: PAnsiChar): Integer; cdecl; varargs;\r\n"
      "  Count: Integer;"));
  ASSERT_EQ(R.Error, "");
  for (const char* Name : {"TPrint", "TBlank"}) {
    ASSERT_NE(R.Type(Name), nullptr) << Name;
    ASSERT_NE(R.Type(Name)->ProcTypeSub, nullptr) << Name;
    EXPECT_TRUE(R.Type(Name)->ProcTypeSub->HasDirective(drVarargs)) << Name;
  }
  ASSERT_NE(R.Type("TNext"), nullptr);
  // TNext directly follows a type with varargs, so this shows that the directive does not carry
  // over to the next declaration.
  EXPECT_FALSE(R.Type("TNext")->ProcTypeSub->HasDirective(drVarargs));
  ASSERT_NE(R.Var("Print"), nullptr);
  ASSERT_NE(R.Var("Print")->ProcTypeSub, nullptr);
  EXPECT_TRUE(R.Var("Print")->ProcTypeSub->HasDirective(drVarargs));
  // Were the variable's type ended at the first ";", the directive could be taken for the name of
  // another variable.
  EXPECT_EQ(R.Var("varargs"), nullptr);
  ASSERT_NE(R.Var("Count"), nullptr);
  EXPECT_EQ(R.Var("Count")->PasTypeKind, ktInt32);
}

TEST(TypeForms, StringResultEndsBeforeOfObject) {
  // "of object" belongs to the procedural type, not to its string result:
  // the class, the second type and the type after them are read as written.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TOnRec = function(a: Integer): string of object;\r\n"
      "  TProc2 = class(TObject)\r\n"
      "  public\r\n"
      "    constructor Create(a: Integer); virtual;\r\n"
      "  end;\r\n"
      "  TF = function: string of object;\r\n"
      "  TG = function: string of object;\r\n"
      "  TAfter = Integer;"));
  ASSERT_EQ(R.Error, "");
  // TF and TG stand next to each other so that a result type reading too far in the first would
  // damage the second.
  for (const char* Name : {"TOnRec", "TF", "TG"}) {
    ASSERT_NE(R.Type(Name), nullptr) << Name;
    EXPECT_EQ(R.Type(Name)->PasTypeKind, ktProceduralType) << Name;
    ASSERT_NE(R.Type(Name)->ProcTypeSub, nullptr) << Name;
    EXPECT_TRUE(R.Type(Name)->ProcTypeSub->IsFunction()) << Name;
  }
  ASSERT_NE(R.Type("TProc2"), nullptr);
  EXPECT_EQ(R.Type("TProc2")->PasTypeKind, ktClass);
  ASSERT_NE(R.Type("TAfter"), nullptr);
}

TEST(TypeForms, AbsoluteClauses) {
  TParsedUnits R(TParsedUnits::Unit(
      "var\r\n"
      "  X: Word;\r\n"
      "  B: Byte absolute X;\r\n"
      "  Y: Word absolute $0040:$0017;\r\n"
      "  Z: Integer;"));
  ASSERT_EQ(R.Error, "");
  EXPECT_TRUE(R.Var("B")->HasAbsoluteDirective());
  // An absolute clause marks both sides: B carries the directive, and X, whose storage it shares,
  // is flagged as the source.
  EXPECT_TRUE(R.Var("X")->IsAbsoluteSource());
  // The segment and offset form names no variable, yet it sets the same directive.
  EXPECT_TRUE(R.Var("Y")->HasAbsoluteDirective());
  EXPECT_FALSE(R.Var("Z")->HasAbsoluteDirective());
  EXPECT_EQ(R.Var("Z")->PasTypeKind, ktInt32);
}

// Type denoters nested 100,000 deep end the module with an engine error
// (or parse), never with a stack overflow.
TEST(TypeForms, DeepNestingEndsCleanly) {
  constexpr int N = 100000;
  auto Repeat = [](const std::string& Part) {
    std::string R;
    // Each copy ends its own line, so the nesting is spread over 100,000 lines rather than packed
    // into one.
    for (int i = 0; i < N; ++i) R += Part + "\r\n";
    return R;
  };
  // Each entry nests a different construct: records, generic arguments, variant parts, arrays and
  // generic constraints. The third opens "<" without ever closing it, so it covers depth in
  // malformed source too.
  const std::string Cases[] = {
      "type T = " + Repeat("record A: ") + "Integer" + Repeat("; end") + ";",
      "var X: " + Repeat("TList<") + "Integer" + Repeat(">") + ";",
      "var X: TList" + Repeat("<") + ";",
      "type T = record " + Repeat("case Integer of 0: (") + "A: Integer" + Repeat(")") + " end;",
      "type T = " + Repeat("array of ") + "Integer;",
      "type T<" + Repeat("A: I<") + "B" + Repeat(">") + "> = class end;",
  };
  for (const std::string& Declarations : Cases) {
    const kivtest::TSnippetResult R =
        kivtest::ParseSnippet("unit M;\r\ninterface\r\n" + Declarations + "\r\nimplementation\r\nend.\r\n");
    // Either outcome passes, but a failure must carry a message; a stack overflow would end the
    // test process before this line. Only the first 40 characters are printed, as the whole text
    // holds at least 100,000 lines.
    EXPECT_TRUE(R.Ok || !R.Message.empty()) << Declarations.substr(0, 40);
  }
}

}  // namespace
}  // namespace kiv
