/*
 * Keeps the control structures of a run and answers which of them hold a given place in the
 * source. The New methods make structures, which the record owns, and append them to one list per
 * kind. Once the lists are full, IndexCodeStructures builds first/last tables by module and, on
 * top of them, a search index by line. The queries use that index while its list count still
 * matches and otherwise scan the tables' range backwards. Which routines never return is worked
 * out only when first asked for, under a lock.
 */
#include "flow/CodeStructures.h"

#include <algorithm>

#include "flow/CodePaths.h"
#include "flow/ExpressionStore.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"

namespace kiv {

// --- the record -------------------------------------------------------------------------------

TCodeStructures::TCodeStructures(TAnalysisGlobals* AGlobals) : FContext(AGlobals) { CreateCodeStructures(*this); }

TCodeStructures::~TCodeStructures() {
  // Last made first: nothing a structure frees is used by an earlier one,
  // but the order keeps the freeing of a run predictable.
  while (!FOwned.empty()) FOwned.pop_back();
}

// FOwned holds the only owning pointer. The lists by kind and the callers get plain pointers,
// which die when the record is freed or destroyed.
template <class T>
T* TCodeStructures::Own(std::unique_ptr<T> Structure) {
  T* result = Structure.get();
  FOwned.push_back(std::move(Structure));
  return result;
}


// A structure made with Listed false is owned like the others but enters no list, so lookups by
// kind do not find it. Appending to a list after indexing makes its count differ from the index's
// ListCount, which turns the line index off for that kind.
#define KIV_NEW_STRUCTURE(Name, Class, List)                                                    \
  Class* TCodeStructures::Name(const TLoc& StartLoc, TStructure* Parent, bool Listed) {        \
    Class* s = Own(std::make_unique<Class>(StartLoc, Parent, FContext));                       \
    if (Listed) List.push_back(s);                                                              \
    return s;                                                                                   \
  }
KIV_NEW_STRUCTURE(NewIf, TIfStructure, IfStructures)
KIV_NEW_STRUCTURE(NewFor, TForStructure, ForStructures)
KIV_NEW_STRUCTURE(NewWhile, TWhileStructure, WhileStructures)
KIV_NEW_STRUCTURE(NewRepeat, TRepeatStructure, RepeatStructures)
KIV_NEW_STRUCTURE(NewTry, TTryStructure, TryStructures)
KIV_NEW_STRUCTURE(NewCase, TCaseStructure, CaseStructures)
#undef KIV_NEW_STRUCTURE

namespace {

template <class T>
int32_t CountOf(const std::vector<T*>& List) {
  return static_cast<int32_t>(List.size());
}

template <class T>
TStructure* ItemOf(const std::vector<T*>& List, int32_t Index) {
  // An index outside the list gives nil, so callers may pass on a -1 that means "none".
  return Index >= 0 && Index < CountOf(List) ? List[static_cast<size_t>(Index)] : nullptr;
}

// The references of the run's predefined Exit; nil when there are none.
const TRefList* ExitRefs(const TAnalysisGlobals* Globals) {
  if (Globals == nullptr) return nullptr;
  const TAbsBaseElement* exitRoutine = AsBase(RoutineSlot(*Globals, rsExit));
  return exitRoutine != nullptr ? exitRoutine->Refs.get() : nullptr;
}

}  // namespace

int32_t TCodeStructures::StructureCount(int Kind) const {
  switch (Kind) {
    case skCase: return CountOf(CaseStructures);
    case skFor: return CountOf(ForStructures);
    case skIf: return CountOf(IfStructures);
    case skRepeat: return CountOf(RepeatStructures);
    case skTry: return CountOf(TryStructures);
    case skWhile: return CountOf(WhileStructures);
    default: return 0;
  }
}

TStructure* TCodeStructures::StructureAt(int Kind, int32_t Index) const {
  switch (Kind) {
    case skCase: return ItemOf(CaseStructures, Index);
    case skFor: return ItemOf(ForStructures, Index);
    case skIf: return ItemOf(IfStructures, Index);
    case skRepeat: return ItemOf(RepeatStructures, Index);
    case skTry: return ItemOf(TryStructures, Index);
    case skWhile: return ItemOf(WhileStructures, Index);
    default: return nullptr;
  }
}

TLoc TCodeStructures::RaiseLoc(int Index) const {
  return Index >= 0 && Index < RaiseCount() ? Raises[static_cast<size_t>(Index)].StartLoc : NoLoc;
}

bool TCodeStructures::HasRaiseAt(const TLoc& Loc) const {
  // FRaiseStarts is a sorted copy made by IndexCodeStructures. When its size differs from that of
  // Raises it does not cover them, and the base class answers instead.
  if (FRaiseStarts.size() != Raises.size()) return ICodeStructures::HasRaiseAt(Loc);
  return std::binary_search(FRaiseStarts.begin(), FRaiseStarts.end(), Loc, LocBefore);
}

// The set is found once, on the first question, and read without the lock afterwards. The acquire
// load here pairs with the release store below: a thread that sees the flag set also sees the
// finished set.
bool TCodeStructures::BodyNeverReturns(const TAbsSubprog& Routine) const {
  if (!FNeverReturnKnown.load(std::memory_order_acquire)) {
    std::lock_guard<std::recursive_mutex> Lock(FNeverReturnLock);
    // Only the thread that is doing the search can get here with the flag set, as others wait for
    // the lock. It asks again from within FindNeverReturningRoutines, which is why the mutex is
    // recursive, and it gets the base class's answer rather than a half-filled set.
    if (FFindingNeverReturn) return ICodeStructures::BodyNeverReturns(Routine);
    if (!FNeverReturnKnown.load(std::memory_order_relaxed)) {
      FFindingNeverReturn = true;
      try {
        FNeverReturning.clear();
        FindNeverReturningRoutines(*this, FNeverReturning);
      } catch (...) {
        // Without this reset a failed search would leave every later question with the base
        // class's answer. FNeverReturnKnown is still false, so the next call starts the search
        // afresh.
        FFindingNeverReturn = false;
        throw;
      }
      FFindingNeverReturn = false;
      FNeverReturnKnown.store(true, std::memory_order_release);
    }
  }
  return FNeverReturning.count(&Routine) != 0;
}

bool TCodeStructures::IsInSameConditional(const TLoc& LocA, const TLoc& LocB) const {
  return kiv::IsInSameConditional(*this, LocA, LocB);
}

bool TCodeStructures::StructureRange(TModIndex ModIdx, int Kind, int& First, int& Last) const {
  // The free function leaves its outputs alone for a kind it does not know, so starting at -1
  // makes the caller see -1 in that case too.
  int32_t first = -1, last = -1;
  const bool found = kiv::StructureRange(*this, ModIdx, Kind, first, last);
  First = first;
  Last = last;
  return found;
}

bool TCodeStructures::TryInExceptPart(int Index, const TLoc& Loc) const {
  const auto* s = static_cast<const TTryStructure*>(ItemOf(TryStructures, Index));
  return s != nullptr && s->InExceptPart(Loc);
}

bool TCodeStructures::TryInFinallyPart(int Index, const TLoc& Loc) const {
  const auto* s = static_cast<const TTryStructure*>(ItemOf(TryStructures, Index));
  return s != nullptr && s->InFinallyPart(Loc);
}

bool TCodeStructures::StructureInBody(int Kind, int Index, const TLoc& Loc) const {
  const TStructure* s = StructureAt(Kind, Index);
  return s != nullptr && s->InBody(Loc);
}

// --- life cycle -------------------------------------------------------------------------------

void CreateCodeStructures(TCodeStructures& Rec) {
  // Empties the record without touching FOwned: the structures themselves live on until
  // FreeCodeStructures or the destructor drops them. The constructor uses this for its first
  // set-up as well.
  Rec.AbstractInstanceLocs = MakeLocList(64, 64);
  Rec.AbstractInstanceClasses.Clear();
  Rec.AmbiguousUnitRefLocs = MakeLocList(16, 16);
  Rec.AmbiguousUnitRefElements.Clear();
  Rec.AmbiguousUnitRefTexts = std::make_shared<TAutoStringList>();
  Rec.WithShadowLocs = MakeLocList(8, 8);
  Rec.WithShadowElements.Clear();
  // Swapping with a temporary gives the memory back as well, whereas the lists that are merely
  // cleared keep their capacity for the next filling.
  std::vector<TForwardDirective>().swap(Rec.ForwardDirectives);
  std::vector<TParameterList>().swap(Rec.ParameterLists);
  Rec.BadCaseElements = std::make_shared<TBadCaseElements>();
  Rec.DeclStringLiterals = MakeStringLocArray(false);
  Rec.IntegerLiterals = MakeStringLocArray(false);
  Rec.StringLiterals = MakeStringLocArray(false);
  std::vector<TConstructorOnVariable>().swap(Rec.ConstructorsOnVariables);
  std::vector<TLoc>().swap(Rec.BooleanLiteralEqualities);
  std::vector<TWithObject>().swap(Rec.WithObjects);
  std::vector<TStatementlessBlock>().swap(Rec.StatementlessBlocks);
  std::vector<TStatementPart>().swap(Rec.StatementParts);
  std::vector<TJumpFollower>().swap(Rec.JumpFollowers);
  Rec.Raises.clear();
  Rec.AnonymousMethodBodies.clear();
  // The flag has to go together with the set. If it stayed true, BodyNeverReturns would answer
  // from the emptied set and never search again.
  Rec.FNeverReturnKnown.store(false);
  Rec.FNeverReturning.clear();
  Rec.FRaiseStarts.clear();
  Rec.ResourceStrings = MakeStringLocArray(false);
  Rec.CaseStructures.clear();
  Rec.ForStructures.clear();
  Rec.IfStructures.clear();
  Rec.RepeatStructures.clear();
  Rec.TryStructures.clear();
  Rec.WhileStructures.clear();
  for (std::vector<int32_t>* table : {&Rec.CaseFirst, &Rec.CaseLast, &Rec.ForFirst, &Rec.ForLast, &Rec.ExitFirst,
                                      &Rec.ExitLast, &Rec.IfFirst, &Rec.IfLast, &Rec.RepeatFirst, &Rec.RepeatLast,
                                      &Rec.TryFirst, &Rec.TryLast, &Rec.WhileFirst, &Rec.WhileLast})
    std::vector<int32_t>().swap(*table);
  for (TCodeStructures::TKindIndex& index : Rec.FKindIndex) index = {};
}

namespace {

// Module indexes from here on name no module of a run: an entry that
// carries one belongs to no range rather than growing the tables.
constexpr TModIndex kModuleLimit = 1 << 20;

// Builds the first/last tables of one list whose entry I lies in the module
// ModuleOf(I).
template <class F>
void BuildIndex(int32_t Count, F AModuleOf, std::vector<int32_t>& First, std::vector<int32_t>& Last) {
  const auto ModuleOf = [&AModuleOf](int32_t I) {
    const TModIndex m = AModuleOf(I);
    return m < kModuleLimit ? m : TModIndex{-1};
  };
  TModIndex highest = -1;
  for (int32_t l = 0; l < Count; ++l) highest = std::max(highest, ModuleOf(l));
  // The tables reach just up to the highest module met, so they are empty when no entry has a
  // module. A -1 marks a module within them that has no entries.
  First.assign(static_cast<size_t>(highest + 1), -1);
  Last.assign(static_cast<size_t>(highest + 1), -1);
  // A module's range is closed when an entry of another module follows. Entries in modules 0, 0,
  // 2, none, 2 give First = {0, -1, 2} and Last = {1, -1, 4}: the entry without a module falls
  // inside the range of module 2. If a module comes up again after another one, its range spans
  // the entries in between, so readers of a range must still check each entry's own module.
  TModIndex previous = -1;
  for (int32_t l = 0; l < Count; ++l) {
    const TModIndex m = ModuleOf(l);
    if (m < 0) continue;  // an entry without a module belongs to no range
    const auto at = static_cast<size_t>(m);
    if (First[at] == -1) First[at] = l;
    if (previous != -1 && previous != m) Last[static_cast<size_t>(previous)] = l - 1;
    previous = m;
  }
  // The last module met ends at the last entry that has a module.
  for (int32_t l = Count - 1; l >= 0; --l) {
    const TModIndex m = ModuleOf(l);
    if (m < 0) continue;
    Last[static_cast<size_t>(m)] = std::max(Last[static_cast<size_t>(m)], l);
    break;
  }
}

template <class T>
void IndexList(const std::vector<T*>& List, std::vector<int32_t>& First, std::vector<int32_t>& Last) {
  BuildIndex(
      CountOf(List), [&List](int32_t I) { return List[static_cast<size_t>(I)]->StartLoc.ModIdx; }, First, Last);
}

// Builds the module index of the list positions First..Last of Kind that
// belong to ModIdx. The answer for a line is the last position in the list
// whose structure holds the line: a sweep over the starts and ends keeps the
// open structures in a heap and notes each line where the highest changes.
TCodeStructures::TModuleStructureIndex IndexModuleStructures(const TCodeStructures& Rec, int Kind, TModIndex ModIdx,
                                                             int32_t First, int32_t Last) {
  TCodeStructures::TModuleStructureIndex index;
  struct TEvent {
    int64_t Line;
    int32_t Item;
    bool Opens;
  };
  std::vector<TEvent> events;
  for (int32_t i = First; i <= Last; ++i) {
    const TStructure* s = Rec.StructureAt(Kind, i);
    if (s == nullptr || s->StartLoc.ModIdx != ModIdx) continue;
    // One start out of order rules out binary search over Starts. StructuresStartingIn checks this
    // flag and then declines to answer.
    if (!index.Starts.empty() && s->StartLoc.Position < index.Starts.back()) index.StartsOrdered = false;
    // Starts and Items grow in step: the same position in both names one structure's start line
    // and its place in the list.
    index.Starts.push_back(s->StartLoc.Position);
    index.Items.push_back(i);
    // A structure that stops in another module or before its start holds no line here. It stays
    // among the starts but takes no part in the sweep.
    if (s->StopLoc.ModIdx != ModIdx || s->StopLoc.Position < s->StartLoc.Position) continue;
    events.push_back({s->StartLoc.Position, i, true});
    // The stop line still belongs to the structure, so it closes one line later. The sum is made
    // in 64 bits because a stop at the largest 32-bit position would overflow.
    events.push_back({int64_t{s->StopLoc.Position} + 1, i, false});
  }
  // The order of events on the same line does not matter, since the sweep takes in all of them
  // before it looks at the heap.
  std::sort(events.begin(), events.end(), [](const TEvent& A, const TEvent& B) { return A.Line < B.Line; });
  std::vector<int32_t> open;  // a max-heap of list positions; closed ones leave it lazily
  std::vector<bool> closed(static_cast<size_t>(Last - First + 1), false);
  int32_t answer = -1;
  for (size_t e = 0; e < events.size();) {
    const int64_t line = events[e].Line;
    for (; e < events.size() && events[e].Line == line; ++e) {
      if (events[e].Opens) {
        open.push_back(events[e].Item);
        std::push_heap(open.begin(), open.end());
      } else {
        closed[static_cast<size_t>(events[e].Item - First)] = true;
      }
    }
    // Only closed items at the top need to go, as the top alone is the answer. A closed item
    // further down is dropped when it surfaces.
    while (!open.empty() && closed[static_cast<size_t>(open.front() - First)]) {
      std::pop_heap(open.begin(), open.end());
      open.pop_back();
    }
    const int32_t now = open.empty() ? -1 : open.front();
    // A line that leaves the answer unchanged adds no entry, which keeps From strictly rising. A
    // closing line beyond 32 bits is left out because no 32-bit position can reach it.
    if (now == answer || line > INT32_MAX) continue;
    answer = now;
    index.From.push_back(static_cast<int32_t>(line));
    index.Answer.push_back(now);
  }
  return index;
}

// The first/last tables must be built before this runs, because each module's range is read from
// them through StructureRange. The loop and the array positions rely on the kinds from skCase to
// skWhile being six consecutive values.
void IndexStructureKinds(TCodeStructures& Rec, TCodeStructures::TKindIndex (&Index)[6]) {
  for (int kind = skCase; kind <= skWhile; ++kind) {
    TCodeStructures::TKindIndex& index = Index[kind - skCase];
    index = {};
    const std::vector<int32_t>* first = nullptr;
    switch (kind) {
      case skCase: first = &Rec.CaseFirst; break;
      case skFor: first = &Rec.ForFirst; break;
      case skIf: first = &Rec.IfFirst; break;
      case skRepeat: first = &Rec.RepeatFirst; break;
      case skTry: first = &Rec.TryFirst; break;
      default: first = &Rec.WhileFirst; break;
    }
    // A module without structures of the kind keeps an empty index, and lookups in it find
    // nothing.
    index.Modules.resize(first->size());
    for (size_t m = 0; m < first->size(); ++m) {
      int32_t from = -1, last = -1;
      if (StructureRange(Rec, static_cast<TModIndex>(m), kind, from, last))
        index.Modules[m] = IndexModuleStructures(Rec, kind, static_cast<TModIndex>(m), from, last);
    }
    // ModuleIndex compares this count with the list's current length to tell whether the index
    // still fits.
    index.ListCount = Rec.StructureCount(kind);
  }
}

}  // namespace

// To be called when the lists are complete, and again after they change. The tables of all kinds
// come first, since the line index is built from them.
void IndexCodeStructures(TCodeStructures& Rec) {
  IndexList(Rec.CaseStructures, Rec.CaseFirst, Rec.CaseLast);
  IndexList(Rec.ForStructures, Rec.ForFirst, Rec.ForLast);
  IndexList(Rec.IfStructures, Rec.IfFirst, Rec.IfLast);
  IndexList(Rec.RepeatStructures, Rec.RepeatFirst, Rec.RepeatLast);
  IndexList(Rec.TryStructures, Rec.TryFirst, Rec.TryLast);
  IndexList(Rec.WhileStructures, Rec.WhileFirst, Rec.WhileLast);
  IndexStructureKinds(Rec, Rec.FKindIndex);
  // A separate sorted copy serves the binary search of HasRaiseAt, so Raises keeps its own order
  // and the indexes RaiseLoc takes stay the same.
  Rec.FRaiseStarts.clear();
  for (const TRaise& R : Rec.Raises) Rec.FRaiseStarts.push_back(R.StartLoc);
  std::sort(Rec.FRaiseStarts.begin(), Rec.FRaiseStarts.end(), LocBefore);
  const TRefList* exits = ExitRefs(Rec.Globals());
  // With no references of Exit the tables are emptied, so that a range left from an earlier
  // indexing is not handed out.
  if (exits == nullptr) {
    Rec.ExitFirst.clear();
    Rec.ExitLast.clear();
    return;
  }
  // Exits are references rather than structures, so their range counts positions in the reference
  // list of the predefined routine.
  BuildIndex(
      exits->Count(), [exits](int32_t I) { return (*exits)[I].Loc.ModIdx; }, Rec.ExitFirst, Rec.ExitLast);
}

// The record can be filled again afterwards, but every structure pointer taken from it before is
// dead.
void FreeCodeStructures(TCodeStructures& Rec) {
  // The lists first: they only point at what FOwned frees.
  CreateCodeStructures(Rec);
  while (!Rec.FOwned.empty()) Rec.FOwned.pop_back();
}

TCodeStructures& InstallCodeStructures(TAnalysisGlobals& Globals) {
  Globals.CodeStructures = MakeRunOwned<TCodeStructures>(&Globals);
  // A plain pointer to the same object, which has to be set anew whenever CodeStructures is
  // replaced.
  Globals.Structures = Globals.CodeStructures.get();
  return *Globals.CodeStructures;
}

TCodeStructures* RunCodeStructures(const TAnalysisGlobals& Globals) { return Globals.CodeStructures.get(); }

// --- queries ----------------------------------------------------------------------------------

bool StructureRange(const TCodeStructures& Rec, TModIndex ModIdx, int Kind, int32_t& First, int32_t& Last) {
  // An unknown Kind returns false and leaves First and Last as they were, while the known kinds
  // set both even when the answer is false.
  const std::vector<int32_t>* first = nullptr;
  const std::vector<int32_t>* last = nullptr;
  int32_t count = 0;
  switch (Kind) {
    case skCase: first = &Rec.CaseFirst, last = &Rec.CaseLast; break;
    case skFor: first = &Rec.ForFirst, last = &Rec.ForLast; break;
    case skIf: first = &Rec.IfFirst, last = &Rec.IfLast; break;
    case skRepeat: first = &Rec.RepeatFirst, last = &Rec.RepeatLast; break;
    case skTry: first = &Rec.TryFirst, last = &Rec.TryLast; break;
    case skWhile: first = &Rec.WhileFirst, last = &Rec.WhileLast; break;
    case skExit: first = &Rec.ExitFirst, last = &Rec.ExitLast; break;
    default: return false;
  }
  if (Kind == skExit) {
    const TRefList* exits = ExitRefs(Rec.Globals());
    count = exits != nullptr ? exits->Count() : 0;
  } else {
    count = Rec.StructureCount(Kind);
  }
  First = -1;
  Last = -1;
  // Covers a record not yet indexed, whose tables are empty, and a module beyond the highest one
  // that has entries.
  if (ModIdx < 0 || static_cast<size_t>(ModIdx) >= first->size() || first->size() != last->size()) return false;
  First = (*first)[static_cast<size_t>(ModIdx)];
  // A list that shrank after indexing never hands out positions beyond its end.
  Last = std::min((*last)[static_cast<size_t>(ModIdx)], count - 1);
  // A false answer can still leave a real position in First, when the list shrank below it, so
  // callers must go by the result and not by First.
  return First != -1 && First <= Last;
}

namespace {

// Calls Visit(S) for the structures of Kind in Loc's module, from the last
// to the first, until it answers true; gives that structure or nil.
template <class F>
TStructure* ScanBackwards(const TCodeStructures& Rec, const TLoc& Loc, int Kind, F Visit) {
  int32_t first = 0, last = -1;
  if (!StructureRange(Rec, Loc.ModIdx, Kind, first, last)) return nullptr;
  // Going from the end gives the last matching position in the list, the same choice the line
  // index makes with its heap.
  for (int32_t i = last; i >= first; --i) {
    TStructure* s = Rec.StructureAt(Kind, i);
    if (s != nullptr && Visit(s)) return s;
  }
  return nullptr;
}

}  // namespace

const TCodeStructures::TModuleStructureIndex* TCodeStructures::ModuleIndex(int Kind, TModIndex ModIdx) const {
  if (Kind < skCase || Kind > skWhile) return nullptr;
  const TKindIndex& index = FKindIndex[Kind - skCase];
  // Nil means that the index cannot be used, not that the module has no structures, so callers
  // need another way to answer. A list whose length has changed since indexing is the sign that
  // the index is out of date.
  if (index.ListCount != StructureCount(Kind) || ModIdx < 0 || static_cast<size_t>(ModIdx) >= index.Modules.size())
    return nullptr;
  return &index.Modules[static_cast<size_t>(ModIdx)];
}

bool StructuresStartingIn(const TCodeStructures& Rec, int Kind, const TLoc& Begin, const TLoc& End,
                          std::span<const int32_t>& Items) {
  // False says that the index cannot tell and the caller has to search by itself. True with an
  // empty span says that nothing starts there.
  Items = {};
  const TCodeStructures::TModuleStructureIndex* index = Rec.ModuleIndex(Kind, Begin.ModIdx);
  if (index == nullptr || !index->StartsOrdered) return false;
  if (Begin.ModIdx != End.ModIdx) return true;
  // Both ends count. Starts of {5, 9, 9, 14} with Begin at 9 and End at 14 give positions 1 to 3,
  // three structures. The second search begins at the first one's result, so an End before Begin
  // gives an empty span.
  const auto from = std::lower_bound(index->Starts.begin(), index->Starts.end(), Begin.Position);
  const auto to = std::upper_bound(from, index->Starts.end(), End.Position);
  // The span looks into the index itself and holds only until the record is indexed again or
  // cleared.
  Items = std::span<const int32_t>(index->Items).subspan(static_cast<size_t>(from - index->Starts.begin()),
                                                         static_cast<size_t>(to - from));
  return true;
}

TStructure* FindStructureAt(const TLoc& Loc, int Kind, const TCodeStructures& Rec) {
  if (Kind < skCase || Kind > skWhile) return nullptr;
  if (const TCodeStructures::TModuleStructureIndex* index = Rec.ModuleIndex(Kind, Loc.ModIdx)) {
    // Finds the last change of answer at or before the line. A line before the first change lies
    // in no structure, and an Answer of -1 becomes nil in StructureAt.
    const auto at = std::upper_bound(index->From.begin(), index->From.end(), Loc.Position);
    if (at == index->From.begin()) return nullptr;
    return Rec.StructureAt(Kind, index->Answer[static_cast<size_t>(at - index->From.begin() - 1)]);
  }
  // Used when the index does not fit the list any more. The scan goes by the first/last tables, so
  // it covers the range found at the last indexing.
  return ScanBackwards(Rec, Loc, Kind, [&Loc](const TStructure* S) { return StructureContains(S, Loc); });
}

TIfStructure* FindIfStructureAt(const TLoc& Loc, const TCodeStructures& Rec) {
  return static_cast<TIfStructure*>(FindStructureAt(Loc, skIf, Rec));
}

TTryStructure* FindTryStructureAt(const TLoc& Loc, const TCodeStructures& Rec) {
  return static_cast<TTryStructure*>(FindStructureAt(Loc, skTry, Rec));
}

TStructure* FindLoopStructureAt(const TLoc& Loc, const TCodeStructures& Rec) {
  // Each kind gives at most one candidate, the last in its list that holds Loc, and nil where
  // there is none.
  return LaterStructure(LaterStructure(FindStructureAt(Loc, skFor, Rec), FindStructureAt(Loc, skRepeat, Rec)),
                        FindStructureAt(Loc, skWhile, Rec));
}

TStructure* FindInnermostStructureAt(const TLoc& Loc, const TCodeStructures& Rec) {
  TStructure* result = nullptr;
  for (int kind : {skCase, skIf, skFor, skRepeat, skTry, skWhile})
    result = LaterStructure(result, FindStructureAt(Loc, kind, Rec));
  return result;
}

TStructure* FindOutermostStructureAt(const TLoc& Loc, const TCodeStructures& Rec) {
  // The outermost structure is reached through the Parent links of the innermost one and not by a
  // search of its own.
  TStructure* S = FindInnermostStructureAt(Loc, Rec);
  while (S != nullptr && S->Parent != nullptr) S = S->Parent;
  return S;
}

bool FindConditionalStructureAt(const TCodeStructures& Rec, const TLoc& Loc, TCondStructure*& S) {
  S = nullptr;
  // Ifs go first, and a case is looked at only when no if holds Loc. A case nested in an if is
  // therefore passed over in favour of the if.
  for (int kind : {skIf, skCase}) {
    int32_t first = 0, last = -1;
    if (!StructureRange(Rec, Loc.ModIdx, kind, first, last)) continue;
    for (int32_t i = first; i <= last; ++i) {
      auto* s = static_cast<TCondStructure*>(Rec.StructureAt(kind, i));
      if (!StructureContains(s, Loc)) continue;
      if (S == nullptr ||
          (s->StartLoc.Position > S->StartLoc.Position && s->StopLoc.Position < S->StopLoc.Position))
        S = s;
    }
    if (S != nullptr) return true;
  }
  return false;
}

bool IsInSameConditional(const TCodeStructures& Rec, const TLoc& Loc1, const TLoc& Loc2) {
  TCondStructure* s = nullptr;
  if (FindConditionalStructureAt(Rec, Loc1, s)) return StructureContains(s, Loc2);
  // A first place outside any conditional matches only a second place that is outside too.
  return !FindConditionalStructureAt(Rec, Loc2, s);
}

namespace {

// Some if structure of level 0 in Loc's module has (Inside) / lacks Loc in
// its then branch.
bool TopLevelIfThenBranch(const TLoc& Loc, const TCodeStructures& Rec, bool Inside) {
  return ScanBackwards(Rec, Loc, skIf, [&](const TStructure* S) { return S->Level == 0 && S->InBody(Loc) == Inside; }) !=
         nullptr;
}

}  // namespace

bool IsInTopLevelIfThenBranch(const TLoc& Loc, const TCodeStructures& Rec) {
  return TopLevelIfThenBranch(Loc, Rec, true);
}

// One if of level 0 that does not have Loc in its then branch is enough. With two such ifs and Loc
// in the then branch of the first, both this and IsInTopLevelIfThenBranch are true; in a module
// without ifs both are false.
bool IsOutsideSomeTopLevelIfThenBranch(const TLoc& Loc, const TCodeStructures& Rec) {
  return TopLevelIfThenBranch(Loc, Rec, false);
}

bool IsInLoopStructure(const TLoc& Loc, const TCodeStructures& Rec) {
  for (int kind : {skFor, skRepeat, skWhile})
    if (FindStructureAt(Loc, kind, Rec) != nullptr) return true;
  return false;
}

// Appends to List without clearing it, in list order, and tells whether this call added something.
bool CollectTryStructures(const TAbsSubprog* Subprog, const TCodeStructures& Rec, std::vector<TTryStructure*>& List) {
  if (Subprog == nullptr) return false;
  const TLoc begin = Subprog->CodeBeginsLoc;
  const TLoc end = Subprog->CodeEndsLoc;
  int32_t first = 0, last = -1;
  if (!StructureRange(Rec, begin.ModIdx, skTry, first, last)) return false;
  bool added = false;
  for (int32_t i = first; i <= last; ++i) {
    TTryStructure* s = Rec.TryStructures[static_cast<size_t>(i)];
    // The range covers the whole module, so the try statements of its other routines have to be
    // filtered out by their start.
    if (!LocInRange(s->StartLoc, begin, end)) continue;
    List.push_back(s);
    added = true;
  }
  return added;
}

TBaseExpression* StructureExpression(const TStructure* S) {
  if (S == nullptr || S->Context().Globals == nullptr) return nullptr;
  const TExprManager* manager = RunExprManager(*S->Context().Globals);
  return manager != nullptr ? manager->FindStructureExpression(S) : nullptr;
}

TBaseExpression* UntilCondition(const TStructure* S) {
  // This lookup also screens S and its globals: it gives nil when S, the globals or the expression
  // manager is missing, so both can be used below without another check.
  const TBaseExpression* first = StructureExpression(S);
  if (first == nullptr || !S->IsRepeatStructure()) return nullptr;
  const TExprManager* manager = RunExprManager(*S->Context().Globals);
  // The body's expressions come first; those of other modules may stand
  // between them.
  for (int32_t i = static_cast<int32_t>(first->Id); i < manager->ExpressionCount(); ++i) {
    // The Id of an expression serves as its position in the manager's list. The search runs to the
    // end of that list, since nothing marks where the body's expressions stop.
    TBaseExpression* e = manager->Expression(i);
    // Having no Parent singles out the whole condition, as its operands carry the same context but
    // hang below it.
    if (e->Structure == S && e->ContextKind == ecUntilCond && e->Parent == nullptr) return e;
  }
  return nullptr;
}

}  // namespace kiv
