// Calls, fields, Boolean assignments and typecasts that could be simpler:
// functions whose result nobody reads, routines called once, if statements
// that only assign True or False, fields of one method, object variables
// that could be typed by their class's interface, casts to the own type.
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/Reductions.h"
#include "flow/Blocks.h"
#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "flow/ControlStructures.h"
#include "flow/UsageInRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "model/ClassHierarchy.h"
#include "model/RoutineQueries.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

const TRefList* RefsOf(const TAbsElement& Element) {
  const TAbsBaseElement* E = AsBase(&Element);
  return E != nullptr ? E->Refs.get() : nullptr;
}

bool AnyRefWith(const TRefList& Refs, std::initializer_list<TRefFlag> Flags) {
  for (int32_t I = 0; I < Refs.Count(); ++I)
    for (TRefFlag Flag : Flags)
      if (Refs[I].Flags.Has(Flag)) return true;
  return false;
}

// The index of the only Read reference; -1 when there are none or several.
int32_t SingleReadIndex(const TRefList& Refs) {
  int32_t Found = -1;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    if (!Refs[I].Flags.Has(TRefFlag::Read)) continue;
    if (Found >= 0) return -1;
    Found = I;
  }
  return Found;
}

TAbsSubprog* RoutineAt(const TAbsElement& Element, const TLoc& Loc) {
  return Element.Globals != nullptr ? FindSubprogAt(*Element.Globals, Loc) : nullptr;
}

// The location lies in the routine's own body or in a routine nested in it.
bool LiesInRoutine(const TAbsElement& Routine, const TLoc& Loc) {
  return IsWithinRoutine(RoutineAt(Routine, Loc), AsSubprog(&Routine));
}

// Called once, by a call that can be inlined: not an event handler, not
// passed as an argument (the one reference would then be the argument), its
// address nowhere taken, and not a recursive call (from the routine itself
// or a routine nested in it), which leaves no caller to take the body, and
// no property's accessor: the property calls it wherever it is used, and so
// does the run-time type information that streams the property.
int32_t SingleCallIndex(const TAbsElement& Element) {
  const TRefList* Refs = RefsOf(Element);
  if (Refs == nullptr) return -1;
  const int32_t Call = SingleReadIndex(*Refs);
  if (Call < 0 || IsEventHandlerRoutine(Element)) return -1;
  // Calls the code does not show (of an overload that a call with arguments
  // of types not known may mean) may come from anywhere.
  if (Element.HasFlag(efPossiblyUsed)) return -1;
  if (IsHandedOnAsValue(Element) || LiesInRoutine(Element, (*Refs)[Call].Loc)) return -1;
  return IsPropertyAccessor(Element) ? -1 : Call;
}

// Marked export or named in an exports clause: other programs call it.
bool IsExported(const TAbsElement& Routine) {
  return Routine.HasDirective(drExport) || Routine.HasDirective(drExports);
}

bool IsAssignedBoolLiteral(const TRef& R) {
  const TRefFlags& F = R.Flags;
  return F.Has(TRefFlag::Set) && F.Has(TRefFlag::Bool) && !F.Has(TRefFlag::VarP) && !F.Has(TRefFlag::OutP);
}

// The function makes an object and hands it out as an interface: a caller
// that ignores the result still holds it, up to the end of its routine,
// where its release frees the object (a guard that frees what it was
// given then). Keeping the object alive that long is what the call is for.
bool HandsOutNewInterface(const TAbsElement& Element) {
  const TPascalFunction* Fn = AsFunction(&Element);
  const TPascalVariable* Result = Fn != nullptr ? Fn->ResultVar.get() : nullptr;
  return Result != nullptr && TypeKindOf(Result) == ktInterface && Result->Refs != nullptr &&
         AnyRefWith(*Result->Refs, {TRefFlag::Created});
}

}  // namespace

bool IsCalledOnlyAsProcedure(const TAbsElement& Element) {
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || TypeKindOf(E->Owner) == ktInterface) return false;
  // One that implements an interface method has the signature the
  // interface gives it (a fluent setter's Result := Self).
  if (const TAbsSubprog* Method = AsSubprog(&Element); Method != nullptr && Method->ImplementsInterfaceMethod())
    return false;
  // So has an override, whose ancestor gives it, and an import of a
  // library routine, whose library gives it.
  if (E->IsOverride() || Element.IsExternal()) return false;
  if (E->RefCount() == 0 || E->IsCalledAsFunction() || HandsOutNewInterface(Element)) return false;
  // The programs that call an exported function read its result; its entry
  // in an exports clause names it and calls nothing.
  if (IsExported(Element)) return false;
  // Passed as an argument, assigned as a method pointer or named by a
  // property: the result may be read there.
  return !AnyRefWith(*E->Refs, {TRefFlag::ValP, TRefFlag::ConstP, TRefFlag::AssignSource, TRefFlag::PropDeclaration}) &&
         !IsHandedOnAsValue(Element);
}

bool IsCalledOnce(const TAbsElement& Element) {
  if (SingleCallIndex(Element) < 0) return false;
  // Other programs call exported and external routines.
  return !IsExported(Element) && !Element.IsExternal();
}

bool IsCalledOnceFromSameClass(const TAbsElement& Element) {
  const TAbsBaseElement* E = AsBase(&Element);
  const int32_t Call = SingleCallIndex(Element);
  if (E == nullptr || Call < 0) return false;
  // A virtual, dynamic or overriding method is also called through its
  // class's descendants and ancestors, one implementing an interface method
  // through the interface: from anywhere.
  if (E->IsVirtualOrDynamic() || E->IsOverride()) return false;
  if (const TAbsSubprog* Method = AsSubprog(&Element); Method != nullptr && Method->ImplementsInterfaceMethod())
    return false;
  const TAbsSubprog* Caller = RoutineAt(Element, (*E->Refs)[Call].Loc);
  return Caller != nullptr && Caller != E && Caller->Owner == E->Owner;
}

bool CollectShortenableBoolAssignments(const TAbsElement& Element, TCheckContext& Context) {
  const TRefList* Refs = RefsOf(Element);
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  if (Refs == nullptr || Structures == nullptr) return false;
  bool Added = false;
  for (int32_t A = 0; A < Refs->Count(); ++A) {
    const TRef& Then = (*Refs)[A];
    if (!IsAssignedBoolLiteral(Then)) continue;
    const TIfStructure* If = FindIfStructureAt(Then.Loc, *Structures);
    if (If == nullptr || !If->InMainBlock(Then.Loc) || !If->HasElse()) continue;
    const TStrucBlock& Main = *If->MainBlock;
    const TStrucBlock& Else = *If->ElseBlock;
    if (Main.NumStatements() != 1 || Else.NumStatements() != 1) continue;
    for (int32_t B = A + 1; B < Refs->Count(); ++B) {
      const TRef& Other = (*Refs)[B];
      if (!LocInRange(Other.Loc, Else.StartLoc, Else.StopLoc) || !IsAssignedBoolLiteral(Other)) continue;
      if (FindIfStructureAt(Other.Loc, *Structures) != If) continue;
      if (!IsReportableLoc(Context, Then.Loc) || !IsReportableLoc(Context, Other.Loc)) continue;
      Context.Findings.Add(Then.Loc, const_cast<TAbsElement*>(&Element));
      Added = true;
    }
  }
  return Added;
}

namespace {

// Loc1 and Loc2 lie in two branches of S that one run never both takes:
// the then and the else branch of an if, two labels of a case (or a label
// and its else part).
bool InExclusiveBranches(const TStructure& S, const TLoc& Loc1, const TLoc& Loc2) {
  if (S.IsCaseStructure()) {
    const auto& Case = static_cast<const TCaseStructure&>(S);
    const int32_t A = Case.BranchAt(Loc1), B = Case.BranchAt(Loc2);
    return A >= 0 && B >= 0 && A != B;
  }
  if (!S.IsIfStructure()) return false;
  const auto& If = static_cast<const TCondStructure&>(S);
  if (If.ElseBlock == nullptr) return false;
  auto InElse = [&](const TLoc& L) { return LocInRange(L, If.ElseBlock->StartLoc, If.StopLoc); };
  return (If.InMainBlock(Loc1) && InElse(Loc2)) || (InElse(Loc1) && If.InMainBlock(Loc2));
}

// The write at Write cannot come before the read at Read in one run: some if
// or case around the write holds the read in another branch. Lone: no if or
// case holds the write at all.
bool WriteExcludesRead(const TCodeStructures& Rec, const TLoc& Write, const TLoc& Read, bool& Lone) {
  Lone = true;
  TChainGuard Guard;
  for (const TStructure* S = FindInnermostStructureAt(Write, Rec); S != nullptr && Guard.Next(S); S = S->Parent) {
    if (!S->IsIfStructure() && !S->IsCaseStructure()) continue;
    Lone = false;
    if (InExclusiveBranches(*S, Write, Read)) return true;
  }
  return false;
}

bool ReadsFirstOnSomePath(const TListOfRefLists& Lists, TCheckContext& Context, int Depth);

// R hands the variable to a var parameter whose routine may read what it is
// given: on some path it reads the parameter before it writes it, or the
// usage analysis cannot tell (no body, asm code, too complex). Only a
// routine whose Pascal code is known to write the parameter before reading
// it (or never to read it) takes no value from the variable.
bool HandsOnForReading(const TRef& R, TCheckContext& Context, int Depth = 0) {
  if (!R.Has(TRefFlag::VarP) || R.Has(TRefFlag::Handled)) return false;
  const TPascalParameter* Param = R.Tag3();
  const TAbsSubprog* Receiver = Param != nullptr ? Param->SubprogOwner : nullptr;
  // Asm code reaches its parameters through registers as well as by name.
  if (Receiver == nullptr || Receiver->IsAsmCode() || Receiver->IsAsmMacro() || Receiver->IsAssembler()) return true;
  TUsageListsPtr Lists;
  const uint16_t Answer = AnalyzeUsage(Context, *Param, Lists, Receiver);
  if (!IsUsageDecided(Answer) || (Answer & kUsageReadFirstSome) != 0 || Lists == nullptr) return true;
  // A receiver that hands the parameter on is judged by its own receiver.
  constexpr int kMaxHandOn = 8;
  return Depth >= kMaxHandOn || ReadsFirstOnSomePath(*Lists, Context, Depth + 1);
}

// On some path the variable's first use takes the value it came with: a
// read, the statement that first writes it reading it too (F := F + 1), or
// a hand-over to a var parameter whose routine may read it.
bool ReadsFirstOnSomePath(const TListOfRefLists& Lists, TCheckContext& Context, int Depth) {
  for (int P = 0; P < Lists.Count(); ++P) {
    const TRefList* L = Lists.Items(P);
    if (L == nullptr) continue;
    for (int32_t I = 0; I < L->Count(); ++I) {
      if ((*L)[I].Flags.Has(TRefFlag::Read) || HandsOnForReading((*L)[I], Context, Depth)) return true;
      if ((*L)[I].Flags.Has(TRefFlag::Set)) {
        if (ReadsInSameStatement(*L, I)) return true;
        break;
      }
    }
  }
  return false;
}

// Without the path analysis: some read of the field (or a hand-over to a
// var parameter whose routine may read it) has no write before it that the
// same run can take: each earlier write lies in another branch of an if or
// case that holds the read, so the read sees what an earlier call left. A
// write outside every if and case serves every read after it.
bool ReadsAcrossBranches(const TAbsElement& Field, TCheckContext& Context) {
  const TRefList* Refs = RefsOf(Field);
  const TCodeStructures* Rec = CodeStructuresOf(Context);
  if (Refs == nullptr || Rec == nullptr) return false;
  // A bound on the writes each read is held against.
  constexpr size_t kMaxWrites = 64;
  std::vector<TLoc> Writes;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    if (RoutineAt(Field, R.Loc) == nullptr) continue;
    if (R.Has(TRefFlag::Read) || HandsOnForReading(R, Context)) {
      bool Served = false;
      for (const TLoc& W : Writes) {
        bool Lone = false;
        if (!WriteExcludesRead(*Rec, W, R.Loc, Lone)) {
          Served = true;
          break;
        }
      }
      if (!Served) return true;
    }
    if (R.Has(TRefFlag::Set)) {
      bool Lone = false;
      WriteExcludesRead(*Rec, R.Loc, R.Loc, Lone);
      if (Lone || Writes.size() >= kMaxWrites) return false;
      Writes.push_back(R.Loc);
    }
  }
  return false;
}

// On some code path of the method the field is read before it is written,
// or read by the statement that first writes it (F := F + 1), or first
// handed to a var parameter whose routine may read it: the value comes from
// an earlier call. A method whose paths the usage analysis does not judge
// is taken by the order of the references and the branches of its ifs and
// cases.
bool ReadsValueOfEarlierCall(const TAbsElement& Field, const TAbsSubprog& Method, TCheckContext& Context) {
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Field, Lists, &Method)) || Lists == nullptr)
    return ReadsAcrossBranches(Field, Context);
  return ReadsFirstOnSomePath(*Lists, Context, 0);
}

// What the reference's pointer is assigned to lives on after Method
// returns: a field, a global, Method's result, a var or out parameter (the
// caller's storage), or a part of one of these; not a local of Method or a
// value parameter. A target the model does not name counts as living on.
bool TargetOutlivesMethod(const TRef& R, const TAbsElement& Field, const TAbsSubprog& Method) {
  const TAbsBaseElement* T = AsBase(R.Tag4());
  if (T == nullptr || T == &Field) return true;
  TChainGuard Guard;
  while (T != nullptr && T->IsFieldInstance() && Guard.Next(T)) T = T->Owner;
  if (T == nullptr || !T->IsLocalScope()) return true;
  if (const TPascalFunction* Fn = AsFunction(&Method); Fn != nullptr && Fn->ResultVar.get() == T) return true;
  if (T->IsParameter()) return T->IsVarOrOutParam() || T->SubprogOwner != &Method;
  return T->SubprogOwner != &Method;
}

// The method hands out the field's storage: its address (@F), or a cast of
// it to a pointer (Pointer(S) of a string), is assigned to what lives on
// after the method (its result, a field). A local would be released when
// the method ends, and the pointer with it.
bool HandsOutStorage(const TRefList& Refs, const TAbsElement& Field, const TAbsSubprog& Method) {
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (!R.IsAssignSource()) continue;
    if ((R.IsAfterAt() || (R.IsTypecasted() && HasPointerKind(R.Tag1()))) && TargetOutlivesMethod(R, Field, Method))
      return true;
  }
  return false;
}

// The method stores an interface in the field: it keeps its object alive
// as long as the field's owner lives (a library loaded for it), where a
// local would release it when the method returns. A method that sets the
// field to nil itself, not in an anonymous method that may run later, ends
// that life there.
bool HoldsInterface(const TAbsBaseElement& Field) {
  if (TypeKindOf(&Field) != ktInterface || Field.Globals == nullptr) return false;
  const TRefList& Refs = *Field.Refs;
  bool Stored = false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (!R.IsSet()) continue;
    if (R.IsSetWithExprKind5(*Field.Globals) && !R.Has(TRefFlag::InAnonMethod)) return false;
    Stored = true;
  }
  return Stored;
}

}  // namespace

bool IsUsedInSingleMethod(const TAbsElement& Element, TCheckContext& Context) {
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || !E->IsUsed() || E->HasFormRefFlag() || E->IsClassVar()) return false;
  // A field under an attribute is read and written through the run-time
  // type information too (a persisted or serialized field).
  if ((E->GetVisibility() != efPrivate && !E->IsProtected()) || E->IsAttributed()) return false;
  const TPascalType* Class = AsType(E->Owner);
  if (Class == nullptr || E->Refs == nullptr || E->Refs->Count() == 0 || HoldsInterface(*E)) return false;
  // A record's field read through a variable or parameter of the record
  // (Dest.Field) is used where its field instance is.
  const TAbsSubprog* Method = nullptr;
  for (const TRefList* Refs : MemberRefLists(E))
    for (int32_t I = 0; I < Refs->Count(); ++I) {
      const TAbsSubprog* S = RoutineAt(Element, (*Refs)[I].Loc);
      if (S == nullptr) continue;
      const TAbsSubprog* Outermost = S->OutermostSubprogOwner();
      if (!Class->IsOwnerOf(Outermost != nullptr ? Outermost : S)) return false;
      if (Method == nullptr)
        Method = S;
      else if (S != Method)
        return false;
    }
  // Set before it is read: the field holds nothing between two calls.
  return Method != nullptr && !(*E->Refs)[0].Flags.Has(TRefFlag::Read) && !HandsOutStorage(*E->Refs, Element, *Method) &&
         !ReadsValueOfEarlierCall(Element, *Method, Context) && !IsPropertyAccessor(Element);
}

namespace {

// An interface-typed target takes the interface Interface: it is that
// interface or one it inherits from (IInterface for all).
bool TakesInterface(const TAbsTypedElement& Target, const TPascalType& Interface) {
  const TAbsBaseElement* Type = Target.PasType;
  return Type == nullptr || IsSameOrAncestor(Type, &Interface) ||
         (Type->PasType != nullptr && IsSameOrAncestor(Type->PasType, &Interface));
}

// R is an element of the constructor [..] handed to the open array Param
// (array of const, array of T).
bool IsOpenArrayElement(const TRef& R, const TPascalParameter& Param) {
  return R.Flags.Has(TRefFlag::InBrackets) && Param.IsOpenArrayParameter();
}

// R hands the variable to a target that the interface Interface does not
// fit: a parameter of a known type that is not an interface (an object, a
// value that wraps one) or an interface that Interface does not inherit
// (one of an ancestor class), or, as an element of an open array, an open
// array whose elements are no interfaces (in an array of const an object and
// an interface are values of different kinds); or an argument of a routine
// whose parameters are unknown (TValue.From<TObject>(Obj) with no source of
// the unit). The interface would not fit there, or be taken for another
// value.
bool HandsOnToNonInterface(const TRef& R, const TPascalType& Interface) {
  // Assigned to a variable, field or result of a known type that is no
  // interface (Result := Obj in a function of the class type).
  // The variable itself: not a member, element or target reached through it.
  const bool Whole = !R.IsAlsoMemberAccess() && !R.IsElementFollows() && !R.IsDereferenced() && !R.IsTypecasted();
  if (R.IsAssignSource() && !IsArgRefFlags(R.Flags) && Whole) {
    const TAbsTypedElement* Target = AsTyped(R.Tag4());
    return Target != nullptr && Target->PasType != nullptr && Target->PasTypeKind != ktUnknown &&
           (Target->PasTypeKind != ktInterface || !TakesInterface(*Target, Interface));
  }
  if (R.IsUnkP() && Whole) return true;
  const TPascalParameter* Param = IsArgRefFlags(R.Flags) ? R.Tag3() : nullptr;
  if (Param == nullptr) return false;
  if (IsOpenArrayElement(R, *Param)) return Param->BaseTypeKind != ktInterface;
  return Param->PasType != nullptr && (Param->PasTypeKind != ktInterface || !TakesInterface(*Param, Interface));
}

}  // namespace

bool CouldUseInterfaceType(const TAbsElement& Element) {
  const TAbsPascalVariable* E = AsVariable(&Element);
  if (E == nullptr || (E->PasTypeKind != ktClass && E->PasTypeKind != ktOldObject)) return false;
  // A variable laid over another's storage reads what lies there as an
  // object, and one another is laid over holds what that one reads: an
  // interface in its place would be another value.
  if (E->IsAbsolute()) return false;
  const TPascalType* Type = AsType(E->PasType);
  if (Type == nullptr || Type->PasTypeKind == ktInterface || Type->InterfaceCount() != 1) return false;
  const TPascalType* Interface = Type->Interfaces[0];
  if (Interface == nullptr || E->Refs == nullptr) return false;
  const TRefList& Refs = *E->Refs;
  // An object freed by hand (FreeAndNil, Free inside a with) would be
  // freed again by the interface that counts its references; FreeAndNil
  // takes no interface.
  if (!AnyRefWith(Refs, {TRefFlag::Created}) || AnyRefWith(Refs, {TRefFlag::Freed})) return false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (HandsOnToNonInterface(R, *Interface)) return false;
    const TAbsBaseElement* Member = AsBase(R.Tag2());
    if (!R.Flags.Has(TRefFlag::AlsoMemberAccess) || Member == nullptr) continue;
    if (!Interface->Members.HasMember(Member->NameId) && !Interface->ClassMembers.HasMember(Member->NameId))
      return false;
  }
  return true;
}

namespace {

// R casts an untyped Pointer to a pointer type and assigns or passes the
// result as it stands where that type is expected (B := PByte(P),
// Load(PUInt64(P))): Pointer converts to the type without the cast.
bool AssignsUntypedPointerAsCast(const TAbsPascalVariable& E, const TRef& R, const TAbsTypedElement& Cast) {
  if (!IsUntypedPointerVariable(&E) || Cast.PasTypeKind != ktPointer) return false;
  if (R.IsAlsoMemberAccess() || R.IsDereferenced() || R.IsElementFollows()) return false;
  // A sum or difference of the cast goes there, which a Pointer has not.
  if (R.Has(TRefFlag::CastOperand)) return false;
  const TAbsTypedElement* Target = nullptr;
  if (R.IsValP() || R.Has(TRefFlag::ConstP))
    Target = R.Tag3();
  else if (R.IsAssignSource())
    Target = AsTyped(R.Tag4());
  return Target != nullptr && Target->PasType == &Cast;
}

// A cast to another type of the same kind that is still needed: on the left
// side of an assignment it decides what may be assigned (Pointer(P) := Q);
// between pointer or procedural types it decides what arithmetic, an index,
// a dereference or a field access means (PByte(P) + 4, PRec(P).Size). An
// out argument must be of the parameter's very type: a cast to another
// (UTF8String(N) of a TName N) is what lets it pass.
bool IsNeededSameKindCast(const TAbsPascalVariable& E, const TRef& R, const TAbsTypedElement& Cast, uint8_t Kind) {
  if (R.IsSet() && R.IsInAssignLeftSide()) return true;
  if (R.IsOutP() && (E.PasType == nullptr || TypeIdentityOf(E.PasType) != TypeIdentityOf(&Cast))) return true;
  return IsPointerLikeKind(Kind) && !AssignsUntypedPointerAsCast(E, R, Cast);
}

// Types of these kinds are told apart by the type, not the kind: a cast
// from one record, array, set or enumeration type to another of the same
// kind reads the value by another layout. Two dynamic array types are not
// assignment compatible even with the same element type (TArray<string>
// and an array of string declared apart): the cast is what lets one pass
// as the other.
bool IsKindOfDistinctTypes(uint8_t Kind) {
  return Kind == ktRecord || Kind == ktArrayStat || Kind == ktArrayDyn || Kind == ktSet || Kind == ktEnum ||
         Kind == ktOldObject;
}

// The byte string type that Type is declared from, through its aliases and
// the distinct types made of it (RawUtf8 = UTF8String, SpiUtf8 = type
// RawUtf8): the one whose code page it has.
const TAbsBaseElement* CodePageTypeOf(const TAbsBaseElement* Type) {
  TChainGuard Guard;
  while (Type != nullptr && Type->PasType != nullptr && Type->PasType != Type && Guard.Next(Type))
    Type = Type->PasType;
  return Type;
}

// The predefined RawByteString, which takes any text as it is.
bool IsRawByteString(const TAbsBaseElement* Type) {
  return Type->IsPredefined() && Type->NameId >= 0 && Type->Globals != nullptr &&
         Type->NameId == Type->Globals->LookupName("rawbytestring");
}

// A cast between byte string types of different code pages converts the
// text (AnsiString(U) of a UTF8String U, UTF8String(A) of an AnsiString A);
// one to RawByteString converts nothing.
bool ConvertsCodePage(const TAbsPascalVariable& E, const TAbsTypedElement& Cast, uint8_t Kind) {
  if (Kind != ktAnsiString || E.PasType == nullptr) return false;
  const TAbsBaseElement* From = CodePageTypeOf(E.PasType);
  const TAbsBaseElement* To = CodePageTypeOf(&Cast);
  return From != nullptr && To != nullptr && From != To && !IsRawByteString(To);
}

// A cast to another type of an argument of an overloaded routine chooses
// the overload that is called (IsZero(THash256(Key))). An element of an
// array of const chooses nothing: every overload takes it as it is.
bool ChoosesOverload(const TRef& R) {
  const TPascalParameter* Param = R.Tag3();
  if (Param == nullptr || Param->SubprogOwner == nullptr || !Param->SubprogOwner->IsOverload()) return false;
  return !IsOpenArrayElement(R, *Param) || Param->BaseTypeKind != ktUnknown;
}

// The float format a type comes down to through its aliases: "single",
// "double" (also Real and the date and time types), "extended" where it is
// wider than a Double, "currency" or "comp"; empty when not known.
std::string_view FloatFormatOf(const TAbsBaseElement* Type, TCompilerTarget Target) {
  Type = CodePageTypeOf(Type);
  if (Type == nullptr || !Type->IsPredefined() || Type->NameId < 0 || Type->Globals == nullptr) return {};
  const std::string_view Name = Type->Globals->NameText(Type->NameId);
  if (Name == "single" || Name == "currency" || Name == "comp") return Name;
  if (Name == "extended" && ExtendedSize(Target) > 8) return Name;
  if (Name == "double" || Name == "real" || Name == "extended" || Name == "tdatetime" || Name == "tdate" ||
      Name == "ttime")
    return "double";
  return {};
}

// A cast from one float format to another converts the value: Double(S) of
// a Single computes in double precision, Single(D) rounds, Currency(D)
// scales to a fixed point. Formats not known are taken to differ.
bool ConvertsFloatFormat(const TAbsBaseElement* From, const TAbsTypedElement& To, TCompilerTarget Target) {
  const std::string_view FromFormat = FloatFormatOf(From, Target);
  return FromFormat.empty() || FromFormat != FloatFormatOf(&To, Target);
}

// The casts among Refs of E's value to E's own type.
bool CollectOmittableCastsIn(const TAbsPascalVariable* E, const TRefList& Refs, TFindingLists& Findings) {
  bool Added = false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    const TAbsTypedElement* Cast = AsTyped(R.Tag1());
    if (!R.Flags.Has(TRefFlag::Typecasted) || Cast == nullptr || R.Flags.Has(TRefFlag::VarP)) continue;
    // A cast of the variable's address (NativeInt(@Count), TStep(@Step),
    // PShortString(@S[2])^) takes a pointer, not the variable's value: what
    // it gives is of another type than the variable's own. The reference
    // does not tell a cast of the address from the address of a cast
    // (@PAnsiChar(P)[I]): a variable named whole and cast to a pointer type
    // is taken as the latter.
    const bool CastsAddress =
        R.Flags.Has(TRefFlag::AfterAt) &&
        (R.Flags.Has(TRefFlag::Dereferenced) || R.Flags.Has(TRefFlag::ElementFollows) ||
         !IsPointerLikeKind(Cast->PasTypeKind) || Cast->PasTypeKind == ktProceduralType);
    // A cast of what the variable points to or holds compares that part.
    const bool CastsPart =
        !CastsAddress && (R.Flags.Has(TRefFlag::Dereferenced) || R.Flags.Has(TRefFlag::ElementFollows));
    const uint8_t Kind = CastsPart ? Cast->BaseTypeKind : Cast->PasTypeKind;
    const uint8_t SourceKind = CastsAddress ? static_cast<uint8_t>(ktPointer) : E->PasTypeKind;
    // The cast gives the type it names: a distinct type itself, an alias
    // the type it stands for; a type that is no alias (a class, a record)
    // stands for itself. The variable's own type tells nothing of what it
    // points to or holds (PWideChar(P^) casts a character).
    const TAbsBaseElement* CastType = Cast->IsDistinctType() ? Cast : Cast->PasType;
    const bool SameType =
        !CastsPart && !CastsAddress && E->PasType != nullptr && (E->PasType == CastType || E->PasType == Cast);
    // Classes, class references and interfaces of one kind may still differ:
    // only the same type tells. A cast to a descendant class reference
    // decides which class a constructor makes and which class method runs
    // (TThingClass(C).Create).
    const bool SameKind = Kind == SourceKind && Kind != ktUnknown && Kind != ktClass && Kind != ktClassRef &&
                          Kind != ktInterface && !IsKindOfDistinctTypes(Kind);
    // Between a type whose size follows the target and one of fixed size (or
    // one that follows it by another rule) the cast gives the value one
    // width on every target: Int64(P) with P a NativeInt widens it where
    // pointers have 4 bytes, Integer(P) narrows it where they have 8.
    const bool FixesWidth =
        !CastsPart && IsIntegerKind(Kind) && TargetDependentSizeRule(E) != TargetDependentSizeRule(Cast);
    const bool ConvertsFloat = !CastsPart && !CastsAddress && !SameType && IsRealKind(Kind) &&
                               ConvertsFloatFormat(E->PasType, *Cast, TargetOf(E));
    if (!SameType &&
        (!SameKind || FixesWidth || ConvertsFloat || IsNeededSameKindCast(*E, R, *Cast, Kind) || ChoosesOverload(R) ||
         ConvertsCodePage(*E, *Cast, Kind)))
      continue;
    Findings.Add(R.Loc, const_cast<TAbsPascalVariable*>(E));
    Added = true;
  }
  return Added;
}

}  // namespace

bool CollectOmittableTypecasts(const TAbsElement& Element, TFindingLists& Findings) {
  // A property named through a variable, field or parameter (Ruler.Span) is
  // cast as the property itself is: its instance, named like the property
  // but declared where what it is reached through is, is no element of its
  // own here; its casts are the property's, reported once where the class
  // declares it. A field instance stays one: it is named with what it is
  // reached through (Slot.Data.Raw).
  const TAbsPascalVariable* E = AsVariable(&Element);
  if (E == nullptr || E->IsPropertyInstance()) return false;
  const std::vector<const TRefList*> Lists =
      E->IsProperty() ? MemberRefLists(E) : std::vector<const TRefList*>{E->Refs.get()};
  bool Added = false;
  for (const TRefList* Refs : Lists) {
    if (Refs != nullptr) Added = CollectOmittableCastsIn(E, *Refs, Findings) || Added;
  }
  return Added;
}

namespace {

bool FunctionGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsFunctionOrOperator() && MeetsUsageCondition(Element, Context);
}

bool RoutineGate(const TAbsElement& Element, const TCheckContext& Context) {
  return (Element.IsProcedure() || Element.IsFunction()) && MeetsInterfaceCondition(Element, Context);
}

bool MethodGate(const TAbsElement& Element, const TCheckContext& Context) {
  return (Element.IsStrucProcedure() || Element.IsStrucFunction()) && MeetsInterfaceCondition(Element, Context);
}

bool CalledOnlyAsProcedure(const TAbsElement& Element, TCheckContext&) { return IsCalledOnlyAsProcedure(Element); }
bool CalledOnce(const TAbsElement& Element, TCheckContext&) { return IsCalledOnce(Element); }
bool CalledOnceFromSameClass(const TAbsElement& Element, TCheckContext&) {
  return IsCalledOnceFromSameClass(Element);
}
bool ShortenableBoolAssignments(const TAbsElement& Element, TCheckContext& Context) {
  return CollectShortenableBoolAssignments(Element, Context);
}
bool UsedInSingleMethod(const TAbsElement& Element, TCheckContext& Context) {
  return IsUsedInSingleMethod(Element, Context);
}
bool InterfaceTypeWouldDo(const TAbsElement& Element, TCheckContext&) { return CouldUseInterfaceType(Element); }
bool OmittableTypecasts(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return CollectOmittableTypecasts(Element, Context.Findings);
}

}  // namespace

void AddReductionCallChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("REDU12", FunctionGate, CalledOnlyAsProcedure));
  Checks.Add(ElementCheck("REDU13", RoutineGate, CalledOnce));
  Checks.Add(ElementCheck("REDU14", MethodGate, CalledOnceFromSameClass));
  TCheck Bool = ElementCheck("REDU16", nullptr, nullptr);
  Bool.Locations = ShortenableBoolAssignments;
  Bool.Detail = {.Lead = {}, .Name = TDetailName::Checked};
  Checks.Add(Bool);
  Checks.Add(ElementCheck("REDU17", nullptr, UsedInSingleMethod));
  Checks.Add(ElementCheck("REDU18", nullptr, InterfaceTypeWouldDo));
  Checks.Add(ElementCheck("REDU23", nullptr, OmittableTypecasts));
}

}  // namespace kiv
