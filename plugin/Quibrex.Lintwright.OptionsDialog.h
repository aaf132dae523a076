#pragma once
// The options dialog: edits a copy of the options handler's record on six
// pages (General, Reports, and one check list per category: Alerts,
// Reductions, Optimizations, Conventions). OK hands the copy to the handler,
// which saves it at once; Cancel discards it.
//
// Invariants:
// - The handler's options change only through its Assign at OK.
// - The page active at the last OK is kept for the handler's life and
//   shown when the dialog is next opened.
#include <cstdint>

namespace kiv {

class TKivOptionsHandler;

// Shows the dialog modally for the handler's options; true when it was
// closed with OK (the handler then holds and has saved the new options).
// An error of the save passes to the caller after the dialog is gone.
bool ExecuteOptionsDialog(TKivOptionsHandler& Handler);

}  // namespace kiv
