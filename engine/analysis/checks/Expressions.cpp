// The expression checks: what decides whether an evaluated expression is a
// finding, and the findings of the expression store, the comments the checks
// filed, one comment kind per check.
#include "analysis/checks/Expressions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "flow/CodeStructures.h"
#include "flow/ExpressionStore.h"
#include "flow/CompositeExpressions.h"
#include "flow/ExpressionTokens.h"
#include "flow/ExpressionValues.h"
#include "flow/ControlStructures.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"
#include "model/RoutineQueries.h"
#include "model/TypeCompatibility.h"
#include "model/TypeKinds.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The option word switches the check on and it is not suppressed at the
// expression's location.
bool CheckRuns(const TExprManager& Manager, const TBaseExpression& E, const TExprCheckId& Check) {
  return (Manager.Options() & Check.Bit) != 0 && !IsExprCheckSuppressed(E.Globals, E.Loc, Check.Section, Check.Number);
}

bool IsNamingToken(TExprToken K) {
  return K == etSymbol || (K >= et_Assigned && K <= et_SizeOf) || K == etConstSymbol || K == etKeyword ||
         K == etMathFunc || K == etSubCall || K == etType || K == etVar;
}

// The position of the etRightParen matching the etLeftParen at Open; -1
// when the group is not closed.
int32_t MatchingParen(const TExprSpan<TExprToken>& Toks, int32_t Open) {
  int Depth = 0;
  for (size_t K = static_cast<size_t>(Open); K < Toks.size(); ++K) {
    if (Toks[K] == etLeftParen) {
      ++Depth;
    } else if (Toks[K] == etRightParen && --Depth == 0) {
      return static_cast<int32_t>(K);
    }
  }
  return -1;
}

// Operators of one level are applied left to right, so a group that stands
// right of an operator of its own level is evaluated first only by its
// parentheses: A + (B xor C) is no A + B xor C, nor A - (B + C) an A - B + C.
// Without them the same value comes only when every operator of that level
// directly inside the group is the one before it and that one is
// associative (A + (B + C), A and (B and C)). A sign is no operator between
// operands.
bool RegroupsAlike(const TExprSpan<TExprToken>& Toks, int32_t Open, int32_t Close, int Level) {
  const TExprToken Before = Toks[static_cast<size_t>(Open - 1)];
  const bool Associative =
      Before == etPlus || Before == etMultiply || Before == etAnd || Before == etOr || Before == etXor;
  int Depth = 0;
  for (int32_t K = Open + 1; K < Close; ++K) {
    const TExprToken T = Toks[static_cast<size_t>(K)];
    if (T == etLeftParen || T == etLeftBracket || T == etLeftSubParen) {
      ++Depth;
    } else if (T == etRightParen || T == etRightBracket || T == etRightSubParen) {
      --Depth;
    } else if (Depth == 0 && ExprTokenPrecedence(T) == Level) {
      const bool Sign = (T == etPlus || T == etMinus) &&
                        (K == Open + 1 || ExprTokenPrecedence(Toks[static_cast<size_t>(K - 1)]) > 0);
      if (!Sign && (!Associative || T != Before)) return false;
    }
  }
  return true;
}

// The predefined Currency: a float kind, yet its values are exact.
bool IsCurrencyBottom(const TAnalysisGlobals* G, const TAbsBaseElement* Bottom) {
  if (G == nullptr || Bottom == nullptr) return false;
  const int32_t CurrencyAtom = G->LookupName("Currency");
  return CurrencyAtom >= 0 && Bottom == G->PredefinedTypeRegister.Find(CurrencyAtom);
}

// Real-typed, but not Currency.
bool HasRealType(const TAbsElement* Element) {
  const TAbsBaseElement* Base = AsBase(Element);
  if (Base == nullptr) return false;
  const TAbsBaseElement* Bottom = Base->GetBottomType();
  if (!(HasRealKind(Bottom) || TypeKindOf(Base) == ktFloat)) return false;
  return !IsCurrencyBottom(Base->Globals, Bottom);
}

// The position that names a comparison operand next to the operator at K:
// before it the last name (a call's name when its arguments close there),
// after it the last name of the dotted chain that starts there; -1 when
// there is none.
int32_t OperandNamePos(const TExprSpan<TExprToken>& Toks, size_t K, bool Before) {
  if (Before) {
    if (K == 0) return -1;
    int32_t P = static_cast<int32_t>(K) - 1;
    if (Toks[static_cast<size_t>(P)] == etRightSubParen || Toks[static_cast<size_t>(P)] == etKnownFuncRParen) {
      int Depth = 0;
      for (; P >= 0; --P) {
        const TExprToken T = Toks[static_cast<size_t>(P)];
        if (T == etRightSubParen || T == etKnownFuncRParen) ++Depth;
        if ((T == etLeftSubParen || T == etKnownFuncLParen) && --Depth == 0) break;
      }
      --P;
    }
    return P;
  }
  size_t P = K + 1;
  if (P >= Toks.size()) return -1;
  while (P + 2 < Toks.size() && Toks[P + 1] == etDot && IsNamingToken(Toks[P + 2])) P += 2;
  return static_cast<int32_t>(P);
}

// The operand at position P (-1: none) is a Currency variable, field or
// call: a float literal compared with it is converted to its exact
// fixed-point value.
bool IsCurrencyOperand(const TExpression& E, int32_t P) {
  if (P < 0 || P >= E.RawCount()) return false;
  const TAbsElement* Named = E.RObjs[static_cast<size_t>(P)];
  if (const TPascalFunction* F = AsFunction(Named); F != nullptr && F->ResultVar) Named = F->ResultVar.get();
  const TAbsBaseElement* Base = AsBase(Named);
  return Base != nullptr && IsCurrencyBottom(Base->Globals, Base->GetBottomType());
}

// A processed position holding a real-typed variable, or a float literal
// unless the other operand (at Other) is of Currency type.
bool IsFloatOperand(const TExpression& E, size_t K, int32_t Other) {
  if (K >= E.PToks.size()) return false;
  if (E.PToks[K] == etConstFloat) return !IsCurrencyOperand(E, Other);
  return E.PToks[K] == etVar && HasRealType(E.RObjs[K]);
}

}  // namespace

void RunChecks(TExpression& E, int32_t Index, TExprCommentLists& Comments, const TPossibleValuesFn& PossibleValues,
               TExprManager& Manager) {
  // Each check that runs; a check that raises ends the run, named.
  auto Run = [&](const TExprCheckId& Check, auto&& Body) {
    if (CheckRuns(Manager, E, Check)) RunNamedCheck(Check.Code, Body);
  };
  Run(kRedu19, [&] { CheckRedundantParentheses(E, Comments); });
  Run(kWarn58, [&] { CheckMixedPrecedence(E, Comments); });
  Run(kWarn59, [&] {
    TExprToken Op = etNone;
    int32_t Pos = -1;
    if (E.FindFirstComparison(Op, Pos)) CheckFloatComparison(E, Comments);
  });
  Run(kWarn60, [&] { CheckConstantCondition(E, Comments, PossibleValues); });
  if (E.ContextKind == ecParam) Run(kRedu21, [&] { CheckOmittableDefault(E, Comments); });
  if (E.ContextKind == ecIfCond && E.Structure != nullptr)
    Run(kRedu22, [&] { CheckRepeatedCondition(E, Comments, Manager); });
  if (E.ContextKind == ecToCond) Run(kStwa7, [&] { CheckForLoopBound(E, Index, Manager); });
}

namespace {

// Parts of the array bounds' contexts are not checked.
bool HasCheckedContext(const TBaseExpression& E) { return E.ContextKind == ecNone || E.ContextKind > ecArrLoDec; }

void CheckParts(TExpression& E, int32_t Index, TExprCommentLists& Comments, const TPossibleValuesFn& PossibleValues,
                TExprManager& Manager) {
  for (auto It = E.SubExpressions.rbegin(); It != E.SubExpressions.rend(); ++It)
    if (IsCompositeExpression(It->get()))
      CheckParts(static_cast<TExpression&>(**It), Index, Comments, PossibleValues, Manager);
  if (!HasCheckedContext(E)) return;
  RunChecks(E, Index, Comments, PossibleValues, Manager);
  // A literal argument is no expression of its own: an argument's own
  // arguments are judged with it, those of any other expression here.
  if (E.ContextKind == ecParam) return;
  for (const auto& Sub : E.SubExpressions)
    if (!IsCompositeExpression(Sub.get()) && Sub->ContextKind == ecParam && CheckRuns(Manager, *Sub, kRedu21))
      RunNamedCheck(kRedu21.Code, [&] { CheckOmittableDefault(*Sub, Comments); });
}

}  // namespace

void CheckExpressionStep(TBaseExpression& E, int32_t Index, TExprCommentLists& Comments,
                         const TPossibleValuesFn& PossibleValues, TExprManager& Manager) {
  if (IsCompositeExpression(&E)) {
    CheckParts(static_cast<TExpression&>(E), Index, Comments, PossibleValues, Manager);
    return;
  }
  auto Run = [&](const TExprCheckId& Check, auto&& Body) {
    if (CheckRuns(Manager, E, Check)) RunNamedCheck(Check.Code, Body);
  };
  if (E.ContextKind == ecParam) Run(kRedu21, [&] { CheckOmittableDefault(E, Comments); });
  Run(kWarn60, [&] { CheckLiteralCondition(E, Comments); });
}

void CheckRedundantParentheses(const TExpression& E, TExprCommentLists& Comments) {
  // A "(" right after a word of inactive code opens, in the other branch,
  // the argument of a cast or a call ({$ifdef FPC}Double{$endif}(X)) or the
  // operand of an operator ({$ifdef X}A and{$endif}(B < C)): the
  // parentheses serve that branch.
  if (E.HasParent() || !E.HasFlag(efHasParen) || E.HasFlag(efParenAfterInactive)) return;
  const auto& T = E.RToks;
  const int32_t N = E.RawCount();
  auto LevelAt = [&](int32_t K) { return K >= 0 && K < N ? ExprTokenPrecedence(T[static_cast<size_t>(K)]) : 0; };
  for (int32_t Start = 0; Start < N;) {
    int32_t O = -1;
    for (int32_t K = Start; K < N; ++K)
      if (T[static_cast<size_t>(K)] == etLeftParen) {
        O = K;
        break;
      }
    if (O < 0) return;
    const int32_t C = MatchingParen(T, O);
    if (C < 0) return;
    Start = O + 1;
    const TExprToken Before = O > 0 ? T[static_cast<size_t>(O - 1)] : etNone;
    // A generic instance's arguments or a typecast: the parentheses belong to the syntax.
    if (Before == etGreater || Before == etVar) continue;
    // A group that opens and closes with groups of its own: doubled
    // parentheses when the inner pair spans it, otherwise operators between
    // the inner groups, which are judged by their own binding.
    const bool GroupsInside =
        T[static_cast<size_t>(O + 1)] == etLeftParen && T[static_cast<size_t>(C - 1)] == etRightParen;
    bool Redundant = false;
    if (C == O + 2 && (O == 0 || !IsNamingToken(Before))) {
      Redundant = true;
    } else if (GroupsInside && MatchingParen(T, O + 1) == C - 1) {
      Redundant = true;
    } else {
      int M = 0;
      for (int32_t K = O + 1; K < C; ++K) {
        if (GroupsInside && T[static_cast<size_t>(K)] == etLeftParen) K = MatchingParen(T, K);
        if (K < 0) break;
        M = std::max(M, LevelAt(K));
      }
      if (M == 0) continue;
      // A selector after the group (a member, an element, a dereference)
      // applies to all of it: (A + B).ToString, (Obj as TShape).Width.
      const TExprToken Next = C + 1 < N ? T[static_cast<size_t>(C + 1)] : etNone;
      if (Next == etDot || Next == etLeftBracket || Next == etCaret) continue;
      const int B = LevelAt(O - 1);
      const int After = LevelAt(C + 1);
      // Operators between inner groups that bind tighter than those on both
      // sides group without the parentheses (an and inside an or); looser
      // ones (an or inside an and) need them.
      const auto Tighter = [M](int Level) { return Level == 0 || M < Level; };
      if (B == M && After == M) {
        if (!RegroupsAlike(T, O, C, M)) continue;
        Redundant = true;
      } else if (GroupsInside && (B != 0 || After != 0)) {
        if (!Tighter(B) || !Tighter(After)) continue;
        Redundant = true;
      } else if (B != 0 || After != 0) {
        continue;
      } else {
        // A math function or a type before the group takes it as its argument.
        Redundant = O == 0 || (Before != etMathFunc && Before != etType);
      }
    }
    if (Redundant) {
      AddComment(E, Comments, kRedu19.CommentKind, "");
      return;
    }
  }
}

void CheckMixedPrecedence(const TExpression& E, TExprCommentLists& Comments) {
  // The kinds at parenthesis depth 0, each group standing as one operand.
  TExprTokenArray Top;
  std::vector<bool> Group;
  int Depth = 0;
  for (TExprToken K : E.RToks) {
    if (K == etLeftParen) {
      if (Depth++ == 0) {
        Top.push_back(etSymbol);
        Group.push_back(true);
      }
    } else if (K == etRightParen) {
      if (Depth > 0) --Depth;
    } else if (Depth == 0) {
      Top.push_back(K);
      Group.push_back(false);
    }
  }
  // A sign before an operand is no operator of the additive level: a plus
  // or minus that stands first or right after another operator (`A and -8`,
  // `A * -B`, `X < -1`) takes the operand after it. A unary operator before
  // a group is one operand with it: the parentheses show all it applies to.
  // A unary operator right after a binary one can take nothing but the
  // operand after it (`A and not B`): one reading.
  TExprTokenArray Toks;
  for (size_t K = 0; K < Top.size(); ++K) {
    const bool Sign =
        (Top[K] == etPlus || Top[K] == etMinus) && (K == 0 || ExprTokenPrecedence(Top[K - 1]) > 0);
    const bool Unary = ExprTokenPrecedence(Top[K]) == 1;
    const bool OnGroup = Unary && K + 1 < Top.size() && Group[K + 1];
    const bool AfterOperator = Unary && K > 0 && ExprTokenPrecedence(Top[K - 1]) > 1;
    if (!Sign && !OnGroup && !AfterOperator) Toks.push_back(Top[K]);
  }
  if (Toks.size() <= 3) return;

  struct TSeen {
    TExprToken Op = etNone;
    size_t Pos = 0;
  };
  std::array<TSeen, 4> Seen{};
  TSeen A, B;
  bool Found = false;
  auto Decide = [&](bool Last) {
    std::array<const TSeen*, 2> Two{};
    size_t Held = 0;
    for (const TSeen& S : Seen)
      if (S.Op != etNone && Held < 2) Two[Held++] = &S;
    if (Held == 2) {
      A = *Two[0];
      B = *Two[1];
      Found = true;
    } else if (!Last) {
      Seen = {};
    }
  };
  for (size_t K = 0; K < Toks.size() && !Found; ++K) {
    const TExprToken T = Toks[K];
    if (T == etComma || IsComparisonExprToken(T)) {
      Decide(false);
      continue;
    }
    const int Level = ExprTokenPrecedence(T);
    if (Level > 0) Seen[static_cast<size_t>(Level - 1)] = TSeen{T, K};
  }
  if (!Found) Decide(true);
  if (!Found) return;
  const size_t Lo = std::min(A.Pos, B.Pos);
  const size_t Hi = std::max(A.Pos, B.Pos);
  for (size_t K = Lo + 1; K < Hi; ++K) {
    const TExprToken T = Toks[K];
    // An index or a call's arguments between them are grouped already.
    if (T == etLeftBracket || T == etRightBracket || T == etLeftSubParen || T == etRightSubParen) return;
  }
  std::string Text = "Mixing \"";
  Text += ExprTokenSpelling(A.Op);
  Text += "\" and \"";
  Text += ExprTokenSpelling(B.Op);
  Text += '"';
  AddComment(E, Comments, kWarn58.CommentKind, Text);
}

void CheckFloatComparison(const TExpression& E, TExprCommentLists& Comments) {
  for (size_t K = 0; K < E.PToks.size(); ++K) {
    // An ordering comparison of floats is sound; only a test of equality
    // trips over rounding.
    if (E.PToks[K] != etEqual && E.PToks[K] != etNotEqual) continue;
    const int32_t LeftName = OperandNamePos(E.PToks, K, true);
    const int32_t RightName = OperandNamePos(E.PToks, K, false);
    if (IsFloatOperand(E, K + 1, LeftName) || (K > 0 && IsFloatOperand(E, K - 1, RightName))) {
      AddComment(E, Comments, kWarn59.CommentKind, "");
      return;
    }
  }
}

namespace {

// A nested routine called from inside a loop, by itself, by a routine it is
// nested in or by another nested routine of the same outer one that calls
// it: each round meets the variables of the routines around it as the
// rounds before left them, which the paths from the outer routine's start
// do not show.
bool CalledFromLoop(const TAbsSubprog* Routine, const TCodeStructures& Rec) {
  const TAbsSubprog* Outer = Routine != nullptr ? Routine->OutermostSubprogOwner() : nullptr;
  if (Outer == nullptr) return false;
  std::vector<const TAbsSubprog*> Callers{Routine};
  const auto Add = [&](const TAbsSubprog* S) {
    if (S != nullptr && S != Outer && IsWithinRoutine(S, Outer) &&
        std::find(Callers.begin(), Callers.end(), S) == Callers.end())
      Callers.push_back(S);
  };
  for (size_t I = 0; I < Callers.size(); ++I) {
    const TAbsSubprog* S = Callers[I];
    if (S->Refs)
      for (int32_t K = 0; K < S->Refs->Count(); ++K)
        if (IsInLoopStructure((*S->Refs)[K].Loc, Rec)) return true;
    Add(S->SubprogOwner);
    for (const TAbsSubprog* Caller : S->CalledBy) Add(Caller);
  }
  return false;
}

// The expression is one literal or named constant, bare or in parentheses
// ("(True)"): a value written out, which parentheses do not make a
// condition.
bool IsLoneConstant(const TExpression& E) {
  int32_t Pos = -1;
  for (int32_t K = 0; K < static_cast<int32_t>(E.PToks.size()); ++K) {
    const TExprToken T = E.PToks[static_cast<size_t>(K)];
    if (T == etNone || IsParenExprToken(T)) continue;
    if (Pos >= 0) return false;
    Pos = K;
  }
  if (Pos < 0) return false;
  const TAbsElement* Named = Pos < E.RawCount() ? E.RObjs[static_cast<size_t>(Pos)] : nullptr;
  switch (E.PToks[static_cast<size_t>(Pos)]) {
    case etConstBoolean:
    case etConstFloat:
    case etConstHexInteger:
    case etConstInteger:
    case etConstString:
    case etConstSymbol:
    case etNil: return true;
    default: return Named != nullptr && Named->IsConstant();
  }
}

// The truth value a condition's part always has, when its evaluation or
// its one possible value gives one.
bool ConstantTruth(const TExpression& E, const TExprValueArray& Values, bool& Value) {
  if (Values.size() == 1 && Values[0].ValueKind == vkBoolean) {
    Value = Values[0].Value.AsBoolean;
    return true;
  }
  if (Values.empty() && E.HasFlag(efEvaluated) && E.ValueKind() == vkBoolean) {
    Value = E.ExprValue.Value.AsBoolean;
    return true;
  }
  return false;
}

// A part of a condition in parentheses with a constant truth value leaves
// the condition open where an operator beside the group lets the other
// operand decide: "and" beside a True part, "or" beside a False one, "xor"
// beside any ((GOSType = otWindows) and Conn.DosMode). Groups that fill
// their parent pass the question on to the parent's parent.
bool LeavesConditionOpen(const TExpression& Part, bool Value) {
  TChainGuard Guard;
  for (const TBaseExpression* E = &Part; E->Parent != nullptr && Guard.Next(E); E = E->Parent) {
    const TExpression& P = *E->Parent;
    const int32_t N = P.RawCount();
    const int32_t Before = E->FirstIndexInParent - 2;
    const int32_t After = E->LastIndexInParent + 2;
    for (const int32_t K : {Before, After}) {
      if (K < 0 || K >= N) continue;
      const TExprToken Op = P.RToks[static_cast<size_t>(K)];
      if (Op == etXor || (Op == etAnd && Value) || (Op == etOr && !Value)) return true;
      if (Op != etAnd && Op != etOr) return false;
    }
  }
  return false;
}

}  // namespace

void CheckConstantCondition(TExpression& E, TExprCommentLists& Comments,
                            const TPossibleValuesFn& PossibleValues) {
  if (E.ContextKind != ecAss && E.ContextKind != ecIfCond) return;
  const TAnalysisGlobals* G = E.Globals;
  if (G == nullptr) return;
  // Jumps and loops give paths the value analysis does not follow.
  const TAbsSubprog* Routine = FindSubprogAt(*G, E.Loc);
  if (HasJumpLabels(Routine)) return;
  if (const TCodeStructures* Rec = RunCodeStructures(*G);
      Rec != nullptr && (IsInLoopStructure(E.Loc, *Rec) || CalledFromLoop(Routine, *Rec)))
    return;

  const TExprValueArray Values = PossibleValues ? PossibleValues(E) : TExprValueArray();
  const bool OneConstantToken = E.RawCount() == 1 && E.RObjs[0] != nullptr && E.RObjs[0]->IsConstant();
  // Assigned, a constant written out is the value meant, not a condition.
  const bool AssignedConstant = E.ContextKind == ecAss && IsLoneConstant(E);
  bool Constant = false;
  if (Values.empty() && E.HasFlag(efEvaluated) && E.ValueKind() == vkBoolean && !OneConstantToken &&
      !AssignedConstant)
    Constant = true;
  if (!Values.empty() && E.ValueKind() == vkBoolean && Values[0].ValueKind != vkUnknown && !AssignedConstant)
    Constant = true;
  // A sub-expression of the condition that is no truth value (the argument of a call
  // in it, Int64(N) passed on) is no condition of its own.
  const bool Condition = E.Parent == nullptr || Values.empty() || Values[0].ValueKind == vkBoolean;
  if (Values.size() == 1 && Values[0].ValueKind != vkUnknown && E.ContextKind != ecAss && Condition) Constant = true;
  bool Truth = false;
  if (Constant && E.HasParent() && ConstantTruth(E, Values, Truth) && LeavesConditionOpen(E, Truth)) Constant = false;
  if (Constant) AddComment(E, Comments, kWarn60.CommentKind, "");

  int32_t Processed = 0;
  for (TExprToken K : E.PToks)
    if (K != etNone) ++Processed;
  TExprToken Op = etNone;
  int32_t Pos = -1;
  if (Processed > 2 && E.FindFirstComparison(Op, Pos) && SameText(E.RawTextBefore(Pos), E.RawTextAfter(Pos)))
    AddComment(E, Comments, kWarn60.CommentKind, "");
}

namespace {

// "while True do" and "until False" are the written forms of an endless loop
// left through Break, Exit or raise, "until True" that of a block run once
// that Break leaves early: the constant is what the code means.
bool IsIntendedLoopConstant(const TBaseExpression& E) {
  const auto* Literal = dynamic_cast<const TBooleanExpression*>(&E);
  if (Literal == nullptr) return false;
  return (E.ContextKind == ecWhileCond && Literal->Value) || E.ContextKind == ecUntilCond;
}

}  // namespace

void CheckLiteralCondition(const TBaseExpression& E, TExprCommentLists& Comments) {
  if (IsIntendedLoopConstant(E)) return;
  if (E.ContextKind == ecIfCond || E.ContextKind == ecUntilCond || E.ContextKind == ecWhileCond)
    AddComment(E, Comments, kWarn60.CommentKind, "");
}

namespace {

// An argument recorded while its call was read names the routine found by
// name; which overload the call binds is known only when its argument list
// closes, and that overload is referenced there: on the lines from the last
// argument's start up to the next expression's. Where one overload of the
// name is referenced there, the call chose it. An argument that itself calls
// one of them (F(1, F(2))), two calls there that chose two of them, or a call
// bound to none of them (an interface method's implementor) keep the routine
// found by name.
const TAbsSubprog* ChosenOverload(const TBaseExpression& E, const TAbsSubprog* Sub) {
  if (Sub == nullptr || !Sub->IsOverload()) return Sub;
  std::vector<TAbsElement*> Overloads;
  CollectCallCandidates(Sub, Sub->NumGenericParams, E.ParamIndex + 1, Overloads);
  if (Overloads.empty()) return Sub;
  Overloads.push_back(const_cast<TAbsSubprog*>(Sub));
  // An argument of a call inside a recorded expression (Writeln(F(1, 2)))
  // is one of its parts: the recorded expression names that call once.
  const TBaseExpression* Outer = &E;
  for (int Guard = 0; Outer->Parent != nullptr && Guard < 4096; ++Guard) Outer = Outer->Parent;
  int Named = 0;
  if (const TExpression* X = Outer->AsExpression())
    Named = static_cast<int>(std::ranges::count_if(X->RObjs, [&](const TAbsElement* Element) {
      return Element != nullptr && std::ranges::find(Overloads, Element) != Overloads.end();
    }));
  if (Named != (Outer != &E ? 1 : 0)) return Sub;
  const int32_t First = E.Loc.Position;
  int32_t Next = First;
  const IExprManager* Manager = E.Globals != nullptr ? E.Globals->ExprManager : nullptr;
  if (Manager != nullptr && static_cast<int32_t>(Outer->Id) + 1 < Manager->ExpressionCount())
    if (const TLoc Bound = Manager->Expression(static_cast<int32_t>(Outer->Id) + 1)->Loc;
        Bound.ModIdx == E.Loc.ModIdx && Bound.Position > First)
      Next = Bound.Position;
  // The one overload referenced on the lines From to To; nil for none or several.
  bool Several = false;
  const auto ReferencedOn = [&](int32_t From, int32_t To) {
    const TAbsSubprog* Found = nullptr;
    for (const TAbsElement* Candidate : Overloads) {
      const TAbsBaseElement* Base = AsBase(Candidate);
      if (Base == nullptr || Base->Refs == nullptr) continue;
      const TRefList& Refs = *Base->Refs;
      for (int32_t K = 0; K < Refs.Count(); ++K) {
        const TLoc& L = Refs[K].Loc;
        if (L.ModIdx != E.Loc.ModIdx || L.Position < From || L.Position > To || !Refs[K].Has(TRefFlag::Read))
          continue;
        if (Found != nullptr && Found != Candidate) Several = true;
        Found = AsSubprog(Candidate);
      }
    }
    return Several ? nullptr : Found;
  };
  const TAbsSubprog* Chosen = ReferencedOn(First, std::max(First, Next - 1));
  if (Chosen == nullptr && !Several && Next > First) Chosen = ReferencedOn(Next, Next);
  return Chosen != nullptr ? Chosen : Sub;
}

// The routine an argument is passed to, when it has default parameters and
// the argument's position is not before the first of them.
const TAbsSubprog* DefaultedCallee(const TBaseExpression& E) {
  if (!E.HasFlag(efLastParam) || E.ParamIndex < 0) return nullptr;
  const TAbsSubprog* Sub = ChosenOverload(E, AsSubprog(E.ObjBefore));
  if (Sub == nullptr || !Sub->HasDefaultParams()) return nullptr;
  const int First = Sub->FirstDefaultParamIndex();
  if (First != 0 && E.ParamIndex < First) return nullptr;
  return Sub;
}

// The raw token at K is a name bound to nothing the run knows: a member of
// an object of a type it did not find (inside a with of one, or inherited
// from an ancestor it did not find), or a unit's variable or function.
bool IsUnknownName(const TExpression& E, size_t K) {
  if (E.RToks[K] != etSymbol || K >= E.RObjs.size() || E.RObjs[K] != nullptr || K >= E.RStrs.size()) return false;
  const std::string_view Text = E.ValueText(E.RStrs[K]);
  return !Text.empty() && (std::isalpha(static_cast<unsigned char>(Text[0])) != 0 || Text[0] == '_');
}

// An open array parameter (array of const, array of T) has no type of its
// own: it takes a constructor [..] or an array of its element type, never a
// single value. An argument of the routine's parameter Own is one of those
// when that parameter is an array whose elements it may take, a set (whose
// constructor reads as one) or of a type not known.
bool OpenArrayMayTake(const TPascalParameter& Open, const TPascalParameter* Own) {
  if (Own == nullptr || Own->PasTypeKind == ktUnknown || Own->PasTypeKind == ktSet) return true;
  if (!Own->IsArrayType()) return false;
  const int KindA = Open.BaseTypeKind, KindB = Own->BaseTypeKind;
  return KindA == ktUnknown || KindB == ktUnknown || AreKindsAssignable(KindA, KindB);
}

// A parameter of another overload may take the argument that the routine's
// parameter at the same place takes: an open array's argument only when it
// is an array, a set or of a type not known; otherwise a type not known on either side, one
// type or compatible ones, or kinds of one family (integers, reals,
// strings). Distinct classes and interfaces take distinct objects.
bool MayTakeSameArgument(const TPascalParameter* Other, const TPascalParameter* Own) {
  if (Other != nullptr && Other->PasType == nullptr && Other->PasTypeKind == ktArrayDyn)
    return OpenArrayMayTake(*Other, Own);
  if (Own != nullptr && Own->PasType == nullptr && Own->PasTypeKind == ktArrayDyn)
    return Other == nullptr || Other->PasTypeKind == ktUnknown || Other->PasTypeKind == ktSet ||
           Other->IsArrayType();
  const TAbsElement* A = Other != nullptr ? Other->PasType : nullptr;
  const TAbsElement* B = Own != nullptr ? Own->PasType : nullptr;
  if (A == nullptr || B == nullptr) return true;
  const int KindA = TypeKindOf(A), KindB = TypeKindOf(B);
  if (KindA == ktUnknown || KindB == ktUnknown || AreCompatibleTypes(A, B)) return true;
  for (const int Kind : {KindA, KindB})
    if (Kind == ktClass || Kind == ktInterface) return false;
  return AreKindsAssignable(KindA, KindB) || AreKindsAssignable(KindB, KindA);
}

// Both parameters are of one type, known or not.
bool AreOfOneType(const TPascalParameter* Other, const TPascalParameter* Own) {
  if (Other == nullptr || Own == nullptr || Other->PasType == nullptr) return false;
  return Other->PasType == Own->PasType || Other->GetBottomType() == Own->GetBottomType();
}

// Another overload may take the arguments before the last one: the call
// without it would bind that one or be ambiguous. Not one that takes the
// last argument by a parameter of the routine's own type there: the call
// chose the routine over it by the arguments before, and so does the
// shorter one.
bool ShorterCallBindsOther(const TAbsSubprog& Sub, int ArgCount) {
  if (!Sub.IsOverload()) return false;
  std::vector<TAbsElement*> Others;
  CollectCallCandidates(&Sub, Sub.NumGenericParams, ArgCount, Others);
  return std::ranges::any_of(Others, [&](const TAbsElement* Other) {
    const TAbsSubprog* O = AsSubprog(Other);
    if (O != nullptr && AreOfOneType(O->ParamOrNil(ArgCount), Sub.ParamOrNil(ArgCount))) return false;
    for (int I = 0; O != nullptr && I < ArgCount; ++I)
      if (!MayTakeSameArgument(O->GetParam(I), Sub.GetParam(I))) return false;
    return O != nullptr;
  });
}

}  // namespace

void CheckOmittableDefault(const TBaseExpression& E, TExprCommentLists& Comments) {
  if (IsCompositeExpression(&E)) {
    const auto& X = static_cast<const TExpression&>(E);
    if (X.HasSubExpressions()) {
      for (auto It = X.SubExpressions.rbegin(); It != X.SubExpressions.rend(); ++It)
        if (DefaultedCallee(**It) != nullptr) {
          CheckOmittableDefault(**It, Comments);
          return;
        }
      return;
    }
  }
  const TAbsSubprog* Sub = DefaultedCallee(E);
  if (Sub == nullptr || E.ParamIndex >= Sub->ParamCount() || ShorterCallBindsOther(*Sub, E.ParamIndex)) return;
  const TPascalParameter* Param = Sub->ParamOrNil(E.ParamIndex);
  const TAbsTypedElement* Typed = Param;
  if (Typed == nullptr || !Typed->IsDefaultParam() || Typed->ExpressionCount() == 0) return;
  const TBaseExpression* Default = Typed->Expressions()[0];
  if (Default == nullptr || E.ValueKind() == vkUnknown) return;
  // A default left unevaluated (its module is not reported on) is compared
  // by its text.
  bool Same = false;
  if (!IsCompositeExpression(Default) || (Default->HasFlag(efEvaluated) && Default->ValueKind() != vkUnknown)) {
    Same = Default->ValueKind() == E.ValueKind() && Default->ValueId() == E.ValueId();
  } else {
    Same = E.SourceText() != "!" && SameText(Default->SourceText(), E.SourceText());
  }
  if (Same) AddComment(E, Comments, kRedu21.CommentKind, "");
}

void CheckRepeatedCondition(const TExpression& E, TExprCommentLists& Comments, const TExprManager& Manager) {
  const TStructure* S = E.Structure;
  if (S == nullptr || !S->IsIfStructure() || !S->HasNoNestedStructures() || S->IsTopLevel()) return;
  const std::string Text = E.SourceText();
  for (const TStructure* Outer = S->Parent; Outer != nullptr; Outer = Outer->Parent) {
    if (!Outer->IsIfStructure()) continue;
    const TBaseExpression* Cond = Manager.FindStructureExpression(Outer);
    if (Cond == nullptr || !IsCompositeExpression(Cond)) continue;
    if (IsExprCheckSuppressed(E.Globals, Cond->Loc, kRedu22.Section, kRedu22.Number)) continue;
    if (Cond->SourceText() != Text) continue;
    const TAnalysisGlobals* G = E.Globals;
    for (size_t K = 0; K < E.RObjs.size(); ++K) {
      const TAbsElement* Element = E.RObjs[K];
      // What the name stands for is not known: it is shared like a field.
      if (Element == nullptr && IsUnknownName(E, K) && G != nullptr && CallsBetween(*G, Manager, Cond->Loc, E.Loc))
        return;
      if (Element == nullptr) continue;
      if (Element->IsFunctionOrOperator() || E.CallsThroughVariableAt(K)) return;
      const TAbsBaseElement* Base = AsBase(Element);
      if (Base == nullptr) continue;
      if (IsReadWrittenBetween(E, K, Cond->Loc, E.Loc)) return;
      // What a local reaches through (a field of the object it holds, what
      // it points to) is shared like a unit's variable.
      const bool ReachesThrough = K + 1 < E.RToks.size() && (E.RToks[K + 1] == etDot || E.RToks[K + 1] == etCaret);
      const bool Shared = (!Base->IsLocalScope() || ReachesThrough) && !Base->IsConstant();
      if (Shared && G != nullptr && CallsBetween(*G, Manager, Cond->Loc, E.Loc)) return;
    }
    const std::string Where = G != nullptr && G->SourceModules ? LocToText(*G->SourceModules, Cond->Loc) : "";
    AddComment(E, Comments, kRedu22.CommentKind, "Already checked in " + Where);
    return;
  }
}

void CollectCommonSubexpressions(const TExpression& E, TSubexprCandidates& Strings) {
  for (const auto& Sub : E.SubExpressions)
    if (IsCompositeExpression(Sub.get())) CollectCommonSubexpressions(static_cast<const TExpression&>(*Sub), Strings);
  if ((E.HasParent() || E.ContextKind == ecAss) && QualifiesForCommonSubexpression(E))
    Strings.emplace_back(E.SourceText(), &E);
}

namespace {

// A token outside every pair of parentheses or brackets that Test takes.
template <class TTest>
bool AnyUngrouped(std::span<const TExprToken> Tokens, TTest Test) {
  int32_t Depth = 0;
  for (const TExprToken T : Tokens) {
    switch (T) {
      case etLeftParen:
      case etLeftSubParen:
      case etUnkLeftParen:
      case etLeftBracket: ++Depth; break;
      case etRightParen:
      case etRightSubParen:
      case etUnkRightParen:
      case etRightBracket: --Depth; break;
      default:
        if (Depth == 0 && Test(T)) return true;
        break;
    }
  }
  return false;
}

// A comma outside every pair of parentheses or brackets.
bool HasUngroupedComma(std::span<const TExprToken> Tokens) {
  return AnyUngrouped(Tokens, [](TExprToken T) { return T == etComma; });
}

// The raw token at K is the ".." of a range.
bool IsRangeToken(const TExpression& E, size_t K) {
  return E.RToks[K] == etSymbol && K < E.RObjs.size() && E.RObjs[K] == nullptr && K < E.RStrs.size() &&
         E.ValueText(E.RStrs[K]) == "..";
}

// The raw token at K stands alone as an element or a range bound of a set
// constructor: "[", "," or ".." before it and "]", "," or ".." after it.
bool IsLoneSetElement(const TExpression& E, size_t K) {
  if (K == 0 || K + 1 >= E.RToks.size()) return false;
  const bool OpensBefore = E.RToks[K - 1] == etLeftBracket || E.RToks[K - 1] == etComma || IsRangeToken(E, K - 1);
  const bool ClosesAfter = E.RToks[K + 1] == etRightBracket || E.RToks[K + 1] == etComma || IsRangeToken(E, K + 1);
  return OpensBefore && ClosesAfter;
}

// Every operand is a literal or a true constant, also in a set constructor
// ("[fsBold]", "[A, B]", "[Low..High]"): the compiler folds the expression,
// so there is nothing to compute twice. A name declared nowhere here that
// stands alone in a set constructor counts as a constant: as far as can be
// told it is a member of an enumeration of a unit the run did not find.
bool FoldedWhenCompiled(const TExpression& E) {
  for (size_t K = 0; K < E.RToks.size(); ++K) {
    switch (E.RToks[K]) {
      case etConstBoolean:
      case etConstFloat:
      case etConstHexInteger:
      case etConstInteger:
      case etConstString:
      case etNil:
      case etEmptySet:
      case etLeftParen:
      case etRightParen: break;
      case etLeftBracket:
      case etRightBracket:
      case etComma:
        // Brackets right after an operand index it; these build a set.
        if (E.RToks[K] == etLeftBracket && K > 0 && ExprTokenPrecedence(E.RToks[K - 1]) == 0 &&
            E.RToks[K - 1] != etLeftParen && E.RToks[K - 1] != etLeftBracket && E.RToks[K - 1] != etComma)
          return false;
        break;
      case etConstSymbol: {
        const TAbsElement* Element = K < E.RObjs.size() ? E.RObjs[K] : nullptr;
        if (Element == nullptr || !Element->IsConstant() || Element->IsTypedConstant()) return false;
        break;
      }
      case etSymbol:
        if (IsRangeToken(E, K)) break;
        if (K < E.RObjs.size() && E.RObjs[K] == nullptr && IsLoneSetElement(E, K)) break;
        return false;
      default:
        if (ExprTokenPrecedence(E.RToks[K]) == 0 || E.RToks[K] == etAddressOf || E.RToks[K] == etAs ||
            E.RToks[K] == etIs || E.RToks[K] == etIn)
          return false;
    }
  }
  return true;
}

// The expression starts with "System." and an element after it.
bool QualifiesBySystemName(const TExpression& E) {
  return E.RToks.size() > 2 && E.RObjs.size() > 2 && !E.RStrs.empty() && E.RToks[0] == etSymbol &&
         E.RObjs[0] == nullptr && E.RToks[1] == etDot && SameText(E.ValueText(E.RStrs[0]), "System");
}

// Variables and fields joined by dots and dereferences (L.Width, P^.Next,
// Obj.Extent.Height): read like a variable, at a fixed offset from where
// the name leads, with nothing computed on the way. A member of a type the
// run did not find counts as one, as a name bound to nothing does. A
// property may run its getter, which is a call.
bool IsFieldPath(const TExpression& E) {
  if (E.RToks.empty() || E.RToks[0] != etVar) return false;
  for (size_t K = 0; K < E.RToks.size(); ++K) {
    switch (E.RToks[K]) {
      case etDot:
      case etCaret: break;
      case etSymbol:
        if (K == 0 || E.RToks[K - 1] != etDot || !IsUnknownName(E, K)) return false;
        break;
      case etVar: {
        const TAbsElement* Element = K < E.RObjs.size() ? E.RObjs[K] : nullptr;
        if (Element == nullptr || Element->IsProperty() || Element->IsPropertyInstance()) return false;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// The expression starts with a generic type and its type arguments, a
// member of it following (TList<TItem>.Create, TComparer<T>.Default): in an
// expression a name with arguments in chevrons and a dot after them can
// only be a type, also one whose declaration the run has not read. What
// follows is a constructor or a class member called on the type: a new
// object, a new value each time.
bool LeadsWithGenericType(const TExpression& E) {
  if (E.RToks.size() < 4 || E.RToks[0] != etSymbol || E.RToks[1] != etLess) return false;
  int Depth = 0;
  for (size_t K = 1; K + 1 < E.RToks.size(); ++K) {
    switch (E.RToks[K]) {
      case etLess: ++Depth; break;
      case etGreater:
        if (--Depth == 0) return E.RToks[K + 1] == etDot;
        break;
      case etSymbol:
      case etType:
      case etKeyword:
      case etComma:
      case etDot: break;
      default: return false;
    }
  }
  return false;
}

// The expression is a designator that ends in a member the run does not
// know of what a property gives (Context.Response.Cookies.Add): its value is
// that member's. A property of a type the run did not find mostly gives an
// object, whose member may as well be a method called without arguments (a
// new object each time) as a field or a property.
bool IsValueOfUnknownMember(const TExpression& E) {
  if (E.RToks.size() < 3) return false;
  const size_t Last = E.RToks.size() - 1;
  if (E.RToks[Last - 1] != etDot || !IsUnknownName(E, Last)) return false;
  const TAbsElement* Owner = Last - 2 < E.RObjs.size() ? E.RObjs[Last - 2] : nullptr;
  if (Owner == nullptr || !(Owner->IsProperty() || Owner->IsPropertyInstance())) return false;
  return !AnyUngrouped(E.RToks.View(), [](TExprToken T) { return ExprTokenPrecedence(T) > 0; });
}

}  // namespace

bool QualifiesForCommonSubexpression(const TExpression& E) {
  if (E.ContextKind != ecNone && E.ContextKind != ecAss && E.ContextKind != ecIfCond) return false;
  if (E.RawCount() <= 2 || E.RToks.back() == etCaret || E.IsPlainName() || IsFieldPath(E) ||
      LeadsWithGenericType(E))
    return false;
  if ((E.RToks[0] == etPlus || E.RToks[0] == etMinus) && E.RToks[1] == etSymbol) return false;
  if (E.RToks[0] == etAddressOf || E.RToks[0] == etComma) return false;
  // A comma outside any parentheses makes a list, not one value: the
  // arguments of a routine not known here are parenthesised like a term.
  if (E.HasFlag(efHasComma) && HasUngroupedComma(E.RToks.View())) return false;
  if (FoldedWhenCompiled(E)) return false;
  // A call may have side effects or give another value each time: only
  // the intrinsics that read without effect may stand in a candidate.
  for (size_t K = 0; K < E.RObjs.size(); ++K) {
    const TAbsElement* Element = E.RObjs[K];
    if (Element != nullptr && Element->IsSubprog() && !IsSafeReadIntrinsic(Element) &&
        !IsIntegerResultIntrinsic(Element))
      return false;
    if (E.CallsThroughVariableAt(K)) return false;
  }
  // So may a name declared nowhere here that takes arguments: as far as can
  // be told it is a call (a new handle each time, say).
  for (size_t K = 0; K + 1 < E.RToks.size(); ++K)
    if (E.RToks[K] == etSymbol && E.RObjs[K] == nullptr &&
        (E.RToks[K + 1] == etLeftParen || E.RToks[K + 1] == etLeftSubParen || E.RToks[K + 1] == etUnkLeftParen))
      return false;
  if (IsValueOfUnknownMember(E)) return false;
  // "System.High(Byte)" is High(Byte): the unit's name only qualifies the
  // element that follows.
  const size_t FirstAt = QualifiesBySystemName(E) ? 2 : 0;
  const TAbsElement* First = E.RObjs[FirstAt];
  if (First == nullptr) return true;
  if (const TAnalysisGlobals* G = E.Globals; G != nullptr) {
    if (First == G->RoutineSlots[rsAssigned] || First == G->RoutineSlots[rsOrd]) return false;
  }
  return !IsSafeReadIntrinsic(First) && !First->IsType();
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

// The comments of one routine's candidates: a text met again names the same
// values there as at the nearest earlier occurrence that every path to it
// runs first (the first such, searching back a bounded number of steps).
void CommentRepeatedCandidates(const TSubexprCandidates& Candidates, TExprManager& Manager,
                               const TWithObjectsOpened& WithObjects, TCallsThatWrite& Calls) {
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
    // One routine may hold a great many candidates.
    G.Callbacks.PollCancel();
    const std::string& T = Texts[Q];
    if (T.empty() || PrevSame[Q] >= N || IsNumberText(T)) continue;
    const TExpression& Repeated = *Candidates[Q].second;
    const TExpression* First = nullptr;
    int Steps = 0;
    for (size_t K = PrevSame[Q]; K < N && First == nullptr && Steps < kMaxLookBack; K = PrevSame[K], ++Steps) {
      const TExpression& E = *Candidates[K].second;
      if (E.IsEmptyBrackets() || NamesOtherElements(E, Repeated)) continue;
      // What was written since this place was written since every earlier one.
      const TLoc Until = AvailableUntil(E, Repeated);
      if (NamedValueWrittenBetween(E, Until) || WithObjects.Between(E, Until) ||
          Calls.Between(E, Until, Repeated.Loc))
        break;
      if (InBranchNotHolding(StructureAround(E), E.Loc, Repeated.Loc) || NeverEvaluatedTogether(E, Repeated))
        continue;
      First = &E;
    }
    if (First == nullptr || IsExprCheckSuppressed(&G, Repeated.Loc, kRedu20.Section, kRedu20.Number)) continue;
    const std::string Where = G.SourceModules && IsLocDefined(First->Loc) ? LocToText(*G.SourceModules, First->Loc) : "";
    AddComment(Comments, TExprComment{Repeated.Loc, "\"" + T + "\"", "See " + Where, kRedu20.CommentKind});
  }
}

}  // namespace

void AnalyzeCommonSubexpressions(TExprManager& Manager) {
  const TWithObjectsOpened WithObjects(Manager.Globals());
  TCallsThatWrite Calls(Manager.Globals(), Manager);
  ForEachRoutineBatch(Manager, [&Manager, &WithObjects, &Calls](const std::vector<const TExpression*>& Expressions) {
    const TRunCallbacks& Run = Manager.Globals().Callbacks;
    RunNamedCheck(kRedu20.Code, [&] {
      TSubexprCandidates Batch;
      for (const TExpression* E : Expressions) {
        Run.PollCancel();
        CollectCommonSubexpressions(*E, Batch);
      }
      if (!Batch.empty()) CommentRepeatedCandidates(Batch, Manager, WithObjects, Calls);
    });
  });
}

void AddExpressionChecks(TCheckRegistry& Registry) {
  // Their rows say all: the checker reports the comments of each row's kind.
  for (const TCheckRow& Row : kCheckTable)
    if (Row.Checker == TChecker::Expressions) Registry.Add(TableCheck(Row.Code));
}

}  // namespace kiv
