#include "flow/PExprChecks.h"

#include <array>
#include <charconv>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "flow/PCodeStructures.h"
#include "flow/PExprManager.h"
#include "flow/PExpression.h"
#include "flow/PExpressionToken.h"
#include "flow/PExprValues.h"
#include "flow/PStruct.h"
#include "foundation/GString.h"
#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "model/PRoutineSlots.h"
#include "model/PSubprogHelpers.h"
#include "model/PTypeHelpers.h"
#include "predefined/PRoutinePredicates.h"
#include "source/PSrcMod.h"

namespace kiv {

namespace {

// The catalogue section of REDU20.
constexpr uint8_t kSectionRedu = 7;

}  // namespace

bool IsExprCheckSuppressed(const TAnalysisGlobals* Globals, const TLoc& Loc, uint8_t Section, uint8_t Number) {
  if (Globals == nullptr || !Globals->Settings.SuppressionEnabled || !Globals->SourceModules) return false;
  return IsReportSuppressedAt(*Globals->SourceModules, Loc, Section, Number);
}

TPossibleValuesFn PossibleValuesAlongPaths(IUsageAnalysis& Usage) {
  return [&Usage](TExpression& E) {
    TExprValueArray Values;
    E.EvaluatePossibleValues(Usage, nullptr, Values);
    return Values;
  };
}

// A statement between two locations calls something: a routine of the run, a
// method reached through an object, a member the run does not know, or any
// routine given an argument (one the run does not know has no references). The call may change what is not the
// routine's own, a unit's variable or a field: by itself, or by waiting for a
// lock while another thread sets it.
bool CallsBetween(const TAnalysisGlobals& G, const TExprManager& Manager, const TLoc& From, const TLoc& To) {
  for (int32_t I = 0; I < Manager.ExpressionCount(); ++I) {
    const TBaseExpression* X = Manager.Expression(I);
    if (X != nullptr && X->ContextKind == ecParam && LocInRange(X->Loc, From, To)) return true;
  }
  const TAbsElement* Previous = nullptr;
  for (const TAbsElement* Element : G.Collected.ReferencedElements) {
    if (Element == Previous) continue;
    Previous = Element;
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base == nullptr || Base->Refs == nullptr) continue;
    const bool Routine = Element->IsSubprog() && !IsSafeReadIntrinsic(Element);
    const bool Calls = Base->Refs->AnyInRange(From, To, [Routine](int32_t, const TRef& R) {
      if (Routine || IsArgRefFlags(R.Flags)) return true;
      const TAbsElement* Member = R.Has(TRefFlag::AlsoMemberAccess) ? R.Tag2() : nullptr;
      return R.Has(TRefFlag::AlsoMemberAccess) && (Member == nullptr || Member->IsSubprog());
    });
    if (Calls) return true;
  }
  return false;
}

void CollectCommonSubexpressions(const TExpression& E, TSubexprCandidates& Strings) {
  for (const auto& Sub : E.SubExpressions)
    if (IsCompositeExpression(Sub.get())) CollectCommonSubexpressions(static_cast<const TExpression&>(*Sub), Strings);
  if ((E.HasParent() || E.ContextKind == ecAss) && QualifiesForCommonSubexpression(E))
    Strings.emplace_back(E.SourceText(), &E);
}

namespace {

// A comma outside every pair of parentheses or brackets.
bool HasUngroupedComma(std::span<const TExprToken> Tokens) {
  int32_t Depth = 0;
  for (const TExprToken T : Tokens) {
    switch (T) {
      case etLeftParen:
      case etLeftSubParen:
      case etLeftBracket: ++Depth; break;
      case etRightParen:
      case etRightSubParen:
      case etRightBracket: --Depth; break;
      case etComma:
        if (Depth == 0) return true;
        break;
      default: break;
    }
  }
  return false;
}

// Every operand is a literal or a true constant: the compiler folds the
// expression, so there is nothing to compute twice.
bool FoldedWhenCompiled(const TExpression& E) {
  for (size_t K = 0; K < E.RToks.size(); ++K) {
    switch (E.RToks[K]) {
      case etConstBoolean:
      case etConstFloat:
      case etConstHexInteger:
      case etConstInteger:
      case etConstString:
      case etNil:
      case etLeftParen:
      case etRightParen: break;
      case etConstSymbol: {
        const TAbsElement* Element = K < E.RObjs.size() ? E.RObjs[K] : nullptr;
        if (Element == nullptr || !Element->IsConstant() || Element->IsTypedConstant()) return false;
        break;
      }
      default:
        if (ExprTokenPrecedence(E.RToks[K]) == 0 || E.RToks[K] == etAddressOf || E.RToks[K] == etAs ||
            E.RToks[K] == etIs || E.RToks[K] == etIn)
          return false;
    }
  }
  return true;
}

}  // namespace

bool QualifiesForCommonSubexpression(const TExpression& E) {
  if (E.ContextKind != ecNone && E.ContextKind != ecAss && E.ContextKind != ecIfCond) return false;
  if (E.RawCount() <= 2 || E.RToks.back() == etCaret || E.IsPlainName()) return false;
  if ((E.RToks[0] == etPlus || E.RToks[0] == etMinus) && E.RToks[1] == etSymbol) return false;
  if (E.RToks[0] == etAddressOf || E.RToks[0] == etComma) return false;
  // A comma outside any parentheses makes a list, not one value: the
  // arguments of a routine not known here are parenthesised like a term.
  if (E.HasFlag(efHasComma) && HasUngroupedComma(E.RToks.View())) return false;
  if (FoldedWhenCompiled(E)) return false;
  // A call may have side effects or give another value each time: only
  // the intrinsics that read without effect may stand in a candidate.
  for (const TAbsElement* Element : E.RObjs)
    if (Element != nullptr && Element->IsSubprog() && !IsSafeReadIntrinsic(Element) &&
        !IsIntegerResultIntrinsic(Element))
      return false;
  // So may a name declared nowhere here that takes arguments: as far as can
  // be told it is a call (a new handle each time, say).
  for (size_t K = 0; K + 1 < E.RToks.size(); ++K)
    if (E.RToks[K] == etSymbol && E.RObjs[K] == nullptr &&
        (E.RToks[K + 1] == etLeftParen || E.RToks[K + 1] == etLeftSubParen || E.RToks[K + 1] == etUnkLeftParen))
      return false;
  const TAbsElement* First = E.RObjs[0];
  if (First == nullptr) return true;
  if (const TAnalysisGlobals* G = E.Globals; G != nullptr) {
    if (First == G->RoutineSlots[rsAssigned] || First == G->RoutineSlots[rsOrd]) return false;
  }
  return !IsSafeReadIntrinsic(First) && !First->IsType();
}

bool DiffersFrom(const TExpression& Earlier, const TExpression& Later) {
  if (!(Earlier.RObjs == Later.RObjs)) return true;
  for (const TAbsElement* Element : Earlier.RObjs) {
    const TAbsBaseElement* Base = AsBase(Element);
    if (Base != nullptr && Base->IsWrittenBetween(Earlier.Loc, Later.Loc)) return true;
  }
  return false;
}

namespace {

// The text reads as a whole number or a floating-point number: a literal
// written twice is no subexpression worth naming.
bool IsNumberText(std::string_view T) {
  int64_t I = 0;
  const auto [IEnd, IError] = std::from_chars(T.data(), T.data() + T.size(), I);
  if (IError == std::errc() && IEnd == T.data() + T.size()) return true;
  double D = 0;
  const auto [DEnd, DError] = std::from_chars(T.data(), T.data() + T.size(), D);
  return DError == std::errc() && DEnd == T.data() + T.size();
}

// The routine whose body holds a location, remembering the last body found:
// the list visits one routine's expressions one after another.
class TRoutineFinder {
 public:
  explicit TRoutineFinder(const TAnalysisGlobals& AGlobals) : FGlobals(AGlobals) {}

  const TAbsSubprog* At(const TLoc& Loc) {
    if (FRoutine != nullptr && Loc.ModIdx == FModIdx && Loc.Position >= FBegins && Loc.Position <= FEnds)
      return FRoutine;
    FRoutine = nullptr;
    if (Loc.ModIdx == kNoModule || FGlobals.Modules == nullptr) return nullptr;
    const int I = FGlobals.Modules->SubprogBodyIndexAt(Loc.ModIdx, Loc.Position);
    if (I < 0) return nullptr;
    TAbsSubprog* Subprog = nullptr;
    FGlobals.Modules->GetSubprogBody(Loc.ModIdx, I, FBegins, FEnds, Subprog);
    FModIdx = Loc.ModIdx;
    FRoutine = Subprog;
    return FRoutine;
  }

 private:
  const TAnalysisGlobals& FGlobals;
  const TAbsSubprog* FRoutine = nullptr;
  TModIndex FModIdx = kNoModule;
  int32_t FBegins = 0, FEnds = -1;
};

// The innermost control structure around an expression: a sub-expression
// stands where its outermost expression stands.
const TStructure* StructureAround(const TBaseExpression& E) {
  const TBaseExpression* Outer = &E;
  for (int Guard = 0; Outer->Parent != nullptr && Outer->Structure == nullptr && Guard < 4096; ++Guard)
    Outer = Outer->Parent;
  return Outer->Structure;
}

// The earlier place lies in a branch of an if or case statement (its then or
// else part, a case branch) that does not hold the later place: the paths
// through the other branches reach the later place without the earlier value.
// A place on the statement's first line stands with its condition.
bool InBranchNotHolding(const TStructure* Innermost, const TLoc& Earlier, const TLoc& Later) {
  for (const TStructure* S = Innermost; S != nullptr; S = S->Parent) {
    if (S->IsCaseStructure()) {
      const int32_t Branch = static_cast<const TCaseStructure*>(S)->BranchAt(Earlier);
      if (Branch != -1 && static_cast<const TCaseStructure*>(S)->BranchAt(Later) != Branch) return true;
    } else if (S->IsIfStructure()) {
      if (Earlier.ModIdx == S->StartLoc.ModIdx && Earlier.Position == S->StartLoc.Position) continue;
      const auto* If = static_cast<const TCondStructure*>(S);
      const auto InElse = [&](const TLoc& Loc) {
        return If->ElseBlock != nullptr && LocInRange(Loc, If->ElseBlock->StartLoc, If->StopLoc);
      };
      // A line that the two parts share (... else ...) may belong to either.
      const bool Main = If->InMainBlock(Earlier), Else = InElse(Earlier);
      if ((Main && !Else && !If->InMainBlock(Later)) || (Else && !Main && !InElse(Later))) return true;
    }
  }
  return false;
}

// The comments of one routine's candidates: a text met again names the same
// values there as at the nearest earlier occurrence that every path to it
// runs first (the first such, searching back a bounded number of steps).
void CommentRepeatedCandidates(const TSubexprCandidates& Candidates, TExprManager& Manager) {
  constexpr int kMaxLookBack = 32;
  const size_t N = Candidates.size();
  std::vector<std::string> Texts(N);
  for (size_t K = 0; K < N; ++K) Texts[K] = Trim(Candidates[K].first);
  // The previous candidate with the same text.
  std::vector<size_t> PrevSame(N, N);
  std::unordered_map<std::string_view, size_t> Earlier;
  for (size_t K = 0; K < N; ++K) {
    const auto [It, New] = Earlier.try_emplace(Texts[K], K);
    if (!New) {
      PrevSame[K] = It->second;
      It->second = K;
    }
  }
  const TAnalysisGlobals& G = Manager.Globals();
  TExprCommentLists Comments = Manager.GetComments();
  for (size_t Q = 0; Q < N; ++Q) {
    const std::string& T = Texts[Q];
    if (T.empty() || PrevSame[Q] >= N || IsNumberText(T)) continue;
    const TExpression& Repeated = *Candidates[Q].second;
    const TExpression* First = nullptr;
    int Steps = 0;
    for (size_t K = PrevSame[Q]; K < N && First == nullptr && Steps < kMaxLookBack; K = PrevSame[K], ++Steps) {
      const TExpression& E = *Candidates[K].second;
      if (E.IsEmptyBrackets() || DiffersFrom(E, Repeated) || InBranchNotHolding(StructureAround(E), E.Loc, Repeated.Loc))
        continue;
      First = &E;
    }
    if (First == nullptr || IsExprCheckSuppressed(&G, Repeated.Loc, kSectionRedu, 20)) continue;
    const std::string Where = G.SourceModules && IsLocDefined(First->Loc) ? LocToText(*G.SourceModules, First->Loc) : "";
    AddComment(Comments, TExprComment{Repeated.Loc, "\"" + T + "\"", "See " + Where, kCommentCommonSubexpr});
  }
}

}  // namespace

void AnalyzeCommonSubexpressions(TExprManager& Manager) {
  const TRawExpressions& List = Manager.Expressions();
  TRoutineFinder Finder(Manager.Globals());
  TSubexprCandidates Batch;
  const TAbsSubprog* BatchRoutine = nullptr;
  const int32_t Count = List.Count();
  for (int32_t I = 1; I <= Count; ++I) {
    const TBaseExpression* E = I < Count ? List[I] : nullptr;
    const TAbsSubprog* Routine = nullptr;
    if (E != nullptr) {
      if (!IsCompositeExpression(E) || !E->HasFlag(efInReportedModule)) continue;
      Routine = Finder.At(E->Loc);
      if (Routine == nullptr) continue;
    }
    if (Routine != BatchRoutine) {
      if (!Batch.empty()) CommentRepeatedCandidates(Batch, Manager);
      Batch.clear();
      BatchRoutine = Routine;
    }
    if (E != nullptr) CollectCommonSubexpressions(static_cast<const TExpression&>(*E), Batch);
  }
}

}  // namespace kiv
