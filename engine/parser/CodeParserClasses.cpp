// TCodeParser: class, object and interface types, heritage lists, class
// helpers, type names used before their declaration, and method resolution
// clauses.
#include <algorithm>
#include <string>
#include <string_view>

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

// The targets of `class var`, `class property` and a `var` section in a class.
const TTargetBits& ClassVarTargets() {
  static const TTargetBits Set = TargetSetOf({}, {{8, 127}});
  return Set;
}
// The .NET targets, the only ones with `class operator` in a class.
const TTargetBits& DotNetTargets() {
  static const TTargetBits Set = TargetSetOf({8, 10, 12, 14});
  return Set;
}
const TTargetBits& ClassConstructorTargets() {
  static const TTargetBits Set = TargetSetOf({8, 10, 12, 14}, {{16, 127}});
  return Set;
}

// The place of a visibility section in the order private, protected,
// public, published (strict sections beside their plain forms); -1 for
// one outside that order.
int VisibilitySectionRank(uint8_t Visibility) {
  switch (Visibility) {
    case efPrivate:
    case efStrictPrivate: return 0;
    case efProtected:
    case efStrictProtected: return 1;
    case efPublic: return 2;
    case efPublished: return 3;
    default: return -1;
  }
}

bool IsPointerLikeTypeKind(uint8_t Kind) {
  return Kind == ktPAnsiChar || Kind == ktPointer || Kind == ktProceduralType || Kind == ktPWideChar;
}

}  // namespace

// ClassType = CLASS [ABSTRACT | SEALED] [ "(" Heritage ")" ] { Member } END
//           | CLASS OF TypeName | CLASS ";" | CLASS HELPER ... FOR TypeName
void TCodeParser::ParseClassType(TPascalType* Type) {
  TAbsElement* OuterDeclaring = Context->DeclaringType;
  Context->DeclaringType = Type;
  MethodResolutions.clear();
  TPascalType* Root = Globals().PredefinedTypeRegister.RootClass;
  if (Type != Root) Type->SetOwner(Root);
  Type->SetPasTypeKind(ktClass);
  Visibility = efPublicPublished;
  TBodyState Body{Type, false, false, false, -1, -1};

  NextToken();
  if (Target() >= 8 && Context->TokenKind == toSymbol) {
    if (SameText(Context->Text, "abstract")) {
      Type->SetAbstractClass(true);
      NextToken();
    } else if (SameText(Context->Text, "sealed")) {
      Type->SetSealedClass(true);
      NextToken();
    }
  }

  NextMemberAttributed = false;
  bool Done = false;
  while (!Done) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seClassBodyEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        BeginMemberDeclaration();
        MemberAttributed = NextMemberAttributed;
        NextMemberAttributed = false;
        if (Context->KeywordId != 0)
          Done = ParseClassKeyword(Body);
        else
          ParseClassWord(Body);
        MemberAttributed = false;
        break;
      case toLeftPar:
        ParseHeritage(true, Type);
        Body.HeritageSeen = true;
        break;
      case toLeftBrack:
        ParseAttribute();
        NextMemberAttributed = true;
        break;
      case toSemicolon:
        // TFoo = class; is a forward declaration; TFoo = class(TBase); is complete.
        if (!Body.HeritageSeen) DeclareForward(Type, ktClassUndefined);
        Context->AdvanceAfterHandler = false;
        ApplyMethodResolutions(Type);
        LinkInheritedInterfaceMethods(Type);
        LinkPendingDelegations(Type);
        Done = true;
        break;
      case toLeftChevron:
        ParseGenericParams(Type);
        break;
      case toRightChevron:
        Context->AdvanceAfterHandler = false;
        Done = true;
        break;
      default:
        SyntaxError(seClassMemberToken);
    }
    if (!Done) FinishLoopRound(Before);
  }
  Context->DeclaringType = OuterDeclaring;
}

// A keyword inside a class body; true when the body ends.
bool TCodeParser::ParseClassKeyword(TBodyState& Body) {
  TPascalType* Type = Body.Type;
  switch (Context->KeywordId) {
    case kwEnd:
      NextToken();
      ParseHintDirectives(Type);
      Context->AdvanceAfterHandler = false;
      ApplyMethodResolutions(Type);
      LinkInheritedInterfaceMethods(Type);
      LinkPendingDelegations(Type);
      return true;
    case kwOf: {
      Type->SetPasTypeKind(ktClassRef);
      TPascalType* Class = ParseTypeName(ktClass, true);
      Type->SetOwner(Class);
      Context->AdvanceAfterHandler = false;
      return true;
    }
    default:
      if (!ParseMemberKeyword(Body)) SyntaxError(seClassMemberKeyword);
      return false;
  }
}

// The member keywords a class and an object body share (class ...,
// const, type, var, the method headings and property); false for any other
// keyword.
bool TCodeParser::ParseMemberKeyword(TBodyState& Body) {
  TPascalType* Type = Body.Type;
  switch (Context->KeywordId) {
    case kwClass:
      MemberBegun(Body);
      ParseClassPrefix(Body);
      return true;
    case kwConst:
      RequireMinTarget(8);
      Body.ClassVar = false;
      Type->SetHasNestedConstants(true);
      ParseConstSection(Type);
      return true;
    case kwConstructor:
    case kwDestructor:
    case kwFunction:
    case kwProcedure:
      Body.ClassVar = false;
      MemberBegun(Body);
      ParseMemberHeading(ClassMemberKindOf(Context->KeywordId), Type);
      return true;
    case kwProperty:
      Body.ClassVar = false;
      MemberBegun(Body);
      ParseProperty(Body.IsObject ? ktOldObject : ktClass, Type);
      return true;
    case kwType:
      RequireMinTarget(8);
      Body.ClassVar = false;
      Type->SetHasNestedTypes(true);
      ParseTypeSection(Type);
      return true;
    case kwVar:
      RequireTargetIn(ClassVarTargets());
      Body.ClassVar = false;
      return true;
    default:
      return false;
  }
}

uint8_t TCodeParser::ClassMemberKindOf(uint8_t KeywordId) {
  switch (KeywordId) {
    case kwConstructor:
      return ikClassConstructor;
    case kwDestructor:
      return ikClassDestructor;
    case kwFunction:
      return ikClassFunction;
    default:
      return ikClassProcedure;
  }
}

// `class` before a member: class var, class threadvar, class property,
// class operator, class methods.
void TCodeParser::ParseClassPrefix(TBodyState& Body) {
  std::string_view Next;
  Context->LookAheadToken(0, Next);
  if (SameText(Next, "var")) {
    RequireTargetIn(ClassVarTargets());
    Body.ClassVar = true;
    NextToken();
  } else if (SameText(Next, "threadvar")) {
    RequireMinTarget(16);
    Body.ClassVar = true;
    NextToken();
  } else if (SameText(Next, "property")) {
    RequireTargetIn(ClassVarTargets());
    Body.ClassVar = false;
    Context->PushDeclarationKind(ClassMemberDeclKind);
  } else if (SameText(Next, "operator")) {
    RequireTargetIn(DotNetTargets());
    Body.ClassVar = false;
    NextToken();
    ParseMemberHeading(ikClassOperator, Body.Type);
  } else if (SameText(Next, "constructor") || SameText(Next, "destructor")) {
    RequireTargetIn(ClassConstructorTargets());
    Context->PushDeclarationKind(ClassMemberDeclKind);
  } else if (SameText(Next, "function") || SameText(Next, "procedure")) {
    Context->PushDeclarationKind(ClassMemberDeclKind);
  } else {
    SyntaxError(seUnknownWordAfterClass);
  }
}

// A field, method or property: the section that holds it takes its place in
// the visibility order, and one that comes after a section later in the
// order puts the class's sections out of order.
void TCodeParser::MemberBegun(TBodyState& Body) {
  const int Rank = Body.OpenSectionRank;
  if (Rank < 0) return;
  Body.OpenSectionRank = -1;
  if (Rank < Body.HighestSectionRank) Body.Type->SetFlag(efBadClassScopeOrder, true);
  Body.HighestSectionRank = std::max(Body.HighestSectionRank, Rank);
}

// A plain word in a class body: a visibility word, a class helper, or a field.
void TCodeParser::ParseClassWord(TBodyState& Body) {
  TPascalType* Type = Body.Type;
  const bool AfterStrict = SameText(Context->PrevText, "strict");
  const auto SectionBegun = [&] {
    Body.ClassVar = false;
    Body.OpenSectionRank = VisibilitySectionRank(Visibility);
  };
  switch (Keywords().DirectiveIdOf(Context->Text)) {
    case kwAutomated:
      Visibility = efAutomated;
      Body.ClassVar = false;
      return;
    case kwPrivate:
      if (!AfterStrict) Visibility = efPrivate;
      SectionBegun();
      return;
    case kwProtected:
      if (!AfterStrict) Visibility = efProtected;
      SectionBegun();
      return;
    case kwPublic:
      Visibility = efPublic;
      SectionBegun();
      return;
    case kwPublished:
      Visibility = efPublished;
      SectionBegun();
      return;
    case kwStrict:
      if (Target() < 8) break;  // a field named strict
      ReadStrictVisibility(seStrictWithoutVisibility);
      SectionBegun();
      return;
    case kwNoreturn:
      if (Target() >= 118) return;
      break;
    default:
      break;
  }
  if (SameText(Context->Text, "helper")) {
    std::string_view Next;
    const TToken NextKind = Context->LookAheadToken(0, Next);
    if ((NextKind == toSymbol && SameText(Next, "for")) || NextKind == toLeftPar) {
      ParseClassHelper(Type);
      return;
    }
  }
  if (Type->IsHelper() && !Body.ClassVar) SyntaxError(seHelperField);
  MemberBegun(Body);
  ParseFieldList(true, Type, Body.ClassVar);
}

// ClassHelper = HELPER [ "(" Ancestor ")" ] FOR [Unit "."] TypeName [ "<" TypeArgs ">" ]
void TCodeParser::ParseClassHelper(TPascalType* Type) {
  RequireMinTarget(8);
  NextToken();
  if (Context->TokenKind == toLeftPar) {
    ParseHeritage(true, Type);
    NextToken();
  }
  if (Context->TokenKind != toSymbol || Context->KeywordId != kwFor) SyntaxError(seHelperForExpected);
  NextToken();
  if (Context->TokenKind != toSymbol) SyntaxError(seHelperTypeExpected);
  while (Context->PeekTokenKind() == toDot) {
    NextToken();
    NextToken();
  }
  TPascalType* Helped = FindHelpedType();
  if (Helped == nullptr) return;
  Helped->AddHelper(Type);
  Type->Helps = Helped;
  Registrator->RegisterPlainRead(CurrentLoc(), Helped, false, false);
}

// The type the current (last) identifier of a helper's `for` names; with a
// generic argument list the instance (class helper for TList<Integer>),
// the list then read up to its ">".
TPascalType* TCodeParser::FindHelpedType() {
  bool IsSelf = false;
  if (Context->PeekTokenKind() != toLeftChevron) {
    TPascalType* Found = AsType(Finder->FindSymbol(Context->NameId, IsSelf, nullptr, kNoModule, true, true));
    return Found != nullptr ? Found : UnresolvedHelpedType(Context->Text);
  }
  const int32_t GenericId = GenericNameId(Context->NameId, Context->CountGenericParams());
  TAbsBaseElement* Helped = AsType(Finder->FindSymbol(GenericId, IsSelf, nullptr, kNoModule, true, true));
  NextToken();
  ParseGenericArgs(Helped);
  return AsType(Helped);
}

// The type a helper's `for` names when nothing the run reaches declares it
// (its unit is not found): the placeholder of that name, made here if the
// unit has none, so that the helper's members still serve every variable
// of that type.
TPascalType* TCodeParser::UnresolvedHelpedType(std::string_view Name) {
  const int32_t NameId = Globals().LookupName(Name);
  bool IsSelf = false;
  TAbsElement* Found = NameId >= 0 ? Finder->FindSymbol(NameId, IsSelf, nullptr, kNoModule, false, true) : nullptr;
  if (Found != nullptr) return AsType(Found);
  return MakePlaceholderType(Name, ktUnknown);
}

void TCodeParser::DeclareForward(TPascalType* Type, uint8_t Kind) {
  Type->SetPasTypeKind(Kind);
  PendingForwardTypes.push_back(Type);
}

// ObjectType = OBJECT [ "(" Ancestor ")" ] { Member } END | OBJECT ";"
void TCodeParser::ParseObjectType(TPascalType* Type) {
  MethodResolutions.clear();
  Type->SetPasTypeKind(ktOldObject);
  ResolveEarlierPointerTypes(Type);
  Visibility = efPublic;
  TBodyState Body{Type, true, false, false, -1, -1};
  NextToken();
  bool Done = false;
  while (!Done) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seObjectBodyEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    if (Context->TokenKind == toSymbol) BeginMemberDeclaration();
    if (Context->TokenKind != toSymbol) {
      if (Context->TokenKind == toLeftPar) {
        ParseHeritage(false, Type);
        Body.HeritageSeen = true;
      } else if (Context->TokenKind == toSemicolon) {
        if (!Body.HeritageSeen) DeclareForward(Type, ktClassUndefined);
        Context->AdvanceAfterHandler = false;
        ApplyMethodResolutions(Type);
        Done = true;
      } else {
        SyntaxError(seObjectMemberToken);
      }
    } else if (Context->KeywordId == kwEnd) {
      NextToken();
      ParseHintDirectives(Type);
      if (Context->TokenKind != toSemicolon) SyntaxError(seObjectEndWithoutSemicolon);
      Context->AdvanceAfterHandler = false;
      ApplyMethodResolutions(Type);
      Done = true;
    } else if (Context->KeywordId != 0) {
      if (!ParseMemberKeyword(Body)) SyntaxError(seObjectMemberKeyword);
    } else {
      ParseObjectWord(Body);
    }
    if (!Done) FinishLoopRound(Before);
  }
}

// A plain word in an object body; visibility words leave class-variable
// mode as it is.
void TCodeParser::ParseObjectWord(TBodyState& Body) {
  const bool AfterStrict = SameText(Context->PrevText, "strict");
  switch (Keywords().DirectiveIdOf(Context->Text)) {
    case kwAutomated:
      SyntaxError(seAutomatedInObject);
      return;
    case kwPublished:
      SyntaxError(sePublishedInObject);
      return;
    case kwPrivate:
      if (!AfterStrict) Visibility = efPrivate;
      return;
    case kwProtected:
      if (!AfterStrict) Visibility = efProtected;
      return;
    case kwPublic:
      Visibility = efPublic;
      return;
    case kwStrict:
      if (Target() < 8) break;
      ReadStrictVisibility(seStrictWithoutVisibility);
      return;
    case kwNoreturn:
      if (Target() >= 118) return;
      break;
    default:
      break;
  }
  ParseFieldList(true, Body.Type, Body.ClassVar);
}

// Pointer types written before the record or object they point to: their
// base type was a name not yet declared.
void TCodeParser::ResolveEarlierPointerTypes(TPascalType* Type) {
  const TIdList& Types = Globals().List(slTypes);
  for (int32_t I = 0; I < Types.Count(); ++I) {
    TPascalType* P = AsType(Types[I]);
    if (P == nullptr || !IsPointerLikeTypeKind(P->PasTypeKind) || P->BaseType == nullptr) continue;
    if (P->BaseType == Type || P->BaseType->IsDeclared() || P->BaseType->NameId != Type->NameId) continue;
    P->BaseType = Type;
    if (P->IsDeclared()) Registrator->RecordReference(P->GetDeclBegin(), Type, "", MakeRefFlags({TRefFlag::Read}));
  }
}

// InterfaceType = (INTERFACE | DISPINTERFACE) [ "(" Ancestor ")" ] [ "[" GUID "]" ] { Member } END
void TCodeParser::ParseInterfaceType(TPascalType* Type, bool DispInterface) {
  Context->CodeRegion = crDeclarations;
  if (Context->Scope == Local_Scope) SyntaxError(seLocalInterfaceType);
  Type->SetPasTypeKind(DispInterface ? ktDispInterface : ktInterface);
  // An interface's members stand in no visibility section, whatever
  // section the class declared before it ended in.
  struct TRestoreVisibility {
    uint8_t& Visibility;
    uint8_t Outer;
    ~TRestoreVisibility() { Visibility = Outer; }
  } Restore{Visibility, Visibility};
  Visibility = 0;
  NextToken();
  bool HeritageSeen = false;
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seInterfaceBodyEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        BeginMemberDeclaration();
        switch (Context->KeywordId) {
          case kwEnd:
            NextToken();
            ParseHintDirectives(Type);
            if (Context->TokenKind != toSemicolon) SyntaxError(seInterfaceEndWithoutSemicolon);
            Context->AdvanceAfterHandler = false;
            return;
          case kwFunction:
            ParseMemberHeading(DispInterface ? ikDispInterfaceFunc : ikInterfaceFunc, Type);
            break;
          case kwProcedure:
            ParseMemberHeading(DispInterface ? ikDispInterfaceProc : ikInterfaceProc, Type);
            break;
          case kwProperty:
            ParseProperty(DispInterface ? ktDispInterface : ktInterface, Type);
            break;
          default:
            SyntaxError(seInterfaceMemberWord);
        }
        break;
      case toLeftPar:
        if (DispInterface) SyntaxError(seDispInterfaceHeritage);
        ParseHeritage(true, Type);
        HeritageSeen = true;
        break;
      case toLeftBrack:
        ParseInterfaceGuid(Type);
        break;
      case toSemicolon:
        if (DispInterface)
          DeclareForward(Type, ktDispInterfaceUndefined);
        else if (!HeritageSeen)
          DeclareForward(Type, ktInterfaceUndefined);
        Context->AdvanceAfterHandler = false;
        return;
      default:
        SyntaxError(seInterfaceMemberToken);
    }
    FinishLoopRound(Before);
  }
}

// "[" GUID "]" after an interface heading: a string literal, or a named
// string constant; any other bracket is an attribute list.
void TCodeParser::ParseInterfaceGuid(TPascalType* Type) {
  std::string_view Literal;
  const TToken NextKind = Context->LookAheadToken(0, Literal);
  if (NextKind == toAnsiString || NextKind == toUnicodeString) {
    const bool Guid = IsGuidText(Literal);
    std::vector<TGuidObject>& Guids = Globals().Collected.GuidObjects;
    const size_t Known = Guids.size();
    ParseConstValue(nullptr, nullptr, false, false, false);
    Context->AdvanceAfterHandler = true;
    if (Guid) Type->SetHasGUID(true);
    if (Guids.size() > Known) Guids.back().OwnerKind = Type->PasTypeKind;
    return;
  }
  if (!ParseAttribute()) return;
  const TPascalConstant* Constant =
      Context->LastElement != nullptr && Context->LastElement->IsConstant()
          ? static_cast<const TPascalConstant*>(Context->LastElement)
          : nullptr;
  const int32_t Key = Constant != nullptr ? Constant->ValueKey.load() : -1;
  if (Key >= 0 && IsGuidText(Globals().Values->GetString(Key))) Type->SetHasGUID(true);
}

// A member of a structured type's body is read anew: the steering type a
// type named by the member before left (the field's type, a method's
// result) steers none of its names, whose first name is looked up where it
// stands.
void TCodeParser::BeginMemberDeclaration() { Context->ClearSteeringTypes(true); }

// Heritage = Ancestor { "," Interface } ")"
void TCodeParser::ParseHeritage(bool InterfacesAllowed, TPascalType* Type) {
  Context->PushDeclarationKind(HeritageDeclKind);
  const uint8_t Kind = Type->PasTypeKind;
  const uint8_t Expected = Kind == ktClass || Kind == ktInterface || Kind == ktOldObject ? Kind : uint8_t{ktInterface};
  HeritageGeneric = nullptr;
  UnseenGenericArgs.clear();
  TPascalType* Ancestor = ParseTypeName(Expected, false);
  // A class of a generic the run does not see (TItems =
  // class(TObjectList<TItem>), a placeholder names it) holds elements of
  // its arguments' types.
  if (Kind == ktClass) NoteUnseenGenericType(Type);
  UnseenGenericArgs.clear();
  // The arguments the ancestor is named with give the types of its members
  // that have a type parameter's type, where they are reached through this
  // type.
  if (Ancestor != nullptr && Ancestor != Type && HeritageGeneric == Ancestor)
    Globals().HeritageArgs[Type] = TAnalysisGlobals::TNamedGeneric{Ancestor, HeritageGenericArgs, {}};
  // An ancestor or interface named through an alias (TBaseAlias = TBase,
  // IList = Lists.IList) is the type the alias stands for: the alias has no
  // members of its own.
  const auto Unaliased = [](TPascalType* Named) {
    if (Named != nullptr)
      if (TPascalType* Aliased = AsType(Named->GetBottomType()); Aliased != nullptr) return Aliased;
    return Named;
  };
  Ancestor = Unaliased(Ancestor);
  if (Ancestor != nullptr && Ancestor != Type) {
    Type->SetOwner(Ancestor);
    Type->DefaultProperty = Ancestor->DefaultProperty;
  }
  while (Context->TokenKind != toEndOfFile) {
    if (Context->AdvanceAfterHandler) NextToken();
    Context->AdvanceAfterHandler = true;
    if (Context->TokenKind == toRightPar) {
      Context->PopDeclKindThrough(HeritageDeclKind);
      return;
    }
    if (Context->TokenKind == toComma) {
      if (!InterfacesAllowed || Target() <= 2) SyntaxError(seHeritageInterfacesNotAllowed);
      TPascalType* Interface = Unaliased(ParseTypeName(ktInterface, false));
      if (Interface != nullptr) Type->AddInterface(Interface);
    }
  }
  Context->PopDeclKindThrough(HeritageDeclKind);
}

// A type name in a heritage list or after `class of`. A name not declared
// yet gets a placeholder type of the kind its place expects (only a class
// stands after `class of`, whether its declaration comes later in the
// section or in a unit the run does not read), which a declaration later
// completes.
TPascalType* TCodeParser::ParseTypeName(uint8_t ExpectedKind, bool Forward) {
  NextToken();
  const std::string FirstText(Context->Text);
  TAbsElement* Found = ParseDesignator(TypesOnlyFilter);
  TPascalType* Type = AsType(Found);
  if (Type != nullptr && (Type->IsDeclared() || Type->IsPredefined())) return Type;
  if (Found == nullptr && Context->TokenKind == toRightChevron) return nullptr;

  // The name is not declared yet (a placeholder stands for it, or nothing
  // does). The last identifier the designator read names the type.
  const std::string Name = Context->PrevKind == toSymbol ? Context->PrevText : FirstText;
  const TLoc Loc = CurrentLoc();
  if (UnresolvedTypeNames.empty() || UnresolvedTypeNames.back().Loc != Loc || UnresolvedTypeNames.back().Text != Name)
    UnresolvedTypeNames.push_back(TTypeNameUse{Name, Loc});
  if (Type == nullptr) {
    const int32_t NameId = Globals().LookupName(Name);
    bool IsSelf = false;
    TAbsElement* Bound =
        NameId >= 0 ? Finder->FindSymbol(NameId, IsSelf, nullptr, kNoModule, false, true) : nullptr;
    Type = AsType(Bound);
    if (Bound != nullptr && Type == nullptr) return nullptr;  // the name is no type
  }
  if (Type == nullptr)
    Type = MakePlaceholderType(Name, ExpectedKind);
  else if (Type->PasTypeKind == ktUnknown) {
    Type->SetPasTypeKind(ExpectedKind);
    SharePlaceholderKind(Type);
  }
  if (IsReferenceKind(ExpectedKind)) MarkNamesakesAsReferences(*Type);
  if (Forward && !Type->IsPredefined()) PendingForwardTypes.push_back(Type);
  return Type;
}

// A module read before this one that declared something with the name
// (a parameter in the interface of a unit whose implementation uses this
// unit) made a placeholder of its own, which this one does not see: what
// is declared with it refers to an object of the class or interface named
// here as well.
void TCodeParser::MarkNamesakesAsReferences(const TPascalType& Type) {
  for (TAbsElement* E : Globals().PlaceholderTypes.Items)
    if (E != &Type && E->NameId == Type.NameId && IsUnseenTypeOfUnknownKind(E)) E->SetFlag(efHoldsReference, true);
}

// A type for a name used before its declaration: no location, filed like a
// declared type so that the name resolves until the declaration comes.
TPascalType* TCodeParser::MakePlaceholderType(std::string_view Name, uint8_t Kind) {
  TAnalysisGlobals& G = Globals();
  TPascalType* Type = G.Pools.TakePascalType(Name, NoLoc, Context->Scope, Kind, 0);
  G.List(slTypes).Add(Type);
  G.PlaceholderTypes.Add(Type);
  if (Context->Scope == Interfaced_Scope) InterfaceElements().push_back(Type);
  if (Context->Scope != Local_Scope) Finder->AddSymbol(Type);
  return Type;
}

// Method resolution clause (procedure IFoo.Bar = MyBar): remembered until
// the end of the body, when the implementing method is known.
void TCodeParser::RecordMethodResolution(TPascalType* Owner, std::string_view InterfaceName, uint8_t MemberKind,
                                         std::string_view ImplementingName, std::string_view MethodName) {
  // The interface a clause names is one the class lists, or an ancestor of
  // one (IDerived = interface(IBase) listed, procedure IBase.Foo = DoFoo):
  // the class implements the ancestor's methods too.
  TPascalType* Interface = nullptr;
  for (TPascalType* Listed : Owner->Interfaces) {
    TChainGuard Guard;
    for (TPascalType* I = Listed; I != nullptr && Interface == nullptr && Guard.Next(I); I = I->Ancestor())
      if (NamesInterface(*I, InterfaceName)) Interface = I;
    if (Interface != nullptr) break;
  }
  if (Interface == nullptr) return;
  const bool Function = MemberKind == ikClassFunction;
  TAbsSubprog* Method = FindOwnMethod(Interface, Globals().LookupName(MethodName), Function, true);
  if (Method != nullptr) MethodResolutions.push_back(TMethodResolution{std::string(ImplementingName), Method});
}

// A method function (or procedure) of Type itself named NameId, instance
// members first; a private one only when Private allows it.
TAbsSubprog* TCodeParser::FindOwnMethod(const TPascalType* Type, int32_t NameId, bool Function, bool Private) {
  if (NameId < 0) return nullptr;
  for (const TMembers* List : {&Type->Members, &Type->ClassMembers})
    for (TAbsBaseElement* M : List->Items) {
      if (M == nullptr || M->NameId != NameId || !(Function ? M->IsStrucFunction() : M->IsStrucProcedure())) continue;
      if (!Private && M->HasFlag(efPrivate)) continue;
      return static_cast<TAbsSubprog*>(M);
    }
  return nullptr;
}

// Interface names compare ignoring case. A name written with "<>" names a
// generic interface or any of its instances; a plain one names a plain
// interface (IEnumerable, not IEnumerable<T>, whose predefined form shows
// the plain name too).
bool TCodeParser::NamesInterface(const TPascalType& Interface, std::string_view Written) {
  const std::string DisplayName = Interface.GetDisplayName();
  const bool Generic = Interface.IsGeneric() || Interface.IsGenericInstance();
  if (Written.size() > 2 && Written.substr(Written.size() - 2) == "<>") {
    const std::string_view Base = Written.substr(0, Written.size() - 2);
    const std::string_view Shown = std::string_view(DisplayName).substr(0, DisplayName.find('<'));
    return Generic && SameText(Shown, Base);
  }
  return !Generic && SameText(DisplayName, Written);
}

// The implementing method of each resolution clause: the type's own method
// of that name, else the nearest ancestor's (an ancestor's private function
// is not reachable).
void TCodeParser::ApplyMethodResolutions(TPascalType* Type) {
  for (const TMethodResolution& R : MethodResolutions) {
    const int32_t NameId = Globals().LookupName(R.ImplementingName);
    const bool Function = R.InterfaceMethod->IsStrucFunction();
    TChainGuard Guard;
    for (TPascalType* T = Type; T != nullptr && Guard.Next(T); T = T->Ancestor()) {
      TAbsSubprog* Found = FindOwnMethod(T, NameId, Function, !Function || T == Type);
      if (Found == nullptr) continue;
      Found->SetImplementedInterfaceMethod(R.InterfaceMethod);
      break;
    }
  }
}

}  // namespace kiv
