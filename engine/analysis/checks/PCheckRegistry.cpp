/*
 * Turns a check's code into its identity and keeps the checks of each checker in a fixed order.
 * TCheckIdent::Of looks the code up in the family table, and the order arrays say which checker a
 * code belongs to and where it comes in that checker's run. TCheckRegistry::Add ties the two
 * together: it refuses a check without an identity or a place, stores a copy and inserts a pointer
 * to it at its rank, so registration order does not matter between different codes.
 */
#include "analysis/checks/PCheckRegistry.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "model/PSubprogHelpers.h"

namespace kiv {

namespace {

// One row per code prefix. Size is the highest number the family accepts, not a count of checks
// that are registered.
struct TFamily {
  std::string_view Prefix;
  uint8_t Section, Group, Kind, Category, Size;
};

// The four families of group 0 are told apart by Kind; the others have Kind 0 because Group
// already separates them. No prefix starts another, so the first match in Of is the only one.
constexpr TFamily kFamilies[] = {
    {"STWA", 3, 0, 1, 1, 12}, {"WARN", 4, 0, 2, 1, 64}, {"MEMO", 6, 0, 3, 1, 7},  {"COWA", 51, 0, 4, 1, 8},
    {"CONV", 8, 1, 0, 2, 32}, {"OPTI", 5, 2, 0, 3, 11}, {"REDU", 7, 3, 0, 4, 24},
};

// The order in which the element checker tries the checks on one element:
// the alert block, then the reductions, optimizations and conventions.
constexpr std::string_view kElementOrder[] = {
    "STWA1",  "STWA3",  "STWA4",  "STWA5",  "STWA6",  "STWA8",  "STWA9",  "STWA10", "WARN1",  "WARN2",
    "WARN3",  "WARN4",  "WARN5",  "WARN6",  "WARN7",  "WARN8",  "WARN9",  "WARN10", "WARN11", "WARN12",
    "WARN13", "WARN14", "WARN15", "WARN16", "WARN17", "WARN18", "WARN19", "WARN22", "WARN23", "WARN25",
    "WARN39", "WARN62", "WARN43", "WARN44", "WARN45", "WARN46", "WARN49", "WARN50", "WARN51", "WARN52",
    "WARN53", "WARN54", "WARN61", "WARN63", "WARN55", "WARN56", "MEMO1",  "MEMO2",  "MEMO3",  "MEMO4",
    "MEMO5",  "MEMO6",  "MEMO7",  "REDU1",  "REDU2",  "REDU3",  "REDU4",  "REDU5",  "REDU6",  "REDU7",
    "REDU8",  "REDU9",  "REDU10", "REDU11", "REDU12", "REDU13", "REDU14", "REDU16", "REDU17", "REDU18",
    "REDU23", "REDU24", "OPTI1",  "OPTI2",  "OPTI3",  "OPTI4",  "OPTI5",  "OPTI6",  "OPTI7",  "OPTI8",
    "OPTI9",  "OPTI10", "OPTI11", "CONV1",  "CONV2",  "CONV3",  "CONV4",  "CONV5",  "CONV6",  "CONV7",
    "CONV8",  "CONV9",  "CONV10", "CONV11", "CONV12", "CONV14", "CONV15", "CONV16", "CONV17", "CONV18",
    "CONV19", "CONV20", "CONV21", "CONV22", "CONV23", "CONV24", "CONV25", "CONV26", "CONV27", "CONV28",
    "CONV30", "CONV31",
};

constexpr std::string_view kFormOrder[] = {"COWA1", "COWA2", "COWA3", "COWA4", "COWA5", "COWA6", "COWA7", "COWA8"};

// These numbers are the gaps in kElementOrder, such as STWA2 or WARN20. A code stands in one order
// array only, so moving a check to another checker means moving its code too.
constexpr std::string_view kStructureOrder[] = {
    "STWA2",  "STWA7",  "STWA11", "STWA12", "WARN20", "WARN21", "WARN24", "WARN26", "WARN27", "WARN28",
    "WARN29", "WARN30", "WARN31", "WARN32", "WARN33", "WARN34", "WARN35", "WARN36", "WARN37", "WARN38",
    "WARN40", "WARN41", "WARN42", "WARN47", "WARN48", "WARN57", "REDU15", "CONV13", "CONV29",
};

constexpr std::string_view kExpressionOrder[] = {"REDU19", "REDU20", "REDU21", "REDU22",
                                                 "WARN58", "WARN59", "WARN60"};

constexpr std::string_view kStatementOrder[] = {"CONV32"};

}  // namespace

// Example: "WARN47" matches the WARN row, the digits give 47, which lies within 1 to 64, and the
// result has Section 4, Group 0, Kind 2, Category 1.
TCheckIdent TCheckIdent::Of(std::string_view Code, int32_t HelpContext) {
  TCheckIdent Id;
  Id.Code = Code;
  Id.HelpContext = HelpContext;
  for (const TFamily& F : kFamilies) {
    if (!Code.starts_with(F.Prefix)) continue;
    std::string_view Digits = Code.substr(F.Prefix.size());
    unsigned Number = 0;
    auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Number);
    // from_chars stops at the first character that is no digit, so End must reach the end of the
    // code: "WARN4x" is refused here, as are "WARN", "WARN0" and "WARN65".
    if (Digits.empty() || Error != std::errc() || End != Digits.data() + Digits.size() || Number < 1 ||
        Number > F.Size)
      return Id;
    Id.Section = F.Section;
    Id.Group = F.Group;
    Id.Kind = F.Kind;
    Id.Category = F.Category;
    Id.Number = static_cast<uint8_t>(Number);
    return Id;
  }
  return Id;
}

// Alerts is also the answer for an identity that Of did not recognize, since its Group stays 0.
TCheckBlock BlockOf(const TCheckIdent& Id) {
  switch (Id.Group) {
    case 1:
      return TCheckBlock::Conventions;
    case 2:
      return TCheckBlock::Optimizations;
    case 3:
      return TCheckBlock::Reductions;
    default:
      return TCheckBlock::Alerts;
  }
}

void TFindingLists::Clear() {
  Locs.Clear();
  Elems.Clear();
  Texts.Clear();
}

void TFindingLists::Add(const TLoc& Loc, TAbsElement* Element, std::string_view Text, bool AllowSameLoc) {
  AddIssueLocation(Locs, Elems, Loc, AllowSameLoc, Text, &Texts, Element);
}

// Gives null for an index at or past the end of the list.
TAbsElement* TFindingLists::Element(int32_t Index) const {
  return Index < Elems.GetCount() ? static_cast<TAbsElement*>(Elems.GetItem(Index)) : nullptr;
}

std::string_view TFindingLists::Text(int32_t Index) const {
  return Index < Texts.GetCount() ? std::string_view(Texts.Get(Index)) : std::string_view();
}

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
  }
  // Reached only by a value outside the enum. The empty order makes Add throw before it uses that
  // value as an index into FOrdered.
  return {};
}

void TCheckRegistry::Add(const TCheck& Check) {
  std::span<const std::string_view> Order = CheckOrder(Check.Checker);
  auto Place = std::find(Order.begin(), Order.end(), Check.Id.Code);
  // The Section test catches an identity that was not filled in although its code is in the order.
  if (Place == Order.end() || Check.Id.Section == 0)
    throw std::logic_error("no place for check " + std::string(Check.Id.Code) + " in its checker");
  auto Rank = [Order](const TCheck* C) {
    return std::find(Order.begin(), Order.end(), C->Id.Code) - Order.begin();
  };
  // The copy lives on the heap, so the pointers in FOrdered stay valid when FChecks grows and
  // moves its entries.
  FChecks.push_back(std::make_unique<TCheck>(Check));
  std::vector<const TCheck*>& List = FOrdered[static_cast<size_t>(Check.Checker)];
  // After every check of the same or an earlier place: a code's second test
  // follows its first.
  auto Before = std::upper_bound(List.begin(), List.end(), FChecks.back().get(),
                                 [&](const TCheck* A, const TCheck* B) { return Rank(A) < Rank(B); });
  // Example: with WARN1 and WARN3 listed, WARN2 goes between them. The list stays sorted by rank,
  // which the next binary search relies on.
  List.insert(Before, FChecks.back().get());
}

}  // namespace kiv
