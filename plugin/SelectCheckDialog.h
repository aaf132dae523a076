#pragma once
// The ordered list dialog: edits a marked list text (entries separated by
// ';', a checked entry followed by "<+>") as a check list with Add, Replace,
// Delete, Up, Down and a folder picker. The options dialog edits its
// excluded folders with it (checked: subfolders included).
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/StringLists.h"
#include "ide/Forms.h"

namespace kiv {

// Every entry of List followed by "<+>" when its object is set, joined by
// ';' with none at the end; "" for an empty list.
std::string CheckedListToDelimitedText(const TStringList& List);

class TSelectCheckDialog : public ide::TForm {
public:
  TSelectCheckDialog();

  // Marked list text into the list (unique checked entries, case ignored);
  // the first entry is selected and the folder picker starts at it.
  void SetListText(std::string_view Text);
  // The list, its check marks included, as a marked list text.
  std::string GetListText() const;
  void UpdateButtons();
  // Wider by 200 (form, bevel, list, edit), the side buttons moved along.
  void MakeWide();

  void lbItemsClick(ide::TControl& Sender);
  void txtElementChange(ide::TControl& Sender);
  void CmdAddClick(ide::TControl& Sender);
  void CmdReplaceClick(ide::TControl& Sender);
  void CmdDeleteClick(ide::TControl& Sender);
  void CmdUpClick(ide::TControl& Sender);
  void CmdDownClick(ide::TControl& Sender);
  void CmdBrowseClick(ide::TControl& Sender);
  void CmdHelpClick(ide::TControl& Sender);

  // Kept without a product caller: its tests check the class's behaviour through it.
  const std::string& BrowseFolder() const { return FBrowseFolder; }

  ide::TBevel& Bevel;
  ide::TLabel& LblHeader;
  ide::TCheckListBox& LbCheckItems;
  ide::TButton& CmdUp;
  ide::TButton& CmdDown;
  ide::TLabel& LblHint;
  ide::TEdit& txtElement;
  ide::TButton& CmdBrowse;
  ide::TButton& CmdReplace;
  ide::TButton& CmdAdd;
  ide::TButton& CmdDelete;
  ide::TButton& CmdOK;
  ide::TButton& CmdCancel;
  ide::TButton& CmdHelp;
  ide::TFolderDialog& FolderDialog;

protected:
  void DoShow() override;

private:
  std::string FBrowseFolder;
};

// Edits Text in the list dialog; true and Text replaced on OK, false and
// Text unchanged otherwise.
bool EditCheckedList(std::string& Text, std::string_view Header, std::string_view Caption,
                     std::string_view Hint, bool ShowBrowse, bool Wide, int32_t HelpContext);

}  // namespace kiv
