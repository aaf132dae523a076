#pragma once
// Check marks of a whole check list, set from code: no check event fires.
#include <cstdint>

#include "ide/Forms.h"

namespace kiv {

void CheckAll(ide::TCheckListBox& List);
void UncheckAll(ide::TCheckListBox& List);
int32_t CheckedCount(const ide::TCheckListBox& List);

}  // namespace kiv
