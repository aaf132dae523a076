#pragma once
// The checks' table. Each check is one entry: its identity (code, section,
// group, kind, number, category, help context), its title, the checker that
// walks it and the small functions that judge one element, one structure
// record or one location list. The checkers (the analyzer's CheckElementList,
// CheckFormObjects, CheckCodeStructures, CheckExpressions and
// CheckStatementsPerLine) walk the model and hand each element to the checks
// that want it, in the fixed order of their checker, only when the check is
// enabled, its category switch is on and its class gate holds.
//
// The engine's own table is built once from the family files of this folder
// (EngineChecks); a test builds its own registry with test-only checks. A
// registry never changes while a run reads it.
#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Quibrex.AutoStringList.h"
#include "foundation/Quibrex.List.h"
#include "model/PLocList.h"
#include "model/PSrcLoc.h"

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;
class TDelphiProjectAnalyzer;

// Who a check is: the numbers every report and enabled test takes.
struct TCheckIdent {
  std::string_view Code;  // "STWA4"
  uint8_t Section = 0;    // the suppression section (3 STWA, 4 WARN, 5 OPTI, 6 MEMO, 7 REDU, 8 CONV, 51 COWA)
  uint8_t Group = 0;      // 0 alerts, 1 CONV, 2 OPTI, 3 REDU
  uint8_t Kind = 0;       // within group 0: 1 STWA, 2 WARN, 3 MEMO, 4 COWA
  uint8_t Number = 0;     // the number in the code
  uint8_t Category = 0;   // of the "@" line: 1 alerts, 2 CONV, 3 OPTI, 4 REDU
  int32_t HelpContext = 0;

  // The identity of a code ("WARN47"); Section 0 when the code is not one
  // of the seven families or its number is outside the family.
  static TCheckIdent Of(std::string_view Code, int32_t HelpContext);
};

// The category switch of the option record that gates a check.
enum class TCheckBlock : uint8_t { Alerts, Reductions, Optimizations, Conventions };
TCheckBlock BlockOf(const TCheckIdent& Id);

// The checker that walks a check.
enum class TChecker : uint8_t { Elements, FormObjects, CodeStructures, Expressions, StatementsPerLine };
inline constexpr int kCheckerCount = 5;

// Places of location findings, one entry per finding in the three lists
// (location, element, text). An element check of the location kind clears
// them and has its predicate fill them; each place is then tested for
// suppression and reported with its detail text.
// The three lists are made once per checker call and cleared per check.
struct TFindingLists {
  void Clear();
  // Adds a place unless the pair (Loc, Element) is listed already (or Loc
  // at all, unless AllowSameLoc).
  void Add(const TLoc& Loc, TAbsElement* Element, std::string_view Text = {}, bool AllowSameLoc = true);
  int32_t Count() const { return Locs.Count(); }
  TAbsElement* Element(int32_t Index) const;
  // The text listed with the place (empty when none).
  std::string_view Text(int32_t Index) const;

  TLocList Locs{64, 64};
  TQbxList Elems{64};
  TStringList Texts;
};

// What a check function gets besides its element: the analyzer of the run
// (options, code handler, reports) and the work lists.
struct TCheckContext {
  TDelphiProjectAnalyzer& Analyzer;
  TAnalysisGlobals& Globals;
  TFindingLists& Findings;
};

// The element a location finding names in its detail text.
enum class TDetailName : uint8_t {
  None,     // the text has no name
  Checked,  // the element under check
  Found,    // the element the predicate listed with the place
};

// The detail text of a location finding: Lead, then " (" + the name + ")"
// unless Name is None, then " " + the predicate's text when WithText.
// Compose, when set, makes the whole text instead.
struct TLocationDetail {
  std::string_view Lead;
  TDetailName Name = TDetailName::None;
  bool WithText = false;
  std::string (*Compose)(const TCheckContext& Context, const TAbsElement& Checked, const TAbsElement* Found,
                         std::string_view Text) = nullptr;
};

class TCheck {
 public:
  TCheckIdent Id;
  std::string_view Title;  // the catalogue's title: the text of an element finding
  TChecker Checker = TChecker::Elements;

  // --- element and form-object checks ---
  // The class gate (nil: every element). Tested before anything else.
  bool (*Gate)(const TAbsElement& Element, const TCheckContext& Context) = nullptr;
  // An element finding when it answers true.
  bool (*Predicate)(const TAbsElement& Element, TCheckContext& Context) = nullptr;
  // Location findings: fills Context.Findings; true when it added places.
  bool (*Locations)(const TAbsElement& Element, TCheckContext& Context) = nullptr;
  TLocationDetail Detail;
  // The elements Locations lists are each an element finding with the
  // title, in place of location findings (a check that names another
  // element than the one under check).
  bool ReportsFoundElements = false;

  // --- checks over the collected structures and location lists ---
  // A plain location check: every place of this list is a finding with the
  // title as its text.
  const TLocList* (*PlaceList)(const TAnalysisGlobals& Globals) = nullptr;
  // A check that walks the run's collections itself and reports through the
  // analyzer (after the checker's enabled and category tests).
  void (*Walk)(TCheckContext& Context, const TCheck& Check) = nullptr;
  // A location check over the run's duplicated statements (the first line
  // of each pair).
  bool OverDuplicateLines = false;
  // Runs only in a whole-project run.
  bool NeedsWholeProject = false;

  // --- expression checks: the comment kind (1..7) the check reports ---
  uint8_t CommentKind = 0;
  // The comment's text carries its own quote marks.
  bool TextQuoted = false;
};

// The checks by checker, each checker's checks in its fixed order. A code
// may be added more than once (one check with two tests); its entries keep
// the order in which they were added.
class TCheckRegistry {
 public:
  // Throws std::logic_error for a code that has no place in the checker's
  // order.
  void Add(const TCheck& Check);
  std::span<const TCheck* const> Of(TChecker Checker) const {
    return FOrdered[static_cast<size_t>(Checker)];
  }
  size_t Count() const { return FChecks.size(); }

 private:
  std::vector<std::unique_ptr<TCheck>> FChecks;
  std::array<std::vector<const TCheck*>, kCheckerCount> FOrdered;
};

// The codes of a checker in their fixed order.
std::span<const std::string_view> CheckOrder(TChecker Checker);

// The engine's own checks.
const TCheckRegistry& EngineChecks();

}  // namespace kiv
