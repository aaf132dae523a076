/*
 * Change a list box's items and its selection index together, so that the index keeps pointing at
 * the intended item. The functions that need a selection test for it first, and the index is read
 * before the items change.
 */
#include "plugin/ListBoxHelpers.h"

#include <utility>

#include "plugin/HelpFile.h"
#include "plugin/ToolsApi.h"

namespace kiv {

bool ListHasSelection(const ide::TListBox& List) { return List.Count() >= 1 && List.ItemIndex() != -1; }

std::string ListSelectedText(const ide::TListBox& List) {
  return ListHasSelection(List) ? List.Items[static_cast<size_t>(List.ItemIndex())].Text : std::string();
}

void ListSelectIndex(ide::TListBox& List, int32_t Index) {
  if (Index >= 0 && Index < List.Count()) List.SelectIndex(Index);
}

void ListSelectFirst(ide::TListBox& List) { ListSelectIndex(List, 0); }

// An empty list gives -1 here, which the range check in ListSelectIndex ignores.
void ListSelectLast(ide::TListBox& List) { ListSelectIndex(List, List.Count() - 1); }

void ListDeleteSelected(ide::TListBox& List) {
  if (!ListHasSelection(List)) return;
  const int32_t Index = List.ItemIndex();
  List.Items.erase(List.Items.begin() + Index);
  // Count is already one lower: deleting the last of three items (index 2) leaves two, so 1 is
  // selected; deleting the only item gives -1.
  List.SelectIndex(Index < List.Count() ? Index : List.Count() - 1);
}

bool ListCanMoveUp(const ide::TListBox& List) { return List.Count() >= 1 && List.ItemIndex() >= 1; }

bool ListCanMoveDown(const ide::TListBox& List) {
  return List.Count() > 0 && List.ItemIndex() != -1 && List.ItemIndex() + 1 < List.Count();
}

void ListMoveUp(ide::TListBox& List) {
  if (!ListCanMoveUp(List)) return;
  const auto Index = static_cast<size_t>(List.ItemIndex());
  std::swap(List.Items[Index], List.Items[Index - 1]);
  List.SelectIndex(static_cast<int32_t>(Index) - 1);
}

void ListMoveDown(ide::TListBox& List) {
  if (!ListCanMoveDown(List)) return;
  const auto Index = static_cast<size_t>(List.ItemIndex());
  std::swap(List.Items[Index], List.Items[Index + 1]);
  List.SelectIndex(static_cast<int32_t>(Index) + 1);
}

// Only ide::Exception becomes the warning; an exception of another type reaches the caller.
void ShowDialogHelp(int32_t HelpContext) {
  try {
    ShowHelpContext(HelpContext);
  } catch (const ide::Exception&) {
    ShowWarning("Cannot open help file " + std::string(kHelpFileDisplayName));
  }
}

}  // namespace kiv
