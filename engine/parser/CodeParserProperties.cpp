// TCodeParser: property declarations of classes, objects, interfaces,
// dispinterfaces and records.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ClassHierarchy.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/ReferenceRegistrator.h"

namespace kiv {

namespace {

// The declaration kinds of a property's parts.
void PopPropertyKinds(TParserContext& Context) {
  Context.PopDeclKindThrough(PropertyDeclKind);
  Context.PopDeclKindThrough(ReadAccessorDeclKind);
  Context.PopDeclKindThrough(WriteAccessorDeclKind);
  Context.PopDeclKindThrough(StoredDeclKind);
}

// A property declared without a type takes the type of the ancestor's
// property it redeclares, and of an array property the type of its
// elements too (property Items; default;), which Items[I] gives.
void TakeInheritedPropertyType(TPascalProperty& Prop) {
  if (const TAbsTypedElement* Inherited = AsTyped(Prop.FindInheritedMember())) {
    Prop.SetPasType(Inherited->PasType);
    Prop.SetPasTypeKind(Inherited->PasTypeKind);
    Prop.BaseType = Inherited->BaseType;
    Prop.BaseTypeKind = Inherited->BaseTypeKind;
    if (Inherited->IsProperty()) Prop.HasIndexParams = static_cast<const TPascalProperty*>(Inherited)->HasIndexParams;
  }
}

}  // namespace

// Property = [CLASS] PROPERTY Name [ "[" IndexParams "]" ] [ ":" Type [INDEX Value] ] { Specifier } ";" [DEFAULT ";"]
// OwnerKind is the kind of body the property stands in (ktClass,
// ktOldObject, ktInterface, ktDispInterface, ktRecord): the checks of the
// specifiers follow it.
TPascalProperty* TCodeParser::ParseProperty(uint8_t OwnerKind, TPascalType* Owner) {
  Context->PopDeclKindThrough(ReadAccessorDeclKind);
  Context->PopDeclKindThrough(WriteAccessorDeclKind);
  Context->PopDeclKindThrough(StoredDeclKind);
  // `class property` (also in a record body, which marks it by the word alone).
  const bool ClassProperty = Context->InDeclarationKind(ClassMemberDeclKind) || Context->PrevKeywordId == kwClass;
  Context->PushDeclarationKind(PropertyDeclKind);
  NextTokenExpectIdentifier();

  TAnalysisGlobals& G = Globals();
  TPascalProperty* Prop = G.Pools.TakePascalProperty(Context->Text, CurrentLoc(), Context->Scope, Visibility, ClassProperty);
  Context->DeclaringProperty = Prop;
  Context->RemoveDeclarationKind(ClassMemberDeclKind);
  G.List(slProperties).Add(Prop);
  if (Owner != nullptr) Prop->SetOwner(Owner);
  if (Visibility == efAutomated) SetDirective(Prop, drAutomated);
  Context->DeclaredConstants.clear();
  Context->DeclaredConstants.push_back(Prop);

  TPropertyState State{Prop, Owner, OwnerKind};
  if (ParsePropertyType(State)) {
    ParsePropertySpecifiers(State);
    NextToken();
    ParseDefaultPropertyMark(Prop, Owner);
    Context->DeclaredConstants.clear();
    PopPropertyKinds(*Context);
    if (Owner != nullptr && Owner->HasInterfaces())
      Prop->ImplInterfaceProperty = AsBase(FindInterfaceMemberByName(Prop, Owner, G.List(slProperties)));
  }
  // Without a type the declaration redeclares the ancestor's property
  // (property Size; or property Size default 1;).
  if (!State.Typed && Owner != nullptr) {
    Prop->IsRedeclaration = true;
    if (TPascalProperty* Redeclared = Prop->RedeclaredProperty()) Redeclared->IsRedeclaredBelow = true;
    // Published here, the property is streamed through the accessors of the
    // ancestors' declarations it stands for (a protected property of a
    // TCustomX that TX publishes, also in TX's first section).
    if (IsInPublishedSection(Prop)) {
      const TPascalProperty* Below = Prop;
      for (int Steps = 0; Below->IsRedeclaration && Steps < 64; ++Steps) {
        TPascalProperty* Above = Below->RedeclaredProperty();
        if (Above == nullptr || Above->IsPublishedBelow) break;
        Above->IsPublishedBelow = true;
        Below = Above;
      }
    }
  }
  Context->ClearSteeringTypes(true);
  Context->ClearTypecasts();
  Context->DeclaringProperty = nullptr;
  return Prop;
}

// The index parameters and the type. False when the declaration ended
// there (a redeclaration without type, property Tag;), which is then read
// to its end.
bool TCodeParser::ParsePropertyType(TPropertyState& State) {
  TPascalProperty* Prop = State.Prop;
  bool Advance = true;
  for (;;) {
    if (Advance) NextToken();
    Advance = true;
    switch (Context->TokenKind) {
      case toColon: {
        State.Typed = true;
        Context->DeclaredConstants.assign(1, Prop);
        State.TypeRead = ParseType(Prop, false, false);
        if (Prop->PasTypeKind == ktArrayStat && State.TypeRead != nullptr) Prop->BaseType = State.TypeRead;
        if (Context->TokenKind == toSymbol && Keywords().DirectiveIdOf(Context->Text) == kwIndex) {
          if (State.OwnerKind == ktDispInterface) SyntaxError(sePropertyIndexInDispInterface);
          ParseConstValue(nullptr, nullptr, true, false, false);
          State.IndexMark = true;
        }
        return true;
      }
      case toLeftBrack: {
        Prop->SetPasTypeKind(ktArrayStat);
        Prop->HasIndexParams = true;
        // The index parameters choose among overloads of the accessors.
        std::vector<TPascalParameter*> Enclosing = std::move(CollectedParams);
        CollectedParams.clear();
        ParseParamList(nullptr, true);
        State.IndexParams = CollectedParams;
        CollectedParams = std::move(Enclosing);
        // The list's closing bracket is stepped over by the next round.
        Advance = Context->TokenKind == toRightBrack;
        break;
      }
      case toSemicolon: {
        if (Prop->IsAutomated()) SyntaxError(sePropertyUntypedAutomated);
        TakeInheritedPropertyType(*Prop);
        NextToken();
        ParseDefaultPropertyMark(Prop, State.Owner);
        PopPropertyKinds(*Context);
        return false;
      }
      default:
        // A redeclaration with specifiers of its own (property Color
        // default 3;, property Tag stored False;) keeps the ancestor's type.
        if (!Prop->HasIndexParams) TakeInheritedPropertyType(*Prop);
        return true;
    }
  }
}

// Specifiers up to the ";" that ends the declaration (the current token on return).
void TCodeParser::ParsePropertySpecifiers(TPropertyState& State) {
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(sePropertyEof);
    if (Context->TokenKind == toSemicolon) return;
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    if (Context->TokenKind == toLeftChevron) {
      ParseGenericArgs(State.TypeRead);
    } else if (Context->TokenKind == toSymbol && Context->KeywordId == 0 &&
               !Context->InDeclarationKind(dkImplementsList) && !Context->InDeclarationKind(ReadAccessorDeclKind) &&
               !Context->InDeclarationKind(StoredDeclKind) && !Context->InDeclarationKind(WriteAccessorDeclKind)) {
      ParsePropertySpecifier(State);
    }
    FinishLoopRound(Before);
  }
}

void TCodeParser::ParsePropertySpecifier(TPropertyState& State) {
  TPascalProperty* Prop = State.Prop;
  const uint8_t Kind = State.OwnerKind;
  const bool Automated = Prop->IsAutomated();
  const auto Check = [this](bool Holds, TSyntaxError Code) {
    if (!Holds) SyntaxError(Code);
  };
  switch (Keywords().DirectiveIdOf(Context->Text)) {
    case kwDefault:
      Check(Kind == ktClass, sePropertyDefaultOutsideClass);
      Check(!Automated, sePropertyDefaultAutomated);
      SetDirective(Prop, drDefaultValue);
      ParseConstValue(nullptr, nullptr, true, false, false);
      break;
    case kwDispid:
      Check(Kind == ktDispInterface, sePropertyDispidOutsideDispInterface);
      SetDirective(Prop, drDispId);
      ParseConstValue(nullptr, nullptr, true, false, false);
      break;
    case kwImplements:
      Check(Kind == ktClass && State.Owner != nullptr && State.Owner->HasInterfaces(),
            sePropertyImplementsWithoutInterfaces);
      SetDirective(Prop, drImplements);
      Context->PushDeclarationKind(dkImplementsList);
      NextToken();
      LinkDelegatedInterface(*Prop, ParseDesignator(NoFilter));
      while (Context->TokenKind == toComma) {
        NextToken();
        LinkDelegatedInterface(*Prop, ParseDesignator(NoFilter));
      }
      Context->PopDeclKindThrough(dkImplementsList);
      Context->AdvanceAfterHandler = false;
      break;
    case kwIndex:
      Check(Kind == ktClass, sePropertyIndexOutsideClass);
      Check(!Automated, sePropertyIndexAutomated);
      SetDirective(Prop, drIndex);
      ParseConstValue(nullptr, nullptr, true, false, false);
      break;
    case kwMessage:
      Check(Kind == ktClass, sePropertyMessageOutsideClass);
      ParseConstValue(nullptr, nullptr, true, false, false);
      break;
    case kwNodefault:
      Check(Kind == ktClass, sePropertyNodefaultOutsideClass);
      Check(!Automated, sePropertyNodefaultAutomated);
      SetDirective(Prop, drNoDefault);
      break;
    case kwRead:
      Check(Kind != ktDispInterface, sePropertyReadInDispInterface);
      SetDirective(Prop, drRead);
      Prop->ReadObj = ParseAccessor(State, true);
      break;
    case kwReadonly:
      Check(Kind == ktDispInterface, sePropertyReadonlyOutsideDispInterface);
      SetDirective(Prop, drReadOnly);
      break;
    case kwStored:
      Check(Kind == ktClass, sePropertyStoredOutsideClass);
      Check(!Automated, sePropertyStoredAutomated);
      SetDirective(Prop, drStored);
      Context->PushDeclarationKind(StoredDeclKind);
      Context->PopSteeringType();
      // A name (stored IsStored default 0) ends at the next specifier word,
      // which an expression would read on as an operand.
      if (Context->PeekTokenKind() == toSymbol && Context->PeekKeywordId() == 0) {
        ParseStoredName(State);
      } else {
        ParseExpression(0);
      }
      Context->PopDeclKindThrough(StoredDeclKind);
      Context->AdvanceAfterHandler = false;  // the token after the expression
      break;
    case kwWrite:
      Check(Kind != ktDispInterface, sePropertyWriteInDispInterface);
      SetDirective(Prop, drWrite);
      Prop->WriteObj = ParseAccessor(State, false);
      break;
    case kwWriteonly:
      Check(Kind == ktDispInterface, sePropertyWriteonlyOutsideDispInterface);
      SetDirective(Prop, drWriteOnly);
      break;
    default:
      break;  // any other word is stepped over
  }
}

// A property that implements an interface hands out its value wherever its
// class is taken as that interface, with no name of the property written:
// its read accessor runs there. The value of a class type answers the
// interface's calls with its own methods (or its ancestors'), which its
// class need not list the interface for.
void TCodeParser::LinkDelegatedInterface(TPascalProperty& Prop, TAbsElement* Named) {
  const TPascalType* Interface = AsType(Named);
  if (Interface == nullptr || (Interface->PasTypeKind != ktInterface && Interface->PasTypeKind != ktDispInterface))
    return;
  if (TAbsSubprog* Getter = AsSubprog(Prop.ReadObj); Getter != nullptr) {
    TRefFlags Flags;
    Flags.Include(TRefFlag::Read);
    Flags.Include(TRefFlag::Implicit);
    Flags.Include(TRefFlag::PropDeclaration);
    Getter->TAbsBaseElement::AddReference(TLoc{Prop.GetModIdx(), Prop.DeclBegins}, Flags, Context.get());
  }
  TPascalType* Delegate = AsType(Prop.PasType);
  if (Delegate == nullptr) return;
  // A class declared forward has its methods once its body is read.
  if (Delegate->PasTypeKind == ktClassUndefined) PendingDelegations.emplace_back(Delegate, Interface);
  if (Delegate->PasTypeKind == ktClass) LinkDelegateMethods(*Delegate, *Interface);
}

void TCodeParser::LinkDelegateMethods(TPascalType& Delegate, const TPascalType& Interface) {
  TChainGuard Guard;
  for (TPascalType* T = &Delegate; T != nullptr && Guard.Next(T); T = T->Ancestor())
    for (TAbsBaseElement* M : T->Members.Items) {
      TAbsSubprog* S = AsSubprog(M);
      if (S == nullptr || S->ImplementsInterfaceMethod()) continue;
      if (TAbsSubprog* Method = AsSubprog(FindDelegatedInterfaceMethod(S, &Interface, &Delegate)); Method != nullptr)
        S->SetImplementedInterfaceMethod(Method);
    }
}

// The delegations waiting for the body of Type, a class declared forward
// that a property implementing an interface had for its type.
void TCodeParser::LinkPendingDelegations(TPascalType* Type) {
  for (const auto& [Delegate, Interface] : PendingDelegations)
    if (Delegate == Type && Type->PasTypeKind == ktClass) LinkDelegateMethods(*Type, *Interface);
}

// The field or method after `read` or `write`, resolved inside the owner
// type; the accessor's last reference is marked as made by the declaration.
TAbsBaseElement* TCodeParser::ParseAccessor(TPropertyState& State, bool Read) {
  const uint8_t DeclKind = Read ? ReadAccessorDeclKind : WriteAccessorDeclKind;
  Context->PushDeclarationKind(DeclKind);
  const bool FieldsAllowed = (State.OwnerKind == ktClass || State.OwnerKind == ktRecord || State.OwnerKind == ktOldObject) &&
                             !State.IndexMark && !State.Prop->IsAutomated();
  TIdKindFilter Filter;
  if (FieldsAllowed)
    Filter = Read ? MakeIdKindFilter({ikClassField, ikClassFunction, ikRecField, ikRecordFunction})
                  : MakeIdKindFilter({ikClassField, ikClassProcedure, ikRecField, ikRecordProcedure});
  else
    Filter = MakeIdKindFilter({Read ? ikClassFunction : ikClassProcedure});
  NextToken();
  const int32_t NameId = Context->NameId;
  const TLoc Loc = CurrentLoc();
  const std::string Text(Context->Text);
  const bool Plain = Context->PeekTokenKind() != toDot;
  TAbsBaseElement* Accessor = AsBase(ParseDesignator(Filter, State.Owner, false, -1, nullptr));
  if (Accessor == nullptr && Plain) Accessor = FindAccessorMember(State.Owner, NameId, Loc, Text);
  // Only a method serves a property with an index (or of an automated
  // section): it takes the index as its argument.
  if (Accessor != nullptr && !FieldsAllowed && !Accessor->IsSubprog()) Accessor = nullptr;
  if (Accessor != nullptr && !State.IndexParams.empty()) Accessor = ChooseAccessorOverload(State, Accessor, Read, Loc);
  if (Accessor != nullptr) {
    if (Accessor->RefCount() > 0) {
      TRef Last = Accessor->GetLastRef();
      Last.Flags.Include(TRefFlag::PropDeclaration);
      Accessor->ReplaceLastRef(Last);
    }
    if (Read && Accessor->IsFunctionOrOperator()) Accessor->SetCalledAsFunc(true);
  }
  Context->PopDeclKindThrough(DeclKind);
  return Accessor;
}

TAbsBaseElement* TCodeParser::ChooseAccessorOverload(const TPropertyState& State, TAbsBaseElement* Accessor,
                                                     bool Read, const TLoc& Loc) {
  TAbsSubprog* Named = AsSubprog(Accessor);
  const TPascalType* Owner = State.Owner;
  if (Named == nullptr || !Named->IsOverload() || Owner == nullptr) return Accessor;
  const size_t Count = State.IndexParams.size() + (Read ? 0 : 1);
  const auto SameType = [](const TAbsTypedElement* A, const TAbsTypedElement* B) {
    return A->PasType != nullptr && B->PasType != nullptr && TypeIdentityOf(A->PasType) == TypeIdentityOf(B->PasType);
  };
  TAbsSubprog* Chosen = nullptr;
  for (TAbsBaseElement* M : Owner->Members.Items) {
    TAbsSubprog* S = AsSubprog(M);
    if (S == nullptr || S->NameId != Named->NameId || static_cast<size_t>(S->ParamCount()) != Count) continue;
    bool Same = true;
    for (size_t I = 0; I < State.IndexParams.size() && Same; ++I) {
      const TPascalParameter* P = S->ParamOrNil(static_cast<int32_t>(I));
      Same = P != nullptr && State.IndexParams[I] != nullptr && SameType(P, State.IndexParams[I]);
    }
    if (!Same) continue;
    if (Chosen != nullptr) return Accessor;
    Chosen = S;
  }
  if (Chosen == nullptr || Chosen == Accessor) return Accessor;
  // The declaration's reference names the overload chosen.
  if (HasRefs(Accessor) && Accessor->GetLastRef().Loc == Loc) {
    const TRef R = Accessor->GetLastRef();
    Accessor->Refs->Delete(Accessor->RefCount() - 1);
    Chosen->AddReference(R.Loc, R.Flags, Context.get());
    if (HasRefs(Chosen) && Chosen->GetLastRef().Loc == Loc) Chosen->ReplaceLastRef(R);
  }
  return Chosen;
}

// The name after `stored`: a constant (stored False), or the field or
// method of the owner that tells whether the property is stored. A method
// of a property with an index takes the index as its argument, which the
// lookup does not expect; a Boolean field of the owner (or of an ancestor,
// for a redeclaration) is read by the streaming as a method would be.
void TCodeParser::ParseStoredName(const TPropertyState& State) {
  NextToken();
  const int32_t NameId = Context->NameId;
  const TLoc Loc = CurrentLoc();
  const std::string Text(Context->Text);
  const bool Plain = Context->PeekTokenKind() != toDot;
  if (ParseDesignator(NoFilter) == nullptr && Plain) FindAccessorMember(State.Owner, NameId, Loc, Text, true);
}

// An accessor method whose parameters the lookup did not expect: an index
// specifier adds one, an array property one per index. The owner's member
// of that name (ancestors searched) is the accessor, read here; a field
// only where FieldsToo says a field may serve.
TAbsBaseElement* TCodeParser::FindAccessorMember(TPascalType* Owner, int32_t NameId, const TLoc& Loc,
                                                 const std::string& Text, bool FieldsToo) {
  if (Owner == nullptr || NameId < 0) return nullptr;
  TAbsBaseElement* Member = Owner->FindMemberWithHelpers(NameId, nullptr, nullptr, false, -1, true);
  if (Member == nullptr || !(Member->IsSubprog() || (FieldsToo && Member->IsField()))) return nullptr;
  Registrator->RegisterRead(Loc, Member, TRefFlags{}, nullptr, Text);
  return Member;
}

// default; after a property's ";": it is the owner's default property.
// A member named Default that follows (Default: Integer) is no mark.
void TCodeParser::ParseDefaultPropertyMark(TPascalProperty* Prop, TPascalType* Owner) {
  if (Context->TokenKind != toSymbol || !SameText(Context->Text, "default") ||
      Context->PeekTokenKind() != toSemicolon) {
    Context->AdvanceAfterHandler = false;
    return;
  }
  SetDirective(Prop, drDefaultProp);
  if (Owner != nullptr) Owner->DefaultProperty = Prop;
  NextTokenExpectSemicolon();
  Context->AdvanceAfterHandler = true;
}

}  // namespace kiv
