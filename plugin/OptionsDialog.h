#pragma once
// The options dialog: edits a copy of the options handler's record on six
// pages (General, Reports, and one check list per category: Alerts,
// Reductions, Optimizations, Conventions), chosen in a page tree. OK hands
// the copy to the handler, which saves it at once; Cancel discards it. The
// copy can also be reset to the factory defaults, replaced by another
// options file, or written to a file of the user's choice.
//
// Invariants:
// - The handler's options change only through its Assign at OK.
// - Controls are written into the copy only by StoreControls (at OK and
//   before "Store Options As..."); the fonts, colours and prefixes, which
//   have no control, are edited in the copy directly.
// - The page active at the last OK is remembered while the plug-in is
//   loaded and shown when the dialog is next opened.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ide/Forms.h"
#include "plugin/OptionsHandler.h"

namespace kiv {

// Help topics of the six pages, in page order.
inline constexpr std::array<int32_t, 6> kOptionsPageHelpContexts = {2540, 2550, 2560, 2570, 2580, 2590};

// The 203 shortcut texts the shortcut lists offer, "(none)" first.
const std::vector<std::string>& OptionsShortCutTexts();

// The page shown first; set at each OK.
// Kept without a product caller: its tests check the unit's behaviour through it.
int32_t LastOptionsPage();

class TKivOptionsDialog : public ide::TForm {
public:
  explicit TKivOptionsDialog(TKivOptionsHandler& AHandler);

  // The controls of one check category (0 Alerts, 1 Conventions,
  // 2 Optimizations, 3 Reductions).
  struct TCategoryControls {
    ide::TTabSheet* Page;
    ide::TLabel* Label;
    ide::TCheckListBox* List;
    ide::TCheckBox* Enabled;
    ide::TButton* SelectAll;
    ide::TButton* SelDefaults;
    ide::TButton* ClearAll;
    ide::TButton* Font;
    ide::TButton* BgColor;
  };

  TKivOptions WorkingOptions;
  bool Loading() const { return FLoading; }
  TKivOptionsHandler& Handler() const { return FHandler; }

  void LoadControls();
  void StoreControls();
  void FillShortCutLists();

  // The check lists.
  void FillCheckList(uint8_t Category);
  void UpdateCheckListLabel(uint8_t Category);
  void RetitleCheckLists();
  int64_t CheckListToSet(const ide::TCheckListBox& List) const;
  const TCategoryControls& Category(uint8_t Number) const { return FCategories[Number]; }
  ide::TCheckListBox& LbAlerts() const { return *FCategories[0].List; }
  ide::TCheckListBox& LbConventions() const { return *FCategories[1].List; }
  ide::TCheckListBox& LbOptimizations() const { return *FCategories[2].List; }
  ide::TCheckListBox& LbReductions() const { return *FCategories[3].List; }
  ide::TCheckBox& chkAlertsEnabled() const { return *FCategories[0].Enabled; }
  ide::TCheckBox& chkConventionsEnabled() const { return *FCategories[1].Enabled; }
  ide::TCheckBox& chkOptimizationsEnabled() const { return *FCategories[2].Enabled; }
  ide::TCheckBox& chkReductionsEnabled() const { return *FCategories[3].Enabled; }

  // Handlers.
  void TreeViewChange(ide::TControl& Sender);
  void CmdHelpClick(ide::TControl& Sender);
  void FormKeyDown(uint16_t& Key, ide::TShiftState Shift);
  void CmdSetDefaultsClick(ide::TControl& Sender);
  void CmdLoadOptionsClick(ide::TControl& Sender);
  void CmdStoreOptionsAsClick(ide::TControl& Sender);
  void CmdSelExcludeDirsClick(ide::TControl& Sender);
  void chkShowVRTReportPrefixClick(ide::TControl& Sender);
  void txtSubprogramDisplayExit(ide::TControl& Sender);
  void CmdPrefixClick(ide::TControl& Sender);
  void LbConventionsClick(ide::TControl& Sender);
  // Edits a font block in place; true when a font was chosen.
  bool EditFont(TKivDisplayOptions& Block);
  void EditBackColor(TKivDisplayOptions& Block);
  void SelectDefaults(uint8_t Category);
  void EnabledClick(uint8_t Category);

  ide::TTreeView& TreeView;
  ide::TPageControl& PageControl;
  ide::TTabSheet& tsGeneral;
  ide::TTabSheet& tsReports;
  ide::TTabSheet& tsAlerts;
  ide::TTabSheet& tsReductions;
  ide::TTabSheet& tsOptimizations;
  ide::TTabSheet& tsConventions;
  // General
  ide::TCheckBox& chkInformNewVersions;
  ide::TCheckBox& chkShowToolbar;
  ide::TCheckBox& chkRemoveParserMessages;
  ide::TCheckBox& chkAutoLoadSettings;
  ide::TRadioGroup& RgRunningMode;
  ide::TComboBox& cboThreadPriority;
  ide::TComboBox& CbShortCutAnalyzeProject;
  ide::TComboBox& CbShortCutAnalyzeModule;
  ide::TComboBox& CbShortCutQuickAnalysis;
  ide::TComboBox& CbShortCutStop;
  ide::TLabel& LbShortCutInfo;
  // Reports
  ide::TGroupBox& gbFilter;
  ide::TGroupBox& gbDisplay;
  ide::TEdit& txtExcludedDirs;
  ide::TButton& CmdSelExcludeDirs;
  ide::TEdit& txtIFExpressions;
  ide::TCheckBox& chkExcludeDelphiSource;
  ide::TCheckBox& chkSuppressedLines;
  ide::TEdit& txtSuppressedLineMarker;
  ide::TCheckBox& chkSummarySections;
  ide::TCheckBox& chkSummaryReports;
  ide::TCheckBox& chkShowImplLineNumber;
  ide::TCheckBox& chkShowKivPrefix;
  ide::TCheckBox& chkShowVRTReportPrefix;
  ide::TEdit& txtSubprogramDisplay;
  ide::TButton& CmdNormalFont;
  ide::TButton& CmdBgColorNormal;
  ide::TButton& CmdPrefix;
  // Bottom row
  ide::TButton& CmdOK;
  ide::TButton& CmdCancel;
  ide::TButton& CmdSetDefaults;
  ide::TButton& CmdLoadOptions;
  ide::TButton& CmdStoreOptionsAs;
  ide::TButton& CmdHelp;
  // Non-visual
  ide::TFontDialog& FontDialog;
  ide::TColorDialog& ColorDialog;
  ide::TFileDialog& OpenDialog;
  ide::TFileDialog& SaveDialog;

protected:
  void DoShow() override;

private:
  TKivOptionsHandler& FHandler;
  bool FLoading = false;
  std::array<TCategoryControls, 4> FCategories{};
  void BuildGeneralPage();
  void BuildReportsPage();
  void BuildCategoryPage(uint8_t Number);
  // The seven check sets from the lists.
  void StoreCheckSets();
};

// Shows the dialog modally for the handler's options; true when it was
// closed with OK (the handler then holds and has saved the new options).
// An error of the save passes to the caller after the dialog is gone.
bool ExecuteOptionsDialog(TKivOptionsHandler& Handler);

}  // namespace kiv
