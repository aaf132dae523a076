// Constant, resourcestring, variable, threadvar, label and exports sections,
// and the scanner that reads constant values and initializers.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flow/CodeStructures.h"
#include "flow/ExpressionTokens.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/ElementKinds.h"
#include "model/ReferenceRecording.h"
#include "model/TypeKinds.h"
#include "parser/CodeParser.h"
#include "parser/Overloads.h"
#include "parser/ParserContext.h"
#include "parser/ExpressionRecorder.h"
#include "parser/ObjectHandler.h"
#include "parser/ReferenceRegistrator.h"
#include "parser/SymbolFinder.h"
#include "predefined/IntrinsicRoutines.h"
#include "source/SourceModules.h"

namespace kiv {

// The smallest integer type kind that holds an integer literal (the
// predefined types' rule).
uint8_t TypeOfIntegerLiteral(std::string_view Text);

namespace {

bool IsWord(const TParserContext& C) { return C.TokenKind == toSymbol; }
bool IsKeyword(const TParserContext& C, uint8_t Id) { return C.TokenKind == toSymbol && C.KeywordId == Id; }
bool IsStringToken(TToken Kind) { return Kind == toAnsiString || Kind == toUnicodeString; }

int HexDigit(char Ch) {
  if (Ch >= '0' && Ch <= '9') return Ch - '0';
  if (Ch >= 'a' && Ch <= 'f') return Ch - 'a' + 10;
  if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
  return -1;
}

// The GUID of a text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (IsGuidText).
TGuid GuidOfText(std::string_view S) {
  uint8_t Bytes[16] = {};
  int N = 0;
  for (size_t i = 1; i + 1 < S.size() && N < 32; ++i) {
    const int D = HexDigit(S[i]);
    if (D < 0) continue;
    Bytes[N / 2] = static_cast<uint8_t>(Bytes[N / 2] << 4 | D);
    ++N;
  }
  TGuid G;
  G.D1 = uint32_t{Bytes[0]} << 24 | uint32_t{Bytes[1]} << 16 | uint32_t{Bytes[2]} << 8 | Bytes[3];
  G.D2 = static_cast<uint16_t>(Bytes[4] << 8 | Bytes[5]);
  G.D3 = static_cast<uint16_t>(Bytes[6] << 8 | Bytes[7]);
  for (int i = 0; i < 8; ++i) G.D4[i] = Bytes[8 + i];
  return G;
}


// The word operators a value keeps in its text (set membership and the
// words of a conditional expression included).
bool IsValueKeyword(uint8_t Id) {
  switch (Id) {
    case kwAnd:
    case kwDiv:
    case kwElse:
    case kwIf:
    case kwIn:
    case kwThen:
    case kwMod:
    case kwNil:
    case kwNot:
    case kwOr:
    case kwShl:
    case kwShr:
    case kwString:
    case kwXor:
      return true;
    default:
      return false;
  }
}

// The clause word of a directive id, as a stop bit of the value scanner.
uint8_t StopOfDirective(uint8_t Id) {
  switch (Id) {
    case kwName: return TCodeParser::vsName;
    case kwRead: return TCodeParser::vsRead;
    case kwWrite: return TCodeParser::vsWrite;
    case kwIndex: return TCodeParser::vsIndex;
    case kwDependency: return TCodeParser::vsDependency;
    case kwDelayed: return TCodeParser::vsDelayed;
    case kwResident: return TCodeParser::vsResident;
    default: return 0;
  }
}

constexpr int kMaxCallNesting = 64;  // intrinsic calls within calls computed

// The kind of a computed integer: the smallest that holds it within
// Integer's range; past it the computation works in Int64 (MaxInt + 1 is an
// Int64, not the Cardinal that a literal of that value is).
uint8_t KindOfComputedInteger(int64_t Value) {
  if (Value < INT32_MIN || Value > INT32_MAX) return ktInt64;
  return TypeOfIntegerLiteral(std::to_string(Value));
}

// Value with the prefix operator Op ("not", "-" or "+") applied, as the
// 64-bit integer it is; nothing for the negation of the lowest value.
std::optional<int64_t> PrefixValue(std::string_view Op, int64_t Value) {
  if (Op == "not") return ~Value;
  if (Op == "-") return Value == INT64_MIN ? std::nullopt : std::optional<int64_t>(-Value);
  return Value;
}

bool Is64BitIntegerKind(uint8_t Kind) { return Kind == ktInt64 || Kind == ktUInt64; }

// The kind a number keeps in a computation: that of a Cardinal or a 64-bit
// one (a literal past Integer, a constant of a Cardinal or an Int64 kind);
// a narrower one adapts to what it meets, as a literal does, and has none.
uint8_t KindKeptByNumber(uint8_t Kind) {
  return Kind == ktUInt32 || Is64BitIntegerKind(Kind) ? Kind : static_cast<uint8_t>(ktUnknown);
}

// A part of an integer expression as TIntegerFold reads it: a number, an
// operator or a parenthesis, with the kind the number keeps (that of a
// cast, of a type's bound, or KindKeptByNumber); ktUnknown for the others.
struct TFoldPart {
  std::string Text;
  uint8_t Kind = ktUnknown;
};

// An integer expression folded: its value, where it has one in Int64, and
// the kind it is computed in (JoinedIntegerKind).
struct TFoldedInteger {
  std::optional<int64_t> Value;
  uint8_t Kind = ktUnknown;
};

// The value of an integer expression of a constant's declaration, given as
// its parts: numbers, "+", "-", "*", "div", "mod", "and", "or", "xor",
// "shl", "shr", "not" and parentheses (1 + 2 * 3, (Count - 1) div 2 once
// the names were replaced by their values, 1 shl 20), with the kind it is
// computed in. Nothing when the parts are no such expression; no value
// where it leaves Int64 or divides by zero on the way, or a shift counts
// past the width of its operand.
class TIntegerFold {
 public:
  explicit TIntegerFold(const std::vector<TFoldPart>& Parts) : FParts(Parts) {}

  std::optional<TFoldedInteger> Folded() {
    const std::optional<TFoldedInteger> F = Sum();
    if (FAt != FParts.size()) return std::nullopt;
    return F;
  }
  std::optional<int64_t> Value() {
    const std::optional<TFoldedInteger> F = Folded();
    return F ? F->Value : std::nullopt;
  }

 private:
  bool Next(std::string_view Token) {
    if (FAt >= FParts.size() || FParts[FAt].Text != Token) return false;
    ++FAt;
    return true;
  }
  // The operator of Ops at the current part, passed over; empty when none is.
  std::string_view NextOf(std::initializer_list<std::string_view> Ops) {
    for (const std::string_view Op : Ops)
      if (Next(Op)) return Op;
    return {};
  }
  std::optional<TFoldedInteger> Sum() {
    std::optional<TFoldedInteger> L = Product();
    while (L) {
      const std::string_view Op = NextOf({"+", "-", "or", "xor"});
      if (Op.empty()) break;
      const std::optional<TFoldedInteger> R = Product();
      if (!R) return std::nullopt;
      L = Joined(Op, *L, *R);
    }
    return L;
  }
  std::optional<TFoldedInteger> Product() {
    std::optional<TFoldedInteger> L = Factor();
    while (L) {
      const std::string_view Op = NextOf({"*", "div", "mod", "and", "shl", "shr"});
      if (Op.empty()) break;
      const std::optional<TFoldedInteger> R = Factor();
      if (!R) return std::nullopt;
      L = Joined(Op, *L, *R);
    }
    return L;
  }
  // L Op R: a shift works in its left operand's kind, any other operator in
  // the kind of both (JoinedIntegerKind).
  static TFoldedInteger Joined(std::string_view Op, const TFoldedInteger& L, const TFoldedInteger& R) {
    const bool Shift = Op == "shl" || Op == "shr";
    TFoldedInteger Out{std::nullopt, Shift ? JoinedIntegerKind(L.Kind, ktUnknown) : JoinedIntegerKind(L.Kind, R.Kind)};
    if (L.Value && R.Value)
      Out.Value = Shift ? Shifted(L, *L.Value, *R.Value, Op == "shl") : Computed(Op, *L.Value, *R.Value);
    return Out;
  }
  static std::optional<int64_t> Computed(std::string_view Op, int64_t V, int64_t R) {
    int64_t Out = 0;
    if (Op == "or") return V | R;
    if (Op == "xor") return V ^ R;
    if (Op == "and") return V & R;
    if (Op == "+") return __builtin_add_overflow(V, R, &Out) ? std::nullopt : std::optional<int64_t>(Out);
    if (Op == "-") return __builtin_sub_overflow(V, R, &Out) ? std::nullopt : std::optional<int64_t>(Out);
    if (Op == "*") return __builtin_mul_overflow(V, R, &Out) ? std::nullopt : std::optional<int64_t>(Out);
    if (R == 0 || (V == INT64_MIN && R == -1)) return std::nullopt;
    return Op == "div" ? V / R : V % R;
  }
  // The width a shift or "not" works in on F: that of its 64-bit kind, of
  // Cardinal for a Cardinal that holds its value, else of Integer, or of
  // Int64 for a value beyond Integer (MaxInt + 1).
  enum class TWidth { Int32, UInt32, Int64, UInt64 };
  static TWidth WidthOf(const TFoldedInteger& F, int64_t V) {
    if (F.Kind == ktInt64) return TWidth::Int64;
    if (F.Kind == ktUInt64) return TWidth::UInt64;
    if (F.Kind == ktUInt32 && V >= 0 && V <= UINT32_MAX) return TWidth::UInt32;
    return V >= INT32_MIN && V <= INT32_MAX ? TWidth::Int32 : TWidth::Int64;
  }
  // Bits as the value of a number of width W: a UInt64 past Int64 has none.
  static std::optional<int64_t> OfWidth(uint64_t Bits, TWidth W) {
    switch (W) {
      case TWidth::Int32: return static_cast<int32_t>(static_cast<uint32_t>(Bits));
      case TWidth::UInt32: return static_cast<uint32_t>(Bits);
      case TWidth::Int64: return static_cast<int64_t>(Bits);
      case TWidth::UInt64: break;
    }
    return Bits > INT64_MAX ? std::nullopt : std::optional<int64_t>(static_cast<int64_t>(Bits));
  }
  // V shl Count or V shr Count in the width of V (WidthOf): bits pushed
  // into the sign bit make the value negative (1 shl 31 is the Integer
  // -2147483648), shr brings in zero bits; a count outside that width
  // gives no value.
  static std::optional<int64_t> Shifted(const TFoldedInteger& L, int64_t V, int64_t Count, bool Left) {
    const TWidth W = WidthOf(L, V);
    const bool Narrow = W == TWidth::Int32 || W == TWidth::UInt32;
    if (Count < 0 || Count >= (Narrow ? 32 : 64)) return std::nullopt;
    const uint64_t Bits = Narrow ? static_cast<uint32_t>(V) : static_cast<uint64_t>(V);
    return OfWidth(Left ? Bits << Count : Bits >> Count, W);
  }
  // not V in the width of V: an Integer for a narrower V (not $80 is -129),
  // a Cardinal for a Cardinal (not Cardinal($80) is $FFFFFF7F).
  static std::optional<int64_t> Inverted(const TFoldedInteger& F, int64_t V) {
    return OfWidth(~static_cast<uint64_t>(V), WidthOf(F, V));
  }
  // A prefix operator keeps its operand's kind, but a negated Cardinal
  // works in Int64 and anything narrower in Integer.
  std::optional<TFoldedInteger> Factor() {
    if (++FDepth > kMaxDepth) return std::nullopt;
    std::optional<TFoldedInteger> F;
    if (const std::string_view Op = NextOf({"-", "+", "not"}); !Op.empty()) {
      F = Factor();
      if (F && F->Value) F->Value = Op == "not" ? Inverted(*F, *F->Value) : PrefixValue(Op, *F->Value);
      if (F && Op == "-" && F->Kind == ktUInt32) F->Kind = ktInt64;
      if (F) F->Kind = JoinedIntegerKind(F->Kind, ktUnknown);
    } else if (Next("(")) {
      F = Sum();
      if (!Next(")")) F.reset();
    } else if (FAt < FParts.size()) {
      const TFoldPart& Part = FParts[FAt++];
      if (const std::optional<int64_t> V = TryStrToInt64(Part.Text)) F = TFoldedInteger{V, Part.Kind};
    }
    --FDepth;
    return F;
  }

  static constexpr int kMaxDepth = 256;
  const std::vector<TFoldPart>& FParts;
  size_t FAt = 0;
  int FDepth = 0;
};

// A prefix operator before a value cast to an integer type of Kind works
// in the cast type: "not" on a Cardinal or a 64-bit integer, arithmetic on
// a 64-bit one; on a narrower one it works in Integer, as the value's fold
// computes it (-Byte(1) and not Byte(1) are the Integers -1 and -2).
bool TakesPrefixInType(std::string_view Op, uint8_t Kind) {
  if (Op == "not") return Kind == ktUInt32 || Is64BitIntegerKind(Kind);
  return !Op.empty() && Is64BitIntegerKind(Kind);
}

// Text is an integer literal as a value's text keeps it: digits, or "$"
// and hexadecimal digits, with a sign before them.
bool IsIntegerLiteralText(std::string_view Text) {
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) Text.remove_prefix(1);
  const bool Hex = !Text.empty() && Text[0] == '$';
  if (Hex) Text.remove_prefix(1);
  if (Text.empty()) return false;
  for (const char Ch : Text) {
    const auto U = static_cast<unsigned char>(Ch);
    if (Hex ? !std::isxdigit(U) : !std::isdigit(U)) return false;
  }
  return true;
}

}  // namespace

std::string TCodeParser::LowerName(std::string_view Text) {
  std::string R(Text);
  for (char& Ch : R)
    if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
  return R;
}


// --- Hints -----------------------------------------------------------------------

bool TCodeParser::ApplyDeclarationHint(uint8_t DirectiveId) {
  TParserContext& C = *Context;
  int Bit = -1;
  switch (DirectiveId) {
    case kwDeprecated: Bit = drDeprecated; break;
    case kwExperimental: Bit = drExperimental; break;
    case kwFinal: Bit = drFinal; break;
    case kwLibrary: Bit = drLibrary; break;
    case kwLocal: Bit = drLocal; break;
    case kwPlatform: Bit = drPlatform; break;
    case kwVarargs: Bit = drVarargs; break;
    default: return false;
  }
  for (TAbsElement* E : C.DeclaredConstants) SetDirective(E, Bit);
  if (DirectiveId == kwDeprecated) {
    const TToken Next = C.PeekTokenKind();
    if (Next == toSymbol || IsStringToken(Next)) NextToken();  // the deprecation message
  }
  return true;
}

// --- Constants -------------------------------------------------------------------

// ConstSection = (CONST | RESOURCESTRING) { ConstDecl ";" }
void TCodeParser::ParseConstSection(TAbsBaseElement* Owner) {
  TParserContext& C = *Context;
  const bool Resource = IsKeyword(C, kwResourcestring);
  C.CodeRegion = crDeclarations;
  // Each declaration finds its section open: the ";" before it closes a
  // resourcestring declaration, and with it what was pushed above.
  auto OpenSection = [&] {
    if (!C.InDeclarationKind(dkConstSection)) C.PushDeclarationKind(dkConstSection);
    if (Resource && !C.InDeclarationKind(dkResourceString)) C.PushDeclarationKind(dkResourceString);
  };
  OpenSection();

  NextToken();
  if (IsWord(C) && IsStructuralKeyword(C.KeywordId)) SyntaxError(seEmptyConstSection);
  for (;;) {
    if (C.TokenKind == toEndOfFile) SyntaxError(seConstSectionEof);
    C.AdvanceAfterHandler = 1;
    bool Ends = false;
    switch (C.TokenKind) {
      case toSymbol: {
        if (IsStructuralKeyword(C.KeywordId)) {
          Ends = true;
          break;
        }
        const uint8_t Id = Keywords().DirectiveIdOf(C.Text);
        if (Owner != nullptr) {
          switch (Id) {
            case kwAutomated: Visibility = efAutomated; Ends = true; break;
            case kwPrivate:
              if (!SameText(C.PrevText, "strict")) Visibility = efPrivate;
              Ends = true;
              break;
            case kwProtected:
              if (!SameText(C.PrevText, "strict")) Visibility = efProtected;
              Ends = true;
              break;
            case kwPublic: Visibility = efPublic; Ends = true; break;
            case kwPublished: Visibility = efPublished; Ends = true; break;
            case kwStrict:
              if (Target() >= 8) {
                NextToken();
                const uint8_t Next = Keywords().DirectiveIdOf(C.Text);
                if (Next == kwPrivate)
                  Visibility = efStrictPrivate;
                else if (Next == kwProtected)
                  Visibility = efStrictProtected;
                else
                  SyntaxError(seStrictWithoutVisibility);
                Ends = true;
              }
              break;
            case kwNoreturn:
              Ends = Target() >= 118;
              break;
            default:
              break;
          }
          if (Ends) break;
        }
        const TToken Next = C.PeekTokenKind();
        if ((Id == kwDeprecated || Id == kwExperimental) && Next != toEquals && Next != toColon) {
          // A hint after a constant is not recorded (a constant of that name is declared).
          if (Next == toSymbol || IsStringToken(Next)) NextToken();
        } else {
          OpenSection();
          ParseConstDecl(Owner, false);
        }
        break;
      }
      case toLeftPar:
        ParseConstValue(nullptr, nullptr, true, false, false, 0);
        break;
      case toLeftBrack:
        ParseAttribute();
        break;
      default:
        break;
    }
    if (Ends) break;
    if (C.AdvanceAfterHandler) NextToken();
  }
  C.AdvanceAfterHandler = 0;
  C.PopDeclKindThrough(dkConstSection);
  while (Resource && C.InDeclarationKind(dkResourceString)) C.PopDeclKindThrough(dkResourceString);
}

// ConstDecl = Name ( "=" Value | ":" Type "=" Value ) [Hints]
TPascalConstant* TCodeParser::ParseConstDecl(TAbsBaseElement* Owner, bool Inline) {
  TParserContext& C = *Context;
  C.BeginStatement(crDeclarations);
  C.DeclaredConstants.clear();
  if (Inline && !C.InStatementKind(skInlineConst)) C.PushStatementKind(skInlineConst);
  const bool Resource = C.InDeclarationKind(dkResourceString);
  TPascalConstant* E = Handler->AddConstant(CurrentLoc(), Owner, Resource);
  E->SetInlineConst(Inline);
  if (Owner != nullptr) {
    E->SetOwner(Owner);
    E->SetNestedConstant(true);
    E->SetNestedOuter(Owner);
    E->SetVisibility(Visibility);
  }
  C.DeclaredConstants.push_back(E);
  NextToken();
  // A value ends at the declaration's ";": stopping anywhere else would let
  // the declarations after it go unread. The declaration ends with it, or
  // with the value's last token where no ";" is written.
  auto ValueEnds = [&] {
    // An inline constant is a statement: the last of a list may end at the list's end word.
    const bool ListEnd = Inline && C.TokenKind == toSymbol && C.KeywordId != 0;
    if (C.TokenKind != toSemicolon && C.TokenKind != toEndOfFile && !ListEnd) SyntaxError(seConstValueToken);
    E->DeclEnds = DeclarationEndLine();
  };
  if (C.TokenKind == toEquals) {
    ParseConstValue(E, nullptr, true, false, false, 0);
    ValueEnds();
  } else if (C.TokenKind == toColon) {
    if (Resource) SyntaxError(seTypedResourceString);
    E->SetTypedConstant(true);
    ParseType(E, false, false);
    if (C.AdvanceAfterHandler) NextToken();
    if (C.TokenKind == toEquals) {
      C.PushDeclarationKind(dkInitialValue);
      TAbsBaseElement* Expected = E->PasType != nullptr ? E->PasType : E->GetBaseType();
      ParseConstValue(E, Expected, true, false, false, 0);
      ValueEnds();
      C.PopDeclKindThrough(dkInitialValue);
    }
  }
  // A local constant becomes visible only after its own declaration, so its
  // value reads the outer meaning of its own name.
  Finder->CommitLocals();
  return E;
}

void TCodeParser::ParseConstValue(TAbsTypedElement* Element, TAbsBaseElement* ExpectedType, bool Hints,
                                  bool StopAtColon, bool StopAtComma, uint8_t Stops) {
  NextToken();
  ScanConstValue(Element, ExpectedType, Hints, StopAtColon, StopAtComma, Stops);
}

// Value: the tokens up to the first that ends it (";", ")" or "]" outside
// brackets, a keyword, or a clause word that may follow here). The value's
// text keeps literals, the texts of the constants it names (the names of
// enumeration values and of predefined constants), the values of the
// intrinsic calls the compiler computes, operators and brackets, run
// together, so that two different values never share one text; a value that
// names anything else has no text.
//
// A word after a complete operand may be a hint or a clause word; where an
// operand is due it is always a name (const Def = Read).
// The state of a value being read: its text so far and where the reading
// stands.
struct TCodeParser::TConstValueScan {
  static constexpr size_t kMaxValueText = size_t{1} << 18;

  TConstValueScan(TAbsTypedElement* E, TPascalConstant* Const, TAbsBaseElement* Steer, bool WithHints, uint8_t Until)
      : Element(E), Constant(Const), Steering(Steer), Hints(WithHints), Stops(Until) {}

  TAbsTypedElement* Element;
  TPascalConstant* Constant;
  TAbsBaseElement* Steering;  // the type that resolves the names in the value
  bool Hints;
  uint8_t Stops;
  int Depth = 0;
  int Brackets = 0;  // the "[" open around the current part (a set constructor, an index)
  std::string Text;
  bool Known = true;          // every part of the value has a text
  bool Substituted = false;   // a constant's value text stands for its name
  uint8_t NamedKind = ktUnknown;  // the kind of the last constant or intrinsic call named
  int Parts = 0;              // the operands and operators read
  int Nesting = 0;            // the intrinsic calls around the value
  const TAbsElement* Named = nullptr;  // what the last name denotes
  bool LastString = false;    // the last part was a string literal
  bool ExpectOperand = true;  // an operand is due (start, after an operator or an opening bracket)
  bool Ends = false;
  bool Bound = false;         // a subrange's bound: it ends at ".." and at an initial value's "="
  // The parts of the value while each is an integer, an operator of
  // TIntegerFold or a parenthesis: a value made of these alone is folded.
  std::vector<TFoldPart> FoldParts;
  bool Foldable = true;
  // The type of the field a label named last, which resolves the labels of
  // a record value given to it in parentheses; and the type each such value
  // replaced, with the depth of its parenthesis.
  TAbsBaseElement* LabelType = nullptr;
  std::vector<std::pair<int, TAbsBaseElement*>> OuterSteerings;

  // The operator read last where an operand was due (not X, -X, +X):
  // the operand after it may take it in; empty after any other operator.
  std::string Prefix;

  void Operator(std::string_view Part) {
    Prefix = ExpectOperand && (Part == "not" || Part == "-" || Part == "+") ? Part : "";
    ++Parts;
    Text += Part;
    Fold(Part);
    LastString = false;
    ExpectOperand = true;
  }
  // Kind is the kind a number keeps in a computation (TFoldPart); a
  // literal keeps its own where it is 64-bit.
  void Operand(std::string_view Part, uint8_t Kind = ktUnknown) {
    ++Parts;
    // Each constant named brings its whole text: a chain of constants that
    // each name the one before twice doubles it at every step, so a text
    // longer than any real constant's leaves the value without one.
    if (Known && Text.size() + Part.size() > kMaxValueText) Known = false;
    if (Known) Text += Part;
    Fold(Part, Kind);
    LastString = false;
    ExpectOperand = false;
  }
  // "not" is kept for the operand after it to take in, or for TIntegerFold
  // to compute in the width of its operand.
  void Fold(std::string_view Part, uint8_t Kind = ktUnknown) {
    if (!Foldable) return;
    const bool Number = IsIntegerLiteralText(Part);
    Foldable = Part == "+" || Part == "-" || Part == "*" || Part == "div" || Part == "mod" || Part == "and" ||
               Part == "or" || Part == "xor" || Part == "shl" || Part == "shr" || Part == "not" || Part == "(" ||
               Part == ")" || Number;
    if (Number && Kind == ktUnknown) Kind = KindKeptByNumber(TypeOfIntegerLiteral(Part));
    if (Foldable) FoldParts.push_back({std::string(Part), Kind});
  }
  // Takes back the prefix operator right before the operand now read, for
  // the operand to apply it itself; empty when there is none.
  std::string TakePrefix() {
    if (!ExpectOperand || Prefix.empty()) return {};
    std::string Op = std::move(Prefix);
    Prefix.clear();
    --Parts;
    Text.resize(Text.size() - Op.size());
    if (Foldable) FoldParts.pop_back();
    return Op;
  }
  // The element took its kind from a literal of the value.
  bool KindOfLiteral = false;
  // Only an untyped constant has the kind of its value: a typed constant has
  // that of its declared type, also when no unit of the run declares it (a
  // record value of numbers is no integer).
  bool TakesKindOfValue() const {
    return Element != nullptr && Element->PasTypeKind == ktUnknown && !Element->IsTypedConstant();
  }
  // A literal inside brackets is a member of a set (['0'..'9'], [1, 3])
  // or an index, never the value whose kind the constant takes.
  void SetKindIfUnknown(uint8_t Kind) {
    if (!TakesKindOfValue() || Brackets > 0) return;
    Element->SetPasTypeKind(Kind);
    KindOfLiteral = true;
  }
  // The current token is not part of the value.
  void End(TParserContext& C) {
    Ends = true;
    C.AdvanceAfterHandler = 0;
  }
};

// A word in a value: an operator keyword, a hint, a clause word or a keyword
// that ends the value, or a name.
void TCodeParser::ScanConstWord(TConstValueScan& S) {
  TParserContext& C = *Context;
  if (C.KeywordId == kwNil || C.KeywordId == kwString) {
    S.Operand(LowerName(C.Text));
    return;
  }
  if (IsValueKeyword(C.KeywordId)) {
    S.Operator(LowerName(C.Text));
    return;
  }
  // "on" is a name wherever an operand is due (const Default = On).
  if (C.KeywordId == kwOn && S.ExpectOperand) TakeKeywordAsName();
  if (C.KeywordId == kwLibrary) {
    if (Target() >= 6)
      for (TAbsElement* E : C.DeclaredConstants) SetDirective(E, drLibrary);
    return;
  }
  if (C.KeywordId != 0) {
    S.End(C);
    return;
  }
  const uint8_t Id = S.Hints && !S.ExpectOperand ? Keywords().DirectiveIdOf(C.Text) : 0;
  if (Id == kwDeprecated) {
    for (TAbsElement* E : C.DeclaredConstants) SetDirective(E, drDeprecated);
    const TToken Next = C.PeekTokenKind();
    if (Next == toSymbol || IsStringToken(Next)) NextToken();
    return;
  }
  if (Id == kwExperimental || Id == kwPlatform) {
    for (TAbsElement* E : C.DeclaredConstants) SetDirective(E, Id == kwExperimental ? drExperimental : drPlatform);
    return;
  }
  if (Id != 0 && S.Depth == 0 && (StopOfDirective(Id) & S.Stops) != 0) {
    S.End(C);
    return;
  }
  // A name right after a complete operand begins what follows the value.
  if (!S.ExpectOperand && S.Depth == 0) {
    S.End(C);
    return;
  }
  ScanConstName(S);
}

// A name in a value: what it denotes stands in the value.
void TCodeParser::ScanConstName(TConstValueScan& S) {
  TParserContext& C = *Context;
  const uint64_t Before = TokenCount;
  DesignatorEndsAtIntegerCast = true;
  DesignatorEndsAtRange = S.Bound;
  // A record's fields are seen only by the labels of its value: the value
  // given to a field names what the scope around it declares, also where a
  // field has the same name (Map: @Map).
  TAbsBaseElement* Steering = S.Steering;
  const bool Label = C.PeekTokenKind() == toColon;
  if (const TAbsTypedElement* T = AsTyped(Steering); T != nullptr && T->PasTypeKind == ktRecord && !Label)
    Steering = nullptr;
  TAbsElement* Named = ParseDesignator(NoFilter, Steering, false, -1, nullptr);
  if (Label) {
    const TAbsTypedElement* Field = Named != nullptr && Named->IsField() ? AsTyped(Named) : nullptr;
    S.LabelType = Field != nullptr ? Field->PasType : nullptr;
  }
  C.AdvanceAfterHandler = TokenCount == Before;
  S.Named = Named;
  const TPascalType* Cast = AsType(Named);
  if (C.TokenKind == toLeftPar && TokenCount != Before && S.Nesting < kMaxCallNesting && Named != nullptr &&
      (IsIntegerResultIntrinsic(Named) || SuccOrPredStep(Named) != 0 ||
       (Cast != nullptr && IsIntegerKind(Cast->PasTypeKind)))) {
    ScanConstIntrinsicCall(S, Named);
    return;
  }
  const TPascalConstant* Source =
      Named != nullptr && Named->IsConstant() ? static_cast<TPascalConstant*>(Named) : nullptr;
  const int32_t SourceKey = Source != nullptr ? Source->ValueKey.load() : -1;
  // An untyped constant that lists an enumeration's value first in a "["
  // ([kNumber, kDate], Base + [kText]) is a set of that enumeration, as is
  // one named after such a set (Scalars + Extra): its element type.
  if (Source != nullptr && S.Element != nullptr && S.TakesKindOfValue() && S.Element->BaseType == nullptr) {
    if (Source->IsEnumerated() && S.Brackets > 0 && S.Known && !S.Text.empty() && S.Text.back() == '[')
      S.Element->BaseType = Source->Owner;
    else if (S.Brackets == 0 && !Source->IsTypedConstant() && Source->PasTypeKind == ktUnknown)
      S.Element->BaseType = Source->BaseType;
    // One that begins with such a set is one too.
    if (S.Parts == 0 && Source->HasFlag(efSetValue)) S.Element->SetFlag(efSetValue, true);
  }
  if (SourceKey != -1) {
    S.Substituted = true;
    S.NamedKind = Source->PasTypeKind;
    if (S.Constant != nullptr) S.Constant->ValueKey = SourceKey;
    S.Operand(Globals().Values->GetString(SourceKey), KindKeptByNumber(Source->PasTypeKind));
  } else if (Source != nullptr && (Source->IsEnumerated() || Source->IsPredefined())) {
    // A value with no text of its own (an enumeration value, False,
    // True) stands for itself: its declared name.
    S.Operand(Source->GetName());
  } else {
    S.Known = false;
    ++S.Parts;
    S.ExpectOperand = false;
  }
  // The operators and numbers the designator took in after the name (A + 1,
  // A * 2) go on from what the name stands for.
  for (size_t I = 0; I < DesignatorTakenOperands.size(); ++I)
    if (I % 2 == 0)
      S.Operator(DesignatorTakenOperands[I]);
    else
      S.Operand(DesignatorTakenOperands[I]);
  DesignatorTakenOperands.clear();
}

// A call of an intrinsic function in a value (High(Integer), SizeOf(TRec),
// Ord('A'), Pred(Count)) or a value cast to an integer type (Byte(300), Cardinal(Base),
// with the prefix operator before it that works in its type: not
// Cardinal(0)): the compiler computes it, and its value stands for it, with
// the kind of its result: that of the cast type or of the type whose bound
// it is, else that of the number. A call whose value is not known here
// leaves the value without text.
void TCodeParser::ScanConstIntrinsicCall(TConstValueScan& S, const TAbsElement* Routine) {
  TParserContext& C = *Context;
  NextToken();
  TConstValueScan Arg(nullptr, nullptr, nullptr, false, 0);
  Arg.Nesting = S.Nesting + 1;
  ScanConstParts(Arg, false, false);
  const bool Closed = Arg.Ends && C.TokenKind == toRightPar;
  C.AdvanceAfterHandler = Closed;
  const TExprToken Kind = ElementExprToken(Routine);
  const int32_t Step = SuccOrPredStep(Routine);
  // SizeOf measures the record it is handed, a type or a value of one, as
  // it does in code: every field takes its place in the size.
  if (Kind == et_SizeOf && Arg.Parts == 1)
    if (const TAbsBaseElement* Measured = AsBase(Arg.Named)) MarkFixedLayout(Measured->GetBottomType());
  const TPascalType* Cast = AsType(Routine);
  const std::string Prefix = Cast != nullptr && TakesPrefixInType(S.Prefix, Cast->PasTypeKind) ? S.TakePrefix() : "";
  int64_t Value = 0;
  bool Found = false;
  if (!Closed || Arg.Parts == 0) {
    // no argument to compute from
  } else if (Arg.Parts == 1 && !Arg.Known) {
    Found = NamedIntrinsicValue(&Globals(), Kind, Arg.Named, Value);
  } else if (Arg.Known && Arg.Foldable && (Kind == et_Ord || Cast != nullptr || Step != 0)) {
    std::optional<int64_t> V = TIntegerFold(Arg.FoldParts).Value();
    // Succ and Pred step the integer by one.
    if (V && Step != 0 && __builtin_add_overflow(*V, Step, &*V)) V.reset();
    // A cast cuts the value to its type, and again after its prefix operator.
    if (V && Cast != nullptr && !IntegerCastValue(Cast, *V)) V.reset();
    if (V && !Prefix.empty()) V = PrefixValue(Prefix, *V);
    if (V && !Prefix.empty() && !IntegerCastValue(Cast, *V)) V.reset();
    Found = V.has_value();
    if (Found) Value = *V;
  } else if (Arg.Known && Arg.Parts == 1 && Arg.LastString) {
    Found = StringIntrinsicValue(Kind, Arg.Text, Value);
  }
  if (!Found) {
    // A cast has its type also where its value is not known here.
    if (Cast != nullptr) S.NamedKind = Cast->PasTypeKind;
    S.Known = false;
    ++S.Parts;
    S.ExpectOperand = false;
    return;
  }
  // Low and High of a type, or of a variable's declared type.
  const TAbsTypedElement* Typed = AsTyped(Arg.Named);
  const TPascalType* Bounded = AsType(Arg.Named);
  if (Bounded == nullptr && Typed != nullptr) Bounded = AsType(Typed->PasType);
  const bool Bound = (Kind == et_Low || Kind == et_High) && Bounded != nullptr;
  if (Bound && Bounded->IsEnumTypeDecl() && Value < Bounded->Members.Count()) {
    S.NamedKind = Bounded->PasTypeKind;
    // The value stands for the enumeration's value it names.
    S.Named = Bounded->Members[static_cast<int32_t>(Value)];
    S.Operand(Bounded->Members[static_cast<int32_t>(Value)]->GetName());
    return;
  }
  // The cast type and a bound's type stay in a computation (Int64(1) * 2).
  uint8_t Kept = ktUnknown;
  if (Cast != nullptr)
    Kept = Cast->PasTypeKind;
  else if (Bound && IsIntegerKind(Bounded->PasTypeKind))
    Kept = Bounded->PasTypeKind;
  S.NamedKind = Kept != ktUnknown ? Kept : KindOfComputedInteger(Value);
  S.Operand(std::to_string(Value), Kept);
}

// A string literal in a value; a reported one is collected as a GUID, a
// resource string or a string literal of a declaration.
void TCodeParser::ScanConstString(TConstValueScan& S) {
  TParserContext& C = *Context;
  S.SetKindIfUnknown(Target() < 15 ? ktAnsiString : ktUnicodeString);
  ++S.Parts;
  S.Text += C.Text;
  S.Foldable = false;
  S.LastString = true;
  S.ExpectOperand = false;
  if (C.Text.empty() || (Globals().SourceModules && !IsLocReported(SourceModulesOf(Globals()), CurrentLoc()))) return;
  const TLoc Loc = CurrentLoc();
  if (C.InDeclarationKind(TypeSectionDeclKind) && IsGuidText(C.Text))
    Globals().Collected.GuidObjects.emplace_back(GuidOfText(C.Text), Loc);
  if (CodeStructures != nullptr) {
    if (C.InDeclarationKind(dkResourceString))
      CodeStructures->ResourceStrings->AddWithLoc(C.Text, Loc);
    else if (C.Text.size() >= 2)
      CodeStructures->DeclStringLiterals->AddWithLoc(C.Text, Loc);
  }
}

// "^" in a value: a control character (^M) or the caret operator.
void TCodeParser::ScanConstCaret(TConstValueScan& S) {
  TParserContext& C = *Context;
  NextToken();
  if (C.TokenKind == toEndOfFile) SyntaxError(seConstValueCaretEof);
  if (C.TokenKind == toSymbol && C.KeywordId == 0 && C.Text.size() == 1) {
    S.Operand("^" + C.Text);  // a control character: ^M
  } else {
    S.Operator("^");
    // The token after "^" is read as the next part of the value.
    if (C.TokenKind != toLeftBrack && C.TokenKind != toRightBrack && C.TokenKind != toBackslash)
      C.AdvanceAfterHandler = 0;
  }
}

// The parts of a value up to the token that ends it.
void TCodeParser::ScanConstParts(TConstValueScan& S, bool StopAtColon, bool StopAtComma) {
  TParserContext& C = *Context;
  while (!S.Ends && C.TokenKind != toEndOfFile) {
    C.AdvanceAfterHandler = 1;
    switch (C.TokenKind) {
      case toSymbol:
        ScanConstWord(S);
        break;
      case toAnsiString:
      case toUnicodeString:
        ScanConstString(S);
        break;
      case toInteger:
      case toFloat:
        // A number right after a complete operand is not part of the value.
        if (!S.ExpectOperand && S.Depth == 0) {
          S.End(C);
          break;
        }
        S.SetKindIfUnknown(C.TokenKind == toInteger ? TypeOfIntegerLiteral(C.Text) : static_cast<uint8_t>(ktFloat));
        S.Operand(C.Text);
        break;
      case toColon:
        if (StopAtColon)
          S.End(C);
        else
          S.Operator(":");
        break;
      case toPlus:
        // Two string literals joined by "+" are one string.
        if (S.LastString && IsStringToken(C.PeekTokenKind())) {
          S.ExpectOperand = true;
          break;
        }
        S.Operator("+");
        break;
      case toEquals:
      case toDoubleDot:
        if (S.Bound && S.Depth == 0)
          S.End(C);
        else
          S.Operator(C.Text);
        break;
      case toDot:
      case toDiv:
      case toMultiply:
      case toMinus:
      case toLeftChevron:
      case toRightChevron:
      case toAt:
        S.Operator(C.Text);
        break;
      case toLeftPar:
      case toLeftBrack:
        // A value that begins with "[" is a set, whether or not the run
        // can tell its members.
        if (C.TokenKind == toLeftBrack && S.Parts == 0 && S.Element != nullptr && S.TakesKindOfValue())
          S.Element->SetFlag(efSetValue, true);
        ++S.Depth;
        // The value of a labelled field in parentheses: its labels name
        // the fields of the field's type.
        if (C.TokenKind == toLeftPar && S.LabelType != nullptr && !S.Text.empty() && S.Text.back() == ':') {
          S.OuterSteerings.emplace_back(S.Depth, S.Steering);
          S.Steering = S.LabelType;
        }
        if (C.TokenKind == toLeftBrack) ++S.Brackets;
        S.Operator(C.Text);
        break;
      case toRightPar:
      case toRightBrack:
        if (S.Depth == 0) {
          S.End(C);
        } else {
          if (!S.OuterSteerings.empty() && S.OuterSteerings.back().first == S.Depth) {
            S.Steering = S.OuterSteerings.back().second;
            S.OuterSteerings.pop_back();
          }
          --S.Depth;
          if (C.TokenKind == toRightBrack && S.Brackets > 0) --S.Brackets;
          S.Operand(C.Text);
        }
        break;
      case toCaret:
        ScanConstCaret(S);
        break;
      case toSemicolon:
        if (S.Depth == 0)
          S.End(C);
        else
          S.Operator(";");
        break;
      case toComma:
        if (StopAtComma)
          S.End(C);
        else
          S.Operator(",");
        break;
      default:
        SyntaxError(seConstValueToken);
    }
    if (!S.Ends && C.AdvanceAfterHandler) NextToken();
  }
}

namespace {

// The type a constant named alone carries: an enumeration value's
// enumeration, the type of a constant that has one (written, or carried from
// the value it names); nil for any other.
TAbsBaseElement* NamedValueType(const TAbsElement* Named) {
  if (Named == nullptr || !Named->IsConstant()) return nullptr;
  const auto* Value = static_cast<const TAbsBaseElement*>(Named);
  if (Value->IsEnumerated()) return Value->Owner != nullptr && Value->Owner->IsType() ? Value->Owner : nullptr;
  return Value->PasType;
}

}  // namespace

void TCodeParser::ScanConstValue(TAbsTypedElement* Element, TAbsBaseElement* ExpectedType, bool Hints,
                                 bool StopAtColon, bool StopAtComma, uint8_t Stops) {
  TPascalConstant* Constant = Element != nullptr && Element->IsConstant() ? static_cast<TPascalConstant*>(Element)
                                                                          : nullptr;
  TAbsBaseElement* Steering = ExpectedType;
  if (const TAbsTypedElement* T = AsTyped(ExpectedType); T != nullptr && T->PasTypeKind == ktClassRef)
    Steering = nullptr;
  TConstValueScan S(Element, Constant, Steering, Hints, Stops);
  ScanConstParts(S, StopAtColon, StopAtComma);
  // A computed integer (A + 1, (Count - 1) div 2 with the names' values in
  // place) has the text of its value, also where another constant's value
  // stood in it.
  bool Folded = false;
  if (S.Known && S.Foldable && S.FoldParts.size() > 1)
    if (const std::optional<TFoldedInteger> F = TIntegerFold(S.FoldParts).Folded()) {
      if (F->Value) {
        S.Text = std::to_string(*F->Value);
        Folded = true;
      }
      // An untyped constant has the kind of its value, not that of the
      // value's first number (300 * 1000 is no 16-bit integer), also where
      // a name begins the value (Base * 70); one computed in 64 bits has
      // that kind whatever its value (Int64(1024) * 1024), also where its
      // value leaves Int64; one computed in Cardinal past Integer is a
      // Cardinal (IOC_IN or 1, not $7F).
      const bool Wide = Is64BitIntegerKind(F->Kind);
      const bool Unsigned = F->Kind == ktUInt32 && F->Value && *F->Value > INT32_MAX && *F->Value <= UINT32_MAX;
      if ((S.KindOfLiteral || S.TakesKindOfValue()) && (Wide || F->Value))
        Element->SetPasTypeKind(Wide || Unsigned ? F->Kind : KindOfComputedInteger(*F->Value));
    }
  // A constant or an intrinsic call alone gives its kind with its value
  // (Limit = MaxInt, Top = High(Integer)), a cast its type also without one
  // (UInt64(-1)).
  // A constant that names one enumeration value or one constant of a type
  // (Default = lvHigh, Start = Default) is of that value's type; one of a
  // number or a string stays untyped.
  if (S.Parts == 1 && S.TakesKindOfValue() && Constant != nullptr && !Constant->IsEnumerated())
    if (TAbsBaseElement* Type = NamedValueType(S.Named)) Element->SetPasType(Type);
  if (S.Parts == 1 && S.TakesKindOfValue() && S.NamedKind != ktUnknown)
    Element->SetPasTypeKind(S.NamedKind);
  if (Constant != nullptr) Constant->ValueKey = S.Known ? Globals().Values->Add(S.Text) : -1;
  if (S.Known && (!S.Substituted || Folded))
    LastConstValueText = std::move(S.Text);
  else
    LastConstValueText.clear();
}

namespace {

// The smallest integer kind that holds both bounds of a subrange.
uint8_t IntegerRangeKind(int64_t Low, int64_t High) {
  const int64_t From = std::min(Low, High);
  const int64_t To = std::max(Low, High);
  if (From >= 0) {
    if (To <= UINT8_MAX) return ktUInt8;
    if (To <= UINT16_MAX) return ktUInt16;
    if (To <= INT32_MAX) return ktInt32;
    if (To <= UINT32_MAX) return ktUInt32;
    return ktInt64;
  }
  if (From >= INT8_MIN && To <= INT8_MAX) return ktInt8;
  if (From >= INT16_MIN && To <= INT16_MAX) return ktInt16;
  if (From >= INT32_MIN && To <= INT32_MAX) return ktInt32;
  return ktInt64;
}

}  // namespace

// The bounds are constant values; the range has the kind of their type: the
// smallest integer kind that holds both, the char kind (WideChar for a
// literal only Unicode holds), or that of the enumeration. A bound whose
// value is not known here leaves the kind unknown.
uint8_t TCodeParser::ParseSubrange() {
  TParserContext& C = *Context;
  const auto ReadBound = [&](TConstValueScan& Bound, bool& Unicode) {
    Bound.Bound = true;
    Unicode = C.TokenKind == toUnicodeString;
    ScanConstParts(Bound, false, false);
  };
  TConstValueScan Low(nullptr, nullptr, nullptr, false, 0);
  TConstValueScan High(nullptr, nullptr, nullptr, false, 0);
  bool LowUnicode = false;
  bool HighUnicode = false;
  ReadBound(Low, LowUnicode);
  if (C.TokenKind != toDoubleDot) return ktUnknown;
  NextToken();
  ReadBound(High, HighUnicode);
  const auto IntegerValue = [](const TConstValueScan& Bound) -> std::optional<int64_t> {
    if (!Bound.Known || !Bound.Foldable || Bound.FoldParts.empty()) return std::nullopt;
    return TIntegerFold(Bound.FoldParts).Value();
  };
  const auto IsChar = [](const TConstValueScan& Bound) { return Bound.Known && Bound.Parts == 1 && Bound.LastString; };
  const auto IsEnumValue = [](const TConstValueScan& Bound) {
    const TAbsElement* Named = Bound.Named;
    return Bound.NamedKind == ktEnum || (Bound.Parts == 1 && Named != nullptr && Named->IsEnumerated());
  };
  // A subrange type keeps its range (array[TSmall] spans it).
  if (const std::optional<int64_t> L = BoundOrdinal(Low), H = BoundOrdinal(High); L && H)
    for (TAbsElement* Declared : C.DeclaredConstants)
      if (TPascalType* Type = AsType(Declared); Type != nullptr && Type->PasTypeKind == ktUnknown)
        Type->EditExpressions().Ranges = {TOrdinalRange{*L, *H, true}};
  const std::optional<int64_t> LowValue = IntegerValue(Low);
  const std::optional<int64_t> HighValue = IntegerValue(High);
  if (LowValue && HighValue) return IntegerRangeKind(*LowValue, *HighValue);
  if (IsChar(Low) && IsChar(High))
    return LowUnicode || HighUnicode || Target() >= 15 ? ktWideChar : ktAnsiChar;
  if (IsEnumValue(Low) && IsEnumValue(High)) {
    SizeDeclaredEnumSubrange(Low.Named, High.Named);
    return ktEnum;
  }
  return ktUnknown;
}

std::optional<int64_t> TCodeParser::BoundOrdinal(const TConstValueScan& Bound) const {
  if (Bound.Known && Bound.Foldable && !Bound.FoldParts.empty()) return TIntegerFold(Bound.FoldParts).Value();
  if (Bound.Parts != 1) return std::nullopt;
  int64_t Value = 0;
  if (Bound.Known && Bound.LastString)
    return StringIntrinsicValue(et_Ord, Bound.Text, Value) ? std::optional<int64_t>(Value) : std::nullopt;
  const TAbsElement* Named = Bound.Named;
  if (Named == nullptr || !Named->IsConstant() || !Named->IsEnumerated()) return std::nullopt;
  const auto* V = static_cast<const TPascalConstant*>(Named);
  const TPascalType* Enum = AsType(V->Owner);
  if (Enum == nullptr || !Enum->IsEnumTypeDecl()) return std::nullopt;
  for (const TAbsBaseElement* Member : Enum->Members.Items)
    if (Member == nullptr || Member->HasExplicitOrdinal()) return std::nullopt;
  return V->EnumOrdinal;
}

// The type of an index range written with its bounds: the enumeration of
// two of its values (array[shLow..shHigh]), Char for two characters
// (array['a'..'z']), Integer for two integers it holds (array[1..8]); nil
// for any other bounds.
const TAbsBaseElement* TCodeParser::RangeIndexType(const TConstValueScan& Low, const TConstValueScan& High) const {
  const auto EnumOf = [](const TConstValueScan& Bound) -> const TAbsBaseElement* {
    const TAbsBaseElement* Named = Bound.Parts == 1 ? AsBase(Bound.Named) : nullptr;
    if (Named == nullptr || !Named->IsConstant() || !Named->IsEnumerated() || Named->Owner == nullptr ||
        !Named->Owner->IsType())
      return nullptr;
    return AsBase(Named->Owner);
  };
  if (const TAbsBaseElement* Enum = EnumOf(Low); Enum != nullptr && Enum == EnumOf(High)) return Enum;
  const auto IsChar = [](const TConstValueScan& Bound) { return Bound.Known && Bound.Parts == 1 && Bound.LastString; };
  if (IsChar(Low) && IsChar(High)) return PredefinedType(Globals(), "char");
  const auto IntegerValue = [](const TConstValueScan& Bound) -> std::optional<int64_t> {
    if (!Bound.Known || !Bound.Foldable || Bound.FoldParts.empty()) return std::nullopt;
    return TIntegerFold(Bound.FoldParts).Value();
  };
  const std::optional<int64_t> L = IntegerValue(Low), H = IntegerValue(High);
  if (L && H && *L >= INT32_MIN && *H <= INT32_MAX) return PredefinedType(Globals(), "integer");
  return nullptr;
}

TOrdinalRange TCodeParser::IndexTypeRange(const TAbsElement* Type) const {
  // Through aliases: the range stands with a subrange type itself, the
  // values with an enumeration, the predefined ordinals span their kind.
  constexpr int kMaxAliasDepth = 32;
  const TAbsBaseElement* T = AsBase(Type);
  for (int Depth = 0; T != nullptr && Depth < kMaxAliasDepth; ++Depth) {
    const TPascalType* Declared = AsType(T);
    if (Declared == nullptr) return {};
    if (const std::vector<TOrdinalRange>& Own = Declared->Ranges(); Own.size() == 1) return Own.front();
    if (Declared->IsEnumTypeDecl()) {
      int64_t Count = 0;
      for (const TAbsBaseElement* Member : Declared->Members.Items) {
        if (Member == nullptr || Member->HasExplicitOrdinal()) return {};
        ++Count;
      }
      return Count > 0 ? TOrdinalRange{0, Count - 1, true} : TOrdinalRange{};
    }
    const TAnalysisGlobals& G = Globals();
    if (const TPredefinedTypeRegister::TEntry* Entry = G.PredefinedTypeRegister.Entry(Declared->NameId);
        Entry != nullptr && Entry->Type == Declared) {
      switch (Declared->PasTypeKind) {
        case ktBoolean: return {0, 1, true};
        case ktAnsiChar: case ktUInt8: return {0, UINT8_MAX, true};
        case ktInt8: return {INT8_MIN, INT8_MAX, true};
        case ktWideChar: case ktUInt16: return {0, UINT16_MAX, true};
        case ktInt16: return {INT16_MIN, INT16_MAX, true};
        default: return {};
      }
    }
    const TAbsBaseElement* Next = AsBase(Declared->PasType);
    if (Next == nullptr || Next == T) return {};
    T = Next;
  }
  return {};
}

namespace {

// The ranges of each element declared take one more (an unknown one
// leaves the array's layout unknown).
void AddRange(const std::vector<TAbsElement*>& Declared, const TOrdinalRange& Range) {
  for (TAbsElement* E : Declared)
    if (TAbsTypedElement* Typed = AsTyped(E)) Typed->EditExpressions().Ranges.push_back(Range);
}

}  // namespace

// IndexRanges = IndexRange { "," IndexRange }
// IndexRange = ConstExpr ".." ConstExpr | OrdinalTypeName
void TCodeParser::ParseIndexRanges(const std::vector<TAbsElement*>& Declared) {
  TParserContext& C = *Context;
  NextToken();
  for (;;) {
    TConstValueScan Low(nullptr, nullptr, nullptr, false, 0);
    Low.Bound = true;
    ScanConstParts(Low, false, true);
    TOrdinalRange Range;
    if (C.TokenKind == toDoubleDot) {
      NextToken();
      TConstValueScan High(nullptr, nullptr, nullptr, false, 0);
      High.Bound = true;
      ScanConstParts(High, false, true);
      const std::optional<int64_t> L = BoundOrdinal(Low), H = BoundOrdinal(High);
      if (L && H) Range = {*L, *H, true};
      Range.IndexType = RangeIndexType(Low, High);
    } else if (Low.Parts == 1 && Low.Named != nullptr && Low.Named->IsType()) {
      Range = IndexTypeRange(Low.Named);
      Range.IndexType = AsBase(Low.Named);
    }
    AddRange(Declared, Range);
    if (C.TokenKind == toComma) {
      NextToken();
      continue;
    }
    break;
  }
  // What no range reads (malformed source) is stepped over up to the "]",
  // and the array's size is not known; a ";" or a keyword is left to the
  // declaration.
  if (C.TokenKind != toRightBrack) {
    AddRange(Declared, TOrdinalRange{});
    int Depth = 0;
    while (C.TokenKind != toEndOfFile) {
      if (Depth == 0 && (C.TokenKind == toRightBrack || C.TokenKind == toSemicolon ||
                         (C.TokenKind == toSymbol && C.KeywordId != 0)))
        break;
      if (C.TokenKind == toLeftBrack || C.TokenKind == toLeftPar) ++Depth;
      if ((C.TokenKind == toRightBrack || C.TokenKind == toRightPar) && Depth > 0) --Depth;
      NextToken();
    }
  }
  // The "]" is the bounds' last token; a ";" ends the declaration.
  C.AdvanceAfterHandler = C.TokenKind == toRightBrack;
}

void TCodeParser::ParseShortStringLength() {
  TParserContext& C = *Context;
  NextToken();
  TConstValueScan Length(nullptr, nullptr, nullptr, false, 0);
  ScanConstParts(Length, false, false);
  const std::optional<int64_t> N = C.TokenKind == toRightBrack ? BoundOrdinal(Length) : std::nullopt;
  for (TAbsElement* E : C.DeclaredConstants) {
    TAbsTypedElement* Typed = AsTyped(E);
    if (Typed == nullptr) continue;
    // An array of short strings (array [0..3] of string[8]) is not sized
    // by its elements' ShortString.
    if (Typed->IsArrayType())
      Typed->EditExpressions().Ranges.push_back(TOrdinalRange{});
    else
      Typed->EditExpressions().Ranges = {N ? TOrdinalRange{0, *N, true} : TOrdinalRange{}};
  }
}

// A subrange of an enumeration's values takes the size an enumeration of
// the values up to its upper bound would take, at least that of the $Z
// switch in force where it stands (b1..b10 of an enumeration of 300 values
// is one byte, e280..e290 two). An enumeration with an ordinal given in
// its declaration leaves the size unknown.
void TCodeParser::SizeDeclaredEnumSubrange(const TAbsElement* Low, const TAbsElement* High) {
  if (Low == nullptr || High == nullptr || !Low->IsConstant() || !High->IsConstant()) return;
  const auto* L = static_cast<const TPascalConstant*>(Low);
  const auto* H = static_cast<const TPascalConstant*>(High);
  if (!L->IsEnumerated() || !H->IsEnumerated() || L->Owner != H->Owner) return;
  // The ordinals count the values from 0 only where none is given.
  const TPascalType* Enum = AsType(L->Owner);
  if (Enum == nullptr) return;
  for (const TAbsBaseElement* V : Enum->Members.Items)
    if (V == nullptr || V->HasExplicitOrdinal()) return;
  const uint32_t Top = std::max(L->EnumOrdinal, H->EnumOrdinal);
  const uint8_t Least = Module != nullptr ? Module->MinEnumSizeAt(CurrentLoc().Position) : uint8_t{1};
  const uint8_t Size = std::max<uint8_t>(Least, Top <= 0xFF ? 1 : Top <= 0xFFFF ? 2 : 4);
  for (TAbsElement* Declared : Context->DeclaredConstants)
    if (TPascalType* Type = AsType(Declared); Type != nullptr && Type->PasTypeKind == ktUnknown) Type->SetEnumSize(Size);
}

// --- Variables -------------------------------------------------------------------

// VarSection = (VAR | THREADVAR) { VarDecl ";" }
void TCodeParser::ParseVarSection() {
  TParserContext& C = *Context;
  C.CodeRegion = crDeclarations;
  NextToken();
  if (IsWord(C) && IsStructuralKeyword(C.KeywordId)) SyntaxError(seEmptyVarSection);
  for (;;) {
    if (C.TokenKind == toEndOfFile) SyntaxError(seVarSectionEof);
    C.AdvanceAfterHandler = 1;
    switch (C.TokenKind) {
      case toSymbol: {
        if (IsStructuralKeyword(C.KeywordId)) {
          C.AdvanceAfterHandler = 0;
          C.PopDeclKindThrough(dkThreadVar);
          return;
        }
        const uint64_t Before = TokenCount;
        ParseVarDecl();
        if (C.InStatementKind(skInlineVar)) return;
        // A declaration always reads its name: anything else would be read again for ever.
        if (TokenCount == Before) SyntaxError(seVarSectionToken);
        break;
      }
      case toLeftBrack:
        ParseAttribute();
        break;
      case toSemicolon:
        break;
      default:
        SyntaxError(seVarSectionToken);
    }
    if (C.AdvanceAfterHandler) NextToken();
  }
}

// "=" after the type: a global variable's initial value.
void TCodeParser::ParseInitialValue(TPascalVariable* Last, bool ThreadVar) {
  TParserContext& C = *Context;
  const bool Allowed = (C.Scope == Interfaced_Scope || C.Scope == ModuleGlobal_Scope) && Target() >= 2 && !ThreadVar;
  if (!Allowed) SyntaxError(seInitializedVariableNotAllowed);
  TAbsBaseElement* Type = Last != nullptr ? Last->PasType : nullptr;
  C.PushDeclarationKind(dkInitialValue);
  ParseConstValue(nullptr, Type, true, false, false, 0);
  C.PopDeclKindThrough(dkInitialValue);
  if (Last == nullptr) SyntaxError(seInitializedNoVariable);
  Registrator->AddRef(CurrentLoc(), Last, TRefFlags{}, Last->GetName());
  C.AdvanceAfterHandler = 0;
}

// The type after ":" of a variable declaration and what may follow it
// (absolute, an initial value, hints); true when the declaration ends
// there, false when ":=" follows.
bool TCodeParser::ParseVarType(TPascalVariable* Last, bool ThreadVar) {
  TParserContext& C = *Context;
  // A type written in place (a record, a dynamic array) reads its own parts
  // as declared names; what follows the type belongs to the variables.
  const std::vector<TAbsElement*> Variables = C.DeclaredConstants;
  const TToken Next = C.PeekTokenKind();
  TAbsBaseElement* Type = nullptr;
  if (Next == toLeftPar || C.PeekKeywordId() == kwSet) {
    // An enumeration or set written in the declaration gets a type of its
    // own, which every variable of the declaration shares. The type is read
    // under declaration with the variables, so that it takes the set kind
    // and the element type too.
    TPascalType* Anonymous = Handler->AddAnonymousType(CurrentLoc());
    C.DeclaredConstants.push_back(Anonymous);
    ParseType(Anonymous, false, false);
    std::erase(C.DeclaredConstants, static_cast<TAbsElement*>(Anonymous));
    CopyTypeToDeclared(Anonymous);
    Type = Anonymous;
  } else {
    Type = ParseType(nullptr, false, false);
  }
  GivePendingTypedVarType(Type);
  // What may follow the type: absolute, an initial value, hints.
  for (;;) {
    if (C.AdvanceAfterHandler) NextToken();
    C.AdvanceAfterHandler = 1;
    if (C.TokenKind == toEquals) {
      ParseInitialValue(Last, ThreadVar);
      continue;
    }
    if (C.TokenKind != toSymbol || C.KeywordId != 0) break;
    const uint8_t Id = Keywords().DirectiveIdOf(C.Text);
    if (Id == kwAbsolute) {
      if (ThreadVar) SyntaxError(seAbsoluteThreadvar);
      C.DeclaredConstants = Variables;
      ParseAbsoluteClause();
      continue;
    }
    if (Target() > 5 && ApplyDeclarationHint(Id)) continue;
    break;
  }
  C.AdvanceAfterHandler = 0;
  if (C.TokenKind == toAssignment) return false;
  Finder->CommitLocals();
  PendingTypedVar = nullptr;
  return true;
}

// var V := Source: V takes the write of the assignment that set it.
void TCodeParser::TakeInlineVarSourceWrite() {
  TParserContext& C = *Context;
  TAbsPascalVariable* V = AsVariable(C.TargetElement);
  TAbsPascalVariable* Source = AsVariable(C.AssignSourceElement);
  if (V != nullptr && V->IsInlineVar() && V->RefCount() == 0 && Source != nullptr && Source->RefCount() > 0) {
    const TRef& Ref = (*Source->Refs)[Source->Refs->Count() - 1];
    if (Ref.Tag4() == V) {
      V->AddReference(Ref.Loc, MakeRefFlags({TRefFlag::Set, TRefFlag::AssignTarget, TRefFlag::InAssignLeftSide}),
                      Context.get());
      LinkInlineVarToSource(V);
    }
  }
}

// VarDecl = Name {"," Name} ":" Type [ABSOLUTE Name | "=" Value | ":=" Expr] [Hints]
//         | Name ":=" Expr           (inline variables and for-loop variables)
TPascalVariable* TCodeParser::ParseVarDecl() {
  TParserContext& C = *Context;
  C.DeclaredConstants.clear();
  TPascalVariable* Last = nullptr;
  const bool InlineVar = C.InStatementKind(skInlineVar);
  const bool ForVar = C.InStatementKind(skForVariable);
  const bool ThreadVar = C.InDeclarationKind(dkThreadVar);

  bool Ends = false;
  while (!Ends) {
    if (C.TokenKind == toEndOfFile) SyntaxError(seVarDeclarationEof);
    C.AdvanceAfterHandler = 1;
    switch (C.TokenKind) {
      case toSymbol:
        if (C.KeywordId == kwIn && ForVar) {  // for var X in ...
          C.AdvanceAfterHandler = 0;
          Ends = true;
          break;
        }
        // An inline variable is a statement: the last of a list ends at the
        // list's end word (end, until, except, ...), which names no variable.
        if (InlineVar && Last != nullptr && C.KeywordId != 0 && IsStructuralKeyword(C.KeywordId)) {
          C.AdvanceAfterHandler = 0;
          Ends = true;
          break;
        }
        Last = Handler->AddVariable(CurrentLoc());
        Last->SetInlineVar(InlineVar || ForVar);
        Last->SetThreadVar(ThreadVar);
        C.DeclaredConstants.push_back(Last);
        if (InlineVar || ForVar) PendingTypedVar = Last;
        break;
      case toColon:
        Ends = ParseVarType(Last, ThreadVar);
        break;
      case toAssignment:
        if (!InlineVar && !ForVar) SyntaxError(seVarInitializerNotAllowed);
        if (Last == nullptr) SyntaxError(seVarInitializerNotAllowed);
        ParseInlineInitializer(Last);
        C.AdvanceAfterHandler = 0;
        if (ForVar) Ends = true;
        break;
      case toSemicolon:
        C.AdvanceAfterHandler = 0;
        Ends = true;
        break;
      default:
        break;
    }
    if (!Ends && C.AdvanceAfterHandler) NextToken();
  }

  if (InlineVar) TakeInlineVarSourceWrite();
  PendingTypedVar = nullptr;
  return Last;
}

void TCodeParser::ParseInlineInitializer(TPascalVariable* Variable) {
  TParserContext& C = *Context;
  Registrator->AddRef(CurrentLoc(), Variable, TRefFlags{}, Variable->GetName());
  // The variable is the target of the expression that follows, as a name
  // before ":=" is: its write gets the expression, and a for loop's
  // variable holds the loop's bounds.
  if (C.Recorder) C.Recorder->NoteElement(Variable);
  C.SetTargetElement(Variable);
  PendingTypedVar = nullptr;
  ParseExpression(0, nullptr, false, nullptr, -1);
}

// --- Labels and exports ----------------------------------------------------------

// LabelSection = LABEL Label {"," Label} ";"
void TCodeParser::ParseLabelSection() {
  TParserContext& C = *Context;
  C.CodeRegion = crDeclarations;
  for (;;) {
    NextToken();
    if (C.TokenKind == toEndOfFile || C.TokenKind == toSemicolon) break;
    switch (C.TokenKind) {
      case toSymbol:
        if (IsStructuralKeyword(C.KeywordId)) SyntaxError(seLabelKeyword);
        Handler->AddLabel(CurrentLoc(), C.Text);
        break;
      case toInteger:
        Handler->AddLabel(CurrentLoc(), C.Text);
        break;
      case toComma:
        break;
      default:
        SyntaxError(seLabelToken);
    }
  }
  C.AdvanceAfterHandler = 1;
}

// The overload of Named whose parameters the exports entry's list repeats,
// referenced and exported there; Named when none does.
TAbsElement* TCodeParser::ExportedOverload(TAbsSubprog* Named, const TLoc& EntryLoc) {
  TParserContext& C = *Context;
  CollectedParams.clear();
  ParseParamList(nullptr, true);
  // The overloads of one name are chained from the first declared.
  TAbsSubprog* First = Named;
  for (int Guard = 0; First->Overloads != nullptr && First->Overloads != Named && Guard < 4096; ++Guard)
    First = First->Overloads;
  TAbsSubprog* Chosen = nullptr;
  int Guard = 0;
  for (TAbsSubprog* S = First; S != nullptr && Guard < 4096; S = S->OverloadedBy, ++Guard) {
    if (S->ParamCount() != static_cast<int>(CollectedParams.size())) continue;
    bool Same = true;
    for (int i = 0; Same && i < S->ParamCount(); ++i)
      Same = S->ParamOrNil(i) != nullptr &&
             S->ParamOrNil(i)->SameParameterTypeAs(CollectedParams[static_cast<size_t>(i)]);
    if (Same) {
      Chosen = S;
      break;
    }
  }
  CollectedParams.clear();
  if (Chosen == nullptr) {
    SetDirective(Named, drExports);
    return Named;
  }
  Chosen->AddReference(EntryLoc, MakeRefFlags({TRefFlag::Read}), &C);
  if (Registrator) Registrator->MarkUnitUsed(Chosen->GetModIdx());
  SetDirective(Chosen, drExports);
  return Chosen;
}

// ExportsSection = EXPORTS Entry {"," Entry} ";"
// Entry = Name ["(" Params ")"] {INDEX Value | NAME Value | RESIDENT | DELAYED}
void TCodeParser::ParseExportsSection() {
  TParserContext& C = *Context;
  constexpr uint8_t Stops = vsName | vsIndex | vsResident | vsDelayed;
  if (C.Scope == Local_Scope) SyntaxError(seExportsInRoutine);
  for (;;) {
    NextToken();
    if (C.TokenKind == toEndOfFile) SyntaxError(seExportsEntryExpected);
    if (C.TokenKind == toSymbol && C.KeywordId != 0) SyntaxError(seExportsEntryExpected);
    TAbsElement* Routine = nullptr;
    const TLoc EntryLoc = CurrentLoc();
    if (C.TokenKind != toLeftPar) {
      Routine = ParseDesignator(NoFilter, nullptr, false, -1, nullptr);
      // An overloaded routine is the one its parameter list names: the
      // list decides below, no call does.
      if (Routine != nullptr && Routine->IsOverload()) {
        if (OverloadCallPending() && OverloadCalls->Peek()->Element == Routine) OverloadCalls->Pop();
        if (C.TokenKind != toLeftPar) SetDirective(Routine, drExports);
      } else if (Routine != nullptr) {
        SetDirective(Routine, drExports);
      }
    } else {
      C.AdvanceAfterHandler = 0;
    }
    bool HasName = false;
    bool HasResident = false;
    bool NextEntry = false;
    while (!NextEntry) {
      switch (C.TokenKind) {
        case toEndOfFile:
          SyntaxError(seExportsEntryExpected);
        case toComma:
          NextEntry = true;
          break;
        case toSemicolon:
          C.AdvanceAfterHandler = 1;
          return;
        case toSymbol: {
          const uint8_t Id = Keywords().DirectiveIdOf(C.Text);
          if (Id == kwDelayed) {
            SetDirective(Routine, drDelayed);
            NextToken();
          } else if (Id == kwIndex) {
            if (HasName) SyntaxError(seExportsIndexAfterName);
            ParseConstValue(nullptr, nullptr, true, false, true, Stops);
            SetDirective(Routine, drIndex);
          } else if (Id == kwName) {
            if (HasResident) SyntaxError(seExportsNameAfterResident);
            HasName = true;
            ParseConstValue(nullptr, nullptr, true, false, true, Stops);
            SetDirective(Routine, drName);
          } else if (Id == kwResident) {
            HasResident = true;
            SetDirective(Routine, drResident);
            NextToken();
          } else {
            SyntaxError(seExportsUnknownWord);
          }
          break;
        }
        case toLeftPar: {
          RequireMinTarget(4);
          if (TAbsSubprog* Named = AsSubprog(Routine); Named != nullptr && Named->IsOverload()) {
            Routine = ExportedOverload(Named, EntryLoc);
            NextToken();
            break;
          }
          std::string Ignored;
          ReadParenText(Ignored);
          NextToken();
          break;
        }
        default:
          SyntaxError(seExportsBadToken);
      }
    }
  }
}

}  // namespace kiv
