// Element pools: chunked storage per element class, one set per run.
#include "model/ElementPools.h"

#include <new>

#include "model/AnalysisGlobals.h"
#include "model/FormObjects.h"

namespace kiv {

// Rows are picked by TPoolKind value, so their order must match that enum and kPoolClasses. The
// operator pool, for example, starts with 64 slots and grows by 8: the 65th take brings its
// capacity to 72.
const TPoolSize PoolSizes[kPoolCount] = {
    {2048, 64},  // TPascalField
    {2048, 64},  // TPascalStrucFunction
    {2048, 64},  // TPascalStrucProcedure
    {64, 8},     // TPascalOperator
    {2048, 64},  // TPascalConstant
    {256, 16},   // TPascalConstructor
    {256, 16},   // TPascalDestructor
    {1024, 64},  // TDfmObject
    {2048, 64},  // TPascalFunction
    {8192, 64},  // TPascalParameter
    {2048, 64},  // TPascalProcedure
    {2048, 64},  // TPascalProperty
    {2048, 64},  // TPascalPropertyInstance
    {8192, 256}, // TPascalFieldInstance
    {2048, 64},  // TPascalType
    {8192, 64},  // TPascalVariable
    {64, 8},     // TJumpLabel
    {256, 16},   // TModule
    {256, 16},   // TModuleBlock
};

// --- TObjectPool ---------------------------------------------------------------

void TObjectPool::Init(size_t Size, size_t Align, TMaker Maker, int32_t Count, int32_t Step, TAnalysisGlobals* Globals) {
  // The old elements and chunks must go before the new settings apply: slots are addressed with
  // the current FSize and FAlign, and AddChunk adds to FCapacity, which has to start from zero.
  Release();
  FSize = Size;
  FAlign = Align;
  FMaker = Maker;
  // A step of at least 1 guarantees that growing yields a free slot; with 0, the search in Take
  // would run past the last chunk.
  FStep = Step > 0 ? Step : 1;
  FGlobals = Globals;
  FItems.reserve(static_cast<size_t>(Count > 0 ? Count : 0));
  if (Count > 0) AddChunk(Count);
}

void TObjectPool::AddChunk(int32_t Count) {
  // Slots are rounded up to the class's alignment so that every element of
  // the chunk is aligned.
  const size_t Slot = (FSize + FAlign - 1) / FAlign * FAlign;
  // This is raw storage, and no element exists in it until Take builds one. A Size of 20 with an
  // Align of 8 gives slots of (20 + 7) / 8 * 8 = 24 bytes. The aligned allocation must be paired
  // with the aligned delete in TChunkDeleter, which is why each chunk carries its alignment.
  auto* Raw = static_cast<std::byte*>(::operator new(Slot * static_cast<size_t>(Count), std::align_val_t(FAlign)));
  FChunks.emplace_back(Raw, TChunkDeleter{FAlign});
  FChunkCounts.push_back(Count);
  FCapacity += Count;
}

// Returns nil only for a pool that was never given a maker. Release keeps the maker and the step,
// so a take after it would begin again with a chunk of FStep elements.
TAbsElement* TObjectPool::Take() {
  if (FMaker == nullptr) return nullptr;
  // Taking is the writer's: a pool has no lock.
  if (FGlobals != nullptr) KIV_WRITER_ONLY(*FGlobals);
  if (Used() == FCapacity) AddChunk(FStep);
  // The element's slot: chunks are filled in order, so the next free slot is
  // in the first chunk that is not full (the last one after a growth).
  const size_t Slot = (FSize + FAlign - 1) / FAlign * FAlign;
  // With chunk counts {64, 8} and 64 elements taken, FFilled equals the first count, so FChunk
  // becomes 1 and FFilled 0, and the 65th element goes to the start of the second chunk. The
  // capacity check above ensures that a chunk with room exists.
  while (FFilled == FChunkCounts[FChunk]) {
    ++FChunk;
    FFilled = 0;
  }
  void* Place = FChunks[FChunk].get() + Slot * static_cast<size_t>(FFilled);
  TAbsElement* E = FMaker(Place, FGlobals);
  // Counted after the maker returns: a constructor that throws leaves the slot free, and Release
  // does not try to destroy a half-built element.
  ++FFilled;
  FItems.push_back(E);
  return E;
}

// Elements were built by placement new, so freeing a chunk runs no destructors; they are called
// here by hand while the storage still exists. A second call finds empty lists and does nothing,
// so the destructor may follow an explicit release.
void TObjectPool::Release() {
  for (TAbsElement* E : FItems) E->~TAbsElement();
  FItems.clear();
  FItems.shrink_to_fit();
  FChunks.clear();
  FChunkCounts.clear();
  FCapacity = 0;
  FChunk = 0;
  FFilled = 0;
}

// --- TObjectPools ----------------------------------------------------------------

namespace {

// The address of each instance of this template serves as a pool's TMaker, which lets TObjectPool
// build a class it knows only by size and alignment.
template <class T>
TAbsElement* Make(void* Place, TAnalysisGlobals* Globals) {
  return new (Place) T(Globals);
}

struct TPoolClass {
  size_t Size;
  size_t Align;
  TObjectPool::TMaker Maker;
};

template <class T>
constexpr TPoolClass ClassOf() {
  return TPoolClass{sizeof(T), alignof(T), &Make<T>};
}

// Indexed by TPoolKind like PoolSizes. The static_casts in the take methods rely on this order: a
// swapped entry would compile and hand out elements of the wrong class.
const TPoolClass kPoolClasses[kPoolCount] = {
    ClassOf<TPascalField>(),          ClassOf<TPascalStrucFunction>(), ClassOf<TPascalStrucProcedure>(),
    ClassOf<TPascalOperator>(),       ClassOf<TPascalConstant>(),      ClassOf<TPascalConstructor>(),
    ClassOf<TPascalDestructor>(),     ClassOf<TDfmObject>(),           ClassOf<TPascalFunction>(),
    ClassOf<TPascalParameter>(),      ClassOf<TPascalProcedure>(),     ClassOf<TPascalProperty>(),
    ClassOf<TPascalPropertyInstance>(), ClassOf<TPascalFieldInstance>(), ClassOf<TPascalType>(),
    ClassOf<TPascalVariable>(),       ClassOf<TJumpLabel>(),           ClassOf<TModule>(),
    ClassOf<TModuleBlock>(),
};

}  // namespace

// Init destroys what each pool held, so pointers to elements of the previous run are invalid
// afterwards.
void TObjectPools::ResetObjectPools() {
  for (int i = 0; i < kPoolCount; ++i)
    FPools[i].Init(kPoolClasses[i].Size, kPoolClasses[i].Align, kPoolClasses[i].Maker, PoolSizes[i].Count,
                   PoolSizes[i].Step, FGlobals);
  FReady = true;
}

void TObjectPools::ReleaseObjectPools() {
  // Pools are emptied one after another, so an element's destructor must not follow links to other
  // elements, which may already be gone.
  for (TObjectPool& P : FPools) P.Release();
  FReady = false;
}

// Only the interfaced scope is narrowed: interfaced and strict private gives efModuleGlobal_Scope,
// while a private member with a local scope stays local.
int PrivateScopeRule(int Scope, int Visibility) {
  if (Scope == efInterfaced_Scope && (Visibility == efPrivate || Visibility == efStrictPrivate))
    return efModuleGlobal_Scope;
  return Scope;
}

// Common start of the take methods. Kind must name the pool of the class the caller casts to.
// SetDeclLoc also decides efDeclared: a location in the system module or in no module leaves the
// element undeclared.
TAbsElement* TObjectPools::TakeNamed(TPoolKind Kind, std::string_view Name, const TLoc& Loc) {
  // Taking from released pools starts a fresh set rather than failing.
  if (!FReady) ResetObjectPools();
  TAbsElement* E = FPools[Kind].Take();
  E->SetName(Name);
  E->SetDeclLoc(Loc);
  return E;
}

TPascalField* TObjectPools::TakePascalField(std::string_view Name, const TLoc& Loc, int Scope, int Visibility,
                                            bool ClassVar) {
  auto* E = static_cast<TPascalField*>(TakeNamed(pkPascalField, Name, Loc));
  E->SetVisibility(Visibility);
  E->SetClassVar(ClassVar);
  E->SetScope(PrivateScopeRule(Scope, Visibility));
  return E;
}

namespace {

// Names, places and scopes the function's result variable, which must already exist when the
// function comes from its pool.
void NameResult(TPascalFunction* F, const TLoc& Loc) {
  F->ResultVar->CreateInScope("Result", Loc, efLocal_Scope);
}

}  // namespace

// With NoResult the function's ResultVar is left without name, location and scope. The unnamed int
// is ignored, as in the other methods that have one.
TPascalStrucFunction* TObjectPools::TakePascalStrucFunction(std::string_view Name, const TLoc& Loc, int Scope,
                                                            bool ClassMethod, int Visibility, int, bool NoResult) {
  auto* E = static_cast<TPascalStrucFunction*>(TakeNamed(pkPascalStrucFunction, Name, Loc));
  E->SetClassMethod(ClassMethod);
  E->SetVisibility(Visibility);
  E->SetScope(PrivateScopeRule(Scope, Visibility));
  if (!NoResult) NameResult(E, Loc);
  return E;
}

TPascalStrucProcedure* TObjectPools::TakePascalStrucProcedure(std::string_view Name, const TLoc& Loc, int Scope,
                                                              bool ClassMethod, int Visibility, int) {
  auto* E = static_cast<TPascalStrucProcedure*>(TakeNamed(pkPascalStrucProcedure, Name, Loc));
  E->SetClassMethod(ClassMethod);
  E->SetVisibility(Visibility);
  E->SetScope(PrivateScopeRule(Scope, Visibility));
  return E;
}

TPascalOperator* TObjectPools::TakePascalOperator(std::string_view Name, const TLoc& Loc, int Scope, int Visibility,
                                                  int) {
  auto* E = static_cast<TPascalOperator*>(TakeNamed(pkPascalOperator, Name, Loc));
  E->SetVisibility(Visibility);
  E->SetScope(PrivateScopeRule(Scope, Visibility));
  NameResult(E, Loc);
  return E;
}

TPascalConstant* TObjectPools::TakePascalConstant(std::string_view Name, const TLoc& Loc, int Scope,
                                                  uint8_t TypeKind) {
  auto* E = static_cast<TPascalConstant*>(TakeNamed(pkPascalConstant, Name, Loc));
  E->SetScope(Scope);
  E->SetPasTypeKind(TypeKind);
  return E;
}

// Scope is stored as given, without PrivateScopeRule, here and for destructors and properties: an
// interfaced private constructor keeps its interfaced scope.
TPascalConstructor* TObjectPools::TakePascalConstructor(std::string_view Name, const TLoc& Loc, int Scope,
                                                        bool ClassMethod, int Visibility) {
  auto* E = static_cast<TPascalConstructor*>(TakeNamed(pkPascalConstructor, Name, Loc));
  E->SetScope(Scope);
  E->SetClassMethod(ClassMethod);
  E->SetVisibility(Visibility);
  return E;
}

TPascalDestructor* TObjectPools::TakePascalDestructor(std::string_view Name, const TLoc& Loc, int Scope,
                                                      bool ClassMethod, int Visibility) {
  auto* E = static_cast<TPascalDestructor*>(TakeNamed(pkPascalDestructor, Name, Loc));
  E->SetScope(Scope);
  E->SetClassMethod(ClassMethod);
  E->SetVisibility(Visibility);
  return E;
}

TDfmObject* TObjectPools::TakeDfmObject(std::string_view Name, const TLoc& Loc) {
  return static_cast<TDfmObject*>(TakeNamed(pkDfmObject, Name, Loc));
}

TPascalFunction* TObjectPools::TakePascalFunction(std::string_view Name, const TLoc& Loc, int Scope, int) {
  auto* E = static_cast<TPascalFunction*>(TakeNamed(pkPascalFunction, Name, Loc));
  E->SetScope(Scope);
  NameResult(E, Loc);
  return E;
}

TPascalParameter* TObjectPools::TakePascalParameter(std::string_view Name, const TLoc& Loc, int Scope,
                                                    int ParamKind) {
  auto* E = static_cast<TPascalParameter*>(TakeNamed(pkPascalParameter, Name, Loc));
  E->SetScope(Scope);
  E->SetParamKind(ParamKind);
  return E;
}

TPascalProcedure* TObjectPools::TakePascalProcedure(std::string_view Name, const TLoc& Loc, int Scope, int) {
  auto* E = static_cast<TPascalProcedure*>(TakeNamed(pkPascalProcedure, Name, Loc));
  E->SetScope(Scope);
  return E;
}

TPascalProperty* TObjectPools::TakePascalProperty(std::string_view Name, const TLoc& Loc, int Scope, int Visibility,
                                                  bool ClassProperty) {
  auto* E = static_cast<TPascalProperty*>(TakeNamed(pkPascalProperty, Name, Loc));
  E->SetVisibility(Visibility);
  E->SetClassProperty(ClassProperty);
  E->SetScope(Scope);
  return E;
}

TPascalPropertyInstance* TObjectPools::TakePascalPropertyInstance(std::string_view Name, const TLoc& Loc, int Scope) {
  auto* E = static_cast<TPascalPropertyInstance*>(TakeNamed(pkPascalPropertyInstance, Name, Loc));
  E->SetScope(Scope);
  return E;
}

TPascalFieldInstance* TObjectPools::TakePascalFieldInstance(std::string_view Name, const TLoc& Loc, int Scope) {
  auto* E = static_cast<TPascalFieldInstance*>(TakeNamed(pkPascalFieldInstance, Name, Loc));
  E->SetScope(Scope);
  return E;
}

// Records the new type in the run's PredefinedTypeRegister, so FGlobals must be set. A later call
// for the same kind of root replaces the earlier entry.
TPascalType* TObjectPools::TakeRootType(std::string_view Name, const TLoc& Loc, int Scope, uint8_t TypeKind) {
  auto* E = static_cast<TPascalType*>(TakeNamed(pkPascalType, Name, Loc));
  E->SetScope(Scope);
  if (TypeKind == ktClass)
    FGlobals->PredefinedTypeRegister.RootClass = E;
  else
    FGlobals->PredefinedTypeRegister.RootInterface = E;
  E->SetPasTypeKind(TypeKind);
  return E;
}

// Leaves the register of root types alone, even for ktClass; a root has to come from TakeRootType.
TPascalType* TObjectPools::TakePascalType(std::string_view Name, const TLoc& Loc, int Scope, uint8_t TypeKind, int) {
  auto* E = static_cast<TPascalType*>(TakeNamed(pkPascalType, Name, Loc));
  E->SetScope(Scope);
  E->SetPasTypeKind(TypeKind);
  return E;
}

TPascalVariable* TObjectPools::TakePascalVariable(std::string_view Name, const TLoc& Loc, int Scope) {
  auto* E = static_cast<TPascalVariable*>(TakeNamed(pkPascalVariable, Name, Loc));
  E->SetScope(Scope);
  return E;
}

TJumpLabel* TObjectPools::TakeJumpLabel(std::string_view Name, const TLoc& Loc, int Scope) {
  auto* E = static_cast<TJumpLabel*>(TakeNamed(pkJumpLabel, Name, Loc));
  E->SetScope(Scope);
  return E;
}

// Modules get a kind but no scope.
TModule* TObjectPools::TakeModule(std::string_view Name, const TLoc& Loc, int ModuleKind) {
  auto* E = static_cast<TModule*>(TakeNamed(pkModule, Name, Loc));
  E->SetModuleKind(ModuleKind);
  return E;
}

// Blocks have no name: SetName returns at once for empty text, so nothing is interned. The
// implementation start is preset to the block's own location.
TModuleBlock* TObjectPools::TakeModuleBlock(const TLoc& Loc, int BlockKind) {
  auto* E = static_cast<TModuleBlock*>(TakeNamed(pkModuleBlock, std::string_view(), Loc));
  E->ImplementationBeginsLoc = Loc;
  E->SetBlockKind(BlockKind);
  return E;
}

}  // namespace kiv
