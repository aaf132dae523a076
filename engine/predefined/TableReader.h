#pragma once
// The one loader of the predefined declaration tables (format:
// engine/predefined/tables/FORMAT.md). A reader walks one table text in file
// order and yields its rows decoded, optionally only those of one compiler
// target. It allocates nothing per row beyond the parameter vector of the row
// it fills (reused from row to row) and the text of fields that hold escapes.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/BitSets.h"
#include "predefined/EmbeddedTables.h"

namespace kiv {

// A table that breaks the format. The message names the table and the line.
class ETableError : public EKivError {
 public:
  using EKivError::EKivError;
};

// A set of compiler targets 0..127, bit n = target n.
struct TTargetSet {
  TBitSet<128> bits;

  bool Has(int target) const { return bits.Contains(target); }
  void Add(int target) { bits.Include(target); }
  bool Empty() const { return bits.IsEmpty(); }
  // Whether every target of other is in this set.
  bool Contains(const TTargetSet& other) const { return bits.ContainsAll(other.bits); }
  bool operator==(const TTargetSet&) const = default;
};

// "96-106,108": the set as ascending numbers and ranges; "" for the empty set.
// Kept without a product caller: its tests check the unit's behaviour through it.
std::string TargetSetText(const TTargetSet& set);

// The builder operation a row stands for.
enum class TTableOp : uint8_t {
  Const,               // DeclarePredefinedConstant
  IntrinsicConst,      // DeclareIntrinsicConstant
  Var,                 // DeclarePredefinedVariable
  IntrinsicVar,        // DeclareIntrinsicVariable
  Type,                // DeclarePredefinedType
  BasicType,           // DeclarePredefinedBasicType
  RootType,            // DeclarePredefinedRootType
  Field,               // DeclarePredefinedField
  Function,            // DeclarePredefinedFunction
  IntrinsicFunction,   // DeclareIntrinsicFunction
  Procedure,           // DeclarePredefinedProcedure
  IntrinsicProcedure,  // DeclareIntrinsicProcedure
  Method,              // DeclarePredefinedMethod
};

// The op word of the format ("const", "ifunc", ...).
std::string_view TableOpWord(TTableOp op);

// Which dispatcher step runs a table.
enum class TTableFamily : uint8_t { Basic, Intrinsic, System };

std::string_view TableFamilyWord(TTableFamily family);

struct TTableParam {
  std::string_view name;
  uint8_t mode = 46;  // parameter-kind flag number, 46 ValParam .. 52 UntypedOutParam
  std::string_view typeName;  // as written; empty for none
  bool hasDefault = false;
};

// One decoded row. The texts point into the table text or into the reader
// that produced the row, and stay valid while both exist.
struct TTableRow {
  uint32_t line = 0;  // 1-based line number in the table file
  TTargetSet targets;
  TTableOp op = TTableOp::Const;
  std::string_view name;
  uint8_t kind = 0;  // type kind (constants, types) or identifier kind (methods)
  uint8_t genericParamCount = 0;
  std::string_view owner;     // constants, fields, methods; empty for none
  std::string_view outer;     // nested outer type of a type; empty for none
  std::string_view baseType;  // base type of a type; empty for none
  std::string_view ancestor;  // ancestor of an interface or class type; empty for the root
  uint8_t baseKind = 0;
  std::string_view typeName;  // variable and field type, or function and method result
  bool hasValue = false;
  std::string_view valueText;
  std::vector<TTableParam> params;
  uint8_t visibility = 0;
  bool classMethod = false;
  uint64_t directives = 0;
  bool intrinsic = false;  // as the builder applies it: always set for the intrinsic ops
  std::string_view slot;   // the slot that keeps the element; empty for none
  // The row's signature was taken from another table's declaration of the
  // same name; only a mark for readers of the table, no builder reads it.
  bool borrowed = false;
};

struct TTableHeader {
  TTableFamily family = TTableFamily::System;
  TTargetSet targets;
};

class TTableReader {
 public:
  // Reads the header; raises ETableError when it is missing or malformed.
  // tableName only names the table in messages. The text must outlive the reader.
  TTableReader(std::string_view tableName, std::string_view text);
  // Rows point into the reader that made them; a copy would not own them.
  TTableReader(const TTableReader&) = delete;
  TTableReader& operator=(const TTableReader&) = delete;
  TTableReader(TTableReader&&) = default;
  TTableReader& operator=(TTableReader&&) = default;

  const TTableHeader& Header() const { return FHeader; }

  // Fills row with the next row of the table; false at the end.
  bool Next(TTableRow& row);
  // Fills row with the next row that target takes; false at the end.
  bool Next(TTableRow& row, int target);

  // All remaining rows that target takes, in order.
  // Kept without a product caller: its tests check the class's behaviour through it.
  std::vector<TTableRow> ReadAll(int target);

 private:
  bool NextLine(std::string_view& line);
  void ParseHeaderLine(std::string_view line, bool& haveFamily, bool& haveTargets);
  TTargetSet ParseTargets(std::string_view text) const;
  void DecodeRow(std::string_view rest, TTableRow& row);
  void DecodeParams(std::string_view text, TTableRow& row);
  std::string_view Unescape(std::string_view text);
  [[noreturn]] void Fail(const std::string& message) const;

  std::string FTableName;
  std::string_view FText;
  std::size_t FPos = 0;
  uint32_t FLine = 0;
  TTableHeader FHeader;
  std::string_view FFirstRow;  // the row line met while reading the header
  std::deque<std::string> FUnescaped;  // texts of escaped fields; a deque never moves them
};

// The embedded table of that family that serves target, or nullptr when there
// is none. Raises ETableError when an embedded table's header is malformed.
// Kept without a product caller: its tests check the unit's behaviour through it.
const TEmbeddedTable* FindTableFor(TTableFamily family, int target);

}  // namespace kiv
