/*
 * Drives a TObjectHandler directly, with no unit being parsed, and checks where each new element
 * ends up. TFactoryRun joins a model, a parser context, a symbol finder and the handler; a test
 * makes a word the current token or passes a name, calls an Add method, then looks in the model's
 * symbol list, the finder's symbol table or the interface elements. The context's scope, open
 * routine and pushed declaration kind also steer the result, so they are set before the call.
 */
#include "parser/ObjectHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "parser/AbstractParser.h"
#include "parser/BaseParser.h"
#include "parser/ParserContext.h"
#include "parser/Stacks.h"
#include "parser/SymbolFinder.h"
#include "source/Keywords.h"
#include "support/ModelDoubles.h"

namespace kiv {
namespace {

// A factory over a parser context of its own, with the run's pools: the
// context's current token names what the factory makes from it.
struct TFactoryRun {
  // Members are initialized in the order they are declared, and these build on those above them:
  // the parser takes the model and the keywords, the lookup takes the parser's context, the finder
  // takes the lookup, and the handler takes the finder. Moving one above what it uses would hand
  // out an object not yet built.
  kivtest::TTestModel R;
  TKeywords Keywords{119};
  TAbstractParser Parser{R.G, Keywords};
  std::unique_ptr<ILookupContext> Lookup = MakeLookupContext(*Parser.Context);
  TSymbolFinder Finder{*Lookup, R.G, nullptr, TLookupRecords{}};
  std::vector<TAbsElement*> InterfaceElements;
  TObjectHandler H{R.G, Parser.Context.get(), nullptr, &Finder};
  TParserContext& C = *Parser.Context;

  explicit TFactoryRun(uint8_t Scope = Interfaced_Scope) {
    C.Attach(&Finder, &InterfaceElements);
    C.Scope = Scope;
  }
  // The current token is the word Name.
  void Token(std::string_view Name) {
    // AddConstant, AddEnumValue, AddVariable and AddParameter get no name argument and take it
    // from this token, so NextToken has to run after SetInput and before them.
    Parser.SetInput(Name);
    Parser.NextToken();
  }
  // Holds only when the table gives back this very element: a name bound to another element, or an
  // element without a positive NameId, counts as not bound.
  bool Bound(const TAbsElement* E) const {
    return E->NameId > 0 && const_cast<TSymbolFinder&>(Finder).SymbolTable().Lookup(E->NameId) == E;
  }
  bool IsInterfaceElement(const TAbsElement* E) const {
    return std::find(InterfaceElements.begin(), InterfaceElements.end(), E) != InterfaceElements.end();
  }
  bool Listed(TSymbolList L, const TAbsElement* E) const {
    // Exactly one entry is required, so an element filed twice fails just like one that was never
    // filed.
    const auto& Items = R.G.List(L).Items;
    return std::count(Items.begin(), Items.end(), E) == 1;
  }
};

// Every operation files its element in its symbol list; only the
// declarations that a name may denote at module level are bound, and only
// the module-level ones are interface elements.
TEST(ObjectHandler, FilesBindsAndListsEachKindOfDeclaration) {
  struct TCase {
    const char* Name;
    TSymbolList List;
    TElemClass Class;
    bool Bound, Interface;
  };
  // The rows come in contrasts. A constant with an owner is neither bound nor an interface
  // element, while an enum value is both although it gets the same owner. A type at module level
  // is an interface element but not bound, and a label is bound without being an interface
  // element.
  const TCase Cases[] = {
      {"Const", slConstants, TElemClass::PascalConstant, true, true},
      {"OwnedConst", slConstants, TElemClass::PascalConstant, false, false},
      {"Enum", slConstants, TElemClass::PascalConstant, true, true},
      {"Variable", slVariables, TElemClass::PascalVariable, true, true},
      {"Label", slLabels, TElemClass::JumpLabel, true, false},
      {"Type", slTypes, TElemClass::PascalType, false, true},
      {"NestedType", slTypes, TElemClass::PascalType, false, false},
      {"Func", slFunctions, TElemClass::PascalFunction, true, false},
      {"Proc", slProcedures, TElemClass::PascalProcedure, true, false},
      {"Field", slFields, TElemClass::PascalField, false, false},
      {"MethodFunc", slMethodFunctions, TElemClass::PascalStrucFunction, false, false},
      {"MethodProc", slMethodProcedures, TElemClass::PascalStrucProcedure, false, false},
      {"Prop", slProperties, TElemClass::PascalProperty, false, false},
      {"Ctor", slConstructors, TElemClass::PascalConstructor, false, false},
      {"Dtor", slDestructors, TElemClass::PascalDestructor, false, false},
      {"Op", slOperators, TElemClass::PascalOperator, false, false},
      {"Param", slParameters, TElemClass::PascalParameter, false, false},
      {"Unit1", slModules, TElemClass::Module, false, false},
  };
  TFactoryRun F;
  TPascalType* Owner = F.R.Type("TOwner", ktClass);
  const TLoc L{0, 3};
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    const std::string N = K.Name;
    F.Token(N);
    TAbsElement* E = nullptr;
    if (N == "Const") E = F.H.AddConstant(L, nullptr, false);
    if (N == "OwnedConst") E = F.H.AddConstant(L, Owner, false);
    if (N == "Enum") E = F.H.AddEnumValue(L, Owner);
    if (N == "Variable") E = F.H.AddVariable(L);
    if (N == "Label") E = F.H.AddLabel(L, N);
    if (N == "Type") E = F.H.AddType(N, nullptr, L);
    if (N == "NestedType") E = F.H.AddType(N, Owner, L);
    if (N == "Func") E = F.H.AddFunction(N, L);
    if (N == "Proc") E = F.H.AddProcedure(N, L);
    if (N == "Field") E = F.H.AddField(L, N, efPublic, false);
    if (N == "MethodFunc") E = F.H.AddMethodFunction(N, L, efPublic, false);
    if (N == "MethodProc") E = F.H.AddMethodProcedure(N, L, efPublic);
    if (N == "Prop") E = F.H.AddProperty(N, L, efPublic);
    if (N == "Ctor") E = F.H.AddConstructor(N, L, efPublic);
    if (N == "Dtor") E = F.H.AddDestructor(N, L, efPublic);
    if (N == "Op") E = F.H.AddOperator(N, L, nullptr, Owner, efPublic);
    if (N == "Param") E = F.H.AddParameter(L, efConstParam, false);
    if (N == "Unit1") E = F.H.AddModule(N, L, efUnit);
    // A row whose name matches no branch above leaves E null; stopping here keeps the lines below
    // from dereferencing it.
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->ElemClass(), K.Class);
    EXPECT_EQ(E->GetName(), N);
    EXPECT_EQ(E->DeclBegins, 3);
    EXPECT_TRUE(F.Listed(K.List, E));
    EXPECT_EQ(F.Bound(E), K.Bound);
    EXPECT_EQ(F.IsInterfaceElement(E), K.Interface);
  }
}

// In a routine's scope a local declaration, and a parameter of that
// routine, waits for the routine's commit; a parameter of a heading without
// an open routine is never declared.
TEST(ObjectHandler, LocalDeclarationsJoinTheOpenRoutine) {
  TFactoryRun F(Local_Scope);
  // The routine comes straight from the pool, and OpenSubprog is what makes it the innermost one.
  // Its DeclCount reads 1 after the variable, 2 after its own parameter and still 2 after the
  // parameter that is not its own.
  TPascalProcedure* Routine = F.R.G.Pools.TakePascalProcedure("Outer", TLoc{0, 1}, efModuleGlobal_Scope, 0);
  F.C.OpenSubprog(Routine);
  F.Token("Local");
  TPascalVariable* V = F.H.AddVariable(TLoc{0, 2});
  EXPECT_EQ(V->GetScope(), efLocal_Scope);
  EXPECT_FALSE(F.Bound(V));
  EXPECT_EQ(F.C.InnermostSubprogEntry()->DeclCount, 1);
  EXPECT_FALSE(F.IsInterfaceElement(V));
  F.Token("Own");
  TPascalParameter* Own = F.H.AddParameter(TLoc{0, 3}, efValParam, true);
  EXPECT_FALSE(F.Bound(Own));
  EXPECT_EQ(F.C.InnermostSubprogEntry()->DeclCount, 2);
  F.Token("Other");
  F.H.AddParameter(TLoc{0, 4}, efValParam, false);
  EXPECT_EQ(F.C.InnermostSubprogEntry()->DeclCount, 2);

  TFactoryRun I(Interfaced_Scope);
  I.Token("Arg");
  TPascalParameter* P = I.H.AddParameter(TLoc{0, 2}, efVarParam, false);
  EXPECT_EQ(P->GetScope(), efLocal_Scope);
  EXPECT_EQ(P->ParamKind(), efVarParam);
  EXPECT_FALSE(I.Bound(P));
}

// The word class before a member makes it a class member, once.
TEST(ObjectHandler, ClassMemberKindMakesOneClassMember) {
  TFactoryRun F;
  // The pushed kind is used up by the next member: Create takes it, so Next is an ordinary method,
  // and a second push is needed for Count.
  F.C.PushDeclarationKind(ClassMemberDeclKind);
  TPascalStrucFunction* M = F.H.AddMethodFunction("Create", TLoc{0, 1}, efPublic, false);
  EXPECT_TRUE(M->IsClassMethod());
  EXPECT_FALSE(F.C.InDeclarationKind(ClassMemberDeclKind));
  EXPECT_FALSE(F.H.AddMethodProcedure("Next", TLoc{0, 2}, efPublic)->IsClassMethod());
  F.C.PushDeclarationKind(ClassMemberDeclKind);
  EXPECT_TRUE(F.H.AddProperty("Count", TLoc{0, 3}, efPublic)->IsClassProperty());
  // The last argument true leaves the result variable in place but without a name; with false, as
  // for Create, it is called Result.
  EXPECT_TRUE(F.H.AddMethodFunction("NoResult", TLoc{0, 4}, efPublic, true)->ResultVar->GetName().empty());
  EXPECT_EQ(M->ResultVar->GetName(), "Result");
}

// Anonymous types are numbered through the run, whichever parser makes
// them; a new run starts again at 1.
TEST(ObjectHandler, AnonymousTypesAreNumberedPerRun) {
  TFactoryRun A;
  EXPECT_EQ(A.H.AddAnonymousType(TLoc{0, 1})->GetName(), "@Direct1");
  // Second shares A's model, context and finder and is new only as a handler, so the number 2
  // shows that the count is not kept in the handler.
  TObjectHandler Second(A.R.G, A.Parser.Context.get(), nullptr, &A.Finder);
  TPascalType* T = Second.AddAnonymousType(TLoc{0, 2});
  EXPECT_EQ(T->GetName(), "@Direct2");
  EXPECT_TRUE(A.IsInterfaceElement(T));
  TFactoryRun B(ModuleGlobal_Scope);
  TPascalType* U = B.H.AddAnonymousType(TLoc{0, 1});
  EXPECT_EQ(U->GetName(), "@Direct1");
  EXPECT_FALSE(B.IsInterfaceElement(U));
}

// The operators of one record are overloads of each other in declaration
// order; each joins the overload list once. Another record's operators and
// a class's form chains of their own (or none).
TEST(ObjectHandler, RecordOperatorsFormOneChainListedOnce) {
  TFactoryRun F;
  TPascalType* Rec = F.R.Type("TVec", ktRecord);
  TPascalType* Other = F.R.Type("TOther", ktRecord);
  TPascalType* Cls = F.R.Type("TCls", ktClass);
  std::vector<TAbsSubprog*> List;
  auto Op = [&](const char* Name, TPascalType* Owner) {
    // The lambda sets the owner on the element only after AddOperator has returned, so during the
    // call the Owner argument names the record, while earlier operators already have their owner
    // set.
    TPascalOperator* O = F.H.AddOperator(Name, TLoc{0, 1}, &List, Owner, efPublic);
    O->SetOwner(Owner);
    return O;
  };
  TPascalOperator* Add = Op("Add", Rec);
  TPascalOperator* Alone = Op("Add", Other);
  TPascalOperator* Sub = Op("Subtract", Rec);
  TPascalOperator* Mul = Op("Multiply", Rec);
  TPascalOperator* C1 = Op("Equal", Cls);
  TPascalOperator* C2 = Op("NotEqual", Cls);

  // Added in the order Add, Alone, Subtract, Multiply, the chain of TVec skips the operator of
  // TOther: Subtract overloads Add and Multiply overloads Subtract. The names in the chain all
  // differ, so the shared record makes the link, not a shared name.
  EXPECT_EQ(Sub->Overloads, Add);
  EXPECT_EQ(Add->OverloadedBy, Sub);
  EXPECT_EQ(Mul->Overloads, Sub);
  EXPECT_EQ(Sub->OverloadedBy, Mul);
  for (TPascalOperator* O : {Add, Sub, Mul}) EXPECT_TRUE(O->IsOverload());
  EXPECT_FALSE(Alone->IsOverload());
  EXPECT_EQ(C2->Overloads, nullptr);
  EXPECT_FALSE(C1->IsOverload());
  // A lone operator such as Alone is not listed, and Multiply must add only itself, since Add and
  // Subtract may not appear twice.
  EXPECT_EQ(List, (std::vector<TAbsSubprog*>{Add, Sub, Mul}));
}

// Copies of a generic type's members: the member's class, its own scope,
// filed but never declared in the current scope.
TEST(ObjectHandler, AddObjectMakesUndeclaredMembersOfEachClass) {
  TFactoryRun F;
  // The current token differs from the name passed in, so a member that took its name from the
  // token would fail the check.
  F.Token("Unrelated");
  const TElemClass Members[] = {TElemClass::PascalType,          TElemClass::PascalStrucProcedure,
                                TElemClass::PascalStrucFunction, TElemClass::PascalField,
                                TElemClass::PascalConstructor,   TElemClass::PascalDestructor,
                                TElemClass::PascalOperator,      TElemClass::PascalProperty,
                                TElemClass::PascalConstant};
  for (TElemClass K : Members) {
    SCOPED_TRACE(ElemClassName(K));
    TAbsBaseElement* E = F.H.AddObject(K, "Member", TLoc{0, 5}, efLocal_Scope, false);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->ElemClass(), K);
    EXPECT_EQ(E->GetName(), "Member");
    EXPECT_EQ(E->GetScope(), efLocal_Scope);
    EXPECT_FALSE(F.Bound(E));
    EXPECT_FALSE(F.IsInterfaceElement(E));
  }
  EXPECT_TRUE(AsFunction(F.H.AddObject(TElemClass::PascalStrucFunction, "F", TLoc{0, 6}, efLocal_Scope, true))
                  ->ResultVar->GetName()
                  .empty());
  for (TElemClass K : {TElemClass::PascalVariable, TElemClass::PascalFunction, TElemClass::Module})
    EXPECT_THROW(F.H.AddObject(K, "X", TLoc{0, 7}, efLocal_Scope, false), EAddObjectError);
}

}  // namespace
}  // namespace kiv
