#pragma once
// Expression values and literal expressions.
//
// Every expression the parser records is one TBaseExpression (the model's
// root class, model/FlowServices.h). An expression of one or two tokens that
// spell a literal becomes one of the six literal classes here, which know
// their value from the start; every other one becomes a composite
// TExpression (CompositeExpressions.h) that is evaluated later.
//
// Values are compared by kind and by the id of their text in the run's
// case-sensitive value table (TAnalysisGlobals::Values): two values are the
// same when both are equal. The table is safe from any thread (lookups
// lock-free, adds serialised inside it), so literals may give their value
// ids from any thread. Literal objects never change after construction.
//
// Integer texts are Delphi's 64-bit integers and float texts use "." as the
// decimal separator whatever the locale; a text outside the Int64 range is
// no integer (it may still be a float), a float beyond the Double range is no
// float.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/FlowServices.h"
#include "model/Locations.h"

namespace kiv {

struct TExprCommentLists;

// The display texts of the context kinds ("None", "ArrHiDec", ... "WhileCond")
// and value kinds ("Unknown", ... "String"), read from the low seven bits;
// empty beyond the last member.
std::string_view ContextKindName(uint8_t Kind);
std::string_view ValueKindName(uint8_t Kind);
// The expression token kind (TExprToken) that stands for a value of a kind;
// etNone (0) beyond the last member.
uint8_t ValueKindToken(uint8_t Kind);

// One evaluated value: its kind, the id of its text in the value table and
// the binary value (Int64, Double or Boolean by kind).
struct TExprValue {
  int32_t ValueId = 0;
  uint8_t ValueKind = vkUnknown;
  union {
    int64_t AsInt64;
    double AsFloat;
    bool AsBoolean;
  } Value{0};
};
using TExprValueArray = std::vector<TExprValue>;
using TBaseExpressionArray = std::vector<std::unique_ptr<TBaseExpression>>;

// An interval of token positions.
struct TFirstLast {
  int32_t First = 0;
  int32_t Last = 0;
};
using TFirstLastArray = std::vector<TFirstLast>;

// Some entry has the same kind and value id.
bool ExprValueArrayContains(const TExprValueArray& Values, const TExprValue& Value);
// First..Last lies inside an entry, or an entry lies inside First..Last (a
// partial overlap counts as none).
// Kept without a product caller: its tests check the unit's behaviour through it.
bool FirstLastArrayOverlaps(const TFirstLastArray& Intervals, int32_t First, int32_t Last);
// First..Last holds the whole of an entry: the entry lies inside it, or it is
// all that lies between the entry's ends (an operand of what the entry
// encloses holds none).
bool FirstLastArrayHoldsWhole(const TFirstLastArray& Intervals, int32_t First, int32_t Last);
// The object is a composite TExpression.
bool IsCompositeExpression(const TBaseExpression* Expression);

// The base parts of the texts of every expression class: context kind, id,
// location text (when the location is defined) and " (child)" for a
// sub-expression; the debug line's class tag, id, location, context,
// argument position, structure and preceding element.
std::string BaseDescription(const TBaseExpression& Expression);
std::string BaseDebugText(const TBaseExpression& Expression, std::string_view ClassTag, std::string_view ValueText);

// The expression lies in a module the run reports on and, when the run
// honours suppression comments, at a location that is reported on.
bool IsReportable(const TBaseExpression& Expression);
// Files a comment of Kind (1..7) with Text at the expression's location; its
// subject is the trimmed source line there.
void AddComment(const TBaseExpression& Expression, TExprCommentLists& Comments, uint8_t Kind, std::string_view Text);

// --- literal classes ---------------------------------------------------------------
// Each is made evaluated; all but the Boolean literal are also done, except
// as an argument (context ecParam), which the analysis pass still checks.

class TLiteralExpression : public TBaseExpression {
 public:
  std::string DebugText() const override;
  std::string Description() const override;
  int64_t AsInt64() const override;
  uint8_t TokenKind() const override { return ValueKindToken(ValueKind()); }

 protected:
  TLiteralExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                     int16_t AFirstIndexInParent, int16_t ALastIndexInParent, bool Done);
  // The class tag of the debug line and the value's text in descriptions.
  virtual std::string_view ClassTag() const = 0;
  virtual std::string ValueText() const = 0;
};

class TBooleanExpression final : public TLiteralExpression {
 public:
  TBooleanExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                     int16_t AFirstIndexInParent, int16_t ALastIndexInParent, bool AValue);
  const bool Value;
  uint8_t ValueKind() const override { return vkBoolean; }
  bool EvaluatedOrdinal(int64_t& AValue) const override {
    AValue = Value ? 1 : 0;
    return true;
  }
  int32_t ValueId() const override;

 protected:
  std::string_view ClassTag() const override { return "TBX"; }
  std::string ValueText() const override { return Value ? "True" : "False"; }
};

class TInt64Expression final : public TLiteralExpression {
 public:
  TInt64Expression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                   int16_t AFirstIndexInParent, int16_t ALastIndexInParent, int64_t AValue);
  const int64_t Value;
  uint8_t ValueKind() const override { return vkInt64; }
  int64_t AsInt64() const override { return Value; }
  bool EvaluatedInt64(int64_t& AValue) const override {
    AValue = Value;
    return true;
  }
  int32_t ValueId() const override;

 protected:
  std::string_view ClassTag() const override { return "TIX"; }
  std::string ValueText() const override { return std::to_string(Value); }
};

class TFloatExpression final : public TLiteralExpression {
 public:
  TFloatExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                   int16_t AFirstIndexInParent, int16_t ALastIndexInParent, double AValue);
  const double Value;
  uint8_t ValueKind() const override { return vkFloat; }
  int32_t ValueId() const override;

 protected:
  std::string_view ClassTag() const override { return "TFX"; }
  std::string ValueText() const override;
};

class TNilExpression final : public TLiteralExpression {
 public:
  TNilExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                 int16_t AFirstIndexInParent, int16_t ALastIndexInParent);
  uint8_t ValueKind() const override { return vkNil; }
  int32_t ValueId() const override;

 protected:
  std::string_view ClassTag() const override { return "TNX"; }
  std::string ValueText() const override { return "nil"; }
};

class TEmptySetExpression final : public TLiteralExpression {
 public:
  TEmptySetExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule, uint8_t AContextKind,
                      int16_t AFirstIndexInParent, int16_t ALastIndexInParent);
  uint8_t ValueKind() const override { return vkEmptySet; }
  int32_t ValueId() const override;

 protected:
  std::string_view ClassTag() const override { return "TESX"; }
  std::string ValueText() const override { return "[]"; }
};

class TLiteralStringExpression final : public TLiteralExpression {
 public:
  // Text is the literal without its quotes; it is interned in the value table.
  TLiteralStringExpression(TAnalysisGlobals* AGlobals, const TLoc& ALoc, bool InReportedModule,
                           uint8_t AContextKind, int16_t AFirstIndexInParent, int16_t ALastIndexInParent,
                           std::string_view Text);
  const int32_t TextId;
  uint8_t ValueKind() const override { return vkString; }
  int32_t ValueId() const override { return TextId; }
  // A text of one character is that character's ordinal, as a bound of a
  // for loop over characters ('a' to 'z').
  bool EvaluatedOrdinal(int64_t& AValue) const override;

 protected:
  std::string_view ClassTag() const override { return "TLX"; }
  std::string ValueText() const override;
};

// The literal of one token (NextText empty) or of two ("[" "]", or "-" and a
// number), or nil (letter case ignored):
// - "[" "]" an empty set; "-" followed by a text: the joined text as an Int64,
//   else as a float; anything else with a second token: nil;
// - one token: True/False, an Int64 text, a float text, nil, a quoted text
//   (the text between the first and the last character, a lone "'" giving
//   the empty text), "[]".
// The object has the context kind, the reported-module flag and the
// location, and both parent positions 0.
std::unique_ptr<TBaseExpression> CreateLiteralExpression(TAnalysisGlobals* Globals, std::string_view Text,
                                                         std::string_view NextText, uint8_t ContextKind,
                                                         bool InReportedModule, const TLoc& Loc);

}  // namespace kiv
