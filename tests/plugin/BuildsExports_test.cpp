// Every plug-in library of this build's processor exists in the deliverables
// folder under its deliverable's name and offers the IDE exactly one entry,
// INITWIZARD0001: nothing of the plug-in's units, nor of the libraries
// linked into it, may clash with the IDE's own symbols.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/IdeVersion.h"

namespace kiv {
namespace {

std::vector<std::string> ThisProcessorsBuilds() {
  std::vector<std::string> Names;
  std::stringstream List(KIV_PLUGIN_BUILDS);
  for (std::string Name; std::getline(List, Name, ',');) Names.push_back(Name);
  return Names;
}

// The defined global symbols of the dynamic symbol table of an ELF shared
// library of either class; an empty list with Error set when the file is not one.
template <typename Ehdr, typename Shdr, typename Sym>
std::vector<std::string> DynamicExportsOf(const std::string& Image, int& Machine, std::string& Error) {
  std::vector<std::string> Names;
  if (Image.size() < sizeof(Ehdr)) return Error = "too short", Names;
  Ehdr Header;
  std::memcpy(&Header, Image.data(), sizeof Header);
  Machine = Header.e_machine;
  if (Header.e_shoff == 0 || Header.e_shentsize != sizeof(Shdr) ||
      Header.e_shoff + static_cast<uint64_t>(Header.e_shnum) * sizeof(Shdr) > Image.size()) {
    return Error = "no section table", Names;
  }
  auto SectionAt = [&](std::size_t I) {
    Shdr S;
    std::memcpy(&S, Image.data() + Header.e_shoff + I * sizeof(Shdr), sizeof S);
    return S;
  };
  for (std::size_t I = 0; I < Header.e_shnum; ++I) {
    const Shdr Dyn = SectionAt(I);
    if (Dyn.sh_type != SHT_DYNSYM || Dyn.sh_link >= Header.e_shnum) continue;
    const Shdr Str = SectionAt(Dyn.sh_link);
    if (Dyn.sh_offset + Dyn.sh_size > Image.size() || Str.sh_offset + Str.sh_size > Image.size()) {
      return Error = "symbol table out of the file", Names;
    }
    for (std::size_t Off = 0; Off + sizeof(Sym) <= Dyn.sh_size; Off += sizeof(Sym)) {
      Sym S;
      std::memcpy(&S, Image.data() + Dyn.sh_offset + Off, sizeof S);
      const unsigned Bind = S.st_info >> 4;
      if (S.st_shndx == SHN_UNDEF || (Bind != STB_GLOBAL && Bind != STB_WEAK) || S.st_name >= Str.sh_size) continue;
      Names.emplace_back(Image.data() + Str.sh_offset + S.st_name);
    }
    return Names;
  }
  return Error = "no dynamic symbol table", Names;
}

std::vector<std::string> DynamicExports(const std::string& File, int& Machine, std::string& Error) {
  std::ifstream In(File, std::ios::binary);
  const std::string Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (Image.size() < EI_NIDENT || std::memcmp(Image.data(), ELFMAG, SELFMAG) != 0) {
    Error = "not an ELF file";
    return {};
  }
  if (Image[EI_CLASS] == ELFCLASS32) return DynamicExportsOf<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(Image, Machine, Error);
  return DynamicExportsOf<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(Image, Machine, Error);
}

TEST(BuildsExports, EachBuildOfThisProcessorExportsOnlyTheWizardEntry) {
  const std::vector<std::string> Builds = ThisProcessorsBuilds();
  // The builds of the table for this processor, no more and no fewer.
  std::size_t Expected = 0;
  for (const TKivBuild& B : kKivBuilds) Expected += B.Is64Bit == (sizeof(void*) == 8) ? 1 : 0;
  ASSERT_EQ(Builds.size(), Expected);
  for (const std::string& Name : Builds) {
    SCOPED_TRACE(Name);
    const TKivBuild* B = FindBuild(Name);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Is64Bit, sizeof(void*) == 8);
    std::string Error;
    int Machine = EM_NONE;
    const std::vector<std::string> Exports =
        DynamicExports(std::string(KIV_DELIVERABLES_DIR) + "/lib" + Name + ".so", Machine, Error);
    ASSERT_TRUE(Error.empty()) << Error;
    EXPECT_EQ(Machine, B->Is64Bit ? EM_X86_64 : EM_386);
    EXPECT_EQ(Exports, std::vector<std::string>{"INITWIZARD0001"});
  }
}

}  // namespace
}  // namespace kiv
