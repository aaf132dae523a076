// Expressions: conditions, right sides, arguments and indexes.
//
// The expression rule neither evaluates nor builds expressions and knows no
// precedence: it walks the tokens of one expression, hands every name to the
// designator rule, and keeps the depth of brackets and parentheses to know
// where the expression ends. On the way it records literal arguments of
// pending overloaded calls, feeds the Format-call collector, collects string
// and number literals for the checks, notes redundant zero initialisations,
// infers the type of inline variables from their initializer, and reads
// anonymous methods. The expression recorder sees the same tokens through the
// context; the rule only suspends it around anonymous methods.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flow/CodeStructures.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ElementLookups.h"
#include "model/Elements.h"
#include "model/TypeKinds.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/FormatCalls.h"
#include "parser/Overloads.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// What an operand of a group is, as its value's type goes.
enum TPlainTerm : uint8_t {
  ptSmall = 1,        // an integer within Integer's range
  ptWide = 2,         // an Int64
  ptReal = 4,         // a real of a known type
  ptRealLiteral = 8,  // a real number written out
  ptBoolean = 16,
  ptRecord = 32,
  ptOther = 64,  // any other value, or one the run does not know
};

// The plain term a value of type kind Kind is of; Real its type where it
// is a real.
uint8_t PlainTermOfKind(uint8_t Kind, const TAbsBaseElement* Type, const TAbsBaseElement*& Real) {
  Real = nullptr;
  switch (Kind) {
    case ktInt8: case ktInt16: case ktInt32: case ktUInt8: case ktUInt16:
      return ptSmall;
    case ktInt64:
      return ptWide;
    case ktBoolean:
      return ptBoolean;
    case ktRecord:
      return ptRecord;
    case ktDouble: case ktExtended: case ktFloat: case ktSingle: case ktReal:
      Real = BottomOrSelf(Type);
      return Real != nullptr && Real->IsType() ? ptReal : ptOther;
    default:
      return ptOther;
  }
}

// The plain term an element names: a variable's, a field's, a constant's
// or a function's result's type.
uint8_t PlainTermOf(const TAbsElement* Element, const TAbsBaseElement*& Real) {
  Real = nullptr;
  if (Element == nullptr || Element->IsType()) return ptOther;
  if (const TPascalFunction* F = AsFunction(Element)) Element = F->ResultVar.get();
  const TAbsTypedElement* Typed = AsTyped(Element);
  if (Typed == nullptr) return ptOther;
  return PlainTermOfKind(TypeKindOf(Typed), AsBase(Typed->PasType), Real);
}

bool IsLiteralKind(TToken Kind) {
  return Kind == toAnsiString || Kind == toUnicodeString || Kind == toInteger || Kind == toFloat;
}

}  // namespace

// Where its operands are plain numbers or truth values ((L > 3), (I + 1),
// (X - Y), (A and B)) the group's value is of the type they give: Term is
// what the operand being read is (a TPlainTerm, 0 before one), Terms
// those read, RealType the type of its real operands (nil where none or
// they are of types apart: RealsApart).
struct TParenGroup {
  TAbsBaseElement* Record = nullptr;
  int Operators = 0;
  int RecordCalls = 0;
  bool Mixed = false;
  uint8_t Term = 0;
  uint8_t Terms = 0;
  const TAbsBaseElement* TermReal = nullptr;
  const TAbsBaseElement* RealType = nullptr;
  bool RealsApart = false;
  bool Compares = false;
  bool Logic = false;
  bool Arithmetic = false;
  bool Divides = false;
  bool WholeOnly = false;
  // A conditional, a cast with "as" or an anonymous method stands at the
  // group's level: its value is not weighed.
  bool Opaque = false;
  // Operators the designator rule read with a number after a name (L + 1).
  int Taken = 0;
};

namespace {

// A whole number written out that is of Integer's range for sure (up to
// nine digits, or seven hexadecimal ones).
uint8_t IntegerLiteralTerm(std::string_view Text) {
  const bool Hex = !Text.empty() && Text.front() == '$';
  return Text.size() <= (Hex ? 8u : 9u) ? static_cast<uint8_t>(ptSmall) : static_cast<uint8_t>(ptOther);
}

// The operand read ends: its term joins those of the group.
void CommitTerm(TParenGroup& G) {
  if (G.Term == ptReal) {
    if (G.RealType == nullptr && !G.RealsApart) {
      G.RealType = G.TermReal;
    } else if (G.RealType != G.TermReal) {
      G.RealType = nullptr;
      G.RealsApart = true;
    }
  }
  G.Terms |= G.Term;
  G.Term = 0;
}

// An operator the designator rule read with a number after a name compares
// (L > 3): the value is a truth value, whatever the name's type.
bool IsTakenComparison(std::string_view Operator) {
  return !Operator.empty() && (Operator.front() == '<' || Operator.front() == '>' || Operator.front() == '=');
}

// An operator and the integer after it that the designator rule read
// with the name before them (L + 1, L > 3).
void NoteTakenOperand(TParenGroup& G, std::string_view Operator, std::string_view Number) {
  CommitTerm(G);
  ++G.Taken;
  if (IsTakenComparison(Operator)) {
    G.Compares = true;
  } else {
    switch (Operator.empty() ? ' ' : Operator.front()) {
      case '+': case '-': case '*': G.Arithmetic = true; break;
      case '/': G.Divides = true; break;
      default: G.Terms |= ptOther; break;
    }
  }
  G.Term = IntegerLiteralTerm(Number);
}

}  // namespace

// The state of one expression.
struct TCodeParser::TExpressionState {
  int Mode = 0;
  TAbsSubprog* Routine = nullptr;
  bool Collect = false;
  TAbsBaseElement* TypecastType = nullptr;
  int ArgIndex = -1;
  int ParenDepth = 0;
  int BracketDepth = 0;
  // The expression is what a cast takes that stands in a "[...]" argument.
  bool CastInConstructor = false;
  // The steering types in force where the value being read began: the
  // expression's own, or those at the "[" that opened its list. A comma ends
  // a value of an index or of a list, and what its operands left steering
  // (the type of Node.Owner in [Node.Owner, Head]) goes with it.
  int32_t ValueSteerDepth = 0;
  // Open conditional expressions (if C then A else B): their then and else
  // belong to the expression.
  int CondDepth = 0;
  // The depth (parentheses and brackets) of the outermost right operand of
  // "and" or "or" being read with short-circuit evaluation; -1 when none.
  int ShortCircuitDepth = -1;
  bool AfterDesignator = false;
  bool AfterIndex = false;  // the last token closed an index of what was designated
  // A sign "-" or a "not" opened the operand being read: the operator it
  // names ("negative", "logicalnot") is called when the operand is of a
  // record type.
  const char* PendingUnary = nullptr;
  TAbsElement* LastDesignated = nullptr;
  // LastDesignated is only the part before a member that was not found.
  bool LastMemberMissing = false;
  // LastDesignated is the whole right side of the assignment it follows
  // (the designator rule also takes an operator and a number after a name:
  // then it is not).
  bool WholeDesignator = false;
  // The last designator holds a value of a generic the run does not see,
  // or one of its elements (LastUnseenElement).
  const TAnalysisGlobals::TUnseenGeneric* LastUnseen = nullptr;
  bool LastUnseenElement = false;
  // The type of the value of the call LastDesignated is, where its
  // argument gives it (Low(TKind) a TKind), else nil.
  TAbsBaseElement* LastCallValueType = nullptr;
  // What LastDesignated was reached through (DesignatorReachedThrough).
  const TAbsBaseElement* LastReachedThrough = nullptr;
  // The indexes LastDesignated took after its name (DesignatorIndexes, and
  // those read after the designator); 0 where they are not known.
  int LastIndexes = 0;
  // The operands read: names, literals, and the indexes and "^" that take
  // a value out of what was named.
  int Operands = 0;
  // The expression began with "[": what its first value is, once read, and
  // the operands read when the list closed.
  bool List = false;
  std::optional<TExpressionValue> FirstListed;
  int OperandsAtListEnd = -1;
  bool Reporting = false;
  // An "@" operand read here ends where its kind is closed. When it went on
  // with "[" (@A[0], @(A[0])) its kind was turned into the bracketed one,
  // which this expression closes too; the expressions of the index, read
  // one level down, leave it open for the operand's own reference.
  bool AtOperandOpen = false;
  bool End = false;  // the expression ends at the current token
  // The values of the index this expression reads, when they are wanted.
  TIndexList* Index = nullptr;
  // An expression of literals and arithmetic alone (3 + 4, -1, 'a' + 'b',
  // 1 / 4), folded token by token (NoteLiteralToken): the literals read,
  // the token kind of its value (toInteger, toFloat once real, the first
  // string's), whether an integer literal is past Integer's range and
  // whether the first literal is one character. A list ([3 + 4, 5]) folds
  // its values from its "[", for the first of them.
  // The overloads of a record's operator whose symbol a name followed,
  // and that record and the symbol's place: the operand chooses among them
  // once it is read (ChooseWaitingOperator).
  std::vector<TAbsBaseElement*> WaitingOperators;
  const TPascalType* WaitingRecord = nullptr;
  TLoc WaitingOperatorLoc;
  // Each open "(" of a group: the record its value is of, where every
  // operator at the group's own level is a record's operator that gives
  // that record (X + Y, -X, X * 2); a member after its ")" ((X + Y).Ms) is
  // looked up there.
  using TGroupValue = TParenGroup;
  std::vector<TGroupValue> Groups;
  // The record the group whose ")" was read last computes, that way; an
  // operator right after the ")" ((X xor Y) shl 2, (X + 1) * 3) is that
  // record's.
  TPascalType* ClosedGroupRecord = nullptr;
  // The record the operators read so far at the expression's own level
  // give (X * 2 computes X's record), the level of the last of them (2 for
  // "*", "div" and the like, 3 for "+", "or", 4 for comparisons) and the
  // parentheses it stands in: an operator of that level or a looser one
  // next (X * 2 + 1) takes that value on its left.
  TPascalType* ChainRecord = nullptr;
  int ChainLevel = 0;
  int ChainParens = -1;
  // The steering types in force before such a record steered the member
  // after the group's ")": the member's designator takes it away.
  int32_t GroupSteerDepth = -1;
  bool LiteralsAlone = true;
  // LiteralsAlone before the current token: the token that ends the
  // expression (";", END) is no operand of it.
  bool LiteralsBeforeToken = true;
  int Literals = 0;
  TToken LiteralKind = toNone;
  bool WideLiteral = false;
  bool OneCharacter = false;
  // A comparison, an "in" or an "is" stood outside any parenthesis, index
  // or conditional expression: the value is a truth value, whatever its
  // operands are (V > W of two Variants is a Boolean).
  bool Compared = false;
  // A "+" stood at the expression's own level: characters joined so
  // (Ch + 'y', Ch + Other) make a string.
  bool Joined = false;
  // Of an inline variable's initializer, at the expression's own level: a
  // "+" or "-" joined two operands; the pointer operands read (the first
  // one's type) and whether an operand was neither a pointer nor a whole
  // number. A pointer moved by whole numbers (P + Length(Buf), N + P - 1)
  // stays a pointer of its type; an address (@X, @Buf[I], @Rec.Field) is a
  // pointer operand too. Each pointer counts with the sign of the "+" or "-"
  // before it: where they cancel (E - S, PAnsiChar(E) - PAnsiChar(S) + 1)
  // the value is the count between two pointers.
  bool Additive = false;
  int PointerOperands = 0;
  int AddressOperands = 0;
  int PointerBalance = 0;
  int NextSign = 1;
  TAbsBaseElement* PointerOperand = nullptr;
  // The type of what the first address was taken of: the element or the
  // field selected (@Buf[I], @Rec.Field), what "^" reads through it.
  TAbsBaseElement* AddressedType = nullptr;
  bool OtherOperand = false;
};

// Expression = { Operand | Operator | "(" Expression ")" | "[" Expression "]"
//              | IF Expression THEN Expression ELSE Expression | AnonymousMethod }
TCodeParser::TExpressionValue TCodeParser::ParseExpression(int Mode, TAbsSubprog* Routine, bool Collect,
                                                           TAbsBaseElement* TypecastType, int ArgIndex) {
  // Taken before anything can throw: a list left open would outlive its reader.
  TIndexList* const Index = std::exchange(OpenIndexList, nullptr);
  TNestingGuard Guard(*this);
  TParserContext& C = *Context;
  TFormatCallCollector& Format = FormatCallsOf(Globals());
  // An expression inside an argument that is no argument itself (the index
  // of Items[0] < Items[1]) leaves the argument at its place in the open
  // call: what the argument holds after it is still of that parameter.
  struct TArgIndexGuard {
    TParserContext& C;
    int32_t Enclosing;
    int32_t Depth;
    bool Nested;
    ~TArgIndexGuard() {
      if (Nested && C.ArgIndexStack.Count() == Depth) C.SetArgIndex(Enclosing);
    }
  } ArgGuard{C, C.CurrentArgIndex(), C.ArgIndexStack.Count(), ArgIndex < 0};
  C.SetArgIndex(ArgIndex);
  TExpressionState S;
  S.Mode = Mode;
  S.Routine = Routine;
  S.Collect = Collect;
  S.TypecastType = TypecastType;
  S.ArgIndex = ArgIndex;
  S.CastInConstructor = std::exchange(ExpressionCastInConstructor, false) && TypecastType != nullptr;
  S.Reporting = C.Recording != 0;
  S.Index = Index;
  S.ValueSteerDepth = C.SteeringTypeCount();
  // A right operand of "and" or "or" closes with the expression, also when
  // an error ends it.
  struct TShortCircuitGuard {
    TCodeParser& Parser;
    TExpressionState& State;
    ~TShortCircuitGuard() { Parser.CloseShortCircuitOperand(State); }
  } ShortCircuitGuard{*this, S};

  NextToken();
  if (C.TokenKind == toLeftBrack && OverloadCallPending()) AddLiteralArg(toLeftBrack, ArgIndex);
  S.List = C.TokenKind == toLeftBrack;

  while (!S.End && C.TokenKind != toEndOfFile) {
    C.AdvanceAfterHandler = true;
    bool Designator = false;
    const TTokenMark Step = TokenMark();
    // Overloads of an operator before this token wait for its operand.
    const bool Waiting = !S.WaitingOperators.empty();
    if (C.TokenKind == toInteger || C.TokenKind == toFloat || C.TokenKind == toAnsiString ||
        C.TokenKind == toUnicodeString) {
      if (C.TokenKind != toInteger && AtOwnLevelOfInlineInit(S)) S.OtherOperand = true;
      ++S.Operands;
    }
    S.LiteralsBeforeToken = S.LiteralsAlone;
    if (S.LiteralsAlone) NoteLiteralToken(S);
    NoteGroupTerm(S);
    switch (C.TokenKind) {
      case toSymbol:
        if (C.KeywordId == 0 || C.PrevKind == toDot) {
          Designator = true;
          break;
        }
        Designator = ReadExpressionKeyword(S);
        break;

      case toAnsiString:
      case toUnicodeString:
        ReadExpressionString(S);
        break;

      default:
        if (!IsOperatorSymbolToken(C.TokenKind)) SyntaxError(seExpressionToken);
        [[fallthrough]];
      case toInteger:
      case toFloat:
      case toEquals:
      case toDoubleDot:
      case toDot:
        ReadExpressionNumberOrOperator(S);
        break;

      case toColon:
      case toBackslash:
        break;

      case toLeftPar:
      case toRightPar:
        ReadExpressionParenthesis(S);
        break;

      case toLeftBrack:
      case toRightBrack:
        ReadExpressionBracket(S, Format);
        break;

      case toAssignment:
      case toSemicolon:
        if (TAbsPascalVariable* V = InlineVarTarget()) InferInlineVarType(V, S);
        C.AdvanceAfterHandler = false;
        S.End = true;
        break;

      case toCaret:
        ReadExpressionCaret(S, Format);
        break;

      case toComma:
        ReadExpressionComma(S);
        break;

      case toAt:
        C.PushStatementKind(skAtOperand);
        S.AtOperandOpen = true;
        break;
    }

    if (Designator) {
      ++S.Operands;
      ReadExpressionDesignator(S);
    }
    if (Waiting) ChooseWaitingOperator(S, Designator && !S.LastMemberMissing ? S.LastDesignated : nullptr);
    if (S.End) break;
    if (C.AdvanceAfterHandler)
      NextToken();
    else
      EnsureProgress(Step, false);
  }
  if (!S.WaitingOperators.empty()) ChooseWaitingOperator(S, nullptr);
  C.PopStatementKind(15);
  // A list is a set or an array, whatever its values.
  if (S.Mode == 1 && !S.List && LiteralValueKind(S) != toNone)
    NoteLiteralArgument(ArgKindOfToken(LiteralValueKind(S)), LiteralType(S), S.Routine, S.ArgIndex);
  if (S.Mode == 1 && S.Compared) NoteComparisonArgument(S.Routine, S.ArgIndex);
  else if (S.Mode == 1 && S.Joined) NoteJoinedArgument(S.Routine, S.ArgIndex);
  if (S.List) {
    // Only a list that is the whole expression ([A, B], not [A] + [B]).
    if (S.OperandsAtListEnd != S.Operands || !S.FirstListed) return {};
    TExpressionValue Listed = *S.FirstListed;
    Listed.Listed = true;
    return Listed;
  }
  return OperandValue(S);
}

TCodeParser::TExpressionValue TCodeParser::OperandValue(const TExpressionState& S) const {
  if (TPascalType* Type = LiteralType(S)) return {nullptr, Type, false};
  if (S.Operands != 1 || S.LastMemberMissing) return {};
  return {S.LastDesignated, nullptr, false};
}

TToken TCodeParser::LiteralValueKind(const TExpressionState& S) {
  return S.LiteralsAlone ? S.LiteralKind : toNone;
}

// The type of the value of literals and arithmetic alone: a whole number
// is an Integer, or an Int64 where a literal is past Integer's range, a
// real an Extended, one character alone a Char, any other string one of
// the run's string type.
TPascalType* TCodeParser::LiteralType(const TExpressionState& S) const {
  switch (LiteralValueKind(S)) {
    case toInteger: return PredefinedType(Globals(), S.WideLiteral ? "int64" : "integer");
    case toFloat: return PredefinedType(Globals(), "extended");
    case toAnsiString:
    case toUnicodeString:
      return S.Literals == 1 && S.OneCharacter ? PredefinedType(Globals(), "char") : StringTypeArgument();
    default: return nullptr;
  }
}

// --- the expression's steps ----------------------------------------------------------

void TCodeParser::EndAtOperand(TExpressionState& S) {
  Context->PopStatementKind(skAtOperand);
  if (S.AtOperandOpen) Context->PopStatementKind(skAtOperandBrackets);
  S.AtOperandOpen = false;
}

void TCodeParser::NoteComparison(TExpressionState& S) {
  if (S.ParenDepth == 0 && S.BracketDepth == 0 && S.CondDepth == 0) S.Compared = true;
}

void TCodeParser::NoteJoin(TExpressionState& S) {
  if (S.ParenDepth == 0 && S.BracketDepth == 0 && S.CondDepth == 0) S.Joined = true;
}

// Integer operands are combined bit by bit and both read; the left
// operand's type is not known here, so what follows an "and" or "or" of
// integers is taken as conditional too: a reader of the mark then misses a
// call that always runs rather than reporting one that may not.
void TCodeParser::OpenShortCircuitOperand(TExpressionState& S) {
  if (S.ShortCircuitDepth >= 0) return;
  if (Module != nullptr && Module->CompleteBoolEvalAt(CurrentLoc().Position)) return;
  S.ShortCircuitDepth = S.ParenDepth + S.BracketDepth;
  ++Context->ShortCircuitOperands;
}

void TCodeParser::CloseShortCircuitOperand(TExpressionState& S) {
  if (S.ShortCircuitDepth < 0) return;
  S.ShortCircuitDepth = -1;
  --Context->ShortCircuitOperands;
}

// "(" or ")" in an expression: a call through a procedural variable, a
// nested parenthesis, or the ")" that ends the expression.
void TCodeParser::ReadExpressionParenthesis(TExpressionState& S) {
  TParserContext& C = *Context;
  if (C.TokenKind == toLeftPar) {
    if (S.AfterDesignator) {
      // A call through a procedural variable: its type's parameters
      // tell how the arguments are passed.
      TAbsSubprog* Signature = ProcTypeSignatureOf(S.LastDesignated);
      ParseCallTail(Signature, Signature != nullptr);
      S.AfterDesignator = false;
    } else if (!OpenBareDesignatorGroup()) {
      // A name alone in parentheses that goes on after them ((P)^[I],
      // ((Arr))[I], (Rec).Field) is read through them as without them:
      // the designator its name begins takes the ")".
      ++S.ParenDepth;
      S.Groups.resize(S.ParenDepth);
      S.Groups.back() = {};
    }
    return;
  }
  EndAtOperand(S);
  if (S.BracketDepth > 0 || S.ParenDepth > 0 || S.Mode == 2) {
    if (S.ParenDepth > 0) {
      if (S.BracketDepth == 0 && static_cast<int>(S.Groups.size()) == S.ParenDepth) {
        TExpressionState::TGroupValue G = S.Groups.back();
        S.Groups.pop_back();
        const bool OfRecord = !G.Mixed && G.Record != nullptr && G.Operators > 0 && G.RecordCalls == G.Operators;
        S.ClosedGroupRecord = OfRecord ? AsType(G.Record) : nullptr;
        const TAbsBaseElement* Plain = OfRecord ? nullptr : PlainGroupType(G);
        if (C.PeekTokenKind() == toDot && (OfRecord || Plain != nullptr)) {
          S.GroupSteerDepth = C.SteeringTypeCount();
          C.PushSteeringType(OfRecord ? G.Record : const_cast<TAbsBaseElement*>(Plain), stkResult);
        }
        // The group is an operand of the one around it.
        if (!S.Groups.empty() && static_cast<int>(S.Groups.size()) == S.ParenDepth - 1) {
          TExpressionState::TGroupValue& Outer = S.Groups.back();
          Outer.Term = OfRecord || Plain == nullptr ? static_cast<uint8_t>(ptOther)
                                                    : PlainTermOfKind(TypeKindOf(Plain), Plain, Outer.TermReal);
        }
      }
      --S.ParenDepth;
    }
    if (S.ShortCircuitDepth > S.ParenDepth + S.BracketDepth) CloseShortCircuitOperand(S);
    return;
  }
  C.CloseFreeAndNilArgument();
  S.End = true;
}

bool TCodeParser::OpenBareDesignatorGroup() {
  const TStatementBuf::TBareGroup G = StatementBuf->BareGroupAt(StatementBuf->GetCurrent());
  if (G.Closes == 0 || G.After >= StatementBuf->GetCount()) return false;
  const TToken After = StatementBuf->KindAt(G.After);
  if (After != toCaret && After != toLeftBrack && After != toDot) return false;
  BareGroupOpen = G.Closes;
  for (int32_t K = 1; K < G.Closes; ++K) NextToken();
  return true;
}

// "[" or "]" in an expression: an index after a designator, a set
// constructor, or the "]" that ends the expression.
void TCodeParser::ReadExpressionBracket(TExpressionState& S, TFormatCallCollector& Format) {
  TParserContext& C = *Context;
  if (C.TokenKind == toLeftBrack) {
    // An index right after that index ((Obj as TRows)[0][1]) is the
    // element's: an object is read through its class's default array
    // property.
    TPascalProperty* const ElementDefault = S.AfterIndex ? C.DefaultPropertyOfIndexedElement() : nullptr;
    S.AfterIndex = false;
    // After a "^" it indexes what the pointer points at (F(X)^[I]).
    if (S.AfterDesignator || ElementDefault != nullptr || C.PrevKind == toCaret) {
      // What a call returns, indexed (Counters(2)[0]), is read through its
      // type's default array property, as is what an "as" cast gives
      // ((Obj as TList)[0]).
      TPascalProperty* Default = ElementDefault;
      if (Default == nullptr && (C.SteeringKindOrZero() == stkResult || C.SteeringKindOrZero() == stkAsCast))
        if (const TPascalType* T = AsType(C.SteeringType()); T != nullptr && T->DefaultProperty != nullptr &&
                                                               T->DefaultProperty->IsProperty())
          Default = static_cast<TPascalProperty*>(T->DefaultProperty);
      ++S.Operands;
      const TLoc IndexLoc = CurrentLoc();
      const TToken IndexStart = C.PeekTokenKind();
      const size_t MetBefore = Globals().Scratch().StatementElements.size();
      if (Default != nullptr) ReadDefaultPropertyOfValue(*Default, IndexLoc);
      // An index of what a call returns or a cast gives (F(X)[0].M): the
      // element steers what follows the "]"; so does what the element's
      // default property gives.
      if (ElementDefault != nullptr)
        C.ReplaceSteeringType(ElementDefault->GetBaseType());
      else
        C.BeginIndexSteering();
      const int32_t SteerDepth = C.SteeringTypeCount();
      ParseExpression(2, nullptr, false, S.TypecastType, -1);
      C.EndIndexSteering(SteerDepth);
      if (Default != nullptr) ChooseDefaultPropertyOfValue(*Default, IndexStart, MetBefore, IndexLoc);
      NoteElementOfCallAsWithObject(S.LastDesignated);
      S.AfterDesignator = false;
      S.AfterIndex = true;
      // Of what a call gives or a pointer points at: not counted.
      S.LastIndexes = 0;
    } else {
      if (S.BracketDepth == 0) S.ValueSteerDepth = C.SteeringTypeCount();
      ++S.BracketDepth;
      if (S.Collect && S.ArgIndex >= 1 && C.PeekTokenKind() != toRightBrack) Format.AddArg();
    }
    return;
  }
  EndAtOperand(S);
  if (S.BracketDepth == 0 && S.ParenDepth == 0 && (S.Mode == 0 || S.Mode == 2)) {
    S.End = true;
    return;
  }
  NoteListValue(S);
  if (S.BracketDepth > 0) --S.BracketDepth;
  if (S.ShortCircuitDepth > S.ParenDepth + S.BracketDepth) CloseShortCircuitOperand(S);
  if (S.List && S.BracketDepth == 0 && S.ParenDepth == 0 && S.OperandsAtListEnd < 0) S.OperandsAtListEnd = S.Operands;
}

// A "," or "]" in the list an expression begins with: the first value ends
// at the first of them.
void TCodeParser::NoteListValue(TExpressionState& S) {
  if (S.List && !S.FirstListed && S.BracketDepth == 1 && S.ParenDepth == 0) S.FirstListed = OperandValue(S);
}

// "^" in an expression: a dereference of what was designated.
void TCodeParser::ReadExpressionCaret(TExpressionState& S, TFormatCallCollector& Format) {
  TParserContext& C = *Context;
  // A caret where an operand is due is a control character (^M): the letter
  // after it names no identifier. A dereference follows what it points through.
  if (!S.AfterDesignator && C.PrevKind != toSymbol && C.PrevKind != toRightPar && C.PrevKind != toRightBrack &&
      C.PrevKind != toCaret) {
    NextToken();
    if (C.TokenKind == toSymbol && C.Text.size() == 1) {
      ++S.Operands;
      return;
    }
    C.AdvanceAfterHandler = false;
  }
  if (S.Collect && S.ArgIndex == 1) Format.AddToken(toCaret, nullptr);
  if (S.ArgIndex >= 0 && OverloadCallPending()) ExtendDesignatorArg(nullptr, S.ArgIndex);
  ++S.Operands;
  const bool AfterCall = S.AfterDesignator;
  S.AfterDesignator = false;
  if (TAbsTypedElement* Steer = AsTyped(C.SteeringType()))
    if (Steer->BaseType != nullptr) C.ReplaceSteeringType(Steer->BaseType);
  // The record a called function's pointer points at is the with object
  // (with F(X)^ do): the body names its members.
  if (AfterCall && C.InWithObjectExpression())
    if (const TPascalFunction* F = AsFunction(S.LastDesignated)) {
      const TAbsTypedElement* Result = AsTyped(F->ResultType());
      TAbsBaseElement* Pointee = Result != nullptr && Result->PasTypeKind == ktPointer ? Result->BaseType : nullptr;
      const int32_t I = WithStack.FindEntry(C.WithDepth, WithObjectIndex);
      if (Pointee != nullptr && Pointee->IsType() && I >= 0 && WithStack.ElementAt(I) != nullptr &&
          WithStack.ElementAt(I)->IsFunctionOrDescendant()) {
        RecordWithObject(Pointee, Pointee, 0);
        NoteWithObjectFromArgument(*F);
      }
    }
}


// What the expression's value was taken from so far is left behind: the
// operands that follow give it.
void TCodeParser::ForgetOperandsRead(TExpressionState& S) {
  S.AfterDesignator = false;
  S.LastDesignated = nullptr;
  S.ChainRecord = nullptr;
  S.LastMemberMissing = false;
  S.LastUnseen = nullptr;
  S.LastUnseenElement = false;
  S.LastCallValueType = nullptr;
  S.LastReachedThrough = nullptr;
  S.LastIndexes = 0;
  S.Operands = 0;
  S.LiteralsAlone = true;
  S.Literals = 0;
  S.LiteralKind = toNone;
  S.WideLiteral = false;
  S.OneCharacter = false;
}

// A keyword inside an expression: an operator, a word of a conditional
// expression, a word that ends the expression, or an anonymous method.
// True when the word is read as a designator.
bool TCodeParser::ReadExpressionKeyword(TExpressionState& S) {
  TParserContext& C = *Context;
  switch (C.KeywordId) {
    case kwNot:
      // A "not" before a name opens that operand (not Flag, not Items[I]);
      // before "(" it negates what the group computes.
      if (C.PeekTokenKind() == toSymbol && C.PeekKeywordId() == 0) S.PendingUnary = "logicalnot";
      [[fallthrough]];
    case kwAnd:
    case kwAs:
    case kwDiv:
    case kwFile:
    case kwIn:
    case kwInherited:
    case kwMod:
    case kwOr:
    case kwShl:
    case kwShr:
    case kwXor:
      // An operator word after an operand of a record type calls the
      // record's operator of its name.
      if (C.KeywordId != kwNot) NoteOperatorCall(S);
      // An operator stands between: a "[" or "(" after it is no index
      // or call of the operand before it. Inside a cast, the cast takes
      // what the operator computes (Boolean(not B), Byte(1 shl K)).
      S.AfterDesignator = false;
      NoteGroupOperator(S);
      if (C.KeywordId != kwAs && C.KeywordId != kwFile && C.KeywordId != kwInherited && C.InTypecast())
        C.MarkTypecastOperand();
      if (C.KeywordId == kwIn) NoteComparison(S);
      if (C.KeywordId == kwAnd || C.KeywordId == kwOr) OpenShortCircuitOperand(S);
      break;
    case kwIf:
      ++S.CondDepth;
      S.AfterDesignator = false;
      S.ChainRecord = nullptr;
      break;
    case kwThen:
      // The branch of a conditional expression begins a value of its own.
      S.ChainRecord = nullptr;
      if (S.CondDepth > 0) break;
      [[fallthrough]];
    case kwDo:
    case kwDownto:
    case kwOf:
    case kwTo:
      if (C.KeywordId == kwDo) WithObjectIndex = 0;
      EndAtOperand(S);
      // The start value of a for loop's inline variable gives its type.
      if (C.KeywordId == kwTo || C.KeywordId == kwDownto)
        if (TAbsPascalVariable* V = InlineVarTarget()) InferInlineVarType(V, S);
      S.End = true;
      break;
    case kwElse:
      if (S.CondDepth > 0) {
        // The value of a conditional expression is that of its branches:
        // the else branch's is read afresh, as the whole expression's (var
        // Caption := if Name in Names then 'known' else 'new' is a string).
        if (--S.CondDepth == 0) ForgetOperandsRead(S);
        break;
      }
      [[fallthrough]];
    case kwEnd:
    case kwExcept:
    case kwFinalization:
    case kwFinally:
    case kwUntil:
      EndAtOperand(S);
      if (S.Mode == 0) {
        // The statement ends here as at ";".
        if (TAbsPascalVariable* V = InlineVarTarget()) InferInlineVarType(V, S);
        C.AdvanceAfterHandler = false;
        S.End = true;
      } else {
        if (Target() < 2) SyntaxError(seExpressionEndWordInArgs);
        if (C.KeywordId == kwEnd) {
          C.AdvanceAfterHandler = false;
          S.End = true;
        } else {
          return true;
        }
      }
      break;
    case kwFunction:
    case kwProcedure: {
      // An anonymous method handed to an overloaded routine is one of
      // its arguments, told apart by its kind and parameter count.
      TOverloadCallParam* Method = OverloadCallPending() ? AddAnonymousMethodArg(S.ArgIndex) : nullptr;
      int32_t Params = 0;
      ParseAnonymousMethodAt(seAnonymousFunctionTooEarly, seAnonymousProcedureTooEarly, &Params);
      if (Method != nullptr) Method->MethodParamCount = Params;
      break;
    }
    case kwIs:
      NoteComparison(S);
      if (C.PeekTokenKind() == toSymbol && C.PeekKeywordId() == kwNot && Target() < 118)
        SyntaxError(seIsNotTooEarly);
      break;
    case kwNil:
      if (OverloadCallPending()) AddLiteralArg(toNone, S.ArgIndex);
      break;
    case kwTry:
      ParseTryStatement();
      break;
    case kwOn:
      // No operator: in an expression the word is always a name (X := On).
      TakeKeywordAsName();
      return true;
    default:
      return true;
  }
  return false;
}

// A string literal.
void TCodeParser::ReadExpressionString(TExpressionState& S) {
  TParserContext& C = *Context;
  TFormatCallCollector& Format = FormatCallsOf(Globals());
  if (S.Collect) {
    if (S.ArgIndex == 0)
      Format.AddFormatText(C.TokenKind, nullptr, C.Text);
    else
      Format.AddToken(C.TokenKind, nullptr);
  }
  if (S.Reporting) {
    NoteZeroInitLiteral();
    const TLoc Loc = CurrentLoc();
    if (C.Text.size() > 1 && IsReported(Loc))
      Structures().StringLiterals->AddWithLoc(C.Text, Loc);
  }
  S.AfterDesignator = false;
  if (OverloadCallPending()) AddLiteralArg(C.TokenKind, S.ArgIndex);
  // A member named after the literal ('Name'.ToUpper) is one of its type,
  // as after a group of a known type.
  if (C.PeekTokenKind() == toDot)
    if (TPascalType* Type = LiteralCharCount(C.Text) == 1 ? PredefinedType(Globals(), "char") : StringTypeArgument()) {
      S.GroupSteerDepth = C.SteeringTypeCount();
      C.PushSteeringType(Type, stkResult);
    }
}

void TCodeParser::NoteLiteralToken(TExpressionState& S) {
  const TParserContext& C = *Context;
  switch (C.TokenKind) {
    case toInteger: {
      int64_t Value = 0;
      if (ParseIntegerLiteral(C.Text, Value) &&
          (Value > std::numeric_limits<int32_t>::max() || Value < std::numeric_limits<int32_t>::min()))
        S.WideLiteral = true;
      [[fallthrough]];
    }
    case toAnsiString:
    case toUnicodeString:
      if (S.Literals++ == 0) S.OneCharacter = LiteralCharCount(C.Text) == 1;
      if (S.LiteralKind == toNone) S.LiteralKind = C.TokenKind;
      break;
    // A real literal or a "/" makes a number real.
    case toFloat:
    case toDiv:
      if (C.TokenKind == toFloat) ++S.Literals;
      if (S.LiteralKind == toNone || S.LiteralKind == toInteger) S.LiteralKind = toFloat;
      break;
    // The brackets around the values of a list: its first value is
    // taken at its end (NoteListValue).
    case toLeftBrack:
    case toRightBrack:
      if (S.List && S.BracketDepth == (C.TokenKind == toLeftBrack ? 0 : 1)) break;
      S.LiteralsAlone = false;
      break;
    case toPlus:
    case toMinus:
    case toMultiply:
    case toLeftPar:
    case toRightPar:
    case toComma:
      break;
    case toSymbol:
      if (C.PrevKind != toDot && (C.KeywordId == kwDiv || C.KeywordId == kwMod || C.KeywordId == kwShl ||
                                  C.KeywordId == kwShr || C.KeywordId == kwAnd || C.KeywordId == kwOr ||
                                  C.KeywordId == kwXor || C.KeywordId == kwNot))
        break;
      [[fallthrough]];
    // A name, a comparison, a set or an address gives a value of its own.
    default:
      S.LiteralsAlone = false;
  }
}

namespace {

// The name of the class operator that the operator symbol or word at the
// current token calls ("<" and ">" take a following "=" or ">"), or
// nullptr. "and", "or" and "xor" call the bitwise operator of the name, or
// the logical one where the record declares that (Also).
const char* OperatorNameAt(const TParserContext& C, const char** Also = nullptr) {
  const TToken Next = C.PeekTokenKind();
  if (C.TokenKind == toSymbol && C.PrevKind != toDot) {
    const auto Pair = [Also](const char* Bitwise, const char* Logical) {
      if (Also != nullptr) *Also = Logical;
      return Bitwise;
    };
    switch (C.KeywordId) {
      case kwAnd: return Pair("bitwiseand", "logicaland");
      case kwOr: return Pair("bitwiseor", "logicalor");
      case kwXor: return Pair("bitwisexor", "logicalxor");
      case kwDiv: return "intdivide";
      case kwMod: return "modulus";
      case kwShl: return "leftshift";
      case kwShr: return "rightshift";
      default: return nullptr;
    }
  }
  switch (C.TokenKind) {
    case toEquals: return "equal";
    case toPlus: return "add";
    case toMinus: return "subtract";
    case toMultiply: return "multiply";
    case toDiv: return "divide";
    case toLeftChevron:
      return Next == toRightChevron ? "notequal" : Next == toEquals ? "lessthanorequal" : "lessthan";
    case toRightChevron: return Next == toEquals ? "greaterthanorequal" : "greaterthan";
    default: return nullptr;
  }
}

// How loosely the operator at the current token binds: 2 for the
// multiplying ones, 3 for the adding ones, 4 for the comparisons; 0 for
// any other token.
int OperatorLevelAt(const TParserContext& C) {
  if (C.TokenKind == toSymbol && C.PrevKind != toDot) {
    switch (C.KeywordId) {
      case kwAnd: case kwDiv: case kwMod: case kwShl: case kwShr: return 2;
      case kwOr: case kwXor: return 3;
      default: return 0;
    }
  }
  switch (C.TokenKind) {
    case toMultiply: case toDiv: return 2;
    case toPlus: case toMinus: return 3;
    case toEquals: case toLeftChevron: case toRightChevron: return 4;
    default: return 0;
  }
}

// The record the overloads Found give, when the first of them gives one.
TPascalType* RecordResultOf(const std::vector<TAbsBaseElement*>& Found) {
  const TPascalFunction* F = Found.empty() ? nullptr : AsFunction(Found.front());
  TPascalType* Type = F != nullptr ? AsType(F->ResultType()) : nullptr;
  return Type != nullptr && Type->IsRecordType() ? Type : nullptr;
}

// Of the overloads Found of a record's operator, those that take two
// operands and whose right one is of the record's type (SameType), or of
// another type (not SameType).
std::vector<TAbsBaseElement*> OverloadsBySide(const std::vector<TAbsBaseElement*>& Found, const TPascalType* Record,
                                              bool SameType) {
  std::vector<TAbsBaseElement*> Chosen;
  for (TAbsBaseElement* M : Found) {
    // An overload of the name that takes one operand (a unary "-") is not
    // the one a symbol between two operands calls.
    const auto* Overload = static_cast<const TAbsSubprog*>(M);
    if (Overload->ParamCount() < 2) continue;
    const TPascalParameter* Right = Overload->GetParam(1);
    if (Right == nullptr || (Right->PasType == Record) == SameType) Chosen.push_back(M);
  }
  return Chosen;
}

// Of the overloads Found of a binary operator, those whose left operand is
// of the type Record (or not known).
std::vector<TAbsBaseElement*> OverloadsTakingOnLeft(const std::vector<TAbsBaseElement*>& Found,
                                                    const TPascalType* Record) {
  std::vector<TAbsBaseElement*> Chosen;
  for (TAbsBaseElement* M : Found) {
    const auto* Overload = static_cast<const TAbsSubprog*>(M);
    if (Overload->ParamCount() < 2) continue;
    const TPascalParameter* Left = Overload->GetParam(0);
    if (Left == nullptr || Left->PasType == nullptr || TypeIdentityOf(Left->PasType) == Record) Chosen.push_back(M);
  }
  return Chosen;
}

// The right operand Right of an operator takes a value of type kind Kind
// as it is, as the language widens numbers: an integer where it takes an
// integer or a real, a real where a real, a string where a string.
bool TakesValueOfKind(const TPascalParameter* Right, int Kind) {
  const int Wanted = TypeKindOf(Right);
  return TakesNumberAsIs(Wanted, Kind) || (IsStringKind(Kind) && IsStringKind(Wanted));
}

// The token after a designator ends it as an operand of a symbol before
// it: no index, dereference, member, call, or operator that binds closer.
bool EndsOperand(TToken Kind, uint8_t KeywordId) {
  if (Kind == toLeftBrack || Kind == toCaret || Kind == toDot || Kind == toLeftPar || Kind == toMultiply ||
      Kind == toDiv)
    return false;
  return Kind != toSymbol || (KeywordId != kwDiv && KeywordId != kwMod && KeywordId != kwAnd && KeywordId != kwShl &&
                              KeywordId != kwShr && KeywordId != kwAs);
}

}  // namespace

// The record type of an operand (a function's value is its result's; an
// array's element when the operand ends with its index), or nullptr.
// Indexes, when known, are those the operand took: fewer than the array's
// dimensions give one of its inner arrays (Twigs[1] of an array of arrays),
// no element. Self in a record's method (IsSelf), found as the record's
// type, is the value the method runs on. A typed pointer that the operand
// dereferences (P^) or indexes (P[I] counts in the values it points at,
// Rows[I] indexes the array it points at) stands for the value it reaches.
TPascalType* TCodeParser::RecordOfOperand(TAbsElement* Designated, bool Indexed, int Indexes, bool IsSelf,
                                          bool Dereferenced) {
  if (TPascalType* Own = AsType(Designated); IsSelf && !Indexed && Own != nullptr && Own->IsRecordType()) return Own;
  const TAbsBaseElement* Operand = AsBase(Designated);
  if (const TPascalFunction* F = AsFunction(Designated); F != nullptr && F->ResultVar) Operand = F->ResultVar.get();
  TAbsBaseElement* Type = Operand != nullptr ? Operand->PasType : nullptr;
  if (const TAbsTypedElement* Pointer = AsTyped(Operand);
      (Dereferenced || Indexed) && Pointer != nullptr && Pointer->IsPointerType()) {
    const TAbsTypedElement* Pointee = AsTyped(Pointer->BaseType);
    if (Pointee == nullptr) return nullptr;
    if (!Indexed || !Pointee->IsArrayType()) {
      Type = Pointer->BaseType;
      Indexed = false;
    } else {
      Operand = Pointee;
      Type = nullptr;
    }
  }
  // An array whose type is written in its declaration holds its element
  // type itself.
  if (const uint8_t Kind = TypeKindOf(Operand); Indexed && (Kind == ktArrayDyn || Kind == ktArrayStat))
    if (const TAbsTypedElement* Array = AsTyped(Type != nullptr ? Type : Operand)) {
      if (Indexes > 0 && Indexes < Array->DimensionCount()) return nullptr;
      Type = Array->BaseType;
    }
  // A record named through an alias (UInt24 = TUInt24Rec) is the record.
  TPascalType* Record = AsType(const_cast<TAbsBaseElement*>(TypeIdentityOf(Type)));
  return Record != nullptr && Record->IsRecordType() ? Record : nullptr;
}

namespace {

// The class operators of Record named NameId, each once.
std::vector<TAbsBaseElement*> OperatorsNamed(const TPascalType& Record, int32_t NameId) {
  std::vector<TAbsBaseElement*> Found;
  for (const TMembers* List : {&Record.ClassMembers, &Record.Members})
    for (TAbsBaseElement* M : List->Items)
      if (M != nullptr && M->NameId == NameId && M->ElemClass() == TElemClass::PascalOperator &&
          std::find(Found.begin(), Found.end(), M) == Found.end())
        Found.push_back(M);
  return Found;
}

}  // namespace

// An operator symbol or word right after an operand whose type is a record: the
// record's class operator of that name is called. Of several overloads,
// those whose right operand has the record's type when "(" comes next, the
// others when a literal does; when a name does, they wait for the operand,
// whose type chooses (ChooseWaitingOperator).
void TCodeParser::NoteOperatorCall(TExpressionState& S) {
  TParserContext& C = *Context;
  TPascalType* const Closed = std::exchange(S.ClosedGroupRecord, nullptr);
  const int Level = OperatorLevelAt(C);
  // The value computed so far at this level is the left operand of an
  // operator that binds no closer than the one that computed it.
  const bool Chained = Level > 0 && S.BracketDepth == 0 && S.ChainRecord != nullptr &&
                       S.ChainParens == S.ParenDepth && Level >= S.ChainLevel;
  TPascalType* Record = Chained ? std::exchange(S.ChainRecord, nullptr) : nullptr;
  if (Record == nullptr && Closed != nullptr && C.PrevKind == toRightPar) Record = Closed;
  if (Record == nullptr && (!S.AfterDesignator || S.LastDesignated == nullptr)) return;
  if (Record == nullptr)
    Record = RecordOfOperand(S.LastDesignated, C.PrevKind == toRightBrack, S.LastIndexes, C.IsSelf != 0,
                             C.PrevKind == toCaret);
  if (Record == nullptr) return;
  const char* Also = nullptr;
  const char* Name = OperatorNameAt(C, &Also);
  if (Name == nullptr) return;
  bool Known = false;
  std::vector<TAbsBaseElement*> Found;
  for (const char* Each : {Name, Also})
    if (const int32_t NameId = Each != nullptr ? Globals().LookupName(Each) : -1; NameId >= 0) {
      Known = true;
      for (TAbsBaseElement* M : OperatorsNamed(*Record, NameId)) Found.push_back(M);
    }
  if (!Known) return;
  // The record is the left operand: of overloads that take it there and
  // others that take another value on the left (LessThan(Cardinal, TKey)),
  // the first are called.
  if (std::vector<TAbsBaseElement*> Left = OverloadsTakingOnLeft(Found, Record); !Left.empty())
    Found = std::move(Left);
  // What the operator computes goes on at this level, unless it binds
  // closer than the value it stands in ((X + Y * 2) leaves X + ...).
  if (Level > 0 && S.BracketDepth == 0 && (Chained || S.ChainRecord == nullptr || S.ChainParens != S.ParenDepth)) {
    S.ChainRecord = RecordResultOf(Found);
    S.ChainLevel = Level;
    S.ChainParens = S.ParenDepth;
  }
  if (Found.size() > 1) {
    // The operand comes after the whole symbol: "<>", "<=" and ">=" are two
    // tokens.
    const TToken Second = C.PeekTokenKind();
    const bool Paired = (C.TokenKind == toLeftChevron && (Second == toRightChevron || Second == toEquals)) ||
                        (C.TokenKind == toRightChevron && Second == toEquals);
    const TToken Next = Paired ? C.LookAheadKind(1) : Second;
    if (Next == toSymbol && (Paired || C.PeekKeywordId() == 0) && S.WaitingOperators.empty()) {
      S.WaitingOperators = std::move(Found);
      S.WaitingRecord = Record;
      S.WaitingOperatorLoc = CurrentLoc();
      return;
    }
    const bool SameType = Next == toSymbol || Next == toLeftPar || Next == toRightChevron || Next == toEquals;
    if (std::vector<TAbsBaseElement*> Chosen = OverloadsBySide(Found, Record, SameType); !Chosen.empty())
      Found = std::move(Chosen);
  }
  CallOperators(Found, CurrentLoc());
  NoteGroupRecordCall(S, Found, Record);
}

// The operand after the symbol is read: one of the record's type takes the
// overloads whose right operand is of that type; one of a number or string
// type those that take its value as it is (an Integer where a Double is
// taken: no conversion of the record's is needed). Where its type is not
// known, or none takes it so, the operand is taken as the record's, as for
// any name.
void TCodeParser::ChooseWaitingOperator(TExpressionState& S, const TAbsElement* Operand) {
  // A function's value is its result's.
  if (const TPascalFunction* F = AsFunction(Operand); F != nullptr) Operand = F->ResultVar.get();
  const TAbsTypedElement* Value = AsTyped(Operand);
  const TParserContext& C = *Context;
  // A typed pointer that the designator dereferences (P^) reaches the
  // value that chooses.
  const TAbsTypedElement* Pointee = Value != nullptr && Value->PasTypeKind == ktPointer ? AsTyped(Value->BaseType)
                                                                                       : nullptr;
  if (Pointee != nullptr && (C.AdvanceAfterHandler ? C.TokenKind : C.PrevKind) == toCaret) {
    ChooseWaitingOperator(S, TypeKindOf(Pointee), Pointee);
    return;
  }
  ChooseWaitingOperator(S, Value != nullptr ? static_cast<int>(TypeKindOf(Value)) : int{ktUnknown},
                        Value != nullptr ? Value->PasType : nullptr);
}

// The same for an operand of type kind Kind and type Type (nullptr when
// not known).
void TCodeParser::ChooseWaitingOperator(TExpressionState& S, int Kind, const TAbsBaseElement* Type) {
  std::vector<TAbsBaseElement*> Found = std::move(S.WaitingOperators);
  S.WaitingOperators.clear();
  const TPascalType* Record = S.WaitingRecord;
  const TParserContext& C = *Context;
  const bool Ends = C.AdvanceAfterHandler ? EndsOperand(C.PeekTokenKind(), C.PeekKeywordId())
                                          : EndsOperand(C.TokenKind, C.KeywordId);
  std::vector<TAbsBaseElement*> Chosen;
  if (Kind != ktUnknown && Ends && Type != Record) {
    for (TAbsBaseElement* M : OverloadsBySide(Found, Record, false))
      if (TakesValueOfKind(static_cast<const TAbsSubprog*>(M)->GetParam(1), Kind)) Chosen.push_back(M);
  }
  if (Chosen.empty()) Chosen = OverloadsBySide(Found, Record, true);
  if (!Chosen.empty()) Found = std::move(Chosen);
  CallOperators(Found, S.WaitingOperatorLoc);
  NoteGroupRecordCall(S, Found, Record);
}

void TCodeParser::CallOperators(const std::vector<TAbsBaseElement*>& Called, const TLoc& Loc) {
  TRefFlags Flags;
  Flags.Include(TRefFlag::Read);
  Flags.Include(TRefFlag::Implicit);
  for (TAbsBaseElement* M : Called) {
    M->AddReference(Loc, Flags, Context.get());
    LinkImplicitCall(M, Context.get());
    M->SetCalledAsFunc(true);  // the expression goes on with its result
  }
}

// A "-" that opens an operand (X := -V, F(-V), A + -B), not one between two
// operands.
bool TCodeParser::IsSignAtOperand(const TExpressionState& S) const {
  const TParserContext& C = *Context;
  if (C.TokenKind != toMinus || S.AfterDesignator) return false;
  const TToken Prev = C.PrevKind;
  return Prev == toAssignment || Prev == toLeftPar || Prev == toComma || Prev == toLeftBrack || IsOperatorToken(Prev);
}

// The operand after a sign "-" or a "not" is of a record type: the
// record's operator Name (Negative, LogicalNot) is called.
void TCodeParser::NoteUnaryCall(TExpressionState& S, const char* Name) {
  TPascalType* Record = RecordOfOperand(S.LastDesignated, Context->PrevKind == toRightBrack, S.LastIndexes, false,
                                        Context->PrevKind == toCaret);
  if (Record == nullptr) return;
  const int32_t NameId = Globals().LookupName(Name);
  if (NameId < 0) return;
  const std::vector<TAbsBaseElement*> Found = OperatorsNamed(*Record, NameId);
  CallOperators(Found, CurrentLoc());
  NoteGroupRecordCall(S, Found, Record);
}

// The innermost open group, where the current token stands at its own
// level (not in an index or a list inside it); nil elsewhere.
TParenGroup* TCodeParser::OwnGroup(TExpressionState& S) {
  if (S.Groups.empty() || static_cast<int>(S.Groups.size()) != S.ParenDepth || S.BracketDepth > 0) return nullptr;
  return &S.Groups.back();
}

// The current token as a part of a plain group's value: an operator ends
// the operand before it and tells what the group computes; a literal is an
// operand; an index, a dereference, an address, a call through a value, a
// string or nil make the operand one of no plain type.
void TCodeParser::NoteGroupTerm(TExpressionState& S) {
  TParenGroup* G = OwnGroup(S);
  if (G == nullptr) return;
  const TParserContext& C = *Context;
  const auto Commit = [G] { CommitTerm(*G); };
  const uint8_t Word = C.TokenKind == toSymbol && C.PrevKind != toDot ? C.KeywordId : 0;
  switch (C.TokenKind) {
    case toInteger:
      G->Term = IntegerLiteralTerm(C.Text);
      return;
    case toFloat: G->Term = ptRealLiteral; return;
    case toAnsiString:
    case toUnicodeString:
    case toLeftBrack:
    case toCaret:
    case toAt:
      G->Term = ptOther;
      return;
    case toLeftPar:
      if (S.AfterDesignator) G->Term = ptOther;
      return;
    case toEquals:
    case toLeftChevron:
    case toRightChevron:
      Commit();
      G->Compares = true;
      return;
    case toPlus:
    case toMinus:
    case toMultiply:
      Commit();
      G->Arithmetic = true;
      return;
    case toDiv:
      Commit();
      G->Divides = true;
      return;
    default: break;
  }
  switch (Word) {
    case kwIn:
    case kwIs:
      Commit();
      G->Compares = true;
      break;
    case kwAnd:
    case kwOr:
    case kwXor:
    case kwNot:
      Commit();
      G->Logic = true;
      break;
    case kwDiv:
    case kwMod:
    case kwShl:
    case kwShr:
      Commit();
      G->WholeOnly = true;
      break;
    case kwAs:
    case kwIf:
    case kwFunction:
    case kwProcedure:
      G->Opaque = true;
      break;
    case kwNil:
    case kwInherited:
      G->Term = ptOther;
      break;
    default: break;
  }
}

// The type of the value of a group of plain terms at its ")", or nil: a
// comparison, an "in" or an "is" gives a Boolean; Booleans joined by "and",
// "or", "xor" or "not" a Boolean; numbers joined by arithmetic a real where
// one is real or "/" divides (of the real operands' type where they have
// one), else an Int64 where one is, else an Integer.
const TAbsBaseElement* TCodeParser::PlainGroupType(TParenGroup& G) const {
  CommitTerm(G);
  if ((G.Operators == 0 && G.Taken == 0) || G.Opaque || G.Terms == 0 || G.RecordCalls > 0 ||
      (G.Terms & ptRecord) != 0)
    return nullptr;
  if (G.Compares) return PredefinedType(Globals(), "boolean");
  if ((G.Terms & ptOther) != 0) return nullptr;
  if ((G.Terms & ptBoolean) != 0) {
    const bool Truth = G.Terms == ptBoolean && !G.Arithmetic && !G.Divides && !G.WholeOnly;
    return Truth ? PredefinedType(Globals(), "boolean") : nullptr;
  }
  const bool Real = (G.Terms & (ptReal | ptRealLiteral)) != 0 || G.Divides;
  if (Real) {
    if (G.WholeOnly || G.Logic || G.RealsApart) return nullptr;
    return G.RealType != nullptr ? G.RealType : PredefinedType(Globals(), "extended");
  }
  return PredefinedType(Globals(), (G.Terms & ptWide) != 0 ? "int64" : "integer");
}

// An operator symbol or word at the level of the innermost open group. One
// that calls no record's operator ("in", "as", or "and" between Booleans)
// leaves the group's value unknown: its record calls fall short of its
// operators.
void TCodeParser::NoteGroupOperator(TExpressionState& S) {
  if (S.Groups.empty() || static_cast<int>(S.Groups.size()) != S.ParenDepth || S.BracketDepth > 0) return;
  ++S.Groups.back().Operators;
}

// The record operators Called on an operand of Record were bound at the
// level of the innermost open group: its value is of their result type
// while all of them give the same record. Of overloads that take the record
// first, and others that take it on the right only (Add(TDateTime,
// TLapse)), the first give it.
void TCodeParser::NoteGroupRecordCall(TExpressionState& S, const std::vector<TAbsBaseElement*>& Called,
                                      const TPascalType* Record) {
  if (S.Groups.empty() || static_cast<int>(S.Groups.size()) != S.ParenDepth || S.BracketDepth > 0) return;
  TExpressionState::TGroupValue& G = S.Groups.back();
  ++G.RecordCalls;
  std::vector<const TAbsBaseElement*> Left;
  for (const TAbsBaseElement* M : Called) {
    const TPascalParameter* First = static_cast<const TAbsSubprog*>(M)->GetParam(0);
    if (First != nullptr && First->PasType == Record) Left.push_back(M);
  }
  if (Left.empty()) Left.assign(Called.begin(), Called.end());
  if (Left.empty()) G.Mixed = true;
  for (const TAbsBaseElement* M : Left) {
    const TPascalFunction* F = AsFunction(M);
    TAbsBaseElement* Result = F != nullptr ? F->ResultType() : nullptr;
    const TPascalType* Type = AsType(Result);
    if (Type == nullptr || !Type->IsRecordType() || (G.Record != nullptr && G.Record != Result)) {
      G.Mixed = true;
      return;
    }
    G.Record = Result;
  }
}

// A number, "=", "..", "." or an operator symbol.
void TCodeParser::ReadExpressionNumberOrOperator(TExpressionState& S) {
  TParserContext& C = *Context;
  if (IsOperatorToken(C.TokenKind)) NoteGroupOperator(S);
  if (C.TokenKind == toEquals || C.TokenKind == toLeftChevron || C.TokenKind == toRightChevron) NoteComparison(S);
  if (C.TokenKind == toPlus) NoteJoin(S);
  NoteOffsetOperator(S);
  NoteOperatorCall(S);
  S.PendingUnary = IsSignAtOperand(S) ? "negative" : nullptr;
  // An operator after a literal or a ")", or a sign before the operand,
  // inside a cast (Byte(257 - N), Integer(-N)): the cast takes what is
  // computed, not the variable in it. One after a name is seen where the
  // name is read.
  if (IsOperatorToken(C.TokenKind) && C.InTypecast()) C.MarkTypecastOperand();
  if (S.Collect && S.ArgIndex == 1 && (C.TokenKind == toInteger || C.TokenKind == toFloat || C.TokenKind == toDiv))
    FormatCallsOf(Globals()).AddToken(C.TokenKind, nullptr);
  if (S.Reporting) {
    if (IsLiteralKind(C.TokenKind)) NoteZeroInitLiteral();
    if (C.TokenKind == toInteger && C.Text != "0") {
      const TLoc Loc = CurrentLoc();
      if (IsReported(Loc)) Structures().IntegerLiterals->AddWithLoc(C.Text, Loc);
    }
    if (C.TokenKind == toEquals) NoteBooleanComparison(S.AfterDesignator ? S.LastDesignated : nullptr);
  }
  S.AfterDesignator = false;
  if ((C.TokenKind == toInteger || C.TokenKind == toFloat || C.TokenKind == toDiv) && OverloadCallPending())
    AddLiteralArg(C.TokenKind, S.ArgIndex);
}

// ",": between arguments, indexes or the objects of a with header.
void TCodeParser::ReadExpressionComma(TExpressionState& S) {
  TParserContext& C = *Context;
  NoteListValue(S);
  S.AfterDesignator = false;
  if (S.Collect && S.ArgIndex == 1) FormatCallsOf(Globals()).AddArg();
  EndAtOperand(S);
  // The next value of a list or an index is no part of the operand.
  if (S.ShortCircuitDepth == S.ParenDepth + S.BracketDepth) CloseShortCircuitOperand(S);
  // The objects of a with header are numbered 1, 2, ... in order.
  if (S.Mode == 0 && S.ParenDepth == 0 && S.BracketDepth == 0 && C.InStatementKind(skWithExpression)) {
    CloseWithObject();
    ++WithObjectIndex;
    if (S.Reporting) Structures().WithObjects.push_back({CurrentLoc(), WithObjectIndex, false});
  }
  if (S.Mode == 1 && S.BracketDepth == 0 && S.ParenDepth == 0) S.End = true;
  if (S.ParenDepth == 0 && (S.BracketDepth > 0 || S.Mode == 2)) C.PopSteeringTypesAbove(S.ValueSteerDepth);
  if (S.Index != nullptr && S.BracketDepth == 0 && S.ParenDepth == 0) ++S.Index->Position;
}

void TCodeParser::ReadAddrOperand(TExpressionState& S, bool BeginsCast) {
  TParserContext& C = *Context;
  if (BeginsCast && C.Typecasts.IsNotEmpty() && C.Typecasts.Peek().Type == S.TypecastType)
    C.Typecasts.SetTopAddressOf(true);
  const int32_t Open = C.StatementKinds.Count();
  C.PushStatementKind(skAtOperand);
  AddrOperandOpen = C.PeekTokenKind() == toSymbol;
  ParseExpression(1, S.Routine, false, S.TypecastType, S.ArgIndex);
  AddrOperandOpen = false;
  // The operand's name ends the "@" it stands after; one that went on with
  // an index (Addr(X[I])) leaves it open to here.
  while (C.StatementKinds.Count() > Open) {
    const uint8_t Top = C.StatementKinds.At(C.StatementKinds.Count() - 1);
    if (Top != skAtOperand && Top != skAtOperandBrackets) break;
    C.PopStatementKind(Top);
  }
  // More than one argument is no address: the rest are read as values.
  while (C.TokenKind == toComma) ParseExpression(1, nullptr, false, nullptr, -1);
  // Past the ")"; any other token ends or goes on with the expression.
  C.AdvanceAfterHandler = C.TokenKind == toRightPar;
}

// An operand that begins with a name: the designator, and the call of the
// routine it names.
void TCodeParser::ReadExpressionDesignator(TExpressionState& S) {
  TParserContext& C = *Context;
  TFormatCallCollector& Format = FormatCallsOf(Globals());
  S.AfterDesignator = true;
  const bool AfterAt = C.PrevKind == toAt || (std::exchange(AddrOperandOpen, false) && C.PrevKind == toLeftPar);
  const bool AfterAssignment = C.PrevKind == toAssignment;
  const bool OpensCast = S.TypecastType != nullptr && S.Operands == 1 && S.ParenDepth == 0 &&
                         S.BracketDepth == 0 && C.PrevKind == toLeftPar;
  const int32_t TokensBefore = S.Collect ? Format.ArgTokenCount() : 0;
  // Brackets opened in the argument's own expression build a set or an
  // open array; an index's are read one expression down. What a cast there
  // takes is copied all the same.
  const bool InConstructor = S.ArgIndex >= 0 && (S.BracketDepth > 0 || S.CastInConstructor);
  const size_t ArgumentsBefore = UnknownKindArguments.size();
  S.LastCallValueType = nullptr;
  S.LastDesignated =
      ParseDesignator(NoFilter, nullptr, S.Collect && S.ArgIndex == 1, S.ArgIndex, S.Routine, InConstructor);
  // The operators and numbers the name took after it (L + 1) are the group's.
  const std::vector<std::string> Taken = OwnGroup(S) != nullptr ? DesignatorTakenOperands : std::vector<std::string>{};
  // A comparison the name took in with its number (Use(N < 3)) compares as
  // one read here does (Use(N < M)): the argument is a truth value.
  for (size_t I = 0; I < DesignatorTakenOperands.size(); I += 2)
    if (IsTakenComparison(DesignatorTakenOperands[I])) NoteComparison(S);
  if (const int32_t Depth = std::exchange(S.GroupSteerDepth, -1); Depth >= 0) C.PopSteeringTypesAbove(Depth);
  S.LastMemberMissing = DesignatorMemberMissing;
  S.LastUnseen = DesignatorUnseen;
  S.LastUnseenElement = DesignatorUnseenElement != nullptr;
  S.LastReachedThrough = DesignatorReachedThrough;
  S.LastIndexes = DesignatorIndexes;
  // The name is the whole value assigned: the statement ends after it, or
  // a for loop's start value does (for var K := kFirst to ...).
  const bool EndsForStart = C.TokenKind == toSymbol && (C.KeywordId == kwTo || C.KeywordId == kwDownto);
  S.WholeDesignator = AfterAssignment && (EndsStatement() || EndsForStart) && C.PrevKind != toInteger;
  EndUnknownKindArguments(ArgumentsBefore, S.LastMemberMissing && C.TokenKind == toLeftPar);
  EndAtOperand(S);
  // A name at the index's top level is a value the index hands on (Items[N],
  // Items[N + 1]); one inside parentheses there is an argument or a cast's.
  if (S.Index != nullptr && S.BracketDepth == 0 && S.ParenDepth == 0 && !S.LastMemberMissing)
    if (const TAbsBaseElement* B = AsBase(S.LastDesignated); B != nullptr && HasRefs(B))
      S.Index->Values.push_back({S.LastDesignated, B->GetLastRef().Loc, S.Index->Position});
  if (S.Reporting && S.LastDesignated != nullptr && C.AssignmentMarker == 1 && C.TargetElement != nullptr &&
      C.TargetElement->IsField()) {
    const bool WholeValue = AfterAssignment && EndsStatement();
    if (S.LastDesignated->NameId == Globals().Names->IndexOf("false"))
      NoteZeroInitFalse(WholeValue);
    else if (SameText(S.LastDesignated->GetName(), "Unassigned"))
      NoteZeroInitUnassigned(WholeValue);
  }
  if (TAbsSubprog* R = AsSubprog(S.LastDesignated)) {
    // The operand reads the result of the routine called: of an
    // overloaded name, the overload its arguments choose. After "@" the
    // name alone is the routine's address; followed by its arguments it is
    // a call, whose result's member the address is taken of
    // (@Find(Info).Props), and the arguments go to its parameters.
    const bool AddressOfRoutine = AfterAt && C.TokenKind != toLeftPar;
    // Addr(X) is @X: its argument is read where the call stands.
    const bool AddressCall = !AfterAt && C.TokenKind == toLeftPar && IsIntrinsicAddr(R);
    if (AddressCall) ReadAddrOperand(S, OpensCast);
    // The address of an overloaded routine is that of the overload the
    // procedural type it is given to tells (F := @Twice, F a function of
    // an Integer); given where no type asks for a signature (P := @Twice, P
    // a Pointer) it is that of the overload declared first, and elsewhere
    // it may be that of any.
    if (AddressOfRoutine && R->IsOverload() && OverloadCallPending()) {
      const bool Whole = C.TokenKind == toComma || C.TokenKind == toRightPar;
      bool ValueNotSeen = false;
      TAbsSubprog* Addressed = nullptr;
      if (const TAbsSubprog* ValueOf = BareValueSignature(Whole, ValueNotSeen))
        Addressed = ResolveOverloadedCall(ValueOf);
      else if (OverloadCalls->Peek()->Element == R)
        Addressed = ResolveAddressedOverload(TakesUntypedAddress(Whole || C.TokenKind == toRightBrack));
      // The overload is handed on by its address, as a routine without
      // overloads is, not called here.
      if (Addressed != nullptr && HasRefs(Addressed)) {
        TRef Last = Addressed->GetLastRef();
        Last.Flags.Include(TRefFlag::AfterAt);
        Addressed->ReplaceLastRef(Last);
      }
    }
    TAbsSubprog* Called = AddressOfRoutine || AddressCall ? R : ParseCallTail(R);
    if (!AddressOfRoutine) {
      S.LastDesignated = Called;
      S.LastIndexes = 0;
    }
    // Kept where the call is the whole value assigned (var K := Low(TKind);
    // for var K := Low(TKind) to ...), not an operand of an operator.
    TAbsBaseElement* CallType = std::exchange(LastCallValueType, nullptr);
    // The tail stops on its ")": the token after it ends the value.
    const bool EndsValue = C.TokenKind == toRightPar &&
                           (NextEndsStatement() || (C.PeekTokenKind() == toSymbol &&
                                                    (C.PeekKeywordId() == kwTo || C.PeekKeywordId() == kwDownto)));
    S.LastCallValueType = !AddressOfRoutine && AfterAssignment && EndsValue ? CallType : nullptr;
    if (Called == nullptr) Called = R;
    if (Called->IsFunctionOrOperator()) Called->SetCalledAsFunc(true);
  }
  NoteOffsetOperand(S, AfterAt);
  if (TParenGroup* G = OwnGroup(S)) {
    const bool Indexed = S.LastIndexes > 0 || C.PrevKind == toRightBrack || C.PrevKind == toCaret;
    G->Term = S.LastMemberMissing || Indexed || AfterAt ? static_cast<uint8_t>(ptOther)
                                             : PlainTermOf(S.LastDesignated, G->TermReal);
    for (size_t I = 0; I + 1 < Taken.size(); I += 2) NoteTakenOperand(*G, Taken[I], Taken[I + 1]);
  }
  if (const char* Unary = std::exchange(S.PendingUnary, nullptr)) NoteUnaryCall(S, Unary);
  if (S.Collect) {
    if (S.ArgIndex == 0)
      Format.AddFormatText(toSymbol, S.LastDesignated, {});
    else if (S.ArgIndex == 1)
      Format.AddToken(toSymbol, S.LastDesignated, Format.ArgTokenCount() > TokensBefore, TokensBefore);
  }
}

// The location lies in a module the run reports on (a parser without the
// run's module list reports nothing).
bool TCodeParser::IsReported(const TLoc& Loc) const {
  return Globals().SourceModules != nullptr && IsLocReported(*Globals().SourceModules, Loc);
}

// --- inline variables ----------------------------------------------------------------

// An inline variable declared without a type takes the type of its
// initializer, as far as the tokens show it.
// The inline variable whose initializer is being read and whose type the
// initializer decides: the declaration's pending variable, or the target of
// an inline var statement that was declared without a type.
TAbsPascalVariable* TCodeParser::InlineVarTarget() const {
  if (PendingTypedVar != nullptr) return PendingTypedVar;
  const TParserContext& C = *Context;
  TAbsPascalVariable* V = AsVariable(C.TargetElement);
  if (V == nullptr || !V->IsInlineVar() || V->PasType != nullptr) return nullptr;
  if (!C.InStatementKind(skInlineVar) && !C.InStatementKind(skForVariable)) return nullptr;
  return V;
}

namespace {

// The class a constructor call makes: the class named before the
// constructor, which the assignment noted as the variable's value
// (TDraft.Create of a constructor TDraft inherits), when it is the
// constructor's class or descends from it; else the constructor's class.
TAbsBaseElement* ConstructedClass(const TAbsPascalVariable& V, const TAbsSubprog& Ctor) {
  TChainGuard Guard;
  for (const TAbsBaseElement* T = V.LastSetAs; T != nullptr && T->IsType() && Guard.Next(T); T = T->Owner)
    if (T == Ctor.Owner) return V.LastSetAs;
  return Ctor.Owner;
}

// The intrinsic Round and Trunc give an Int64, which their table entries
// type Integer: where a value of them is passed or assigned it converts to
// the Integer expected without a word, but a variable that takes its type
// from them holds all 64 bits.
bool GivesInt64(const TPascalFunction& F) {
  return F.IsPredefined() && (SameText(F.GetName(), "Round") || SameText(F.GetName(), "Trunc"));
}

// The type of the value a variable's reference here gives: what its "^"
// points at (var B := P^), the element its index selects (var E :=
// Words[I], var W := P[I]), both for P^[I]; its declared type where the
// name stands alone or its address is taken (unless what the address is
// taken of is asked for: Addressed).
TAbsBaseElement* SelectedValueType(const TAbsBaseElement& Element, TAbsBaseElement* Declared, bool Addressed = false) {
  if (Declared == nullptr || !HasRefs(&Element)) return Declared;
  const TRef& R = Element.GetLastRef();
  if ((R.IsAfterAt() && !Addressed) || R.IsTypecasted()) return Declared;
  TAbsBaseElement* Type = Declared;
  const auto Step = [&Type](bool Index) {
    const TAbsTypedElement* T = AsTyped(Type);
    if (T == nullptr || T->BaseType == nullptr || !(T->IsPointerType() || (Index && T->IsArrayType()))) return false;
    Type = T->BaseType;
    return true;
  };
  if (R.IsDereferenced()) Step(false);
  if (R.IsElementFollows()) Step(true);
  return Type;
}

}  // namespace

bool TCodeParser::AtOwnLevelOfInlineInit(const TExpressionState& S) const {
  return S.ParenDepth == 0 && S.BracketDepth == 0 && S.CondDepth == 0 && InlineVarTarget() != nullptr;
}

// A "+" or "-" between two operands of an inline variable's initializer.
void TCodeParser::NoteOffsetOperator(TExpressionState& S) {
  const TToken Kind = Context->TokenKind;
  if ((Kind != toPlus && Kind != toMinus) || S.Operands == 0 || IsSignAtOperand(S) || !AtOwnLevelOfInlineInit(S))
    return;
  S.Additive = true;
  S.NextSign = Kind == toMinus ? -1 : 1;
}

// The operand just read of an inline variable's initializer: a pointer, a
// whole number or another value; with the operators and numbers the name
// took in after it (P + 4).
void TCodeParser::NoteOffsetOperand(TExpressionState& S, bool AfterAt) {
  if (!AtOwnLevelOfInlineInit(S)) return;
  for (size_t I = 0; I < DesignatorTakenOperands.size(); I += 2)
    if (DesignatorTakenOperands[I] == "+" || DesignatorTakenOperands[I] == "-") S.Additive = true;
  TAbsBaseElement* Type = nullptr;
  if (AfterAt) {
    Type = PredefinedTypeOfKind(Globals(), ktPointer);
    if (S.AddressOperands++ == 0 && !S.LastMemberMissing)
      if (TAbsBaseElement* B = AsBase(S.LastDesignated); B != nullptr && !B->IsSubprog() && !B->IsType())
        S.AddressedType = SelectedValueType(*B, B->PasType, true);
  } else if (S.LastMemberMissing || S.LastDesignated == nullptr) {
    Type = nullptr;
  } else if (const TPascalFunction* F = AsFunction(S.LastDesignated); F != nullptr && F->IsFunctionOrOperator()) {
    Type = CallResultType(*F);
  } else if (S.LastDesignated->IsType()) {
    // A cast, its ")" last unless the name took in numbers after it
    // (PAnsiChar(S) + 1); a type named alone is no value.
    const bool Cast = Context->PrevKind == toRightPar || !DesignatorTakenOperands.empty();
    Type = Cast ? static_cast<TAbsBaseElement*>(S.LastDesignated) : nullptr;
  } else if (TAbsBaseElement* B = AsBase(S.LastDesignated)) {
    Type = SelectedValueType(*B, B->PasType);
  }
  const TAbsTypedElement* T = AsTyped(Type);
  if (T != nullptr && T->IsPointerType()) {
    if (S.PointerOperands++ == 0) S.PointerOperand = Type;
    S.PointerBalance += S.NextSign;
  } else if (T == nullptr || !IsIntegerKind(T->PasTypeKind)) {
    S.OtherOperand = true;
  }
  S.NextSign = 1;
}

void TCodeParser::InferInlineVarType(TAbsPascalVariable* V, const TExpressionState& S) {
  TParserContext& C = *Context;
  TAbsElement* LastDesignated = S.LastMemberMissing ? nullptr : S.LastDesignated;
  const TAbsBaseElement* ReachedThrough = S.LastReachedThrough;
  // The pending variable is one whose type is written in its declaration:
  // that type stays; its initializer only tells whether it creates an object.
  const bool TypeWritten = V == PendingTypedVar;
  // A value of a generic the run does not see, or one of its elements
  // (var Items := TObjectList<TItem>.Create, var Item := Items[0]): the
  // variable holds what the value does, unless its type is written (var
  // Items: TObjectList<TItem> := Make<TItem>, of such a type too).
  if (!TypeWritten && V->PasType == nullptr && S.WholeDesignator && S.LastUnseen != nullptr)
    Globals().UnseenGenerics.try_emplace(V, TAnalysisGlobals::TUnseenGeneric{S.LastUnseen->Args, S.LastUnseenElement});
  // The object its constructor makes is noted once the write is recorded.
  if (TypeWritten) return;
  // An address alone, a pointer moved by whole numbers: a pointer; two
  // pointers less one another: a count of the address's size.
  if (S.PointerOperands > 0 && !S.OtherOperand && !S.Compared && !S.List) {
    if (S.PointerBalance == 1 && (S.Additive || S.AddressOperands == 1)) {
      V->TakeDeclaredType(S.PointerOperand);
      // An address alone points at what it was taken of, as a typed
      // pointer does under {$T+} (C := @Items[I]; C^.Count).
      if (!S.Additive && S.AddressedType != nullptr) {
        V->BaseType = S.AddressedType;
        V->BaseTypeKind = TypeKindOf(S.AddressedType);
      }
      return;
    }
    if (S.Additive && S.PointerBalance == 0 && S.PointerOperands == 2) {
      V->TakeDeclaredType(PredefinedType(Globals(), "nativeint"));
      return;
    }
  }
  if (LastDesignated == nullptr) {
    // A for loop counts through an ordinal: a text that starts it is a
    // character ('a' to 'z').
    const bool ForStart = C.InStatementKind(skForVariable);
    if (C.PrevKind == toAnsiString || C.PrevKind == toUnicodeString)
      V->TakeDeclaredType(PredefinedType(Globals(), ForStart ? "char" : "unicodestring"));
    else if (S.LiteralsBeforeToken && !S.List && !TypeWritten && S.LiteralKind == toInteger)
      V->TakeDeclaredType(PredefinedType(Globals(), S.WideLiteral ? "int64" : "integer"));
    else if (S.LiteralsBeforeToken && !S.List && !TypeWritten && S.LiteralKind == toFloat)
      V->TakeDeclaredType(PredefinedType(Globals(), "extended"));
    return;
  }
  if (LastDesignated->IsConstructor()) {
    auto* Ctor = static_cast<TAbsSubprog*>(LastDesignated);
    if (V->PasType == nullptr && !TypeWritten) V->TakeDeclaredType(ConstructedClass(*V, *Ctor));
    if (!HoldsConstructedObject(V)) return;
    if (V->RefCount() == 1) {
      TRef R = V->GetLastRef();
      R.Flags.Include(TRefFlag::Created);
      R.SetTag2(Ctor);
      V->ReplaceLastRef(R);
    } else if (V->RefCount() == 0) {
      V->AddReference(CurrentLoc(), MakeRefFlags({TRefFlag::Set, TRefFlag::Created}), Context.get());
      TRef R = V->GetLastRef();
      R.SetTag2(Ctor);
      V->ReplaceLastRef(R);
    }
    return;
  }
  // A call whose argument gives the type of its value (Low(TKind)).
  if (S.LastCallValueType != nullptr && !TypeWritten) {
    V->TakeDeclaredType(S.LastCallValueType);
    return;
  }
  if (TPascalFunction* F = AsFunction(LastDesignated)) {
    if (F->IsFunctionOrOperator()) {
      TAbsBaseElement* Wide = GivesInt64(*F) ? Globals().PredefinedTypeRegister.Find(Globals().Names->IndexOf("int64"))
                                             : nullptr;
      // A result declared as string has no type element: the variable holds
      // a string all the same (var Line := Reader.ReadLine).
      TAbsBaseElement* Result = CallResultType(*F);
      if (Result == nullptr) Result = StringResultType(*F);
      V->TakeDeclaredType(Wide != nullptr ? Wide : C.TypeSeenThrough(F, Result, ReachedThrough));
      return;
    }
  }
  // A constant of no written type alone: an enumeration's value is of its
  // type; any other takes the type of its value, known once the constant's
  // expression is evaluated.
  if (LastDesignated->IsConstant() && static_cast<TAbsBaseElement*>(LastDesignated)->PasType == nullptr &&
      S.WholeDesignator && !TypeWritten) {
    auto* Constant = static_cast<TAbsBaseElement*>(LastDesignated);
    if (Constant->IsEnumerated()) {
      if (Constant->Owner != nullptr && Constant->Owner->IsType()) V->TakeDeclaredType(Constant->Owner);
    } else {
      Globals().Collected.InlineConstants.push_back({V, Constant});
    }
    return;
  }
  TAbsBaseElement* Type = nullptr;
  bool Selected = false;
  if (LastDesignated->IsType()) {
    // A cast read through "^" (var W := PWord(P)^) gives what its type
    // points at.
    Type = static_cast<TAbsBaseElement*>(LastDesignated);
    if (const TAbsTypedElement* T = AsTyped(Type);
        C.PrevKind == toCaret && T != nullptr && T->IsPointerType() && T->BaseType != nullptr) {
      Type = T->BaseType;
      Selected = true;
    }
  } else if (TAbsBaseElement* B = AsBase(LastDesignated)) {
    TAbsBaseElement* Declared = C.TypeSeenThrough(B, B->PasType, ReachedThrough);
    Type = SelectedValueType(*B, Declared);
    Selected = Type != Declared;
  }
  if (Type != nullptr && !Selected && C.PrevKind == toRightBrack)
    if (TPascalType* T = AsType(Type))
      if (TAbsBaseElement* Default = AsBase(T->DefaultProperty))
        if (TAbsBaseElement* Steer = Default->GetSteeringType()) Type = Steer;
  if (Type != nullptr) V->TakeDeclaredType(Type);
}

// --- zero initialisation -------------------------------------------------------------

namespace {

// Loc lies in a routine nested in Routine (or in one nested in that) that
// Routine's statements call before Here: what the nested code writes there
// comes first.
bool InNestedRoutineCalledBefore(const TAbsSubprog& Routine, const TLoc& Loc, const TLoc& Here) {
  for (const TAbsSubprog* Callee : Routine.Calls) {
    if (Callee == nullptr || Callee->SubprogOwner != &Routine) continue;
    if (!LocInRange(Loc, Callee->GetDeclBegin(), Callee->CodeEndsLoc) && !LocInSubprogCode(Loc, Callee)) continue;
    const TRefList* Calls = Callee->Refs.get();
    if (Calls == nullptr) continue;
    for (int32_t K = 0; K < Calls->Count(); ++K)
      if (LocAtOrAfter((*Calls)[K].Loc, Routine.CodeBeginsLoc) && LocBefore((*Calls)[K].Loc, Here)) return true;
  }
  return false;
}

}  // namespace

// No write to Target before its last reference inside the innermost open
// routine (or, with UnknownArgs, no pass to an argument of unknown kind),
// nor in a nested routine called there before.
bool TCodeParser::HasNoEarlierWrite(TAbsBaseElement* Element, bool UnknownArgs) {
  const TAbsSubprog* Routine = Context->CurrentSubprog();
  const TLoc Begin = Routine != nullptr ? Routine->CodeBeginsLoc : NoLoc;
  const TLoc Here = CurrentLoc();
  TRefList& Refs = Element->GetRefs();
  const int N = Element->RefCount();
  for (int I = 0; I < N - 1; ++I) {
    const TRef& R = Refs[I];
    if (!R.Flags.Has(UnknownArgs ? TRefFlag::UnkP : TRefFlag::Set)) continue;
    if (R.Loc.ModIdx == Begin.ModIdx && R.Loc.Position >= Begin.Position) return false;
    if (Routine != nullptr && InNestedRoutineCalledBefore(*Routine, R.Loc, Here)) return false;
  }
  return true;
}

void TCodeParser::NoteZeroInit(TAbsBaseElement* Element, int WithEarlierFlag, int CleanFlag) {
  if (!HasNoEarlierWrite(Element, false)) return;
  Element->SetZeroInitKind(WithEarlierFlag);
  if (HasNoEarlierWrite(Element, true)) Element->SetZeroInitKind(CleanFlag);
  // A routine called before the clearing may have set the field; the
  // routines implemented later are not parsed yet: the question waits for
  // the whole model.
  if (WithEarlierFlag == efProbably_ZeroInitField && Element->IsField())
    Globals().Collected.ZeroInits.push_back({Element, Context->CurrentSubprog(), CurrentLoc()});
}

// The assignment's target when a literal or a name right here may be its
// redundant zero initialisation: not inside a loop, at a reported location,
// and (WholeValue) the literal at the current token is the whole right side,
// not an operand of a larger expression ("fFlag := fB <> 0", "fX := 0 + N").
TAbsTypedElement* TCodeParser::ZeroInitTarget(bool WholeValue) {
  TParserContext& C = *Context;
  TAbsTypedElement* T = AsTyped(C.TargetElement);
  if (T == nullptr || C.InLoop() || !IsReported(CurrentLoc())) return nullptr;
  // An anonymous method, or a routine nested in the local's own, may run
  // many times and after other writes: what it assigns there is no
  // initialisation of a local of the routine around it, nor of a field of
  // the object the constructor around it makes. The method's own locals it
  // starts afresh.
  if (C.InAnonymousMethod() && !LocAtOrAfter(T->GetDeclBegin(), AnonymousMethodHeading)) return nullptr;
  if (T->IsLocalScope() && T->SubprogOwner != C.CurrentSubprog()) return nullptr;
  if (WholeValue && !(C.PrevKind == toAssignment && NextEndsStatement())) return nullptr;
  return T;
}

// Inside a constructor's body, where Field starts zeroed: a field of the
// instance being made, or a class variable in the class constructor. A class
// variable cleared by an instance constructor is reset from what earlier
// instances left there.
bool TCodeParser::InConstructorBody(const TAbsTypedElement& Field) const {
  const TAbsSubprog* Routine = Context->CurrentSubprog();
  return Routine != nullptr && Routine->IsConstructor() && Target() > 0 &&
         (!Field.IsClassVar() || Routine->IsClassLevelMember());
}

namespace {

// A token of this kind and keyword ends the statement that holds it.
bool IsStatementEnd(TToken Kind, uint8_t KeywordId) {
  if (Kind == toSemicolon || Kind == toEndOfFile) return true;
  if (Kind != toSymbol) return false;
  switch (KeywordId) {
    case kwEnd: case kwElse: case kwUntil: case kwExcept: case kwFinally:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The current token ends the statement that holds it.
bool TCodeParser::EndsStatement() const { return IsStatementEnd(Context->TokenKind, Context->KeywordId); }

// The token after the current one ends the statement.
bool TCodeParser::NextEndsStatement() const {
  return IsStatementEnd(Context->PeekTokenKind(), Context->PeekKeywordId());
}

// WholeValue: False is the whole right side of the assignment.
void TCodeParser::NoteZeroInitFalse(bool WholeValue) {
  TAbsTypedElement* T = ZeroInitTarget(false);
  if (T != nullptr && WholeValue && InConstructorBody(*T))
    NoteZeroInit(T, efProbably_ZeroInitField, efZeroInitField);
}

void TCodeParser::NoteZeroInitUnassigned(bool WholeValue) {
  TAbsTypedElement* T = ZeroInitTarget(false);
  if (T != nullptr && WholeValue && T->IsField() && T->PasTypeKind == ktVariant && InConstructorBody(*T))
    NoteZeroInit(T, efProbably_ZeroInitField, efZeroInitField);
}

void TCodeParser::NoteZeroInitLiteral() {
  TParserContext& C = *Context;
  TAbsTypedElement* T = ZeroInitTarget(true);
  if (T == nullptr) return;
  const bool IsString = C.TokenKind == toAnsiString || C.TokenKind == toUnicodeString;
  const uint8_t Kind = T->PasTypeKind;
  if (Target() >= 2 && IsString && C.Text.empty() && T->IsLocalScope() && T->IsVariable() &&
      (Kind == ktAnsiString || Kind == ktUnicodeString || Kind == ktWideString)) {
    NoteZeroInit(T, efProbably_ZeroInitString, efZeroInitString);
    return;
  }
  if (T->IsField() && Kind != ktVariant && (C.Text.empty() || C.Text == "0.0" || C.Text == "0") &&
      InConstructorBody(*T))
    NoteZeroInit(T, efProbably_ZeroInitField, efZeroInitField);
}

// --- anonymous methods ---------------------------------------------------------------

// An anonymous method at the current function or procedure, in a statement or
// an expression; before Delphi 2009 the word raises FunctionError or
// ProcedureError.
void TCodeParser::ParseAnonymousMethodAt(TSyntaxError FunctionError, TSyntaxError ProcedureError, int32_t* ParamCount) {
  TParserContext& C = *Context;
  if (Target() < 15) SyntaxError(C.KeywordId == kwFunction ? FunctionError : ProcedureError);
  // The typed inline variable the method initializes (var P: TProc :=
  // procedure ...) is written once the method ends: the method's own
  // declarations do not take its type, nor do its statements write it.
  TPascalVariable* const EnclosingTypedVar = PendingTypedVar;
  const bool EnclosingTypedVarAssigned = PendingTypedVarAssigned;
  const TLoc EnclosingTypedVarAssignLoc = PendingTypedVarAssignLoc;
  TAbsSubprog* const EnclosingTypedVarCreator = PendingTypedVarCreator;
  PendingTypedVar = nullptr;
  PendingTypedVarAssigned = false;
  PendingTypedVarCreator = nullptr;
  // The statement the method stands in goes on after the method's end: when
  // it began on another line, the ";" that ends it ends no statement begun on
  // the line where the method's last one began, unless two of the method's
  // began there.
  const int32_t EnclosingFirstLine = StatementFirstLine;
  const int32_t EnclosingStatementLine = LastStatementLine;
  const TToken EnclosingStatementTokenKind = LastStatementTokenKind;
  const uint8_t EnclosingStatementKeyword = LastStatementKeyword;
  const int32_t EnclosingCountedLine = std::exchange(CountedLine, -1);
  const int32_t EnclosingCount = std::exchange(StatementsOnCountedLine, 0);
  ParseAnonymousMethod(C.KeywordId == kwFunction, ParamCount);
  if (C.TokenKind == toSymbol && C.KeywordId == kwBegin) {
    C.AdvanceAfterHandler = true;
    TLoc BodyEnd;
    ParseStatementList(BodyEnd);
    ResetPendingLocs();
    NextToken();
    C.AdvanceAfterHandler = false;
  }
  const bool OneOfItsOwnEndsHere = CountedLine != C.CurrentLine || StatementsOnCountedLine < 2;
  if (EnclosingFirstLine >= 0 && EnclosingFirstLine != C.CurrentLine && OneOfItsOwnEndsHere) {
    LastStatementLine = EnclosingStatementLine;
    LastStatementTokenKind = EnclosingStatementTokenKind;
    LastStatementKeyword = EnclosingStatementKeyword;
  }
  CountedLine = EnclosingCountedLine;
  StatementsOnCountedLine = EnclosingCount;
  PendingTypedVar = EnclosingTypedVar;
  PendingTypedVarAssigned = EnclosingTypedVarAssigned;
  PendingTypedVarAssignLoc = EnclosingTypedVarAssignLoc;
  PendingTypedVarCreator = EnclosingTypedVarCreator;
}

// A word in an anonymous method's heading or declarations: its body, a
// declaration section, a local routine or a directive; true when the word
// ends the method.
bool TCodeParser::ParseAnonymousMethodWord(bool IsFunction, uint8_t Statement, const TLoc& Heading,
                                           TAbsSubprog* Routine) {
  TParserContext& C = *Context;
  switch (C.KeywordId) {
    case kwBegin: {
      DeclareAnonymousMethodNames(IsFunction);
      // A body with no statement, as a routine's may be.
      const bool Empty = C.PeekTokenKind() == toSymbol && C.PeekKeywordId() == kwEnd;
      TLoc BodyEnd;
      const TLoc BodyBegin = CurrentLoc();
      ParseStatementList(BodyEnd);
      if (Empty && C.Recording && BodyEnd != NoLoc)
        Structures().StatementlessBlocks.push_back({BodyEnd, TBlockKind::AnonymousMethod, BodyBegin});
      if (C.Recording) Structures().AnonymousMethodBodies.push_back({BodyBegin, CurrentLoc(), Statement, Heading});
      // An Exit or raise that ends the body has nothing after it: the
      // enclosing statement goes on in another routine.
      ResetPendingLocs();
      break;
    }
    case kwConst:
      ParseConstSection(nullptr);
      break;
    case kwLabel:
      ParseLabelSection();
      break;
    case kwType:
      ParseTypeSection(nullptr);
      break;
    case kwVar:
      ParseVarSection();
      break;
    case kwFunction:
    case kwProcedure: {
      // A routine declared here is the anonymous method's own local
      // routine: the routine the method stands in gains none.
      const uint8_t OwnLocals = Routine != nullptr ? Routine->NumLocalSubprogs : 0;
      ParseRoutine(C.KeywordId == kwFunction ? ikFunction : ikProcedure, true);
      if (Routine != nullptr) Routine->NumLocalSubprogs = OwnLocals;
      if (C.PeekTokenKind() == toSemicolon) NextToken();
      break;
    }
    default:
      return ParseAnonymousMethodDirective(Routine);
  }
  return false;
}

// A directive of an anonymous method, set on the routine it stands in;
// true when the word is none and ends the method.
bool TCodeParser::ParseAnonymousMethodDirective(TAbsSubprog* Routine) {
  TParserContext& C = *Context;
  const uint8_t Directive = Keywords().DirectiveIdOf(C.Text);
  if (Directive == 0 || (Directive == kwNoreturn && Target() < 118)) return true;
  int Bit = -1;
  switch (Directive) {
    case kwAssembler: Bit = 6; break;
    case kwCdecl: Bit = 8; break;
    case kwDeprecated: Bit = 13; break;
    case kwExperimental: Bit = 16; break;
    case kwExternal: Bit = 19; break;
    case kwFar: Bit = 20; break;
    case kwForward: Bit = 22; break;
    case kwLibrary: Bit = 28; break;
    case kwLocal:
      if (C.Scope == Interfaced_Scope) SyntaxError(seLocalInInterface);
      Bit = 29;
      break;
    case kwNoreturn: Bit = 35; break;
    case kwOverload: Bit = 37; break;
    case kwPlatform: Bit = 40; break;
    case kwRegister: Bit = 47; break;
    case kwSafecall: Bit = 51; break;
    case kwStdcall: Bit = 54; break;
    case kwVarargs: Bit = 57; break;
    default: break;
  }
  if (Bit >= 0 && Routine != nullptr) Routine->SetDirective(Bit);
  if (Directive == kwDeprecated) {
    const TToken Next = C.PeekTokenKind();
    if (Next == toAnsiString || Next == toUnicodeString) NextToken();
  }
  return false;
}

// AnonymousMethod = (FUNCTION | PROCEDURE) [FormalParameters] [":" Type] {Directive}
//                   {Declarations} BEGIN StatementList END
void TCodeParser::ParseAnonymousMethod(bool IsFunction, int32_t* ParamCount) {
  TParserContext& C = *Context;
  const uint8_t Statement = C.StatSeqNo;  // the statement the method is written in
  const TLoc Heading = CurrentLoc();       // its function or procedure word
  const TLoc EnclosingHeading = AnonymousMethodHeading;
  AnonymousMethodHeading = Heading;
  // The method is a routine of its own: an inline declaration or loop
  // variable whose initializer holds it does not reach into its sections
  // and statements, and what they open and close leaves the enclosing
  // statement's constructs as they were. Nor do the constructs that a
  // statement start closes and that may still be open before the method
  // (an "as" cast to a type not known, Run((Sender as TButton).Tag, ...)):
  // its first statement would close them, and the method's body with them.
  const TMinorCodeTypeStack Enclosing = C.StatementKinds;
  // Its statements stand in no argument list of the call the method is
  // handed to: a name there is no argument of that call.
  const TGrowableStack<TAbsSubprog*> EnclosingCallees = C.CalleeStack;
  const TGrowableStack<int32_t> EnclosingArgIndexes = C.ArgIndexStack;
  // Nor do its statements, which end by clearing the steering types, leave
  // the call without the type its routine's result stands for there.
  const TSteerTypeStack EnclosingSteering = C.SteeringTypes;
  const int32_t EnclosingTargetCallees = C.TargetCallees;
  C.CalleeStack.Clear();
  C.ArgIndexStack.Clear();
  std::vector<std::unique_ptr<TOverloadCall>> EnclosingCalls;
  if (OverloadCalls) EnclosingCalls = OverloadCalls->TakeAll();
  // Only an inline declaration's initializer gives what is declared the
  // method's kind: the names of a declaration section read before the
  // statements are no longer being declared.
  const bool Initializes =
      C.InStatementKind(skInlineVar) || C.InStatementKind(skInlineConst) || C.InStatementKind(skForVariable);
  for (const uint8_t Kind : {uint8_t{skInlineVar}, uint8_t{skInlineConst}, uint8_t{skForVariable}, uint8_t{skAsCast},
                             uint8_t{skFreeAndNilArg}, uint8_t{GenericArgsCodeKind}})
    while (C.StatementKinds.Remove(Kind)) {
    }
  C.PushStatementKind(skAnonMethod);
  C.SuspendRecording();
  if (Initializes) SetKindOfDeclared(ktProceduralType);
  TAbsSubprog* Routine = C.CurrentSubprog();
  // The method's own parameters are collected, and declared at its body;
  // they and its local declarations are visible up to its end only.
  CollectedParams.clear();
  const int32_t Mark = ScopeMark();
  C.AdvanceAfterHandler = true;
  bool End = false;
  while (!End) {
    if (C.AdvanceAfterHandler) NextToken();
    C.AdvanceAfterHandler = true;
    const TTokenMark Step = TokenMark();
    switch (C.TokenKind) {
      case toEndOfFile:
        SyntaxError(seAnonymousHeadingEof);
        break;
      case toSymbol:
        End = ParseAnonymousMethodWord(IsFunction, Statement, Heading, Routine);
        break;
      case toColon:
        if (!IsFunction) SyntaxError(seAnonymousProcedureResult);
        // The result type belongs to the anonymous method, not to the
        // routine around it.
        ParseResultType(nullptr);
        break;
      case toLeftPar:
        ParseParamList(nullptr, true);
        if (ParamCount != nullptr) *ParamCount = static_cast<int32_t>(CollectedParams.size());
        break;
      case toLeftBrack:
        ParseAttribute();
        break;
      case toRightBrack:
      case toRightChevron:
        break;
      case toEquals:
      case toRightPar:
      case toSemicolon:
      case toComma:
        End = true;
        break;
      default:
        SyntaxError(seAnonymousHeadingToken);
    }
    if (!End) EnsureProgress(Step, C.AdvanceAfterHandler != 0);
  }
  LeaveBlockScope(Mark);
  C.AdvanceAfterHandler = false;
  C.ResumeRecording();
  C.StatementKinds = Enclosing;
  C.CalleeStack = EnclosingCallees;
  C.ArgIndexStack = EnclosingArgIndexes;
  C.SteeringTypes = EnclosingSteering;
  C.TargetCallees = EnclosingTargetCallees;
  if (OverloadCalls) OverloadCalls->Restore(std::move(EnclosingCalls));
  AnonymousMethodHeading = EnclosingHeading;
}

}  // namespace kiv
