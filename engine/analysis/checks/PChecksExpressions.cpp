// The findings of the expression store: the comments it recorded while it
// evaluated the run's expressions, one comment kind per check.
#include <string>

#include "analysis/checks/PCheckFamilies.h"
#include "analysis/checks/PCheckRegistry.h"

namespace kiv {

namespace {

TCheck ExpressionCheck(std::string_view Code, uint8_t CommentKind, bool TextQuoted = false) {
  TCheck Check = TableCheck(Code);
  Check.CommentKind = CommentKind;
  Check.TextQuoted = TextQuoted;
  return Check;
}

}  // namespace

void AddExpressionChecks(TCheckRegistry& Registry) {
  Registry.Add(ExpressionCheck("REDU19", 5));
  // The repeated subexpression comes with its quote marks.
  Registry.Add(ExpressionCheck("REDU20", 1, true));
  Registry.Add(ExpressionCheck("REDU21", 6));
  Registry.Add(ExpressionCheck("REDU22", 4));
  Registry.Add(ExpressionCheck("WARN58", 7));
  Registry.Add(ExpressionCheck("WARN59", 3));
  Registry.Add(ExpressionCheck("WARN60", 2));
}

}  // namespace kiv
