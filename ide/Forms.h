#pragma once
// Headless forms: the class library's forms and controls as plain models,
// with no window behind them. A dialog of the plug-in is a TForm descendant
// that creates its controls by name and wires their events; the hosting
// program drives any form through the generic face of its controls (Kind,
// Name, Describe, SetText, SetChecked, SetItemChecked, SetItemIndex, Click,
// DblClick) without knowing which dialog it is, the way a user would click
// and type.
//
// Invariants:
// - A form owns its controls; a control's address is stable for the form's
//   life, so a dialog keeps plain references to its controls.
// - The generic face acts as the user does: it moves the focus to the control
//   first (the control that loses it gets its OnExit), then changes the value
//   and fires the events the user's action fires. Setting a value from code
//   (the typed members, e.g. TCheckBox::SetState) fires only the events the
//   class library fires for a change from code (a check box's OnClick, a
//   combo box's nothing, ...), as documented per control.
// - A generic call that the control cannot take (a text for a button, an item
//   index outside the list) answers false and changes nothing.
// - ShowModal: ModalResult := mrNone, OnShow, then the host's modal loop
//   (ide::Application().RunModal); the loop ends when ModalResult is not
//   mrNone (a button with a modal result sets it when clicked; Close sets
//   mrCancel); then OnClose; the result is ModalResult.
// - Common dialogs (font, colour, open, save, folder) are non-visual
//   components of the form. Headless, the host arms one with the answer the
//   user would give (SetText) before the action that opens it; Execute takes
//   the armed answer once and returns true, or returns false (the user
//   cancelled) when none is armed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ClassLib.h"

namespace ide {

class TForm;
class TControl;

// Colours, fonts and font styles are the class library's (ide/ClassLib.h).
// "Tahoma 8pt $FF000008 bold" / "Tahoma 13px ..." (style words when set).
std::string DescribeFont(const TFont& Font);
// "$00BBGGRR" (eight hex digits).
std::string ColorToText(TColor Color);
// Reads "$hex", "0xhex" or a decimal number; false when Text is none of them.
bool TextToColor(std::string_view Text, TColor& Color);

// Modal results, key codes and shift states: ide/ClassLib.h.
using TNotifyEvent = std::function<void(TControl& Sender)>;
// Key: may be set to 0 to swallow the key.
using TKeyEvent = std::function<void(uint16_t& Key, TShiftState Shift)>;

enum class TBorderStyle : uint8_t { bsDialog, bsSizeable, bsSingle, bsNone };
enum class TPosition : uint8_t { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

// --- Controls ----------------------------------------------------------------

class TControl {
public:
  TControl(TForm& AForm, TControl* AParent, std::string AName);
  virtual ~TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // What kind of control it is: "label", "edit", "checkbox", "button",
  // "listbox", "checklistbox", "combobox", "radiogroup", "treeview",
  // "pagecontrol", "tabsheet", "groupbox", "image", "bevel", "fontdialog",
  // "colordialog", "opendialog", "savedialog", "folderdialog".
  virtual std::string_view Kind() const = 0;
  const std::string& Name() const { return FName; }
  TForm& Form() const { return FForm; }
  TControl* Parent() const { return FParent; }

  // One line: kind, name, what it holds; "(disabled)"/"(hidden)" when so.
  std::string Describe() const;
  // The items of a list-like control, one line each ("[x] text" for check
  // lists, "> " before the selected one); empty for other controls.
  virtual std::vector<std::string> DescribeItems() const { return {}; }

  // The generic face (see the header's invariants). False when the control
  // cannot take the call, is disabled or hidden, or the value is out of range.
  virtual bool SetText(std::string_view Text);
  virtual bool SetChecked(bool Value);
  virtual bool SetItemChecked(int32_t Index, bool Value);
  virtual bool SetItemIndex(int32_t Index);
  virtual bool Click();
  virtual bool DblClick();

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    Left = ALeft;
    Top = ATop;
    Width = AWidth;
    Height = AHeight;
  }

  // Visible and enabled here and in every parent (a hidden tab sheet's
  // controls are still usable when only its tab is hidden).
  bool IsUsable() const;

  std::string Caption;   // the caption or text shown
  std::string Hint;
  bool ShowHint = false;
  bool Enabled = true;
  bool Visible = true;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t HelpContext = 0;
  TFont Font;   // the form's at creation and whenever the form's font is set
  TColor Color = clBtnFace;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

protected:
  // What Describe shows after kind and name.
  virtual std::string DescribeValue() const;
  // Moves the form's focus here (fires OnExit of the control that had it).
  void TakeFocus();
  static void Fire(const TNotifyEvent& Event, TControl& Sender) {
    if (Event) Event(Sender);
  }

private:
  TForm& FForm;
  TControl* FParent;
  std::string FName;
};

// Static text; clicking it runs OnClick (link texts).
class TLabel : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "label"; }
  bool WordWrap = false;
  bool Transparent = true;
  int32_t Margin = 0;   // on each side
  bool Click() override;
};

class TEdit : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "edit"; }
  const std::string& Text() const { return Caption; }
  // From code: sets the text and fires OnChange when it differs.
  void SetTextValue(std::string_view Value);
  // As typed: focus, text, OnChange.
  bool SetText(std::string_view Value) override;
  TNotifyEvent OnChange;

protected:
  std::string DescribeValue() const override;
};

class TCheckBox : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "checkbox"; }
  bool Checked() const { return FChecked; }
  // From code: a change of state fires OnClick, as the class library does.
  void SetState(bool Value);
  bool SetChecked(bool Value) override;
  // The user's click toggles the box.
  bool Click() override;

protected:
  std::string DescribeValue() const override;

private:
  bool FChecked = false;
};

class TButton : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "button"; }
  int32_t ModalResult = mrNone;
  bool Default = false;   // Enter
  bool Cancel = false;    // Esc
  // OnClick, then the form's ModalResult := ModalResult when not mrNone.
  bool Click() override;

protected:
  std::string DescribeValue() const override;
};

// One entry of a list: its text and the object value attached to it.
struct TListItem {
  std::string Text;
  uintptr_t Object = 0;
  bool Checked = false;   // check lists only
};

class TListBox : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "listbox"; }
  std::vector<TListItem> Items;
  int32_t ItemHeight = 13;
  int32_t ItemIndex() const { return FItemIndex; }
  // From code: any value; an index outside the list selects nothing (-1).
  void SelectIndex(int32_t Index);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  void Add(std::string Text, uintptr_t Object = 0);
  void Clear();
  // As the user: selects the item, then OnClick (a click and a move of the
  // selection by keyboard both fire it).
  bool SetItemIndex(int32_t Index) override;
  // As the user picking the item whose text equals Text exactly.
  bool SetText(std::string_view Text) override;
  // Double-click on the selected item: OnDblClick.
  bool DblClick() override;
  std::vector<std::string> DescribeItems() const override;

protected:
  std::string DescribeValue() const override;
  virtual std::string ItemLine(int32_t Index) const;

private:
  int32_t FItemIndex = -1;
};

class TCheckListBox : public TListBox {
public:
  using TListBox::TListBox;
  std::string_view Kind() const override { return "checklistbox"; }
  bool Checked(int32_t Index) const;
  // From code: no event.
  void SetCheck(int32_t Index, bool Value);
  int32_t CheckedCount() const;
  // As the user toggling the box of an item: the item gets the focus and
  // the selection (OnClick), then its mark, then OnClickCheck.
  bool SetItemChecked(int32_t Index, bool Value) override;
  TNotifyEvent OnClickCheck;

protected:
  std::string DescribeValue() const override;
  std::string ItemLine(int32_t Index) const override;
};

// A drop-down list (pick only).
class TComboBox : public TListBox {
public:
  using TListBox::TListBox;
  std::string_view Kind() const override { return "combobox"; }
  // The selected item's text; empty when nothing is selected.
  std::string Text() const;
  // As the user picking an item: the index, then OnChange.
  bool SetItemIndex(int32_t Index) override;
  TNotifyEvent OnChange;
};

class TRadioGroup : public TListBox {
public:
  using TListBox::TListBox;
  std::string_view Kind() const override { return "radiogroup"; }
};

// A tree whose nodes are kept in display order; a node's index is its
// place in that order (the first top node is 0).
class TTreeView : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "treeview"; }
  struct TNode {
    std::string Text;
    int32_t Level = 0;
    bool Expanded = false;
  };
  std::vector<TNode> Nodes;
  bool ReadOnly = false;
  bool HideSelection = true;
  int32_t Indent = 19;
  int32_t Selected() const { return FSelected; }
  // Appends a top node, or a child as the last node of Parent's subtree.
  int32_t AddNode(std::string Text, int32_t ParentIndex = -1);
  void Clear();
  void FullExpand();
  // From code: selects and fires OnChange when the selection changes.
  void Select(int32_t Index);
  // As the user: select (OnChange), then OnClick.
  bool SetItemIndex(int32_t Index) override;
  bool SetText(std::string_view Text) override;   // selects by node text
  std::vector<std::string> DescribeItems() const override;
  TNotifyEvent OnChange;

protected:
  std::string DescribeValue() const override;

private:
  int32_t FSelected = -1;
};

class TTabSheet : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "tabsheet"; }
  bool TabVisible = true;
  int32_t PageIndex = 0;
};

class TPageControl : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "pagecontrol"; }
  std::vector<TTabSheet*> Pages;
  int32_t ActivePageIndex() const { return FActivePage; }
  TTabSheet* ActivePage() const;
  // Out-of-range indices select no page (-1).
  void SetActivePageIndex(int32_t Index);
  // As the user clicking a visible tab.
  bool SetItemIndex(int32_t Index) override;
  std::vector<std::string> DescribeItems() const override;

protected:
  std::string DescribeValue() const override;

private:
  int32_t FActivePage = -1;
};

class TGroupBox : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "groupbox"; }
};

class TBevel : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "bevel"; }
};

// A picture, named after the bitmap it shows.
class TImage : public TControl {
public:
  using TControl::TControl;
  std::string_view Kind() const override { return "image"; }
  std::string Picture;
  bool Center = false, Stretch = false, Transparent = false;

protected:
  std::string DescribeValue() const override;
};

// --- Common dialogs ------------------------------------------------------------

class TCommonDialog : public TControl {
public:
  using TControl::TControl;
  // Takes the armed answer (true) or reports a cancel (false).
  bool Execute();
  // Kept without a product caller: its tests check the class's behaviour through it.
  bool Armed() const { return FArmed; }

  // Arms the answer the user will give; false (nothing armed) when Text is
  // not one.
  bool SetText(std::string_view Text) override;

protected:
  // Whether Answer is one; with Apply, takes it into the dialog's value.
  virtual bool Accept(std::string_view Answer, bool Apply) = 0;
  std::string DescribeValue() const override;
  virtual std::string Value() const = 0;

private:
  bool FArmed = false;
  std::string FAnswer;
};

// Answer: "Name,Size,StyleByte,$Colour" (e.g. "Courier New,10,1,$000000FF").
class TFontDialog : public TCommonDialog {
public:
  using TCommonDialog::TCommonDialog;
  std::string_view Kind() const override { return "fontdialog"; }
  TFont DialogFont;

protected:
  bool Accept(std::string_view Answer, bool Apply) override;
  std::string Value() const override;
};

// Answer: a colour ("$00BBGGRR" or decimal).
class TColorDialog : public TCommonDialog {
public:
  using TCommonDialog::TCommonDialog;
  std::string_view Kind() const override { return "colordialog"; }
  TColor DialogColor = clBlack;
  bool FullOpen = false;

protected:
  bool Accept(std::string_view Answer, bool Apply) override;
  std::string Value() const override;
};

// Answer: a file name. Open and save dialogs differ in kind and options.
class TFileDialog : public TCommonDialog {
public:
  TFileDialog(TForm& AForm, TControl* AParent, std::string AName, bool ASave);
  std::string_view Kind() const override { return FSave ? "savedialog" : "opendialog"; }
  std::string FileName;
  std::string InitialDir;
  std::string Filter;
  std::string DefaultExt;
  bool OverwritePrompt = false;
  bool HideReadOnly = false;

protected:
  bool Accept(std::string_view Answer, bool Apply) override;
  std::string Value() const override;

private:
  bool FSave;
};

// Answer: a folder.
class TFolderDialog : public TCommonDialog {
public:
  using TCommonDialog::TCommonDialog;
  std::string_view Kind() const override { return "folderdialog"; }
  std::string Folder;   // where it opens; the chosen folder after Execute
  std::string Title;

protected:
  bool Accept(std::string_view Answer, bool Apply) override;
  std::string Value() const override;
};

// --- Form --------------------------------------------------------------------

class TForm {
public:
  explicit TForm(std::string AName);
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Name() const { return FName; }
  std::string Caption;
  int32_t ClientWidth = 0, ClientHeight = 0;
  TFont Font;
  TColor Color = clBtnFace;
  TBorderStyle BorderStyle = TBorderStyle::bsDialog;
  TPosition Position = TPosition::poDesigned;
  bool KeyPreview = false;
  int32_t ModalResult = mrNone;
  std::string HelpFile;
  int32_t HelpContext = 0;

  // The form's font and, as the class library's parent font does, every
  // control's.
  void SetFont(const TFont& AFont);

  std::function<void(TForm&)> OnShow;
  std::function<void(TForm&)> OnClose;
  TKeyEvent OnKeyDown;

  // Creates a control owned by the form (name unique within the form).
  template <class T, class... Args>
  T& Add(TControl* Parent, std::string AName, Args&&... args) {
    auto Control = std::make_unique<T>(*this, Parent, std::move(AName), std::forward<Args>(args)...);
    T& Result = *Control;
    FControls.push_back(std::move(Control));
    return Result;
  }
  // Adds a tab sheet as the next page of Pages.
  TTabSheet& AddPage(TPageControl& Pages, std::string AName, std::string ACaption);
  // Common dialogs have no parent.
  template <class T, class... Args>
  T& AddDialog(std::string AName, Args&&... args) {
    auto Control = std::make_unique<T>(*this, nullptr, std::move(AName), std::forward<Args>(args)...);
    T& Result = *Control;
    FControls.push_back(std::move(Control));
    return Result;
  }

  // The control of that name (compared ignoring case), or nil.
  TControl* FindControl(std::string_view AName) const;
  // Every control, in the order they were added.
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
  // The caption line and one Describe line per control.
  std::vector<std::string> Describe() const;

  TControl* ActiveControl() const { return FActiveControl; }
  // Moves the focus (OnExit of the control that loses it, OnEnter of the new
  // one); nil takes it from every control.
  void FocusControl(TControl* Control);

  // A key pressed while the form is active: OnKeyDown first when
  // KeyPreview; then, unless swallowed, Enter clicks the default button and
  // Esc the cancel button.
  void KeyDown(uint16_t Key, TShiftState Shift = 0);
  // Closes with mrCancel (the close box).
  void Close();

  // Shows the form modally (see the header's invariants).
  int32_t ShowModal();
  // Whether the form is between its OnShow and the end of its modal loop.
  bool Showing() const { return FShowing; }

protected:
  // Called by ShowModal after OnShow (for descendants that fill themselves
  // on showing); does nothing by default.
  virtual void DoShow() {}

private:
  std::string FName;
  std::vector<std::unique_ptr<TControl>> FControls;
  TControl* FActiveControl = nullptr;
  bool FShowing = false;
};

}  // namespace ide
