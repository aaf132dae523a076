#include "flow/ExpressionStore.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "source/Keywords.h"

namespace kiv {
namespace {

// The placeholder at index 0: no location, context None, no flags.
class TPlaceholderExpression final : public TBaseExpression {
 public:
  explicit TPlaceholderExpression(TAnalysisGlobals* AGlobals)
      : TBaseExpression(AGlobals, NoLoc, false, ecNone, 0, 0) {}
  uint8_t ValueKind() const override { return vkUnknown; }
  std::string DebugText() const override { return BaseDebugText(*this, "XXX", std::string_view()); }
  std::string Description() const override { return BaseDescription(*this); }
};

// How far back an argument looks for the one before it (nested calls and
// their arguments lie between the two).
constexpr int32_t kArgumentSearchDepth = 4096;
// How far back a resolved name looks for its token.
constexpr int32_t kBindSearchDepth = 1024;

}  // namespace

// --- comments ------------------------------------------------------------------------

uint64_t TExprCommentList::KeyOf(const TLoc& Loc) {
  return static_cast<uint64_t>(static_cast<uint32_t>(Loc.ModIdx)) << 32 | static_cast<uint32_t>(Loc.Position);
}

bool TExprCommentList::AddUnique(TExprComment Comment) {
  std::lock_guard<std::mutex> Lock(FLock);
  const uint64_t Key = KeyOf(Comment.Loc);
  for (auto [I, End] = FAt.equal_range(Key); I != End; ++I) {
    const TExprComment& C = FItems[I->second];
    if (SameText(C.Subject, Comment.Subject) && SameText(C.Text, Comment.Text)) return false;
  }
  FAt.emplace(Key, FItems.size());
  FItems.push_back(std::move(Comment));
  return true;
}

// Kept without a caller in the product: the number of comments made; the tests count comments with it.
int32_t TExprCommentList::Count() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return static_cast<int32_t>(FItems.size());
}

std::vector<TExprComment> TExprCommentList::Snapshot() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FItems;
}

void TExprCommentList::SortByLocation() {
  std::lock_guard<std::mutex> Lock(FLock);
  std::stable_sort(FItems.begin(), FItems.end(), [](const TExprComment& A, const TExprComment& B) {
    return std::tie(A.Loc.ModIdx, A.Loc.Position, A.Subject, A.Text) <
           std::tie(B.Loc.ModIdx, B.Loc.Position, B.Subject, B.Text);
  });
  FAt.clear();
  for (size_t I = 0; I < FItems.size(); ++I) FAt.emplace(KeyOf(FItems[I].Loc), I);
}

TExprCommentList* TExprCommentLists::ListOfKind(uint8_t Kind) const {
  if (Kind < 1 || Kind > kExprCommentKinds) return nullptr;
  return Lists[static_cast<size_t>(Kind - 1)].get();
}

void CreateCommentLists(TExprCommentLists& Lists) {
  for (auto& L : Lists.Lists) L = std::make_shared<TExprCommentList>();
}

bool AddComment(TExprCommentLists& Lists, TExprComment Comment) {
  TExprCommentList* L = Lists.ListOfKind(Comment.Kind);
  return L != nullptr && L->AddUnique(std::move(Comment));
}

void FreeCommentLists(TExprCommentLists& Lists) {
  for (auto& L : Lists.Lists) L.reset();
}

// --- TRawExpressions -----------------------------------------------------------------

namespace {

struct TSlot {
  uint32_t Segment;
  uint32_t Offset;
};

constexpr uint32_t kSegBits = 10;

TSlot SlotOf(int32_t Index) {
  const uint32_t U = static_cast<uint32_t>(Index);
  const uint32_t Width = static_cast<uint32_t>(std::bit_width(U));
  if (Width <= kSegBits) return {0, U};
  return {Width - kSegBits, U - (1u << (Width - 1))};
}

uint32_t SegmentLength(uint32_t S) { return S == 0 ? 1u << kSegBits : 1u << (kSegBits + S - 1); }

}  // namespace

TRawExpressions::~TRawExpressions() {
  // Every entry from the last down to the placeholder.
  for (int32_t I = Count() - 1; I >= 0; --I) delete Get(I);
  for (auto& S : FSegments) delete[] S.load(std::memory_order_relaxed);
}

int32_t TRawExpressions::Add(std::unique_ptr<TBaseExpression> Expression) {
  const int32_t Index = FCount.load(std::memory_order_relaxed);
  if (Index == std::numeric_limits<int32_t>::max()) throw std::length_error("too many expressions");
  const TSlot P = SlotOf(Index);
  TBaseExpression** Seg = FSegments[P.Segment].load(std::memory_order_relaxed);
  if (Seg == nullptr) {
    Seg = new TBaseExpression*[SegmentLength(P.Segment)]();
    FSegments[P.Segment].store(Seg, std::memory_order_release);
  }
  Seg[P.Offset] = Expression.release();
  // Readers see the entry complete once they see the count.
  FCount.store(Index + 1, std::memory_order_release);
  return Index;
}

TBaseExpression* TRawExpressions::Get(int32_t Index) const {
  const TSlot P = SlotOf(Index);
  return FSegments[P.Segment].load(std::memory_order_acquire)[P.Offset];
}

// --- TExprManager --------------------------------------------------------------------

TExprManager::TExprManager(TAnalysisGlobals& AGlobals)
    : FGlobals(AGlobals), FKeywords(std::make_unique<TKeywords>(AGlobals.Settings.Target)) {
  CreateCommentLists(FComments);
  FExpressions.Add(std::make_unique<TPlaceholderExpression>(&FGlobals));
  // Looked up rather than appended, so that a text the table held before
  // keeps the one id that lookups of it give.
  TStringTable& V = *FGlobals.Values;
  FValueIds.False = V.Add("False");
  FValueIds.True = V.Add("True");
  FValueIds.Equal = V.Add("=");
  FValueIds.Greater = V.Add(">");
  FValueIds.GreaterOrEqual = V.Add(">=");
  FValueIds.Less = V.Add("<");
  FValueIds.LessOrEqual = V.Add("<=");
  FValueIds.NotEqual = V.Add("<>");
  FValueIds.Unknown = V.Add("??");
  FFunctionNames = InternEvaluatorFunctionNames(*FGlobals.Names);
  FBufferRoutines = InternBufferRoutineNames(*FGlobals.Names);
}

TExprManager::~TExprManager() { FreeCommentLists(FComments); }

void TExprManager::RecordToken(std::string_view Text) { FRecordedTokens.Add(Text); }

void TExprManager::DropLastToken() { FRecordedTokens.DropLast(); }

void TExprManager::BindRecordedToken(TAbsElement* Element, int32_t NameId) {
  if (Element == nullptr) return;
  if (NameId == 0) NameId = Element->NameId;
  if (NameId <= 0) return;
  // A name is resolved a few tokens after it is read at most; the bound keeps
  // a huge expression whose resolved names match no token linear.
  const int32_t Stop = std::max(0, FRecordedTokens.Count() - kBindSearchDepth);
  for (int32_t I = FRecordedTokens.Count() - 1; I >= Stop; --I)
    if (FGlobals.Names->IndexOf(FRecordedTokens.Text(I)) == NameId) {
      FRecordedTokens.SetElement(I, Element);
      return;
    }
}

void TExprManager::ReplaceRecordedElement(const TAbsElement* Old, TAbsElement* New) {
  FRecordedTokens.ReplaceLastElement(Old, New);
}

int32_t TExprManager::RecordedGenericOpen() const {
  const int32_t Last = FRecordedTokens.Count() - 1;
  return Last >= 1 && FRecordedTokens.Text(Last) == "<" ? Last : -1;
}

void TExprManager::JoinRecordedGenericType(int32_t Open, TAbsElement* Type) {
  if (Type == nullptr || Open < 1 || Open >= FRecordedTokens.Count() || FRecordedTokens.Text(Open) != "<") return;
  int32_t Depth = 0;
  for (int32_t I = Open; I < FRecordedTokens.Count(); ++I) {
    for (const char Ch : FRecordedTokens.Text(I)) {
      if (Ch == '<') ++Depth;
      else if (Ch == '>') --Depth;
    }
    if (Depth < 0) return;
    if (Depth == 0) {
      FRecordedTokens.Join(Open - 1, I, Type);
      return;
    }
  }
}

TBaseExpression* TExprManager::AddExpression(const TLoc& Loc, uint8_t ContextKind, int16_t ParamIndex,
                                             TAbsElement* ObjBefore, bool InReportedModule) {
  if (FRecordedTokens.Empty()) return nullptr;
  FRecordedTokens.RemoveEndWords();
  std::unique_ptr<TBaseExpression> E;
  const int32_t N = FRecordedTokens.Count();
  if (N == 1 || N == 2)
    E = CreateLiteralExpression(&FGlobals, FRecordedTokens.Text(0), N == 2 ? FRecordedTokens.Text(1) : "",
                                ContextKind, InReportedModule, Loc);
  if (!E)
    E = TExpression::CreateFromTokens(&FGlobals, FKeywords.get(), FRecordedTokens, ContextKind, InReportedModule,
                                      Loc);
  E->ObjBefore = ObjBefore;
  E->ParamIndex = ParamIndex;
  if (FParenAfterInactive) E->SetFlag(efParenAfterInactive);
  FParenAfterInactive = false;
  if (ObjBefore == nullptr && ParamIndex > 0) {
    // The argument before this one names the called routine. It lies close
    // behind; the search is bounded so that calls whose earlier arguments
    // were never recorded cannot make appending quadratic.
    const int32_t Stop = std::max(1, FExpressions.Count() - kArgumentSearchDepth);
    for (int32_t I = FExpressions.Count() - 1; I >= Stop; --I) {
      const TBaseExpression* Prev = FExpressions.Get(I);
      if (Prev->ParamIndex == ParamIndex - 1) {
        E->ObjBefore = Prev->ObjBefore;
        break;
      }
    }
  }
  E->Id = static_cast<uint32_t>(FExpressions.Count());
  TBaseExpression* Made = E.get();
  FExpressions.Add(std::move(E));
  FRecordedTokens.Clear();
  return Made;
}

TBaseExpression* TExprManager::Expression(int32_t Index) const {
  if (Index < 0 || Index >= FExpressions.Count()) throw std::out_of_range("expression index out of range");
  return FExpressions.Get(Index);
}

TBaseExpression* TExprManager::FindStructureExpression(const TStructure* Structure) const {
  if (Structure == nullptr) return nullptr;
  // The parser files an expression under a structure when it records it,
  // or (a condition read before its statement's structure exists) right
  // after, while it is still the newest entry; the list order makes the
  // first one found the first filed.
  std::lock_guard<std::mutex> Lock(FStructureLock);
  if (FIndexed > 1) {
    const int32_t Newest = FIndexed - 1;
    const TStructure* Now = FExpressions.Get(Newest)->Structure;
    if (Now != FNewestIndexedStructure) {
      const auto Old = FStructureIndex.find(FNewestIndexedStructure);
      if (Old != FStructureIndex.end() && Old->second == Newest) FStructureIndex.erase(Old);
      if (Now != nullptr) FStructureIndex.emplace(Now, Newest);
    }
  }
  const int32_t Count = FExpressions.Count();
  for (int32_t I = FIndexed; I < Count; ++I)
    if (const TStructure* S = FExpressions.Get(I)->Structure) FStructureIndex.emplace(S, I);
  FIndexed = std::max(FIndexed, Count);
  FNewestIndexedStructure = FIndexed > 1 ? FExpressions.Get(FIndexed - 1)->Structure : nullptr;
  const auto It = FStructureIndex.find(Structure);
  return It == FStructureIndex.end() ? nullptr : FExpressions.Get(It->second);
}

TExprManager& InstallExprManager(TAnalysisGlobals& Globals) {
  Globals.ExprManager = nullptr;
  Globals.Expressions = MakeRunOwned<TExprManager>(Globals);
  Globals.ExprManager = Globals.Expressions.get();
  return *Globals.Expressions;
}

TExprManager* RunExprManager(const TAnalysisGlobals& Globals) { return Globals.Expressions.get(); }

bool TLocIndex::AnyInRange(const TLoc& From, const TLoc& To) const {
  if (From.ModIdx != To.ModIdx || From.Position > To.Position) return false;
  const auto It = std::lower_bound(FLocs.begin(), FLocs.end(), From, LocBefore);
  return It != FLocs.end() && It->ModIdx == From.ModIdx && It->Position <= To.Position;
}

}  // namespace kiv
