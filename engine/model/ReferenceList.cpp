/*
 * Stores references in a growing array and answers questions about reads, writes, address use and
 * locations. FItems can hold spare slots past the FCount live entries, so loops and searches stop
 * at FCount. Two aids are kept in step with edits: FInOrder, the length of the leading stretch in
 * location order, and, once the list reaches kSetIndexFrom entries, FIndexes with ascending
 * positions of selected entries. Edits call the Note methods at fixed points around the change,
 * because some need the old layout and others the new one.
 */
#include "model/ReferenceList.h"

#include <algorithm>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ParserServices.h"

namespace kiv {

namespace {

const TLoc& LocOfRef(const TRef& Ref) { return Ref.Loc; }

int CompareInts(int64_t A, int64_t B) { return A < B ? -1 : (A > B ? 1 : 0); }

const TRefComparerByLocIndex kRefComparer;

// An ascending list of entry indexes (of the writes, of the address
// operands) kept right through the list's edits.

// The entry at Index joins the list (In) or leaves it.
void NoteMember(std::vector<int32_t>& List, int32_t Index, bool In) {
  const auto at = std::lower_bound(List.begin(), List.end(), Index);
  const bool member = at != List.end() && *at == Index;
  if (In && !member)
    List.insert(at, Index);
  else if (!In && member)
    List.erase(at);
}

// An entry came in at Index (a member when In): the ones from there on moved up by one.
void NoteEntryCameIn(std::vector<int32_t>& List, int32_t Index, bool In) {
  const auto at = std::lower_bound(List.begin(), List.end(), Index);
  // Shifting comes before the insert, so the new index is not raised itself. With {2, 5, 8} and a
  // member coming in at 5, the list turns into {2, 6, 9} and then {2, 5, 6, 9}.
  for (auto i = at; i != List.end(); ++i) ++*i;
  if (In) List.insert(at, Index);
}

// The entry at Index went out: the ones after it moved down by one.
void NoteEntryWentOut(std::vector<int32_t>& List, int32_t Index) {
  // The entry itself is dropped first, then the rest is lowered: taking 5 out of {2, 5, 8} leaves
  // {2, 7}.
  auto at = std::lower_bound(List.begin(), List.end(), Index);
  if (at != List.end() && *at == Index) at = List.erase(at);
  for (; at != List.end(); ++at) --*at;
}

// The entries at I < J exchanged places; AIn and BIn: whether they were
// members before. A member's index moves past the members between the two only.
void NoteEntriesExchanged(std::vector<int32_t>& List, int32_t I, int32_t J, bool AIn, bool BIn) {
  if (AIn == BIn) return;
  const auto first = List.begin(), last = List.end();
  if (AIn) {
    const auto at = std::lower_bound(first, last, I);
    const auto after = std::lower_bound(at + 1, last, J);
    std::rotate(at, at + 1, after);
    *(after - 1) = J;
  } else {
    const auto at = std::lower_bound(first, last, J);
    const auto before = std::lower_bound(first, at, I);
    std::rotate(before, at, at + 1);
    *before = I;
  }
}

}  // namespace

// Orders by module, then position, then Index, so Index only separates references at one location.
int TRefComparerByLocIndex::Compare(const TRef& Left, const TRef& Right) const {
  if (Left.Loc.ModIdx != Right.Loc.ModIdx) return CompareInts(Left.Loc.ModIdx, Right.Loc.ModIdx);
  if (Left.Loc.Position != Right.Loc.Position) return CompareInts(Left.Loc.Position, Right.Loc.Position);
  return CompareInts(Left.Index, Right.Index);
}

TRefList::TRefList(uint16_t Delta, uint16_t Tag) : FTag(Tag), FDelta(Delta), FItems(Delta) {}

// Swapping in a fresh vector gives the old storage back, which a plain clear() need not do. The
// list flags and the tag stay as they are.
void TRefList::Clear() {
  ++FWriteLayoutEdits;
  FCount = 0;
  FInOrder = 0;
  FIndexes.reset();
  std::vector<TRef>(FDelta).swap(FItems);
}

// Takes over the entries, order count, flags and tag, but keeps its own FDelta. The indexes are
// copied in depth, since each list edits its own.
void TRefList::Assign(const TRefList& Source) {
  if (&Source == this) return;
  ++FWriteLayoutEdits;
  FItems.assign(Source.FItems.size(), TRef{});
  std::copy_n(Source.FItems.begin(), Source.FCount, FItems.begin());
  FCount = Source.FCount;
  FInOrder = Source.FInOrder;
  FIndexes = Source.FIndexes ? std::make_unique<TIndexes>(*Source.FIndexes) : nullptr;
  FListFlags = Source.FListFlags;
  FTag = Source.FTag;
}

void TRefList::GrowIfFull() {
  if (FCount != Capacity()) return;
  // Most elements are named a few times only: the storage starts at one
  // entry and doubles up to the step, then grows by the step (a step of 0
  // would never make room).
  const size_t step = std::max<size_t>(FDelta, 1);
  const size_t size = FItems.size();
  // With a step of 10, storage that was trimmed to nothing grows 1, 2, 4, 8, 10, 20, 30. Resizing
  // may move the entries, so references into FItems are taken only afterwards.
  FItems.resize(size < step ? std::min(step, std::max<size_t>(size * 2, 1)) : size + step);
}

void TRefList::Trim() { FItems.resize(static_cast<size_t>(FCount)); }

// Next is the slot of the entry that will follow Loc: Index itself while nothing has moved yet,
// Index + 1 when the slot at Index already belongs to Loc.
bool TRefList::FitsInOrder(int32_t Index, int32_t Next, const TLoc& Loc) const {
  return LocFitsInOrder(FItems, FInOrder, Index, Next, Loc, LocOfRef);
}

void TRefList::NoteAppended(const TLoc& Loc) {
  // Runs before FCount goes up. Once an earlier entry broke the order, FInOrder is below FCount
  // and an append can't lengthen the ordered stretch.
  if (FInOrder == FCount && FitsInOrder(FCount, FCount, Loc)) ++FInOrder;
}

void TRefList::NoteInserted(int32_t Index, const TLoc& Loc) {
  // Called before the entries from Index on move up by one.
  if (Index > FInOrder) return;
  // An entry that fits lengthens the ordered stretch by one; one that does not cuts it to the
  // entries before Index. With FInOrder 6 and Index 4 the result is 7 or 4.
  FInOrder = FitsInOrder(Index, Index, Loc) ? FInOrder + 1 : Index;
}

void TRefList::NoteReplaced(int32_t Index, const TLoc& Loc) {
  if (Index < FInOrder && !FitsInOrder(Index, Index + 1, Loc)) FInOrder = Index;
}

void TRefList::IndexSets() {
  FIndexes.reset();
  // Short lists go without indexes, and the searches that use them walk the entries instead.
  if (FCount < kSetIndexFrom) return;
  FIndexes = std::make_unique<TIndexes>();
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsSet()) FIndexes->Sets.push_back(i);
    if (r.IsAddressTaken()) FIndexes->Addresses.push_back(i);
    if (r.IsUnkP()) FIndexes->Handovers.push_back(i);
  }
}

// Needs FIndexes to exist. Old holds the flags before the change and the three bools the state
// after it, so only lists whose membership differs are touched.
void TRefList::NoteIndexedChanged(int32_t Index, const TRefFlags& Old, bool Set, bool Address, bool Handed) {
  if (Old.Has(TRefFlag::Set) != Set) NoteMember(FIndexes->Sets, Index, Set);
  if (TakesAddress(Old) != Address) NoteMember(FIndexes->Addresses, Index, Address);
  if (Old.Has(TRefFlag::UnkP) != Handed) NoteMember(FIndexes->Handovers, Index, Handed);
}

void TRefList::NoteCountGrew(int32_t Index, const TRefFlags& Flags) {
  // Called once the entry at Index is in place and counted.
  if (!FIndexes) {
    if (FCount >= kSetIndexFrom) IndexSets();
    return;
  }
  NoteEntryCameIn(FIndexes->Sets, Index, Flags.Has(TRefFlag::Set));
  NoteEntryCameIn(FIndexes->Addresses, Index, TakesAddress(Flags));
  NoteEntryCameIn(FIndexes->Handovers, Index, Flags.Has(TRefFlag::UnkP));
}

int32_t TRefList::FirstInOrderNotBefore(const TLoc& Loc) const {
  // Searches the ordered stretch only, as a binary search needs sorted input. The result is
  // FInOrder when every entry there lies before Loc.
  const auto first = FItems.begin(), last = FItems.begin() + FInOrder;
  return static_cast<int32_t>(
      std::lower_bound(first, last, Loc, [](const TRef& r, const TLoc& l) { return LocBefore(r.Loc, l); }) - first);
}

void TRefList::Add(TAbsBaseElement* Element, const TParserContextBase* Context, const TLoc& Loc,
                   const TRefFlags& Flags, int32_t ExprIndex1, TAbsElement* Tag1, TAbsElement* Tag2,
                   TPascalParameter* Tag3, TAbsElement* Tag4) {
  TAnalysisGlobals* globals = Element ? Element->Globals : nullptr;
  if (globals != nullptr) globals->NoteReferenced(Element);
  GrowIfFull();
  TRef& r = FItems[static_cast<size_t>(FCount)];
  r = TRef{};
  r.Index = 0;
  // A reference made after the last symbol token read stands at that token.
  r.Loc = Context != nullptr ? Context->AtLastSymbol(Loc) : Loc;
  r.Flags = Flags;
  if (Context != nullptr) {
    if (Context->InStatementKind(skInitialization))
      r.Flags.Include(TRefFlag::Initialization);
    else if (Context->InStatementKind(skFinalization))
      r.Flags.Include(TRefFlag::Finalization);
  }
  if (Element != nullptr && Element->IsFunctionOrDescendant() &&
      (Flags.Has(TRefFlag::InIfCond) || Flags.Has(TRefFlag::RepeatCond) || Flags.Has(TRefFlag::WhileCond)))
    Element->SetCalledAsFunc(true);
  r.SetExprIndex1(ExprIndex1);
  r.SetTag1(Tag1);
  r.SetTag2(Tag2);
  r.SetTag3(Tag3);
  r.SetTag4(Tag4);
  r.StatSeqNo = Context != nullptr ? Context->StatSeqNo : 0;
  // NoteAppended compares FInOrder with the old count and NoteCountGrew reads the new one, hence
  // the increment between them.
  NoteAppended(r.Loc);
  ++FCount;
  NoteCountGrew(FCount - 1, r.Flags);
}

void TRefList::Append(const TRef& Ref) {
  GrowIfFull();
  FItems[static_cast<size_t>(FCount)] = Ref;
  NoteAppended(Ref.Loc);
  ++FCount;
  NoteCountGrew(FCount - 1, Ref.Flags);
}

void TRefList::Insert(const TRef& Ref, int32_t Index) {
  ++FWriteLayoutEdits;
  GrowIfFull();
  // The order check looks at the neighbours in their old places, so it must precede the move.
  NoteInserted(Index, Ref.Loc);
  std::move_backward(FItems.begin() + Index, FItems.begin() + FCount, FItems.begin() + FCount + 1);
  FItems[static_cast<size_t>(Index)] = Ref;
  ++FCount;
  NoteCountGrew(Index, Ref.Flags);
}

// Kept without a caller yet: inserts a reference in location order, for references added after the parse.
int32_t TRefList::InsertSorted(const TRef& Ref) {
  int32_t n = FCount;
  // Walks back over later positions of the same module and stops at an entry of another one. A
  // reference at an equal position goes behind it: 20 into 10, 20, 30 lands at index 2.
  while (n > 0) {
    const TRef& prev = FItems[static_cast<size_t>(n - 1)];
    if (prev.Loc.ModIdx != Ref.Loc.ModIdx || prev.Loc.Position <= Ref.Loc.Position) break;
    --n;
  }
  Insert(Ref, n);
  return n;
}

void TRefList::Delete(int32_t Index) {
  ++FWriteLayoutEdits;
  // Taking an entry out can't break the order of the others, so the stretch just gets shorter.
  if (Index < FInOrder) --FInOrder;
  if (FIndexes) {
    NoteEntryWentOut(FIndexes->Sets, Index);
    NoteEntryWentOut(FIndexes->Addresses, Index);
    NoteEntryWentOut(FIndexes->Handovers, Index);
  }
  std::move(FItems.begin() + Index + 1, FItems.begin() + FCount, FItems.begin() + Index);
  --FCount;
}

void TRefList::Exchange(int32_t I, int32_t J) {
  if (I == J) return;
  if (I > J) std::swap(I, J);
  TRef& a = FItems[static_cast<size_t>(I)];
  TRef& b = FItems[static_cast<size_t>(J)];
  // Must run before the swap: a and b name slots, and the flags wanted are those from before the
  // exchange.
  if (FIndexes) {
    NoteEntriesExchanged(FIndexes->Sets, I, J, a.IsSet(), b.IsSet());
    NoteEntriesExchanged(FIndexes->Addresses, I, J, a.IsAddressTaken(), b.IsAddressTaken());
    NoteEntriesExchanged(FIndexes->Handovers, I, J, a.IsUnkP(), b.IsUnkP());
  }
  std::swap(a, b);
  ++FWriteLayoutEdits;
  if (I < FInOrder && !FitsInOrder(I, I + 1, a.Loc))
    FInOrder = I;
  else if (J < FInOrder && !FitsInOrder(J, J + 1, b.Loc))
    FInOrder = J;
}

// Kept without a caller yet: drops the last read, for RemoveLastReadRef.
void TRefList::DeleteLastRead() {
  for (int32_t i = FCount - 1; i >= 0; --i) {
    if (FItems[static_cast<size_t>(i)].IsRead()) {
      Delete(i);
      return;
    }
  }
}

void TRefList::Pack() {
  ++FWriteLayoutEdits;
  // Entries whose module is kNoModule are dropped; the rest keep their relative order. Many
  // positions can shift at once, so the indexes and the order count are made anew.
  const auto end = std::remove_if(FItems.begin(), FItems.begin() + FCount,
                                  [](const TRef& r) { return r.Loc.ModIdx == kNoModule; });
  FCount = static_cast<int32_t>(end - FItems.begin());
  IndexSets();
  FInOrder = CountLocsInOrder(FItems, FCount, LocOfRef);
}

void TRefList::Sort() {
  ++FWriteLayoutEdits;
  // Spare slots would otherwise be sorted in among the entries.
  Trim();
  std::sort(FItems.begin(), FItems.end(),
            [](const TRef& a, const TRef& b) { return kRefComparer.Compare(a, b) < 0; });
  FInOrder = FCount;
  IndexSets();
}

// Kept without a caller yet: the binary search by location over a list in location order.
int32_t TRefList::IndexOfLoc(const TRef& Key) {
  if (FCount == 0) return -1;
  Trim();
  // Needs the list sorted by the comparer. A hit takes an equal Index as well as an equal
  // location.
  int32_t lo = 0, hi = FCount - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = kRefComparer.Compare(FItems[static_cast<size_t>(mid)], Key);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      found = mid;
      break;
    }
  }
  if (found < 0) return -1;
  // Back to the first entry of the run of entries at Key's location.
  while (found > 0 && FItems[static_cast<size_t>(found - 1)].Loc == Key.Loc) --found;
  return found;
}

int32_t TRefList::IndexAfterLoc(const TLoc& Loc) const {
  // Finds the last entry of Loc's module that lies before Loc and gives the next index. For
  // positions 10, 20, 30 in one module, 25 gives 2, while 5 and 40 give -1.
  for (int32_t i = FCount - 1; i >= 0; --i) {
    const TLoc& l = FItems[static_cast<size_t>(i)].Loc;
    if (l.ModIdx == Loc.ModIdx && l.Position < Loc.Position) return i == FCount - 1 ? -1 : i + 1;
  }
  return -1;
}

int32_t TRefList::IndexOfExpression(int32_t ExpressionIndex) const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.ExprIndex1() == ExpressionIndex || r.ExprIndex2() == ExpressionIndex || r.ExprIndex3() == ExpressionIndex)
      return i;
  }
  return -1;
}

void TRefList::NumberNewRefs() {
  uint16_t largest = 0;
  for (int32_t i = 0; i < FCount; ++i) {
    const uint16_t n = FItems[static_cast<size_t>(i)].Index;
    if (n != kUnnumberedRef && n > largest) largest = n;
  }
  uint16_t next = largest;
  for (int32_t i = 0; i < FCount; ++i) {
    TRef& r = FItems[static_cast<size_t>(i)];
    if (r.Index != kUnnumberedRef) continue;
    // Counts on from the largest number, in list order: after 7 come 8 and 9. At kMaxRefNumber the
    // counter stops, and the remaining entries share that number instead of wrapping.
    if (next < kMaxRefNumber) ++next;
    r.Index = next;
  }
}

// The forward flag searches below have no caller yet; they complete the search API whose backward half is used.
void TRefList::FindForward(TRefFlag Flag, int32_t Start, int32_t& Index, TRef& Ref) const {
  // Start itself is included and a negative one means 0. A miss gives -1 and EmptyRef, so both
  // outputs are set either way.
  for (int32_t i = std::max(Start, 0); i < FCount; ++i) {
    if (FItems[static_cast<size_t>(i)].Has(Flag)) {
      Index = i;
      Ref = FItems[static_cast<size_t>(i)];
      return;
    }
  }
  Index = -1;
  Ref = EmptyRef;
}

void TRefList::FindFirstRead(int32_t& Index, TRef& Ref) const { FindForward(TRefFlag::Read, 0, Index, Ref); }

void TRefList::FindFirstUnsafeRead(int32_t& Index, TRef& Ref) const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsRead() && !r.IsSafeRead()) {
      Index = i;
      Ref = r;
      return;
    }
  }
  Index = -1;
  Ref = EmptyRef;
}

void TRefList::FindFirstSet(int32_t& Index, TRef& Ref) const { FindForward(TRefFlag::Set, 0, Index, Ref); }

void TRefList::FindFirstInIfCond(int32_t& Index, TRef& Ref) const { FindForward(TRefFlag::InIfCond, 0, Index, Ref); }

void TRefList::FindNextInIfCond(int32_t Start, int32_t& Index, TRef& Ref) const {
  FindForward(TRefFlag::InIfCond, Start, Index, Ref);
}

// Kept without a caller yet: the backward read search of the same API.
void TRefList::FindLastRead(int32_t& Index, TRef& Ref) const {
  for (int32_t i = FCount - 1; i >= 0; --i) {
    if (FItems[static_cast<size_t>(i)].IsRead()) {
      Index = i;
      Ref = FItems[static_cast<size_t>(i)];
      return;
    }
  }
  Index = -1;
  Ref = EmptyRef;
}

// Kept without a caller yet: the backward write search beside FindPrevSetIndex.
void TRefList::FindPrevSet(int32_t Start, int32_t& Index, TRef& Ref) const {
  Index = FindPrevSetIndex(Start);
  Ref = Index >= 0 ? FItems[static_cast<size_t>(Index)] : EmptyRef;
}

int32_t TRefList::FindPrevSetIndex(int32_t Start) const {
  if (FIndexes) {
    const std::vector<int32_t>& sets = FIndexes->Sets;
    // Start is included. For sets {1, 4, 9} and Start 6, upper_bound stops at 9 and the one before
    // it, 4, is the answer; with no set up to Start the result is -1.
    const auto at = std::upper_bound(sets.begin(), sets.end(), std::min(Start, FCount - 1));
    return at == sets.begin() ? -1 : *(at - 1);
  }
  for (int32_t i = std::min(Start, FCount - 1); i >= 0; --i)
    if (FItems[static_cast<size_t>(i)].IsSet()) return i;
  return -1;
}

int32_t TRefList::FindSetWithTag4(int32_t Stop, bool FirstOnly) const {
  int32_t found = -1;
  for (int32_t i = std::min(Stop, FCount) - 1; i >= 0; --i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (!r.IsSet() || r.Tag4() == nullptr) continue;
    if (FirstOnly) return i;
    // Without FirstOnly the answer has to be the only match before Stop; a second one makes it -1.
    if (found >= 0) return -1;
    found = i;
  }
  return found;
}

bool TRefList::ContainsRef(const TRef& Ref) const {
  for (int32_t i = FCount - 1; i >= 0; --i)
    if (FItems[static_cast<size_t>(i)] == Ref) return true;
  return false;
}

bool TRefList::HasRefAt(const TLoc& Loc) const {
  return AnyAt(Loc, [](int32_t, const TRef&) { return true; });
}

bool TRefList::HasRefInSubprogCode(const TAbsSubprog* Subprog) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (LocInSubprogCode(FItems[static_cast<size_t>(i)].Loc, Subprog)) return true;
  return false;
}

bool TRefList::HasSysUtilsFreeAndNilArg() const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TPascalParameter* param = FItems[static_cast<size_t>(i)].Tag3();
    if (param == nullptr || param->SubprogOwner == nullptr || param->Globals == nullptr) continue;
    const TAbsSubprog* routine = param->SubprogOwner;
    if (routine->NameId == param->Globals->WellKnown.FreeAndNil &&
        PosText("SYSUTILS", routine->GetDeclModuleName()) > 0)
      return true;
  }
  return false;
}

bool TRefList::HasAssignedOrNilTestAfter(int32_t Start, int32_t Stop, const TAbsElement* Element) const {
  // Both ends are left out: Start 2 and Stop 5 test entries 3 and 4. Start -1 covers the list from
  // its first entry.
  for (int32_t i = std::max(Start + 1, 0); i < std::min(Stop, FCount); ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsAssignedArgument() || r.IsNilCompareOperand(Element)) return true;
  }
  return false;
}

bool TRefList::HasAssignedOrNilTest2After(int32_t Start, int32_t Stop, const TAbsElement* Element) const {
  for (int32_t i = std::max(Start + 1, 0); i < std::min(Stop, FCount); ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsAssignedArgument() || r.IsNilCompareOperand2(Element)) return true;
  }
  return false;
}

bool TRefList::HasAddressTakenBetween(int32_t Start, int32_t Stop) const {
  const int32_t first = std::max(Start + 1, 0), stop = std::min(Stop, FCount);
  if (first >= stop) return false;
  if (FIndexes) {
    const std::vector<int32_t>& addresses = FIndexes->Addresses;
    // The first listed index not below first decides: with {3, 8}, Start 3 and Stop 8, the search
    // begins at 4 and finds 8, which is not below Stop.
    const auto at = std::lower_bound(addresses.begin(), addresses.end(), first);
    return at != addresses.end() && *at < stop;
  }
  for (int32_t i = first; i < stop; ++i)
    if (FItems[static_cast<size_t>(i)].IsAddressTaken()) return true;
  return false;
}

bool TRefList::HasUnknownArgumentBetween(int32_t Start, int32_t Stop) const {
  const int32_t first = std::max(Start + 1, 0), stop = std::min(Stop, FCount);
  if (first >= stop) return false;
  if (FIndexes) {
    const std::vector<int32_t>& handovers = FIndexes->Handovers;
    const auto at = std::lower_bound(handovers.begin(), handovers.end(), first);
    return at != handovers.end() && *at < stop;
  }
  for (int32_t i = first; i < stop; ++i)
    if (FItems[static_cast<size_t>(i)].IsUnkP()) return true;
  return false;
}

bool TRefList::HasRefOutsideModule(TModIndex ModIdx) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)].Loc.ModIdx != ModIdx) return true;
  return false;
}

bool TRefList::HasFlag(TRefFlag Flag) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)].Has(Flag)) return true;
  return false;
}

int32_t TRefList::CountFlag(TRefFlag Flag) const {
  int32_t n = 0;
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)].Has(Flag)) ++n;
  return n;
}

bool TRefList::HasSetOrInitializedRef() const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsSet() || r.IsInitialized()) return true;
  }
  return false;
}

bool TRefList::IsReadBeforeSet() const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    // The first entry that reads or writes decides, in list order. If it does both, this and
    // IsSetBeforeRead are both true; with no such entry both are false.
    if (r.IsRead() || r.IsSet()) return r.IsRead();
  }
  return false;
}

bool TRefList::IsSetBeforeRead() const {
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (r.IsRead() || r.IsSet()) return r.IsSet();
  }
  return false;
}

bool TRefList::AllReadsInLoop() const {
  bool anyRead = false;
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& r = FItems[static_cast<size_t>(i)];
    if (!r.IsRead()) continue;
    if (!r.IsInLoop()) return false;
    anyRead = true;
  }
  // A list without reads gives false, not a vacuous true.
  return anyRead;
}

bool TRefList::AllImplicit() const {
  if (FCount == 0) return false;
  for (int32_t i = 0; i < FCount; ++i)
    if (!FItems[static_cast<size_t>(i)].IsImplicit()) return false;
  return true;
}

bool TRefList::SameAs(const TRefList& Other) const {
  // Comparing the counts first also keeps std::equal within Other's entries. Tag, step and spare
  // slots play no part.
  if (FCount != Other.FCount || FListFlags != Other.FListFlags) return false;
  return std::equal(FItems.begin(), FItems.begin() + FCount, Other.FItems.begin());
}

bool TRefList::SameLocationsAs(const TRefList& Other) const {
  if (FCount != Other.FCount || FListFlags != Other.FListFlags) return false;
  for (int32_t i = 0; i < FCount; ++i) {
    const TRef& a = FItems[static_cast<size_t>(i)];
    const TRef& b = Other.FItems[static_cast<size_t>(i)];
    // Only the location and the first flag byte count here; the other fields may differ.
    if (a.Loc != b.Loc || a.Flags.Bytes[0] != b.Flags.Bytes[0]) return false;
  }
  return true;
}

void TRefList::SetListFlag(int Bit, bool Value) {
  // Bit has to lie within 0 to 7, since the result is cut back to a byte.
  if (Value)
    FListFlags = static_cast<uint8_t>(FListFlags | (1u << Bit));
  else
    FListFlags = static_cast<uint8_t>(FListFlags & ~(1u << Bit));
}

}  // namespace kiv
