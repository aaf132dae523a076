#include "flow/UsageInRoutines.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "foundation/TextRoutines.h"
#include "flow/BufferRoutines.h"
#include "flow/CaseGuards.h"
#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "foundation/EngineErrors.h"
#include "flow/ExpressionChecks.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionTokens.h"
#include "flow/CompositeExpressions.h"
#include "flow/ExpressionValues.h"
#include "flow/ControlStructures.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ReferenceRecording.h"
#include "model/RoutineSlots.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "model/UsagePredicates.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"
#include "model/Elements.h"

namespace kiv {

namespace {

const TRefList* RefsOf(const TAbsElement* Element) {
  if (Element == nullptr || !Element->IsBaseElement()) return nullptr;
  return static_cast<const TAbsBaseElement*>(Element)->Refs.get();
}

TAbsBaseElement* Base(TAbsElement* E) {
  return E != nullptr && E->IsBaseElement() ? static_cast<TAbsBaseElement*>(E) : nullptr;
}

// The declared member a field, property or one of their instances stands
// for; nil for any other element.
TAbsElement* MemberOf(TAbsElement* E) {
  if (E == nullptr) return nullptr;
  if (E->IsField() || E->IsProperty()) return E;
  if (E->IsFieldInstance()) return static_cast<TPascalFieldInstance*>(E)->StrucField;
  if (E->IsPropertyInstance()) return static_cast<TPascalPropertyInstance*>(E)->Prop;
  return nullptr;
}

bool HasBody(const TAbsSubprog* Subprog) { return Subprog != nullptr && Subprog->CodeBeginsLoc != NoLoc; }

// A call of the routine runs code that the routine named does not hold: the
// signature of a procedural type, an abstract method (an override runs), a
// method of an interface (the implementing class's runs) or an external
// routine (a library's code, outside the program).
bool RunsUnnamedCode(const TAbsSubprog& Subprog) {
  return Subprog.IsProcTypeSub() || Subprog.IsAbstract() || Subprog.IsInterfaceMember() || Subprog.IsExternal();
}

// What the routine does with its parameter is hidden from the run: the call
// runs code the routine does not hold, or its body is assembler throughout
// and names the parameter nowhere (the value comes in a register: lock xadd
// [rcx], eax).
bool HidesParamUse(const TAbsSubprog& Subprog, const TAbsElement& Param) {
  if (RunsUnnamedCode(Subprog)) return true;
  if (!Subprog.IsAsmMacro() && !Subprog.IsAssembler()) return false;
  const TRefList* Refs = RefsOf(&Param);
  return Refs == nullptr || !Refs->HasAsmCodeRef();
}

// What a var parameter of code the run cannot name does: it may read the
// old value before it writes a new one.
constexpr uint16_t kUnknownVarParamUse =
    kUsageAnalyzed | kUsageSomeRead | kUsageReadFirstSome | kUsageSomeSet | kUsageSomeInitOrSet;

// Bound holds back references of its module only, and NoBound none.
bool Bounds(const TQueryBound& Bound, const TRef& R) { return Bound != NoBound && Bound.Loc.ModIdx == R.Loc.ModIdx; }

// The order of the place of R against that of Bound, in its module:
// negative before it, positive after (a later line, or on the bound's line
// a later statement), 0 in its statement.
int PlaceOrder(const TRef& R, const TQueryBound& Bound) {
  if (R.Loc.Position != Bound.Loc.Position) return R.Loc.Position < Bound.Loc.Position ? -1 : 1;
  return StatementOrder(R.StatSeqNo, Bound.StatSeqNo);
}

bool BeforeBound(const TRef& R, const TQueryBound& Bound) { return Bounds(Bound, R) && PlaceOrder(R, Bound) < 0; }
bool AfterBound(const TRef& R, const TQueryBound& Bound) { return Bounds(Bound, R) && PlaceOrder(R, Bound) > 0; }

// R lies between From and To.
bool InsideBounds(const TRef& R, const TQueryBound& To, const TQueryBound& From) {
  return !BeforeBound(R, From) && !AfterBound(R, To);
}

// P is nested in Subprog or declared in the same routine as Subprog, and a
// call of it reaches the element Subprog sees: a call of the routine that
// declares the element (a sibling calling back the one it is nested beside)
// makes a new instance of it, which is another variable.
bool IsLocalCallee(const TAbsSubprog* P, const TAbsSubprog* Subprog, const TAbsElement* Element) {
  if (P == nullptr || P == Subprog) return false;
  if (const TAbsBaseElement* B = AsBase(Element); B != nullptr && B->SubprogOwner == P) return false;
  return P->SubprogOwner == Subprog || (P->SubprogOwner != nullptr && P->SubprogOwner == Subprog->SubprogOwner);
}


template <class T>
class TStackEntry {
 public:
  TStackEntry(std::vector<T>& AStack, const T& Item) : FStack(AStack) { FStack.push_back(Item); }
  ~TStackEntry() { FStack.pop_back(); }
  TStackEntry(const TStackEntry&) = delete;
  TStackEntry& operator=(const TStackEntry&) = delete;

 private:
  std::vector<T>& FStack;
};

template <class T>
bool OnStack(const std::vector<T>& Stack, const T& Item) {
  return std::find(Stack.begin(), Stack.end(), Item) != Stack.end();
}

void MarkPathEnd(const TUsagePath& Path, TRefList& L) {
  if (Path.Exits)
    L.SetFlag0(true);
  else if (Path.Halts)
    L.SetFlag1(true);
  else if (Path.Raises)
    L.SetFlag2(true);
  else if (Path.LoopsBack)
    L.SetLoopsBack(true);
}

std::unique_ptr<TRefList> CopyOf(const TRefList& Source) {
  auto L = std::make_unique<TRefList>(Source.Delta() > 0 ? Source.Delta() : 8, Source.Tag());
  L->Assign(Source);
  return L;
}

bool HasSameLocations(const TListOfRefLists& Lists, const TRefList& L) {
  for (int I = 0; I < Lists.Count(); ++I)
    if (Lists.Items(I) != nullptr && Lists.Items(I)->SameLocationsAs(L)) return true;
  return false;
}

bool HasSame(const TListOfRefLists& Lists, const TRefList& L) {
  for (int I = 0; I < Lists.Count(); ++I)
    if (Lists.Items(I) != nullptr && Lists.Items(I)->SameAs(L)) return true;
  return false;
}

}  // namespace

// --- Summary ---------------------------------------------------------------------------

namespace {

// R gives a member of the record a value: an assignment to it (R.A := 1),
// or its address handed to a routine that writes there (Fill(@R.A), which
// the path lists as a write).
bool WritesMemberEntry(const TRef& R) {
  return R.IsAlsoMemberAccess() && (R.IsInAssignLeftSide() || (R.IsSet() && R.IsAddressTaken()));
}

// The member that R names (its Tag2, the record's instance of it) is read
// in R's statement by an element (Rec.Bytes[I]), not whole.
bool ReadsElementOfMember(const TRef& R) {
  const TAbsBaseElement* Instance = R.Tag2() != nullptr ? AsBase(R.Tag2()) : nullptr;
  return Instance != nullptr && Instance->Refs != nullptr &&
         Instance->Refs->AnyAt(R.Loc, [&R](int32_t, const TRef& M) {
           return M.StatSeqNo == R.StatSeqNo && M.IsRead() && M.IsElementFollows();
         });
}

// The fields written, of other alternatives of the same variant part, lie
// over every byte of Member (Hi of case Integer of 0: (Value, Spare: Int64);
// 1: (Lo, Hi: Cardinal) after Value was written): Member has
// its value though no alternative was written whole. Read is the entry that
// reads Member: one that reads an element of an array member reads only
// that element, which the run does not place, so writes lying over any
// byte of the array may have given it its value (Bytes[0] of case Integer
// of 0: (Lo, Hi: Cardinal); 1: (Bytes: array[0..7] of Byte) after Lo was
// written). False where the record's layout leaves a place unknown.
bool SpanWrittenWhole(const TPascalField& Member, const TRef& Read, const std::vector<TPascalField*>& Written) {
  const TCompilerTarget Target = TargetOf(&Member);
  int64_t Begin = 0, End = 0;
  if (!VariantFieldSpan(Member, Target, Begin, End) || Begin >= End) return false;
  const bool ElementRead = TypeKindOf(&Member) == ktArrayStat && ReadsElementOfMember(Read);
  std::vector<std::pair<int64_t, int64_t>> Spans;
  for (const TPascalField* F : Written) {
    int64_t From = 0, To = 0;
    if (!VariantFieldSpan(*F, Target, From, To) || From >= To) continue;
    if (ElementRead && From < End && Begin < To) return true;
    Spans.emplace_back(From, To);
  }
  std::sort(Spans.begin(), Spans.end());
  int64_t Covered = Begin;
  for (const auto& [From, To] : Spans) {
    if (From > Covered) break;
    Covered = std::max(Covered, To);
    if (Covered >= End) return true;
  }
  return false;
}

// The entries before I write every field of one alternative of the
// record's variant part that holds Member (Lo and Hi of case Integer of
// 0: (Lo, Hi: Cardinal); 1: (Ticks: Int64)): all its alternatives share
// that storage, and Member, in whichever of them, has its value.
bool WritesVariantPartOf(const TRefList& Path, int32_t I, const TAbsElement* Member, bool InEarlierStatement) {
  if (Member == nullptr || !Member->IsField() || !Member->IsVariantField()) return false;
  const TPascalType* Record = AsType(static_cast<const TPascalField*>(Member)->Owner);
  if (Record == nullptr) return false;
  std::vector<TPascalField*> Written;
  for (int32_t J = 0; J < I; ++J) {
    const TRef& Earlier = Path[J];
    if (!WritesMemberEntry(Earlier) || (InEarlierStatement && Earlier.Loc == Path[I].Loc)) continue;
    TAbsElement* Field = MemberOf(Earlier.Tag2());
    if (Field != nullptr && Field->IsField() && Field->IsVariantField() &&
        static_cast<TPascalField*>(Field)->Owner == Record)
      Written.push_back(static_cast<TPascalField*>(Field));
  }
  if (Written.empty()) return false;
  return VariantBranchCovered(Record, Written) ||
         SpanWrittenWhole(*static_cast<const TPascalField*>(Member), Path[I], Written);
}

// An entry before I writes the record's member, or the whole variant part
// it lies in (not at the place of entry I when InEarlierStatement). With
// Declared, the member named is matched by the declared member it stands
// for, as in the code of a routine the record is handed to, whose parameter
// has instances of its own.
bool AssignsMemberBefore(const TRefList& Path, int32_t I, TAbsElement* Member, bool InEarlierStatement,
                         bool Declared = false) {
  for (int32_t J = 0; J < I; ++J) {
    const TRef& Earlier = Path[J];
    if (WritesMemberEntry(Earlier) &&
        (Declared ? Member != nullptr && MemberOf(Earlier.Tag2()) == Member : Earlier.Tag2() == Member) &&
        !(InEarlierStatement && Earlier.Loc == Path[I].Loc))
      return true;
  }
  return WritesVariantPartOf(Path, I, Declared ? Member : MemberOf(Member), InEarlierStatement);
}

}  // namespace

bool ReadsMemberAssignedBefore(const TRefList& Path, int32_t I, bool IsRecord, bool InEarlierStatement) {
  TAbsElement* Member = Path[I].IsAlsoMemberAccess() ? Path[I].Tag2() : nullptr;
  if (!IsRecord || Member == nullptr) return false;
  return AssignsMemberBefore(Path, I, Member, InEarlierStatement);
}

namespace {

// A member whose own parts a write may fill one by one (a record, an object,
// a static array, a short string, or of a type not known) is not given its
// value whole by a write that names it.
bool IsWrittenWhole(const TAbsElement* Member) {
  switch (TypeKindOf(Member)) {
    case ktUnknown:
    case ktRecord:
    case ktOldObject:
    case ktArrayStat:
    case ktShortString:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool HandsOnlyMembersAssignedBefore(const TRefList& Path, int32_t I, bool IsRecord) {
  const TRef& R = Path[I];
  const TPascalParameter* Param = R.IsValP() || R.Has(TRefFlag::ConstP) ? R.Tag3() : nullptr;
  if (!IsRecord || Param == nullptr || R.IsAlsoMemberAccess() || R.IsDereferenced() || R.IsAddressTaken() ||
      Param->Refs == nullptr || Param->Refs->Count() == 0)
    return false;
  // The code of the routine the call runs is that one routine's.
  const TAbsSubprog* Callee = Param->SubprogOwner;
  if (Callee == nullptr || !HasBody(Callee) || RunsUnnamedCode(*Callee) || Callee->IsAsmCode() ||
      Callee->IsVirtualOrDynamic() || Callee->IsOverride())
    return false;
  const TRefList& Refs = *Param->Refs;
  for (int32_t J = 0; J < Refs.Count(); ++J) {
    const TRef& Q = Refs[J];
    if (!Q.IsRead() || !Q.IsAlsoMemberAccess() || !IsWrittenWhole(MemberOf(Q.Tag2())) || Q.IsInAssignLeftSide() ||
        Q.IsAddressTaken() || Q.IsInAsm() || !AssignsMemberBefore(Path, I, MemberOf(Q.Tag2()), false, true))
      return false;
  }
  return true;
}

bool ReadsBeforeArgumentWrite(const TRefList& Path, int32_t I) {
  const TRef& R = Path[I];
  if (!R.IsRead() || !R.Has(TRefFlag::Handled)) return false;
  // The reads of the fields the receiver reads stand one after another.
  int32_t J = I + 1;
  while (J < Path.Count() && Path[J].Loc == R.Loc && Path[J].IsRead() && Path[J].Has(TRefFlag::Handled) &&
         !Path[J].IsSet())
    ++J;
  if (J >= Path.Count()) return false;
  const TRef& Next = Path[J];
  return Next.IsVarP() && Next.IsSet() && Next.Loc == R.Loc;
}

bool ReadsBeforeHiddenArgumentWrite(const TRefList& Path, int32_t I, const TAbsSubprog& Caller) {
  const TRef& R = Path[I];
  if (!R.IsSafeRead() || !ReadsBeforeArgumentWrite(Path, I)) return false;
  const TPascalParameter* Param = R.Tag3();
  const TAbsSubprog* Receiver = Param != nullptr ? Param->SubprogOwner : nullptr;
  if (Receiver == nullptr) return false;
  if (HidesParamUse(*Receiver, *Param) || CallMayRunOverride(*Receiver, Caller)) return true;
  // A receiver of Pascal code that hands its parameter on to such code (a
  // relay to an external or assembler routine): its possible read is that
  // code's, which may write first too, whether or not the relay writes the
  // parameter as well (on some paths, or after the hand-on). A relay that
  // reads the value itself first makes the read no possible one.
  if (MayWriteThrough(*Param, nullptr) == TWriteThrough::Unknown) return true;
  const TRefList* Refs = Param->Refs.get();
  if (Refs == nullptr) return false;
  for (int32_t K = 0; K < Refs->Count(); ++K) {
    const TRef& Use = (*Refs)[K];
    if ((Use.IsVarP() || Use.IsOutP()) && LocInSubprogCode(Use.Loc, Receiver) &&
        MayWriteThroughRef(Use, *Param, *Receiver, nullptr) == TWriteThrough::Unknown)
      return true;
  }
  return false;
}

bool GetsUnseenValueAt(const TRefList& Path, int32_t I) {
  return Path[I].IsInitialized() && !Path[I].IsSet() && (I == 0 || !Path[I - 1].IsInitialized());
}

bool IsMemberOfUnknownType(const TRef& R, const TAbsElement& Variable) {
  if (!R.IsAlsoMemberAccess()) return false;
  if (R.Tag2() == nullptr) return TypeKindOf(&Variable) == ktUnknown;
  // A field of the variable whose type the run does not know: a method of
  // it called there (V.Field.Clear) may set it, and a value of a type that
  // may be managed starts with one.
  const TAbsElement* Member = R.Tag2();
  return (Member->IsField() || Member->IsFieldInstance()) && TypeKindOf(Member) == ktUnknown;
}

bool WritesMemberOfUnknownType(const TRef& R, const TAbsElement& Variable) {
  return R.IsAlsoMemberAccess() && R.IsInAssignLeftSide() && TypeKindOf(&Variable) == ktUnknown;
}

bool ReadsWholeAfterMemberWrite(const TRefList& Path, int32_t I, bool IsRecord) {
  if (!IsRecord || Path[I].IsAlsoMemberAccess()) return false;
  for (int32_t J = 0; J < I; ++J)
    if (WritesMemberEntry(Path[J])) return true;
  return false;
}

namespace {

bool IsMemberWrite(const TRef& R) {
  return R.IsRead() && R.Has(TRefFlag::AlsoMemberAccess) && R.Has(TRefFlag::InAssignLeftSide);
}

// The argument's storage is handed over by its address, and the receiver's
// code decides whether it writes there: an untyped constant parameter of a
// routine the program declares (those of the System routines, Move's
// Source, CompareMem's, are only read), or a static array given by value
// to code outside the program (an external routine, a signature of a
// foreign calling convention), which takes it as a pointer.
bool TakesStorageByAddress(const TPascalParameter& Param) {
  const TAbsSubprog* Q = Param.SubprogOwner;
  if (Q == nullptr) return false;
  const int Kind = Param.ParamKind();
  if (Kind == efUntypedConstParam) return !Q->IsPredefined();
  if ((Kind != efValParam && Kind != efConstParam) || TypeKindOf(&Param) != ktArrayStat) return false;
  return Q->IsExternal() || (Q->IsProcTypeSub() && (Q->HasDirective(drCdecl) || Q->HasDirective(drStdcall) ||
                                                     Q->HasDirective(drSafecall)));
}

// R gives a static array to a pointer parameter (a character buffer to a
// PChar): the address of its first element goes there, not its content.
bool GivesArrayToPointer(const TRef& R, const TAbsElement* Array) {
  const TPascalParameter* Param = R.IsValP() || R.Has(TRefFlag::ConstP) ? R.Tag3() : nullptr;
  return Param != nullptr && Param->IsPointerType() && TypeKindOf(Array) == ktArrayStat &&
         !R.Has(TRefFlag::ElementFollows) && !R.IsDereferenced();
}

// R gives the element whole to a constant parameter passed by reference
// (untyped, a record or a static array) whose address the receiver takes,
// or to a parameter that takes its storage by address however the receiver
// uses it (an untyped one written through by asm code, external code or a
// routine it is handed on to; a static array given to foreign code): its
// storage goes there, as a stack buffer handed to a writer that keeps and
// fills it, not its content.
bool GivesStorage(const TRef& R) {
  const TPascalParameter* Param = R.IsValP() || R.Has(TRefFlag::ConstP) ? R.Tag3() : nullptr;
  if (Param == nullptr || R.IsDereferenced() || R.IsAlsoMemberAccess() || R.Has(TRefFlag::ElementFollows))
    return false;
  if (TakesStorageByAddress(*Param)) return true;
  if (!R.Has(TRefFlag::ConstP) || Param->Refs == nullptr || !TakesStorage(*Param)) return false;
  const TRefList& Refs = *Param->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I)
    if (Refs[I].IsAddressTaken()) return true;
  return false;
}

// R gives the element itself, no address of it, to a typed constant
// parameter whose receiver takes that parameter's address (@M handed on):
// the storage goes there, and what the receiver does with it starts with
// the value given.
bool IsConstantStoragePass(const TRef& R, const TPascalParameter& Param) {
  return R.Has(TRefFlag::ConstP) && !R.IsAddressTaken() && R.Tag3() == &Param &&
         Param.ParamKind() == efConstParam && !Param.IsPointerType();
}

// R hands on an address in the element: its own (@X, @X[0]), or, for a
// static array given to a pointer parameter, that of its first element, or
// its storage given to a constant parameter whose address the receiver takes.
// An argument of a var or out parameter is the storage reached through the
// address (PString(@P)^), no address: the receiver's use of that parameter
// tells what the call does with it.
bool PassesAddress(const TRef& R, const TAbsElement* Element) {
  if (!R.IsRead() || R.Has(TRefFlag::AssignSource) || R.IsVarP() || R.IsOutP()) return false;
  return R.IsAddressTaken() || GivesArrayToPointer(R, Element) || GivesStorage(R);
}

// R takes only an address in the record, its own or a member's (@X.Buf, or
// a static array member given to a pointer parameter, which the member's own
// reference at the place names): no value of it is read.
bool UsesAddressOnly(const TRef& R) {
  if (R.IsAddressTaken()) return true;
  const TAbsBaseElement* Member = R.IsAlsoMemberAccess() && R.IsRead() ? AsBase(R.Tag2()) : nullptr;
  const TRefList* Refs = Member != nullptr ? Member->Refs.get() : nullptr;
  return Refs != nullptr &&
         Refs->AnyAt(R.Loc, [Member](int32_t, const TRef& MemberRef) { return GivesArrayToPointer(MemberRef, Member); });
}

// The parameter that receives the address R passes. For an address taken in
// a member of a record (@B.Data[0], @B.Inner.Count) the argument is the
// member: its reference at the place names the parameter, the record's own
// reference only the member it reaches.
TPascalParameter* ReceiverOfAddress(const TRef& R) {
  const TRef* At = &R;
  TChainGuard Guard;
  while (At->Tag3() == nullptr && At->IsAlsoMemberAccess()) {
    const TAbsBaseElement* Member = AsBase(At->Tag2());
    if (Member == nullptr || Member->Refs == nullptr || !Guard.Next(Member)) return nullptr;
    const TRefList& Refs = *Member->Refs;
    const TRef* Next = nullptr;
    for (int32_t I = Refs.Count() - 1; I >= 0 && Next == nullptr; --I)
      if (Refs[I].Loc == R.Loc && Refs[I].StatSeqNo == R.StatSeqNo) Next = &Refs[I];
    if (Next == nullptr) return nullptr;
    At = Next;
  }
  return At->Tag3();
}

// R hands an address in the record (@X, @X.Buf[0]) to a routine, and the
// hand-over, once resolved, stays a read: the receiver reads through the
// address, or may (code the analysis cannot follow, a call the run cannot
// resolve). It uses the value there, as it would a var argument it reads.
// A routine that only writes there has made the pass a write.
bool ReadsThroughHandedAddress(const TRef& R) {
  return R.IsAddressTaken() && R.IsRead() && !R.Has(TRefFlag::AssignSource) && !R.IsVarP() && !R.IsOutP() &&
         (R.IsUnkP() || ReceiverOfAddress(R) != nullptr);
}

// R takes an address in the record and reads nothing of it: the address
// goes into a pointer, or to a routine that only writes there.
bool TakesAddressOnly(const TRef& R) { return UsesAddressOnly(R) && !ReadsThroughHandedAddress(R); }

// R calls a method (not a class method) on the record, which counts as
// giving it its value (Tmp.Init(...)). Of an old-style object only a
// constructor does: its other methods work on the value it has.
bool IsInitializingMethodCall(const TRef& R) {
  const TAbsElement* Member = R.IsAlsoMemberAccess() ? R.Tag2() : nullptr;
  return R.IsInitialized() && Member != nullptr && Member->IsMethod() && !Member->IsClassMethod() &&
         (Member->IsConstructor() || TypeKindOf(AsBase(Member)->Owner) != ktOldObject);
}

// The first entry of L that reads or writes the element (a member write of a
// record, an address taken in it or a read of a member written before passed
// over): 1 a read, 2 a write, 0 none. A call of the record's own method that
// initializes it is a write, not a read of its old value.
// At is the entry that decides (-1 for none).
int FirstAccess(const TRefList& L, bool Record, bool WholeAfterMemberIsSet, int32_t& At) {
  for (int32_t I = 0; I < L.Count(); ++I) {
    const TRef& R = L[I];
    At = I;
    // A member read in the statement that writes it (R.A := R.A xor 1)
    // reads the value it had before.
    if (Record && (IsMemberWrite(R) || TakesAddressOnly(R) || ReadsMemberAssignedBefore(L, I, Record, true))) continue;
    if (WholeAfterMemberIsSet && ReadsWholeAfterMemberWrite(L, I, Record)) return 2;
    if (Record && IsInitializingMethodCall(R)) return 2;
    if (R.IsRead() || R.IsSet()) return R.IsRead() ? 1 : 2;
  }
  At = -1;
  return 0;
}

int FirstAccess(const TRefList& L, bool Record, bool WholeAfterMemberIsSet) {
  int32_t At = -1;
  return FirstAccess(L, Record, WholeAfterMemberIsSet, At);
}

}  // namespace

uint16_t UsageSummaryFlags(const TListOfRefLists& Lists, bool Record, bool WholeAfterMemberIsSet) {
  uint16_t Result = kUsageAnalyzed;
  bool Any = false;
  bool EveryInit = true, EveryInitOrSet = true, EverySet = true, EveryRead = true, EveryReadFirst = true,
       EverySetFirst = true;
  for (int I = 0; I < Lists.Count(); ++I) {
    const TRefList* L = Lists.Items(I);
    if (L == nullptr || !L->NotEmpty()) continue;
    Any = true;
    const bool Init = L->HasInitializedRef(), Set = L->HasSetRef(), Read = L->HasReadRef();
    const int First = FirstAccess(*L, Record, WholeAfterMemberIsSet);
    const bool ReadFirst = First == 1, SetFirst = First == 2;
    if (Init) Result |= kUsageSomeInit;
    if (Init || Set) Result |= kUsageSomeInitOrSet | kUsageSomeSet;
    if (Read) Result |= kUsageSomeRead;
    if (ReadFirst) Result |= kUsageReadFirstSome;
    if (SetFirst) Result |= kUsageSetFirstSome;
    EveryInit = EveryInit && Init;
    EveryInitOrSet = EveryInitOrSet && (Init || Set);
    EverySet = EverySet && Set;
    EveryRead = EveryRead && Read;
    EveryReadFirst = EveryReadFirst && ReadFirst;
    EverySetFirst = EverySetFirst && SetFirst;
  }
  if (!Any) return Result;
  if (EveryInit) Result |= kUsageEveryInit;
  if (EveryInitOrSet) Result |= kUsageEveryInitOrSet | kUsageEverySet;
  if (EverySet) Result |= kUsageEverySet;
  if (EveryRead) Result |= kUsageEveryRead;
  if (EveryReadFirst) Result |= kUsageReadFirstEvery;
  if (EverySetFirst) Result |= kUsageSetFirstEvery;
  return Result;
}

// --- Paths ------------------------------------------------------------------------------

namespace {

// R stands on a line the path shares with a body it skips, outside that
// body's statements.
bool OutsideBodies(const TUsagePath& Path, const TRef& R) {
  const auto Holds = [&](const TStatementSpan& Span) { return Span.Holds(R.Loc.Position, R.StatSeqNo); };
  return std::any_of(Path.BodyStatements.begin(), Path.BodyStatements.end(),
                     [&](const TStatementSpan& Span) { return Span.Line == R.Loc.Position; }) &&
         std::none_of(Path.BodyStatements.begin(), Path.BodyStatements.end(), Holds);
}

}  // namespace

bool RefsOnPath(const TUsagePath& Path, const TRefList& Source, TRefList& Target, const TAbsSubprog* Subprog) {
  bool Any = false;
  const int32_t Begin = Subprog->CodeBeginsLoc.Position;
  for (int32_t I = 0; I < Source.Count(); ++I) {
    const TRef& R = Source[I];
    if (!LocInSubprogCode(R.Loc, Subprog)) continue;
    const int64_t Line = static_cast<int64_t>(R.Loc.Position) - Begin;
    if (Line < 0 || Line >= static_cast<int64_t>(Path.Lines.size())) continue;
    const uint8_t S = Path.Lines[static_cast<size_t>(Line)];
    if (S < kLineValid || S > kLineIfElse) continue;
    if (std::any_of(Path.SkippedStatements.begin(), Path.SkippedStatements.end(),
                    [&](const TStatementSpan& Span) { return Span.Holds(R.Loc.Position, R.StatSeqNo); }))
      continue;
    bool Admitted;
    if (S == kLineIfCond)
      // A line whose branch or loop body is skipped still runs the condition
      // and the statements written around the body there.
      Admitted = R.Has(TRefFlag::InIfCond) || R.Has(TRefFlag::WhileCond) || OutsideBodies(Path, R);
    else if (R.Has(TRefFlag::InIfMain))
      Admitted = S == kLineValid || S == kLineInFinally || S == kLineIfMain;
    else if (R.Has(TRefFlag::InIfElse))
      Admitted = S == kLineValid || S == kLineInFinally || S == kLineIfElse;
    else
      Admitted = true;
    if (!Admitted) continue;
    // The path ends in the right side of the assignment: no store is made.
    const auto InStatement = [&](const std::pair<int32_t, uint8_t>& Store) {
      return R.StatSeqNo == Store.second && R.Loc.Position <= Store.first;
    };
    if (R.Has(TRefFlag::AssignTarget) && std::any_of(Path.StoresNotMade.begin(), Path.StoresNotMade.end(), InStatement))
      continue;
    if (R.Has(TRefFlag::AssignTarget) && R.Has(TRefFlag::Created) && !R.IsVarP() && !R.Has(TRefFlag::OutP) &&
        std::any_of(Path.StatementsFailed.begin(), Path.StatementsFailed.end(), InStatement))
      continue;
    Target.Append(R);
    Any = true;
  }
  return Any;
}

bool StoresForOtherCalls(const TRefList& Path, const TRef& Store) {
  if (!Store.Has(TRefFlag::CalledLocal) || Store.Tag1() == nullptr) return false;
  if (Store.IsInLoop()) return true;
  const auto OnPath = [&](const TLoc& Loc) {
    for (int32_t I = 0; I < Path.Count(); ++I)
      if (Path[I].Has(TRefFlag::CalledLocal) && Path[I].Tag1() == Store.Tag1() && Path[I].Loc == Loc) return true;
    return false;
  };
  for (int32_t I = 0; I < Path.Count(); ++I) {
    const TRef& R = Path[I];
    if (!R.Has(TRefFlag::CalledLocal) || R.Tag1() != Store.Tag1() || R.Loc == Store.Loc) continue;
    // A store that the rest of the same call overwrites (the routine that
    // called this one writes again) serves that call no more than this one.
    const bool Overwritten = R.IsSet() && I + 1 < Path.Count() && Path[I + 1].IsSet() && !Path[I + 1].IsVarP() &&
                             Path[I + 1].Has(TRefFlag::CalledLocal) && Path[I + 1].Loc == R.Loc;
    if (!Overwritten) return true;
  }
  // A call that the same routine makes on another path runs the statement
  // as well: the path lists walk a loop's body once, so a call in one arm is
  // never on a list with the next round's read in another.
  // A routine that calls itself stores for the calls it makes after the
  // store and for the one it returns to, which go on reading the local.
  const TRefList* Calls = RefsOf(Store.Tag1());
  const TAnalysisGlobals* Globals = Store.Tag1()->Globals;
  const TAbsSubprog* Maker = AsSubprog(Store.Tag1());
  for (int32_t I = 0; Calls != nullptr && Globals != nullptr && I < Calls->Count(); ++I) {
    const TLoc& Call = (*Calls)[I].Loc;
    if (Maker != nullptr && LocInSubprogCode(Call, Maker)) return true;
    if (Call != Store.Loc && !OnPath(Call) && SameSubprogAt(*Globals, Call, Store.Loc)) return true;
  }
  return false;
}

void InlineLocalCall(const TRefList& L, TRefList& V, TAbsSubprog* P) {
  int32_t At = -1;
  for (int32_t I = 0; I < V.Count() && At < 0; ++I)
    if (V[I].Has(TRefFlag::CallsLocal) && V[I].Tag1() == P) At = I;
  if (At < 0) return;
  const TLoc CallLoc = V[At].Loc;
  // What the routine does, it does where it is called: in a loop when the
  // call is.
  const bool CalledInLoop = V[At].Has(TRefFlag::InLoop);
  for (int32_t I = L.Count() - 1; I >= 0; --I) {
    TRef R = L[I];
    R.Loc = CallLoc;
    if (CalledInLoop) R.Flags.Include(TRefFlag::InLoop);
    // An entry that P's own call of a local routine put there keeps that
    // routine: its code makes the store, wherever the calls come from.
    if (!R.Has(TRefFlag::CalledLocal)) R.SetTag1(P);
    R.Flags.Exclude(TRefFlag::CallsLocal);
    R.Flags.Include(TRefFlag::CalledLocal);
    V.Insert(R, At);
  }
  V.Delete(At + L.Count());
}

namespace {

// A call of a local routine whose inlined path raises there or halts: the
// path of the routine that makes the call ends at it too, but for what a
// try statement around the call runs.
struct TSplicedEnd {
  TRef Call;
  bool Halts = false;
};

bool SameEnds(const std::vector<TSplicedEnd>& A, const std::vector<TSplicedEnd>& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const TSplicedEnd& X, const TSplicedEnd& Y) {
    return X.Call.Loc == Y.Call.Loc && X.Halts == Y.Halts;
  });
}

const TRef* LocalCallIn(const TRefList& V, const TAbsSubprog* P) {
  for (int32_t I = 0; I < V.Count(); ++I)
    if (V[I].Has(TRefFlag::CallsLocal) && V[I].Tag1() == P) return &V[I];
  return nullptr;
}

bool RunsLine(const TUsagePath& Path, const TAbsSubprog& Subprog, int32_t Line) {
  const int64_t I = static_cast<int64_t>(Line) - Subprog.CodeBeginsLoc.Position;
  if (I < 0 || I >= static_cast<int64_t>(Path.Lines.size())) return false;
  const uint8_t S = Path.Lines[static_cast<size_t>(I)];
  return S >= kLineValid && S <= kLineIfElse;
}

// Where a raise at a call goes on the path: the finally parts it runs on
// the way out, and the try statement whose handler the path runs (none when
// it leaves the routine, or when the path does not run the handler that
// catches it).
class TRaiseWay {
 public:
  TRaiseWay(const TUsagePath& Path, const TSplicedEnd& End, const TAbsSubprog& Subprog)
      : FLine(End.Call.Loc.Position), FModIdx(End.Call.Loc.ModIdx), FHalts(End.Halts) {
    const TCodeStructures* Rec = Subprog.Globals != nullptr ? RunCodeStructures(*Subprog.Globals) : nullptr;
    if (FHalts || Rec == nullptr) return;
    TChainGuard Guard;
    for (const TStructure* S = FindInnermostStructureAt(End.Call.Loc, *Rec); S != nullptr && Guard.Next(S);
         S = S->Parent) {
      if (!S->IsTryStructure()) continue;
      const auto* Try = static_cast<const TTryStructure*>(S);
      if (!LocInSubprogCode(Try->StartLoc, &Subprog) || !Try->InProtectedPart(End.Call.Loc)) continue;
      if (Try->FinallyLine >= 0) {
        FFinallyParts.push_back(Try);
      } else if (Try->ExceptLine >= 0) {
        if (RunsLine(Path, Subprog, Try->ExceptLine)) FHandler = Try;
        break;
      }
    }
  }

  bool Ends() const { return FHandler == nullptr; }
  bool Halts() const { return FHalts; }

  // The path still runs what stands at Loc.
  bool Runs(const TLoc& Loc) const {
    if (Loc.ModIdx != FModIdx || Loc.Position <= FLine) return true;
    if (FHalts) return false;
    for (const TTryStructure* Try : FFinallyParts)
      if (Try->InFinallyPart(Loc)) return true;
    return FHandler != nullptr && !FHandler->InProtectedPart(Loc);
  }

 private:
  int32_t FLine;
  TModIndex FModIdx;
  bool FHalts;
  std::vector<const TTryStructure*> FFinallyParts;
  const TTryStructure* FHandler = nullptr;
};

// Drops from L what the path no more runs after the calls of Ends it makes,
// and marks L's end when one of them ends the path.
void EndAtSplicedEnds(const TUsagePath& Path, std::vector<TSplicedEnd> Ends, TRefList& L, const TAbsSubprog& Subprog) {
  std::stable_sort(Ends.begin(), Ends.end(),
                   [](const TSplicedEnd& A, const TSplicedEnd& B) { return LocBefore(A.Call.Loc, B.Call.Loc); });
  std::vector<TRaiseWay> Taken;
  for (const TSplicedEnd& End : Ends) {
    TRefList Call(1, 0), OnPath(1, 0);
    Call.Append(End.Call);
    if (!RefsOnPath(Path, Call, OnPath, &Subprog)) continue;
    if (!std::all_of(Taken.begin(), Taken.end(), [&](const TRaiseWay& W) { return W.Runs(End.Call.Loc); })) continue;
    Taken.emplace_back(Path, End, Subprog);
    const TRaiseWay& Way = Taken.back();
    bool Dropped = false;
    for (int32_t I = 0; I < L.Count(); ++I)
      if (!Way.Runs(L[I].Loc)) {
        L.PutRef(I, EmptyRef);
        Dropped = true;
      }
    if (Dropped) L.Pack();
    if (Way.Ends()) {
      L.SetFlag0(false);
      L.SetLoopsBack(false);
      L.SetFlag1(Way.Halts());
      L.SetFlag2(!Way.Halts());
      return;
    }
  }
}

}  // namespace

// --- The analyser -----------------------------------------------------------------------

namespace {
void InitializeByMethodCalls(TListOfRefLists& Lists, const TPascalType* Record);
const TPascalType* HelpedValueTypeOf(const TAbsElement* Element);
}  // namespace

uint16_t TUsageInSubAnalyzer::Analyze(TAbsElement* Element, TAbsSubprog* Subprog, const TQueryBound& To,
                                      const TQueryBound& From, int Mode, TUsageListsPtr& Lists) {
  const TQueryKey Key{Element, Subprog, NoBound, NoBound};
  // A var parameter of a routine whose call runs other code (a procedural
  // type's signature, an abstract or interface method, an external
  // routine), or that assembler code takes in a register: what the code
  // does is unknown, and it may read the old value before it writes a new
  // one.
  if (Subprog != nullptr && Element != nullptr && Element->IsParameter() && HidesParamUse(*Subprog, *Element) &&
      (Element->ParamKind() == efVarParam || Element->ParamKind() == efUntypedVarParam)) {
    Lists = std::make_shared<TListOfRefLists>(true);
    return kUnknownVarParamUse;
  }
  if (!HasBody(Subprog) || OnStack(FAnalyzeStack, Key)) return 0;
  const bool WholeDefault = To == NoBound && From == NoBound && Mode == umDefault && FCache != nullptr;
  if (WholeDefault) {
    Lists = FCache->Get(TRefListKey(Element, Subprog));
    if (Lists) return Lists->CachedSummary();
  }
  // The outermost query about a routine with too many paths is too complex
  // (its first step would throw): answered without the exception, whose
  // unwinding cost long routines a large share of their run.
  if (FAnalyzeStack.empty()) {
    std::vector<const TUsagePath*> RoutinePaths;
    if (!FPaths.GetPathsOf(Element, Subprog, RoutinePaths)) {
      Lists.reset();
      return kUsageTooComplex;
    }
  }
  Lists = std::make_shared<TListOfRefLists>(true);
  if (++FCallCount > kMaxCalls) throw ETooComplex("5 ");
  TStackEntry<TQueryKey> Entry(FAnalyzeStack, Key);
  if (static_cast<int>(FAnalyzeStack.size()) > kMaxDepth) throw ETooComplex("6 ");
  if (BuildPathLists(*Lists, Element, To, From, Subprog)) {
    ResolveAddressWrites(*Lists, Element);
    const TPascalType* Record = RecordTypeOf(Element);
    if (Element->IsParameter()) {
      InitializeByMethodCalls(*Lists, Record != nullptr ? Record : HelpedValueTypeOf(Element));
    } else if (const TPascalType* Helped = Record == nullptr ? HelpedValueTypeOf(Element) : nullptr) {
      InitializeByMethodCalls(*Lists, Helped);
    } else if (Record != nullptr) {
      uint16_t Early = 0;
      if (RecordVariableStage(*Lists, static_cast<TAbsPascalVariable*>(Element), *Record, Subprog, To, From, Mode,
                              Early))
        return Early;
    } else {
      // A variable of another type cast to a record to call one of the
      // record's methods on it (TDocData(Result).Init, TWords(Value).Fill):
      // Self is the variable, which the method may give its value, as for a
      // parameter.
      InitializeByMethodCalls(*Lists, nullptr);
    }
  }
  // A var argument's receiver that writes a member of the record and then
  // reads it whole reads what it gave it, not the caller's value.
  const bool Record = IsFieldValueKind(TypeKindOf(Element));
  const uint16_t Result = UsageSummaryFlags(*Lists, Record, Record && Mode == umVarArgument);
  if (WholeDefault) FCache->Put(TRefListKey(Element, Subprog), Lists, Result);
  return Result;
}

uint16_t TUsageInSubAnalyzer::AnalyzeFlags(TAbsElement* Element, TAbsSubprog* Subprog, int Mode,
                                           const TQueryBound& To, const TQueryBound& From) {
  TUsageListsPtr Lists;
  return Analyze(Element, Subprog, To, From, Mode, Lists);
}

bool TUsageInSubAnalyzer::UsedInSub(TAbsElement* Element, TAbsSubprog* Subprog) {
  // The routines met stay met until the outermost question is answered: one
  // that uses the element nowhere is so still when reached along another
  // chain of calls, and local routines calling each other in a web have far
  // more such chains than routines.
  const bool Outermost = FUsedInSubMet.empty();
  const bool Used = UsedInSubOrCallees(Element, Subprog);
  if (Outermost) FUsedInSubMet.clear();
  return Used;
}

bool TUsageInSubAnalyzer::UsedInSubOrCallees(TAbsElement* Element, TAbsSubprog* Subprog) {
  const TQueryKey Key{Element, Subprog, NoBound, NoBound};
  if (Subprog == nullptr || OnStack(FUsedInSubMet, Key)) return false;
  FUsedInSubMet.push_back(Key);
  const TRefList* Refs = RefsOf(Element);
  if (Refs != nullptr && Refs->HasRefInSubprogCode(Subprog)) return true;
  for (TAbsSubprog* P : Subprog->Calls)
    if (IsLocalCallee(P, Subprog, Element) && UsedInSubOrCallees(Element, P)) return true;
  // A field instance is also used where a method is called on its variable.
  if (Element->IsFieldInstance()) {
    auto* Instance = static_cast<TPascalFieldInstance*>(Element);
    const TRefList* OwnerRefs = Instance->Owner != nullptr ? Instance->Owner->Refs.get() : nullptr;
    if (OwnerRefs != nullptr && Instance->StrucField != nullptr)
      for (int32_t I = 0; I < OwnerRefs->Count(); ++I) {
        const TRef& R = (*OwnerRefs)[I];
        TAbsSubprog* Q = R.Has(TRefFlag::AlsoMemberAccess) ? AsSubprog(R.Tag1()) : nullptr;
        if (Q != nullptr && Q != Subprog && UsedInSubOrCallees(Instance->StrucField, Q)) return true;
      }
  }
  return false;
}

namespace {

// Every path of Lists that reads the element before it writes it reads it
// by a reference that Qualifies, and some path does. The read first is the
// one the usage summary takes for it: of a record (a var argument's
// receiver), member writes and addresses taken only are passed over.
template <class TQualifies>
bool ReadsFirstOnlyBy(const TListOfRefLists& Lists, bool Record, TQualifies Qualifies) {
  bool Any = false;
  for (int I = 0; I < Lists.Count(); ++I) {
    const TRefList* L = Lists.Items(I);
    if (L == nullptr) continue;
    int32_t At = -1;
    if (FirstAccess(*L, Record, Record, At) != 1) continue;
    if (!Qualifies((*L)[At])) return false;
    Any = true;
  }
  return Any;
}

// The parameter is read first only possibly (handed on to a routine called
// through a procedural type, or by its address to code the analysis cannot
// follow, the read marked as where it gets a value unseen), or, an untyped
// one, only under a cast to a managed type (RawUtf8(Dest) handed to a var
// parameter that reads it) while the Argument holds no reference: such a
// read reads a variable of that type, which is never unset, and a number,
// a set or a record given there is not read as one (the receiver fills it
// on a branch of its own). A pointer, an object or a value of a type the
// run does not know may be the string read (string(P) := '' releases what
// P holds). So is a store into a part of such a value through a cast
// (TPair(Dest).A := 1, TQuad(Dest)[0] := 1): it keeps the rest of what it
// was given, as a member written on a record parameter does, and reads
// none of it.
bool ReadsFirstOnlyPossibly(const TListOfRefLists& Lists, const TPascalParameter& Param,
                            const TAbsElement* Argument) {
  const int ArgumentKind = TypeKindOf(Argument);
  const bool CastsReadNothing =
      Param.IsUntypedParam() && ArgumentKind != ktUnknown && !IsReferenceKind(ArgumentKind);
  return ReadsFirstOnlyBy(Lists, TypeKindOf(&Param) == ktRecord, [CastsReadNothing](const TRef& R) {
    const TAbsTypedElement* Cast = R.IsTypecasted() ? AsTyped(R.Tag1()) : nullptr;
    const bool StoresPart = R.IsSet() && R.IsInAssignLeftSide() && !R.IsDereferenced() && !R.IsAddressTaken();
    return R.IsSafeRead() || R.IsInitialized() ||
           (CastsReadNothing && Cast != nullptr && (Cast->IsManaged() || StoresPart));
  });
}

// The element (Param) is first handed on to routines whose parameter kinds
// are unknown, or first has a member of its unknown type named on it: either
// may set it as well as read it. A member written there (Inc(R.Left),
// Store(R.Top)) is no such name: the write reaches that member only, and the
// rest of the value is what the receiver was given.
bool ReadsFirstOnlyThroughUnknown(const TListOfRefLists& Lists, const TAbsElement& Param) {
  return ReadsFirstOnlyBy(Lists, false, [&Param](const TRef& R) {
    return R.IsUnkP() || (IsMemberOfUnknownType(R, Param) && !WritesMemberOfUnknownType(R, Param));
  });
}

// The argument R of such a receiver is a hand-over to unknown code too.
// Where the receiver first hands the parameter itself on, on some path,
// that code may set it without reading it. Where it only names members of
// the parameter's unknown type on it first (if X < R.Left then ...), it
// reads the parameter, as a member named here would: the argument names a
// member of its unknown type, which no more drops the value it finds.
void MarkHandedThroughUnknown(TRef& R, const TListOfRefLists& Lists, const TAbsElement& Param) {
  if (!ReadsFirstOnlyThroughUnknown(Lists, Param)) return;
  R.Flags.Include(TRefFlag::UnkP);
  if (TypeKindOf(&Param) == ktUnknown &&
      ReadsFirstOnlyBy(Lists, false, [](const TRef& First) { return !First.IsBarePassOfUnknownKind(); }))
    R.Flags.Include(TRefFlag::AlsoMemberAccess);
}

// Some path of Lists first writes one element of the array or string
// (Dest[I] := V, PInt32(@Dest[I])^ := V): the rest of it stays what it was,
// and a dynamic array or string must already hold the storage written. (A
// ShortString's element 0 is its length: S[0] := #0 gives it a new value.)
bool WritesElementFirst(const TListOfRefLists& Lists) {
  for (int I = 0; I < Lists.Count(); ++I) {
    const TRefList* L = Lists.Items(I);
    if (L == nullptr) continue;
    for (int32_t J = 0; J < L->Count(); ++J) {
      const TRef& R = (*L)[J];
      if (!R.IsRead() && !R.IsSet()) continue;
      if (R.IsSet() && !R.IsRead() && R.IsElementFollows()) return true;
      break;
    }
  }
  return false;
}

// Some path of Lists writes a member of the record (Seed.Low := 0): the
// record is given a value, though perhaps not in full.
bool WritesMember(const TListOfRefLists& Lists) {
  for (int I = 0; I < Lists.Count(); ++I) {
    const TRefList* L = Lists.Items(I);
    if (L == nullptr) continue;
    for (int32_t J = 0; J < L->Count(); ++J)
      if (IsMemberWrite((*L)[J])) return true;
  }
  return false;
}

// The fields of a record parameter that the receiver's paths read of the
// value it was given: on every path, each read before the parameter is
// written whole names a field written whole (R.Kind), not written before on
// that path by the receiver itself. False when some path reads it whole
// first (handed on, or read after no member write), or a member of another
// kind, or when no path reads it.
bool FieldsReadFirst(const TListOfRefLists& Lists, std::vector<TPascalField*>& Fields) {
  for (int I = 0; I < Lists.Count(); ++I) {
    const TRefList* L = Lists.Items(I);
    if (L == nullptr) continue;
    for (int32_t J = 0; J < L->Count(); ++J) {
      const TRef& R = (*L)[J];
      if (IsMemberWrite(R) || TakesAddressOnly(R) || ReadsMemberAssignedBefore(*L, J, true, true)) continue;
      if (ReadsWholeAfterMemberWrite(*L, J, true) || IsInitializingMethodCall(R) || R.IsInitialized()) break;
      if (!R.IsRead()) {
        if (R.IsSet()) break;
        continue;
      }
      TAbsElement* Member = R.IsAlsoMemberAccess() ? MemberOf(R.Tag2()) : nullptr;
      if (Member == nullptr || !Member->IsField() || !IsWrittenWhole(Member) || R.IsInAsm() || R.IsUnkP() ||
          R.IsDereferenced())
        return false;
      auto* Field = static_cast<TPascalField*>(Member);
      if (std::find(Fields.begin(), Fields.end(), Field) == Fields.end()) Fields.push_back(Field);
    }
  }
  return !Fields.empty();
}

}  // namespace

// A reference handed to a var parameter of another routine: how the
// receiver uses the parameter decides what the argument is here. A read
// before the receiver's write is added to Target ahead of R; a receiver that
// only reads the parameter makes R a plain read.
void TUsageInSubAnalyzer::HandOverToVarParam(TRef& R, TRefList& Target, TAbsSubprog* Subprog,
                                             TAbsElement* Element) {
  TPascalParameter* Param = R.Has(TRefFlag::VarP) && !R.Has(TRefFlag::Handled) ? R.Tag3() : nullptr;
  TAbsSubprog* Receiver = Param != nullptr ? Param->SubprogOwner : nullptr;
  // A receiver whose asm code names the parameter may read and write it
  // there in any order: the argument stays what the model says, a hand-over
  // to a var parameter.
  const bool NamedInAsm = Param != nullptr && Param->Refs && Param->Refs->HasAsmCodeRef();
  if (Receiver == nullptr || Receiver == Subprog || NamedInAsm) return;
  // A virtual receiver may run as an override, whose code does with the
  // parameter what it likes, as an abstract method's does.
  const bool Overridden = CallMayRunOverride(*Receiver, *Subprog);
  TUsageListsPtr ReceiverLists;
  const uint16_t F =
      Overridden ? kUnknownVarParamUse : Analyze(Param, Receiver, NoBound, NoBound, umVarArgument, ReceiverLists);
  // A receiver with a variable declared absolute on its parameter
  // (D: TItems absolute Dest) reads and writes the argument under that
  // name too; in what order against the parameter's own references is
  // not known, so a read there is only possible.
  bool AliasReads = false, AliasWrites = false;
  if (Param->IsAbsoluteSource()) {
    std::vector<TAbsElement*> Aliases;
    AliasReads = AliasWrites = !OverlaysOf(*Param, *Receiver, Aliases);
    for (TAbsElement* A : Aliases) {
      TUsageListsPtr AliasLists;
      const uint16_t FA = Analyze(A, Receiver, NoBound, NoBound, umVarArgument, AliasLists);
      AliasReads = AliasReads || (FA & (kUsageSomeRead | kUsageTooComplex)) != 0 || FA == 0;
      AliasWrites = AliasWrites || (FA & (kUsageSomeSet | kUsageSomeInit | kUsageTooComplex)) != 0 || FA == 0;
    }
  }
  // A receiver that writes an element before anything else keeps the
  // rest: it reads the old value as much as it writes a new one.
  const bool ElementFirst =
      ReceiverLists && TypeKindOf(Param) != ktShortString && WritesElementFirst(*ReceiverLists);
  if ((F & kUsageReadFirstSome) != 0 || AliasReads || ElementFirst) {
    if (AliasWrites || ElementFirst || (F & (kUsageSomeSet | kUsageSomeInit)) != 0 ||
        (ReceiverLists && TypeKindOf(Param) == ktRecord && WritesMember(*ReceiverLists))) {
      // The receiver reads the old value before it writes a new one:
      // the call reads the variable, then the argument's write follows.
      // Through a procedural type (or an abstract, interface or
      // overridden method) the read is only possible: it proves no read
      // of an unset value. A receiver that first hands it on to routines
      // of unknown parameters makes the read such a hand-over, which may
      // set it as well.
      TRef Copy = R;
      if ((F & kUsageReadFirstSome) == 0 || HidesParamUse(*Receiver, *Param) || Overridden ||
          (ReceiverLists && ReadsFirstOnlyPossibly(*ReceiverLists, *Param, Element)))
        Copy.Flags.Include(TRefFlag::SafeRead);
      if (ReceiverLists) MarkHandedThroughUnknown(Copy, *ReceiverLists, *Param);
      Copy.Index = kUnnumberedRef;
      Copy.Flags.Include(TRefFlag::Read);
      Copy.Flags.Exclude(TRefFlag::Set);
      Copy.Flags.Exclude(TRefFlag::AssignTarget);
      Copy.Flags.Exclude(TRefFlag::CalledLocal);
      Copy.Flags.Include(TRefFlag::CallsLocal);
      Copy.Flags.Include(TRefFlag::Handled);
      // A record handed whole whose receiver reads of the caller's value
      // only fields that it does not write first: the call reads those
      // fields of the caller's record, not all of it.
      std::vector<TPascalField*> Fields;
      const auto* Variable = Element != nullptr && (Element->IsVariable() || Element->IsParameter())
                                 ? static_cast<const TAbsPascalVariable*>(Element)
                                 : nullptr;
      if (Variable != nullptr && ReceiverLists && TypeKindOf(Element) == ktRecord &&
          TypeKindOf(Param) == ktRecord && !R.IsAlsoMemberAccess() && !R.IsTypecasted() && !R.IsDereferenced() &&
          !R.IsElementFollows() && FieldsReadFirst(*ReceiverLists, Fields)) {
        Copy.Flags.Include(TRefFlag::AlsoMemberAccess);
        for (TPascalField* Field : Fields) {
          Copy.SetTag2(Variable->InstanceForMember(Field));
          Target.Append(Copy);
        }
      } else {
        Target.Append(Copy);
      }
    } else {
      // The receiver only reads it: the argument is a plain read. The
      // model's own reference stays as it is (other queries read it).
      // A receiver that first hands it on to routines of unknown
      // parameters, or names a member of its unknown type on it,
      // makes the argument such a hand-over too.
      R.Flags.Include(TRefFlag::Handled);
      R.MakeRead();
      if (ReceiverLists) MarkHandedThroughUnknown(R, *ReceiverLists, *Param);
      // Nor is a member passed there written.
      if (R.Has(TRefFlag::AlsoMemberAccess)) R.Flags.Exclude(TRefFlag::InAssignLeftSide);
    }
  }
}

namespace {

bool HandsAddressIn(const TAbsSubprog* P, const TAbsSubprog* Subprog) {
  const TRefList* Refs = RefsOf(P);
  if (Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I)
    if ((*Refs)[I].Has(TRefFlag::AfterAt) && LocInSubprogCode((*Refs)[I].Loc, Subprog)) return true;
  return false;
}

// The routines nested beside the element's uses that Subprog does not call
// but hands out by their address (EnumChildWindows(H, @EnumChild, 0)): the
// routine that takes the address calls them back before it returns. Found
// from the nested routines that use the element and those nested there
// that call them.
std::vector<TAbsSubprog*> LocalsHandedByAddress(TAbsSubprog* Subprog, const TAbsElement* Element) {
  std::vector<TAbsSubprog*> Found;
  const TRefList* Refs = RefsOf(Element);
  if (!Subprog->HasLocalSubprogs() || Refs == nullptr || Element->Globals == nullptr) return Found;
  const TLoc Begins = Subprog->CodeBeginsLoc;
  std::vector<TAbsSubprog*> Users;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TLoc& Loc = (*Refs)[I].Loc;
    if (Loc.ModIdx != Begins.ModIdx || Loc.Position >= Begins.Position) continue;
    TAbsSubprog* User = FindSubprogAt(*Element->Globals, Loc);
    if (User != nullptr && User != Subprog && IsWithinRoutine(User, Subprog) &&
        std::find(Users.begin(), Users.end(), User) == Users.end())
      Users.push_back(User);
  }
  for (size_t I = 0; I < Users.size(); ++I)
    for (TAbsSubprog* Caller : Users[I]->CalledBy)
      if (Caller != nullptr && Caller != Subprog && IsWithinRoutine(Caller, Subprog) &&
          std::find(Users.begin(), Users.end(), Caller) == Users.end())
        Users.push_back(Caller);
  for (TAbsSubprog* P : Users)
    if (P->SubprogOwner == Subprog && IsLocalCallee(P, Subprog, Element) &&
        std::find(Subprog->Calls.begin(), Subprog->Calls.end(), P) == Subprog->Calls.end() &&
        HandsAddressIn(P, Subprog))
      Found.push_back(P);
  return Found;
}

}  // namespace

// The calls in Subprog of its local routines that use Element stand for
// those routines' references, and so do the places where it hands out the
// address of one; true when any was added.
bool TUsageInSubAnalyzer::AppendLocalCalls(TRefList& Target, TAbsSubprog* Subprog, TAbsElement* Element) {
  bool Added = false;
  std::vector<TAbsSubprog*> Callees(Subprog->Calls.begin(), Subprog->Calls.end());
  const std::vector<TAbsSubprog*> ByAddress = LocalsHandedByAddress(Subprog, Element);
  Callees.insert(Callees.end(), ByAddress.begin(), ByAddress.end());
  for (TAbsSubprog* P : Callees) {
    if (!IsLocalCallee(P, Subprog, Element)) continue;
    const TRefList* Calls = RefsOf(P);
    if (Calls == nullptr || !UsedInSub(Element, P)) continue;
    const bool Handed = std::find(ByAddress.begin(), ByAddress.end(), P) != ByAddress.end();
    for (int32_t I = 0; I < Calls->Count(); ++I) {
      const TRef& C = (*Calls)[I];
      if (!LocInSubprogCode(C.Loc, Subprog) || (Handed && !C.Has(TRefFlag::AfterAt))) continue;
      TRef Copy = C;
      Copy.Index = kUnnumberedRef;
      Copy.SetTag1(P);
      Copy.Flags.Exclude(TRefFlag::CalledLocal);
      Copy.Flags.Include(TRefFlag::CallsLocal);
      Target.Append(Copy);
      Added = true;
    }
  }
  return Added;
}

// A field or property used by methods of its class that the routine calls:
// each call between From and To stands for the method's write (when
// every path of the method writes it) and read. False when Element is no
// such member or the routine calls nothing; Added tells whether a reference
// was added.
bool TUsageInSubAnalyzer::AppendCalledMethodUses(TRefList& Target, TAbsSubprog* Subprog, TAbsElement* Element,
                                                 const TQueryBound& To, const TQueryBound& From, bool& Added) {
  TAbsElement* Member = MemberOf(Element);
  if (Member == nullptr || Base(Element)->Owner == nullptr || Subprog->CallsCount() == 0) return false;
  const TAbsBaseElement* MemberOwner = Base(Member)->Owner;
  // A member of one variable (Result.Left): only the methods called on
  // that variable use it, not those called on another variable of its
  // type (R1.Width). The lines where the variable's members are reached
  // stand for those calls.
  const bool OfInstance = Element->IsFieldInstance() || Element->IsPropertyInstance();
  std::vector<TLoc> MemberLines;
  if (OfInstance)
    if (const TRefList* OwnerRefs = RefsOf(Base(Element)->Owner))
      for (int32_t I = 0; I < OwnerRefs->Count(); ++I) {
        const TRef& R = (*OwnerRefs)[I];
        if (R.Has(TRefFlag::AlsoMemberAccess) && LocInSubprogCode(R.Loc, Subprog)) MemberLines.push_back(R.Loc);
      }
  const auto ByLine = [](const TLoc& A, const TLoc& B) {
    return A.ModIdx != B.ModIdx ? A.ModIdx < B.ModIdx : A.Position < B.Position;
  };
  std::sort(MemberLines.begin(), MemberLines.end(), ByLine);
  const auto CalledOnOwner = [&](const TLoc& CallLoc) {
    return !OfInstance || std::binary_search(MemberLines.begin(), MemberLines.end(), CallLoc, ByLine);
  };
  for (TAbsSubprog* P : Subprog->Calls) {
    if (P == Subprog || MemberOwner == nullptr || P->Owner != MemberOwner) continue;
    const uint16_t F = AnalyzeFlags(Member, P, umFieldInMethod, NoBound, NoBound);
    if ((F & (kUsageEveryInitOrSet | kUsageSomeRead)) == 0) continue;
    const TRefList* Calls = RefsOf(P);
    if (Calls == nullptr) continue;
    for (int32_t I = 0; I < Calls->Count(); ++I) {
      const TLoc CallLoc = (*Calls)[I].Loc;
      if (!LocInSubprogCode(CallLoc, Subprog) || !InsideBounds((*Calls)[I], To, From) || !CalledOnOwner(CallLoc))
        continue;
      if ((F & kUsageEverySet) != 0) {
        TRef W;
        W.Loc = CallLoc;
        W.StatSeqNo = (*Calls)[I].StatSeqNo;
        W.Flags.Include(TRefFlag::Set);
        W.Index = (F & kUsageSetFirstEvery) != 0 ? kSyntheticSetFirst : kSyntheticSet;
        Target.Append(W);
        FSyntheticSet = true;
        Added = true;
      }
      if ((F & kUsageSomeRead) != 0) {
        TRef Rd;
        Rd.Loc = CallLoc;
        Rd.StatSeqNo = (*Calls)[I].StatSeqNo;
        Rd.Flags.Include(TRefFlag::Read);
        Rd.Index = (F & kUsageReadFirstEvery) != 0 ? kSyntheticReadFirst : kSyntheticRead;
        Target.Append(Rd);
        Added = true;
      }
    }
  }
  return true;
}

bool TUsageInSubAnalyzer::CollectRefsInSub(const TRefList* Source, TRefList& Target, const TQueryBound& To,
                                           const TQueryBound& From, TAbsSubprog* Subprog, TAbsElement* Element) {
  Target.Clear();
  if (!HasBody(Subprog)) return false;
  bool Result = false;
  if (Source != nullptr) {
    for (int32_t I = 0; I < Source->Count(); ++I) {
      TRef R = (*Source)[I];
      if (!LocInSubprogCode(R.Loc, Subprog) || !InsideBounds(R, To, From)) continue;
      Result = true;
      HandOverToVarParam(R, Target, Subprog, Element);
      Target.Append(R);
    }
  }
  bool Added = AppendLocalCalls(Target, Subprog, Element);
  if (AppendCalledMethodUses(Target, Subprog, Element, To, From, Added)) Result = true;
  if (Added) {
    Result = true;
    if (Target.Count() > 1) Target.Sort();
  }
  return Result;
}

bool TUsageInSubAnalyzer::BuildPathLists(TListOfRefLists& Lists, TAbsElement* Element, const TQueryBound& To,
                                         const TQueryBound& From, TAbsSubprog* Subprog) {
  const TQueryKey Key{Element, Subprog, From, To};
  if (OnStack(FProtectStack, Key)) return false;
  TStackEntry<TQueryKey> Entry(FProtectStack, Key);

  // A routine with too many paths ends every query about it as too complex,
  // whatever its references are: answer so before collecting them, which
  // costs a pass over all of them for each query.
  std::vector<const TUsagePath*> Paths;
  if (!FPaths.GetPathsOf(Element, Subprog, Paths)) throw ETooComplex("3 ");
  auto SubRefs = std::make_unique<TRefList>(8, 0);
  if (!CollectRefsInSub(RefsOf(Element), *SubRefs, To, From, Subprog, Element)) {
    for (const TUsagePath* P : Paths) {
      auto L = std::make_unique<TRefList>(8, static_cast<uint16_t>(P->ID));
      MarkPathEnd(*P, *L);
      if (!HasSame(Lists, *L)) Lists.Add(L.release());
    }
    return false;
  }
  SubRefs->NumberNewRefs();

  // One variant of the reference list per combination of the paths of the
  // local routines called, with the calls at which the variant's paths of
  // them raise or halt.
  std::vector<std::unique_ptr<TRefList>> Variants;
  std::vector<std::vector<TSplicedEnd>> Ends;
  const auto Splice = [&](const TRefList& L, TRefList& V, TAbsSubprog* P, std::vector<TSplicedEnd>& VEnds) {
    const TRef* Call = LocalCallIn(V, P);
    if (Call != nullptr && (L.GetFlag1() || L.GetFlag2())) VEnds.push_back(TSplicedEnd{*Call, L.GetFlag1()});
    InlineLocalCall(L, V, P);
  };
  int N = 0;
  for (int32_t I = 0; I < SubRefs->Count(); ++I) {
    TAbsSubprog* P = AsSubprog((*SubRefs)[I].Tag1());
    if (P == nullptr || P == Subprog) continue;
    TListOfRefLists Tmp(true);
    // Local routines that call each other in a web are walked along every
    // chain of calls that repeats none: their count grows with the web as a
    // power, so each walk into one spends the query's budget of calls.
    if (++FCallCount > kMaxCalls) throw ETooComplex("5 ");
    if (!BuildPathLists(Tmp, Element, To, From, P) || Tmp.Count() == 0) continue;
    ++N;
    if (N == 1) {
      for (int K = 0; K < Tmp.Count(); ++K) {
        auto V = CopyOf(*SubRefs);
        std::vector<TSplicedEnd> VEnds;
        Splice(*Tmp.Items(K), *V, P, VEnds);
        Variants.push_back(std::move(V));
        Ends.push_back(std::move(VEnds));
      }
    } else {
      const size_t C = Variants.size();
      if (C * static_cast<size_t>(Tmp.Count()) > static_cast<size_t>(kMaxVariants)) throw ETooComplex("2 ");
      std::vector<std::unique_ptr<TRefList>> Next;
      std::vector<std::vector<TSplicedEnd>> NextEnds;
      for (int K = 0; K < Tmp.Count(); ++K)
        for (size_t J = 0; J < C; ++J) {
          auto V = CopyOf(*Variants[J]);
          std::vector<TSplicedEnd> VEnds = Ends[J];
          Splice(*Tmp.Items(K), *V, P, VEnds);
          Next.push_back(std::move(V));
          NextEnds.push_back(std::move(VEnds));
        }
      Variants = std::move(Next);
      Ends = std::move(NextEnds);
    }
    if (Variants.size() > static_cast<size_t>(kMaxVariants)) throw ETooComplex("2 ");
  }
  for (size_t I = Variants.size(); I-- > 1;)
    for (size_t J = 0; J < I; ++J)
      if (Variants[J]->SameLocationsAs(*Variants[I]) && SameEnds(Ends[J], Ends[I])) {
        Variants.erase(Variants.begin() + static_cast<std::ptrdiff_t>(I));
        Ends.erase(Ends.begin() + static_cast<std::ptrdiff_t>(I));
        break;
      }
  if (Variants.empty()) {
    Variants.push_back(std::move(SubRefs));
    Ends.emplace_back();
  }

  for (const TUsagePath* P : Paths)
    for (size_t VI = 0; VI < Variants.size(); ++VI) {
      const TRefList* V = Variants[VI].get();
      auto L = std::make_unique<TRefList>(8, static_cast<uint16_t>(P->ID));
      bool Any = RefsOnPath(*P, *V, *L, Subprog);
      if (!Ends[VI].empty()) {
        EndAtSplicedEnds(*P, Ends[VI], *L, *Subprog);
        Any = L->Count() > 0;
      }
      // A call in the condition that the path may not run: a twin list
      // without its writes. Most lists hold no such write, so the twin is
      // copied only once one is found.
      std::unique_ptr<TRefList> Skipping;
      if (Any) {
        const std::vector<int32_t> Dropped = WritesNotMadeOnPath(*P, *L, Element, Subprog);
        if (!Dropped.empty()) {
          Skipping = CopyOf(*L);
          for (const int32_t I : Dropped) Skipping->PutRef(I, EmptyRef);
          Skipping->Pack();
        }
      }
      for (std::unique_ptr<TRefList>* Made : {&L, &Skipping}) {
        if (*Made == nullptr) continue;
        if (Any) ProcessIfConditions(**Made, Element, Subprog);
        // A path that a call's raise or halt ended keeps that end.
        if (!(*Made)->GetFlag1() && !(*Made)->GetFlag2()) MarkPathEnd(*P, **Made);
        if (Any ? !HasSameLocations(Lists, **Made) : !HasSame(Lists, **Made)) Lists.Add(Made->release());
      }
    }
  DropImpossibleCasePaths(Lists, Element, Subprog);
  return true;
}

namespace {

const TExpression* RecordedExpression(const TAnalysisGlobals& G, int32_t Index) {
  if (Index <= 0 || G.ExprManager == nullptr || Index >= G.ExprManager->ExpressionCount()) return nullptr;
  return dynamic_cast<const TExpression*>(G.ExprManager->Expression(Index));
}

const TBaseExpression* RecordedValue(const TAnalysisGlobals& G, int32_t Index) {
  if (Index <= 0 || G.ExprManager == nullptr || Index >= G.ExprManager->ExpressionCount()) return nullptr;
  return G.ExprManager->Expression(Index);
}

// What PruneByConstantCondition has found in one list: the outcome of each
// condition with each value of the element put in (1 true, 0 false, -1 not
// constant), and the structures whose other branch it has blanked for each
// outcome. A condition names the element once per operand, and each of its
// references asks the same; a long chain of tests (A = 1) or (A = 2) ... is
// evaluated once, not once per operand.
struct TConstantConditions {
  std::map<std::pair<const TBaseExpression*, const TExpression*>, int> Outcomes;
  std::set<std::pair<const TCondStructure*, bool>> Blanked;
};

// The condition C with the value V of Element put in: 1 or 0 when it is a
// constant Boolean, else -1.
int ConstantOutcome(const TExpression& C, const TAbsElement* Element, const TBaseExpression& V) {
  bool Bound = false;
  for (const TAbsElement* Obj : C.RObjs) Bound = Bound || Obj == Element;
  if (!Bound) return -1;
  std::unique_ptr<TExpression> Copy = TExpression::CreateCopy(C);
  Copy->SubstituteValue(Element, V);
  if (Copy->HasFlag(efHasIntrinsic)) Copy->FoldKnownFunctions();
  if (!Copy->Evaluate() || Copy->ValueKind() != vkBoolean) return -1;
  return Copy->ExprValue.Value.AsBoolean ? 1 : 0;
}

// The condition at entry At of L, with the element's last value before it
// put in, is constant: the references that the other branch holds are
// blanked (module -1), as are those after the structure when the branch
// taken leaves the routine.
void PruneByConstantCondition(TRefList& L, int32_t At, const TAbsElement* Element, const TAnalysisGlobals& G,
                              const TCodeStructures& Rec, TConstantConditions& Found) {
  const int32_t W = L.FindPrevSetIndex(At);
  if (W < 0) return;
  const TBaseExpression* V = RecordedValue(G, L[W].ExprIndex1());
  if (V == nullptr || V->ValueKind() == vkUnknown) return;
  const TExpression* C = RecordedExpression(G, L[At].ExprIndex1());
  if (C == nullptr || C->ValueKind() != vkUnknown) return;
  const auto [Known, New] = Found.Outcomes.try_emplace({V, C}, 0);
  if (New) Known->second = ConstantOutcome(*C, Element, *V);
  if (Known->second < 0) return;
  const bool B = Known->second == 1;
  TCondStructure* S = nullptr;
  if (!FindConditionalStructureAt(Rec, L[At].Loc, S) || S == nullptr) return;
  // An earlier entry blanked the same entries after it, and so every one
  // after this one.
  if (!Found.Blanked.emplace(S, B).second) return;
  TLoc ExitLoc;
  const bool LeavesRoutine =
      B ? FindExitRefBetween(G, S->MainBlock->StartLoc, S->MainBlock->StopLoc, ExitLoc)
        : S->ElseBlock != nullptr && FindExitRefBetween(G, S->ElseBlock->StartLoc, S->ElseBlock->StopLoc, ExitLoc);
  for (int32_t J = At + 1; J < L.Count(); ++J) {
    const TLoc Loc = L[J].Loc;
    const bool Inside = S->StartLoc.ModIdx == Loc.ModIdx && Loc.Position >= S->StartLoc.Position &&
                        (S->StopLoc == NoLoc || Loc.Position <= S->StopLoc.Position);
    const bool Blank = Inside ? S->InBody(Loc) != B : LeavesRoutine;
    if (Blank) L.PutRef(J, EmptyRef);
  }
}

// The raw positions of Condition that name Element, in order.
std::vector<int32_t> PlacesOf(const TExpression& Condition, const TAbsElement* Element) {
  std::vector<int32_t> Places;
  for (int32_t I = 0; I < Condition.RawCount(); ++I)
    if (Condition.RObjs[static_cast<size_t>(I)] == Element) Places.push_back(I);
  return Places;
}

// R names a procedural variable after one "@": the routine it holds, no
// address of the variable (which "@@" takes).
bool GivesHeldRoutine(const TRef& R, const TAbsElement* Element) {
  const auto* Typed = dynamic_cast<const TAbsTypedElement*>(Element);
  if (Typed == nullptr || Typed->PasTypeKind != ktProceduralType || Element->Globals == nullptr) return false;
  const TExpression* E = RecordedExpression(*Element->Globals, R.ExprIndex1());
  if (E == nullptr) return false;
  for (const int32_t At : PlacesOf(*E, Element)) {
    const auto Before = [&](int32_t K) { return At >= K && E->RToks[static_cast<size_t>(At - K)] == etAddressOf; };
    if (Before(1) && !Before(2)) return true;
  }
  return false;
}

// The line of Loc holds Keyword (lower case) as a word of its own.
bool HoldsWord(const TAnalysisGlobals& G, const TLoc& Loc, std::string_view Keyword) {
  if (!G.SourceModules) return true;
  std::string Text(LineTextOfLoc(*G.SourceModules, Loc));
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  const auto Word = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0 || C == '_'; };
  const size_t N = Keyword.size();
  for (size_t At = Text.find(Keyword); At != std::string::npos; At = Text.find(Keyword, At + 1))
    if ((At == 0 || !Word(Text[At - 1])) && (At + N >= Text.size() || !Word(Text[At + N]))) return true;
  return false;
}

// 1 when P takes the main part of If (the then part of an if, the body of
// a while loop), whose condition holds a reference on Line and ends with
// Keyword (then, do), 0 when it skips it, -1 when its lines do not tell:
// the status of the statement's line when it and its main part stand on
// that one line, else of the first line of the main part that holds no
// part of the condition (the keyword's line may) and no else.
int TakesThenPart(const TCondStructure& If, const TUsagePath& P, int32_t Line, int32_t Begin,
                  const TAnalysisGlobals& G, std::string_view Keyword) {
  const TStrucBlock* Main = If.MainBlock.get();
  if (Main == nullptr || !IsLocDefined(Main->StartLoc) || !IsLocDefined(Main->StopLoc)) return -1;
  const auto StatusOn = [&](int32_t At) -> int {
    const int64_t Index = static_cast<int64_t>(At) - Begin;
    return Index < 0 || Index >= static_cast<int64_t>(P.Lines.size()) ? -1 : P.Lines[static_cast<size_t>(Index)];
  };
  if (If.StartLoc.Position == Line && Main->StopLoc.Position == Line) {
    const int S = StatusOn(Line);
    if (S == kLineIfMain) return 1;
    return S == kLineIfCond || S == kLineIfElse ? 0 : -1;
  }
  int32_t First = Main->StartLoc.Position;
  if (First <= Line || HoldsWord(G, TLoc{Main->StartLoc.ModIdx, First}, Keyword)) First = std::max(First, Line) + 1;
  if (First > Main->StopLoc.Position) return -1;
  if (If.ElseBlock != nullptr && IsLocDefined(If.ElseBlock->StartLoc) && If.ElseBlock->StartLoc.Position <= First)
    return -1;
  const int S = StatusOn(First);
  if (S == kLineInvalid || S == kLineIfCond) return 0;
  return S >= kLineValid && S <= kLineIfElse ? 1 : -1;
}

// A read after entry At of L stands under a test that starts after it (an
// if, a case, a while loop): the value of an expression computed at At may
// be stored and tested there, and then tells whether a call in it ran.
bool ReadUnderLaterTest(const TRefList& L, int32_t At, const TCodeStructures& Rec) {
  const TLoc& From = L[At].Loc;
  for (int32_t J = At + 1; J < L.Count(); ++J) {
    const TRef& R = L[J];
    if (!R.IsRead() || R.Loc.ModIdx != From.ModIdx) continue;
    TChainGuard Guard;
    for (const TStructure* S = FindInnermostStructureAt(R.Loc, Rec); S != nullptr && Guard.Next(S); S = S->Parent) {
      const bool Test = S->IsIfStructure() || S->IsCaseStructure() || S->IsCaseLabel() || S->IsWhileStructure();
      if (Test && S->StartLoc.ModIdx == From.ModIdx && S->StartLoc.Position > From.Position) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<int32_t> TUsageInSubAnalyzer::WritesNotMadeOnPath(const TUsagePath& P, const TRefList& L,
                                                              const TAbsElement* Element,
                                                              const TAbsSubprog* Subprog) {
  std::vector<int32_t> Result;
  const TAnalysisGlobals* G = Subprog != nullptr ? Subprog->Globals : nullptr;
  const TCodeStructures* Rec = G != nullptr ? RunCodeStructures(*G) : nullptr;
  if (Rec == nullptr || G->ExprManager == nullptr || Element == nullptr) return Result;
  for (int32_t I = 0; I < L.Count(); ++I) {
    const TRef& R = L[I];
    if (!R.IsSet() || !(R.IsVarP() || R.IsOutP())) continue;
    const TExpression* C = RecordedExpression(*G, R.ExprIndex1());
    if (C == nullptr) continue;
    // The operand that first names the element makes the write; "and",
    // "or" and "not" may skip it.
    const std::vector<int32_t> Places = PlacesOf(*C, Element);
    if (Places.empty()) continue;
    const int32_t At = Places.front();
    const auto Runs = [&](int Outcome) { return EvaluatedForOutcome(*C, At, Outcome) != 0; };
    // The value the expression has on the path: 1 or 0, -1 where the
    // path's lines do not tell, -2 where no statement decides on it (an
    // assigned value, an argument), so that both values may come.
    int Value = -2;
    if (R.Has(TRefFlag::InIfCond) || R.Has(TRefFlag::WhileCond)) {
      const bool InIf = R.Has(TRefFlag::InIfCond);
      // A path below a while loop tested its condition false last: the
      // write is made when every false test runs the operand (each operand
      // of an "or"); the one round a path runs the body does not tell what
      // the earlier tests did.
      if (!InIf && Runs(0)) continue;
      const TStructure* S = FindStructureAt(R.Loc, InIf ? skIf : skWhile, *Rec);
      if (S == nullptr || StructureExpression(S) != C) continue;
      Value = TakesThenPart(*static_cast<const TCondStructure*>(S), P, R.Loc.Position,
                            Subprog->CodeBeginsLoc.Position, *G, InIf ? "then" : "do");
    } else if (R.Has(TRefFlag::RepeatCond)) {
      // A path goes on below the until when its condition holds.
      if (C->ContextKind != ecUntilCond || C->HasParent()) continue;
      Value = 1;
    }
    if (Value == -1 || Runs(Value >= 0 ? Value : -1)) continue;
    if (Value == -2 && ReadUnderLaterTest(L, I, *Rec)) continue;
    Result.push_back(I);
    // A read further on in the expression that only an evaluation running
    // the write reaches (Check(X, A) and (A > 0)) is skipped with it. The
    // entries of the expression stand for its places in order.
    std::vector<int32_t> Entries;
    for (int32_t J = 0; J < L.Count(); ++J)
      if (L[J].ExprIndex1() == R.ExprIndex1()) Entries.push_back(J);
    if (Entries.size() != Places.size()) continue;
    for (size_t K = 0; K < Entries.size(); ++K)
      if (Entries[K] > I && !L[Entries[K]].IsSet() &&
          EvaluatedForOutcome(*C, At, Value >= 0 ? Value : -1, Places[K]) == 1)
        Result.push_back(Entries[K]);
  }
  return Result;
}

void TUsageInSubAnalyzer::ProcessIfConditions(TRefList& L, TAbsElement* Element, TAbsSubprog* Subprog) {
  const TAnalysisGlobals* G = Subprog->Globals;
  const TCodeStructures* Rec = G != nullptr ? RunCodeStructures(*G) : nullptr;
  if (Rec == nullptr || G->ExprManager == nullptr) return;
  bool Any = false;
  TConstantConditions Found;
  for (int32_t I = 0; I < L.Count(); ++I)
    if (L[I].Has(TRefFlag::InIfCond) && L[I].Loc.ModIdx != kNoModule) {
      PruneByConstantCondition(L, I, Element, *G, *Rec, Found);
      Any = true;
    }
  if (Any) L.Pack();
}

namespace {

bool RunsLine(const TUsagePath& Path, int64_t Line) {
  if (Line < 0 || Line >= static_cast<int64_t>(Path.Lines.size())) return false;
  const uint8_t S = Path.Lines[static_cast<size_t>(Line)];
  return S >= kLineValid && S <= kLineIfElse;
}

// Some path runs a branch of the case below its first line and passes no
// reference of the element in it (a branch that names the element only
// inside an if of its own): its list is that of a path that skips the case,
// and one list stands for both.
bool SomePathLeavesElementInABranch(const TCaseStructure& Case, const TRefList& Refs,
                                    const std::vector<const TUsagePath*>& Paths, int32_t CodeBegin) {
  // Each branch's lines below the case's first line, and the lines of the
  // element's references in it.
  struct TBranch {
    int64_t From, To;
    std::vector<int64_t> RefLines;
  };
  std::vector<TBranch> Branches;
  const int64_t CaseLine = static_cast<int64_t>(Case.StartLoc.Position) - CodeBegin;
  const auto Add = [&](const TStrucBlock* B) {
    if (B == nullptr || B->StartLoc.ModIdx != Case.StartLoc.ModIdx || B->StopLoc.ModIdx != Case.StartLoc.ModIdx) return;
    TBranch Branch{std::max<int64_t>(static_cast<int64_t>(B->StartLoc.Position) - CodeBegin, CaseLine + 1),
                   static_cast<int64_t>(B->StopLoc.Position) - CodeBegin, {}};
    for (int32_t I = 0; I < Refs.Count(); ++I)
      if (LocInRange(Refs[I].Loc, B->StartLoc, B->StopLoc))
        Branch.RefLines.push_back(static_cast<int64_t>(Refs[I].Loc.Position) - CodeBegin);
    Branches.push_back(std::move(Branch));
  };
  for (const auto& Label : Case.Labels) {
    Add(Label->MainBlock.get());
    Add(Label->ElseBlock.get());
  }
  for (const TUsagePath* P : Paths) {
    bool Enters = false;
    bool Passes = false;
    for (const TBranch& B : Branches) {
      for (int64_t Line = B.From; Line <= B.To && !Enters; ++Line) Enters = RunsLine(*P, Line);
      for (const int64_t Line : B.RefLines)
        if (!Passes) Passes = RunsLine(*P, Line);
    }
    if (Enters && !Passes) return true;
  }
  return false;
}

}  // namespace

void TUsageInSubAnalyzer::DropImpossibleCasePaths(TListOfRefLists& Lists, TAbsElement* Element, TAbsSubprog* Subprog) {
  const TRefList* Refs = RefsOf(Element);
  const TCodeStructures* Rec = Subprog->Globals != nullptr ? RunCodeStructures(*Subprog->Globals) : nullptr;
  int32_t First = 0, Last = -1;
  if (Refs == nullptr || Rec == nullptr ||
      !StructureRange(*Rec, Subprog->CodeBeginsLoc.ModIdx, skCase, First, Last))
    return;
  const int32_t Count = static_cast<int32_t>(Rec->CaseStructures.size());
  First = std::max(First, 0);
  Last = std::min(Last, Count - 1);
  int MaxLevel = -1;
  for (int32_t I = First; I <= Last; ++I) MaxLevel = std::max<int>(MaxLevel, Rec->CaseStructures[static_cast<size_t>(I)]->Level);
  std::vector<const TUsagePath*> Paths;
  bool HavePaths = false;
  for (int Level = MaxLevel; Level >= 0; --Level)
    for (int32_t I = First; I <= Last; ++I) {
      const TCaseStructure* C = Rec->CaseStructures[static_cast<size_t>(I)];
      if (C->Level != Level || !LocInSubprogCode(C->StartLoc, Subprog)) continue;
      // A case that writes or reads the element in every branch and that
      // every value the selector can have there enters: a path that goes
      // through it without touching a branch cannot be.
      if (!C->EveryBranchHasRef(*Refs) || !CoversEveryPossibleValue(*C, *Rec, *Subprog->Globals)) continue;
      if (!HavePaths) {
        if (!FPaths.GetPathsOf(Element, Subprog, Paths)) throw ETooComplex("1 ");
        HavePaths = true;
      }
      if (SomePathLeavesElementInABranch(*C, *Refs, Paths, Subprog->CodeBeginsLoc.Position)) continue;
      const int64_t Line = static_cast<int64_t>(C->StartLoc.Position) - Subprog->CodeBeginsLoc.Position;
      for (int K = 0; K < Lists.Count(); ++K) {
        const TRefList* L = Lists.Items(K);
        if (L == nullptr) continue;
        const TUsagePath* P = nullptr;
        for (const TUsagePath* Q : Paths)
          if (static_cast<uint16_t>(Q->ID) == L->Tag()) {
            P = Q;
            break;
          }
        if (P == nullptr || Line < 0 || Line >= static_cast<int64_t>(P->Lines.size())) continue;
        const uint8_t S = P->Lines[static_cast<size_t>(Line)];
        if (S >= kLineValid && S <= kLineIfElse && !C->SomeRefInABranch(*L)) Lists.Remove(K);
      }
    }
  Lists.Pack();
}

namespace {

// Dispose and Finalize release what their argument holds (the block a
// pointer points to, the text or array of a managed variable): they use the
// value they are given before they are done with it.
bool ReleasesArgument(const TAbsSubprog* Subprog) {
  if (Subprog == nullptr || Subprog->Globals == nullptr) return false;
  const TAnalysisGlobals& G = *Subprog->Globals;
  for (TRoutineSlot Release : {rsDispose, rsFinalize1, rsFinalize2})
    if (IsRoutineSlot(G, Subprog, Release)) return true;
  return false;
}

const TAbsPascalVariable* PointerVariable(const TAbsElement* E) {
  if (E == nullptr || !E->IsPascalVariable()) return nullptr;
  auto* V = static_cast<const TAbsPascalVariable*>(E);
  return V->IsPointerTyped() ? V : nullptr;
}

// R copies the element, or its address (P := @S[0]), into another pointer
// variable; nil for any other reference. A pointer that takes a value made
// from its own (P := PByte(P) + 1, P := PPointer(P)^) is no alias of itself:
// what is written through it later goes to where its new value points.
const TAbsPascalVariable* AliasOf(const TRef& R, const TAbsElement* Element) {
  const TAbsPascalVariable* Alias = PointerVariable(R.Tag4());
  if (!R.IsRead() || !R.Has(TRefFlag::AssignSource) || Alias == nullptr || Alias->Refs == nullptr ||
      Alias == Element)
    return nullptr;
  return (R.Has(TRefFlag::Typecasted) && R.Tag1() != nullptr) || R.IsAddressTaken() ? Alias : nullptr;
}

// R gives the parameter a value of its own (P := ..., Inc(P), Dec(P, N)):
// what its old value pointed to stays as it was. Inc or Dec of what the
// pointer reaches (Inc(P^.Count), Inc(PByte(P^.Next))) writes through it.
bool SetsOwnValue(const TRef& R) {
  if (R.IsIncArgument() || R.IsDecArgument())
    return !R.IsDereferenced() && !R.IsAlsoMemberAccess() && !R.IsElementFollows();
  return R.Has(TRefFlag::InAssignLeftSide) && !R.IsVarP() && !R.IsOutP();
}

}  // namespace

bool OverwritesValue(const TRef& R) {
  // A read that an alias writes through (P := Pointer(S); P^ := ...) is
  // kept as a write of the element, but its own value stays.
  if (!R.IsValueWrite() || R.IsAssignSource()) return false;
  if (!R.IsVarP()) return true;
  const TPascalParameter* Param = R.Tag3();
  // An intrinsic that leaves its argument cleared or dangling after
  // releasing it has read the value it held.
  if (R.IsHandled()) return Param == nullptr || !ReleasesArgument(Param->SubprogOwner);
  return Param != nullptr && HasBody(Param->SubprogOwner);
}

namespace {

void MakeSet(TRefList& L, int32_t Index) {
  TRef R = L[Index];
  R.Flags.Exclude(TRefFlag::Read);
  R.Flags.Include(TRefFlag::Set);
  L.PutRef(Index, R);
}

// The element copied into a pointer that is written through later (P :=
// Pointer(S); P^ := ...): the copy stands for a write of the element, and
// stays the read of its value that it is.
void MakeReadAndSet(TRefList& L, int32_t Index) {
  TRef R = L[Index];
  R.Flags.Include(TRefFlag::Set);
  L.PutRef(Index, R);
}

// R stores through the element's address on the left of ":=" into a part
// of it: a member or an element named after the address (PQuad(@C)^.A :=
// 0, PBytes(@C)[3] := 0), the address stepped on, or a cast to a pointer to
// a smaller value (PByte(@C)^ := 0), which covers the first bytes only.
// The rest of the element keeps what it held.
bool StoresPartThroughCast(const TRef& R, const TAbsElement* Element) {
  if (!R.IsAddressTaken() || !R.Has(TRefFlag::InAssignLeftSide)) return false;
  // A part named after the address (PQuad(@C)^.A, PBytes(@C)^[3]) or the
  // address stepped on (PWord(PByte(@C) + 2)^); the address of an element
  // (@S[1]) is not one.
  if (R.IsElementFollows() && R.Has(TRefFlag::AfterAt) && !R.Has(TRefFlag::AfterAtBeforeBrackets)) return true;
  if (!R.IsTypecasted()) return false;
  const TAbsTypedElement* Cast = AsTyped(R.Tag1());
  if (Cast == nullptr || !Cast->IsPointerType()) return false;
  const TAbsBaseElement* Whole = AsBase(Element);
  if (Cast->BaseType == nullptr || Whole == nullptr || Whole->PasType == nullptr) return false;
  const TCompilerTarget Target = TargetOf(Element);
  const int32_t Part = DeclaredTypeSize(Cast->BaseType, Target);
  const int32_t Size = DeclaredTypeSize(Whole->PasType, Target);
  return Part > 0 && Size > 0 && Part < Size;
}

}  // namespace

namespace {

// The read that a receiver keeping the address of entry J makes later on:
// a safe read at the same place, after it; J moves on to it.
void InsertLaterRead(TRefList& L, int32_t& J) {
  TRef Later;
  Later.Loc = L[J].Loc;
  Later.StatSeqNo = L[J].StatSeqNo;
  Later.Index = L[J].Index;
  Later.Flags = MakeRefFlags({TRefFlag::Read, TRefFlag::SafeRead});
  L.Insert(Later, ++J);
}

// The write that follows the read of entry J at the same place, a receiver
// writing where the address it was given points; J moves on to it.
void InsertWriteAfter(TRefList& L, int32_t& J) {
  TRef Write = L[J];
  Write.Flags.Exclude(TRefFlag::Read);
  Write.Flags.Exclude(TRefFlag::SafeRead);
  Write.Flags.Include(TRefFlag::Set);
  L.Insert(Write, ++J);
}

void InitializeFrom(TRefList& L, int32_t From) {
  for (int32_t I = From; I < L.Count(); ++I) L.MarkInitialized(I);
}

bool IsManagedField(const TPascalField* F) { return F->IsManaged(); }

// A field of a type the run does not know, or an array of elements of one
// (declared in a unit it does not reach), that entry J of L or one before it
// writes a member of (R.Item.Luid := Id, R.Items[0].Luid := Id): what else
// the field holds is not known, so it may be written whole.
bool UnknownFieldWrittenInPart(const TRefList& L, int32_t J, const TPascalField* F) {
  const bool Array = F->PasTypeKind == ktArrayStat || F->PasTypeKind == ktArrayDyn;
  if (F->PasTypeKind != ktUnknown && !(Array && F->BaseTypeKind == ktUnknown)) return false;
  for (int32_t I = 0; I <= J && I < L.Count(); ++I) {
    const TRef& R = L[I];
    if (R.IsAlsoMemberAccess() && R.IsInAssignLeftSide() && MemberOf(R.Tag2()) == F) return true;
  }
  return false;
}

// The write accessor method that R calls when it assigns the property it
// names on the variable (R.Prop := ...), which the setter's own reference
// at the place tells: a member of what the property yields written there
// (R.Prop.Field := ...) reads the property. Nil for any other reference.
const TAbsElement* SetterCalledBy(const TRef& R, const TAbsElement* Member) {
  const TAbsElement* Declared = MemberOf(const_cast<TAbsElement*>(Member));
  if (Declared == nullptr || !Declared->IsProperty() || !R.Has(TRefFlag::InAssignLeftSide)) return nullptr;
  const TAbsElement* Setter = static_cast<const TPascalProperty*>(Declared)->WriteObj;
  const TRefList* Refs = Setter != nullptr && Setter->IsMethod() ? RefsOf(Setter) : nullptr;
  return Refs != nullptr && Refs->AnyAt(R.Loc, [](int32_t, const TRef&) { return true; }) ? Setter : nullptr;
}

// Method belongs to Type itself or to a helper of it that gets the variable
// as Self by reference (a record helper: not of a class or interface type).
bool IsOwnMethodOf(const TAbsBaseElement& Method, const TPascalType& Type) {
  if (Method.Owner == &Type) return true;
  const TPascalType* Helper = AsType(Method.Owner);
  return Helper != nullptr && Helper->Helps == &Type && !Type.IsObjectType() && !Type.IsInterfaceType() &&
         !Type.IsClassRefType();
}

bool CallsMethodOnRecordMember(const TRef& R, const TAbsElement& Member);

// R calls a method of the record itself, or of a record helper of the
// variable's type (not a class method), on the variable, also as the setter
// of a property it assigns: Self is the variable, which the method may set.
// So it does on a record member of the variable (Msg.Data.Clear): Self is
// that member.
bool IsMethodCallOn(const TRef& R, const TPascalType& Record) {
  const TAbsElement* Member = R.Has(TRefFlag::AlsoMemberAccess) ? R.Tag2() : nullptr;
  if (const TAbsElement* Setter = SetterCalledBy(R, Member)) Member = Setter;
  if (Member != nullptr && Member->IsFieldInstance()) return CallsMethodOnRecordMember(R, *Member);
  return Member != nullptr && Member->IsMethod() && AsBase(Member) != nullptr &&
         IsOwnMethodOf(*AsBase(Member), Record) && !Member->IsClassMethod();
}

// R reaches Member, a field of a record type, at the place where a method
// of that type is called on it; or a field holding an array of records, at
// the place where a method runs on one of its elements (R.Cells[0].Add(1)).
bool CallsMethodOnRecordMember(const TRef& R, const TAbsElement& Member) {
  const TAbsTypedElement* Typed = AsTyped(&Member);
  const TPascalType* Type =
      Typed != nullptr && Typed->PasTypeKind == ktRecord ? AsType(Typed->GetBottomType()) : nullptr;
  const TPascalType* ElementType = nullptr;
  if (Typed != nullptr && (Typed->PasTypeKind == ktArrayStat || Typed->PasTypeKind == ktArrayDyn)) {
    // A field instance of a named array type knows its elements through the
    // field it stands for.
    const TAbsTypedElement* Declared = Typed;
    if (Typed->BaseTypeKind != ktRecord && Member.IsFieldInstance())
      Declared = static_cast<const TPascalFieldInstance&>(Member).StrucField;
    if (Declared != nullptr && Declared->BaseTypeKind == ktRecord) ElementType = AsType(Declared->BaseType);
  }
  const TRefList* Refs = RefsOf(&Member);
  if ((Type == nullptr && ElementType == nullptr) || Refs == nullptr) return false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& M = (*Refs)[I];
    // A field of the member reached there is followed on when it is the
    // member's own part (R.Row.Inner.Add(1)).
    const TAbsBaseElement* Part = M.Loc == R.Loc && M.Has(TRefFlag::AlsoMemberAccess) ? AsBase(M.Tag2()) : nullptr;
    if (Part == nullptr || (Part->IsFieldInstance() && Part->Owner != &Member)) continue;
    if (Type != nullptr ? IsMethodCallOn(M, *Type) : M.IsElementFollows() && IsMethodCallOn(M, *ElementType))
      return true;
  }
  return false;
}

// The record type R casts the element to when it calls a member on it
// (TRec(V).Method, or through an alias of TRec); nil for any other
// reference.
const TPascalType* CastRecordOf(const TRef& R) {
  const TPascalType* Type = R.Has(TRefFlag::Typecasted) && R.Has(TRefFlag::AlsoMemberAccess)
                                ? AsType(TypeIdentityOf(AsBase(R.Tag1())))
                                : nullptr;
  return Type != nullptr && Type->PasTypeKind == ktRecord ? Type : nullptr;
}

// A parameter: a call of one of the methods of its record type (Record,
// nil when it is no record) or of a record it is cast to on it may give it
// a value, as it may a local record variable. The call and what follows it
// on the path count as initialized.
void InitializeByMethodCalls(TListOfRefLists& Lists, const TPascalType* Record) {
  for (int I = 0; I < Lists.Count(); ++I) {
    TRefList* L = Lists.Items(I);
    if (L == nullptr) continue;
    for (int32_t J = 0; J < L->Count(); ++J) {
      const TPascalType* Called = CastRecordOf((*L)[J]);
      if (Called == nullptr) Called = Record;
      if (Called != nullptr && IsMethodCallOn((*L)[J], *Called)) {
        InitializeFrom(*L, J);
        break;
      }
    }
  }
}

}  // namespace

const TPascalType* TUsageInSubAnalyzer::RecordTypeOf(const TAbsElement* Element) {
  // A record field of a record variable (Result.Addr) is given its value
  // member by member as the variable is: its fields' writes cover it.
  // An object type's value holds its fields as a record's does.
  if (!Element->IsVariable() && !Element->IsParameter() && !Element->IsFieldInstance()) return nullptr;
  auto* V = static_cast<const TAbsPascalVariable*>(Element);
  const uint8_t Kind = V->PasTypeKind;
  if (Kind != ktRecord && Kind != ktOldObject) return nullptr;
  const TAbsBaseElement* T = V->PasType;
  if (T != nullptr && !T->IsType()) T = nullptr;
  if (T == nullptr || static_cast<const TPascalType*>(T)->PasTypeKind != Kind) T = V->GetBottomType();
  return T != nullptr && T->IsType() ? static_cast<const TPascalType*>(T) : nullptr;
}

namespace {

// The type of a variable or parameter that is no record but has record
// helpers (an enumeration, a number, a string): a call of a helper's method
// on it may set it. Nil otherwise.
const TPascalType* HelpedValueTypeOf(const TAbsElement* Element) {
  if (!Element->IsVariable() && !Element->IsParameter()) return nullptr;
  const TAbsBaseElement* T = static_cast<const TAbsPascalVariable*>(Element)->PasType;
  const TPascalType* Type = T != nullptr && T->IsType() ? static_cast<const TPascalType*>(T) : nullptr;
  return Type != nullptr && !Type->HelpedBy.empty() && Type->PasTypeKind != ktRecord && !Type->IsObjectType() &&
                 !Type->IsInterfaceType() && !Type->IsClassRefType()
             ? Type
             : nullptr;
}

}  // namespace

bool TUsageInSubAnalyzer::RecordVariableStage(TListOfRefLists& Lists, TAbsPascalVariable* Variable,
                                              const TPascalType& Record, TAbsSubprog* Subprog,
                                              const TQueryBound& To, const TQueryBound& From, int Mode,
                                              uint16_t& Result) {
  std::vector<TPascalField*> Fields;
  int Highest = 0, NF = 0, NV = 0;
  Record.Members.CollectFields(Fields, Highest, NF, NV);
  // An object holds the fields of its ancestors too (a bounded walk: a
  // malformed chain may loop).
  int Depth = 0;
  for (const TPascalType* A = Record.PasTypeKind == ktOldObject ? Record.Ancestor() : nullptr;
       A != nullptr && A != &Record && A->PasTypeKind == ktOldObject && ++Depth <= 64; A = A->Ancestor()) {
    int H = 0, N = 0, M = 0;
    A->Members.CollectFields(Fields, H, N, M);
    NF += N;
  }
  std::stable_partition(Fields.begin(), Fields.end(), [](const TPascalField* F) { return !F->IsVariantField(); });
  enum : uint8_t { tbUnknown, tbFalse, tbTrue };
  bool FirstIsRead = false, AnyInit = false, AnySet = false, ReadSeen = false, AllInit = true, AllSet = true;
  const auto ModeTwoAnswer = [&](uint16_t& Out) {
    if (Mode != umVarArgument || !FirstIsRead) return false;
    if (AnySet) Out = 0x0850;
    else if (AnyInit) Out = 0x0814;
    else return false;
    return true;
  };
  for (int I = 0; I < Lists.Count(); ++I) {
    TRefList* L = Lists.Items(I);
    if (L == nullptr || !L->NotEmpty()) continue;
    std::vector<uint8_t> State(Fields.size(), tbUnknown);
    if ((*L)[0].IsRead() && !(*L)[0].Has(TRefFlag::Initialized)) FirstIsRead = true;
    for (int32_t J = 0; J < L->Count(); ++J) {
      const TRef R = (*L)[J];
      if (BeforeBound(R, From)) continue;
      if (AfterBound(R, To)) break;
      if (R.Has(TRefFlag::Initialized)) AnyInit = true;
      if (R.IsSet()) AnySet = true;
      if (ModeTwoAnswer(Result)) return true;
      if (R.IsRead()) {
        if (Mode == umParamRead) {
          Result = kUsageSomeRead;
          return true;
        }
        ReadSeen = true;
      }
      if (R.IsSet() || IsMethodCallOn(R, Record)) {
        // A write, or a call of one of the record's methods, which may set
        // it (Tmp.Init(...)).
        if (!R.IsSet()) {
          AnyInit = true;
          if (ModeTwoAnswer(Result)) return true;
        }
        InitializeFrom(*L, J);
        break;
      }
      if (!R.IsRead()) continue;
      // The record read as a whole: is every field written before?
      const bool SyntheticBefore = FSyntheticSet;
      FSyntheticSet = false;
      bool Covered = true;
      for (int K = 0; K < NF && Covered; ++K) {
        TPascalField* F = Fields[static_cast<size_t>(K)];
        if (IsManagedField(F) || State[static_cast<size_t>(K)] == tbTrue) continue;
        if (UnknownFieldWrittenInPart(*L, J, F)) {
          State[static_cast<size_t>(K)] = tbTrue;
          continue;
        }
        const TQueryBound Since = State[static_cast<size_t>(K)] == tbFalse && J > 0 ? TQueryBound::At((*L)[J - 1])
                                                                                   : NoBound;
        const uint16_t Flags =
            AnalyzeFlags(Variable->InstanceForMember(F), Subprog, umFieldCoverage, TQueryBound::At(R), Since);
        State[static_cast<size_t>(K)] = (Flags & kUsageEveryInitOrSet) != 0 ? tbTrue : tbFalse;
        Covered = State[static_cast<size_t>(K)] == tbTrue;
      }
      if (Covered && NV > 0) {
        std::vector<TPascalField*> Written;
        for (size_t K = static_cast<size_t>(NF); K < Fields.size(); ++K) {
          TPascalField* F = Fields[K];
          if (IsManagedField(F) || State[K] == tbTrue ||
              (AnalyzeFlags(Variable->InstanceForMember(F), Subprog, umFieldCoverage, TQueryBound::At(R), NoBound) &
               kUsageEveryInitOrSet) != 0)
            Written.push_back(F);
        }
        Covered = VariantBranchCovered(&Record, Written);
      }
      const bool Synthetic = FSyntheticSet;
      FSyntheticSet = SyntheticBefore || Synthetic;
      if (!Covered) continue;
      AnyInit = true;
      if (ModeTwoAnswer(Result)) return true;
      if (R.Has(TRefFlag::InAssignLeftSide) != Synthetic) L->MarkInitialized(J);
      InitializeFrom(*L, J + 1);
      break;
    }
    AllInit = AllInit && AnyInit;
    AllSet = AllSet && AnySet;
    if ((Mode == umFieldCoverage || (Mode == umFieldInMethod && ReadSeen)) && !AllInit && !AllSet) {
      Result = kUsageAnalyzed;
      return true;
    }
  }
  return false;
}

namespace {

// The pointer is a field of a record variable that is handed, whole, to a
// routine after Loc (Z.next_out := @Buf[0]; deflate(Z, ...)): the routine
// gets the address with the record and may write through it.
bool HandsOnRecordHolding(const TAbsPascalVariable& Field, const TLoc& Loc) {
  if (!Field.IsFieldInstance()) return false;
  const TAbsPascalVariable* Holder = AsVariable(Field.Owner);
  if (Holder == nullptr || Holder->Refs == nullptr || TypeKindOf(Holder) != ktRecord) return false;
  const TRefList& Refs = *Holder->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& A = Refs[I];
    if (A.Loc.ModIdx != Loc.ModIdx || A.Loc.Position <= Loc.Position) continue;
    if (IsArgRefFlags(A.Flags) && !A.IsAlsoMemberAccess()) return true;
  }
  return false;
}

// Q, when Loc lies in its code, or the routine nested in it whose code
// holds Loc: a nested routine sees Q's locals and parameters, and a write
// through them there (P^ := N in a local routine that steps P) is Q's own.
// Nil elsewhere.
const TAbsSubprog* CodeHolding(const TLoc& Loc, const TAbsSubprog& Q) {
  if (LocInSubprogCode(Loc, &Q)) return &Q;
  if (!Q.HasLocalSubprogs() || Q.Globals == nullptr) return nullptr;
  const TAbsSubprog* Nested = FindSubprogAt(*Q.Globals, Loc);
  return Nested != nullptr && Nested != &Q && IsWithinRoutine(Nested, &Q) ? Nested : nullptr;
}

}  // namespace

// The pointer variable that R copies the element or its address into is
// written through later, or handed to a routine that may write through it:
// the copy stands for a write of the element.
bool TUsageInSubAnalyzer::WrittenThroughAlias(const TRef& R, const TAbsElement* Element) {
  const TAbsPascalVariable* Alias = AliasOf(R, Element);
  if (Alias == nullptr) return false;
  const TAbsSubprog* Owner = Alias->IsLocalScope() ? Alias->SubprogOwner : nullptr;
  const TRefList& Refs = *Alias->Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& A = Refs[I];
    // A routine nested in the pointer's owner may run after the copy
    // wherever its code lies: there the pointer facts tell what it does.
    const TAbsSubprog* Where = Owner != nullptr ? CodeHolding(A.Loc, *Owner) : nullptr;
    if (Where != nullptr && Where != Owner) {
      if (MayWriteThroughRef(A, *Alias, *Where, FCache) != TWriteThrough::No) return true;
      continue;
    }
    if (A.Loc.ModIdx != R.Loc.ModIdx || A.Loc.Position <= R.Loc.Position) continue;
    if (A.Has(TRefFlag::Dereferenced) || (A.IsSet() && A.Has(TRefFlag::ElementFollows))) return true;
    TPascalParameter* Param = A.IsRead() && (A.IsValP() || A.Has(TRefFlag::ConstP)) ? A.Tag3() : nullptr;
    TAbsSubprog* Q = Param != nullptr ? Param->SubprogOwner : nullptr;
    if (Q != nullptr && MayWriteThrough(*Param, FCache) != TWriteThrough::No) return true;
    // Copied on, as it is or moved (Q := P + 4, Q := PByte(P) + 1; Inc(Q)),
    // into a local pointer written through: what the pointer facts tell.
    if (Where != nullptr && MayWriteThroughRef(A, *Alias, *Where, FCache) != TWriteThrough::No)
      return true;
  }
  return HandsOnRecordHolding(*Alias, R.Loc);
}

void TUsageInSubAnalyzer::ResolveAddressWrites(TListOfRefLists& Lists, TAbsElement* Element) {
  // A string copied into a pointer (P := Pointer(S)) shares its characters
  // with it: a write through the copy changes the string. A pointer copied
  // so (Q := PByte(P) + 4) keeps its own value whatever is written where it
  // points.
  const bool MayAlias = Element->IsTypedElement() && static_cast<TAbsTypedElement*>(Element)->IsStringType();
  for (int I = 0; I < Lists.Count(); ++I) {
    TRefList* L = Lists.Items(I);
    if (L == nullptr) continue;
    // Entry J moved behind the later entry K at its place (each move goes
    // forward; the budget bounds them all the same).
    int32_t Moves = 0;
    const int32_t Budget = L->Count();
    int32_t J = 0;
    const auto MoveBehind = [&](int32_t K) {
      if (K <= J || Moves >= Budget) return false;
      const TRef Moved = (*L)[J];
      L->Delete(J);
      L->Insert(Moved, K);
      --J;
      ++Moves;
      return true;
    };
    for (; J < L->Count(); ++J) {
      // A var or out argument reached through the address (PString(@P)^)
      // is the element's own storage handed over, as a plain var argument
      // is: a write, after the read that a receiver reading it first adds.
      if ((*L)[J].IsRead() && ((*L)[J].IsVarP() || (*L)[J].IsOutP()) && (*L)[J].IsAddressTaken() &&
          !(*L)[J].IsHandled())
        MakeSet(*L, J);
      TRef R = (*L)[J];
      if (!PassesAddress(R, Element)) {
        if (MayAlias && WrittenThroughAlias(R, Element)) {
          MakeReadAndSet(*L, J);
        } else if (R.IsAddressTaken() && WrittenThroughAlias(R, Element)) {
          // Its address kept in a pointer that is written through: from
          // here on it counts as given a value, and what is read through
          // the pointer later stays a read of it.
          InitializeFrom(*L, J);
          break;
        } else if ((R.IsVarP() || R.IsOutP()) && R.IsSet() && HandsAddressToKeeper(R, *Element)) {
          // Given by reference to a routine that keeps its address (a
          // stack buffer handed on to a writer): what it holds is read
          // after the call.
          InsertLaterRead(*L, J);
        }
        continue;
      }
      // The address of the element or of one of its elements is passed on:
      // the receiver may write through it.
      bool Keep = true;
      TPascalParameter* Param = ReceiverOfAddress(R);
      TAbsSubprog* Q = Param != nullptr ? Param->SubprogOwner : nullptr;
      if (Q != nullptr) {
        const std::string Name = Q->GetName();
        if (SameText(Name, "CompareMem") || SameText(Name, "DynArraySetLength"))
          Keep = false;
        else {
          TWriteThrough W = MayWriteThrough(*Param, FCache, R.Has(TRefFlag::Typecasted));
          // A constant argument whose receiver takes the address of its
          // parameter is read by the call: the receiver is given the value
          // to use. A write through that address on the way is only
          // possible, never one that replaces the value unread.
          if (W == TWriteThrough::Yes && IsConstantStoragePass(R, *Param)) W = TWriteThrough::Unknown;
          // A receiver that cannot be followed may read what it is given
          // as well: from here on the element counts as given a value,
          // and the pass stays a read.
          if (W == TWriteThrough::Unknown) {
            // Read once the call runs: after the calls made for its other
            // arguments have written the element (New(@Key, Derive(Key))).
            if (MoveBehind(LastAddressWriteAt(*L, J, Element, true))) continue;
            InitializeFrom(*L, J);
            break;
          }
          Keep = W == TWriteThrough::Yes;
        }
      } else if (R.IsUnkP()) {
        // Handed to a call the run cannot resolve: the pass stays what it
        // is, to a parameter of unknown kind, which may read what it is
        // given as well as write it.
        Keep = false;
      } else if ((R.Has(TRefFlag::InIfCond) || R.Has(TRefFlag::WhileCond) || R.Has(TRefFlag::RepeatCond)) &&
                 !R.IsAlsoMemberAccess() && !R.Has(TRefFlag::Implicit) && !R.Has(TRefFlag::AssignSource)) {
        // An address no routine receives and nothing stores, in a condition:
        // cast to a pointer, what it points at is read (PCardinal(@X)^ > 0);
        // only compared (@X = @Y, P <> @X), nothing of the element is used.
        // Neither writes. Elsewhere a call through it (PBits(@X)^.Clear) may
        // write there, as a store through it (PInt64(@X)^ := 0) does.
        // A procedural variable's "@" gives the routine it holds, which a
        // comparison reads (@Step <> @Steps[K]).
        if (GivesHeldRoutine(R, Element)) continue;
        if (!R.IsTypecasted()) {
          L->Delete(J);
          --J;
          continue;
        }
        Keep = false;
      }
      if (Keep) {
        // A receiver that reads what the address points at before it
        // writes there uses the value first: the read stays, the write
        // follows it.
        if (Param != nullptr && Param->IsPointerType() && ReadsThroughFirst(*Param, FCache)) {
          // Once the call runs: after the calls made for its other
          // arguments have written there (F(Buf, G(Buf))).
          if (MoveBehind(LastAddressWriteAt(*L, J, Element, true))) continue;
          InsertWriteAfter(*L, J);
        } else if (Param == nullptr && StoresPartThroughCast(R, Element)) {
          // Written in part: the store keeps the rest of what it finds.
          MakeReadAndSet(*L, J);
        } else
          MakeSet(*L, J);
        // A receiver that keeps the address reads what it holds later on
        // (a writer flushing the buffer it was given): the value written is
        // used after the call.
        if (HandsAddressToKeeper(R, *Element)) InsertLaterRead(*L, J);
      } else {
        // Read through the address once the call runs, after a routine
        // called for another of its arguments has written through its own
        // copy (F(Buf, G(Buf))): the read follows that write.
        MoveBehind(LastAddressWriteAt(*L, J, Element));
      }
    }
  }
}

int32_t TUsageInSubAnalyzer::LastAddressWriteAt(const TRefList& L, int32_t J, const TAbsElement* Element,
                                                bool WritersOnly) {
  int32_t Last = -1;
  for (int32_t K = J + 1; K < L.Count() && L[K].Loc == L[J].Loc; ++K) {
    // Given to an out or var parameter in the same statement: a call made
    // for another argument sets it.
    if ((L[K].IsOutP() || L[K].IsVarP()) && L[K].IsSet() && L[K].StatSeqNo == L[J].StatSeqNo) {
      Last = K;
      continue;
    }
    TPascalParameter* Param = PassesAddress(L[K], Element) ? L[K].Tag3() : nullptr;
    TAbsSubprog* Q = Param != nullptr ? Param->SubprogOwner : nullptr;
    if (Q == nullptr) continue;
    const TWriteThrough W = MayWriteThrough(*Param, FCache, L[K].Has(TRefFlag::Typecasted));
    // Only writers that stay where they are: a receiver that may read
    // there as well is moved behind the writes itself.
    if (WritersOnly ? W == TWriteThrough::Yes && !(Param->IsPointerType() && ReadsThroughFirst(*Param, FCache))
                    : W != TWriteThrough::No)
      Last = K;
  }
  return Last;
}

namespace {

// The local variable of Q (not its Result) that R copies the pointer into;
// nil for any other reference.
const TAbsPascalVariable* LocalCopyOf(const TRef& R, const TAbsSubprog* Q) {
  const TAbsPascalVariable* X = AsVariable(R.Tag4());
  if (X == nullptr || X->SubprogOwner != Q || !X->IsLocalScope() || X->IsField() || X->IsFieldInstance()) return nullptr;
  const TPascalFunction* Fn = AsFunction(Q);
  return Fn != nullptr && Fn->ResultVar.get() == X ? nullptr : X;
}

// A parameter passed by value whose type holds no address (a number, an
// enumeration: Use(NativeUInt(P))): nothing is written through it.
bool HoldsNoAddress(const TPascalParameter& Param) {
  const int Kind = Param.ParamKind();
  if (Kind == efConstParam || Kind == efUntypedConstParam || Kind == efVarParam || Kind == efUntypedVarParam ||
      Kind == efOutParam)
    return false;
  const uint8_t Type = TypeKindOf(&Param);
  return IsIntegerKind(Type) || Type == ktEnum;
}

// The parameter of the ancestor's method that a bare "inherited" in Q hands
// Param on to (an implicit call of it in Q's code); nil when Q has none.
const TPascalParameter* InheritedParamOf(const TPascalParameter& Param, const TAbsSubprog& Q) {
  int Index = -1;
  for (int I = 0; I < Q.ParamCount() && Index < 0; ++I)
    if (Q.ParamOrNil(I) == &Param) Index = I;
  if (Index < 0) return nullptr;
  for (const TAbsSubprog* Callee : Q.Calls) {
    if (Callee == nullptr || Callee == &Q || Callee->ParamCount() != Q.ParamCount() || Callee->Refs == nullptr ||
        !SameText(Callee->GetName(), Q.GetName()))
      continue;
    const TRefList& Refs = *Callee->Refs;
    for (int32_t I = 0; I < Refs.Count(); ++I)
      if (Refs[I].IsImplicit() && LocInRange(Refs[I].Loc, Q.ImplementationBeginsLoc, Q.CodeEndsLoc))
        return Callee->ParamOrNil(Index);
  }
  return nullptr;
}

// The writes through the address a parameter or a local copy of it holds,
// worked out once per element for the whole run: each answer goes to the
// run's cache, where the check workers share it. Within one question the
// elements met are kept on a stack: a call cycle met again answers No for
// now, and an answer that leaned on such an open element is kept only when
// it is Yes (more references can only add writes) or when the cycle closes.
class TWriteThroughFacts {
 public:
  explicit TWriteThroughFacts(TRefListCache* ACache) : FCache(ACache) {}

  // CastAddress as for MayWriteThrough.
  TWriteThrough OfParam(const TPascalParameter& Param, bool CastAddress = false) {
    const TAbsSubprog* Q = Param.SubprogOwner;
    if (Q == nullptr || (!CastAddress && HoldsNoAddress(Param))) return TWriteThrough::No;
    // A parameter of a procedural type's signature, of a routine without a
    // body the run reads (abstract, declared only, external) or of one
    // written in asm: the code that runs may write what it is given, and
    // may read it as well.
    if (Q->IsExternal() || RunsAsmCode(*Q) || Q->IsProcTypeSub() || !HasBody(Q))
      return TWriteThrough::Unknown;
    return Of(Param, *Q);
  }

 private:
  static uint8_t Code(TWriteThrough W) { return static_cast<uint8_t>(W); }

  // Element is Param itself or a local pointer of Q that holds a copy of it.
  TWriteThrough Of(const TAbsBaseElement& Element, const TAbsSubprog& Q) {
    uint8_t Known = 0;
    if (FCache != nullptr && FCache->GetWriteFact(&Element, Known)) return static_cast<TWriteThrough>(Known);
    if (auto It = FLocal.find(&Element); It != FLocal.end()) return It->second;
    const auto Open = std::find(FStack.begin(), FStack.end(), &Element);
    if (Open != FStack.end()) {
      // A cycle: what the element does is being worked out further up.
      FLowestOpen = std::min(FLowestOpen, static_cast<size_t>(Open - FStack.begin()));
      return TWriteThrough::No;
    }
    if (FStack.size() >= kMaxWriteDepth) return TWriteThrough::Yes;
    const size_t Level = FStack.size();
    const size_t LowestBefore = FLowestOpen;
    FLowestOpen = SIZE_MAX;
    FStack.push_back(&Element);
    // A variable declared absolute on it (d: TInt64Array absolute Dig) is
    // written in its place, under a name whose references are its own. On
    // a constant parameter such a variable is a typed view of what is given
    // (s: TPointerDynArray absolute Source), read as often as written: the
    // routine may do either.
    const int Kind = Element.ParamKind();
    const bool Constant = Kind == efConstParam || Kind == efUntypedConstParam;
    TWriteThrough W = Element.IsAbsoluteSource() ? (Constant ? TWriteThrough::Unknown : TWriteThrough::Yes)
                      : Element.Refs != nullptr  ? OfRefs(*Element.Refs, Element, Q)
                                                 : TWriteThrough::No;
    // A bare "inherited" hands the parameter on as it is.
    if (W != TWriteThrough::Yes && Element.IsParameter())
      if (const TPascalParameter* Up = InheritedParamOf(static_cast<const TPascalParameter&>(Element), Q)) {
        const TWriteThrough Above = OfParam(*Up);
        if (Above != TWriteThrough::No) W = Above;
      }
    // A call of a virtual method runs the code of an override as well,
    // which may write through what the method's own code only reads.
    if (W != TWriteThrough::Yes && Element.IsParameter()) {
      std::vector<const TPascalParameter*> Overriding;
      CollectOverridingParams(static_cast<const TPascalParameter&>(Element), Overriding);
      for (size_t I = 0; I < Overriding.size() && W != TWriteThrough::Yes; ++I) {
        const TWriteThrough Below = OfParam(*Overriding[I]);
        if (Below != TWriteThrough::No) W = Below;
      }
    }
    FStack.pop_back();
    // Open elements below this one's level are still being worked out.
    const bool Settled = W == TWriteThrough::Yes || FLowestOpen >= Level;
    if (Settled) {
      if (FCache != nullptr)
        FCache->PutWriteFact(&Element, Code(W));
      else
        FLocal[&Element] = W;
    }
    FLowestOpen = std::min(LowestBefore, FLowestOpen >= Level ? SIZE_MAX : FLowestOpen);
    return W;
  }

 public:
  // What R, a reference in Q's code of Element (a parameter or a local
  // pointer), does with the address Element holds: writes through it, may
  // (handed to code the run does not read), or neither.
  TWriteThrough OfRef(const TRef& R, const TAbsBaseElement& Element, const TAbsSubprog& Q) {
    const TAbsTypedElement* Typed = AsTyped(&Element);
    const bool ByReference = Element.IsParameter() && Typed != nullptr && !Typed->IsPointerType() &&
                             TakesStorage(static_cast<const TPascalParameter&>(Element));
    if (R.IsVarP() || R.IsOutP()) {
      // Moved on itself (Inc(PByte(P))): nothing is written through it.
      if (SetsOwnValue(R)) return TWriteThrough::No;
      // Handed by reference, what it points at (Move(X, P^, N)) or the
      // whole of a parameter passed by reference (Fill(Buf)): the
      // receiver decides; an intrinsic, external code or a routine
      // without code of its own may write it.
      const TPascalParameter* Next = R.Tag3();
      const TAbsSubprog* NextQ = Next != nullptr ? Next->SubprogOwner : nullptr;
      // What a pointer points at given to a var parameter (Move(X, P^, N),
      // MoveFast(S^, D^, N)) is written unless the receiver's own code
      // shows it only reads it.
      if (!ByReference && (R.IsDereferenced() || R.Has(TRefFlag::Typecasted))) {
        const bool OnlyRead = Next != nullptr && Next != &Element && NextQ != nullptr && HasBody(NextQ) &&
                              OfParam(*Next) == TWriteThrough::No;
        return OnlyRead ? TWriteThrough::No : TWriteThrough::Yes;
      }
      if (NextQ == nullptr || (!HasBody(NextQ) && !NextQ->IsProcTypeSub() && !NextQ->IsAbstract() &&
                               !NextQ->IsExternal())) {
        // Unless the intrinsic tables know the argument as only read.
        return R.IsSet() || !R.IsHandled() ? TWriteThrough::Yes : TWriteThrough::No;
      }
      return Next == &Element ? TWriteThrough::No : OfParam(*Next);
    }
    // A var, out or untyped parameter set: the caller's variable is
    // written. A constant parameter takes no value of its own: a write on
    // it goes through what it holds (PInteger(Args[0])^ := N, an open
    // array of the addresses given). A pointer's write that is not a
    // value of its own is a buffer routine filling what it points at.
    if (R.IsSet()) {
      const bool Through = ByReference || Element.ParamKind() == efConstParam || !SetsOwnValue(R);
      return Through ? TWriteThrough::Yes : TWriteThrough::No;
    }
    if (!R.IsRead()) return TWriteThrough::No;
    // Written through: P^ := ..., P[I] := ..., PT(P)^ := ...
    if (R.Has(TRefFlag::InAssignLeftSide) && !R.Has(TRefFlag::AssignTarget)) return TWriteThrough::Yes;
    // Copied: into a local pointer whose own references may write
    // through it; anywhere else (a field, a global, the result) it is
    // kept for writes the analysis cannot follow, as a buffer handed to
    // a writer object is. A pointer that takes a value made from its own
    // (P := PByte(P) + 1) is the same element. An element read through
    // it (Dest[0] := Source[0], D^ := P[I]) is a value it points at, no
    // copy of the address.
    const bool ElementRead = R.IsElementFollows() && !R.IsAddressTaken() && !R.IsAfterAt();
    // A parameter passed by reference read whole (FTarget^ := Integer(Value),
    // S := string(Buffer)) gives its content, no address of it.
    const bool ContentRead = ByReference && !R.IsAddressTaken();
    if (R.Has(TRefFlag::AssignSource) && R.Tag4() != nullptr && !R.IsDereferenced() && !ElementRead &&
        !ContentRead) {
      // A value computed from it (P - Start) or a string made of what it
      // points at holds no address.
      const TAbsTypedElement* Target = AsTyped(R.Tag4());
      if (Target == nullptr || !Target->IsPointerType()) return TWriteThrough::No;
      const TAbsPascalVariable* Copy = LocalCopyOf(R, &Q);
      if (Copy == nullptr) return TWriteThrough::Yes;
      if (Copy == &Element) return TWriteThrough::No;
      return Of(*Copy, Q);
    }
    // Handed, or what it points at (FileRead(F, P^, N)), to a routine
    // the run does not know: that may write it, and read it as well.
    if (R.IsUnkP() || R.Has(TRefFlag::PointeeToUnknown)) return TWriteThrough::Unknown;
    // Handed on, as it is or by its address, to a routine that may write
    // through it; the storage it stands for (the whole of a parameter
    // passed by reference, what a pointer points at) given to a parameter
    // that takes it by address (an untyped constant one, a static array
    // given to foreign code) goes there by its address as well.
    if (!(R.IsValP() || R.Has(TRefFlag::ConstP))) return TWriteThrough::No;
    const TPascalParameter* Next = R.Tag3();
    const bool Storage = Next != nullptr && TakesStorageByAddress(*Next) && !R.IsAlsoMemberAccess() &&
                         !R.IsElementFollows() && R.IsDereferenced() != ByReference;
    if (!Storage && (R.IsDereferenced() || (ByReference && !R.IsAddressTaken()))) return TWriteThrough::No;
    const TAbsSubprog* NextQ = Next != nullptr ? Next->SubprogOwner : nullptr;
    if (NextQ == nullptr || Next == &Element) return TWriteThrough::No;
    // What is left hands an address on; cast (TSysParam(@Rec), PtrUInt(P))
    // it reaches an ordinal parameter as well.
    return OfParam(*Next, R.Has(TRefFlag::Typecasted));
  }

 private:
  TWriteThrough OfRefs(const TRefList& Refs, const TAbsBaseElement& Element, const TAbsSubprog& Q) {
    TWriteThrough Result = TWriteThrough::No;
    for (int32_t I = 0; I < Refs.Count(); ++I) {
      const TAbsSubprog* Where = CodeHolding(Refs[I].Loc, Q);
      if (Where == nullptr) continue;
      const TWriteThrough W = OfRef(Refs[I], Element, *Where);
      if (W == TWriteThrough::Yes) return W;
      if (W == TWriteThrough::Unknown) Result = W;
    }
    return Result;
  }

  static constexpr size_t kMaxWriteDepth = 64;
  TRefListCache* FCache;
  std::vector<const TAbsBaseElement*> FStack;
  size_t FLowestOpen = SIZE_MAX;
  std::unordered_map<const TAbsBaseElement*, TWriteThrough> FLocal;
};

}  // namespace

bool RunsAsmCode(const TAbsSubprog& Subprog) {
  return Subprog.IsAsmCode() || Subprog.IsAsmMacro() || Subprog.IsAssembler();
}

TWriteThrough MayWriteThrough(const TPascalParameter& Param, TRefListCache* Cache, bool CastAddress) {
  return TWriteThroughFacts(Cache).OfParam(Param, CastAddress);
}

TWriteThrough MayWriteThroughRef(const TRef& R, const TAbsPascalVariable& Pointer, const TAbsSubprog& Q,
                                 TRefListCache* Cache) {
  return TWriteThroughFacts(Cache).OfRef(R, Pointer, Q);
}

namespace {

// What a routine does first with what its parameter points at, in the order
// of its code: reads it (Len := Ord(Dest[0]), Move(P^, X, N)), writes it
// (P^ := 0, Dest[0] := #0), or neither. A pointer handed on is followed
// into the receiver's parameter; answers go to the run's cache.
class TReadThroughFacts {
 public:
  enum TFirst : uint8_t { fNeither, fReads, fWrites };
  explicit TReadThroughFacts(TRefListCache* ACache) : FCache(ACache) {}

  TFirst OfParam(const TPascalParameter& Param) {
    const TAbsSubprog* Q = Param.SubprogOwner;
    if (Q == nullptr) return fNeither;
    uint8_t Known = 0;
    if (FCache != nullptr && FCache->GetReadFact(&Param, Known)) return static_cast<TFirst>(Known);
    if (std::find(FStack.begin(), FStack.end(), &Param) != FStack.end() || FStack.size() >= kMaxDepth) {
      FOpen = true;
      return fNeither;
    }
    FStack.push_back(&Param);
    const bool OpenBefore = FOpen;
    FOpen = false;
    TFirst First = Param.Refs != nullptr && HasBody(Q) ? OfRefs(*Param.Refs, *Q, Param) : fNeither;
    // A virtual method's call may run an override's code instead: a read
    // there first is a read of the call.
    if (First != fReads) {
      std::vector<const TPascalParameter*> Overriding;
      CollectOverridingParams(Param, Overriding);
      for (size_t I = 0; I < Overriding.size() && First != fReads; ++I) {
        const TFirst Below = OfParam(*Overriding[I]);
        if (Below != fNeither) First = Below;
      }
    }
    FStack.pop_back();
    if (FCache != nullptr && (First != fNeither || !FOpen)) FCache->PutReadFact(&Param, First);
    FOpen = FOpen || OpenBefore;
    return First;
  }

 private:
  // A value read through a cast of the pointer (N := PIntegerArray(P)[0],
  // P := PPointer(P)^). The cast may be stepped on instead (PByte(P) + 4):
  // such a sum is cast again, handed on or kept in another pointer, none of
  // which counts here.
  static bool ReadThroughCast(const TRef& R, const TPascalParameter& Param) {
    if (!ReachesThroughPointerCast(R) || R.Has(TRefFlag::InTypecast) || R.IsValP() || R.Has(TRefFlag::ConstP) ||
        R.IsVarP() || R.IsOutP() || R.IsUnkP())
      return false;
    if (!R.Has(TRefFlag::AssignSource)) return true;
    const TAbsTypedElement* Target = AsTyped(R.Tag4());
    return Target == nullptr || Target == &Param || !Target->IsPointerType();
  }

  TFirst OfRefs(const TRefList& Refs, const TAbsSubprog& Q, const TPascalParameter& Param) {
    for (int32_t I = 0; I < Refs.Count(); ++I) {
      const TRef& R = Refs[I];
      if (!LocInSubprogCode(R.Loc, &Q) || R.IsAddressTaken()) continue;
      const bool Through = R.IsElementFollows() || R.IsDereferenced() || ReadThroughCast(R, Param);
      // What it points at given by reference (Move(X, P^, N), Inc(P^)):
      // written, unless the intrinsic tables know the routine reads it.
      if ((R.IsVarP() || R.IsOutP()) && Through) return R.IsHandled() && R.IsRead() ? fReads : fWrites;
      if (!R.IsRead()) continue;
      if (R.Has(TRefFlag::InAssignLeftSide)) {
        if (!R.Has(TRefFlag::AssignTarget)) return fWrites;
        continue;
      }
      if (Through) return fReads;
      const TPascalParameter* Next = R.IsValP() || R.Has(TRefFlag::ConstP) ? R.Tag3() : nullptr;
      if (Next == nullptr || !Next->IsPointerType()) continue;
      if (const TFirst First = OfParam(*Next); First != fNeither) return First;
    }
    return fNeither;
  }

  static constexpr size_t kMaxDepth = 32;
  TRefListCache* FCache;
  std::vector<const TPascalParameter*> FStack;
  bool FOpen = false;
};

}  // namespace

bool ReadsThroughFirst(const TPascalParameter& Param, TRefListCache* Cache) {
  return TReadThroughFacts(Cache).OfParam(Param) == TReadThroughFacts::fReads;
}

// --- Entry points ---------------------------------------------------------------------------

namespace {

// Whether some path of a routine too complex to follow path by path reads
// or sets its parameter: a reference in its body, or in the body of a
// routine nested in it, may run on one.
uint16_t ParamUseOfRefs(const TAbsElement* Param, const TAbsSubprog* Subprog) {
  const TRefList* Refs = RefsOf(Param);
  if (Refs == nullptr) return kUsageTooComplex;
  uint16_t Result = kUsageAnalyzed;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (!LocInSubprogCode(R.Loc, Subprog) &&
        !LocInRange(R.Loc, Subprog->ImplementationBeginsLoc, Subprog->CodeEndsLoc))
      continue;
    if (R.IsRead()) Result |= kUsageSomeRead;
    if (R.IsSet() || R.IsInitialized()) Result |= kUsageSomeSet | kUsageSomeInitOrSet;
  }
  return Result;
}

// What an intrinsic routine, which has no body to follow, does with its
// parameter. Dispose and Finalize read it: they use the value they release.
// One the intrinsic tables call written without a read first (the value and
// the code of Val, the text of GetDir, the array of SetLength) is only set.
// 0 otherwise: what an intrinsic reads and writes (Inc(R.F)) is told by the
// reference of the member it works on.
uint16_t IntrinsicParamUse(const TAbsElement* Param, const TAbsSubprog* Subprog) {
  if (Param == nullptr || Subprog == nullptr || HasBody(Subprog) || Subprog->Globals == nullptr) return 0;
  if (ReleasesArgument(Subprog)) return kUsageAnalyzed | kUsageSomeRead | kUsageReadFirstSome;
  for (int I = 0; I < Subprog->ParamCount(); ++I) {
    if (Subprog->ParamOrNil(I) != Param) continue;
    uint16_t Access = 0;
    if (!GetIntrinsicArgumentAccess(Subprog, I, Access) || Access != kIntrinsicArgWrite) return 0;
    return kUsageAnalyzed | Access;
  }
  return 0;
}

}  // namespace

uint16_t AnalyzeUsageInSub(IUsagePathSource& Paths, TRefListCache* Cache, TAbsElement* Element, TUsageListsPtr& Lists,
                           int Mode, TAbsSubprog* Subprog) {
  Lists.reset();
  // Whether an intrinsic reads what it is given by reference: its tables say.
  if (Mode == umParamRead)
    if (const uint16_t Known = IntrinsicParamUse(Element, Subprog); Known != 0) return Known;
  TUsageInSubAnalyzer Analyzer(Paths, Cache);
  uint16_t Result = kUsageTooComplex;
  try {
    Result = Analyzer.Analyze(Element, Subprog, NoBound, NoBound, Mode, Lists);
  } catch (const ETooComplex&) {
    Lists.reset();
  }
  // Whether the receiver reads its parameter at all needs no path order.
  if (Result == kUsageTooComplex && Mode == umParamRead) Result = ParamUseOfRefs(Element, Subprog);
  // A receiver reads its parameter under the name of a variable declared
  // absolute on it (A: TItems absolute Items) as it does under its own; one
  // whose alias the model does not know may read it there.
  if (Mode == umParamRead && (Result & kUsageSomeRead) == 0 && Subprog != nullptr && Element != nullptr &&
      Element->IsParameter() && Element->IsAbsoluteSource()) {
    std::vector<TAbsElement*> Aliases;
    bool Reads = !OverlaysOf(*Element, *Subprog, Aliases);
    for (TAbsElement* A : Aliases) {
      if (Reads) break;
      TUsageListsPtr AliasLists;
      const uint16_t FA = AnalyzeUsageInSub(Paths, Cache, A, AliasLists, umParamRead, Subprog);
      Reads = (FA & (kUsageSomeRead | kUsageTooComplex)) != 0 || FA == 0;
    }
    if (Reads) Result = static_cast<uint16_t>((Result & ~kUsageTooComplex) | kUsageAnalyzed | kUsageSomeRead);
  }
  return Result;
}

// Kept without a caller yet: the usage answer without its path lists, for checks that need only the read and set bits.
uint16_t UsageInSubFlags(IUsagePathSource& Paths, TRefListCache* Cache, TAbsElement* Element, int Mode,
                         TAbsSubprog* Subprog) {
  TUsageListsPtr Lists;
  return AnalyzeUsageInSub(Paths, Cache, Element, Lists, Mode, Subprog);
}

namespace {
// Nothing but blank lines, comments and ends of blocks stand between the
// loop and the except keyword of Try: what the handler catches was raised
// in the loop.
bool LoopEndsProtectedPart(const TForStructure& Loop, const TTryStructure& Try, const TSourceModuleList& Modules) {
  const TModIndex M = Loop.StopLoc.ModIdx;
  if (M < 0 || M >= Modules.Count()) return false;
  const TSourceModule& Module = Modules.Module(M);
  for (int32_t Line = Loop.StopLoc.Position + 1; Line < Try.ExceptLine; ++Line) {
    if (Module.IsBlankOrCommentLine(Line)) continue;
    std::string_view Text = TrimView(Module.LineTextAt(Line));
    if (Text.ends_with(';')) Text = TrimView(Text.substr(0, Text.size() - 1));
    if (!SameText(Text, "end")) return false;
  }
  return true;
}

// Loc lies in the except part of a try statement whose protected part ends
// with the loop: the handler sees the variable as the exception left it in
// the loop, with a defined value.
bool InHandlerOfLoop(const TForStructure& Loop, const TLoc& Loc, const TSourceModuleList& Modules) {
  for (const TStructure* P = Loop.Parent; P != nullptr; P = P->Parent) {
    if (!P->IsTryStructure()) continue;
    const auto* Try = static_cast<const TTryStructure*>(P);
    if (Try->ExceptLine == -1 || Try->StartLoc.ModIdx != Loop.StopLoc.ModIdx ||
        Loop.StopLoc.Position >= Try->ExceptLine || !Try->InExceptPart(Loc))
      continue;
    return LoopEndsProtectedPart(Loop, *Try, Modules);
  }
  return false;
}
}  // namespace

namespace {

// The path of a reference list: the one whose ID is the list's tag.
const TUsagePath* PathOfList(const std::vector<const TUsagePath*>& Paths, const TRefList& L) {
  for (const TUsagePath* P : Paths)
    if (static_cast<uint16_t>(P->ID) == L.Tag()) return P;
  return nullptr;
}

bool LineRunsOnPath(const TUsagePath& P, const TAbsSubprog& S, int32_t Line) {
  const int64_t At = static_cast<int64_t>(Line) - S.CodeBeginsLoc.Position;
  if (At < 0 || At >= static_cast<int64_t>(P.Lines.size())) return false;
  const uint8_t Status = P.Lines[static_cast<size_t>(At)];
  return Status >= kLineValid && Status <= kLineIfElse;
}

// The path leaves the loop through a Break of its own (one not inside a
// nested loop): the control variable keeps the value of that pass.
bool LeavesThroughBreak(const TForStructure& Loop, const TUsagePath& P, const TAbsSubprog& S,
                        const TAnalysisGlobals& G, const TCodeStructures* Rec) {
  const TAbsBaseElement* Break = AsBase(RoutineSlot(G, rsBreak));
  if (Break == nullptr || Break->Refs == nullptr || Rec == nullptr) return false;
  // Only the run's Breaks within the loop: the list holds every one of them.
  return Break->Refs->AnyInRange(Loop.StartLoc, Loop.StopLoc, [&](int32_t, const TRef& R) {
    return Loop.InBody(R.Loc) && FindLoopStructureAt(R.Loc, *Rec) == &Loop && LineRunsOnPath(P, S, R.Loc.Position);
  });
}

// The path leaves the loop through a goto in its body to a label of the
// routine outside the loop (one in a nested loop too): the control variable
// keeps the value of that pass, as after a Break.
bool LeavesThroughGoto(const TForStructure& Loop, const TUsagePath& P, const TAbsSubprog& S,
                       const TAnalysisGlobals& G) {
  const TIdList* Labels = G.SymbolLists.Get(slLabels);
  if (Labels == nullptr) return false;
  for (const TAbsElement* E : Labels->Items) {
    if (E == nullptr || !E->IsJumpLabel()) continue;
    const auto* Label = static_cast<const TJumpLabel*>(E);
    if (Label->SubprogOwner != &S || Label->Refs == nullptr || Label->LabelLine < 0 ||
        (Label->LabelLine >= Loop.StartLoc.Position && Label->LabelLine <= Loop.StopLoc.Position))
      continue;
    if (Label->Refs->AnyInRange(Loop.StartLoc, Loop.StopLoc, [&](int32_t, const TRef& R) {
          return Loop.InBody(R.Loc) && LineRunsOnPath(P, S, R.Loc.Position);
        }))
      return true;
  }
  return false;
}

}  // namespace

TAbsBaseElement* TestedFlag(const TBaseExpression& Cond) {
  const auto* E = dynamic_cast<const TExpression*>(&Cond);
  if (E == nullptr) return nullptr;
  const auto& T = E->RToks;
  const size_t N = T.size();
  const auto Named = [&](size_t K) { return T[K] == etVar || T[K] == etSymbol; };
  size_t At = N;
  if (N == 1 && Named(0)) At = 0;
  if (N == 4 && T[0] == et_Assigned && Named(2)) At = 2;
  if (N == 3 && Named(0) && T[1] == etNotEqual && T[2] == etNil) At = 0;
  if (At >= N || E->RObjs[At] == nullptr || !E->RObjs[At]->IsLocalScope()) return nullptr;
  return AsBase(E->RObjs[At]);
}

bool WritesUnsetValue(const TAbsBaseElement& Flag, const TRef& Write) {
  if (Flag.Globals == nullptr || Flag.Globals->ExprManager == nullptr) return false;
  const IExprManager& Manager = *Flag.Globals->ExprManager;
  if (!Write.IsDirectSet() || Write.ExprIndex1() <= 0 || Write.ExprIndex1() >= Manager.ExpressionCount())
    return false;
  const TBaseExpression* Source = Manager.Expression(Write.ExprIndex1());
  if (dynamic_cast<const TNilExpression*>(Source) != nullptr) return true;
  const auto* Literal = dynamic_cast<const TBooleanExpression*>(Source);
  return Literal != nullptr && !Literal->Value;
}

namespace {

// On path P, Flag still holds False or nil at Loc: the last assignment to it
// before Loc writes that literal.
bool HoldsUnsetValue(const TUsagePath& P, const TAbsBaseElement& Flag, const TAbsSubprog& S, const TLoc& Loc) {
  if (Flag.Refs == nullptr) return false;
  TRefList OnPath(16, 0);
  RefsOnPath(P, *Flag.Refs, OnPath, &S);
  const TRef* Last = nullptr;
  for (int32_t J = 0; J < OnPath.Count() && LocBefore(OnPath[J].Loc, Loc); ++J)
    if (OnPath[J].IsSet() || OnPath[J].IsCreated()) Last = &OnPath[J];
  return Last != nullptr && WritesUnsetValue(Flag, *Last);
}

// The reference lies in the then part of an if after the loop whose
// condition asks for a flag that, on this path, still holds the False or
// nil it had before the loop: the path never runs the reference.
bool GuardedByUnsetFlag(const TForStructure& Loop, const TRef& R, const TUsagePath& P, const TAbsSubprog& S,
                        const TCodeStructures* Rec) {
  if (Rec == nullptr) return false;
  for (const TStructure* St = FindInnermostStructureAt(R.Loc, *Rec); St != nullptr; St = St->Parent) {
    if (!LocBefore(Loop.StopLoc, St->StartLoc)) break;
    if (!St->IsIfStructure() || !static_cast<const TCondStructure*>(St)->InMainBlock(R.Loc)) continue;
    const TBaseExpression* Cond = StructureExpression(St);
    const TAbsBaseElement* Flag = Cond != nullptr ? TestedFlag(*Cond) : nullptr;
    if (Flag != nullptr && Flag != Loop.LoopVariable && HoldsUnsetValue(P, *Flag, S, St->StartLoc)) return true;
  }
  return false;
}

// The variable a condition tests for being unset: not the variable, not
// Assigned of it, or it compared equal to nil; one pair of parentheses
// around the whole may stand.
TAbsBaseElement* NegatedFlag(const TBaseExpression& Cond) {
  const auto* E = dynamic_cast<const TExpression*>(&Cond);
  if (E == nullptr) return nullptr;
  const auto& T = E->RToks;
  size_t First = 0, N = T.size();
  if (N >= 2 && T[0] == etLeftParen && T[N - 1] == etRightParen) {
    First = 1;
    N -= 2;
  }
  const auto Tok = [&](size_t K) { return T[First + K]; };
  const auto Named = [&](size_t K) { return Tok(K) == etVar || Tok(K) == etSymbol; };
  size_t At = N;
  if (N == 2 && Tok(0) == etNot && Named(1)) At = 1;
  if (N == 5 && Tok(0) == etNot && Tok(1) == et_Assigned && Named(3)) At = 3;
  if (N == 3 && Named(0) && Tok(1) == etEqual && Tok(2) == etNil) At = 0;
  if (At >= N || E->RObjs[First + At] == nullptr || !E->RObjs[First + At]->IsLocalScope()) return nullptr;
  return AsBase(E->RObjs[First + At]);
}

// The path skips the then part of the if statement St.
bool SkipsThenPart(const TStructure& St, const TUsagePath& P, const TAbsSubprog& S) {
  if (St.MainBlock == nullptr || St.MainBlock->StartLoc == NoLoc) return false;
  const int64_t At = static_cast<int64_t>(St.MainBlock->StartLoc.Position) - S.CodeBeginsLoc.Position;
  if (At < 0 || At >= static_cast<int64_t>(P.Lines.size())) return false;
  const uint8_t Status = P.Lines[static_cast<size_t>(At)];
  return Status == kLineInvalid || Status == kLineIfCond;
}

// Between the loop and the reference an if statement asks for a flag being
// unset (if not Found then Exit) and the path skips its then part, while on
// this path the flag still holds the False or nil it had before the loop:
// the condition holds there, so the path never runs.
bool PassesGuardOfUnsetFlag(const TForStructure& Loop, const TRef& R, const TUsagePath& P, const TAbsSubprog& S,
                            const TCodeStructures* Rec) {
  const TModIndex M = Loop.StopLoc.ModIdx;
  if (Rec == nullptr || M < 0 || R.Loc.ModIdx != M || static_cast<size_t>(M) >= Rec->IfFirst.size() ||
      static_cast<size_t>(M) >= Rec->IfLast.size() || Rec->IfFirst[static_cast<size_t>(M)] < 0)
    return false;
  // The module's if statements, in the order they start: those from the
  // loop's end to the reference.
  const auto Begin = Rec->IfStructures.begin() + Rec->IfFirst[static_cast<size_t>(M)];
  const auto End = Rec->IfStructures.begin() + Rec->IfLast[static_cast<size_t>(M)] + 1;
  auto It = std::lower_bound(Begin, End, Loop.StopLoc.Position, [](const TIfStructure* If, int32_t Line) {
    return If != nullptr && If->StartLoc.Position < Line;
  });
  for (; It != End; ++It) {
    const TStructure* St = *It;
    if (St == nullptr) continue;
    if (!LocBefore(St->StartLoc, R.Loc)) break;
    if (!LocBefore(Loop.StopLoc, St->StartLoc) || !LocBefore(St->StopLoc, R.Loc) || St->Parent != Loop.Parent)
      continue;
    const TBaseExpression* Cond = StructureExpression(St);
    const TAbsBaseElement* Flag = Cond != nullptr ? NegatedFlag(*Cond) : nullptr;
    if (Flag != nullptr && Flag != Loop.LoopVariable && SkipsThenPart(*St, P, S) &&
        HoldsUnsetValue(P, *Flag, S, St->StartLoc))
      return true;
  }
  return false;
}

}  // namespace

// Only the paths that run the loop to its normal end count: after it the
// control variable is undefined. A path that never runs the loop's head, or
// leaves the loop through Break or a goto, leaves it as set before or by
// that pass.
bool LoopVariableReadAfterLoop(const TForStructure& Loop, IUsagePathSource& Paths, TRefListCache* Cache,
                               bool Possibly) {
  TAbsBaseElement* V = Loop.LoopVariable;
  if (V == nullptr || V->Globals == nullptr || !V->IsLocalScope() || V->IsAbsolute()) return false;
  TAnalysisGlobals& G = *V->Globals;
  if (G.SourceModules != nullptr && !IsLocReported(*G.SourceModules, Loop.StartLoc)) return false;
  TAbsSubprog* S = FindSubprogAt(G, Loop.StopLoc);
  if (S == nullptr) return false;
  TUsageListsPtr Lists;
  const uint16_t F = AnalyzeUsageInSub(Paths, Cache, V, Lists, umDefault, S);
  if (F == 0 || F == kUsageTooComplex || !Lists) return false;
  std::vector<const TUsagePath*> RoutinePaths;
  if (!Paths.GetPathsOf(V, S, RoutinePaths)) RoutinePaths.clear();
  const TCodeStructures* Rec = RunCodeStructures(G);
  for (int I = 0; I < Lists->Count(); ++I) {
    const TRefList& L = *Lists->Items(I);
    const int32_t Start = L.IndexAfterLoc(Loop.StopLoc);
    if (Start < 0) continue;
    bool RunsHead = false;
    for (int32_t J = 0; J < Start && !RunsHead; ++J)
      RunsHead = L[J].IsForInit1() && LocInRange(L[J].Loc, Loop.StartLoc, Loop.StopLoc);
    if (!RunsHead) continue;
    const TUsagePath* P = PathOfList(RoutinePaths, L);
    if (P != nullptr && (LeavesThroughBreak(Loop, *P, *S, G, Rec) || LeavesThroughGoto(Loop, *P, *S, G))) continue;
    for (int32_t J = Start; J < L.Count(); ++J) {
      const TRef& R = L[J];
      if (R.IsForInit1() || R.IsSet() || R.IsCreated()) return false;
      // An argument of unknown passing kind is no plain read, though it is
      // recorded as a read.
      const bool UnknownPassing = R.Has(TRefFlag::UnkP);
      if (R.Has(TRefFlag::InLoop) || !((R.IsPlainRead() && !UnknownPassing) || (Possibly && UnknownPassing))) continue;
      if (G.SourceModules != nullptr && InHandlerOfLoop(Loop, R.Loc, *G.SourceModules)) continue;
      if (P != nullptr && (GuardedByUnsetFlag(Loop, R, *P, *S, Rec) || PassesGuardOfUnsetFlag(Loop, R, *P, *S, Rec)))
        continue;
      return true;
    }
  }
  return false;
}

namespace {

// The element's first reference in the try statement's except or finally
// part reads it (any reference on that first line that does: the target of
// an assignment is recorded before its right side).
bool HandlerReadsFirst(const TRefList& Refs, const TTryStructure& Try) {
  int32_t FirstLine = -1;
  bool Reads = false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (!Try.InExceptPart(R.Loc) && !Try.InFinallyPart(R.Loc)) continue;
    if (FirstLine == -1 || R.Loc.Position < FirstLine) {
      FirstLine = R.Loc.Position;
      Reads = false;
    }
    if (R.Loc.Position == FirstLine && R.IsRead()) Reads = true;
  }
  return Reads;
}

// The lines a statement's references can follow its first one by.
constexpr int32_t kMaxStatementLines = 64;

}  // namespace

bool InStatementOf(const TRef& R, const TRef& Start) {
  return R.Loc == Start.Loc || (R.StatSeqNo == Start.StatSeqNo && R.Loc.ModIdx == Start.Loc.ModIdx &&
                                R.Loc.Position >= Start.Loc.Position &&
                                R.Loc.Position - Start.Loc.Position <= kMaxStatementLines);
}

bool MayRaiseBetween(const TAbsSubprog& Routine, const TRef& Given, const TRef& Write) {
  if (Given.Loc.ModIdx != Write.Loc.ModIdx) return false;
  const TLoc After{Given.Loc.ModIdx, Given.Loc.Position + 1};
  // Any place that may raise, on the lines from the one after Given's to
  // Write's; the calls of the run's routines also on the lines Write's
  // statement goes on over.
  const TExprManager* Manager = Routine.Globals != nullptr ? RunExprManager(*Routine.Globals) : nullptr;
  if (Manager != nullptr && MayRaiseBetween(*Routine.Globals, *Manager, After, Write.Loc)) return true;
  const TLoc StatementEnd{Write.Loc.ModIdx, Write.Loc.Position + kMaxStatementLines};
  for (const TAbsSubprog* Called : Routine.Calls) {
    if (Called == nullptr || Called->Refs == nullptr) continue;
    if (Called->Refs->AnyInRange(After, StatementEnd, [&](int32_t, const TRef& Call) {
          return LocBefore(Call.Loc, Write.Loc) || InStatementOf(Call, Write);
        }))
      return true;
  }
  return false;
}

bool HandlerMayReadValueBefore(const TAbsBaseElement& Element, const TRef& Given, const TRef& Write,
                               const TCodeStructures& Structures) {
  if (Element.Refs == nullptr) return false;
  TChainGuard Guard;
  for (const TStructure* S = FindInnermostStructureAt(Write.Loc, Structures); S != nullptr && Guard.Next(S);
       S = S->Parent) {
    if (!S->IsTryStructure()) continue;
    const auto& Try = static_cast<const TTryStructure&>(*S);
    if (!Try.InProtectedPart(Write.Loc) || !HandlerReadsFirst(*Element.Refs, Try)) continue;
    if (!StructureContains(&Try, Given.Loc)) return true;
    if (Try.InProtectedPart(Given.Loc) && Element.SubprogOwner != nullptr &&
        MayRaiseBetween(*Element.SubprogOwner, Given, Write))
      return true;
  }
  return false;
}

uint16_t TUsageAnalysis::AnalyzeUsageInSub(TAbsElement* Element, std::shared_ptr<TListOfRefLists>& Paths, int Flag,
                                           TAbsSubprog* Subprog) {
  return kiv::AnalyzeUsageInSub(FPaths, &FCache, Element, Paths, Flag, Subprog);
}

}  // namespace kiv
