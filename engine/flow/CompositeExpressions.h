#pragma once
// Composite expressions: the expression of three or more recorded tokens,
// or of one or two that spell no literal.
//
// TExpression keeps the tokens as the parser recorded them (raw arrays: the
// text of each as a value-table id, its token kind, the element bound to it)
// and a rewritable copy of texts and kinds (the processed arrays) that
// evaluation folds values into. Position k of all five arrays describes the
// same token; a processed position with id 0 and kind etNone is erased.
// It classifies its tokens into expression token kinds, splits itself into
// sub-expressions (call arguments, parenthesised groups, brackets) and gives
// the texts by which the checks compare and report expressions.
//
// Threads: an expression is built and bound (BindElement) by the parser's
// thread; afterwards one thread at a time processes it (the background
// thread or the one analysis worker that owns its group). A sub-expression
// writes only into its own parent. Texts go to and come from the run's value
// table, which is safe from any thread. A value (ExprValue) is read by other
// threads only after the thread that evaluated it has handed over (the
// background thread's end, the analysis pass's join).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flow/ExpressionValues.h"
#include "flow/ExpressionTokens.h"

namespace kiv {

class TKeywords;
class IUsageAnalysis;
class TAbsSubprog;
class TRefList;

// Decides a comparison Op (=, <>, <, <=, >, >=) between the texts of its two
// sides, each evaluated first: numbers compare as numbers (as Int64 when
// both are integers, signs included, else as reals), quoted strings by
// their characters with letter case, other texts only for = and <> and
// ignoring case. False when a side does not evaluate (nothing decided).
bool EvaluateComparison(TExprToken Op, std::string_view Left, std::string_view Right, bool& Result);

// The answer of the exact integer arithmetic.
enum TInt64Answer : uint8_t {
  iaInt64,       // the text is an integer expression; Value holds its value
  iaFailed,      // it is one, and an operation faults (division by zero,
                 // overflow) or it is malformed: it has no value
  iaNotInteger,  // it holds something else (reals, names, functions)
};
// Evaluates a blank-separated integer expression (decimal numbers, + - *
// div mod shl shr and or xor not, parentheses) exactly in 64 bits, as
// Delphi computes constants: overflow and division by zero give no value,
// shift counts are taken modulo 64, div truncates, mod keeps the dividend's
// sign.
TInt64Answer EvaluateInt64Text(std::string_view Text, int64_t& Value);

// Reduces Boolean words with parentheses ("not ( True and False )") group
// by group; false when the text is no such expression.
bool EvaluateBoolWordsGrouped(std::string_view Text, bool& Value);

// The tokens of the expression being recorded: texts (kept in one buffer)
// with the element the parser bound to each, or nil.
class TRecordedTokens {
 public:
  // Appends a token; an empty text is ignored.
  void Add(std::string_view Text, TAbsElement* Element = nullptr);
  void DropLast();
  void Clear();
  // Removes every token whose text is "end" (letter case ignored).
  void RemoveEndWords();
  int32_t Count() const { return static_cast<int32_t>(FTokens.size()); }
  bool Empty() const { return FTokens.empty(); }
  std::string_view Text(int32_t Index) const;
  TAbsElement* Element(int32_t Index) const { return FTokens[static_cast<size_t>(Index)].Element; }
  void SetElement(int32_t Index, TAbsElement* Element) { FTokens[static_cast<size_t>(Index)].Element = Element; }
  // From the last token back, the first bound to Old gets New.
  bool ReplaceLastElement(const TAbsElement* Old, TAbsElement* New);
  // The tokens First..Last become one, of their joined text, bound to
  // Element (a generic type named with its arguments: TList<Integer>).
  void Join(int32_t First, int32_t Last, TAbsElement* Element);

 private:
  struct TToken {
    uint32_t Offset;
    uint32_t Length;
    TAbsElement* Element;
  };
  std::string FText;
  std::vector<TToken> FTokens;
};

// A fixed-length array of one expression's token data, a view into the
// expression's one token block. Elements may be rewritten in place; the
// view itself is never re-seated by assignment (Assign copies contents).
template <class T>
class TExprSpan {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  TExprSpan() = default;
  TExprSpan(const TExprSpan&) = delete;
  TExprSpan& operator=(const TExprSpan&) = delete;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  T& operator[](size_t Index) { return FData[Index]; }
  const T& operator[](size_t Index) const { return FData[Index]; }
  T* begin() { return FData; }
  T* end() { return FData + FSize; }
  const T* begin() const { return FData; }
  const T* end() const { return FData + FSize; }
  const T& front() const { return FData[0]; }
  const T& back() const { return FData[FSize - 1]; }
  std::span<const T> View() const { return std::span<const T>(FData, FSize); }
  // Copies Source's elements (as many as both hold).
  void Assign(std::span<const T> Source) {
    for (size_t I = 0; I < FSize && I < Source.size(); ++I) FData[I] = Source[I];
  }

  friend bool operator==(const TExprSpan& A, const TExprSpan& B) { return std::ranges::equal(A, B); }
  friend bool operator==(const TExprSpan& A, const std::vector<T>& B) { return std::ranges::equal(A, B); }

 private:
  friend class TExpression;
  void Bind(T* Data, size_t Size) {
    FData = Data;
    FSize = static_cast<uint32_t>(Size);
  }
  T* FData = nullptr;
  uint32_t FSize = 0;
};

class TExpression final : public TBaseExpression {
 public:
  // Without Tokens the arrays stay empty; with them the arrays are built and
  // classified. Keywords are the reserved words of the run's target.
  TExpression(TAnalysisGlobals* AGlobals, const TKeywords* Keywords, TExpression* AParent, const TLoc& ALoc,
              bool InReportedModule, uint8_t AContextKind, int16_t AFirstIndexInParent,
              int16_t ALastIndexInParent, const TRecordedTokens* Tokens);
  ~TExpression() override;

  // A top-level expression of the recorded tokens.
  static std::unique_ptr<TExpression> CreateFromTokens(TAnalysisGlobals* AGlobals, const TKeywords* Keywords,
                                                       const TRecordedTokens& Tokens, uint8_t AContextKind,
                                                       bool InReportedModule, const TLoc& ALoc);
  // A working copy: id, flags, location, preceding element, structure and
  // the five arrays; no parent, sub-expressions, value or argument position.
  static std::unique_ptr<TExpression> CreateCopy(const TExpression& Source);

  TBaseExpressionArray SubExpressions;  // owned: TExpression or literal objects
  TExprValue ExprValue;                 // kind vkUnknown and id 0 until evaluated
  // The token arrays, all of one length, in one block the expression owns.
  TExprSpan<int32_t> PStrs;             // processed token texts (value-table ids)
  TExprSpan<TExprToken> PToks;          // processed token kinds
  TExprSpan<TAbsElement*> RObjs;        // the element bound to each raw token
  TExprSpan<int32_t> RStrs;             // raw token texts (value-table ids)
  TExprSpan<TExprToken> RToks;          // raw token kinds
  // The type whose method the expression is in, where it names Self: the
  // value Self stands for.
  TAbsElement* SelfType = nullptr;

  int32_t RawCount() const { return static_cast<int32_t>(RToks.size()); }

  // The sub-expression of positions First..Last, or nil when First > Last:
  // a literal for one position that spells one, else a TExpression with
  // copies of those positions. It gets this expression's id and the context
  // kind; an argument (ecParam) also ParamIndex, efLastParam (IsLast) and
  // Subprog as its preceding element.
  std::unique_ptr<TBaseExpression> CreateSubExpression(TAbsElement* Subprog, uint8_t AContextKind, bool IsLast,
                                                       int32_t First, int32_t Last, int16_t AParamIndex);
  // Fills SubExpressions with call arguments, then parenthesised and
  // bracketed groups, each split in turn; only with three raw tokens or more.
  void SplitSubExpressions();
  // Flags of a new sub-expression from its raw kinds.
  void SetFlagsFromRawTokens();
  // The element of a token learnt after the expression was made: from the
  // last raw position back, the first unbound one spelling its name gets it
  // with its token kind (raw and processed). False when none spells it.
  // NameId: the name the token spells, the element's own when 0.
  bool BindElement(TAbsElement* Element, int32_t NameId = 0);

  // --- evaluation ---
  // Evaluates the processed tokens when none of them names something (no
  // symbol, variable, constant, routine or type, no comma, no intrinsic
  // call): nil alone, a comparison, Boolean words, one string, or a
  // numeric expression. Sets efEvaluated; the value goes to ExprValue (an
  // unknown value when none was found) and, for a sub-expression, into its
  // parent's processed tokens in place of its own. True when a value was
  // found. Results are Delphi's: parentheses group, signs count, "/"
  // divides as reals.
  bool Evaluate();

  // --- folding: known values written into the processed tokens ---
  // Constants: an enumeration value by its ordinal, any other untyped
  // constant by the value of its declaration's expression (unknown until
  // that one is evaluated, which keeps this one unevaluated).
  void FoldConstants();
  // Integer, pointer and enumeration variables (and integer typed
  // constants) by the value of their last plain assignment before this
  // expression in the same routine. Reads reference lists: only once the
  // parser no longer appends to them.
  void FoldVariables();
  // Calls of Ord, Assigned, Length, Low, High and SizeOf whose argument
  // decides the value.
  void FoldKnownFunctions();
  // Every position bound to Element gets Source's value text and kind.
  void SubstituteValue(const TAbsElement* Element, const TBaseExpression& Source);
  // Every position bound to Element stands for an unknown value.
  void SubstituteUnknown(const TAbsElement* Element);
  // Every position bound to Element gets the decimal text of Ordinal.
  void SubstituteOrdinal(const TAbsElement* Element, uint64_t Ordinal);
  // The positions bound to System's True and False get their own words as
  // Boolean values: no declaration of theirs gives them a value to fold.
  void SubstituteBooleanConstants();

  // The background thread's step for a constant declaration, run while
  // the parser appends: folds constants (declared before, so complete),
  // evaluates the parts and the whole and marks the expression done.
  // Variables are not folded here: their reference lists are still growing.
  void EvaluateConstant();
  // The analysis pass's step: folds (outermost only) and splits, evaluates
  // the parts from the last to the first and then the whole; Check runs on
  // each part and the whole after its evaluation, when its context asks
  // for checks (no context, or one past the array bounds).
  using TCheckStep = std::function<void(TExpression&)>;
  void EvaluateAndCheck(const TCheckStep& Check);

  // The values the expression can take at its location: each local
  // integer, enumeration or class variable in it carries, path by path of
  // its routine, the value of its last assignment on that path (a for-loop
  // variable its initial and its final value). Intervals (nil for all)
  // limits the parts looked at to those overlapping them (positions of the
  // outermost expression).
  void EvaluatePossibleValues(IUsageAnalysis& Usage, const TFirstLastArray* Intervals, TExprValueArray& Values);

  // --- texts ---
  std::string SourceText() const override;
  std::string SubText(int32_t First, int32_t Last) const;
  // Raw texts before / after Pos without grouping parentheses, unseparated.
  std::string RawTextBefore(int32_t Pos) const;
  std::string RawTextAfter(int32_t Pos) const;
  std::string Description() const override;
  std::string DebugText() const override;
  // The text of a value-table id.
  std::string_view ValueText(int32_t TextId) const;

  // --- queries ---
  bool ContainsSymbol() const override;
  int64_t AsInt64() const override { return ExprValue.Value.AsInt64; }
  int32_t ValueId() const override { return ExprValue.ValueId; }
  uint8_t TokenKind() const override { return ValueKindToken(ExprValue.ValueKind); }
  uint8_t ValueKind() const override { return ExprValue.ValueKind; }
  bool EvaluatedInt64(int64_t& Value) const override;
  bool EvaluatedOrdinal(int64_t& Value) const override;
  TExpression* AsExpression() override { return this; }
  const TExpression* AsExpression() const override { return this; }
  bool HasSubExpressions() const { return !SubExpressions.empty(); }
  bool HasParent() const { return Parent != nullptr; }
  // Index plus the parent positions of every enclosing expression that has
  // a parent itself (16-bit sum).
  int16_t IndexInOutermost(int32_t Index) const;
  // The first processed comparison operator; false with etNone and -1.
  bool FindFirstComparison(TExprToken& Op, int32_t& Pos) const;
  // Processed kinds without parentheses of either kind.
  TExprTokenArray TokensWithoutParens() const;
  // The type a typecast around the whole expression converts it to
  // (Cardinal in "Cardinal(PWord(P)^ + 1)"), nil when no cast spans it all.
  // A dereference after the cast ("PWord(P)^") gives the type pointed to.
  const TAbsElement* WholeCastType() const;
  // The bound 0..Max that the operators of the whole expression put on its
  // value (parentheses around it all and around operands looked through):
  // "and" with a non-negative integer constant or a bound group as either
  // operand (0..that bound), "shr" by a constant count of a value of known
  // width or bound, "mod" of an unsigned or bound value by a positive
  // constant (0..N-1), "div" of one by a positive constant (0..its greatest
  // div N). False when nothing bounds it.
  bool WholeValueBound(uint64_t& Max) const;
  // The same bound of the argument at Position of a call of Routine that
  // names Element, when only one call of Routine names it there and the
  // argument makes no call of its own; false when nothing bounds it.
  bool ArgumentValueBound(const TAbsElement* Routine, int Position, const TAbsElement* Element,
                          uint64_t& Max) const;
  // The type the outermost cast around position Pos gives what stands at
  // Pos ("PLen(PAnsiChar(P) - 8)^ + 1" gives P the type PLen points to),
  // nil when no cast encloses it or the type is not known; Enclosed, when
  // given, tells whether a cast encloses it.
  const TAbsElement* OutermostCastTypeAt(int32_t Pos, bool* Enclosed = nullptr) const;
  // The outermost cast around position Pos (of those to a type Accepts
  // takes, when given): the position of its type and that of its closer;
  // false when no such cast encloses Pos or one is not closed.
  bool OutermostCastAt(int32_t Pos, int32_t& TypePos, int32_t& Close,
                       bool (*Accepts)(const TAbsElement* Type) = nullptr) const;
  // The last position of the parentheses around the operand First..Last
  // that hold nothing else ((PCells(P))^[K]: the closer of the group around
  // the cast), Last when none does. A parenthesis after a name or a closer
  // holds arguments, not the operand alone.
  int32_t GroupedEnd(int32_t First, int32_t Last) const;
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool IsBooleanOnly() const;
  bool IsPlainName() const;
  bool IsEmptyBrackets() const;
  // The raw token at K reads a variable, field or property that holds a
  // function (a procedural type with a result): the read calls whatever
  // routine it holds, with the arguments that follow or, for one without
  // parameters, with none (Clocks.TickCount, FGetTime()). Not so after "@",
  // as the argument of Assigned or Addr, or for a function taking
  // parameters written without them: those take the routine held itself.
  bool CallsThroughVariableAt(size_t K) const;
  bool TestsEqualNil(const TAbsElement* Element) const override;
  bool TestsNotNil(const TAbsElement* Element) const override;
  bool AsksNil(const TAbsElement* Element) const override;

 private:
  void BuildFromTokens(const TRecordedTokens& Tokens, const TKeywords& Keywords);
  // The steps of BuildFromTokens over the first N0 (N) positions.
  void ReadRawTokens(const TRecordedTokens& Tokens, size_t N0);
  void ClassifyTokens(const TKeywords& Keywords, int32_t N);
  void JoinEmptySets(int32_t N);
  void SqueezeOutDropped(size_t N0);
  // Makes the token block for Count tokens; the arrays are then filled.
  void AllocateTokens(size_t Count);
  bool TestsNil(const TAbsElement* Element, TExprToken Op) const;
  // The raw positions First..Last (at least three) compare Element with nil
  // by Op, either operand order.
  bool ComparesWithNil(int32_t First, int32_t Last, const TAbsElement* Element, TExprToken Op) const;
  // The raw positions First..Last designate Element: its name alone, or a
  // member path that ends in it.
  bool DesignatesAtEnd(int32_t First, int32_t Last, const TAbsElement* Element) const;
  void SplitInto(TBaseExpressionArray& Into);
  int32_t Intern(std::string_view Text) const;
  std::string JoinedText(int32_t First, int32_t Last) const;
  std::string RawTextBetween(int32_t First, int32_t Last) const;
  void AppendRawText(std::string& S, size_t Position) const;
  // The processed texts of positions First..Last, blank-separated, erased
  // positions skipped.
  std::string ProcessedText(int32_t First, int32_t Last, bool QuoteStrings) const;
  bool EvaluateValue(TExprValue& Value) const;
  void Substitute(const TAbsElement* Element, int32_t TextId, TExprToken Kind);
  void ErasePositions(int32_t First, int32_t Last);
  void CollectPossibleValues(IUsageAnalysis& Usage, TAbsSubprog* Routine, const TFirstLastArray* Intervals,
                             TExprValueArray& Values);
  // The steps of CollectPossibleValues: the variables whose paths give
  // values, and one path of one variable put into the copies.
  struct TPathVariable;
  struct TValueCopies;
  std::vector<TPathVariable> PathVariables(IUsageAnalysis& Usage, TAbsSubprog* Routine) const;
  bool ApplyPath(TPathVariable& P, int Index, TValueCopies& X) const;
  // On a path whose entry First is the expression's first, an entry of the
  // expression before this sub-expression's last place of Element hands Element to a
  // routine that may write it.
  bool WrittenByCallBefore(const TRefList& Path, int32_t First, const TAbsElement* Element) const;

  std::unique_ptr<std::byte[]> FTokenBlock;
};

}  // namespace kiv
