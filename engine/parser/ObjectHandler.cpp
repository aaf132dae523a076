// The element factory of the code parser.
#include "parser/ObjectHandler.h"

#include <string>

#include "model/AnalysisGlobals.h"
#include "model/ElementKinds.h"
#include "model/ElementPools.h"
#include "parser/ParserContext.h"
#include "parser/Stacks.h"
#include "parser/SymbolFinder.h"
#include "source/SourceModules.h"

namespace kiv {

int TObjectHandler::CurrentScope() const { return Context->Scope; }

std::string_view TObjectHandler::CurrentText() const { return Context->Text; }

bool TObjectHandler::InDeclarationKind(uint8_t Kind) const { return Context->InDeclarationKind(Kind); }

void TObjectHandler::PopDeclKindThrough(uint8_t Kind) { Context->PopDeclKindThrough(Kind); }

void TObjectHandler::Declare(TAbsBaseElement* Element) { Context->DeclareSymbol(Element); }

void TObjectHandler::Bind(TAbsBaseElement* Element) {
  // Without a finder the element is simply not bound; no error is raised.
  if (Finder != nullptr) Finder->AddSymbol(Element);
}

// Only what a unit's interface declares is seen by the modules that use it:
// the declarations of its implementation and of its routines stay its own.
void TObjectHandler::AddInterfaceElement(TAbsBaseElement* Element) {
  // The list is optional: when the context has none, nothing is recorded.
  if (Context->InterfaceElementList() != nullptr && CurrentScope() == efInterfaced_Scope)
    Context->InterfaceElementList()->push_back(Element);
}

// List must be the value of a TSymbolList member, as the cast does not check it.
void TObjectHandler::File(int List, TAbsElement* Element) { Globals.List(static_cast<TSymbolList>(List)).Add(Element); }

bool TObjectHandler::TakeClassMemberKind() {
  // The answer is taken before the pop, which changes the state it is read from. The member being
  // created therefore uses up the mark, and callers must ask once and keep the result.
  const bool ClassMember = InDeclarationKind(ClassMemberDeclKind);
  PopDeclKindThrough(ClassMemberDeclKind);
  return ClassMember;
}

// The name is the context's current text, so this must run while the parser still stands on the
// name. A constant with an owner is filed but neither declared nor listed for the interface, and
// the owner is not stored in it here.
TPascalConstant* TObjectHandler::AddConstant(const TLoc& Loc, TAbsBaseElement* Owner, bool ResourceString) {
  TPascalConstant* C = Globals.Pools.TakePascalConstant(CurrentText(), Loc, CurrentScope(), ktUnknown);
  C->SetResourceString(ResourceString);
  File(slConstants, C);
  if (Owner == nullptr) {
    Declare(C);
    AddInterfaceElement(C);
  }
  return C;
}

TPascalConstant* TObjectHandler::AddEnumValue(const TLoc& Loc, TAbsBaseElement* EnumType) {
  const int Scope = CurrentScope();
  TPascalConstant* C = Globals.Pools.TakePascalConstant(CurrentText(), Loc, Scope, ktUnknown);
  C->SetEnumerated(true);
  File(slConstants, C);
  // A scoped enumeration's values are reached only through their type.
  const bool Scoped = Module != nullptr && Module->ScopedEnumsAt(Loc.Position);
  C->SetScopedEnumValue(Scoped);
  if (!Scoped) {
    Declare(C);
    AddInterfaceElement(C);
  }
  // Set for scoped and unscoped values alike; for a scoped one this link is what ties it to its
  // type.
  if (EnumType != nullptr) C->SetOwner(EnumType);
  return C;
}

// Like the other methods made here, a constructor is only filed: it is not declared as a symbol,
// and its class is not recorded. The class-member mark is consumed even if the caller has no use
// for it.
TPascalConstructor* TObjectHandler::AddConstructor(std::string_view Name, const TLoc& Loc, int Visibility) {
  const bool ClassMethod = TakeClassMemberKind();
  TPascalConstructor* E = Globals.Pools.TakePascalConstructor(Name, Loc, CurrentScope(), ClassMethod, Visibility);
  File(slConstructors, E);
  return E;
}

TPascalDestructor* TObjectHandler::AddDestructor(std::string_view Name, const TLoc& Loc, int Visibility) {
  const bool ClassMethod = TakeClassMemberKind();
  TPascalDestructor* E = Globals.Pools.TakePascalDestructor(Name, Loc, CurrentScope(), ClassMethod, Visibility);
  File(slDestructors, E);
  return E;
}

// Whether this is a class variable comes from the caller, so unlike the methods a field leaves the
// declaration kinds untouched.
TPascalField* TObjectHandler::AddField(const TLoc& Loc, std::string_view Name, int Visibility, bool ClassVar) {
  TPascalField* E = Globals.Pools.TakePascalField(Name, Loc, CurrentScope(), Visibility, ClassVar);
  File(slFields, E);
  return E;
}

TPascalStrucFunction* TObjectHandler::AddMethodFunction(std::string_view Name, const TLoc& Loc, int Visibility,
                                                        bool NoResult) {
  const bool ClassMethod = TakeClassMemberKind();
  TPascalStrucFunction* E =
      Globals.Pools.TakePascalStrucFunction(Name, Loc, CurrentScope(), ClassMethod, Visibility, 0, NoResult);
  File(slMethodFunctions, E);
  return E;
}

TPascalStrucProcedure* TObjectHandler::AddMethodProcedure(std::string_view Name, const TLoc& Loc, int Visibility) {
  const bool ClassMethod = TakeClassMemberKind();
  TPascalStrucProcedure* E =
      Globals.Pools.TakePascalStrucProcedure(Name, Loc, CurrentScope(), ClassMethod, Visibility, 0);
  File(slMethodProcedures, E);
  return E;
}

// The name and list entry are made for any owner, but overload links only for a record. OwnerType
// is compared, not stored in the new operator, so the caller must set its Owner before the next
// operator of the record is added, or the chain will not find it.
TPascalOperator* TObjectHandler::AddOperator(std::string_view Name, const TLoc& Loc,
                                             std::vector<TAbsSubprog*>* List, TAbsBaseElement* OwnerType,
                                             int Visibility) {
  TPascalOperator* E = Globals.Pools.TakePascalOperator(Name, Loc, CurrentScope(), Visibility, 0);
  const TAbsTypedElement* Record = AsTyped(OwnerType);
  if (Record != nullptr && Record->IsRecordType()) {
    // The record's operators form one overload chain in declaration order:
    // the last one made so far is the newest of the record.
    const TIdList& Operators = Globals.List(slOperators);
    TAbsSubprog* Previous = nullptr;
    // Scanning from the end finds the newest operator of this record first and passes over
    // operators of other types filed in between.
    for (int32_t i = Operators.Count() - 1; i >= 0; --i) {
      TAbsSubprog* Op = AsSubprog(Operators[i]);
      if (Op != nullptr && Op->Owner == OwnerType) {
        Previous = Op;
        break;
      }
    }
    if (Previous != nullptr) {
      // The chain's first operator joins the list with the second; every
      // later one joins alone, so each operator is listed once.
      const bool FirstOfChain = Previous->Overloads == nullptr;
      Previous->OverloadedBy = E;
      Previous->SetDirective(drOverload);
      if (List != nullptr && FirstOfChain) List->push_back(Previous);
      E->Overloads = Previous;
      E->SetDirective(drOverload);
      if (List != nullptr) List->push_back(E);
    }
  }
  // Filed after the search, so the new operator is not among the candidates it is linked to.
  File(slOperators, E);
  return E;
}

// Kept without a caller yet: the element factory's property, for class properties read by the declaration parser.
TPascalProperty* TObjectHandler::AddProperty(std::string_view Name, const TLoc& Loc, int Visibility) {
  const bool ClassProperty = TakeClassMemberKind();
  TPascalProperty* E = Globals.Pools.TakePascalProperty(Name, Loc, CurrentScope(), Visibility, ClassProperty);
  File(slProperties, E);
  return E;
}

// Declared at once, but not added to the interface list here, unlike variables and constants
// without an owner.
TPascalFunction* TObjectHandler::AddFunction(std::string_view Name, const TLoc& Loc) {
  TPascalFunction* E = Globals.Pools.TakePascalFunction(Name, Loc, CurrentScope(), 0);
  File(slFunctions, E);
  Declare(E);
  return E;
}

TPascalProcedure* TObjectHandler::AddProcedure(std::string_view Name, const TLoc& Loc) {
  TPascalProcedure* E = Globals.Pools.TakePascalProcedure(Name, Loc, CurrentScope(), 0);
  File(slProcedures, E);
  Declare(E);
  return E;
}

// The type starts with an unknown kind and is not declared here, even without an owner; a caller
// that wants it found by name has to see to that.
TPascalType* TObjectHandler::AddType(std::string_view Name, TAbsBaseElement* Owner, const TLoc& Loc) {
  TPascalType* E = Globals.Pools.TakePascalType(Name, Loc, CurrentScope(), ktUnknown, 0);
  File(slTypes, E);
  if (Owner == nullptr) AddInterfaceElement(E);
  return E;
}

TPascalType* TObjectHandler::AddAnonymousType(const TLoc& Loc) {
  // The counter lives in the run's globals, so numbers go on across handlers that share them: a
  // count of 4 gives "@Direct5". A Pascal identifier cannot start with "@", so no name in the
  // source collides with it.
  const int32_t Number = ++Globals.Scratch().DirectTypeCount;
  const int Scope = CurrentScope();
  TPascalType* E = Globals.Pools.TakePascalType("@Direct" + std::to_string(Number), Loc, Scope, ktUnknown, 0);
  File(slTypes, E);
  AddInterfaceElement(E);
  return E;
}

TPascalVariable* TObjectHandler::AddVariable(const TLoc& Loc) {
  const int Scope = CurrentScope();
  TPascalVariable* E = Globals.Pools.TakePascalVariable(CurrentText(), Loc, Scope);
  File(slVariables, E);
  Declare(E);
  AddInterfaceElement(E);
  return E;
}

// The scope is local whatever the current one is. Only with InOpenRoutine does the name become
// visible as a symbol; otherwise the parameter is merely filed.
TPascalParameter* TObjectHandler::AddParameter(const TLoc& Loc, int ParamKind, bool InOpenRoutine) {
  TPascalParameter* E = Globals.Pools.TakePascalParameter(CurrentText(), Loc, efLocal_Scope, ParamKind);
  File(slParameters, E);
  if (InOpenRoutine) Declare(E);
  return E;
}

// For a parameter created elsewhere; AddParameter already files the ones it makes.
void TObjectHandler::FileParameter(TPascalParameter* Param) { File(slParameters, Param); }

TJumpLabel* TObjectHandler::AddLabel(const TLoc& Loc, std::string_view Name) {
  TJumpLabel* E = Globals.Pools.TakeJumpLabel(Name, Loc, CurrentScope());
  File(slLabels, E);
  Declare(E);
  return E;
}

TModule* TObjectHandler::AddModule(std::string_view Name, const TLoc& Loc, int ModuleKind) {
  TModule* E = Globals.Pools.TakeModule(Name, Loc, ModuleKind);
  File(slModules, E);
  return E;
}

// Everything comes from the arguments and nothing from the context, so the parser's position and
// declaration kinds play no part. The result is neither declared nor listed for the interface.
TAbsBaseElement* TObjectHandler::AddObject(TElemClass Class, std::string_view Name, const TLoc& Loc, int Scope,
                                           bool InterfaceOwner) {
  // The copy's flags, name and visibility come from the member it copies
  // (Assign); here it only needs the right class, a place and its list.
  TObjectPools& Pools = Globals.Pools;
  const int Visibility = efPublic;
  TAbsBaseElement* E = nullptr;
  int List = 0;
  switch (Class) {
    case TElemClass::PascalType:
      E = Pools.TakePascalType(Name, Loc, Scope, ktUnknown, 0);
      List = slTypes;
      break;
    case TElemClass::PascalStrucProcedure:
      E = Pools.TakePascalStrucProcedure(Name, Loc, Scope, false, Visibility, 0);
      List = slMethodProcedures;
      break;
    case TElemClass::PascalStrucFunction:
      // InterfaceOwner takes the place that NoResult has in AddMethodFunction; for the other
      // classes it is ignored.
      E = Pools.TakePascalStrucFunction(Name, Loc, Scope, false, Visibility, 0, InterfaceOwner);
      List = slMethodFunctions;
      break;
    case TElemClass::PascalField:
      E = Pools.TakePascalField(Name, Loc, Scope, Visibility, false);
      List = slFields;
      break;
    case TElemClass::PascalConstructor:
      E = Pools.TakePascalConstructor(Name, Loc, Scope, false, Visibility);
      List = slConstructors;
      break;
    case TElemClass::PascalDestructor:
      E = Pools.TakePascalDestructor(Name, Loc, Scope, false, Visibility);
      List = slDestructors;
      break;
    case TElemClass::PascalOperator:
      E = Pools.TakePascalOperator(Name, Loc, Scope, Visibility, 0);
      List = slOperators;
      break;
    case TElemClass::PascalProperty:
      E = Pools.TakePascalProperty(Name, Loc, Scope, Visibility, false);
      List = slProperties;
      break;
    case TElemClass::PascalConstant:
      E = Pools.TakePascalConstant(Name, Loc, Scope, ktUnknown);
      List = slConstants;
      break;
    default:
      // Thrown before anything is created or filed. A new class needs a case that sets both E and
      // List, because a List left at 0 would file the element in whichever list has that number.
      throw EAddObjectError();
  }
  File(List, E);
  return E;
}

}  // namespace kiv
