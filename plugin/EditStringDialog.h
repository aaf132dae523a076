#pragma once
// The one-line edit dialog (the prefixes of the parameter naming checks).
#include <string>
#include <string_view>

#include "ide/Forms.h"

namespace kiv {

class TEditStringDialog : public ide::TForm {
public:
  TEditStringDialog();

  ide::TLabel& lblHeader;
  ide::TEdit& txtString;
  ide::TButton& CmdOK;
  ide::TButton& CmdCancel;
};

// Edits Text; true and Text := the edit's text as typed (untrimmed, maybe
// empty) on OK; false and Text unchanged otherwise.
bool EditString(std::string& Text, std::string_view Header, std::string_view Caption);

}  // namespace kiv
