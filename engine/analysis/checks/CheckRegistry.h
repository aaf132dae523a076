#pragma once
// The registry of checks. Each check is one entry: what the table's row of
// its code declares (identity, title, checker, needs) and the small
// functions that judge one element, one structure record or one location
// list. The checkers (the analyzer's CheckElementsAndStructures, CheckFormObjects,
// CheckCodeStructures, CheckExpressions and CheckStatementsPerLine) walk the
// model and hand each element to the checks that want it, in the fixed
// order of their checker, only when the check is enabled, its category
// switch is on, the element is of a kind the check visits and its gate
// holds.
//
// A check reaches its run only through its context (TCheckContext): the
// options it reads, the reports, and the shared work its row declares. The
// analyzer implements the run's side (ICheckHost).
//
// The engine's own registry is built once from the family files of this
// folder (EngineChecks), each check in the place its row has in the table;
// a test builds its own registry with test-only checks. A registry never
// changes while a run reads it.
#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/checks/CheckTable.h"
#include "foundation/StringLists.h"
#include "foundation/PointerList.h"
#include "model/LocationList.h"
#include "model/Locations.h"

namespace kiv {

class TAbsElement;
class TAnalysisGlobals;
class IUsageAnalysis;
class IUsagePathSource;
struct TFormWorkLists;
struct TWellKnownIds;
template <class T>
class TQbxDictionaryStringOf;

// The category switch of the option record that gates a check.
enum class TCheckBlock : uint8_t { Alerts, Reductions, Optimizations, Conventions };
TCheckBlock BlockOf(const TCheckIdent& Id);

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

// What the run offers its checks: the options they read, the reports, the
// code handler's name tables and the shared analyses. The analyzer of the
// run implements it; checks reach it only through their context.
class ICheckHost {
 public:
  virtual ~ICheckHost() = default;
  // A whole-project run (not a module or quick run).
  virtual bool WholeProject() const = 0;
  // The option record's switch that has the suppression markers honoured.
  virtual bool HonoursSuppressedLines() const = 0;
  // The prefix the user chose for the parameters of CONV24 .. CONV27 (Check
  // is the number); empty switches the check off.
  virtual std::string ParameterPrefix(int Check) const = 0;
  // The code handler's well-known ids and its name dictionary of the System
  // unit's identifiers; nil without a code handler.
  virtual const TWellKnownIds* WellKnownIds() const = 0;
  virtual const TQbxDictionaryStringOf<TAbsElement*>* NameDictionary() const = 0;
  // A finding about an element (at its declaration) or a source location.
  virtual void ReportElementFinding(const TAbsElement* Element, const TCheckIdent& Id, std::string_view Text) = 0;
  virtual void ReportLocationFinding(const TLoc& Loc, const TCheckIdent& Id, std::string_view Text) = 0;
  // The check is enabled and not suppressed at the element's declaration.
  virtual bool IsCheckActive(const TAbsElement* Element, const TCheckIdent& Id) const = 0;
  // The code paths of the run's routines and the usage analysis over them,
  // made once on first use (nil outside a run).
  virtual IUsagePathSource* CodePaths() = 0;
  virtual IUsageAnalysis* UsageAnalysis() = 0;
  // A form file of the module (by index) declares an object of that name
  // (an atom of the run's name table); made once before the checks run.
  virtual bool FormDeclaresObject(int32_t Module, int32_t NameId) const = 0;
};

// What a check function gets besides its element: the model, the finding
// lists, the run's options and reports, the identity of the check it judges
// for (Id) and the shared work the check declared in its row (Needs). The
// checker hands the context each check it calls (Judge); asking for work a
// check did not declare throws std::logic_error, so that the table stays the
// truth about what each check reads.
class TCheck;
class TCheckContext {
 public:
  TCheckContext(ICheckHost& Host, TAnalysisGlobals& AGlobals, TFindingLists& AFindings,
                const TFormWorkLists* FormLists = nullptr, TCheckNeeds ANeeds = 0)
      : Globals(AGlobals), Findings(AFindings), Needs(ANeeds), FHost(Host), FFormLists(FormLists) {}

  TAnalysisGlobals& Globals;
  TFindingLists& Findings;
  TCheckNeeds Needs = 0;

  // The check the context now serves: its identity (the row it was
  // registered with) and its needs.
  void Judge(const TCheck& Check);
  // The identity of the check being judged; throws std::logic_error before
  // any check was handed over.
  const TCheckIdent& Id() const;

  bool WholeProject() const { return FHost.WholeProject(); }
  bool HonoursSuppressedLines() const { return FHost.HonoursSuppressedLines(); }
  std::string ParameterPrefix(int Check) const { return FHost.ParameterPrefix(Check); }
  const TWellKnownIds* WellKnownIds() const { return FHost.WellKnownIds(); }
  const TQbxDictionaryStringOf<TAbsElement*>* NameDictionary() const { return FHost.NameDictionary(); }
  void ReportElement(const TAbsElement* Element, const TCheckIdent& Id, std::string_view Text) const {
    FHost.ReportElementFinding(Element, Id, Text);
  }
  void ReportLocation(const TLoc& Loc, const TCheckIdent& Id, std::string_view Text) const {
    FHost.ReportLocationFinding(Loc, Id, Text);
  }

  // Declared work only (cnUsagePaths).
  IUsagePathSource* CodePaths() const;
  IUsageAnalysis* UsageAnalysis() const;
  // Declared work only (cnFormWorkLists); empty lists outside the form
  // checker.
  const TFormWorkLists& FormLists() const;
  // Declared work only (cnFormObjectNames).
  bool FormDeclaresObject(int32_t Module, int32_t NameId) const;

 private:
  void Require(TCheckNeeds Need, std::string_view What) const;

  ICheckHost& FHost;
  const TFormWorkLists* FFormLists;
  const TCheckIdent* FId = nullptr;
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
  // The kinds of element the check visits (its row's; a test's own check
  // visits every kind unless it says otherwise). Tested before anything
  // else.
  TVisits Visits = vkAnyElement;
  // The finer gate (nil: every element of those kinds). Tested next.
  bool (*Gate)(const TAbsElement& Element, const TCheckContext& Context) = nullptr;
  // An element finding when it answers true.
  bool (*Predicate)(const TAbsElement& Element, TCheckContext& Context) = nullptr;
  // Element findings with details of their own: one finding about the
  // element per detail it answers (none: no finding), each with the title,
  // a blank and the detail as its text.
  std::vector<std::string> (*Details)(const TAbsElement& Element, TCheckContext& Context) = nullptr;
  // Location findings: fills Context.Findings; true when it added places.
  bool (*Locations)(const TAbsElement& Element, TCheckContext& Context) = nullptr;
  TLocationDetail Detail;
  // The elements Locations lists are each an element finding with the
  // detail text (the title unless Detail says more), in place of location
  // findings (a check that names another element than the one under check).
  bool ReportsFoundElements = false;
  // --- form-object checks that read the form work lists ---
  // Puts the object into the work list the check asks about, when it
  // belongs there; called once per object the check is active for, before
  // any object is judged.
  void (*CollectWork)(TAbsElement& Object, TFormWorkLists& Lists) = nullptr;

  // --- checks over the collected structures and location lists ---
  // A check that walks the run's collections itself and reports through the
  // analyzer (after the checker's enabled and category tests).
  void (*Walk)(TCheckContext& Context, const TCheck& Check) = nullptr;
  // A location check over the run's duplicated statements (the first line
  // of each pair).
  bool OverDuplicateLines = false;
  // The shared work the check reads (its row's; a test's own check
  // declares its own).
  TCheckNeeds Needs = 0;

  // --- expression checks: the comment kind (1..7) the check reports (its row's) ---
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
    if (Checker == TChecker::None) return {};
    return FOrdered[static_cast<size_t>(Checker)];
  }
  size_t Count() const { return FChecks.size(); }

 private:
  std::vector<std::unique_ptr<TCheck>> FChecks;
  std::array<std::vector<const TCheck*>, kCheckerCount> FOrdered;
};

// The kind of an element, as a check's Visits names it.
TVisits VisitKindOf(const TAbsElement& Element);

// A check as the table's row of Code declares it: identity, title, checker,
// needs, visited kinds and comment kind, no functions yet. Throws std::logic_error for a code the table
// does not have.
TCheck TableCheck(std::string_view Code);

// The engine's own checks.
const TCheckRegistry& EngineChecks();

}  // namespace kiv
