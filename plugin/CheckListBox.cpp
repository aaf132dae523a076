/*
 * Writes each item's flag directly, whatever it was before, and leaves the counting to the list
 * itself.
 */
#include "plugin/CheckListBox.h"

namespace kiv {

void CheckAll(ide::TCheckListBox& List) {
  for (auto& Item : List.Items) Item.Checked = true;
}

void UncheckAll(ide::TCheckListBox& List) {
  for (auto& Item : List.Items) Item.Checked = false;
}

int32_t CheckedCount(const ide::TCheckListBox& List) { return List.CheckedCount(); }

}  // namespace kiv
