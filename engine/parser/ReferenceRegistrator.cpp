#include "parser/ReferenceRegistrator.h"

#include "flow/BufferRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/CaseMismatches.h"
#include "model/ElementLookups.h"
#include "model/Elements.h"
#include "model/ReferenceRecording.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "parser/CodeParser.h"
#include "parser/Overloads.h"
#include "parser/Stacks.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/Keywords.h"

namespace kiv {

namespace {

// What a cast around a name reads or writes as the cast's type: a variable,
// a parameter, or a field, also one named inside a method of its class
// without Self (PWideChar(@FLine[Run]), Byte(FCodes[I])).
bool HoldsCastValue(const TAbsElement* E) {
  return E != nullptr && (E->IsVariableOrDescendant() || E->IsParameter() || E->IsField());
}

// Predefined elements get no references, except the variable Self, which
// stands for the method's object.
bool GetsReference(const TAbsElement* E, const TAnalysisGlobals& G) {
  return E != nullptr && (!E->IsPredefined() || E == G.PredefinedTypeRegister.Self);
}

// A record or old-style object type, or a record helper: the Self of a
// record helper is a value of the type it helps (an enumeration, a set, a
// number, a record), never an object. A class helper's Self is the object
// it helps.
bool NamesRecordOrObject(const TAbsElement* E) {
  const TPascalType* T = AsType(E);
  return T != nullptr && (T->IsRecordType() || (!T->IsHelper() && T->IsOldObjectType()));
}

bool IsClassRefTyped(const TAbsElement* E) {
  const TAbsTypedElement* T = AsTyped(E);
  return T != nullptr && T->PasTypeKind == ktClassRef;
}

// A value of an interface type: a variable, parameter, field or property of
// one, or a function returning one.
bool IsInterfaceValue(const TAbsElement* E) {
  const TAbsBaseElement* B = AsBase(E);
  if (B == nullptr || B->IsType()) return false;
  const TAbsTypedElement* T = AsTyped(B);
  if (B->IsFunctionOrDescendant() && !B->IsConstructor()) T = static_cast<const TPascalFunction*>(B)->ResultVar.get();
  return T != nullptr && (T->PasTypeKind == ktInterface || T->PasTypeKind == ktDispInterface);
}

// The declared member a member element stands for (an instance's field or property).
TAbsElement* DeclaredMember(TAbsElement* Member) {
  if (Member->IsPropertyInstance()) {
    TAbsElement* P = static_cast<TPascalPropertyInstance*>(Member)->Prop;
    return P != nullptr ? P : Member;
  }
  if (Member->IsFieldInstance()) {
    TAbsElement* F = static_cast<TPascalFieldInstance*>(Member)->StrucField;
    return F != nullptr ? F : Member;
  }
  return Member;
}

// A mark array entry, grown when the array is shorter.
// A member, an element or a dereference follows the element through a
// reference it holds (Obj.Field, Intf.Prop, P^, Obj[I]): what a routine is
// handed is that member, which leaves the element itself as it was. A
// record or an array holds its members, and a type the run does not know
// may be either; but an exception handler's variable holds an object, of
// whatever class its on clause names. A member of a Variant (V.Name,
// V.Parent.Name) is what a late-bound call on it gives back: a value,
// which the variant is only read for. A type the run does not see that an
// "as" names is a class or an interface.
bool LeadsThroughReference(const TAbsElement* Element, TToken Next) {
  if (Next != toDot && Next != toCaret && Next != toLeftBrack) return false;
  if (Element->IsExceptionVar() || HoldsUnseenReference(Element)) return true;
  const int Kind = TypeKindOf(Element);
  return IsReferenceKind(Kind) || (Next == toDot && IsVariantKind(Kind));
}

// A cast of a variable to a type of its size names the variable itself
// (TObject(V), Integer(C)), which a routine may take by reference and
// write. A cast that converts the value (PChar(S), string(P)) or changes
// its size (Byte(I)) hands on a value.
bool CastNamesVariable(const TAbsElement* Cast, const TAbsElement* Variable, TCompilerTarget Target) {
  const int CastKind = TypeKindOf(Cast), VariableKind = TypeKindOf(Variable);
  if (IsStringKind(CastKind) || IsStringKind(VariableKind)) return false;
  const int32_t CastSize = TypeKindSize(CastKind, Target), VariableSize = TypeKindSize(VariableKind, Target);
  return CastSize < 0 || VariableSize < 0 || CastSize == VariableSize;
}

uint8_t& MarkAt(TUseMarkArray& Marks, size_t Index) {
  if (Index >= Marks.size()) Marks.resize(Index + 1, 0);
  return Marks[Index];
}

// Index of the uses entry of module ModIdx; -1 when none.
int32_t UsesIndexOf(const std::vector<TNamedModule>* Uses, TModIndex ModIdx) {
  if (Uses == nullptr) return -1;
  for (size_t I = 0; I < Uses->size(); ++I)
    if ((*Uses)[I].ModIdx == ModIdx) return static_cast<int32_t>(I);
  return -1;
}

// Inside Inner, Result names the result of a function nested in F (Inner
// itself or one between), not F's own. The owner chain is bounded: a
// routine's owners are declared around it.
bool ResultOfNestedFunction(const TAbsSubprog* Inner, const TAbsSubprog* F) {
  for (int Depth = 0; Inner != nullptr && Inner != F && Depth < 256; ++Depth, Inner = Inner->SubprogOwner)
    if (Inner->IsFunctionOrOperator()) return true;
  return false;
}

}  // namespace

TRefRegistrator::TRefRegistrator(ILookupContext& AContext, TAnalysisGlobals& AGlobals, TModuleUses AUses,
                                 TLookupRecords ARecords, TModIndex AModIdx, TOverloadCallsStack& AOverloadCalls)
    : FContext(&AContext),
      FGlobals(&AGlobals),
      FUses(AUses),
      FRecords(ARecords),
      FModIdx(AModIdx),
      FOverloadCalls(&AOverloadCalls) {}

TRefRegistrator::~TRefRegistrator() = default;

const TBufferRoutineNames* TRefRegistrator::BufferRoutineNames() {
  if (FOwnedBufferNames == nullptr && FGlobals->Names)
    FOwnedBufferNames = std::make_unique<TBufferRoutineNames>(InternBufferRoutineNames(*FGlobals->Names));
  return FOwnedBufferNames.get();
}

void TRefRegistrator::RegisterDeclaration(const TLoc& Loc, TAbsElement* Element) {
  if (Element != nullptr) Element->SetDeclLoc(Loc);
}

void TRefRegistrator::MarkImplemented(const TLoc& Loc, TAbsSubprog* Subprog) {
  if (Subprog == nullptr) return;
  Subprog->SetImplemented(true);
  Subprog->ImplementationBeginsLoc = Loc;
  Subprog->CodeBeginsLoc = Loc;
}

void TRefRegistrator::MarkClassRefTarget(const TAbsElement* Element) {
  TAbsElement* Target = FContext->TargetElement();
  if (!FContext->InAssignmentRightSide() || Target == nullptr || Target == Element) return;
  if (!Target->IsVariableOrDescendant()) return;
  static_cast<TAbsPascalVariable*>(Target)->AddFlagToLastSetRef(static_cast<int>(TRefFlag::CRef));
}

void TRefRegistrator::RegisterRead(const TLoc& Loc, TAbsElement* Element, TRefFlags Flags, TAbsElement* Qualifier,
                                   std::string_view Text) {
  if (Element == nullptr) return;
  // Which routine of an overloaded name is meant is known only when its
  // argument list closes: the call is referenced then. A property's accessor
  // is no call: the lookup has chosen it by its argument count already.
  if (Element->IsOverload() && Element->IsBaseElement() && !FContext->InPropertyDeclaration()) {
    TAbsSubprog* Context = FContext->InnermostSubprog();
    TOverloadCall* Opened = nullptr;
    if (!IsOverloadCallPending(*FOverloadCalls, Element, Context)) {
      auto Call = std::make_unique<TOverloadCall>(static_cast<TAbsBaseElement*>(Element), Context, FModIdx);
      Opened = Call.get();
      if (FContext->PrevTokenKind() == toDot && FContext->HasSteeringType() &&
          FContext->SteeringKindOrZero() != stkWithScope)
        Opened->ReachedThrough = FContext->SteeringType();
      FOverloadCalls->Push(std::move(Call));
    }
    // The qualifier reaches the member all the same (P^.Add(X)). The call
    // keeps which of its references that is: the arguments may reference
    // the qualifier again (R.Done(R.Init(4))) before the call is bound.
    TAbsBaseElement* Reached = LinkMemberAccess(Element, true);
    if (Opened != nullptr && Reached != nullptr && HasRefs(Reached)) {
      Opened->Qualifier = Reached;
      Opened->QualifierRef = Reached->RefCount() - 1;
    }
    return;
  }
  Flags.Include(TRefFlag::Read);
  // A member named after "Intf." is reached through the interface, also where
  // the sole implementing class's member stands for the interface's.
  if (FContext->PrevTokenKind() == toDot && IsInterfaceValue(Qualifier)) Flags.Include(TRefFlag::ThroughInterface);
  if (IsClassRefTyped(Qualifier)) {
    Flags.Include(TRefFlag::CRef);
    MarkClassRefTarget(Element);
  }
  if ((FContext->PrevTokenKind() == toSymbol && FContext->TokenKind() != toRightBrack) || PassCastToMember(Element))
    ApplyTypecastFlags(Element, Flags);
  if (GetsReference(Element, *FGlobals))
    RecordReference(Loc, Element, Text, Flags);
  else if (const TAbsBaseElement* B = AsBase(Element))
    NoteWithHolderAccess(Loc, *B, Flags);
  LinkMemberAccess(Element);
  if (IsClassRefTyped(Element)) MarkClassRefTarget(Element);
  MarkUnitUsed(Element->GetModIdx());
}

void TRefRegistrator::AddRef(const TLoc& Loc, TAbsElement* Element, TRefFlags Flags, std::string_view Text) {
  if (Element == nullptr) return;
  if (GetsReference(Element, *FGlobals)) {
    TPascalFunction* F = AsFunction(Element);
    if (F != nullptr && Element->IsFunctionOrOperator() &&
        (FContext->TokenKind() == toAssignment || FContext->InAssignmentLeftSide())) {
      // The function's name assigned inside its body sets its result.
      if (TPascalVariable* Result = NameAsResult(*F))
        Result->AddReference(Loc, MakeRefFlags({TRefFlag::Set}), FContext->RefContext());
    } else {
      if (FContext->Typecasts().IsNotEmpty() && (HoldsCastValue(Element) || FContext->IsSelf()))
        ApplyTypecastFlags(Element, Flags);
      Flags.Include(TRefFlag::Set);
      if (TAbsBaseElement* B = AsBase(Element)) {
        B->AddReference(Loc, Flags, FContext->RefContext());
        RecordSideEffects(Loc, B, Text, Flags);
      }
      MarkUnitUsed(Element->GetModIdx());
    }
  } else if (const TAbsBaseElement* B = AsBase(Element)) {
    Flags.Include(TRefFlag::Set);
    NoteWithHolderAccess(Loc, *B, Flags);
  }
  LinkMemberAccess(Element);
}

TPascalVariable* TRefRegistrator::NameAsResult(TPascalFunction& F) {
  // It is the old way of naming the result only where Result would name it
  // too: inside a function nested in it, Result is the nested one's own.
  if (!ResultOfNestedFunction(FContext->InnermostSubprog(), &F)) F.SetNameAsResult(true);
  return F.ResultVar.get();
}

void TRefRegistrator::RegisterArgument(const TLoc& Loc, TAbsElement* Element, int32_t ArgIndex,
                                       std::string_view Text, TAbsElement* FormalParameter, bool ThroughAddress) {
  if (Element == nullptr) return;
  FContext->SetCurrentParameter(FormalParameter);
  TRefFlags Flags;
  TRefFlags Second;
  if (FormalParameter != nullptr) {
    const TAbsSubprog* Routine = AsBase(FormalParameter) ? AsBase(FormalParameter)->SubprogOwner : nullptr;
    bool WinApiInfo = false;
    const TBufferRoutineNames* Names = BufferRoutineNames();
    const bool Writes = Names != nullptr && WritesBufferArgument(*Names, Routine, ArgIndex, WinApiInfo);
    const int Kind = FormalParameter->ParamKind();
    if (Writes) {
      Flags = MakeRefFlags({TRefFlag::Set, TRefFlag::OutP});
    } else if (Kind == efVarParam || Kind == efUntypedVarParam) {
      Flags = MakeRefFlags({TRefFlag::Set, TRefFlag::VarP});
      // What an intrinsic reads and writes (Inc(R.F)) is the member that
      // follows the dot: the element before it is reached as for any var
      // argument, once, and the member's reference says what is done.
      uint16_t Access = 0;
      const TToken After = FContext->TokenKind();
      const bool Whole = After == toRightPar || After == toComma, Indexed = After == toLeftBrack;
      if (After != toDot &&
          GetIntrinsicArgumentAccess(Routine, ArgIndex, Whole || Indexed ? Element : nullptr, Indexed, Access)) {
        const bool Reads = (Access & 0x0400) != 0, Written = (Access & 0x0040) != 0;
        if ((Access & 0x0800) != 0 && Written) {
          Flags.Include(TRefFlag::Handled);
          Flags.Include(TRefFlag::AssignSource);
          Flags.Exclude(TRefFlag::Set);
          Flags.Include(TRefFlag::Read);
          Second = MakeRefFlags({TRefFlag::Set, TRefFlag::AssignTarget, TRefFlag::VarP, TRefFlag::Handled});
        } else if (Reads && !Written) {
          Flags.Include(TRefFlag::Handled);
          Flags.Exclude(TRefFlag::Set);
          Flags.Include(TRefFlag::Read);
        } else if (Written && !Reads) {
          Flags.Include(TRefFlag::Handled);
        }
      }
    } else if (Kind == efOutParam || Kind == efUntypedOutParam) {
      Flags = MakeRefFlags({TRefFlag::Set, TRefFlag::OutP});
    } else if (Kind == efConstParam || Kind == efUntypedConstParam) {
      Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::ConstP});
    } else if (Kind == efValParam) {
      Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::ValP});
    } else {
      Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::UnkP});
    }
    if (WinApiInfo) Flags.Include(TRefFlag::ParamWinApiInfo);
  } else {
    Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::UnkP});
  }

  // The operand itself is only read, as a pointer under "^" is, also where
  // an intrinsic would read and then write it whole (Inc((PCells(P))^[K])).
  // One that a ")" closes is cast (PByte(P) + N): the cast value is what the
  // address is made from, as in PByte(P)^, and the cast marks it.
  if (ThroughAddress && (Flags.Has(TRefFlag::Set) || !Second.Empty())) {
    Flags.Exclude(TRefFlag::Set);
    Flags.Include(TRefFlag::Read);
    if (FContext->TokenKind() != toRightPar) Flags.Include(TRefFlag::Dereferenced);
    Second = TRefFlags{};
  }
  if (Flags.Has(TRefFlag::UnkP) && LeadsThroughReference(Element, FContext->TokenKind())) {
    Flags.Exclude(TRefFlag::UnkP);
    // The pointer is only read; what it points at, handed on whole, is
    // left to the routine.
    const TToken After = FContext->PeekKind();
    if (FContext->TokenKind() == toCaret && IsPointerLikeKind(TypeKindOf(Element)) &&
        (After == toRightPar || After == toComma))
      Flags.Include(TRefFlag::PointeeToUnknown);
  }

  if (Flags.Has(TRefFlag::Read) || Flags.Has(TRefFlag::ValP) || Flags.Has(TRefFlag::ConstP) ||
      Flags.Has(TRefFlag::UnkP))
    RegisterRead(Loc, Element, Flags, FContext->LastElement(), Text);
  else if (Flags.Has(TRefFlag::Set))
    AddRef(Loc, Element, Flags, Text);
  if (!Second.Empty()) AddRef(Loc, Element, Second, Text);
  MarkUnitUsed(Element->GetModIdx());
}

void TRefRegistrator::RegisterPlainRead(const TLoc& Loc, TAbsElement* Element, bool SafeRead, bool InAsm) {
  if (Element == nullptr) return;
  TRefFlags Flags = MakeRefFlags({TRefFlag::Read});
  if (SafeRead) Flags.Include(TRefFlag::SafeRead);
  if (InAsm) Flags.Include(TRefFlag::AsmCode);
  // Written under its own name: no letter-case record.
  if (GetsReference(Element, *FGlobals)) RecordReference(Loc, Element, {}, Flags);
  MarkUnitUsed(Element->GetModIdx());
}

void TRefRegistrator::RecordReference(const TLoc& Loc, TAbsElement* Element, std::string_view Text,
                                      const TRefFlags& Flags) {
  TAbsBaseElement* B = AsBase(Element);
  if (B == nullptr) return;
  B->AddReference(Loc, Flags, FContext->RefContext());
  RecordSideEffects(Loc, B, Text, Flags);
}

namespace {

// A variable whose elements are records, held in it (not objects it refers
// to); old-style objects are held in it in the same way.
bool IsArrayOfRecords(const TAbsBaseElement* E) {
  const TAbsTypedElement* T = E != nullptr && E->IsPascalVariable() ? AsTyped(E) : nullptr;
  return T != nullptr && (T->PasTypeKind == ktArrayStat || T->PasTypeKind == ktArrayDyn) &&
         (T->BaseTypeKind == ktRecord || T->BaseTypeKind == ktOldObject);
}

// The record type of the elements of an array variable whose elements are
// records held in it; a field instance of a named array type knows it
// through the field it stands for.
const TAbsBaseElement* RecordElementTypeOf(const TAbsBaseElement* E) {
  if (IsArrayOfRecords(E)) return AsTyped(E)->BaseType;
  if (E == nullptr || !E->IsFieldInstance()) return nullptr;
  const TPascalField* F = static_cast<const TPascalFieldInstance*>(E)->StrucField;
  return F != nullptr && IsArrayOfRecords(F) ? F->BaseType : nullptr;
}

}  // namespace

void TRefRegistrator::RecordSideEffects(const TLoc& Loc, TAbsBaseElement* Element, std::string_view Text,
                                        const TRefFlags& Flags) {
  // The statement's elements (routine bodies only: each statement empties
  // the list): a method call resolved later among overloads finds its
  // qualifier here.
  if (FContext->InnermostSubprog() != nullptr) FGlobals->Scratch().StatementElements.push_back(Element);
  const bool Member = Element->IsMemberKind();
  TAbsBaseElement* Owner = Element->Owner;
  // The owner's last reference names the member reached through it. A
  // member of one of its elements (F(Items[0].Field)) is what an argument
  // hands on, not the owner: as for a member reached directly, the owner's
  // reference names no receiving parameter.
  if (Member && HasRefs(Owner)) {
    TRef R = Owner->GetLastRef();
    R.SetTag2(DeclaredMember(Element));
    // A property of the qualifier (Obj.Prop): the member access link below
    // passes property instances by. As there, a qualifier named inside a
    // cast is no operand of it (TPixel(Layer.Image.Bits[I]) casts the
    // element); one a cast's ")" closes (TList(P).Count) is.
    if (Element->IsPropertyInstance()) {
      LinkAssignmentThroughMember(R, Owner, Element);
      if (!R.Has(TRefFlag::Is) && FContext->PrevTokenKind() == toDot && !FContext->FollowsCloseParen()) {
        R.Flags.Exclude(TRefFlag::InTypecast);
        R.Flags.Exclude(TRefFlag::Typecasted);
      }
    }
    if (R.Has(TRefFlag::ElementFollows) && !Owner->IsType()) R.SetTag3(nullptr);
    // A member of an element of an array of records written (Stack[I].First
    // := N, R.Cells[I].First := N) writes the element in part, as A[I] := N
    // writes it whole.
    if (Flags.Has(TRefFlag::Set) && R.Has(TRefFlag::ElementFollows) && R.Has(TRefFlag::InAssignLeftSide) &&
        RecordElementTypeOf(Owner) != nullptr) {
      R.Flags.Exclude(TRefFlag::Read);
      R.Flags.Include(TRefFlag::Set);
    }
    Owner->ReplaceLastRef(R);
  }
  if (!Text.empty() && FContext->Recording() && Element->DiffersOnlyInCase(Text))
    if (TBadCaseElements* BadCase = CurrentRecords().BadCaseElements)
      BadCase->Add(std::string(Text), Loc, BadCaseIdOf(Element));
  // In a with body a member of the with object reads that object
  // implicitly, once per place. A type opened by a with is no object. A
  // with object that is a field of a record variable (with R.Inner do) is
  // reached through that variable, which the member reads in the same way.
  if (Member && Owner != nullptr && !Owner->IsType() && FContext->InStatementKind(skWithBody)) {
    TRefFlags Implicit = OwnerFlagsOfMemberWrite(Flags);
    Implicit.Include(TRefFlag::Implicit);
    Implicit.Include(TRefFlag::AlsoMemberAccess);
    // A cast around the member (Cardinal(Count)) casts the member, not the
    // object it is reached through.
    Implicit.Exclude(TRefFlag::Typecasted);
    Implicit.Exclude(TRefFlag::InTypecast);
    // Each names the member reached through it, as L.Cells names Cells:
    // what runs on the member (with L do Cells[0].Add(1)) is seen from L.
    TAbsBaseElement* O = Owner;
    TAbsElement* Part = Element;
    for (; O != nullptr && !O->HasRefAt(Loc); Part = O, O = O->IsFieldInstance() ? O->Owner : nullptr) {
      O->AddReference(Loc, Implicit, FContext->RefContext());
      if (HasRefs(O) && O->GetLastRef().Loc == Loc && O->GetLastRef().Tag2() == nullptr) {
        TRef R = O->GetLastRef();
        R.SetTag2(Part);
        O->ReplaceLastRef(R);
      }
    }
    // The with object named on the member's own line (with R do Count := 0):
    // its reference there is the one the member write reaches through, and
    // names the member written, as the reference made for it would.
    if (O != nullptr && Flags.Has(TRefFlag::Set))
      if (const int32_t At = O->IndexOfRefAt(Loc); At >= 0) {
        TRef R = (*O->Refs)[At];
        R.Flags.Include(TRefFlag::InAssignLeftSide);
        R.Flags.Include(TRefFlag::AlsoMemberAccess);
        R.SetTag2(Part);
        O->Refs->PutRef(At, R);
      }
  }
  NoteWithHolderAccess(Loc, *Element, Flags);
}

void TRefRegistrator::NoteWithHolderAccess(const TLoc& Loc, const TAbsBaseElement& Element, const TRefFlags& Flags) {
  const TAbsBaseElement* Owner = Element.Owner;
  if (Element.IsMemberKind() && Owner != nullptr && Owner->IsType() && FCodeParser != nullptr &&
      FContext->InStatementKind(skWithBody))
    if (TAbsBaseElement* Holder = FCodeParser->WithObjects().HolderOf(Owner);
        Holder != nullptr && !Holder->HasRefAt(Loc)) {
      TRefFlags Implicit = MakeRefFlags({TRefFlag::Read, TRefFlag::Implicit, TRefFlag::AlsoMemberAccess});
      if (Flags.Has(TRefFlag::Set) || Flags.Has(TRefFlag::VarP) || Flags.Has(TRefFlag::OutP))
        Implicit.Include(TRefFlag::Set);
      // A method called on the object (not a class method) is handed the
      // object as Self, which it may change (Items[I].Clear).
      else if (Element.IsMethod() && !Element.IsClassMethod())
        Implicit.Include(TRefFlag::VarP);
      Holder->AddReference(Loc, Implicit, FContext->RefContext());
      // A holder that is a field of a record variable (with F(R.Items[I])^
      // do) is reached through that variable, as R.Items[I].Size := 0 is.
      const TRefFlags Outer = OwnerFlagsOfMemberWrite(Implicit);
      for (TAbsBaseElement* O = Holder->IsFieldInstance() ? Holder->Owner : nullptr; O != nullptr && !O->HasRefAt(Loc);
           O = O->IsFieldInstance() ? O->Owner : nullptr)
        O->AddReference(Loc, Outer, FContext->RefContext());
    }
}

void TRefRegistrator::ApplyTypecastFlags(TAbsElement*& Element, TRefFlags& Flags) {
  TTypecastStack& Casts = FContext->Typecasts();
  if (!Casts.IsNotEmpty() || !(HoldsCastValue(Element) || FContext->IsSelf())) return;
  const TPascalType* MethodType = FGlobals->PredefinedTypeRegister.Method;
  if (const TAbsBaseElement* B = AsBase(Element); MethodType != nullptr && B && B->PasType == MethodType) {
    Casts.Clear();
    // The method pointer cast whole on the left of ":=" (TNotifyEvent(M) :=
    // Changed) is the variable written whole, as without the cast.
    if (FContext->InAssignmentLeftSide() && FContext->TokenKind() == toRightPar &&
        FContext->PeekKind() == toAssignment) {
      Flags.Exclude(TRefFlag::Read);
      Flags.Include(TRefFlag::Set);
    }
    return;
  }
  // Self of a class method is the object, which the predefined variable Self
  // stands for; in a method of a record, an old-style object or a record
  // helper Self is that value itself, bound to the type of the method.
  if (FContext->IsSelf() && FGlobals->PredefinedTypeRegister.Self != nullptr && !NamesRecordOrObject(Element)) {
    Element = FGlobals->PredefinedTypeRegister.Self;
    FContext->SetLastElement(Element);
  }
  if (Flags.Has(TRefFlag::AlsoMemberAccess)) return;
  // A name in an index the operand opened (Integer(V[I, 0]), Byte(Grid[Row
  // + 1, Col])) is read to select the element that is cast: it is neither
  // cast nor an operand of the cast, and passes no variable.
  const TParserContextBase* Where = FContext->RefContext();
  const int32_t Open = Where != nullptr ? Where->OpenBrackets() - (FContext->TokenKind() == toLeftBrack ? 1 : 0) : 0;
  if (Where != nullptr && Open > Casts.Peek().Brackets) {
    Flags.Exclude(TRefFlag::UnkP);
    return;
  }
  const bool OperatorNext = FContext->TokenKind() != toRightPar &&
                            (IsOperatorToken(FContext->PeekKind()) || IsOperatorKeyword(FContext->PeekKeywordId()));
  if (Casts.TopOperand() || OperatorNext) {
    Flags.Include(TRefFlag::InTypecast);
  } else {
    Flags.Include(TRefFlag::Typecasted);
    if (Casts.TopAddressOf()) Flags.Include(TRefFlag::AfterAt);
    // An operator may still follow what goes on after the name (the index
    // of Dest^[7] - P): the cast remembers the reference it takes whole.
    if (TAbsBaseElement* B = AsBase(Element); B != nullptr && Where != nullptr && Casts.Peek().Whole == nullptr) {
      TTypecast& Top = Casts.Peek();
      Top.Whole = B;
      Top.WholeRef = B->RefCount();
      // A name read as its index opens (P[H.Len]) has that bracket counted
      // already: the name stands outside it, and what its index reaches is
      // no part of the designator the cast took.
      Top.WholeBrackets = Where->OpenBrackets() - (FContext->TokenKind() == toLeftBrack ? 1 : 0);
      Top.WholeCallees = Where->OpenSubprogCount();
    }
  }
  // A variable cast as a whole argument, TObject(V) or Integer(C), still
  // passes the variable: a routine the run does not know may take it by
  // reference and write it. Converting casts (PChar(S), Byte(I)) and
  // values computed from a cast pass values.
  const bool WholeArgument = FContext->TokenKind() == toRightPar &&
                             (FContext->PeekKind() == toComma || FContext->PeekKind() == toRightPar);
  if (!WholeArgument || Flags.Has(TRefFlag::InTypecast) ||
      !CastNamesVariable(Casts.Peek().Type, Element, FGlobals->Settings.Target))
    Flags.Exclude(TRefFlag::UnkP);
}

TAbsBaseElement* TRefRegistrator::MemberQualifier(TAbsElement* Element, bool& OnElement) const {
  OnElement = false;
  if (Element == nullptr) return nullptr;
  // A member is reached on the element before it only through a dot (P.X,
  // P^.X, TRec(V).X); the name after an operator, ":=" or a comma is an
  // operand of its own (Run := P - FLine). An attribute's name calls its
  // class's constructor with no dot written ([Table('id')]).
  if (FContext->PrevTokenKind() != toDot && FContext->PrevPrevTokenKind() != toDot && !FContext->InAttribute())
    return nullptr;
  TAbsBaseElement* Last = AsBase(FContext->LastElement());
  // A property of what a pointer points at (P^.Names) is read as an
  // instance; the dot after the "^" reaches it on the pointer as for a field.
  const bool PropertyThroughCaret =
      Element->IsPropertyInstance() && Last != nullptr && HasRefs(Last) && Last->GetLastRef().IsDereferenced();
  if (!Element->IsMemberKindNoPropInstance() && !PropertyThroughCaret) return nullptr;
  const TAbsBaseElement* Member = AsBase(Element);
  if (Last == nullptr || Member == nullptr || !HasRefs(Last) || Member->Owner == nullptr) return nullptr;
  const TAbsTypedElement* LastTyped = AsTyped(Last);
  const bool PointerTyped = LastTyped != nullptr && LastTyped->IsPointerType();
  const TRef R = Last->GetLastRef();
  // The qualifier cast to the member's own type (TRec(V).Method), or to an
  // alias of it: the member is reached on the variable.
  const bool CastToOwner = R.Has(TRefFlag::Typecasted) && IsSameTypeIdentity(AsBase(R.Tag1()), Member->Owner);
  // A member of a helper of the qualifier's type (K.Parse(S), K of an
  // enumeration with a record helper).
  const TPascalType* Helper = AsType(Member->Owner);
  const bool OfHelper = Helper != nullptr && Helper->Helps != nullptr &&
                        (Last->PasType == Helper->Helps || AreCompatibleTypes(Last, Helper->Helps));
  // A method of the record type of an element taken from an array of
  // records held in the variable (Items[I].Clear, R.Cells[0].Add(1)): the
  // element is Self, as in a with of that element, and the method may
  // change it there.
  OnElement = R.IsElementFollows() && Member->Owner != nullptr && RecordElementTypeOf(Last) == Member->Owner &&
              Element->IsMethod() && !Element->IsClassMethod() && !Element->IsConstructor() &&
              FContext->PrevPrevTokenKind() == toRightBrack;
  // A class method called through a class reference (Kind.ClassParent):
  // the reference names the class the method is called on.
  const TAbsBaseElement* RefType = IsClassRefTyped(Last) ? BottomOrSelf(Last->PasType) : nullptr;
  const bool OnClassRef = RefType != nullptr && Element->IsClassMethod() && !Element->IsConstructor() &&
                          AreCompatibleTypes(RefType->Owner, Member->Owner);
  if (!(AreCompatibleTypes(Last, Member->Owner) || Last->PasType == Member->Owner || PointerTyped || CastToOwner ||
        OfHelper || OnElement || OnClassRef))
    return nullptr;
  return Last;
}

TAbsBaseElement* TRefRegistrator::LinkMemberAccess(TAbsElement* Element, bool Pending) {
  bool OnElement = false;
  TAbsBaseElement* Last = MemberQualifier(Element, OnElement);
  if (Last == nullptr) return nullptr;
  TRef R = Last->GetLastRef();
  // A member not yet referenced (an overload still to be chosen) has no
  // reference to match; the chosen one names itself in R when it is known.
  if (!Pending && !RefsCompatible(R, AsBase(Element)->GetLastRef())) return nullptr;
  // A member reached inside a cast (PByte(P^.Next)): the cast is the
  // member's. One reached on what a cast gives (TRec(V).Field) keeps it.
  const bool Uncast = !R.Has(TRefFlag::Is) && !FContext->FollowsCloseParen();
  if (!R.Has(TRefFlag::Is)) R.Flags.Include(TRefFlag::AlsoMemberAccess);
  if (!Pending) {
    R.SetTag2(Element);
    LinkAssignmentThroughMember(R, Last, Element);
  }
  if (Element->IsConstructor()) R.Flags.Include(TRefFlag::SafeRead);
  // A method called on an argument (F(R.Twice)): what is handed on is what
  // the call gives, and the variable is only read to call it.
  if (Element->IsSubprog() && R.IsUnkP()) R.Flags.Exclude(TRefFlag::UnkP);
  if (OnElement) R.Flags.Include(TRefFlag::VarP);
  Last->ReplaceLastRef(R);
  if (Uncast) UncastReachedThrough(*Last);
  MarkMethodCallOnField(*Last, *Element);
  if (Element->IsSubprog()) NoteReceiver(*Last, *Element);
  return Last;
}

void TRefRegistrator::NoteReceiver(TAbsBaseElement& Receiver, const TAbsElement& Method) {
  FReceiverMethod = &Method;
  FReceiverRefs.clear();
  // The receiver, then each variable or field that holds it in its own
  // storage and whose last reference reaches it. One that refers to the
  // storage (Obj.FRec.Done) is read to reach it before the arguments are.
  const TAbsBaseElement* Part = nullptr;
  TChainGuard Guard;
  for (TAbsBaseElement* E = &Receiver; E != nullptr && HasRefs(E) && Guard.Next(E);
       E = E->IsFieldInstance() ? E->Owner : nullptr) {
    const int Kind = TypeKindOf(E);
    if (Kind == ktUnknown || IsReferenceKind(Kind)) return;
    const TRef& R = E->GetLastRef();
    if (Part != nullptr && (!R.Has(TRefFlag::AlsoMemberAccess) || R.Tag2() != Part)) return;
    FReceiverRefs.push_back({E, E->RefCount() - 1});
    Part = E;
  }
}

std::vector<TElementRef> TRefRegistrator::TakeReceiverOf(const TAbsElement* Method) {
  std::vector<TElementRef> Refs;
  if (Method != nullptr && Method == FReceiverMethod) Refs.swap(FReceiverRefs);
  FReceiverMethod = nullptr;
  FReceiverRefs.clear();
  return Refs;
}

bool TRefRegistrator::PassCastToMember(const TAbsElement* Element) {
  // A property (Cardinal(Obj.Image)) is left as it is: its reference hands
  // what it takes on to the field it reads, which is named nowhere there.
  if (FContext->PrevTokenKind() != toDot || Element == nullptr || Element->IsPropertyInstance() ||
      !HoldsCastValue(Element) || !FContext->Typecasts().IsNotEmpty())
    return false;
  TTypecast& Top = FContext->Typecasts().Peek();
  const TParserContextBase* Where = FContext->RefContext();
  // The designator the cast took whole goes on: no operator has come since
  // (that ends the whole), and the brackets and calls opened after it are
  // closed (Byte(Self.FCodes[I]), Word(Items[I].Code)).
  if (Top.Whole == nullptr || Where == nullptr || Top.WholeBrackets != Where->OpenBrackets() ||
      Top.WholeCallees != Where->OpenSubprogCount())
    return false;
  UncastReachedThrough(*Top.Whole);
  Top.Whole = nullptr;
  return true;
}

void TRefRegistrator::UncastReachedThrough(TAbsBaseElement& Element) {
  if (!HasRefs(&Element)) return;
  TRefList& Refs = *Element.Refs;
  const int32_t Last = Refs.Count() - 1;
  auto Uncast = [&Refs](int32_t I) {
    TRef R = Refs[I];
    R.Flags.Exclude(TRefFlag::InTypecast);
    R.Flags.Exclude(TRefFlag::Typecasted);
    Refs.PutRef(I, R);
  };
  Uncast(Last);
  // An intrinsic that reads and writes its argument (Inc, Dec) gave the
  // element a read just before, at the same place: it is no more cast than
  // the write is.
  if (Last < 1) return;
  const TRef& Read = Refs[Last - 1];
  if (Read.Loc == Refs[Last].Loc && Read.IsVarP() && Read.IsHandled() && Read.Has(TRefFlag::AssignSource) &&
      Read.Tag3() == Refs[Last].Tag3())
    Uncast(Last - 1);
}

// A method of a record called on a record field of a variable (W.Temp.Init):
// Self is the field, which the method may write, so the variables and
// fields that hold it are written in part there, as by W.Temp := T. So is
// a field holding an array of records on one of whose elements the method
// runs (W.Cells[0].Add(1)), as by W.Cells[0].Count := 1.
void TRefRegistrator::MarkMethodCallOnField(TAbsBaseElement& Field, const TAbsElement& Method) {
  const bool OnElement =
      RecordElementTypeOf(&Field) != nullptr && HasRefs(&Field) && Field.GetLastRef().IsElementFollows();
  if (!Field.IsFieldInstance() || (TypeKindOf(&Field) != ktRecord && !OnElement) || !Method.IsMethod() ||
      Method.IsClassMethod() ||
      Method.IsConstructor() || TypeKindOf(AsBase(&Method)->Owner) != ktRecord)
    return;
  const TAbsBaseElement* Part = &Field;
  TChainGuard Guard;
  for (TAbsBaseElement* Holder = Field.Owner; Holder != nullptr && HasRefs(Holder) && Guard.Next(Holder);
       Holder = Holder->IsFieldInstance() ? Holder->Owner : nullptr) {
    TRef H = Holder->GetLastRef();
    if (!H.Has(TRefFlag::AlsoMemberAccess) || H.Tag2() != Part || H.IsSet()) return;
    H.Flags.Include(TRefFlag::InAssignLeftSide);
    Holder->ReplaceLastRef(H);
    if (TypeKindOf(Holder) != ktRecord) return;
    Part = Holder;
  }
}

void TRefRegistrator::MarkUnitUsed(TModIndex ModIdx) {
  if (ModIdx == kNoModule || ModIdx == FModIdx) return;
  const uint8_t Part = FContext->ModulePart();
  if (Part == 1 || Part == 2) {
    const int32_t I = UsesIndexOf(FUses.InterfaceUses, ModIdx);
    if (I >= 0 && FUses.InterfaceUsesMarks != nullptr) MarkAt(*FUses.InterfaceUsesMarks, static_cast<size_t>(I)) = 1;
  } else if (Part >= 3 && Part <= 5) {
    const int32_t I = UsesIndexOf(FUses.ImplementationUses, ModIdx);
    if (I >= 0) {
      if (FUses.ImplementationUsesMarks != nullptr) {
        uint8_t& M = MarkAt(*FUses.ImplementationUsesMarks, static_cast<size_t>(I));
        if (M == 0) M = 2;
      }
      return;
    }
    const int32_t J = UsesIndexOf(FUses.InterfaceUses, ModIdx);
    if (J >= 0 && FUses.InterfaceUsesMarks != nullptr) {
      uint8_t& M = MarkAt(*FUses.InterfaceUsesMarks, static_cast<size_t>(J));
      if (M != 1) M = 2;
    }
  }
}

}  // namespace kiv
