#include "flow/BooleanEvaluator.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/TextRoutines.h"

namespace kiv {

namespace {

// A word of the list: its text, or the Boolean a reduction left in its place.
struct TWord {
  std::string_view Text;
  enum TKind : uint8_t { wkOther, wkFalse, wkTrue } Kind = wkOther;

  bool IsBoolean() const { return Kind != wkOther; }
  static TWord Of(bool Value) { return TWord{Value ? "True" : "False", Value ? wkTrue : wkFalse}; }
};

// Blanks and control characters, as trimming removes them.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

std::vector<TWord> SplitWords(std::string_view Text) {
  std::vector<TWord> Words;
  Text = Trimmed(Text);
  while (!Text.empty()) {
    const size_t Blank = Text.find(' ');
    const std::string_view Part = Trimmed(Text.substr(0, Blank));
    if (!Part.empty()) {
      TWord W{Part};
      if (SameText(Part, "True"))
        W.Kind = TWord::wkTrue;
      else if (SameText(Part, "False"))
        W.Kind = TWord::wkFalse;
      Words.push_back(W);
    }
    if (Blank == std::string_view::npos) break;
    Text.remove_prefix(Blank + 1);
  }
  return Words;
}

enum TBinaryOp : uint8_t { boNone, boAnd, boOr, boXor };

TBinaryOp AndLevel(std::string_view Word) { return SameText(Word, "and") ? boAnd : boNone; }

TBinaryOp OrLevel(std::string_view Word) {
  if (SameText(Word, "or")) return boOr;
  return SameText(Word, "xor") ? boXor : boNone;
}

bool Apply(TBinaryOp Op, bool Left, bool Right) {
  switch (Op) {
    case boAnd: return Left && Right;
    case boOr: return Left || Right;
    default: return Left != Right;
  }
}

// One pass of an operator level, from the last word to the first: each
// operator of the level with a Boolean on both sides becomes its result,
// which is then the right operand of an operator further left. The kept
// words are gathered in reverse, so that each step takes constant time.
bool ReduceLevel(std::vector<TWord>& Words, TBinaryOp (*LevelOp)(std::string_view)) {
  std::vector<TWord> Kept;  // reversed
  Kept.reserve(Words.size());
  for (size_t I = Words.size(); I-- > 0;) {
    const TBinaryOp Op = LevelOp(Words[I].Text);
    if (Op == boNone) {
      Kept.push_back(Words[I]);
      continue;
    }
    if (I == 0 || Kept.empty() || !Words[I - 1].IsBoolean() || !Kept.back().IsBoolean()) return false;
    Kept.back() = TWord::Of(Apply(Op, Words[I - 1].Kind == TWord::wkTrue, Kept.back().Kind == TWord::wkTrue));
    --I;  // the left operand is taken
  }
  std::reverse(Kept.begin(), Kept.end());
  Words = std::move(Kept);
  return true;
}

}  // namespace

bool EvaluateBoolWords(std::string_view Text, bool& Value) {
  std::vector<TWord> Words = SplitWords(Text);

  // not: each "not" takes the Boolean to its right.
  std::vector<TWord> Kept;  // reversed
  Kept.reserve(Words.size());
  for (size_t I = Words.size(); I-- > 0;) {
    if (!SameText(Words[I].Text, "not")) {
      Kept.push_back(Words[I]);
      continue;
    }
    if (Kept.empty() || !Kept.back().IsBoolean()) return false;
    Kept.back() = TWord::Of(Kept.back().Kind != TWord::wkTrue);
  }
  std::reverse(Kept.begin(), Kept.end());
  Words = std::move(Kept);

  if (!ReduceLevel(Words, AndLevel) || !ReduceLevel(Words, OrLevel)) return false;
  if (Words.size() != 1) return false;
  Value = Words[0].Kind == TWord::wkTrue;
  return true;
}

}  // namespace kiv
