// The parser context's reaction to each resolved identifier: the steering
// types for the next name, the last and target elements, the references of
// jump routines, allocations, "is" tests, created and freed objects, what a
// variable was last set to, the typecast flags, and the argument count that
// overload lookups filter by.
#include "foundation/TextRoutines.h"
#include "foundation/TextHash.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceRecording.h"
#include "model/RoutineQueries.h"
#include "model/RoutineSlots.h"
#include "model/ClassHierarchy.h"
#include "model/GenericArguments.h"
#include "model/TypeKinds.h"
#include "parser/AbstractParser.h"
#include "parser/CloneTokens.h"
#include "parser/ParserContext.h"
#include "parser/ExpressionRecorder.h"
#include "parser/Stacks.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

bool IsJumpRoutine(const TAnalysisGlobals& G, const TAbsElement* E) {
  return IsRoutineSlot(G, E, rsExit) || IsRoutineSlot(G, E, rsBreak) || IsRoutineSlot(G, E, rsContinue) ||
         IsRoutineSlot(G, E, rsHalt);
}

// A predefined routine that never returns (RunError): no other predefined
// routine collects references, but a call of this one ends the path it
// stands on.
bool IsPredefinedNoReturn(const TAbsElement* E) {
  return E->IsPredefined() && E->IsSubprog() && AsBase(E)->HasDirective(drNoReturn);
}

bool IsArrayKind(uint8_t Kind) { return Kind == ktArrayDyn || Kind == ktArrayStat; }

// A parameter that a routine's bare name may be passed to: of a procedural
// type, or an array of one (the names in a bracketed list of routines).
bool TakesRoutineValues(const TAbsTypedElement& Param) {
  if (Param.PasTypeKind == ktProceduralType) return true;
  if (!IsArrayKind(Param.PasTypeKind)) return false;
  const TAbsTypedElement* Element = AsTyped(Param.BaseType);
  return Element != nullptr && Element->PasTypeKind == ktProceduralType;
}

// The generic declaration whose type parameters the element's type may be:
// the generic type that declares it (or whose instance holds its copy), or,
// for a local or a parameter, the generic type of its method.
const TPascalType* GenericAround(const TAbsElement* Element) {
  const TAbsBaseElement* B = DeclaredMember(Element);
  if (B == nullptr) return nullptr;
  auto Generic = [](const TAbsBaseElement* O) -> const TPascalType* {
    const TPascalType* T = AsType(O);
    if (T != nullptr && T->IsGenericInstance()) T = AsType(T->BaseGenericType);
    return T != nullptr && !T->IsGenericInstance() && T->GenericParams != nullptr && !T->GenericParams->empty()
               ? T
               : nullptr;
  };
  if (const TPascalType* T = Generic(B->Owner)) return T;
  return B->SubprogOwner != nullptr ? Generic(B->SubprogOwner->Owner) : nullptr;
}

// The copy of Own, a type nested in Generic at any depth, that the instance
// of Args holds; null when Own is not nested in Generic.
TAbsBaseElement* NestedCopyIn(TAbstractParser& Parser, const TPascalType& Generic, const TAbsBaseElement* Own,
                              const std::vector<TPascalType*>& Args) {
  // The types from Generic's nested one down to Own.
  std::vector<const TAbsBaseElement*> Path;
  TChainGuard Guard;
  for (const TAbsBaseElement* T = Own; T != nullptr && T != &Generic && Guard.Next(T); T = AsType(T)->NestedOuter) {
    if (!T->IsType() || !T->IsNestedType()) return nullptr;
    Path.insert(Path.begin(), T);
  }
  if (Path.empty() || AsType(Path.front())->NestedOuter != &Generic) return nullptr;
  TAbsBaseElement* Copy = Parser.GenericInstance(const_cast<TPascalType*>(&Generic), Args);
  for (const TAbsBaseElement* Step : Path) {
    const TPascalType* Outer = AsType(Copy);
    if (Outer == nullptr) return nullptr;
    Copy = nullptr;
    for (const TMembers* List : {&Outer->Members, &Outer->ClassMembers})
      for (TAbsBaseElement* E : List->Items)
        if (E != nullptr && E->IsType() && E->BaseGenericType == Step) Copy = E;
  }
  return Copy;
}

// Where no instance gives Generic's parameters their arguments (in the
// generic's own methods): the constraint that Type, one of the parameters,
// has (T: TShape), all that is known of it; Type itself when it is an
// unconstrained parameter; any other type as it is. Nil for none.
TPascalType* ConstraintOrSelf(const TAnalysisGlobals& G, const TPascalType& Generic, TPascalType* Type) {
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  if (TypeParamIndex(G, Generic, Type, Constraint) >= Generic.GenericParams->size()) return Type;
  return Constraint != nullptr && Constraint->Constraint != nullptr ? Constraint->Constraint : Type;
}

// What the type Steer of Element, a member of a generic (or its copy in an
// instance), stands for where Element is reached through Through. A type
// parameter: its argument there (TypeParamIndex, ArgumentsSeenFrom), else
// its constraint (T: IFoo), all that is known of it. A generic named with
// the parameters (function Box: TBox<T>): the instance of their arguments,
// or in the generic's own methods of their constraints (a TArray<T> of a
// T: TShape holds TShapes).
// A type nested in the generic: its copy in that instance. Any other type
// is answered as it is.
TAbsBaseElement* TypeParameterSteering(TAbstractParser& Parser, const TAbsElement* Element, TAbsBaseElement* Steer,
                                       const TAbsBaseElement* Through) {
  if (Steer == nullptr) return Steer;
  const TPascalType* Generic = GenericAround(Element);
  if (Generic == nullptr) return Steer;
  const TAnalysisGlobals& G = Parser.Globals();
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  const size_t Index = TypeParamIndex(G, *Generic, Steer, Constraint);
  if (Index >= Generic->GenericParams->size()) {
    if (AsType(Steer) != nullptr && AsType(Steer)->NestedOuter != nullptr) {
      const std::vector<TPascalType*> Args = ArgumentsSeenFrom(G, *Generic, Through);
      if (TAbsBaseElement* Copy = Args.empty() ? nullptr : NestedCopyIn(Parser, *Generic, Steer, Args)) return Copy;
    }
    const auto Open = G.OpenGenericTypes.find(OpenTypeKey(Element));
    if (Open == G.OpenGenericTypes.end() || Open->second.Generic != Steer) return Steer;
    const std::vector<TPascalType*> Args = ArgumentsSeenFrom(G, *Generic, Through);
    std::vector<TPascalType*> Named;
    for (TPascalType* A : Open->second.Args) {
      TPascalType* Given = Args.empty() ? ConstraintOrSelf(G, *Generic, A) : ArgumentFor(G, *Generic, A, Args);
      if (Given == nullptr || Given == A) return Steer;
      Named.push_back(Given);
    }
    TAbsBaseElement* Instance = Parser.GenericInstance(Steer, Named);
    return Instance != nullptr ? Instance : Steer;
  }
  const std::vector<TPascalType*> Args = ArgumentsSeenFrom(G, *Generic, Through);
  if (Index < Args.size() && Args[Index] != nullptr) return Args[Index];
  return Constraint != nullptr && Constraint->Constraint != nullptr ? Constraint->Constraint : Steer;
}

// Element's type Steer stands for another where the member is reached
// through an instance: a type parameter of its generic, or a generic named
// with the parameters.
bool TakesTypeArguments(const TAnalysisGlobals& G, const TAbsElement* Element, const TAbsBaseElement* Steer) {
  const TPascalType* Generic = GenericAround(Element);
  if (Generic == nullptr || Steer == nullptr) return false;
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  if (TypeParamIndex(G, *Generic, Steer, Constraint) < Generic->GenericParams->size()) return true;
  const auto Open = G.OpenGenericTypes.find(OpenTypeKey(Element));
  return Open != G.OpenGenericTypes.end() && Open->second.Generic == Steer;
}

TAbsBaseElement* SteeringTypeOf(const TAbsElement* E) {
  const TAbsBaseElement* B = AsBase(E);
  return B != nullptr ? B->GetSteeringType() : nullptr;
}

// A variable in the sense of the typecast and assignment rules: variables,
// fields and their instances, parameters; not constants.
bool IsVariableLike(const TAbsElement* E) { return E != nullptr && E->IsPascalVariable() && !E->IsConstant(); }

void NoteAssigned(TParserContext& C, TAbsElement* Element, TAbsBaseElement* Steering);

}  // namespace

void TParserContext::IdentifierResolved(TAbsElement* Element, TAbsBaseElement* Type) {
  TAnalysisGlobals& G = Parser->Globals();
  // The type that steered this name: the token after it may clear it below,
  // and an assignment of a constructor records it.
  TAbsBaseElement* Steering = SteeringType();
  // The clone tokens name what the identifier stands for.
  if (CodeRegion == crRoutineBody && Element != nullptr && Recording != 0 && CurrentSubprog() != nullptr &&
      G.CloneCodeManager)
    G.CloneCodeManager->ReplaceIdentifierCode(Element);

  if (Recording != 0 && Element != nullptr) {
    if (IsJumpRoutine(G, Element)) {
      // The branch it stands in tells which way through an if it ends
      // where the branches share a line (end else Exit).
      TRefFlags Flags;
      IncludeIfBranch(Flags);
      if (TAbsBaseElement* B = AsBase(Element))
        B->GetRefs().Add(B, this, LastJumpLoc.ModIdx != kNoModule ? LastJumpLoc : GetCurrentLoc(), Flags, 0,
                         nullptr, nullptr, nullptr, nullptr);
    } else if (IsPredefinedNoReturn(Element)) {
      TRefFlags Flags;
      IncludeIfBranch(Flags);
      TAbsBaseElement* B = AsBase(Element);
      B->GetRefs().Add(B, this, GetCurrentLoc(), Flags, 0, nullptr, nullptr, nullptr, nullptr);
    } else if (Element->NameId != 0 && TokenKind == toLeftPar) {
      // An allocation of SysUtils assigned to a variable creates it.
      const std::string Name = Element->GetDisplayName();
      if ((SameTextAscii(Name, "StrAlloc") || SameTextAscii(Name, "AnsiStrAlloc") ||
           SameTextAscii(Name, "WideStrAlloc")) &&
          PosText("SysUtils", Element->GetDeclModuleName()) > 0)
        if (TAbsBaseElement* Last = AsBase(LastElement); Last != nullptr && HasRefs(Last)) {
          TRef R = Last->GetLastRef();
          if (R.Has(TRefFlag::AssignTarget) && R.Has(TRefFlag::InAssignLeftSide)) {
            R.Flags.Include(TRefFlag::Created);
            Last->ReplaceLastRef(R);
          }
        }
    }
  }

  if (Element != nullptr && Recorder) Recorder->NoteElement(Element, IsSelf != 0);

  // An "is" test reads its operand safely and names the type it tests. A
  // routine so tested is called: the test asks what it gives.
  if (Element != nullptr && TokenKind == toSymbol && SameTextAscii(Text, "is") && HasRefs(Element)) {
    TAbsBaseElement* B = AsBase(Element);
    TRef R = B->GetLastRef();
    R.Flags.Include(TRefFlag::Is);
    if (!Element->IsSubprog()) R.Flags.Include(TRefFlag::SafeRead);
    B->ReplaceLastRef(R);
  }
  if (Element != nullptr && Element->IsType() && HasRefs(LastElement)) {
    TAbsBaseElement* Last = AsBase(LastElement);
    TRef R = Last->GetLastRef();
    if (R.Has(TRefFlag::Is)) {
      R.SetTag1(Element);
      Last->ReplaceLastRef(R);
    }
  }

  WordPending = 0;
  StatementKinds.Remove(skSystemQualified);

  SteerByTokenAfter(Element, Type);
  if (Type != nullptr) PushSteeringType(Type, stkResult);
  IdentText.clear();
  // A name resolved once the comma after it is read ends its list item: the
  // comma has cleared the last element, and the next item is reached through
  // nothing of this one.
  if (Element != nullptr && Element != LastElement && TokenKind != toSemicolon && TokenKind != toComma &&
      !(TokenKind == toRightPar && LastElement != nullptr && Element->IsType()))
    SetLastElement(Element);
  // The loop variable of a for-in loop is resolved: the collection follows.
  if (KeywordId == kwIn && InStatementKind(skForStart)) {
    StatementKinds.Pop(skForStart);
    StatementKinds.Push(skForLimit);
  }
  NoteAssigned(*this, Element, Steering);
}

void TParserContext::SteerToIndexedElement() {
  if (!HasSteeringType() || SteeringKindOrZero() != stkBracket) return;
  const TAbsTypedElement* Array = AsTyped(SteeringType());
  if (Array != nullptr && IsArrayKind(Array->PasTypeKind)) SteeringTypes.ReplaceTop({Array->BaseType, stkIndexed});
}

void TParserContext::BeginIndexSteering() {
  if (!HasSteeringType()) return;
  const uint8_t Kind = SteeringKindOrZero();
  if (Kind != stkResult && Kind != stkTypecast && Kind != stkBracket && Kind != stkAsCast) return;
  TAbsBaseElement* Value = SteeringType();
  const TAbsTypedElement* Typed = AsTyped(Value);
  if (Typed == nullptr) return;
  // An array: its element, once the index ends.
  if (IsArrayKind(Typed->PasTypeKind)) {
    SteeringTypes.ReplaceTop({Value, stkBracket});
    return;
  }
  // A class, record or interface: what its default array property gives.
  const TPascalType* T = AsType(Value);
  if (TAbsTypedElement* Default = T != nullptr ? AsTyped(T->DefaultProperty) : nullptr)
    if (TAbsBaseElement* Given = TypeSeenThrough(Default, Default->GetBaseType(), T))
      SteeringTypes.ReplaceTop({Given, stkIndexed});
}

void TParserContext::EndIndexSteering(int32_t Depth) {
  PopSteeringTypesAbove(Depth);
  SteerToIndexedElement();
}

TPascalProperty* TParserContext::DefaultPropertyOfIndexedElement() const {
  if (PrevKind != toRightBrack || TokenKind != toLeftBrack) return nullptr;
  return DefaultPropertyOfSteeringType();
}

TPascalProperty* TParserContext::DefaultPropertyOfPointee() const {
  if (PrevKind != toCaret || TokenKind != toLeftBrack) return nullptr;
  return DefaultPropertyOfSteeringType();
}

TToken TParserContext::TokenAfterIndex() const {
  int32_t N = 0;
  if (TokenKind == toSymbol && PeekTokenKind() == toLeftBrack)
    N = 1;
  else if (TokenKind != toLeftBrack)
    return toNone;
  for (int32_t Depth = 1;; ++N) {
    const TToken K = LookAheadKind(N);
    if (K == toNone || K == toEndOfFile || K == toSemicolon) return toNone;
    if (K == toLeftBrack) ++Depth;
    if (K == toRightBrack && --Depth == 0) return LookAheadKind(N + 1);
  }
}

TPascalProperty* TParserContext::DefaultPropertyOfSteeringType() const {
  if (!HasSteeringType()) return nullptr;
  const TAbsBaseElement* E = SteeringType();
  if (E == nullptr) return nullptr;
  if (const TAbsBaseElement* Bottom = E->GetBottomType()) E = Bottom;
  const TPascalType* T = AsType(E);
  // An object reached by reference (a class, an interface), or a value of a
  // structured type whose methods the property calls on the element itself
  // (a record, an old-style object).
  if (T == nullptr || (T->PasTypeKind != ktClass && T->PasTypeKind != ktInterface && T->PasTypeKind != ktRecord &&
                       T->PasTypeKind != ktOldObject))
    return nullptr;
  TAbsBaseElement* Default = T->DefaultProperty;
  return Default != nullptr && Default->IsProperty() ? static_cast<TPascalProperty*>(Default) : nullptr;
}

// What the token after a resolved name does to the steering types, the
// typecasts and the statement's kinds.
void TParserContext::SteerByTokenAfter(TAbsElement* Element, TAbsBaseElement* Type) {
  switch (TokenKind) {
    case toLeftPar: StatementKinds.PurgeKind(skInheritedCall); break;
    case toRightPar:
      if (InStatementKind(skAsCast) && Element != nullptr) {
        PushSteeringType(Element->IsType() ? CastTypeInGeneric(SteeringTypeOf(Element)) : SteeringTypeOf(Element),
                         stkAsCast);
        StatementKinds.Pop(skAsCast);
      }
      break;
    case toLeftBrack:
      if (Element != nullptr)
        PushSteeringType(TypeSeenWhereReached(Element, SteeringTypeOf(Element), QualifierType()), stkBracket);
      else
        PushSteeringType(nullptr, stkBracketNil);
      break;
    case toRightBrack:
      SteerToIndexedElement();
      if (InStatementKind(skAsCast) && Element != nullptr) {
        PushSteeringType(SteeringTypeOf(Element), stkIndexed);
        StatementKinds.Pop(skAsCast);
      }
      break;
    case toAssignment:
      ClearSteeringTypes(true);
      ClearTypecasts();
      SetLastElement(nullptr);
      AssignmentMarker = 1;
      break;
    case toSemicolon:
      ClearSteeringTypes(true);
      ClearTypecasts();
      PopDeclKindThrough(dkResourceString);
      StatementKinds.PurgeKind(skRaise);
      StatementKinds.PurgeKind(skInheritedCall);
      EndExpression();
      SetLastElement(nullptr);
      break;
    default:
      if (InStatementKind(skInheritedCall) && TokenKind == toSymbol && KeywordId != 0)
        StatementKinds.Pop(skInheritedCall);
      if (Type == nullptr) SteerFromIdentifier(Element);
      break;
  }
}

void TParserContext::PushCallResultSteering(const TPascalFunction& F) {
  TAbsBaseElement* Steer = Parser->CallSteeringType(F);
  if (Steer == nullptr) return;
  if (F.IsConstructor() && HasSteeringType() && SteeringKind() == stkResult && IsStrictAncestorOf(Steer, SteeringType()))
    return;
  // The name steered to what the type stands for where the member was
  // reached (SteerFromIdentifier): that stays.
  if (HasSteeringType() && SteeringKind() == stkResult && SteeringType() != Steer &&
      TakesTypeArguments(Parser->Globals(), &F, Steer))
    return;
  // Else a result typed by a type parameter of F's generic is the argument
  // where F is reached (Make(1) in a class descending from TCase<TWidget>).
  PushSteeringType(TypeSeenWhereReached(&F, Steer, nullptr), stkResult);
}

const TAbsBaseElement* TParserContext::QualifierType() const {
  return PrevKind == toDot && HasSteeringType() && SteeringKindOrZero() != stkWithScope ? SteeringType() : nullptr;
}

TAbsBaseElement* TParserContext::TypeSeenThrough(const TAbsElement* Element, TAbsBaseElement* Type,
                                                 const TAbsBaseElement* Through) {
  const TPascalType* Generic = GenericAround(Element);
  if (Through == nullptr || Generic == nullptr || ArgumentsSeenFrom(Parser->Globals(), *Generic, Through).empty())
    return Type;
  return TypeParameterSteering(*Parser, Element, Type, Through);
}

TAbsBaseElement* TParserContext::TypeSeenWhereReached(const TAbsElement* Source, TAbsBaseElement* Steer,
                                                      const TAbsBaseElement* Prefix) {
  if (Steer == nullptr) return Steer;
  if (GenericAround(Source) == nullptr) return MethodConstraintOrSelf(Steer);
  // A member after a call's result is resolved once the name behind it
  // is read: the result's type is still the steering type, where it
  // names the generic's arguments.
  const TAbsBaseElement* Through = Prefix;
  if (Through == nullptr && HasSteeringType() && SteeringKindOrZero() != stkWithScope &&
      !ArgumentsSeenFrom(Parser->Globals(), *GenericAround(Source), SteeringType()).empty())
    Through = SteeringType();
  TChainGuard Guard;
  for (const TAbsSubprog* S = CurrentSubprog(); Through == nullptr && S != nullptr && Guard.Next(S);
       S = S->SubprogOwner)
    if (AsType(S->Owner) != nullptr) Through = S->Owner;
  // A type the generic type does not take is still one of its generic
  // method's own (TBag<V>.Touch<T: TGauge>).
  TAbsBaseElement* Seen = TypeParameterSteering(*Parser, Source, Steer, Through);
  return Seen == Steer ? MethodConstraintOrSelf(Steer) : Seen;
}

void TParserContext::SteerFromIdentifier(TAbsElement* Element) {
  TAbsBaseElement* Prefix = const_cast<TAbsBaseElement*>(QualifierType());
  if (Prefix != nullptr) PopSteeringType();
  if (Element == nullptr) return;
  // A constructor called through a class makes an object of that class,
  // which may descend from the one declaring the constructor (TObject's
  // Create names no type at all).
  TAbsBaseElement* Made = nullptr;
  if (Element->IsConstructor() && TypeKindOf(Prefix) == ktClass) {
    const TAbsBaseElement* Declaring = SteeringTypeOf(Element);
    if (Declaring == nullptr || IsStrictAncestorOf(Declaring, Prefix)) Made = Prefix;
  }
  const auto ResultSteering = [&](const TAbsElement* Source) -> TAbsBaseElement* {
    return Made != nullptr ? Made : TypeSeenWhereReached(Source, SteeringTypeOf(Source), Prefix);
  };
  const TToken Next = PeekTokenKind();
  if (Next == toSemicolon || Next == toRightBrack || TokenKind == toComma || TokenKind == toEquals) return;

  // A value of an enumeration is of that enumeration: a name after "." is
  // a member of a helper of it (lvHigh.Name, TLevel.lvLow.Name). Named
  // through its type, the value is resolved while its own word is the token.
  const bool DotAfter = TokenKind == toDot || (TokenKind == toSymbol && Next == toDot);
  if (const TAbsBaseElement* Value = AsBase(Element);
      DotAfter && Value != nullptr && Value->IsEnumerated() && Value->IsConstant() &&
      TypeKindOf(Value->Owner) == ktEnum) {
    PushSteeringType(Value->Owner, stkIdentifier);
    return;
  }
  // So is True or False of Boolean (True.Shown of a helper for Boolean).
  if (DotAfter && Element->IsPredefined() && Element->IsConstant() && TypeKindOf(Element) == ktBoolean &&
      AsTyped(Element) != nullptr && AsTyped(Element)->PasType == nullptr) {
    PushSteeringType(PredefinedType(*Element->Globals, "boolean"), stkIdentifier);
    return;
  }

  if (const TAbsTypedElement* Typed = AsTyped(Element)) {
    if (Typed->PasType != nullptr && Typed->PasType->IsGeneric()) {
      // Named with the parameters of the generic it belongs to: their
      // arguments' instance where it is reached through one.
      TAbsBaseElement* T = ResultSteering(Element);
      PushSteeringType(T != nullptr && T->IsGenericInstance() ? T : Typed->PasType, stkIdentifier);
    } else if (TokenKind != toRightChevron && !IsStrictAncestorOf(Typed->GetSteeringType(), SteeringType())) {
      const TAbsElement* Source = Element;
      if (Element->IsProperty()) {
        const TPascalProperty* P = static_cast<const TPascalProperty*>(Element);
        if (P->ReadObj != nullptr) Source = P->ReadObj;
      }
      if (TAbsBaseElement* T = ResultSteering(Source)) {
        const TAbsTypedElement* TT = AsTyped(T);
        if (TT != nullptr && TT->PasTypeKind == ktClassRef) {
          if (T->Owner != nullptr) PushSteeringType(T->Owner, stkIdentifier);
        } else {
          PushSteeringType(T, stkIdentifier);
        }
      }
    }
  }
  if (Element->IsFunctionOrDescendant() || Element->IsProperty())
    if (TAbsBaseElement* T = ResultSteering(Element)) PushSteeringType(T, stkResult);
}

// Kept without a caller yet: the assignment hook that notes an object created or freed into the assignment's target.
void TParserContext::NoteAssignedElement(TAbsElement* Element) { NoteAssigned(*this, Element, SteeringType()); }

// The names of the right side set the class one by one as they are read
// (NoteAssigned); once it is read, only a right side that is a class alone
// (C := TKid) leaves one: a chain that begins with a class (TReg.Instance.Get,
// TReg.Kinds[I]) or a call that takes one gives a value of the reference type.
void TParserContext::NoteClassReferenceSet(TAbsElement* Target, TAbsElement* Value) {
  if (!InRoutineBody() || Target == nullptr || !Target->IsVariableOrDescendant()) return;
  TAbsPascalVariable* V = static_cast<TAbsPascalVariable*>(Target);
  if (V->PasTypeKind != ktClassRef) return;
  V->LastSetAs = Value != nullptr && Value->IsClassOrObjectTypeDecl() ? AsBase(Value) : nullptr;
}

// The routine noted at the right side's first name (NoteAssigned) stays
// what the variable holds; any other value (P := Q, P := H.Count) replaces
// the routine assigned before.
void TParserContext::NoteProceduralSet(TAbsElement* Target, const TAbsElement* Value) {
  if (!InRoutineBody() || Target == nullptr || !Target->IsVariableOrDescendant()) return;
  TAbsPascalVariable* V = static_cast<TAbsPascalVariable*>(Target);
  if (V->PasTypeKind != ktProceduralType) return;
  if (Value == nullptr || !Value->IsSubprog()) V->LastSetAs = nullptr;
}

namespace {

// The routine assigned to the procedural variable is what the variable
// holds then, unless it cannot be a value of the variable's type: a
// function that gives such a value (P := Pick(1)) is called, and the
// variable holds its result. An overload may be another one than the name
// found first, and a type not known says nothing. An argument list after
// the name (C := Make(2)) is a call whatever the function gives, unless it
// is the "()" of a routine without parameters.
bool HoldsRoutineAssigned(const TParserContext& C, const TAbsSubprog& Routine, const TAbsPascalVariable& V) {
  if (C.TokenKind == toLeftPar && (Routine.ParamCount() > 0 || C.PeekTokenKind() != toRightPar)) return false;
  const TAbsSubprog* Signature = ProceduralSignatureOf(&V);
  return Signature == nullptr || Routine.IsOverload() || MayBeProceduralValueOf(Routine, *Signature);
}

void NoteAssigned(TParserContext& C, TAbsElement* Element, TAbsBaseElement* Steering) {
  if (!C.InRoutineBody() || C.InStatementKind(skInheritedCall) || Element == nullptr ||
      C.TargetElement == nullptr)
    return;
  TAbsElement* Target = C.TargetElement;
  const bool TargetIsVariable = Target->IsVariableOrDescendant();
  const bool InRaise = C.InStatementKind(skRaise);
  if (Element->IsConstructor()) {
    // A field takes the object as a variable does (FItems := TList.Create
    // in any method).
    if (InRaise || !(TargetIsVariable || Target->IsField())) return;
    if (!C.CreatesTarget()) {
      // The object made is an argument: its class is instantiated all the same.
      if (TAbsBaseElement* Class = AsType(C.PrevElement)) Class->SetFlag(efClassInstantiated, true);
      return;
    }
    TAbsPascalVariable* V = static_cast<TAbsPascalVariable*>(Target);
    if (TargetIsVariable) V->LastSetAs = Steering;
    if (HoldsConstructedObject(V))
      V->MarkLastRefCreated(static_cast<TAbsSubprog*>(Element), AsType(C.PrevElement));
    return;
  }
  if (!TargetIsVariable) return;
  TAbsPascalVariable* V = static_cast<TAbsPascalVariable*>(Target);
  if (Element->IsClassOrObjectTypeDecl() && V->PasTypeKind == ktClassRef && !InRaise)
    V->LastSetAs = AsBase(Element);
  // A routine inside the argument list of a call on the right side
  // (P := Pick(Show)) is handed to that call: what the variable holds is
  // the value assigned as a whole, noted at its first name.
  else if (Element->IsSubprog() && V->PasTypeKind == ktProceduralType && C.CreatesTarget())
    V->LastSetAs = HoldsRoutineAssigned(C, *static_cast<TAbsSubprog*>(Element), *V) ? AsBase(Element) : nullptr;
}

// Release frees the object only when it is a form (the class library's
// TCustomForm.Release, which frees the form once its messages are done); on
// a lock or a semaphore it lets go of the lock. An object of a type the run
// does not know may be a form.
bool ReleaseFrees(const TAbsBaseElement& Object, const TWellKnownNames& Names) {
  if (Object.PasType == nullptr) return true;
  const int32_t Forms[] = {Names.TForm, Names.TCustomForm, Names.TCommonCustomForm};
  return OwnerChainHasNameId(Object.PasType, Forms, static_cast<int>(std::size(Forms)) - 1);
}

}  // namespace

void TParserContext::NoteCreateOrFree(const TWithStack& WithStack) {
  if (SameTextAscii(IdentText, "Create")) {
    if (IsObjectTypedVariable(TargetElement) && CreatesTarget()) AsBase(TargetElement)->MarkLastRefCreated(nullptr, nullptr);
    return;
  }
  const bool Release = SameTextAscii(IdentText, "Release");
  if (!(Release || NamesFreeingMethod(IdentText)) || CodeRegion != crRoutineBody ||
      InStatementKind(skInheritedCall))
    return;
  TAbsBaseElement* Object = IsObjectTypedVariable(LastElement) ? AsBase(LastElement)
                                                               : AsBase(WithStack.FirstObjectVariable());
  if (Object == nullptr || (Release && !ReleaseFrees(*Object, Parser->Globals().WellKnown))) return;
  Object->MarkLastRefFreed();
}

void TParserContext::CloseFreeAndNilArgument() {
  if (!InStatementKind(skFreeAndNilArg)) return;
  PopStatementKind(skFreeAndNilArg);
  if (CodeRegion != crRoutineBody || PrevKind != toSymbol || !IsObjectTypedVariable(LastElement)) return;
  // Recorded as SysUtils' FreeAndNil records it: handed to its untyped var
  // parameter, which frees the object and sets the variable to nil. With
  // no routine to look into, the read of the object stays.
  TAbsBaseElement* Object = AsBase(LastElement);
  TRef R = Object->GetLastRef();
  if (!R.IsUnkP()) {
    Object->MarkLastRefFreed();
    return;
  }
  R.Flags.Exclude(TRefFlag::UnkP);
  for (const TRefFlag F : {TRefFlag::Set, TRefFlag::VarP, TRefFlag::Freed, TRefFlag::AssignTarget}) R.Flags.Include(F);
  Object->ReplaceLastRef(R);
}

bool TParserContext::WithScopeOf(TAbsElement* Element, uint8_t& IsTypeScope, TAbsBaseElement*& ScopeType) {
  if (Element == nullptr || InAssignmentRightSide() || !InWithObjectExpression()) return false;
  // What a cast's argument or an index names is not the with object: the
  // cast's type is (with TList(Obj) do), the element is (with Items[I] do).
  // The index's last name is read as its "]" arrives, when the brackets are
  // closed already.
  if (Typecasts.IsNotEmpty() || InStatementKind(skBrackets) || TokenKind == toRightBrack) return false;
  const TAbsBaseElement* B = AsBase(Element);
  if (B == nullptr) return false;
  IsTypeScope = 0;
  // A variable or member of a type the run does not know: the with object,
  // whose members are unknown.
  if (B->PasType == nullptr && !Element->IsType() && !Element->IsFunctionOrDescendant()) {
    ScopeType = nullptr;
    return Element->IsPascalVariable();
  }
  const TAbsTypedElement* Typed = AsTyped(Element);
  const bool RecordTyped = Typed != nullptr && Typed->PasTypeKind == ktRecord;
  // A class-reference variable opens the members of its declared type, as
  // an object variable does, whatever class it was last set as.
  const bool ClassReference = Typed != nullptr && Typed->PasTypeKind == ktClassRef && Element->IsPascalVariable();
  // An interface variable opens the methods and properties of its
  // interface, as an object variable opens its class's members.
  const bool InterfaceTyped = Typed != nullptr && Typed->PasTypeKind == ktInterface && Element->IsPascalVariable();
  if (RecordTyped || ClassReference || InterfaceTyped || Element->IsClassOrObjectTypeDecl() ||
      IsObjectTypedVariable(Element) || Element->IsProperty()) {
    if (ScopeType == nullptr)
      ScopeType = B->PasType;
    else
      IsTypeScope = 1;
  } else if (!Element->IsFunctionOrDescendant()) {
    ScopeType = nullptr;
  } else if (ScopeType == nullptr) {
    const TPascalFunction* F = static_cast<const TPascalFunction*>(Element);
    ScopeType = F->ResultVar ? F->ResultVar->PasType : nullptr;
    if (Element->IsConstructor()) IsTypeScope = 1;
  } else {
    IsTypeScope = 1;
  }
  return true;
}

void TParserContext::SetTargetElement(TAbsElement* Element) {
  if (Element == TargetElement) return;
  TargetCallees = OpenSubprogCount();
  // In A[I] the index's name is read; the target stays the array.
  const TAbsTypedElement* Last = AsTyped(LastElement);
  if (TokenKind == toRightBrack && Last != nullptr && IsArrayKind(Last->PasTypeKind))
    TargetElement = LastElement;
  else
    TargetElement = Element;
}

void TParserContext::NoteCallThroughVariable(const TAbsElement* Element) {
  const TAbsBaseElement* B = AsBase(Element);
  if (!IsVariableLike(Element) || !HasRefs(B)) return;
  CalledVariable = Element;
  CalledRefIndex = B->RefCount() - 1;
}

void TParserContext::EndTypecast(bool Steer) {
  if (!Typecasts.IsNotEmpty()) return;
  const TTypecast Top = Typecasts.Peek();
  TAbsBaseElement* Last = AsBase(LastElement);
  // Fn(1), Obj.FOnX(1) or G() as the operand: what is cast is the call's
  // result. A call with arguments is noted as its arguments begin; an
  // empty pair of parentheses is read with the name.
  const TAbsTypedElement* LastTyped = AsTyped(LastElement);
  const bool CastsCallResult =
      Last != nullptr && HasRefs(Last) &&
      ((Last == CalledVariable && CalledRefIndex == Last->RefCount() - 1) ||
       (PrevKind == toRightPar && PrevPrevKind == toLeftPar && LastTyped != nullptr &&
        LastTyped->PasTypeKind == ktProceduralType));
  if (CastsCallResult) {
    // The variable is read to be called, as a function's name is: no cast
    // of it, nor any part of a cast's operand.
    TRef R = Last->GetLastRef();
    R.Flags.Exclude(TRefFlag::Typecasted);
    R.Flags.Exclude(TRefFlag::InTypecast);
    Last->ReplaceLastRef(R);
  }
  // The operand ends in a member the run did not find (Integer(Lines[J].Size)
  // with Lines of a type it has not read): the name before the ")" is that
  // member, and the element read before it (the index J, the qualifier
  // Lines) is no operand of the cast. A cast of the member to a record lays
  // the record over its bytes all the same.
  const bool EndsInUnknownMember = PrevKind == toSymbol && PrevPrevKind == toDot && LastElement != nullptr &&
                                   !SameText(LastElement->GetName(), PrevText);
  if (EndsInUnknownMember && Top.Operand == 0 && Top.Type != nullptr) MarkFixedLayout(Top.Type->GetBottomType());
  if (IsVariableLike(LastElement) && HasRefs(Last) && !LastElement->IsPredefined() && PrevKind != toRightBrack &&
      !CastsCallResult && !EndsInUnknownMember) {
    TRef R = Last->GetLastRef();
    // Cast by an inner cast that is an operand here (Pointer(PByte(P) + 4)):
    // the inner cast's type is the one P is cast to.
    const bool CastInOperand = Top.Operand != 0 && R.Has(TRefFlag::Typecasted);
    // Cast already by an inner cast (Cardinal(PWord(P)^)): P is cast to
    // PWord, the outer cast takes the value read through it. A field the
    // cast passed on to (NativeUInt(@Probe^.Body)) holds this cast itself.
    const bool CastInside = R.Has(TRefFlag::Typecasted) && R.Tag1() != nullptr && R.Tag1() != Top.Type;
    if (!R.Has(TRefFlag::InTypecast) && !R.Has(TRefFlag::Typecasted)) {
      if (Top.Operand != 0) {
        R.Flags.Include(TRefFlag::InTypecast);
      } else {
        if (!R.Has(TRefFlag::Dereferenced)) R.Flags.Include(TRefFlag::Typecasted);
        if (Top.AddressOf != 0) R.Flags.Include(TRefFlag::AfterAt);
      }
    }
    // The value read through an inner cast of another type is an operand of
    // this one.
    if (CastInside && R.Tag1() != Top.Type) R.Flags.Include(TRefFlag::InTypecast);
    if (!CastInOperand && !CastInside) R.SetTag1(Top.Type);
    if (!CastInOperand && !CastInside) MarkMeasuredFieldOffset(LastElement, R.Flags, Top.Type);
    if (Top.Operand == 0 && R.Tag1() == Top.Type) {
      MarkOverlaidRecord(LastElement, R.Flags, Top.Type);
      MarkAddressedRecord(LastElement, R.Flags, Top.Type);
    }
    // The cast's value is stepped on by what follows (PByte(P) + 4),
    // indexed (PByteArray(P)[N], @PByteArray(P)[N]) or dereferenced
    // (PBlock(P)^): an element of it goes on, or that element's address,
    // or what it points at, not the cast's value.
    const TToken After = PeekTokenKind();
    if (Top.Operand == 0 && R.Tag1() == Top.Type &&
        (After == toPlus || After == toMinus || After == toLeftBrack || After == toCaret))
      R.Flags.Include(TRefFlag::CastOperand);
    // What a var or out parameter takes through the pointer cast
    // (Fill(PByte(P)[0])) is written there; the pointer is only read.
    if (ReachesThroughPointerCast(R) && R.Has(TRefFlag::Set) && (R.Has(TRefFlag::VarP) || R.Has(TRefFlag::OutP)))
      R.MakeRead();
    // A member stored to through a cast around it (Cardinal(R.Len) := 0) is
    // written, as a variable cast whole on the left of ":=" is; a cast to a
    // managed type releases the value held before, which reads it as well.
    if (InAssignmentLeftSide() && PeekTokenKind() == toAssignment && Top.Operand == 0 && !CastInside &&
        R.Has(TRefFlag::Read) && !R.Has(TRefFlag::Set) && !R.Has(TRefFlag::AlsoMemberAccess) &&
        !R.Has(TRefFlag::Dereferenced) && LastElement->IsMemberKind()) {
      const TAbsTypedElement* Cast = AsTyped(Top.Type);
      if (Cast == nullptr || !Cast->IsManaged()) R.Flags.Exclude(TRefFlag::Read);
      R.Flags.Include(TRefFlag::Set);
      R.Flags.Include(TRefFlag::AssignTarget);
    }
    Last->ReplaceLastRef(R);
  }
  if (PrevKind == toRightBrack) MarkElementStoredThroughCast(Top);
  if (Steer) PushTypecastSteering(Top.Type);
  Typecasts.Pop();
}

// The cast of an element on the left of ":=" is stored to as the element
// named without it is (Cells[I] := W): whole when ":=" follows the ")"
// (Word(Cells[I]) := W), in part through a member of a record or an element
// of a static array cast to (TPair(Cells[I]).Lo := B), which keeps the rest
// of what it held and so reads it as well. An element that holds a
// reference is read to reach what the store writes.
void TParserContext::MarkElementStoredThroughCast(const TTypecast& Top) {
  TAbsBaseElement* Whole = Top.Whole;
  if (!InAssignmentLeftSide() || Top.Operand != 0 || Whole == nullptr || !IsVariableLike(Whole) ||
      Whole->Refs == nullptr || Top.WholeRef < 0 || Top.WholeRef >= Whole->RefCount() ||
      Top.WholeBrackets != OpenBrackets() || Top.WholeCallees != OpenSubprogCount())
    return;
  const TAbsTypedElement* Array = AsTyped(Whole);
  if (Array == nullptr || (Array->PasTypeKind != ktArrayStat && Array->PasTypeKind != ktArrayDyn) ||
      Array->BaseTypeKind == ktUnknown || IsReferenceKind(Array->BaseTypeKind))
    return;
  TRef R = (*Whole->Refs)[Top.WholeRef];
  if (!R.IsElementFollows() || !R.IsInAssignLeftSide() || R.IsSet() || R.Has(TRefFlag::InBrackets) ||
      R.IsDereferenced() || R.IsAfterAt() || R.Tag1() != Top.Type)
    return;
  const TAbsTypedElement* Cast = AsTyped(Top.Type);
  const TToken After = PeekTokenKind();
  const bool Part = Cast != nullptr && ((After == toDot && Cast->PasTypeKind == ktRecord) ||
                                        (After == toLeftBrack && Cast->PasTypeKind == ktArrayStat));
  if (After != toAssignment && !Part) return;
  if (After == toAssignment && Cast != nullptr && !Cast->IsManaged()) R.Flags.Exclude(TRefFlag::Read);
  R.Flags.Include(TRefFlag::Set);
  R.Flags.Include(TRefFlag::AssignTarget);
  Whole->Refs->PutRef(Top.WholeRef, R);
}

// Type itself, or the constraint it has where it is a type parameter of a
// generic method the code is in (Look<T: IShape>): all that the method's
// code knows of a value of type T.
TAbsBaseElement* TParserContext::MethodConstraintOrSelf(TAbsBaseElement* Type) {
  if (Type == nullptr || !Type->IsType()) return Type;
  const TAnalysisGlobals& G = Parser->Globals();
  TChainGuard Guard;
  for (const TAbsSubprog* S = CurrentSubprog(); S != nullptr && Guard.Next(S); S = S->SubprogOwner) {
    const auto Constrained = G.GenericConstraints.find(S);
    if (Constrained == G.GenericConstraints.end()) continue;
    for (const TAnalysisGlobals::TConstrainedParam& P : Constrained->second)
      if (P.Param == Type && P.Constraint != nullptr) return P.Constraint;
  }
  return Type;
}

TAbsBaseElement* TParserContext::CastTypeInGeneric(TAbsBaseElement* Type) {
  if (Type == nullptr || !Type->IsType()) return Type;
  TChainGuard Guard;
  for (const TAbsSubprog* S = CurrentSubprog(); S != nullptr && Guard.Next(S); S = S->SubprogOwner) {
    const TPascalType* Generic = GenericAround(S);
    if (Generic == nullptr) continue;
    const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
    if (TypeParamIndex(Parser->Globals(), *Generic, Type, Constraint) >= Generic->GenericParams->size())
      return MethodConstraintOrSelf(Type);
    return Constraint != nullptr && Constraint->Constraint != nullptr ? Constraint->Constraint : Type;
  }
  return MethodConstraintOrSelf(Type);
}

// The value of a cast is of the cast's type, whatever its operand is; a
// cast to a pointer steers what follows by the type pointed to.
void TParserContext::PushTypecastSteering(TAbsBaseElement* Type) {
  TAbsBaseElement* T = CastTypeInGeneric(Type);
  if (const TAbsTypedElement* Typed = AsTyped(T); Typed != nullptr && IsPointerLikeKind(Typed->PasTypeKind)) {
    TAbsBaseElement* Base = Typed->BaseType;
    if (Base == nullptr)
      if (const TAbsTypedElement* Bottom = AsTyped(Typed->GetBottomType())) Base = Bottom->BaseType;
    T = Base;
  }
  if (T != nullptr && PeekTokenKind() != toRightBrack) PushSteeringType(T, stkTypecast);
}

bool TParserContext::ArgumentTakesRoutineValues() const {
  if (!CalleeStack.IsNotEmpty() || !ArgIndexStack.IsNotEmpty()) return false;
  const TAbsSubprog* Callee = CalleeStack.Peek();
  const int32_t Index = ArgIndexStack.Peek();
  if (Callee == nullptr || Index < 0 || Callee->IsOverload()) return false;
  const TAbsTypedElement* P = Callee->ParamOrNil(Index);
  return P != nullptr && TakesRoutineValues(*P);
}

int32_t TParserContext::ExpectedArgCount() const {
  if (InAssignmentRightSide() || InDeclarationKind(dkConstSection)) return -1;
  // The name that ends an "@" operand (@TWorker.Run, @Run) is the routine
  // whose address is taken, not a call: what it takes is not counted, in an
  // argument or a comparison as on the right of ":=". A name looked up as
  // it is read has what follows it next; one looked up at the token after
  // it, that token.
  if (InStatementKind(skAtOperand)) {
    const TToken After = TokenKind == toSymbol ? PeekTokenKind() : TokenKind;
    if (After != toDot && After != toLeftPar && After != toLeftBrack && After != toCaret && After != toLeftChevron)
      return -1;
  }
  if (CalleeStack.IsNotEmpty() && ArgIndexStack.IsNotEmpty()) {
    const TAbsSubprog* Callee = CalleeStack.Peek();
    const int32_t Index = ArgIndexStack.Peek();
    if (Callee != nullptr && Index >= 0)
      if (const TAbsTypedElement* P = Callee->ParamOrNil(Index); P && TakesRoutineValues(*P)) return -1;
    // A routine the run does not know, or a parameter of a type it does not
    // know, may take a method pointer there: a bare name passed to it is not
    // filtered by the arguments it takes.
    if (Index >= 0 && CountCallArguments() == 0) {
      const TAbsTypedElement* P = Callee != nullptr ? Callee->ParamOrNil(Index) : nullptr;
      if (Callee == nullptr || (P != nullptr && P->PasTypeKind == ktUnknown)) return -1;
    }
  }
  const TAbsTypedElement* Prop = AsTyped(DeclaringProperty);
  const int32_t ArrayIndex = Prop != nullptr && IsArrayKind(Prop->PasTypeKind) ? 1 : 0;
  if (InPropertyReadSpec()) return ArrayIndex;
  if (InPropertyWriteSpec()) return 1 + ArrayIndex;
  return CountCallArguments();
}

}  // namespace kiv
