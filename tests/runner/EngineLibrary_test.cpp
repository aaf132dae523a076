// The engine binding: the library of the build's bitness, taken only from
// one folder (the binding module's own by default), bound by export name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Module.h"
#include "runner/EngineLibrary.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

const std::string kEngineFolder = std::string(KIV_BINARY_DIR) + "/tools";

// A fresh empty folder, removed with the object; Name tells apart the
// folders of one test.
struct TTempFolder {
  fs::path Path;
  explicit TTempFolder(const std::string& Name = "") {
    Path = fs::temp_directory_path() /
           ("kiv-loaddll-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + Name);
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TTempFolder() {
    std::error_code Ignored;
    fs::remove_all(Path, Ignored);
  }
  std::string Folder() const { return Path.string() + "/"; }
};

void ExpectUnbound(const TEngineLibrary& Library) {
  EXPECT_EQ(Library.Handle, nullptr);
  EXPECT_EQ(Library.Analyze, nullptr);
  EXPECT_EQ(Library.AnalyzeAnsi, nullptr);
  EXPECT_EQ(Library.Cancel, nullptr);
  EXPECT_EQ(Library.FreeString, nullptr);
  EXPECT_FALSE(Library.CanAnalyze());
}

TEST(LoadDLL, LooksBesideTheModuleThatHoldsTheCode) {
  const std::string Program = fs::canonical("/proc/self/exe").string();
  EXPECT_EQ(plat::ModuleFileOf(reinterpret_cast<const void*>(&OwnModuleFolder)), Program);
  EXPECT_EQ(OwnModuleFolder(), fs::path(Program).parent_path().string() + "/");
  EXPECT_EQ(EngineLibraryPath(), OwnModuleFolder() + kEngineLibraryFileName);
  // A folder is joined with exactly one "/".
  EXPECT_EQ(EngineLibraryPath("/opt/kiv"), std::string("/opt/kiv/") + kEngineLibraryFileName);
  EXPECT_EQ(EngineLibraryPath("/opt/kiv/"), std::string("/opt/kiv/") + kEngineLibraryFileName);
  // No module holds a null address or a stack address.
  int Local = 0;
  EXPECT_EQ(plat::ModuleFileOf(nullptr), "");
  EXPECT_EQ(plat::ModuleFolderOf(&Local), "");
}

TEST(LoadDLL, BindsTheExportsOfItsForm) {
  TEngineLibrary Library;
  ASSERT_EQ(BindEngineLibrary(Library, false, kEngineFolder), "");
  EXPECT_NE(Library.Handle, nullptr);
  EXPECT_NE(Library.Analyze, nullptr);
  EXPECT_EQ(Library.AnalyzeAnsi, nullptr);
  EXPECT_NE(Library.Cancel, nullptr);
  EXPECT_NE(Library.FreeString, nullptr);
  EXPECT_TRUE(Library.CanAnalyze());

  // Binding again (here in the ANSI form) first lets go of the earlier binding.
  ASSERT_EQ(BindEngineLibrary(Library, true, kEngineFolder), "");
  EXPECT_EQ(Library.Analyze, nullptr);
  EXPECT_NE(Library.AnalyzeAnsi, nullptr);
  EXPECT_NE(Library.Cancel, nullptr);
  EXPECT_TRUE(Library.CanAnalyze());

  UnbindEngineLibrary(Library);
  ExpectUnbound(Library);
  UnbindEngineLibrary(Library);  // an unbound library is left alone
  ExpectUnbound(Library);
}

TEST(LoadDLL, FailsWithThePathItTriedAndItsReasonAndStaysUnbound) {
  TTempFolder Empty("-empty");
  TTempFolder NotALibrary("-text");
  std::ofstream(NotALibrary.Folder() + kEngineLibraryFileName) << "not a library\n";

  // The engine is already loaded in this process under the same file name:
  // that must not satisfy a binding from a folder that lacks the file.
  TEngineLibrary Loaded;
  ASSERT_EQ(BindEngineLibrary(Loaded, false, kEngineFolder), "");

  {
    TEngineLibrary Library;
    EXPECT_EQ(BindEngineLibrary(Library, false, Empty.Path.string()),
              "Error, could not find " + Empty.Folder() + kEngineLibraryFileName + " (0)");
    ExpectUnbound(Library);
  }
  // A file that is there but cannot be loaded: the loader's reason, and a
  // file cut short is refused before the loader maps it (it would fault on
  // the missing pages) and named as damaged.
  TTempFolder Truncated("-cut");
  const std::string Cut = Truncated.Folder() + kEngineLibraryFileName;
  fs::copy_file(kEngineFolder + "/" + kEngineLibraryFileName, Cut);
  fs::resize_file(Cut, 1 << 20);  // inside its code: the loader would fault on the data after it
  const std::string NotALibraryPath = NotALibrary.Folder() + kEngineLibraryFileName;
  const std::pair<const TTempFolder*, std::string> Unloadable[] = {
      {&NotALibrary, "Error, could not load " + NotALibraryPath + ": " + NotALibraryPath + ": "},
      {&Truncated, "Error, could not load " + Cut + ": " + Cut + " is damaged: it holds "}};
  for (const auto& [Folder, Start] : Unloadable) {
    TEngineLibrary Library;
    const std::string Failure = BindEngineLibrary(Library, false, Folder->Path.string());
    EXPECT_TRUE(Failure.starts_with(Start)) << Failure;
    ExpectUnbound(Library);
  }
  // A failing binding also lets go of what the library held before.
  EXPECT_NE(BindEngineLibrary(Loaded, false, Empty.Folder()), "");
  ExpectUnbound(Loaded);
}

TEST(LoadDLL, ALibraryWithoutTheExportsBindsNothingCallable) {
  TTempFolder Folder;
  fs::copy_file(KIV_NO_EXPORTS_LIBRARY, Folder.Path / kEngineLibraryFileName);
  TEngineLibrary Library;
  ASSERT_EQ(BindEngineLibrary(Library, false, Folder.Folder()), "");
  EXPECT_NE(Library.Handle, nullptr);
  EXPECT_EQ(Library.Analyze, nullptr);
  EXPECT_EQ(Library.Cancel, nullptr);
  EXPECT_EQ(Library.FreeString, nullptr);
  EXPECT_FALSE(Library.CanAnalyze());
  UnbindEngineLibrary(Library);
}

TEST(LoadDLL, TheModulesOwnBindingHandsItsFailureToBeShown) {
  // This test program has no engine beside it: the failure names the path.
  std::vector<std::string> Shown;
  const auto Show = [&Shown](std::string_view Failure) { Shown.emplace_back(Failure); };
  const std::string Failure = OpenEngineLibrary(false, {}, Show);
  EXPECT_EQ(Failure, "Error, could not find " + OwnModuleFolder() + kEngineLibraryFileName + " (0)");
  EXPECT_EQ(Shown, std::vector<std::string>{Failure});
  ExpectUnbound(EngineLibrary());

  Shown.clear();
  EXPECT_EQ(OpenEngineLibrary(false, kEngineFolder, Show), "");
  EXPECT_TRUE(Shown.empty());
  EXPECT_TRUE(EngineLibrary().CanAnalyze());
  CloseEngineLibrary();
  ExpectUnbound(EngineLibrary());
}

}  // namespace
}  // namespace kiv
