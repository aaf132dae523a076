// Damaged project option files (.dproj, .bdsproj, .dof, .opt): every variant
// of the valid fixtures is read or rejected with one of the engine's own
// errors; nothing else is thrown, nothing crashes or hangs. Where
// ReadProjectOptionFile reports a failure, the failure is an engine error of
// the file's own reader, with the same message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Robustness.h"
#include "foundation/FilePaths.h"
#include "foundation/IniFiles.h"
#include "source/XmlFiles.h"
#include "source/ProjectReader.h"
#include "source/ParserOptions.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

const std::string kDir = KIV_FIXTURES "/source/options/";

class ProjectReaderRobustness : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kiv_options_robust_" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    Project = (Dir / "P.dpr").string();
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Reads the option file of P.dpr for Target as the run does; when that
  // fails, the file's own reader raises an engine error of that message.
  void ReadOptions(const std::string& Bytes, TCompilerTarget Target, std::string Configuration = "") const {
    const std::string File = OptionFileOf(Project, Target);
    SaveFileBytes(File, Bytes);
    TStringList Switches;
    if (Target >= 13) {
      TParserOptions O;
      SetDefaults(O, true);
      Switches.AddStrings(*O.Switches);
    }
    std::string SearchPath, UnitAliases, Defines, Namespaces, DefaultNamespace, Error;
    if (ReadProjectOptionFile(Project, Target, Configuration, Switches, SearchPath, UnitAliases, Defines, Namespaces,
                              DefaultNamespace, &Error))
      return;
    ASSERT_NE(Error, "");
    try {
      if (Target >= 13) {
        TDelphiProjectReader Reader(Target);
        Reader.Load(File);
      } else if (Target >= 8) {
        const TXmlFileSimpleReader Lines(File);
      } else {
        const TMemIniFile Ini(File);
      }
      ADD_FAILURE() << "the reader reads what ReadProjectOptionFile reported: " << Error;
    } catch (const EKivError& E) {
      EXPECT_EQ(E.what(), Error);
    }
  }

  fs::path Dir;
  std::string Project;
};

TEST_F(ProjectReaderRobustness, DamagedDprojFilesAreReadOrRejected) {
  const std::string App = LoadFileBytes(kDir + "App.dproj");
  const std::string Early = LoadFileBytes(kDir + "Early.dproj");
  ASSERT_FALSE(App.empty());
  ASSERT_FALSE(Early.empty());
  kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(App, 31, 150), [&](const std::string& Bytes) {
    ReadOptions(Bytes, 118, "Debug");
    ReadOptions(Bytes, 122);  // Android: other groups of the chain
  });
  // The main source is read line by line, with three attempts at a file that
  // does not decode: read from the variants of the file without a mark.
  kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(Early, 32, 100), [&](const std::string& Bytes) {
    ReadOptions(Bytes, 13);
    ReadDprojMainSource(OptionFileOf(Project, 13));
  });
}

TEST_F(ProjectReaderRobustness, HugeAndDeeplyNestedDprojFiles) {
  const std::string Head = "<Project><PropertyGroup><Config>Debug</Config></PropertyGroup>\n";
  static constexpr char kNulInName[] = "<Project><PropertyGroup><Config>De\0bug</Config></PropertyGroup></Project>";
  std::string Deep = "<Project>";
  for (int I = 0; I < 10000; ++I) Deep += "<PropertyGroup Condition=\"'$(Base)'!=''\">";
  std::string Conditions = Head + "<PropertyGroup Condition=\"";
  for (int I = 0; I < 100000; ++I) Conditions += I % 2 ? "$(" : "$(C" + std::to_string(I) + ")";
  std::string ManyGroups = Head;
  for (int I = 0; I < 20000; ++I)
    ManyGroups += "<PropertyGroup Condition=\"'$(Config)'=='Debug'\"><CfgParent>Base</CfgParent><Cfg_" +
                  std::to_string(I) + ">true</Cfg_" + std::to_string(I) + "></PropertyGroup>\n";
  const std::vector<kivtest::TVariant> Variants = {
      {"10,000 nested groups, unclosed", Deep},
      {"10,000 nested groups", Deep + std::string(10000 * 16, ' ') + "</Project>"},
      {"100,000 property references in a condition",
       Conditions + "\"><DCC_Define>X</DCC_Define></PropertyGroup></Project>"},
      {"20,000 configuration groups", ManyGroups + "</Project>"},
      {"long value", Head + "<PropertyGroup Condition=\"'$(Base)'!=''\"><DCC_Define>" + std::string(1 << 20, 'D') +
                         ";$(DCC_Define)</DCC_Define></PropertyGroup></Project>"},
      {"entities", "<!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" + Head +
                       "<PropertyGroup Condition=\"'$(Base)'!=''\"><DCC_Define>&b;&b;&b;</DCC_Define>"
                       "</PropertyGroup></Project>"},
      {"no root", ""},
      {"text only", "Debug"},
      {"NUL in a name", std::string(kNulInName, sizeof kNulInName - 1)},
  };
  kivtest::ExpectReadOrEngineError(Variants, [&](const std::string& Bytes) {
    ReadOptions(Bytes, 119);
    ReadOptions(Bytes, 119, "Release");
  });
}

TEST_F(ProjectReaderRobustness, DamagedOlderOptionFilesAreReadOrRejected) {
  struct {
    const char* Fixture;
    TCompilerTarget Target;
    uint32_t Seed;
  } const Cases[] = {{"Mid.bdsproj", 9, 33}, {"Old.dof", 7, 34}, {"Old.opt", 1, 35}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Fixture);
    const std::string Valid = LoadFileBytes(kDir + C.Fixture);
    ASSERT_FALSE(Valid.empty());
    kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(Valid, C.Seed, 200),
                                     [&](const std::string& Bytes) { ReadOptions(Bytes, C.Target); });
  }
}

}  // namespace
}  // namespace kiv
