// TCodeParser: type sections, type declarations and the type reader.
//
// A type reader never looks at the left side of a declaration: the names a
// declaration introduces sit in the context's list of elements under
// declaration, and the operations at the end of this file apply a type, or
// a kind, to every element of that list.
#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/TypeKinds.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"

namespace kiv {

namespace {

// Kinds that keep a later kind in their BaseTypeKind.
bool TakesKindAsBaseKind(uint8_t Kind) {
  switch (Kind) {
    case ktArrayDyn:
    case ktArrayStat:
    case ktFileTyped:
    case ktPAnsiChar:
    case ktPointer:
    case ktPWideChar:
    case ktSet:
      return true;
    default:
      return false;
  }
}

// Kinds whose element type, not the element itself, takes a type applied
// to the element (array and file elements, pointer targets, set members,
// and the char kinds).
bool TakesTypeAsBaseType(uint8_t Kind) {
  return TakesKindAsBaseKind(Kind) || Kind == ktAnsiChar || Kind == ktWideChar;
}

// The kind a forward kind takes when its declaration is completed.
uint8_t CompletedKind(uint8_t Kind) {
  switch (Kind) {
    case ktClassUndefined:
      return ktClass;
    case ktDispInterfaceUndefined:
      return ktDispInterface;
    case ktInterfaceUndefined:
      return ktInterface;
    default:
      return Kind;
  }
}

// A placeholder for a name not declared (yet) whose kind nothing has told:
// a type of a unit without source.
bool IsKindlessPlaceholder(const TAbsBaseElement* Type) {
  const TPascalType* T = AsType(Type);
  return T != nullptr && !T->IsDeclared() && !T->IsPredefined() && T->PasTypeKind == ktUnknown;
}

// The display name of a generic declaration cut before its parameter list.
std::string NameBeforeChevron(const std::string& Name) {
  const size_t P = Name.find('<');
  return P == std::string::npos ? Name : Name.substr(0, P);
}

}  // namespace

// TypeSection = TYPE { [Attributes] TypeDecl }
// Inside a structured type a visibility word ends the section; the body
// reader then sees it again.
void TCodeParser::ParseTypeSection(TPascalType* Outer) {
  Context->CodeRegion = crDeclarations;
  Context->PushDeclarationKind(TypeSectionDeclKind);
  if (Outer == nullptr) {
    PendingForwardTypes.clear();
    PendingDelegations.clear();
    ForwardTypedElements.clear();
    OuterPointerTargets.clear();
  }
  NextToken();
  if (Context->TokenKind == toSymbol && IsStructuralKeyword(Context->KeywordId)) SyntaxError(seTypeSectionKeyword);
  bool Ended = false;
  while (!Ended) {
    if (Context->TokenKind == toEndOfFile) return;
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    if (Context->TokenKind == toSymbol) {
      if (IsStructuralKeyword(Context->KeywordId)) break;
      if (Outer != nullptr && EndsNestedTypeSection()) break;
      ParseTypeDeclaration(Outer);
    } else if (Context->TokenKind == toLeftBrack) {
      ParseAttribute();
    }
    FinishLoopRound(Before);
  }
  Context->AdvanceAfterHandler = false;
  Context->PopDeclKindThrough(TypeSectionDeclKind);
}

// The end of one round of a token loop: advances when the round asked for
// it. A round that neither advanced nor asked would see the same token for
// ever: that token is stepped over (a fault of the rules, caught in debug
// builds).
void TCodeParser::FinishLoopRound(uint64_t Before) {
  if (Context->AdvanceAfterHandler) {
    NextToken();
  } else if (TokenCount == Before) {
    assert(false && "a token loop round neither advanced nor asked to");
    NextToken();
  }
}

// A visibility word (or automated, strict ..., noreturn) inside a nested
// type section: sets the visibility it names and answers that the section
// ends. `export` stays a declaration name.
bool TCodeParser::EndsNestedTypeSection() {
  const bool AfterStrict = SameText(Context->PrevText, "strict");
  switch (Keywords().DirectiveIdOf(Context->Text)) {
    case kwAutomated:
      Visibility = efAutomated;
      return true;
    case kwPrivate:
      if (!AfterStrict) Visibility = efPrivate;
      return true;
    case kwProtected:
      if (!AfterStrict) Visibility = efProtected;
      return true;
    case kwPublic:
      Visibility = efPublic;
      return true;
    case kwPublished:
      Visibility = efPublished;
      return true;
    case kwStrict:
      if (Target() < 8) return false;
      ReadStrictVisibility(seStrictWithoutVisibility);
      return true;
    case kwNoreturn:
      return Target() >= 118;
    default:
      return false;
  }
}

// strict private / strict protected: advances onto the second word.
void TCodeParser::ReadStrictVisibility(TSyntaxError ErrorCode) {
  NextToken();
  const uint8_t Id = Context->TokenKind == toSymbol ? Keywords().DirectiveIdOf(Context->Text) : 0;
  if (Id == kwPrivate)
    Visibility = efStrictPrivate;
  else if (Id == kwProtected)
    Visibility = efStrictProtected;
  else
    SyntaxError(ErrorCode);
}

// TypeDecl = Ident [ "<" GenericParams ">" ] "=" Type
void TCodeParser::ParseTypeDeclaration(TPascalType* Outer) {
  Context->BeginStatement(1);
  Context->DeclaredConstants.clear();
  const TLoc Loc = CurrentLoc();
  const std::string Name(Context->Text);

  int32_t GenericCount = 0;
  if (Context->PeekTokenKind() == toLeftChevron) GenericCount = Context->CountGenericParams();
  const int32_t LookupId = GenericCount > 0 ? GenericNameId(Context->NameId, GenericCount) : Context->NameId;

  bool CompletesForward = false;
  TPascalType* Type = TakePendingForwardType(LookupId, Outer, CompletesForward);
  if (Type == nullptr) {
    Type = Handler->AddType(GenericCount > 0 ? Name + "<>" : Name, Outer, Loc);
    NoteWellKnownType(Type);
  }
  ResolvePendingPointerTargets(Type);

  if (Outer != nullptr) {
    Type->SetOwner(Outer);
    Type->SetNestedType(true);
    Type->SetNestedOuter(Outer);
    Type->SetVisibility(Visibility);
  }
  Context->DeclaredConstants.push_back(Type);
  if (Outer == nullptr) Context->DeclareSymbol(Type);

  NextToken();
  if (Context->TokenKind == toLeftChevron) {
    ParseGenericParams(Type);
    if (Context->AdvanceAfterHandler) NextToken();
  }
  NameGenericDeclaration(Type, Outer);

  if (Outer != nullptr) {
    // The body of a nested type has a visibility and resolution clauses
    // of its own; the enclosing body goes on with its own afterwards.
    const uint8_t OuterVisibility = Visibility;
    std::vector<TMethodResolution> OuterResolutions;
    OuterResolutions.swap(MethodResolutions);
    ParseType(Type, false, false);
    Visibility = OuterVisibility;
    MethodResolutions.swap(OuterResolutions);
    Context->DeclaringType = Outer;
  } else {
    ParseType(Type, false, false);
  }
  if (CompletesForward) ShareCompletedForward(Type);
  Finder->CommitLocals();
  GenericParamNames.clear();
}

// The id of a name followed by "<Arity>" ("tlist<1>"); -1 when that name
// was never interned (no generic of that arity exists).
int32_t TCodeParser::GenericNameId(int32_t NameId, int32_t Arity) const {
  if (NameId < 0) return -1;
  return Globals().LookupName(Globals().NameText(NameId) + "<" + std::to_string(Arity) + ">");
}

// A generic declaration is bound as "TList<1>", so that "TList<2>" and a
// plain "TList" stay apart; a nested or local one takes the same name, so
// that member lookups and implementation headings (TOuter.TNode<T>.Foo)
// find it by the name they build.
void TCodeParser::NameGenericDeclaration(TPascalType* Type, TPascalType* Outer) {
  const bool Bound = Outer == nullptr && Context->Scope != Local_Scope;
  const std::string& Interned = Globals().NameText(Type->NameId);
  const bool Unnamed = Interned.size() >= 2 && Interned.compare(Interned.size() - 2, 2, "<>") == 0;
  if (Unnamed && Type->NumGenericParams > 0) {
    if (Bound) Finder->RemoveSymbol(Type);
    Type->SetName(NameBeforeChevron(Type->GetDisplayName()) + "<" + std::to_string(Type->NumGenericParams) + ">");
  }
  if (Bound) Finder->AddSymbol(Type);
}

// Forward completion: the type a forward declaration or a placeholder of
// this module made for the name completes it. A library type of the same
// name (TEdit = class(Vcl.StdCtrls.TEdit)) is never taken over.
TPascalType* TCodeParser::TakePendingForwardType(int32_t NameId, TPascalType* Outer, bool& CompletesForward) {
  if (NameId < 0) return nullptr;
  for (size_t I = 0; I < PendingForwardTypes.size(); ++I) {
    TPascalType* Pending = PendingForwardTypes[I];
    if (Pending->NameId != NameId) continue;
    const bool Own = Pending->ModIdx == ModIdx && Pending->IsDeclared();
    const bool Placeholder = !Pending->IsDeclared() && !Pending->IsPredefined();
    if (!Own && !Placeholder) continue;
    PendingForwardTypes.erase(PendingForwardTypes.begin() + static_cast<std::ptrdiff_t>(I));
    TPascalType* Type = Own ? Pending : ReplacePlaceholder(Pending, Outer);
    if (Own) {
      CompleteForwardAliases(Pending);
      CompleteForwardTypedElements(Pending);
    }
    CompletesForward = Own;
    Registrator->RegisterDeclaration(CurrentLoc(), Type);
    return Type;
  }
  return nullptr;
}

// Aliases of a forward type declared in its section (TFoo2 = TFoo) take the
// completed kind. They follow the forward type in the run's type list, and
// no other module declares types while a section is read.
void TCodeParser::CompleteForwardAliases(TPascalType* Forward) {
  TIdList& Types = Globals().List(slTypes);
  for (int32_t I = Types.Count() - 1; I >= 0; --I) {
    TAbsElement* E = Types[I];
    if (E == Forward) break;
    TPascalType* T = AsType(E);
    if (T != nullptr && T->ModIdx == ModIdx && T->PasType == Forward) T->SetPasTypeKind(CompletedKind(T->PasTypeKind));
  }
}

// Once a forward type's declaration is read whole, the aliases declared
// between the forward declaration and it (TLink = TNode, and TChain = TLink
// in turn) take what an alias of a complete type takes: its kind, its
// member lists, its ancestor and its default property. Until then they
// held the empty stub, and a member reached through them was found nowhere.
void TCodeParser::ShareCompletedForward(TPascalType* Completed) {
  TIdList& Types = Globals().List(slTypes);
  int32_t From = Types.Count() - 1;
  while (From >= 0 && Types[From] != Completed) --From;
  if (From < 0) return;
  std::vector<const TAbsBaseElement*> Aliased{Completed};
  for (int32_t I = From + 1; I < Types.Count(); ++I) {
    TPascalType* T = AsType(Types[I]);
    if (T == nullptr || T->ModIdx != ModIdx || T->PasType == nullptr ||
        std::find(Aliased.begin(), Aliased.end(), T->PasType) == Aliased.end())
      continue;
    Aliased.push_back(T);
    T->CopyMemberLists(Completed);
    T->DefaultProperty = Completed->DefaultProperty;
    // The ancestor comes with the kind, from the type aliased.
    T->SetPasTypeKind(CompletedKind(T->PasTypeKind));
  }
}

// A typed element that is not a type and took a forward kind from its type
// or element type is kept until that type's declaration completes it; one
// typed with a placeholder of no kind yet, until the placeholder learns one.
void TCodeParser::NoteForwardTyped(TAbsTypedElement* E) {
  if (E == nullptr || E->IsType()) return;
  if (CompletedKind(E->PasTypeKind) != E->PasTypeKind || CompletedKind(E->BaseTypeKind) != E->BaseTypeKind)
    ForwardTypedElements.push_back(E);
  if (IsKindlessPlaceholder(E->PasType) || IsKindlessPlaceholder(E->BaseType)) PlaceholderTypedElements.push_back(E);
}

namespace {

// The elements of the list typed (or with an element type) with Type take
// the kind Kind gives for the kind they hold, and leave the list.
template <typename TKindOf>
void ShareKindOfType(std::vector<TAbsTypedElement*>& Elements, const TPascalType* Type, TKindOf Kind) {
  std::erase_if(Elements, [Type, &Kind](TAbsTypedElement* E) {
    const bool Typed = E->PasType == Type;
    const bool ElementTyped = E->BaseType == Type;
    if (Typed) E->SetPasTypeKind(Kind(E->PasTypeKind));
    if (ElementTyped) E->BaseTypeKind = Kind(E->BaseTypeKind);
    return Typed || ElementTyped;
  });
}

}  // namespace

// The typed elements declared with a forward type (a field or parameter
// written before the class it names) take its completed kind, as the
// aliases do.
void TCodeParser::CompleteForwardTypedElements(TPascalType* Forward) {
  ShareKindOfType(ForwardTypedElements, Forward, CompletedKind);
}

// The typed elements declared with a placeholder (a parameter of a class
// of a unit without source) take the kind it learned.
void TCodeParser::SharePlaceholderKind(const TPascalType* Placeholder) {
  ShareKindOfType(PlaceholderTypedElements, Placeholder, [Placeholder](uint8_t) { return Placeholder->PasTypeKind; });
}

// A placeholder made for a name used before its declaration: the declared
// type is a new element, and every reference of the placeholder moves to it
// (the types declared at a reference's place of this module are repointed).
TPascalType* TCodeParser::ReplacePlaceholder(TPascalType* Placeholder, TPascalType* Outer) {
  TPascalType* Type = Handler->AddType(Placeholder->GetDisplayName(), Outer, CurrentLoc());
  NoteWellKnownType(Type);
  std::vector<TLoc> OwnPlaces;
  if (Placeholder->Refs) {
    TRefList& Old = *Placeholder->Refs;
    for (int32_t I = Old.Count() - 1; I >= 0; --I) {
      TRef Ref;
      Old.GetRef(I, Ref);
      if (Ref.Loc.ModIdx == ModIdx) OwnPlaces.push_back(Ref.Loc);
      Type->GetRefs().Add(Type, Context.get(), Ref.Loc, Ref.Flags, 0, nullptr, nullptr, nullptr, nullptr);
      Old.Delete(I);
    }
  }
  RepointTypes(OwnPlaces, Placeholder, Type);
  return Type;
}

// The types of this module declared at one of Places that name Old as
// their type or element type take New instead, and so do the class
// references to Old (TFooClass = class of TFoo, written before TFoo).
void TCodeParser::RepointTypes(const std::vector<TLoc>& Places, TPascalType* Old, TPascalType* New) {
  const TIdList& Types = Globals().List(slTypes);
  for (int32_t I = 0; I < Types.Count(); ++I) {
    TPascalType* T = AsType(Types[I]);
    if (T == nullptr || T->ModIdx != ModIdx) continue;
    if (T->PasTypeKind == ktClassRef && T->Owner == Old) T->SetOwner(New);
    if (T->PasType != Old && T->BaseType != Old) continue;
    bool At = false;
    for (const TLoc& P : Places) At = At || T->DeclBegins == P.Position;
    if (!At) continue;
    if (T->PasType == Old) {
      T->LinkPasType(New);
      T->PasTypeKind = Old->PasTypeKind;
    }
    if (T->BaseType == Old) {
      T->BaseType = New;
      T->BaseTypeKind = Old->PasTypeKind;
    }
  }
}

// Pointer types written before their target (PFoo = ^TFoo; TFoo = ...).
void TCodeParser::ResolvePendingPointerTargets(TPascalType* Type) {
  const std::string Name = Type->GetDisplayName();
  for (size_t I = PendingPointerTargets.size(); I-- > 0;) {
    if (!SameText(PendingPointerTargets[I].first, Name)) continue;
    TPascalType* Pointer = AsType(PendingPointerTargets[I].second);
    if (Pointer == nullptr) continue;
    Pointer->BaseType = Type;
    PendingPointerTargets.erase(PendingPointerTargets.begin() + static_cast<std::ptrdiff_t>(I));
    Registrator->RecordReference(Pointer->GetDeclBegin(), Type, "", MakeRefFlags({TRefFlag::Read}));
  }
  for (size_t I = OuterPointerTargets.size(); I-- > 0;) {
    if (!SameText(OuterPointerTargets[I].first, Name)) continue;
    TPascalType* Pointer = AsType(OuterPointerTargets[I].second);
    OuterPointerTargets.erase(OuterPointerTargets.begin() + static_cast<std::ptrdiff_t>(I));
    if (Pointer == nullptr || Pointer->BaseType == Type) continue;
    Pointer->BaseType = Type;
    Registrator->RecordReference(Pointer->GetDeclBegin(), Type, "", MakeRefFlags({TRefFlag::Read}));
  }
}

// The run keeps the class library's TControl (declared in Controls or
// Vcl.Controls) for the checks that exclude controls.
void TCodeParser::NoteWellKnownType(TPascalType* Type) {
  if (!SameText(ModuleName, "Controls") && !SameText(ModuleName, "Vcl.Controls")) return;
  if (Type->NameId >= 0 && Globals().NameText(Type->NameId) == "tcontrol")
    Globals().PredefinedTypeRegister.ControlClass = Type;
}

// Type = [PACKED] ( ClassType | RecordType | ArrayType | ... | TypeName | Subrange )
TAbsBaseElement* TCodeParser::ParseType(TAbsBaseElement* Data, bool NoTypeRef, bool EnumOfSet) {
  // Types nest in types (nested classes, records in records, arrays of
  // records): the depth is bounded like that of expressions.
  TNestingGuard Guard(*this);
  Context->PushDeclarationKind(TypeDeclKind);
  TTypeStepState State{Data, NoTypeRef, EnumOfSet};
  while (!ParseTypeStep(State)) {
  }
  if (State.Result != nullptr) {
    if (Data != nullptr)
      Data->DeclEnds = DeclarationEndLine();
    else
      SetDeclEndOfDeclared();
  }
  Context->PopDeclKindThrough(TypeDeclKind);
  return State.Result;
}

// One token of a type denoter; true when the type is complete. Every step
// advances, so the loop of ParseType ends at the latest at the end of file
// (seTypeToken).
bool TCodeParser::ParseTypeStep(TTypeStepState& State) {
  NextToken();
  const TToken Kind = Context->TokenKind;
  if (Kind == toSymbol && IsStructuralKeyword(Context->KeywordId)) return ParseTypeKeyword(State);
  if (!State.PointerMark && SubrangeAhead()) {
    SetKindOfDeclared(ParseSubrange());
    // A hint of the declaration may follow the range (TS = a..b deprecated;).
    ParseHintDirectives(nullptr);
    return true;
  }
  switch (Kind) {
    case toSymbol:
      return ParseNamedType(State);
    case toAnsiString:
    case toUnicodeString:
    case toInteger:
    case toFloat:
      ParseExpression(2);
      return true;
    case toLeftPar:
      ParseEnumType(State.Data, State.EnumOfSet);
      return true;
    case toCaret:
      SetKindOfDeclared(ktPointer);
      State.PointerMark = true;
      return false;
    case toLeftChevron:
      ParseGenericArgs(State.Result);
      return true;
    case toComma:
      return true;
    case toDiv:
    case toMultiply:
    case toPlus:
    case toMinus:
    case toRightChevron:
      return false;
    default:
      SyntaxError(seTypeToken);
      return true;
  }
}

bool TCodeParser::ParseTypeKeyword(TTypeStepState& State) {
  TPascalType* DataType = AsType(State.Data);
  switch (Context->KeywordId) {
    case kwArray:
      if (State.Data == nullptr && Context->PeekKeywordId() == kwOf && DeclaredAwaitTheirType()) {
        // A dynamic array written in place of the type of variables or
        // fields gets a type of its own, which the names declared with it
        // share: they hold a reference like those of a named array type.
        TPascalType* Anonymous = Handler->AddAnonymousType(CurrentLoc());
        const std::vector<TAbsElement*> Declared = Context->DeclaredConstants;
        Context->DeclaredConstants.push_back(Anonymous);
        ParseArrayType(false);
        Context->DeclaredConstants = Declared;
        CopyTypeToDeclared(Anonymous);
        Context->DeclaredConstants.clear();
        return true;
      }
      ParseArrayType(false);
      return true;
    case kwClass: {
      if (DataType == nullptr) {
        // A class reference written in place of a variable's or field's
        // type (C: class of TFoo) gets a type of its own.
        if (State.Data == nullptr && Context->PeekKeywordId() != kwOf) SyntaxError(seClassWithoutElement);
        TPascalType* Anonymous = Handler->AddAnonymousType(CurrentLoc());
        ParseClassType(Anonymous);
        ApplyTypeToDeclared(Anonymous);
        return true;
      }
      ParseClassType(DataType);
      ReferenceEarlierUses(DataType);
      return true;
    }
    case kwDispinterface:
    case kwInterface: {
      const bool Disp = Context->KeywordId == kwDispinterface;
      if (DataType == nullptr) SyntaxError(Disp ? seDispInterfaceWithoutElement : seInterfaceWithoutElement);
      ParseInterfaceType(DataType, Disp);
      return true;
    }
    case kwFile:
      ParseFileType();
      return true;
    case kwFunction:
    case kwProcedure:
      ParseProceduralType(Context->KeywordId == kwFunction);
      return true;
    case kwObject: {
      if (DataType == nullptr) SyntaxError(seObjectWithoutElement);
      const uint8_t T = Target();
      if (T == 8 || T == 10 || T == 12 || T == 14) SyntaxError(seObjectOnDotNet);
      ParseObjectType(DataType);
      return true;
    }
    case kwPacked:
      return false;
    case kwRecord: {
      if (DataType != nullptr) {
        ParseRecordType(DataType);
        return true;
      }
      TPascalType* Anonymous = Handler->AddType("@T" + Context->NextAnonymousTypeNumber(), nullptr, CurrentLoc());
      Anonymous->SetPasTypeKind(ktRecord);
      ApplyTypeToDeclared(Anonymous);
      ParseRecordType(Anonymous);
      State.Result = Anonymous;
      return true;
    }
    case kwSet:
      ParseSetType(State.Data);
      return true;
    case kwString:
      State.Result = ParseStringType(State.NoTypeRef);
      return true;
    case kwType:
      if (Context->PeekKeywordId() == kwOf) {
        NextToken();
        ParseTypeOf();
        return true;
      }
      // A strong alias (type T) reads as T, and is a type of its own.
      if (State.Data != nullptr) State.Data->SetDistinctType();
      return false;
    default:
      // No type begins with this keyword: it is left to the caller.
      Context->AdvanceAfterHandler = false;
      return true;
  }
}

// The first use of a class name before its declaration (recorded by the
// type-name reader) becomes a reference of the class.
void TCodeParser::ReferenceEarlierUses(TPascalType* Class) {
  const std::string Name = Class->GetDisplayName();
  for (auto It = UnresolvedTypeNames.begin(); It != UnresolvedTypeNames.end(); ++It) {
    if (!SameText(It->Text, Name)) continue;
    Class->AddReference(It->Loc, MakeRefFlags({TRefFlag::Read}), Context.get());
    UnresolvedTypeNames.erase(It);
    return;
  }
}

// A ".." stands outside brackets before the token that ends the type
// denoter (its ";", the "=" of an initial value, the "of" of a variant part).
bool TCodeParser::SubrangeAhead() const {
  constexpr int kMaxBoundTokens = 256;
  switch (Context->TokenKind) {
    case toSymbol:
    case toAnsiString:
    case toUnicodeString:
    case toInteger:
    case toFloat:
    case toMinus:
    case toPlus:
      break;
    default:
      return false;
  }
  int Depth = 0;
  std::string_view Text;
  for (int N = 0; N < kMaxBoundTokens; ++N) {
    switch (Context->LookAheadToken(N, Text)) {
      case toDoubleDot:
        if (Depth == 0) return true;
        break;
      case toLeftPar:
      case toLeftBrack:
        ++Depth;
        break;
      case toRightPar:
      case toRightBrack:
        if (--Depth < 0) return false;
        break;
      case toSymbol:
        if (SameText(Text, "of")) return false;
        break;
      case toSemicolon:
      case toEquals:
      case toAssignment:
      case toComma:
        if (Depth == 0) return false;
        break;
      case toEndOfFile:
      case toNone:
        return false;
      default:
        break;
    }
  }
  return false;
}

// TypeName [ "<" TypeArgs ">" ] | Subrange | REFERENCE TO ProcType
bool TCodeParser::ParseNamedType(TTypeStepState& State) {
  if (Target() >= 15 && SameText(Context->Text, "reference")) {
    std::string_view Next;
    if (Context->LookAheadToken(0, Next) == toSymbol && SameText(Next, "to")) {
      NextToken();
      return false;
    }
  }
  const std::string Name(Context->Text);
  OpenGeneric = {};
  UnseenGenericArgs.clear();
  TAbsElement* Found = ParseDesignator(MakeIdKindFilter({ikConst, ikType}));
  State.Result = Found != nullptr && (Found->IsType() || Found->IsConstant()) ? static_cast<TAbsBaseElement*>(Found)
                                                                              : nullptr;
  for (const TAbsElement* Declared : Context->DeclaredConstants) {
    NoteOpenGenericType(Declared, State.Result);
    if (Found == nullptr) NoteUnseenGenericType(Declared);
  }
  if (Found == nullptr && State.Data != nullptr && State.Data->IsProperty()) NoteUnseenGenericType(State.Data);
  UnseenGenericArgs.clear();
  if (State.PointerMark && State.Result == nullptr) PendingPointerTargets.emplace_back(Name, State.Data);
  if (State.PointerMark && State.Data != nullptr && State.Result != nullptr && State.Result->IsType() &&
      SameText(State.Result->GetDisplayName(), Name))
    OuterPointerTargets.emplace_back(Name, State.Data);
  if (Found == nullptr) NoteUnresolvedQualifiedAlias(Name);
  if (Context->TokenKind == toSymbol && Context->KeywordId == kwString) {
    State.Result = ParseStringType(State.NoTypeRef);
    return true;
  }
  if (Context->TokenKind == toLeftChevron) {
    ParseGenericArgs(State.Result);
    if (Context->PeekTokenKind() == toSemicolon) {
      NextTokenNoteSemicolon();
      Context->AdvanceAfterHandler = false;
    }
  }
  if (Context->TokenKind == toLeftPar) {
    ParseExpression(1);
    NextToken();
    if (Context->TokenKind == toDoubleDot) return false;
  } else if (State.Result != nullptr && State.Result->IsType()) {
    ApplyTypeToDeclared(State.Result);
  } else {
    if (Found == nullptr) NoteTypeNameNotFound(Name);
    RecordInlineInitialValue();
  }
  switch (Context->TokenKind) {
    case toDiv:
    case toMultiply:
    case toPlus:
    case toMinus:
      return false;
    case toRightChevron:
      NextToken();
      break;
    default:
      break;
  }
  ParseHintDirectives(nullptr);
  Context->AdvanceAfterHandler = false;
  return true;
}

// The name just read stands alone for the type of what is declared (the
// declaration goes on after it with no bound of a subrange, no operator, no
// type arguments) and nothing the run reaches declares it. An inline
// variable's initial value is read with its type (var L: TList :=
// TList.Create): the last word is then the value's, and the type's first
// word, FirstText, names the type.
void TCodeParser::NoteTypeNameNotFound(std::string_view FirstText) {
  const bool Initialized = PendingTypedVar != nullptr && PendingTypedVarAssigned;
  if (!Initialized) {
    switch (Context->TokenKind) {
      case toSemicolon:
      case toRightPar:
      case toRightBrack:
      case toComma:
      case toEquals:
      case toAssignment:
      case toSymbol:
        break;
      default:
        return;
    }
    if (Context->PrevKind != toSymbol) return;
  }
  const int32_t NameId = Globals().LookupName(Initialized ? FirstText : std::string_view(Context->PrevText));
  if (NameId < 0) return;
  TypeNamesNotFound.try_emplace(NameId, nullptr);
  // What is declared with the name refers to an object once an "as" or an
  // "is" shows the type to be a class or an interface, before or after.
  const bool Reference = ReferenceTypeNames.contains(NameId);
  for (TAbsElement* Declared : Context->DeclaredConstants) {
    if (Declared->IsType() || !Declared->IsTypedElement()) continue;
    if (Reference)
      Declared->SetFlag(efHoldsReference, true);
    else
      ElementsOfTypeNotFound[NameId].push_back(Declared);
  }
}

// A type declared as an alias of a qualified name that did not resolve
// (X = SomeUnit.X) keeps the name its target was given there. FirstText is
// the designator's first identifier, the last one is the one read before.
void TCodeParser::NoteUnresolvedQualifiedAlias(std::string_view FirstText) {
  if (Context->PrevKind != toSymbol || SameText(Context->PrevText, FirstText)) return;
  for (TAbsElement* Declared : Context->DeclaredConstants) {
    TPascalType* Type = AsType(Declared);
    if (Type != nullptr && Type->PasType == nullptr && Type->PasTypeKind == ktUnknown &&
        SameText(Type->GetName(), Context->PrevText))
      Type->SetRepeatsUnresolvedName();
  }
}

// StringType = STRING [ "[" Length "]" ] [ ":=" InitialValue ]
TPascalType* TCodeParser::ParseStringType(bool NoTypeRef) {
  const uint8_t T = Target();
  TPascalType* Result = PredefinedType(Globals(), T >= 15 ? "unicodestring" : T < 2 ? "shortstring" : "ansistring");
  const auto Finish = [&] {
    Context->AdvanceAfterHandler = false;
    if (!NoTypeRef) ApplyTypeToDeclared(Result);
    return Result;
  };
  bool Advance = true;
  for (;;) {
    if (Advance) NextToken();
    if (Context->TokenKind == toEndOfFile) SyntaxError(seStringTypeEof);
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        // "of" follows a string result of a procedural type ("of object")
        // and belongs to that type.
        if (Context->KeywordId == kwOf) return Finish();
        switch (Keywords().DirectiveIdOf(Context->Text)) {
          case kwAbsolute:
            // The clause is the declared variables', which take the
            // string type first; the declaration reads it.
            return Finish();
          case kwIndex:
          case kwRead:
          case kwWrite:
            Context->AdvanceAfterHandler = false;
            ParseHintDirectives(nullptr);
            break;
          default:
            ParseHintDirectives(nullptr);
            break;
        }
        return Finish();
      case toInteger:
      case toRightChevron:
        break;
      case toEquals:
      case toRightPar:
      case toRightBrack:
      case toSemicolon:
        return Finish();
      case toLeftBrack:
        Result = PredefinedType(Globals(), "shortstring");
        ParseShortStringLength();
        // The length's closing bracket still belongs to the type.
        if (Context->TokenKind == toRightBrack) Context->AdvanceAfterHandler = true;
        break;
      case toAssignment:
        if (T < 76) SyntaxError(seStringTypeToken);
        ParseExpression(0);
        if (PendingTypedVar != nullptr) {
          TRef Ref;
          Ref.Loc = CurrentLoc();
          Ref.Flags = MakeRefFlags({TRefFlag::Set});
          PendingTypedVar->GetRefs().Append(Ref);
        }
        // The value reader moves on; should it not, the ":=" is stepped over.
        Context->AdvanceAfterHandler = Context->TokenKind == toAssignment;
        break;
      default:
        SyntaxError(seStringTypeToken);
    }
    Advance = Context->AdvanceAfterHandler;
  }
}

namespace {

// The result takes its type as a declared variable does, with the type of
// its elements (Result[0].X := 1 writes an element of an array of records).
void TypeResult(TPascalVariable& ResultVar, TPascalType& Type) { ResultVar.TakeDeclaredType(&Type); }

}  // namespace

// ResultType = STRING | TypeName [ "<" TypeArgs ">" ]
void TCodeParser::ParseResultType(TAbsBaseElement* Function) {
  Context->PushDeclarationKind(TypeDeclKind);
  Finder->CommitLocals();
  NextToken();
  TPascalFunction* Func = AsFunction(Function);
  TPascalVariable* ResultVar = Func != nullptr ? Func->ResultVar.get() : nullptr;
  const bool Untyped = ResultVar != nullptr && ResultVar->PasType == nullptr;
  TAbsBaseElement* Found = nullptr;
  if (Context->TokenKind != toSymbol) SyntaxError(seResultTypeToken);
  if (Context->KeywordId == kwString) {
    ParseStringType(true);
    const uint8_t T = Target();
    const uint8_t Kind = T >= 15 ? ktUnicodeString : T < 2 ? ktShortString : ktAnsiString;
    if (Untyped) ResultVar->SetPasTypeKind(Kind);
    if (Func == nullptr) CollectedResult = {nullptr, Kind};
  } else if (Context->KeywordId != 0) {
    SyntaxError(seResultTypeKeyword);
  } else {
    OpenGeneric = {};
    UnseenGenericArgs.clear();
    Found = AsBase(ParseDesignator(TypesOnlyFilter));
    NoteOpenGenericType(Function, Found);
    if (Found == nullptr) NoteUnseenGenericType(Function);
    UnseenGenericArgs.clear();
    if (Func == nullptr) CollectedResult = {Found, 0};
    if (Untyped && Found != nullptr && Found->IsType()) {
      TypeResult(*ResultVar, static_cast<TPascalType&>(*Found));
      NoteForwardTyped(ResultVar);
    }
  }
  if (Context->AdvanceAfterHandler) NextToken();
  if (Context->TokenKind == toLeftChevron) {
    TAbsBaseElement* Generic = Found;
    ParseGenericArgs(Found);
    if (Func == nullptr) CollectedResult = {Found, 0};
    // The result is of the instance the arguments name.
    if (Untyped && Found != Generic && Found != nullptr && ResultVar->PasType == Generic && Found->IsType())
      TypeResult(*ResultVar, static_cast<TPascalType&>(*Found));
  } else {
    Context->AdvanceAfterHandler = false;
  }
  if (Func == nullptr) HasCollectedResult = true;
  Context->PopDeclKindThrough(TypeDeclKind);
}

// TypeOf = TYPE OF ( TypeName | INTERFACE ";" )
void TCodeParser::ParseTypeOf() {
  NextToken();
  if (Context->TokenKind != toSymbol) SyntaxError(seTypeOfToken);
  if (Context->KeywordId == 0)
    ParseDesignator(TypesOnlyFilter);
  else if (Context->KeywordId == kwInterface)
    NextTokenExpectSemicolon();
  else
    SyntaxError(seTypeOfKeyword);
}

// --- The elements under declaration ------------------------------------------

void TCodeParser::SetKindOfDeclared(uint8_t Kind) {
  for (TAbsElement* Declared : Context->DeclaredConstants) {
    TAbsTypedElement* E = AsTyped(Declared);
    if (E == nullptr) continue;
    const bool Open = E->PasType == nullptr || E->PasType->IsDeclared();
    if (E->PasTypeKind == ktUnknown && Open)
      E->SetPasTypeKind(Kind);
    else if (TakesKindAsBaseKind(E->PasTypeKind))
      E->BaseTypeKind = Kind;
  }
}

// Variables or fields are under declaration and none has a type or a kind
// yet (an element type read inside an array has its array's kind around).
bool TCodeParser::DeclaredAwaitTheirType() const {
  const std::vector<TAbsElement*>& Declared = Context->DeclaredConstants;
  return !Declared.empty() && std::all_of(Declared.begin(), Declared.end(), [](const TAbsElement* E) {
    const TAbsPascalVariable* V = AsVariable(E);
    return V != nullptr && V->PasType == nullptr && V->PasTypeKind == ktUnknown;
  });
}

namespace {

// A typed inline variable took its type at its ":=" (var P: PByte :=
// Start), where its initializer began before the type was read to its
// end: what the type holds (the type pointed to, the element type) is
// still to be taken.
bool GivenAtItsInitializer(const TAbsTypedElement& E, const TAbsBaseElement* Type) {
  const TAbsPascalVariable* V = AsVariable(&E);
  return V != nullptr && V->IsInlineVar() && E.PasType == Type && E.BaseType == nullptr;
}

}  // namespace

void TCodeParser::ApplyTypeToDeclared(TAbsBaseElement* Type) {
  if (Type == nullptr) return;
  const uint8_t TypeKind = TypeKindOf(Type);
  const TAbsTypedElement* Typed = AsTyped(Type);
  for (TAbsElement* Declared : Context->DeclaredConstants) {
    TAbsTypedElement* E = AsTyped(Declared);
    if (E == nullptr) continue;
    const bool Given = GivenAtItsInitializer(*E, Type);
    if (TakesTypeAsBaseType(E->PasTypeKind) && !Given) {
      E->BaseType = Type;
      E->BaseTypeKind = TypeKind;
      NoteForwardTyped(E);
    } else if ((E->PasType == nullptr && E->PasTypeKind == ktUnknown) || Given) {
      E->SetPasType(Type);
      E->SetPasTypeKind(TypeKind);
      if (Typed != nullptr) {
        E->BaseType = Typed->BaseType;
        E->BaseTypeKind = Typed->BaseTypeKind;
      }
      NoteForwardTyped(E);
      if (E->IsType() && Type->IsType())
        static_cast<TPascalType*>(E)->DefaultProperty = static_cast<TPascalType*>(Type)->DefaultProperty;
    }
  }
  RecordInlineInitialValue();
}

// The variable whose type a declaration is reading takes the type read.
void TCodeParser::GivePendingTypedVarType(TAbsElement* Type) {
  if (PendingTypedVar != nullptr && PendingTypedVar->PasType == nullptr && AsType(Type) != nullptr)
    PendingTypedVar->SetPasType(AsType(Type));
}

// A typed inline variable with an initial value is written where it is
// declared (at its ":=", as one without a type: an anonymous method that
// initializes it has its own statements in between), whether its type is
// known or not.
void TCodeParser::RecordInlineInitialValue() {
  TAbsBaseElement* Inline = PendingTypedVar;
  if (Inline != nullptr && Inline->RefCount() == 0 && PendingTypedVarAssigned) {
    const TLoc At = PendingTypedVarAssignLoc != NoLoc ? PendingTypedVarAssignLoc : CurrentLoc();
    Registrator->AddRef(At, Inline, TRefFlags{}, "");
    TakeInitializerAsValue(*Inline, At);
    if (PendingTypedVarCreator != nullptr && HoldsConstructedObject(Inline) && Inline->RefCount() == 1)
      MarkInlineVarCreated(*Inline, PendingTypedVarCreator);
    LinkInlineVarToSource(Inline);
    PendingTypedVarAssigned = false;
  }
  PendingTypedVarCreator = nullptr;
}

// The initializer was read with the type's name before ":=" as the target
// of its expression, which a predefined type does not keep: the write of the
// variable takes the expression recorded at its ":=" as its value, as the
// write of an assignment's target does (var O: TNode := nil, var N: Integer
// := Max).
void TCodeParser::TakeInitializerAsValue(TAbsBaseElement& Variable, const TLoc& At) {
  const TBaseExpression* Value = Context->RecordedExpression();
  if (Value == nullptr || Value->ContextKind != ecAss || Value->Loc != At || Value->Id == 0 ||
      Variable.RefCount() == 0)
    return;
  TRef Set = Variable.GetLastRef();
  if (Set.ExprIndex1() != 0) return;
  Set.SetExprIndex1(static_cast<int32_t>(Value->Id));
  Variable.ReplaceLastRef(Set);
}

// The write of a typed inline variable whose initializer calls a
// constructor (var L: TList := TList.Create) creates the object. The
// initializer was read with the type's name before ":=" as its target, so
// the expression of the creation is the one recorded there, at the type's
// name.
void TCodeParser::MarkInlineVarCreated(TAbsBaseElement& Variable, TAbsSubprog* Constructor) {
  Variable.MarkLastRefCreated(Constructor, nullptr);
  TAbsBaseElement* Type = Variable.PasType;
  if (Type == nullptr || !HasRefs(Type) || !Variable.GetLastRef().Has(TRefFlag::Created)) return;
  const TLoc& At = Variable.GetLastRef().Loc;
  for (int32_t I = Type->RefCount() - 1; I >= 0; --I) {
    const TRef& Named = (*Type->Refs)[I];
    if (Named.Loc.ModIdx != At.ModIdx || Named.Loc.Position != At.Position) break;
    if (Named.IsSet() && Named.ExprIndex1() > 0) {
      TRef Created = Variable.GetLastRef();
      if (Created.ExprIndex1() == 0) Created.SetExprIndex1(Named.ExprIndex1());
      Variable.ReplaceLastRef(Created);
      return;
    }
  }
}

void TCodeParser::LinkInlineVarToSource(TAbsBaseElement* Variable) {
  TAbsBaseElement* Source = AsBase(Context->AssignSourceElement);
  if (Variable == nullptr || Variable->RefCount() == 0 || Source == nullptr || Source->RefCount() == 0) return;
  if (Source->GetLastRef().Tag4() != Variable) return;
  TRef Set = Variable->GetLastRef();
  if (Set.Tag4() != nullptr) return;
  Set.SetTag4(Source);
  Variable->ReplaceLastRef(Set);
}

void TCodeParser::CopyTypeToDeclared(TAbsBaseElement* Type) {
  for (TAbsElement* Declared : Context->DeclaredConstants)
    if (TAbsTypedElement* E = AsTyped(Declared)) E->TakeDeclaredType(Type);
}

void TCodeParser::SetDeclEndOfDeclared() {
  const int32_t Line = DeclarationEndLine();
  for (TAbsElement* E : Context->DeclaredConstants)
    if (E != nullptr) E->DeclEnds = Line;
}

// The line a declaration ends on: that of its ";", or, for an inline
// declaration that ends its statement list without one, that of its last
// token (the list's end word is the next statement's business).
int32_t TCodeParser::DeclarationEndLine() const {
  const TParserContext& C = *Context;
  const bool Inline = C.InStatementKind(skInlineVar) || C.InStatementKind(skInlineConst);
  if (Inline && C.TokenKind == toSymbol && C.KeywordId != 0 && IsStructuralKeyword(C.KeywordId))
    return StatementBuf->GetPreviousLine();
  return C.CurrentLine;
}

}  // namespace kiv
