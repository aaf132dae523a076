#pragma once
// TSymbolIndexes: lookups over the run's symbol lists that would otherwise
// walk a whole list for every element asked about. One instance belongs to
// a run (TAnalysisGlobals::Indexes); nothing is process-wide.
//
// - Namesakes: the entries of one list by (module, name atom), limited, as
//   the walks they replace are, to the first run of each module's entries in
//   the list (the lists keep a module's elements together; the copies an
//   instance of a generic takes of its members are filed where the instance
//   is named, and belong to no run, see TakesPartInModuleRun). A table is made
//   the first time a list is asked about and made again only when the list
//   was replaced or grew since (the checks ask after parsing, when the lists
//   no longer change). Made under the index's lock, read-only once made and
//   kept until the index goes (a replaced table too, for a reader that may
//   still hold it), so any number of reader threads use one at once, and a
//   table that still stands is found without taking the lock.
// - Methods by owner: the positions of the entries of the two method lists
//   by their owner, in list order. The parser asks while it fills the lists,
//   so the index follows them: it reads the entries appended since it last
//   looked, and an owner changed on an entry it has read (NoteOwnerChanged)
//   makes it read the list again from the start. The symbol lists only
//   grow, so every position it holds stays valid.
// - Entries by name: the positions of a symbol list's entries by name atom,
//   in list order. It follows the list as the methods-by-owner index does:
//   entries appended since it last looked are read when it is asked, an
//   entry renamed after it was read (NoteRenamed) moves to its new name's
//   positions, and a packed list is read again from the start. Every answer
//   is checked against the entry's name now.
// - Implementors: the positions in the type list of the types that list an
//   interface or a descendant of it, in list order (an answer counts those
//   that list the interface itself, or when there are none the others), following the list the same way; a type read
//   before its interfaces changed (a forward-declared class gets them at its
//   full declaration) is told of by NoteInterfacesChanged and filed under
//   its interfaces now. Every answer is checked against the type's
//   interfaces now.
// - Field instances by field, property instances by property: the entries of
//   the instance list by the declared member they stand for, following the
//   list the same way; an instance read before its member changed
//   (NoteFieldChanged) makes the index read the list again. Every answer is
//   checked against the member now.
// - Groups: the entries of a list by the element they name as their owner
//   (or the routine they are declared in, or, for properties, read or write
//   through), in list order, and the types
//   reached from a list's owners through their ancestors, each by its
//   ancestor. Made and kept as the namesake tables are (once the lists no
//   longer change); a reader checks each answer against the entry now.
// - Ancestors by name: whether a type's Owner chain holds a name atom, each
//   answer kept once the model is final, under a lock of its own.
// - Ancestors' declarations: whether a type's Owner chain holds an element
//   that a question (by key) accepts, for questions the parser asks of the
//   ancestors of the type it reads, which are complete by then; an answer is
//   kept only for a chain that ends, under the same lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class TAbsBaseElement;
class TAbsElement;
class TAbsSubprog;
class TIdList;

// Element -> whether its Owner chain holds what was asked about.
using TOwnerAnswers = std::unordered_map<const TAbsBaseElement*, bool>;

class TSymbolIndexes {
 public:
  // (module, name atom) -> the entries of the module's first run with that name, in list order.
  using TNamesakeTable = std::unordered_map<uint64_t, std::vector<TAbsElement*>>;

  static uint64_t NamesakeKey(TModIndex Module, int32_t NameId) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(Module)) << 32) | static_cast<uint32_t>(NameId);
  }

  // The namesake table of List (Which is its number, below kListSlots);
  // it lives as long as the index.
  const TNamesakeTable* Namesakes(const TIdList& List, int Which);

  // The same entries split by the outermost routine they are declared in:
  // only an entry of no routine (Always) or one of the asking element's
  // outermost routine can be an outer namesake that the element shadows.
  struct TOuterNamesakes {
    std::vector<TAbsElement*> Always;
    std::unordered_map<const TAbsSubprog*, std::vector<TAbsElement*>> ByOutermost;
  };
  using TOuterNamesakeTable = std::unordered_map<uint64_t, TOuterNamesakes>;
  const TOuterNamesakeTable* OuterNamesakes(const TIdList& List, int Which);

  // The entries of a method list (MethodFunctions true: the method
  // functions, else the method procedures) whose owner is Owner now, in list
  // order.
  void MethodsOwnedBy(const TIdList& List, bool MethodFunctions, const TAbsElement* Owner,
                      std::vector<TAbsElement*>& Result);
  // The owner of a method element changed: an entry already read is read again.
  void NoteOwnerChanged(const TAbsElement* Element);

  // The positions, in list order, of the entries of List (the symbol list
  // number Which, below kListSlots) named NameId now, up to position Last
  // (all with a negative Last).
  void PositionsNamed(const TIdList& List, int Which, int32_t NameId, int32_t Last, std::vector<uint32_t>& Result);
  // An element the name index has read had the name OldNameId; it has its
  // NameId now.
  void NoteRenamed(const TAbsElement* Element, int32_t OldNameId);

  // How many entries of the type list Types list Interface among their
  // interfaces, counted up to two; First the first of them (nil for none).
  int CountImplementors(const TIdList& Types, const TAbsElement* Interface, TAbsElement*& First);
  // The interfaces of Type changed.
  void NoteInterfacesChanged(const TAbsElement* Type);

  // The entries of the field-instance list Instances that stand for Field
  // now, in list order.
  void InstancesOfField(const TIdList& Instances, const TAbsElement* Field, std::vector<TAbsElement*>& Result);
  // The entries of the property-instance list Instances that stand for
  // Property now, in list order.
  void InstancesOfProperty(const TIdList& Instances, const TAbsElement* Property, std::vector<TAbsElement*>& Result);
  // The field or property an instance stands for changed.
  void NoteFieldChanged(const TAbsElement* Instance);

  // Entry -> the entries filed under it, in list order.
  using TGroupTable = std::unordered_map<const TAbsElement*, std::vector<TAbsElement*>>;
  enum TGrouping {
    grOwner,         // by the entry's owner
    grSubprogOwner,  // by the routine the entry is declared in
    grAncestry,      // the owners' types and their ancestors, each by its ancestor, once
    grAccessor,      // properties by their read and by their write accessor
    kGroupings
  };
  // The groups of List (the symbol list number Which, below kListSlots);
  // they live as long as the index.
  const TGroupTable& Groups(const TIdList& List, int Which, TGrouping By);

  // Whether an element of Type's Owner chain (Type excluded) is named Atom:
  // 1 yes, 0 no, -1 not known here (the model is not final yet, or the chain
  // loops). Once AncestryFinal was called the answers are kept, by atom.
  int AncestorNamed(const TAbsBaseElement* Type, int32_t Atom);
  // Whether an element of Type's Owner chain (Type excluded) is accepted by
  // Is, the question that Key names: 1 yes, 0 no, -1 when the chain loops.
  // The answers of a chain that ends are kept, by key: Is must give the same
  // answer for an element each time it is asked under Key.
  int AncestorAccepted(const TAbsBaseElement* Type, uint64_t Key,
                       const std::function<bool(const TAbsBaseElement&)>& Is);
  // Whether the run knows a type named Atom as an interface: one declared
  // as one, or one that a class of Types lists among the interfaces it
  // implements (a name whose unit the run does not read). False while the
  // model is not final.
  bool NamesKnownInterface(const TIdList& Types, int32_t Atom);
  // The Owner links no longer change (parsing and its passes are done).
  void AncestryFinal() { FAncestryFinal.store(true, std::memory_order_release); }

  static constexpr int kListSlots = 20;

  // Fills Table with the entries of List grouped By, as Groups has them.
  static void FillGroups(const TIdList& List, TGrouping By, TGroupTable& Table);
  // Hands each type below Type in a grAncestry table to Visit, each once
  // (a cyclic hierarchy ends the walk), until Visit gives true; true when
  // one did.
  static bool AnyDescendant(const TGroupTable& Below, const TAbsElement* Type,
                            const std::function<bool(const TAbsElement*)>& Visit);

 private:
  // A namesake table with the list and the length it was made from; its
  // split by outermost routine is made once, when first asked for.
  struct TNamesakesMade {
    const TIdList* List = nullptr;
    size_t Count = 0;
    TNamesakeTable Table;
    std::atomic<const TOuterNamesakeTable*> Outer{nullptr};
  };
  // The newest table of a list slot.
  struct TNamesakeSlot {
    std::atomic<TNamesakesMade*> Current{nullptr};
  };
  TNamesakesMade& NamesakesMade(const TIdList& List, int Which);
  struct TGroupsMade {
    const TIdList* List = nullptr;
    size_t Count = 0;
    TGroupTable Table;
  };
  struct TOwnerSlot {
    const TIdList* List = nullptr;
    size_t Scanned = 0;
    std::unordered_map<const TAbsElement*, std::vector<uint32_t>> Positions;
  };

  // How far an index has read the list it follows.
  struct TListCursor {
    const TIdList* List = nullptr;
    uint32_t Packs = 0;
    size_t Scanned = 0;
    // Follows List from now on; true when what was read before no longer
    // stands (another list, a pack, fewer entries) and reading starts over.
    bool Restart(const TIdList& AList);
  };

  struct TNameSlot : TListCursor {
    std::unordered_map<int32_t, std::vector<uint32_t>> Positions;
  };

  void Follow(TOwnerSlot& Slot, const TIdList& List);
  struct TImplementorSlot : TListCursor {
    std::unordered_map<const TAbsElement*, std::vector<uint32_t>> ByInterface;
    // By an ancestor interface of one a type lists.
    std::unordered_map<const TAbsElement*, std::vector<uint32_t>> ByInheritedInterface;
    std::unordered_map<const TAbsElement*, std::vector<uint32_t>> TypePositions;
  };

  void Follow(TNameSlot& Slot, const TIdList& List);
  void FollowTypes(const TIdList& List);
  void FileImplementor(const TAbsElement* Type, uint32_t Position);

  struct TFieldSlot : TListCursor {
    bool Stale = false;
    std::unordered_map<const TAbsElement*, std::vector<uint32_t>> Positions;
  };
  // The entries of Instances whose member (MemberOf) is Member now.
  void InstancesOfMember(TFieldSlot& Slot, const TIdList& Instances, const TAbsElement* Member,
                         const TAbsElement* (*MemberOf)(const TAbsElement*), std::vector<TAbsElement*>& Result);

  std::mutex FLock;
  TNamesakeSlot FNamesakes[kListSlots];
  // Every namesake table made (a replaced one included) and every split.
  std::vector<std::unique_ptr<TNamesakesMade>> FNamesakesMade;
  std::vector<std::unique_ptr<TOuterNamesakeTable>> FOuterMade;
  std::atomic<TGroupsMade*> FGroups[kGroupings][kListSlots] = {};
  std::vector<std::unique_ptr<TGroupsMade>> FGroupsMade;
  TOwnerSlot FOwners[2];
  TNameSlot FNames[kListSlots];
  TImplementorSlot FImplementors;
  TFieldSlot FFieldInstances;
  TFieldSlot FPropertyInstances;
  std::atomic<bool> FAncestryFinal{false};
  std::mutex FAncestryLock;
  std::unordered_map<int32_t, TOwnerAnswers> FAncestorNamed;
  std::unordered_map<uint64_t, TOwnerAnswers> FAncestorAccepted;
  bool FInterfaceNamesMade = false;
  std::unordered_set<int32_t> FInterfaceNames;
  // The method entries the owner index has read (for NoteOwnerChanged).
  std::unordered_set<const TAbsElement*> FRead;
  bool FStale = false;
};

// A copy of a generic's member made for an instance (CopiedFrom) is filed
// in the symbol lists where the instance is first named, among the entries
// of another module, though it keeps the module of the generic's
// declaration: it neither starts nor ends a module's run of entries.
bool TakesPartInModuleRun(const TAbsElement* E);

}  // namespace kiv
