/*
 * Answers two kinds of lookup over symbol lists: a module's entries by name, with a further split
 * by outermost owning routine, and the methods that belong to one owner. Name tables are built on
 * request and handed out as shared pointers, so a caller's table outlives its replacement in the
 * slot. Owner positions grow with the list instead, and a changed owner marks them stale until the
 * next query. FLock guards the slots of both.
 */
#include "model/PSymbolIndexes.h"

#include "model/PCodElem.h"
#include "model/PIdList.h"

namespace kiv {

namespace {

// The first run of each module's entries by name: a module's entries after
// an entry of another module belong to a later run and are left out.
std::shared_ptr<const TSymbolIndexes::TNamesakeTable> MakeNamesakeTable(const TIdList& List) {
  auto Table = std::make_shared<TSymbolIndexes::TNamesakeTable>();
  std::unordered_set<TModIndex> Started;
  bool HaveRun = false;
  TModIndex RunModule = kNoModule;
  bool FirstRun = false;
  for (TAbsElement* E : List.Items) {
    if (E == nullptr) continue;
    const TModIndex M = E->GetModIdx();
    if (!HaveRun || M != RunModule) {
      HaveRun = true;
      RunModule = M;
      // insert reports true only for a module not met before. With modules 3, 3, 5, 3 the last
      // entry starts a second run of 3 and is skipped.
      FirstRun = Started.insert(M).second;
    }
    if (FirstRun) (*Table)[TSymbolIndexes::NamesakeKey(M, E->NameId)].push_back(E);
  }
  return Table;
}

const TAbsElement* OwnerOfEntry(const TAbsElement* E) {
  const TAbsBaseElement* B = AsBase(E);
  return B != nullptr ? B->Owner : nullptr;
}

}  // namespace

std::shared_ptr<const TSymbolIndexes::TNamesakeTable> TSymbolIndexes::Namesakes(const TIdList& List, int Which) {
  std::lock_guard<std::mutex> Lock(FLock);
  TNamesakeSlot& Slot = FNamesakes[static_cast<size_t>(Which)];
  if (Slot.Table == nullptr || Slot.List != &List || Slot.Count != List.Items.size()) {
    Slot.Table = MakeNamesakeTable(List);
    Slot.Outer = nullptr;
    Slot.List = &List;
    Slot.Count = List.Items.size();
  }
  return Slot.Table;
}

std::shared_ptr<const TSymbolIndexes::TOuterNamesakeTable> TSymbolIndexes::OuterNamesakes(const TIdList& List,
                                                                                          int Which) {
  // Namesakes locks FLock itself, and one thread can't lock a std::mutex twice, so this call comes
  // before the lock.
  const std::shared_ptr<const TNamesakeTable> Table = Namesakes(List, Which);
  std::lock_guard<std::mutex> Lock(FLock);
  TNamesakeSlot& Slot = FNamesakes[static_cast<size_t>(Which)];
  if (Slot.Table == Table && Slot.Outer != nullptr) return Slot.Outer;
  auto Outer = std::make_shared<TOuterNamesakeTable>();
  for (const auto& [Key, Entries] : *Table) {
    TOuterNamesakes& Split = (*Outer)[Key];
    for (TAbsElement* E : Entries) {
      const TAbsBaseElement* B = AsBase(E);
      const TAbsSubprog* Outermost = B != nullptr && B->SubprogOwner != nullptr ? OutermostSubprogOwnerOf(E) : nullptr;
      if (Outermost == nullptr)
        Split.Always.push_back(E);
      else
        Split.ByOutermost[Outermost].push_back(E);
    }
  }
  // The slot may have got another table between the two locks; the split is then returned but not
  // stored.
  if (Slot.Table == Table) Slot.Outer = Outer;
  return Outer;
}

void TSymbolIndexes::Follow(TOwnerSlot& Slot, const TIdList& List) {
  if (Slot.List != &List || Slot.Scanned > List.Items.size()) {
    Slot.List = &List;
    Slot.Scanned = 0;
    Slot.Positions.clear();
  }
  // Resumes where the last call stopped, so only new entries are read. The caller holds FLock.
  for (; Slot.Scanned < List.Items.size(); ++Slot.Scanned) {
    const TAbsElement* E = List.Items[Slot.Scanned];
    if (E == nullptr) continue;
    FRead.insert(E);
    if (const TAbsElement* Owner = OwnerOfEntry(E)) Slot.Positions[Owner].push_back(static_cast<uint32_t>(Slot.Scanned));
  }
}

void TSymbolIndexes::MethodsOwnedBy(const TIdList& List, bool MethodFunctions, const TAbsElement* Owner,
                                    std::vector<TAbsElement*>& Result) {
  Result.clear();
  std::lock_guard<std::mutex> Lock(FLock);
  // FRead covers both slots, so both start over together.
  if (FStale) {
    for (TOwnerSlot& S : FOwners) {
      S.Scanned = 0;
      S.Positions.clear();
    }
    FRead.clear();
    FStale = false;
  }
  TOwnerSlot& Slot = FOwners[MethodFunctions ? 1 : 0];
  Follow(Slot, List);
  const auto It = Slot.Positions.find(Owner);
  if (It == Slot.Positions.end()) return;
  for (const uint32_t P : It->second) {
    TAbsElement* E = List.Items[P];
    if (OwnerOfEntry(E) == Owner) Result.push_back(E);
  }
}

void TSymbolIndexes::NoteOwnerChanged(const TAbsElement* Element) {
  std::lock_guard<std::mutex> Lock(FLock);
  // An element not read yet needs no reset: Follow will meet it with its new owner.
  if (!FStale && FRead.count(Element) != 0) FStale = true;
}

}  // namespace kiv
