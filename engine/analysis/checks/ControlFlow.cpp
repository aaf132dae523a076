// The control-flow checks over what the parser collected about statements:
// dangerous Exit and raise statements, empty blocks and branches, for-loop
// variables and bounds, identical if branches, case labels and except parts.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/Expressions.h"
#include "flow/CaseGuards.h"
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
      if (Enum != nullptr && MemberRuledOut(*Enum, Possible, Constant)) continue;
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
