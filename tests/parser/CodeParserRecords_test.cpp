// Record types parsed from source: fields and their types, variant parts,
// class members, helpers and operators.
#include <gtest/gtest.h>

#include <string>

#include "ParsedUnits.h"

namespace kiv {
namespace {

using kivtest::TParsedUnits;

// The fields of a variant part nested in a branch belong to that branch, and
// the branches after it go on counting the outer part's.
TEST(RecordTypes, VariantFieldsCarryTheirBranchAndTheTagStaysOrdinary) {
  // Branches are numbered from 1 in the order they are written, and 0 stands for a field outside
  // the variant part. The inner "case Boolean" sits in the second branch, so its own two branches
  // must neither number their fields nor advance the outer count.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TKind = (kA, kB, kC);\r\n"
      "  TRec = record\r\n"
      "    Size: Integer;\r\n"
      "    case Kind: TKind of\r\n"
      "      kA: (X: Integer);\r\n"
      "      kB: (Y, Z: Byte;\r\n"
      "           case Boolean of\r\n"
      "             True: (P: Word);\r\n"
      "             False: (Q, S: Char));\r\n"
      "      kC: (W: Integer);\r\n"
      "  end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Rec = R.Type("TRec");
  ASSERT_NE(Rec, nullptr);
  EXPECT_EQ(Rec->PasTypeKind, ktRecord);
  EXPECT_TRUE(Rec->HasFieldFlag());
  // P stands in the first inner branch and S in the second, yet both expect 2, the outer branch
  // that holds them. W expects 3; if the inner branches were counted along, it would get 5.
  const struct {
    const char* Name;
    int Branch;
  } Fields[] = {{"Size", 0}, {"Kind", 0}, {"X", 1}, {"Y", 2}, {"Z", 2}, {"P", 2}, {"Q", 2}, {"S", 2}, {"W", 3}};
  for (const auto& F : Fields) {
    TPascalField* Field = TParsedUnits::Field(Rec, F.Name);
    ASSERT_NE(Field, nullptr) << F.Name;
    EXPECT_EQ(Field->CaseBranchIndex, F.Branch) << F.Name;
    // The two answers have to agree: an index of 0 means an ordinary field, which includes the tag
    // Kind although it is written in the case heading.
    EXPECT_EQ(Field->IsVariantField(), F.Branch != 0) << F.Name;
  }
  EXPECT_EQ(TParsedUnits::Field(Rec, "Kind")->PasType, R.Type("TKind"));
}

TEST(RecordTypes, VariantPartWithoutTagNamesItsTypeOnly) {
  // The word after "case" is a type in TRec and a field name in TTagged; only the colon that
  // follows tells them apart. Kind is declared as a type first so that the wrong reading would
  // find something to refer to.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  Kind = Integer;\r\n"
      "  TRec = record\r\n"
      "    case Integer of\r\n"
      "      0: (A: Integer);\r\n"
      "      1: (B: Double);\r\n"
      "  end;\r\n"
      "  TTagged = record\r\n"
      "    case Kind: Byte of\r\n"
      "      0: (C: Integer);\r\n"
      "  end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Rec = R.Type("TRec");
  ASSERT_NE(Rec, nullptr);
  // Only A and B count: without a tag, "case Integer of" adds no field to the record.
  EXPECT_EQ(Rec->Members.Count(), 2);
  // The index follows the position of the branch and not its label: B has label 1 but stands in
  // the second branch.
  EXPECT_EQ(TParsedUnits::Field(Rec, "B")->CaseBranchIndex, 2);
  // A tag named like a type in reach declares the field and reads nothing.
  EXPECT_NE(TParsedUnits::Field(R.Type("TTagged"), "Kind"), nullptr);
  // A count of 0 shows that the tag in TTagged was not first taken for a use of the type and
  // recorded as a reference to it.
  EXPECT_EQ(R.Type("Kind")->RefCount(), 0);
}

// Field types that end at the next declaration: the untyped and typed file,
// the inline procedural type followed by names that are also directives,
// the inline set and enumeration, and the last field without ";".
TEST(RecordTypes, EachFieldKeepsItsOwnType) {
  // Name, Index, Platform, Message and Default can also be directives, and "Run: procedure;" could
  // be followed by some. Here each one starts a new field, while the stdcall after Go does belong
  // to the procedural type.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TRec = record\r\n"
      "    F: file of Byte;\r\n"
      "    G: file;\r\n"
      "    Run: procedure;\r\n"
      "    Name: string;\r\n"
      "    Index: Integer;\r\n"
      "    Go: procedure of object; stdcall;\r\n"
      "    Platform: Byte;\r\n"
      "    Message, Default: Integer;\r\n"
      "    S: set of Byte;\r\n"
      "    E: (eA, eB);\r\n"
      "    case Integer of\r\n"
      "      0: (H: file of Byte);\r\n"
      "      1: (U: file)\r\n"
      "  end;\r\n"
      "  TLastUntyped = record L: file end;\r\n"
      "  TLastTyped = record T: file of Byte end;"));
  ASSERT_EQ(R.Error, "");
  // The snippet doesn't declare Byte; the lookup finds the predefined type, which every "of Byte"
  // below must share.
  TPascalType* Byte = R.Type("Byte");
  const struct {
    const char* Rec;
    const char* Name;
    uint8_t Kind;
    const TPascalType* Base;
  } Fields[] = {
      {"TRec", "F", ktFileTyped, Byte},          {"TRec", "G", ktFileUntyped, nullptr},
      {"TRec", "Run", ktProceduralType, nullptr}, {"TRec", "Name", ktUnicodeString, nullptr},
      {"TRec", "Index", ktInt32, nullptr},        {"TRec", "Go", ktProceduralType, nullptr},
      {"TRec", "Platform", ktUInt8, nullptr},     {"TRec", "Message", ktInt32, nullptr},
      {"TRec", "Default", ktInt32, nullptr},      {"TRec", "S", ktSet, Byte},
      {"TRec", "E", ktEnum, nullptr},             {"TRec", "H", ktFileTyped, Byte},
      {"TRec", "U", ktFileUntyped, nullptr},      {"TLastUntyped", "L", ktFileUntyped, nullptr},
      {"TLastTyped", "T", ktFileTyped, Byte},
  };
  for (const auto& F : Fields) {
    TPascalField* Field = TParsedUnits::Field(R.Type(F.Rec), F.Name);
    ASSERT_NE(Field, nullptr) << F.Name;
    EXPECT_EQ(Field->PasTypeKind, F.Kind) << F.Name;
    // A null Base in the table means that the base type is not checked for that row, not that it
    // is expected to be null.
    if (F.Base != nullptr) {
      EXPECT_EQ(Field->BaseType, F.Base) << F.Name;
    }
  }
  // The total catches stray members: nine fields from F to Default, then S, E, H and U make 13.
  // The untagged case adds none, and eA and eB are values of the enumeration, not members of the
  // record.
  EXPECT_EQ(R.Type("TRec")->Members.Count(), 13);
}

TEST(RecordTypes, DirectiveNamedVariablesAfterAnInlineProceduralType) {
  // The same ambiguity as in the record fields above, but in a var section: a directive word after
  // a procedural type has to open the next variable.
  TParsedUnits R(TParsedUnits::Unit(
      "var\r\n"
      "  Run: procedure;\r\n"
      "  Name: string;\r\n"
      "  Handler: procedure(Sender: TObject) of object;\r\n"
      "  Index: Integer;\r\n"
      "  Go: procedure; stdcall;\r\n"
      "  Platform: Byte;"));
  ASSERT_EQ(R.Error, "");
  ASSERT_NE(R.Var("Platform"), nullptr);
  // Platform follows "stdcall;", a real directive of Go, so a parser still collecting directives
  // could take it as one more. The variable must exist and Go must not carry the bit.
  EXPECT_FALSE(R.Var("Go")->HasDirective(drPlatform));
  ASSERT_NE(R.Var("Name"), nullptr);
  EXPECT_EQ(R.Var("Name")->PasTypeKind, ktUnicodeString);
  ASSERT_NE(R.Var("Index"), nullptr);
  EXPECT_EQ(R.Var("Index")->PasTypeKind, ktInt32);
  // The parameter list and "of object" are part of the type, and the Index after it is a variable
  // again.
  EXPECT_EQ(R.Var("Handler")->PasTypeKind, ktProceduralType);
}

TEST(RecordTypes, AnonymousRecordOfAVariableHoldsItsFields) {
  TParsedUnits R(TParsedUnits::Unit("var R: record A, B: Integer; Inner: record C: Byte; end; D: Word; end;"));
  ASSERT_EQ(R.Error, "");
  TPascalVariable* V = R.Var("R");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->PasTypeKind, ktRecord);
  // The record has no written name to look it up by, so it is reached through the type of the
  // variable.
  TPascalType* Anon = AsType(V->PasType);
  ASSERT_NE(Anon, nullptr);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // that the generated name begins with "@T".
  EXPECT_EQ(Anon->GetDisplayName().rfind("@T", 0), 0u) << Anon->GetDisplayName();
  // The inner record does not end the outer one's fields.
  for (const char* Name : {"A", "B", "Inner", "D"}) EXPECT_NE(TParsedUnits::Field(Anon, Name), nullptr) << Name;
  // C belongs to the record type of Inner. Together with D being found above, this shows that the
  // inner "end" closes only the inner record.
  EXPECT_EQ(TParsedUnits::Field(Anon, "C"), nullptr);
}

TEST(RecordTypes, ClassMembersKeepTheirClassMarks) {
  // The second argument is the implementation part, where the two methods get their bodies.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TCounter = record\r\n"
      "  private\r\n"
      "    FValue: Integer;\r\n"
      "    class var FCount, FTotal: Integer;\r\n"
      "    var FOther: Integer;\r\n"
      "  public\r\n"
      "    class property Count: Integer read FCount;\r\n"
      "    property Value: Integer read FValue;\r\n"
      "    class function Make: TCounter; static;\r\n"
      "    procedure Reset;\r\n"
      "  end;",
      "class function TCounter.Make: TCounter; begin Result.FValue := FCount; end;\r\n"
      "procedure TCounter.Reset; begin FValue := 0; end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Rec = R.Type("TCounter");
  ASSERT_NE(Rec, nullptr);
  // One "class var" covers both FCount and FTotal, and the plain "var" after it ends its effect,
  // so FOther is an instance field again. Neither word changes the visibility: all three stay
  // private like FValue.
  const struct {
    const char* Name;
    bool ClassLevel;
    int Visibility;
  } Members[] = {{"FCount", true, efPrivate},
                 {"FTotal", true, efPrivate},
                 {"FOther", false, efPrivate},
                 {"FValue", false, efPrivate},
                 {"Count", true, efPublic},
                 {"Value", false, efPublic},
                 {"Make", true, efPublic},
                 {"Reset", false, efPublic}};
  for (const auto& M : Members) {
    TAbsBaseElement* E = TParsedUnits::Member(Rec, M.Name);
    ASSERT_NE(E, nullptr) << M.Name;
    // Each kind of member has its own class-level question. Whatever is neither a field nor a
    // property is asked as a method, so a row of another kind would need a branch here.
    const bool ClassLevel = E->IsField() ? E->IsClassVar() : E->IsProperty() ? E->IsClassProperty() : E->IsClassMethod();
    EXPECT_EQ(ClassLevel, M.ClassLevel) << M.Name;
    EXPECT_EQ(E->GetVisibility(), M.Visibility) << M.Name;
  }
}

TEST(RecordTypes, OperatorsOfARecordFormOneChain) {
  // The three operators have different names and Equal even has another result type, yet they are
  // expected in one chain, unlike ordinary methods, which are chained by name.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TVec = record\r\n"
      "    X: Integer;\r\n"
      "    class operator Add(const A, B: TVec): TVec;\r\n"
      "    class operator Subtract(const A, B: TVec): TVec;\r\n"
      "    class operator Equal(const A, B: TVec): Boolean;\r\n"
      "  end;",
      "class operator TVec.Add(const A, B: TVec): TVec; begin Result.X := A.X + B.X; end;\r\n"
      "class operator TVec.Subtract(const A, B: TVec): TVec; begin Result.X := A.X - B.X; end;\r\n"
      "class operator TVec.Equal(const A, B: TVec): Boolean; begin Result := A.X = B.X; end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Vec = R.Type("TVec");
  TAbsSubprog* Add = AsSubprog(TParsedUnits::Member(Vec, "Add"));
  TAbsSubprog* Subtract = AsSubprog(TParsedUnits::Member(Vec, "Subtract"));
  TAbsSubprog* Equal = AsSubprog(TParsedUnits::Member(Vec, "Equal"));
  ASSERT_TRUE(Add && Subtract && Equal);
  // The links follow the order of declaration: Equal leads back to Subtract, and Subtract to Add.
  EXPECT_EQ(Subtract->Overloads, Add);
  EXPECT_EQ(Equal->Overloads, Subtract);
  EXPECT_EQ(Add->OverloadedBy, Subtract);
  // Each implementation finds its own declaration.
  for (TAbsSubprog* Op : {Add, Subtract, Equal}) {
    // No heading writes the overload directive; being an operator is enough to count as
    // overloaded.
    EXPECT_TRUE(Op->IsOverload()) << Op->GetDisplayName();
    EXPECT_TRUE(Op->IsImplemented()) << Op->GetDisplayName();
  }
  int Operators = 0;
  // The list is global to the run, so only entries owned by TVec are counted. Three for six
  // headings means that an implementation heading is matched to its declaration and not filed as a
  // further operator.
  for (TAbsElement* E : R.Globals().List(slOperators).Items)
    if (E != nullptr && AsBase(E)->Owner == Vec) ++Operators;
  EXPECT_EQ(Operators, 3);
}

// An operator name declared with one parameter beside one with two (a
// unary and a binary "-"): an expression applying the symbol to the record
// calls the overloads that take its operands, and reads on.
TEST(RecordTypes, OperatorOverloadsOfOneAndTwoParametersAtAnExpression) {
  // The bodies of both operators subtract Integer fields; only Diff applies "-" to operands of
  // type TVec.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TVec = record\r\n"
      "    X: Integer;\r\n"
      "    class operator Subtract(const A: TVec): TVec;\r\n"
      "    class operator Subtract(const A, B: TVec): TVec;\r\n"
      "  end;\r\n"
      "function Diff(const A, B: TVec): TVec;",
      "class operator TVec.Subtract(const A: TVec): TVec; begin Result.X := -A.X; end;\r\n"
      "class operator TVec.Subtract(const A, B: TVec): TVec; begin Result.X := A.X - B.X; end;\r\n"
      "function Diff(const A, B: TVec): TVec; begin Result := A - B; end;"));
  ASSERT_EQ(R.Error, "");
  int Called = 0;
  // A reference on an overload shows that the expression was resolved to it; an entry without
  // references was declared but not called.
  for (TAbsElement* E : R.Globals().List(slOperators).Items)
    if (E != nullptr && AsBase(E)->Owner == R.Type("TVec") && AsBase(E)->RefCount() > 0) ++Called;
  // This accepts one or both overloads as called, so it doesn't pin down which one "A - B" picks.
  EXPECT_GE(Called, 1);
}

// Free Pascal writes an operator as its symbol (class operator =, T.<>):
// each is the operator of its word's name, declared and implemented alike.
TEST(RecordTypes, OperatorsWrittenAsTheirSymbols) {
  // The spacing before the parenthesis varies between headings, and in "TVec.<>" or "TVec.:=" the
  // symbol directly follows the dot, where a name would normally stand.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TVec = record\r\n"
      "    X: Integer;\r\n"
      "    class operator = (const A, B: TVec): Boolean;\r\n"
      "    class operator <> (const A, B: TVec): Boolean;\r\n"
      "    class operator <=(const A, B: TVec): Boolean;\r\n"
      "    class operator + (const A, B: TVec): TVec;\r\n"
      "    class operator - (const A: TVec): TVec;\r\n"
      "    class operator - (const A, B: TVec): TVec;\r\n"
      "    class operator :=(const A: Integer): TVec;\r\n"
      "    function Len: Integer;\r\n"
      "  end;",
      "class operator TVec.=(const A, B: TVec): Boolean; begin Result := A.X = B.X; end;\r\n"
      "class operator TVec.<>(const A, B: TVec): Boolean; begin Result := A.X <> B.X; end;\r\n"
      "class operator TVec.<= (const A, B: TVec): Boolean; begin Result := A.X <= B.X; end;\r\n"
      "class operator TVec.+(const A, B: TVec): TVec; begin Result.X := A.X + B.X; end;\r\n"
      "class operator TVec.-(const A: TVec): TVec; begin Result.X := -A.X; end;\r\n"
      "class operator TVec.-(const A, B: TVec): TVec; begin Result.X := A.X - B.X; end;\r\n"
      "class operator TVec.:=(const A: Integer): TVec; begin Result.X := A; end;\r\n"
      "function TVec.Len: Integer; begin Result := (Self + Self - Self).X; end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Vec = R.Type("TVec");
  // Seven symbol headings give six names, because the unary and the binary "-" are both filed as
  // Subtract. The ":=" operator becomes Implicit, the conversion from Integer.
  for (const char* Name : {"Equal", "NotEqual", "LessThanOrEqual", "Add", "Subtract", "Implicit"}) {
    TAbsSubprog* Op = AsSubprog(TParsedUnits::Member(Vec, Name));
    ASSERT_NE(Op, nullptr) << Name;
    EXPECT_EQ(Op->ElemClass(), TElemClass::PascalOperator) << Name;
    // For Subtract this looks at the one overload that the lookup by name returns.
    EXPECT_TRUE(Op->IsImplemented()) << Name;
  }
  // Len is an ordinary method after the last symbol operator, both in the record and among the
  // bodies, so it shows that normal reading resumes there. Its own body applies "+" and "-" to the
  // record.
  EXPECT_TRUE(AsSubprog(TParsedUnits::Member(Vec, "Len"))->IsImplemented());
}

TEST(RecordTypes, HelperHelpsAnyTypeDenoter) {
  // The helped type is the keyword "string" and not a declared name, and a "class var" stands in
  // the helper after a method.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  TStrHelper = record helper for string\r\n"
      "    function Len: Integer;\r\n"
      "    class var Calls: Integer;\r\n"
      "  end;\r\n"
      "  TRec = record helper: Integer; on: Byte; end;"));
  ASSERT_EQ(R.Error, "");
  TPascalType* Helper = R.Type("TStrHelper");
  ASSERT_NE(Helper, nullptr);
  // The helper is linked to the type that "string" stands for, the predefined UnicodeString.
  EXPECT_EQ(Helper->Helps, R.Type("UnicodeString"));
  // "helper" and "on" name ordinary fields where no helper heading follows.
  EXPECT_NE(TParsedUnits::Field(R.Type("TRec"), "helper"), nullptr);
  // In TRec, "helper" comes right after "record", just where a helper heading would have it, but a
  // colon follows instead of "for".
  EXPECT_NE(TParsedUnits::Field(R.Type("TRec"), "on"), nullptr);
}

TEST(RecordTypes, RecordAlignmentAndPointerWrittenBefore) {
  // PRec names TRec before it is declared, so its base can only be settled once the later
  // declaration is read. The "align 16" after "end" is merely required to parse; its value is not
  // checked.
  TParsedUnits R(TParsedUnits::Unit(
      "type\r\n"
      "  PRec = ^TRec;\r\n"
      "  TRec = record A: Integer; end align 16;"));
  ASSERT_EQ(R.Error, "");
  ASSERT_NE(R.Type("PRec"), nullptr);
  // The pointer must lead to the very type object declared afterwards, not to a placeholder of the
  // same name.
  EXPECT_EQ(R.Type("PRec")->BaseType, R.Type("TRec"));
}

}  // namespace
}  // namespace kiv
