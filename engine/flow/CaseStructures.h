#pragma once
// Case statements: a TCaseStructure holds one TCaseLabel per label branch.
// The labels form a chain of if/else-if structures: each new label turns
// the rest of the previous one into its else block, so code paths see a case
// exactly like a chain of if statements, each in the else of the one before.
// The case's own else part is the else block of its last label; the case's
// ElseBlock stays nil.
//
// The case knows its selector type and the values its labels name, so it
// can tell whether an enumeration selector is covered completely, and so is
// a Boolean one or one whose range the parser knows (Random(N)).
//
// Bounds: a case of thousands of labels costs one label object each and
// linear time to close; label levels grow along the chain but stop at
// kMaxStructureLevel.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flow/ControlStructures.h"

namespace kiv {

class TPascalType;
class TRefList;
class TCaseStructure;

class TCaseLabel : public TIfStructure {
 public:
  // Use Create: the case owns its labels.
  TCaseLabel(const TLoc& AStartLoc, TCaseStructure* ACase, TStructureContext& Context);

  bool Empty = false;                            // the branch is empty
  bool AfterBranch = false;                      // begins on the line the branch before it ends on
  TCaseStructure* CaseStructure;                 // not owned
  std::vector<TAbsBaseElement*> CaseListsLow;    // per value or range: the value's element (nil: not an element)
  std::vector<TAbsBaseElement*> CaseListsHigh;   // the range's upper element; nil for a single value
  // Per value or range: the members past (before, when negative) the
  // constant its low and its upper element name that the bound lies, for
  // Succ or Pred of a constant (Succ(LastOp)); 0 for any other bound.
  std::vector<std::pair<int32_t, int32_t>> CaseSteps;
  // Per value or range written as integer literals (1, -1, 2..5): its
  // bounds; values of any other form are not held here.
  std::vector<std::pair<int64_t, int64_t>> IntegerRanges;
  // Per value or range that names a constant for a bound (STX, DLE..$1F,
  // Lowest..Highest): its bounds, each the constant or, without one, the
  // literal. Their values are known once the run has evaluated the
  // constants.
  struct TNamedBound {
    const TAbsBaseElement* Constant = nullptr;
    int64_t Literal = 0;
  };
  std::vector<std::pair<TNamedBound, TNamedBound>> NamedRanges;

  // A new label of the case starting at StartLoc: the previous label's rest
  // becomes its else block and stops on the line before, or on StartLoc's
  // line when the previous branch ends there (AfterBranch). The case owns it.
  static TCaseLabel* Create(const TLoc& AStartLoc, TCaseStructure* ACase, bool AfterBranch = false);

  // Appends a value (RangeEnd nil) or a range, each bound with its steps;
  // the first typed constant gives a case without selector type its type.
  void AddValue(TAbsBaseElement* Value, TAbsBaseElement* RangeEnd, int32_t ValueSteps = 0, int32_t RangeEndSteps = 0);
  // Marks in InSet the members of Enum the label's values name, each or
  // inside a range, a constant's member once the run has evaluated it.
  // False when some value names no member of Enum.
  bool MarkMembers(const TPascalType& Enum, std::vector<bool>& InSet) const;
  // The label's else block starts at Loc (the next label or the case's else).
  void StartElseAt(const TLoc& Loc, TLayoutKind Layout);
  void SetStop(const TLoc& Loc) override;
  void Dump(std::vector<std::string>& Lines, int Indent) const override;
};

class TCaseStructure : public TCondStructure {
 public:
  TCaseStructure(const TLoc& AStartLoc, TStructure* AParent, TStructureContext& Context);
  ~TCaseStructure() override;

  std::vector<std::unique_ptr<TCaseLabel>> Labels;
  TPascalType* SelectorType = nullptr;  // not owned
  // The values a selector of known range can take (Random(N): 0 to N - 1);
  // none when SelectorHigh < SelectorLow.
  int64_t SelectorLow = 0;
  int64_t SelectorHigh = -1;
  // The selector's tokens upper-cased and joined without blanks ("T",
  // "LEXER.TOKENID"); empty when it was not read whole.
  std::string SelectorKey;
  // The variable, parameter or field a selector of one name stands for;
  // nil for any other selector.
  const TAbsBaseElement* SelectorElement = nullptr;  // not owned
  // The last branch (or the else part) ends on the line of the case's end,
  // which the statements after the end share.
  bool EndsOnBranchLine = false;

  int32_t LabelCount() const { return static_cast<int32_t>(Labels.size()); }
  TCaseLabel* Label(int32_t Index) const { return Labels[static_cast<size_t>(Index)].get(); }
  TCaseLabel* LastLabel() const { return Labels.empty() ? nullptr : Labels.back().get(); }

  // Every label then spans from its line to the line before Loc, or to Loc's
  // line when the last branch ends there (EndsOnBranchLine).
  void SetStop(const TLoc& Loc) override;
  void Dump(std::vector<std::string>& Lines, int Indent) const override;
  // The last label has an else block.
  bool HasElse() const override;
  // Set in every label's branch (and in the else part, when there is one).
  bool AssignsElement(const TAbsBaseElement* Element) const override;
  // The case's else part starts at Loc; without a label nothing happens.
  void StartElse(const TLoc& Loc, TLayoutKind Layout) override;
  // Both lie in one branch, or either lies in none.
  bool InSameBranch(const TLoc& Loc1, const TLoc& Loc2) const override;

  // Without an else part: adds the start of every empty label to Locs; true
  // when it added any. A case with an else part adds none.
  bool CollectEmptyLabels(TLocList& Locs) const;
  // Without an else part: the selector is an enumeration with members no
  // label names (each added to Values, and StartLoc once per member to
  // Locs), and every label value names a member the run knows. False for
  // any other selector.
  bool MissesEnumValues(TLocList* Locs, TQbxList* Values) const;
  // An else part, or every member of the enumeration selector named by a
  // value or inside a range; missing members are collected as above.
  bool CoversAllEnumValues(TLocList* Locs, TQbxList* Values) const;
  // No value of the selector passes every label: CoversAllEnumValues, a
  // Boolean selector with labels True and False, or a selector of known
  // range whose values integer literals name, each or inside a range.
  bool CoversEverySelectorValue() const;
  // Every label's main block (and the else part, when there is one) holds
  // some reference of Refs; false without labels.
  bool EveryBranchHasRef(const TRefList& Refs) const;
  // Some label's main block, or the else part, holds a reference of Refs.
  bool SomeRefInABranch(const TRefList& Refs) const;
  // The branch holding Loc: a label's index (its main block), LabelCount
  // for the else part, -1 for none.
  int32_t BranchAt(const TLoc& Loc) const;

  // The enumeration the selector stands for (itself, or the type a helper
  // selector helps); nil for any other selector.
  const TPascalType* EnumSelector() const;

 private:
  // Members of Enum that no value or range names, each added to Values and
  // with StartLoc to Locs; gives their number. A value whose member is not
  // known covers none; with EveryValueKnown it makes the answer 0 instead.
  int32_t CollectMissingMembers(const TPascalType& Enum, TLocList* Locs, TQbxList* Values,
                                bool EveryValueKnown) const;
};

}  // namespace kiv
