// The modal loop of a form belongs to the hosting program's application
// object; this file is the form's only tie to it.
#include "ide/Forms.h"

#include "ide/ClassLib.h"

namespace ide {

int32_t TForm::ShowModal() {
  struct TShowingFlag {
    bool& Flag;
    explicit TShowingFlag(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TShowingFlag() { Flag = false; }
  } Showing(FShowing);
  ModalResult = mrNone;
  DoShow();
  if (OnShow) OnShow(*this);
  const int32_t Result = Application().RunModal(*this);
  // A loop that ends without a result was closed as by the close box.
  if (ModalResult == mrNone) ModalResult = Result == mrNone ? mrCancel : Result;
  FocusControl(nullptr);
  if (OnClose) OnClose(*this);
  return ModalResult;
}

}  // namespace ide
