/*
 * Keeps the line ranges of Pascal control statements and their branches, and answers questions
 * from them. A structure is made under the block its parent has open at that moment, may be given
 * an else branch or exception handlers, and is closed by SetStop, which also pulls back branch
 * starts that lie beyond the end. The range questions read the stop location, so they depend on
 * that close. Questions about for loops join the ranges with the loop variable's references and
 * the evaluated bounds, while the comparison of two if branches goes back to the source text.
 */
#include "flow/ControlStructures.h"

#include <algorithm>
#include <cctype>

#include "flow/CaseStructures.h"
#include "foundation/TextRoutines.h"
#include "foundation/StringLists.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Descriptions.h"
#include "model/Locations.h"
#include "model/FindingTexts.h"

namespace kiv {

namespace {

// A negative indent counts as 0; cast to size_t unchecked, it would ask for an enormous string.
std::string Pad(int Indent) { return std::string(static_cast<size_t>(Indent > 0 ? Indent : 0), ' '); }

const char* Bit(bool Value) { return Value ? "1" : "0"; }

// The parent-block chain of a dump is cut after this many blocks: a dump of
// absurdly deep nesting would otherwise grow with the square of the depth.
constexpr int kMaxDumpedParentBlocks = 64;

}  // namespace

// --- TStrucBlock ------------------------------------------------------------------------

TStrucBlock::TStrucBlock(TStructureContext& Context, TStrucBlock* AParentBlock, bool AIsMain, TStructure* AStructure)
    : TBlock(Context), IsMain(AIsMain), ParentBlock(AParentBlock), Structure(AStructure) {}

// Walks the parent chain in a loop instead of recursing, each parent two columns further in. The
// walk ends at a block without parent or structure, or at one that belongs to a case label, whose
// parents are not shown.
void TStrucBlock::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  const TStrucBlock* block = this;
  int indent = Indent;
  for (int depth = 0;; ++depth) {
    // The qualified call prints just the TBlock part; calling DebugDump unqualified would enter
    // this method again and walk the chain a second time from there.
    block->TBlock::DebugDump(Lines, indent);
    if (block->ParentBlock == nullptr || block->Structure == nullptr || block->Structure->IsCaseLabel()) break;
    // Depth 0 is the block itself, so up to 64 parents are printed before the dots. The test
    // stands after the end-of-chain test, so a chain of exactly 64 parents ends without dots.
    if (depth == kMaxDumpedParentBlocks) {
      Lines.push_back(Pad(indent) + "ParentBlock: ...");
      break;
    }
    Lines.push_back(Pad(indent) + "ParentBlock:");
    block = block->ParentBlock;
    indent += 2;
  }
}

// --- TStructure -------------------------------------------------------------------------

TStructure::TStructure(TStructureKind AKind, const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
    : Kind(AKind), Parent(AParent), StartLoc(AStartLoc), FContext(&Context) {
  TStrucBlock* parentBlock = nullptr;
  if (AParent != nullptr) {
    // The sum is formed as int and capped before it is narrowed to 16 bits, so nesting deeper than
    // kMaxStructureLevel keeps that level.
    Level = static_cast<uint16_t>(std::min<int>(AParent->Level + 1, kMaxStructureLevel));
    // The parent's open block is read once, here. A structure that belongs to an else branch must
    // therefore be made after StartElse or MakeElseBlock ran on the parent, or it would hang under
    // the parent's main block for good.
    parentBlock = AParent->CurrentBlock();
  }
  MainBlock = std::make_unique<TStrucBlock>(Context, parentBlock, true, this);
  // The body's start is not the statement's start: it stays undefined until it is set separately.
  MainBlock->SetStart(NoLoc);
}

TStructure::~TStructure() = default;

// Closes the structure and, where still needed, its main block. A main block starting after the
// end is pulled back, so start 12 with Loc 10 becomes 10. A stop the block already has, for
// instance from StartElse, is kept: with an else present, Loc is the end of the else branch and
// not of the main block.
void TStructure::SetStop(const TLoc& Loc) {
  StopLoc = Loc;
  if (Loc.Position < MainBlock->StartLoc.Position) MainBlock->SetStart(Loc);
  if (MainBlock->StopLoc.Position == -1) MainBlock->SetStop(Loc);
}

TStrucBlock* TStructure::CurrentBlock() const { return MainBlock.get(); }

bool TStructure::HasNestedStructures() const { return MainBlock->HasNestedStructures(); }

bool TStructure::HasElse() const { return false; }

// Asks over the whole statement, header lines included, and not just over the body. A nil element
// is never assigned.
bool TStructure::AssignsElement(const TAbsBaseElement* Element) const {
  return Element != nullptr && Element->IsSetBetween(StartLoc, StopLoc);
}

const char* TStructure::ClassName() const {
  switch (Kind) {
    case TStructureKind::Case: return "TCaseStructure";
    case TStructureKind::For: return "TForStructure";
    case TStructureKind::If: return "TIfStructure";
    case TStructureKind::Repeat: return "TRepeatStructure";
    case TStructureKind::Try: return "TTryStructure";
    case TStructureKind::While: return "TWhileStructure";
    case TStructureKind::CaseLabel: return "TCaseLabel";
    case TStructureKind::ExceptionHandler: return "TExceptionHandler";
  }
  // Reached only with a Kind outside the listed enumerators; the switch has no default label.
  return "TStructure";
}

void TStructure::DumpStructure(std::vector<std::string>& Lines, int Indent) const {
  const std::string pad = Pad(Indent);
  // A case label gets neither the heading nor the level line. The heading carries no padding,
  // unlike the lines that follow it.
  if (!IsCaseLabel()) {
    // The main block's id identifies the object: stable within a run.
    Lines.push_back(std::string(ClassName()) + " @" + std::to_string(BlockId()) + " " + FContext->LocText(StartLoc));
    Lines.push_back(pad + "Level: " + std::to_string(Level));
  }
  if (IsLocDefined(StartLoc)) Lines.push_back(pad + "Start: " + FContext->LocText(StartLoc));
  if (IsLocDefined(StopLoc)) Lines.push_back(pad + "Stop: " + FContext->LocText(StopLoc));
  if (MainBlock != nullptr) {
    Lines.push_back(pad + "MainBlock:");
    MainBlock->DebugDump(Lines, Indent + 2);
  }
}

void TStructure::Dump(std::vector<std::string>& Lines, int Indent) const { DumpStructure(Lines, Indent); }

// --- TCondStructure ---------------------------------------------------------------------

void TCondStructure::SetStop(const TLoc& Loc) {
  // The base call closes the main block first. The else block's stop is then set on each call,
  // whereas the main block keeps the first stop it got.
  TStructure::SetStop(Loc);
  if (ElseBlock != nullptr) {
    if (Loc.Position < ElseBlock->StartLoc.Position) ElseBlock->SetStart(Loc);
    ElseBlock->SetStop(Loc);
  }
}

// Once there is an else, new nested structures go under it; the main block takes no more of them.
TStrucBlock* TCondStructure::CurrentBlock() const { return HasElse() ? ElseBlock.get() : MainBlock.get(); }

bool TCondStructure::HasNestedStructures() const {
  return MainBlock->HasNestedStructures() || (ElseBlock != nullptr && ElseBlock->HasNestedStructures());
}

// Covers the main block alone: a location in the else branch, or in the header before the block's
// start, is outside.
bool TCondStructure::InBody(const TLoc& Loc) const {
  return LocInRange(Loc, MainBlock->StartLoc, MainBlock->StopLoc);
}

// The else block gets the main block's own parent, so the two are siblings and neither encloses
// the other.
TStrucBlock* TCondStructure::MakeElseBlock() {
  // A second else keeps the block: structures opened in it point at it.
  if (ElseBlock == nullptr) ElseBlock = std::make_unique<TStrucBlock>(*FContext, MainBlock->ParentBlock, false, this);
  return ElseBlock.get();
}

void TCondStructure::StartElse(const TLoc& Loc, TLayoutKind Layout) {
  TStrucBlock* elseBlock = MakeElseBlock();
  const TLoc before{Loc.ModIdx, Loc.Position - 1};
  const TLoc after{Loc.ModIdx, Loc.Position + 1};
  if (MainBlock->StopLoc.Position == -1) MainBlock->SetStop(Layout == 1 || Layout == 2 ? before : Loc);
  elseBlock->SetStart(Layout == 1 || Layout == 3 ? after : Loc);
  if (MainBlock->StopLoc.Position < MainBlock->StartLoc.Position) MainBlock->SetStop(MainBlock->StartLoc);
}

// The else branch is measured up to the end of the statement, not to its block's own stop. A line
// that both branches share counts for either of them, and a location in the header belongs to
// neither.
bool TCondStructure::InSameBranch(const TLoc& Loc1, const TLoc& Loc2) const {
  if (ElseBlock != nullptr && LocInRange(Loc1, ElseBlock->StartLoc, StopLoc) &&
      LocInRange(Loc2, ElseBlock->StartLoc, StopLoc))
    return true;
  return InBody(Loc1) && InBody(Loc2);
}

void TCondStructure::DumpCond(std::vector<std::string>& Lines, int Indent) const {
  DumpStructure(Lines, Indent);
  const std::string pad = Pad(Indent);
  if (ElseBlock != nullptr) {
    Lines.push_back(pad + "ElseBlock:");
    ElseBlock->DebugDump(Lines, Indent + 2);
  }
  if (!IsCaseLabel()) Lines.push_back(pad + "CoversAllValues: " + Bit(CoversAllValues()));
}

void TCondStructure::Dump(std::vector<std::string>& Lines, int Indent) const { DumpCond(Lines, Indent); }

// --- TIfStructure -------------------------------------------------------------------------

bool TIfStructure::AssignsElement(const TAbsBaseElement* Element) const {
  return TStructure::AssignsElement(Element) && ElseBlock != nullptr &&
         Element->IsSetBetween(ElseBlock->StartLoc, ElseBlock->StopLoc);
}

// --- loops --------------------------------------------------------------------------------

bool TLoopStructure::InBody(const TLoc& Loc) const {
  // The upper limit is the end of the loop, not the main block's stop. The location must lie in
  // the module where the loop ends, which may have a higher index than the one where the body
  // starts.
  const TLoc& bodyStart = MainBlock->StartLoc;
  return Loc.Position >= bodyStart.Position && Loc.Position <= StopLoc.Position && Loc.ModIdx == StopLoc.ModIdx &&
         Loc.ModIdx >= bodyStart.ModIdx;
}

namespace {

// The expression store of the loop's run.
const IExprManager* ExprManagerOf(const TStructureContext& Context, const TAbsBaseElement* Element) {
  // The context's store has precedence and the element's own globals are the fallback. The result
  // may be nil, which callers have to test; Element itself must not be nil.
  if (Context.Globals != nullptr && Context.Globals->ExprManager != nullptr) return Context.Globals->ExprManager;
  return Element->Globals != nullptr ? Element->Globals->ExprManager : nullptr;
}

bool EvaluatedBound(const IExprManager& Manager, int32_t Index, int64_t& Value) {
  // Index 0 means that no expression was recorded, so valid indexes run from 1 to
  // ExpressionCount() - 1. False says the bound is unknown, not that it is 0.
  if (Index <= 0 || Index >= Manager.ExpressionCount()) return false;
  const TBaseExpression* e = Manager.Expression(Index);
  return e != nullptr && e->EvaluatedOrdinal(Value);
}

// The loop variable is of an unsigned integer type.
bool CountsUnsigned(const TAbsBaseElement& Variable) {
  const TAbsTypedElement* Typed = AsTyped(&Variable);
  return Typed != nullptr && IsUnsignedIntegerKind(Typed->PasTypeKind);
}

}  // namespace

// True only when the bounds prove that the body runs; false also covers everything undecided. The
// proof comes from a reference of the loop variable within the statement that is flagged ForInit1,
// whose two expression indexes hold the initial and the final value. A for-in loop has no such
// bounds and is left undecided.
bool TForStructure::LoopsAtLeastOnce() const {
  if (LoopWithIn || LoopVariable == nullptr || LoopVariable->Refs == nullptr) return false;
  const IExprManager* manager = ExprManagerOf(*FContext, LoopVariable);
  if (manager == nullptr) return false;
  return LoopVariable->Refs->AnyInRange(StartLoc, StopLoc, [&](int32_t, const TRef& ref) {
    if (!ref.Flags.Has(TRefFlag::ForInit1) || ref.ExprIndex1() == 0) return false;
    // Both bounds must be known: a flag that says they were evaluated does
    // not say that the body runs (for I := 1 to 0 never does).
    int64_t first = 0, last = 0;
    if (!EvaluatedBound(*manager, ref.ExprIndex1(), first)) return false;
    // An unsigned variable counted up from 0 reaches any final value.
    if (!DownTo && first == 0 && CountsUnsigned(*LoopVariable)) return true;
    // The final value is asked for only after the unsigned case, which must work with an unknown
    // one (for I := 0 to N). Equal bounds run once: 5 to 5 and 5 downto 5 give true, 3 to 2 gives
    // false.
    if (!EvaluatedBound(*manager, ref.ExprIndex2(), last)) return false;
    return DownTo ? first >= last : first <= last;
  });
}

// Looks for a use in three places, cheapest first: a reference within the body's lines, an Exit
// there when the counter is the function's Result, and a nested routine that the body refers to.
bool TForStructure::LoopVariableUsed() const {
  if (LoopVariable == nullptr || LoopVariable->Refs == nullptr) return false;
  // The body's lines in the module of its end (InBody).
  if (MainBlock == nullptr) return false;
  const TLoc& bodyStart = MainBlock->StartLoc;
  if (StopLoc.ModIdx < bodyStart.ModIdx) return false;
  // The range is built entirely in the module where the loop ends, with the line number of the
  // body's start, so that both ends of the search have the same module index.
  const TLoc from{StopLoc.ModIdx, bodyStart.Position};
  const auto any = [](int32_t, const TRef&) { return true; };
  if (LoopVariable->Refs->AnyInRange(from, StopLoc, any)) return true;
  // A function's Result as the counter is what an Exit in the body returns.
  TLoc exitLoc = NoLoc;
  if (LoopVariable->HasFlag(efResultVar) && FContext != nullptr && FContext->Globals != nullptr &&
      FindExitRefBetween(*FContext->Globals, from, StopLoc, exitLoc))
    return true;
  // A routine nested in the loop's routine that uses the variable uses it
  // in the loop when the body calls it.
  const TAbsSubprog* owner = LoopVariable->SubprogOwner;
  // A variable that no routine owns has no nested routines to look through, so the search ends
  // here.
  if (owner == nullptr) return false;
  // All conditions are needed: the routine is nested directly in the owner, its code refers to the
  // variable, and it is itself referred to within the body's lines. For a local procedure Log that
  // prints I, a call of Log in the body counts as a use of I; a call after the loop does not.
  for (const TAbsSubprog* nested : owner->Calls)
    if (nested != nullptr && nested->SubprogOwner == owner && nested->Refs != nullptr &&
        LoopVariable->Refs->HasRefInSubprogCode(nested) && nested->Refs->AnyInRange(from, StopLoc, any))
      return true;
  return false;
}

TLoc TForStructure::ForInitLoc() const {
  if (LoopVariable == nullptr || LoopVariable->Refs == nullptr) return NoLoc;
  const TRefList& refs = *LoopVariable->Refs;
  for (int32_t i = 0; i < refs.Count(); ++i)
    if (refs[i].Flags.Has(TRefFlag::ForInit1)) return refs[i].Loc;
  return NoLoc;
}

// Kept without a caller yet: the for loop's bound check, for the loop checks.
bool TForStructure::CollectBadCondition(TLocList& Locs, TQbxList* Elements) const {
  // Elements may be nil when only the locations are wanted; when given, it gets one entry for the
  // one added to Locs.
  if (PossibleBadCondition) {
    if (Elements != nullptr) Elements->Add(LoopVariable);
    Locs.Add(StartLoc);
  }
  return PossibleBadCondition;
}

void TForStructure::Dump(std::vector<std::string>& Lines, int Indent) const {
  DumpCond(Lines, Indent);
  const std::string pad = Pad(Indent);
  Lines.push_back(pad + "LoopVariable=" + (LoopVariable != nullptr ? ElementDisplayName(LoopVariable) : "nil"));
  Lines.push_back(pad + "LoopsAtLeastOnce=" + Bit(LoopsAtLeastOnce()));
  Lines.push_back(pad + "LoopVariableUsed=" + Bit(LoopVariableUsed()));
  Lines.push_back(pad + "LoopWithIn=" + Bit(LoopWithIn));
}

// --- try statements -----------------------------------------------------------------------

TExceptionHandler::TExceptionHandler(const TLoc& AStartLoc, bool ACatchesAll, std::string AExceptionTypeName,
                                     TTryStructure* ATry, TStructureContext& Context)
    : TCondStructure(TStructureKind::ExceptionHandler, AStartLoc, ATry, Context),
      CatchesAll(ACatchesAll),
      ExceptionTypeName(std::move(AExceptionTypeName)) {}

// Destroying the handlers through their unique_ptr needs the complete TExceptionHandler type,
// which is known here.
TTryStructure::~TTryStructure() = default;

// The try statement owns the handler and the caller gets a plain pointer. That pointer stays valid
// as further handlers are added, since growing the vector moves the unique_ptr and not the object.
TExceptionHandler* TTryStructure::AddHandler(const TLoc& AStartLoc, bool ACatchesAll, std::string AExceptionTypeName) {
  ExceptionHandlers.push_back(
      std::make_unique<TExceptionHandler>(AStartLoc, ACatchesAll, std::move(AExceptionTypeName), this, *FContext));
  return ExceptionHandlers.back().get();
}

bool TTryStructure::InExceptPart(const TLoc& Loc) const {
  return ExceptLine != -1 && LocInRange(Loc, TLoc{StartLoc.ModIdx, ExceptLine}, StopLoc);
}

bool TTryStructure::InFinallyPart(const TLoc& Loc) const {
  return FinallyLine != -1 && LocInRange(Loc, TLoc{StartLoc.ModIdx, FinallyLine}, StopLoc);
}

bool TTryStructure::InProtectedPart(const TLoc& Loc) const {
  // Until an except or finally line is set there is no limit to measure against, and no location
  // counts as protected.
  const int32_t HandlerLine = ExceptLine != -1 ? ExceptLine : FinallyLine;
  return HandlerLine != -1 && Loc.ModIdx == StartLoc.ModIdx && Loc.Position < HandlerLine &&
         LocInRange(Loc, StartLoc, StopLoc);
}

bool TTryStructure::PrecedesKeyword(const TLoc& Loc, uint8_t StatSeqNo) const {
  // Locations are exact only to the line, so on the line of the try the order of statements
  // decides: in "A := 1; try" the assignment shares the location of the try, yet comes before it.
  return Loc == StartLoc && StatementOrder(StatSeqNo, Statement) < 0;
}

void TTryStructure::Dump(std::vector<std::string>& Lines, int Indent) const {
  DumpCond(Lines, Indent);
  const std::string pad = Pad(Indent);
  if (ExceptLine != -1) Lines.push_back(pad + "ExceptLoc=" + FContext->LocText(TLoc{StartLoc.ModIdx, ExceptLine}));
  if (FinallyLine != -1) Lines.push_back(pad + "FinallyLoc=" + FContext->LocText(TLoc{StartLoc.ModIdx, FinallyLine}));
  for (size_t i = 0; i < ExceptionHandlers.size(); ++i) {
    const TExceptionHandler& h = *ExceptionHandlers[i];
    Lines.push_back(pad + "ExceptionHandlers[" + std::to_string(i) + "]=" + h.ExceptionTypeName + " " +
                    FContext->LocText(h.StartLoc) + " " + FContext->LocText(h.StopLoc) +
                    " MB.Start=" + FContext->LocText(h.MainBlock->StartLoc) +
                    " MB.Stop=" + FContext->LocText(h.MainBlock->StopLoc) + " CatchesAll=" + Bit(h.CatchesAll));
  }
}

// --- making and asking ----------------------------------------------------------------------

bool StructureContains(const TStructure* S, const TLoc& Loc) {
  return S != nullptr && LocInRange(Loc, S->StartLoc, S->StopLoc);
}

TStructure* LaterStructure(TStructure* A, TStructure* B) {
  // Only positions are compared, not modules, so the answer has meaning for two structures of the
  // same module. On equal positions A is returned; when one is nil the other is returned, and nil
  // when both are.
  if (A != nullptr && B != nullptr) return A->StartLoc.Position < B->StartLoc.Position ? B : A;
  return A != nullptr ? A : B;
}

bool StructureInSubprog(const TLoc& BeginLoc, const TLoc& EndLoc, const TStructure* S, bool& StartsAfter) {
  StartsAfter = false;
  if (S == nullptr) return false;
  StartsAfter = S->StartLoc.ModIdx == EndLoc.ModIdx && S->StartLoc.Position > EndLoc.Position;
  return LocInRange(S->StartLoc, BeginLoc, EndLoc);
}

bool StructureEncloses(const TStructure* A, const TStructure* B) {
  return A != nullptr && B != nullptr && A->StartLoc.ModIdx == B->StartLoc.ModIdx &&
         A->StartLoc.Position < B->StartLoc.Position && A->StopLoc.ModIdx == B->StopLoc.ModIdx &&
         B->StopLoc.Position < A->StopLoc.Position;
}

namespace {

// The trimmed, non-empty source lines of a block.
std::vector<std::string> BlockLines(const TAnalysisGlobals& Globals, const TStrucBlock& Block) {
  TStringList lines;
  AddModuleLines(Globals, lines, Block.StartLoc.ModIdx, Block.StartLoc.Position, Block.StopLoc.Position);
  std::vector<std::string> result;
  result.reserve(static_cast<size_t>(lines.GetCount()));
  for (int32_t i = 0; i < lines.GetCount(); ++i) result.push_back(lines.Get(i));
  return result;
}

// Where the last word else stands in a line of code (any case, not inside
// a longer name); npos when it does not.
size_t LastElseWordAt(std::string_view Line) {
  const auto NamePart = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) != 0 || C == '_'; };
  // Starts at the last place where four characters fit and goes backwards. In "end else" the first
  // place tried is 4, which matches; a line shorter than four characters is not searched. The
  // neighbour tests reject names such as ElseCount.
  for (size_t At = Line.size() >= 4 ? Line.size() - 4 + 1 : 0; At-- > 0;)
    if (SameText(Line.substr(At, 4), "else") && (At == 0 || !NamePart(Line[At - 1])) &&
        (At + 4 == Line.size() || !NamePart(Line[At + 4])))
      return At;
  return std::string_view::npos;
}

// The then branch's last line holds the else that ends it: the else
// branch starts on that line (end else Done := True), or on the next when
// the line ends with the else and the begin of the else branch (end else
// begin). Of that line the text before the else is the then branch's, the
// text after it the else branch's.
void SplitSharedElseLine(const TStrucBlock& Then, const TStrucBlock& Else, std::vector<std::string>& ThenLines,
                         std::vector<std::string>& ElseLines) {
  if (ThenLines.empty() || Then.StopLoc.ModIdx != Else.StartLoc.ModIdx) return;
  const bool SameLine = Then.StopLoc.Position == Else.StartLoc.Position;
  // Besides a shared line, only an else branch starting on the very next line can have its else on
  // the then branch's last line.
  if (!SameLine && Then.StopLoc.Position + 1 != Else.StartLoc.Position) return;
  const std::string Line = ThenLines.back();
  const size_t At = LastElseWordAt(Line);
  if (At == std::string::npos) return;
  const std::string After = Trim(std::string_view(Line).substr(At + 4));
  // In the next-line case, text other than begin after the else means that the line is not the
  // expected form, and both lists stay as they are.
  if (SameLine ? ElseLines.empty() : !(After.empty() || SameText(After, "begin"))) return;
  // On a shared line, "end else Done := True;" leaves "end" to the then branch and "Done := True;"
  // to the else branch. In the next-line case "end else begin" leaves "end" and puts "begin" in
  // front of the else lines.
  ThenLines.back() = Trim(std::string_view(Line).substr(0, At));
  if (ThenLines.back().empty()) ThenLines.pop_back();
  // A shared line was read into both lists, so the else branch's full copy has to go before its
  // own part of the line is put in.
  if (SameLine) ElseLines.erase(ElseLines.begin());
  if (!After.empty()) ElseLines.insert(ElseLines.begin(), After);
}

// One trailing ";" off every line; a closing "end" (of more than one line)
// and then an opening "begin" off the list.
void NormalizeBranch(std::vector<std::string>& Lines) {
  // The semicolons go first, or "end;" would not be recognised as "end". The lines "begin", "X :=
  // 1;" and "end;" become "X := 1", the same as a branch written without begin and end.
  for (std::string& line : Lines)
    if (!line.empty() && line.back() == ';') line.pop_back();
  if (Lines.size() > 1 && SameText(Lines.back(), "end")) Lines.pop_back();
  if (!Lines.empty() && SameText(Lines.front(), "begin")) Lines.erase(Lines.begin());
}

}  // namespace

// Compares source text, not meaning: after normalising, both branches must have the same lines in
// the same order. Equal statements broken differently over lines count as different.
bool BranchesIdentical(const TIfStructure* S) {
  if (S == nullptr || S->ElseBlock == nullptr) return false;
  const TAnalysisGlobals* globals = S->Context().Globals;
  if (globals == nullptr || globals->Modules == nullptr) return false;
  const TStrucBlock& main = *S->MainBlock;
  const TStrucBlock& other = *S->ElseBlock;
  std::vector<std::string> thenLines, elseLines;
  if (main.StartLoc.Position == other.StartLoc.Position) {
    std::string line;
    if (main.StopLoc.Position == main.StartLoc.Position && globals->Modules->LineTextOfLoc(main.StartLoc, line)) {
      // From "if A then B := 1 else B := 1;" this takes "B := 1" and "B := 1;", which become equal
      // once NormalizeBranch has removed the semicolon.
      const size_t thenAt = line.find("then");
      const size_t elseAt = line.find("else");
      if (thenAt != std::string::npos && elseAt != std::string::npos && thenAt < elseAt) {
        thenLines.push_back(Trim(std::string_view(line).substr(thenAt + 4, elseAt - thenAt - 4)));
        elseLines.push_back(Trim(std::string_view(line).substr(elseAt + 4)));
      } else {
        thenLines.push_back(Trim(line));
      }
    }
  } else {
    thenLines = BlockLines(*globals, main);
    elseLines = BlockLines(*globals, other);
    // Must run before the branches are normalised, while the last then line still holds its else
    // and the begin after it.
    SplitSharedElseLine(main, other, thenLines, elseLines);
  }
  NormalizeBranch(thenLines);
  NormalizeBranch(elseLines);
  if (thenLines.size() != elseLines.size()) return false;
  // SameText ignores letter case, as Pascal does for names, but strings keep theirs: S := 'Yes'
  // and s := 'Yes' match, S := 'Yes' and S := 'YES' do not.
  for (size_t i = 0; i < thenLines.size(); ++i)
    if (!SameText(thenLines[i], elseLines[i]) || QuotedLiteralsDiffer(thenLines[i], elseLines[i])) return false;
  return true;
}

}  // namespace kiv
