#pragma once
// TCodeStructures: what the parser learns about statements across all
// modules of a run: the six lists of control structures (case, for, if,
// repeat, try, while), the raise statements, names written in another
// letter case than declared, literal texts, and the location lists that
// single checks read (empty blocks, code after Exit, with statements, ...).
//
// The run owns one record (TAnalysisGlobals::CodeStructures, shown to the
// model as TAnalysisGlobals::Structures); the parser, the symbol finder and
// the reference registration fill it through a pointer. The record owns
// every structure it made, listed or not; a try structure owns its handlers
// and a case its labels.
//
// After parsing, IndexCodeStructures builds per-module index tables, so that
// a question "which structure of kind K holds this line" scans only the
// structures of the line's module. The tables are valid until a structure is
// added again.
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "flow/CaseStructures.h"
#include "flow/ControlStructures.h"
#include "foundation/StringLists.h"
#include "foundation/PointerList.h"
#include "model/CaseMismatches.h"
#include "model/FlowServices.h"
#include "model/LocationList.h"
#include "model/LocatedTexts.h"

namespace kiv {

class TAnalysisGlobals;
class TAbsSubprog;
class TBaseExpression;

// One raise statement.
struct TRaise {
  std::string Text;  // "re-raise" or the first word after raise
  TLoc StartLoc;     // the raise keyword
  TLoc StopLoc;      // where the statement ends
  bool AfterElse = false;  // written in the else part of an if
  uint8_t Statement = 0;   // its number among its routine's statements (TRef::StatSeqNo)
};

// Where a begin ... end block stands.
enum class TBlockKind : uint8_t {
  Statement,        // a compound statement
  RoutineBody,      // the body of a routine
  AnonymousMethod,  // the body of an anonymous method
  ModuleBlock,      // a program's main block or a unit's begin part
  LibraryBlock,     // a library's main block, run when it is loaded
};

// A block with no statement between its begin and its end.
struct TStatementlessBlock {
  TLoc EndLoc;  // its end
  TBlockKind Kind;
  TLoc BeginLoc = NoLoc;  // its begin
};

// A forward directive of a routine heading, and whether the heading stands
// in a unit's interface.
struct TForwardDirective {
  TLoc Loc;
  bool InInterface = false;
};

// A routine heading's parameter list: where its first token after "(" stands
// and the token's kind as the tokenizer gives it.
struct TParameterList {
  TLoc Loc;
  uint8_t TokenKind = 0;
};

// A constructor called through a variable in a routine body: where, the
// kind of the variable's type when the call was read, and whether the
// variable is Self.
struct TConstructorOnVariable {
  TLoc Loc;
  uint8_t TypeKind = 0;
  bool OnSelf = false;
};

// An object of a with header, numbered from 1 in its header: where it
// begins (AtWith: the with itself, for the first object; the comma before it
// for each other). The number counts in a byte, as the parser counts the
// objects: past 255 it comes round to 0.
struct TWithObject {
  TLoc Loc;
  uint8_t Number = 0;
  bool AtWith = false;
  // The type whose members the body names through the object, once its
  // expression is read; nil when the run knows none.
  TAbsBaseElement* Opens = nullptr;
};

// A statement that follows an Exit or a raise statement in the statements
// the jump leaves (the parser notes it when the jump is not in an except
// part and nothing in between opened or closed a structure). FollowerIsLabel
// is known after an Exit; after a raise the statement is noted as it begins,
// before the parser reads it, and the flag stays false.
struct TJumpFollower {
  TLoc JumpLoc;  // the Exit or the raise
  bool AfterRaise = false;
  bool FollowerIsLabel = false;
  TLoc FollowerLoc = NoLoc;  // the statement that follows
};

// A part of a statement that holds statements of its own.
enum class TPartKind : uint8_t {
  ForBody,
  WhileBody,
  RepeatBody,
  IfThen,
  IfElse,
  CaseElse,
  TryElse,      // the else of an except part
  ExceptPart,
  FinallyPart,
  Handler,      // the statement of an on clause
};

// A statement part the parser entered and the token the part begins with
// (kind and keyword number as the tokenizer gives them). FirstLoc is where
// that token stands; NoLoc for an except or finally part, whose first token
// the parser only looks at ahead. OpenerLoc is the word that opens the part
// for the kinds that keep it (case else, except, finally, on); NoLoc for the
// others.
struct TStatementPart {
  TLoc FirstLoc;
  TLoc OpenerLoc = NoLoc;
  TPartKind Kind = TPartKind::ForBody;
  uint8_t TokenKind = 0;
  uint8_t Keyword = 0;
};

class TCodeStructures : public ICodeStructures {
 public:
  // Creates every list (CreateCodeStructures).
  explicit TCodeStructures(TAnalysisGlobals* AGlobals);
  ~TCodeStructures() override;
  TCodeStructures(const TCodeStructures&) = delete;
  TCodeStructures& operator=(const TCodeStructures&) = delete;

  ILocList AbstractInstanceLocs;  // creations of classes with abstract methods
  TQbxList AbstractInstanceClasses{64};
  ILocList AmbiguousUnitRefLocs;  // ambiguous unit references
  TQbxList AmbiguousUnitRefElements{16};
  IAutoStringList AmbiguousUnitRefTexts;
  ILocList WithShadowLocs;  // names a with resolves to a member though a symbol exists
  TQbxList WithShadowElements{8};
  std::vector<TForwardDirective> ForwardDirectives;  // in parse order
  std::vector<TParameterList> ParameterLists;        // in parse order
  IBadCaseElements BadCaseElements;
  std::vector<TConstructorOnVariable> ConstructorsOnVariables;  // in parse order
  // The "=" of every comparison read with True or False right of it, each
  // time the parser reads it.
  std::vector<TLoc> BooleanLiteralEqualities;
  IStringLocArray DeclStringLiterals;  // string literals of declarations
  IStringLocArray IntegerLiterals;     // integer literals other than "0"
  IStringLocArray StringLiterals;      // string literals longer than one character
  std::vector<TJumpFollower> JumpFollowers;  // in parse order
  std::vector<TStatementlessBlock> StatementlessBlocks;  // in parse order
  std::vector<TStatementPart> StatementParts;            // in parse order
  std::vector<TRaise> Raises;  // in parse order
  // The first and last lines of each anonymous method's body, and the
  // number (TRef::StatSeqNo) of the statement the method is written in: an
  // Exit there leaves the method, not the routine it is written in. (A
  // raise there ends the routine's path on which the call it is handed to
  // runs it, and its exception then leaves that call, so the statement's
  // assignment stores nothing on that path; the call may also not run it.)
  // Heading is the method's function or procedure word: its parameters and
  // declarations stand from there to the body.
  struct TAnonymousMethodBody {
    TLoc First;
    TLoc Last;
    uint8_t Statement = 0;
    TLoc Heading = NoLoc;
  };
  std::vector<TAnonymousMethodBody> AnonymousMethodBodies;
  std::vector<TWithObject> WithObjects;  // in parse order
  std::vector<TCaseStructure*> CaseStructures;
  std::vector<int32_t> CaseFirst, CaseLast;
  std::vector<TForStructure*> ForStructures;
  std::vector<int32_t> ForFirst, ForLast;
  std::vector<int32_t> ExitFirst, ExitLast;  // into the reference list of Exit
  std::vector<TIfStructure*> IfStructures;   // labels are not in it
  std::vector<int32_t> IfFirst, IfLast;
  std::vector<TRepeatStructure*> RepeatStructures;
  std::vector<int32_t> RepeatFirst, RepeatLast;
  IStringLocArray ResourceStrings;
  std::vector<TTryStructure*> TryStructures;
  std::vector<int32_t> TryFirst, TryLast;
  std::vector<TWhileStructure*> WhileStructures;
  std::vector<int32_t> WhileFirst, WhileLast;

  // --- making structures ---
  // A new structure of a statement kind, owned by the record; appended to
  // the list of its kind when Listed (the parser lists structures only in
  // the modules the run reports on).
  TIfStructure* NewIf(const TLoc& StartLoc, TStructure* Parent, bool Listed = true);
  TForStructure* NewFor(const TLoc& StartLoc, TStructure* Parent, bool Listed = true);
  TWhileStructure* NewWhile(const TLoc& StartLoc, TStructure* Parent, bool Listed = true);
  TRepeatStructure* NewRepeat(const TLoc& StartLoc, TStructure* Parent, bool Listed = true);
  TTryStructure* NewTry(const TLoc& StartLoc, TStructure* Parent, bool Listed = true);
  TCaseStructure* NewCase(const TLoc& StartLoc, TStructure* Parent, bool Listed = true);
  // Number of structures the record owns (listed or not).
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t OwnedCount() const { return static_cast<int32_t>(FOwned.size()); }

  // --- the lists by kind (1..6) ---
  int32_t StructureCount(int Kind) const;
  // Nil for an index outside the list or another kind.
  TStructure* StructureAt(int Kind, int32_t Index) const;

  // Per module, built by IndexCodeStructures for one kind's list: where a
  // line falls, the last structure in the list holding it, and the starts of
  // the module's structures in list order.
  struct TModuleStructureIndex {
    std::vector<int32_t> From;    // ascending lines where the answer changes
    std::vector<int32_t> Answer;  // list position holding From[i] on, or -1
    std::vector<int32_t> Starts;  // start lines of the module's structures
    std::vector<int32_t> Items;   // their list positions
    bool StartsOrdered = true;    // Starts never go down
  };
  struct TKindIndex {
    int32_t ListCount = -1;  // the list's size when indexed; -1 when not
    std::vector<TModuleStructureIndex> Modules;
  };
  // The index of a kind (1..6) when it is in step with the list, else nil.
  const TModuleStructureIndex* ModuleIndex(int Kind, TModIndex ModIdx) const;

  TStructureContext& Context() { return FContext; }
  TAnalysisGlobals* Globals() const { return FContext.Globals; }

  // --- ICodeStructures ---
  int RaiseCount() const override { return static_cast<int>(Raises.size()); }
  TLoc RaiseLoc(int Index) const override;
  bool HasRaiseAt(const TLoc& Loc) const override;
  // Every path of the routine's body ends in a raise, in a Halt or in a call of a
  // routine that never returns. Worked out for the whole run at the first
  // question, once the structures are indexed. The run records no
  // statements of a module it does not report on: a routine there returns.
  bool BodyNeverReturns(const TAbsSubprog& Routine) const override;
  bool IsInSameConditional(const TLoc& LocA, const TLoc& LocB) const override;
  bool StructureRange(TModIndex ModIdx, int Kind, int& First, int& Last) const override;
  bool TryInExceptPart(int Index, const TLoc& Loc) const override;
  bool TryInFinallyPart(int Index, const TLoc& Loc) const override;
  bool StructureInBody(int Kind, int Index, const TLoc& Loc) const override;

 private:
  friend void CreateCodeStructures(TCodeStructures& Rec);
  friend void FreeCodeStructures(TCodeStructures& Rec);

  template <class T>
  T* Own(std::unique_ptr<T> Structure);

  friend void IndexCodeStructures(TCodeStructures& Rec);

  TStructureContext FContext;
  std::vector<std::unique_ptr<TStructure>> FOwned;
  TKindIndex FKindIndex[6];
  // The start locations of the raise statements, sorted, as IndexCodeStructures
  // found them; in step with Raises while their counts agree.
  std::vector<TLoc> FRaiseStarts;
  // The routines whose bodies never return, found at the first question
  // after indexing (FNeverReturnKnown); the lock lets one thread find them
  // while others wait, and FFindingNeverReturn refuses a question asked
  // while they are being found.
  mutable std::recursive_mutex FNeverReturnLock;
  mutable std::atomic<bool> FNeverReturnKnown{false};
  mutable bool FFindingNeverReturn = false;
  mutable std::unordered_set<const TAbsSubprog*> FNeverReturning;
};

// --- life cycle ---
// Makes every list of the record empty and new; the index tables stay empty.
void CreateCodeStructures(TCodeStructures& Rec);
// After parsing: the first and last positions, per module, of every
// structure list and of the references of Exit.
void IndexCodeStructures(TCodeStructures& Rec);
// Frees every structure and the raises and gives every list back empty.
void FreeCodeStructures(TCodeStructures& Rec);
// Gives the run its record (Globals.CodeStructures, Globals.Structures).
TCodeStructures& InstallCodeStructures(TAnalysisGlobals& Globals);
// The run's record; nil before InstallCodeStructures.
TCodeStructures* RunCodeStructures(const TAnalysisGlobals& Globals);

// --- queries (the index tables must be built) ---
// The positions in the list of Kind (1..7) of the first and last entry of
// ModIdx; false when the module has none or the tables do not reach it.
bool StructureRange(const TCodeStructures& Rec, TModIndex ModIdx, int Kind, int32_t& First, int32_t& Last);
// The list positions of the structures of Kind (1..6) that start between
// Begin and End (of one module), in list order; false when the index does not
// answer (out of step with the list, or starts not in source order).
bool StructuresStartingIn(const TCodeStructures& Rec, int Kind, const TLoc& Begin, const TLoc& End,
                          std::span<const int32_t>& Items);
// The innermost structure of one kind (1..6) holding Loc; nil when none.
TStructure* FindStructureAt(const TLoc& Loc, int Kind, const TCodeStructures& Rec);
TIfStructure* FindIfStructureAt(const TLoc& Loc, const TCodeStructures& Rec);
TTryStructure* FindTryStructureAt(const TLoc& Loc, const TCodeStructures& Rec);
// The innermost for, repeat or while structure holding Loc.
TStructure* FindLoopStructureAt(const TLoc& Loc, const TCodeStructures& Rec);
// The innermost structure of any of the six kinds holding Loc.
TStructure* FindInnermostStructureAt(const TLoc& Loc, const TCodeStructures& Rec);
// The structure of the routine's own statement list that holds Loc: the end
// of the Parent chain from the innermost one; nil when none holds Loc.
TStructure* FindOutermostStructureAt(const TLoc& Loc, const TCodeStructures& Rec);
// The innermost if structure holding Loc, else the innermost case structure.
bool FindConditionalStructureAt(const TCodeStructures& Rec, const TLoc& Loc, TCondStructure*& S);
// The conditional structure around Loc1 also holds Loc2, or no conditional
// structure holds either.
bool IsInSameConditional(const TCodeStructures& Rec, const TLoc& Loc1, const TLoc& Loc2);
// Some if structure of level 0 has Loc in its then branch / does not.
bool IsInTopLevelIfThenBranch(const TLoc& Loc, const TCodeStructures& Rec);
bool IsOutsideSomeTopLevelIfThenBranch(const TLoc& Loc, const TCodeStructures& Rec);
bool IsInLoopStructure(const TLoc& Loc, const TCodeStructures& Rec);
// The try structures that start inside the routine's body; true when any.
bool CollectTryStructures(const TAbsSubprog* Subprog, const TCodeStructures& Rec, std::vector<TTryStructure*>& List);
// The first expression recorded inside the structure (the condition of an
// if or a while, the start value of a for), wherever in its module the
// structure stands: a routine, a unit's initialization or a program's main
// block. Nil when the run keeps no expressions or none was recorded there.
TBaseExpression* StructureExpression(const TStructure* S);

// The condition after "until" of a repeat loop: the last expression recorded
// inside it, after those of its body. Nil as StructureExpression is.
TBaseExpression* UntilCondition(const TStructure* S);

}  // namespace kiv
