// The options dialog's four check lists: one item per check of a category,
// titled from the check catalogue and checked as the working copy's sets
// say, and turned back into the sets at OK.
#include <memory>

#include "analysis/CheckCatalogue.h"
#include "analysis/VoxcoreOptions.h"
#include "foundation/BitSets.h"
#include "plugin/CheckListBox.h"
#include "plugin/EditStringDialog.h"
#include "plugin/OptionsDialog.h"

namespace kiv {

namespace {

// Where item Index of a category stands in the check sets: the kind that
// picks the set (the alerts' four sets; 0 elsewhere) and the index of the
// set's first item, as the catalogue numbers the category's checks.
struct TItemPlace {
  uint8_t Kind;
  int32_t Base;
};

TItemPlace ItemPlace(uint8_t Category, int32_t Index) {
  const TCheckInfo* Check = FindCheck(Category, Index + 1);
  if (Category != cgAlerts || Check == nullptr) return {ckNone, 0};
  return {Check->Kind, Check->GroupNumber - Check->Number};
}

// The factory set that item Index of a category belongs to.
int64_t DefaultSet(uint8_t Category, uint8_t Kind) {
  switch (Category) {
    case cgConventions: return kDefaultConventionSections;
    case cgOptimizations: return kDefaultOptimizationSections;
    case cgReductions: return kDefaultReductionSections;
    default: break;
  }
  switch (Kind) {
    case ckStrongWarning: return kDefaultStrongWarningSections;
    case ckWarning: return kDefaultWarningSections;
    case ckMemory: return kDefaultMemorySections;
    default: return kDefaultControlWarningSections;
  }
}

constexpr std::string_view CategoryTitles[4] = {"Alerts", "Conventions", "Optimizations", "Reductions"};

// The order of the pages.
constexpr uint8_t PageOrder[4] = {cgAlerts, cgReductions, cgOptimizations, cgConventions};

// Items 23 to 26 of the Conventions list are the parameter naming checks.
constexpr int32_t FirstPrefixItem = 23;
constexpr int32_t LastPrefixItem = 26;

}  // namespace

void TKivOptionsDialog::FillCheckList(uint8_t Category) {
  ide::TCheckListBox& List = *FCategories[Category].List;
  List.Clear();
  // The marks follow exactly the bits the engine will test.
  auto Engine = std::make_unique<TEngineOptions>();
  FillEngineParams(WorkingOptions, *Engine);
  for (int32_t I = 0; I < ChecksInCategory(Category); ++I) {
    const TItemPlace Place = ItemPlace(Category, I);
    List.Add(GetCheckTitle(Category, I + 1, WorkingOptions.ShowVRTReportPrefix, WorkingOptions.SubprogramDisplay));
    List.SetCheck(I, IsCheckEnabled(*Engine, Category, static_cast<uint8_t>(I + 1 - Place.Base), Place.Kind));
  }
  UpdateCheckListLabel(Category);
}

void TKivOptionsDialog::UpdateCheckListLabel(uint8_t Category) {
  FCategories[Category].Label->Caption = "Reported " + std::string(CategoryTitles[Category]) + " (" +
                                         std::to_string(CheckedCount(*FCategories[Category].List)) + " of " +
                                         std::to_string(ChecksInCategory(Category)) + " selected)";
}

void TKivOptionsDialog::RetitleCheckLists() {
  for (uint8_t Category : PageOrder) {
    ide::TCheckListBox& List = *FCategories[Category].List;
    for (int32_t I = 0; I < List.Count(); ++I)
      List.Items[static_cast<size_t>(I)].Text =
          GetCheckTitle(Category, I + 1, WorkingOptions.ShowVRTReportPrefix, WorkingOptions.SubprogramDisplay);
  }
}

int64_t TKivOptionsDialog::CheckListToSet(const ide::TCheckListBox& List) const {
  uint64_t Set = 0;
  for (int32_t I = 0; I < List.Count() && I < 64; ++I)
    if (List.Checked(I)) Set = IncludeBit(static_cast<uint8_t>(I), Set);
  return static_cast<int64_t>(Set);
}

void TKivOptionsDialog::StoreCheckSets() {
  uint64_t Alerts[5] = {};  // by kind
  const ide::TCheckListBox& AlertList = *FCategories[cgAlerts].List;
  for (int32_t I = 0; I < AlertList.Count(); ++I)
    if (AlertList.Checked(I)) {
      const TItemPlace Place = ItemPlace(cgAlerts, I);
      Alerts[Place.Kind] = IncludeBit(static_cast<uint8_t>(I - Place.Base), Alerts[Place.Kind]);
    }
  WorkingOptions.StrongWarningsReportSections = static_cast<int64_t>(Alerts[ckStrongWarning]);
  WorkingOptions.WarningsReportSections = static_cast<int64_t>(Alerts[ckWarning]);
  WorkingOptions.MemoryReportSections = static_cast<int64_t>(Alerts[ckMemory]);
  WorkingOptions.ControlWarningsReportSections = static_cast<int64_t>(Alerts[ckControlWarning]);
  WorkingOptions.ReductionReportSections = CheckListToSet(*FCategories[cgReductions].List);
  WorkingOptions.OptimizationReportSections = CheckListToSet(*FCategories[cgOptimizations].List);
  WorkingOptions.ConventionReportSections = CheckListToSet(*FCategories[cgConventions].List);
}

void TKivOptionsDialog::SelectDefaults(uint8_t Category) {
  ide::TCheckListBox& List = *FCategories[Category].List;
  for (int32_t I = 0; I < List.Count(); ++I) {
    const TItemPlace Place = ItemPlace(Category, I);
    List.SetCheck(I, TestBit(static_cast<uint8_t>(I + 1 - Place.Base),
                             static_cast<uint64_t>(DefaultSet(Category, Place.Kind))));
  }
  UpdateCheckListLabel(Category);
}

void TKivOptionsDialog::LbConventionsClick(ide::TControl&) {
  const int32_t Index = FCategories[cgConventions].List->ItemIndex();
  CmdPrefix.Enabled = Index >= FirstPrefixItem && Index <= LastPrefixItem;
}

void TKivOptionsDialog::CmdPrefixClick(ide::TControl&) {
  std::string* const Prefixes[] = {&WorkingOptions.PrefixCONV24, &WorkingOptions.PrefixCONV25,
                                   &WorkingOptions.PrefixCONV26, &WorkingOptions.PrefixCONV27};
  const int32_t Index = FCategories[cgConventions].List->ItemIndex();
  if (Index < FirstPrefixItem || Index > LastPrefixItem) return;
  std::string Text = *Prefixes[Index - FirstPrefixItem];
  if (EditString(Text, "Prefix:", "Enter a prefix")) *Prefixes[Index - FirstPrefixItem] = Text;
}

}  // namespace kiv
