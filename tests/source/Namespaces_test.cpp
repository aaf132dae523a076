/*
 * Checks how a unit name from a uses clause becomes either a list of names to look for or the
 * index of a module that is already loaded. Each case sets up a new TNamespaceHandler and passes
 * Resolve a callback that searches a small map of loaded modules. The outcome is read from
 * TriedNames and from the two output arguments. A second test covers IsNamespace and the helpers
 * that split unit names at their dots.
 */
#include "source/Namespaces.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/SeparatedLists.h"

namespace kiv {
namespace {

std::vector<std::string> Entries(const TStringList& L) {
  std::vector<std::string> R;
  for (int32_t i = 0; i < L.GetCount(); ++i) R.push_back(L.Get(i));
  return R;
}

// Changes ASCII letters only and leaves other bytes alone. Keys in Loaded must be written in lower
// case, or the lookup would miss them.
std::string Lower(std::string_view S) {
  std::string R(S);
  for (char& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return R;
}

TEST(NamespaceHandlerTest, Resolve) {
  // Tried lists the names that were recorded before the search ended. With "Winapi;System" and
  // "system.sysutils" loaded as 4, "SysUtils" and "Winapi.SysUtils" are recorded, then
  // "System.SysUtils" is found and gives 4 without being recorded itself.
  struct {
    const char* Name;
    const char* Prefixes;
    const char* Defaults;
    const char* UnitNamespace;
    std::map<std::string, int32_t> Loaded;  // module names (lower case) and indexes
    const char* Used;
    std::vector<std::string> Tried;
    int32_t AliasOf;  // -1: not a loaded module
  } const Cases[] = {
      {"prefixes, nothing loaded", "Winapi;System", "", "", {}, "SysUtils",
       {"SysUtils", "Winapi.SysUtils", "System.SysUtils"}, -1},
      {"qualified form loaded", "Winapi;System", "", "", {{"system.sysutils", 4}}, "SysUtils",
       {"SysUtils", "Winapi.SysUtils"}, 4},
      {"short form loaded", "System", "", "", {{"sysutils", 7}}, "System.SysUtils", {}, 7},
      {"dotted name, short form not loaded", "System", "", "", {}, "System.SysUtils",
       {"System.SysUtils", "System.System.SysUtils"}, -1},
      {"prefix listed twice", "System;System;;", "", "", {}, "Classes", {"Classes", "System.Classes"}, -1},
      {"unit namespace first, then defaults", "Winapi", "Vcl;System", "Vcl.Custom", {}, "Tools",
       {"Tools", "Vcl.Custom.Tools", "Vcl.Tools", "System.Tools", "Winapi.Tools"}, -1},
      {"letter case ignored", "SYSTEM", "", "", {{"system.classes", 3}}, "classes", {"classes"}, 3},
      // No unit namespace yet: an empty qualifier names no namespace.
      {"leading dot", "", "", "", {{"foo", 2}}, ".Foo", {".Foo"}, -1},
  };
  for (const auto& C : Cases) {
    TNamespaceHandler H;
    AddDelimitedText(C.Prefixes, H.NamespacePrefixes(), true);
    AddDelimitedText(C.Defaults, H.DefaultNamespaces(), true);
    H.SetUnitNamespace(C.UnitNamespace);
    // Returns -1 for a name that is not loaded, since 0 is a valid index.
    const TModuleIndexOf IndexOf = [&](std::string_view Name) {
      const auto It = C.Loaded.find(Lower(Name));
      return It == C.Loaded.end() ? -1 : It->second;
    };
    // Both start with values that Resolve should not produce by accident. IsAlias has to be set to
    // false actively, and -99 differs from the callback's -1, so storing a failed lookup would be
    // noticed.
    bool IsAlias = true;
    int32_t ModIdx = -99;
    H.Resolve(C.Used, IsAlias, ModIdx, IndexOf);
    EXPECT_EQ(Entries(H.TriedNames()), C.Tried) << C.Name;
    EXPECT_EQ(IsAlias, C.AliasOf >= 0) << C.Name;
    EXPECT_EQ(ModIdx, C.AliasOf >= 0 ? C.AliasOf : -99) << C.Name;  // set only for an alias
  }
}

TEST(NamespaceHandlerTest, NamespacesOfNames) {
  TNamespaceHandler H;
  EXPECT_FALSE(H.IsNamespace(""));
  H.NamespacePrefixes().Add("Winapi");
  H.DefaultNamespaces().Add("Vcl");
  H.SetUnitNamespace(NamespaceOfUnitName("Vcl.Custom.Grid"));
  EXPECT_EQ(H.UnitNamespace(), "Vcl.Custom");
  for (const char* Name : {"vcl.custom", "VCL", "winapi"}) EXPECT_TRUE(H.IsNamespace(Name)) << Name;
  // Only whole names match: "Vcl.Custom.Grid" starts with a known namespace but is not one. The
  // empty name is refused here as well as before any namespace was set.
  for (const char* Name : {"Vcl.Custom.Grid", "System", ""}) EXPECT_FALSE(H.IsNamespace(Name)) << Name;
  // The name is cut at its last dot, and a name without a dot comes back whole.
  EXPECT_EQ(NamespaceOfUnitName("Unit1"), "Unit1");
  EXPECT_EQ(NamespaceOfUnitName("A.B.C"), "A.B");
  EXPECT_FALSE(ContainsDot("Unit1"));
  EXPECT_TRUE(ContainsDot("System.Classes"));
}

}  // namespace
}  // namespace kiv
