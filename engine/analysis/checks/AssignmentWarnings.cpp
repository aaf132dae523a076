// Assignments whose two sides have type kinds that do not fit, interface and
// object values that meet, variables assigned to themselves.
#include "analysis/checks/AssignmentWarnings.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/checks/CheckAdmission.h"
#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/StrongWarnings.h"
#include "analysis/checks/WarningHelpers.h"
#include "flow/CompositeExpressions.h"
#include "flow/ExpressionTokens.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/FindingTexts.h"
#include "model/TypeKinds.h"
#include "model/UsagePredicates.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// WARN52: referenced variables and fields, no procedural or variant ones.
bool AdmitsWarn52(const TTraits& Has) {
  using enum TTrait;
  return IsVariableOrField(Has) && Has(Referenced) && !Has(ProcVariable) && !Has(VariantTyped);
}

bool IsIn(uint8_t Kind, std::initializer_list<uint8_t> Kinds) {
  return std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end();
}

// Kinds whose values the table says nothing about. An OleVariant is a
// variant: it takes an integer or a string as a Variant does.
bool IsFreeKind(uint8_t Kind) {
  return IsVariantKind(Kind) || IsIn(Kind, {ktUnknown, ktArrayDyn, ktArrayStat, ktBoolean, ktClass, ktClassRef,
                                            ktClassUndefined, ktInterface, ktRecord});
}
bool IsStringKindOf(uint8_t Kind) { return IsIn(Kind, {ktAnsiString, ktShortString, ktUnicodeString, ktWideString}); }
bool IsPointerKindOf(uint8_t Kind) { return IsIn(Kind, {ktPAnsiChar, ktPointer, ktProceduralType, ktPWideChar}); }
bool IsFloatKind(uint8_t Kind) {
  return IsIn(Kind, {ktComp, ktCurrency, ktDouble, ktExtended, ktFloat, ktReal, ktReal48, ktSingle});
}

bool BadAssignments(const TAbsElement& Element, TCheckContext& Context) {
  return CollectBadAssignments(Element, Context.Id(), Context.Findings);
}

// In the reference's expression the element is followed by "^" and an
// index (P^[I]): an element of what the pointer points to is taken.
bool IndexedAfterDereference(const TAbsElement& Element, const TRef& Ref) {
  const TExpression* E = Element.Globals != nullptr ? RunCompositeExpression(*Element.Globals, Ref.ExprIndex1()) : nullptr;
  if (E == nullptr) return false;
  for (int32_t I = 0; I + 2 < E->RawCount(); ++I)
    if (E->RObjs[static_cast<size_t>(I)] == &Element && E->RToks[static_cast<size_t>(I) + 1] == etCaret &&
        E->RToks[static_cast<size_t>(I) + 2] == etLeftBracket)
      return true;
  return false;
}

// The kind of the place the reference names: an element of an array or the
// value a pointer points to, when the reference goes on to it; an element of
// that value when an index follows the "^" (P^[I] of a pointer to a string).
uint8_t KindAtRef(const TAbsTypedElement& Element, const TRef& Ref) {
  if (Ref.IsDereferenced() && !Ref.IsElementFollows() && Element.PasTypeKind == ktPointer &&
      IndexedAfterDereference(Element, Ref)) {
    const TAbsTypedElement* Pointed = AsTyped(Element.BaseType);
    return Pointed != nullptr ? Pointed->BaseTypeKind : static_cast<uint8_t>(ktUnknown);
  }
  return Ref.IsElementFollows() || Ref.IsDereferenced() ? Element.BaseTypeKind : Element.PasTypeKind;
}

uint8_t ResultKind(const TAbsElement* Function) {
  const TPascalFunction* F = AsFunction(Function);
  return F != nullptr && F->ResultVar != nullptr ? F->ResultVar->PasTypeKind : static_cast<uint8_t>(ktUnknown);
}

// The element an assignment to the target writes: a function's own name
// written in its body (F := X, F[I] := X) sets its result, whose
// references record the write.
const TAbsTypedElement* WrittenValueOf(const TAbsElement* Target) {
  if (Target == nullptr || !Target->IsFunctionOrOperator()) return AsTyped(Target);
  const TPascalFunction* F = AsFunction(Target);
  return F != nullptr ? F->ResultVar.get() : nullptr;
}

// A pointer followed by an index or a field names no pointer value; a field
// reached through the pointer without "^" (P.Field) neither.
bool IsPointerMember(uint8_t Kind, const TRef& Ref) {
  return Kind == ktPointer && (Ref.IsElementFollows() || Ref.IsAlsoMemberAccess());
}

// A member is named after the operand that ends at Last, directly or after
// a "^" (Obj.Count, P^.Sign(Data), Find(Key).Count, Next(P)^.Count).
bool MemberNamedAfter(const TExpression& E, int32_t Last) {
  const int32_t Count = E.RawCount();
  int32_t Next = Last + 1;
  if (Next < Count && E.RToks[static_cast<size_t>(Next)] == etCaret) ++Next;
  return Next < Count && E.RToks[static_cast<size_t>(Next)] == etDot;
}

// In the reference's expression a member is named after the element.
bool MemberFollows(const TAnalysisGlobals& Globals, const TAbsElement& Element, const TRef& Ref) {
  const TExpression* E = RunCompositeExpression(Globals, Ref.ExprIndex1());
  if (E == nullptr) return false;
  for (int32_t I = 0; I + 1 < E->RawCount(); ++I)
    if (E->RObjs[static_cast<size_t>(I)] == &Element && MemberNamedAfter(*E, I)) return true;
  return false;
}

// The kind an address has on the run's target.
uint8_t AddressKind(TCompilerTarget Target) {
  if (Is64BitTarget(Target)) return ktInt64;
  return Is32BitTarget(Target) ? ktInt32 : ktInt16;
}

bool IsOpener(TExprToken K) {
  return K == etLeftParen || K == etLeftSubParen || K == etKnownFuncLParen || K == etLeftBracket;
}
bool IsCloser(TExprToken K) {
  return K == etRightParen || K == etRightSubParen || K == etKnownFuncRParen || K == etRightBracket;
}

// The first token of the reference's expression is the address operator,
// or a call of Addr, which is "@" written as a routine (Addr(Table[I])).
bool StartsWithAddressOf(const TAnalysisGlobals& Globals, const TRef& Ref) {
  const TExpression* E = RunCompositeExpression(Globals, Ref.ExprIndex1());
  if (E == nullptr || E->RawCount() == 0) return false;
  return E->RToks[0] == etAddressOf || (E->RawCount() > 1 && IsIntrinsicAddr(E->RObjs[0]) && IsOpener(E->RToks[1]));
}

// The last position of the call whose name stands at Pos: the closer of
// its argument list, or the name itself when none follows.
int32_t CallEnd(const TExpression& E, int32_t Pos) {
  const int32_t Count = E.RawCount();
  int32_t Last = Pos + 1;
  if (Last >= Count || !IsOpener(E.RToks[static_cast<size_t>(Last)])) return Pos;
  for (int32_t Depth = 0; Last < Count; ++Last) {
    const TExprToken K = E.RToks[static_cast<size_t>(Last)];
    if (IsOpener(K)) ++Depth;
    else if (IsCloser(K) && --Depth == 0) break;
  }
  return Last;
}

// The string kind of the value a call whose name stands at Pos gives: for
// Copy the kind of its first argument when that is a designator (a
// variable, a field, an element of an array, another such call), else the
// kind of the function's result.
uint8_t CallStringKindAt(const TExpression& E, int32_t Pos) {
  const int32_t Count = E.RawCount();
  const TAbsElement* Function = Pos < Count ? E.RObjs[static_cast<size_t>(Pos)] : nullptr;
  const uint8_t Declared = ResultKind(Function);
  if (!IsArgumentTypedIntrinsic(Function) || Pos + 1 >= Count || !IsOpener(E.RToks[static_cast<size_t>(Pos + 1)]))
    return Declared;
  // The last name of the first argument outside its own brackets.
  int32_t Last = -1, Depth = 0;
  for (int32_t I = Pos + 2; I < Count; ++I) {
    const TExprToken K = E.RToks[static_cast<size_t>(I)];
    if (Depth == 0 && (K == etComma || IsCloser(K))) break;
    if (IsOpener(K)) ++Depth;
    else if (IsCloser(K)) --Depth;
    else if (Depth == 0 && ExprTokenPrecedence(K) != 0) return Declared;
    else if (Depth == 0 && E.RObjs[static_cast<size_t>(I)] != nullptr) Last = I;
  }
  if (Last < 0) return Declared;
  const TAbsElement* Argument = E.RObjs[static_cast<size_t>(Last)];
  uint8_t Kind = ktUnknown;
  if (Argument->IsFunctionOrDescendant()) {
    Kind = CallStringKindAt(E, Last);
  } else if (const TAbsTypedElement* T = AsTyped(Argument); T != nullptr && !Argument->IsType()) {
    const TExprToken Next = Last + 1 < Count ? E.RToks[static_cast<size_t>(Last + 1)] : etNone;
    Kind = Next == etLeftBracket || Next == etCaret ? T->BaseTypeKind : T->PasTypeKind;
  }
  return IsStringKindOf(Kind) ? Kind : Declared;
}

// The kind of what a function's pointer result points to.
uint8_t PointedKindOfResult(const TAbsElement* Function) {
  const TPascalFunction* F = AsFunction(Function);
  const TAbsTypedElement* Type = F != nullptr && F->ResultVar != nullptr ? AsTyped(F->ResultVar->PasType) : nullptr;
  return Type != nullptr && Type->IsPointerType() ? Type->BaseTypeKind : static_cast<uint8_t>(ktUnknown);
}

// What the right side of the assignment takes from the call of Function:
// its result, or with a "^" right after the name or the argument list
// (Head^, FirstOf(S, N)^) the value the result points to. A member named
// after the result (Tree.GetFirst.Level, FirstOf(S, N)^.Level, Name.Length
// through a helper) gives the member's value, which the member's own
// reference tells: no kind of the call's.
uint8_t CallValueKind(const TAnalysisGlobals& Globals, const TAbsElement* Function, const TRef& Ref) {
  const TPascalFunction* F = AsFunction(Function);
  if (F == nullptr || F->ResultVar == nullptr) return ktUnknown;
  // The value expression that calls it: the right side of the assignment
  // (an element store's reference names its first index, or nothing, as in
  // Table[0] := Copy(S, 1, N); its value expression is the right side), or
  // a bound of the for loop whose counter the reference sets.
  const TExpression* E = nullptr;
  int32_t Pos = 0;
  for (const int32_t Index : {Ref.ExprIndex1(), Ref.ExprIndex2(), Ref.ValueExprIndex()}) {
    const TExpression* X = RunCompositeExpression(Globals, Index);
    if (X == nullptr || !IsIn(X->ContextKind, {ecAss, ecAssFor, ecToCond})) continue;
    for (Pos = 0; Pos < X->RawCount() && X->RObjs[static_cast<size_t>(Pos)] != Function;) ++Pos;
    if (Pos < X->RawCount()) {
      E = X;
      break;
    }
  }
  if (E == nullptr) return F->ResultVar->PasTypeKind;
  const int32_t Count = E->RawCount();
  const int32_t Last = CallEnd(*E, Pos);
  if (MemberNamedAfter(*E, Last)) return ktUnknown;
  const int32_t After = Last + 1;
  const bool Dereferenced = After < Count && E->RToks[static_cast<size_t>(After)] == etCaret;
  if (!Dereferenced) return CallStringKindAt(*E, Pos);
  const TAbsTypedElement* Type = AsTyped(F->ResultVar->PasType);
  return Type != nullptr && Type->IsPointerType() ? Type->BaseTypeKind : static_cast<uint8_t>(ktUnknown);
}

// The last position of the operand that begins at First: signs before it,
// then everything up to the next binary operator outside parentheses and
// brackets, or up to the closer of a group it stands in.
int32_t OperandEnd(std::span<const TExprToken> Toks, int32_t First) {
  const int32_t Count = static_cast<int32_t>(Toks.size());
  int32_t I = First;
  while (I < Count && (Toks[I] == etMinus || Toks[I] == etPlus || IsUnaryExprToken(Toks[I]))) ++I;
  int32_t Depth = 0;
  for (; I < Count; ++I) {
    const TExprToken K = Toks[I];
    if (IsOpener(K)) {
      ++Depth;
    } else if (IsCloser(K)) {
      if (Depth == 0) break;
      --Depth;
    } else if (Depth == 0 && ExprTokenPrecedence(K) >= 2) {
      break;
    }
  }
  return I - 1;
}

// The element's value is an address in pointer arithmetic: it is of a
// pointer type, or it is a static array of characters, which named whole
// stands for a pointer to its first character (D - Buf). A type is no
// value: a cast to it is the value of what it converts.
bool HoldsPointerValue(const TAbsTypedElement* T) {
  if (T == nullptr || T->IsType()) return false;
  if (IsIn(T->PasTypeKind, {ktPAnsiChar, ktPointer, ktPWideChar})) return true;
  return T->PasTypeKind == ktArrayStat && IsIn(T->BaseTypeKind, {ktAnsiChar, ktWideChar});
}

// The last position of the pointer value of its own that the position
// begins, or -1: a pointer-typed element or a character array neither
// dereferenced, indexed nor followed by a member, or a pointer to a pointer
// dereferenced once and used as it is (Last^ - First^).
int32_t PlainPointerEndAt(const TExpression& E, int32_t Pos) {
  if (Pos < 0 || Pos >= E.RawCount()) return -1;
  const TAbsTypedElement* T = AsTyped(E.RObjs[Pos]);
  if (!HoldsPointerValue(T)) return -1;
  if (Pos > 0 && (E.RToks[Pos - 1] == etDot || E.RToks[Pos - 1] == etAddressOf)) return -1;
  const auto TokenAt = [&E](int32_t I) { return I < E.RawCount() ? E.RToks[I] : etNone; };
  const auto UsedWhole = [](TExprToken Next) { return Next != etCaret && Next != etLeftBracket && Next != etDot; };
  if (UsedWhole(TokenAt(Pos + 1))) return Pos;
  if (TokenAt(Pos + 1) == etCaret && IsIn(T->BaseTypeKind, {ktPAnsiChar, ktPointer, ktPWideChar}) &&
      UsedWhole(TokenAt(Pos + 2)))
    return Pos + 1;
  return -1;
}

bool IsPlainPointerAt(const TExpression& E, int32_t Pos) { return PlainPointerEndAt(E, Pos) >= 0; }

// What a value of the element gives the value of an expression around it.
enum class TOperandRole {
  Value,              // its own type
  ShiftCount,         // nothing: a shift has the type of what it shifts
  MovingCount,        // nothing: the count between two pointers moves a third, whose type the sum keeps
  PointerDifference,  // an address-sized integer: the count between two pointers
  PointedTo,          // the value it points to: moved by offsets, then "^" ((P + N)^)
};

// The token ends an operand: a name or a literal, or a closer.
bool EndsOperand(TExprToken K) {
  return IsCloser(K) || (!IsOpener(K) && K != etComma && K != etNone && ExprTokenPrecedence(K) == 0);
}

// The value of a cast whose closer is at Close is used as it is: neither
// dereferenced, indexed nor followed by a member.
bool CastValueUsedWhole(const TExpression& E, int32_t Close) {
  const TExprToken Next = Close + 1 < E.RawCount() ? E.RToks[Close + 1] : etNone;
  return Next != etCaret && Next != etLeftBracket && Next != etDot;
}

bool IsPointerCastType(const TAbsElement* Type) {
  const TAbsTypedElement* T = AsTyped(Type);
  return T != nullptr && T->IsType() && IsIn(T->PasTypeKind, {ktPAnsiChar, ktPointer, ktPWideChar});
}

// A call of a function with a pointer result stands at Pos, its value used
// as it is (UpperCopy(@Buf, S, N), TextEnd); Last is the call's last
// position. The address of the function (@F) is none.
bool PointerCallAt(const TExpression& E, int32_t Pos, int32_t& Last) {
  if (Pos < 0 || Pos >= E.RawCount() || !IsIn(ResultKind(E.RObjs[Pos]), {ktPAnsiChar, ktPointer, ktPWideChar}))
    return false;
  if (Pos > 0 && E.RToks[Pos - 1] == etAddressOf) return false;
  Last = CallEnd(E, Pos);
  return Last < E.RawCount() && CastValueUsedWhole(E, Last);
}

// The positions First..Last of the pointer value that position Pos stands
// in: the outermost cast to a pointer type around it (PAnsiChar(@R.Field),
// PByte(P), also inside an integer cast), else a call of a pointer result
// or a plain pointer at Pos itself.
bool PointerOperandAround(const TExpression& E, int32_t Pos, int32_t& First, int32_t& Last) {
  int32_t TypePos = -1, Close = -1;
  if (E.OutermostCastAt(Pos, TypePos, Close, IsPointerCastType)) {
    if (!CastValueUsedWhole(E, Close)) return false;
    First = TypePos;
    Last = Close;
    return true;
  }
  First = Pos;
  if (PointerCallAt(E, Pos, Last)) return true;
  Last = PlainPointerEndAt(E, Pos);
  return Last >= 0;
}

// The token at K names a qualifier of a member path: no dot, "^" or closer.
bool IsPathName(std::span<const TExprToken> Toks, int32_t K) {
  return Toks[K] != etDot && Toks[K] != etCaret && !IsCloser(Toks[K]);
}

// The positions First..Last are a name reached through members, each
// qualifier maybe dereferenced first (Self.Buf, Reader.Tail, Info^.Base,
// Owner^.Window^.Head).
bool IsMemberPath(std::span<const TExprToken> Toks, int32_t First, int32_t Last) {
  int32_t K = First;
  while (K < Last) {
    if (!IsPathName(Toks, K)) return false;
    const int32_t Dot = Toks[K + 1] == etCaret ? K + 2 : K + 1;
    if (Dot >= Last || Toks[Dot] != etDot) return false;
    K = Dot + 1;
  }
  return IsPathName(Toks, Last);
}

// The last position of the longest member path that begins at Pos (Pos
// itself when no member follows).
int32_t MemberPathEnd(std::span<const TExprToken> Toks, int32_t Pos) {
  const int32_t Count = static_cast<int32_t>(Toks.size());
  int32_t K = Pos;
  while (K + 1 < Count) {
    const int32_t Dot = Toks[K + 1] == etCaret ? K + 2 : K + 1;
    if (Dot + 1 >= Count || Toks[Dot] != etDot || !IsPathName(Toks, Dot + 1)) break;
    K = Dot + 1;
  }
  return K;
}

bool IsPointerTerm(const TExpression& E, int32_t First, int32_t Last);

// A pointer value begins at Pos: a plain pointer, a call of a pointer
// result, a pointer reached through members (R.Base, Info^.Base) or a cast
// to a pointer type.
bool PointerOperandStartsAt(const TExpression& E, int32_t Pos) {
  int32_t CallLast = -1;
  if (IsPlainPointerAt(E, Pos) || PointerCallAt(E, Pos, CallLast)) return true;
  const std::span<const TExprToken> Path(E.RToks.begin(), E.RToks.end());
  if (Pos >= 0 && Pos < E.RawCount() && IsPathName(Path, Pos)) {
    const int32_t PathEnd = MemberPathEnd(Path, Pos);
    if (PathEnd > Pos && IsPointerTerm(E, Pos, PathEnd)) return true;
  }
  if (Pos < 0 || Pos + 1 >= E.RawCount() || !IsPointerCastType(E.RObjs[Pos]) || !IsOpener(E.RToks[Pos + 1]))
    return false;
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  const int32_t End = OperandEnd(Toks, Pos);
  return End > Pos + 1 && IsCloser(Toks[End]) && CastValueUsedWhole(E, End);
}

// A plus or minus between two operands stands at K, no sign.
bool IsBinaryAdditiveAt(std::span<const TExprToken> Toks, int32_t K) {
  return K > 0 && (Toks[K] == etPlus || Toks[K] == etMinus) && EndsOperand(Toks[K - 1]);
}

// The token at K ends the sum it stands beside: a comma, or an operator that
// binds looser than plus and minus or joins other values (or, xor, a
// comparison).
bool EndsSum(std::span<const TExprToken> Toks, int32_t K) {
  const TExprToken T = Toks[K];
  return T == etComma || T == etSemicolon || (ExprTokenPrecedence(T) >= 3 && T != etPlus && T != etMinus);
}

// The positions Lo..Hi of the sum that First..Last is a term of: the terms
// joined to it by plus and minus at its own depth, inside the group, index
// or argument list around it.
void SumAround(std::span<const TExprToken> Toks, int32_t First, int32_t Last, int32_t& Lo, int32_t& Hi) {
  const int32_t Count = static_cast<int32_t>(Toks.size());
  Lo = 0;
  for (int32_t K = First - 1, Depth = 0; K >= 0; --K) {
    if (IsCloser(Toks[K])) {
      ++Depth;
    } else if (IsOpener(Toks[K])) {
      if (Depth == 0) {
        Lo = K + 1;
        break;
      }
      --Depth;
    } else if (Depth == 0 && EndsSum(Toks, K)) {
      Lo = K + 1;
      break;
    }
  }
  Hi = Count - 1;
  for (int32_t K = Last + 1, Depth = 0; K < Count; ++K) {
    if (IsOpener(Toks[K])) {
      ++Depth;
    } else if (IsCloser(Toks[K])) {
      if (Depth == 0) {
        Hi = K - 1;
        break;
      }
      --Depth;
    } else if (Depth == 0 && EndsSum(Toks, K)) {
      Hi = K - 1;
      break;
    }
  }
}

// The positions First..Last are a group used as it is whose sum holds one
// pointer more added than taken away ((B + 2), (P - N + 1)): a pointer
// moved by offsets.
bool IsPointerGroup(const TExpression& E, int32_t First, int32_t Last) {
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  if (First >= Last || Toks[First] != etLeftParen || Toks[Last] != etRightParen || !CastValueUsedWhole(E, Last))
    return false;
  int Balance = 0;
  for (int32_t Start = First + 1; Start < Last;) {
    int32_t End = Start;
    for (int32_t Depth = 0; End < Last; ++End) {
      if (IsOpener(Toks[End])) ++Depth;
      else if (IsCloser(Toks[End])) {
        if (--Depth < 0) return false;
      } else if (Depth == 0 && End > Start && IsBinaryAdditiveAt(Toks, End)) break;
      else if (Depth == 0 && EndsSum(Toks, End)) return false;
    }
    if (IsPointerTerm(E, Start, End - 1)) Balance += Start > First + 1 && Toks[Start - 1] == etMinus ? -1 : 1;
    Start = End + 1;
  }
  return Balance == 1;
}

// The positions First..Last are one whole pointer value: a plain pointer, a
// call of a pointer result, a cast to a pointer type, a pointer reached
// through a qualified name (Self.Buf, Reader.Tail, Info^.Base), or a group
// holding a pointer moved by offsets.
bool IsPointerTerm(const TExpression& E, int32_t First, int32_t Last) {
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  if (IsPointerGroup(E, First, Last)) return true;
  int32_t CallLast = -1;
  if (PointerCallAt(E, First, CallLast)) return CallLast == Last;
  if (IsPointerCastType(E.RObjs[static_cast<size_t>(First)]) && PointerOperandStartsAt(E, First))
    return OperandEnd(Toks, First) == Last;
  if (PlainPointerEndAt(E, First) == Last) return true;
  if (!IsMemberPath(Toks, First, Last)) return false;
  if (!HoldsPointerValue(AsTyped(E.RObjs[static_cast<size_t>(Last)]))) return false;
  return Last == First ? IsPlainPointerAt(E, Last) : CastValueUsedWhole(E, Last);
}

// The pointers added and subtracted in the sum around the pointer value
// First..Last.
struct TPointerTerms {
  int Added = 0;
  int Subtracted = 0;
  bool Holds = false;  // First..Last is one of them
};

TPointerTerms PointerTermsOfSum(const TExpression& E, int32_t First, int32_t Last) {
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  int32_t Lo = 0, Hi = 0;
  SumAround(Toks, First, Last, Lo, Hi);
  TPointerTerms Terms;
  int& Added = Terms.Added;
  int& Subtracted = Terms.Subtracted;
  bool& Holds = Terms.Holds;
  for (int32_t Start = Lo; Start <= Hi;) {
    // The term runs to the next plus or minus between operands at its depth.
    int32_t End = Start;
    for (int32_t Depth = 0; End <= Hi; ++End) {
      if (IsOpener(Toks[End])) ++Depth;
      else if (IsCloser(Toks[End])) --Depth;
      else if (Depth == 0 && End > Start && IsBinaryAdditiveAt(Toks, End)) break;
    }
    const bool Minus = Start > Lo && Toks[Start - 1] == etMinus;
    if (IsPointerTerm(E, Start, End - 1)) {
      ++(Minus ? Subtracted : Added);
      Holds = Holds || (Start == First && End - 1 == Last);
    }
    Start = End + 1;
  }
  return Terms;
}

// The sum around the pointer value First..Last holds as many pointers
// subtracted as added (P + N - Q, P - Q + N, N + P - Q): its value is the
// count between them, an integer, whatever the offsets added.
bool InPointerDifferenceSum(const TExpression& E, int32_t First, int32_t Last) {
  const TPointerTerms Terms = PointerTermsOfSum(E, First, Last);
  return Terms.Holds && Terms.Subtracted > 0 && Terms.Added == Terms.Subtracted;
}

// The first position of the qualified name that ends with the pointer at
// Pos (Self.Buf, Reader.Tail, Info^.Base), or -1 when Pos names no pointer
// used as it is.
int32_t QualifiedPointerStart(const TExpression& E, int32_t Pos) {
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  int32_t First = Pos;
  while (First >= 2 && Toks[First - 1] == etDot) {
    const int32_t Qualifier = Toks[First - 2] == etCaret ? First - 3 : First - 2;
    if (Qualifier < 0 || !IsPathName(Toks, Qualifier)) break;
    First = Qualifier;
  }
  return First < Pos && IsPointerTerm(E, First, Pos) ? First : -1;
}

// The sum that the pointer value First..Last is a term of fills a group
// that "^" follows ((P + N)^, (Self.Head - 1)^, (NextOf(P) + 1)^): what
// the expression takes is the value the moved pointer points to.
bool InDereferencedGroup(const TExpression& E, int32_t First, int32_t Last) {
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  int32_t Lo = 0, Hi = 0;
  SumAround(Toks, First, Last, Lo, Hi);
  return Lo >= 1 && Toks[Lo - 1] == etLeftParen && Hi + 2 < E.RawCount() &&
         Toks[Hi + 1] == etRightParen && Toks[Hi + 2] == etCaret;
}

TOperandRole OperandRoleAt(const TExpression& E, int32_t Pos) {
  const std::span<const TExprToken> Toks(E.RToks.begin(), E.RToks.end());
  for (int32_t I = 0; I < Pos; ++I)
    if ((Toks[I] == etShl || Toks[I] == etShr) && OperandEnd(Toks, I + 1) >= Pos) return TOperandRole::ShiftCount;
  // A pointer subtracted from something is subtracted from a pointer (an
  // integer less a pointer is no Delphi): the difference of the two, however
  // the first is written (Bounds[0].Start[I] - Start, PAnsiChar(Dst) -
  // PAnsiChar(@Buf)).
  int32_t First = -1, Last = -1;
  const bool Pointer = PointerOperandAround(E, Pos, First, Last);
  if (Pointer && ((First >= 2 && Toks[First - 1] == etMinus && EndsOperand(Toks[First - 2])) ||
                  (Last + 2 < E.RawCount() && Toks[Last + 1] == etMinus && PointerOperandStartsAt(E, Last + 2)))) {
    // With one pointer more added (P - Q + R), the count moves that pointer:
    // the sum is a pointer, and dereferenced ((P - Q + R)^) it takes what
    // that pointer points to, nothing of P or Q.
    const TPointerTerms Terms = PointerTermsOfSum(E, First, Last);
    if (Terms.Holds && Terms.Added == Terms.Subtracted + 1)
      return InDereferencedGroup(E, First, Last) ? TOperandRole::MovingCount : TOperandRole::Value;
    return TOperandRole::PointerDifference;
  }
  // A pointer moved by offsets before another is taken from it (P + N - Q)
  // is no pointer either.
  if (!Pointer) {
    First = QualifiedPointerStart(E, Pos);
    Last = Pos;
  }
  if (First >= 0 && InPointerDifferenceSum(E, First, Last)) return TOperandRole::PointerDifference;
  // Moved by offsets inside a group ((B + 2) - A, A - (B - 1)), the pointer
  // makes the group a pointer value: the sum around the group tells.
  for (int32_t GroupFirst = First, GroupLast = Last; GroupFirst >= 0;) {
    int32_t Lo = 0, Hi = 0;
    SumAround(Toks, GroupFirst, GroupLast, Lo, Hi);
    if (Lo < 1 || Hi + 1 >= E.RawCount() || !IsPointerGroup(E, Lo - 1, Hi + 1)) break;
    GroupFirst = Lo - 1;
    GroupLast = Hi + 1;
    if (InPointerDifferenceSum(E, GroupFirst, GroupLast)) return TOperandRole::PointerDifference;
  }
  // The pointer itself (not a cast around it, nor a pointer it points to)
  // moved and dereferenced.
  if (First >= 0 && (!Pointer || First == Pos) && Toks[Last] != etCaret && InDereferencedGroup(E, First, Last))
    return TOperandRole::PointedTo;
  return TOperandRole::Value;
}

// Whether Test holds for one of the parentheses or brackets that enclose
// the position, each given its place and token, innermost first.
template <class TTest>
bool AnyEnclosingOpener(const TExpression& E, int32_t Pos, TTest Test) {
  for (int32_t I = Pos - 1, Depth = 0; I > 0; --I) {
    const TExprToken K = E.RToks[static_cast<size_t>(I)];
    if (IsCloser(K)) {
      ++Depth;
    } else if (IsOpener(K) && Depth > 0) {
      --Depth;
    } else if (IsOpener(K) && Test(I, K)) {
      return true;
    }
  }
  return false;
}

// The position stands in the argument list of a call: its value goes to
// the routine called, not into the expression around the call.
bool InCallArguments(const TExpression& E, int32_t Pos) {
  return AnyEnclosingOpener(E, Pos, [&E](int32_t I, TExprToken) {
    const TAbsElement* Before = E.RObjs[static_cast<size_t>(I - 1)];
    return Before != nullptr && Before->IsSubprog();
  });
}

// The position stands in the argument of a cast whose value is
// dereferenced, indexed or followed by a member (PLen(P - 4)^,
// PBytes(P)[1]): what goes on is what the cast's pointer reaches, not the
// element's value.
bool InCastReachedThrough(const TExpression& E, int32_t Pos) {
  const int32_t Count = E.RawCount();
  return AnyEnclosingOpener(E, Pos, [&E, Count](int32_t I, TExprToken K) {
    if (K != etLeftParen) return false;
    const TAbsElement* Before = E.RObjs[static_cast<size_t>(I - 1)];
    if (Before == nullptr || !Before->IsType()) return false;
    int32_t Close = I + 1;
    for (int32_t Inner = 0; Close < Count; ++Close) {
      const TExprToken C = E.RToks[static_cast<size_t>(Close)];
      if (IsOpener(C)) ++Inner;
      else if (IsCloser(C) && Inner-- == 0) break;
    }
    return Close < Count && !CastValueUsedWhole(E, Close);
  });
}

// The element's role in the reference's expression: Value when one of the
// places naming it outside a call's arguments and outside a cast reached
// through (PLen(P - 4)^) passes its own type on (or
// the expression is not known), PointedTo when it first passes on the value
// it points to, else a pointer difference when one place is that, else a
// shift count.
TOperandRole OperandRoleOf(const TAnalysisGlobals& Globals, const TAbsElement& Element, const TRef& Ref) {
  const TExpression* E = RunCompositeExpression(Globals, Ref.ExprIndex1());
  if (E == nullptr) return TOperandRole::Value;
  bool Named = false, Difference = false;
  for (int32_t I = 0; I < E->RawCount(); ++I) {
    if (E->RObjs[I] != &Element || InCallArguments(*E, I) || InCastReachedThrough(*E, I)) continue;
    Named = true;
    const TOperandRole Role = OperandRoleAt(*E, I);
    if (Role == TOperandRole::Value || Role == TOperandRole::PointedTo) return Role;
    Difference = Difference || Role == TOperandRole::PointerDifference;
  }
  if (!Named) return TOperandRole::Value;
  return Difference ? TOperandRole::PointerDifference : TOperandRole::ShiftCount;
}

// The type the outermost cast around the element gives it in the
// reference's expression, the type pointed to when "^" follows that cast
// ("PLen(PAnsiChar(P) - 8)^ + 1"); nil when a cast encloses it but what the
// cast's value selects is not known ("PRows(Line)[X].Green"); Fallback when
// the expression does not tell.
const TAbsElement* OutermostCastTypeIn(const TExpression* E, const TAbsElement& Element, const TAbsElement* Fallback) {
  if (E == nullptr) return Fallback;
  bool Enclosed = false;
  for (int32_t I = 0; I < E->RawCount(); ++I)
    if (E->RObjs[static_cast<size_t>(I)] == &Element) {
      bool Here = false;
      if (const TAbsElement* Cast = E->OutermostCastTypeAt(I, &Here); Cast != nullptr) return Cast;
      Enclosed = Enclosed || Here;
    }
  return Enclosed ? nullptr : Fallback;
}

const TAbsElement* OutermostCastTypeOf(const TAnalysisGlobals& Globals, const TAbsElement& Element, const TRef& Ref,
                                       const TAbsElement* Fallback) {
  return OutermostCastTypeIn(RunCompositeExpression(Globals, Ref.ExprIndex1()), Element, Fallback);
}

// The right side of the assignment to an element (Buf[I] := Byte(Bits(8))),
// whose target's reference names the first index: the value the store is
// linked to.
const TExpression* StoredElementValue(const TAnalysisGlobals& Globals, const TRef& Ref) {
  if (!Ref.IsElementFollows()) return nullptr;
  const TExpression* E = RunCompositeExpression(Globals, Ref.ValueExprIndex());
  return E != nullptr && E->ContextKind == ecAss ? E : nullptr;
}

// An operand of the reference's expression outside every parenthesis and
// bracket, other than the element, is a pointer value: added to it or
// taken from it, the element is an offset of the address (Base +
// NativeUInt(I) * Size), and what the sum gives is a pointer. Read through
// "^", the element is no operand that names it without one: the pointer
// it is added to may be itself (P + P^).
bool StandsBesidePointer(const TAnalysisGlobals& Globals, const TAbsElement& Element, const TRef& Ref) {
  const TExpression* E = RunCompositeExpression(Globals, Ref.ExprIndex1());
  if (E == nullptr) return false;
  const std::span<const TExprToken> Toks(E->RToks.begin(), E->RToks.end());
  const auto ReadHere = [&](int32_t J) {
    return E->RObjs[static_cast<size_t>(J)] == &Element &&
           (!Ref.IsDereferenced() || (J + 1 < E->RawCount() && Toks[static_cast<size_t>(J + 1)] == etCaret));
  };
  int32_t Depth = 0;
  for (int32_t I = 0; I < E->RawCount(); ++I) {
    const TExprToken K = Toks[static_cast<size_t>(I)];
    if (Depth == 0 && PointerOperandStartsAt(*E, I)) {
      const int32_t Last = OperandEnd(Toks, I);
      bool Holds = false;
      for (int32_t J = I; J <= Last && !Holds; ++J) Holds = ReadHere(J);
      if (!Holds) return true;
    }
    if (IsOpener(K)) ++Depth;
    else if (IsCloser(K) && Depth > 0) --Depth;
  }
  return false;
}

bool RecordIfBad(const TAbsElement& Variable, const TRef& Ref, uint8_t Source, uint8_t Target,
                 TFindingLists& Findings) {
  if (AreTypeKindsAssignable(Source, Target)) return false;
  const int32_t Before = Findings.Count();
  Findings.Add(Ref.Loc, const_cast<TAbsElement*>(&Variable),
               "[" + TypeKindText(Source) + " assigned to " + TypeKindText(Target) + "]");
  return Findings.Count() > Before;
}

bool InterfaceObjectMixes(const TAbsElement& Element, TCheckContext& Context) {
  return CollectInterfaceObjectMixes(Element, Context.Findings);
}
bool SelfAssignments(const TAbsElement& Element, TCheckContext& Context) {
  Context.Findings.Clear();
  return CollectSelfAssignments(Element, Context.Findings);
}

bool IsKindOf(const TAbsElement* Element, uint8_t Kind) { return Element != nullptr && TypeKindOf(Element) == Kind; }
bool IsObjectKind(const TAbsElement* Element) {
  return IsKindOf(Element, ktClass) || IsKindOf(Element, ktOldObject);
}
// An object of a component class: handing it to an interface reference
// leaves its lifetime to its owner, as before.
bool IsComponentObject(const TAbsElement* Element) {
  const TAbsBaseElement* Base = AsBase(Element);
  const TAbsTypedElement* Type = Base != nullptr ? AsTyped(Base->GetBottomType()) : nullptr;
  return Type != nullptr && Type->IsComponentClass();
}
bool IsArrayOf(const TAbsTypedElement& Element, uint8_t ElementKind) {
  return Element.IsArrayType() && IsKindOf(Element.BaseType, ElementKind);
}

// What an assignment stores in a target of the given kind written under a
// cast (Word(Options) := N): a value of the cast's type. The target's
// address cast to a pointer (PCardinal(@Buf[1])^ := V) is written through:
// what is stored has the type pointed to.
uint8_t StoredKind(const TRef& Target, uint8_t Kind) {
  if (!Target.IsTypecasted() || Target.Tag1() == nullptr || !Target.Tag1()->IsTypedElement()) return Kind;
  if (!Target.IsAfterAt()) return TypeKindOf(Target.Tag1());
  const TAbsTypedElement* Cast = AsTyped(Target.Tag1());
  return Cast->IsPointerType() ? Cast->BaseTypeKind : static_cast<uint8_t>(ktUnknown);
}


}  // namespace

bool AreTypeKindsAssignable(uint8_t Source, uint8_t Target) {
  if (IsFreeKind(Source) || IsFreeKind(Target)) return true;
  const bool SourceString = IsStringKindOf(Source), TargetString = IsStringKindOf(Target);
  if ((SourceString && IsPointerKindOf(Target)) || (TargetString && IsPointerKindOf(Source))) return true;
  if ((SourceString && IsIntegerKind(Target)) || (TargetString && IsIntegerKind(Source))) return true;
  if (Source == ktFloat && Target == ktUnicodeString) return true;
  if (IsIntegerKind(Source) && IsFloatKind(Target)) return true;
  switch (Source) {
    case ktAnsiChar:
      return IsIn(Target, {ktAnsiChar, ktAnsiString, ktUnicodeString, ktWideChar, ktWideString});
    case ktAnsiString:
      return IsIn(Target, {ktAnsiChar, ktAnsiString, ktUnicodeString, ktWideString});
    case ktShortString:
      return IsIn(Target, {ktAnsiString, ktShortString, ktUnicodeString, ktWideString});
    case ktUnicodeString:
    case ktWideChar:
      return IsIn(Target, {ktUnicodeString, ktWideChar, ktWideString});
    case ktWideString:
      return IsIn(Target, {ktUnicodeString, ktWideString});
    case ktInt8:
      return IsIn(Target, {ktInt8, ktInt16, ktInt32, ktInt64, ktPAnsiChar, ktPointer, ktPWideChar});
    case ktInt16:
      return IsIn(Target, {ktInt16, ktInt32, ktInt64, ktPAnsiChar, ktPointer, ktPWideChar});
    case ktInt32:
      return IsIn(Target, {ktInt32, ktInt64, ktPAnsiChar, ktPointer, ktPWideChar});
    case ktInt64:
      return IsIn(Target, {ktInt64, ktPAnsiChar, ktPointer, ktPWideChar});
    case ktUInt8:
      return IsIn(Target, {ktInt16, ktInt32, ktInt64, ktUInt8, ktUInt16, ktUInt32, ktUInt64});
    case ktUInt16:
      return IsIn(Target, {ktInt32, ktInt64, ktUInt16, ktUInt32, ktUInt64});
    case ktUInt32:
      return IsIn(Target, {ktInt64, ktUInt32, ktUInt64});
    case ktUInt64:
      return Target == ktUInt64;
    case ktOldObject:
    case ktPAnsiChar:
    case ktPointer:
    case ktPWideChar:
      return IsIn(Target, {ktOldObject, ktPAnsiChar, ktPointer, ktPWideChar});
    default:
      return true;
  }
}

bool CheckAssignmentFromVariable(const TAbsElement& Variable, const TRef& Ref, TFindingLists& Findings) {
  const TAbsTypedElement* V = AsTyped(&Variable);
  const TAbsTypedElement* Target = WrittenValueOf(Ref.Tag4());
  if (V == nullptr || Target == nullptr || Target->Refs == nullptr || Variable.Globals == nullptr) return false;
  const TRefList& TargetRefs = *Target->Refs;
  // The target's write by this assignment: not that of another statement on
  // the line (Q^ := R^; Inc(Q) moves the pointer, the value goes where it
  // points), nor that of a call's argument in it.
  int32_t SetIndex = -1;
  TargetRefs.AnyAt(Ref.Loc, [&](int32_t I, const TRef& R) {
    if (R.IsSet() && !R.IsImplicit() && R.StatSeqNo == Ref.StatSeqNo && !IsArgumentRef(R)) SetIndex = I;
    return SetIndex >= 0;
  });
  if (SetIndex < 0) return false;
  const TRef& S = TargetRefs[SetIndex];
  uint8_t TargetKind = KindAtRef(*Target, S);
  if (IsPointerMember(TargetKind, S)) return false;

  uint8_t SourceKind;
  if (StartsWithAddressOf(*Variable.Globals, Ref)) {
    // The address of a procedural value (@Handler, @Table[I]) is the
    // routine it holds.
    SourceKind = KindAtRef(*V, Ref) == ktProceduralType ? uint8_t{ktProceduralType}
                                                        : AddressKind(Variable.Globals->Settings.Target);
  } else {
    SourceKind = Variable.IsFunctionOrOperator() ? ResultKind(&Variable) : KindAtRef(*V, Ref);
    if (IsPointerMember(SourceKind, Ref)) return false;
  }
  const TAbsElement* Whole = WholeCastTypeOf(*Variable.Globals, Ref);
  // A member reached through the variable (Obj.Count, P^.Sign(Data)) gives
  // the value: the member's own type, which its reference or the call
  // tells, not the variable's or what it points to.
  if (Whole == nullptr && Ref.IsAlsoMemberAccess() && !StartsWithAddressOf(*Variable.Globals, Ref) &&
      MemberFollows(*Variable.Globals, Variable, Ref))
    return false;
  if (Whole != nullptr) {
    // Under a cast around the whole right side: what is assigned has its
    // type, whatever the casts inside convert the variable to; an operand
    // of a computation inside it is not what is assigned.
    if (!Ref.IsTypecasted()) return false;
    SourceKind = TypeKindOf(Whole);
  } else {
    // An operand of a cast: what is assigned has the type of a cast around it.
    if (Ref.Has(TRefFlag::InTypecast)) return false;
    switch (OperandRoleOf(*Variable.Globals, Variable, Ref)) {
      case TOperandRole::ShiftCount:
      case TOperandRole::MovingCount: return false;
      case TOperandRole::PointerDifference:
        // Also when the pointers are casts: the difference is no pointer.
        SourceKind = AddressKind(Variable.Globals->Settings.Target);
        break;
      case TOperandRole::PointedTo: SourceKind = V->BaseTypeKind; break;
      case TOperandRole::Value:
        if (Ref.IsTypecasted() && Ref.Tag1() != nullptr && Ref.Tag1()->IsTypedElement())
          SourceKind = TypeKindOf(OutermostCastTypeOf(*Variable.Globals, Variable, Ref, Ref.Tag1()));
        break;
    }
  }
  TargetKind = StoredKind(S, TargetKind);
  if (Whole == nullptr && IsIntegerKind(SourceKind) && IsIn(TargetKind, {ktPAnsiChar, ktPointer, ktPWideChar}) &&
      StandsBesidePointer(*Variable.Globals, Variable, Ref))
    return false;
  // Masked or reduced as a whole (B := (X shr 16) and $FF), the value fits.
  if (IsIntegerKind(SourceKind) && (AssignedValueFitsKind(*Variable.Globals, Ref, TargetKind) ||
                                    AssignedValueFitsKind(*Variable.Globals, S, TargetKind)))
    return false;
  return RecordIfBad(Variable, Ref, SourceKind, TargetKind, Findings);
}

bool CheckAssignmentToVariable(const TAbsElement& Variable, const TRef& Ref, TFindingLists& Findings) {
  const TAbsTypedElement* V = AsTyped(&Variable);
  if (V == nullptr || Variable.Globals == nullptr) return false;
  const uint8_t KindAt = KindAtRef(*V, Ref);
  if (IsPointerMember(KindAt, Ref)) return false;
  const uint8_t TargetKind = StoredKind(Ref, KindAt);
  // A cast around the whole right side gives what is assigned its type.
  const TExpression* Stored = StoredElementValue(*Variable.Globals, Ref);
  const TAbsElement* Whole = Stored != nullptr ? Stored->WholeCastType() : WholeCastTypeOf(*Variable.Globals, Ref);
  const TAbsElement* From = Ref.Tag4();
  if (From != nullptr && From->IsFunctionOrDescendant()) {
    // Length, SizeOf and the like give counts that never go below zero.
    if (TargetKind == ktUInt32 && IsIntegerResultIntrinsic(From)) return false;
    // Given as a procedural value (@F, or F into a procedural variable or
    // table entry), the function itself is assigned, not its result.
    // Less a pointer, the call's pointer value gives the count between the
    // two (UpperCopy(@Buf, S, N) - PAnsiChar(@Buf)).
    uint8_t FromKind = IsHandedOnAsValueAt(*From, Ref.Loc) ? uint8_t{ktProceduralType}
                                                           : CallValueKind(*Variable.Globals, From, Ref);
    // Moved and dereferenced ((NextOf(P) + 1)^), the result gives the value
    // it points to.
    if (FromKind != ktProceduralType) {
      const TOperandRole Role = OperandRoleOf(*Variable.Globals, *From, Ref);
      if (Role == TOperandRole::PointerDifference) FromKind = AddressKind(Variable.Globals->Settings.Target);
      else if (Role == TOperandRole::PointedTo) FromKind = PointedKindOfResult(From);
    }
    // A cast around the call gives its value the cast's type
    // (Integer(GetTickCount) + Delta).
    const TAbsElement* Cast = Whole != nullptr  ? Whole
                              : Stored != nullptr ? OutermostCastTypeIn(Stored, *From, From)
                                                  : OutermostCastTypeOf(*Variable.Globals, *From, Ref, From);
    const uint8_t SourceKind = Cast != From ? TypeKindOf(Cast) : FromKind;
    if (IsIntegerKind(SourceKind) && (AssignedValueFitsKind(*Variable.Globals, Ref, TargetKind) ||
                                      (Stored != nullptr && BoundValueFitsKind(*Stored, TargetKind))))
      return false;
    return RecordIfBad(Variable, Ref, SourceKind, TargetKind, Findings);
  }
  if (Whole != nullptr) return false;
  // Only the right side of the assignment tells what is assigned: an indexed
  // target's reference names its first index ("Table[Codes[I]] := I").
  // An array named whole is no element of it: a zero-based array of
  // characters is the address of its first one (P := Buffer).
  const TExpression* E = RunCompositeExpression(*Variable.Globals, Ref.ExprIndex1());
  if (E == nullptr || E->ContextKind != ecAss || E->RawCount() < 2 || E->RToks[1] != etLeftBracket) return false;
  const TAbsTypedElement* Array = AsTyped(E->RObjs[0]);
  if (Array == nullptr || !Array->IsArrayType()) return false;
  // A selector after the index reads on from the element (Tables[I]^[J],
  // Items[I].Count): the element itself is not what is assigned.
  const std::span<const TExprToken> Toks = E->RToks.View();
  int32_t Close = -1;
  if (!FindClosingBracketToken(Toks, 2, Close)) return false;
  if (Close + 1 < E->RawCount() && IsIn(Toks[static_cast<size_t>(Close) + 1], {etCaret, etDot, etLeftBracket}))
    return false;
  if (IsIntegerKind(Array->BaseTypeKind) && AssignedValueFitsKind(*Variable.Globals, Ref, TargetKind)) return false;
  return RecordIfBad(Variable, Ref, Array->BaseTypeKind, TargetKind, Findings);
}

bool CollectBadAssignments(const TAbsElement& Variable, const TCheckIdent& Id, TFindingLists& Findings) {
  if (!ElementQualifiesForCheck(&Variable, Id, AdmitsWarn52)) return false;
  const TAbsBaseElement* V = AsBase(&Variable);
  if (V == nullptr || V->Refs == nullptr || Variable.Globals == nullptr) return false;
  const TAnalysisGlobals& Globals = *Variable.Globals;
  const bool HonourSuppressed = Globals.Settings.SuppressionEnabled;
  const TRefList& Refs = *V->Refs;
  bool Found = false;
  for (int32_t I = 0; I < Refs.Count(); ++I) {
    const TRef& R = Refs[I];
    if (R.IsImplicit() || R.Has(TRefFlag::InBrackets)) continue;
    bool Recorded = false;
    if (R.IsRead() && R.IsAssignSource() && R.Tag4() != nullptr)
      Recorded = CheckAssignmentFromVariable(Variable, R, Findings);
    else if (R.IsSet() && !IsArgumentRef(R))
      Recorded = CheckAssignmentToVariable(Variable, R, Findings);
    if (Recorded && !(HonourSuppressed && IsReportSuppressedAt(SourceModulesOf(Globals), R.Loc, Id.Section, Id.Number)))
      Found = true;
  }
  return Found;
}

bool CollectInterfaceObjectMixes(const TAbsElement& Variable, TFindingLists& Findings) {
  const TAbsTypedElement* V = AsTyped(&Variable);
  if (V == nullptr) return false;
  const bool IsInterface = V->IsInterfaceType();
  const bool IsObject = Variable.IsPascalVariable() && V->IsObjectType();
  if (!IsInterface && !IsObject && !V->IsArrayType()) return false;
  const TRefList* Refs = RefsOf(Variable);
  if (Refs == nullptr) return false;
  bool Added = false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& R = (*Refs)[I];
    const TAbsElement* Partners[3] = {
        IsArgumentRef(R) ? R.Tag3() : nullptr,
        R.IsAssignTarget() || R.IsAssignSource() ? R.Tag4() : nullptr,
        R.IsTypecasted() ? R.Tag1() : nullptr,
    };
    for (const TAbsElement* O : Partners) {
      if (O == nullptr) continue;
      bool Mixed = false;
      if (IsObjectKind(O))
        Mixed = R.IsElementFollows() ? IsArrayOf(*V, ktInterface)
                                     : !R.IsAlsoMemberAccess() && IsInterface && !IsComponentObject(O);
      else if (IsKindOf(O, ktInterface))
        // An object read only to reach one of its members (Obj.AsIntf)
        // hands over that member's value, not the object.
        Mixed = R.IsElementFollows() ? IsArrayOf(*V, ktClass)
                                     : !R.IsAlsoMemberAccess() && V->IsClassType() && !IsComponentObject(V);
      if (Mixed) {
        Findings.Add(R.Loc, const_cast<TAbsElement*>(&Variable));
        Added = true;
      }
    }
  }
  return Added;
}

bool IsPlainVariableExpression(const TExpression& Expression) {
  for (const TExprToken Token : Expression.RToks)
    if (Token != etVar && Token != etDot) return false;
  return true;
}

// The elements that qualify the last variable of a plain variable
// expression ("A" and "B" of "A.B.X"); unbound positions are nil.
std::vector<const TAbsElement*> QualifiersOf(const TExpression& Expression) {
  std::vector<const TAbsElement*> Qualifiers;
  for (int32_t I = 0; I < Expression.RawCount(); ++I)
    if (Expression.RToks[static_cast<size_t>(I)] == etVar) Qualifiers.push_back(Expression.RObjs[static_cast<size_t>(I)]);
  if (!Qualifiers.empty()) Qualifiers.pop_back();
  return Qualifiers;
}

bool CollectSelfAssignments(const TAbsElement& Variable, TFindingLists& Findings) {
  const TRefList* Refs = RefsOf(Variable);
  if (Refs == nullptr || Variable.Globals == nullptr) return false;
  // A property written through a method calls that method with the value it
  // reads (TopLine := TopLine scrolls to the line shown): no store of a value
  // into itself.
  if (Variable.IsProperty()) {
    const TAbsBaseElement* Writer = static_cast<const TPascalProperty&>(Variable).WriteObj;
    if (Writer != nullptr && Writer->IsSubprog()) return false;
  }
  const TAnalysisGlobals& Globals = *Variable.Globals;
  // The reads that are the whole source of an assignment to the variable
  // itself, by place (in reference order); a set at the same place is an
  // assignment of the variable to itself.
  const auto placeKey = [](const TLoc& Loc) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(Loc.ModIdx)) << 32) | static_cast<uint32_t>(Loc.Position);
  };
  struct TSource {
    int32_t Index;
    std::vector<const TAbsElement*> Qualifiers;
  };
  std::unordered_map<uint64_t, std::vector<TSource>> sourcesAt;
  for (int32_t J = 0; J < Refs->Count(); ++J) {
    const TRef& B = (*Refs)[J];
    // The expressions of an anonymous method are not recorded: there a read
    // as a source tells nothing of the rest of the expression. The read of a
    // var argument that the routine then writes (Include(S, X)) changes the
    // value in place: no assignment of it to itself.
    if (!B.IsRead() || !B.IsAssignSource() || B.IsAlsoMemberAccess() || B.IsImplicit() || B.Has(TRefFlag::NotSelf) ||
        B.Has(TRefFlag::InAnonMethod) || B.IsVarP() || B.Tag4() != &Variable)
      continue;
    const TExpression* Source = RunCompositeExpression(Globals, B.ExprIndex1());
    if (B.ExprIndex1() == 0)
      sourcesAt[placeKey(B.Loc)].push_back({J, {}});
    else if (Source != nullptr && IsPlainVariableExpression(*Source))
      sourcesAt[placeKey(B.Loc)].push_back({J, QualifiersOf(*Source)});
  }
  if (sourcesAt.empty()) return false;
  // "A.X := B.X" copies the member of one object to another, and
  // "A.B.X := A.X" a member of another object reached through A: the source
  // is the target only when each of its qualifiers also qualifies the left
  // side at that place, there followed by the same member as in the source
  // (the next qualifier, or the variable itself after the last one). The
  // left-side places of a qualifier, with the member each reaches, are
  // gathered once.
  using TLink = std::pair<uint64_t, const TAbsElement*>;
  std::unordered_map<const TAbsElement*, std::set<TLink>> leftSideLinks;
  const auto qualifiesLeftSide = [&](const TAbsElement* Qualifier, const TAbsElement* Member, uint64_t Place) {
    if (Qualifier == nullptr) return false;
    auto [It, Added] = leftSideLinks.try_emplace(Qualifier);
    if (Added) {
      if (const TRefList* QualifierRefs = RefsOf(*Qualifier); QualifierRefs != nullptr)
        for (int32_t K = 0; K < QualifierRefs->Count(); ++K)
          if (const TRef& Q = (*QualifierRefs)[K]; Q.Has(TRefFlag::InAssignLeftSide))
            It->second.insert(TLink{placeKey(Q.Loc), Q.Tag2()});
    }
    return It->second.contains(TLink{Place, Member});
  };
  bool Added = false;
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& A = (*Refs)[I];
    if (!A.IsSet() || A.Has(TRefFlag::NotSelf) || A.IsForInit1()) continue;
    if (IsArgumentOfSlot(Globals, A, rsInc) || IsArgumentOfSlot(Globals, A, rsDec)) continue;
    const uint64_t Place = placeKey(A.Loc);
    const auto It = sourcesAt.find(Place);
    if (It == sourcesAt.end()) continue;
    // A target reached through a member chain (Item.Size := V) is linked to
    // its right side: the left side names the member after another object.
    const bool QualifiedTarget = A.ValueExprIndex() != 0 && !A.IsElementFollows();
    for (const TSource& Source : It->second) {
      if (Source.Index == I) continue;
      // A source without a qualifier is the member of the object at hand
      // (that of a with statement: with Items[0] do Item.Size := Size), not
      // that of the object the left side names.
      if (Source.Qualifiers.empty() && QualifiedTarget) continue;
      bool Same = true;
      for (size_t Q = 0; Q < Source.Qualifiers.size() && Same; ++Q) {
        const TAbsElement* Member = Q + 1 < Source.Qualifiers.size() ? Source.Qualifiers[Q + 1] : &Variable;
        Same = qualifiesLeftSide(Source.Qualifiers[Q], Member, Place);
      }
      if (!Same) continue;
      Findings.Add(A.Loc, const_cast<TAbsElement*>(&Variable));
      Added = true;
    }
  }
  return Added;
}


void AddWarnAssignmentChecks(TCheckRegistry& Checks) {
  Checks.Add(LocationCheck("WARN52", nullptr, BadAssignments, TDetailName::Checked, true));
  Checks.Add(LocationCheck("WARN53", nullptr, InterfaceObjectMixes, TDetailName::Checked, false));
  Checks.Add(ElementCheck("WARN61", nullptr, SelfAssignments));
}

}  // namespace kiv
