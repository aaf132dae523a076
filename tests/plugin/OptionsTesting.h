#pragma once
// A fresh folder per test for the options tests, and small file helpers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>

#include "platform/Paths.h"
#include "plugin/OptionsHandler.h"

namespace kivtest {

namespace fs = std::filesystem;

class TTempFolder {
 public:
  TTempFolder() {
    std::string Pattern = (fs::temp_directory_path() / "kiv-options-XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Pattern;
  }
  ~TTempFolder() {
    std::error_code Ec;
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, Ec);
    fs::remove_all(FPath, Ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const fs::path& Path() const { return FPath; }
  // The folder as the product's folders are written: "\" separators, trailing "\".
  std::string Win() const { return plat::FromNativePath(FPath.string()) + "\\"; }

 private:
  fs::path FPath;
};

inline std::string ReadBytes(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

inline void WriteBytes(const fs::path& P, const std::string& Bytes) {
  std::ofstream Out(P, std::ios::binary);
  Out << Bytes;
}

// A build of a 64-bit Windows IDE whose root folder is not in the registry.
inline kiv::TKivOptionsBuild TestBuild(bool Windows64 = true) {
  return {"12", "Software\\Embarcadero\\BDS\\23.0", Windows64};
}

inline kiv::TKivOptions Defaults(bool Windows64 = true) {
  kiv::TKivOptions O;
  kiv::SetDefaults(O, TestBuild(Windows64));
  return O;
}

}  // namespace kivtest
