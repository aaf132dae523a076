#include "flow/CompositeExpressions.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include <typeinfo>

#include "flow/ExpressionStore.h"
#include "flow/BooleanEvaluator.h"
#include "flow/NumericEvaluator.h"

#include "foundation/TextRoutines.h"
#include "foundation/ThreadContext.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/Descriptions.h"
#include "model/RoutineSlots.h"
#include "model/TypeKinds.h"
#include "predefined/IntrinsicRoutines.h"

namespace kiv {
namespace {

// Expressions longer than this, or nested deeper, are not split into
// sub-expressions: positions within a parent are 16-bit, and every level of
// splitting copies the tokens of its part, so unbounded input (a generated
// expression of a hundred thousand parentheses) must not multiply them.
constexpr int32_t kMaxSplitTokens = 4096;
constexpr int kMaxSplitDepth = 64;

bool IsIntrinsicKind(TExprToken K) { return K >= et_Assigned && K <= et_SizeOf; }

// A call that FoldKnownFunctions may fold: of an intrinsic of a kind of its
// own, or of Succ or Pred.
bool IsFoldedCall(TExprToken K, const TAbsElement* Element) {
  return IsIntrinsicKind(K) || (K == etSubCall && SuccOrPredStep(Element) != 0);
}

// Positions merged into the one before them, or joined into an empty set,
// carry this kind until they are squeezed out.
constexpr TExprToken kDropped = etFiller4;

// Operators written as words, and the other reserved words.
bool IsWordToken(TExprToken K) {
  return K == etIn || K == etIs || K == etAs || K == etIntegerDiv || K == etModulus || K == etShl || K == etShr ||
         K == etKeyword;
}

}  // namespace

// --- TRecordedTokens ---------------------------------------------------------------

void TRecordedTokens::Add(std::string_view Text, TAbsElement* Element) {
  if (Text.empty()) return;
  FTokens.push_back({static_cast<uint32_t>(FText.size()), static_cast<uint32_t>(Text.size()), Element});
  FText.append(Text);
}

void TRecordedTokens::DropLast() {
  if (FTokens.empty()) return;
  FText.resize(FTokens.back().Offset);
  FTokens.pop_back();
}

void TRecordedTokens::Clear() {
  FTokens.clear();
  FText.clear();
}

void TRecordedTokens::RemoveEndWords() {
  size_t Kept = 0;
  for (size_t I = 0; I < FTokens.size(); ++I)
    if (!SameText(Text(static_cast<int32_t>(I)), "end")) FTokens[Kept++] = FTokens[I];
  FTokens.resize(Kept);
}

std::string_view TRecordedTokens::Text(int32_t Index) const {
  const TToken& T = FTokens[static_cast<size_t>(Index)];
  return std::string_view(FText).substr(T.Offset, T.Length);
}

bool TRecordedTokens::ReplaceLastElement(const TAbsElement* Old, TAbsElement* New) {
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (Element(I) == Old) {
      SetElement(I, New);
      return true;
    }
  return false;
}

void TRecordedTokens::Join(int32_t First, int32_t Last, TAbsElement* Element) {
  if (First < 0 || Last <= First || Last >= Count()) return;
  TToken& Head = FTokens[static_cast<size_t>(First)];
  const TToken& Tail = FTokens[static_cast<size_t>(Last)];
  Head.Length = Tail.Offset + Tail.Length - Head.Offset;
  Head.Element = Element;
  FTokens.erase(FTokens.begin() + First + 1, FTokens.begin() + Last + 1);
}

// --- construction ------------------------------------------------------------------

TExpression::TExpression(TAnalysisGlobals* AGlobals, const TKeywords* Keywords, TExpression* AParent,
                         const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind, int16_t AFirstIndexInParent,
                         int16_t ALastIndexInParent, const TRecordedTokens* Tokens)
    : TBaseExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent) {
  Parent = AParent;
  if (Tokens != nullptr && Keywords != nullptr) BuildFromTokens(*Tokens, *Keywords);
}

void TExpression::AllocateTokens(size_t Count) {
  // Pointers first, then the 32-bit ids, then the kind bytes: each part
  // stays aligned.
  const size_t Bytes = Count * (sizeof(TAbsElement*) + 2 * sizeof(int32_t) + 2 * sizeof(TExprToken));
  FTokenBlock = Count > 0 ? std::make_unique<std::byte[]>(Bytes) : nullptr;
  std::byte* P = FTokenBlock.get();
  const auto Take = [&P, Count]<class T>(TExprSpan<T>& Span) {
    Span.Bind(reinterpret_cast<T*>(P), Count);
    P += Count * sizeof(T);
  };
  Take(RObjs);
  Take(RStrs);
  Take(PStrs);
  Take(RToks);
  Take(PToks);
}

TExpression::~TExpression() {
  // Last first, as they were made.
  while (!SubExpressions.empty()) SubExpressions.pop_back();
}

std::unique_ptr<TExpression> TExpression::CreateFromTokens(TAnalysisGlobals* AGlobals, const TKeywords* Keywords,
                                                           const TRecordedTokens& Tokens, uint8_t AContextKind,
                                                           bool InReportedModule, const TLoc& ALoc) {
  return std::make_unique<TExpression>(AGlobals, Keywords, nullptr, ALoc, InReportedModule, AContextKind, 0, 0,
                                       &Tokens);
}

std::unique_ptr<TExpression> TExpression::CreateCopy(const TExpression& Source) {
  auto Copy = std::make_unique<TExpression>(Source.Globals, nullptr, nullptr, Source.Loc,
                                            Source.HasFlag(efInReportedModule), Source.ContextKind, 0, 0, nullptr);
  Copy->Id = Source.Id;
  Copy->SetFlags(Source.Flags());
  Copy->ObjBefore = Source.ObjBefore;
  Copy->Structure = Source.Structure;
  Copy->SelfType = Source.SelfType;
  Copy->AllocateTokens(Source.RToks.size());
  Copy->PStrs.Assign(Source.PStrs.View());
  Copy->PToks.Assign(Source.PToks.View());
  Copy->RObjs.Assign(Source.RObjs.View());
  Copy->RStrs.Assign(Source.RStrs.View());
  Copy->RToks.Assign(Source.RToks.View());
  return Copy;
}

int32_t TExpression::Intern(std::string_view Text) const { return Globals->Values->Add(Text); }

std::string_view TExpression::ValueText(int32_t TextId) const {
  if (Globals == nullptr || TextId < 0 || TextId >= Globals->Values->GetCount()) return std::string_view();
  return Globals->Values->GetString(TextId);
}

// The recorded tokens copied into the raw arrays: a string literal's text
// without its quotes, any other token's text and element.
void TExpression::ReadRawTokens(const TRecordedTokens& Tokens, size_t N0) {
  TExprSpan<int32_t>& Strs = RStrs;
  TExprSpan<TAbsElement*>& Objs = RObjs;
  TExprSpan<TExprToken>& Toks = RToks;
  for (size_t K = 0; K < N0; ++K) {
    Toks[K] = etNone;
    Objs[K] = nullptr;
    std::string_view Text = Tokens.Text(static_cast<int32_t>(K));
    if (Text.size() > 1 && Text.front() == '\'' && Text.back() == '\'') {
      Text = Text.substr(1, Text.size() - 2);
      Toks[K] = etConstString;
    } else {
      Objs[K] = Tokens.Element(static_cast<int32_t>(K));
    }
    Strs[K] = Intern(Text);
  }
}

// Each raw token's kind, from its text and what came before it: a call's
// parentheses, two-character comparisons (their second position dropped),
// elements, hexadecimal integers as decimal ones. Sets the expression's flags.
void TExpression::ClassifyTokens(const TKeywords& Keywords, int32_t N) {
  TExprSpan<int32_t>& Strs = RStrs;
  TExprSpan<TAbsElement*>& Objs = RObjs;
  TExprSpan<TExprToken>& Toks = RToks;
  std::vector<TExprToken> Open;  // kinds of the open parentheses
  TExprToken Prev = etNone;
  bool PrevMerged = false;  // the last position was a merged pair, which left Prev as it was
  const auto TextAt = [&](int32_t K) { return ValueText(Strs[static_cast<size_t>(K)]); };
  for (int32_t K = 0; K < N; ++K) {
    const size_t U = static_cast<size_t>(K);
    TExprToken Kind = Toks[U];
    if (Kind != etConstString) Kind = TextToExprToken(TextAt(K), *Globals->Names, Keywords);
    bool Merged = false;
    switch (Kind) {
      case etUnkLeftParen:
        // A call's arguments: after a routine, after a name the run does
        // not know (a routine or a type of a unit it did not find), after
        // the type arguments of a generic one, or right after what ends an
        // operand that may hold a routine: the "]" of an element
        // (Handlers[K](Sender)), the ")" of a call or a cast
        // (GetHandler()(X), TFunc(P)(X)) or the "^" of a dereference
        // (P^(X)). A group follows an operator or another "(", also a
        // comparison merged from two characters (F(X) <> (Y)).
        if (IsIntrinsicKind(Prev) || Prev == etSubCall || Prev == etSymbol ||
            (!PrevMerged && (Prev == etRightBracket || Prev == etRightParen || Prev == etRightSubParen ||
                             Prev == etCaret)) ||
            (Prev == etGreater && FindGenericArgumentsOpen(Toks.View().first(U), K - 1) >= 0)) {
          Kind = etLeftSubParen;
          SetFlag(efHasCallParen);
        } else {
          Kind = etLeftParen;
          SetFlag(efHasParen);
        }
        Open.push_back(Kind);
        break;
      case etUnkRightParen:
        if (Open.empty()) {
          Kind = etRightParen;
        } else {
          Kind = Open.back() == etLeftParen ? etRightParen : etRightSubParen;
          Open.pop_back();
        }
        break;
      case etUnkLeftChevron:
      case etUnkRightChevron: {
        const bool Left = Kind == etUnkLeftChevron;
        Kind = Left ? etLess : etGreater;
        if (K + 1 < N) {
          const std::string_view Next = TextAt(K + 1);
          if (Next == "=") {
            Kind = Left ? etLessOrEqual : etGreaterOrEqual;
            Strs[U] = Intern(Left ? "<=" : ">=");
            Merged = true;
          } else if (Left && Next == ">") {
            Kind = etNotEqual;
            Strs[U] = Intern("<>");
            Merged = true;
          }
        }
        break;
      }
      case etSymbol:
        Kind = ElementExprToken(Objs[U]);
        if (IsFoldedCall(Kind, Objs[U])) SetFlag(efHasIntrinsic);
        break;
      case etComma: SetFlag(efHasComma); break;
      case etLeftBracket: SetFlag(efHasBracket); break;
      case etConstHexInteger: {
        int64_t V = 0;
        if (TryTextToInt64(TextAt(K), V)) Strs[U] = Intern(std::to_string(V));
        Kind = etConstInteger;
        break;
      }
      case etKeyword:
        // The word string names the predefined string type, in a cast
        // (string(P)) as in a declaration.
        if (SameText(TextAt(K), "string")) {
          Kind = etType;
          if (Objs[U] == nullptr) Objs[U] = PredefinedStringType(*Globals);
        }
        break;
      default: break;
    }
    Toks[U] = Kind;
    PrevMerged = Merged;
    if (Merged) {
      // The pair is one token; the kind before it stays the previous kind.
      Toks[U + 1] = kDropped;
      ++K;
    } else {
      Prev = Kind;
    }
  }
}

// "[" directly followed by "]" is the empty set.
void TExpression::JoinEmptySets(int32_t N) {
  TExprSpan<int32_t>& Strs = RStrs;
  TExprSpan<TExprToken>& Toks = RToks;
  int32_t Before = -1;
  for (int32_t K = 0; K < N; ++K) {
    const size_t U = static_cast<size_t>(K);
    if (Toks[U] == kDropped) continue;
    if (Before >= 0 && Toks[static_cast<size_t>(Before)] == etLeftBracket && Toks[U] == etRightBracket) {
      Toks[static_cast<size_t>(Before)] = etEmptySet;
      Strs[static_cast<size_t>(Before)] = Intern("[]");
      Toks[U] = kDropped;
      Before = -1;
      continue;
    }
    Before = K;
  }
}

// The dropped positions squeezed out of the raw arrays; the processed arrays
// start as copies of what is kept.
void TExpression::SqueezeOutDropped(size_t N0) {
  TExprSpan<int32_t>& Strs = RStrs;
  TExprSpan<TAbsElement*>& Objs = RObjs;
  TExprSpan<TExprToken>& Toks = RToks;
  size_t Kept = 0;
  for (size_t U = 0; U < N0; ++U) {
    if (Toks[U] == kDropped) continue;
    Strs[Kept] = Strs[U];
    Objs[Kept] = Objs[U];
    Toks[Kept] = Toks[U];
    ++Kept;
  }
  for (size_t U = 0; U < Kept; ++U) {
    PStrs[U] = RStrs[U];
    PToks[U] = RToks[U];
  }
  RStrs.Bind(RStrs.begin(), Kept);
  RObjs.Bind(RObjs.begin(), Kept);
  RToks.Bind(RToks.begin(), Kept);
  PStrs.Bind(PStrs.begin(), Kept);
  PToks.Bind(PToks.begin(), Kept);
}

void TExpression::BuildFromTokens(const TRecordedTokens& Tokens, const TKeywords& Keywords) {
  // The raw arrays are classified in place in the expression's block, then
  // the merged positions are squeezed out: no scratch arrays per expression.
  const size_t N0 = static_cast<size_t>(Tokens.Count());
  AllocateTokens(N0);
  ReadRawTokens(Tokens, N0);
  const int32_t N = static_cast<int32_t>(N0);
  ClassifyTokens(Keywords, N);
  JoinEmptySets(N);
  SqueezeOutDropped(N0);
}

// --- sub-expressions ---------------------------------------------------------------

void TExpression::SetFlagsFromRawTokens() {
  for (size_t I = 0; I < RToks.size(); ++I) {
    const TExprToken K = RToks[I];
    if (IsFoldedCall(K, RObjs[I])) SetFlag(efHasIntrinsic);
    if (K == etComma) SetFlag(efHasComma);
    if (K == etLeftSubParen || K == etRightSubParen) SetFlag(efHasCallParen);
    if (K == etLeftBracket) SetFlag(efHasBracket);
    if (K == etLeftParen || K == etRightParen) SetFlag(efHasParen);
  }
}

std::unique_ptr<TBaseExpression> TExpression::CreateSubExpression(TAbsElement* Subprog, uint8_t AContextKind,
                                                                  bool IsLast, int32_t First, int32_t Last,
                                                                  int16_t AParamIndex) {
  if (First > Last || First < 0 || Last >= RawCount()) return nullptr;
  std::unique_ptr<TBaseExpression> Sub;
  if (First == Last) {
    Sub = CreateLiteralExpression(Globals, SubText(First, First), std::string_view(), ecNone,
                                  HasFlag(efInReportedModule), Loc);
    if (Sub) Sub->Parent = this;
  }
  if (!Sub) {
    auto E = std::make_unique<TExpression>(Globals, nullptr, this, Loc, HasFlag(efInReportedModule),
                                           AContextKind, static_cast<int16_t>(First), static_cast<int16_t>(Last),
                                           nullptr);
    const size_t From = static_cast<size_t>(First), Count = static_cast<size_t>(Last - First + 1);
    E->AllocateTokens(Count);
    E->PStrs.Assign(PStrs.View().subspan(From, Count));
    E->PToks.Assign(PToks.View().subspan(From, Count));
    E->RObjs.Assign(RObjs.View().subspan(From, Count));
    E->RStrs.Assign(RStrs.View().subspan(From, Count));
    E->RToks.Assign(RToks.View().subspan(From, Count));
    E->SetFlagsFromRawTokens();
    Sub = std::move(E);
  }
  Sub->Id = Id;
  Sub->ContextKind = AContextKind;
  if (AContextKind == ecParam) {
    Sub->ParamIndex = AParamIndex;
    Sub->SetFlag(efLastParam, IsLast);
    Sub->ObjBefore = Subprog;
  }
  return Sub;
}

void TExpression::SplitSubExpressions() {
  if (RawCount() < 3 || RawCount() > kMaxSplitTokens) return;
  // Each level splits its own parts; a work list keeps the depth off the
  // machine stack.
  struct TWork {
    TExpression* E;
    int Depth;
  };
  std::vector<TWork> Work{{this, 0}};
  while (!Work.empty()) {
    const TWork W = Work.back();
    Work.pop_back();
    const size_t Start = W.E->SubExpressions.size();
    W.E->SplitInto(W.E->SubExpressions);
    if (W.Depth + 1 >= kMaxSplitDepth) continue;
    for (size_t I = W.E->SubExpressions.size(); I > Start; --I) {
      TBaseExpression* Sub = W.E->SubExpressions[I - 1].get();
      if (typeid(*Sub) == typeid(TExpression) && static_cast<TExpression*>(Sub)->RawCount() > 2)
        Work.push_back({static_cast<TExpression*>(Sub), W.Depth + 1});
    }
  }
}

void TExpression::SplitInto(TBaseExpressionArray& Into) {
  const std::span<const TExprToken> Toks = RToks.View();
  const auto Append = [&](std::unique_ptr<TBaseExpression> Sub) {
    if (Sub) Into.push_back(std::move(Sub));
  };
  if (HasFlag(efHasCallParen)) {
    int32_t Pos = 0, Open = -1, Close = -1;
    while (FindLeftSubParenToken(Toks, Pos, Open)) {
      // The routine's name stands before the call's type arguments, if any.
      const int32_t TypeArgs = FindGenericArgumentsOpen(Toks, Open - 1);
      const int32_t Name = TypeArgs >= 0 ? TypeArgs - 1 : Open - 1;
      TAbsElement* Routine = Name >= 0 ? RObjs[static_cast<size_t>(Name)] : nullptr;
      if (!FindClosingSubParenToken(Toks, Open + 1, Close)) return;
      std::vector<int32_t> Bounds{Open};
      for (int32_t Comma : FindTopLevelCommas(Toks, Open + 1, Close - 1)) Bounds.push_back(Comma);
      Bounds.push_back(Close);
      for (size_t K = 0; K + 1 < Bounds.size(); ++K)
        Append(CreateSubExpression(Routine, ecParam, K + 2 == Bounds.size(), Bounds[K] + 1, Bounds[K + 1] - 1,
                                   static_cast<int16_t>(K)));
      Pos = Close + 1;
    }
  }
  if (HasFlag(efHasParen) || HasFlag(efHasBracket)) {
    int32_t Pos = 0, Open = -1, Close = -1;
    while (FindLeftBracketOrParenToken(Toks, Pos, Open)) {
      const bool Bracket = Toks[static_cast<size_t>(Open)] == etLeftBracket;
      if (!(Bracket ? FindClosingBracketToken(Toks, Open + 1, Close) : FindClosingParenToken(Toks, Open + 1, Close)))
        return;
      Append(CreateSubExpression(nullptr, Bracket ? uint8_t{ecIdx} : ContextKind, false, Open + 1, Close - 1, -1));
      Pos = Close + 1;
    }
  }
}

namespace {

bool IsCastOpener(TExprToken K) { return K == etLeftParen || K == etLeftSubParen || K == etUnkLeftParen; }
bool IsCastCloser(TExprToken K) { return K == etRightParen || K == etRightSubParen || K == etUnkRightParen; }

// The closer of the group opened at Open, counting the groups that Opens
// and Closes tell; -1 when it is not closed.
template <bool (*Opens)(TExprToken), bool (*Closes)(TExprToken)>
int32_t CloserOf(const TExprSpan<TExprToken>& Toks, int32_t Open) {
  int32_t Depth = 0;
  for (int32_t K = Open; K < static_cast<int32_t>(Toks.size()); ++K) {
    const TExprToken Kind = Toks[static_cast<size_t>(K)];
    if (Opens(Kind))
      ++Depth;
    else if (Closes(Kind) && --Depth == 0)
      return K;
  }
  return -1;
}

// The closer of the parenthesised group opened at Open.
int32_t CastGroupClose(const TExprSpan<TExprToken>& Toks, int32_t Open) {
  return CloserOf<IsCastOpener, IsCastCloser>(Toks, Open);
}

// The type a cast to Cast gives, dereferenced when "^" follows its closer
// at Close (or the closer of a group around it): the type pointed to then;
// nil when that is not known, as for an element or a field of the value
// ("PRows(P)[I]", "PRec(P)^.Size", "(PRows(P))^[I]").
const TAbsElement* CastValueType(const TAbsElement* Cast, const TExprSpan<TExprToken>& Toks, int32_t Close) {
  const int32_t Count = static_cast<int32_t>(Toks.size());
  const auto At = [&](int32_t K) { return K < Count ? Toks[static_cast<size_t>(K)] : etNone; };
  const bool Dereferenced = At(Close + 1) == etCaret;
  const TExprToken Next = At(Dereferenced ? Close + 2 : Close + 1);
  if (Next == etLeftBracket || Next == etDot) return nullptr;
  if (!Dereferenced) return Cast;
  const TAbsTypedElement* Pointer = AsTyped(Cast);
  if (Pointer == nullptr || !Pointer->IsPointerType()) return nullptr;
  if (Pointer->BaseType != nullptr) return Pointer->BaseType;
  const TAbsTypedElement* Bottom = AsTyped(Pointer->GetBottomType());
  return Bottom != nullptr ? Bottom->BaseType : nullptr;
}

}  // namespace

const TAbsElement* TExpression::WholeCastType() const {
  const int32_t Count = RawCount();
  // The kinds of the positions are classified only when expressions are
  // analysed; the element bound to the first one tells a cast as well.
  if (Count < 4 || RObjs[0] == nullptr || !RObjs[0]->IsType()) return nullptr;
  if (!IsCastOpener(RToks[1])) return nullptr;
  const int32_t Close = CastGroupClose(RToks, 1);
  if (Close == Count - 1) return RObjs[0];
  if (Close == Count - 2 && RToks[static_cast<size_t>(Close + 1)] == etCaret) return CastValueType(RObjs[0], RToks, Close);
  return nullptr;
}

namespace {

// The value of an integer literal's text; false for a value beyond Int64
// (a 16-digit hexadecimal literal past it reads as negative bits).
bool IntegerLiteralValue(std::string_view Text, int64_t& Value) { return TryTextToInt64(Text, Value) && Value >= 0; }

// The bits of the values of an integer kind as "shr" shifts them: what is
// narrower than 32 bits is widened to 32 first, a signed one with its sign.
int32_t ShiftedWidthOf(int Kind) {
  if (Kind == ktUInt8) return 8;
  if (Kind == ktUInt16) return 16;
  if (Kind == ktInt64 || Kind == ktUInt64) return 64;
  return IsIntegerKind(Kind) ? 32 : 0;
}

// Nesting deeper than this bounds nothing (keeps the recursion bounded).
constexpr int32_t kMaxBoundNesting = 64;

// Positions First..Last without the parentheses around them all.
void StripWholeParens(const TExprSpan<TExprToken>& Toks, int32_t& First, int32_t& Last) {
  while (Last > First && Toks[static_cast<size_t>(First)] == etLeftParen && CastGroupClose(Toks, First) == Last) {
    ++First;
    --Last;
  }
}

// The value of the operand First..Last when it is an integer constant: a
// literal, or a constant the processed tokens hold folded.
bool ConstantOperand(const TExpression& E, int32_t First, int32_t Last, int64_t& Value) {
  StripWholeParens(E.RToks, First, Last);
  if (First != Last) return false;
  const auto At = static_cast<size_t>(First);
  if (E.RToks[At] == etConstInteger || E.RToks[At] == etConstHexInteger)
    return IntegerLiteralValue(E.ValueText(E.RStrs[At]), Value);
  return E.RObjs[At] != nullptr && E.RObjs[At]->IsConstant() &&
         (E.PToks[At] == etConstInteger || E.PToks[At] == etConstHexInteger) &&
         IntegerLiteralValue(E.ValueText(E.PStrs[At]), Value);
}

// The integer kind of an operand that names one value holder alone.
int IntegerKindOfOperand(const TExpression& E, int32_t First, int32_t Last) {
  StripWholeParens(E.RToks, First, Last);
  const TAbsElement* Element = First == Last ? E.RObjs[static_cast<size_t>(First)] : nullptr;
  const int Kind = Element != nullptr && !Element->IsType() && !Element->IsFunctionOrDescendant()
                       ? TypeKindOf(Element)
                       : static_cast<int>(ktUnknown);
  return IsIntegerKind(Kind) ? Kind : static_cast<int>(ktUnknown);
}

bool OperandBound(const TExpression& E, int32_t First, int32_t Last, int32_t Depth, uint64_t& Max);
bool RangeBound(const TExpression& E, int32_t First, int32_t Last, int32_t Depth, uint64_t& Max);

// First..Last cut at the operators of its own level that Splits takes, into
// its operands and those operators; false when a group in it does not
// close, an operator Stops takes stands at that level, or no operator cuts
// it. A sign or "not" opens an operand: no operator.
template <typename TSplits, typename TStops>
bool SplitAtOwnLevel(const TExpression& E, int32_t First, int32_t Last, TSplits Splits, TStops Stops,
                     std::vector<std::pair<int32_t, int32_t>>& Operands, std::vector<TExprToken>& Operators) {
  int32_t Start = First, Nesting = 0;
  for (int32_t K = First; K <= Last; ++K) {
    const TExprToken Kind = E.RToks[static_cast<size_t>(K)];
    if (OpensGroup(Kind)) ++Nesting;
    else if (ClosesGroup(Kind) && --Nesting < 0) return false;
    if (Nesting > 0 || K == Start) continue;
    if (Splits(Kind)) {
      Operands.emplace_back(Start, K - 1);
      Operators.push_back(Kind);
      Start = K + 1;
    } else if (Stops(Kind)) {
      return false;
    }
  }
  if (Nesting != 0 || Start > Last || Operators.empty()) return false;
  Operands.emplace_back(Start, Last);
  return true;
}

// The bound of First..Last when it joins terms by "or" and "xor" alone
// (((S shr 16) and $E0) or ((S shr 6) and 3)), each of them bound: the
// result has no bit above the highest any term may have. False when no
// such operator joins it at its own level, or another additive operator or
// a comparison does, or a term has no bound.
bool BitwiseJoinBound(const TExpression& E, int32_t First, int32_t Last, int32_t Depth, uint64_t& Max) {
  std::vector<std::pair<int32_t, int32_t>> Terms;
  std::vector<TExprToken> Operators;
  if (!SplitAtOwnLevel(
          E, First, Last, [](TExprToken Kind) { return Kind == etOr || Kind == etXor; },
          [](TExprToken Kind) { return Kind == etComma || ExprTokenPrecedence(Kind) >= 3; }, Terms, Operators))
    return false;
  uint64_t Bits = 0;
  for (const auto& [From, To] : Terms) {
    uint64_t Term = 0;
    if (!OperandBound(E, From, To, Depth, Term) && !RangeBound(E, From, To, Depth + 1, Term)) return false;
    Bits |= Term;
  }
  // Every bit up to the highest set one.
  for (int Shift = 1; Shift < 64; Shift <<= 1) Bits |= Bits >> Shift;
  Max = Bits;
  return true;
}

// The bound of First..Last, parentheses around it all looked through: its
// terms joined by "or" and "xor", or its operators of one level (none
// additive, no comparison) applied left to right.
bool RangeBound(const TExpression& E, int32_t First, int32_t Last, int32_t Depth, uint64_t& Max) {
  if (Depth > kMaxBoundNesting) return false;
  StripWholeParens(E.RToks, First, Last);
  if (Last - First < 2) return false;
  if (BitwiseJoinBound(E, First, Last, Depth, Max)) return true;
  std::vector<std::pair<int32_t, int32_t>> Operands;
  std::vector<TExprToken> Operators;
  if (!SplitAtOwnLevel(
          E, First, Last,
          [](TExprToken Kind) {
            return Kind == etAnd || Kind == etModulus || Kind == etShr || Kind == etShl || Kind == etMultiply ||
                   Kind == etDiv || Kind == etIntegerDiv;
          },
          [](TExprToken Kind) {
            return Kind == etPlus || Kind == etMinus || Kind == etOr || Kind == etXor || Kind == etEqual ||
                   Kind == etNotEqual || Kind == etLess || Kind == etLessOrEqual || Kind == etGreater ||
                   Kind == etGreaterOrEqual || Kind == etIn || Kind == etIs || Kind == etAs || Kind == etComma;
          },
          Operands, Operators))
    return false;
  uint64_t Upper = 0;
  bool Bound = OperandBound(E, Operands[0].first, Operands[0].second, Depth, Upper);
  int Kind = IntegerKindOfOperand(E, Operands[0].first, Operands[0].second);
  for (size_t I = 0; I < Operators.size(); ++I) {
    const auto [From, To] = Operands[I + 1];
    int64_t Value = 0;
    const bool Constant = ConstantOperand(E, From, To, Value);
    switch (Operators[I]) {
      case etAnd: {
        // The bits of the result are a part of those of each operand: a
        // bound of either holds.
        uint64_t Other = 0;
        if (OperandBound(E, From, To, Depth, Other)) {
          Upper = Bound ? std::min(Upper, Other) : Other;
          Bound = true;
        }
        break;
      }
      case etShr: {
        // A bound value, or one of the kind's width, shifted by a count
        // the kind does not take modulo its width.
        const int32_t Width = Bound ? 64 : ShiftedWidthOf(Kind);
        if (!Constant || Value <= 0 || Width == 0 || Value >= Width) {
          Bound = false;
          break;
        }
        const uint64_t Whole = Bound ? Upper : (Width == 64 ? UINT64_MAX : (uint64_t{1} << Width) - 1);
        Upper = Whole >> Value;
        Bound = true;
        break;
      }
      case etModulus:
        // Of a value that is never negative, the remainder stays below N.
        if (Constant && Value > 0 && (Bound || IsUnsignedIntegerKind(Kind))) {
          const auto Below = static_cast<uint64_t>(Value - 1);
          Upper = Bound ? std::min(Upper, Below) : Below;
          Bound = true;
        } else {
          Bound = false;
        }
        break;
      case etIntegerDiv: {
        // A value that is never negative, divided by a positive constant,
        // stays at or below its own bound (or its kind's greatest) over N.
        if (!Constant || Value <= 0 || (!Bound && !IsUnsignedIntegerKind(Kind))) {
          Bound = false;
          break;
        }
        const int32_t Width = ShiftedWidthOf(Kind);
        const uint64_t Whole = Bound ? Upper : (Width == 64 ? UINT64_MAX : (uint64_t{1} << Width) - 1);
        Upper = Whole / static_cast<uint64_t>(Value);
        Bound = true;
        break;
      }
      default:
        Bound = false;
        break;
    }
    Kind = ktUnknown;
  }
  if (Bound) Max = Upper;
  return Bound;
}

// The bound of an operand: a non-negative constant bounds itself, a group
// as its contents do.
bool OperandBound(const TExpression& E, int32_t First, int32_t Last, int32_t Depth, uint64_t& Max) {
  int64_t Value = 0;
  if (ConstantOperand(E, First, Last, Value)) {
    if (Value < 0) return false;
    Max = static_cast<uint64_t>(Value);
    return true;
  }
  return First < Last && E.RToks[static_cast<size_t>(First)] == etLeftParen &&
         CastGroupClose(E.RToks, First) == Last && RangeBound(E, First, Last, Depth + 1, Max);
}

// The closer of the group opened at Open (any opener, brackets and the
// parentheses of calls as well), -1 when it is not closed.
int32_t GroupClose(const TExprSpan<TExprToken>& Toks, int32_t Open) { return CloserOf<OpensGroup, ClosesGroup>(Toks, Open); }

}  // namespace

bool TExpression::WholeValueBound(uint64_t& Max) const { return RangeBound(*this, 0, RawCount() - 1, 0, Max); }

bool TExpression::ArgumentValueBound(const TAbsElement* Routine, int Position, const TAbsElement* Element,
                                     uint64_t& Max) const {
  if (Routine == nullptr || Element == nullptr || Position < 0) return false;
  const int32_t Count = RawCount();
  int32_t First = -1, Last = -1;
  for (int32_t K = 0; K + 1 < Count; ++K) {
    const TExprToken Open = RToks[static_cast<size_t>(K + 1)];
    if (RObjs[static_cast<size_t>(K)] != Routine || (Open != etLeftSubParen && Open != etKnownFuncLParen)) continue;
    const int32_t Close = GroupClose(RToks, K + 1);
    if (Close < 0) return false;
    // The argument at Position: between the commas of this call's level.
    int32_t Start = K + 2, Index = 0, Depth = 0;
    for (int32_t J = K + 2; J <= Close; ++J) {
      const TExprToken Kind = RToks[static_cast<size_t>(J)];
      if (OpensGroup(Kind)) {
        ++Depth;
      } else if (ClosesGroup(Kind) && Depth > 0) {
        --Depth;
      } else if (Depth == 0 && (Kind == etComma || J == Close)) {
        if (Index == Position && Start <= J - 1) {
          const auto Names = [&](int32_t P) { return RObjs[static_cast<size_t>(P)] == Element; };
          bool Named = false;
          for (int32_t P = Start; P < J && !Named; ++P) Named = Names(P);
          if (Named) {
            // Named in more than one call of the routine, which one the
            // reference stands in is not told.
            if (First >= 0) return false;
            First = Start;
            Last = J - 1;
          }
        }
        ++Index;
        Start = J + 1;
      }
    }
  }
  if (First < 0) return false;
  // With a call of its own, the element is passed to that call.
  for (int32_t P = First; P <= Last; ++P) {
    const TAbsElement* Named = RObjs[static_cast<size_t>(P)];
    const TExprToken Kind = RToks[static_cast<size_t>(P)];
    if ((Named != nullptr && Named->IsSubprog()) || Kind == etLeftSubParen || Kind == etKnownFuncLParen) return false;
  }
  return RangeBound(*this, First, Last, 0, Max);
}

bool TExpression::OutermostCastAt(int32_t Pos, int32_t& TypePos, int32_t& Close,
                                  bool (*Accepts)(const TAbsElement* Type)) const {
  const int32_t Count = RawCount();
  for (int32_t K = 0; K + 1 < Pos && K + 1 < Count; ++K) {
    if (RObjs[static_cast<size_t>(K)] == nullptr || !RObjs[static_cast<size_t>(K)]->IsType() ||
        !IsCastOpener(RToks[static_cast<size_t>(K + 1)]))
      continue;
    const int32_t End = CastGroupClose(RToks, K + 1);
    if (End < 0) return false;
    if (End > Pos) {
      // A cast of a type not asked for is looked into.
      if (Accepts != nullptr && !Accepts(RObjs[static_cast<size_t>(K)])) continue;
      TypePos = K;
      Close = End;
      return true;
    }
    K = End;
  }
  return false;
}

namespace {

// The parenthesis at Open holds the arguments of what stands before it (a
// call, an index of a call's value), not a group.
bool HoldsArguments(const TExpression& E, int32_t Open) {
  if (Open == 0) return false;
  const TExprToken Before = E.RToks[static_cast<size_t>(Open - 1)];
  return IsCastCloser(Before) || Before == etRightBracket || Before == etCaret ||
         E.RObjs[static_cast<size_t>(Open - 1)] != nullptr;
}

// The cast First..Last (with the groups around it) begins a sum of offsets
// that fills a group "^" follows ((PCardinal(P) + 1)^, (PWord(Buf) + I -
// 1)^): the pointer the cast gives, moved, is read through. The group's
// closer then, Last otherwise.
int32_t MovedPointerGroupEnd(const TExpression& E, int32_t First, int32_t Last) {
  const int32_t Count = E.RawCount();
  const auto At = [&](int32_t K) { return E.RToks[static_cast<size_t>(K)]; };
  if (First < 1 || At(First - 1) != etLeftParen || HoldsArguments(E, First - 1) || Last + 1 >= Count ||
      (At(Last + 1) != etPlus && At(Last + 1) != etMinus))
    return Last;
  for (int32_t K = Last + 1, Depth = 0; K < Count; ++K) {
    const TExprToken T = At(K);
    if (OpensGroup(T)) {
      ++Depth;
    } else if (ClosesGroup(T)) {
      if (Depth-- > 0) continue;
      return T == etRightParen && K + 1 < Count && At(K + 1) == etCaret ? K : Last;
    } else if (Depth == 0 && (T == etComma || (ExprTokenPrecedence(T) >= 3 && T != etPlus && T != etMinus))) {
      return Last;
    }
  }
  return Last;
}

}  // namespace

const TAbsElement* TExpression::OutermostCastTypeAt(int32_t Pos, bool* Enclosed) const {
  int32_t TypePos = -1, Close = -1;
  const bool Found = OutermostCastAt(Pos, TypePos, Close);
  if (Enclosed != nullptr) *Enclosed = Found;
  if (!Found) return nullptr;
  const int32_t Last = GroupedEnd(TypePos, Close);
  return CastValueType(RObjs[static_cast<size_t>(TypePos)], RToks,
                       MovedPointerGroupEnd(*this, TypePos - (Last - Close), Last));
}

int32_t TExpression::GroupedEnd(int32_t First, int32_t Last) const {
  const int32_t Count = RawCount();
  while (First > 0 && Last + 1 < Count && RToks[static_cast<size_t>(First - 1)] == etLeftParen &&
         RToks[static_cast<size_t>(Last + 1)] == etRightParen && !HoldsArguments(*this, First - 1)) {
    --First;
    ++Last;
  }
  return Last;
}

bool TExpression::BindElement(TAbsElement* Element, int32_t NameId) {
  if (Element == nullptr || Globals == nullptr) return false;
  if (NameId == 0) NameId = Element->NameId;
  if (NameId <= 0) return false;
  for (int32_t K = RawCount() - 1; K >= 0; --K) {
    const size_t U = static_cast<size_t>(K);
    if (RObjs[U] != nullptr || Globals->Names->IndexOf(ValueText(RStrs[U])) != NameId) continue;
    RObjs[U] = Element;
    RToks[U] = ElementExprToken(Element);
    if (U < PToks.size()) PToks[U] = RToks[U];
    return true;
  }
  return false;
}

// --- evaluation ----------------------------------------------------------------------

namespace {

bool NamesSomething(TExprToken K) {
  return K == etSymbol || K == etConstSymbol || K == etSubCall || K == etType || K == etVar || IsIntrinsicKind(K);
}

bool IsQuoted(std::string_view S) { return S.size() >= 2 && S.front() == '\'' && S.back() == '\''; }

// Only the words True, False, not, and, or, xor and parentheses.
bool IsBooleanText(std::string_view S) {
  bool Any = false;
  size_t Pos = 0;
  while (Pos < S.size()) {
    size_t Blank = S.find(' ', Pos);
    if (Blank == std::string_view::npos) Blank = S.size();
    const std::string_view W = S.substr(Pos, Blank - Pos);
    Pos = Blank + 1;
    if (W.empty()) continue;
    const bool Value = SameText(W, "True") || SameText(W, "False");
    if (!Value && !SameText(W, "not") && !SameText(W, "and") && !SameText(W, "or") && !SameText(W, "xor") &&
        W != "(" && W != ")")
      return false;
    Any = Any || Value;
  }
  return Any;
}

// The built-ins of the numeric evaluator whose result is a real.
bool IsRealFunction(std::string_view Name) {
  for (std::string_view F : {"arctan", "cos", "exp", "frac", "int", "ln", "pi", "sin", "sqrt"})
    if (SameText(Name, F)) return true;
  return false;
}

bool IsNonFinite(std::string_view S) {
  return SameText(S, "INF") || SameText(S, "-INF") || SameText(S, "NAN") || SameText(S, "-NAN");
}

template <class T>
bool Compare(TExprToken Op, const T& L, const T& R) {
  switch (Op) {
    case etEqual: return L == R;
    case etNotEqual: return L != R;
    case etLess: return L < R;
    case etLessOrEqual: return L <= R;
    case etGreater: return L > R;
    case etGreaterOrEqual: return L >= R;
    default: return false;
  }
}

}  // namespace

bool EvaluateComparison(TExprToken Op, std::string_view Left, std::string_view Right, bool& Result) {
  const std::string_view L = TrimView(Left), R = TrimView(Right);
  if (IsQuoted(L) || IsQuoted(R)) {
    // Strings compare by their characters, letter case included.
    if (!IsQuoted(L) || !IsQuoted(R)) return false;
    Result = Compare(Op, L.substr(1, L.size() - 2), R.substr(1, R.size() - 2));
    return true;
  }
  if (Op == etEqual && SameText(L, R) && !L.empty()) {
    Result = true;
    return true;
  }
  bool BL = false, BR = false;
  if (IsBooleanText(L) && IsBooleanText(R)) {
    if (!EvaluateBoolWordsGrouped(L, BL) || !EvaluateBoolWordsGrouped(R, BR)) return false;
    Result = Compare(Op, int{BL}, int{BR});  // False < True
    return true;
  }
  int64_t EL = 0, ER = 0;
  // A fault while a side is evaluated is logged with that side's text.
  SetThreadContextText(L);
  const TInt64Answer AL = EvaluateInt64Text(L, EL);
  SetThreadContextText(R);
  const TInt64Answer AR = EvaluateInt64Text(R, ER);
  if (AL == iaFailed || AR == iaFailed) return false;
  if (AL == iaInt64 && AR == iaInt64) {
    Result = Compare(Op, EL, ER);
    return true;
  }
  bool FailedL = true, FailedR = true;
  std::string VL, VR;
  SetThreadContextText(L);
  EvaluateConstText(L, FailedL, VL);
  SetThreadContextText(R);
  EvaluateConstText(R, FailedR, VR);
  if (FailedL || FailedR || VL.empty() || VR.empty()) return false;
  int64_t IL = 0, IR = 0;
  double FL = 0, FR = 0;
  if (TryTextToInt64(VL, IL) && TryTextToInt64(VR, IR)) {
    Result = Compare(Op, IL, IR);
  } else if (TryTextToFloat(VL, FL) && TryTextToFloat(VR, FR)) {
    Result = Compare(Op, FL, FR);
  } else if (Op == etEqual || Op == etNotEqual) {
    Result = SameText(VL, VR) == (Op == etEqual);
  } else {
    return false;
  }
  return true;
}

bool EvaluateBoolWordsGrouped(std::string_view Text, bool& Value) {
  // Words of the open groups, innermost last; each closed group is reduced
  // to one word, so every word is reduced once.
  std::vector<std::string> Words;
  std::vector<size_t> Opens;
  const auto Reduce = [&Words](size_t From, bool& Out) {
    std::string Group;
    for (size_t I = From; I < Words.size(); ++I) Group += Words[I] + " ";
    Words.resize(From);
    return EvaluateBoolWords(Group, Out);
  };
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const size_t Blank = Text.find(' ', Pos);
    const std::string_view W = Text.substr(Pos, (Blank == std::string_view::npos ? Text.size() : Blank) - Pos);
    Pos = Blank == std::string_view::npos ? Text.size() : Blank + 1;
    if (W.empty()) continue;
    if (W == "(") {
      Opens.push_back(Words.size());
    } else if (W == ")") {
      bool Inner = false;
      if (Opens.empty() || !Reduce(Opens.back(), Inner)) return false;
      Opens.pop_back();
      Words.emplace_back(Inner ? "True" : "False");
    } else {
      Words.emplace_back(W);
    }
  }
  return Opens.empty() && Reduce(0, Value);
}

std::string TExpression::ProcessedText(int32_t First, int32_t Last, bool QuoteStrings) const {
  std::string S;
  for (int32_t K = std::max(First, 0); K <= Last && K < static_cast<int32_t>(PToks.size()); ++K) {
    const size_t U = static_cast<size_t>(K);
    if (PToks[U] == etNone && PStrs[U] == 0) continue;  // erased
    if (!S.empty()) S += ' ';
    const bool Quoted = QuoteStrings && PToks[U] == etConstString;
    if (Quoted) S += '\'';
    S += ValueText(PStrs[U]);
    if (Quoted) S += '\'';
  }
  return S;
}

namespace {

enum class TWidthAnswer { NoShape, Value, NoValue };

// The kind a number of the expression keeps in a computation, or ktUnknown
// for one that adapts to what it meets, as a literal or a constant within
// Integer does; false for an operand that is no integer.
bool OperandKind(const TAbsElement* Named, std::string_view Text, bool Literal, uint8_t& Kind) {
  if (Named != nullptr) {
    if (Named->IsType() || Named->IsFunctionOrDescendant()) return false;
    const uint8_t Own = TypeKindOf(Named);
    if (!IsIntegerKind(Own)) return false;
    const bool Adapts = Named->IsConstant() && !Named->IsTypedConstant();
    Kind = Adapts && Own != ktUInt32 && Own != ktInt64 && Own != ktUInt64 ? static_cast<uint8_t>(ktUnknown) : Own;
    return true;
  }
  int64_t Value = 0;
  if (!Literal || !TryTextToInt64(Text, Value)) return false;
  // A literal read as a negative number alone is the bit pattern of a
  // 16-digit hexadecimal one ($FFFFFFFFFFFFFFFF shr 20), which is 64 bits.
  if (Value < 0 || Value > UINT32_MAX) Kind = ktInt64;
  else Kind = Value > INT32_MAX ? static_cast<uint8_t>(ktUInt32) : static_cast<uint8_t>(ktUnknown);
  return true;
}

// Reads an integer expression of numbers, + - * div mod and or xor shl shr
// not and parentheses, position by position, with the kind each operation
// works in (JoinedIntegerKind; a shift and "not" in their operand's). Of
// the processed positions (Raw false) it computes the value: a shift or
// "not" in its operand's width, the others exactly, taking Int64 where the
// exact result leaves the operands' kind; a part folded into one position
// has the kind its raw positions give. Of the raw positions it gives only
// the kind.
class TWidthReader {
 public:
  TWidthReader(const TExpression& E, bool Raw, int32_t First, int32_t Last) : FE(E), FRaw(Raw) {
    for (int32_t K = std::max(First, 0); K <= Last && K < E.RawCount(); ++K)
      if (Raw || !Erased(K)) FAt.push_back(K);
  }

  bool Read(int64_t& Value, uint8_t& Kind) {
    const std::optional<TOperand> R = Sum();
    if (!R || FNext != FAt.size()) return false;
    Value = R->Value;
    Kind = R->Kind;
    return true;
  }

 private:
  struct TOperand {
    int64_t Value = 0;
    uint8_t Kind = ktUnknown;
  };
  static constexpr int kMaxDepth = 64;

  bool Erased(int32_t K) const {
    return FE.PToks[static_cast<size_t>(K)] == etNone && FE.PStrs[static_cast<size_t>(K)] == 0;
  }
  TExprToken Token(size_t I) const {
    const size_t K = static_cast<size_t>(FAt[I]);
    return FRaw ? FE.RToks[K] : FE.PToks[K];
  }
  bool Take(TExprToken T) {
    if (FNext >= FAt.size() || Token(FNext) != T) return false;
    ++FNext;
    return true;
  }
  // The width a shift or "not" works in on a value of Kind: Integer for a
  // number that adapts or anything narrower.
  static uint8_t OwnWidth(uint8_t Kind) {
    return Kind == ktUInt32 || Kind == ktInt64 || Kind == ktUInt64 ? Kind : static_cast<uint8_t>(ktInt32);
  }
  // The exact result of L Op R in the kind of both: Int64 where the kind
  // does not hold it.
  static uint8_t KindHolding(uint8_t Kind, int64_t Value) {
    if (Kind == ktUnknown || Kind == ktInt32) return Value >= INT32_MIN && Value <= INT32_MAX ? Kind : static_cast<uint8_t>(ktInt64);
    if (Kind == ktUInt32) return Value >= 0 && Value <= UINT32_MAX ? Kind : static_cast<uint8_t>(ktInt64);
    return Kind;
  }
  // Bits as a value of a width; a UInt64 past Int64 has none.
  std::optional<int64_t> OfWidth(uint64_t Bits, uint8_t Width) {
    switch (Width) {
      case ktInt32: return static_cast<int32_t>(static_cast<uint32_t>(Bits));
      case ktUInt32: return static_cast<uint32_t>(Bits);
      case ktInt64: return static_cast<int64_t>(Bits);
      default: break;
    }
    if (Bits > static_cast<uint64_t>(INT64_MAX)) {
      FBeyond = true;
      return std::nullopt;
    }
    return static_cast<int64_t>(Bits);
  }
  static uint64_t BitsOf(int64_t Value, uint8_t Width) {
    return Width == ktInt32 || Width == ktUInt32 ? static_cast<uint32_t>(Value) : static_cast<uint64_t>(Value);
  }

  std::optional<TOperand> Sum() {
    std::optional<TOperand> L = Product();
    while (L && FNext < FAt.size()) {
      const TExprToken Op = Token(FNext);
      if (Op != etPlus && Op != etMinus && Op != etOr && Op != etXor) break;
      ++FNext;
      const std::optional<TOperand> R = Product();
      if (!R) return std::nullopt;
      L = Joined(Op, *L, *R);
    }
    return L;
  }
  std::optional<TOperand> Product() {
    std::optional<TOperand> L = Factor();
    while (L && FNext < FAt.size()) {
      const TExprToken Op = Token(FNext);
      if (Op != etMultiply && Op != etIntegerDiv && Op != etModulus && Op != etAnd && Op != etShl && Op != etShr)
        break;
      ++FNext;
      const std::optional<TOperand> R = Factor();
      if (!R) return std::nullopt;
      L = Joined(Op, *L, *R);
    }
    return L;
  }
  std::optional<TOperand> Joined(TExprToken Op, const TOperand& L, const TOperand& R) {
    TOperand Out;
    if (Op == etShl || Op == etShr) {
      Out.Kind = OwnWidth(L.Kind);
      if (FRaw) return Out;
      // The processor takes the count modulo the width, as compiled code does.
      const bool Narrow = Out.Kind == ktInt32 || Out.Kind == ktUInt32;
      const auto By = static_cast<unsigned>(R.Value) & (Narrow ? 31u : 63u);
      const uint64_t Bits = BitsOf(L.Value, Out.Kind);
      const std::optional<int64_t> V = OfWidth(Op == etShl ? Bits << By : Bits >> By, Out.Kind);
      if (!V) return std::nullopt;
      Out.Value = *V;
      return Out;
    }
    // A negative number that adapts meets a Cardinal in Int64.
    const bool NegativeWithCardinal = (L.Kind == ktUInt32 && R.Kind == ktUnknown && R.Value < 0) ||
                                      (R.Kind == ktUInt32 && L.Kind == ktUnknown && L.Value < 0);
    Out.Kind = NegativeWithCardinal ? static_cast<uint8_t>(ktInt64) : JoinedIntegerKind(L.Kind, R.Kind);
    if (FRaw) return Out;
    int64_t V = 0;
    switch (Op) {
      case etAnd: V = L.Value & R.Value; break;
      case etOr: V = L.Value | R.Value; break;
      case etXor: V = L.Value ^ R.Value; break;
      case etPlus:
        if (__builtin_add_overflow(L.Value, R.Value, &V)) return std::nullopt;
        break;
      case etMinus:
        if (__builtin_sub_overflow(L.Value, R.Value, &V)) return std::nullopt;
        break;
      case etMultiply:
        if (__builtin_mul_overflow(L.Value, R.Value, &V)) return std::nullopt;
        break;
      default:  // div, mod
        if (R.Value == 0 || (L.Value == INT64_MIN && R.Value == -1)) return std::nullopt;
        V = Op == etIntegerDiv ? L.Value / R.Value : L.Value % R.Value;
        break;
    }
    if (Op == etAnd || Op == etOr || Op == etXor) {
      const std::optional<int64_t> W = OfWidth(BitsOf(V, OwnWidth(Out.Kind)), OwnWidth(Out.Kind));
      if (!W) return std::nullopt;
      V = *W;
    }
    Out.Value = V;
    Out.Kind = KindHolding(Out.Kind, V);
    return Out;
  }
  std::optional<TOperand> Factor() {
    if (FNext >= FAt.size() || ++FDepth > kMaxDepth) return std::nullopt;
    std::optional<TOperand> F;
    const TExprToken T = Token(FNext);
    if (T == etMinus || T == etPlus || T == etNot) {
      ++FNext;
      F = Factor();
      if (F && T == etNot) {
        F->Kind = OwnWidth(F->Kind);
        if (!FRaw) {
          const std::optional<int64_t> V = OfWidth(~BitsOf(F->Value, F->Kind), F->Kind);
          if (V) F->Value = *V;
          else F.reset();
        }
      } else if (F && T == etMinus) {
        if (F->Kind == ktUInt32) F->Kind = ktInt64;
        if (!FRaw && F->Value == INT64_MIN) F.reset();
        if (F && !FRaw) {
          F->Value = -F->Value;
          F->Kind = KindHolding(F->Kind, F->Value);
        }
      }
    } else if (T == etLeftParen) {
      ++FNext;
      F = Sum();
      if (!Take(etRightParen)) F.reset();
    } else {
      F = Number(FNext++);
    }
    --FDepth;
    return F;
  }
  // The operand at the I-th position read.
  std::optional<TOperand> Number(size_t I) {
    const int32_t K = FAt[I];
    const size_t U = static_cast<size_t>(K);
    TOperand Out;
    if (FRaw) {
      const TExprToken T = FE.RToks[U];
      if (!OperandKind(FE.RObjs[U], FE.ValueText(FE.RStrs[U]), T == etConstInteger || T == etConstHexInteger,
                       Out.Kind))
        return std::nullopt;
      return Out;
    }
    const TExprToken T = FE.PToks[U];
    if ((T != etConstInteger && T != etConstHexInteger) || !TryTextToInt64(FE.ValueText(FE.PStrs[U]), Out.Value))
      return std::nullopt;
    // A part folded into this position (its other positions erased) has
    // the kind of its own positions.
    int32_t Last = K;
    while (Last + 1 < FE.RawCount() && Erased(Last + 1)) ++Last;
    if (Last > K) {
      int64_t Ignored = 0;
      return TWidthReader(FE, true, K, Last).Read(Ignored, Out.Kind) ? std::optional<TOperand>(Out) : std::nullopt;
    }
    if (!OperandKind(FE.RObjs[U], FE.ValueText(FE.PStrs[U]), true, Out.Kind)) return std::nullopt;
    return Out;
  }

  const TExpression& FE;
  const bool FRaw;
  std::vector<int32_t> FAt;  // the positions read, erased ones left out
  size_t FNext = 0;
  int FDepth = 0;

 public:
  bool FBeyond = false;  // a value past Int64 in a UInt64
};

// An integer expression with a shift or a "not" in it works in the widths
// of its operands, as the compiler computes it ("(W shl 8) shr 8", "not
// (A shl 4)", "1 shl 31"): bits past a width are lost and bits reaching the
// sign bit of an Integer make it negative.
TWidthAnswer WidthOperation(const TExpression& E, int32_t First, int32_t Last, int64_t& Out) {
  const bool Shapes = std::any_of(E.RToks.begin() + std::max(First, 0), E.RToks.begin() + std::max(Last + 1, 0),
                                  [](TExprToken T) { return T == etShl || T == etShr || T == etNot; });
  if (!Shapes || First > Last) return TWidthAnswer::NoShape;
  TWidthReader Reader(E, false, First, Last);
  uint8_t Kind = ktUnknown;
  if (Reader.Read(Out, Kind)) return TWidthAnswer::Value;
  return Reader.FBeyond ? TWidthAnswer::NoValue : TWidthAnswer::NoShape;
}

}  // namespace

bool TExpression::EvaluateValue(TExprValue& V) const {
  if (HasFlag(efHasComma)) return false;
  for (TExprToken K : PToks)
    if (NamesSomething(K)) return false;
  const int32_t N = static_cast<int32_t>(PToks.size());
  const std::string Text = ProcessedText(0, N - 1, false);
  if (Text.empty() || Text == "[ ]") return false;
  const TExprTokenArray Plain = TokensWithoutParens();
  int32_t Strings = 0, Comparisons = 0, Open = 0, Pos = -1;
  bool BooleanOnly = true, Float = false;
  for (int32_t K = 0; K < N; ++K) {
    const TExprToken T = PToks[static_cast<size_t>(K)];
    if (T == etLeftParen) ++Open;
    if (T == etRightParen) --Open;
    Strings += T == etConstString ? 1 : 0;
    const std::string_view TokenText = ValueText(PStrs[static_cast<size_t>(K)]);
    // A number with an exponent (1E5, which classifies as an integer text)
    // is a real in Delphi, as are the quotient of "/" and the real functions.
    Float = Float || T == etConstFloat || T == etDiv || (T == etMathFunc && IsRealFunction(TokenText)) ||
            (T == etConstInteger && TokenText.find_first_of("eE") != std::string_view::npos);
    if (IsComparisonExprToken(T)) {
      ++Comparisons;
      if (Pos < 0 && Open == 0) Pos = K;
    }
    if (!IsLogicalExprToken(T) && T != etConstBoolean && T != etLeftParen && T != etRightParen) BooleanOnly = false;
  }
  TAnalysisGlobals& G = *Globals;
  const auto SetBoolean = [&](bool B) {
    V.ValueKind = vkBoolean;
    V.ValueId = G.Values->Add(B ? "True" : "False");
    V.Value.AsBoolean = B;
    return true;
  };
  if (Plain.size() == 1 && Plain[0] == etNil) {
    V.ValueKind = vkNil;
    V.ValueId = G.Values->Add("nil");
    return true;
  }
  if (Comparisons > 0) {
    // Only a comparison outside parentheses splits the text; a nested one is
    // decided by the sub-expression around it.
    bool B = false;
    // Sides with a shift or a "not" in them work in their operands' widths.
    int64_t L = 0, R = 0;
    const TWidthAnswer WL = Pos > 0 ? WidthOperation(*this, 0, Pos - 1, L) : TWidthAnswer::NoShape;
    const TWidthAnswer WR = Pos >= 0 ? WidthOperation(*this, Pos + 1, N - 1, R) : TWidthAnswer::NoShape;
    if (WL == TWidthAnswer::NoValue || WR == TWidthAnswer::NoValue) return false;
    if (WL == TWidthAnswer::Value || WR == TWidthAnswer::Value) {
      uint8_t Kind = ktUnknown;
      const bool Both = (WL == TWidthAnswer::Value || TWidthReader(*this, false, 0, Pos - 1).Read(L, Kind)) &&
                        (WR == TWidthAnswer::Value || TWidthReader(*this, false, Pos + 1, N - 1).Read(R, Kind));
      if (Both) return SetBoolean(Compare(PToks[static_cast<size_t>(Pos)], L, R));
    }
    if (Pos < 0 ||
        !EvaluateComparison(PToks[static_cast<size_t>(Pos)], ProcessedText(0, Pos - 1, true),
                            ProcessedText(Pos + 1, N - 1, true), B))
      return false;
    return SetBoolean(B);
  }
  if (BooleanOnly) {
    bool B = false;
    return EvaluateBoolWordsGrouped(Text, B) && SetBoolean(B);
  }
  if (Plain.size() == 1 && Plain[0] == etConstString) {
    for (int32_t K = 0; K < N; ++K)
      if (PToks[static_cast<size_t>(K)] == etConstString) V.ValueId = PStrs[static_cast<size_t>(K)];
    V.ValueKind = vkString;
    return true;
  }
  if (Strings > 0) return false;
  int64_t Exact = 0;
  if (!Float) {
    switch (WidthOperation(*this, 0, N - 1, Exact)) {
      case TWidthAnswer::Value:
        V.ValueKind = vkInt64;
        V.Value.AsInt64 = Exact;
        V.ValueId = G.Values->Add(std::to_string(Exact));
        return true;
      case TWidthAnswer::NoValue: return false;
      case TWidthAnswer::NoShape: break;
    }
  }
  // Other integers are computed exactly in 64 bits; reals and functions by
  // the numeric evaluator.
  switch (Float ? iaNotInteger : EvaluateInt64Text(Text, Exact)) {
    case iaInt64:
      V.ValueKind = vkInt64;
      V.Value.AsInt64 = Exact;
      V.ValueId = G.Values->Add(std::to_string(Exact));
      return true;
    case iaFailed: return false;
    case iaNotInteger: break;
  }
  bool Failed = true;
  std::string Result;
  EvaluateConstText(Text, Failed, Result);
  if (Failed || Result.empty() || IsNonFinite(Result)) return false;
  int64_t I = 0;
  double F = 0;
  // "/" divides as reals in Delphi: 3/2 is 1.5 and 4/2 the real 2.
  if (!Float && TryTextToInt64(Result, I)) {
    V.ValueKind = vkInt64;
    V.Value.AsInt64 = I;
  } else if (TryTextToFloat(Result, F)) {
    V.ValueKind = vkFloat;
    V.Value.AsFloat = F;
  } else {
    return false;
  }
  V.ValueId = G.Values->Add(Result);
  return true;
}

bool TExpression::Evaluate() {
  SetFlag(efEvaluated);
  TExprValue V;
  const bool Found = RawCount() > 0 && Globals != nullptr && EvaluateValue(V);
  if (!Found) {
    V = TExprValue();
    V.ValueKind = vkUnknown;
    V.ValueId = Globals != nullptr ? Globals->Values->Add("??") : 0;
  }
  ExprValue = V;
  if (Found && Parent != nullptr) {
    // The parent, evaluated after its parts, sees the value in their place.
    TExpression& P = *Parent;
    const int32_t First = FirstIndexInParent, Last = LastIndexInParent;
    if (First >= 0 && First <= Last && Last < static_cast<int32_t>(P.PToks.size())) {
      P.PStrs[static_cast<size_t>(First)] = ExprValue.ValueId;
      P.PToks[static_cast<size_t>(First)] = static_cast<TExprToken>(TokenKind());
      for (int32_t K = First + 1; K <= Last; ++K) {
        P.PStrs[static_cast<size_t>(K)] = 0;
        P.PToks[static_cast<size_t>(K)] = etNone;
      }
    }
  }
  return Found;
}

// --- texts ---------------------------------------------------------------------------

namespace {

// A string literal's value as source writes it: a control character as #N
// between quoted runs ('a'#13#10, #0). A quote inside stays single, as the
// texts compared with one another have it.
void AppendStringLiteral(std::string& S, std::string_view Value) {
  bool Open = false;
  for (const char C : Value) {
    const auto Code = static_cast<unsigned char>(C);
    if (Code < 0x20 || Code == 0x7F) {
      if (Open) S += '\'';
      Open = false;
      S += '#' + std::to_string(Code);
      continue;
    }
    if (!Open) S += '\'';
    Open = true;
    S += C;
  }
  if (Open) S += '\'';
  if (Value.empty()) S += "''";
}

}  // namespace

void TExpression::AppendRawText(std::string& S, size_t Position) const {
  // A string literal keeps its quotes, so that 'a' and a never read alike.
  if (RToks[Position] == etConstString)
    AppendStringLiteral(S, ValueText(RStrs[Position]));
  else
    S += ValueText(RStrs[Position]);
}

std::string TExpression::JoinedText(int32_t First, int32_t Last) const {
  std::string S;
  for (int32_t K = First; K <= Last; ++K) {
    const size_t U = static_cast<size_t>(K);
    AppendRawText(S, U);
    const TExprToken Next = K + 1 < RawCount() ? RToks[U + 1] : TExprToken{etNone};
    // Word operators keep their blanks: "X in [A]" never reads as "Xin[A]",
    // an index of another name.
    if (NeedsBlankBetweenTokens(RToks[U], Next) || IsWordToken(RToks[U]) || (K + 1 < RawCount() && IsWordToken(Next)))
      S += ' ';
  }
  return Trim(S);
}

std::string TExpression::SourceText() const {
  if (RawCount() == 0) return std::string();
  return RawCount() == 1 ? JoinedText(0, 0) : JoinedText(0, RawCount() - 1);
}

std::string TExpression::SubText(int32_t First, int32_t Last) const {
  if (RawCount() == 1) return JoinedText(0, 0);
  if (First < 0) First = 0;
  if (Last >= RawCount()) Last = RawCount() - 1;
  return First > Last ? std::string() : JoinedText(First, Last);
}

std::string TExpression::RawTextBetween(int32_t First, int32_t Last) const {
  std::string S;
  for (int32_t K = std::max(First, 0); K <= Last && K < RawCount(); ++K) {
    const size_t U = static_cast<size_t>(K);
    if (RToks[U] != etLeftParen && RToks[U] != etRightParen) AppendRawText(S, U);
  }
  return S;
}

std::string TExpression::RawTextBefore(int32_t Pos) const { return RawTextBetween(0, Pos - 1); }

std::string TExpression::RawTextAfter(int32_t Pos) const { return RawTextBetween(Pos + 1, RawCount() - 1); }

std::string TExpression::Description() const {
  std::string S = BaseDescription(*this) + " \"" + SourceText() + "\" => ";
  S += ExprValue.ValueKind == vkUnknown ? std::string("??") : std::string(ValueText(ExprValue.ValueId));
  return S;
}

std::string TExpression::DebugText() const {
  const std::string Value =
      ExprValue.ValueKind == vkUnknown ? std::string() : std::string(ValueText(ExprValue.ValueId));
  std::string S = BaseDebugText(*this, "XXX", Value);
  S += " VTyp=";
  S += ValueKindName(ExprValue.ValueKind);
  S += " PStrs=";
  for (int32_t TextId : PStrs) {
    S += ValueText(TextId);
    S += ' ';
  }
  S += "RStrs=\"" + SourceText() + "\"\n";
  S += "RToks=[";
  for (size_t K = 0; K < RToks.size(); ++K) {
    if (K > 0) S += ' ';
    S += ExprTokenName(RToks[K]);
  }
  std::string Elements = "[";
  for (const TAbsElement* E : RObjs) Elements += E != nullptr ? ElementDisplayName(E) + "," : std::string("nil,");
  if (!RObjs.empty()) Elements.pop_back();
  Elements += "]";
  S += "] RObjs={" + Elements + "} ";
  if (ObjBefore != nullptr) S += "ObjBef=" + ElementDisplayName(ObjBefore);
  S += " PToks=";
  if (!PToks.empty()) {
    S += "{";
    for (size_t K = 0; K < PToks.size(); ++K) {
      if (K > 0) S += ' ';
      S += ExprTokenName(PToks[K]);
    }
    S += "}";
  }
  if (Structure != nullptr) S += " Struc=1";
  if (Parent != nullptr)
    S += " FIP=" + std::to_string(FirstIndexInParent) + " LIP=" + std::to_string(LastIndexInParent);
  return S;
}

// --- queries -------------------------------------------------------------------------

bool TExpression::EvaluatedInt64(int64_t& Value) const {
  if (!HasFlag(efEvaluated) || ExprValue.ValueKind != vkInt64) return false;
  Value = ExprValue.Value.AsInt64;
  return true;
}

bool TExpression::EvaluatedOrdinal(int64_t& Value) const {
  if (HasFlag(efEvaluated) && ExprValue.ValueKind == vkBoolean) {
    Value = ExprValue.Value.AsBoolean ? 1 : 0;
    return true;
  }
  return EvaluatedInt64(Value);
}

bool TExpression::ContainsSymbol() const {
  for (TExprToken K : RToks)
    if (K == etSymbol) return true;
  return false;
}

int16_t TExpression::IndexInOutermost(int32_t Index) const {
  uint16_t Sum = static_cast<uint16_t>(Index);
  for (const TExpression* E = this; E->Parent != nullptr; E = E->Parent)
    Sum = static_cast<uint16_t>(Sum + static_cast<uint16_t>(E->FirstIndexInParent));
  return static_cast<int16_t>(Sum);
}

bool TExpression::FindFirstComparison(TExprToken& Op, int32_t& Pos) const {
  for (size_t K = 0; K < PToks.size(); ++K)
    if (IsComparisonExprToken(PToks[K])) {
      Op = PToks[K];
      Pos = static_cast<int32_t>(K);
      return true;
    }
  Op = etNone;
  Pos = -1;
  return false;
}

TExprTokenArray TExpression::TokensWithoutParens() const {
  TExprTokenArray Out;
  for (TExprToken K : PToks)
    if (!IsParenExprToken(K)) Out.push_back(K);
  return Out;
}

// Kept without a caller yet: whether an expression is made of Boolean operands and operators alone.
bool TExpression::IsBooleanOnly() const {
  for (TExprToken K : PToks)
    if (K != etNone && K != etAnd && K != etNot && K != etOr && K != etXor && K != etConstBoolean) return false;
  return true;
}

bool TExpression::IsPlainName() const {
  for (TExprToken K : RToks)
    if (K != etSymbol && K != etDot) return false;
  return true;
}

bool TExpression::IsEmptyBrackets() const {
  return RToks.size() == 2 && RToks[0] == etLeftBracket && RToks[1] == etRightBracket;
}

namespace {

bool IsOpeningParen(TExprToken K) {
  return K == etLeftParen || K == etLeftSubParen || K == etKnownFuncLParen || K == etUnkLeftParen;
}

bool IsClosingParen(TExprToken K) {
  return K == etRightParen || K == etRightSubParen || K == etKnownFuncRParen || K == etUnkRightParen;
}

}  // namespace

bool TExpression::CallsThroughVariableAt(size_t K) const {
  const TAbsElement* Element = K < RObjs.size() && K < RToks.size() ? RObjs[K] : nullptr;
  if (Element == nullptr || Element->IsSubprog() || Element->IsType()) return false;
  const TAbsTypedElement* Typed = AsTyped(Element);
  if (Typed == nullptr) return false;
  const TAbsSubprog* Signature = Typed->ProcTypeSub;
  if (Signature == nullptr)
    if (const TAbsTypedElement* Type = AsTyped(Typed->PasType)) Signature = Type->ProcTypeSub;
  if (Signature == nullptr || !Signature->IsFunction()) return false;
  const bool ArgumentsFollow = K + 1 < RToks.size() && IsOpeningParen(RToks[K + 1]);
  if (Signature->ParamCount() > 0 && !ArgumentsFollow) return false;
  // Where the name's member path begins (Clocks.TickCount, Obj.FGetTime).
  size_t Start = K;
  while (Start >= 2 && RToks[Start - 1] == etDot) Start -= 2;
  if (Start > 0 && RToks[Start - 1] == etAddressOf) return false;
  if (!ArgumentsFollow && Start >= 2 && IsOpeningParen(RToks[Start - 1]) && K + 1 < RToks.size() &&
      IsClosingParen(RToks[K + 1]) && Globals != nullptr) {
    const TAbsElement* Routine = RObjs[Start - 2];
    if (Routine != nullptr &&
        (Routine == Globals->RoutineSlots[rsAssigned] || Routine == Globals->RoutineSlots[rsAddr]))
      return false;
  }
  return true;
}

namespace {

// A name a member path may go through: a variable, field, constant, type or
// unit; not a call, whose every evaluation gives a value of its own.
bool IsPathName(TExprToken K) { return K == etSymbol || K == etVar || K == etConstSymbol || K == etType; }

}  // namespace

bool TExpression::DesignatesAtEnd(int32_t First, int32_t Last, const TAbsElement* Element) const {
  if (First > Last || RObjs[static_cast<size_t>(Last)] != Element) return false;
  if (First == Last) return true;
  // Names joined by dots, each name perhaps dereferenced (State.Scope,
  // P^.Next, Self.FList): the element is the last of them.
  bool WantName = true;
  for (int32_t K = First; K <= Last; ++K) {
    const TExprToken Kind = RToks[static_cast<size_t>(K)];
    if (WantName) {
      if (!IsPathName(Kind)) return false;
      WantName = false;
    } else if (Kind == etDot) {
      WantName = true;
    } else if (Kind != etCaret) {
      return false;
    }
  }
  return RToks[static_cast<size_t>(Last)] != etCaret;
}

bool TExpression::TestsNil(const TAbsElement* Element, TExprToken Op) const {
  for (const auto& Sub : SubExpressions) {
    const auto& Part = *Sub;
    if (typeid(Part) == typeid(TExpression) && static_cast<const TExpression&>(Part).TestsNil(Element, Op))
      return true;
  }
  return ComparesWithNil(0, RawCount() - 1, Element, Op);
}

bool TExpression::ComparesWithNil(int32_t First, int32_t Last, const TAbsElement* Element, TExprToken Op) const {
  if (Last - First < 2 || First < 0 || Last >= RawCount() || Element == nullptr) return false;
  // In a method of a record or an old-style object, @Self is the pointer
  // the method was called through: comparing it with nil tests Self.
  const bool IsSelf = Globals != nullptr && Element == Globals->PredefinedTypeRegister.Self;
  const auto Operand = [&](int32_t From, int32_t To) {
    if (IsSelf && From < To && RToks[static_cast<size_t>(From)] == etAddressOf) ++From;
    return DesignatesAtEnd(From, To, Element);
  };
  const auto Tok = [&](int32_t K) { return RToks[static_cast<size_t>(K)]; };
  if (Tok(Last) == etNil && Tok(Last - 1) == Op) return Operand(First, Last - 2);
  return Tok(First) == etNil && Tok(First + 1) == Op && Operand(First + 2, Last);
}

bool TExpression::AsksNil(const TAbsElement* Element) const {
  int32_t First = 0, Last = RawCount() - 1;
  const auto Tok = [&](int32_t K) { return RToks[static_cast<size_t>(K)]; };
  // Parentheses around the whole test: the opener's group ends at the last
  // position.
  while (Last - First >= 2 && Tok(First) == etLeftParen && GroupClose(RToks, First) == Last) {
    ++First;
    --Last;
  }
  if (ComparesWithNil(First, Last, Element, etEqual)) return true;
  // not Assigned(X): the call's parentheses hold X alone.
  return Last - First >= 4 && Tok(First) == etNot && Tok(First + 1) == et_Assigned &&
         DesignatesAtEnd(First + 3, Last - 1, Element);
}

bool TExpression::TestsEqualNil(const TAbsElement* Element) const { return TestsNil(Element, etEqual); }

bool TExpression::TestsNotNil(const TAbsElement* Element) const { return TestsNil(Element, etNotEqual); }

}  // namespace kiv
