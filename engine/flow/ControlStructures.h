#pragma once
// The control structures of routine bodies: one object per if, for, while,
// repeat and try statement and per on-handler of a try statement (case
// statements and their labels: CaseStructures.h). The statement parser creates
// them while it reads a body, nests them through its structure stack and
// closes each with SetStop; code paths, the usage analysis and the checks ask
// location questions of them afterwards.
//
// Every structure owns its main block (then branch, loop body, protected
// part) and, for conditional ones, an else block once StartElse ran. The
// structure records where its statement starts and stops; the blocks record
// where their lines start and stop. A structure belongs to the run's
// code-structures record (CodeStructures.h), which frees it at the run's
// end; exception handlers belong to their try structure.
//
// Invariants: Level is the depth in the Parent chain (case labels count
// along their chain instead) and never exceeds kMaxStructureLevel; the main
// block's ParentBlock is the parent's CurrentBlock at creation; an else
// block has the main block's ParentBlock; every block's Structure is its
// owner.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flow/Blocks.h"
#include "foundation/PointerList.h"
#include "model/LocationList.h"

namespace kiv {

class TAbsElement;
class TAbsBaseElement;
class TStructure;
class TIfStructure;
class TForStructure;
class TTryStructure;
class TCaseStructure;

// The class of a structure; the first six are also the numbers of the
// structure lists of the code-structures record.
enum class TStructureKind : uint8_t {
  Case = 1,
  For = 2,
  If = 3,
  Repeat = 4,
  Try = 5,
  While = 6,
  CaseLabel = 8,
  ExceptionHandler = 9,
};

// The kinds the structure queries take: 1 case, 2 for, 3 if, 4 repeat,
// 5 try, 6 while, 7 calls of Exit (index tables only).
inline constexpr int skCase = 1;
inline constexpr int skFor = 2;
inline constexpr int skIf = 3;
inline constexpr int skRepeat = 4;
inline constexpr int skTry = 5;
inline constexpr int skWhile = 6;
inline constexpr int skExit = 7;

// Levels stop growing here: code paths read a level as a signed 16-bit
// number, so an absurdly deep nesting (or a case of more labels) must not
// wrap into a negative one.
inline constexpr uint16_t kMaxStructureLevel = 0x7FFF;

// The structures opened directly inside a block, in opening order.
using TStructuresArray = std::vector<TStructure*>;

// Where an else keyword stands on its line (the parser's layout kind):
// 1 alone, 2 first on the line, 3 last on the line (or before begin), 4 in
// between. Case labels also use 0 (the line before the next label).
using TLayoutKind = int;

class TStrucBlock : public TBlock {
 public:
  TStrucBlock(TStructureContext& Context, TStrucBlock* AParentBlock, bool AIsMain, TStructure* AStructure);

  TStructuresArray Structures;
  bool IsMain;
  TStrucBlock* ParentBlock;  // not owned; nil at routine level
  TStructure* Structure;     // the owner

  bool HasNestedStructures() const { return !Structures.empty(); }
  bool HasNoNestedStructures() const { return Structures.empty(); }
  // The block's lines, then (unless the owner is a case label) the chain of
  // parent blocks up to routine level, each two spaces deeper.
  void DebugDump(std::vector<std::string>& Lines, int Indent) const override;
};

class TStructure {
 public:
  virtual ~TStructure();
  TStructure(const TStructure&) = delete;
  TStructure& operator=(const TStructure&) = delete;

  const TStructureKind Kind;
  uint16_t Level = 0;
  std::unique_ptr<TStrucBlock> MainBlock;
  TStructure* Parent;  // not owned
  TLoc StartLoc;
  TLoc StopLoc = NoLoc;

  // Closes the statement at Loc; the blocks that are still open close with it.
  virtual void SetStop(const TLoc& Loc);
  // The block that new statements go to.
  virtual TStrucBlock* CurrentBlock() const;
  virtual void Dump(std::vector<std::string>& Lines, int Indent) const;
  virtual bool HasNestedStructures() const;
  virtual bool HasElse() const;
  virtual bool InBody(const TLoc& Loc) const = 0;
  // The element is set inside the statement (inside every branch where the
  // kind says so).
  virtual bool AssignsElement(const TAbsBaseElement* Element) const;

  TStrucBlock* EnclosingBlock() const { return MainBlock->ParentBlock; }
  int32_t BlockId() const { return MainBlock->ID; }
  bool IsTopLevel() const { return MainBlock->ParentBlock == nullptr; }
  bool HasNoNestedStructures() const { return !HasNestedStructures(); }
  // Exact-class tests: a case label is no if structure here.
  bool IsIfStructure() const { return Kind == TStructureKind::If; }
  bool IsForStructure() const { return Kind == TStructureKind::For; }
  bool IsRepeatStructure() const { return Kind == TStructureKind::Repeat; }
  bool IsWhileStructure() const { return Kind == TStructureKind::While; }
  bool IsTryStructure() const { return Kind == TStructureKind::Try; }
  bool IsCaseStructure() const { return Kind == TStructureKind::Case; }
  bool IsCaseLabel() const { return Kind == TStructureKind::CaseLabel; }
  // The class name the dumps print.
  const char* ClassName() const;

  TStructureContext& Context() const { return *FContext; }

 protected:
  TStructure(TStructureKind AKind, const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context);
  // The dump lines of TStructure itself.
  void DumpStructure(std::vector<std::string>& Lines, int Indent) const;

  TStructureContext* FContext;
};

class TCondStructure : public TStructure {
 public:
  std::unique_ptr<TStrucBlock> ElseBlock;  // nil until StartElse

  void SetStop(const TLoc& Loc) override;
  TStrucBlock* CurrentBlock() const override;
  void Dump(std::vector<std::string>& Lines, int Indent) const override;
  bool HasNestedStructures() const override;
  bool HasElse() const override { return ElseBlock != nullptr; }
  // Loc lies in the main block (same module, between its start and stop).
  bool InBody(const TLoc& Loc) const override;
  // An else part starts at Loc (the else keyword's line), laid out as Layout.
  virtual void StartElse(const TLoc& Loc, TLayoutKind Layout);
  virtual bool CoversAllValues() const { return false; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  virtual bool InSameBranch(const TLoc& Loc1, const TLoc& Loc2) const;

  // Loc lies in the main block.
  bool InMainBlock(const TLoc& Loc) const { return TCondStructure::InBody(Loc); }

 protected:
  TCondStructure(TStructureKind AKind, const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TStructure(AKind, AStartLoc, AParent, Context) {}
  // Makes the else block once (parent block: the main block's).
  TStrucBlock* MakeElseBlock();
  // The dump lines of TCondStructure (TStructure's first).
  void DumpCond(std::vector<std::string>& Lines, int Indent) const;
};

class TIfStructure : public TCondStructure {
 public:
  TIfStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TCondStructure(TStructureKind::If, AStartLoc, AParent, Context) {}

  // Set inside the statement and inside the else block; false without one.
  bool AssignsElement(const TAbsBaseElement* Element) const override;
  bool CoversAllValues() const override { return HasElse(); }

  // The line of the if keyword: the structure itself starts where its
  // condition ends (at then), so a condition written over several lines
  // begins above it. Undefined when not known.
  TLoc IfLoc = NoLoc;
  // Loc lies in the condition of the statement, on a line before the one
  // the structure starts on.
  bool InConditionAbove(const TLoc& Loc) const {
    return IfLoc.ModIdx >= 0 && Loc.ModIdx == IfLoc.ModIdx && Loc.ModIdx == StartLoc.ModIdx &&
           Loc.Position >= IfLoc.Position && Loc.Position < StartLoc.Position;
  }

 protected:
  TIfStructure(TStructureKind AKind, const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TCondStructure(AKind, AStartLoc, AParent, Context) {}
};

class TLoopStructure : public TCondStructure {
 public:
  // From the body's first line to the loop's stop line, in the module of
  // the stop (not below the module of the body's start).
  bool InBody(const TLoc& Loc) const override;

 protected:
  using TCondStructure::TCondStructure;
};

class TForStructure : public TLoopStructure {
 public:
  TForStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TLoopStructure(TStructureKind::For, AStartLoc, AParent, Context) {}

  TAbsBaseElement* LoopVariable = nullptr;  // the control variable when it is a variable
  bool PossibleBadCondition = false;        // set by the for-loop bound check
  bool LoopWithIn = false;                  // for ... in
  bool DownTo = false;                      // counts down (downto)

  void Dump(std::vector<std::string>& Lines, int Indent) const override;

  // The body runs at least once: the loop variable's initialising reference
  // inside the statement names a start and a final value that are both
  // evaluated ordinals (integers or Booleans), and they do not exclude each
  // other (start <= final, start >= final for downto). False for a for-in
  // loop, without a loop variable, or when either bound is unknown.
  bool LoopsAtLeastOnce() const;
  // Some reference of the loop variable lies in the body.
  bool LoopVariableUsed() const;
  // The first reference of the loop variable with ForInit1; undefined when none.
  TLoc ForInitLoc() const;
  // When PossibleBadCondition: adds StartLoc to Locs and the loop variable
  // to Elements (when given). Answers PossibleBadCondition.
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool CollectBadCondition(TLocList& Locs, TQbxList* Elements) const;
};

class TRepeatStructure : public TLoopStructure {
 public:
  TRepeatStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TLoopStructure(TStructureKind::Repeat, AStartLoc, AParent, Context) {}
};

class TWhileStructure : public TLoopStructure {
 public:
  TWhileStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TLoopStructure(TStructureKind::While, AStartLoc, AParent, Context) {}

  // The body starts on the line of "do": that line also runs the condition
  // on a path that skips the body.
  bool BodySharesDoLine = false;
};

// One on-handler of an except part; its Parent is the try structure.
class TExceptionHandler : public TCondStructure {
 public:
  TExceptionHandler(const TLoc& AStartLoc, bool ACatchesAll, std::string AExceptionTypeName, TTryStructure* ATry,
                    TStructureContext& Context);

  bool CatchesAll;
  std::string ExceptionTypeName;
};

class TTryStructure : public TCondStructure {
 public:
  TTryStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context)
      : TCondStructure(TStructureKind::Try, AStartLoc, AParent, Context) {}
  ~TTryStructure() override;

  // Lines of the except / finally keyword in the module of StartLoc; -1 when none.
  int32_t ExceptLine = -1;
  int32_t FinallyLine = -1;
  // The number of the try statement among its routine's statements (the
  // StatSeqNo its references would carry).
  uint8_t Statement = 0;
  // The number of the last statement of the protected part written at its
  // level (not one nested in it); -1 when the part has none.
  int16_t LastProtected = -1;
  std::vector<std::unique_ptr<TExceptionHandler>> ExceptionHandlers;

  // Creates an on-handler starting at StartLoc and appends it.
  TExceptionHandler* AddHandler(const TLoc& AStartLoc, bool ACatchesAll, std::string AExceptionTypeName);
  // The last handler; nil when none.
  TExceptionHandler* LastHandler() const {
    return ExceptionHandlers.empty() ? nullptr : ExceptionHandlers.back().get();
  }
  // Loc lies between the except (finally) line and the statement's stop.
  bool InExceptPart(const TLoc& Loc) const;
  bool InFinallyPart(const TLoc& Loc) const;
  // Loc lies in the protected part: from the try keyword to the line
  // before the except or finally keyword.
  bool InProtectedPart(const TLoc& Loc) const;
  // A reference at Loc, in the statement numbered StatSeqNo, is written
  // before the try keyword on the keyword's line ("X := T.Create; try").
  bool PrecedesKeyword(const TLoc& Loc, uint8_t StatSeqNo) const;
  void Dump(std::vector<std::string>& Lines, int Indent) const override;
};


// --- questions about single structures ----------------------------------------

// Loc lies between S's start and stop (same module as both).
bool StructureContains(const TStructure* S, const TLoc& Loc);
// The one that starts later (A on a tie), or the assigned one, or nil.
TStructure* LaterStructure(TStructure* A, TStructure* B);
// S starts in the module of both bounds between their lines; StartsAfter:
// S starts after EndLoc's line in EndLoc's module.
bool StructureInSubprog(const TLoc& BeginLoc, const TLoc& EndLoc, const TStructure* S, bool& StartsAfter);
// A starts before B and B stops before A, all in one module.
bool StructureEncloses(const TStructure* A, const TStructure* B);
// The then and the else branch of an if structure read the same (source
// lines compared without case, quoted literals with case).
bool BranchesIdentical(const TIfStructure* S);

}  // namespace kiv
