/*
 * Tracks where a block of a routine body starts and stops, how many statements were counted
 * between, and whether a given statement belongs to it. Each block takes its id and both counter
 * readings from the shared context, which must outlive it.
 */
#include "flow/Blocks.h"

#include "model/AnalysisGlobals.h"

namespace kiv {

int32_t TStructureContext::StatementCount() const {
  return Globals == nullptr ? 0 : static_cast<int32_t>(static_cast<uint32_t>(Globals->Collected.StatementCount));
}

std::string TStructureContext::LocText(const TLoc& Loc) const {
  if (Globals != nullptr && Globals->Modules != nullptr) return Globals->Modules->LocToText(Loc);
  if (!IsLocDefined(Loc)) return "<undefined>";
  return std::to_string(Loc.ModIdx) + ":" + std::to_string(Loc.Position + 1);
}

TBlock::TBlock(TStructureContext& Context) : ID(Context.NextBlockId++), FContext(&Context) {}

void TBlock::SetStart(const TLoc& Loc) {
  StartLoc = Loc;
  // The counter is read when the start first becomes defined, and a later move of the start keeps
  // that reading. Zero stands for not read yet.
  if (IsLocDefined(Loc) && StartCount == 0) StartCount = FContext->StatementCount();
}

void TBlock::SetStop(const TLoc& Loc) {
  StopLoc = Loc;
  if (IsLocDefined(Loc) && StopCount == 0) StopCount = FContext->StatementCount();
}

bool TBlock::HoldsStatement(const TLoc& Loc, uint8_t Statement) const {
  if (!LocInRange(Loc, StartLoc, StopLoc)) return false;
  const int32_t Line = Loc.Position;
  return !StatementsKnown || (Line != StartLoc.Position && Line != StopLoc.Position) ||
         TStatementSpan{Line, BeforeStatement, LastStatement}.Holds(Line, Statement);
}

void TBlock::DebugDump(std::vector<std::string>& Lines, int Indent) const {
  const std::string pad(static_cast<size_t>(Indent > 0 ? Indent : 0), ' ');
  Lines.push_back(pad + "ID=" + std::to_string(ID));
  if (IsLocDefined(StartLoc)) Lines.push_back(pad + "Start: " + FContext->LocText(StartLoc));
  if (IsLocDefined(StopLoc)) Lines.push_back(pad + "Stop: " + FContext->LocText(StopLoc));
  Lines.push_back(pad + "NumStatements: " + std::to_string(NumStatements()));
}

}  // namespace kiv
