// The control-flow checks over what the parser collected about statements:
// dangerous Exit and raise statements, empty blocks and branches, for-loop
// variables and bounds, identical if branches, case labels and except parts.
#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Expressions.h"
#include "flow/CaseStructures.h"
#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ControlStructures.h"
#include "flow/ExpressionTokens.h"
#include "flow/UsageInRoutines.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Locations.h"
#include "model/RoutineSlots.h"
#include "model/ReferenceList.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

void Report(TCheckContext& Context, const TCheck& Check, const TLoc& Loc, const std::string& Text) {
  const TCheckIdent& Id = Check.Id;
  if (IsReportSuppressedAt(SourceModulesOf(Context.Globals), Loc, Id.Section, Id.Number)) return;
  Context.ReportLocation(Loc, Id, Text);
}

void ReportPlaces(TCheckContext& Context, const TCheck& Check, const TLocList& Places) {
  for (int32_t I = 0; I < Places.Count(); ++I) Report(Context, Check, Places[I], std::string(Check.Title));
}

bool Suppressed(const TCheckContext& Context, const TCheck& Check, const TLoc& Loc) {
  return IsReportSuppressedAt(SourceModulesOf(Context.Globals), Loc, Check.Id.Section, Check.Id.Number);
}

// A conditional directive stands between the jump and what follows it
// ({$IFDEF CPUX64} raise ...; {$ENDIF} ...): the follower runs where the
// jump is compiled out, so it is no dead code of the program.
bool IsFollowerConditional(const TSourceModuleList& Modules, const TJumpFollower& F) {
  if (F.FollowerLoc.ModIdx != F.JumpLoc.ModIdx) return false;
  const TSourceModule* M = SourceModuleByIndex(Modules, F.JumpLoc.ModIdx);
  return M != nullptr && M->Lines.HasConditionalDirectiveAfter(F.JumpLoc.Position, F.FollowerLoc.Position);
}

// An Exit (or a raise, when AfterRaise) that a statement other than a label
// follows: that statement never runs. Once per follower, in parse order.
template <bool AfterRaise>
void CodeAfterJumps(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  for (const TJumpFollower& F : Rec->JumpFollowers)
    if (F.AfterRaise == AfterRaise && !F.FollowerIsLabel && !IsFollowerConditional(Modules, F))
      Report(Context, Check, F.JumpLoc, std::string(Check.Title));
}

bool EndsWithText(std::string_view S, std::string_view Tail) {
  return S.size() >= Tail.size() && SameText(S.substr(S.size() - Tail.size()), Tail);
}

// An operator outside parentheses and brackets among the first End raw
// tokens: what follows them is then one operand of the bound
// (-1 + List.Count, Base - List.Count), not the whole of it.
bool HasTopLevelOperatorBefore(const TExpression& E, int32_t End) {
  int32_t Depth = 0;
  for (int32_t I = 0; I < End && I < E.RawCount(); ++I) {
    switch (const TExprToken T = E.RToks[static_cast<size_t>(I)]) {
      case etUnkLeftParen:
      case etLeftParen:
      case etLeftSubParen:
      case etKnownFuncLParen:
      case etLeftBracket:
        ++Depth;
        break;
      case etUnkRightParen:
      case etRightParen:
      case etRightSubParen:
      case etKnownFuncRParen:
      case etRightBracket:
        --Depth;
        break;
      default:
        if (Depth == 0 && (IsAdditiveExprToken(T) || IsMultiplicativeExprToken(T) || IsRelationalExprToken(T) ||
                           IsUnaryExprToken(T)))
          return true;
    }
  }
  return false;
}

void ForLoopsWithBadCondition(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  for (const TForStructure* F : Rec->ForStructures) {
    if (F == nullptr || F->LoopVariable == nullptr || !F->PossibleBadCondition) continue;
    Report(Context, Check, F->StartLoc, F->LoopVariable->GetName() + " has possible bad condition");
  }
}

void IdenticalIfBranches(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  for (const TIfStructure* S : Rec->IfStructures)
    if (S != nullptr && BranchesIdentical(S)) Report(Context, Check, S->StartLoc, std::string(Check.Title));
}

// The block holds code of a conditional branch left out of this target
// (begin {$IFDEF MSWINDOWS} Lock.Acquire; {$ENDIF} end): it is empty here
// only, and its code is there for the other targets.
bool HoldsInactiveCode(const TSourceModuleList& Modules, const TStatementlessBlock& B) {
  if (B.BeginLoc.ModIdx != B.EndLoc.ModIdx) return false;
  const TSourceModule* M = SourceModuleByIndex(Modules, B.EndLoc.ModIdx);
  return M != nullptr && M->Lines.HasInactiveCodeIn(B.BeginLoc.Position, B.EndLoc.Position);
}

// Every block without a statement, but a library's main block: it runs when
// the library is loaded, and an empty one is the usual form.
void EmptyBlocks(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  for (const TStatementlessBlock& B : Rec->StatementlessBlocks)
    if (B.Kind != TBlockKind::LibraryBlock && !HoldsInactiveCode(Modules, B))
      Report(Context, Check, B.EndLoc, std::string(Check.Title));
}

// Where an empty statement part is reported; NoLoc for a part with a
// statement. The part of a loop, a branch or a handler is empty when it
// begins with the ";" that ends its statement, a repeat body when it begins
// with its until, a branch of an if also when it begins with an else (its
// own, or that of an if around it).
// An except or finally part that meets its end at once, and a case's else
// part that does, are reported at the word that opens them; so is an empty
// handler.
TLoc EmptyPartPlace(const TStatementPart& P) {
  const bool Semicolon = P.TokenKind == toSemicolon;
  const bool EndsAtOnce = P.TokenKind == toSymbol && P.Keyword == kwEnd;
  switch (P.Kind) {
    case TPartKind::ForBody:
    case TPartKind::WhileBody:
    case TPartKind::TryElse:
      return Semicolon ? P.FirstLoc : NoLoc;
    case TPartKind::IfThen:
    case TPartKind::IfElse:
      return Semicolon || P.Keyword == kwElse ? P.FirstLoc : NoLoc;
    case TPartKind::RepeatBody:
      return P.TokenKind == toSymbol && P.Keyword == kwUntil ? P.FirstLoc : NoLoc;
    case TPartKind::CaseElse:
      return Semicolon ? P.FirstLoc : EndsAtOnce ? P.OpenerLoc : NoLoc;
    case TPartKind::ExceptPart:
    case TPartKind::FinallyPart:
      return EndsAtOnce ? P.OpenerLoc : NoLoc;
    case TPartKind::Handler:
      return Semicolon ? P.OpenerLoc : NoLoc;
  }
  return NoLoc;
}

// The empty parts of the kinds given, in parse order.
template <TPartKind... Kinds>
void EmptyParts(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  for (const TStatementPart& P : Rec->StatementParts) {
    if (((P.Kind != Kinds) && ...)) continue;
    if (const TLoc Loc = EmptyPartPlace(P); Loc != NoLoc) Report(Context, Check, Loc, std::string(Check.Title));
  }
}

void EmptyCaseLabels(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  TLocList Places(24, 24);
  for (const TCaseStructure* C : Rec->CaseStructures) {
    if (C == nullptr) continue;
    Places.Clear();
    if (C->CollectEmptyLabels(Places)) ReportPlaces(Context, Check, Places);
  }
}

// No reference of the variable is an argument of unknown passing kind
// (a module run cannot tell what such a routine does with it).
bool NoUnknownArguments(const TAbsBaseElement& Variable) {
  if (Variable.Refs == nullptr) return true;
  const TRefList& Refs = *Variable.Refs;
  for (int32_t I = 0; I < Refs.Count(); ++I)
    if (Refs[I].IsUnkP()) return false;
  return true;
}

void LoopVariablesReadAfterLoop(TCheckContext& Context, const TCheck& Check, bool Possibly) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  IUsagePathSource* Paths = Context.CodePaths();
  if (Rec == nullptr || Paths == nullptr) return;
  for (const TForStructure* F : Rec->ForStructures) {
    if (F == nullptr || F->LoopVariable == nullptr || Suppressed(Context, Check, F->StartLoc)) continue;
    if (Possibly && !Context.WholeProject() && !NoUnknownArguments(*F->LoopVariable)) continue;
    if (LoopVariableReadAfterLoop(*F, *Paths, &Context.Globals.RefListCache, Possibly))
      Report(Context, Check, F->StartLoc, F->LoopVariable->GetName() + " " + std::string(Check.Title));
  }
}

// Counting arguments of unknown passing kind as reads.
void ReadAfterLoopWithUnknownArguments(TCheckContext& Context, const TCheck& Check) {
  LoopVariablesReadAfterLoop(Context, Check, true);
}

void ReadAfterLoopByPlainReads(TCheckContext& Context, const TCheck& Check) {
  LoopVariablesReadAfterLoop(Context, Check, false);
}

void LoopVariablesUnused(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  for (const TForStructure* F : Rec->ForStructures) {
    const TAbsBaseElement* V = F != nullptr ? F->LoopVariable : nullptr;
    if (V == nullptr || Suppressed(Context, Check, F->StartLoc) || !IsLocReported(Modules, F->StartLoc)) continue;
    if (!V->IsLocalScope() || V->IsAbsolute() || F->LoopVariableUsed()) continue;
    Report(Context, Check, F->StartLoc, V->GetName() + " " + std::string(Check.Title));
  }
}

void DuplicateExceptionClasses(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  std::vector<std::string> Seen;
  for (const TTryStructure* T : Rec->TryStructures) {
    if (T == nullptr || T->ExceptLine == -1 || !IsLocReported(Modules, TLoc{T->StartLoc.ModIdx, T->ExceptLine}))
      continue;
    Seen.clear();
    for (const auto& H : T->ExceptionHandlers) {
      if (H == nullptr) continue;
      bool Repeated = false;
      for (const std::string& Name : Seen) Repeated = Repeated || SameText(Name, H->ExceptionTypeName);
      if (Repeated)
        Report(Context, Check, H->StartLoc, std::string(Check.Title));
      else
        Seen.push_back(H->ExceptionTypeName);
    }
  }
}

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
// "Key = M" or "Key <> M" (either way round), or "not" of such a test. The
// members for which the test holds are marked in InSet. False for any other
// form.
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
  if (Op + 1 == Last && PartKey(E, First, Op - 1) == Key)
    Member = MemberAt(E, Last, Enum);
  else if (Op - 1 == First && PartKey(E, Op + 1, Last) == Key)
    Member = MemberAt(E, First, Enum);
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
  InSet.assign(static_cast<size_t>(Enum.Members.Count()), false);
  const auto IndexOf = [&](const TAbsBaseElement* Value) {
    for (int32_t M = 0; Value != nullptr && M < Enum.Members.Count(); ++M)
      if (Enum.Members[M] != nullptr && Enum.Members[M]->NameId == Value->NameId) return M;
    return -1;
  };
  for (size_t V = 0; V < Label.CaseListsLow.size(); ++V) {
    const int32_t Low = IndexOf(Label.CaseListsLow[V]);
    const TAbsBaseElement* End = V < Label.CaseListsHigh.size() ? Label.CaseListsHigh[V] : nullptr;
    const int32_t High = End != nullptr ? IndexOf(End) : Low;
    if (Low < 0 || High < 0) return false;
    for (int32_t M = Low; M <= High; ++M) InSet[static_cast<size_t>(M)] = true;
  }
  return !Label.CaseListsLow.empty();
}

// An if whose then part, with no statement of its own structure, leaves the
// block by an Exit, a raise, a Break or a Continue: what follows it runs
// only where its condition failed.
bool LeavesWhenTrue(const TIfStructure& If, const TCodeStructures& Rec, const TAnalysisGlobals& Globals) {
  if (If.HasElse() || If.MainBlock == nullptr || If.MainBlock->HasNestedStructures() || !IsLocDefined(If.StopLoc))
    return false;
  const auto Inside = [&](const TLoc& L) {
    return L.ModIdx == If.StartLoc.ModIdx && L.Position >= If.StartLoc.Position && L.Position <= If.StopLoc.Position;
  };
  for (const TRaise& R : Rec.Raises)
    if (Inside(R.StartLoc)) return true;
  for (const TRoutineSlot Slot : {rsExit, rsBreak, rsContinue}) {
    const TAbsBaseElement* Jump = AsBase(RoutineSlot(Globals, Slot));
    if (Jump == nullptr || Jump->Refs == nullptr) continue;
    const TRefList& Refs = *Jump->Refs;
    for (int32_t R = 0; R < Refs.Count(); ++R)
      if (Inside(Refs[R].Loc)) return true;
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

void MissingEnumConstants(TCheckContext& Context, const TCheck& Check) {
  const TCodeStructures* Rec = RunCodeStructures(Context.Globals);
  if (Rec == nullptr) return;
  TLocList Places(24, 24);
  TQbxList Constants(100);
  for (const TCaseStructure* C : Rec->CaseStructures) {
    if (C == nullptr) continue;
    Places.Clear();
    Constants.Clear();
    if (!C->MissesEnumValues(&Places, &Constants)) continue;
    const TPascalType* Enum = C->EnumSelector();
    const std::vector<bool> Possible =
        Enum != nullptr ? PossibleMembers(*C, *Enum, *Rec, Context.Globals) : std::vector<bool>();
    for (int32_t I = 0; I < Places.Count(); ++I) {
      const TAbsElement* Constant = I < Constants.GetCount() ? static_cast<const TAbsElement*>(Constants.GetItem(I)) : nullptr;
      if (Constant != nullptr && Enum != nullptr) {
        bool Ruled = false;
        for (int32_t M = 0; M < Enum->Members.Count(); ++M)
          Ruled = Ruled || (Enum->Members[M] == Constant && !Possible[static_cast<size_t>(M)]);
        if (Ruled) continue;
      }
      const std::string Name = Constant != nullptr ? Constant->GetName() : std::string();
      Report(Context, Check, Places[I], "Enumerated constant missing in case structure (" + Name + ")");
    }
  }
}

TCheck StructureCheck(std::string_view Code) {
  return ElementCheck(Code, nullptr, nullptr);
}

TCheck WalkCheck(std::string_view Code, void (*Walk)(TCheckContext&, const TCheck&)) {
  TCheck Check = StructureCheck(Code);
  Check.Walk = Walk;
  return Check;
}

}  // namespace

void CheckForLoopBound(const TExpression& E, int32_t Index, const TExprManager& Manager) {
  const std::string Text = E.SourceText();
  int32_t Start;
  if (EndsWithText(Text, ".Count")) {
    Start = 0;
  } else if (EndsWithText(Text, ".Count-1")) {
    Start = 1;
  } else {
    return;
  }
  if (E.Structure == nullptr || !E.Structure->IsForStructure()) return;
  // The count (less one) must be the whole bound, not a term of it.
  if (HasTopLevelOperatorBefore(E, E.RawCount() - 2 * Start)) return;
  auto* For = static_cast<TForStructure*>(E.Structure);
  for (int32_t I = Index - 1; I > 0 && I < Manager.ExpressionCount(); --I) {
    const TBaseExpression* Before = Manager.Expression(I);
    if (Before->Structure != E.Structure) return;
    int64_t Value = 0;
    if (Before->ContextKind != ecAssFor || Before->ValueKind() != vkInt64 || !Before->EvaluatedInt64(Value)) continue;
    if (static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value))) != Start) continue;
    const TLoc Init = For->ForInitLoc();
    if (Init.ModIdx < 0 || IsExprCheckSuppressed(E.Globals, Init, kStwa7.Section, kStwa7.Number)) continue;
    For->PossibleBadCondition = true;
    return;
  }
}

void AddControlFlowChecks(TCheckRegistry& Registry) {
  Registry.Add(WalkCheck("STWA7", ForLoopsWithBadCondition));
  Registry.Add(WalkCheck("STWA12", IdenticalIfBranches));
  Registry.Add(WalkCheck("WARN20", CodeAfterJumps<false>));
  Registry.Add(WalkCheck("WARN21", CodeAfterJumps<true>));
  Registry.Add(WalkCheck("WARN27", EmptyBlocks));
  Registry.Add(WalkCheck("WARN28", EmptyCaseLabels));
  Registry.Add(WalkCheck("WARN29", EmptyParts<TPartKind::ForBody>));
  Registry.Add(WalkCheck("WARN30", EmptyParts<TPartKind::IfThen, TPartKind::IfElse, TPartKind::CaseElse,
                                              TPartKind::TryElse>));
  Registry.Add(WalkCheck("WARN31", EmptyParts<TPartKind::Handler>));
  Registry.Add(WalkCheck("WARN32", EmptyParts<TPartKind::RepeatBody>));
  Registry.Add(WalkCheck("WARN33", EmptyParts<TPartKind::WhileBody>));
  Registry.Add(WalkCheck("WARN34", EmptyParts<TPartKind::ExceptPart>));
  Registry.Add(WalkCheck("WARN35", EmptyParts<TPartKind::FinallyPart>));
  Registry.Add(WalkCheck("WARN40", ReadAfterLoopWithUnknownArguments));
  Registry.Add(WalkCheck("WARN41", ReadAfterLoopByPlainReads));
  Registry.Add(WalkCheck("WARN42", LoopVariablesUnused));
  Registry.Add(WalkCheck("WARN48", DuplicateExceptionClasses));
  Registry.Add(WalkCheck("WARN57", MissingEnumConstants));
}

}  // namespace kiv
