// What the tests before a case statement and around it tell of the members
// of its enumeration selector: those the case can meet there.
#include "flow/CaseGuards.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/ExpressionTokens.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Locations.h"
#include "model/ReferenceList.h"
#include "model/RoutineSlots.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The raw texts of positions First..Last, upper-cased and joined without
// blanks, as a case keeps its selector's.
std::string PartKey(const TExpression& E, int32_t First, int32_t Last) {
  std::string Key;
  for (int32_t K = First; K <= Last; ++K) Key += UpperCase(E.ValueText(E.RStrs[static_cast<size_t>(K)]));
  return Key;
}

// Takes off the grouping parentheses around the whole of First..Last.
void StripGroupingParens(const TExpression& E, int32_t& First, int32_t& Last) {
  const auto Opens = [&](int32_t K) {
    const TExprToken T = E.RToks[static_cast<size_t>(K)];
    return T == etLeftParen || T == etUnkLeftParen;
  };
  while (First < Last && Opens(First)) {
    int32_t Depth = 0;
    int32_t Close = -1;
    for (int32_t K = First; K <= Last && Close < 0; ++K) {
      if (OpensGroup(E.RToks[static_cast<size_t>(K)])) ++Depth;
      if (ClosesGroup(E.RToks[static_cast<size_t>(K)]) && --Depth == 0) Close = K;
    }
    if (Close != Last) return;
    ++First;
    --Last;
  }
}

// The member of Enum a raw position names; -1 for anything else.
int32_t MemberAt(const TExpression& E, int32_t K, const TPascalType& Enum) {
  const TAbsElement* Elem = E.RObjs[static_cast<size_t>(K)];
  for (int32_t M = 0; M < Enum.Members.Count(); ++M) {
    const TAbsElement* Member = Enum.Members[M];
    if (Member == nullptr) continue;
    if (Elem != nullptr ? Elem == Member || (Elem->IsConstant() && Elem->NameId == Member->NameId)
                        : SameText(E.ValueText(E.RStrs[static_cast<size_t>(K)]), Member->GetName()))
      return M;
  }
  return -1;
}

// Type is the enumeration Enum, or an alias of it.
bool NamesEnumeration(const TAbsElement* Type, const TPascalType& Enum) {
  constexpr int kMaxAliasDepth = 32;
  const TPascalType* T = AsType(Type);
  for (int Depth = 0; T != nullptr && Depth < kMaxAliasDepth; ++Depth) {
    if (T == &Enum) return true;
    if (T->IsEnumTypeDecl() || !T->Ranges().empty()) return false;
    const TPascalType* Next = AsType(T->PasType);
    if (Next == T) return false;
    T = Next;
  }
  return false;
}

// The member of Enum that positions First..Last of E name: one position
// naming it, or Low or High of the enumeration (its first or last member,
// where no member is given an ordinal of its own); -1 for anything else.
int32_t MemberIn(const TExpression& E, int32_t First, int32_t Last, const TPascalType& Enum) {
  if (First == Last) return MemberAt(E, First, Enum);
  if (Last != First + 3 || Enum.Members.Count() == 0) return -1;
  const TExprToken Bound = E.RToks[static_cast<size_t>(First)];
  if ((Bound != et_Low && Bound != et_High) || !OpensGroup(E.RToks[static_cast<size_t>(First + 1)]) ||
      !ClosesGroup(E.RToks[static_cast<size_t>(Last)]) ||
      !NamesEnumeration(E.RObjs[static_cast<size_t>(First + 2)], Enum))
    return -1;
  for (const TAbsBaseElement* Member : Enum.Members.Items)
    if (Member == nullptr || Member->HasExplicitOrdinal()) return -1;
  return Bound == et_Low ? 0 : Enum.Members.Count() - 1;
}

// Positions Open..Close of E, a "[" and its "]", write out a set of members
// of Enum and ranges of them: the members it names are marked in InSet.
// False for a set that names anything else (a constant, a variable), whose
// members are unknown.
bool ReadSetMembers(const TExpression& E, int32_t Open, int32_t Close, const TPascalType& Enum,
                    std::vector<bool>& InSet) {
  if (E.RToks[static_cast<size_t>(Open)] != etLeftBracket || E.RToks[static_cast<size_t>(Close)] != etRightBracket)
    return false;
  InSet.assign(static_cast<size_t>(Enum.Members.Count()), false);
  int32_t From = Open + 1;
  std::vector<int32_t> Commas = FindTopLevelCommas(E.RToks.View(), From, Close - 1);
  Commas.push_back(Close);
  for (const int32_t Comma : Commas) {
    const int32_t A = From, B = Comma - 1;
    From = Comma + 1;
    if (B < A) return false;
    const int32_t Low = MemberAt(E, A, Enum), High = MemberAt(E, B, Enum);
    if (Low < 0 || High < 0) return false;
    // A range: only dots between its bounds.
    for (int32_t K = A + 1; K < B; ++K) {
      const std::string_view Text = E.ValueText(E.RStrs[static_cast<size_t>(K)]);
      if (Text.empty() || Text.find_first_not_of('.') != std::string_view::npos) return false;
    }
    if (A != B && B == A + 1) return false;
    for (int32_t M = Low; M <= High; ++M) InSet[static_cast<size_t>(M)] = true;
  }
  return true;
}

// A typed constant that code may change: one declared where typed
// constants can be written.
bool IsWritableConstant(const TAbsElement& Elem) {
  return Elem.Globals == nullptr || !Elem.Globals->SourceModules ||
         WritableConstsAt(SourceModulesOf(*Elem.Globals), Elem.GetDeclBegin());
}

// The members of Enum that the set constant at position K of E holds, its
// declaration writing them out as a set: marked in InSet. False for any
// other element, also for a typed constant declared where code may change
// it.
bool ReadNamedSetMembers(const TExpression& E, int32_t K, const TPascalType& Enum, std::vector<bool>& InSet) {
  const TAbsElement* Elem = E.RObjs[static_cast<size_t>(K)];
  if (Elem == nullptr || !Elem->IsConstant() || Elem->IsEnumerated() ||
      (Elem->IsTypedConstant() && IsWritableConstant(*Elem)))
    return false;
  const TAbsTypedElement* Typed = AsTyped(Elem);
  if (Typed == nullptr || Typed->ExpressionCount() == 0 || Typed->Expressions().front() == nullptr) return false;
  const TExpression* Value = Typed->Expressions().front()->AsExpression();
  if (Value == nullptr || Value->RawCount() < 2) return false;
  return ReadSetMembers(*Value, 0, Value->RawCount() - 1, Enum, InSet);
}

// Positions First..Last of E test the selector Key against members of
// Enum: "Key in [...]" with a set written out or named by a constant,
// "Key = M" or "Key <> M" (either way round; M a member, or Low or High of
// the enumeration), or "not" of such a test. The members for which the test
// holds are marked in InSet. False for any other form.
bool ReadMembership(const TExpression& E, int32_t First, int32_t Last, const std::string& Key,
                    const TPascalType& Enum, std::vector<bool>& InSet) {
  StripGroupingParens(E, First, Last);
  if (First >= Last) return false;
  if (E.RToks[static_cast<size_t>(First)] == etNot) {
    if (!ReadMembership(E, First + 1, Last, Key, Enum, InSet)) return false;
    InSet.flip();
    return true;
  }
  const std::span<const TExprToken> Part = E.RToks.View().subspan(static_cast<size_t>(First), static_cast<size_t>(Last - First + 1));
  const std::vector<int32_t> Top = FindTopLevelTokens(Part);
  int32_t Op = -1;
  for (const int32_t I : Top) {
    const TExprToken T = Part[static_cast<size_t>(I)];
    if (T != etIn && !IsRelationalExprToken(T)) continue;
    if (Op >= 0) return false;
    Op = First + I;
  }
  if (Op <= First || Op >= Last) return false;
  const TExprToken T = E.RToks[static_cast<size_t>(Op)];
  if (T == etIn) {
    if (PartKey(E, First, Op - 1) != Key) return false;
    if (Op + 1 == Last) return ReadNamedSetMembers(E, Last, Enum, InSet);
    return Op + 2 < Last && ReadSetMembers(E, Op + 1, Last, Enum, InSet);
  }
  if (T != etEqual && T != etNotEqual) return false;
  // The member on one side, the selector on the other.
  int32_t Member = -1;
  if (PartKey(E, First, Op - 1) == Key)
    Member = MemberIn(E, Op + 1, Last, Enum);
  else if (PartKey(E, Op + 1, Last) == Key)
    Member = MemberIn(E, First, Op - 1, Enum);
  if (Member < 0) return false;
  InSet.assign(static_cast<size_t>(Enum.Members.Count()), T == etNotEqual);
  InSet[static_cast<size_t>(Member)] = T == etEqual;
  return true;
}

// Condition, where it came out as Holds, keeps the selector Key in the
// members its tests of the selector leave: each part of an "and" where it
// holds, each part of an "or" where it fails; where an "or" holds (an
// "and" fails) only when every part is such a test, in the members one of
// them leaves. Possible loses the members left out.
void NarrowByMembership(const TExpression& Condition, bool Holds, const std::string& Key, const TPascalType& Enum,
                        std::vector<bool>& Possible) {
  if (Condition.RawCount() == 0) return;
  int32_t Whole = 0, End = Condition.RawCount() - 1;
  StripGroupingParens(Condition, Whole, End);
  const std::span<const TExprToken> Toks = Condition.RToks.View().subspan(static_cast<size_t>(Whole), static_cast<size_t>(End - Whole + 1));
  const std::vector<int32_t> Top = FindTopLevelTokens(Toks);
  std::vector<std::pair<int32_t, int32_t>> Parts;
  int32_t First = Whole;
  TExprToken Joint = etNone;
  for (const int32_t I : Top) {
    const TExprToken T = Toks[static_cast<size_t>(I)];
    if (T == etAnd || T == etOr || T == etXor) {
      if (T == etXor || (Joint != etNone && T != Joint)) return;
      Joint = T;
      Parts.emplace_back(First, Whole + I - 1);
      First = Whole + I + 1;
    }
  }
  Parts.emplace_back(First, End);
  // Each part narrows by itself where the whole holds only if it holds.
  const bool EachPart = Joint == etNone || (Holds ? Joint == etAnd : Joint == etOr);
  std::vector<bool> InSet, Any(Possible.size(), false);
  for (const auto& [A, B] : Parts) {
    if (A > B || !ReadMembership(Condition, A, B, Key, Enum, InSet)) {
      if (!EachPart) return;
      continue;
    }
    if (!Holds) InSet.flip();
    for (size_t M = 0; M < Possible.size(); ++M) {
      if (EachPart) Possible[M] = Possible[M] && InSet[M];
      Any[M] = Any[M] || InSet[M];
    }
  }
  if (!EachPart)
    for (size_t M = 0; M < Possible.size(); ++M) Possible[M] = Possible[M] && Any[M];
}

// Something writes E from line From to line To.
bool WrittenBetween(const TAbsBaseElement& E, int32_t From, int32_t To, TModIndex Mod) {
  if (E.Refs == nullptr) return false;
  const TRefList& Refs = *E.Refs;
  for (int32_t R = 0; R < Refs.Count(); ++R) {
    const TRef& Ref = Refs[R];
    if (Ref.Loc.ModIdx == Mod && Ref.Loc.Position >= From && Ref.Loc.Position <= To &&
        (Ref.IsSet() || Ref.IsVarP() || Ref.IsOutP() || Ref.IsUnkP() || Ref.IsAddressTaken()))
      return true;
  }
  return false;
}

// The selector is a variable that something writes from line From to line
// To: what was tested there no longer holds.
bool SelectorWritten(const TExpression& Condition, const std::string& Key, int32_t From, int32_t To, TModIndex Mod) {
  for (int32_t K = 0; K < Condition.RawCount(); ++K) {
    const TAbsBaseElement* E = AsBase(Condition.RObjs[static_cast<size_t>(K)]);
    if (E != nullptr && UpperCase(E->GetName()) == Key && WrittenBetween(*E, From, To, Mod)) return true;
  }
  return false;
}

// The members of Enum that a label's values name, each or inside a range:
// marked in InSet. False when some value is no member of Enum.
bool ReadLabelMembers(const TCaseLabel& Label, const TPascalType& Enum, std::vector<bool>& InSet) {
  return Label.MarkMembers(Enum, InSet) && !Label.CaseListsLow.empty();
}

// An if whose then part, with no statement of its own structure, leaves the
// block by an Exit, a raise, a Break or a Continue of its own (not one of
// a statement beside it on its line): what follows it runs only where its
// condition failed. One on a line of an anonymous method
// that begins in the if leaves that method when it runs, not the block.
bool LeavesWhenTrue(const TIfStructure& If, const TCodeStructures& Rec, const TAnalysisGlobals& Globals) {
  if (If.HasElse() || If.MainBlock == nullptr || If.MainBlock->HasNestedStructures() || !IsLocDefined(If.StopLoc))
    return false;
  const auto InIf = [&](const TLoc& L) {
    return L.ModIdx == If.StartLoc.ModIdx && L.Position >= If.StartLoc.Position && L.Position <= If.StopLoc.Position;
  };
  const auto Inside = [&](const TLoc& L, uint8_t Statement) {
    return If.MainBlock->HoldsStatement(L, Statement) &&
           std::none_of(Rec.AnonymousMethodBodies.begin(), Rec.AnonymousMethodBodies.end(),
                        [&](const auto& M) { return InIf(M.First) && LocInRange(L, M.First, M.Last); });
  };
  for (const TRaise& R : Rec.Raises)
    if (Inside(R.StartLoc, R.Statement)) return true;
  for (const TRoutineSlot Slot : {rsExit, rsBreak, rsContinue}) {
    const TAbsBaseElement* Jump = AsBase(RoutineSlot(Globals, Slot));
    if (Jump == nullptr || Jump->Refs == nullptr) continue;
    const TRefList& Refs = *Jump->Refs;
    for (int32_t R = 0; R < Refs.Count(); ++R)
      if (Inside(Refs[R].Loc, Refs[R].StatSeqNo)) return true;
  }
  return false;
}

int32_t StartLine(const TStructure& S) {
  if (S.IsIfStructure() && IsLocDefined(static_cast<const TIfStructure&>(S).IfLoc))
    return static_cast<const TIfStructure&>(S).IfLoc.Position;
  return S.StartLoc.Position;
}

// The condition of an if or a while: the expression filed under it; nil
// when none of its kind is.
const TExpression* ConditionOf(const TStructure& S) {
  const uint8_t Kind = S.IsIfStructure() ? ecIfCond : S.IsWhileStructure() ? ecWhileCond : ecNone;
  const TBaseExpression* X = Kind != ecNone ? StructureExpression(&S) : nullptr;
  return X != nullptr && X->ContextKind == Kind ? X->AsExpression() : nullptr;
}

}  // namespace

// The members of the enumeration selector the case can meet: all but those
// that a test around it rules out (the condition of an if it stands in the
// then part of, or of a while it stands in the body of) and those that an
// if before it in its block, or in a block around it, rules out by leaving
// where the selector is one of them, and those that the branch of a case
// of the same local or parameter around it rules out. The test must name
// the selector as the case does, and nothing may write a variable selector
// in between.
std::vector<bool> PossibleMembers(const TCaseStructure& C, const TPascalType& Enum, const TCodeStructures& Rec,
                                  const TAnalysisGlobals& Globals) {
  std::vector<bool> Possible(static_cast<size_t>(Enum.Members.Count()), true);
  const std::string& Key = C.SelectorKey;
  if (Key.empty()) return Possible;
  const TModIndex Mod = C.StartLoc.ModIdx;
  // A loop between the test and the case runs the case again after what
  // its body writes later: the writes up to the end of such loops count.
  int32_t Reach = C.StartLoc.Position;
  // The members S's condition leaves where it came out as Holds, for a
  // guard only when its then part leaves.
  const auto Narrow = [&](const TStructure& S, bool Holds, bool Guard) {
    const TExpression* Condition = S.StartLoc.ModIdx == Mod ? ConditionOf(S) : nullptr;
    if (Condition == nullptr) return;
    std::vector<bool> Left = Possible;
    NarrowByMembership(*Condition, Holds, Key, Enum, Left);
    if (Left == Possible || (Guard && !LeavesWhenTrue(static_cast<const TIfStructure&>(S), Rec, Globals)) ||
        SelectorWritten(*Condition, Key, StartLine(S), Reach, Mod))
      return;
    Possible = std::move(Left);
  };
  // A case of the same selector around it: in a label's branch the
  // selector is one of the members the label names, in the else part one
  // that no label names.
  const auto NarrowByBranch = [&](const TCaseLabel& Label, const TStrucBlock* Block) {
    const TCaseStructure* Outer = Label.CaseStructure;
    if (Outer == nullptr || Outer == &C || C.SelectorElement == nullptr ||
        Outer->SelectorElement != C.SelectorElement || Outer->StartLoc.ModIdx != Mod)
      return;
    // The else part's statements hang under the case itself: the case
    // stands in it when it starts in the last label's else block, after
    // the lines of that label's branch.
    const bool InBranch = Block != nullptr && Block == Label.MainBlock.get();
    const TStrucBlock* Else = Label.ElseBlock.get();
    const bool InElse = !InBranch && Else != nullptr && &Label == Outer->LastLabel() &&
                        LocInRange(C.StartLoc, Else->StartLoc, Else->StopLoc) &&
                        C.StartLoc.Position > Label.MainBlock->StopLoc.Position;
    if (!InBranch && !InElse) return;
    std::vector<bool> Left = Possible, InSet;
    if (InBranch) {
      if (!ReadLabelMembers(Label, Enum, InSet)) return;
      for (size_t M = 0; M < Left.size(); ++M) Left[M] = Left[M] && InSet[M];
    } else {
      for (int32_t L = 0; L < Outer->LabelCount(); ++L) {
        if (!ReadLabelMembers(*Outer->Label(L), Enum, InSet)) return;
        for (size_t M = 0; M < Left.size(); ++M) Left[M] = Left[M] && !InSet[M];
      }
    }
    if (Left == Possible || WrittenBetween(*C.SelectorElement, Outer->StartLoc.Position, Reach, Mod)) return;
    Possible = std::move(Left);
  };
  const TStructure* Inner = &C;
  for (const TStructure* S = C.Parent;; Inner = S, S = S->Parent) {
    if (Inner->IsForStructure() || Inner->IsWhileStructure() || Inner->IsRepeatStructure()) {
      if (!IsLocDefined(Inner->StopLoc) || Inner->StopLoc.ModIdx != Mod) break;
      Reach = std::max(Reach, Inner->StopLoc.Position);
    }
    // The ifs before Inner in its block.
    const TStrucBlock* Block = Inner->EnclosingBlock();
    for (const TIfStructure* If : Rec.IfStructures)
      if (If != nullptr && If->EnclosingBlock() == Block && If->StartLoc.ModIdx == Mod && !If->HasElse() &&
          IsLocDefined(If->StopLoc) && If->StopLoc.Position < StartLine(*Inner) &&
          (Block != nullptr || SameSubprogAt(Globals, If->StartLoc, C.StartLoc)))
        Narrow(*If, false, true);
    if (S == nullptr) break;
    if ((S->IsIfStructure() || S->IsWhileStructure()) && Block == S->MainBlock.get()) Narrow(*S, true, false);
    if (S->IsCaseLabel()) NarrowByBranch(static_cast<const TCaseLabel&>(*S), Block);
    if (S->IsCaseStructure())
      if (const TCaseLabel* Last = static_cast<const TCaseStructure&>(*S).LastLabel()) NarrowByBranch(*Last, Block);
  }
  return Possible;
}


bool MemberRuledOut(const TPascalType& Enum, const std::vector<bool>& Possible, const TAbsElement* Member) {
  if (Member == nullptr) return false;
  for (int32_t M = 0; M < Enum.Members.Count() && static_cast<size_t>(M) < Possible.size(); ++M)
    if (Enum.Members[M] == Member && !Possible[static_cast<size_t>(M)]) return true;
  return false;
}

bool CoversEveryPossibleValue(const TCaseStructure& C, const TCodeStructures& Rec, const TAnalysisGlobals& Globals) {
  if (C.CoversEverySelectorValue()) return true;
  const TPascalType* Enum = C.EnumSelector();
  TQbxList Missing(8);
  // The members no label is known to name (a label of unknown value names
  // none): the case covers every value its selector can hold when the tests
  // before it rule all of them out.
  if (Enum == nullptr || C.CoversAllEnumValues(nullptr, &Missing)) return false;
  const std::vector<bool> Possible = PossibleMembers(C, *Enum, Rec, Globals);
  for (int32_t I = 0; I < Missing.GetCount(); ++I)
    if (!MemberRuledOut(*Enum, Possible, static_cast<const TAbsElement*>(Missing.GetItem(I)))) return false;
  return true;
}

}  // namespace kiv
