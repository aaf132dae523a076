#include "parser/SymbolTable.h"

#include <algorithm>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// Room beyond the names known at creation and beyond a slot that grows the
// table: names interned during the parse rarely outgrow it.
constexpr size_t kGrowthSlots = 16384;
constexpr size_t kInitialUndoEntries = 512;

bool ValidNameId(const TAnalysisGlobals& Globals, int32_t NameId) {
  return NameId >= 0 && Globals.Names && NameId < Globals.Names->GetCount();
}

}  // namespace

TSymbolTable::TSymbolTable(TAnalysisGlobals& AGlobals) : FGlobals(&AGlobals) {}

TAbsElement* TSymbolTable::PredefinedLookup(int32_t NameId) const {
  if (!ValidNameId(*FGlobals, NameId)) return nullptr;
  const auto It = FGlobals->PredefinedElements.find(NameId);
  return It != FGlobals->PredefinedElements.end() ? It->second : nullptr;
}

void TSymbolTable::Materialize() const {
  if (!FOnlyPredefined) return;
  FOnlyPredefined = false;
  const int32_t Names = FGlobals->Names ? FGlobals->Names->GetCount() : 0;
  FTable.reserve(static_cast<size_t>(Names) + kGrowthSlots);
  auto& Self = const_cast<TSymbolTable&>(*this);
  Self.FUndoIds.reserve(kInitialUndoEntries);
  Self.FUndoElements.reserve(kInitialUndoEntries);
  for (const auto& [Id, Element] : FGlobals->PredefinedElements)
    if (TAbsElement** S = Self.Slot(Id)) *S = Element;
}

TAbsElement** TSymbolTable::Slot(int32_t NameId) {
  Materialize();
  // Only ids the run's name table gave out: a stray id must neither write
  // outside the table nor make it allocate for a name that does not exist.
  if (!ValidNameId(*FGlobals, NameId)) return nullptr;
  const size_t Index = static_cast<size_t>(NameId);
  if (Index >= FTable.size()) {
    if (Index >= FTable.capacity())
      FTable.reserve(std::max(Index + 1 + kGrowthSlots, FTable.capacity() + FTable.capacity() / 2));
    FTable.resize(Index + 1, nullptr);
  }
  return &FTable[Index];
}

void TSymbolTable::AddGlobal(TAbsElement* Element) {
  if (Element == nullptr) return;
  TAbsElement** S = Slot(Element->NameId);
  if (S == nullptr) return;
  if (const TAbsElement* Bound = *S) {
    const TModIndex BoundModule = Bound->GetModIdx();
    if (BoundModule == FModIdx || BoundModule == Element->GetModIdx()) return;
  }
  *S = Element;
}

void TSymbolTable::AddElements(const std::vector<TAbsElement*>& Elements) {
  for (TAbsElement* E : Elements) AddGlobal(E);
}

void TSymbolTable::AddModuleElements(TModIndex AModIdx) {
  if (!FGlobals->SourceModules) return;
  const TSourceModuleList& Modules = *FGlobals->SourceModules;
  if (AModIdx < 0 || AModIdx >= Modules.Count()) return;
  AddElements(Modules.Module(AModIdx).ContextItems);
}

void TSymbolTable::AddUsedModules(const std::vector<TNamedModule>& Uses) {
  for (const TNamedModule& U : Uses) AddModuleElements(U.ModIdx);
}

void TSymbolTable::Remove(const TAbsElement* Element) {
  if (Element == nullptr) return;
  const int32_t Id = Element->NameId;
  Materialize();
  if (Id >= 0 && static_cast<size_t>(Id) < FTable.size()) FTable[static_cast<size_t>(Id)] = nullptr;
}

void TSymbolTable::DeclareScoped(TAbsElement* Element) {
  const int32_t Id = Element != nullptr ? Element->NameId : -1;
  TAbsElement** S = Slot(Id);
  // Logged even when nothing is bound, so that the routine's count of
  // declarations and the log stay in step.
  FUndoIds.push_back(S != nullptr ? Id : -1);
  FUndoElements.push_back(S != nullptr ? *S : nullptr);
  if (S != nullptr) *S = Element;
}

void TSymbolTable::Undo(int32_t N) {
  if (N < 1 || FUndoIds.empty()) return;
  const size_t Keep = FUndoIds.size() - std::min(static_cast<size_t>(N), FUndoIds.size());
  for (size_t I = FUndoIds.size(); I-- > Keep;) {
    const int32_t Id = FUndoIds[I];
    // The table never shrinks while the log holds entries, so a logged id
    // is within it.
    if (Id >= 0) FTable[static_cast<size_t>(Id)] = FUndoElements[I];
  }
  FUndoIds.resize(Keep);
  FUndoElements.resize(Keep);
}

void TSymbolTable::Release() {
  FOnlyPredefined = false;
  std::vector<TAbsElement*>().swap(FTable);
  std::vector<int32_t>().swap(FUndoIds);
  std::vector<TAbsElement*>().swap(FUndoElements);
}

size_t TSymbolTable::AllocatedBytes() const {
  return FTable.capacity() * sizeof(TAbsElement*) + FUndoIds.capacity() * sizeof(int32_t) +
         FUndoElements.capacity() * sizeof(TAbsElement*);
}

}  // namespace kiv
