// The modal loop of a form belongs to the hosting program's application
// object; this file is the form's only tie to it.
#include "ide/Forms.h"

#if __has_include("ide/ClassLib.h")
#include "ide/ClassLib.h"
#define KIV_FORMS_HAVE_APPLICATION 1
#endif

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
#ifdef KIV_FORMS_HAVE_APPLICATION
  const int32_t Result = Application().RunModal(*this);
  if (ModalResult == mrNone) ModalResult = Result == mrNone ? mrCancel : Result;
#else
  // Without a host nobody can act on the form: it closes as if cancelled.
  if (ModalResult == mrNone) ModalResult = mrCancel;
#endif
  FocusControl(nullptr);
  if (OnClose) OnClose(*this);
  return ModalResult;
}

}  // namespace ide
