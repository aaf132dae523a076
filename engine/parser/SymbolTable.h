#pragma once
// TSymbolTable: the element each name denotes at the current point of a
// module's parse, found by one array access on the name's atom (its id in
// the run's name table): no hashing, no string comparison.
//
// Global declarations (the module's own and those of the units it uses) are
// bound for good; local declarations are bound with an undo log, so that
// leaving a routine restores the outer bindings in reverse order.
//
// Invariants:
// - One table per parser, used by that parser's thread only; it holds no
//   elements (the run's pools own them) and no process-wide state.
// - The undo log holds one entry per DeclareScoped, also for an element whose
//   id names nothing, so that undoing the count of declarations a routine
//   made always unwinds exactly that routine's bindings.
// - An id outside the run's name table (negative, or never given out) binds
//   nothing and looks up nil: the table never grows for it.
// - Release gives the storage back; the table stays usable (empty).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;
struct TNamedModule;

class TSymbolTable {
 public:
  // Binds every predefined name of the run, so that those resolve before
  // any module declaration is entered.
  explicit TSymbolTable(TAnalysisGlobals& AGlobals);
  TSymbolTable(const TSymbolTable&) = delete;
  TSymbolTable& operator=(const TSymbolTable&) = delete;

  void SetModIdx(TModIndex AModIdx) { FModIdx = AModIdx; }
  TModIndex ModIdx() const { return FModIdx; }

  // --- permanent bindings ---
  // Binds Element under its name unless the name already denotes an element
  // of the table's module or of Element's own module: the module being
  // parsed is never displaced, and within a module the first declaration
  // wins. Any other binding is replaced, so a unit later in a uses list
  // displaces an earlier one. Nil binds nothing.
  void AddGlobal(TAbsElement* Element);
  // AddGlobal for each element in order.
  void AddElements(const std::vector<TAbsElement*>& Elements);
  // AddGlobal for the interface-level elements of the run's module ModIdx;
  // nothing for an index that names no module of the run.
  void AddModuleElements(TModIndex AModIdx);
  // AddModuleElements for each entry of a uses list, in list order; a unit
  // that was not loaded (no module index) is skipped.
  void AddUsedModules(const std::vector<TNamedModule>& Uses);
  // Unbinds Element's name (whatever it denotes now).
  void Remove(const TAbsElement* Element);

  // --- scoped bindings ---
  // Binds Element under its name and logs what the name denoted before.
  void DeclareScoped(TAbsElement* Element);
  // Restores the last N logged bindings, newest first, and drops them from
  // the log. N < 1 does nothing; N beyond the log undoes the whole log.
  void Undo(int32_t N);
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t UndoCount() const { return static_cast<int32_t>(FUndoIds.size()); }

  // --- lookup ---
  // The element bound to NameId; nil when unbound or outside the table.
  TAbsElement* Lookup(int32_t NameId) const {
    if (FOnlyPredefined) return PredefinedLookup(NameId);
    return NameId >= 0 && static_cast<size_t>(NameId) < FTable.size() ? FTable[static_cast<size_t>(NameId)]
                                                                       : nullptr;
  }
  // Ids below Count are stored; lookups beyond answer nil.
  int32_t Count() const {
    Materialize();
    return static_cast<int32_t>(FTable.size());
  }

  // --- memory ---
  // Frees the table and the log: called once a module's parse is done, so
  // that a run's memory does not grow as modules times names.
  void Release();
  // Bytes held by the table's storage (capacity, not count).
  // Kept without a product caller: its tests check the class's behaviour through it.
  size_t AllocatedBytes() const;

 private:
  // Slot of NameId, growing the table to reach it; nil for an id that is
  // not a name of the run.
  TAbsElement** Slot(int32_t NameId);
  // A new table binds only the predefined names: until its first binding it
  // answers from the run's predefined index and holds no storage, so that a
  // module whose parse waits on the units it uses (a chain of interface
  // uses) keeps no table of all the run's names.
  TAbsElement* PredefinedLookup(int32_t NameId) const;
  void Materialize() const;

  TAnalysisGlobals* FGlobals;
  TModIndex FModIdx = kNoModule;
  // The undo log, oldest first: the id of each scoped binding and what the
  // id denoted before it (nil when nothing).
  std::vector<int32_t> FUndoIds;
  std::vector<TAbsElement*> FUndoElements;
  // Index: name id; item: the bound element or nil.
  mutable std::vector<TAbsElement*> FTable;
  mutable bool FOnlyPredefined = true;
};

}  // namespace kiv
