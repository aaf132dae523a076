#include "parser/Overloads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

#include "flow/NumericEvaluator.h"
#include "foundation/CompilerTargets.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ElementLookups.h"
#include "model/Elements.h"
#include "model/GenericArguments.h"
#include "model/RoutineQueries.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"
#include "model/TypeSizes.h"

namespace kiv {

bool ParseIntegerLiteral(std::string_view Text, int64_t& Value) {
  int Base = 10;
  size_t I = 0;
  if (!Text.empty() && Text[0] == '$') {
    Base = 16;
    I = 1;
  } else if (!Text.empty() && Text[0] == '%') {
    Base = 2;
    I = 1;
  }
  uint64_t V = 0;
  bool AnyDigit = false;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '_') continue;
    int D;
    if (C >= '0' && C <= '9') D = C - '0';
    else if (C >= 'a' && C <= 'f') D = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F') D = C - 'A' + 10;
    else return false;
    if (D >= Base) return false;
    if (V > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(D)) / static_cast<uint64_t>(Base))
      return false;
    V = V * static_cast<uint64_t>(Base) + static_cast<uint64_t>(D);
    AnyDigit = true;
  }
  if (!AnyDigit) return false;
  // A decimal literal beyond Int64 is no Int64; a hexadecimal one keeps its
  // bit pattern, as the compiler reads $FFFFFFFFFFFFFFFF as -1.
  if (Base == 10 && V > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  Value = static_cast<int64_t>(V);
  return true;
}

namespace {

bool ParseRealLiteral(std::string_view Text, long double& Value) {
  std::string Clean;
  Clean.reserve(Text.size());
  for (char C : Text)
    if (C != '_') Clean += C;
  double D = 0;
  const char* End = Clean.data() + Clean.size();
  auto [Ptr, Ec] = std::from_chars(Clean.data(), End, D);
  if (Ec != std::errc() || Ptr != End) return false;
  Value = D;
  return true;
}

}  // namespace

bool IsNumberOrStringLiteral(uint8_t ArgKind) {
  return ArgKind == oakInteger || ArgKind == oakReal || ArgKind == oakAnsiString || ArgKind == oakUnicodeString;
}

int32_t LiteralCharCount(std::string_view Value) {
  int32_t Count = 0;
  for (const char C : Value) {
    const auto Byte = static_cast<unsigned char>(C);
    if ((Byte & 0xC0) != 0x80) ++Count;
    if (Byte >= 0xF0) ++Count;
  }
  return Count;
}

void TOverloadCallParam::AddElement(TAbsBaseElement* Element, int32_t Count) {
  Elements.push_back(Element);
  RefCounts.push_back(Count);
  Designated = Element;
}

void TOverloadCallParam::SetValueText(std::string_view Text) {
  bool Failed = false;
  if (ArgKind == oakInteger) {
    int64_t V = 0;
    BeyondInt64 = false;
    if (!ParseIntegerLiteral(Text, V)) {
      std::string Digits;
      for (const char C : Text)
        if (C != '_') Digits += C;
      uint64_t U = 0;
      const char* End = Digits.data() + Digits.size();
      if (const auto [Ptr, Ec] = std::from_chars(Digits.data(), End, U);
          !Digits.empty() && Ec == std::errc() && Ptr == End) {
        // All decimal digits, within a UInt64 but not an Int64.
        V = static_cast<int64_t>(U);
        BeyondInt64 = true;
      } else {
        V = EvaluateConstInt64(Text, Failed);
        if (Failed) V = 0;
      }
    }
    IntValue = V;
  } else if (ArgKind == oakReal) {
    long double V = 0;
    if (!ParseRealLiteral(Text, V)) {
      V = EvaluateConstFloat(Text, Failed);
      if (Failed) V = 0;
    }
    FloatValue = V;
  } else if (ArgKind == oakAnsiString || ArgKind == oakUnicodeString) {
    OneChar = LiteralCharCount(Text) == 1;
  }
}

void TOverloadCallParam::Negate() {
  // The lowest Int64 has no positive counterpart: it stays as it is.
  if (IntValue != std::numeric_limits<int64_t>::min()) IntValue = -IntValue;
  FloatValue = -FloatValue;
}

// Kept without a caller yet: stores a constant argument's value for choosing among overloads.
void SetConstantValue(TOverloadCallParam& Param, std::string_view Text) { Param.SetValueText(Text); }

std::unique_ptr<TOverloadCall> TOverloadCallsStack::Pop() {
  if (FCalls.empty()) return nullptr;
  std::unique_ptr<TOverloadCall> Top = std::move(FCalls.back());
  FCalls.pop_back();
  return Top;
}

namespace {

// The candidate list of one choice: a dropped candidate becomes nil until
// the list is packed. A guarded drop happens only while at least two
// candidates remain, so the guarded filters never empty the list.
class TCandidates {
 public:
  std::vector<TAbsSubprog*> Items;

  int32_t Alive() const {
    return static_cast<int32_t>(std::count_if(Items.begin(), Items.end(), [](auto* C) { return C != nullptr; }));
  }
  bool DropGuarded(size_t I) {
    if (Alive() < 2) return false;
    Items[I] = nullptr;
    return true;
  }
  void Drop(size_t I) { Items[I] = nullptr; }
  void Pack() { Items.erase(std::remove(Items.begin(), Items.end(), nullptr), Items.end()); }
};

bool IsCharOrStringKind(int K) {
  return K == ktAnsiChar || K == ktAnsiString || K == ktPAnsiChar || K == ktPWideChar || K == ktShortString ||
         K == ktUnicodeString || K == ktWideChar || K == ktWideString;
}

// A parameter of this kind never takes a "[...]" constructor, which builds a
// set or an array.
bool RefusesBracketConstructor(int K) {
  switch (K) {
    case ktClass:
    case ktClassRef:
    case ktInterface:
    case ktDispInterface:
    case ktPointer:
    case ktProceduralType:
    case ktBoolean:
    case ktByteBool:
    case ktWordBool:
    case ktLongBool:
    case ktEnum:
      return true;
    default:
      return IsIntegerKind(K) || IsRealKind(K) || IsCharOrStringKind(K);
  }
}

// A record (or object) parameter takes a "[...]" constructor only through an
// operator of its type; one without any operators never does.
bool RecordRefusesBracketConstructor(const TPascalParameter* P, int K) {
  if (K != ktRecord && K != ktOldObject) return false;
  const TPascalType* T = AsType(P->PasType);
  if (T == nullptr) return false;
  for (const TMembers* List : {&T->Members, &T->ClassMembers})
    for (const TAbsBaseElement* M : List->Items)
      if (M != nullptr && M->IsOperator()) return false;
  return true;
}

// A record (or object) parameter whose type declares an Implicit operator
// takes a number or a string literal through it (0 or 'Text' given where a
// TValue with Implicit(Integer) and Implicit(string) is asked for): by a
// conversion, which a parameter that takes the literal as it is beats.
bool TakesLiteralByOperator(const TPascalParameter* P, int K) {
  if ((K != ktRecord && K != ktOldObject) || P->PasType == nullptr) return false;
  const TPascalType* T = AsType(BottomOrSelf(P->PasType));
  if (T == nullptr) return false;
  const int32_t Atom = T->Globals->LookupName("implicit");
  return Atom >= 0 && T->HasClassOperator(Atom);
}

int OwnKind(const TAbsTypedElement* E) { return E != nullptr ? static_cast<int>(E->PasTypeKind) : static_cast<int>(ktUnknown); }

// The parameter's kind: its type's when it has a type, else its own.
int ParamTypeKind(const TPascalParameter* P) {
  if (const TAbsTypedElement* T = AsTyped(P->PasType); T != nullptr && T->PasTypeKind != ktUnknown)
    return T->PasTypeKind;
  return P->PasTypeKind;
}

bool IsArrayKindOf(int K) { return K == ktArrayDyn || K == ktArrayStat; }

// Two arrays whose element types are known: 1 when the element types are
// alike, -1 when they differ in kind, 0 when either is unknown. Elements
// that are arrays themselves compare by their own elements; two records
// declared apart differ.
int CompareArrayElements(const TAbsTypedElement* Param, const TAbsTypedElement* Arg, int Depth = 0) {
  const TAbsBaseElement* A = ArrayElementType(Param);
  const TAbsBaseElement* B = ArrayElementType(Arg);
  if (A == nullptr || B == nullptr) return 0;
  if (A == B || SameBottomType(A, B)) return 1;
  const TAbsBaseElement* BottomA = BottomOrSelf(A);
  const TAbsBaseElement* BottomB = BottomOrSelf(B);
  const int KA = TypeKindOf(BottomA);
  const int KB = TypeKindOf(BottomB);
  if (KA == ktUnknown || KB == ktUnknown) return 0;
  if (KA != KB) return -1;
  constexpr int kMaxDepth = 8;
  if (IsArrayKindOf(KA) && Depth < kMaxDepth)
    return CompareArrayElements(AsTyped(BottomA), AsTyped(BottomB), Depth + 1);
  if (KA == ktRecord && BottomA->IsType() && BottomB->IsType()) return -1;
  return 1;
}

// The signature of a procedural parameter's type; nil when unknown.
const TAbsSubprog* ProcTypeSignature(const TPascalParameter* P) {
  if (P->ProcTypeSub != nullptr) return P->ProcTypeSub;
  const TAbsTypedElement* T = AsTyped(P->PasType);
  if (T == nullptr) return nullptr;
  if (T->ProcTypeSub != nullptr) return T->ProcTypeSub;
  const TAbsTypedElement* Bottom = AsTyped(T->GetBottomType());
  return Bottom != nullptr ? Bottom->ProcTypeSub : nullptr;
}

// A parameter that no anonymous method of this kind and parameter count is
// given to: its procedural type has another signature, or it is of another
// kind. (Whether a procedural type is a method reference is not recorded: a
// matching signature leaves the choice to the other filters.)
bool RefusesAnonymousMethod(const TPascalParameter* P, const TOverloadCallParam& A) {
  if (const TAbsSubprog* Sig = ProcTypeSignature(P))
    return Sig->ParamCount() != A.MethodParamCount || Sig->IsFunctionOrDescendant() != A.MethodIsFunction;
  const int Kind = ParamTypeKind(P);
  return !P->IsUntypedParam() && Kind != ktUnknown && Kind != ktProceduralType && !IsVariantKind(Kind);
}

// A set parameter over one enumeration refuses a "[...]" listing values of
// another ([flOne] is no set of TKind), and one whose own declaration lists
// its values (set of (a, b)) refuses values of a named enumeration. A value
// of an enumeration declared inside a set type names that set: it goes to
// that set only.
bool ListsOtherEnumeration(const TPascalParameter* P, const TOverloadCallParam& A) {
  const TAbsTypedElement* Values = A.ArgType;
  const TPascalType* Set = AsType(P->PasType);
  if (Values == nullptr || Set == nullptr || Set->PasTypeKind != ktSet) return false;
  if (Values->PasTypeKind == ktSet) return Values != Set && !SameBottomType(Values, Set);
  if (Values->PasTypeKind != ktEnum) return false;
  const TAbsBaseElement* Elements = BottomOrSelf(Set->BaseType);
  if (Elements == nullptr) return Set->Members.Count() > 0;
  const TAbsBaseElement* Listed = BottomOrSelf(Values);
  return TypeKindOf(Elements) == ktEnum && Elements != Listed && !SameBottomType(Elements, Listed);
}

// A set parameter whose members are of another kind than the literal a
// "[...]" lists first: characters (['x'..'z']) are no set of numbers or of
// an enumeration, numbers ([1, 3]) no set of characters or of an
// enumeration.
bool ListsOtherLiteralKind(const TPascalParameter* P, const TOverloadCallParam& A) {
  if (!A.ListsLiteral || TypeKindOf(BottomOrSelf(P->PasType)) != ktSet) return false;
  const TPascalType* Set = AsType(BottomOrSelf(P->PasType));
  const int Members = Set != nullptr ? static_cast<int>(TypeKindOf(BottomOrSelf(Set->BaseType))) : static_cast<int>(ktUnknown);
  if (Members == ktUnknown) return false;
  const bool Chars = Members == ktAnsiChar || Members == ktWideChar;
  if (A.ListedLiteralKind == oakAnsiString || A.ListedLiteralKind == oakUnicodeString) return !Chars;
  if (A.ListedLiteralKind == oakInteger) return Chars || Members == ktEnum;
  return false;
}

// A set parameter takes the values a "[...]" lists as they are: it is a set
// over their enumeration, or the set type that declares them.
bool SetTakesListedValues(const TPascalParameter* P, const TOverloadCallParam& A) {
  const TAbsTypedElement* Values = A.ArgType;
  const TPascalType* Set = AsType(P->PasType);
  if (Values == nullptr || Set == nullptr || Set->PasTypeKind != ktSet) return false;
  if (Values == Set) return true;
  const TAbsBaseElement* Elements = BottomOrSelf(Set->BaseType);
  return Elements != nullptr && Elements == BottomOrSelf(Values);
}

// An array parameter whose elements are of a known type other than that of
// the values a "[...]" lists ([P1, P2] of two points given to an array of
// colours): it takes them at best by conversion, never as they are.
bool ListsOtherElementType(const TPascalParameter* P, const TOverloadCallParam& A) {
  const TAbsTypedElement* Values = A.ArgType;
  if (Values == nullptr || P->IsUntypedParam() || Values->PasTypeKind == ktUnknown) return false;
  const TAbsBaseElement* Element = ArrayElementType(P);
  if (Element == nullptr || TypeKindOf(Element) == ktUnknown) return false;
  return Element != Values && !SameBottomType(Element, Values);
}

// A "[...]" whose values are no records: its first value is a literal or
// an untyped constant (a number, a string, a set), which no record is.
bool ListsNoRecord(const TOverloadCallParam& A) {
  if (A.ArgKind != oakSetConstructor) return false;
  if (A.ListsLiteral) return true;
  const TAbsBaseElement* First = A.Designated;
  return First != nullptr && First->IsConstant() && !First->IsTypedConstant();
}

// An array parameter whose elements are records.
bool IsArrayOfRecords(const TPascalParameter* P) {
  if (P->IsUntypedParam()) return false;
  const TAbsBaseElement* Element = ArrayElementType(P);
  if (Element == nullptr) return false;
  const int K = TypeKindOf(BottomOrSelf(Element));
  return K == ktRecord || K == ktOldObject;
}

// A value that is no variable: a var or out parameter refuses it.
bool IsValueArg(const TOverloadCallParam& A) { return A.ArgKind == oakDesignator && (A.Address || A.CallResult); }

// An interface type named as a whole argument (Resolve(ICalc, Obj)) stands
// for its GUID: a TGUID parameter takes it, a parameter of another type
// does not.
bool IsGuidType(const TAbsBaseElement* Type) {
  const TAbsBaseElement* Bottom = BottomOf(Type);
  const TAnalysisGlobals* G = GlobalsOf(Bottom);
  return Bottom != nullptr && G != nullptr && Bottom->IsPredefined() && G->NameText(Bottom->NameId) == "tguid";
}

bool SameIntegerWidth(int A, int B, uint8_t Target) {
  return IsIntegerKind(A) && IsIntegerKind(B) && TypeKindSize(A, Target) == TypeKindSize(B, Target);
}

// A type the run does not know: one of a unit it does not read, one
// declared nowhere, or an alias of such a type.
bool IsTypeNotSeen(const TAbsBaseElement* Type) {
  const TAbsTypedElement* T = AsTyped(Type);
  if (T == nullptr || T->PasTypeKind != ktUnknown) return false;
  const TPascalType* Identity = AsType(TypeIdentityOf(T));
  return Identity == nullptr || Identity->StandsForTypeNotFound();
}

// Type and Wanted name one type declared in the sources through aliases
// (TPointD = TFloatPoint given where a TFloatPoint is taken). A predefined
// type is left out: its aliases (Int32, Integer) are told apart by their
// sizes and signs.
bool NamesSameDeclaredType(const TAbsBaseElement* Type, const TAbsBaseElement* Wanted) {
  const TAbsBaseElement* Identity = TypeIdentityOf(Type);
  const TAbsTypedElement* T = AsTyped(Identity);
  return Identity != nullptr && Identity == TypeIdentityOf(Wanted) && T != nullptr && !T->IsPredefined();
}

// An argument of a type the run does not know.
bool OfTypeNotSeen(const TOverloadCallParam& A, const TAbsBaseElement* Last) {
  if (A.ArgType != nullptr) return IsTypeNotSeen(A.ArgType);
  if (TypedByStandIn(Last)) return true;
  const TAbsPascalVariable* V = AsVariable(Last);
  return V != nullptr && V->PasTypeKind == ktUnknown && (V->PasType == nullptr || IsTypeNotSeen(V->PasType));
}

}  // namespace

const TAbsTypedElement* CalledFunctionResult(const TAbsBaseElement* E) {
  if (E == nullptr || !E->IsFunctionOrDescendant() || E->IsConstructor()) return nullptr;
  return static_cast<const TPascalFunction*>(E)->ResultVar.get();
}

bool PassesFunctionResult(const TPascalParameter& P) {
  if (P.IsVarOrOutParam()) return true;
  return P.ParamKind() == efValParam && !MayHoldRoutine(P);
}

bool MayHoldRoutine(const TAbsTypedElement& T) {
  return T.PasTypeKind == ktUnknown || T.PasTypeKind == ktProceduralType;
}

const TAbsTypedElement* DesignatedValue(const TAbsBaseElement* E) {
  const TAbsTypedElement* R = CalledFunctionResult(E);
  return R != nullptr ? R : AsTyped(E);
}

bool TypedByStandIn(const TAbsBaseElement* E) {
  const TAbsTypedElement* T = DesignatedValue(E);
  return T != nullptr && T->HasStandInType();
}

const std::vector<TAbsSubprog*>& TCallCandidateCache::Collect(const TAbsSubprog* Named, int32_t GenericArgCount,
                                                              int32_t ArgCount, TModIndex From) {
  uint64_t Lengths = 0;
  if (Named->Globals != nullptr)
    for (TSymbolList L : {slConstructors, slDestructors, slFunctions, slOperators, slProcedures, slMethodFunctions,
                          slMethodProcedures})
      if (const TIdList* List = Named->Globals->SymbolLists.Get(L)) Lengths += static_cast<uint64_t>(List->Count());
  TEntry& E = FEntries[TKey{Named, GenericArgCount, ArgCount, From}];
  if (E.Lengths != Lengths || Lengths == 0) {
    E.Items.clear();
    CollectCallCandidatesTyped(Named, GenericArgCount, ArgCount, E.Items, From);
    E.Lengths = Lengths;
  }
  return E.Items;
}

namespace {

// The arguments of one call, by position; nil past the last.
class TCallArgs {
 public:
  explicit TCallArgs(const TOverloadCall& ACall) : Call(ACall), Count(ACall.ParamCount()) {}
  const TOverloadCall& Call;
  const int32_t Count;

  const TOverloadCallParam* operator()(int32_t I) const {
    return I >= 0 && I < Count ? Call.Params[static_cast<size_t>(I)].get() : nullptr;
  }
};

// The candidate's parameter at J; nil for a dropped candidate.
const TPascalParameter* ParamOfCandidate(const TAbsSubprog* S, int32_t J) {
  return S != nullptr ? S->ParamOrNil(J) : nullptr;
}

// var and out parameters take variables only.
void DropByVarParams(TCandidates& C, const TCallArgs& Arg) {
  for (size_t I = 0; I < C.Items.size(); ++I) {
    const TAbsSubprog* S = C.Items[I];
    for (int J = 0; S != nullptr && J < S->RequiredParamCount() && J < Arg.Count; ++J) {
      const TPascalParameter* P = S->ParamOrNil(J);
      if (P == nullptr || !P->IsVarOrOutParam()) continue;
      const TOverloadCallParam* A = Arg(J);
      if (A == nullptr || A->ArgKind != oakDesignator || IsValueArg(*A)) {
        C.DropGuarded(I);
        break;
      }
    }
  }
  C.Pack();
}

// A parameter of this kind takes no nil: a number, a character, a truth
// value, an enumeration, a set or a record. A string or a Variant is left to
// the other rules.
bool RefusesNil(int Kind) {
  switch (Kind) {
    case ktAnsiChar: case ktWideChar: case ktBoolean: case ktByteBool: case ktWordBool: case ktLongBool:
    case ktEnum: case ktSet: case ktRecord: case ktArrayStat:
      return true;
    default:
      return IsIntegerKind(Kind) || IsRealKind(Kind);
  }
}

// The class of the method a call stands in (of the innermost method where
// routines nest): what a call without a qualifier goes through.
const TAbsBaseElement* MethodClassOfCall(const TOverloadCall& Call) {
  const TAbsSubprog* Method = MethodOf(Call.SubprogContext);
  return Method != nullptr ? Method->Owner : nullptr;
}

// Drops the candidate at I when its parameter P cannot take the literal
// argument A; true when the candidate went or is to be left at that.
// The kind of a parameter typed by a type parameter of its method's generic
// is that of the argument the type the call goes through names for it
// (Add(const Item: T) of TVec<T> called on a TIntVec = class(TVec<Integer>),
// or called without a qualifier in a method of TIntVec, takes an Integer);
// the parameter's own kind otherwise, also where the argument is a record,
// whose operators the parameter's type does not show.
int ParamTypeKindSeen(const TPascalParameter* P, const TOverloadCall& Call) {
  const int Own = ParamTypeKind(P);
  if (P->Globals == nullptr || P->SubprogOwner == nullptr) return Own;
  const TAbsBaseElement* Through = Call.ReachedThrough != nullptr ? Call.ReachedThrough : MethodClassOfCall(Call);
  if (Through == nullptr) return Own;
  const TPascalType* Generic = AsType(P->SubprogOwner->Owner);
  if (Generic == nullptr || Generic->IsGenericInstance() || Generic->GenericParams == nullptr) return Own;
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  const size_t Index = TypeParamIndex(*P->Globals, *Generic, AsBase(P->PasType), Constraint);
  if (Index >= Generic->GenericParams->size()) return Own;
  const std::vector<TPascalType*> Args = ArgumentsSeenFrom(*P->Globals, *Generic, Through);
  const TPascalType* Arg = Index < Args.size() ? Args[Index] : nullptr;
  const int Kind = Arg != nullptr ? static_cast<int>(TypeKindOf(BottomOrSelf(Arg))) : static_cast<int>(ktUnknown);
  return Kind == ktUnknown || Kind == ktRecord || Kind == ktOldObject ? Own : Kind;
}

bool DropByLiteral(TCandidates& C, size_t I, const TPascalParameter* P, const TOverloadCallParam& A,
                   const TOverloadCall& Call) {
  const int Kind = ParamTypeKindSeen(P, Call);
  if (IsNumberOrStringLiteral(A.ArgKind) && TakesLiteralByOperator(P, Kind)) return false;
  bool Stop = false;
  switch (A.ArgKind) {
    case oakInteger: {
      if (P->IsUntypedParam() || Kind == ktUnknown || IsRealKind(Kind) || IsVariantKind(Kind)) break;
      const int IntKind = IsArrayKindOf(OwnKind(P)) ? P->BaseTypeKind : Kind;
      Stop = true;
      // A value outside an integer parameter's range can never be
      // passed: the overload goes even when it is the last one.
      if (!IsIntegerKind(IntKind))
        C.DropGuarded(I);
      else if (A.BeyondInt64 ? IntKind != ktUInt64 : IsOutOfKindRange(IntKind, A.IntValue))
        C.Drop(I);
      else
        Stop = false;
      break;
    }
    case oakReal:
      if (!P->IsUntypedParam() && Kind != ktUnknown && !IsRealKind(Kind) && !IsVariantKind(Kind)) {
        Stop = true;
        C.DropGuarded(I);
      }
      break;
    case oakSetConstructor:
      // Nor does one of the type of the values listed in it ([C1, C2]
      // of two TColorF never is a TColorF), known or not. A value of an
      // enumeration declared inside a set type names that set as its
      // owner: no such comparison for a set.
      if (!P->IsUntypedParam() &&
          (RefusesBracketConstructor(Kind) || RecordRefusesBracketConstructor(P, Kind) ||
           ListsOtherEnumeration(P, A) || ListsOtherLiteralKind(P, A) ||
           (A.ArgType != nullptr && A.ArgType == P->PasType && Kind != ktSet && A.ArgType->PasTypeKind != ktSet))) {
        Stop = true;
        C.DropGuarded(I);
      }
      break;
    case oakAnsiString:
    case oakUnicodeString:
      if (!P->IsUntypedParam() && !IsCharOrStringKind(OwnKind(P)) && !IsCharOrStringKind(Kind) &&
          !IsVariantKind(Kind)) {
        Stop = true;
        C.DropGuarded(I);
      }
      break;
    case oakNil:
      if (!P->IsUntypedParam() && !IsArrayKindOf(OwnKind(P)) && RefusesNil(Kind)) {
        Stop = true;
        C.DropGuarded(I);
      }
      break;
    default: break;
  }
  return Stop;
}

// Literal values.
void DropByLiterals(TCandidates& C, const TCallArgs& Arg) {
  if (C.Alive() <= 1) return;
  for (size_t I = 0; I < C.Items.size(); ++I) {
    const TAbsSubprog* S = C.Items[I];
    for (int J = 0; S != nullptr && J < S->ParamCount() && J < Arg.Count; ++J) {
      const TPascalParameter* P = S->ParamOrNil(J);
      const TOverloadCallParam* A = Arg(J);
      if (P == nullptr || A == nullptr) continue;
      if (DropByLiteral(C, I, P, *A, Arg.Call)) break;
    }
  }
  C.Pack();
}

// A bracket argument listing values of one type: an array of that very
// type takes it for sure, a parameter whose type is unknown here only
// perhaps ([C1, C2] of two TAlphaColor, with TArray<TAlphaColor> beside a
// TAlphaColorF of a unit not found).
void PreferArrayOfListedType(TCandidates& C, const TCallArgs& Arg) {
  for (int32_t J = 0; J < Arg.Count && C.Alive() > 1; ++J) {
    const TOverloadCallParam* A = Arg(J);
    if (A == nullptr || A->ArgKind != oakSetConstructor || A->ArgType == nullptr) continue;
    const auto listsSameType = [&](const TAbsSubprog* S) {
      const TPascalParameter* P = ParamOfCandidate(S, J);
      return P != nullptr && ArrayElementType(P) == A->ArgType;
    };
    if (std::any_of(C.Items.begin(), C.Items.end(), listsSameType))
      for (size_t I = 0; I < C.Items.size(); ++I)
        if (const TPascalParameter* P = ParamOfCandidate(C.Items[I], J);
            P != nullptr && !P->IsUntypedParam() && ParamTypeKind(P) == ktUnknown)
          C.DropGuarded(I);
    C.Pack();
  }
}

// Anonymous methods.
void DropByAnonymousMethods(TCandidates& C, const TCallArgs& Arg) {
  for (int32_t J = 0; J < Arg.Count && C.Alive() > 1; ++J) {
    const TOverloadCallParam* A = Arg(J);
    if (A == nullptr || A->ArgKind != oakAnonymousMethod) continue;
    for (size_t I = 0; I < C.Items.size(); ++I)
      if (const TPascalParameter* P = ParamOfCandidate(C.Items[I], J); P != nullptr && RefusesAnonymousMethod(P, *A))
        C.DropGuarded(I);
    C.Pack();
    // A method reference type whose signature is known to fit wins over a
    // type unknown here (TProc of a unit not among the sources): the
    // compiler would find such a call ambiguous if both took the method.
    const auto knownFit = [&](const TAbsSubprog* S) {
      const TAbsSubprog* Sig = ParamOfCandidate(S, J) != nullptr ? ProcTypeSignature(ParamOfCandidate(S, J)) : nullptr;
      return Sig != nullptr && Sig->IsMethodReference();
    };
    if (std::any_of(C.Items.begin(), C.Items.end(), knownFit))
      for (size_t I = 0; I < C.Items.size(); ++I)
        if (const TPascalParameter* P = ParamOfCandidate(C.Items[I], J);
            P != nullptr && !P->IsUntypedParam() && ProcTypeSignature(P) == nullptr && ParamTypeKind(P) == ktUnknown)
          C.DropGuarded(I);
    C.Pack();
  }
}

// A routine named alone where procedural parameters stand (Add(Client.Logged)
// beside Add(TNotifyEvent), Add(TLogEvent)) is handed on, not called, when
// it gives no value or cannot be called without arguments: a parameter whose
// procedural type has its very parameter list (count, passing kinds, types)
// and its kind (function or procedure) takes it; one of another known list
// does not, nor one of a known kind that holds no routine (an Integer, a
// string, a class). Nothing is dropped unless some candidate takes it so.
const TAbsSubprog* RoutineHandedOn(const TOverloadCallParam& A) {
  if (A.ArgKind != oakDesignator || A.Operands || A.InExpression || A.Address || A.Dereferenced ||
      A.NamedWithArguments || A.CastDepth > 0)
    return nullptr;
  const TAbsSubprog* Named = AsSubprog(A.Designated);
  if (Named == nullptr || Named->IsOverload() || Named->IsConstructor()) return nullptr;
  return !Named->IsFunctionOrDescendant() || Named->RequiredParamCount() > 0 ? Named : nullptr;
}

// A parameter that may hold a routine, or whose kind the run cannot tell: an
// untyped one, one of a procedural, a pointer or an unknown type.
bool HoldsRoutineOrUnknown(const TPascalParameter& P) {
  const int Kind = ParamTypeKind(&P);
  return P.IsUntypedParam() || Kind == ktUnknown || Kind == ktProceduralType || IsPointerLikeKind(Kind);
}

bool SignatureTakes(const TAbsSubprog& Sig, const TAbsSubprog& Named) {
  return Sig.IsFunctionOrDescendant() == Named.IsFunctionOrDescendant() && SameParamLists(&Sig, &Named, false);
}

void DropByRoutinesHandedOn(TCandidates& C, const TCallArgs& Arg) {
  for (int32_t J = 0; J < Arg.Count && C.Alive() > 1; ++J) {
    const TOverloadCallParam* A = Arg(J);
    const TAbsSubprog* Named = A != nullptr ? RoutineHandedOn(*A) : nullptr;
    if (Named == nullptr) continue;
    const auto signatureOf = [&](const TAbsSubprog* S) {
      const TPascalParameter* P = ParamOfCandidate(S, J);
      return P != nullptr ? ProcTypeSignature(P) : nullptr;
    };
    const auto takes = [&](const TAbsSubprog* S) {
      const TAbsSubprog* Sig = signatureOf(S);
      return Sig != nullptr && SignatureTakes(*Sig, *Named);
    };
    if (!std::any_of(C.Items.begin(), C.Items.end(), takes)) continue;
    for (size_t I = 0; I < C.Items.size(); ++I)
      if (const TPascalParameter* P = ParamOfCandidate(C.Items[I], J); P != nullptr && !takes(C.Items[I]) &&
          (signatureOf(C.Items[I]) != nullptr || !HoldsRoutineOrUnknown(*P)))
        C.DropGuarded(I);
    C.Pack();
  }
}

// The type kind of the value a designator argument gives: that of the type
// the parser found for it, else that of what it names; unknown for a
// routine that gives no value.
// An integer literal alone is an Integer when its value fits one: of two
// overloads that differ only in the type of the parameter it is given to,
// one that takes an Integer there is closer than one of another integer
// type (F(1) beside F(Int64) calls F(Integer)). Elsewhere the closer one
// takes the same, or an Integer where the other takes another integer type
// and the argument is such a literal too (Min(3, 4) beside Min(Int64,
// Int64)). The other arguments choose between overloads that differ
// otherwise (Max(Size, 0) of an Int64 Size).
void PreferLiteralsOwnIntegerType(TCandidates& C, const TCallArgs& Arg) {
  if (C.Alive() <= 1) return;
  const auto IntegerKindAt = [](const TAbsSubprog* S, int32_t J) {
    const TPascalParameter* P = ParamOfCandidate(S, J);
    if (P == nullptr || P->IsUntypedParam() || IsArrayKindOf(OwnKind(P))) return static_cast<int>(ktUnknown);
    const int Kind = ParamTypeKind(P);
    return IsIntegerKind(Kind) ? Kind : static_cast<int>(ktUnknown);
  };
  const auto IntegerLiteralAt = [&Arg](int32_t J) {
    const TOverloadCallParam* A = J < Arg.Count ? Arg(J) : nullptr;
    return A != nullptr && A->LiteralAlone && !A->BeyondInt64 && !IsOutOfKindRange(ktInt32, A->IntValue);
  };
  const auto NoFartherElsewhere = [&](const TAbsSubprog* A, const TAbsSubprog* Closer, int32_t J) {
    if (A->ParamCount() != Closer->ParamCount()) return false;
    for (int32_t K = 0; K < A->ParamCount(); ++K) {
      if (K == J) continue;
      const TPascalParameter* PA = A->ParamOrNil(K);
      const TPascalParameter* PB = Closer->ParamOrNil(K);
      if (PA == nullptr || PB == nullptr || PA->IsVarOrOutParam() != PB->IsVarOrOutParam()) return false;
      if (PA->PasType == PB->PasType && PA->PasTypeKind == PB->PasTypeKind) continue;
      const bool CloserInteger = !PB->IsVarOrOutParam() && IntegerLiteralAt(K) && IntegerKindAt(Closer, K) == ktInt32 &&
                                 IntegerKindAt(A, K) != ktUnknown;
      if (!CloserInteger) return false;
    }
    return true;
  };
  for (int32_t J = 0; J < Arg.Count; ++J) {
    if (!IntegerLiteralAt(J)) continue;
    for (size_t I = 0; I < C.Items.size(); ++I) {
      const TAbsSubprog* S = C.Items[I];
      if (S == nullptr) continue;
      const int Kind = IntegerKindAt(S, J);
      if (Kind == ktUnknown || Kind == ktInt32) continue;
      for (const TAbsSubprog* Other : C.Items)
        if (Other != nullptr && Other != S && IntegerKindAt(Other, J) == ktInt32 && NoFartherElsewhere(S, Other, J)) {
          C.DropGuarded(I);
          break;
        }
    }
  }
  C.Pack();
}

int DesignatedKind(const TOverloadCallParam& A) {
  if (A.ArgType != nullptr) return A.ArgType->PasTypeKind;
  if (A.ReferencedClass != nullptr) return ktClassRef;
  const TAbsTypedElement* V = DesignatedValue(A.Designated);
  return V != nullptr ? V->PasTypeKind : static_cast<int>(ktUnknown);
}

// An untyped constant whose value the run cannot tell: named after a
// constant of a unit it does not read (Stream = SOCK_STREAM), itself or
// through other constants and expressions of them. Its type is that of the
// value, which the run does not know either. A set ([kNumber, kDate],
// [Succ(Low(TKind))..High(TKind)]) is no such value, whether or not the run
// can tell its members.
bool IsConstantOfValueNotKnown(const TAbsBaseElement* E) {
  if (E == nullptr || !E->IsConstant() || E->IsTypedConstant() || E->PasType != nullptr) return false;
  const auto* Constant = static_cast<const TPascalConstant*>(E);
  return Constant->PasTypeKind == ktUnknown && !Constant->IsEnumerated() && !Constant->HasFlag(efSetValue) &&
         Constant->ValueKey.load() < 0;
}

// The type a variable or a var parameter is of, where the run knows it: nil
// for a type of a unit it does not read, or for none.
const TAbsBaseElement* KnownTypeIdentity(const TAbsBaseElement* Type) {
  const TAbsBaseElement* Identity = TypeIdentityOf(Type);
  const TPascalType* T = AsType(Identity);
  if (T == nullptr || T->StandsForTypeNotFound() || T->PasTypeKind == ktUnknown) return nullptr;
  return Identity;
}

// The type a static array value is of, where the run knows it: the type
// itself, or the type a variable, field or constant is declared of (an alias
// is the type it names). Nil for a value of another kind, of an array type
// written in place, or of a type the run does not know.
const TAbsBaseElement* StaticArrayIdentity(const TAbsTypedElement* E) {
  if (E == nullptr || E->PasTypeKind != ktArrayStat) return nullptr;
  return KnownTypeIdentity(E->IsType() ? E : E->PasType);
}

// A static array parameter takes an array of its very type only: one of the
// same elements with other bounds (a 256-bit digest given where overloads
// take 128 or 256 bits), one declared apart, or a distinct type made of it
// (TIssuer = type THash128) is no value of it. 1 when both types are known
// and the same, -1 when they are known and differ, else 0.
int CompareStaticArrays(const TPascalParameter* P, const TAbsTypedElement* Arg) {
  if (P->IsUntypedParam() || P->PasTypeKind != ktArrayStat) return 0;
  const TAbsBaseElement* Own = KnownTypeIdentity(P->PasType);
  const TAbsBaseElement* Given = StaticArrayIdentity(Arg);
  if (Own == nullptr || Given == nullptr) return 0;
  return Own == Given ? 1 : -1;
}

// Two dynamic array types declared apart are two types, though their
// elements are alike (TSamples and TStamps, each an array of Int64): a
// parameter of one takes a value of the other at best as a near match,
// never as one of its very type; so does an open array parameter, which
// takes the array by its elements. 1 when both types are known and the
// same (an alias names the type it aliases), -1 when the value's type is
// known and the parameter's differs or is an open array, else 0: an array
// written in place, or a type the run does not know.
int CompareDynamicArrays(const TPascalParameter* P, const TAbsTypedElement* Arg) {
  if (P->IsUntypedParam() || P->PasTypeKind != ktArrayDyn || Arg == nullptr || Arg->PasTypeKind != ktArrayDyn)
    return 0;
  const TPascalType* Given = AsType(KnownTypeIdentity(Arg->IsType() ? Arg : Arg->PasType));
  if (Given == nullptr || Given->PasTypeKind != ktArrayDyn) return 0;
  if (P->IsOpenArrayParameter()) return -1;
  const TPascalType* Own = AsType(KnownTypeIdentity(P->PasType));
  if (Own == nullptr || Own->PasTypeKind != ktArrayDyn) return 0;
  return Own == Given || Own->IsSameTypeAs(Given) ? 1 : -1;
}

// A parameter of a class reference type takes a reference to its very
// class (Self in a class method) as a value of its type.
bool ReferencesClassOf(const TPascalParameter* P, const TOverloadCallParam& A) {
  const TAbsTypedElement* T = AsTyped(P->PasType);
  return A.ReferencedClass != nullptr && T != nullptr && T->PasTypeKind == ktClassRef &&
         T->Owner == A.ReferencedClass;
}

// A string given as it is (a variable, a typed constant, a function's
// result) is no pointer: a Pointer, a pointer to characters or a procedural
// parameter takes it only through a cast. A string constant is one a
// pointer to characters takes; a function named where a procedural
// parameter of its own form stands may be passed itself, not called.
bool RefusesStringValue(const TPascalParameter* P, const TOverloadCallParam& A, int K) {
  const int PK = P->PasTypeKind;
  if (A.Address || !IsStringKind(K) || !IsPointerLikeKind(PK)) return false;
  if (PK == ktPAnsiChar || PK == ktPWideChar) {
    const auto UntypedConstant = [](const TAbsBaseElement* E) {
      return E != nullptr && E->IsConstant() && !E->IsTypedConstant();
    };
    return A.Elements.empty() || !std::all_of(A.Elements.begin(), A.Elements.end(), UntypedConstant);
  }
  if (PK == ktProceduralType) {
    const TAbsSubprog* Named = AsSubprog(A.Designated);
    const TAbsSubprog* Sig = ProcTypeSignature(P);
    if (Named != nullptr &&
        (Sig == nullptr || (Sig->IsFunctionOrDescendant() && Sig->ParamCount() == Named->ParamCount())))
      return false;
  }
  return true;
}

// A type of a unit the run does not read, whatever kind its uses gave it (a
// class named as an ancestor).
bool IsOfUnitNotRead(const TAbsBaseElement* Type) {
  const TPascalType* T = AsType(TypeIdentityOf(Type));
  return T != nullptr ? T->StandsForTypeNotFound() : IsTypeNotSeen(Type);
}

// A class type the run has the declaration of, as a parameter's or an
// argument's type: nil for another kind, a class of a unit it does not read,
// and a generic class or an instance of one (instances made apart may stand
// for one type).
const TPascalType* DeclaredClassOf(const TAbsBaseElement* Type) {
  const TPascalType* T = AsType(TypeIdentityOf(Type));
  if (T == nullptr || T->PasTypeKind != ktClass || T->StandsForTypeNotFound() || T->IsGenericInstance() ||
      T->NumGenericParams != 0)
    return nullptr;
  return T;
}

inline constexpr int32_t kClassNotTaken = -1, kClassNotJudged = -2;

// The class of an object of the type, or the one a class reference type
// refers to, whether the run reads its unit or not (a parameter's type, or
// an argument's): the type itself for one of another kind.
const TAbsBaseElement* ClassOfType(const TAbsBaseElement* Type) {
  const TAbsTypedElement* T = AsTyped(TypeIdentityOf(Type));
  return T != nullptr && T->PasTypeKind == ktClassRef ? TypeIdentityOf(T->Owner) : T;
}

// How many steps up a class's ancestry the first class of a unit the run
// does not read stands; -1 where it runs into none.
int32_t StepsToClassNotRead(const TAbsBaseElement* Class) {
  return StepsToAncestor(Class, [](const TAbsBaseElement& E) {
    const TPascalType* T = AsType(&E);
    return T != nullptr && T->StandsForTypeNotFound();
  });
}

// How many steps up the ancestry of the class Given the class Own stands (0
// for Given itself); kClassNotTaken when Own is a class the run knows that
// is none of them, kClassNotJudged where the run cannot tell (a generic
// class or an instance of one, whose instances made apart may stand for one
// type). An ancestry that runs into a class of a unit the run does not read
// goes on among classes of such units and the predefined ones, none of the
// units it reads: a class of such a unit stands at least as far as the
// first of them.
int32_t ClassStepsTo(const TAbsBaseElement* Own, const TAbsBaseElement* Given) {
  const TPascalType* Object = DeclaredClassOf(Given);
  if (Object == nullptr) return kClassNotJudged;
  const int32_t NotRead = StepsToClassNotRead(Object);
  if (const TPascalType* Known = DeclaredClassOf(Own)) {
    const int32_t Steps = AncestorDistance(Known, Object);
    if (Steps >= 0 && (NotRead < 0 || Steps < NotRead)) return Steps;
    return NotRead >= 0 && Known->IsPredefined() ? kClassNotJudged : kClassNotTaken;
  }
  return NotRead >= 0 && IsOfUnitNotRead(Own) ? NotRead : kClassNotJudged;
}

// The class of the object an argument gives, by its value or its type.
const TAbsBaseElement* ClassOfObject(const TAbsTypedElement* Arg) {
  return Arg != nullptr ? TypeIdentityOf(Arg->IsType() ? Arg : Arg->PasType) : nullptr;
}

// A parameter of a class type takes an object of its class or of a
// descendant; a var or out parameter one of its very class only.
bool RefusesObject(const TPascalParameter* P, const TAbsTypedElement* Arg) {
  if (P->IsUntypedParam()) return false;
  const int32_t Steps = ClassStepsTo(ClassOfType(P->PasType), ClassOfObject(Arg));
  return Steps == kClassNotTaken || (Steps > 0 && P->IsVarOrOutParam());
}

}  // namespace

bool ClassImplementsInterface(const TAbsBaseElement* ClassType, const TAbsBaseElement* InterfaceType) {
  const TPascalType* Class = AsType(ClassType);
  const TPascalType* Interface = AsType(KnownTypeIdentity(InterfaceType));
  if (Class == nullptr || Interface == nullptr || Interface->PasTypeKind != ktInterface) return false;
  if (Class->ImplementsInterface(Interface)) return true;
  return Interface->IsPredefined() && (Class->StandsForTypeNotFound() || StepsToClassNotRead(Class) >= 0);
}

int32_t StepsToAncestorType(const TAbsBaseElement* Wanted, const TAbsBaseElement* Given) {
  const TAbsBaseElement* W = TypeIdentityOf(Wanted);
  const TAbsBaseElement* V = TypeIdentityOf(Given);
  if (W == nullptr || V == nullptr) return -1;
  const int Kind = TypeKindOf(W);
  const bool NotRead = IsOfUnitNotRead(V);
  if ((Kind != ktClass && Kind != ktInterface) || (TypeKindOf(V) != Kind && !NotRead)) return -1;
  if (const int32_t Steps = AncestorDistance(W, V); Steps >= 0) return Steps;
  // Above a type of a unit the run does not read, or a generic class or an
  // instance of one (instances made apart may stand for one type), the run
  // does not see the ancestry.
  const bool Unseen = NotRead || (Kind == ktClass && DeclaredClassOf(V) == nullptr) ||
                      StepsToAncestor(V, [](const TAbsBaseElement& E) { return IsOfUnitNotRead(&E); }) >= 0;
  return Unseen && (W->IsPredefined() || IsOfUnitNotRead(W)) ? kStepsNotSeen : -1;
}

bool RunsIntoClassNotSeen(const TAbsTypedElement* Arg) {
  const TAbsBaseElement* Class = ClassOfObject(Arg);
  return DeclaredClassOf(Class) != nullptr && StepsToClassNotRead(Class) >= 0;
}

namespace {

// Some candidate's parameter at J takes the object as a class the run knows:
// its own, or an ancestor below those of units it does not read.
bool TakenAsDeclaredClass(const TCandidates& C, int32_t J, const TAbsTypedElement* Arg) {
  return std::any_of(C.Items.begin(), C.Items.end(), [&](const TAbsSubprog* S) {
    const TPascalParameter* P = ParamOfCandidate(S, J);
    return P != nullptr && !P->IsUntypedParam() && ClassStepsTo(DeclaredClassOf(P->PasType), ClassOfObject(Arg)) >= 0;
  });
}

// The value an argument that is one designator gives, whose class the
// parameters' classes are judged by; nil for an expression (X as TClass
// names its class after the operator), an address or what a pointer points
// to.
const TAbsTypedElement* ObjectGiven(const TOverloadCallParam& A, const TAbsBaseElement* Last) {
  if (A.Operands || A.Address || A.Dereferenced) return nullptr;
  return A.ArgType != nullptr ? A.ArgType : AsTyped(Last);
}

// How many steps up from the class of an object or class reference given
// as A the class of P stands: 0 for the same class, below 0 where P takes no
// such argument as one of its class (a class of no ancestor, an object
// where P takes a class reference or the other way round, an untyped
// parameter) or where a type is not known; a class of a unit the run does
// not read stands as ClassStepsTo tells.
int32_t ClassStepsUp(const TPascalParameter* P, const TOverloadCallParam& A) {
  if (P == nullptr || P->IsUntypedParam() || A.ArgKind != oakDesignator || A.Address || A.Operands) return -1;
  const TAbsBaseElement* Given = A.ReferencedClass != nullptr ? A.ReferencedClass : ClassOfType(A.ArgType);
  if (Given == nullptr) return -1;
  const bool GivenReference = A.ReferencedClass != nullptr || TypeKindOf(A.ArgType) == ktClassRef;
  if ((ParamTypeKind(P) == ktClassRef) != GivenReference) return -1;
  return ClassStepsTo(ClassOfType(P->PasType), Given);
}

// How one candidate's parameters match the call's arguments by type kind.
// Converted: a Char constant goes to a string or a Variant parameter, or a
// number literal to a parameter that does not hold its type whole, which
// takes it only by conversion; an overload that takes it as it is is the
// closer match.
struct TKindMatch {
  bool Exact = true;
  bool Unknown = false;
  bool Dropped = false;
  bool Converted = false;
  // Exact but for objects or class references of classes that descend from
  // their parameters' classes, which the nearest ancestor then tells apart.
  bool Widened = false;
};

int NumberFit(int K, const TPascalParameter* P, uint8_t Target);

// Matches the candidate at I against the arguments by type kind: adds the
// size distances to Score, marks the parameters an integer of their width
// is given to, and drops the candidate when an argument cannot be passed.
TKindMatch MatchTypeKinds(TCandidates& C, size_t I, const TCallArgs& Arg, uint8_t Target, int64_t& Score) {
  TKindMatch M;
  TAbsSubprog* S = C.Items[I];
  for (int J = 0; J < S->ParamCount() && J < Arg.Count; ++J) {
    TPascalParameter* P = S->ParamOrNil(J);
    if (P == nullptr) continue;
    P->SetFlag2(false);
    const TOverloadCallParam* A = Arg(J);
    // An anonymous method matches no parameter exactly: its type is none.
    if (A != nullptr && A->ArgKind == oakAnonymousMethod) M.Exact = false;
    // Nor does a "[...]" given to a set that does not take what it lists.
    if (A != nullptr && A->ArgKind == oakSetConstructor && ParamTypeKind(P) == ktSet && !SetTakesListedValues(P, *A))
      M.Exact = false;
    // An element of an array of unknown elements (Values[0] of an array of
    // a type no unit read declares) is no array: an open array of such
    // elements refuses it.
    if (A != nullptr && A->UnknownElement && A->Designated == nullptr && A->ArgType == nullptr && !A->Operands &&
        P->IsOpenArrayParameter() && P->BaseType == nullptr && P->BaseTypeKind == ktUnknown && C.DropGuarded(I)) {
      M.Dropped = true;
      break;
    }
    // Nor does one given to an array of another element type.
    if (A != nullptr && A->ArgKind == oakSetConstructor && ListsOtherElementType(P, *A)) M.Exact = false;
    // Nor does one of literals or untyped constants given to an array of
    // records: array of const takes them as they are.
    if (A != nullptr && ListsNoRecord(*A) && IsArrayOfRecords(P)) M.Exact = false;
    // Nor does a string literal given to a pointer to characters, which
    // takes it only by conversion. A Char constant is a character: a string
    // or a Variant takes it by conversion; any other string literal is a
    // string, which no character parameter takes.
    if (A != nullptr && (A->ArgKind == oakAnsiString || A->ArgKind == oakUnicodeString) && !P->IsUntypedParam()) {
      const int PK = ParamTypeKind(P);
      if (PK == ktPAnsiChar || PK == ktPWideChar || (!A->OneChar && (PK == ktAnsiChar || PK == ktWideChar)))
        M.Exact = false;
      else if (A->OneChar && (IsStringKind(PK) || IsVariantKind(PK)))
        M.Converted = true;
      // An argument of string literals alone is of the type string: where
      // string is a UnicodeString, another string kind (an AnsiString, a
      // RawByteString, a UTF8String) or a Variant takes it by conversion.
      else if (!A->OneChar && (A->LiteralValue == oakAnsiString || A->LiteralValue == oakUnicodeString) &&
               ((IsStringKind(PK) && PK != ktUnicodeString) || IsVariantKind(PK)) && HasUnicodeStrings(Target))
        M.Converted = true;
    }
    // Nor does a literal that a record takes through an operator.
    if (A != nullptr && IsNumberOrStringLiteral(A->ArgKind) && TakesLiteralByOperator(P, ParamTypeKind(P)))
      M.Exact = false;
    // A number literal that the parameter takes only by a conversion (1 to
    // a Double): an overload that takes it whole is the closer match.
    if (A != nullptr && (A->ArgKind == oakInteger || A->ArgKind == oakReal) && A->LiteralType != nullptr &&
        NumberFit(A->LiteralType->PasTypeKind, P, Target) < 2)
      M.Converted = true;
    if (A == nullptr || A->ArgKind != oakDesignator) continue;
    if (A->InterfaceTypeName != nullptr && A->Elements.empty() && !P->IsUntypedParam()) {
      if (IsGuidType(P->PasType)) continue;
      if (P->PasTypeKind != ktUnknown && C.DropGuarded(I)) {
        M.Dropped = true;
        break;
      }
      M.Exact = false;
      continue;
    }
    // A designator that named nothing the run knows (a member of a
    // type reached through a call, TValue.Create(...)): of unknown type.
    // A cast of a literal (Int64(2)) names its type alone.
    if (A->Elements.empty() && A->Designated == nullptr) {
      M.Unknown = true;
      continue;
    }
    const TAbsBaseElement* Last = A->Designated;
    // A value of a type the run does not see given to a parameter of such a
    // type (a TRect of a unit not read, named through another unit or an
    // alias) may be of that very type: it tells no such overload apart, the
    // other arguments do.
    if (Last != nullptr && !P->IsUntypedParam() && IsTypeNotSeen(P->PasType) && OfTypeNotSeen(*A, Last)) {
      if (A->ArgType == nullptr || (A->ArgType != P->PasType && !IsSameUnseenType(A->ArgType, P->PasType)))
        M.Unknown = true;
      continue;
    }
    // An object of a class whose ancestry runs into classes of units the run
    // does not read, given to a parameter of a class of such a unit (one the
    // units it reads name as an ancestor), may be one of that class (a
    // TFileStream's descendant given where overloads take a TStrings or a
    // TStream): it tells no such overload apart, unless one takes it as a
    // class the run knows, which is nearer in its ancestry.
    if (Last != nullptr && !P->IsUntypedParam() && ParamTypeKind(P) == ktClass && IsOfUnitNotRead(P->PasType)) {
      const TAbsTypedElement* Given = ObjectGiven(*A, Last);
      if (RunsIntoClassNotSeen(Given) && !TakenAsDeclaredClass(C, J, Given)) {
        M.Unknown = true;
        continue;
      }
    }
    // A member that was not found (Dst.Handle of a class of a unit not
    // read), or a constant whose value the run cannot tell, is of a type the
    // run cannot tell: it tells no overload apart.
    if (Last == nullptr || (A->ArgType == nullptr && IsConstantOfValueNotKnown(Last))) {
      M.Unknown = true;
      continue;
    }
    if (A->ArgType == nullptr && TypedByStandIn(Last)) {
      M.Exact = false;
      continue;
    }
    const int K = DesignatedKind(*A);
    const int PK = P->PasTypeKind;
    const TAbsTypedElement* ArgTyped = A->ArgType != nullptr ? A->ArgType : AsTyped(Last);
    const int StaticMatch = CompareStaticArrays(P, ArgTyped);
    const int DynamicMatch = CompareDynamicArrays(P, ArgTyped);
    const int ElementMatch = StaticMatch != 0                          ? StaticMatch
                             : DynamicMatch > 0                        ? 1
                             : IsArrayKindOf(PK) && IsArrayKindOf(K) ? CompareArrayElements(P, ArgTyped)
                                                                     : 0;
    // Alike elements of arrays declared apart make no match of the very type.
    const int ArrayMatch = DynamicMatch < 0 && ElementMatch > 0 ? 0 : ElementMatch;
    const bool ObjectRefused = K == ktClass && PK == ktClass && RefusesObject(P, ObjectGiven(*A, Last));
    if (A->ArgType != nullptr || K != ktUnknown) {
      Score += std::llabs(static_cast<long long>(TypeKindSize(K, Target)) - TypeKindSize(PK, Target));
      const bool ByReference = P->IsVarOrOutParam() && !P->IsUntypedParam();
      const bool ObjectAsInterface = !ByReference && K == ktClass && PK == ktInterface &&
                                     ClassImplementsInterface(ClassOfObject(ObjectGiven(*A, Last)), P->PasType);
      // A character converts to a string by value: a string parameter takes
      // a Char by conversion, as it takes one of another string kind.
      const bool CharAsString = !ByReference && (K == ktWideChar || K == ktAnsiChar) && IsStringKind(PK);
      const bool Passable = ByReference ? AreKindsPassableByReference(PK, K)
                                        : AreKindsAssignable(PK, K) || AreKindsAssignable(K, PK) ||
                                              ObjectAsInterface || CharAsString;
      // An address or a pointer is never a string: a string parameter
      // takes a PChar, but a Pointer or a PRecord only through a cast.
      // What a pointer points to (P^.Name^) may be one. Nor is it an
      // interface: an interface parameter takes no address and no pointer
      // (PEntry(Obj) goes to a Pointer beside an IInterface). An expression
      // that starts with a pointer may be the distance of two
      // (P - Start), a number. Nor is it an object or a class reference
      // (C.ClassInfo goes to a PTypeInfo beside a TClass).
      const bool PointerValue = A->Address || (K == ktPointer && !A->Dereferenced);
      const bool PointerRefused =
          PointerValue && (IsStringKind(PK) || PK == ktInterface || PK == ktClass || PK == ktClassRef);
      const bool Difference = A->Operands && IsPointerLikeKind(K) && IsIntegerKind(PK) && !ByReference;
      const bool Assignable = (Passable || Difference) && ArrayMatch >= 0 && !ObjectRefused &&
                              !PointerRefused && !RefusesStringValue(P, *A, K);
      if (!Assignable && !P->IsUntypedParam() && K != ktUnknown && PK != ktUnknown) {
        if (C.DropGuarded(I)) {
          M.Dropped = true;
          break;
        }
      }
    }
    if ((A->ArgType != nullptr && (A->ArgType == P->PasType || IsSameUnseenType(A->ArgType, P->PasType) ||
                                   NamesSameDeclaredType(A->ArgType, P->PasType))) ||
        ArrayMatch > 0 || ReferencesClassOf(P, *A))
      continue;
    // A value of a type the run cannot tell the kind of, given to a
    // parameter of a kind it knows, may be taken (the type may name that
    // kind), but an overload whose parameter is of the value's own type
    // takes it as it is: where the other arguments fit alike, that one is
    // the closer match.
    if (A->ArgType != nullptr && K == ktUnknown && PK != ktUnknown && !P->IsUntypedParam()) Score += 1;
    if (ClassStepsUp(P, *A) > 0) {
      M.Widened = true;
      continue;
    }
    if (A->ArgType != nullptr && SameIntegerWidth(A->ArgType->PasTypeKind, PK, Target)) P->SetFlag2(true);
    M.Exact = false;
  }
  return M;
}

// Packs the candidates, keeping each score with its candidate.
void PackWithScores(TCandidates& C, std::vector<int64_t>& Scores) {
  std::vector<int64_t> Kept;
  for (size_t I = 0; I < C.Items.size(); ++I)
    if (C.Items[I] != nullptr) Kept.push_back(Scores[I]);
  C.Pack();
  Scores = std::move(Kept);
}

// Type kinds; an exact match of every designator argument decides at once.
// One exact but for arguments of a type the run does not know, or for a
// Char constant it converts, is only one of those that match as well.
// Returns the candidate so chosen, else nil with the size distances of the
// candidates that remain in Scores, or with none left when the call is bound
// to none (Undecided, when given, then lists the overloads it leaves).
TAbsSubprog* ChooseByTypeKinds(TCandidates& C, const TCallArgs& Arg, uint8_t Target, std::vector<int64_t>& Scores,
                               bool& Decided, std::vector<TAbsSubprog*>* Undecided) {
  if (C.Alive() <= 1) return nullptr;
  std::vector<TAbsSubprog*> ExactButUnknown;
  bool UnknownArgs = false;
  // Of routines of the same parameter list in several units, the one of
  // the unit the name was found in (Unit.Name(...), or the calling unit's
  // own).
  TAbsSubprog* Exact = nullptr;
  const TAbsElement* Named = Arg.Call.Element;
  for (size_t I = 0; I < C.Items.size(); ++I) {
    TAbsSubprog* S = C.Items[I];
    if (S == nullptr) continue;
    const TKindMatch M = MatchTypeKinds(C, I, Arg, Target, Scores[I]);
    if (!M.Dropped && M.Exact && !M.Unknown && !M.Converted && !M.Widened) {
      const bool NamedUnit = Named == nullptr || S->GetModIdx() == Named->GetModIdx();
      if (Exact == nullptr) {
        Exact = S;
        if (NamedUnit) break;
      } else if (NamedUnit && SameParamLists(Exact, S, false)) {
        Exact = S;
        break;
      }
    }
    if (!M.Dropped && M.Exact && (!M.Widened || M.Unknown)) {
      ExactButUnknown.push_back(S);
      UnknownArgs = UnknownArgs || M.Unknown;
    }
  }
  if (Exact != nullptr) {
    Decided = true;
    return Exact;
  }
  // Arguments that cannot tell the routine the call is made in from
  // another overload are taken to hand the call on.
  if (ExactButUnknown.size() > 1)
    ExactButUnknown.erase(std::remove(ExactButUnknown.begin(), ExactButUnknown.end(), Arg.Call.SubprogContext),
                          ExactButUnknown.end());
  // Of overloads that the arguments of known type fit alike, an argument of
  // a type the run does not know tells the one called: the run does not
  // know it, and binds the call to none of them.
  if (ExactButUnknown.size() > 1 && UnknownArgs) {
    C.Items.clear();
    if (Undecided != nullptr) *Undecided = std::move(ExactButUnknown);
    return nullptr;
  }
  if (!ExactButUnknown.empty()) return ExactButUnknown.front();
  PackWithScores(C, Scores);
  return nullptr;
}

// A var or out parameter takes a variable of its very type only: the
// overload whose parameter is of the variable's type wins over one whose
// parameter is only of the same kind (a RawByteString variable where one
// overload takes a var RawUtf8 and another a var RawByteString), and over
// one whose var or out parameter is of a type declared nowhere the run
// reads, which the variable's own type is not. An alias is the type it
// names; a variable of a type the run does not know decides nothing.
void PreferIdenticalVarTypes(TCandidates& C, const TCallArgs& Arg, std::vector<int64_t>& Scores) {
  if (C.Alive() <= 1) return;
  for (int32_t J = 0; J < Arg.Count && C.Alive() > 1; ++J) {
    const TOverloadCallParam* A = Arg(J);
    if (A == nullptr || A->ArgKind != oakDesignator) continue;
    const TAbsBaseElement* Given = KnownTypeIdentity(A->ArgType);
    if (Given == nullptr) continue;
    const auto typeAt = [J](const TAbsSubprog* S, bool VarOnly) -> const TAbsBaseElement* {
      const TPascalParameter* P = ParamOfCandidate(S, J);
      if (P == nullptr || (VarOnly && !P->IsVarOrOutParam()) || P->IsUntypedParam() || IsArrayKindOf(OwnKind(P)))
        return nullptr;
      return KnownTypeIdentity(P->PasType);
    };
    if (std::none_of(C.Items.begin(), C.Items.end(), [&](const TAbsSubprog* S) { return typeAt(S, true) == Given; }))
      continue;
    // Nor does a parameter of another type that takes the value only by
    // conversion (a PUtf8Char beside a var RawUtf8).
    for (size_t I = 0; I < C.Items.size(); ++I) {
      const TPascalParameter* P = ParamOfCandidate(C.Items[I], J);
      const TAbsBaseElement* T = typeAt(C.Items[I], false);
      const bool NotSeen = T == nullptr && P != nullptr && P->IsVarOrOutParam() && IsTypeNotSeen(P->PasType);
      if ((T != nullptr && T != Given) || NotSeen) C.DropGuarded(I);
    }
  }
  PackWithScores(C, Scores);
}

// A string variable or call result of a narrow string kind (an AnsiString,
// or a type declared as one such as RawByteString) goes to the overload whose
// parameter is of that kind before one whose parameter is another string
// kind, which takes it only by conversion; parameters of other kinds are
// left to the other filters. An untyped string constant fits any string
// kind: it decides nothing.
void PreferSameStringKind(TCandidates& C, const TCallArgs& Arg, std::vector<int64_t>& Scores) {
  if (C.Alive() <= 1) return;
  for (int32_t J = 0; J < Arg.Count && C.Alive() > 1; ++J) {
    const TOverloadCallParam* A = Arg(J);
    if (A == nullptr || A->ArgKind != oakDesignator || A->Address || A->Designated == nullptr) continue;
    const TAbsBaseElement* Last = A->Designated;
    if (Last->IsConstant() && !Last->IsTypedConstant()) continue;
    const int K = DesignatedKind(*A);
    if (K != ktAnsiString && K != ktShortString && K != ktWideString) continue;
    const auto kindAt = [J](const TAbsSubprog* S) {
      const TPascalParameter* P = ParamOfCandidate(S, J);
      return P == nullptr || P->IsUntypedParam() ? static_cast<int>(ktUnknown) : ParamTypeKind(P);
    };
    if (std::none_of(C.Items.begin(), C.Items.end(), [&](const TAbsSubprog* S) { return kindAt(S) == K; })) continue;
    for (size_t I = 0; I < C.Items.size(); ++I)
      if (const int PK = kindAt(C.Items[I]); IsStringKind(PK) && PK != K) C.DropGuarded(I);
  }
  PackWithScores(C, Scores);
}

// The range of the integer kind Holder holds every value of the integer kind
// Kind: one of the same signedness at least as wide, or a signed one wider
// than an unsigned Kind. No unsigned kind holds a signed one.
bool IntegerKindHolds(int Holder, int Kind, uint8_t Target) {
  const bool SignedHolder = Holder >= ktInt8 && Holder <= ktInt64;
  const bool SignedKind = Kind >= ktInt8 && Kind <= ktInt64;
  const int32_t HolderSize = TypeKindSize(Holder, Target), KindSize = TypeKindSize(Kind, Target);
  if (SignedHolder == SignedKind) return HolderSize >= KindSize;
  return SignedHolder && HolderSize > KindSize;
}

// How a parameter takes a number of kind K: 0 not at all (a real given to
// an integer parameter), 2 whole (an integer to an integer parameter whose
// range holds all of K's, a real to a real parameter), 1 by a conversion
// that may lose part of it (to a narrower integer, an integer to a real or
// to a parameter of another kind, such as an array of numbers).
int NumberFit(int K, const TPascalParameter* P, uint8_t Target) {
  const bool Whole = !P->IsUntypedParam() && !IsArrayKindOf(OwnKind(P));
  const int PK = Whole ? ParamTypeKind(P) : static_cast<int>(ktUnknown);
  if (IsRealKind(K)) return IsIntegerKind(PK) ? 0 : IsRealKind(PK) ? 2 : 1;
  return IsIntegerKind(PK) && IntegerKindHolds(PK, K, Target) ? 2 : 1;
}

bool SameParameterType(const TPascalParameter* A, const TPascalParameter* B) {
  if (A == nullptr || B == nullptr) return A == B;
  return A->PasType == B->PasType && A->PasTypeKind == B->PasTypeKind &&
         A->IsVarOrOutParam() == B->IsVarOrOutParam() && A->IsUntypedParam() == B->IsUntypedParam();
}

// How closely each candidate's parameters take the arguments, by candidate
// and argument position: a fit of 0 or more (the larger, the closer), or
// kOtherFit where the position is not weighed (the candidates must then have
// parameters of the same type there), kLiteralFit where a literal fits
// either.
using TFitTable = std::vector<std::vector<int8_t>>;
constexpr int8_t kOtherFit = -1, kLiteralFit = -2;

// Drops every candidate another one dominates: one that takes each weighed
// argument at least as closely and one of them more so.
void DropDominated(TCandidates& C, const TCallArgs& Arg, const TFitTable& Fit) {
  const size_t N = C.Items.size();
  const auto dominates = [&](size_t X, size_t Y) {
    bool Better = false;
    for (int32_t J = 0; J < Arg.Count; ++J) {
      const int8_t FX = Fit[X][static_cast<size_t>(J)], FY = Fit[Y][static_cast<size_t>(J)];
      if (FX == kLiteralFit || FY == kLiteralFit) continue;
      if (FX == kOtherFit || FY == kOtherFit) {
        if (!SameParameterType(ParamOfCandidate(C.Items[X], J), ParamOfCandidate(C.Items[Y], J))) return false;
        continue;
      }
      if (FX < FY) return false;
      Better = Better || FX > FY;
    }
    return Better;
  };
  std::vector<bool> Dominated(N, false);
  for (size_t Y = 0; Y < N; ++Y)
    for (size_t X = 0; X < N && C.Items[Y] != nullptr && !Dominated[Y]; ++X)
      if (X != Y && C.Items[X] != nullptr && dominates(X, Y)) Dominated[Y] = true;
  for (size_t I = 0; I < N; ++I)
    if (Dominated[I]) C.DropGuarded(I);
}

// Weighs the arguments Weighed picks by the fit FitOf gives each
// candidate's parameter for them (2 the plain way, 1 the lesser one,
// kLiteralFit where either serves) and, once some parameter takes one of
// them the lesser way, drops every candidate another dominates.
void DropLesserLiteralFits(TCandidates& C, const TCallArgs& Arg, bool (*Weighed)(const TOverloadCallParam& A),
                           int8_t (*FitOf)(const TPascalParameter* P, const TOverloadCallParam& A)) {
  if (C.Alive() <= 1) return;
  TFitTable Fit(C.Items.size(), std::vector<int8_t>(static_cast<size_t>(Arg.Count), kOtherFit));
  bool Lesser = false;
  for (int32_t J = 0; J < Arg.Count; ++J) {
    const TOverloadCallParam* A = Arg(J);
    if (A == nullptr || !Weighed(*A)) continue;
    for (size_t I = 0; I < C.Items.size(); ++I) {
      const TPascalParameter* P = ParamOfCandidate(C.Items[I], J);
      if (P == nullptr) continue;
      const int8_t F = FitOf(P, *A);
      Fit[I][static_cast<size_t>(J)] = F;
      Lesser = Lesser || F == 1;
    }
  }
  if (!Lesser) return;
  DropDominated(C, Arg, Fit);
  C.Pack();
}

// A literal goes to the overload that takes it as it is before one that
// takes it through an operator of a record, where the candidates take the
// other arguments alike ('Name' to Put(string, TValue) before Put(TValue,
// TValue)).
void PreferLiteralsTakenAsTheyAre(TCandidates& C, const TCallArgs& Arg) {
  DropLesserLiteralFits(
      C, Arg, [](const TOverloadCallParam& A) { return IsNumberOrStringLiteral(A.ArgKind); },
      [](const TPascalParameter* P, const TOverloadCallParam&) -> int8_t {
        return TakesLiteralByOperator(P, ParamTypeKind(P)) ? 1 : 2;
      });
}

// How a parameter takes a literal, for the choice against a Variant: 2 as a
// value of its own kind (a string, a character, a number, a set or an
// array), 1 as a Variant, 0 not at all (two characters to a Char), or
// kLiteralFit where the run cannot weigh it (an untyped parameter, a type it
// does not know, a record that takes it through an operator, an array whose
// elements are not what the brackets list).
int8_t LiteralFitBesideVariant(const TPascalParameter* P, const TOverloadCallParam& A) {
  if (P->IsUntypedParam()) return kLiteralFit;
  const int Kind = ParamTypeKind(P);
  if (Kind == ktUnknown || TakesLiteralByOperator(P, Kind)) return kLiteralFit;
  if (IsVariantKind(Kind)) return 1;
  switch (A.ArgKind) {
    case oakInteger:
      return IsArrayKindOf(OwnKind(P)) ? kLiteralFit : 2;
    case oakAnsiString:
    case oakUnicodeString:
      if (Kind == ktAnsiChar || Kind == ktWideChar) return A.OneChar ? 2 : 0;
      return IsCharOrStringKind(Kind) ? 2 : kLiteralFit;
    case oakSetConstructor:
      if (ListsOtherElementType(P, A) || (ListsNoRecord(A) && IsArrayOfRecords(P))) return kLiteralFit;
      return 2;
    default:
      return kLiteralFit;
  }
}

// A literal goes to the overload that takes it as a value of its own kind
// before one that takes it only as a Variant, wherever that one is declared
// ('-' to Say(string) before Say(Variant), [1, 2] to an array of Integer,
// 5 to a Double), where the candidates take the other arguments alike; an
// overload that cannot take it at all leaves it to the Variant one. A real
// literal is left to the rules for numbers.
void PreferLiteralsTakenWithoutVariant(TCandidates& C, const TCallArgs& Arg) {
  // Literals and arithmetic alone: an expression that goes on to a name
  // (5 * Ratio, '-' + S) is of a type its operands give.
  DropLesserLiteralFits(
      C, Arg,
      [](const TOverloadCallParam& A) {
        const bool Literal = (A.ArgKind == oakInteger || A.ArgKind == oakAnsiString ||
                              A.ArgKind == oakUnicodeString) && A.LiteralValue == A.ArgKind;
        return Literal || A.ArgKind == oakSetConstructor;
      },
      LiteralFitBesideVariant);
}

// A number goes to the overload whose parameter's range holds all of the
// argument's type, as Delphi's choice does: an integer to a parameter of an
// integer type that holds it (a Cardinal to an Int64 before an Integer, a
// Word to an Integer before a SmallInt, whatever their widths; before a
// real or an untyped parameter), a real to a real parameter and never to an
// integer one. An overload that takes a real variable as an integer is
// dropped first; of the others, one is dropped when another takes each
// number variable or result at least as whole and one of them more so, and
// has parameters of the same types where anything else is given (a literal
// fits either). When a parameter given a number is of a type the run does
// not know, the filters after choose (the smallest range among those that
// hold, by the size distance).
void PreferParametersThatHoldNumbers(TCandidates& C, const TCallArgs& Arg, uint8_t Target,
                                     std::vector<int64_t>& Scores) {
  if (C.Alive() <= 1) return;
  const size_t N = C.Items.size();
  TFitTable Fit(N, std::vector<int8_t>(static_cast<size_t>(Arg.Count), kOtherFit));
  for (int32_t J = 0; J < Arg.Count; ++J) {
    const TOverloadCallParam* A = Arg(J);
    // A literal number is of the type its fold gives (an Integer, an Int64
    // past Integer's range, a real); one of no type known fits either.
    const bool Literal = A != nullptr && (A->ArgKind == oakInteger || A->ArgKind == oakReal);
    const TAbsTypedElement* Typed = nullptr;
    if (Literal)
      Typed = A->LiteralType;
    else if (A != nullptr && A->ArgKind == oakDesignator && !A->Operands)
      Typed = A->ArgType;
    const int K = Typed != nullptr ? static_cast<int>(Typed->PasTypeKind) : static_cast<int>(ktUnknown);
    const bool Number = IsIntegerKind(K) || IsRealKind(K);
    for (size_t I = 0; I < N; ++I) {
      const TPascalParameter* P = ParamOfCandidate(C.Items[I], J);
      if (P == nullptr || (!Number && !Literal)) continue;
      if (!Number) {
        Fit[I][static_cast<size_t>(J)] = kLiteralFit;
        continue;
      }
      if (!P->IsUntypedParam() && ParamTypeKind(P) == ktUnknown) return;
      Fit[I][static_cast<size_t>(J)] = static_cast<int8_t>(NumberFit(K, P, Target));
    }
  }
  const auto takes = [&](size_t I) { return std::find(Fit[I].begin(), Fit[I].end(), 0) == Fit[I].end(); };
  bool AnyTakes = false;
  for (size_t I = 0; I < N; ++I) AnyTakes = AnyTakes || (C.Items[I] != nullptr && takes(I));
  if (AnyTakes)
    for (size_t I = 0; I < N; ++I)
      if (C.Items[I] != nullptr && !takes(I)) C.DropGuarded(I);
  DropDominated(C, Arg, Fit);
  PackWithScores(C, Scores);
}

// An object goes to the overload whose parameter is of the nearest class
// its class descends from, as Delphi's choice does (a TDerived to a TBase
// before a TObject), and so does a class reference; a class of a unit the
// run does not read stands as far as the first such class of the ancestry
// (a TPacket of the units read before a TStream). A class that is no
// ancestor of the argument's, or one the run cannot place in its ancestry,
// leaves the position unweighed.
void PreferNearestAncestors(TCandidates& C, const TCallArgs& Arg, std::vector<int64_t>& Scores) {
  if (C.Alive() <= 1) return;
  const size_t N = C.Items.size();
  TFitTable Fit(N, std::vector<int8_t>(static_cast<size_t>(Arg.Count), kOtherFit));
  bool Weighed = false;
  for (int32_t J = 0; J < Arg.Count; ++J) {
    const TOverloadCallParam* A = Arg(J);
    if (A == nullptr) continue;
    for (size_t I = 0; I < N; ++I) {
      const int32_t Steps = ClassStepsUp(ParamOfCandidate(C.Items[I], J), *A);
      if (Steps < 0) continue;
      Fit[I][static_cast<size_t>(J)] = static_cast<int8_t>(std::max(0, 100 - Steps));
      Weighed = true;
    }
  }
  if (!Weighed) return;
  DropDominated(C, Arg, Fit);
  PackWithScores(C, Scores);
}

// Near matches: an integer of the argument's width wins over another width.
void PreferSameIntegerWidth(TCandidates& C, const TCallArgs& Arg, std::vector<int64_t>& Scores) {
  if (C.Alive() <= 1) return;
  for (int32_t J = 0; J < Arg.Count; ++J) {
    bool Any = false;
    for (const TAbsSubprog* S : C.Items)
      if (const TPascalParameter* P = ParamOfCandidate(S, J); P && P->IsFlag2()) Any = true;
    if (!Any) continue;
    for (size_t I = 0; I < C.Items.size(); ++I)
      if (const TPascalParameter* P = ParamOfCandidate(C.Items[I], J); P != nullptr && !P->IsFlag2())
        C.DropGuarded(I);
  }
  PackWithScores(C, Scores);
}

// Some argument is a Char value that every candidate takes as a string, by
// conversion: none takes it as it is.
bool TakesCharsAsStrings(const TCandidates& C, const TCallArgs& Arg) {
  for (int32_t J = 0; J < Arg.Count; ++J) {
    const TOverloadCallParam* A = Arg(J);
    const int K = A == nullptr ? static_cast<int>(ktUnknown) : DesignatedKind(*A);
    if (A == nullptr || A->ArgKind != oakDesignator || A->Operands || A->InExpression || (K != ktWideChar && K != ktAnsiChar))
      continue;
    const auto Converts = [J](const TAbsSubprog* S) {
      const TPascalParameter* P = S == nullptr ? nullptr : ParamOfCandidate(S, J);
      return S == nullptr || (P != nullptr && !P->IsVarOrOutParam() && IsStringKind(ParamTypeKind(P)));
    };
    if (std::all_of(C.Items.begin(), C.Items.end(), Converts)) return true;
  }
  return false;
}

// The smallest size distance; the first of equals, other than the routine
// the call is made in: arguments that cannot tell it from another overload
// are taken to hand the call on.
void KeepSmallestDistance(TCandidates& C, const TCallArgs& Arg, const std::vector<int64_t>& Scores) {
  if (C.Alive() <= 1) return;
  const bool CharsConverted = TakesCharsAsStrings(C, Arg);
  // Of overloads declared together (one unit, one owner) that take a Char
  // alike, the one declared first is called, whichever of them the name
  // was found as (a unit's routine or a class's method).
  const auto DeclaredBefore = [CharsConverted](const TAbsSubprog* A, const TAbsSubprog* B) {
    return CharsConverted && A->GetModIdx() == B->GetModIdx() && A->Owner == B->Owner &&
           A->DeclBegins < B->DeclBegins;
  };
  size_t Best = 0;
  for (size_t I = 1; I < C.Items.size(); ++I)
    if (Scores[I] < Scores[Best] ||
        (Scores[I] == Scores[Best] &&
         (C.Items[Best] == Arg.Call.SubprogContext ||
          (C.Items[I] != Arg.Call.SubprogContext && DeclaredBefore(C.Items[I], C.Items[Best])))))
      Best = I;
  for (size_t I = 0; I < C.Items.size(); ++I)
    if (I != Best) C.DropGuarded(I);
  C.Pack();
}

// The family of a kind whose values no argument of another family converts
// to, as far as the rules for passing them below go; 0 for any other kind.
int PlainFamily(int K) {
  if (IsIntegerKind(K)) return 1;
  if (IsRealKind(K)) return 2;
  if (IsStringKind(K)) return 3;
  switch (K) {
    case ktBoolean: case ktByteBool: case ktWordBool: case ktLongBool: return 4;
    case ktEnum: return 5;
    case ktAnsiChar: case ktWideChar: return 6;
    case ktClass: return 7;
    case ktInterface: return 8;
    default: return 0;
  }
}

// The argument A is a variable, a constant or a function's result of a type
// the run knows, which the parameter P can never take, whatever else is in
// scope: a var or out parameter of another family, or by value an object or
// an interface where an ordinal is wanted, a string where an integer, a
// truth value or an enumeration is, a character where a number, a truth
// value or an enumeration is (a Char converts to a string only). An
// argument of a type not known, one that is an expression, an address, a
// cast or what a pointer points to, and a type of a unit the run does not
// read tell nothing.
bool CannotTake(const TPascalParameter* P, const TOverloadCallParam& A) {
  if (P == nullptr || P->IsUntypedParam() || IsArrayKindOf(OwnKind(P)) || A.ArgKind != oakDesignator) return false;
  if (A.Operands || A.InExpression || A.Address || A.Dereferenced || A.CastDepth > 0 || A.Designated == nullptr ||
      A.InterfaceTypeName != nullptr || A.ReferencedClass != nullptr || TypedByStandIn(A.Designated))
    return false;
  // The type of the value: the argument's, else that of the variable or
  // the function's result it names (Result of a function of a string).
  const TAbsTypedElement* Value = DesignatedValue(A.Designated);
  const TAbsBaseElement* Type = A.ArgType != nullptr ? A.ArgType : Value != nullptr ? Value->PasType : nullptr;
  if ((Type != nullptr && IsOfUnitNotRead(Type)) || IsOfUnitNotRead(P->PasType)) return false;
  const int From = PlainFamily(DesignatedKind(A)), To = PlainFamily(ParamTypeKind(P));
  if (From == 0 || To == 0 || From == To) return false;
  if (P->IsVarOrOutParam()) return true;
  if (From == 7 || From == 8) return To == 1 || To == 4 || To == 5 || To == 6;
  if (From == 6) return To == 1 || To == 2 || To == 4 || To == 5;
  return From == 3 && (To == 1 || To == 4 || To == 5);
}

// Drops every candidate that some argument cannot be passed to, the last one
// as well: a call none of the routines in sight can take is one of a routine
// of a unit the run does not read (Supports of SysUtils beside an overload
// of the same name whose third parameter is a Boolean), or no call at all.
void DropByArgumentsNoneTakes(TCandidates& C, const TCallArgs& Arg) {
  for (size_t I = 0; I < C.Items.size(); ++I) {
    const TAbsSubprog* S = C.Items[I];
    for (int32_t J = 0; S != nullptr && J < S->ParamCount() && J < Arg.Count; ++J) {
      const TOverloadCallParam* A = Arg(J);
      if (A != nullptr && CannotTake(S->ParamOrNil(J), *A)) {
        C.Drop(I);
        break;
      }
    }
  }
  C.Pack();
}

}  // namespace

TAbsSubprog* ChooseOverload(const TOverloadCall& Call, uint8_t Target, bool& Decided, TCallCandidateCache* Cache,
                            std::vector<TAbsSubprog*>* Undecided) {
  Decided = false;
  if (Undecided != nullptr) Undecided->clear();
  TAbsSubprog* Named = AsSubprog(Call.Element);
  if (Named == nullptr) return nullptr;
  const TCallArgs Arg(Call);
  const int32_t N = Arg.Count;
  // The overloads of a generic routine declare its count of type
  // parameters; an instance has as many type arguments.
  const int32_t Generic = Named->IsGenericInstance() ? Named->GenericArgCount() : Named->NumGenericParams;
  TCandidates C;
  if (Cache != nullptr)
    C.Items = Cache->Collect(Named, Generic, N, Call.ModIdx);
  else
    CollectCallCandidatesTyped(Named, Generic, N, C.Items, Call.ModIdx);
  C.Items.erase(std::remove(C.Items.begin(), C.Items.end(), nullptr), C.Items.end());
  if (Call.UnitQualified) {
    const auto OtherUnit = [Named](const TAbsSubprog* S) { return S->GetModIdx() != Named->GetModIdx(); };
    C.Items.erase(std::remove_if(C.Items.begin(), C.Items.end(), OtherUnit), C.Items.end());
  }
  // The named routine goes after the overloads and before the methods of
  // classes above declared without overload, which the candidates list last.
  if (AcceptsArgCount(Named, N) && std::find(C.Items.begin(), C.Items.end(), Named) == C.Items.end())
    C.Items.insert(std::find_if(C.Items.begin(), C.Items.end(), [](const TAbsSubprog* S) { return !S->IsOverload(); }),
                   Named);
  DropByArgumentsNoneTakes(C, Arg);
  if (C.Items.empty()) return nullptr;
  if (C.Items.size() == 1) {
    Decided = true;
    return C.Items.front();
  }
  DropByVarParams(C, Arg);
  DropByLiterals(C, Arg);
  PreferLiteralsTakenAsTheyAre(C, Arg);
  PreferLiteralsTakenWithoutVariant(C, Arg);
  PreferArrayOfListedType(C, Arg);
  DropByAnonymousMethods(C, Arg);
  DropByRoutinesHandedOn(C, Arg);
  PreferLiteralsOwnIntegerType(C, Arg);
  std::vector<int64_t> Scores(C.Items.size(), 0);
  if (TAbsSubprog* Chosen = ChooseByTypeKinds(C, Arg, Target, Scores, Decided, Undecided)) return Chosen;
  if (C.Items.empty()) return nullptr;
  PreferIdenticalVarTypes(C, Arg, Scores);
  PreferSameStringKind(C, Arg, Scores);
  PreferParametersThatHoldNumbers(C, Arg, Target, Scores);
  PreferNearestAncestors(C, Arg, Scores);
  PreferSameIntegerWidth(C, Arg, Scores);
  KeepSmallestDistance(C, Arg, Scores);
  return C.Items.empty() ? nullptr : C.Items.front();
}

void NoteConvertedLiteral(const TPascalParameter* P, uint8_t ArgKind, std::vector<TLiteralArgument>& Into) {
  if (P == nullptr || !IsNumberOrStringLiteral(ArgKind) || !TakesLiteralByOperator(P, ParamTypeKind(P))) return;
  const uint8_t Kind = ArgKind == oakInteger ? vkInt64 : ArgKind == oakReal ? vkFloat : vkString;
  Into.push_back({AsBase(P->PasType), Kind});
}

void NoteConvertedLiterals(const TOverloadCall& Call, const TAbsSubprog& Receiver,
                           std::vector<TLiteralArgument>& Into) {
  const int32_t Args = std::min(Call.ParamCount(), static_cast<int32_t>(Receiver.ParamCount()));
  for (int32_t I = 0; I < Args; ++I) {
    NoteConvertedLiteral(Receiver.ParamOrNil(I), Call.Params[static_cast<size_t>(I)]->LiteralValue, Into);
  }
}

bool IsOverloadCallPending(const TOverloadCallsStack& Stack, const TAbsElement* Element,
                           const TAbsSubprog* SubprogContext) {
  for (const auto& Call : Stack.Items())
    if (Call->Element == Element && Call->SubprogContext == SubprogContext)
      return true;
  return false;
}

}  // namespace kiv
