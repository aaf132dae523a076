/*
 * Collects the tokens of routine bodies as codes in one block-allocated array and cuts it into
 * module, sub and statement records that refer to it by index. AddToken appends each code, closes
 * the records that end before it and opens new ones, guided by FStatementStart and FPending.
 * ReplaceIdentifierCode later overwrites a code in place, so recorded indexes stay valid.
 */
#include "parser/CloneTokens.h"

#include <algorithm>

#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "parser/CloneTokenCodes.h"

namespace kiv {

void TCloneCodeManager::Append(uint32_t Code) {
  // True at 0 and at each multiple of kBlockSize: code 25000 opens the second block and takes its
  // slot 0.
  if (FCount == static_cast<int32_t>(FBlocks.size()) * kBlockSize)
    FBlocks.push_back(std::make_unique_for_overwrite<uint32_t[]>(kBlockSize));
  FBlocks.back()[FCount % kBlockSize] = Code;
  ++FCount;
}

void TCloneCodeManager::CloseStatement(int32_t Last) {
  if (HasStatement()) FStatements.back().LastToken = Last;
}

void TCloneCodeManager::CloseSub(int32_t Last) {
  if (!HasSub()) return;
  FSubs.back().LastToken = Last;
  CloseStatement(Last);
}

// Closing runs from the module down to the statement and must precede the push of a new record,
// because HasSub() and HasStatement() look only inside the last one.
void TCloneCodeManager::CloseModule(int32_t Last) {
  if (!HasModule()) return;
  FModules.back().LastToken = Last;
  CloseSub(Last);
}

void TCloneCodeManager::AddToken(int32_t ModIdx, int32_t Line, uint8_t KeywordId, uint8_t Kind,
                                 const TAbsSubprog* Subprog) {
  const uint32_t TokenCode = CloneCode(Kind, KeywordId);
  if (TokenCode == 0) {
    FStatementStart = false;
    FPending = false;
    return;
  }
  // After then/else the next token already started a statement; the
  // statement parser's own signal for that statement comes one token later
  // and must not start a second one. The guard lasts that one token only:
  // kept longer, it would swallow the start of the statement after "do",
  // a case label or "except", where no code-0 token comes in between.
  if (FStatementStart) {
    if (FPending) {
      FStatementStart = false;
      FPending = false;
    } else {
      FPending = true;
    }
  } else {
    FPending = false;
  }
  const int32_t Index = FCount;
  Append(TokenCode);
  if (!HasModule() || FModules.back().ModIdx != ModIdx) {
    CloseModule(Index - 1);
    FModules.push_back(TCloneModule{ModIdx, Index, 0, static_cast<int32_t>(FSubs.size())});
  }
  // After a module push HasSub() is false, so even an unchanged Subprog gets a new record. Only
  // the last sub is compared: coming back to an outer routine after a nested one adds a second
  // record for it.
  if (!HasSub() || FSubs.back().Subprog != Subprog) {
    CloseSub(Index - 1);
    FSubs.push_back(TCloneSub{Subprog, Index, 0, static_cast<int32_t>(FStatements.size())});
  }
  if (FStatementStart) {
    CloseStatement(Index - 1);
    FStatements.push_back(TCloneStatement{Line, Index, 0});
  }
  FStatementStart = false;
  if (TokenCode == 16 || TokenCode == 50) {  // else, then
    FStatementStart = true;
    FPending = false;
  }
}

uint32_t TCloneCodeManager::IdentityCode(const void* Target) {
  if (Target == nullptr) return 0;
  // The first target gets 57, the second 58. For a known target try_emplace ignores Next and the
  // stored value is returned.
  const uint32_t Next = kCloneLastTokenCode + 1 + static_cast<uint32_t>(FIdentities.size());
  return FIdentities.try_emplace(Target, Next).first->second;
}

void TCloneCodeManager::ReplaceIdentifierCode(const TAbsElement* Element) {
  // One more token may already follow the identifier, as in "a :=" with codes 22, 4, so the last
  // two are tried. Resolved codes are 0 or above 56 and never match again.
  int32_t At = -1;
  if (FCount >= 1 && Code(FCount - 1) == kCloneIdentifierCode)
    At = FCount - 1;
  else if (FCount >= 2 && Code(FCount - 2) == kCloneIdentifierCode)
    At = FCount - 2;
  if (At < 0) return;
  const void* Target = nullptr;
  if (Element != nullptr) {
    if (Element->IsFieldInstance())
      Target = static_cast<const TPascalFieldInstance*>(Element)->StrucField;
    else if (Element->ElemClass() == TElemClass::PascalPropertyInstance)
      Target = static_cast<const TPascalPropertyInstance*>(Element)->Prop;
    else if (Element->IsBaseElement())
      Target = static_cast<const TAbsBaseElement*>(Element)->PasType;
  }
  // With no target this stores 0, a value AddToken itself never appends.
  FBlocks[At / kBlockSize][At % kBlockSize] = IdentityCode(Target);
}

// Kept without a caller in the product: nothing reads the collector's streams; the tests read them through these.
std::vector<uint32_t> TCloneCodeManager::Codes(int32_t First, int32_t Last) const {
  std::vector<uint32_t> Out;
  First = std::max(First, 0);
  Last = std::min(Last, FCount - 1);
  for (int32_t I = First; I <= Last; ++I) Out.push_back(Code(I));
  return Out;
}

std::span<const TCloneSub> TCloneCodeManager::SubsOf(int32_t ModuleIndex) const {
  if (ModuleIndex < 0 || ModuleIndex >= static_cast<int32_t>(FModules.size())) return {};
  const size_t First = static_cast<size_t>(FModules[ModuleIndex].FirstSub);
  // A module's subs end where the next module's begin; the last module takes the rest. The span
  // points into FSubs, so an AddToken that opens a sub can invalidate it.
  const size_t End = ModuleIndex + 1 < static_cast<int32_t>(FModules.size())
                         ? static_cast<size_t>(FModules[ModuleIndex + 1].FirstSub)
                         : FSubs.size();
  return std::span<const TCloneSub>(FSubs).subspan(First, End - First);
}

std::span<const TCloneStatement> TCloneCodeManager::StatementsOf(int32_t SubIndex) const {
  if (SubIndex < 0 || SubIndex >= static_cast<int32_t>(FSubs.size())) return {};
  const size_t First = static_cast<size_t>(FSubs[SubIndex].FirstStatement);
  const size_t End = SubIndex + 1 < static_cast<int32_t>(FSubs.size())
                         ? static_cast<size_t>(FSubs[SubIndex + 1].FirstStatement)
                         : FStatements.size();
  return std::span<const TCloneStatement>(FStatements).subspan(First, End - First);
}

size_t TCloneCodeManager::MemoryBytes() const {
  return FBlocks.size() * kBlockSize * sizeof(uint32_t) + FBlocks.capacity() * sizeof(FBlocks[0]) +
         FModules.capacity() * sizeof(TCloneModule) + FSubs.capacity() * sizeof(TCloneSub) +
         FStatements.capacity() * sizeof(TCloneStatement) +
         FIdentities.size() * (sizeof(void*) * 2 + sizeof(uint32_t) + sizeof(void*)) +
         FIdentities.bucket_count() * sizeof(void*);
}

}  // namespace kiv
