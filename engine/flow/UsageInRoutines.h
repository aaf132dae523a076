#pragma once
// Usage of one element (variable, parameter, field) inside one routine,
// along the routine's code paths. The answer is a 16-bit set of usage flags
// and, per distinct code path, the list of the element's references that the
// path executes, in source order.
//
// The analysis follows the element into local routines that the routine
// calls (their references are spliced in at the call) and into routines that
// receive it as a var argument. Every query that could only be answered by
// unbounded work (too many paths, variants, nested queries) ends with
// ETooComplex, which the entry points turn into the answer kUsageTooComplex.
//
// Threads: an analyser, its path source and its stacks belong to one thread.
// The only shared part is the result cache, which is locked and holds sets
// that never change once stored. The element model is only read: references
// the analysis rewrites are copies in its own lists.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/FlowServices.h"
#include "model/ReferenceList.h"
#include "model/Locations.h"

namespace kiv {

class TAbsBaseElement;
class TBaseExpression;
class TCodeStructures;
class TForStructure;
class TAbsPascalVariable;
class TPascalType;

// --- Usage flags ------------------------------------------------------------

inline constexpr uint16_t kUsageAnalyzed = 0x0001;       // set in every answer but 0 and 2
inline constexpr uint16_t kUsageTooComplex = 0x0002;     // alone: the query was cut off
inline constexpr uint16_t kUsageSomeInit = 0x0004;       // some path: an Initialized reference
inline constexpr uint16_t kUsageEveryInit = 0x0008;      // every path: an Initialized reference
inline constexpr uint16_t kUsageSomeInitOrSet = 0x0010;  // some path: Initialized or Set
inline constexpr uint16_t kUsageEveryInitOrSet = 0x0020; // every path: Initialized or Set
inline constexpr uint16_t kUsageSomeSet = 0x0040;        // some path: Set (or Initialized)
inline constexpr uint16_t kUsageSetFirstSome = 0x0080;   // some path: the first Set-or-Read is a Set
inline constexpr uint16_t kUsageSetFirstEvery = 0x0100;  // every path: the first Set-or-Read is a Set
inline constexpr uint16_t kUsageEverySet = 0x0200;       // every path: Set (or every path Initialized-or-Set)
inline constexpr uint16_t kUsageSomeRead = 0x0400;       // some path: a Read
inline constexpr uint16_t kUsageReadFirstSome = 0x0800;  // some path: read before written
inline constexpr uint16_t kUsageReadFirstEvery = 0x1000; // every path: read before written
inline constexpr uint16_t kUsageEveryRead = 0x2000;      // every path: a Read

// A bound of a query: the place of a reference, its line and the number of
// its statement, so that of two statements written on one line the later is
// after the bound of the earlier (X := R.B; R.Init). NoBound bounds nothing.
struct TQueryBound {
  TLoc Loc = NoLoc;
  uint8_t StatSeqNo = 0;

  static TQueryBound At(const TRef& R) { return {R.Loc, R.StatSeqNo}; }
  friend bool operator==(const TQueryBound&, const TQueryBound&) = default;
};
inline constexpr TQueryBound NoBound{};

// Modes of a query.
enum TUsageMode : uint8_t {
  umDefault = 0,      // the checks' ordinary query (cached)
  umFieldCoverage = 1,
  umVarArgument = 2,  // a var argument inside the routine that receives it
  umFieldInMethod = 3,
  umParamRead = 4,
};

// Reference numbers of references the analysis adds: numbered later, and
// synthetic writes and reads of a field through a method call (the second of
// each pair when the method does not do it first on every path).
inline constexpr uint16_t kSyntheticSetFirst = 556;
inline constexpr uint16_t kSyntheticSet = 996;
inline constexpr uint16_t kSyntheticReadFirst = 555;
inline constexpr uint16_t kSyntheticRead = 995;

// --- Code paths as the analysis reads them ------------------------------------

// Status of one body line on a code path (the numbering the path builder uses).
inline constexpr uint8_t kLineInvalid = 1;       // not executed
inline constexpr uint8_t kLineValid = 2;         // executed
inline constexpr uint8_t kLineInFinally = 3;     // executed, in a finally part
inline constexpr uint8_t kLineIfMain = 4;        // shared if line, then part taken
inline constexpr uint8_t kLineIfCond = 5;        // condition runs, then part or loop body skipped
inline constexpr uint8_t kLineIfElse = 6;        // shared if line, then part skipped

// One code path: a status per line from the body's begin line to its end line.
struct TUsagePath {
  int32_t ID = 0;
  bool Exits = false;
  bool Halts = false;
  bool Raises = false;
  bool LoopsBack = false;
  std::vector<uint8_t> Lines;
  // The path ends inside anonymous methods: for each, the method body's
  // first line and the number of the statement it is written in (TRef's
  // StatSeqNo); the assignment of that statement stores nothing here.
  std::vector<std::pair<int32_t, uint8_t>> StoresNotMade;
  // Statements that raise on the path (see TCodePath): the object their
  // assignment of a creation would store is not made; what they hand to var
  // and out parameters may be stored.
  std::vector<std::pair<int32_t, uint8_t>> StatementsFailed;
  // The statements of bodies and branches on their shared lines, and those
  // of them the path does not take there (see TCodePath).
  std::vector<TStatementSpan> BodyStatements;
  std::vector<TStatementSpan> SkippedStatements;
};

// Where the analysis gets a routine's paths from. The paths stay valid while
// the source lives.
class IUsagePathSource {
 public:
  virtual ~IUsagePathSource() = default;
  // The routine's paths in order; false when the routine has too many paths
  // to answer (Paths then holds nothing the caller may use).
  virtual bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Paths) = 0;
  // The paths on which Element is judged in the routine: the routine's, or
  // for a variable or parameter of an anonymous method written in it, paths
  // that also take the method's branches and loops.
  virtual bool GetPathsOf(const TAbsElement* /*Element*/, TAbsSubprog* Subprog,
                          std::vector<const TUsagePath*>& Paths) {
    return GetPaths(Subprog, Paths);
  }
};

// --- Path lists ---------------------------------------------------------------------

// The path lists of a query: one reference list per code path, in the
// model's reference-list sets. A list's tag is its path's ID; its flag bit 0
// says the path ends in Exit, bit 1 in Halt, bit 2 in raise or a call that
// never returns. Whole-routine answers of the default mode go to the run's
// reference-list cache, after which the set is read-only.
using TUsageListsPtr = std::shared_ptr<TListOfRefLists>;

// The usage flags of a set of path lists (only non-empty lists count). With
// Record set the lists are those of a record: a write of one of its members
// (R.A := 1) reads nothing of it, so it does not count as the first read of
// a path, nor does a read of a member written before or an address taken in
// it. With WholeAfterMemberIsSet a read of the whole after a member write
// finds it set.
uint16_t UsageSummaryFlags(const TListOfRefLists& Lists, bool Record = false, bool WholeAfterMemberIsSet = false);

// Entry I of a record's path reads a member that an earlier entry of the
// path assigned (with InEarlierStatement, at another place than entry I).
bool ReadsMemberAssignedBefore(const TRefList& Path, int32_t I, bool IsRecord, bool InEarlierStatement = false);

// Entry I of a record's path hands the whole record to a constant or value
// parameter of a routine whose code reads nothing of that parameter but
// members that earlier entries of the path wrote.
bool HandsOnlyMembersAssignedBefore(const TRefList& Path, int32_t I, bool IsRecord);

// Entry I of a record's path reads the whole record after an earlier entry
// wrote one of its members: the record was set, though perhaps not in full.
bool ReadsWholeAfterMemberWrite(const TRefList& Path, int32_t I, bool IsRecord);

// Entry I of a path is where the element gets a value that no write of the
// path shows: the first entry marked initialized (its address handed to a
// receiver the analysis cannot follow, which may write through it; a method
// called on it that may set it). From there on its value is unknown.
bool GetsUnseenValueAt(const TRefList& Path, int32_t I);

// Entry I of a path is the read that the receiver of a var argument makes
// of the value before it writes a new one (or one of the reads of the
// fields it reads so): the argument's write follows at the same place.
bool ReadsBeforeArgumentWrite(const TRefList& Path, int32_t I);

// The same read where the receiver's code is hidden (a procedural type, an
// abstract, interface, overridden or external routine, an assembler body
// that takes the parameter in a register), or where the receiver only hands
// the parameter on to such code: it only may read the value, and may as well
// write it first. Caller is the routine that makes the call.
bool ReadsBeforeHiddenArgumentWrite(const TRefList& Path, int32_t I, const TAbsSubprog& Caller);

// R names a member on Variable, whose type is unknown (its unit absent): it
// may be a method of a record that sets the variable (Context.Find(...)),
// so the reference proves no read of an unset value. So too for a field of
// Variable whose own type is unknown (Msg.Data.Clear).
bool IsMemberOfUnknownType(const TRef& R, const TAbsElement& Variable);

// R writes a member of Variable, whose type is unknown (its unit absent):
// the variable is given a value in part, and the run cannot tell which of
// its members are left (B.Size := SizeOf(B); Fill(@B)).
bool WritesMemberOfUnknownType(const TRef& R, const TAbsElement& Variable);

// R replaces the element's value without reading it: a write of a value of
// its own (not "@", nor a value handed to a pointer written through), or a var argument whose receiver's code the path lists
// follow (a receiver that reads first gets a read before it) or that the
// intrinsic tables know as only written. A var argument to a routine
// without code to follow (UniqueString, a call through a routine type, an
// external routine) may read the value it is given; Dispose and Finalize
// read what they release.
bool OverwritesValue(const TRef& R);

// The routine runs assembler code, as its body or in an asm block of it:
// what those instructions read or write is not seen, and any storage the
// routine gets by address (a var or out parameter) may be written there,
// named or not (a jump to a library routine that fills what the caller
// handed over).
bool RunsAsmCode(const TAbsSubprog& Subprog);

// Whether a routine given an address in Param (a var, out or untyped
// parameter, a pointer, a constant passed by reference) may write through
// it: yes when it writes through Param (directly, through a buffer routine
// or a var argument), stores the address where it outlives the call, or
// hands it on, as it is or by its address, to a routine that may write
// through it; giving Param a value of its own writes nothing through it;
// unknown when it is, or hands it on to, code the run does not read (a
// procedural type, an abstract method, external code, an asm body), which
// may write it and may read it as well. One answer per parameter for the
// whole run, kept in Cache (when given) for every worker.
// CastAddress: the argument is an address cast to the parameter's type
// (LPARAM(@Rec), NativeInt(Buffer)), which an ordinal parameter then holds
// as a pointer parameter would.
enum class TWriteThrough : uint8_t { No, Yes, Unknown };
TWriteThrough MayWriteThrough(const TPascalParameter& Param, TRefListCache* Cache, bool CastAddress = false);
// The same for one reference R, in Q's code, of Pointer, a local pointer
// of Q or a parameter: written through there, maybe, or not.
TWriteThrough MayWriteThroughRef(const TRef& R, const TAbsPascalVariable& Pointer, const TAbsSubprog& Q,
                                 TRefListCache* Cache);
// The routine of Param reads what the parameter points at before it writes
// there, in the order of its code.
bool ReadsThroughFirst(const TPascalParameter& Param, TRefListCache* Cache);

// --- The analyser -------------------------------------------------------------------

class TUsageInSubAnalyzer {
 public:
  TUsageInSubAnalyzer(IUsagePathSource& APaths, TRefListCache* ACache) : FPaths(APaths), FCache(ACache) {}

  // The usage flags of Element in Subprog, between From and To (each bound
  // only when defined), with the path lists in Lists. 0 when the
  // routine has no body or the same query is already in progress further up.
  // Raises ETooComplex.
  uint16_t Analyze(TAbsElement* Element, TAbsSubprog* Subprog, const TQueryBound& To, const TQueryBound& From, int Mode,
                   TUsageListsPtr& Lists);
  // Analyze into a private set.
  uint16_t AnalyzeFlags(TAbsElement* Element, TAbsSubprog* Subprog, int Mode, const TQueryBound& To,
                        const TQueryBound& From);

  bool BuildPathLists(TListOfRefLists& Lists, TAbsElement* Element, const TQueryBound& To, const TQueryBound& From,
                      TAbsSubprog* Subprog);
  bool CollectRefsInSub(const TRefList* Source, TRefList& Target, const TQueryBound& To, const TQueryBound& From,
                        TAbsSubprog* Subprog, TAbsElement* Element);
  // The steps of CollectRefsInSub: an argument handed to a var parameter,
  // the calls of local routines, and the methods called that use a member.
  void HandOverToVarParam(TRef& R, TRefList& Target, TAbsSubprog* Subprog, TAbsElement* Element);
  bool AppendLocalCalls(TRefList& Target, TAbsSubprog* Subprog, TAbsElement* Element);
  bool AppendCalledMethodUses(TRefList& Target, TAbsSubprog* Subprog, TAbsElement* Element, const TQueryBound& To,
                              const TQueryBound& From, bool& Added);
  bool UsedInSub(TAbsElement* Element, TAbsSubprog* Subprog);
  bool UsedInSubOrCallees(TAbsElement* Element, TAbsSubprog* Subprog);

  // Kept without a caller yet: the analyses made so far (their limit is kept inside) and the synthetic-write flag.
  int CallCount() const { return FCallCount; }
  // A field-in-method stage added a synthetic write.
  bool SyntheticSet() const { return FSyntheticSet; }

  // Limits of one query.
  static constexpr int kMaxCalls = 1000;
  static constexpr int kMaxDepth = 9;
  static constexpr int kMaxVariants = 1000;

 private:
  struct TQueryKey {
    const TAbsElement* Element;
    const TAbsSubprog* Subprog;
    TQueryBound From, To;
    bool operator==(const TQueryKey&) const = default;
  };
  void ResolveAddressWrites(TListOfRefLists& Lists, TAbsElement* Element);
  bool WrittenThroughAlias(const TRef& R, const TAbsElement* Element);
  // The last entry after J at J's place that writes the element: an out or
  // var argument of the same statement, or an address handed to a routine
  // that may write through it (with WritersOnly, one that does not read
  // there first and may not be moved itself); -1 when there is none.
  int32_t LastAddressWriteAt(const TRefList& L, int32_t J, const TAbsElement* Element, bool WritersOnly = false);
  // The record type of a variable, parameter or field instance of record
  // kind; nil for any other element.
  static const TPascalType* RecordTypeOf(const TAbsElement* Element);
  // The record variable's whole-record reads that follow writes of all its
  // fields count as initialized; true when the stage answers the query.
  bool RecordVariableStage(TListOfRefLists& Lists, TAbsPascalVariable* Variable, const TPascalType& Record,
                           TAbsSubprog* Subprog, const TQueryBound& To, const TQueryBound& From, int Mode,
                           uint16_t& Result);
  void ProcessIfConditions(TRefList& L, TAbsElement* Element, TAbsSubprog* Subprog);
  // A var or out argument in a later operand of the "and" (the "or") that
  // joins an expression: the call runs where the expression holds (does
  // not), and may not where it does not (holds). An if's condition holds on
  // the path that takes the then part, a while's on the path that runs the
  // body, a repeat's on every path that goes on below it; an expression no
  // statement tests may have either value. The indexes in L, the list of
  // P, of the writes that P may not make.
  static std::vector<int32_t> WritesNotMadeOnPath(const TUsagePath& P, const TRefList& L,
                                                  const TAbsElement* Element, const TAbsSubprog* Subprog);
  void DropImpossibleCasePaths(TListOfRefLists& Lists, TAbsElement* Element, TAbsSubprog* Subprog);

  IUsagePathSource& FPaths;
  TRefListCache* FCache;
  int FCallCount = 0;
  bool FSyntheticSet = false;
  std::vector<TQueryKey> FProtectStack;
  std::vector<TQueryKey> FAnalyzeStack;
  std::vector<TQueryKey> FUsedInSubMet;
};

// The entries of Source inside the routine body that Path executes, appended
// to Target; true when any was.
bool RefsOnPath(const TUsagePath& Path, const TRefList& Source, TRefList& Target, const TAbsSubprog* Subprog);

// Replaces the first call of P in V (CallsLocal, Tag1 = P) by copies of L's
// entries at the call's location, each marked CalledLocal with Tag1 = the
// routine whose code holds it (P, or the one P calls in turn).
void InlineLocalCall(const TRefList& L, TRefList& V, TAbsSubprog* P);
// Store, an entry of the path that a call of a local routine put there, is
// made by that routine's code, which the path calls at another place too or
// in a loop, or which is called on another path: the statement stores for
// each of those calls, not for this one alone.
bool StoresForOtherCalls(const TRefList& Path, const TRef& Store);

// The top-level query: a too complex query answers kUsageTooComplex with no
// lists. Lists may be a set of the cache: it must not be changed.
uint16_t AnalyzeUsageInSub(IUsagePathSource& Paths, TRefListCache* Cache, TAbsElement* Element, TUsageListsPtr& Lists,
                           int Mode, TAbsSubprog* Subprog);
// Kept without a product caller: the usage answer without its lists, which the benchmark times.
uint16_t UsageInSubFlags(IUsagePathSource& Paths, TRefListCache* Cache, TAbsElement* Element, int Mode,
                         TAbsSubprog* Subprog);

// The for loop's variable is read after the loop ends, before it is written
// again, on some path of the routine holding the loop (with Possibly, also
// when passed to a parameter of unknown kind). False for a loop outside the
// reported code, an absolute or non-local variable, and an unanswered query.
bool LoopVariableReadAfterLoop(const TForStructure& Loop, IUsagePathSource& Paths, TRefListCache* Cache,
                               bool Possibly);

// R belongs to the statement that Start, a reference before it in a list,
// starts: a right side going on over the lines below. The statement numbers
// wrap, so a number met again far below is another statement's.
bool InStatementOf(const TRef& R, const TRef& Start);

// Routine may raise after Given's line and before Write is done: a call, a
// dereference, a division or an as cast on the lines between the
// two or on Write's own, or a call of a routine of the run in Write's
// statement, whose right side runs first. Then Write never happens.
bool MayRaiseBetween(const TAbsSubprog& Routine, const TRef& Given, const TRef& Write);

// The value Element holds from Given on may be read by a finally or except
// part although Write replaces it on the path: Write lies in the protected
// part of a try statement, and the element's first reference in that
// statement's finally or except part reads it. Given stands before the try,
// or in the same protected part with a statement between the two that may
// raise (MayRaiseBetween). A statement in the protected part that raises
// before Write completes hands the value given before to the handler
// (X := nil; try X := Make; ... finally X.Free end; try Busy := True;
// Send; Busy := False; finally if Busy then ... end), a way the code paths,
// which run the protected part to its end, do not show.
bool HandlerMayReadValueBefore(const TAbsBaseElement& Element, const TRef& Given, const TRef& Write,
                               const TCodeStructures& Structures);

// The local variable a condition tests for being set: the condition is the
// variable alone, Assigned of it, or it compared unequal to nil; nil for any
// other condition.
TAbsBaseElement* TestedFlag(const TBaseExpression& Cond);

// Write assigns Flag the literal False or nil.
bool WritesUnsetValue(const TAbsBaseElement& Flag, const TRef& Write);

// Some list of Lists holds the reference R (its place and number) and
// Fits(L, I) holds for it, I being R's entry in that list L.
template <class TFits>
bool AnyListHoldsWith(const TListOfRefLists& Lists, const TRef& R, TFits Fits) {
  for (int P = 0; P < Lists.Count(); ++P) {
    const TRefList* L = Lists.Items(P);
    if (L == nullptr) continue;
    for (int32_t I = 0; I < L->Count(); ++I)
      if ((*L)[I].Loc == R.Loc && (*L)[I].Index == R.Index && Fits(*L, I)) return true;
  }
  return false;
}

// The model's usage service over a path source and a cache. One thread at a
// time uses an instance; instances on several threads may share a cache.
class TUsageAnalysis : public IUsageAnalysis {
 public:
  TUsageAnalysis(IUsagePathSource& APaths, TRefListCache& ACache) : FPaths(APaths), FCache(ACache) {}
  uint16_t AnalyzeUsageInSub(TAbsElement* Element, std::shared_ptr<TListOfRefLists>& Paths, int Flag,
                             TAbsSubprog* Subprog) override;

 private:
  IUsagePathSource& FPaths;
  TRefListCache& FCache;
};

}  // namespace kiv
