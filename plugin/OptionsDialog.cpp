/*
 * Builds the options form in code, fills it from a working copy of the options and takes the
 * entries back. ExecuteOptionsDialog drives it: the constructor creates the controls, DoShow
 * copies the handler's options into WorkingOptions and loads the controls, and after OK
 * StoreControls gathers the entries for Assign and SaveOptions. Fonts and colours go into
 * WorkingOptions as soon as they are picked. Tree nodes and pages share one numbering, so the
 * order in which both are added must agree with CategoryLayouts.
 */
#include "plugin/OptionsDialog.h"

#include <exception>
#include <iterator>

#include "analysis/CheckCatalogue.h"
#include "foundation/TextRoutines.h"
#include "plugin/FontStyles.h"
#include "plugin/ListBoxHelpers.h"
#include "plugin/CheckListBox.h"
#include "plugin/ToolsApi.h"
#include "plugin/HourGlassCursor.h"
#include "plugin/SelectCheckDialog.h"

namespace kiv {

namespace {

// The page of the last OK; it outlives the dialog for as long as the
// plug-in is loaded.
int32_t GLastOptionsPage = 0;

// Stands in the lists for an empty stored shortcut; StoredShortCut turns it back into the empty
// text.
constexpr std::string_view NoShortCut = "(none)";
// The last page, and the one TreeViewChange falls back to. It must equal the PageIndex of the
// Conventions row below.
constexpr int32_t ConventionsPage = 5;

// Page index and tree node index of each category.
struct TCategoryLayout {
  std::string_view Title;        // "Alerts": node text, names of controls
  std::string_view PageName;
  std::string_view ListName;
  std::string_view LabelName;
  std::string_view EnabledName;
  int32_t PageIndex;
  // A pointer to the option's member, so that one loop can load, store and show the four flags.
  bool TKivOptions::*EnabledField;
  // Selects the font and colours of the category through TKivOptions::Display.
  TKivDisplayGroup Block;
};

// The row number is the category number that FCategories and the handlers use; it is not the page
// order. Row 1, Conventions, is on page 5, while row 3, Reductions, is on page 3.
constexpr TCategoryLayout CategoryLayouts[4] = {
    {"Alerts", "tsAlerts", "LbAlerts", "LblAlerts", "chkAlertsEnabled", 2, &TKivOptions::AlertsEnabled,
     TKivDisplayGroup::Alert},
    {"Conventions", "tsConventions", "LbConventions", "LblConventions", "chkConventionsEnabled", 5,
     &TKivOptions::ConventionsEnabled, TKivDisplayGroup::Conv},
    {"Optimizations", "tsOptimizations", "LbOptimizations", "lblOptimizations", "chkOptimizationsEnabled", 4,
     &TKivOptions::OptimizationsEnabled, TKivDisplayGroup::Opti},
    {"Reductions", "tsReductions", "LbReductions", "LblReductions", "chkReductionsEnabled", 3,
     &TKivOptions::ReductionsEnabled, TKivDisplayGroup::Redu},
};

// The order the lists are filled and re-titled in: the order of their pages.
constexpr uint8_t FillOrder[4] = {0, 3, 2, 1};

// DoShow and EnabledClick both take the text from here, so a node reads the same when the tree is
// filled and after a click.
std::string NodeText(uint8_t Category, bool Enabled) {
  std::string Text(CategoryLayouts[Category].Title);
  if (!Enabled) Text += " (disabled)";
  return Text;
}

// Accepts both kinds of slash. A path without one comes back whole, and a path that ends in one
// gives an empty text.
std::string FileNamePart(std::string_view Path) {
  const size_t Slash = Path.find_last_of("/\\");
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

// Returns the button it was given, so that the caller can set a result or a handler in the same
// statement.
ide::TButton& Button(ide::TButton& B, std::string_view Caption, int32_t Left, int32_t Top, int32_t Width = 75,
                     int32_t Height = 25) {
  B.Caption = Caption;
  B.SetBounds(Left, Top, Width, Height);
  return B;
}

// Works like Button, with a fixed height of 17.
ide::TCheckBox& CheckBox(ide::TCheckBox& C, std::string_view Caption, int32_t Left, int32_t Top, int32_t Width) {
  C.Caption = Caption;
  C.SetBounds(Left, Top, Width, 17);
  return C;
}

// A list selection from a stored number: the default when the number is
// outside the list, so that what OK stores stays one of the items.
void SelectStored(ide::TListBox& List, int32_t Value, int32_t Default) {
  List.SelectIndex(Value >= 0 && Value < List.Count() ? Value : Default);
}

// Without a selection the previous number is kept, because -1 cast to uint8_t would be stored as
// 255.
uint8_t StoredIndex(const ide::TListBox& List, uint8_t Previous) {
  return List.ItemIndex() >= 0 ? static_cast<uint8_t>(List.ItemIndex()) : Previous;
}

// Runs a step whose file errors the user is told about; the dialog stays
// open with what it held.
template <class TStep>
void RunFileStep(TStep Step) {
  // A throw ends the step where it happens, so whatever follows in the step is skipped.
  try {
    Step();
  } catch (const std::exception& Error) {
    ShowWarning(Error.what());
  }
}

}  // namespace

int32_t LastOptionsPage() { return GLastOptionsPage; }

// Built at the first call and shared by the four shortcut lists. It holds 203 texts: "(none)" at
// 0, five modifiers with 26 letters and 12 function keys each, then F1 to F12 alone. "Alt+A" is
// thus item 1, "Alt+F1" item 27 and "Ctrl+A" item 39. SelectShortCut relies on "(none)" being
// first.
const std::vector<std::string>& OptionsShortCutTexts() {
  static const std::vector<std::string> Texts = [] {
    std::vector<std::string> Result{std::string(NoShortCut)};
    for (std::string_view Modifier : {"Alt+", "Ctrl+", "Ctrl+Alt+", "Shift+Alt+", "Shift+Ctrl+"}) {
      for (char Letter = 'A'; Letter <= 'Z'; ++Letter) Result.push_back(std::string(Modifier) + Letter);
      for (int F = 1; F <= 12; ++F) Result.push_back(std::string(Modifier) + "F" + std::to_string(F));
    }
    for (int F = 1; F <= 12; ++F) Result.push_back("F" + std::to_string(F));
    return Result;
  }();
  return Texts;
}

// Creates and places the controls, but loads no option values; that is left to DoShow. Members are
// initialized in the order the class declares them, so a page or group box must be declared before
// the controls that name it as parent. The AddPage calls give the page indices that
// CategoryLayouts refers to: General 0, Reports 1, Alerts 2, Reductions 3, Optimizations 4,
// Conventions 5.
TKivOptionsDialog::TKivOptionsDialog(TKivOptionsHandler& AHandler)
    : ide::TForm("KivOptionsDialog"),
      TreeView(Add<ide::TTreeView>(nullptr, "TreeView")),
      PageControl(Add<ide::TPageControl>(nullptr, "PageControl")),
      tsGeneral(AddPage(PageControl, "tsGeneral", "General")),
      tsReports(AddPage(PageControl, "tsReports", "Reports")),
      tsAlerts(AddPage(PageControl, "tsAlerts", "Alerts")),
      tsReductions(AddPage(PageControl, "tsReductions", "Reductions")),
      tsOptimizations(AddPage(PageControl, "tsOptimizations", "Optimizations")),
      tsConventions(AddPage(PageControl, "tsConventions", "Conventions")),
      chkInformNewVersions(Add<ide::TCheckBox>(&tsGeneral, "chkInformNewVersions")),
      chkShowToolbar(Add<ide::TCheckBox>(&tsGeneral, "chkShowToolbar")),
      chkRemoveParserMessages(Add<ide::TCheckBox>(&tsGeneral, "chkRemoveParserMessages")),
      chkAutoLoadSettings(Add<ide::TCheckBox>(&tsGeneral, "chkAutoLoadSettings")),
      RgRunningMode(Add<ide::TRadioGroup>(&tsGeneral, "RgRunningMode")),
      cboThreadPriority(Add<ide::TComboBox>(&tsGeneral, "cboThreadPriority")),
      CbShortCutAnalyzeProject(Add<ide::TComboBox>(&tsGeneral, "CbShortCutAnalyzeProject")),
      CbShortCutAnalyzeModule(Add<ide::TComboBox>(&tsGeneral, "CbShortCutAnalyzeModule")),
      CbShortCutQuickAnalysis(Add<ide::TComboBox>(&tsGeneral, "CbShortCutQuickAnalysis")),
      CbShortCutStop(Add<ide::TComboBox>(&tsGeneral, "CbShortCutStop")),
      LbShortCutInfo(Add<ide::TLabel>(&tsGeneral, "LbShortCutInfo")),
      gbFilter(Add<ide::TGroupBox>(&tsReports, "gbFilter")),
      gbDisplay(Add<ide::TGroupBox>(&tsReports, "gbDisplay")),
      txtExcludedDirs(Add<ide::TEdit>(&gbFilter, "txtExcludedDirs")),
      CmdSelExcludeDirs(Add<ide::TButton>(&gbFilter, "CmdSelExcludeDirs")),
      txtIFExpressions(Add<ide::TEdit>(&gbFilter, "txtIFExpressions")),
      chkExcludeDelphiSource(Add<ide::TCheckBox>(&gbFilter, "chkExcludeDelphiSource")),
      chkSuppressedLines(Add<ide::TCheckBox>(&gbFilter, "chkSuppressedLines")),
      txtSuppressedLineMarker(Add<ide::TEdit>(&gbFilter, "txtSuppressedLineMarker")),
      chkSummarySections(Add<ide::TCheckBox>(&gbDisplay, "chkSummarySections")),
      chkSummaryReports(Add<ide::TCheckBox>(&gbDisplay, "chkSummaryReports")),
      chkShowImplLineNumber(Add<ide::TCheckBox>(&gbDisplay, "chkShowImplLineNumber")),
      chkShowKivPrefix(Add<ide::TCheckBox>(&gbDisplay, "chkShowKivPrefix")),
      chkShowVRTReportPrefix(Add<ide::TCheckBox>(&gbDisplay, "chkShowVRTReportPrefix")),
      txtSubprogramDisplay(Add<ide::TEdit>(&gbDisplay, "txtSubprogramDisplay")),
      CmdNormalFont(Add<ide::TButton>(&gbDisplay, "CmdNormalFont")),
      CmdBgColorNormal(Add<ide::TButton>(&gbDisplay, "CmdBgColorNormal")),
      CmdPrefix(Add<ide::TButton>(&tsConventions, "CmdPrefix")),
      CmdOK(Add<ide::TButton>(nullptr, "CmdOK")),
      CmdCancel(Add<ide::TButton>(nullptr, "CmdCancel")),
      CmdSetDefaults(Add<ide::TButton>(nullptr, "CmdSetDefaults")),
      CmdLoadOptions(Add<ide::TButton>(nullptr, "CmdLoadOptions")),
      CmdStoreOptionsAs(Add<ide::TButton>(nullptr, "CmdStoreOptionsAs")),
      CmdHelp(Add<ide::TButton>(nullptr, "CmdHelp")),
      FontDialog(AddDialog<ide::TFontDialog>("FontDialog")),
      ColorDialog(AddDialog<ide::TColorDialog>("ColorDialog")),
      OpenDialog(AddDialog<ide::TFileDialog>("OpenDialog", false)),
      SaveDialog(AddDialog<ide::TFileDialog>("SaveDialog", true)),
      FHandler(AHandler) {
  Caption = "Lintwright Options";
  ClientWidth = 844;
  ClientHeight = 465;
  BorderStyle = ide::TBorderStyle::bsDialog;
  Position = ide::TPosition::poMainFormCenter;
  // Lets the form see F1 before the focused control does; FormKeyDown depends on it.
  KeyPreview = true;
  OnKeyDown = [this](uint16_t& Key, ide::TShiftState Shift) { FormKeyDown(Key, Shift); };

  TreeView.SetBounds(8, 8, 200, 410);
  TreeView.ReadOnly = true;
  TreeView.HideSelection = false;
  TreeView.Indent = 19;
  TreeView.OnChange = [this](ide::TControl& S) { TreeViewChange(S); };
  // Both events go to one handler, which only sets the page from the selected node, so running it
  // twice for one click changes nothing.
  TreeView.OnClick = [this](ide::TControl& S) { TreeViewChange(S); };
  PageControl.SetBounds(216, 8, 620, 410);
  // The tabs are hidden because the tree chooses the page.
  for (ide::TTabSheet* Page : PageControl.Pages) Page->TabVisible = false;

  BuildGeneralPage();
  BuildReportsPage();
  // Fills FCategories, whose pointers DoShow, LoadControls and StoreControls use without a test,
  // so this must come before any of them.
  for (uint8_t Number = 0; Number < 4; ++Number) BuildCategoryPage(Number);

  Button(CmdOK, "OK", 8, 430).ModalResult = ide::mrOk;
  CmdOK.Default = true;
  Button(CmdCancel, "Cancel", 89, 430).ModalResult = ide::mrCancel;
  CmdCancel.Cancel = true;
  Button(CmdSetDefaults, "Set Defaults", 170, 430, 100).OnClick = [this](ide::TControl& S) {
    CmdSetDefaultsClick(S);
  };
  Button(CmdLoadOptions, "Load Options...", 276, 430, 110).OnClick = [this](ide::TControl& S) {
    CmdLoadOptionsClick(S);
  };
  Button(CmdStoreOptionsAs, "Store Options As...", 392, 430, 120).OnClick = [this](ide::TControl& S) {
    CmdStoreOptionsAsClick(S);
  };
  Button(CmdHelp, "&Help", 761, 430).OnClick = [this](ide::TControl& S) { CmdHelpClick(S); };

  ColorDialog.FullOpen = true;
  for (ide::TFileDialog* Dialog : {&OpenDialog, &SaveDialog}) Dialog->DefaultExt = "ini";
  SaveDialog.OverwritePrompt = true;
  SaveDialog.HideReadOnly = true;
}

void TKivOptionsDialog::BuildGeneralPage() {
  CheckBox(chkInformNewVersions, "Inform about new versions", 16, 16, 400);
  CheckBox(chkShowToolbar, "Show toolbar (takes effect next time IDE is started)", 16, 40, 400);
  CheckBox(chkRemoveParserMessages, "Remove parser messages after parsing done", 16, 64, 400);
  CheckBox(chkAutoLoadSettings, "Automatically load settings for current project if available", 16, 88, 400);
  RgRunningMode.Caption = "Running Mode:";
  RgRunningMode.SetBounds(16, 116, 580, 110);
  // The position of an item is the number stored as RunningMode, so these must keep their order: 3
  // is the external 32-bit process for all analyses, 4 the 64-bit one.
  for (std::string_view Item :
       {"Always run in DLL hosted by RAD Studio", "Run quick analysis in DLL, else in 32-bits external process",
        "Run quick analysis in DLL, else in 64-bits external process", "Always run in 32-bits external process",
        "Always run in 64-bits external process"})
    RgRunningMode.Add(std::string(Item));
  auto& PriorityLabel = Add<ide::TLabel>(&tsGeneral, "lblThreadPriority");
  PriorityLabel.Caption = "Thread Priority:";
  PriorityLabel.SetBounds(16, 236, 200, 15);
  cboThreadPriority.SetBounds(16, 254, 200, 21);
  // Here too the position is the stored value, from 0 for "Lowest" to 4 for "Highest".
  for (std::string_view Item : {"Lowest", "Lower", "Normal", "Higher", "Highest"})
    cboThreadPriority.Add(std::string(Item));
  const std::pair<ide::TComboBox*, std::string_view> ShortCuts[] = {
      {&CbShortCutAnalyzeProject, "Analyze project"},
      {&CbShortCutAnalyzeModule, "Analyze module"},
      {&CbShortCutQuickAnalysis, "Quick analysis"},
      {&CbShortCutStop, "Stop"}};
  for (size_t I = 0; I < std::size(ShortCuts); ++I) {
    auto& [List, Command] = ShortCuts[I];
    // Drops the two letters "Cb" from the list's name: "CbShortCutStop" gets the label
    // "lblShortCutStop".
    auto& Label = Add<ide::TLabel>(&tsGeneral, "lbl" + List->Name().substr(2));
    Label.Caption = "Shortcut for \"" + std::string(Command) + "\"";
    // Lays the four out in two columns and two rows. "Stop" (I = 3) is in column 1 and row 1, so
    // its label is at 16 + 290 = 306 and 284 + 44 = 328, with its list 18 below at 346.
    Label.SetBounds(16 + static_cast<int32_t>(I % 2) * 290, 284 + static_cast<int32_t>(I / 2) * 44, 200, 15);
    List->SetBounds(Label.Left, Label.Top + 18, 200, 21);
  }
  LbShortCutInfo.Caption =
      "Please make sure that you select shortcuts that don't conflict with other commands in the IDE, including "
      "those used by third-party products!";
  LbShortCutInfo.WordWrap = true;
  LbShortCutInfo.SetBounds(16, 376, 580, 28);
}

void TKivOptionsDialog::BuildReportsPage() {
  gbFilter.Caption = "Filter";
  gbFilter.SetBounds(8, 8, 600, 190);
  gbDisplay.Caption = "Display";
  gbDisplay.SetBounds(8, 206, 600, 196);

  // Puts a caption at Top and its edit field 18 below, both at the left margin of 12 and equally
  // wide.
  auto Labelled = [this](ide::TControl& Parent, ide::TEdit& Edit, std::string_view LabelName,
                         std::string_view LabelCaption, int32_t Top, int32_t Width) {
    auto& Label = Add<ide::TLabel>(&Parent, std::string(LabelName));
    Label.Caption = LabelCaption;
    Label.SetBounds(12, Top, Width, 15);
    Edit.SetBounds(12, Top + 18, Width, 21);
  };
  Labelled(gbFilter, txtExcludedDirs, "lblExcludedDirs",
           "Exclude identifiers from these folders  (<+> means subfolders are also excluded):", 20, 540);
  // The top of 38 matches the edit field, which Labelled put at 20 + 18; the field ends at 12 +
  // 540 = 552, just left of the button.
  Button(CmdSelExcludeDirs, "..", 556, 38, 30, 21).OnClick = [this](ide::TControl& S) {
    CmdSelExcludeDirsClick(S);
  };
  CmdSelExcludeDirs.Font.Style = ide::fsBold;
  Labelled(gbFilter, txtIFExpressions, "lblIFExpressions", "Expressions for $IF-directives, that evaluate to TRUE",
           64, 574);
  CheckBox(chkExcludeDelphiSource, "Exclude Delphi source code identifiers (recommended)", 12, 110, 400);
  CheckBox(chkSuppressedLines, "Activate line suppression", 12, 134, 200);
  Labelled(gbFilter, txtSuppressedLineMarker, "lblSuppressedLineMarker", "Marker for suppressed lines:", 152, 200);
  // Labelled left this field under its caption, at 12 and 170; these two lines move it to the
  // right of the caption instead.
  txtSuppressedLineMarker.Left = 230;
  txtSuppressedLineMarker.Top = 150;

  CheckBox(chkSummarySections, "Append summary for sections", 12, 20, 280);
  CheckBox(chkSummaryReports, "Append summary for reports", 12, 44, 280);
  CheckBox(chkShowImplLineNumber, "Show implementation line numbers", 12, 68, 280);
  CheckBox(chkShowKivPrefix, "Show plugin prefix", 12, 92, 280);
  CheckBox(chkShowVRTReportPrefix, "Show Sourcegauge report prefix", 12, 116, 280);
  chkShowVRTReportPrefix.OnClick = [this](ide::TControl& S) { chkShowVRTReportPrefixClick(S); };
  Labelled(gbDisplay, txtSubprogramDisplay, "lblSubprogramDisplay", "Use this text for \"subprogram\":", 140, 200);
  txtSubprogramDisplay.OnExit = [this](ide::TControl& S) { txtSubprogramDisplayExit(S); };
  // The result of EditFont is not needed here: unlike on the category pages, no list has to be
  // redrawn with the new font.
  Button(CmdNormalFont, "Normal font", 320, 20, 100).OnClick = [this](ide::TControl&) {
    EditFont(WorkingOptions.Normal);
  };
  Button(CmdBgColorNormal, "Back Color", 320, 52, 100).OnClick = [this](ide::TControl&) {
    EditBackColor(WorkingOptions.Normal);
  };
}

// Builds the page of one category from its row in CategoryLayouts and records the controls in
// FCategories. The handlers capture only the category number and look up the controls and options
// when they run, so they work on the current WorkingOptions.
void TKivOptionsDialog::BuildCategoryPage(uint8_t Number) {
  const TCategoryLayout& Layout = CategoryLayouts[Number];
  ide::TTabSheet& Page = *PageControl.Pages[static_cast<size_t>(Layout.PageIndex)];
  const std::string Title(Layout.Title);
  TCategoryControls& C = FCategories[Number];
  C.Page = &Page;
  C.Label = &Add<ide::TLabel>(&Page, std::string(Layout.LabelName));
  C.Label->Caption = "Reported " + Title + ":";
  C.Label->SetBounds(8, 8, 400, 15);
  C.List = &Add<ide::TCheckListBox>(&Page, std::string(Layout.ListName));
  C.List->SetBounds(8, 26, 470, 340);
  C.List->ItemHeight = 17;
  C.List->OnClickCheck = [this, Number](ide::TControl&) { UpdateCheckListLabel(Number); };
  C.Enabled = &Add<ide::TCheckBox>(&Page, std::string(Layout.EnabledName));
  CheckBox(*C.Enabled, "Enabled for reporting", 8, 376, 200).OnClick = [this, Number](ide::TControl&) {
    EnabledClick(Number);
  };
  C.SelectAll = &Button(Add<ide::TButton>(&Page, "CmdSelectAll" + Title), "Select All", 490, 26, 110);
  C.SelectAll->OnClick = [this, Number](ide::TControl&) {
    // After a change to the whole list the label is updated explicitly, as the handler for single
    // clicks does.
    CheckAll(*FCategories[Number].List);
    UpdateCheckListLabel(Number);
  };
  C.SelDefaults = &Button(Add<ide::TButton>(&Page, "CmdSelDefaults" + Title), "Select Defaults", 490, 58, 110);
  C.SelDefaults->OnClick = [this, Number](ide::TControl&) { SelectDefaults(Number); };
  C.ClearAll = &Button(Add<ide::TButton>(&Page, "CmdClearAll" + Title), "Clear All", 490, 90, 110);
  C.ClearAll->OnClick = [this, Number](ide::TControl&) {
    UncheckAll(*FCategories[Number].List);
    UpdateCheckListLabel(Number);
  };
  C.Font = &Button(Add<ide::TButton>(&Page, "CmdFont" + Title), "Font", 490, 138, 110);
  C.Font->OnClick = [this, Number](ide::TControl&) {
    TKivDisplayOptions& Block = WorkingOptions.Display(CategoryLayouts[Number].Block);
    // A cancelled font dialog leaves both the options and the list as they are.
    if (!EditFont(Block)) return;
    ide::TCheckListBox& List = *FCategories[Number].List;
    // Shows the choice at once, with the same assignments as LoadControls; a display property
    // added in one place belongs in the other too. The font size stays in Block only, as the list
    // keeps its row height of 17.
    List.Font.Name = Block.FontName;
    List.Font.Color = static_cast<ide::TColor>(Block.ForeColor);
    List.Font.Style = FontStyleToByte(Block.Bold, Block.Italic, Block.StrikeOut, Block.Underline);
    List.Color = static_cast<ide::TColor>(Block.BackColor);
  };
  C.BgColor = &Button(Add<ide::TButton>(&Page, "CmdBgColor" + Title), "Back Color", 490, 170, 110);
  C.BgColor->OnClick = [this, Number](ide::TControl&) {
    TKivDisplayOptions& Block = WorkingOptions.Display(CategoryLayouts[Number].Block);
    EditBackColor(Block);
    // EditBackColor does not report a cancel; in that case Block still holds the old colour and
    // this sets it again.
    FCategories[Number].List->Color = static_cast<ide::TColor>(Block.BackColor);
  };
  if (Number == cgConventions) {
    Button(CmdPrefix, "Prefix", 490, 218, 110).OnClick = [this](ide::TControl& S) { CmdPrefixClick(S); };
    // Starts disabled, since no item is selected while the page is being built.
    CmdPrefix.Enabled = false;
    C.List->OnClick = [this](ide::TControl& S) { LbConventionsClick(S); };
    C.List->OnDblClick = [this](ide::TControl& S) {
      const int32_t Index = FCategories[cgConventions].List->ItemIndex();
      // A double-click acts like the Prefix button for the items at 23 to 26 only. These are
      // positions in the filled list, so adding or moving items before them means changing the
      // bounds.
      if (Index >= 23 && Index <= 26) CmdPrefixClick(S);
    };
  }
}

// Prepares the form for showing. The order matters: the shortcut lists must be filled before
// LoadControls selects in them, and WorkingOptions must be copied before the node texts and
// LoadControls read it.
void TKivOptionsDialog::DoShow() {
  FLoading = true;
  // Ends the loading state on every way out, an exception included; if FLoading stayed set, tree
  // clicks would no longer change the page.
  struct TLoadingEnd {
    bool& Flag;
    ~TLoadingEnd() { Flag = false; }
  } LoadingEnd{FLoading};
  for (uint8_t Number = 0; Number < 4; ++Number) {
    FCategories[Number].SelDefaults->Hint = "Select default reported " + std::string(CategoryLayouts[Number].Title);
    FCategories[Number].SelDefaults->ShowHint = true;
  }
  CmdSetDefaults.Hint = "Revert all options to the default factory settings";
  CmdSetDefaults.ShowHint = true;
  FillShortCutLists();
  // Each page takes the help context at its own index, so kOptionsPageHelpContexts needs an entry
  // for every page, in page order. CmdHelpClick reads it back from the active page.
  for (size_t I = 0; I < PageControl.Pages.size(); ++I) PageControl.Pages[I]->HelpContext = kOptionsPageHelpContexts[I];
  PageControl.SetActivePageIndex(GLastOptionsPage);
  // Edits are made to this copy, so Cancel can drop them without touching the handler's options.
  WorkingOptions = FHandler.Options();
  for (ide::TFileDialog* Dialog : {&OpenDialog, &SaveDialog}) {
    Dialog->InitialDir = FHandler.Place().DocumentsFolder;
    Dialog->Filter = "Lintwright Options (*.ini)|*.ini";
  }
  // Emptied first, so that showing the form again does not add the nodes a second time.
  TreeView.Clear();
  TreeView.AddNode("General");
  const int32_t Reports = TreeView.AddNode("Reports");
  // FillOrder makes node numbers equal to page indices: after General (0) and Reports (1) come
  // Alerts (2), Reductions (3), Optimizations (4) and Conventions (5). TreeViewChange and
  // EnabledClick use one number for both.
  for (uint8_t Number : FillOrder)
    TreeView.AddNode(NodeText(Number, WorkingOptions.*CategoryLayouts[Number].EnabledField), Reports);
  Caption = "Lintwright Options in " + FileNamePart(FHandler.FileName());
  LoadControls();
  TreeView.FullExpand();
  // FLoading is still set, so this does not switch the page through TreeViewChange; the page was
  // already set above.
  TreeView.Select(GLastOptionsPage);
}

void TKivOptionsDialog::FillShortCutLists() {
  for (ide::TComboBox* List :
       {&CbShortCutAnalyzeProject, &CbShortCutAnalyzeModule, &CbShortCutQuickAnalysis, &CbShortCutStop}) {
    List->Clear();
    for (const std::string& Text : OptionsShortCutTexts()) List->Add(Text);
  }
}

namespace {

// Starts from "(none)" and looks for the stored text without regard to case. An empty or unknown
// text finds no match and stays at "(none)", which OK then stores as empty. The loop needs no
// early exit, since the texts all differ.
void SelectShortCut(ide::TComboBox& List, std::string_view Stored) {
  List.SelectIndex(0);
  for (int32_t I = 1; I < List.Count(); ++I)
    if (AnsiSameText(List.Items[static_cast<size_t>(I)].Text, Stored)) List.SelectIndex(I);
}

std::string StoredShortCut(const ide::TComboBox& List) {
  const std::string Text = List.Text();
  return Text == NoShortCut ? std::string() : Text;
}

}  // namespace

// Shows WorkingOptions in the controls. DoShow, "Set Defaults" and "Load Options" all end here, so
// an option with a control needs a line both here and in StoreControls.
void TKivOptionsDialog::LoadControls() {
  const TKivOptions& O = WorkingOptions;
  chkAutoLoadSettings.SetState(O.AutoLoadSettings);
  chkInformNewVersions.SetState(O.InformNewVersions);
  chkRemoveParserMessages.SetState(O.RemoveParserMessages);
  chkShowToolbar.SetState(O.ShowToolbar);
  // A number outside the five items falls back to the external process that suits the system: item
  // 4 on 64-bit Windows, otherwise item 3.
  SelectStored(RgRunningMode, O.RunningMode, FHandler.Build().Windows64 ? 4 : 3);
  SelectShortCut(CbShortCutAnalyzeProject, O.ShortCutAnalyzeProject);
  SelectShortCut(CbShortCutAnalyzeModule, O.ShortCutAnalyzeModule);
  SelectShortCut(CbShortCutQuickAnalysis, O.ShortCutQuickAnalysis);
  SelectShortCut(CbShortCutStop, O.ShortCutStop);
  txtExcludedDirs.SetTextValue(O.ExcludedDirs);
  chkExcludeDelphiSource.SetState(O.ExcludeDelphiSource);
  txtIFExpressions.SetTextValue(O.IFExpressions);
  chkSummarySections.SetState(O.SummaryForSections);
  chkSummaryReports.SetState(O.SummaryForReports);
  chkShowImplLineNumber.SetState(O.ShowImplLineNumber);
  chkShowVRTReportPrefix.SetState(O.ShowVRTReportPrefix);
  chkShowKivPrefix.SetState(O.ShowKivPrefix);
  txtSubprogramDisplay.SetTextValue(O.SubprogramDisplay);
  // An out-of-range priority is shown as "Lowest", item 0.
  SelectStored(cboThreadPriority, O.ThreadPriority, 0);
  txtSuppressedLineMarker.SetTextValue(O.SuppressedLineMarker);
  chkSuppressedLines.SetState(O.SuppressedLines);
  for (uint8_t Number = 0; Number < 4; ++Number)
    FCategories[Number].Enabled->SetState(O.*CategoryLayouts[Number].EnabledField);
  for (uint8_t Number : FillOrder) {
    FillCheckList(Number);
    const TKivDisplayOptions& Block = O.Display(CategoryLayouts[Number].Block);
    ide::TCheckListBox& List = *FCategories[Number].List;
    List.Font.Name = Block.FontName;
    List.Font.Color = static_cast<ide::TColor>(Block.ForeColor);
    List.Font.Style = FontStyleToByte(Block.Bold, Block.Italic, Block.StrikeOut, Block.Underline);
    List.Color = static_cast<ide::TColor>(Block.BackColor);
  }
}

// The reverse of LoadControls, used by OK and by "Store Options As". Fonts and colours are absent
// because EditFont and EditBackColor have already written them to WorkingOptions.
void TKivOptionsDialog::StoreControls() {
  TKivOptions& O = WorkingOptions;
  O.AutoLoadSettings = chkAutoLoadSettings.Checked();
  O.InformNewVersions = chkInformNewVersions.Checked();
  O.RemoveParserMessages = chkRemoveParserMessages.Checked();
  O.ShowToolbar = chkShowToolbar.Checked();
  // The old value is passed along so that a list without a selection leaves it unchanged.
  O.RunningMode = StoredIndex(RgRunningMode, O.RunningMode);
  O.ShortCutAnalyzeProject = StoredShortCut(CbShortCutAnalyzeProject);
  O.ShortCutAnalyzeModule = StoredShortCut(CbShortCutAnalyzeModule);
  O.ShortCutQuickAnalysis = StoredShortCut(CbShortCutQuickAnalysis);
  O.ShortCutStop = StoredShortCut(CbShortCutStop);
  O.ExcludedDirs = txtExcludedDirs.Text();
  O.ExcludeDelphiSource = chkExcludeDelphiSource.Checked();
  O.IFExpressions = txtIFExpressions.Text();
  O.SummaryForSections = chkSummarySections.Checked();
  O.SummaryForReports = chkSummaryReports.Checked();
  O.ShowImplLineNumber = chkShowImplLineNumber.Checked();
  O.ShowVRTReportPrefix = chkShowVRTReportPrefix.Checked();
  O.ShowKivPrefix = chkShowKivPrefix.Checked();
  O.SubprogramDisplay = txtSubprogramDisplay.Text();
  O.ThreadPriority = StoredIndex(cboThreadPriority, O.ThreadPriority);
  O.SuppressedLineMarker = txtSuppressedLineMarker.Text();
  O.SuppressedLines = chkSuppressedLines.Checked();
  StoreCheckSets();
  for (uint8_t Number = 0; Number < 4; ++Number)
    O.*CategoryLayouts[Number].EnabledField = FCategories[Number].Enabled->Checked();
}

void TKivOptionsDialog::TreeViewChange(ide::TControl&) {
  // While DoShow fills the tree, its node numbers are incomplete and the page is set separately.
  if (FLoading) return;
  const int32_t Node = TreeView.Selected();
  // Nodes 0 to 4 open the page of the same number; node 5, any higher one and no selection (-1)
  // open the Conventions page.
  PageControl.SetActivePageIndex(Node >= 0 && Node < ConventionsPage ? Node : ConventionsPage);
}

void TKivOptionsDialog::CmdHelpClick(ide::TControl&) {
  const ide::TTabSheet* Page = PageControl.ActivePage();
  // Gives help for the page in view; the form's own context serves only when no page is active.
  ShowDialogHelp(Page ? Page->HelpContext : HelpContext);
}

void TKivOptionsDialog::FormKeyDown(uint16_t& Key, ide::TShiftState) {
  if (Key == ide::VK_F1) CmdHelpClick(CmdHelp);
}

void TKivOptionsDialog::CmdSetDefaultsClick(ide::TControl&) {
  // "No" and "Cancel" have the same effect here: nothing is reset.
  if (AskYesNoCancel("Do you want to reset to default settings?") != ide::mrYes) return;
  // Only the working copy is reset, so the defaults take effect with OK and are dropped by Cancel.
  SetDefaults(WorkingOptions, FHandler.Build());
  LoadControls();
}

void TKivOptionsDialog::CmdLoadOptionsClick(ide::TControl&) {
  OpenDialog.InitialDir = FHandler.Place().DocumentsFolder;
  // Cleared so that the file chosen last time is not offered again.
  OpenDialog.FileName.clear();
  if (!OpenDialog.Execute()) return;
  RunFileStep([this] {
    // If reading throws, LoadControls is skipped and the controls keep showing what they showed
    // before.
    ReadOptions(OpenDialog.FileName, WorkingOptions, FHandler.Build());
    LoadControls();
  });
}

void TKivOptionsDialog::CmdStoreOptionsAsClick(ide::TControl&) {
  if (!SaveDialog.Execute()) return;
  RunFileStep([this] {
    // Created inside the step, so the cursor is set back before RunFileStep shows a warning.
    THourGlassCursor HourGlass;
    // Brings entries still held only by the controls into WorkingOptions, so that the file matches
    // what is on screen. The handler's options are not touched: after a later Cancel the file
    // remains, but the options in use are unchanged.
    StoreControls();
    WriteOptions(SaveDialog.FileName, WorkingOptions, FHandler.Build().AnsiFile);
  });
}

void TKivOptionsDialog::CmdSelExcludeDirsClick(ide::TControl&) {
  // The list dialog edits a copy; the field takes it over only when that dialog reports success.
  std::string Text = txtExcludedDirs.Text();
  if (EditCheckedList(Text, "Ordered list of exclude folders", " Select exclude folders",
                      "Mark checkbox to include subfolders", true, false, 0))
    txtExcludedDirs.SetTextValue(Text);
}

void TKivOptionsDialog::chkShowVRTReportPrefixClick(ide::TControl&) {
  if (FLoading) return;
  // The option must be set before RetitleCheckLists, which is given no argument and so cannot be
  // told the new value.
  WorkingOptions.ShowVRTReportPrefix = chkShowVRTReportPrefix.Checked();
  RetitleCheckLists();
}

void TKivOptionsDialog::txtSubprogramDisplayExit(ide::TControl&) {
  // Leaving the field with its text unchanged does not rebuild the titles. The comparison is with
  // WorkingOptions, which holds the text last applied.
  if (FLoading || txtSubprogramDisplay.Text() == WorkingOptions.SubprogramDisplay) return;
  WorkingOptions.SubprogramDisplay = txtSubprogramDisplay.Text();
  RetitleCheckLists();
}

// Copies Block into the font dialog and, once confirmed, back again; False means that Block is
// unchanged. One dialog serves the normal font and all four categories, so its fields are set
// afresh each time and nothing of the previous block shows. The background colour is left to
// EditBackColor.
bool TKivOptionsDialog::EditFont(TKivDisplayOptions& Block) {
  FontDialog.DialogFont.Name = Block.FontName;
  FontDialog.DialogFont.Style = FontStyleToByte(Block.Bold, Block.Italic, Block.StrikeOut, Block.Underline);
  FontDialog.DialogFont.Color = static_cast<ide::TColor>(Block.ForeColor);
  FontDialog.DialogFont.Size = Block.Size;
  FontDialog.DialogFont.Height = 0;
  if (!FontDialog.Execute()) return false;
  Block.FontName = FontDialog.DialogFont.Name;
  ByteToFontStyle(FontDialog.DialogFont.Style, Block.Bold, Block.Italic, Block.StrikeOut, Block.Underline);
  Block.ForeColor = static_cast<int32_t>(FontDialog.DialogFont.Color);
  Block.Size = FontDialog.DialogFont.Size;
  return true;
}

void TKivOptionsDialog::EditBackColor(TKivDisplayOptions& Block) {
  ColorDialog.DialogColor = static_cast<ide::TColor>(Block.BackColor);
  if (ColorDialog.Execute()) Block.BackColor = static_cast<int32_t>(ColorDialog.DialogColor);
}

// Changes only the node's text; the option itself is read from the check box by StoreControls.
void TKivOptionsDialog::EnabledClick(uint8_t Number) {
  const int32_t Node = CategoryLayouts[Number].PageIndex;
  // The tree has no nodes until DoShow fills it, so an earlier event must not index into it.
  if (Node < static_cast<int32_t>(TreeView.Nodes.size()))
    TreeView.Nodes[static_cast<size_t>(Node)].Text = NodeText(Number, FCategories[Number].Enabled->Checked());
}

// Runs the dialog once; True means that the options were accepted and saved. With any result but
// OK the dialog and its working copy are simply dropped.
bool ExecuteOptionsDialog(TKivOptionsHandler& Handler) {
  THourGlassCursor HourGlass;
  TKivOptionsDialog Dialog(Handler);
  if (Dialog.ShowModal() != ide::mrOk) return false;
  // The form still exists after ShowModal returns, so its controls can be read here. They must be
  // stored before Assign passes WorkingOptions on, and Assign must precede SaveOptions so that the
  // new values are the ones saved.
  Dialog.StoreControls();
  Handler.Assign(Dialog.WorkingOptions);
  Handler.SaveOptions();
  // Comes last, so the page is remembered only when saving did not throw; DoShow opens the next
  // dialog on it.
  GLastOptionsPage = Dialog.PageControl.ActivePageIndex();
  return true;
}

}  // namespace kiv
