// The builder operations of the predefined declarations, one run each: what
// every builder makes, where it files and indexes it, and how type names
// resolve at the moment of the call.
#include "predefined/DeclarationBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/TypeKinds.h"
#include "model/AnalysisGlobals.h"
#include "model/FlowServices.h"

namespace kiv {
namespace {

// Members are initialised in the order they are declared and destroyed in reverse. Owner must
// therefore stay first, since G refers to what it holds, and B last, so that the builder goes
// before the globals it was given.
struct TBuilderRun {
  std::unique_ptr<TAnalysisGlobals> Owner = std::make_unique<TAnalysisGlobals>();
  TAnalysisGlobals& G = *Owner;
  std::unique_ptr<TPredefinedBuilder> B;

  explicit TBuilderRun(int Target = 119) {
    // The target is set before the builder is made, and the tests do not change it afterwards. It
    // decides, for example, which kind "string" resolves to.
    G.Settings.Target = static_cast<TCompilerTarget>(Target);
    G.ResetObjectPools();
    B = std::make_unique<TPredefinedBuilder>(G);
  }
  // Looks in the name index only, not in the type register or the symbol lists. Null means that
  // the name is not indexed, which several tests expect for elements reached in other ways.
  TAbsElement* Indexed(std::string_view LowerName) const {
    const auto It = G.PredefinedElements.find(G.LookupName(LowerName));
    return It == G.PredefinedElements.end() ? nullptr : It->second;
  }
  // Declares a few basic types as the basic-type table does, keeping them in
  // the type register.
  void Basics() {
    // The first entry spells out its pair type because the type of the whole list is deduced from
    // it; the shorter entries after it are converted to that type.
    for (auto [Name, Kind] : {std::pair<const char*, uint8_t>{"Integer", ktInt32}, {"WideString", ktWideString},
                              {"Pointer", ktPointer}, {"WideChar", ktWideChar}}) {
      // The builder declares the type but the entry in the register is made separately below.
      // Without that entry the tests could not fetch the type through PredefinedType.
      TPascalType* T = B->DeclarePredefinedBasicType(Name, Kind, nullptr, 0);
      std::string Key = Name;
      // The register is asked with lower-case names, so the key is lowered first. The cast to
      // unsigned char is needed because tolower is undefined for negative values other than EOF.
      for (char& C : Key) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      G.PredefinedTypeRegister.Add(G.InternName(Key), Key, T);
    }
  }
  std::pair<TPascalType*, uint8_t> Resolve(std::string_view Name) {
    // Both outputs start with values that no result should have. If the resolver left one unset,
    // the pointer would differ from null and the kind would be 255, so the comparisons would fail.
    // The pointer is only compared, not followed.
    TPascalType* T = reinterpret_cast<TPascalType*>(1);
    uint8_t K = 255;
    B->ResolvePredefinedTypeName(Name, T, K);
    return {T, K};
  }
};

TEST(PredefinedTypeNames, SpecialWordsGiveKindsWithoutSearch) {
  struct TCase {
    int Target;
    const char* Name;
    uint8_t Kind;
  };
  // The kind of "string" depends on the target: short for 0 and 1, ANSI for 2 and 14, Unicode from
  // 15 on in these cases. The words are matched without regard to case, and an empty name means no
  // type rather than an error.
  const TCase Cases[] = {
      {0, "string", ktShortString},  {1, "String", ktShortString}, {2, "STRING", ktAnsiString},
      {14, "String", ktAnsiString},  {15, "string", ktUnicodeString}, {119, "String", ktUnicodeString},
      {119, "File", ktFileUntyped},  {119, "array", ktArrayDyn},   {119, "SET", ktSet},
      {119, "object", ktOldObject},  {119, "", ktUnknown},
  };
  for (const TCase& C : Cases) {
    TBuilderRun R(C.Target);  // empty types list: these never search it
    // A name that did reach the search would raise EPredefinedTypeMissing here, as the next test
    // shows for an empty types list.
    const auto [Type, Kind] = R.Resolve(C.Name);
    EXPECT_EQ(Type, nullptr) << C.Target << " " << C.Name;
    EXPECT_EQ(Kind, C.Kind) << C.Target << " " << C.Name;
  }
  TBuilderRun R;
  R.Basics();
  // "Pointer" is no special word: it goes through the search and yields the declared element
  // together with that element's kind.
  const auto [Type, Kind] = R.Resolve("POINTER");
  EXPECT_EQ(Type, PredefinedType(R.G, "pointer"));
  EXPECT_NE(Type, nullptr);
  EXPECT_EQ(Kind, ktPointer);
}

TEST(PredefinedTypeNames, FirstEqualDisplayNameElseNoType) {
  TBuilderRun R;
  // Only an empty types list makes an unknown name an error. Once the list holds something, the
  // same kind of name yields a null type and ktUnknown, as checked further down.
  try {
    R.Resolve("TObject");
    ADD_FAILURE() << "no error on an empty types list";
  } catch (const EPredefinedTypeMissing& E) {
    EXPECT_STREQ(E.what(), "Predefined type \"TObject\" missing");
  }
  R.Basics();
  TPascalType* Integer = PredefinedType(R.G, "integer");
  // A second type of the same name in other case, with another kind, tells the two lookups apart:
  // the search keeps the first declared, the index is overwritten by the last.
  TPascalType* Second = R.B->DeclarePredefinedType("INTEGER", ktRecord, false, 0, nullptr, nullptr, 0);
  EXPECT_EQ(R.Resolve("integer").first, Integer);  // the first of the two
  EXPECT_EQ(R.Resolve("integer").second, ktInt32);
  EXPECT_EQ(R.Indexed("integer"), Second);  // while the index holds the last

  TPascalType* Last = R.B->DeclarePredefinedType("TLast", ktClass, false, 0, nullptr, nullptr, 0);
  // A name no type bears takes no other type, the one declared last least.
  EXPECT_EQ(R.Resolve("TNowhere"), std::make_pair(static_cast<TPascalType*>(nullptr), uint8_t{ktUnknown}));
  // A type filed by someone else is searched as well.
  TPascalType* Foreign = R.G.Pools.TakePascalType("TForeign", TLoc{0, 1}, efInterfaced_Scope, ktEnum, 0);
  // The element is taken from the pool and added to the list by hand, so it gets neither an index
  // nor a register entry from the builder. Finding it proves that the search walks the list
  // itself.
  R.G.List(slTypes).Add(Foreign);
  EXPECT_EQ(R.Resolve("tforeign").first, Foreign);
  EXPECT_EQ(R.Resolve("TLast").first, Last);
}

TEST(PredefinedTypeNames, InternalAliasesAreMappedWherever) {
  // The aliases are matched without regard to case, and a text outside the map comes back
  // unchanged. The leading underscore is part of the alias, so "WideStr" is not mapped, and
  // neither is "_PPAnsiChr", one letter away from a mapped name.
  EXPECT_EQ(ResolveInternalTypeAlias("_WideStr"), "WideString");
  EXPECT_EQ(ResolveInternalTypeAlias("_pansichr"), "PAnsiChar");
  EXPECT_EQ(ResolveInternalTypeAlias("_PContext"), "Pointer");
  EXPECT_EQ(ResolveInternalTypeAlias("_PPAnsiChr"), "_PPAnsiChr");
  EXPECT_EQ(ResolveInternalTypeAlias("WideStr"), "WideStr");
  EXPECT_EQ(ResolveInternalTypeAlias(""), "");

  TBuilderRun R;
  R.Basics();
  TPascalType* Rec = R.B->DeclarePredefinedType("TRec", ktRecord, false, 0, nullptr, nullptr, 0);
  // The alias is mapped to "WideString" before the search, so that type must already be declared,
  // here by Basics. Bit 40 of the directives is the one read back as drPlatform below.
  TPascalField* F = R.B->DeclarePredefinedField("S", "_WideStr", Rec, efPublic, TDirectives{uint64_t{1} << 40});
  EXPECT_EQ(F->PasType, PredefinedType(R.G, "widestring"));
  EXPECT_EQ(F->PasTypeKind, ktWideString);
  EXPECT_TRUE(F->HasDirective(drPlatform));
  EXPECT_EQ(F->Owner, Rec);
  // Declaring a field also changes its owner: the record gets its field flag and one member. That
  // link is the way to the field, since the fields list stays empty.
  EXPECT_TRUE(Rec->HasFieldFlag());
  EXPECT_EQ(Rec->Members.Count(), 1);
  EXPECT_TRUE(F->IsPredefined());
  EXPECT_FALSE(F->HasFlag(efIntrinsic));
  EXPECT_EQ(R.G.List(slFields).Count(), 0);  // fields are filed nowhere

  // Parameters and results mean the aliased type as fields do, not the
  // type declared last.
  TPascalType* Short = R.B->DeclarePredefinedBasicType("ShortString", ktShortString, nullptr, 0);
  // The types behind the aliases have to exist before the calls below, because names are resolved
  // at the moment of declaration and not later.
  TPascalType* Raw = R.B->DeclarePredefinedBasicType("RawByteString", ktAnsiString, nullptr, 0);
  // This type serves as a decoy: it is the last in the list, so a resolver that fell back to the
  // latest declaration would hand it to the parameters and results below.
  R.B->DeclarePredefinedType("TLast", ktRecord, false, 0, nullptr, nullptr, 0);
  const TPredefinedParam P[] = {{"S", efConstParam, "_WideStr", false}, {"Name", efVarParam, "_shortstr", false}};
  TPascalProcedure* Proc = R.B->DeclarePredefinedProcedure("UseIt", P, TDirectives(), false);
  EXPECT_EQ(Proc->Params[0]->PasType, PredefinedType(R.G, "widestring"));
  EXPECT_EQ(Proc->Params[0]->PasTypeKind, ktWideString);
  EXPECT_EQ(Proc->Params[1]->PasType, Short);
  EXPECT_FALSE(Proc->Params[1]->HasStandInType());
  TPascalFunction* Fn = R.B->DeclarePredefinedFunction("Encode", {}, "_RawByteStr", TDirectives(), false);
  EXPECT_EQ(Fn->ResultVar->PasType, Raw);
  // A name outside the map that no type bears stays untyped.
  TPascalFunction* Odd = R.B->DeclarePredefinedFunction("Odd", {}, "_PPAnsiChr", TDirectives(), false);
  // The alias is left as it is and no type bears it. As the types list is not empty, the function
  // is still made and only its result goes without a type.
  EXPECT_EQ(Odd->ResultVar->PasType, nullptr);
  EXPECT_EQ(Odd->ResultVar->PasTypeKind, ktUnknown);
  EXPECT_TRUE(Odd->ResultVar->HasStandInType());
}

TEST(PredefinedBuilders, ElementsArePlacedMarkedFiledAndIndexed) {
  TBuilderRun R;
  R.Basics();
  // The third argument becomes the efIntrinsic flag. The last two go together: with false the text
  // is ignored and the constant has no value, which shows as the key -1.
  TPascalConstant* C = R.B->DeclarePredefinedConstant("MaxInt", ktInt32, true, nullptr, false, "");
  // An empty type name leaves the variable untyped, with a null type and ktUnknown, and is not an
  // error.
  TPascalVariable* V = R.B->DeclarePredefinedVariable("HInstance", "", TDirectives(), false);
  TPascalVariable* IV = R.B->DeclareIntrinsicVariable("CmdShow", "Integer");
  // The list type is written out because the three pointers have different classes, from which no
  // common element type could be deduced.
  for (TAbsElement* E : std::initializer_list<TAbsElement*>{C, V, IV}) {
    EXPECT_EQ(E->ModIdx, kSystemModule);
    EXPECT_EQ(E->DeclBegins, 0);
    // Predefined elements belong to the system module but have no place in its text: they begin at
    // 0 and do not count as declared.
    EXPECT_FALSE(E->IsDeclared());
    EXPECT_EQ(E->GetScope(), efSystem_Scope);
    EXPECT_TRUE(E->IsPredefined());
    EXPECT_EQ(E->GetModIdx(), kSystemModule);
  }
  EXPECT_TRUE(C->HasFlag(efIntrinsic));
  EXPECT_FALSE(V->HasFlag(efIntrinsic));
  EXPECT_TRUE(IV->HasFlag(efIntrinsic));
  EXPECT_EQ(C->ValueKey, -1);
  EXPECT_TRUE(C->Expressions().empty());
  EXPECT_EQ(V->PasType, nullptr);
  EXPECT_EQ(V->PasTypeKind, ktUnknown);
  EXPECT_EQ(IV->PasTypeKind, ktInt32);
  // Each list keeps the order of declaration, and the intrinsic and the ordinary variable share
  // one list.
  EXPECT_EQ(R.G.List(slConstants).Items, std::vector<TAbsElement*>{C});
  EXPECT_EQ(R.G.List(slVariables).Items, (std::vector<TAbsElement*>{V, IV}));
  EXPECT_EQ(R.Indexed("hinstance"), V);
  EXPECT_EQ(C->GetName(), "MaxInt");

  // Overloads: both filed, the second indexed.
  const TPredefinedParam S[] = {{"S", efValParam, "string", false}, {"Count", efValParam, "Integer", true}};
  const TPredefinedParam A[] = {{"S", efValParam, "array", false}};
  // Bit 37 of the directives is what IsOverload reads below. The index holds one element per name,
  // so the first overload remains reachable through the functions list only.
  TPascalFunction* Copy1 = R.B->DeclareIntrinsicFunction("Copy", S, "string", TDirectives{uint64_t{1} << 37});
  TPascalFunction* Copy2 = R.B->DeclareIntrinsicFunction("Copy", A, "", TDirectives{uint64_t{1} << 37});
  EXPECT_EQ(R.G.List(slFunctions).Items, (std::vector<TAbsElement*>{Copy1, Copy2}));
  EXPECT_EQ(R.Indexed("copy"), Copy2);
  EXPECT_EQ(Copy1->ResultVar->PasTypeKind, ktUnicodeString);
  // An empty result type still produces a result variable named "Result", without a type. Code
  // that reads ResultVar of an intrinsic function need not treat this case apart.
  EXPECT_EQ(Copy2->ResultVar->PasType, nullptr);
  EXPECT_EQ(Copy2->ResultVar->PasTypeKind, ktUnknown);
  EXPECT_EQ(Copy2->ResultVar->GetName(), "Result");
  EXPECT_TRUE(Copy1->IsOverload());
  // The test stops here on a wrong count, since the next line reads the second parameter.
  ASSERT_EQ(Copy1->ParamCount(), 2);
  const TPascalParameter* Count = Copy1->Params[1];
  EXPECT_EQ(Count->GetName(), "Count");
  EXPECT_EQ(Count->ParamKind(), efValParam);
  EXPECT_TRUE(Count->IsDefaultParam());
  EXPECT_FALSE(Copy1->Params[0]->IsDefaultParam());
  EXPECT_EQ(Count->SubprogOwner, Copy1);
  EXPECT_EQ(Count->PasTypeKind, ktInt32);
  // The parameter takes the intrinsic mark from its function. The parameters of predefined
  // methods, tested further down, do not have it.
  EXPECT_TRUE(Count->HasFlag(efIntrinsic));
  EXPECT_EQ(R.G.List(slParameters).Count(), 0);  // parameters are filed nowhere
}

TEST(PredefinedBuilders, TypesGenericsPlaceholderAndBaseTypes) {
  TBuilderRun R;
  // The placeholder is kept in the register's GenericParamT alone. As it is neither filed nor
  // indexed, no search for a type called "T" can hit it.
  TPascalType* T = R.B->DeclareGenericPlaceholderType();
  EXPECT_EQ(R.G.PredefinedTypeRegister.GenericParamT, T);
  EXPECT_TRUE(T->IsPredefined());
  EXPECT_EQ(T->PasTypeKind, ktUnknown);
  EXPECT_EQ(R.G.List(slTypes).Count(), 0);
  EXPECT_EQ(R.Indexed("t"), nullptr);

  TPascalType* Plain = R.B->DeclarePredefinedType("IEnumerator", ktInterface, false, 0, nullptr, nullptr, 0);
  // The fourth argument is the number of generic parameters. Each parameter slot refers to the
  // shared placeholder, so no new type is made for it.
  TPascalType* Generic = R.B->DeclarePredefinedType("IEnumerator", ktInterface, false, 1, nullptr, nullptr, 0);
  ASSERT_NE(Generic->GenericParams, nullptr);
  EXPECT_EQ(*Generic->GenericParams, std::vector<TPascalType*>{T});
  EXPECT_EQ(Generic->NumGenericParams, 1);
  // The name id carries the count, the display name stays the declared one,
  // whatever the generic-text switch says.
  EXPECT_EQ(R.G.NameText(Generic->NameId), "ienumerator<1>");
  EXPECT_EQ(Generic->GetName(), "IEnumerator");
  EXPECT_EQ(R.Indexed("ienumerator"), Plain);
  EXPECT_EQ(R.Indexed("ienumerator<1>"), Generic);
  // Both answer to the plain name, the first declared wins; a name with a
  // count or with arguments is nobody's and takes no type.
  EXPECT_EQ(R.Resolve("IENUMERATOR").first, Plain);
  EXPECT_EQ(R.Resolve("IEnumerator<1>").first, nullptr);
  R.B->DeclarePredefinedType("TAfter", ktRecord, false, 0, nullptr, nullptr, 0);
  EXPECT_EQ(R.Resolve("IEnumerator<1>"), std::make_pair(static_cast<TPascalType*>(nullptr), uint8_t{ktUnknown}));
  EXPECT_EQ(R.Resolve("IEnumerator<TAfter>").first, nullptr);
  // With the switch on, a display name built with parameters would make "IEnumerator<T>"
  // resolvable and the plain name ambiguous. The switch is turned off again so that the later
  // checks run in the default state.
  R.G.ShowGenericParamNames = true;
  EXPECT_EQ(Generic->GetName(), "IEnumerator");
  EXPECT_EQ(R.Resolve("IEnumerator<T>").first, nullptr);
  EXPECT_EQ(R.Resolve("ienumerator").first, Plain);
  R.G.ShowGenericParamNames = false;
  // A generic declared with no plain namesake before it answers to its plain name.
  TPascalType* Array = R.B->DeclarePredefinedType("TArray", ktArrayDyn, false, 1, nullptr, nullptr, 0);
  R.B->DeclarePredefinedType("TLater", ktRecord, false, 0, nullptr, nullptr, 0);
  EXPECT_EQ(R.Resolve("tarray"), std::make_pair(Array, uint8_t{ktArrayDyn}));

  TPascalType* Monitor = R.B->DeclarePredefinedType("TMonitor", ktRecord, false, 0, nullptr, nullptr, 0);
  // The fifth argument is the outer type. The nested type is nevertheless found by its own short
  // name, which the calls that set its base type depend on.
  TPascalType* Nested = R.B->DeclarePredefinedType("PWaitingThread", ktPointer, false, 0, Monitor, nullptr, 0);
  EXPECT_EQ(Nested->NestedOuter, Monitor);
  TPascalType* Char = R.B->DeclarePredefinedBasicType("WideChar", ktWideChar, nullptr, 0);
  // Element and kind of the base are passed separately, so a base kind can be recorded even where
  // no base element exists, as happens below with TMissing.
  TPascalType* PChar = R.B->DeclarePredefinedBasicType("PChar", ktPWideChar, Char, ktWideChar);
  EXPECT_TRUE(PChar->HasFlag(efIntrinsic));
  EXPECT_EQ(PChar->BaseType, Char);
  EXPECT_EQ(PChar->BaseTypeKind, ktWideChar);

  // The base can be set after the pointer type has been declared, which allows a pointer to come
  // before the type it points to.
  R.B->SetPredefinedBaseType("pwaitingthread", Char, ktWideChar);
  EXPECT_EQ(Nested->BaseType, Char);
  // A base name that no type bears clears the earlier base and does not keep it, while the given
  // kind is stored all the same: WideChar becomes null with ktRecord.
  R.B->SetPredefinedBaseTypeByName("PWAITINGTHREAD", "TMissing", ktRecord);
  EXPECT_EQ(Nested->BaseType, nullptr);
  EXPECT_EQ(Nested->BaseTypeKind, ktRecord);
  R.B->SetPredefinedBaseType("PNotDeclared", Char, ktWideChar);  // changes nothing, raises nothing

  TPascalType* Root = R.B->DeclarePredefinedRootType("TObject", ktClass);
  // Declaring the root type also records it in the register, where later class declarations find
  // their ancestor. It has to come before the classes that descend from it.
  EXPECT_EQ(R.G.PredefinedTypeRegister.RootClass, Root);
  EXPECT_TRUE(Root->IsPredefined());
  EXPECT_FALSE(Root->HasFlag(efIntrinsic));
  EXPECT_EQ(R.Indexed("tobject"), Root);
  EXPECT_EQ(R.G.List(slTypes).Items.back(), Root);
  // A class declared after the root class descends from it.
  EXPECT_EQ(R.B->DeclarePredefinedType("TFoo", ktClass, false, 0, nullptr, nullptr, 0)->Owner, Root);
}

TEST(PredefinedBuilders, EnumerationValuesTakeOrdinalsInOrder) {
  TBuilderRun R;
  TPascalType* E = R.B->DeclarePredefinedType("TColor", ktEnum, false, 0, nullptr, nullptr, 0);
  std::vector<TPascalConstant*> Values;
  // Passing the enumeration as owner is what makes these constants its values. The ordinal follows
  // from the order of the calls, so clRed gets 0, clGreen 1 and clBlue 2, and swapping two calls
  // would change their values.
  for (const char* Name : {"clRed", "clGreen", "clBlue"})
    Values.push_back(R.B->DeclarePredefinedConstant(Name, ktUnknown, true, E, false, ""));
  for (size_t i = 0; i < Values.size(); ++i) {
    EXPECT_EQ(Values[i]->EnumOrdinal, i);
    EXPECT_EQ(Values[i]->Owner, E);
  }
  // The values are also members of the type, so the number of members equals the next free
  // ordinal, here 3.
  EXPECT_EQ(E->Members.Count(), 3);
}

// Records what the constant builder asks of the run's expression manager.
class TRecordingManager : public IExprManager {
 public:
  explicit TRecordingManager(int Options) : FOptions(Options) {}
  int Options() const override { return FOptions; }
  void RecordToken(std::string_view Text) override {
    // Empty tokens are dropped, so a constant with an empty text leaves nothing to build an
    // expression from.
    if (!Text.empty()) Tokens.emplace_back(Text);
  }
  TBaseExpression* AddExpression(const TLoc& Loc, uint8_t ContextKind, int16_t Sequence, TAbsElement* Block,
                                 bool) override {
    // Without tokens there is no expression, and the attempt is not recorded as a call either.
    if (Tokens.empty()) return nullptr;
    // The tokens are copied into the record before they are cleared. Each call thus shows just the
    // tokens received since the previous expression.
    Calls.push_back({Loc, ContextKind, Sequence, Block, Tokens});
    Tokens.clear();
    // Each expression has its own allocation, so the pointer handed out stays valid when the
    // vector grows. It dies with the manager, which must therefore outlive the constants that
    // refer to it.
    Made.push_back(std::make_unique<TLiteral>());
    return Made.back().get();
  }
  int32_t ExpressionCount() const override { return static_cast<int32_t>(Made.size()); }
  // A negative index turns into a huge one by the cast, and at() throws for it as for one past the
  // end.
  TBaseExpression* Expression(int32_t Index) const override { return Made.at(static_cast<size_t>(Index)).get(); }

  struct TLiteral : TBaseExpression {
    uint8_t ValueKind() const override { return 4; }
    std::string DebugText() const override { return "literal"; }
    std::string Description() const override { return "literal"; }
  };
  struct TCall {
    TLoc Loc;
    uint8_t ContextKind;
    int16_t Sequence;
    TAbsElement* Block;
    std::vector<std::string> Tokens;
  };
  std::vector<std::string> Tokens;
  std::vector<TCall> Calls;
  std::vector<std::unique_ptr<TBaseExpression>> Made;

 private:
  int FOptions;
};

TEST(PredefinedBuilders, ConstantValuesAreInternedAndRecordedWhileExpressionsAreRecorded) {
  TBuilderRun Off;
  TPascalConstant* NoValue = Off.B->DeclarePredefinedConstant("E_NOTIMPL", ktUnknown, true, nullptr, false, "");
  // The flag before the text decides whether there is a value, not the text. E_NOTIMPL and sEmpty
  // both pass an empty text, but only the second gets a key.
  TPascalConstant* Empty = Off.B->DeclarePredefinedConstant("sEmpty", ktUnknown, true, nullptr, true, "");
  TPascalConstant* Version = Off.B->DeclarePredefinedConstant("RTLVersion", ktUnknown, true, nullptr, true, "37.00");
  EXPECT_EQ(NoValue->ValueKey, -1);
  EXPECT_NE(Empty->ValueKey, -1);  // an empty text is a value
  EXPECT_EQ(Off.G.Values->GetString(Empty->ValueKey), "");
  EXPECT_EQ(Off.G.Values->GetString(Version->ValueKey), "37.00");
  EXPECT_TRUE(Version->Expressions().empty());  // no expression manager

  // With options 0 the value is interned and nothing is recorded; with options 1 the same
  // declaration also yields an expression. The manager being present is thus not enough.
  for (int Options : {0, 1}) {
    TRecordingManager M(Options);  // outlives the run that sees it
    TBuilderRun R;
    R.G.ExprManager = &M;
    TPascalConstant* C = R.B->DeclarePredefinedConstant("varNull", ktUnknown, true, nullptr, true, "$0001");
    EXPECT_EQ(R.G.Values->GetString(C->ValueKey), "$0001");
    if (Options == 0) {
      EXPECT_TRUE(M.Calls.empty());
      EXPECT_TRUE(C->Expressions().empty());
      continue;
    }
    // The test stops here if no call was made, because the checks below read the first one.
    ASSERT_EQ(M.Calls.size(), 1u);
    // The expression is placed where the constant itself is, at offset 0 of the system module, and
    // belongs to no block.
    EXPECT_EQ(M.Calls[0].Loc, (TLoc{kSystemModule, 0}));
    EXPECT_EQ(M.Calls[0].ContextKind, 5);
    EXPECT_EQ(M.Calls[0].Sequence, -1);
    EXPECT_EQ(M.Calls[0].Block, nullptr);
    EXPECT_EQ(M.Calls[0].Tokens, std::vector<std::string>{"$0001"});
    // The constant refers to the very object the manager returned and holds no copy of it.
    EXPECT_EQ(C->Expressions(), TExpressionArray{M.Made[0].get()});
    // No value, no expression.
    R.B->DeclarePredefinedConstant("vmtParent", ktUnknown, true, nullptr, false, "");
    EXPECT_EQ(M.Calls.size(), 1u);
  }
}

TEST(PredefinedBuilders, MethodElementByIdentifierKind) {
  // Each case passes the class-method flag and a result type, whatever the identifier kind.
  // ClassMethodKept and HasResult say whether the builder lets them take effect for that kind.
  struct TCase {
    uint8_t IdKind;
    TElemClass Class;
    TSymbolList List;
    bool ClassMethodKept;
    bool HasResult;
  };
  // The identifier kind picks both the element class and the list. Interface methods and operators
  // drop the class-method flag. The last row sets the bit 0x80 on top of an operator kind and
  // still expects an operator, so that bit plays no part in the choice.
  const TCase Cases[] = {
      {ikClassConstructor, TElemClass::PascalConstructor, slConstructors, true, false},
      {ikConstructor, TElemClass::PascalConstructor, slConstructors, true, false},
      {ikRecordConstructor, TElemClass::PascalConstructor, slConstructors, true, false},
      {ikClassDestructor, TElemClass::PascalDestructor, slDestructors, true, false},
      {ikDestructor, TElemClass::PascalDestructor, slDestructors, true, false},
      {ikRecordDestructor, TElemClass::PascalDestructor, slDestructors, true, false},
      {ikClassFunction, TElemClass::PascalStrucFunction, slMethodFunctions, true, true},
      {ikRecordFunction, TElemClass::PascalStrucFunction, slMethodFunctions, true, true},
      {ikInterfaceFunc, TElemClass::PascalStrucFunction, slMethodFunctions, false, true},
      {ikClassProcedure, TElemClass::PascalStrucProcedure, slMethodProcedures, true, false},
      {ikRecordProcedure, TElemClass::PascalStrucProcedure, slMethodProcedures, true, false},
      {ikInterfaceProc, TElemClass::PascalStrucProcedure, slMethodProcedures, false, false},
      {ikClassOperator, TElemClass::PascalOperator, slOperators, false, true},
      {ikOperator, TElemClass::PascalOperator, slOperators, false, true},
      {ikRecordOperator | 0x80, TElemClass::PascalOperator, slOperators, false, true},
  };
  const TPredefinedParam P[] = {{"Value", efConstParam, "Integer", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.IdKind));
    // A new run for each case keeps the symbol lists empty, so the check on the list can demand
    // the new method as its only entry.
    TBuilderRun R;
    R.Basics();
    TPascalType* Owner = R.B->DeclarePredefinedType("TRec", ktRecord, false, 0, nullptr, nullptr, 0);
    // Bit 58 of the directives is what makes IsVirtualOrDynamic true below.
    TAbsSubprog* M = R.B->DeclarePredefinedMethod(C.IdKind, "M", Owner, P, efProtected, true,
                                                  TDirectives{uint64_t{1} << 58}, "Integer");
    // Null is a possible answer, given for a kind that is no method, so the test stops before
    // using it.
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(M->ElemClass(), C.Class);
    EXPECT_EQ(R.G.List(C.List).Items, std::vector<TAbsElement*>{M});
    EXPECT_EQ(M->IsClassMethod(), C.ClassMethodKept);
    EXPECT_EQ(M->GetVisibility(), efProtected);
    EXPECT_TRUE(M->IsPredefined());
    EXPECT_FALSE(M->HasFlag(efIntrinsic));
    EXPECT_TRUE(M->IsVirtualOrDynamic());
    EXPECT_EQ(M->Owner, Owner);
    EXPECT_EQ(R.Indexed("m"), nullptr);  // methods are found through their owner
    ASSERT_EQ(M->ParamCount(), 1);
    EXPECT_FALSE(M->Params[0]->HasFlag(efIntrinsic));
    EXPECT_TRUE(M->Params[0]->IsPredefined());
    // The result is checked only on elements that AsFunction accepts. "Integer" was passed for all
    // kinds, but where HasResult is false the result variable must stay at ktUnknown.
    if (const TPascalFunction* F = AsFunction(M)) {
      EXPECT_EQ(F->ResultVar->PasTypeKind, C.HasResult ? ktInt32 : ktUnknown);  // constructors ignore it
    }
  }
  TBuilderRun R;
  // A plain function is no method kind. The builder answers with null, raises no error and leaves
  // its method count at 0.
  EXPECT_EQ(R.B->DeclarePredefinedMethod(ikFunction, "F", nullptr, {}, 0, false, TDirectives(), ""), nullptr);
  EXPECT_EQ(R.B->Counts().Methods, 0);
}

TEST(PredefinedBuilders, CountsFollowTheBuilders) {
  TBuilderRun R;
  R.Basics();
  R.B->DeclareIntrinsicConstant("fmClosed", ktUInt16);
  R.B->DeclarePredefinedConstant("MaxInt", ktInt32, true, nullptr, false, "");
  R.B->DeclareIntrinsicProcedure("Break", {}, TDirectives());
  // The counts are a copy taken at this point, after four types, two constants and one procedure.
  const TBuilderCounts C = R.B->Counts();
  EXPECT_EQ(C.Types, 4);
  EXPECT_EQ(C.Constants, 2);
  // This counts calls of the intrinsic-constant builder, not constants with the intrinsic flag:
  // MaxInt has the flag but is left out. It is a part of Constants and not added again, so the
  // total is 4 + 2 + 1 = 7.
  EXPECT_EQ(C.IntrinsicConstants, 1);
  EXPECT_EQ(C.Procedures, 1);
  EXPECT_EQ(C.Declarations(), 7);
  EXPECT_EQ((C - C).Declarations(), 0);
}

// A table row names its owner by the declared name; the element is the one
// of the nearest row above that the run's target took.
TEST(PredefinedTables, RowsNameTheNearestTypeTheirTargetDeclared) {
  const TEmbeddedTable Text{"owners",
                            "@family system\n"
                            "@targets 118-119\n"
                            "*\ttype\tA\tkind=35\n"
                            "119\ttype\tA\tkind=15\n"
                            "*\tconst\tv\towner=A\tintrinsic=1\n"
                            "*\tfield\tf\towner=A\tvis=33\n"
                            "118\ttype\tB\tkind=35\n"
                            "119\tfield\tg\towner=B\tvis=0\n"};
  const std::unique_ptr<TDecodedTable> Table = DecodeTable(Text);
  for (int Target : {118, 119}) {
    TBuilderRun R(Target);
    std::vector<const TAbsElement*> Made;
    // The trace reports each element as its row is run, so Made follows the order of the rows
    // taken and its indexes can be read off the table.
    const TPredefinedTrace Trace = [&](const TPredefinedDeclaration& D) { Made.push_back(D.Element); };
    if (Target == 118) {
      RunPredefinedTable(*R.B, *Table, Target, &Trace);
      // Target 118 skips the second A, so the constant and the field belong to the first one.
      ASSERT_EQ(Made.size(), 4u);  // A, v, f, B
      EXPECT_EQ(AsBase(Made[1])->Owner, Made[0]);
      EXPECT_EQ(AsBase(Made[2])->Owner, Made[0]);
      continue;
    }
    try {
      RunPredefinedTable(*R.B, *Table, Target, &Trace);
      ADD_FAILURE() << "no error for an owner the target never declared";
    } catch (const ETableError& E) {
      EXPECT_STREQ(E.what(), "Table \"owners\", line 8: owner \"B\" is declared by no earlier row of target 119");
    }
    // The rows before the failing one have been carried out and are not undone, and the failing
    // row reaches no trace.
    ASSERT_EQ(Made.size(), 4u);  // A, A (the enumeration), v, f
    EXPECT_EQ(AsBase(Made[2])->Owner, Made[1]);
    // As its owner is an enumeration, the constant takes the first ordinal, just as if it had been
    // declared through the builder directly.
    EXPECT_EQ(static_cast<const TPascalConstant*>(Made[2])->EnumOrdinal, 0);
    EXPECT_EQ(AsBase(Made[3])->Owner, Made[1]);
  }

  const TEmbeddedTable BadSlot{"slots", "@family system\n@targets 118\n*\ttype\tA\tkind=35\tslot=PredefA\n"};
  try {
    // An unknown slot is found while decoding, before any target is run, so a wrong row is
    // reported even if no run would take it.
    DecodeTable(BadSlot);
    ADD_FAILURE() << "no error for an unknown slot";
  } catch (const ETableError& E) {
    EXPECT_STREQ(E.what(), "Table \"slots\", line 3: unknown slot \"PredefA\" for op \"type\"");
  }
}

}  // namespace
}  // namespace kiv
