#pragma once
// The user's folders as the desktop conventions of this system give them.
// Both are native paths without a trailing "/"; empty when they cannot be
// found (neither the variable nor HOME is set).
#include <string>

namespace plat {

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config.
std::string ApplicationDataFolder();

// XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), with $HOME expanded, else $HOME/Documents.
std::string DocumentsFolder();

}  // namespace plat
