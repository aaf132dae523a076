// Assignments and initializations that add nothing: a local set once and
// read once, a local set twice with no use in between, a class field the
// constructor sets to zero, a local long string set to the empty string.
#include <algorithm>
#include <set>
#include <utility>
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/Reductions.h"
#include "analysis/checks/StrongWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionTokens.h"
#include "flow/UsageInRoutines.h"
#include "foundation/TextHash.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/Elements.h"
#include "model/ReferenceList.h"
#include "model/RoutineQueries.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

struct TRefCounts {
  int32_t Read = 0, Set = 0, UnkP = 0;
  int32_t KnownRead = 0;  // reads other than passes of unknown kind
  bool VarOrOut = false;
  int32_t FirstRead = -1, FirstSet = -1, FirstUnkP = -1;
};

TRefCounts CountRefs(const TRefList& Refs) {
  TRefCounts C;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRefFlags& F = Refs[I].Flags;
    if (F.Has(TRefFlag::Read) && C.Read++ == 0) C.FirstRead = I;
    if (F.Has(TRefFlag::Set) && C.Set++ == 0) C.FirstSet = I;
    if (F.Has(TRefFlag::UnkP) && C.UnkP++ == 0) C.FirstUnkP = I;
    if (F.Has(TRefFlag::Read) && !F.Has(TRefFlag::UnkP)) ++C.KnownRead;
    if (F.Has(TRefFlag::VarP) || F.Has(TRefFlag::OutP)) C.VarOrOut = true;
  }
  return C;
}

// The use lies in the finally or except part of a try statement and the
// write does not: the value is taken before the protected code runs and
// used after it (a setting saved and restored), where the expression that
// gave it would read another value.
bool IsUsedAfterProtectedCode(const TRef& Set, const TRef& Use, const TCodeStructures& Structures) {
  const TTryStructure* Try = FindTryStructureAt(Use.Loc, Structures);
  if (Try == nullptr) return false;
  if (Try->InFinallyPart(Use.Loc)) return !Try->InFinallyPart(Set.Loc);
  return Try->InExceptPart(Use.Loc) && !Try->InExceptPart(Set.Loc);
}

// The write is the initializer of an inline variable (var X := F): it lies
// in the variable's declaration.
bool IsInlineInitializerWrite(const TAbsElement& Element, const TRef& Set) {
  return Element.IsInlineVar() && Set.Loc.ModIdx == Element.ModIdx && Set.Loc.Position >= Element.DeclBegins &&
         Set.Loc.Position <= Element.DeclEnds;
}

// Statements other than the write's and the use's run between them.
// Statements are numbered modulo 256. An inline declaration takes a second
// number as it ends, before the statement that follows it.
bool OtherWorkBetween(const TAbsElement& Element, const TRef& Set, const TRef& Use) {
  const uint8_t Steps = static_cast<uint8_t>(Use.StatSeqNo - Set.StatSeqNo);
  return Steps > (IsInlineInitializerWrite(Element, Set) ? 2 : 1);
}

// A token of a value that stays what it is whatever runs: a literal, nil,
// an empty set, a true constant, an operator or a grouping parenthesis.
bool IsFixedValueToken(TExprToken Token, const TAbsElement* Object) {
  switch (Token) {
    case etConstBoolean:
    case etConstFloat:
    case etConstHexInteger:
    case etConstInteger:
    case etConstString:
    case etNil:
    case etEmptySet:
    case etLeftParen:
    case etRightParen:
    case etNot:
    case etAnd:
    case etOr:
    case etXor:
    case etEqual:
    case etNotEqual:
    case etLess:
    case etLessOrEqual:
    case etGreater:
    case etGreaterOrEqual:
    case etPlus:
    case etMinus:
    case etMultiply:
    case etDiv:
    case etIntegerDiv:
    case etModulus:
    case etShl:
    case etShr:
      return true;
    case etSymbol:
      return Object != nullptr && Object->IsConstant() && !Object->IsTypedConstant();
    default:
      return false;
  }
}

// The value reads nothing but state: the answer of a function without
// parameters (a clock, a counter, a setting), or names no declaration of
// the run gives (A, A.B), which may be such functions of a unit that is not
// at hand, or properties of an ancestor there, with nothing else than what
// stays fixed (Scene = nil, Count > 0). A variable of a routine type takes
// the function itself, no answer.
bool IsStateOnlyValue(const TAbsElement& Element, const TRef& Set, const TBaseExpression* Value) {
  if (TypeKindOf(&Element) == ktProceduralType) return false;
  const TAbsElement* Source = Set.Tag4();
  const TAbsSubprog* Function = Source != nullptr && Source->IsFunctionOrOperator() ? AsSubprog(Source) : nullptr;
  if (Function != nullptr) return Function->ParamCount() == 0;
  const TExpression* E = Value != nullptr ? Value->AsExpression() : nullptr;
  if (E == nullptr || E->RToks.empty()) return false;
  // Names that no declaration gives, dots between them; around them only
  // fixed values.
  bool State = false;
  bool AfterName = false;
  for (size_t I = 0; I < E->RToks.size(); ++I) {
    const TExprToken Token = E->RToks[I];
    const TAbsElement* Object = I < E->RObjs.size() ? E->RObjs[I] : nullptr;
    if (Token == etSymbol && Object == nullptr) {
      if (AfterName) return false;
      State = AfterName = true;
    } else if (Token == etDot) {
      if (!AfterName || I + 1 >= E->RToks.size() || E->RToks[I + 1] != etSymbol) return false;
      AfterName = false;
      if (I + 1 < E->RObjs.size() && E->RObjs[I + 1] != nullptr) return false;
    } else if (IsFixedValueToken(Token, Object)) {
      AfterName = false;
    } else {
      return false;
    }
  }
  return State;
}

// How the value reads an element: its value as it stands, something
// reached through it (a member, an element, what it points at), the element
// itself handed to a routine at hand or to one not at hand, which may read
// through it or change what lies there, or its address, which stays when
// what lies there is written.
enum class TSourceRead : uint8_t { Whole, Through, Handed, HandedAway, Address };

// The reference reaches into the variable: a member, an element or what it
// points at.
bool IsPartRef(const TRef& R) { return R.IsAlsoMemberAccess() || R.IsElementFollows() || R.IsDereferenced(); }

// Whether R is in the statement of the write Set: after it, with its
// statement number, before the use.
bool InWriteStatement(const TRef& R, const TRef& Set, const TRef& Use) {
  return R.StatSeqNo == Set.StatSeqNo && R.Loc != Use.Loc;
}

// How the write's statement reads Source, by its references there: handed
// whole to a routine not at hand counts before handed whole to one at hand,
// that before what is reached through it, that before its value, and that
// before its address. A routine it is passed to may read through it, its
// address too.
TSourceRead SourceRead(const TAbsBaseElement& Source, const TRef& Set, const TRef& Use) {
  TSourceRead Read = TSourceRead::Address;
  bool Found = false;
  if (Source.Refs != nullptr)
    Source.Refs->AnyInRange(Set.Loc, Use.Loc, [&](int32_t, const TRef& R) {
      if (!InWriteStatement(R, Set, Use)) return false;
      Found = true;
      if (IsArgRefFlags(R.Flags) && !IsPartRef(R))
        Read = R.IsUnkP() ? TSourceRead::HandedAway : TSourceRead::Handed;
      else if (Read == TSourceRead::Handed)
        return false;
      else if (IsArgRefFlags(R.Flags) || (IsPartRef(R) && !R.IsAddressTaken()))
        Read = TSourceRead::Through;
      else if (!R.IsAddressTaken() && Read == TSourceRead::Address)
        Read = TSourceRead::Whole;
      return Read == TSourceRead::HandedAway;
    });
  return Found ? Read : TSourceRead::Whole;
}

// A variable of these kinds holds where its value lies, not the value:
// writing there leaves the variable as it is.
bool HoldsReference(const TAbsElement& E) {
  switch (TypeKindOf(&E)) {
    case ktClass:
    case ktClassRef:
    case ktInterface:
    case ktPointer:
    case ktArrayDyn:
      return true;
    default:
      return false;
  }
}

bool StandsForElsewhere(const TAbsElement& E) { return HoldsReference(E) || TypeKindOf(&E) == ktUnknown; }

// A name in assembler code counts as written: the run does not read which
// operand an instruction writes (mov V, eax; inc Counter).
bool WritesSomething(const TRef& R) {
  return R.IsSet() || R.IsCreated() || R.IsVarP() || R.IsOutP() || (R.IsInAssignLeftSide() && IsPartRef(R)) ||
         R.Has(TRefFlag::AsmCode);
}

bool IsMethodCall(const TRef& R) { return R.IsAlsoMemberAccess() && AsSubprog(R.Tag2()) != nullptr; }

// The reference may give the value read as Read another one: a write of the
// variable itself; a write into it or a call of its method, unless it holds
// a reference or only its address is read; for what is reached through it
// also a Free; when the write's call was handed the variable itself, also a
// pass of it whole when it may stand for what lies elsewhere (a reference,
// or a handle of a type not known) and one of the two routines is not at
// hand: that one may change what the other reads through it
// (Old := SelectObject(DC, F), then GetTextMetrics(DC, TM) before
// SelectObject(DC, Old)). Two routines at hand change it through a var or
// out parameter, as a write counts.
bool MayChange(const TAbsElement& E, TSourceRead Read, const TRef& R) {
  const bool Writes = WritesSomething(R);
  if (Writes && !IsPartRef(R)) return true;
  switch (Read) {
    case TSourceRead::Whole:
      return (Writes || IsMethodCall(R)) && !HoldsReference(E);
    case TSourceRead::Address:
      return false;
    case TSourceRead::Through:
    case TSourceRead::Handed:
    case TSourceRead::HandedAway:
      return Writes || IsMethodCall(R) || R.IsFreed() ||
             (Read != TSourceRead::Through && IsArgRefFlags(R.Flags) && !IsPartRef(R) &&
              (Read == TSourceRead::HandedAway || R.IsUnkP()) && StandsForElsewhere(E));
  }
  return false;
}

// Whether R lies between the write's statement and the use, and may come
// before the read of the use: the target of the use's own statement is
// written after its right side is read.
bool RefBetween(const TRef& R, const TRef& Set, const TRef& Use) {
  if (InWriteStatement(R, Set, Use) || R.Loc == Use.Loc) return false;
  return R.StatSeqNo != Use.StatSeqNo || !R.IsInAssignLeftSide();
}

// Self, read by the value of the local Element: in a method of a record or
// an old-style object it is the record itself, which a write of its field
// or a call of its method in between may change; a class's Self refers to
// the object and stays.
bool SelfChangedBetween(const TAbsElement& Element, const TRef& Set, const TRef& Use) {
  const TAbsSubprog* Method = OutermostSubprogOwnerOf(&Element);
  const TPascalType* Type = Method != nullptr ? AsType(Method->Owner) : nullptr;
  if (Type == nullptr || Type->IsHelper() || !(Type->IsRecordType() || Type->IsOldObjectType())) return false;
  for (const TAbsBaseElement* M : Type->Members.Items) {
    if (M == nullptr || M->Refs == nullptr || (!M->IsField() && !M->IsSubprog())) continue;
    if (M->Refs->AnyInRange(Set.Loc, Use.Loc, [&](int32_t, const TRef& R) {
          return RefBetween(R, Set, Use) && (M->IsSubprog() || WritesSomething(R));
        }))
      return true;
  }
  return false;
}

// Between the write's statement and the use, a reference of Source, or of
// the variable or member it is reached through, may change what the value
// read of it.
bool ChangedBetween(const TAbsElement* Source, const TRef& Set, const TRef& Use) {
  TChainGuard Guard;
  const TAbsBaseElement* First = AsVariable(Source);
  for (const TAbsBaseElement* B = First; B != nullptr && Guard.Next(B); B = AsVariable(B->Owner)) {
    const TSourceRead Read = B == First ? SourceRead(*B, Set, Use) : TSourceRead::Through;
    if (B->Refs != nullptr && B->Refs->AnyInRange(Set.Loc, Use.Loc, [&](int32_t, const TRef& R) {
          return RefBetween(R, Set, Use) && MayChange(*B, Read, R);
        }))
      return true;
    if (!B->IsFieldInstance() && !B->IsPropertyInstance()) break;
  }
  return false;
}

// The routine that declares the local, or the record variable whose member
// it is.
const TAbsSubprog* DeclaringRoutine(const TAbsElement& Element) {
  const TAbsBaseElement* B = InstanceChainRoot(AsBase(&Element));
  return B != nullptr ? B->SubprogOwner : nullptr;
}

// R is the run of a getter that a read of a property makes (Size,
// Self.Size, Items[I]): a function named as a property's accessor is its
// read accessor, and reading a value changes nothing of the object.
bool IsPropertyReadRun(const TAbsSubprog& Called, const TRef& R) {
  return R.Has(TRefFlag::Implicit) && Called.IsFunctionOrOperator() && IsPropertyAccessor(Called);
}

// A field of the class Type or of an ancestor is written between the
// write's statement and the use (FBits[I] := True, FList.Count := 0), or
// sent a method call (FList.Clear): what a getter of the object computes
// from its fields may change by it.
bool OwnFieldChangedBetween(const TAbsBaseElement& Type, const TRef& Set, const TRef& Use) {
  TChainGuard Guard;
  for (const TPascalType* T = AsType(&Type); T != nullptr && Guard.Next(T); T = T->Ancestor())
    for (const TAbsBaseElement* M : T->Members.Items) {
      if (M == nullptr || M->Refs == nullptr || !M->IsField()) continue;
      if (M->Refs->AnyInRange(Set.Loc, Use.Loc, [&](int32_t, const TRef& R) {
            return RefBetween(R, Set, Use) && (WritesSomething(R) || IsMethodCall(R));
          }))
        return true;
    }
  return false;
}

// A function named as an argument that takes a value, not a routine: it
// runs there and its answer is what is passed (Writeln(Pop), Store(Take(2))
// to an Integer parameter). A parameter of a routine type, a pointer, or of
// a type not known may take the function itself.
bool IsAnswerHandedOn(const TAnalysisGlobals* Globals, const TAbsSubprog& Called, const TRef& R) {
  if (!Called.IsFunctionOrOperator() || R.IsUnkP() || R.IsAddressTaken()) return false;
  if (Globals != nullptr)
    for (const TRoutineSlot Slot : {rsWrite, rsWriteln})
      if (IsArgumentOfSlot(*Globals, R, Slot)) return true;
  const TPascalParameter* Param = R.Tag3();
  if (Param == nullptr) return false;
  const uint8_t Kind = TypeKindOf(Param);
  return Kind != ktUnknown && Kind != ktProceduralType && Kind != ktPointer;
}

// Source is a field or property of the object a method of a class runs
// for, named there without a qualifier, and a method of that object runs
// between the write's statement and the use (inherited, or called by its
// own name): it may change what the value read, as a call sent to a
// variable does (N := B.Count; B.Clear). A property read in between only
// runs its getter; a property written runs its setter, which may. A
// property read through a getter gives what the getter computes from the
// object's fields: a field written in between may change it.
bool IsOwnMemberChangedByCall(const TAbsElement& Element, const TAbsElement* Source, const TRef& Set,
                              const TRef& Use) {
  const TAbsBaseElement* Member = AsBase(Source);
  if (Member == nullptr || !(Member->IsField() || Member->IsProperty())) return false;
  const TAbsSubprog* Method = OutermostSubprogOwnerOf(&Element);
  const TAbsBaseElement* Type = Method != nullptr && !Method->IsClassMethod() ? Method->Owner : nullptr;
  if (Type == nullptr || TypeKindOf(Type) != ktClass || !IsSameOrAncestor(Member->Owner, Type)) return false;
  const TAbsSubprog* Routine = DeclaringRoutine(Element);
  if (Routine == nullptr) return false;
  const TPascalProperty* Property = Member->IsProperty() ? static_cast<const TPascalProperty*>(Member) : nullptr;
  if (Property != nullptr && Property->ReadObj != nullptr && Property->ReadObj->IsSubprog() &&
      OwnFieldChangedBetween(*Type, Set, Use))
    return true;
  for (const TAbsSubprog* Called : Routine->Calls) {
    if (Called == nullptr || Called->Refs == nullptr || !Called->IsMethod() || Called->IsClassMethod() ||
        !IsSameOrAncestor(Called->Owner, Type))
      continue;
    // A method handed on as a value (Run(Task.Work), @Work) is not called there.
    if (Called->Refs->AnyInRange(Set.Loc, Use.Loc, [&](int32_t, const TRef& R) {
          return RefBetween(R, Set, Use) &&
                 (!IsArgRefFlags(R.Flags) || IsAnswerHandedOn(Element.Globals, *Called, R)) && !R.IsAddressTaken() &&
                 !IsPropertyReadRun(*Called, R);
        }))
      return true;
  }
  return false;
}

// What gave the value may give another at the use: a value that reads only
// state, with other work in between that may change that state, or an
// element read by the value that is written, re-created or freed in
// between, passed by reference or sent a method call, or a member of the
// method's own object when a method of it runs in between. Moving the
// expression to the use would read the new value.
bool IsSourceChangedBeforeUse(const TAbsElement& Element, const TRef& Set, const TRef& Use) {
  const TBaseExpression* Value =
      Element.Globals != nullptr ? RunExpression(*Element.Globals, Set.ExprIndex1()) : nullptr;
  if (OtherWorkBetween(Element, Set, Use) && IsStateOnlyValue(Element, Set, Value)) return true;
  const TExpression* E = Value != nullptr ? Value->AsExpression() : nullptr;
  if (E == nullptr)
    return Set.Tag4() != nullptr &&
           (ChangedBetween(Set.Tag4(), Set, Use) || IsOwnMemberChangedByCall(Element, Set.Tag4(), Set, Use));
  const TAbsElement* Self = Element.Globals->PredefinedTypeRegister.Self;
  // A name the value reads again (A + B + A + ...) is asked about once.
  std::set<std::pair<const TAbsElement*, bool>> Asked;
  for (size_t I = 0; I < E->RObjs.size(); ++I) {
    const TAbsElement* Source = E->RObjs[I];
    if (Source == nullptr || Source == &Element) continue;
    const bool Qualified = I > 0 && I - 1 < E->RToks.size() && E->RToks[I - 1] == etDot;
    if (!Asked.emplace(Source, Qualified).second) continue;
    if (Source == Self ? SelfChangedBetween(Element, Set, Use) : ChangedBetween(Source, Set, Use)) return true;
    if (!Qualified && IsOwnMemberChangedByCall(Element, Source, Set, Use)) return true;
  }
  return false;
}

// The write lies in an anonymous method that does not hold the use: it
// happens when the method runs, called by the code it is handed to, and
// no value stands ready where the use is.
bool IsSetInOtherAnonymousMethod(const TRef& Set, const TRef& Use, const TCodeStructures& Structures) {
  if (!Set.Has(TRefFlag::InAnonMethod)) return false;
  for (const TCodeStructures::TAnonymousMethodBody& M : Structures.AnonymousMethodBodies)
    if (LocInRange(Set.Loc, M.First, M.Last) && !LocInRange(Use.Loc, M.First, M.Last)) return true;
  return false;
}

// The use lies in an anonymous method that does not hold the write: the
// method captures the variable and runs when the code it is handed to
// calls it, later or more than once, and reads the value taken at the
// write; the expression moved into it would be read when it runs.
bool IsUsedInOtherAnonymousMethod(const TRef& Set, const TRef& Use, const TCodeStructures& Structures) {
  if (!Use.Has(TRefFlag::InAnonMethod)) return false;
  for (const TCodeStructures::TAnonymousMethodBody& M : Structures.AnonymousMethodBodies)
    if (LocInRange(Use.Loc, M.First, M.Last) && !LocInRange(Set.Loc, M.First, M.Last)) return true;
  return false;
}

// The write stores a zero that the use takes as the divisor of a div or
// mod: the zero written in its place makes a division by a constant zero,
// which does not compile. The variable lets the division run and raise.
bool IsZeroDivisor(const TAbsElement& Element, const TRef& Set, const TRef& Use) {
  if (Element.Globals == nullptr) return false;
  int64_t Value = 0;
  const TBaseExpression* Stored = RunExpression(*Element.Globals, Set.ExprIndex1());
  if (Stored == nullptr || Stored->ValueKind() != vkInt64 || !Stored->EvaluatedInt64(Value) || Value != 0)
    return false;
  const TExpression* Where = RunCompositeExpression(*Element.Globals, Use.ExprIndex1());
  if (Where == nullptr) return false;
  for (int32_t K = 1; K < Where->RawCount(); ++K) {
    const TExprToken Before = Where->RToks[static_cast<size_t>(K - 1)];
    if (Where->RObjs[static_cast<size_t>(K)] == &Element && (Before == etIntegerDiv || Before == etModulus))
      return true;
  }
  return false;
}

// The use lies in a routine nested in the local's that does not hold the
// write: it runs once a call, or never, for the one value written.
bool IsUsedInOtherNestedRoutine(const TAbsElement& Element, const TRef& Set, const TRef& Use) {
  const TAnalysisGlobals* G = Element.Globals;
  if (G == nullptr) return false;
  const TAbsSubprog* Reader = FindSubprogAt(*G, Use.Loc);
  return Reader != nullptr && Reader != FindSubprogAt(*G, Set.Loc) && Reader != DeclaringRoutine(Element);
}

// The use hands the variable to a routine where its type may choose what is
// called or how much is written (an overloaded routine, or one of a unit not
// at hand), and a cast gives its value another type: the value written in
// its place would choose by that type (Write(Len) after Len := Word(N)).
bool IsTypeChosenAtUse(const TAbsElement& Element, const TRef& Set, const TRef& Use) {
  if (Element.Globals == nullptr || !IsArgRefFlags(Use.Flags)) return false;
  if (!Use.IsUnkP()) {
    const TPascalParameter* Param = Use.Tag3();
    const TAbsSubprog* Routine = Param != nullptr ? Param->SubprogOwner : nullptr;
    if (Routine == nullptr || !Routine->IsOverload()) return false;
  }
  const TAbsElement* Cast = WholeCastTypeOf(*Element.Globals, Set);
  return Cast != nullptr && TypeKindOf(Cast) != TypeKindOf(&Element);
}

// The use hands the variable itself to an untyped parameter (const Data,
// var Buf): such a parameter takes a variable, and the expression that gave
// the value (a function's result, a literal) would not be taken in its
// place. What a pointer points at, an element or a member reached through
// the variable is a variable still, whatever stands in the variable's place.
// The compiler's own functions declared so (Assigned) take any value.
bool IsTakenAsVariable(const TRef& Use) {
  if (!IsArgRefFlags(Use.Flags) || Use.IsUnkP() || Use.IsDereferenced() || Use.IsElementFollows() ||
      Use.IsAlsoMemberAccess())
    return false;
  const TPascalParameter* Param = Use.Tag3();
  const TAbsSubprog* Routine = Param != nullptr ? Param->SubprogOwner : nullptr;
  return Routine != nullptr && Param->IsUntypedParam() && !Routine->HasFlag(efIntrinsic);
}

// The one use of a local set once: where it stands, its value matters once
// only; in a loop, in conditional code, implicit or freeing, it does not,
// nor after the protected part of a try statement that follows the write,
// nor where what gave the value may have changed, nor outside the
// anonymous method that writes it, nor in an anonymous method or another
// nested routine that does not hold the write, nor where
// its value may not stand (a variable is taken) or its type chooses what
// the use does.
bool IsSingleUseInline(const TAbsElement& Element, const TRef& Set, const TRef& Use,
                       const TCodeStructures& Structures) {
  const TRefFlags& F = Use.Flags;
  return !IsSetInOtherAnonymousMethod(Set, Use, Structures) && !IsUsedInOtherAnonymousMethod(Set, Use, Structures) &&
         !IsUsedInOtherNestedRoutine(Element, Set, Use) &&
         !IsZeroDivisor(Element, Set, Use) && !IsTypeChosenAtUse(Element, Set, Use) && !IsTakenAsVariable(Use) &&
         !F.Has(TRefFlag::Implicit) &&
         !F.Has(TRefFlag::Freed) && !F.Has(TRefFlag::InCondCode) &&
         !IsInLoopStructure(Use.Loc, Structures) && !IsUsedAfterProtectedCode(Set, Use, Structures) &&
         !IsSourceChangedBeforeUse(Element, Set, Use);
}

// A member of the object or memory a local refers to (O.Name, P^.Size) is
// no local: the write goes into the object, which others read. A member of
// a local record is.
bool IsInReferencedMemory(const TAbsBaseElement& E) {
  if (!E.IsFieldInstance() && !E.IsPropertyInstance()) return false;
  TChainGuard Guard;
  for (const TAbsBaseElement* O = E.Owner; O != nullptr && Guard.Next(O); O = O->Owner) {
    const uint8_t Kind = TypeKindOf(O);
    if (Kind == ktClass || Kind == ktInterface || Kind == ktPointer) return true;
    if (!O->IsFieldInstance() && !O->IsPropertyInstance()) break;
  }
  return false;
}

// The element's address is taken, or, for a member of a local record, the
// whole record's (Find(@R)): what receives the address may write the
// member and read it, unseen. The address of another member (@R.Other)
// reaches that member only.
bool IsReachedThroughAddress(const TAbsBaseElement& E) {
  const auto TakesAddress = [](const TAbsBaseElement& X, bool Whole) {
    const TRefList* Refs = X.Refs.get();
    for (int32_t I = 0; Refs != nullptr && I < Refs->Count(); ++I)
      if ((*Refs)[I].IsAddressTaken() && !(Whole && (*Refs)[I].IsAlsoMemberAccess())) return true;
    return false;
  };
  if (TakesAddress(E, false)) return true;
  TChainGuard Guard;
  for (const TAbsBaseElement* B = &E; (B->IsFieldInstance() || B->IsPropertyInstance()) && Guard.Next(B);) {
    B = B->Owner;
    if (B == nullptr) break;
    if (TakesAddress(*B, true)) return true;
  }
  return false;
}

// Some reference of a record around the member E (its owner, that owner's
// owner, and so on) meets Pred.
template <class TPred>
bool AnyEnclosingRecordRef(const TAbsBaseElement& E, TPred Pred) {
  TChainGuard Guard;
  for (const TAbsBaseElement* B = &E; (B->IsFieldInstance() || B->IsPropertyInstance()) && Guard.Next(B);) {
    B = B->Owner;
    if (B == nullptr || B->Refs == nullptr) break;
    const TRefList& Refs = *B->Refs;
    for (int32_t I = 0; I < Refs.Count(); ++I)
      if (Pred(Refs[I])) return true;
  }
  return false;
}

// A member of a local record whose record, or a record around it, is used
// whole after the member is set (D := R, Save(R), Move(R, ...)): that use
// takes the member's value too, unseen at the member's own references, so
// the member's value is used more than once. A with header that opens the
// record reaches its members at their own references.
bool IsUsedWholeAfter(const TAbsBaseElement& E, const TRef& Set) {
  const auto AtOwnRef = [&](const TLoc& Loc) {
    for (int32_t I = 0; I < E.Refs->Count(); ++I)
      if ((*E.Refs)[I].Loc == Loc) return true;
    return false;
  };
  return AnyEnclosingRecordRef(E, [&](const TRef& R) {
    if (R.IsAlsoMemberAccess() || R.IsImplicit() || R.Has(TRefFlag::SafeRead)) return false;
    if (!R.IsRead() && !R.IsUnkP() && !R.IsVarP()) return false;
    return R.Loc.ModIdx == Set.Loc.ModIdx && LocBefore(Set.Loc, R.Loc) && !AtOwnRef(R.Loc);
  });
}

// A member of a variant part whose memory another member of the same record
// reaches after the member is set (Parts.Quad := V; Parts.High := 0;
// Result := Parts.Quad): a write of the other changes the member's value,
// a read of it reads the member's value as well. A member used before its
// own write (Fill(Parts.Bytes); Result := Parts.Quad; Parts.Quad := 0) is
// no single use either: the use finds what another member wrote into that
// memory before it.
bool IsReachedThroughVariantPart(const TAbsBaseElement& E, const TRefList& Own, const TRefCounts& Counts) {
  if (!E.IsFieldInstance()) return false;
  const auto& Instance = static_cast<const TPascalFieldInstance&>(E);
  const TAbsPascalVariable* Owner = AsVariable(Instance.Owner);
  if (Owner == nullptr || Instance.StrucField == nullptr || Instance.StrucField->CaseBranchIndex <= 0) return false;
  const TRef& Set = Own[Counts.FirstSet];
  const int32_t FirstUse = Counts.FirstRead >= 0 && Counts.FirstUnkP >= 0
                               ? std::min(Counts.FirstRead, Counts.FirstUnkP)
                               : std::max(Counts.FirstRead, Counts.FirstUnkP);
  const TRef* UseBeforeSet = FirstUse >= 0 && FirstUse < Counts.FirstSet ? &Own[FirstUse] : nullptr;
  for (const TPascalFieldInstance* Other : Owner->FieldInstances) {
    if (Other == nullptr || Other == &Instance || Other->Refs == nullptr ||
        !SharesMemory(Instance.StrucField, Other->StrucField))
      continue;
    const TRefList& Refs = *Other->Refs;
    for (int32_t I = 0; I < Refs.Count(); ++I) {
      if (Refs[I].IsImplicit() || Refs[I].Loc.ModIdx != Set.Loc.ModIdx) continue;
      if (LocBefore(Set.Loc, Refs[I].Loc)) return true;
      const bool Writes =
          Refs[I].Has(TRefFlag::Set) || Refs[I].IsVarP() || Refs[I].Has(TRefFlag::OutP) || Refs[I].IsUnkP();
      if (UseBeforeSet != nullptr && Writes && LocBefore(Refs[I].Loc, UseBeforeSet->Loc)) return true;
    }
  }
  return false;
}

// A member of a local record on which a method of the record is called
// (Reader.Read8(V) after Reader.P := Buf): the method reads and writes the
// record's fields as Self's, unseen at the member's own references.
bool IsReachedThroughOwnMethod(const TAbsBaseElement& E) {
  return AnyEnclosingRecordRef(E, [](const TRef& R) {
    const TAbsElement* Member = R.IsAlsoMemberAccess() ? R.Tag2() : nullptr;
    return Member != nullptr && Member->IsMethod() && !Member->IsClassMethod();
  });
}

// A local record or old-style object that holds a copy of a variable (Tmp :=
// FHash) and on which a method of its type is called (Tmp.Final(D)): the
// method runs with Self bound to the local itself and may write it, so the
// call is a read and a possible write. Called on the variable itself, it
// would change that variable: the copy is needed. A copy of a value that
// lives nowhere else (a function's result) may be folded into the call. A
// method called on a class or interface variable changes the object, not
// the variable.
bool IsCopyRunByOwnMethod(const TAbsBaseElement& E, const TRefList& Refs, const TRef& Set) {
  const uint8_t Kind = TypeKindOf(&E);
  if ((Kind != ktRecord && Kind != ktOldObject) || AsVariable(Set.Tag4()) == nullptr) return false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TAbsElement* Member = Refs[I].IsAlsoMemberAccess() ? Refs[I].Tag2() : nullptr;
    if (Member != nullptr && Member->IsMethod() && !Member->IsClassMethod()) return true;
  }
  return false;
}

// The first of the four zero-initialization flags the element carries, or
// -1: the parse sets the surest of them first.
int ZeroInitFlag(const TAbsElement& Element) {
  for (int Flag : {efZeroInitField, efProbably_ZeroInitField, efZeroInitString, efProbably_ZeroInitString})
    if (Element.HasFlag(Flag)) return Flag;
  return -1;
}

// Arrays, records and pointers to records are set member by member: two
// writes in a row are no waste.
bool IsWrittenByParts(const TAbsTypedElement& E) {
  switch (E.PasTypeKind) {
    case ktArrayDyn:
    case ktArrayStat:
    case ktRecord:
      return true;
    case ktPointer: {
      const TAbsTypedElement* Pointer = AsTyped(E.PasType);
      return Pointer != nullptr && TypeKindOf(Pointer->BaseType) == ktRecord;
    }
    default:
      return false;
  }
}

bool IsLocalVariableGate(const TAbsElement& Element) {
  return Element.IsPascalVariable() && !Element.IsParameter() && !Element.IsProperty();
}

bool SetAndReadOnceGate(const TAbsElement& Element, const TCheckContext& Context) {
  return IsLocalVariableGate(Element) && HasKnownArguments(Element, Context);
}

bool SetTwiceGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsPascalVariable() && !Element.IsFieldInstance() && !Element.IsPropertyInstance() &&
         MeetsWholeProjectCondition(Element, Context);
}

// The "possibly" form judges exactly the elements passed as arguments of
// unknown kind: two such passes in a row are what it reports. The
// whole-project condition leaves out every element with such a pass, so
// under it the check could never report anything. It asks only for the
// whole-project run that condition asks for, and keeps those elements.
bool PossiblySetTwiceGate(const TAbsElement& Element, const TCheckContext& Context) {
  return Element.IsPascalVariable() && !Element.IsFieldInstance() && !Element.IsPropertyInstance() &&
         Context.WholeProject();
}

}  // namespace

bool IsLocalIdentifier(const TAbsElement& Element) {
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || !E->IsLocalScope() || E->IsAbsolute() || E->IsInCallersVariable()) return false;
  // A field of a variable laid over another (Q: TQuad absolute Result) is
  // part of what lies beneath: setting it sets the result or the parameter.
  for (const TAbsBaseElement* O = E; O != nullptr && O->IsFieldInstance();) {
    O = static_cast<const TPascalFieldInstance*>(O)->Owner;
    if (O != nullptr && O->IsAbsolute()) return false;
  }
  return true;
}

namespace {

// The references of a local (not a for loop's variable) set once, never
// passed by reference; nil for any other element. The variable of an
// exception handler (on E: Exception do) is no such local: the handler binds
// it to the exception raised, and neither it nor its value can be written
// elsewhere. A typed constant of a routine is no such local either: its
// declaration gives it its first value, and what a call writes into it the
// next call reads (Result := Previous; Previous := X).
const TRefList* SetOnceRefs(const TAbsElement& Element, const TCodeStructures* Structures, TRefCounts& Counts) {
  const TAbsBaseElement* E = AsBase(&Element);
  if (Structures == nullptr || !IsLocalIdentifier(Element) || E->IsTypedConstant() || E->IsForLoopVar() ||
      E->IsExceptionVar() || E->Refs == nullptr || IsInReferencedMemory(*E) || IsReachedThroughAddress(*E) ||
      IsReachedThroughOwnMethod(*E))
    return nullptr;
  Counts = CountRefs(*E->Refs);
  if (Counts.Set != 1 || Counts.VarOrOut || IsCopyRunByOwnMethod(*E, *E->Refs, (*E->Refs)[Counts.FirstSet]) ||
      IsUsedWholeAfter(*E, (*E->Refs)[Counts.FirstSet]) || IsReachedThroughVariantPart(*E, *E->Refs, Counts))
    return nullptr;
  return E->Refs.get();
}

}  // namespace

bool IsSetAndReadOnce(const TAbsElement& Element, const TCodeStructures* Structures) {
  TRefCounts C;
  const TRefList* Refs = SetOnceRefs(Element, Structures, C);
  if (Refs == nullptr || C.Read != 1 || C.UnkP != 0) return false;
  if ((*Refs)[C.FirstSet].Flags.Has(TRefFlag::Implicit)) return false;
  return IsSingleUseInline(Element, (*Refs)[C.FirstSet], (*Refs)[C.FirstRead], *Structures);
}

bool IsPossiblySetAndReadOnce(const TAbsElement& Element, const TCodeStructures* Structures) {
  TRefCounts C;
  const TRefList* Refs = SetOnceRefs(Element, Structures, C);
  // Its one use is the pass of unknown kind, which counts as a read too.
  if (Refs == nullptr || C.UnkP != 1 || C.KnownRead != 0) return false;
  // A field that holds what its record was given whole (R := Load) has no
  // value of its own to move to its use, as for a read.
  if ((*Refs)[C.FirstSet].Flags.Has(TRefFlag::Implicit)) return false;
  // The argument stands for the one read: the same tests as for a read.
  return IsSingleUseInline(Element, (*Refs)[C.FirstSet], (*Refs)[C.FirstUnkP], *Structures);
}

namespace {

// The first write passes the variable to a call in the condition of an if
// statement and the second reference lies in a branch of it, as a value
// written (a fallback) or a pass of unknown kind: the call's answer decides
// whether the second comes (if not TryParse(S, X) then X := 0; if Find(K, X)
// then Use(X)), and where it does not, the value the call wrote is the one
// kept. Neither write can go.
bool IsGuardedByCall(const TRef& First, const TRef& Second, const TCodeStructures* Structures) {
  if (Structures == nullptr || !IsArgRefFlags(First.Flags)) return false;
  if (!Second.IsDirectSet() && !Second.IsUnkP()) return false;
  TChainGuard Guard;
  for (const TStructure* S = FindIfStructureAt(Second.Loc, *Structures); S != nullptr && Guard.Next(S);
       S = S->Parent) {
    if (!S->IsIfStructure()) continue;
    const TIfStructure& If = static_cast<const TIfStructure&>(*S);
    const bool InBranch =
        If.InMainBlock(Second.Loc) ||
        (If.ElseBlock != nullptr && LocInRange(Second.Loc, If.ElseBlock->StartLoc, If.ElseBlock->StopLoc));
    if (InBranch && LocInRange(First.Loc, If.StartLoc, If.MainBlock->StartLoc)) return true;
  }
  return false;
}

// An anonymous method runs when it is called, not where it stands.
bool IsInAnonMethodPair(const TRefList& L, int32_t I) {
  return L[I].Has(TRefFlag::InAnonMethod) || L[I + 1].Has(TRefFlag::InAnonMethod);
}

// The variable's address handed to code the run cannot follow (@X,
// Pointer(@X)): the receiver gets a pointer, which it may read through as
// well as write through. That is no pass that may drop the value it finds
// unread, as the variable itself given to an out parameter would.
bool MayDropValueFound(const TRef& R) { return R.IsBarePassOfUnknownKind() && !R.IsAddressTaken(); }

// Second belongs to the statement that First, a reference before it, stands
// in, also where that statement goes on over the lines below.
bool IsInSameStatement(const TRef& First, const TRef& Second) {
  return First.StatSeqNo == Second.StatSeqNo && InStatementOf(Second, First);
}

// L[I] hands the variable over in the right side of an assignment to it
// (X := X + F(X)): the target is recorded before its right side, yet it is
// written after the right side has run, before any later statement.
bool IsWrittenLaterInStatement(const TRefList& L, int32_t I) {
  for (int32_t K = I; K-- > 0 && IsInSameStatement(L[K], L[I]);)
    if (L[K].IsSet() && L[K].IsAssignTarget()) return true;
  return false;
}

// The raw positions Pass < Read of E lie in two operands of an "and" or an
// "or" outside the argument list that holds Pass (Probe(M) and (M > N)):
// the evaluation comes to Read only once the call that Pass is handed to
// has returned.
bool IsJoinedAfterCall(const TExpression& E, int32_t Pass, int32_t Read) {
  int Depth = 0;
  int Lowest = 0;
  bool Joined = false;
  for (int32_t P = Pass + 1; P < Read && P < E.RawCount(); ++P) {
    const TExprToken T = E.RToks[static_cast<size_t>(P)];
    if (OpensGroup(T)) {
      ++Depth;
    } else if (ClosesGroup(T)) {
      if (--Depth < Lowest) {
        Lowest = Depth;
        Joined = false;
      }
    } else if (Depth == Lowest && Lowest < 0) {
      if (T == etComma) Joined = false;
      if (T == etAnd || T == etOr) Joined = true;
    }
  }
  return Joined;
}

// L[K], a read later in the statement of the pass L[Pass], runs only after
// the pass's call has returned, and so reads what the call left. The
// statement's references to the element with the pass's expression stand
// for its raw positions that name the element, in order; where they do not
// match, the read may come first.
bool IsReadAfterPassedCall(const TAbsElement& Element, const TRefList& L, int32_t Pass, int32_t K) {
  if (Element.Globals == nullptr) return false;
  const TBaseExpression* Recorded = RunExpression(*Element.Globals, L[Pass].ExprIndex1());
  const TExpression* E = Recorded != nullptr ? Recorded->AsExpression() : nullptr;
  if (E == nullptr) return false;
  std::vector<int32_t> Places;
  for (int32_t P = 0; P < E->RawCount(); ++P)
    if (E->RObjs[static_cast<size_t>(P)] == &Element) Places.push_back(P);
  std::vector<int32_t> Entries;
  for (int32_t J = Pass; J < L.Count() && IsInSameStatement(L[Pass], L[J]); ++J)
    if (L[J].ExprIndex1() == L[Pass].ExprIndex1()) Entries.push_back(J);
  if (Entries.size() != Places.size()) return false;
  const auto PlaceOf = [&](int32_t J) {
    const auto It = std::find(Entries.begin(), Entries.end(), J);
    return It != Entries.end() ? Places[static_cast<size_t>(It - Entries.begin())] : -1;
  };
  const int32_t At = PlaceOf(Pass);
  const int32_t Read = PlaceOf(K);
  return At >= 0 && Read > At && IsJoinedAfterCall(*E, At, Read);
}

// The statement of L[I], a pass of unknown kind, goes on to read the
// variable outright (Give(M, M + N), Offset(R, -R.Left, 0)) or to store
// into it (M := Max(M, N), S := Trim(S)): the value the variable came with
// is taken in there, and anything the pass might write is replaced before
// the next statement. A read that only runs once the call has returned
// reads what the call left instead; passes of unknown kind after it in the
// statement say nothing either way.
bool IsTakenInLaterInStatement(const TAbsElement& Element, const TRefList& L, int32_t I) {
  for (int32_t K = I + 1; K < L.Count() && IsInSameStatement(L[I], L[K]); ++K)
    if (L[K].IsSet() && L[K].IsAssignTarget()) return true;
  for (int32_t K = I + 1; K < L.Count() && IsInSameStatement(L[I], L[K]); ++K)
    if (L[K].IsRead() && !L[K].IsUnkP() && !IsReadAfterPassedCall(Element, L, I, K)) return true;
  return false;
}

// Two passes of one statement (Canvas.MoveTo(M, M), Offset(R, D, D)) hand
// the variable over together: no code of the caller runs between them, the
// order in which a statement's arguments are taken is the compiler's, and
// neither argument can be left out as a wasted write. Only passes of
// statements that run one after the other may drop a value the one before
// gave, and only where the first statement does not write the variable
// after its pass and the second neither reads nor stores it after its own.
bool IsPassedTwiceInRow(const TAbsElement& Element, const TRefList& L, int32_t I,
                        const TCodeStructures* Structures) {
  return !IsInAnonMethodPair(L, I) && L[I].IsBarePassOfUnknownKind() && MayDropValueFound(L[I + 1]) &&
         !IsInSameStatement(L[I], L[I + 1]) && !IsWrittenLaterInStatement(L, I) &&
         !IsTakenInLaterInStatement(Element, L, I + 1) && !IsGuardedByCall(L[I], L[I + 1], Structures);
}

}  // namespace

// The assignment's target is recorded before its right side: in
// "S := S + X" the read of S follows the write in the same statement, yet
// it happens first, also where the right side goes on over more lines. A
// write may read the old value itself (a store through a cast to a managed
// type releases it).
bool ReadsInSameStatement(const TRefList& L, int32_t SetIndex) {
  const TRef& Set = L[SetIndex];
  for (int32_t I = SetIndex; I < L.Count() && InStatementOf(L[I], Set); ++I)
    if (L[I].Flags.Has(TRefFlag::Read)) return true;
  return false;
}

namespace {

// R hands the element on to a parameter whose routine the usage analysis
// follows.
bool HandsOnToKnownCode(TCheckContext& Context, const TRef& R) {
  const TPascalParameter* Param = R.Tag3();
  if (Param == nullptr || Param->SubprogOwner == nullptr) return false;
  TUsageListsPtr Lists;
  return IsUsageDecided(AnalyzeUsage(Context, *Param, Lists, Param->SubprogOwner)) && Lists != nullptr &&
         Lists->Count() > 0;
}

// R replaces the value the variable had. A var or out argument does so only
// where the receiver's code sets its parameter on every path: one that
// leaves it alone on some path (an early exit, a case label that does not
// set it) hands back the value it was given, and the caller reads that; an
// out parameter of a class type is not cleared by the call either. Without
// code to follow, the receiver may leave it as it came.
bool ReplacesValue(TCheckContext& Context, const TRef& R, int Depth = 0) {
  if (!OverwritesValue(R)) return false;
  // A write of one element (S[1] := 'a') keeps the others.
  if (R.Has(TRefFlag::ElementFollows)) return false;
  // SetLength keeps what the string or array held, up to the new length.
  for (const TRoutineSlot Slot : {rsSetLength1, rsSetLength2})
    if (IsArgumentOfSlot(Context.Globals, R, Slot)) return false;
  if ((!R.IsVarP() && !R.IsOutP()) || R.IsHandled()) return true;
  const TPascalParameter* Param = R.Tag3();
  if (Param == nullptr) return false;
  // The caller clears an out argument of a managed type before the call.
  if (R.IsOutP() && Param->IsManaged()) return true;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, *Param, Lists, Param->SubprogOwner)) || Lists == nullptr ||
      Lists->Count() == 0)
    return false;
  // The summary passes over a path that never names the parameter: here
  // that path is the one that leaves it alone. A path that reads it first,
  // also in the statement that sets it (Height := FitHeight, a nested
  // function reading Height), takes the caller's value in.
  // A path that sets it only by handing it on (ParseMonth(P, Month)) sets
  // it when that receiver does, on every path of its own.
  constexpr int kMaxHandOn = 8;
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr || !L->HasSetRef()) return false;
    if (L->Count() > 0 && ((*L)[0].IsRead() || ReadsInSameStatement(*L, 0))) return false;
    bool Replaced = false;
    for (int32_t J = 0; J < L->Count() && !Replaced; ++J) {
      const TRef& S = (*L)[J];
      if (!S.IsSet()) continue;
      Replaced = (!S.IsVarP() && !S.IsOutP()) || S.IsHandled() || Depth >= kMaxHandOn ||
                 !HandsOnToKnownCode(Context, S) || ReplacesValue(Context, S, Depth + 1);
    }
    if (!Replaced) return false;
  }
  return true;
}

// R hands a variable of a type the compiler does not manage, cast to a
// managed type, to a var or out parameter of that type (RawByteString(P)):
// the receiver's assignment, or for an out parameter the caller before the
// call, first releases what the variable held, so the value it had before
// the call (P := nil) is read there. A parameter of a type whose kind is
// unknown (a type of a unit the run does not see) may be managed.
bool ReleasesHeldValue(const TAbsBaseElement& Element, const TRef& R) {
  if ((!R.IsVarP() && !R.IsOutP()) || !R.IsTypecasted()) return false;
  const TAbsTypedElement* Variable = AsTyped(&Element);
  const TPascalParameter* Param = R.Tag3();
  return Variable != nullptr && Param != nullptr && Variable->IsUnmanaged() && Param->MayBeManaged();
}

// The empty value (nil, [], Default(T)) stored into a variable that holds
// interfaces, in itself or in its elements or fields, and took a value
// before on the path releases those objects now, not at the next write:
// their destructors may close a file or a connection that the code after
// it needs free. Before any value the variable holds nothing already, and
// the store does nothing. The value it releases is no wasted write either:
// holding it kept the objects alive up to there.
bool ReleasesInterface(const TAbsBaseElement& Element, const TRefList& L, int32_t I) {
  if (Element.Globals == nullptr || !ReleasesReferencesWithEffect(*Element.Globals, Element, L[I])) return false;
  for (int32_t J = 0; J < I; ++J)
    if (L[J].IsValueWrite() || IsArgRefFlags(L[J].Flags)) return true;
  return false;
}

// As ReadsInSameStatement for the write L[SetIndex] of Element, but a read
// that runs only once the call given the variable as a var or out argument
// has returned (if Probe(X) and (X > 0)) reads what the call left, not the
// value the variable had before.
bool ReadsValueBeforeInStatement(const TAbsElement& Element, const TRefList& L, int32_t SetIndex) {
  const TRef& Set = L[SetIndex];
  const bool Passed = Set.IsVarP() || Set.IsOutP();
  for (int32_t I = SetIndex; I < L.Count() && InStatementOf(L[I], Set); ++I)
    if (L[I].IsRead() && !(Passed && I > SetIndex && IsReadAfterPassedCall(Element, L, SetIndex, I)))
      return true;
  return false;
}

// The first entry of L in an anonymous method that reads the variable, or
// L.Count(): a closure made before a write captures the variable, and any
// call between two writes may run it and read the first value
// (P := procedure begin Use(X) end; X := 1; P(); X := 2; P()).
int32_t FirstReadByClosure(const TRefList& L) {
  for (int32_t J = 0; J < L.Count(); ++J)
    if (L[J].Has(TRefFlag::InAnonMethod) && (L[J].IsRead() || L[J].IsUnkP())) return J;
  return L.Count();
}

// Entry I of the path writes a value that the next entry replaces before
// anything reads it. The first write must be one that can be left out: a
// value handed back through a var or out argument comes with a call that
// runs for its own sake (a dummy that only takes the index of repeated
// lookups), so only an assignment or an initialized declaration counts.
// ClosureRead is FirstReadByClosure(L).
bool IsOverwrittenNext(TCheckContext& Context, const TAbsBaseElement& Element, const TRefList& L, int32_t I,
                       int32_t ClosureRead, const TCodeStructures* Structures) {
  if (I + 1 >= L.Count() || IsInAnonMethodPair(L, I) || ClosureRead < I) return false;
  const TRef& Write = L[I];
  const TRef& Next = L[I + 1];
  // A copy into a pointer that is written through later (P := Pointer(S);
  // P^ := ...) stands for writes made after it through the copy, which a
  // later write of the element may well hand back (Pointer(S) := P).
  if (!Write.IsValueWrite() || Write.IsAssignSource() || IsArgRefFlags(Write.Flags) || !ReplacesValue(Context, Next) ||
      ReleasesHeldValue(Element, Next) || ReadsValueBeforeInStatement(Element, L, I + 1) || ReleasesInterface(Element, L, I) ||
      ReleasesInterface(Element, L, I + 1))
    return false;
  // A store in a local routine that runs again at another call serves that
  // call too, unless the same call overwrites it.
  const bool SameCall = Next.Has(TRefFlag::CalledLocal) && Next.Tag1() == Write.Tag1() && Next.Loc == Write.Loc;
  if (!SameCall && StoresForOtherCalls(L, Write)) return false;
  return Structures == nullptr || !HandlerMayReadValueBefore(Element, Write, Next, *Structures);
}

// Some path that holds the write reads its value before writing again: the
// next reference there reads it (an if without the second write, a case
// without else), or the path ends with the write and the caller reads a var
// or out parameter. Only a value that no path reads is wasted
// (X := False; if C then X := True; Use(X) keeps its first write).
bool IsReadOnSomePath(TCheckContext& Context, const TAbsPascalVariable& Element, const TListOfRefLists& Lists,
                      const TRef& Write) {
  return AnyListHoldsWith(Lists, Write, [&](const TRefList& L, int32_t I) {
    if (I + 1 == L.Count()) return Element.IsVarOrOutParam();
    return !ReplacesValue(Context, L[I + 1]) || ReadsValueBeforeInStatement(Element, L, I + 1);
  });
}

// Another path takes the write's value into a loop that lies between the
// write and Next, which the path holding both runs no pass of, and reads it
// there first: the value is used whenever the loop runs, so neither write
// can go (X := A; for I := 1 to N do Use(X); X := B).
bool IsReadInSkippedLoop(const TListOfRefLists& Lists, const TRef& Write, const TRef& Next,
                         const TCodeStructures* Structures) {
  if (Structures == nullptr) return false;
  return AnyListHoldsWith(Lists, Write, [&](const TRefList& L, int32_t I) {
    if (I + 1 >= L.Count() || !L[I + 1].IsRead()) return false;
    TChainGuard Guard;
    for (const TStructure* S = FindLoopStructureAt(L[I + 1].Loc, *Structures); S != nullptr && Guard.Next(S);
         S = S->Parent)
      if ((S->IsForStructure() || S->IsWhileStructure()) && LocBefore(Write.Loc, S->StartLoc) &&
          LocBefore(S->StopLoc, Next.Loc))
        return true;
    return false;
  });
}

// The write lies in a try statement's protected part and Next in its except
// part, which runs only when the protected code raised: on the path that
// does not raise, the value is read after the try or handed back to the
// caller. Neither write can go: the protected code may raise before the
// write or after it (try X := A; Work; except X := B; end; Use(X)).
bool IsKeptWhenNotRaising(const TAbsElement& Element, const TListOfRefLists& Lists, const TRef& Write,
                          const TRef& Next, const TCodeStructures* Structures) {
  if (Structures == nullptr) return false;
  TChainGuard Guard;
  for (const TStructure* S = FindInnermostStructureAt(Write.Loc, *Structures); S != nullptr && Guard.Next(S);
       S = S->Parent) {
    if (!S->IsTryStructure()) continue;
    const auto& Try = static_cast<const TTryStructure&>(*S);
    if (!Try.InProtectedPart(Write.Loc) || !Try.InExceptPart(Next.Loc)) continue;
    const bool Kept = AnyListHoldsWith(Lists, Write, [&](const TRefList& L, int32_t I) {
      if (I + 1 == L.Count()) return Element.IsVarOrOutParam();
      return L[I + 1].IsRead() && LocBefore(Try.StopLoc, L[I + 1].Loc);
    });
    if (Kept) return true;
  }
  return false;
}

// Next lies in the protected part of a try statement with an except part
// that the write is outside of: the protected code may raise before Next,
// and then the handler and what follows the try go on with the write's
// value (X := -1; try X := Fetch; except ... end; Use(X)). It is kept when
// the first reference of some such path past the protected part reads it.
bool IsKeptWhenRaisingBefore(const TAbsElement& Element, const TListOfRefLists& Lists, const TRef& Write,
                             const TRef& Next, const TCodeStructures* Structures) {
  if (Structures == nullptr) return false;
  TChainGuard Guard;
  for (const TStructure* S = FindInnermostStructureAt(Next.Loc, *Structures); S != nullptr && Guard.Next(S);
       S = S->Parent) {
    if (!S->IsTryStructure()) continue;
    const auto& Try = static_cast<const TTryStructure&>(*S);
    if (Try.ExceptLine < 0 || !Try.InProtectedPart(Next.Loc) || Try.InProtectedPart(Write.Loc)) continue;
    const bool Kept = AnyListHoldsWith(Lists, Write, [&](const TRefList& L, int32_t I) {
      int32_t K = I + 1;
      while (K < L.Count() && Try.InProtectedPart(L[K].Loc)) ++K;
      if (K == L.Count()) return Element.IsVarOrOutParam();
      return L[K].IsRead() || ReadsInSameStatement(L, K);
    });
    if (Kept) return true;
  }
  return false;
}

// The element is a var or out parameter, and its routine may raise after
// the write and before Next's write is done (between the two, or in Next's
// statement, whose right side runs first): when it raises, the caller's
// variable keeps the write's value (Width := 0; Resize; Width := N).
bool IsSeenWhenCallRaises(const TAbsPascalVariable& Element, const TRef& Write, const TRef& Next) {
  return Element.IsVarOrOutParam() && Element.SubprogOwner != nullptr &&
         MayRaiseBetween(*Element.SubprogOwner, Write, Next);
}

// The read lies in the then part of an if statement of the loop that asks
// for a local flag (if Escaped then ...), and the branch that holds the write
// clears that flag with False or nil: the passes after the write do not come
// to the read until something else has set the flag (Buffer := '';
// Escaped := False).
bool IsSkippedAfterWrite(const TAbsBaseElement& Element, const TRef& Read, const TRef& Write, const TStructure& Loop,
                         const TCodeStructures& Structures) {
  const TStructure* Branch = FindInnermostStructureAt(Write.Loc, Structures);
  if (Branch == nullptr) return false;
  const bool InIf = Branch->IsIfStructure();
  if (!InIf && Branch != &Loop) return false;
  const auto SameBranch = [&](const TLoc& Loc) {
    return FindInnermostStructureAt(Loc, Structures) == Branch &&
           (!InIf || static_cast<const TIfStructure*>(Branch)->InMainBlock(Loc) ==
                         static_cast<const TIfStructure*>(Branch)->InMainBlock(Write.Loc));
  };
  TChainGuard Guard;
  for (const TStructure* St = FindInnermostStructureAt(Read.Loc, Structures);
       St != nullptr && St != &Loop && Guard.Next(St); St = St->Parent) {
    if (!St->IsIfStructure() || !static_cast<const TIfStructure*>(St)->InMainBlock(Read.Loc)) continue;
    const TBaseExpression* Cond = StructureExpression(St);
    const TAbsBaseElement* Flag = Cond != nullptr ? TestedFlag(*Cond) : nullptr;
    if (Flag == nullptr || Flag == &Element || Flag->Refs == nullptr) continue;
    if (Flag->Refs->AnyInRange(Loop.StartLoc, Loop.StopLoc,
                               [&](int32_t, const TRef& R) { return WritesUnsetValue(*Flag, R) && SameBranch(R.Loc); }))
      return true;
  }
  return false;
}

// The write lies in a loop, some path carries its value to the end of the
// pass (Next follows the loop, or on another path no reference of the pass
// comes after the write), and some path reads the element in that loop
// before it writes it there: the value is the one the next pass starts with
// (while ... do begin Use(X); X := F; end; X := 0; or for ... do begin if
// Up then ...; Up := False; if C then Up := True; end).
bool IsReadOnNextPass(const TAbsBaseElement& Element, const TListOfRefLists& Lists, const TRef& Write,
                      const TRef& Next, const TCodeStructures* Structures) {
  if (Structures == nullptr) return false;
  TChainGuard Guard;
  for (const TStructure* S = FindLoopStructureAt(Write.Loc, *Structures); S != nullptr && Guard.Next(S);
       S = S->Parent) {
    if (!S->IsForStructure() && !S->IsWhileStructure() && !S->IsRepeatStructure()) continue;
    const bool WithinPass = StructureContains(S, Next.Loc);
    if (WithinPass && !AnyListHoldsWith(Lists, Write, [&](const TRefList& L, int32_t I) {
          return I + 1 == L.Count() || !StructureContains(S, L[I + 1].Loc);
        }))
      continue;
    for (int P = 0; P < Lists.Count(); ++P) {
      const TRefList* L = Lists.Items(P);
      if (L == nullptr) continue;
      int32_t K = 0;
      while (K < L->Count() && !StructureContains(S, (*L)[K].Loc)) ++K;
      if (K < L->Count() && ((*L)[K].IsRead() || ReadsInSameStatement(*L, K)) &&
          (!WithinPass || !IsSkippedAfterWrite(Element, (*L)[K], Write, *S, *Structures)))
        return true;
    }
  }
  return false;
}

}  // namespace

bool IsSetTwiceWithoutRead(const TAbsElement& Element, TCheckContext& Context, bool Possibly) {
  const TAbsPascalVariable* E = AsVariable(&Element);
  if (E == nullptr || E->IsFieldInstance() || E->IsPropertyInstance()) return false;
  // Only a local variable is judged by its passes: a const parameter cannot
  // be set, and what is set in a var parameter its caller reads.
  if (Possibly && (E->IsParameter() || E->IsConstant())) return false;
  if (E->SubprogOwner == nullptr || !IsLocalIdentifier(Element)) return false;
  // An untyped constant cannot be written.
  if (E->IsConstant() && !E->IsTypedConstant()) return false;
  if (E->IsForLoopVar() || IsWrittenByParts(*E)) return false;
  TUsageListsPtr Lists;
  if (!IsUsageDecided(AnalyzeUsage(Context, Element, Lists)) || Lists == nullptr)
    return false;
  const TCodeStructures* Structures = CodeStructuresOf(Context);
  for (int P = 0; P < Lists->Count(); ++P) {
    const TRefList* L = Lists->Items(P);
    if (L == nullptr) continue;
    const int32_t ClosureRead = Possibly ? L->Count() : FirstReadByClosure(*L);
    for (int32_t I = 0; I + 1 < L->Count(); ++I) {
      if (Possibly ? IsPassedTwiceInRow(*E, *L, I, Structures)
                   : IsOverwrittenNext(Context, *E, *L, I, ClosureRead, Structures) &&
                         !IsReadOnSomePath(Context, *E, *Lists, (*L)[I]) &&
                         !IsReadInSkippedLoop(*Lists, (*L)[I], (*L)[I + 1], Structures) &&
                         !IsKeptWhenNotRaising(*E, *Lists, (*L)[I], (*L)[I + 1], Structures) &&
                         !IsKeptWhenRaisingBefore(*E, *Lists, (*L)[I], (*L)[I + 1], Structures) &&
                         !IsSeenWhenCallRaises(*E, (*L)[I], (*L)[I + 1]) &&
                         !IsReadOnNextPass(*E, *Lists, (*L)[I], (*L)[I + 1], Structures))
        return true;
    }
  }
  return false;
}

bool IsZeroInitialized(const TAbsElement& Element, bool Possibly) {
  const TAbsBaseElement* E = AsBase(&Element);
  if (E == nullptr || !E->IsField()) return false;
  // Only a class's instance is cleared when it is made: the constructor of
  // a record or an old-style object starts from what the memory held.
  if (TypeKindOf(E->Owner) != ktClass) return false;
  return ZeroInitFlag(Element) == (Possibly ? efProbably_ZeroInitField : efZeroInitField);
}

bool IsInitializedToEmptyString(const TAbsElement& Element, bool Possibly) {
  if (!IsLocalIdentifier(Element) || Element.IsField()) return false;
  if (ZeroInitFlag(Element) != (Possibly ? efProbably_ZeroInitString : efZeroInitString)) return false;
  const TAbsTypedElement* E = AsTyped(&Element);
  return E != nullptr && (E->PasTypeKind == ktAnsiString || E->PasTypeKind == ktUnicodeString);
}

namespace {

bool SetAndReadOnce(const TAbsElement& Element, TCheckContext& Context) {
  return IsSetAndReadOnce(Element, CodeStructuresOf(Context));
}
bool PossiblySetAndReadOnce(const TAbsElement& Element, TCheckContext& Context) {
  return IsPossiblySetAndReadOnce(Element, CodeStructuresOf(Context));
}
bool SetTwice(const TAbsElement& Element, TCheckContext& Context) {
  return IsSetTwiceWithoutRead(Element, Context, false);
}
bool PossiblySetTwice(const TAbsElement& Element, TCheckContext& Context) {
  return IsSetTwiceWithoutRead(Element, Context, true);
}
bool ZeroInitialized(const TAbsElement& Element, TCheckContext&) { return IsZeroInitialized(Element, false); }
bool PossiblyZeroInitialized(const TAbsElement& Element, TCheckContext&) { return IsZeroInitialized(Element, true); }
bool EmptyString(const TAbsElement& Element, TCheckContext&) { return IsInitializedToEmptyString(Element, false); }
bool PossiblyEmptyString(const TAbsElement& Element, TCheckContext&) {
  return IsInitializedToEmptyString(Element, true);
}

}  // namespace

void AddRedundantAssignmentChecks(TCheckRegistry& Checks) {
  Checks.Add(ElementCheck("REDU4", SetAndReadOnceGate, SetAndReadOnce));
  Checks.Add(ElementCheck("REDU5", nullptr, PossiblySetAndReadOnce));
  Checks.Add(ElementCheck("REDU6", SetTwiceGate, SetTwice));
  Checks.Add(ElementCheck("REDU7", PossiblySetTwiceGate, PossiblySetTwice));
  Checks.Add(ElementCheck("REDU8", nullptr, ZeroInitialized));
  Checks.Add(ElementCheck("REDU9", nullptr, PossiblyZeroInitialized));
  Checks.Add(ElementCheck("REDU10", nullptr, EmptyString));
  Checks.Add(ElementCheck("REDU11", nullptr, PossiblyEmptyString));
}

}  // namespace kiv
