// The IDE lookups of the target catalogue and the expansion of IDE macros,
// over a registry export holding the keys of a few IDE generations.
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/CompilerTargets.h"
#include "foundation/ProductFolders.h"

namespace {

using kiv::TCompilerTarget;
using TLines = std::vector<std::string>;

kiv::TStringList ListOf(const TLines& lines) {
  kiv::TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

TLines LinesOf(const kiv::TStringList& list) {
  TLines lines;
  for (int32_t i = 0; i < list.GetCount(); ++i) lines.push_back(list.Get(i));
  return lines;
}

class IdeRegistryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("KIV_REGISTRY", KIV_FIXTURES "/foundation/ide-registry.reg", 1);
    setenv("KivTestProcessVar", "from process", 1);
    // Names the cases expect the process environment not to answer.
    for (const char* name : {"BDS", "BDSBIN", "DELPHI", "PLATFORM", "Config", "X", "Q", "L", "MyLib"})
      UnsetIgnoringCase(name);
  }

  // Removes every environment variable whose name equals Name ignoring case.
  static void UnsetIgnoringCase(const std::string& name) {
    std::vector<std::string> found;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string key = entry.substr(0, entry.find('='));
      if (key.size() == name.size() && strncasecmp(key.c_str(), name.c_str(), key.size()) == 0) found.push_back(key);
    }
    for (const std::string& key : found) unsetenv(key.c_str());
  }

  // The documents folders as this machine reports them, "\" ensured.
  static std::string Docs() { return WithBackslash(kiv::GetDocumentsFolder()); }
  static std::string SharedDocs() { return WithBackslash(kiv::GetSpecialFolder(kiv::CSIDL_COMMON_DOCUMENTS)); }

  static std::string WithBackslash(std::string s) {
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
  }
};

TEST_F(IdeRegistryTest, IdeRootDirIsReadFromTheGivenKeyAsStored) {
  // The engine reads the newest IDE's key; a trailing "\" stays.
  EXPECT_EQ(kiv::GetIdeRootDir(), "C:\\Studio\\37.0\\");
  // A plug-in build passes the key of its own IDE.
  EXPECT_EQ(kiv::GetIdeRootDir("Software\\Embarcadero\\BDS\\23.0"), "C:\\Studio\\23.0");
  EXPECT_EQ(kiv::GetIdeRootDir("software\\embarcadero\\bds\\23.0"), "C:\\Studio\\23.0");
  // A number instead of a text, a key without "RootDir", a missing key.
  EXPECT_EQ(kiv::GetIdeRootDir("Software\\Embarcadero\\BDS\\22.0"), "");
  EXPECT_EQ(kiv::GetIdeRootDir("Software\\Embarcadero\\BDS\\21.0"), "");
  EXPECT_EQ(kiv::GetIdeRootDir("Software\\Embarcadero\\BDS\\99.0"), "");
}

TEST_F(IdeRegistryTest, EnvironmentVariablesComeFromTheTargetsIdeKey) {
  struct Case {
    const char* Name;
    int Code;
    const char* Value;
  };
  const Case cases[] = {
      {"BDS", 112, "E:\\Override"},  // Delphi 12: "Software\Embarcadero\BDS\23.0\Environment Variables"
      {"bds", 107, "E:\\Override"},
      {"BDS", 119, ""},              // another generation's key
      {"Origin", 8, "BDS 2.0"},
      {"Origin", 13, "BDS 5.0"},     // Delphi 2007 Win32 and .NET share a key
      {"Origin", 14, "BDS 5.0"},
      {"Origin", 9, ""},
      {"Number", 112, ""},           // not a text value
      {"Missing", 112, ""},
      {"Origin", 200, ""},           // no IDE key: the root key itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(kiv::ReadIdeEnvironmentVariable(c.Name, static_cast<TCompilerTarget>(c.Code)), c.Value)
        << c.Name << " for " << c.Code;
}

TEST_F(IdeRegistryTest, IdeUserDirIsBelowTheDocumentsFolder) {
  struct Case {
    int Code;
    const char* Folder;
  };
  const Case cases[] = {
      {3, ""},           {6, "BDS\\2.0"},     {7, "RAD Studio"},   {34, "RAD Studio\\12.0"},
      {35, "Studio\\14.0"}, {97, "Studio\\22.0"}, {127, "Studio\\37.0"}, {200, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kiv::GetIdeUserDir(static_cast<TCompilerTarget>(c.Code)), Docs() + c.Folder) << "code " << c.Code;
}

TEST_F(IdeRegistryTest, BuiltInMacros) {
  struct Case {
    const char* Name;
    int Code;
    bool Resolved;
    std::string Value;
  };
  const std::string docs = Docs();
  const std::string shared = SharedDocs();
  const Case cases[] = {
      // Root-based macros: one trailing "\" of RootDir removed.
      {"BDS", 17, true, "C:\\IDE"},
      {"bds", 17, true, "C:\\IDE"},
      {"DELPHI", 16, true, "C:\\D2010"},
      {"BDSBIN", 17, true, "C:\\IDE\\bin"},
      {"BDSBIN", 16, false, ""},
      {"BDSINCLUDE", 17, true, "C:\\IDE\\include"},
      {"BDSLIB", 119, true, "C:\\Studio\\37.0\\lib"},
      {"BDS", 100, true, ""},              // RootDir stored as a number
      {"DELPHI", 3, true, ""},             // no IDE key, no RootDir at the root
      {"BDSBIN", 200, true, "\\bin"},      // bytes above 127 pass the code test
      // Folders below the documents folders.
      {"BDSCatalogRepository", 46, false, ""},
      {"BDSCatalogRepository", 47, true, docs + "Embarcadero\\Studio\\16.0\\CatalogRepository"},
      {"BDSCatalogRepositoryAllUsers", 119, true, shared + "Embarcadero\\Studio\\37.0\\CatalogRepository"},
      {"BDSCOMMONDIR", 0, true, shared + "Embarcadero\\Studio\\"},
      {"BDSCOMMONDIR", 5, true, shared + "Embarcadero\\Studio\\5.0"},
      {"BDSCOMMONDIR", 8, true, shared + "Embarcadero\\Studio\\2.0"},
      {"BDSPLATFORMSDKSDIR", 23, false, ""},
      {"BDSPLATFORMSDKSDIR", 24, true, docs + "Embarcadero\\Studio\\SDKs"},
      {"BDSPROFILESDIR", 17, false, ""},
      {"BDSPROFILESDIR", 18, true, docs + "Embarcadero\\Studio\\Profiles"},
      {"BDSUSERDIR", 97, true, docs + "Studio\\22.0"},
      // Projects folder: the IDE's "Globals" key, else the documents default.
      {"BDSPROJECTSDIR", 3, true, "C:\\Delphi3\\Projects"},
      {"BDSPROJECTSDIR", 5, true, docs + "Embarcadero\\Studio\\Projects"},
      {"BDSPROJECTSDIR", 86, true, "P:\\Projects"},
      {"BDSPROJECTSDIR", 119, true, docs + "Embarcadero\\Studio\\Projects"},
      // A projects folder stored as a number reads as no value.
      {"BDSPROJECTSDIR", 100, true, docs + "Embarcadero\\Studio\\Projects"},
      {"PLATFORM", 14, true, "Win32"},
      {"Platform", 20, true, "OSX32"},
      {"PLATFORM", 127, true, "Win64ARM"},
      {"PLATFORM", 200, true, ""},
      // Not built in: other names, and blanks kept in the name.
      {"Config", 119, false, ""},
      {" BDS", 119, false, ""},
      {"BDS ", 119, false, ""},
  };
  for (const Case& c : cases) {
    std::string value = "stale";
    EXPECT_EQ(kiv::ResolveBuiltInIdeMacro(c.Name, value, static_cast<TCompilerTarget>(c.Code)), c.Resolved)
        << c.Name << " for " << c.Code;
    EXPECT_EQ(value, c.Value) << c.Name << " for " << c.Code;
  }
}

TEST_F(IdeRegistryTest, ResolutionAsksRegistryListProcessAndBuiltInsInTurn) {
  struct Case {
    const char* Name;
    int Code;
    TLines EnvList;
    bool Resolved;
    const char* Value;
  };
  const Case cases[] = {
      // The IDE's own environment variables come first.
      {"BDS", 112, {"BDS=C:\\x"}, true, "E:\\Override"},
      // The first list entry of the name wins; its name is trimmed, its value not.
      {"BDS", 119, {"BDS = C:\\x", "BDS=C:\\y"}, true, " C:\\x"},
      {"bds", 119, {"Other=1", "BDS=C:\\y"}, true, "C:\\y"},
      // An entry with an empty value (or no "=") stops the walk; the built-in answers.
      {"BDS", 119, {"BDS=", "BDS=C:\\y"}, true, "C:\\Studio\\37.0"},
      {"BDS", 119, {"BDS", "BDS=C:\\y"}, true, "C:\\Studio\\37.0"},
      // Empty or non-text registry values pass the name on.
      {"Blank", 112, {"Blank=b"}, true, "b"},
      {"Number", 112, {"Number=7"}, true, "7"},
      // The process environment, its names compared ignoring case.
      {"KIVTESTPROCESSVAR", 119, {}, true, "from process"},
      {"KivTestProcessVar", 119, {"KivTestProcessVar=listed"}, true, "listed"},
      {"Config", 119, {"Platform=x"}, false, ""},
  };
  for (const Case& c : cases) {
    std::string value = "stale";
    EXPECT_EQ(kiv::ResolveIdeMacro(c.Name, value, static_cast<TCompilerTarget>(c.Code), ListOf(c.EnvList)),
              c.Resolved)
        << c.Name << " for " << c.Code;
    EXPECT_EQ(value, c.Value) << c.Name << " for " << c.Code;
  }
}

TEST_F(IdeRegistryTest, Expansion) {
  struct Case {
    const char* Text;
    int Code;
    TLines EnvList;
    const char* Expanded;
    TLines Log;
  };
  const Case cases[] = {
      {"x$()y", 119, {}, "x$()y", {}},
      {"a$(BDS", 119, {}, "a$(BDS", {}},
      {"no macro", 119, {}, "no macro", {}},
      // All occurrences go at the first, ignoring case; one log line in the
      // letter case of the first.
      {"$(bds)\\lib;$(BDS)\\bin", 17, {}, "C:\\IDE\\lib;C:\\IDE\\bin", {"$(bds)=C:\\IDE"}},
      {"$(PLATFORM)\\$(Config)", 18, {}, "Win32\\$(Config)", {"$(PLATFORM)=Win32", "Not found: $(Config)"}},
      {"$(PLATFORM)\\$(Config)", 18, {"Config=Debug"}, "Win32\\Debug", {"$(PLATFORM)=Win32", "$(Config)=Debug"}},
      // Unresolved references are logged once per occurrence.
      {"$(X);$(x)", 119, {}, "$(X);$(x)", {"Not found: $(X)", "Not found: $(x)"}},
      {"$(BDSBIN)", 16, {}, "$(BDSBIN)", {"Not found: $(BDSBIN)"}},
      // One reference named A$(B; blanks stay in names.
      {"$(A$(B)", 119, {}, "$(A$(B)", {"Not found: $(A$(B)"}},
      {"$( BDS)", 119, {}, "$( BDS)", {"Not found: $( BDS)"}},
      // An empty value replaces the reference; the log line ends in "=".
      {"$(DELPHI)\\x", 3, {}, "\\x", {"$(DELPHI)="}},
      // An inserted value is not expanded again...
      {"$(MyLib)", 119, {}, "D:\\libs\\$(Platform)", {"$(MyLib)=D:\\libs\\$(Platform)"}},
      // ...but a later reference to a name replaces it everywhere, and the
      // scan goes on after the value that took the later reference's place.
      {"$(MyLib);$(Platform);$(Q)", 119, {}, "D:\\libs\\Win64;Win64;$(Q)",
       {"$(MyLib)=D:\\libs\\$(Platform)", "$(Platform)=Win64", "Not found: $(Q)"}},
      // A value holding its own reference is inserted once per occurrence.
      {"$(L)$(L)", 119, {"L=$(L)x"}, "$(L)x$(L)x", {"$(L)=$(L)x"}},
      {"$(L);$(L)", 119, {"L=$(L)$(L)"}, "$(L)$(L);$(L)$(L)", {"$(L)=$(L)$(L)"}},
  };
  for (const Case& c : cases) {
    const kiv::TStringList env = ListOf(c.EnvList);
    kiv::TStringList log;
    EXPECT_EQ(kiv::ExpandIdeMacros(c.Text, static_cast<TCompilerTarget>(c.Code), env, &log), c.Expanded) << c.Text;
    EXPECT_EQ(LinesOf(log), c.Log) << c.Text;
    // Without a log the text comes out the same.
    EXPECT_EQ(kiv::ExpandIdeMacros(c.Text, static_cast<TCompilerTarget>(c.Code), env, nullptr), c.Expanded)
        << c.Text;
  }
}

TEST_F(IdeRegistryTest, ValuesThatMultiplyEachOtherStopAtTheSizeBound) {
  // Each name's value holds the next name twice, and every name also stands
  // in the text: every step doubles the text, which the expansion must not
  // follow for ever.
  kiv::TStringList env;
  std::string text;
  const int kNames = 40;
  for (int i = 0; i < kNames; ++i) {
    const std::string next = "$(N" + std::to_string(i + 1) + ")";
    env.Add("N" + std::to_string(i) + "=" + next + next);
    text += "$(N" + std::to_string(i) + ")";
  }
  kiv::TStringList log;
  const std::string expanded = kiv::ExpandIdeMacros(text, 119, env, &log);
  EXPECT_LE(expanded.size(), std::size_t(1) << 20);
  ASSERT_GT(log.GetCount(), 0);
  const std::string& last = log.Get(log.GetCount() - 1);
  EXPECT_EQ(last.rfind("Text too long, expansion stopped at $(N", 0), 0u) << last;
}

TEST_F(IdeRegistryTest, AnUnclosedReferenceEndsTheScan) {
  // References before it are expanded; from the first "$(" without a ")"
  // on, the text stays as it is. Millions of unclosed openings must not be
  // rescanned one by one.
  std::string tail;
  for (int i = 0; i < (1 << 21); ++i) tail += "$(";
  kiv::TStringList log;
  EXPECT_EQ(kiv::ExpandIdeMacros("$(PLATFORM)" + tail, 119, kiv::TStringList(), &log), "Win64" + tail);
  EXPECT_EQ(LinesOf(log), TLines{"$(PLATFORM)=Win64"});
}

}  // namespace
