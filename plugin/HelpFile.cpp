#include "plugin/HelpFile.h"

#include <optional>

#include "ide/ClassLib.h"
#include "platform/Paths.h"

namespace kiv {

namespace {

std::string& HelpFilePath() {
  static std::string Path;
  return Path;
}

// The file as it is found on disk (the help file is named in capitals in
// messages, whatever its name on disk).
std::string ExistingHelpFile() {
  plat::TPathResolver Resolver;
  const std::string& Path = HelpFilePath();
  std::optional<std::string> Found;
  if (!Path.empty() && Resolver.FileExists(Path)) Found = Resolver.Resolve(Path);
  if (!Found) throw ide::Exception("Cannot find help file: " + Path);
  return *Found;
}

}  // namespace

void SetHelpFile(std::string_view Path) { HelpFilePath() = std::string(Path); }

const std::string& HelpFile() { return HelpFilePath(); }

// Kept without a caller yet: the test ShowHelpContents and ShowHelpContext make, for a caller that checks before offering help.
void CheckHelpFile() { ExistingHelpFile(); }

void ShowHelpContents() {
  ide::Application().HtmlHelp(0, ExistingHelpFile(), ide::THelpCommand::DisplayContents, 0);
}

void ShowHelpContext(int HelpContext) {
  ide::Application().HtmlHelp(0, ExistingHelpFile(), ide::THelpCommand::DisplayContext, HelpContext);
}

}  // namespace kiv
