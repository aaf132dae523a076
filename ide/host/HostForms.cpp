// Modal forms: the host's modal loop takes the script's commands until the
// form is closed; "dialog" commands act on the form on top, through the
// generic face of its controls, as a user would.
#include "ide/host/HostParts.h"

#include "ide/Forms.h"

namespace kivide {

ide::TModalResult THost::RunModal(ide::TForm& Form) {
  FModalForms.push_back(&Form);
  Print("dialog " + Form.Name() + " \"" + Form.Caption + "\" opened");
  while (Form.ModalResult == ide::mrNone) {
    RunTimersAndQueue();
    std::optional<TCommandLine> Line = NextCommand();
    if (!Line) {
      Print("dialog " + Form.Name() + ": no more commands, closing it");
      Form.Close();
      if (Form.ModalResult == ide::mrNone) Form.ModalResult = ide::mrCancel;
      break;
    }
    ExecuteLine(*Line);
  }
  FModalForms.pop_back();
  Print("dialog " + Form.Name() + " closed: " + ide::ModalResultName(Form.ModalResult));
  return Form.ModalResult;
}

namespace {

bool ReadIndex(const std::string& Text, int& Index) {
  char* End = nullptr;
  long N = std::strtol(Text.c_str(), &End, 10);
  if (End == Text.c_str() || *End != 0 || N < -1 || N > 1000000) return false;
  Index = static_cast<int>(N);
  return true;
}

bool ReadSwitch(const TCommandLine& L, std::size_t Arg, bool& Value) {
  if (Arg >= L.Args.size()) {
    Value = true;
    return true;
  }
  if (Arg + 1 != L.Args.size()) return false;
  if (SameText(L.Args[Arg], "on") || SameText(L.Args[Arg], "true") || L.Args[Arg] == "1") {
    Value = true;
    return true;
  }
  if (SameText(L.Args[Arg], "off") || SameText(L.Args[Arg], "false") || L.Args[Arg] == "0") {
    Value = false;
    return true;
  }
  return false;
}

// The outermost page, among the pages that hold Control, that is not open:
// its controls take no input until the page is shown. Null when every page
// that holds it is open.
const ide::TTabSheet* ClosedPageOf(const ide::TControl& Control) {
  const ide::TTabSheet* Closed = nullptr;
  for (const ide::TControl* C = &Control; C != nullptr; C = C->Parent())
    if (C->Kind() == "tabsheet" && !C->Visible) Closed = static_cast<const ide::TTabSheet*>(C);
  return Closed;
}

// How the user opens Page: its tab, or, when the dialog hides the tabs, the
// entry of the dialog's tree that bears the page's caption (with a note such
// as " (disabled)" after it).
std::string HowToOpen(const ide::TForm& Form, const ide::TTabSheet& Page) {
  if (Page.TabVisible) return "dialog page " + Page.Name();
  for (const auto& C : Form.Controls()) {
    if (C->Kind() != "treeview") continue;
    for (const ide::TTreeView::TNode& Node : static_cast<const ide::TTreeView&>(*C).Nodes)
      if (Node.Text == Page.Caption || Node.Text.starts_with(Page.Caption + " (")) return "dialog select " + C->Name() + " " + Node.Text;
  }
  return "";
}

constexpr std::string_view DialogUsage =
    "usage: dialog [show] | items NAME | set NAME TEXT | check NAME [on|off] | select NAME INDEX|TEXT | "
    "checkitem NAME INDEX [on|off] | page NAME | click NAME | dblclick NAME | key KEYS | close";

}  // namespace

bool THost::DialogCommand(const TCommandLine& L) {
  if (FModalForms.empty()) {
    Fail(L.Where() + ": no dialog is open");
    return false;
  }
  ide::TForm& Form = *FModalForms.back();
  std::string Sub = L.Args.empty() ? "show" : L.Args[0];
  for (char& C : Sub) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  auto Usage = [&] {
    Fail(L.Where() + ": " + std::string(DialogUsage));
    return false;
  };

  if (Sub == "show") {
    if (L.Args.size() > 1) return Usage();
    for (const std::string& Line : Form.Describe()) Print(Line);
    return true;
  }
  if (Sub == "close") {
    if (L.Args.size() > 1) return Usage();
    Form.Close();
    return true;
  }
  if (Sub == "key") {
    ide::TShortCut Key = L.Args.size() == 2 ? ide::TextToShortCut(L.Args[1]) : 0;
    if (Key == 0) return Usage();
    ide::TShiftState Shift = 0;
    if (Key & ide::scShift) Shift |= ide::ssShift;
    if (Key & ide::scCtrl) Shift |= ide::ssCtrl;
    if (Key & ide::scAlt) Shift |= ide::ssAlt;
    Form.KeyDown(static_cast<std::uint16_t>(Key & 0xFF), Shift);
    return true;
  }

  // The rest act on one control.
  if (L.Args.size() < 2) return Usage();
  ide::TControl* Control = Form.FindControl(L.Args[1]);
  if (Control == nullptr) {
    Fail(L.Where() + ": the dialog " + Form.Name() + " has no control \"" + L.Args[1] + "\"");
    return false;
  }
  // A control of a page that is not open takes nothing; the user is told
  // which page to open (a list's items can still be read).
  if (Sub != "items" && Sub != "page") {
    if (const ide::TTabSheet* Page = ClosedPageOf(*Control)) {
      const std::string How = HowToOpen(Form, *Page);
      Fail(L.Where() + ": \"" + L.Args[1] + "\" is on the page " + Page->Name() + " \"" + Page->Caption +
           "\", which is not open; open it first" + (How.empty() ? std::string() : " (" + How + ")"));
      return false;
    }
  }
  bool Done = false;
  bool On = true;
  int Index = 0;
  if (Sub == "items" && L.Args.size() == 2) {
    for (const std::string& Line : Control->DescribeItems()) Print("  " + Line);
    return true;
  } else if (Sub == "set" && L.Args.size() >= 2) {
    Done = Control->SetText(L.RestFrom(2));
  } else if (Sub == "check" && ReadSwitch(L, 2, On)) {
    Done = Control->SetChecked(On);
  } else if (Sub == "select" && L.Args.size() >= 3) {
    std::string What = L.RestFrom(2);
    Done = ReadIndex(What, Index) ? Control->SetItemIndex(Index) : Control->SetText(What);
  } else if (Sub == "checkitem" && L.Args.size() >= 3 && ReadIndex(L.Args[2], Index) && ReadSwitch(L, 3, On)) {
    Done = Control->SetItemChecked(Index, On);
  } else if (Sub == "page" && L.Args.size() == 2) {
    // A tab sheet is shown by clicking its tab in the page control.
    ide::TControl* Pages = Control->Parent();
    if (Control->Kind() != "tabsheet" || Pages == nullptr || Pages->Kind() != "pagecontrol") {
      Fail(L.Where() + ": \"" + L.Args[1] + "\" is no page of a page control");
      return false;
    }
    auto* PageControl = static_cast<ide::TPageControl*>(Pages);
    for (std::size_t I = 0; I < PageControl->Pages.size(); ++I)
      if (PageControl->Pages[I] == Control) Done = PageControl->SetItemIndex(static_cast<int>(I));
  } else if (Sub == "click" && L.Args.size() == 2) {
    Done = Control->Click();
  } else if (Sub == "dblclick" && L.Args.size() == 2) {
    Done = Control->DblClick();
  } else {
    return Usage();
  }
  if (!Done) {
    Fail(L.Where() + ": " + Control->Describe() + " does not take \"" + L.Text + "\"");
    return false;
  }
  return true;
}

}  // namespace kivide
