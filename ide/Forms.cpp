#include "ide/Forms.h"

#include <charconv>
#include <cstdio>

#include "foundation/TextRoutines.h"

namespace ide {

namespace {

std::string Quoted(std::string_view Text) {
  std::string Result = "\"";
  Result += Text;
  Result += '"';
  return Result;
}

bool ParseInt(std::string_view Text, int64_t& Value, int Base = 10) {
  if (Text.empty()) return false;
  const char* End = Text.data() + Text.size();
  auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value, Base);
  return Ec == std::errc() && Ptr == End;
}

}  // namespace

std::string DescribeFont(const TFont& Font) {
  std::string Result = Font.Name;
  if (Font.Height != 0)
    Result += " " + std::to_string(Font.Height) + "px";
  else
    Result += " " + std::to_string(Font.Size) + "pt";
  Result += " " + ColorToText(Font.Color);
  static constexpr std::pair<uint8_t, const char*> Words[] = {
      {fsBold, " bold"}, {fsItalic, " italic"}, {fsUnderline, " underline"}, {fsStrikeOut, " strikeout"}};
  for (const auto& [Bit, Word] : Words)
    if (Font.Style & Bit) Result += Word;
  return Result;
}

std::string ColorToText(TColor Color) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "$%08X", static_cast<unsigned>(Color));
  return Buffer;
}

bool TextToColor(std::string_view Text, TColor& Color) {
  int64_t Value = 0;
  bool Ok;
  if (Text.starts_with('$'))
    Ok = ParseInt(Text.substr(1), Value, 16);
  else if (Text.starts_with("0x") || Text.starts_with("0X"))
    Ok = ParseInt(Text.substr(2), Value, 16);
  else
    Ok = ParseInt(Text, Value);
  if (!Ok || Value < 0 || Value > 0xFFFFFFFF) return false;
  Color = static_cast<TColor>(Value);
  return true;
}

// --- TControl ----------------------------------------------------------------

TControl::TControl(TForm& AForm, TControl* AParent, std::string AName)
    : FForm(AForm), FParent(AParent), FName(std::move(AName)) {
  Font = AForm.Font;
}

std::string TControl::Describe() const {
  std::string Result(Kind());
  Result += ' ';
  Result += FName;
  std::string Value = DescribeValue();
  if (!Value.empty()) Result += ' ' + Value;
  if (!Enabled) Result += " (disabled)";
  if (!Visible) Result += " (hidden)";
  return Result;
}

std::string TControl::DescribeValue() const {
  return Caption.empty() ? std::string() : Quoted(Caption);
}

bool TControl::SetText(std::string_view) { return false; }
bool TControl::SetChecked(bool) { return false; }
bool TControl::SetItemChecked(int32_t, bool) { return false; }
bool TControl::SetItemIndex(int32_t) { return false; }
bool TControl::Click() { return false; }
bool TControl::DblClick() { return false; }

bool TControl::IsUsable() const {
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->Enabled || !C->Visible) return false;
  return true;
}

void TControl::TakeFocus() { FForm.FocusControl(this); }

bool TLabel::Click() {
  if (!IsUsable()) return false;
  Fire(OnClick, *this);
  return true;
}

// --- TEdit ---------------------------------------------------------------------

void TEdit::SetTextValue(std::string_view Value) {
  if (Caption == Value) return;
  Caption = Value;
  Fire(OnChange, *this);
}

bool TEdit::SetText(std::string_view Value) {
  if (!IsUsable()) return false;
  TakeFocus();
  SetTextValue(Value);
  return true;
}

std::string TEdit::DescribeValue() const { return Quoted(Caption); }

// --- TCheckBox -----------------------------------------------------------------

void TCheckBox::SetState(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  Fire(OnClick, *this);
}

bool TCheckBox::SetChecked(bool Value) {
  if (!IsUsable()) return false;
  TakeFocus();
  SetState(Value);
  return true;
}

bool TCheckBox::Click() { return SetChecked(!FChecked); }

std::string TCheckBox::DescribeValue() const {
  return std::string(FChecked ? "[x] " : "[ ] ") + Quoted(Caption);
}

// --- TButton -------------------------------------------------------------------

bool TButton::Click() {
  if (!IsUsable()) return false;
  TakeFocus();
  Fire(OnClick, *this);
  if (ModalResult != mrNone) Form().ModalResult = ModalResult;
  return true;
}

std::string TButton::DescribeValue() const {
  std::string Result = Quoted(Caption);
  if (Default) Result += " default";
  if (Cancel) Result += " cancel";
  return Result;
}

// --- TListBox ------------------------------------------------------------------

void TListBox::SelectIndex(int32_t Index) { FItemIndex = (Index >= 0 && Index < Count()) ? Index : -1; }

void TListBox::Add(std::string Text, uintptr_t Object) { Items.push_back({std::move(Text), Object, false}); }

void TListBox::Clear() {
  Items.clear();
  FItemIndex = -1;
}

bool TListBox::SetItemIndex(int32_t Index) {
  if (!IsUsable() || Index < 0 || Index >= Count()) return false;
  TakeFocus();
  FItemIndex = Index;
  Fire(OnClick, *this);
  return true;
}

bool TListBox::SetText(std::string_view Value) {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items[static_cast<size_t>(I)].Text == Value) return SetItemIndex(I);
  return false;
}

bool TListBox::DblClick() {
  if (!IsUsable() || FItemIndex < 0) return false;
  TakeFocus();
  Fire(OnDblClick, *this);
  return true;
}

std::string TListBox::ItemLine(int32_t Index) const { return Items[static_cast<size_t>(Index)].Text; }

std::vector<std::string> TListBox::DescribeItems() const {
  std::vector<std::string> Lines;
  for (int32_t I = 0; I < Count(); ++I)
    Lines.push_back((I == FItemIndex ? "> " : "  ") + std::to_string(I) + " " + ItemLine(I));
  return Lines;
}

std::string TListBox::DescribeValue() const {
  std::string Result;
  if (!Caption.empty()) Result = Quoted(Caption) + " ";
  Result += std::to_string(Count()) + " items, index " + std::to_string(FItemIndex);
  if (FItemIndex >= 0) Result += " " + Quoted(Items[static_cast<size_t>(FItemIndex)].Text);
  return Result;
}

// --- TCheckListBox -------------------------------------------------------------

bool TCheckListBox::Checked(int32_t Index) const {
  return Index >= 0 && Index < Count() && Items[static_cast<size_t>(Index)].Checked;
}

void TCheckListBox::SetCheck(int32_t Index, bool Value) {
  if (Index >= 0 && Index < Count()) Items[static_cast<size_t>(Index)].Checked = Value;
}

int32_t TCheckListBox::CheckedCount() const {
  int32_t N = 0;
  for (const auto& Item : Items) N += Item.Checked ? 1 : 0;
  return N;
}

bool TCheckListBox::SetItemChecked(int32_t Index, bool Value) {
  if (!SetItemIndex(Index)) return false;
  if (Items[static_cast<size_t>(Index)].Checked != Value) {
    Items[static_cast<size_t>(Index)].Checked = Value;
    Fire(OnClickCheck, *this);
  }
  return true;
}

std::string TCheckListBox::DescribeValue() const {
  return TListBox::DescribeValue() + ", " + std::to_string(CheckedCount()) + " checked";
}

std::string TCheckListBox::ItemLine(int32_t Index) const {
  return (Checked(Index) ? "[x] " : "[ ] ") + TListBox::ItemLine(Index);
}

// --- TComboBox ------------------------------------------------------

std::string TComboBox::Text() const {
  return ItemIndex() >= 0 ? Items[static_cast<size_t>(ItemIndex())].Text : std::string();
}

bool TComboBox::SetItemIndex(int32_t Index) {
  if (!IsUsable() || Index < 0 || Index >= Count()) return false;
  TakeFocus();
  SelectIndex(Index);
  Fire(OnChange, *this);
  return true;
}


// --- TTreeView -----------------------------------------------------------------

int32_t TTreeView::AddNode(std::string Text, int32_t ParentIndex) {
  if (ParentIndex < 0 || ParentIndex >= static_cast<int32_t>(Nodes.size())) {
    Nodes.push_back({std::move(Text), 0, false});
    return static_cast<int32_t>(Nodes.size()) - 1;
  }
  const int32_t Level = Nodes[static_cast<size_t>(ParentIndex)].Level + 1;
  size_t At = static_cast<size_t>(ParentIndex) + 1;
  while (At < Nodes.size() && Nodes[At].Level >= Level) ++At;
  Nodes.insert(Nodes.begin() + static_cast<std::ptrdiff_t>(At), TNode{std::move(Text), Level, false});
  if (FSelected >= static_cast<int32_t>(At)) ++FSelected;
  return static_cast<int32_t>(At);
}

void TTreeView::Clear() {
  Nodes.clear();
  FSelected = -1;
}

void TTreeView::FullExpand() {
  for (auto& Node : Nodes) Node.Expanded = true;
}

void TTreeView::Select(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(Nodes.size())) Index = -1;
  if (Index == FSelected) return;
  FSelected = Index;
  Fire(OnChange, *this);
}

bool TTreeView::SetItemIndex(int32_t Index) {
  if (!IsUsable() || Index < 0 || Index >= static_cast<int32_t>(Nodes.size())) return false;
  TakeFocus();
  Select(Index);
  Fire(OnClick, *this);
  return true;
}

bool TTreeView::SetText(std::string_view Text) {
  for (size_t I = 0; I < Nodes.size(); ++I)
    if (Nodes[I].Text == Text) return SetItemIndex(static_cast<int32_t>(I));
  return false;
}

std::vector<std::string> TTreeView::DescribeItems() const {
  std::vector<std::string> Lines;
  for (size_t I = 0; I < Nodes.size(); ++I)
    Lines.push_back((static_cast<int32_t>(I) == FSelected ? "> " : "  ") + std::to_string(I) + " " +
                    std::string(static_cast<size_t>(Nodes[I].Level) * 2, ' ') + Nodes[I].Text);
  return Lines;
}

std::string TTreeView::DescribeValue() const {
  std::string Result = std::to_string(Nodes.size()) + " nodes, selected " + std::to_string(FSelected);
  if (FSelected >= 0) Result += " " + Quoted(Nodes[static_cast<size_t>(FSelected)].Text);
  return Result;
}

// --- TPageControl --------------------------------------------------------------

TTabSheet* TPageControl::ActivePage() const {
  return FActivePage >= 0 ? Pages[static_cast<size_t>(FActivePage)] : nullptr;
}

void TPageControl::SetActivePageIndex(int32_t Index) {
  FActivePage = (Index >= 0 && Index < static_cast<int32_t>(Pages.size())) ? Index : -1;
  for (size_t I = 0; I < Pages.size(); ++I) Pages[I]->Visible = static_cast<int32_t>(I) == FActivePage;
}

bool TPageControl::SetItemIndex(int32_t Index) {
  if (!IsUsable() || Index < 0 || Index >= static_cast<int32_t>(Pages.size()) ||
      !Pages[static_cast<size_t>(Index)]->TabVisible)
    return false;
  SetActivePageIndex(Index);
  return true;
}

std::vector<std::string> TPageControl::DescribeItems() const {
  std::vector<std::string> Lines;
  for (size_t I = 0; I < Pages.size(); ++I)
    Lines.push_back((static_cast<int32_t>(I) == FActivePage ? "> " : "  ") + std::to_string(I) + " " +
                    Pages[I]->Name() + " " + Quoted(Pages[I]->Caption) + " help " +
                    std::to_string(Pages[I]->HelpContext));
  return Lines;
}

std::string TPageControl::DescribeValue() const {
  std::string Result = std::to_string(Pages.size()) + " pages, active " + std::to_string(FActivePage);
  if (const TTabSheet* Page = ActivePage()) Result += " " + Page->Name();
  return Result;
}

std::string TImage::DescribeValue() const { return Quoted(Picture); }

// --- Common dialogs ------------------------------------------------------------

bool TCommonDialog::Execute() {
  if (!FArmed) return false;
  FArmed = false;
  return Accept(FAnswer, true);
}

bool TCommonDialog::SetText(std::string_view Text) {
  if (!Accept(Text, false)) return false;
  FAnswer = Text;
  FArmed = true;
  return true;
}

std::string TCommonDialog::DescribeValue() const {
  std::string Result = Value();
  if (FArmed) Result += " armed " + Quoted(FAnswer);
  return Result;
}

bool TFontDialog::Accept(std::string_view Answer, bool Apply) {
  std::vector<std::string_view> Parts;
  size_t Start = 0;
  for (size_t I = 0; I <= Answer.size(); ++I)
    if (I == Answer.size() || Answer[I] == ',') {
      Parts.push_back(Answer.substr(Start, I - Start));
      Start = I + 1;
    }
  int64_t Size = 0, Style = 0;
  TColor Chosen = 0;
  if (Parts.size() != 4 || Parts[0].empty() || !ParseInt(Parts[1], Size) || Size < 1 || Size > 1638 ||
      !ParseInt(Parts[2], Style) || Style < 0 || Style > 15 || !TextToColor(Parts[3], Chosen))
    return false;
  if (!Apply) return true;
  DialogFont.Name = Parts[0];
  DialogFont.Size = static_cast<int32_t>(Size);
  DialogFont.Height = 0;
  DialogFont.Style = static_cast<uint8_t>(Style);
  DialogFont.Color = Chosen;
  return true;
}

std::string TFontDialog::Value() const { return Quoted(DescribeFont(DialogFont)); }

bool TColorDialog::Accept(std::string_view Answer, bool Apply) {
  TColor Chosen = 0;
  if (!TextToColor(Answer, Chosen)) return false;
  if (Apply) DialogColor = Chosen;
  return true;
}

std::string TColorDialog::Value() const { return ColorToText(DialogColor); }

TFileDialog::TFileDialog(TForm& AForm, TControl* AParent, std::string AName, bool ASave)
    : TCommonDialog(AForm, AParent, std::move(AName)), FSave(ASave) {}

bool TFileDialog::Accept(std::string_view Answer, bool Apply) {
  if (Answer.empty()) return false;
  if (Apply) FileName = Answer;
  return true;
}

std::string TFileDialog::Value() const { return Quoted(FileName) + " in " + Quoted(InitialDir); }

bool TFolderDialog::Accept(std::string_view Answer, bool Apply) {
  if (Answer.empty()) return false;
  if (Apply) Folder = Answer;
  return true;
}

std::string TFolderDialog::Value() const { return Quoted(Folder); }

// --- TForm ---------------------------------------------------------------------

TForm::TForm(std::string AName) : FName(std::move(AName)) {}

void TForm::SetFont(const TFont& AFont) {
  Font = AFont;
  for (const auto& Control : FControls) Control->Font = AFont;
}

TTabSheet& TForm::AddPage(TPageControl& Pages, std::string AName, std::string ACaption) {
  TTabSheet& Page = Add<TTabSheet>(&Pages, std::move(AName));
  Page.Caption = std::move(ACaption);
  Page.PageIndex = static_cast<int32_t>(Pages.Pages.size());
  Pages.Pages.push_back(&Page);
  Pages.SetActivePageIndex(Pages.ActivePageIndex() < 0 ? 0 : Pages.ActivePageIndex());
  return Page;
}

TControl* TForm::FindControl(std::string_view AName) const {
  for (const auto& Control : FControls)
    if (kiv::SameText(Control->Name(), AName)) return Control.get();
  return nullptr;
}

std::vector<std::string> TForm::Describe() const {
  std::vector<std::string> Lines{"form " + FName + " " + Quoted(Caption)};
  for (const auto& Control : FControls) Lines.push_back(Control->Describe());
  return Lines;
}

void TForm::FocusControl(TControl* Control) {
  if (Control == FActiveControl) return;
  TControl* Old = FActiveControl;
  FActiveControl = Control;
  if (Old && Old->OnExit) Old->OnExit(*Old);
  if (Control && Control->OnEnter) Control->OnEnter(*Control);
}

void TForm::KeyDown(uint16_t Key, TShiftState Shift) {
  if (KeyPreview && OnKeyDown) OnKeyDown(Key, Shift);
  if (Key != VK_RETURN && Key != VK_ESCAPE) return;
  for (const auto& Control : FControls)
    if (Control->Kind() == "button") {
      auto& Button = static_cast<TButton&>(*Control);
      if (Key == VK_RETURN ? Button.Default : Button.Cancel) {
        Button.Click();
        return;
      }
    }
}

void TForm::Close() { ModalResult = mrCancel; }

}  // namespace ide
