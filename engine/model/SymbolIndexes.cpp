/*
 * Answers lookups over the run's symbol lists in two ways. Namesake and group tables are built
 * whole by MadeFor for a list's address and length, then found again without a lock while both
 * still match. The position indexes by owner, name, interface and member instead keep a cursor and
 * read only entries appended since the last question. The Note methods report changes to entries
 * already read, which are refiled at once or make the next question read the list again. Positions
 * are therefore only candidates, and each lookup compares them with the element's present state
 * before answering.
 */
#include "model/SymbolIndexes.h"

#include "model/Elements.h"
#include "model/ElementList.h"
#include "model/ClassHierarchy.h"

#include <algorithm>

namespace kiv {

bool TakesPartInModuleRun(const TAbsElement* E) {
  if (E == nullptr) return false;
  const TAbsBaseElement* B = AsBase(E);
  // Only a base element can carry CopiedFrom, so an entry of another kind counts as an original.
  return B == nullptr || B->CopiedFrom() == nullptr;
}

namespace {

// The first run of each module's entries by name: a module's entries after
// an entry of another module belong to a later run and are left out.
void FillNamesakeTable(const TIdList& List, TSymbolIndexes::TNamesakeTable& Table) {
  std::unordered_set<TModIndex> Started;
  // Needed beside RunModule because an entry's own module may be kNoModule: without the flag such
  // a first entry would seem to continue a run and be left out.
  bool HaveRun = false;
  TModIndex RunModule = kNoModule;
  bool FirstRun = false;
  for (TAbsElement* E : List.Items) {
    // Skipped before the module is compared, so a copy filed between two entries of module 1 does
    // not split their run.
    if (!TakesPartInModuleRun(E)) continue;
    const TModIndex M = E->GetModIdx();
    if (!HaveRun || M != RunModule) {
      HaveRun = true;
      RunModule = M;
      // The insertion succeeds only the first time a module is met. With entries of modules 1, 1,
      // 2, 1, the last one starts a new run, finds 1 already in Started, and is left out.
      FirstRun = Started.insert(M).second;
    }
    if (FirstRun) Table[TSymbolIndexes::NamesakeKey(M, E->NameId)].push_back(E);
  }
}

const TAbsElement* OwnerOfEntry(const TAbsElement* E) {
  const TAbsBaseElement* B = AsBase(E);
  return B != nullptr ? B->Owner : nullptr;
}

}  // namespace

void TSymbolIndexes::FillGroups(const TIdList& List, TGrouping By, TGroupTable& Table) {
  std::unordered_set<const TPascalType*> Filed;
  for (TAbsElement* E : List.Items) {
    const TAbsBaseElement* B = AsBase(E);
    if (B == nullptr) continue;
    switch (By) {
      case grOwner:
        if (B->Owner != nullptr) Table[B->Owner].push_back(E);
        break;
      case grSubprogOwner:
        if (B->SubprogOwner != nullptr) Table[B->SubprogOwner].push_back(E);
        break;
      case grAccessor:
        if (E->IsProperty()) {
          const auto* P = static_cast<const TPascalProperty*>(E);
          if (P->ReadObj != nullptr) Table[P->ReadObj].push_back(E);
          // A property that reads and writes through the same element is filed under it once.
          if (P->WriteObj != nullptr && P->WriteObj != P->ReadObj) Table[P->WriteObj].push_back(E);
        }
        break;
      // With TC descending from TB and TB from TA, an entry owned by TC files TC under TB and TB
      // under TA. A later entry owned by TB stops at once, since that link and those above it are
      // filed.
      default:
        // Up from the owner until a type filed before: each link once, and
        // a cyclic hierarchy ends there.
        for (TPascalType* T = AsType(B->Owner); T != nullptr && T->Ancestor() != nullptr && Filed.insert(T).second;
             T = T->Ancestor())
          Table[T->Ancestor()].push_back(T);
        break;
    }
  }
}

bool TSymbolIndexes::AnyDescendant(const TGroupTable& Below, const TAbsElement* Type,
                                   const std::function<bool(const TAbsElement*)>& Visit) {
  std::vector<const TAbsElement*> Work{Type};
  // Type is in the set from the start, so a cycle leading back to it is not followed again. A
  // child is accepted only while its Ancestor is still T, because the links may have changed since
  // the table was made.
  std::unordered_set<const TAbsElement*> Seen{Type};
  while (!Work.empty()) {
    const TAbsElement* T = Work.back();
    Work.pop_back();
    if (T != Type && Visit(T)) return true;
    const auto D = Below.find(T);
    if (D == Below.end()) continue;
    for (const TAbsElement* Child : D->second)
      if (const TPascalType* C = AsType(Child); C != nullptr && C->Ancestor() == T && Seen.insert(C).second)
        Work.push_back(C);
  }
  return false;
}

namespace {

// The table of Current when it was made from List as it is now; else a new
// one made by Fill under Lock, kept in Kept and published in Current.
template <class TMade, class TFill>
TMade& MadeFor(std::atomic<TMade*>& Current, std::vector<std::unique_ptr<TMade>>& Kept, std::mutex& Lock,
               const TIdList& List, TFill Fill) {
  // Only the list's address and length are compared. A change inside an entry does not renew a
  // table, so readers must check what they find against the entry.
  const auto Stands = [&List](const TMade* Made) {
    return Made != nullptr && Made->List == &List && Made->Count == List.Items.size();
  };
  // Pairs with the release store below: a thread that sees the pointer also sees the filled table
  // behind it.
  TMade* Made = Current.load(std::memory_order_acquire);
  if (Stands(Made)) return *Made;
  std::lock_guard<std::mutex> Guard(Lock);
  // Another thread may have made the table while this one waited for the lock. The mutex already
  // gives the ordering, so a relaxed load is enough.
  Made = Current.load(std::memory_order_relaxed);
  if (Stands(Made)) return *Made;
  auto New = std::make_unique<TMade>();
  New->List = &List;
  New->Count = List.Items.size();
  // Runs while Lock is held, and the mutex is not recursive, so Fill must not ask the index
  // anything that takes the same lock.
  Fill(New->Table);
  // Taken before the move, which leaves New empty. The object itself stays at its address when
  // Kept grows, since Kept holds only pointers.
  Made = New.get();
  Kept.push_back(std::move(New));
  Current.store(Made, std::memory_order_release);
  return *Made;
}

}  // namespace

// Which selects the slot directly and must be from 0 to kListSlots - 1. Using one number for two
// lists in turn would make a new table at each switch, and all of them are kept.
TSymbolIndexes::TNamesakesMade& TSymbolIndexes::NamesakesMade(const TIdList& List, int Which) {
  return MadeFor(FNamesakes[static_cast<size_t>(Which)].Current, FNamesakesMade, FLock, List,
                 [&List](TNamesakeTable& Table) { FillNamesakeTable(List, Table); });
}

const TSymbolIndexes::TGroupTable& TSymbolIndexes::Groups(const TIdList& List, int Which, TGrouping By) {
  return MadeFor(FGroups[By][static_cast<size_t>(Which)], FGroupsMade, FLock, List,
                 [&List, By](TGroupTable& Table) { FillGroups(List, By, Table); })
      .Table;
}

const TSymbolIndexes::TNamesakeTable* TSymbolIndexes::Namesakes(const TIdList& List, int Which) {
  return &NamesakesMade(List, Which).Table;
}

const TSymbolIndexes::TOuterNamesakeTable* TSymbolIndexes::OuterNamesakes(const TIdList& List, int Which) {
  // This call has released FLock by the time it returns, so the lock can be taken again below. The
  // split hangs on this very table, so a renewed table gets its own split.
  TNamesakesMade& Made = NamesakesMade(List, Which);
  if (const TOuterNamesakeTable* Ready = Made.Outer.load(std::memory_order_acquire)) return Ready;
  std::lock_guard<std::mutex> Lock(FLock);
  if (const TOuterNamesakeTable* Ready = Made.Outer.load(std::memory_order_relaxed)) return Ready;
  auto Outer = std::make_unique<TOuterNamesakeTable>();
  for (const auto& [Key, Entries] : Made.Table) {
    TOuterNamesakes& Split = (*Outer)[Key];
    for (TAbsElement* E : Entries) {
      const TAbsBaseElement* B = AsBase(E);
      // An entry declared in no routine, or for which no outermost routine is found, goes to
      // Always; the others are filed under the outermost routine, however deeply they are nested.
      const TAbsSubprog* Outermost = B != nullptr && B->SubprogOwner != nullptr ? OutermostSubprogOwnerOf(E) : nullptr;
      if (Outermost == nullptr)
        Split.Always.push_back(E);
      else
        Split.ByOutermost[Outermost].push_back(E);
    }
  }
  const TOuterNamesakeTable* Ready = Outer.get();
  FOuterMade.push_back(std::move(Outer));
  Made.Outer.store(Ready, std::memory_order_release);
  return Ready;
}

void TSymbolIndexes::Follow(TOwnerSlot& Slot, const TIdList& List) {
  if (Slot.List != &List || Slot.Scanned > List.Items.size()) {
    Slot.List = &List;
    Slot.Scanned = 0;
    Slot.Positions.clear();
  }
  for (; Slot.Scanned < List.Items.size(); ++Slot.Scanned) {
    const TAbsElement* E = List.Items[Slot.Scanned];
    if (E == nullptr) continue;
    // Recorded even when the entry has no owner yet: if it gets one later, NoteOwnerChanged must
    // find it here, or the method would stay missing from its owner's positions.
    FRead.insert(E);
    if (const TAbsElement* Owner = OwnerOfEntry(E)) Slot.Positions[Owner].push_back(static_cast<uint32_t>(Slot.Scanned));
  }
}

void TSymbolIndexes::MethodsOwnedBy(const TIdList& List, bool MethodFunctions, const TAbsElement* Owner,
                                    std::vector<TAbsElement*>& Result) {
  Result.clear();
  std::lock_guard<std::mutex> Lock(FLock);
  // FRead and FStale serve both method lists, so both slots start over together. Resetting one
  // alone would lose the record of what the other has read.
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

int TSymbolIndexes::AncestorNamed(const TAbsBaseElement* Type, int32_t Atom) {
  // Before the Owner links are final an answer could still change, and a kept one would then be
  // wrong, so nothing is looked up or kept.
  if (Type == nullptr || !FAncestryFinal.load(std::memory_order_acquire)) return -1;
  std::lock_guard<std::mutex> Lock(FAncestryLock);
  return KeptOwnerChainAnswer(Type, FAncestorNamed[Atom], [Atom](const TAbsBaseElement& O) { return O.NameId == Atom; });
}

bool TSymbolIndexes::NamesKnownInterface(const TIdList& Types, int32_t Atom) {
  if (!FAncestryFinal.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> Lock(FAncestryLock);
  // The set is made once, from the list given in the first call after the model is final. Later
  // calls use that set whatever list they pass.
  if (!FInterfaceNamesMade) {
    FInterfaceNamesMade = true;
    for (const TAbsElement* E : Types.Items) {
      const TPascalType* T = AsType(E);
      if (T == nullptr) continue;
      if (T->PasTypeKind == ktInterface || T->PasTypeKind == ktDispInterface) FInterfaceNames.insert(T->NameId);
      for (const TPascalType* I : T->Interfaces)
        if (I != nullptr) FInterfaceNames.insert(I->NameId);
    }
  }
  return FInterfaceNames.count(Atom) > 0;
}

int TSymbolIndexes::AncestorAccepted(const TAbsBaseElement* Type, uint64_t Key,
                                     const std::function<bool(const TAbsBaseElement&)>& Is) {
  if (Type == nullptr) return 0;
  // Held while Is runs, so Is must not call back into a method that takes FAncestryLock.
  std::lock_guard<std::mutex> Lock(FAncestryLock);
  TOwnerAnswers& Known = FAncestorAccepted[Key];
  if (const auto It = Known.find(Type); It != Known.end()) return It->second ? 1 : 0;
  // The chain is walked to its end or to the first element known, so only
  // answers of a chain that ends are kept and each element is asked once.
  std::vector<const TAbsBaseElement*> Passed{Type};
  TChainGuard Guard;
  Guard.Next(Type);
  bool Answer = false;
  for (const TAbsBaseElement* O = Type->Owner; O != nullptr; O = O->Owner) {
    // A loop leaves before anything is stored, so no element of a looping chain gets an answer
    // from this walk.
    if (!Guard.Next(O)) return -1;
    if (const auto It = Known.find(O); It != Known.end()) {
      // A kept answer covers the chain above O but not O itself, so O has to be asked as well.
      Answer = It->second || Is(*O);
      break;
    }
    Passed.push_back(O);
  }
  // From the far end back: an element's answer is its Owner's chain's, and
  // the Owner's own answer joins it for the element before.
  for (size_t I = Passed.size() - 1; I > 0; --I) {
    // With A owned by B, B by C, and only C accepted, Passed is A, B, C. C is stored as false,
    // since nothing above it is accepted; asking C turns the answer true, and B and then A are
    // stored as true.
    Known.emplace(Passed[I], Answer);
    Answer = Answer || Is(*Passed[I]);
  }
  Known.emplace(Type, Answer);
  return Answer ? 1 : 0;
}

void TSymbolIndexes::NoteOwnerChanged(const TAbsElement* Element) {
  std::lock_guard<std::mutex> Lock(FLock);
  // An entry not read yet needs nothing, because it will be read with its new owner. The reading
  // itself waits for the next MethodsOwnedBy, so many changes in a row cost one pass.
  if (!FStale && FRead.count(Element) != 0) FStale = true;
}

bool TSymbolIndexes::TListCursor::Restart(const TIdList& AList) {
  // The length alone cannot reveal a pack: a list read to 10, packed to 8 and grown to 12 looks
  // merely longer, though its positions have shifted. The caller must clear its own positions when
  // this gives true.
  if (List == &AList && Packs == AList.PackCount() && Scanned <= AList.Items.size()) return false;
  List = &AList;
  Packs = AList.PackCount();
  Scanned = 0;
  return true;
}

void TSymbolIndexes::Follow(TNameSlot& Slot, const TIdList& List) {
  if (Slot.Restart(List)) Slot.Positions.clear();
  for (; Slot.Scanned < List.Items.size(); ++Slot.Scanned) {
    const TAbsElement* E = List.Items[Slot.Scanned];
    if (E == nullptr) continue;
    E->MarkIndexed();
    Slot.Positions[E->NameId].push_back(static_cast<uint32_t>(Slot.Scanned));
  }
}

void TSymbolIndexes::PositionsNamed(const TIdList& List, int Which, int32_t NameId, int32_t Last,
                                    std::vector<uint32_t>& Result) {
  Result.clear();
  if (Which < 0 || Which >= kListSlots) return;
  std::lock_guard<std::mutex> Lock(FLock);
  TNameSlot& Slot = FNames[static_cast<size_t>(Which)];
  Follow(Slot, List);
  const auto It = Slot.Positions.find(NameId);
  if (It == Slot.Positions.end()) return;
  for (const uint32_t P : It->second) {
    // Positions ascend, so the first one past Last ends the search: of 3, 8 and 12 with Last 8,
    // the answer is 3 and 8.
    if (Last >= 0 && P > static_cast<uint32_t>(Last)) break;
    const TAbsElement* E = List.Items[P];
    if (E != nullptr && E->NameId == NameId) Result.push_back(P);
  }
}

void TSymbolIndexes::NoteRenamed(const TAbsElement* Element, int32_t OldNameId) {
  // To be called after NameId is set, since the new name is read from the element.
  if (Element == nullptr || Element->NameId == OldNameId) return;
  std::lock_guard<std::mutex> Lock(FLock);
  for (TNameSlot& Slot : FNames) {
    if (Slot.List == nullptr) continue;
    const auto Old = Slot.Positions.find(OldNameId);
    // An entry the slot has not read is not filed under the old name; Follow will file it under
    // the new one.
    if (Old == Slot.Positions.end()) continue;
    std::vector<uint32_t>& From = Old->second;
    std::vector<uint32_t> Moved;
    for (const uint32_t P : From)
      if (P < Slot.List->Items.size() && Slot.List->Items[P] == Element) Moved.push_back(P);
    if (Moved.empty()) continue;
    // Moved was gathered in ascending order from From, which is what the binary search requires.
    From.erase(std::remove_if(From.begin(), From.end(),
                              [&](uint32_t P) { return std::binary_search(Moved.begin(), Moved.end(), P); }),
               From.end());
    std::vector<uint32_t>& To = Slot.Positions[Element->NameId];
    // Inserted in order rather than appended, because PositionsNamed stops at the first position
    // past Last: 5 moved into 2, 9 gives 2, 5, 9.
    for (const uint32_t P : Moved) To.insert(std::lower_bound(To.begin(), To.end(), P), P);
  }
}

namespace {

// A type that lists an interface implements its ancestor interfaces too.
bool ListsInterfaceOrDescendant(const TPascalType& T, const TAbsElement* Interface) {
  for (const TPascalType* Listed : T.Interfaces) {
    // A fresh guard for each listed interface, so that two of them may share ancestors without the
    // second walk being taken for a loop.
    TChainGuard Guard;
    for (const TPascalType* I = Listed; I != nullptr && Guard.Next(I); I = I->Ancestor())
      if (I == Interface) return true;
  }
  return false;
}

}  // namespace

void TSymbolIndexes::FileImplementor(const TAbsElement* Type, uint32_t Position) {
  const TPascalType* T = AsType(const_cast<TAbsElement*>(Type));
  if (T == nullptr) return;
  for (const TPascalType* Listed : T->Interfaces) {
    TChainGuard Guard;
    for (const TPascalType* Intf = Listed; Intf != nullptr && Guard.Next(Intf); Intf = Intf->Ancestor()) {
      // Direct and inherited listings are kept apart because CountImplementors turns to the second
      // only when the first yields nothing.
      auto& By = Intf == Listed ? FImplementors.ByInterface : FImplementors.ByInheritedInterface;
      std::vector<uint32_t>& Positions = By[Intf];
      const auto At = std::lower_bound(Positions.begin(), Positions.end(), Position);
      // Filing the same type again adds no duplicate, so NoteInterfacesChanged can simply repeat
      // it. Nothing is removed here: a position under an interface the type no longer lists stays,
      // and CountImplementors passes over it.
      if (At == Positions.end() || *At != Position) Positions.insert(At, Position);
    }
  }
}

void TSymbolIndexes::FollowTypes(const TIdList& List) {
  TImplementorSlot& Slot = FImplementors;
  if (Slot.Restart(List)) {
    Slot.ByInterface.clear();
    Slot.ByInheritedInterface.clear();
    Slot.TypePositions.clear();
  }
  for (; Slot.Scanned < List.Items.size(); ++Slot.Scanned) {
    const TAbsElement* E = List.Items[Slot.Scanned];
    if (AsType(const_cast<TAbsElement*>(E)) == nullptr) continue;
    const auto Position = static_cast<uint32_t>(Slot.Scanned);
    // Recorded for types without interfaces too, so that a forward-declared class can be found
    // when its interfaces arrive.
    Slot.TypePositions[E].push_back(Position);
    FileImplementor(E, Position);
  }
}

int TSymbolIndexes::CountImplementors(const TIdList& Types, const TAbsElement* Interface, TAbsElement*& First) {
  First = nullptr;
  std::lock_guard<std::mutex> Lock(FLock);
  FollowTypes(Types);
  // The types that list the interface itself; when none does, those that
  // list a descendant of it (and so implement its methods too).
  for (const bool Inherited : {false, true}) {
    const auto& By = Inherited ? FImplementors.ByInheritedInterface : FImplementors.ByInterface;
    const auto It = By.find(Interface);
    if (It == By.end()) continue;
    int Count = 0;
    for (const uint32_t P : It->second) {
      const TPascalType* T = AsType(Types.Items[P]);
      if (T == nullptr) continue;
      const bool Lists = std::find(T->Interfaces.begin(), T->Interfaces.end(), Interface) != T->Interfaces.end();
      // The first round takes types that list Interface now, the second those that reach it only
      // through a descendant. If IB descends from IA and TFoo lists only IB, asking for IA gives 1
      // with TFoo; once TBar lists IA itself, the answer is 1 with TBar, and TFoo is not counted.
      if (Inherited ? Lists || !ListsInterfaceOrDescendant(*T, Interface) : !Lists) continue;
      if (++Count == 1) First = Types.Items[P];
      // A result of 2 means two or more.
      if (Count == 2) break;
    }
    if (Count != 0) return Count;
  }
  return 0;
}

void TSymbolIndexes::NoteInterfacesChanged(const TAbsElement* Type) {
  std::lock_guard<std::mutex> Lock(FLock);
  const auto It = FImplementors.TypePositions.find(Type);
  // A type not read yet is filed with its present interfaces when FollowTypes reaches it.
  if (It == FImplementors.TypePositions.end()) return;
  for (const uint32_t P : It->second) FileImplementor(Type, P);
}

namespace {

const TAbsElement* FieldOfInstance(const TAbsElement* E) {
  return E != nullptr && E->IsFieldInstance() ? static_cast<const TPascalFieldInstance*>(E)->StrucField : nullptr;
}

const TAbsElement* PropertyOfInstance(const TAbsElement* E) {
  return E != nullptr && E->IsPropertyInstance() ? static_cast<const TPascalPropertyInstance*>(E)->Prop : nullptr;
}

}  // namespace

void TSymbolIndexes::InstancesOfMember(TFieldSlot& Slot, const TIdList& Instances, const TAbsElement* Member,
                                       const TAbsElement* (*MemberOf)(const TAbsElement*),
                                       std::vector<TAbsElement*>& Result) {
  Result.clear();
  std::lock_guard<std::mutex> Lock(FLock);
  // Without a list, Restart cannot match and must start over, which also clears the flag and the
  // old positions.
  if (Slot.Stale) Slot.List = nullptr;
  if (Slot.Restart(Instances)) {
    Slot.Stale = false;
    Slot.Positions.clear();
  }
  for (; Slot.Scanned < Instances.Items.size(); ++Slot.Scanned) {
    const TAbsElement* E = Instances.Items[Slot.Scanned];
    if (E == nullptr) continue;
    // NoteFieldChanged ignores an instance without this mark, so it is set even when the instance
    // stands for no member yet.
    E->MarkIndexed();
    if (const TAbsElement* M = MemberOf(E)) Slot.Positions[M].push_back(static_cast<uint32_t>(Slot.Scanned));
  }
  const auto It = Slot.Positions.find(Member);
  if (It == Slot.Positions.end()) return;
  for (const uint32_t P : It->second)
    if (MemberOf(Instances.Items[P]) == Member) Result.push_back(Instances.Items[P]);
}

void TSymbolIndexes::InstancesOfField(const TIdList& Instances, const TAbsElement* Field,
                                      std::vector<TAbsElement*>& Result) {
  InstancesOfMember(FFieldInstances, Instances, Field, FieldOfInstance, Result);
}

void TSymbolIndexes::InstancesOfProperty(const TIdList& Instances, const TAbsElement* Property,
                                         std::vector<TAbsElement*>& Result) {
  InstancesOfMember(FPropertyInstances, Instances, Property, PropertyOfInstance, Result);
}

void TSymbolIndexes::NoteFieldChanged(const TAbsElement* Instance) {
  // An instance that no index has read will be read with its present member, so this returns
  // without taking the lock.
  if (Instance == nullptr || !Instance->IsIndexed()) return;
  std::lock_guard<std::mutex> Lock(FLock);
  (Instance->IsPropertyInstance() ? FPropertyInstances : FFieldInstances).Stale = true;
}

}  // namespace kiv
