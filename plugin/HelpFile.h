#pragma once
// The product's help file, which lies beside the plug-in library: shown at
// its table of contents or at the topic of one help context through the
// host's HTML help. The file is looked for at each call, so a help file
// installed while the IDE runs is found by the next one.
#include <string>
#include <string_view>

namespace kiv {

// The name the user is told about when the help file cannot be opened.
inline constexpr std::string_view kHelpFileDisplayName = "KIV.CHM";

// Sets the help file's path (set once as the plug-in starts); the path
// currently set.
void SetHelpFile(std::string_view Path);
const std::string& HelpFile();

// Raises ide::Exception "Cannot find help file: <path>" when no file is at
// the path (letter case of its parts ignored).
void CheckHelpFile();
// The file's table of contents; raises as CheckHelpFile.
void ShowHelpContents();
// The topic of HelpContext; raises as CheckHelpFile.
void ShowHelpContext(int HelpContext);

}  // namespace kiv
