// Several statements that begin on one source line: each statement after
// the first of its line is a finding, once per place.
#include <string>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "model/AnalysisGlobals.h"
#include "source/Tokenizers.h"
#include "source/Keywords.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// A ";" begins a further statement after a statement that began with one
// (an empty statement) once something stood between them. A word begins one
// unless it opens or parts a block, or the statement before it began with a
// word whose statements are its own parts (begin, for, if, repeat, then,
// while, with) or with an end.
bool BeginsFurtherStatement(const TSameLineEntry& E) {
  if (E.TokenKind == toSemicolon)
    return E.StartedKind == toSemicolon && E.PrevKind != toNone && E.PrevKind != toSemicolon;
  if (E.TokenKind != toSymbol) return false;
  const uint8_t K = E.Keyword;
  const uint8_t L = E.StartedKeyword;
  return K != kwBegin && K != kwExcept && K != kwFinally && K != kwTry && E.StartedKind == toSymbol &&
         L != kwBegin && L != kwEnd && L != kwFor && L != kwIf && L != kwRepeat && L != kwThen && L != kwWhile &&
         L != kwWith;
}

void LaterStatementsOfLine(TCheckContext& Context, const TCheck& Check) {
  const TCheckIdent& Id = Check.Id;
  const TSourceModuleList& Modules = SourceModulesOf(Context.Globals);
  TLocList Places(10, 10);
  for (const TSameLineEntry& E : Context.Globals.Collected.SameLineEntries)
    if (BeginsFurtherStatement(E) && !Places.Contains(E.Loc)) Places.Add(E.Loc);
  for (int32_t I = 0; I < Places.Count(); ++I)
    if (!IsReportSuppressedAt(Modules, Places[I], Id.Section, Id.Number))
      Context.ReportLocation(Places[I], Id, std::string(Check.Title));
}

}  // namespace

void AddStatementsPerLineChecks(TCheckRegistry& Registry) {
  TCheck Check = ElementCheck("CONV32", nullptr, nullptr);
  Check.Walk = LaterStatementsOfLine;
  Registry.Add(Check);
}

}  // namespace kiv
