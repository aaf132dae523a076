#include "analysis/checks/CheckTable.h"

#include <array>
#include <iterator>

#include "flow/ExpressionStore.h"

namespace kiv {

namespace {

// Every code of a family's range has exactly one row, and no row names a
// code outside the families.
constexpr bool EveryCodeHasOneRow() {
  size_t Expected = 0;
  for (const TCheckFamily& F : kCheckFamilies) Expected += F.Size;
  if (std::size(kCheckTable) != Expected) return false;
  for (size_t I = 0; I < std::size(kCheckTable); ++I) {
    const TCheckIdent Id = TCheckIdent::Of(kCheckTable[I]);
    if (Id.Section == 0) return false;
    for (size_t J = 0; J < I; ++J)
      if (kCheckTable[J].Code == kCheckTable[I].Code) return false;
  }
  return true;
}
static_assert(EveryCodeHasOneRow(), "one row per code of the seven families");

constexpr size_t kExprBitCount = 30;

// The expression option bits 0 .. kExprBitCount - 1 each belong to one row.
constexpr bool ExprBitsAreDense() {
  std::array<int, kExprBitCount> Rows{};
  for (const TCheckRow& Row : kCheckTable) {
    if (Row.ExprBit < 0) continue;
    if (static_cast<size_t>(Row.ExprBit) >= kExprBitCount) return false;
    ++Rows[static_cast<size_t>(Row.ExprBit)];
  }
  for (int Count : Rows)
    if (Count != 1) return false;
  return true;
}
static_assert(ExprBitsAreDense(), "each expression option bit belongs to one check");
static_assert(static_cast<size_t>(kExprBitRecordOnly) == kExprBitCount, "the bit that only records expressions follows the checks' bits");

// The comments are read by the expression checker, the form work lists by
// the form checker, and only the checkers over whole lists skip a check
// outside a whole-project run; a check that no checker walks needs nothing.
constexpr bool NeedsFitCheckers() {
  for (const TCheckRow& Row : kCheckTable) {
    if (((Row.Needs & cnExprComments) != 0) != (Row.Checker == TChecker::Expressions)) return false;
    if ((Row.Needs & cnFormWorkLists) != 0 && Row.Checker != TChecker::FormObjects) return false;
    if (Row.Checker == TChecker::None && Row.Needs != 0) return false;
    // The element and form checkers try every element; they have no
    // whole-project-only checks.
    if ((Row.Needs & cnWholeProject) != 0 && (Row.Checker == TChecker::Elements || Row.Checker == TChecker::FormObjects))
      return false;
  }
  return true;
}
static_assert(NeedsFitCheckers(), "the shared work a check needs is the work of its checker");

// The element checker's rows visit some kind of element, the form
// checker's rows visit its form objects and the other checkers walk no
// elements.
constexpr bool VisitsFitCheckers() {
  for (const TCheckRow& Row : kCheckTable) {
    if ((Row.Visits & ~vkAnyElement) != 0) return false;
    switch (Row.Checker) {
      case TChecker::Elements:
        if (Row.Visits == 0) return false;
        break;
      case TChecker::FormObjects:
        if (Row.Visits != vkFormObject) return false;
        break;
      default:
        if (Row.Visits != 0) return false;
    }
  }
  return true;
}
static_assert(VisitsFitCheckers(), "the kinds a check visits are those its checker walks");

// The expression checker's rows file one comment kind each, of the kinds
// the comment lists keep; no other row files comments.
constexpr bool CommentKindsFitCheckers() {
  std::array<int, kExprCommentKinds + 1> Rows{};
  for (const TCheckRow& Row : kCheckTable) {
    if (Row.Checker != TChecker::Expressions) {
      if (Row.CommentKind != 0 || Row.TextQuoted) return false;
      continue;
    }
    if (Row.CommentKind < 1 || Row.CommentKind > kExprCommentKinds) return false;
    ++Rows[Row.CommentKind];
  }
  for (size_t Kind = 1; Kind < Rows.size(); ++Kind)
    if (Rows[Kind] != 1) return false;
  return true;
}
static_assert(CommentKindsFitCheckers(), "each comment kind belongs to one expression check");

constexpr size_t RowsOf(TChecker Checker) {
  size_t Count = 0;
  for (const TCheckRow& Row : kCheckTable) Count += Row.Checker == Checker ? 1 : 0;
  return Count;
}

// The codes of a checker's rows, in table order.
template <TChecker Checker>
constexpr auto OrderOf() {
  std::array<std::string_view, RowsOf(Checker)> Codes{};
  size_t Next = 0;
  for (const TCheckRow& Row : kCheckTable)
    if (Row.Checker == Checker) Codes[Next++] = Row.Code;
  return Codes;
}

constexpr auto kElementOrder = OrderOf<TChecker::Elements>();
constexpr auto kFormOrder = OrderOf<TChecker::FormObjects>();
constexpr auto kStructureOrder = OrderOf<TChecker::CodeStructures>();
constexpr auto kExpressionOrder = OrderOf<TChecker::Expressions>();
constexpr auto kStatementOrder = OrderOf<TChecker::StatementsPerLine>();

}  // namespace

std::span<const std::string_view> CheckOrder(TChecker Checker) {
  switch (Checker) {
    case TChecker::Elements:
      return kElementOrder;
    case TChecker::FormObjects:
      return kFormOrder;
    case TChecker::CodeStructures:
      return kStructureOrder;
    case TChecker::Expressions:
      return kExpressionOrder;
    case TChecker::StatementsPerLine:
      return kStatementOrder;
    case TChecker::None:
      break;
  }
  return {};
}

}  // namespace kiv
