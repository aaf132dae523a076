#pragma once
// The growable list of references that every element owns for the places
// where it is named, and that the usage and code-path analyses build as
// scratch lists.
//
// Storage is one array of flat records whose length is the capacity; it
// starts at one entry, doubles up to a fixed step, then grows by that step,
// and is trimmed to the count by Sort and IndexOfLoc. Index arguments must lie in 0 .. Count-1 (0 .. Count for
// Insert): the list does not check them.
//
// The list knows how many of its first entries stand in location order
// (module, then position): the parse appends references as it reads, so
// that is mostly the whole list. Questions about the entries at a place or
// in a stretch of lines search that part by halves and scan only the rest,
// so that a routine of many lines costs the same per line as a short one.
// For the same reason a long list keeps the indexes of its writes, which
// the searches for the write before or after an entry use, and of the
// entries that take the element's address.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAbsBaseElement;
class TParserContextBase;

// Orders references by (module index, position, Index). References of one
// module order by position and then by their number; references of
// different modules order by module index first, so that the order is a
// strict weak order over any mix of modules and sorting and binary search
// agree.
class TRefComparerByLocIndex {
 public:
  virtual ~TRefComparerByLocIndex() = default;
  // -1, 0 or 1.
  virtual int Compare(const TRef& Left, const TRef& Right) const;
};

class TRefList {
 public:
  TRefList(uint16_t Delta, uint16_t Tag);

  // --- Construction and storage ---
  void Clear();
  void Assign(const TRefList& Source);
  int32_t Count() const { return FCount; }
  bool NotEmpty() const { return FCount > 0; }
  uint16_t Tag() const { return FTag; }
  uint16_t Delta() const { return FDelta; }
  // Length of the storage (entries Count .. Capacity-1 are not in use).
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }

  void GetRef(int32_t Index, TRef& Ref) const { Ref = FItems[static_cast<size_t>(Index)]; }
  const TRef& operator[](int32_t Index) const { return FItems[static_cast<size_t>(Index)]; }
  void PutRef(int32_t Index, const TRef& Ref) {
    NoteEdit(Index, Ref.Flags);
    NoteReplaced(Index, Ref.Loc);
    FItems[static_cast<size_t>(Index)] = Ref;
  }
  void GetRefFlags(int32_t Index, TRefFlags& Flags) const { Flags = FItems[static_cast<size_t>(Index)].Flags; }
  void PutRefFlags(int32_t Index, const TRefFlags& Flags) {
    NoteEdit(Index, Flags);
    FItems[static_cast<size_t>(Index)].Flags = Flags;
  }
  void MarkInitialized(int32_t Index) { FItems[static_cast<size_t>(Index)].Flags.Include(TRefFlag::Initialized); }
  // Counts the changes that move entries (an exchange among them), and
  // those that make an entry before the last one a write or no longer a
  // write: while it stays, the writes among the entries before the last
  // are where a reader saw them.
  uint32_t WriteLayoutEdits() const { return FWriteLayoutEdits; }

  // --- Adding and removing ---
  // Appends a recorded reference of Element (the list's owner): number 0, the
  // location pulled back to the context's last symbol token when it lies
  // after it, Initialization or Finalization from the context's statement
  // kinds, the context's statement number (0 without a context). Collects
  // Element into the run's referenced elements while that is on, and marks a
  // function read in a condition as called as a function.
  void Add(TAbsBaseElement* Element, const TParserContextBase* Context, const TLoc& Loc, const TRefFlags& Flags,
           int32_t ExprIndex1, TAbsElement* Tag1, TAbsElement* Tag2, TPascalParameter* Tag3, TAbsElement* Tag4);
  void Append(const TRef& Ref);
  void Insert(const TRef& Ref, int32_t Index);
  void InsertFirst(const TRef& Ref) { Insert(Ref, 0); }
  // Inserts after the entries of Ref's module that are not later than Ref,
  // stopping at an entry of another module; returns the index taken.
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t InsertSorted(const TRef& Ref);
  void Delete(int32_t Index);
  // Swaps the entries at I and J.
  void Exchange(int32_t I, int32_t J);
  // Removes the entry with the highest index that holds Read.
  void DeleteLastRead();
  // Removes every entry whose module index is -1, keeping the order.
  void Pack();

  // --- Ordering and search ---
  // Trims the storage and sorts by (module, position, Index).
  void Sort();
  // First entry of the run of entries at Key's location, found by binary
  // search for Key (Key's Index takes part); -1 when nothing matches. The
  // list must be sorted.
  int32_t IndexOfLoc(const TRef& Key);
  // Scanning down from the last entry, the first entry in Loc's module at a
  // smaller position; the index after it, or -1 when none or it is the last.
  int32_t IndexAfterLoc(const TLoc& Loc) const;
  // First entry with ExprIndex1, ExprIndex2 or ExprIndex3 equal to the index
  // of an expression in the run's expression list; -1 when none.
  int32_t IndexOfExpression(int32_t ExpressionIndex) const;
  // Numbers every entry marked kUnnumberedRef, after the largest number in
  // the list, in list order; numbers stop at kMaxRefNumber.
  void NumberNewRefs();
  // Calls Visit(Index, Ref) on each entry whose location lies in From's
  // module from From to To (LocInRange), in list order, until Visit returns
  // true; returns whether it did. Nothing lies in the range when From and To
  // name different modules.
  template <class TVisit>
  bool AnyInRange(const TLoc& From, const TLoc& To, TVisit&& Visit) const;
  // The same for the entries at Loc.
  template <class TVisit>
  bool AnyAt(const TLoc& Loc, TVisit&& Visit) const {
    return AnyInRange(Loc, Loc, Visit);
  }

  // --- Scans returning a copy (Index -1 and EmptyRef when nothing matches) ---
  // Kept without a product caller: its tests check the class's behaviour through it.
  void FindFirstRead(int32_t& Index, TRef& Ref) const;
  void FindFirstUnsafeRead(int32_t& Index, TRef& Ref) const;
  // Kept without a product caller (these five): its tests check the class's behaviour through them.
  void FindFirstSet(int32_t& Index, TRef& Ref) const;
  void FindFirstInIfCond(int32_t& Index, TRef& Ref) const;
  void FindNextInIfCond(int32_t Start, int32_t& Index, TRef& Ref) const;
  void FindLastRead(int32_t& Index, TRef& Ref) const;
  void FindPrevSet(int32_t Start, int32_t& Index, TRef& Ref) const;

  // --- Scans returning an index or a Boolean ---
  int32_t FindPrevSetIndex(int32_t Start) const;
  // Calls Visit(Index, Ref) on each write after the entry at Index, in list
  // order, until Visit returns true; returns whether it did.
  template <class TVisit>
  bool AnySetAfter(int32_t Index, TVisit&& Visit) const;
  int32_t FindSetWithTag4(int32_t Stop, bool FirstOnly) const;
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool ContainsRef(const TRef& Ref) const;
  bool HasRefAt(const TLoc& Loc) const;
  bool HasRefInSubprogCode(const TAbsSubprog* Subprog) const;
  bool HasRefOutsideModule(TModIndex ModIdx) const;
  bool HasReadRef() const { return HasFlag(TRefFlag::Read); }
  bool HasSetRef() const { return FIndexes ? !FIndexes->Sets.empty() : HasFlag(TRefFlag::Set); }
  bool HasInitializedRef() const { return HasFlag(TRefFlag::Initialized); }
  bool HasFreedRef() const { return HasFlag(TRefFlag::Freed); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool HasAfterAtRef() const { return HasFlag(TRefFlag::AfterAt); }
  bool HasOutPRef() const { return HasFlag(TRefFlag::OutP); }
  bool HasUnkPRef() const { return HasFlag(TRefFlag::UnkP); }
  bool HasAsmCodeRef() const { return HasFlag(TRefFlag::AsmCode); }
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  bool HasVarPRef() const { return HasFlag(TRefFlag::VarP); }
  bool HasSetOrInitializedRef() const;
  // Some Tag3 is a parameter of a routine named FreeAndNil declared in a
  // unit whose name contains "SysUtils".
  bool HasSysUtilsFreeAndNilArg() const;
  // Some entry with Start < index < Stop is an argument of Assigned or
  // compares Element with nil by "=" (by "<>" for the second form).
  bool HasAssignedOrNilTestAfter(int32_t Start, int32_t Stop, const TAbsElement* Element) const;
  bool HasAssignedOrNilTest2After(int32_t Start, int32_t Stop, const TAbsElement* Element) const;
  // Some entry with Start < index < Stop takes the element's address
  // (IsAddressTaken).
  bool HasAddressTakenBetween(int32_t Start, int32_t Stop) const;
  // An entry after Start and before Stop is an argument of unknown passing
  // kind (UnkP).
  bool HasUnknownArgumentBetween(int32_t Start, int32_t Stop) const;
  int32_t ReadCount() const { return CountFlag(TRefFlag::Read); }
  int32_t SetCount() const {
    return FIndexes ? static_cast<int32_t>(FIndexes->Sets.size()) : CountFlag(TRefFlag::Set);
  }
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool IsReadBeforeSet() const;
  bool IsSetBeforeRead() const;
  bool AllReadsInLoop() const;
  bool AllImplicit() const;
  // Equal count, list flags and entries.
  bool SameAs(const TRefList& Other) const;
  // Equal count and list flags; entry by entry the same location and the
  // same first flag byte (flags 0 to 7).
  bool SameLocationsAs(const TRefList& Other) const;

  // --- List flag bits (bits 0..2 for the usage analysis, bit 3 visited) ---
  void SetFlag0(bool Value) { SetListFlag(0, Value); }
  void SetFlag1(bool Value) { SetListFlag(1, Value); }
  void SetFlag2(bool Value) { SetListFlag(2, Value); }
  bool GetFlag0() const { return (FListFlags & 1u) != 0; }
  bool GetFlag1() const { return (FListFlags & 2u) != 0; }
  bool GetFlag2() const { return (FListFlags & 4u) != 0; }
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  void SetVisited(bool Value) { SetListFlag(3, Value); }
  bool IsVisited() const { return (FListFlags & 8u) != 0; }
  // Bit 4: the path goes round a loop again where it stops (a backward goto,
  // the end of a loop whose condition never ends it); it does not return
  // from there.
  void SetLoopsBack(bool Value) { SetListFlag(4, Value); }
  bool LoopsBack() const { return (FListFlags & 16u) != 0; }

 private:
  void GrowIfFull();
  void Trim();
  bool HasFlag(TRefFlag Flag) const;
  int32_t CountFlag(TRefFlag Flag) const;
  void FindForward(TRefFlag Flag, int32_t Start, int32_t& Index, TRef& Ref) const;
  void SetListFlag(int Bit, bool Value);
  void NoteEdit(int32_t Index, const TRefFlags& Flags) {
    const TRefFlags& Old = FItems[static_cast<size_t>(Index)].Flags;
    const bool Set = Flags.Has(TRefFlag::Set), Address = TakesAddress(Flags), Handed = Flags.Has(TRefFlag::UnkP);
    if (Old.Has(TRefFlag::Set) != Set && Index + 1 < FCount) ++FWriteLayoutEdits;
    if (FIndexes) NoteIndexedChanged(Index, Old, Set, Address, Handed);
  }
  // The indexes of the writes, of the address operands and of the
  // arguments of routines whose parameters are not known: made once the
  // list holds kSetIndexFrom entries, then kept up to date by every change.
  static constexpr int32_t kSetIndexFrom = 64;
  struct TIndexes {
    std::vector<int32_t> Sets;       // the writes' indexes, ascending
    std::vector<int32_t> Addresses;  // those of the entries that take the address, ascending
    std::vector<int32_t> Handovers;  // those of the arguments of unknown passing kind (UnkP), ascending
  };
  void IndexSets();
  void NoteIndexedChanged(int32_t Index, const TRefFlags& Old, bool Set, bool Address, bool Handed);
  void NoteCountGrew(int32_t Index, const TRefFlags& Flags);
  // Keeps the ordered part right when the entry at Index takes Loc: on an
  // append, in an insert, or in a replacement.
  void NoteAppended(const TLoc& Loc);
  void NoteInserted(int32_t Index, const TLoc& Loc);
  void NoteReplaced(int32_t Index, const TLoc& Loc);
  // Whether Loc may stand at Index of the ordered part, between the entries
  // before and after it there (Next: the index of the entry after it).
  bool FitsInOrder(int32_t Index, int32_t Next, const TLoc& Loc) const;
  // The first index of the ordered part whose location is not before Loc.
  int32_t FirstInOrderNotBefore(const TLoc& Loc) const;

  int32_t FCount = 0;
  uint8_t FListFlags = 0;
  uint16_t FTag = 0;
  uint16_t FDelta = 0;
  uint32_t FWriteLayoutEdits = 0;
  int32_t FInOrder = 0;  // entries 0 .. FInOrder-1 stand in location order
  TRefArray FItems;      // size() is the capacity
  std::unique_ptr<TIndexes> FIndexes;  // nil in a short list
};

template <class TVisit>
bool TRefList::AnySetAfter(int32_t Index, TVisit&& Visit) const {
  if (FIndexes) {
    const std::vector<int32_t>& sets = FIndexes->Sets;
    for (auto i = std::upper_bound(sets.begin(), sets.end(), Index); i != sets.end(); ++i)
      if (Visit(*i, FItems[static_cast<size_t>(*i)])) return true;
    return false;
  }
  for (int32_t i = std::max(Index + 1, 0); i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsSet() && Visit(i, r)) return true;
  }
  return false;
}

template <class TVisit>
bool TRefList::AnyInRange(const TLoc& From, const TLoc& To, TVisit&& Visit) const {
  if (From.ModIdx != To.ModIdx || From.Position > To.Position) return false;
  for (int32_t i = FirstInOrderNotBefore(From); i < FInOrder; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (LocBefore(To, r.Loc)) break;
    if (Visit(i, r)) return true;
  }
  for (int32_t i = FInOrder; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (LocInRange(r.Loc, From, To) && Visit(i, r)) return true;
  }
  return false;
}

}  // namespace kiv
