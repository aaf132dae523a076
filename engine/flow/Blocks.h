#pragma once
// TBlock: a span of source lines of a routine body that a control structure
// owns (a then branch, a loop body, a protected part, an else part). A block
// records its first and last line as locations whose position is a line, and
// the run's statement counter at the moment each end first became defined,
// so that the number of statements between them is known.
//
// Block ids follow creation order within a run (source order within a
// module); they order structures and label dumps, nothing else. The counter
// belongs to the run (TStructureContext), never to the process.
#include <cstdint>
#include <string>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAnalysisGlobals;

// What the blocks and structures of one run share: the run (its statement
// counter, location texts, expressions and source lines; nil in tests that
// need none of them) and the next block id.
struct TStructureContext {
  TAnalysisGlobals* Globals = nullptr;
  int32_t NextBlockId = 1;

  explicit TStructureContext(TAnalysisGlobals* AGlobals = nullptr) : Globals(AGlobals) {}
  // The run's statement counter (its low 32 bits); 0 without a run.
  int32_t StatementCount() const;
  // The location as "<file>(<line>)" when the run has a module list, else
  // "<module>:<line>" (1-based line); "<undefined>" for an undefined one.
  std::string LocText(const TLoc& Loc) const;
};

// A location with both parts set.
constexpr bool IsLocDefined(const TLoc& Loc) { return Loc.ModIdx != -1 && Loc.Position != -1; }

class TBlock {
 public:
  explicit TBlock(TStructureContext& Context);
  virtual ~TBlock() = default;
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;

  int32_t ID;
  TLoc StartLoc = NoLoc;
  TLoc StopLoc = NoLoc;
  // The statement counter when StartLoc / StopLoc first became defined.
  int32_t StartCount = 0;
  int32_t StopCount = 0;
  // The numbers of its statements, after BeforeStatement up to
  // LastStatement; unknown unless StatementsKnown.
  bool StatementsKnown = false;
  uint8_t BeforeStatement = 0;
  uint8_t LastStatement = 0;
  // A statement outside the block begins on its last line.
  bool StatementFollows = false;

  void SetStart(const TLoc& Loc);
  void SetStop(const TLoc& Loc);
  // The statement numbered Statement at Loc is one of the block's: Loc lies
  // between its start and stop, and on its first and last line, which it
  // may share with the statements beside it, only its own count once they
  // are known.
  bool HoldsStatement(const TLoc& Loc, uint8_t Statement) const;
  int32_t NumStatements() const { return StopCount - StartCount; }
  // Lines of the block's fields, each after Indent spaces.
  virtual void DebugDump(std::vector<std::string>& Lines, int Indent) const;

  TStructureContext& Context() const { return *FContext; }

 protected:
  TStructureContext* FContext;
};

}  // namespace kiv
