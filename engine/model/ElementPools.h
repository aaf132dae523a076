#pragma once
// The element pools of a run. For each concrete element class a pool hands
// out elements in creation order from storage reserved in chunks: a chunk
// never moves, so an element keeps its address for the whole run, and the
// whole population is destroyed at once when the pools are released (or
// reset for the next run). The pools belong to the run's globals; nothing
// here is shared between runs. Only the run's writer thread takes from them
// (asserted in builds with assertions); an element, once taken, may be read
// from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/Elements.h"

namespace kiv {

class TDfmObject;

// The pools, in the order in which they are created.
enum TPoolKind : uint8_t {
  pkPascalField,
  pkPascalStrucFunction,
  pkPascalStrucProcedure,
  pkPascalOperator,
  pkPascalConstant,
  pkPascalConstructor,
  pkPascalDestructor,
  pkDfmObject,
  pkPascalFunction,
  pkPascalParameter,
  pkPascalProcedure,
  pkPascalProperty,
  pkPascalPropertyInstance,
  pkPascalFieldInstance,
  pkPascalType,
  pkPascalVariable,
  pkJumpLabel,
  pkModule,
  pkModuleBlock,
};

inline constexpr int kPoolCount = 19;

// Pre-created count and growth step of each pool.
struct TPoolSize {
  int32_t Count;
  int32_t Step;
};
extern const TPoolSize PoolSizes[kPoolCount];

// One pool: elements of one class, built in place in chunks of storage.
class TObjectPool {
 public:
  using TMaker = TAbsElement* (*)(void* Place, TAnalysisGlobals* Globals);

  TObjectPool() = default;
  ~TObjectPool() { Release(); }
  TObjectPool(const TObjectPool&) = delete;
  TObjectPool& operator=(const TObjectPool&) = delete;

  // Reserves Count elements of the class (size, alignment, maker) with the
  // given growth step; destroys what the pool held before.
  void Init(size_t Size, size_t Align, TMaker Maker, int32_t Count, int32_t Step, TAnalysisGlobals* Globals);
  // Destroys every element handed out and frees the storage.
  void Release();
  // The next element; the pool grows by one step when all are handed out.
  TAbsElement* Take();

  int32_t Used() const { return static_cast<int32_t>(FItems.size()); }
  // Elements the pool can hand out before it grows.
  int32_t Capacity() const { return FCapacity; }
  TAbsElement* Item(int32_t Index) const { return FItems[static_cast<size_t>(Index)]; }

 private:
  struct TChunkDeleter {
    size_t Align;
    void operator()(std::byte* P) const { ::operator delete(P, std::align_val_t(Align)); }
  };
  using TChunk = std::unique_ptr<std::byte, TChunkDeleter>;
  void AddChunk(int32_t Count);

  size_t FSize = 0;
  size_t FAlign = alignof(std::max_align_t);
  TMaker FMaker = nullptr;
  int32_t FStep = 0;
  int32_t FCapacity = 0;
  TAnalysisGlobals* FGlobals = nullptr;
  std::vector<TChunk> FChunks;
  std::vector<int32_t> FChunkCounts;
  size_t FChunk = 0;    // chunk of the next element
  int32_t FFilled = 0;  // elements made in that chunk
  std::vector<TAbsElement*> FItems;  // elements handed out, in order
};

// The nineteen pools of a run and their take operations.
class TObjectPools {
 public:
  explicit TObjectPools(TAnalysisGlobals* Globals) : FGlobals(Globals) {}

  // Destroys the previous elements (if any) and reserves fresh pools.
  void ResetObjectPools();
  // Destroys every element of the run; the pools stay empty until the next reset.
  void ReleaseObjectPools();
  // False between a release and the next reset.
  bool Ready() const { return FReady; }

  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  TObjectPool& Pool(TPoolKind Kind) { return FPools[Kind]; }
  const TObjectPool& Pool(TPoolKind Kind) const { return FPools[Kind]; }

  TPascalField* TakePascalField(std::string_view Name, const TLoc& Loc, int Scope, int Visibility, bool ClassVar);
  TPascalStrucFunction* TakePascalStrucFunction(std::string_view Name, const TLoc& Loc, int Scope, bool ClassMethod,
                                                int Visibility, int Ignored, bool NoResult);
  TPascalStrucProcedure* TakePascalStrucProcedure(std::string_view Name, const TLoc& Loc, int Scope,
                                                  bool ClassMethod, int Visibility, int Ignored);
  TPascalOperator* TakePascalOperator(std::string_view Name, const TLoc& Loc, int Scope, int Visibility, int Ignored);
  TPascalConstant* TakePascalConstant(std::string_view Name, const TLoc& Loc, int Scope, uint8_t TypeKind);
  TPascalConstructor* TakePascalConstructor(std::string_view Name, const TLoc& Loc, int Scope, bool ClassMethod,
                                            int Visibility);
  TPascalDestructor* TakePascalDestructor(std::string_view Name, const TLoc& Loc, int Scope, bool ClassMethod,
                                          int Visibility);
  TDfmObject* TakeDfmObject(std::string_view Name, const TLoc& Loc);
  TPascalFunction* TakePascalFunction(std::string_view Name, const TLoc& Loc, int Scope, int Ignored);
  TPascalParameter* TakePascalParameter(std::string_view Name, const TLoc& Loc, int Scope, int ParamKind);
  TPascalProcedure* TakePascalProcedure(std::string_view Name, const TLoc& Loc, int Scope, int Ignored);
  TPascalProperty* TakePascalProperty(std::string_view Name, const TLoc& Loc, int Scope, int Visibility,
                                      bool ClassProperty);
  TPascalPropertyInstance* TakePascalPropertyInstance(std::string_view Name, const TLoc& Loc, int Scope);
  TPascalFieldInstance* TakePascalFieldInstance(std::string_view Name, const TLoc& Loc, int Scope);
  // Kind ktClass makes the type the run's root class, any other kind its
  // root interface.
  TPascalType* TakeRootType(std::string_view Name, const TLoc& Loc, int Scope, uint8_t TypeKind);
  TPascalType* TakePascalType(std::string_view Name, const TLoc& Loc, int Scope, uint8_t TypeKind, int Ignored);
  TPascalVariable* TakePascalVariable(std::string_view Name, const TLoc& Loc, int Scope);
  TJumpLabel* TakeJumpLabel(std::string_view Name, const TLoc& Loc, int Scope);
  TModule* TakeModule(std::string_view Name, const TLoc& Loc, int ModuleKind);
  TModuleBlock* TakeModuleBlock(const TLoc& Loc, int BlockKind);

 private:
  TAbsElement* TakeNamed(TPoolKind Kind, std::string_view Name, const TLoc& Loc);

  TAnalysisGlobals* FGlobals;
  TObjectPool FPools[kPoolCount];
  bool FReady = false;
};

// Scope stored for a member: an interfaced private (or strict private)
// member is global to its module.
int PrivateScopeRule(int Scope, int Visibility);

}  // namespace kiv
