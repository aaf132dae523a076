#pragma once
// A project written into a folder of its own for one test, and the user
// registry of the test (KIV_REGISTRY) pointed at a file in it.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kivtest {

class TProjectDir {
 public:
  TProjectDir() {
    static std::atomic<int> Counter{0};
    Root = std::filesystem::temp_directory_path() /
           ("kiv_handler_" + std::to_string(::getpid()) + "_" + std::to_string(Counter++));
    std::filesystem::create_directories(Root);
  }
  ~TProjectDir() {
    ::unsetenv("KIV_REGISTRY");
    std::error_code Ec;
    std::filesystem::remove_all(Root, Ec);
  }
  TProjectDir(const TProjectDir&) = delete;
  TProjectDir& operator=(const TProjectDir&) = delete;

  // Writes Text to the file Name below the folder (folders made as needed).
  std::string Write(const std::string& Name, const std::string& Text) const {
    const std::filesystem::path P = Root / Name;
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Text;
    return P.string();
  }
  std::string Path(const std::string& Name = "") const { return Name.empty() ? Root.string() : (Root / Name).string(); }
  // The registry of the current user becomes the export Text (REGEDIT4).
  void UseRegistry(const std::string& Text) const {
    ::setenv("KIV_REGISTRY", Write("user.reg", "REGEDIT4\n\n" + Text).c_str(), 1);
  }

  std::filesystem::path Root;
};

// The Windows form of a native path as the registry writes it: "C:" and "\\"
// escaped for a .reg file.
inline std::string RegPath(const std::string& Native) {
  std::string Out = "C:";
  for (const char C : Native) Out += C == '/' ? std::string("\\\\") : std::string(1, C);
  return Out;
}

}  // namespace kivtest
