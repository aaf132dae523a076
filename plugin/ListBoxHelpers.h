#pragma once
// Class-library helpers of the dialogs: operations on list boxes that their
// handlers are built from (each takes the list and works on its selection,
// ItemIndex; none raises an event), and the help of a dialog.
#include <cstdint>
#include <string>

#include "ide/Forms.h"

namespace kiv {

// At least one item and a selection.
bool ListHasSelection(const ide::TListBox& List);
// The selected item's text; empty without a selection.
std::string ListSelectedText(const ide::TListBox& List);
// Selects item Index when it is in the list; otherwise does nothing.
void ListSelectIndex(ide::TListBox& List, int32_t Index);
void ListSelectFirst(ide::TListBox& List);
void ListSelectLast(ide::TListBox& List);
// Removes the selected item; the item now at its place is selected, or the
// new last one, or none when the list became empty.
void ListDeleteSelected(ide::TListBox& List);
// Exchange the selected item (text, object, check mark) with its neighbour;
// the selection follows it. Nothing happens when it cannot move.
void ListMoveUp(ide::TListBox& List);
void ListMoveDown(ide::TListBox& List);
bool ListCanMoveUp(const ide::TListBox& List);
bool ListCanMoveDown(const ide::TListBox& List);

// The help topic of a dialog; when the help file cannot be shown, the
// warning "Cannot open help file KIV.CHM" instead.
void ShowDialogHelp(int32_t HelpContext);

}  // namespace kiv
