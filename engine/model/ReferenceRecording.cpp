#include "model/ReferenceRecording.h"

#include "foundation/TextHash.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ParserServices.h"
#include "model/ReferenceList.h"
#include "model/RoutineSlots.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"

namespace kiv {

namespace {

// A member whose owning class or record must be kept: fields, properties,
// their instances and methods.
bool IsKeptMember(const TAbsElement* E) {
  return E->IsField() || E->IsFieldInstance() || E->IsProperty() || E->IsPropertyInstance() || E->IsMethod();
}

// The member classes that can be reached through a qualifier other than Self
// (property instances excluded).
bool IsNotSelfCandidate(const TAbsElement* E) {
  switch (E->ElemClass()) {
    case TElemClass::PascalField:
    case TElemClass::PascalFieldInstance:
    case TElemClass::PascalStrucProcedure:
    case TElemClass::PascalStrucFunction:
    case TElemClass::PascalConstructor:
    case TElemClass::PascalDestructor:
    case TElemClass::PascalOperator:
    case TElemClass::PascalProperty:
      return true;
    default:
      return false;
  }
}

// The member belongs to the routine's class or to one of its ancestors (the
// owner chain of a class runs through its ancestors).
bool IsOwnOrInheritedMember(const TAbsSubprog& Routine, const TAbsBaseElement& Member) {
  if (Member.Owner == nullptr) return false;
  TChainGuard Guard;
  for (const TAbsBaseElement* O = Routine.Owner; O != nullptr && Guard.Next(O); O = O->Owner)
    if (O == Member.Owner) return true;
  return false;
}

bool HasSetReference(const TAbsBaseElement* E) { return E->Refs != nullptr && E->Refs->HasSetRef(); }

bool IsPointerTypedElement(const TAbsBaseElement* E) {
  return E->IsTypedElement() && static_cast<const TAbsTypedElement*>(E)->IsPointerType();
}

bool IndexesDefaultProperty(const TAbsBaseElement* E) {
  return E->IsTypedElement() && static_cast<const TAbsTypedElement*>(E)->IndexedDefaultProperty() != nullptr;
}

// A variable of a type the run finds nowhere that has been given an address
// (P := @Color, Q := @Words[0]) holds a pointer, as only a pointer takes one:
// the statement's source reference takes the address and names the
// variable as its target.
bool HoldsGivenAddress(const TAbsBaseElement* E) {
  if (!E->IsPascalVariable() || TypeKindOf(E) != ktUnknown || E->Refs == nullptr) return false;
  const TRefList& Refs = *E->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    const TAbsBaseElement* Source = R.IsAssignTarget() && !R.IsElementFollows() ? AsBase(R.Tag4()) : nullptr;
    if (Source == nullptr || Source->Refs == nullptr) continue;
    const TRefList& Given = *Source->Refs;
    for (int32_t K = Given.Count() - 1; K >= 0; --K)
      if (Given[K].Loc.ModIdx == R.Loc.ModIdx && Given[K].StatSeqNo == R.StatSeqNo && Given[K].IsAddressTaken() && Given[K].IsAssignSource() &&
          Given[K].Tag4() == E)
        return true;
  }
  return false;
}

}  // namespace

void MarkCreatedOrFreedArgument(const TAbsElement* Parameter, TRefFlags& Flags) {
  if (Parameter == nullptr || !Parameter->IsParameter()) return;
  const TAbsSubprog* routine = static_cast<const TPascalParameter*>(Parameter)->SubprogOwner;
  if (routine == nullptr || Parameter->Globals == nullptr) return;
  const TAnalysisGlobals& g = *Parameter->Globals;
  const bool firstParam = !routine->Params.empty() && routine->Params.front() == Parameter;
  if (routine->NameId == g.WellKnown.FreeAndNil && PosText("SYSUTILS", routine->GetDeclModuleName()) > 0)
    Flags.Include(TRefFlag::Freed);
  else if (IsRoutineSlot(g, routine, rsDispose))
    Flags.Include(TRefFlag::Freed);
  else if (IsRoutineSlot(g, routine, rsFreeMem) && firstParam)
    Flags.Include(TRefFlag::Freed);
  else if (IsRoutineSlot(g, routine, rsGetMem) && firstParam)
    Flags.Include(TRefFlag::Created);
  else if (IsRoutineSlot(g, routine, rsNew))
    Flags.Include(TRefFlag::Created);
}

bool NamesFreeingMethod(std::string_view Name) {
  return SameTextAscii(Name, "Free") || SameTextAscii(Name, "DisposeOf");
}

bool OwnsEnumerationValues(const TAbsBaseElement* Type) {
  const TPascalType* T = AsType(Type);
  if (T == nullptr) return false;
  return T->PasTypeKind == ktEnum || (T->PasTypeKind == ktSet && T->BaseType == nullptr && T->Members.Count() > 0);
}

TAbsBaseElement* PositionalEnumerationOf(const TAbsElement* Element) {
  const TAbsBaseElement* B = Element != nullptr ? AsBase(Element) : nullptr;
  if (B == nullptr) return nullptr;
  if (B->IsConstant() && B->IsEnumerated()) return OwnsEnumerationValues(B->Owner) ? B->Owner : nullptr;
  TAbsBaseElement* Bottom = B->GetBottomType();
  if (Bottom == nullptr) return nullptr;
  if (OwnsEnumerationValues(Bottom)) return Bottom;
  const TAbsTypedElement* Set = AsTyped(Bottom);
  if (Set == nullptr || Set->PasTypeKind != ktSet || Set->BaseType == nullptr) return nullptr;
  TAbsBaseElement* Base = Set->BaseType->GetBottomType();
  return Base != nullptr && Base->IsEnumTypeDecl() ? Base : nullptr;
}

void MarkEnumerationCast(const TAbsElement* Type, const TAbsElement* Value) {
  TAbsBaseElement* To = PositionalEnumerationOf(Type);
  TAbsBaseElement* From = PositionalEnumerationOf(Value);
  if (To == From) return;
  if (To != nullptr) To->SetConvertedEnum();
  if (From != nullptr) From->SetConvertedEnum();
}

namespace {

constexpr int kMaxLayoutSteps = 8;

// The record type a value of Element is or holds in its own bytes: its
// type itself, or the element type of a static array of it (of arrays of
// it); nil for anything else.
TAbsBaseElement* RecordLaidIn(const TAbsBaseElement* Element) {
  for (int Step = 0; Element != nullptr && Step < kMaxLayoutSteps; ++Step) {
    TAbsBaseElement* Bottom = Element->GetBottomType();
    if (Bottom == nullptr) Bottom = const_cast<TAbsBaseElement*>(Element);
    const TAbsTypedElement* Typed = AsTyped(Bottom);
    if (Typed == nullptr) return nullptr;
    if (Typed->PasTypeKind == ktRecord) return Bottom->IsType() ? Bottom : nullptr;
    const TAbsTypedElement* Own = AsTyped(Element);
    if (Own == nullptr || Own->PasTypeKind != ktArrayStat) return nullptr;
    Element = Own->BaseType != nullptr ? Own->BaseType : Typed->BaseType;
  }
  return nullptr;
}

void MarkFixedLayoutAt(TAbsBaseElement* Record, int Depth) {
  if (Record == nullptr || Depth > kMaxLayoutSteps) return;
  Record->SetFixedLayout();
  const TPascalType* Type = AsType(Record);
  if (Type == nullptr) return;
  for (int I = 0; I < Type->Members.Count(); ++I) {
    const TAbsBaseElement* Field = Type->Members[I];
    if (Field != nullptr && Field->IsField()) MarkFixedLayoutAt(RecordLaidIn(Field), Depth + 1);
  }
}

}  // namespace

bool ReachesThroughPointerCast(const TRef& R) {
  return R.Has(TRefFlag::CastOperand) && IsPointerLikeKind(TypeKindOf(R.Tag1()));
}

void MarkFixedLayout(TAbsBaseElement* Record) {
  if (Record != nullptr && Record->IsType() && TypeKindOf(Record) == ktRecord) MarkFixedLayoutAt(Record, 0);
}

void MarkMeasuredFieldOffset(const TAbsElement* Element, const TRefFlags& Flags, const TAbsElement* CastType) {
  if (Element == nullptr || !Flags.Has(TRefFlag::AfterAt) || !HasIntegerKind(CastType)) return;
  const TAbsBaseElement* Field = AsBase(Element);
  if (Element->IsFieldInstance()) Field = static_cast<const TPascalFieldInstance*>(Element)->StrucField;
  if (Field == nullptr || !Field->IsField()) return;
  TAbsBaseElement* Record = Field->Owner;
  MarkFixedLayout(Record);
}

void MarkOverlaidRecord(const TAbsElement* Element, const TRefFlags& Flags, const TAbsElement* CastType) {
  const TAbsBaseElement* Cast = AsBase(CastType);
  TAbsBaseElement* Record = Cast != nullptr ? Cast->GetBottomType() : nullptr;
  const TAbsTypedElement* Value = AsTyped(Element);
  if (Record == nullptr || !Record->IsType() || TypeKindOf(Record) != ktRecord || Value == nullptr) return;
  // The value cast is what the name reaches: the element itself, or what
  // it points to or holds as elements.
  const TAbsBaseElement* Own =
      Flags.Has(TRefFlag::Dereferenced) || Flags.Has(TRefFlag::ElementFollows) ? Value->BaseType : Value;
  if (Own != nullptr && (Own == Record || Own->GetBottomType() == Record)) return;
  MarkFixedLayout(Record);
}

void MarkAddressedRecord(const TAbsElement* Element, const TRefFlags& Flags, const TAbsElement* CastType) {
  const TAbsTypedElement* Cast = AsTyped(CastType);
  if (Cast == nullptr || Flags.Has(TRefFlag::Dereferenced) || Flags.Has(TRefFlag::ElementFollows) ||
      Flags.Has(TRefFlag::AfterAt) || !HasIntegerKind(Element))
    return;
  const TAbsBaseElement* Bottom = Cast->IsType() ? AsBase(CastType)->GetBottomType() : nullptr;
  const TAbsTypedElement* Typed = Bottom != nullptr ? AsTyped(Bottom) : nullptr;
  if (Typed == nullptr || Typed->PasTypeKind != ktPointer || Typed->BaseType == nullptr) return;
  MarkFixedLayout(Typed->BaseType->GetBottomType());
}

void MarkForeignSignatureRecords(const TAbsSubprog& Routine) {
  constexpr int kMaxSteps = 8;
  for (const TPascalParameter* P : Routine.Params) {
    const TAbsBaseElement* Type = P != nullptr ? P->PasType : nullptr;
    for (int Step = 0; Type != nullptr && Step < kMaxSteps; ++Step) {
      TAbsBaseElement* Bottom = Type->GetBottomType();
      const TAbsTypedElement* Typed = Bottom != nullptr ? AsTyped(Bottom) : nullptr;
      if (Typed == nullptr) break;
      if (Typed->PasTypeKind == ktRecord) {
        MarkFixedLayout(Bottom);
        break;
      }
      if (Typed->PasTypeKind != ktPointer && Typed->PasTypeKind != ktArrayStat && Typed->PasTypeKind != ktArrayDyn)
        break;
      Type = Typed->BaseType;
    }
  }
}

namespace {

// Ord(E), Low(TEnum), High(E), Inc(E), Dec(E), or the type as an index
// (array[TEnum], A[TEnum(N)]): the program counts the enumeration's values.
void MarkCountedEnumeration(const TAbsBaseElement* Element, const TRefFlags& Flags, const TPascalParameter* Param) {
  TAbsBaseElement* Enum = PositionalEnumerationOf(Element);
  if (Enum == nullptr) return;
  const TAbsSubprog* Routine = Param != nullptr ? Param->SubprogOwner : nullptr;
  const TAnalysisGlobals* g = Element->Globals;
  const bool Counted = Routine != nullptr && g != nullptr &&
                       (IsRoutineSlot(*g, Routine, rsOrd) || IsRoutineSlot(*g, Routine, rsLow) ||
                        IsRoutineSlot(*g, Routine, rsHigh) || IsRoutineSlot(*g, Routine, rsInc) ||
                        IsRoutineSlot(*g, Routine, rsDec));
  if (Counted || (Element->IsType() && Flags.Has(TRefFlag::InBrackets))) Enum->SetConvertedEnum();
}

// A value named whole whose bytes go where the run cannot follow them: its
// address is taken (@R), or it is given to an untyped parameter (Move, a
// stream's Read), to an external routine or, with Unknown, to a routine the
// run does not know (ReadFile of a unit without source).
bool BytesGoOutOfSight(const TAbsBaseElement* Element, const TRefFlags& Flags, const TAbsElement* Param,
                       TCtxToken After, bool Unknown) {
  if (Element->IsType() || Element->IsSubprog() || Flags.Has(TRefFlag::AlsoMemberAccess)) return false;
  if (After == TCtxToken::ctDot || After == TCtxToken::ctCaret || After == TCtxToken::ctLeftBrack) return false;
  if (Flags.Has(TRefFlag::AfterAt)) return true;
  if (!IsArgRefFlags(Flags)) return false;
  const TPascalParameter* P =
      Param != nullptr && Param->IsParameter() ? static_cast<const TPascalParameter*>(Param) : nullptr;
  if (P == nullptr) return Unknown;
  const TAbsSubprog* Routine = P->SubprogOwner;
  if (Routine != nullptr && Routine->IsExternal()) return true;
  if (P->PasType != nullptr) return false;
  if (Unknown) return true;
  // An untyped parameter takes the argument's storage; of the predefined
  // routines only Move and FillChar treat it as bytes (Include(S, A) and
  // Writeln(E) take a set or a value as one).
  if (Routine != nullptr && Routine->IsPredefined() && Element->Globals != nullptr)
    return IsRoutineSlot(*Element->Globals, Routine, rsMove) || IsRoutineSlot(*Element->Globals, Routine, rsFillChar);
  return Flags.Has(TRefFlag::VarP) || Flags.Has(TRefFlag::OutP) || Flags.Has(TRefFlag::ConstP);
}

// A record value whose bytes go out of sight: its fields keep their places
// in a layout the program relies on. A set or enumeration value whose bytes
// go out of sight: its values keep their numbers (the bits of a set read
// from a device). A routine the run does not know is no such place for
// it: a value of an enumeration is handed on there by name.
void MarkFixedLayoutValue(const TAbsBaseElement* Element, const TRefFlags& Flags, const TAbsElement* Param,
                          TCtxToken After) {
  TAbsBaseElement* Record = Element->GetBottomType();
  const bool IsRecord = Record != nullptr && Record->IsType() && TypeKindOf(Record) == ktRecord;
  // An enumeration's own value names no storage.
  TAbsBaseElement* Enum = IsRecord || Element->IsConstant() ? nullptr : PositionalEnumerationOf(Element);
  if ((!IsRecord && Enum == nullptr) || !BytesGoOutOfSight(Element, Flags, Param, After, IsRecord)) return;
  // Handed to a routine the run does not know, the record may go on there
  // as a value of its own type: its fields keep their places, but the
  // records laid inside it are judged by what else the program does with
  // them.
  if (IsRecord && !BytesGoOutOfSight(Element, Flags, Param, After, false))
    Record->SetFixedLayout();
  else if (IsRecord)
    MarkFixedLayout(Record);
  else
    Enum->SetConvertedEnum();
}

// SizeOf takes the record type or a value of it, also the record a pointer
// reaches (SizeOf(P^)), and Inc or Dec step a pointer to a record over as
// many bytes as the record takes (Inc(P) walks a table a routine filled):
// the program measures the record, whose size every field takes its place
// in. Cur and Next are the tokens after the name.
void MarkMeasuredRecord(const TAbsBaseElement* Element, const TRefFlags& Flags, const TAbsElement* Param,
                        TCtxToken Cur, TCtxToken Next) {
  const TAnalysisGlobals* g = Element->Globals;
  if (g == nullptr || Param == nullptr || !Param->IsParameter()) return;
  const TAbsSubprog* Routine = static_cast<const TPascalParameter*>(Param)->SubprogOwner;
  if (Routine == nullptr) return;
  const bool Sized = IsRoutineSlot(*g, Routine, rsSizeOf);
  const bool Stepped = IsRoutineSlot(*g, Routine, rsInc) || IsRoutineSlot(*g, Routine, rsDec);
  const bool Reached = Cur == TCtxToken::ctCaret && Next == TCtxToken::ctRightPar;
  if (Sized && !Reached) {
    MarkFixedLayout(Element->GetBottomType());
    return;
  }
  const TAbsTypedElement* Pointer = AsTyped(Element);
  if (Pointer == nullptr || Pointer->PasTypeKind != ktPointer || Pointer->BaseType == nullptr) return;
  const bool Whole = !Flags.Has(TRefFlag::Dereferenced) && !Flags.Has(TRefFlag::ElementFollows) &&
                     (Cur == TCtxToken::ctRightPar || Cur == TCtxToken::ctComma);
  if ((Sized && Reached) || (Stepped && Whole)) MarkFixedLayout(RecordLaidIn(Pointer->BaseType));
}

// The cast just closed, with the casts that close right after it, is the
// whole target of ":=" (TObject(P) := Q, PByte(PAnsiChar(P)) := Q). A cast
// whose value goes on into "^", an index or an operator is a value the target
// is reached through: PInteger(PAnsiChar(P) - 4)^ := N writes the memory and
// reads P. An argument of a call there is left to what the call's parameter
// does with it (PInteger(Unique(RawUtf8(S)))^ := N hands S on by reference).
bool CastIsWholeTarget(const TParserContextBase& c, TCtxToken next) {
  if (c.OpenSubprogCount() > 0) return true;
  constexpr int kMaxEnclosingCasts = 64;
  std::string text;
  for (int n = 1; next == TCtxToken::ctRightPar && n <= kMaxEnclosingCasts; ++n) next = c.LookAheadToken(n, text);
  return next == TCtxToken::ctAssignment;
}

// A record variable or parameter whose member is being written is cast,
// whole, to a record or a static array type other than its own, whose
// member or element follows the cast (Next).
bool CastsRecordToOtherLayout(const TAbsBaseElement& Element, const TRefFlags& f, const TAbsElement* CastType,
                              TCtxToken Next) {
  if (!f.Has(TRefFlag::Read) || !f.Has(TRefFlag::Typecasted) || !f.Has(TRefFlag::AlsoMemberAccess) ||
      f.Has(TRefFlag::InTypecast) || f.Has(TRefFlag::Set))
    return false;
  if ((!Element.IsVariable() && !Element.IsParameter()) || TypeKindOf(&Element) != ktRecord) return false;
  const TAbsTypedElement* Cast = AsTyped(CastType);
  if (Cast == nullptr || !Cast->IsType()) return false;
  const bool Layout = (Next == TCtxToken::ctDot && Cast->PasTypeKind == ktRecord) ||
                      (Next == TCtxToken::ctLeftBrack && Cast->PasTypeKind == ktArrayStat);
  if (!Layout) return false;
  const TAbsTypedElement* Own = AsTyped(&Element);
  return Own == nullptr || (Own->PasType != CastType && Element.GetBottomType() != CastType);
}

// A character array named whole where a pointer is wanted: the operand of
// a cast to a pointer type (PChar(Buffer)), or the source of an assignment
// to a pointer (Cursor := Buffer), not to the memory one reaches
// (Line^ := Buffer copies the characters). It stands for the address of its
// first character, as when it is handed to a PChar parameter: what is
// written through that pointer fills it.
bool NamesCharArrayAsPointer(const TAbsBaseElement& Element, const TRefFlags& f,
                             const TParserContextBase& c, TCtxToken Next) {
  if (!f.Has(TRefFlag::Read) || f.Has(TRefFlag::Set) || f.Has(TRefFlag::AfterAt) ||
      f.Has(TRefFlag::AlsoMemberAccess) || f.Has(TRefFlag::ElementFollows) || f.Has(TRefFlag::Dereferenced) ||
      IsArgRefFlags(f))
    return false;
  if (Element.IsType() || !IsCharArray(&Element)) return false;
  if (Next == TCtxToken::ctDot || Next == TCtxToken::ctCaret || Next == TCtxToken::ctLeftBrack) return false;
  if (f.Has(TRefFlag::Typecasted)) {
    const TAbsTypedElement* Cast = AsTyped(c.InnermostTypecastType());
    return Cast != nullptr && Cast->IsPointerType();
  }
  if (!c.InAssignmentRightSide() || c.OpenSubprogCount() != 0) return false;
  const TAbsTypedElement* Target = AsTyped(c.AssignTargetElement);
  if (Target == nullptr) return false;
  // The target's reference at the ":=" tells whether it is written whole.
  const bool Reached = Target->RefCount() > 0 && (Target->GetLastRef().IsDereferenced() ||
                                                  Target->GetLastRef().Has(TRefFlag::ElementFollows));
  const int Kind = Reached ? Target->BaseTypeKind : Target->PasTypeKind;
  return Kind == ktPAnsiChar || Kind == ktPointer || Kind == ktPWideChar;
}

}  // namespace

void RecordReference(TAbsBaseElement* Element, const TLoc& Loc, const TRefFlags& InFlags,
                     TParserContextBase* Context) {
  if (Element == nullptr) return;
  TRefFlags f = InFlags;
  TAbsElement* tag1 = nullptr;
  TPascalParameter* tag3 = nullptr;
  TAbsElement* tag4 = nullptr;

  // A member referenced keeps its class or record.
  if (IsKeptMember(Element) && Element->Owner != nullptr) {
    const int ownerKind = TypeKindOf(Element->Owner);
    if (ownerKind == ktClass || ownerKind == ktRecord) Element->Owner->SetMustKeep(true);
  }
  // Undeclared (predefined, moduleless) elements collect no references.
  if (!Element->IsDeclared()) return;

  if (Context != nullptr) {
    TParserContextBase& c = *Context;
    const TCtxToken cur = c.CurrentTokenKind();
    const TCtxToken next = c.PeekKind();

    // An element of it is taken.
    if (cur == TCtxToken::ctLeftBrack || (cur == TCtxToken::ctSymbol && next == TCtxToken::ctLeftBrack))
      f.Include(TRefFlag::ElementFollows);
    // Dereference: reads the pointer. A "^" after the ")" of a call
    // (Slot(Index)^) dereferences the call's result, not its last argument.
    if (cur == TCtxToken::ctCaret ||
        (cur != TCtxToken::ctAssignment && next == TCtxToken::ctCaret && !c.ClosesArgumentList())) {
      f.Exclude(TRefFlag::Set);
      f.Include(TRefFlag::Read);
      if (!(cur == TCtxToken::ctRightPar && f.Has(TRefFlag::Typecasted))) f.Include(TRefFlag::Dereferenced);
    }
    // An element taken from a pointer (P[0] := 1) writes the memory it
    // points at: the pointer itself is read, as under "^". An index after
    // an object, a record or an interface goes to its type's default array
    // property (Obj[K] := V calls the setter on the object): the element is
    // read, as when the property is named.
    if (f.Has(TRefFlag::Set) && f.Has(TRefFlag::ElementFollows)) {
      const bool ThroughPointer = IsPointerTypedElement(Element) || HoldsGivenAddress(Element);
      if (ThroughPointer || IndexesDefaultProperty(Element)) {
        f.Exclude(TRefFlag::Set);
        f.Include(TRefFlag::Read);
        if (ThroughPointer) f.Include(TRefFlag::Dereferenced);
      }
    }
    // Enclosing statements and declarations.
    if (c.InLoop()) f.Include(TRefFlag::InLoop);
    if (c.InStatementKind(skAnonMethod)) f.Include(TRefFlag::InAnonMethod);
    if (c.InConditionalCode()) f.Include(TRefFlag::InCondCode);
    if (c.InStatementKind(skIfCondition)) f.Include(TRefFlag::InIfCond);
    if (c.ShortCircuitOperands > 0) f.Include(TRefFlag::ShortCircuited);
    if (c.InPropertyDeclaration()) f.Include(TRefFlag::PropDeclaration);
    if (c.InStatementKind(skUntilCondition)) f.Include(TRefFlag::RepeatCond);
    if (c.InStatementKind(skWhileCondition)) f.Include(TRefFlag::WhileCond);

    // A member of the method's own class reached through another qualifier:
    // another element, or for a field or property a value in parentheses
    // (TList(Dest).FItems, the object a cast or a call gives; a method
    // called so still runs its own code). A name that opens an index or an
    // argument (FList[FCells[Slot(N)]], Abs(Slot(N))) starts a designator
    // of its own: the element before the bracket is not its qualifier.
    if (IsNotSelfCandidate(Element)) {
      const TAbsSubprog* current = c.CurrentSubprog();
      if (current != nullptr && IsOwnOrInheritedMember(*current, *Element) && c.HasSteeringType()) {
        const bool afterDot = c.PrevTokenKind() == TCtxToken::ctDot;
        // The name just read is the previous token.
        const TCtxToken before = c.PrevTokenKind() == TCtxToken::ctSymbol ? c.PrevPrevTokenKind() : TCtxToken::ctOther;
        const bool opensOperand = (before == TCtxToken::ctLeftBrack || before == TCtxToken::ctLeftPar ||
                                   before == TCtxToken::ctComma) &&
                                  !c.InStatementKind(skWithBody);
        const TAbsElement* prev = opensOperand ? nullptr : c.PrevElement;
        if ((prev != nullptr && !prev->IsType() && !prev->IsParameter()) || (prev == nullptr && afterDot) ||
            (afterDot && !Element->IsSubprog() && c.FollowsCloseParen()))
          f.Include(TRefFlag::NotSelf);
      }
    }

    // Reads that cannot observe an unassigned value.
    bool safe = false;
    if (f.Has(TRefFlag::Read)) {
      const int kind = TypeKindOf(Element);
      // Arguments of SizeOf, High, Low, Length and the like, "@" operands,
      // the object a with header opens and initial values read no value,
      // also when a member of a record is named (SizeOf(R.Field)); an
      // argument of a call in the with header is read as anywhere else
      // (with TWriter.Create(Buffer) do). A routine named in a with header
      // or in the argument of Length or High is called: the with opens what
      // it gives, Length counts it.
      const bool called =
          Element->IsSubprog() && (c.InStatementKind(skWithExpression) || c.InStatementKind(skCallingSafeReadArgs));
      const bool safeContext =
          !called && (c.InStatementKind(skSafeReadArgs) || c.InStatementKind(skAtOperand) ||
                      c.InWithObjectExpression() || c.InDeclarationKind(dkInitialValue));
      const bool reachesMember =
          f.Has(TRefFlag::AlsoMemberAccess) || f.Has(TRefFlag::Dereferenced) || cur == TCtxToken::ctDot;
      if (reachesMember && c.InStatementKind(skAssignedArgs) && (kind == ktClass || IsPointerTypedElement(Element))) {
        // Assigned(Obj.Next), Assigned(P^.Next) and Assigned(P.Next) read
        // the member's value: the object or the pointer it is reached
        // through must be there.
        safe = false;
      } else if (f.Has(TRefFlag::AlsoMemberAccess) && kind != ktClass) {
        safe = safeContext || (kind == ktRecord ? HasSetReference(Element) : true);
      } else {
        safe = safeContext;
      }
      // A read of a local whose name the with object, of a type not known,
      // may hold as a member may not be the local's at all. Handed to a
      // routine the run does not know, it stays what that routine may read.
      if (!safe && Element == c.LocalMaybeWithMember && !f.Has(TRefFlag::UnkP)) safe = true;
      if (!safe && IsObjectTypedVariable(Element) &&
          (cur == TCtxToken::ctEquals || cur == TCtxToken::ctLeftChevron || cur == TCtxToken::ctRightChevron))
        safe = true;
    }
    // Address operands.
    if (c.InStatementKind(skAtOperand)) {
      f.Include(TRefFlag::AfterAt);
      safe = true;
    }
    if (c.InStatementKind(skAtOperandBrackets)) {
      f.Include(TRefFlag::AfterAtBeforeBrackets);
      safe = true;
    }
    if (NamesCharArrayAsPointer(*Element, f, c, next)) {
      f.Include(TRefFlag::AfterAt);
      safe = true;
    }
    if (safe) f.Include(TRefFlag::SafeRead);
    if (c.InDeclarationKind(dkInitialValue)) f.Include(TRefFlag::InitialValue);

    // For-statement parts, except parts.
    if (c.InStatementKind(skForStart))
      f.Include(TRefFlag::ForInit1);
    else if (c.InStatementKind(skForLimit))
      f.Include(TRefFlag::ForInit2);
    if (c.InStatementKind(skExceptPart)) f.Include(TRefFlag::InExcept);

    // Right side of an assignment: link source and target.
    if (f.Has(TRefFlag::Read)) {
      bool link = f.Has(TRefFlag::AssignSource);
      if (!link && !Element->IsConstructor() && !Element->IsType() && c.InAssignmentRightSide() &&
          c.OpenSubprogCount() == 0) {
        f.Include(TRefFlag::AssignSource);
        link = true;
      }
      if (link) {
        tag4 = c.AssignTargetElement;
        if (TAbsBaseElement* target = AsBase(c.AssignTargetElement)) {
          c.AssignSourceElement = Element;
          if (target->RefCount() > 0) {
            TRef last = target->GetLastRef();
            if (last.Tag4() == nullptr) {
              last.SetTag4(Element);
              target->Refs->PutRef(target->Refs->Count() - 1, last);
            }
          }
        }
      }
    }

    // Inside brackets: an index, or a name in one; its own index that
    // follows (A[I]) is not one, the one it stands in is (B[A[I]]).
    if (cur == TCtxToken::ctLeftBrack ? c.OpenBrackets() > 1
                                      : c.InStatementKind(skBrackets) || cur == TCtxToken::ctRightBrack)
      f.Include(TRefFlag::InBrackets);
    // Left side of ":=": a typecast there writes the element, unless a
    // member, an element or the memory it points at is what is written
    // (PRec(P).Field := 1, PRec(P)^ := R, Pointer(P^) := nil), or the cast
    // stands in an index (A[Integer(I)] := 1 reads I). A name in the
    // target's index is read, not written (A[I] := 1).
    if (c.InAssignmentLeftSide() && !f.Has(TRefFlag::InBrackets)) {
      f.Include(TRefFlag::InAssignLeftSide);
      // An address goes on past the ")" that close around it (the casts,
      // an Addr call): PPointer(Addr(P))^ := nil writes what it points at.
      TCtxToken after = next;
      if (f.Has(TRefFlag::AfterAt)) {
        std::string text;
        int n = 0;
        while (after == TCtxToken::ctRightPar && n < 64) after = c.LookAheadToken(++n, text);
        // The address stepped on (PWord(PByte(@Buf) + 2)^ := W), indexed
        // (PBytes(@Buf)^[I] := B) or with a member named (PQuad(@C)^.A :=
        // 0): the store reaches a part of the storage, and the rest of it
        // keeps what it held.
        const bool stepped =
            after == TCtxToken::ctOther && c.LookAheadToken(n, text) == after && (text == "+" || text == "-");
        const TCtxToken named = after == TCtxToken::ctCaret ? c.LookAheadToken(n + 1, text) : after;
        if (stepped || named == TCtxToken::ctLeftBrack || named == TCtxToken::ctDot)
          f.Include(TRefFlag::ElementFollows);
      }
      const bool designatorGoesOn =
          after == TCtxToken::ctDot || after == TCtxToken::ctCaret || after == TCtxToken::ctLeftBrack;
      // Dereferenced inside the cast (Pointer(P^)): the cast takes what the
      // pointer points at, which the store writes; the pointer is read.
      const bool castWhole = f.Has(TRefFlag::Read) && f.Has(TRefFlag::Typecasted) &&
                             !f.Has(TRefFlag::AlsoMemberAccess) && !f.Has(TRefFlag::Dereferenced);
      const TAbsTypedElement* cast = castWhole ? AsTyped(c.InnermostTypecastType()) : nullptr;
      if (castWhole && !designatorGoesOn && (f.Has(TRefFlag::AfterAt) || CastIsWholeTarget(c, next))) {
        // A store through a cast to a managed type (RawUtf8(P) := S), or
        // to one whose kind is unknown (TFileName of an unseen SysUtils),
        // may release the value held before: the old value is read as well.
        if (cast == nullptr || !cast->MayBeManaged()) f.Exclude(TRefFlag::Read);
        f.Include(TRefFlag::Set);
      } else if (castWhole && cast != nullptr &&
                 ((next == TCtxToken::ctDot && cast->PasTypeKind == ktRecord) ||
                  (next == TCtxToken::ctLeftBrack && cast->PasTypeKind == ktArrayStat))) {
        // A field or an element of the element itself seen as a record or
        // a static array (TVarData(V).VType := 1, TWords(Q)[0] := W): the
        // element is written in part.
        f.Include(TRefFlag::Set);
      } else if (CastsRecordToOtherLayout(*Element, f, c.InnermostTypecastType(), next)) {
        // A record seen as a record or a static array of another type
        // (TSpan(Pair).First := 1): its storage is written in part, through
        // members that are none of its own fields, which the coverage of its
        // fields cannot follow.
        f.Include(TRefFlag::Set);
      }
    }
    // Writes.
    if (f.Has(TRefFlag::Set)) {
      if (c.InStatementKind(skInlineVar)) f.Include(TRefFlag::InAssignLeftSide);
      f.Include(TRefFlag::AssignTarget);
    }
    // Followed by False or True, unless the literal is an index of it
    // (Names[True] := S).
    if (cur != TCtxToken::ctLeftBrack && c.NextIsBooleanLiteral()) f.Include(TRefFlag::Bool);
    // Arguments: the receiving parameter; memory routines.
    if (IsArgRefFlags(f) && !f.Has(TRefFlag::AlsoMemberAccess)) {
      tag3 = c.CurrentParam;
      // GetMem(P.Buf, N) or New(P^.Next) allocates a part of what the name
      // reaches, not the variable itself.
      const bool PartPassed = cur == TCtxToken::ctDot || cur == TCtxToken::ctCaret || cur == TCtxToken::ctLeftBrack;
      if (Element->IsVariable() && !PartPassed) MarkCreatedOrFreedArgument(tag3, f);
    }
    MarkFixedLayoutValue(Element, f, tag3, cur);
    // Typecasts.
    if (f.Has(TRefFlag::Typecasted)) tag1 = c.InnermostTypecastType();
    MarkMeasuredRecord(Element, f, tag3, cur, next);
  }

  // A routine is never an assignment target.
  if (Element->IsSubprog()) f.Exclude(TRefFlag::AssignTarget);

  // Branches of an if statement; member access.
  if (Context != nullptr) {
    if (!f.Has(TRefFlag::InIfCond)) Context->IncludeIfBranch(f);
    if (Context->CurrentTokenKind() == TCtxToken::ctDot) f.Include(TRefFlag::AlsoMemberAccess);
  }

  // Argument passing meaning, then the entry.
  TRefFlags normalized;
  NormalizeArgRefFlags(f, normalized);
  MarkCountedEnumeration(Element, f, tag3);
  if (tag1 != nullptr) MarkEnumerationCast(tag1, Element);
  Element->GetRefs().Add(Element, Context, Loc, normalized, 0, tag1, nullptr, tag3, tag4);
  // What reaches a member of a generic instance (a call chosen among the
  // instance's overloads, a field read through a variable of the instance)
  // reaches the generic's own declaration.
  if (TAbsBaseElement* Own = Element->GenericMember())
    Own->GetRefs().Add(Own, Context, Loc, normalized, 0, tag1, nullptr, tag3, tag4);
}

void LinkAssignmentThroughMember(const TRef& QualifierRef, const TAbsBaseElement* Qualifier, TAbsElement* Member) {
  TAbsBaseElement* Target = AsBase(QualifierRef.Tag4());
  if (Target == nullptr || Target == Qualifier || !HasRefs(Target)) return;
  TRef TargetRef = Target->GetLastRef();
  if (TargetRef.Tag4() != Qualifier) return;
  TargetRef.SetTag4(Member);
  Target->ReplaceLastRef(TargetRef);
}

}  // namespace kiv
