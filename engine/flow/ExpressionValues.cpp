/*
 * Turns one or two token texts into a literal expression that knows its value from construction,
 * and supplies the texts, interval tests and comment filing that work on any expression.
 * CreateLiteralExpression picks the class, and the common base constructor marks the object
 * evaluated. A literal is identified by its kind and by the id of a canonical text in the run's
 * value table, so the same number or Boolean spelled differently in the source compares equal in
 * ExprValueArrayContains. Shared state is reached through Globals, and a null Globals or an absent
 * table gives a fallback result instead of an error.
 */
#include "flow/ExpressionValues.h"

#include <array>
#include <typeinfo>

#include "flow/ExpressionStore.h"
#include "flow/ExpressionTokens.h"
#include "flow/ControlStructures.h"
#include "flow/NumericEvaluator.h"
#include "foundation/TextRoutines.h"
#include "foundation/EngineErrors.h"
#include "model/AnalysisGlobals.h"
#include "platform/Utf.h"
#include "model/Descriptions.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

// Indexed by the context kind's number, so the order must follow that enumeration. The array size
// is fixed by the count: a new kind without a text here still compiles and shows as an empty name.
constexpr std::array<std::string_view, kExprContextCount> kContextNames = {
    "None", "ArrHiDec", "ArrLoDec", "Ass", "AssFor", "ConDec", "DefParam",
    "IfCond", "Idx", "Param", "ToCond", "UntilCond", "WhileCond"};

// Indexed by value kind, in the same order as kValueKindTokens below; a new kind needs an entry in
// both.
constexpr std::array<std::string_view, kExprValueKindCount> kValueKindNames = {
    "Unknown", "Boolean", "EmptySet", "Float", "Int64", "Nil", "String"};

constexpr std::array<TExprToken, kExprValueKindCount> kValueKindTokens = {
    etSymbol, etConstBoolean, etEmptySet, etConstFloat, etConstInteger, etNil, etConstString};

bool IsDefined(const TLoc& Loc) { return !(Loc == NoLoc); }

std::string LocText(const TBaseExpression& E) {
  if (E.Globals == nullptr || E.Globals->Modules == nullptr) return "<undefined>";
  return E.Globals->Modules->LocToText(E.Loc);
}

// Gives -1 where there is no table to hold the text. TLiteralStringExpression keeps that -1 as its
// TextId and tests for it before it reads the text back.
int32_t InternValue(TAnalysisGlobals* Globals, std::string_view Text) {
  return Globals != nullptr && Globals->Values ? Globals->Values->Add(Text) : -1;
}

// The default covers vkInt64 and any kind without a case of its own.
std::string_view LiteralClassName(uint8_t Kind) {
  switch (Kind) {
    case vkBoolean: return "TBooleanExpression";
    case vkFloat: return "TFloatExpression";
    case vkNil: return "TNilExpression";
    case vkEmptySet: return "TEmptySetExpression";
    case vkString: return "TLiteralStringExpression";
    default: return "TInt64Expression";
  }
}

}  // namespace

std::string_view ContextKindName(uint8_t Kind) {
  // The top bit is dropped before the lookup, so 0x81 names the same kind as 0x01.
  const uint8_t K = Kind & 0x7F;
  return K < kContextNames.size() ? kContextNames[K] : std::string_view();
}

std::string_view ValueKindName(uint8_t Kind) {
  const uint8_t K = Kind & 0x7F;
  return K < kValueKindNames.size() ? kValueKindNames[K] : std::string_view();
}

// The kind is used unmasked, unlike in the two name functions: 0x81 lies beyond the table and
// gives etNone.
uint8_t ValueKindToken(uint8_t Kind) { return Kind < kValueKindTokens.size() ? kValueKindTokens[Kind] : etNone; }

// The binary Value is not compared; kind and text id decide. The kind is needed because the string
// literal 'nil' and the nil literal intern the same text.
bool ExprValueArrayContains(const TExprValueArray& Values, const TExprValue& Value) {
  for (const TExprValue& V : Values)
    if (V.ValueKind == Value.ValueKind && V.ValueId == Value.ValueId) return true;
  return false;
}

// Kept without a caller yet: the overlap test of the bracket intervals, beside ExprValueArrayContains.
bool FirstLastArrayOverlaps(const TFirstLastArray& Intervals, int32_t First, int32_t Last) {
  // For an entry 3..8, both 4..6 and 1..9 count, while 1..5 does not, although it shares positions
  // 3 to 5.
  for (const TFirstLast& I : Intervals)
    if ((I.First <= First && Last <= I.Last) || (First <= I.First && I.Last <= Last)) return true;
  return false;
}

bool FirstLastArrayHoldsWhole(const TFirstLastArray& Intervals, int32_t First, int32_t Last) {
  // The second case lets the range miss at most the entry's own two end positions. For an entry
  // 3..8, the ranges 3..8, 4..8, 3..7 and 4..7 count, but 5..7 does not, as it leaves out position
  // 4 as well. A range that reaches outside must hold the entire entry: 2..8 counts, 2..7 does
  // not.
  for (const TFirstLast& I : Intervals)
    if ((First <= I.First && I.Last <= Last) ||
        (I.First <= First && First <= I.First + 1 && I.Last - 1 <= Last && Last <= I.Last))
      return true;
  return false;
}

// Compares the exact dynamic type, so an object of a class derived from TExpression would not
// count. The null test must come first, because typeid of a dereferenced null pointer throws
// std::bad_typeid.
bool IsCompositeExpression(const TBaseExpression* Expression) {
  return Expression != nullptr && typeid(*Expression) == typeid(TExpression);
}

std::string BaseDescription(const TBaseExpression& E) {
  std::string S(ContextKindName(E.ContextKind));
  S += " ID=" + std::to_string(E.Id);
  if (IsDefined(E.Loc)) S += " " + LocText(E);
  if (E.Parent != nullptr) S += " (child)";
  return S;
}

// Optional parts appear only when they apply, so lines vary in length. A sub-expression in
// argument position 0 that is the last argument reads like "TIX ID=12c", its location, then
// "Typ=Param PI=0 HiP=1". Unlike BaseDescription, the location part is written even when the
// location is undefined.
std::string BaseDebugText(const TBaseExpression& E, std::string_view ClassTag, std::string_view ValueText) {
  std::string S(ClassTag);
  S += " ID=" + std::to_string(E.Id);
  if (E.Parent != nullptr) S += "c";
  S += " " + LocText(E) + " Typ=";
  S += ContextKindName(E.ContextKind);
  if (!ValueText.empty()) {
    S += " Val=";
    S += ValueText;
  }
  if (E.ContextKind == ecDefParam || E.ContextKind == ecParam)
    S += " PI=" + std::to_string(E.ParamIndex) + " HiP=" + (E.HasFlag(efLastParam) ? "1" : "0");
  if (E.Structure != nullptr) S += " Struc=" + std::to_string(E.Structure->BlockId());
  if (E.ObjBefore != nullptr) S += " ObjBefore=" + ElementDebugName(E.ObjBefore);
  return S;
}

// The module flag is decisive when clear. When it is set, the location is looked up only if
// suppression is enabled and the source modules are there; otherwise the expression counts as
// reportable.
bool IsReportable(const TBaseExpression& E) {
  if (!E.HasFlag(efInReportedModule)) return false;
  const TAnalysisGlobals* G = E.Globals;
  if (G == nullptr || !G->Settings.SuppressionEnabled || !G->SourceModules) return true;
  return !IsLocNotReported(*G->SourceModules, E.Loc);
}

// Builds the entry and hands it to the overload that takes the lists. The source line comes from
// SourceModules if present, else from Modules; with neither, or when the line cannot be fetched,
// the subject stays empty and the comment is filed all the same.
void AddComment(const TBaseExpression& E, TExprCommentLists& Comments, uint8_t Kind, std::string_view Text) {
  TExprComment C;
  C.Loc = E.Loc;
  C.Kind = Kind;
  C.Text.assign(Text);
  const TAnalysisGlobals* G = E.Globals;
  if (G != nullptr && G->SourceModules) {
    C.Subject = SourceLineTextAt(*G->SourceModules, E.Loc, true);
  } else if (G != nullptr && G->Modules != nullptr) {
    std::string Line;
    if (G->Modules->LineTextOfLoc(E.Loc, Line)) C.Subject = Trim(Line);
  }
  AddComment(Comments, std::move(C));
}

// --- literal classes ---------------------------------------------------------------

TLiteralExpression::TLiteralExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                                       uint8_t AContextKind, int16_t AFirstIndexInParent,
                                       int16_t ALastIndexInParent, bool Done)
    : TBaseExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent) {
  SetFlag(efEvaluated);
  // An argument still goes through the analysis pass (its default-value check).
  SetFlag(efDone, Done && AContextKind != ecParam);
}

// The empty value text suppresses the "Val=" part; Description shows the value instead.
std::string TLiteralExpression::DebugText() const { return BaseDebugText(*this, ClassTag(), std::string_view()); }

std::string TLiteralExpression::Description() const { return BaseDescription(*this) + " " + ValueText(); }

// Reached for each literal class except TInt64Expression, which overrides it. A Boolean literal
// throws here too, although EvaluatedOrdinal gives it 1 or 0, so check the kind before calling.
int64_t TLiteralExpression::AsInt64() const {
  throw EKivError("Error not " + std::string(LiteralClassName(ValueKind())));
}

TBooleanExpression::TBooleanExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                                       uint8_t AContextKind, int16_t AFirstIndexInParent,
                                       int16_t ALastIndexInParent, bool AValue)
    : TLiteralExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent,
                         false),
      Value(AValue) {}

// Interns a fixed spelling, not the source's: TRUE and true share one id.
int32_t TBooleanExpression::ValueId() const { return InternValue(Globals, Value ? "True" : "False"); }

TInt64Expression::TInt64Expression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                                   uint8_t AContextKind, int16_t AFirstIndexInParent, int16_t ALastIndexInParent,
                                   int64_t AValue)
    : TLiteralExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent,
                         true),
      Value(AValue) {}

// The id comes from the decimal text, so $10 and 16 are the same value.
int32_t TInt64Expression::ValueId() const { return InternValue(Globals, std::to_string(Value)); }

TFloatExpression::TFloatExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                                   uint8_t AContextKind, int16_t AFirstIndexInParent, int16_t ALastIndexInParent,
                                   double AValue)
    : TLiteralExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent,
                         true),
      Value(AValue) {}

// This text is also what ValueId interns, so two floats that format alike count as one value, and
// a change of format changes which values are equal.
std::string TFloatExpression::ValueText() const { return FormatEvaluatedValue(Value); }

int32_t TFloatExpression::ValueId() const { return InternValue(Globals, ValueText()); }

TNilExpression::TNilExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                               uint8_t AContextKind, int16_t AFirstIndexInParent, int16_t ALastIndexInParent)
    : TLiteralExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent,
                         true) {}

int32_t TNilExpression::ValueId() const { return InternValue(Globals, "nil"); }

TEmptySetExpression::TEmptySetExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                                         uint8_t AContextKind, int16_t AFirstIndexInParent,
                                         int16_t ALastIndexInParent)
    : TLiteralExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent,
                         true) {}

int32_t TEmptySetExpression::ValueId() const { return InternValue(Globals, "[]"); }

TLiteralStringExpression::TLiteralStringExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc,
                                                   bool InReportedModule, uint8_t AContextKind,
                                                   int16_t AFirstIndexInParent, int16_t ALastIndexInParent,
                                                   std::string_view Text)
    : TLiteralExpression(AGlobals, ALoc, InReportedModule, AContextKind, AFirstIndexInParent, ALastIndexInParent,
                         true),
      TextId(InternValue(AGlobals, Text)) {}

// On false AValue is left untouched. 'a' gives 97; 'ab' fails because decoding one character does
// not reach the end of the text.
bool TLiteralStringExpression::EvaluatedOrdinal(int64_t& AValue) const {
  // A TextId of 0 or more means the value table existed at construction, which is why Values is
  // used below without a test of its own.
  if (Globals == nullptr || TextId < 0) return false;
  const std::string Text = Globals->Values->GetString(TextId);
  size_t Pos = 0;
  const char32_t C = plat::NextUtf8Char(Text, Pos);
  // One UTF-16 code unit: a character outside the basic plane is two.
  if (Pos == 0 || Pos != Text.size() || C >= 0x10000) return false;
  AValue = static_cast<int64_t>(C);
  return true;
}

std::string TLiteralStringExpression::ValueText() const {
  const std::string Text = Globals != nullptr && TextId >= 0 ? Globals->Values->GetString(TextId) : std::string();
  return "'" + Text + "'";
}

std::unique_ptr<TBaseExpression> CreateLiteralExpression(TAnalysisGlobals* Globals, std::string_view Text,
                                                         std::string_view NextText, uint8_t ContextKind,
                                                         bool InReportedModule, const TLoc& Loc) {
  // Supplies the arguments common to the literal constructors. The type_identity argument carries
  // the class to build, and the positions are typed int16_t to match the constructor parameters.
  const auto Make = [&]<class T, class... TArgs>(std::type_identity<T>, TArgs... Args) -> std::unique_ptr<TBaseExpression> {
    return std::make_unique<T>(Globals, Loc, InReportedModule, ContextKind, int16_t{0}, int16_t{0}, Args...);
  };
  int64_t I = 0;
  double F = 0;
  // A number is written with a digit or "$" first: a name such as x10 or E5
  // is no number, although a text conversion would read it as one.
  const auto IsNumberText = [](std::string_view T) {
    // A sign is not accepted here, so "-5" as a single token is no literal; a negative number has
    // to arrive as two tokens.
    return !T.empty() && ((T[0] >= '0' && T[0] <= '9') || T[0] == '$' || T[0] == '.');
  };
  if (!NextText.empty()) {
    if (Text == "[" && NextText == "]") return Make(std::type_identity<TEmptySetExpression>());
    if (Text != "-" || !IsNumberText(NextText)) return nullptr;
    // The sign belongs to the number: "-" "1" is the Int64 -1, and "-"
    // "9223372036854775808" the lowest Int64.
    const std::string Joined = "-" + std::string(NextText);
    // The integer is tried before the float because a text such as "-5" suits both. "-1.5" fails
    // the first conversion and becomes a float.
    if (TryTextToInt64(Joined, I)) return Make(std::type_identity<TInt64Expression>(), I);
    if (TryTextToFloat(Joined, F)) return Make(std::type_identity<TFloatExpression>(), F);
    return nullptr;
  }
  if (SameText(Text, "True") || SameText(Text, "False"))
    return Make(std::type_identity<TBooleanExpression>(), SameText(Text, "True"));
  // "12" stays an integer because this comes before the float test. "9223372036854775808" without
  // a sign exceeds Int64 and falls through to become a float.
  if (IsNumberText(Text) && TryTextToInt64(Text, I)) return Make(std::type_identity<TInt64Expression>(), I);
  if (IsNumberText(Text) && TryTextToFloat(Text, F)) return Make(std::type_identity<TFloatExpression>(), F);
  if (SameText(Text, "nil")) return Make(std::type_identity<TNilExpression>());
  if (!Text.empty() && Text.front() == '\'' && Text.back() == '\'') {
    // A lone quote is both front and back of the text, so the size test keeps the unsigned Size -
    // 2 from wrapping around.
    const std::string_view Inner = Text.size() >= 2 ? Text.substr(1, Text.size() - 2) : Text.substr(0, 0);
    return Make(std::type_identity<TLiteralStringExpression>(), Inner);
  }
  if (Text == "[]") return Make(std::type_identity<TEmptySetExpression>());
  // Names, operators and an empty text end here; null means no literal, not an error.
  return nullptr;
}

}  // namespace kiv
