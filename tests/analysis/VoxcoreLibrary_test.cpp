// The engine library as its callers see it: loaded with dlopen, bound by
// name, exporting its four functions and nothing else.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/Quibrex.Voxcore.Exports.h"
#include "platform/Utf.h"

namespace kiv {
namespace {

// The names of the symbols a shared object defines in its dynamic symbol
// table (what another module can bind).
template <class Ehdr, class Shdr, class Sym>
std::set<std::string> DefinedDynamicSymbols(const std::vector<char>& Image) {
  std::set<std::string> Names;
  if (Image.size() < sizeof(Ehdr)) return Names;
  Ehdr Header;
  std::memcpy(&Header, Image.data(), sizeof Header);
  auto SectionAt = [&](std::size_t Index) {
    Shdr S{};
    const std::size_t At = Header.e_shoff + Index * Header.e_shentsize;
    if (At + sizeof S <= Image.size()) std::memcpy(&S, Image.data() + At, sizeof S);
    return S;
  };
  for (std::size_t I = 0; I < Header.e_shnum; ++I) {
    const Shdr Section = SectionAt(I);
    if (Section.sh_type != SHT_DYNSYM) continue;
    const Shdr Strings = SectionAt(Section.sh_link);
    for (std::size_t Off = 0; Off + sizeof(Sym) <= Section.sh_size; Off += sizeof(Sym)) {
      Sym S;
      std::memcpy(&S, Image.data() + Section.sh_offset + Off, sizeof S);
      if (S.st_shndx == SHN_UNDEF || S.st_name == 0 || S.st_name >= Strings.sh_size) continue;
      Names.insert(std::string(Image.data() + Strings.sh_offset + S.st_name));
    }
  }
  return Names;
}

std::set<std::string> DefinedDynamicSymbols(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  const std::vector<char> Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (Image.size() > EI_CLASS && Image[EI_CLASS] == ELFCLASS32)
    return DefinedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(Image);
  return DefinedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(Image);
}

TEST(VoxcoreLibrary, ExportsExactlyItsFourFunctions) {
  EXPECT_EQ(DefinedDynamicSymbols(KIV_ENGINE_LIBRARY),
            (std::set<std::string>{"Analyze", "AnalyzeAnsi", "Cancel", "FreeString"}));
}

struct TEngine {
  void* Handle = dlopen(KIV_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  TAnalyzeProc Analyze = reinterpret_cast<TAnalyzeProc>(dlsym(Handle, "Analyze"));
  TAnalyzeAnsiProc AnalyzeAnsi = reinterpret_cast<TAnalyzeAnsiProc>(dlsym(Handle, "AnalyzeAnsi"));
  TCancelProc Cancel = reinterpret_cast<TCancelProc>(dlsym(Handle, "Cancel"));
  TFreeStringProc FreeString = reinterpret_cast<TFreeStringProc>(dlsym(Handle, "FreeString"));
  ~TEngine() {
    if (Handle != nullptr) dlclose(Handle);
  }
};

struct TStream {
  TFreeStringProc FreeString;
  std::vector<std::string> Lines;
  std::vector<std::thread::id> Threads;
  static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
    auto& Self = *static_cast<TStream*>(Context);
    Self.Lines.push_back(plat::Utf16ToUtf8(Message));
    Self.Threads.push_back(std::this_thread::get_id());
    Self.FreeString(Message);
  }
};

TEST(VoxcoreLibrary, ARunThroughTheExportsEndsWithItsEndLine) {
  TEngine Engine;
  ASSERT_NE(Engine.Handle, nullptr) << dlerror();
  ASSERT_TRUE(Engine.Analyze && Engine.AnalyzeAnsi && Engine.Cancel && Engine.FreeString);
  // Before any run: nothing to cancel, nothing to free.
  Engine.Cancel();
  char16_t NotOurs[] = u"x";
  Engine.FreeString(NotOurs);

  TEngineOptions Options{};
  TStream Stream{Engine.FreeString, {}, {}};
  const std::u16string Main = plat::Utf8ToUtf16(std::string(KIV_FIXTURES) + "/analysis/missing/None.dpr");
  CallAnalyze(Engine.Analyze, &Options, {&TStream::Receive, &Stream}, 119, nullptr, Main.c_str(), nullptr, 0);
  ASSERT_FALSE(Stream.Lines.empty());
  EXPECT_EQ(Stream.Lines.back(), "#");
  for (std::thread::id Id : Stream.Threads) EXPECT_EQ(Id, std::this_thread::get_id());

  TStream Ansi{Engine.FreeString, {}, {}};
  const std::string AnsiMain = std::string(KIV_FIXTURES) + "/analysis/missing/None.dpr";
  CallAnalyzeAnsi(Engine.AnalyzeAnsi, &Options, {&TStream::Receive, &Ansi}, 119, AnsiMain.c_str(), nullptr, 0);
  EXPECT_EQ(Ansi.Lines, Stream.Lines);
  Engine.Cancel();  // after the runs
}

}  // namespace
}  // namespace kiv
