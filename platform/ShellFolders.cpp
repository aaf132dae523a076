#include "platform/ShellFolders.h"

#include <cstdlib>
#include <string_view>

#include "platform/Paths.h"

namespace plat {

namespace {

std::string EnvText(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value == nullptr ? std::string() : std::string(Value);
}

std::string WithoutTrailingSlash(std::string S) {
  while (S.size() > 1 && S.back() == '/') S.pop_back();
  return S;
}

// $HOME without a trailing "/" (the root folder becomes the empty text, so
// that appending "/name" gives a proper path); empty when HOME is not set.
std::string HomeFolder() {
  std::string Home = WithoutTrailingSlash(EnvText("HOME"));
  return Home == "/" ? std::string() : Home;
}

// The config folder: $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::string ConfigFolder() {
  const std::string Xdg = EnvText("XDG_CONFIG_HOME");
  if (!Xdg.empty() && Xdg.front() == '/') return WithoutTrailingSlash(Xdg);
  const std::string Home = HomeFolder();
  return Home.empty() ? std::string() : Home + "/.config";
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a line
//   XDG_DOCUMENTS_DIR="$HOME/Documents"
// whose value is "$HOME/..." or an absolute path. Empty when absent.
std::string UserDirsDocuments(const std::string& Config, const std::string& Home) {
  if (Config.empty()) return {};
  std::string Bytes, Error;
  if (!ReadWholeFile(Config + "/user-dirs.dirs", Bytes, Error)) return {};
  std::string_view Rest = Bytes;
  while (!Rest.empty()) {
    const std::size_t End = Rest.find('\n');
    std::string_view Line = Rest.substr(0, End);
    Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
    while (!Line.empty() && (Line.front() == ' ' || Line.front() == '\t')) Line.remove_prefix(1);
    while (!Line.empty() && (Line.back() == ' ' || Line.back() == '\t' || Line.back() == '\r')) Line.remove_suffix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    if (!Line.starts_with(kKey)) continue;
    std::string_view Value = Line.substr(kKey.size());
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"') Value = Value.substr(1, Value.size() - 2);
    std::string Path;
    if (Value.starts_with("$HOME") && (Value.size() == 5 || Value[5] == '/')) {
      if (Home.empty()) return {};
      Path = Home + std::string(Value.substr(5));
    } else if (Value.starts_with("${HOME}") && (Value.size() == 7 || Value[7] == '/')) {
      if (Home.empty()) return {};
      Path = Home + std::string(Value.substr(7));
    } else if (!Value.empty() && Value.front() == '/') {
      Path = std::string(Value);
    } else {
      return {};  // not a form the desktop conventions allow
    }
    return WithoutTrailingSlash(Path);
  }
  return {};
}

}  // namespace

std::string ApplicationDataFolder() { return ConfigFolder(); }

std::string DocumentsFolder() {
  const std::string Home = HomeFolder();
  std::string Docs = UserDirsDocuments(ConfigFolder(), Home);
  if (!Docs.empty()) return Docs;
  return Home.empty() ? std::string() : Home + "/Documents";
}

}  // namespace plat
