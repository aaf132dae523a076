#pragma once
// The corpus of real Delphi projects beside the sources, and how the tests
// walk it. The corpus holds some 1,600 project files and 5,000 units: a walk
// that takes each of them once fits the release build; the sanitizer builds,
// many times slower, take an even sample that stands for the whole.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/CorpusFacts.h"

namespace kivtest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// $KIV_CORPUS, else the corpus beside the source tree, else "shared/corpus"
// beside a folder above it; empty when there is none.
inline std::filesystem::path CorpusRoot() {
  std::error_code Ec;
  if (const char* Env = std::getenv("KIV_CORPUS"); Env != nullptr && *Env != 0) return Env;
  if (std::filesystem::is_directory(KIV_CORPUS, Ec)) return KIV_CORPUS;
  for (std::filesystem::path P = KIV_FIXTURES; P.has_relative_path(); P = P.parent_path())
    if (std::filesystem::is_directory(P / "shared" / "corpus", Ec)) return P / "shared" / "corpus";
  return {};
}

inline std::string LowerExtension(const std::filesystem::path& P) {
  std::string Ext = P.extension().string();
  std::transform(Ext.begin(), Ext.end(), Ext.begin(), [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Ext;
}

// The corpus's files with one of the extensions (".pas", ".dpr", ... in any
// letter case), sorted; none without a corpus.
inline std::vector<std::filesystem::path> CorpusFiles(std::initializer_list<std::string_view> Exts) {
  std::vector<std::filesystem::path> Files;
  const std::filesystem::path Root = CorpusRoot();
  if (Root.empty()) return Files;
  std::error_code Ec;
  for (std::filesystem::recursive_directory_iterator It(Root, Ec), End; !Ec && It != End; It.increment(Ec))
    if (It->is_regular_file(Ec) && std::find(Exts.begin(), Exts.end(), LowerExtension(It->path())) != Exts.end())
      Files.push_back(It->path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

// The folders of its code base that a project of the corpus needs on its
// search path, as its users' library path or its build scripts give them:
// Indy's projects its Lib/System, Lib/Core and Lib/Protocols folders (its
// packages require one another); mORMot2's programs without a project file
// of their own the unit and include folders of its build scripts (src and
// src/core, net, lib, db, rest, soa, crypt, script, orm, app, ui, misc).
// None for the other projects.
inline std::vector<std::filesystem::path> CorpusSearchFolders(const std::filesystem::path& Project) {
  std::vector<std::filesystem::path> Folders;
  const std::filesystem::path Root = CorpusRoot();
  if (Root.empty()) return Folders;
  const std::filesystem::path Relative = Project.lexically_relative(Root);
  if (Relative.empty() || *Relative.begin() == "..") return Folders;
  const std::string Base = Relative.begin()->string();
  std::error_code Ec;
  if (Base == "Indy") {
    for (const char* Lib : {"System", "Core", "Protocols"}) Folders.push_back(Root / "Indy" / "Lib" / Lib);
  } else if (Base == "mORMot2" && LowerExtension(Project) == ".dpr" &&
             !std::filesystem::exists(std::filesystem::path(Project).replace_extension(".dproj"), Ec)) {
    Folders.push_back(Root / "mORMot2" / "src");
    for (const char* Part : {"core", "net", "lib", "db", "rest", "soa", "crypt", "script", "orm", "app", "ui", "misc"})
      Folders.push_back(Root / "mORMot2" / "src" / Part);
  }
  return Folders;
}

// The items I with I % Step == First % Step.
template <class T>
std::vector<T> EveryNth(const std::vector<T>& Items, size_t Step, size_t First = 0) {
  std::vector<T> Out;
  for (size_t I = First % Step; I < Items.size(); I += Step) Out.push_back(Items[I]);
  return Out;
}

// What a walk takes in this build: every item, or under the sanitizers every
// SanitizedStep-th.
template <class T>
std::vector<T> ForThisBuild(const std::vector<T>& Items, size_t SanitizedStep) {
  return kSanitizedBuild ? EveryNth(Items, SanitizedStep) : Items;
}

}  // namespace kivtest
