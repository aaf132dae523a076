// The engine library as its callers see it: loaded with dlopen, bound by
// name, exporting its four functions and nothing else.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/VoxcoreExports.h"
#include "platform/Utf.h"

namespace kiv {
namespace {

// The names of the symbols a shared object defines in its dynamic symbol
// table (what another module can bind).
template <class Ehdr, class Shdr, class Sym>
std::set<std::string> DefinedDynamicSymbols(const std::vector<char>& Image) {
  // A file that could not be read arrives here as an empty image and gives an empty set, so the
  // comparison with the expected names fails instead of the header being read from too few bytes.
  std::set<std::string> Names;
  if (Image.size() < sizeof(Ehdr)) return Names;
  Ehdr Header;
  std::memcpy(&Header, Image.data(), sizeof Header);
  // Headers are copied out with memcpy because their offsets in the byte buffer promise no
  // alignment. An index whose header would run past the image returns the zeroed S, whose type is
  // SHT_NULL, so the scan below passes over it.
  auto SectionAt = [&](std::size_t Index) {
    Shdr S{};
    const std::size_t At = Header.e_shoff + Index * Header.e_shentsize;
    if (At + sizeof S <= Image.size()) std::memcpy(&S, Image.data() + At, sizeof S);
    return S;
  };
  for (std::size_t I = 0; I < Header.e_shnum; ++I) {
    const Shdr Section = SectionAt(I);
    // The dynamic table is the one the loader binds from. The ordinary symbol table also lists
    // internal names, which would break the exact comparison.
    if (Section.sh_type != SHT_DYNSYM) continue;
    // For a symbol table section, sh_link is the index of the section holding its strings.
    const Shdr Strings = SectionAt(Section.sh_link);
    for (std::size_t Off = 0; Off + sizeof(Sym) <= Section.sh_size; Off += sizeof(Sym)) {
      Sym S;
      std::memcpy(&S, Image.data() + Section.sh_offset + Off, sizeof S);
      // Undefined symbols are the library's imports, not its exports, and the table's first entry
      // is a null symbol without a name.
      if (S.st_shndx == SHN_UNDEF || S.st_name == 0 || S.st_name >= Strings.sh_size) continue;
      Names.insert(std::string(Image.data() + Strings.sh_offset + S.st_name));
    }
  }
  return Names;
}

// The ELF class byte chooses the 32-bit or 64-bit structures, because their field widths differ.
// The size is tested before the byte is read, so an empty image falls through to the 64-bit
// reader, which returns no names.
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

// The handle must stay the first member: members are initialised in declaration order and the four
// dlsym calls use it. The function pointers hold only while the object lives, since its destructor
// unloads the library. Tests check Handle before they use a pointer.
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

// Collects one run's messages. Its own address is passed as the callback context, so it must stay
// in place until the call returns.
struct TStream {
  TFreeStringProc FreeString;
  std::vector<std::string> Lines;
  std::vector<std::thread::id> Threads;
  static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
    auto& Self = *static_cast<TStream*>(Context);
    Self.Lines.push_back(plat::Utf16ToUtf8(Message));
    Self.Threads.push_back(std::this_thread::get_id());
    // The message is released last, after its text has been copied into Lines, and by the
    // library's own function because the library handed it out.
    Self.FreeString(Message);
  }
};

TEST(VoxcoreLibrary, ARunThroughTheExportsEndsWithItsEndLine) {
  TEngine Engine;
  ASSERT_NE(Engine.Handle, nullptr) << dlerror();
  ASSERT_TRUE(Engine.Analyze && Engine.AnalyzeAnsi && Engine.Cancel && Engine.FreeString);
  // Before any run: nothing to cancel, nothing to free.
  Engine.Cancel();
  // This array lives on the test's stack, so FreeString must recognise that the string is not one
  // it gave out and leave it.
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
  // Both entry points must give the same stream for the same path, whether it comes as UTF-16 or
  // as bytes.
  EXPECT_EQ(Ansi.Lines, Stream.Lines);
  Engine.Cancel();  // after the runs
}

// The statistics line holds the time the parse took.
std::vector<std::string> WithoutTimes(std::vector<std::string> Lines) {
  // Lines is a copy, so the caller's stream keeps its times. For example "===Parsed 120 lines in 3
  // ms" becomes "===Parsed 120"; a line without " lines in " stays whole, because find then
  // returns npos.
  for (std::string& Line : Lines)
    if (Line.rfind("===Parsed ", 0) == 0) Line = Line.substr(0, Line.find(" lines in "));
  return Lines;
}

// The bundled example project through the exports: the whole stream, Busy
// for a call from inside the callback, and a cancel from inside it.
TEST(VoxcoreLibrary, TheDemoProjectRunsToTheEndAndCancelsFromInsideTheCallback) {
  // The process id keeps test processes that run side by side out of each other's folder.
  const std::filesystem::path LogRoot =
      std::filesystem::temp_directory_path() / ("kiv_library_" + std::to_string(::getpid()));
  std::filesystem::create_directories(LogRoot);
  ::setenv("XDG_CONFIG_HOME", LogRoot.c_str(), 1);
  TEngine Engine;
  ASSERT_NE(Engine.Handle, nullptr) << dlerror();
  TEngineOptions Options{};
  SetEngineOptionText(Options.SubprogramDisplay, "subprogram");
  // All 64 bits are set, so no section of either report is left out by its mask.
  Options.WarningsReportSections = Options.ReductionReportSections = ~uint64_t{0};
  Options.AlertsEnabled = Options.ReductionsEnabled = 1;
  const std::u16string Main = plat::Utf8ToUtf16(std::string(KIV_FIXTURES) + "/../../examples/Demo/Demo.dproj");

  TStream Whole{Engine.FreeString, {}, {}};
  CallAnalyze(Engine.Analyze, &Options, {&TStream::Receive, &Whole}, 119, u"Debug", Main.c_str(), nullptr, 0);
  // This must stop the test on failure, because the checks below index the last two lines.
  ASSERT_GE(Whole.Lines.size(), 3u);
  EXPECT_EQ(Whole.Lines.back().substr(0, 1), "#");
  EXPECT_NE(Whole.Lines.back(), "#");
  EXPECT_EQ(Whole.Lines[Whole.Lines.size() - 2], "Analysis completed");
  EXPECT_EQ(std::count_if(Whole.Lines.begin(), Whole.Lines.end(),
                          [](const std::string& L) { return L.rfind("===Parsed ", 0) == 0; }),
            1);
  for (std::thread::id Id : Whole.Threads) EXPECT_EQ(Id, std::this_thread::get_id());

  // Analyze from inside the callback hears Busy; the outer run goes on.
  TStream Outer{Engine.FreeString, {}, {}}, Inner{Engine.FreeString, {}, {}};
  // Records through Outer and acts once, on the first message: it either cancels or starts a
  // second analysis that reports to Inner.
  struct TNested {
    TEngine* Engine;
    TStream* Outer;
    TStream* Inner;
    const TEngineOptions* Options;
    const char16_t* Main;
    bool Cancel;
    static void KIV_STDCALL Receive(void* Context, char16_t* Message) {
      auto& Self = *static_cast<TNested*>(Context);
      // Read before the message is stored, since afterwards the list is no longer empty and the
      // action would not happen.
      const bool First = Self.Outer->Lines.empty();
      TStream::Receive(Self.Outer, Message);
      if (!First) return;
      if (Self.Cancel)
        Self.Engine->Cancel();
      else
        CallAnalyze(Self.Engine->Analyze, Self.Options, {&TStream::Receive, Self.Inner}, 119, nullptr, Self.Main,
                    nullptr, 0);
    }
  };
  TNested Nested{&Engine, &Outer, &Inner, &Options, Main.c_str(), false};
  CallAnalyze(Engine.Analyze, &Options, {&TNested::Receive, &Nested}, 119, u"Debug", Main.c_str(), nullptr, 0);
  EXPECT_EQ(Inner.Lines, std::vector<std::string>{"Busy"});
  // The refused inner call must leave no trace in the outer stream, so it is compared with the
  // undisturbed run, less the parse times.
  EXPECT_EQ(WithoutTimes(Outer.Lines), WithoutTimes(Whole.Lines));

  // Cancel from inside the callback: the next line is the cancel line, and
  // it is the last.
  TStream Cancelled{Engine.FreeString, {}, {}};
  // Inner may be null here because the cancelling branch does not touch it.
  TNested Cancelling{&Engine, &Cancelled, nullptr, &Options, Main.c_str(), true};
  CallAnalyze(Engine.Analyze, &Options, {&TNested::Receive, &Cancelling}, 119, u"Debug", Main.c_str(), nullptr, 0);
  EXPECT_EQ(Cancelled.Lines, (std::vector<std::string>{Whole.Lines[0], "@0;;;;Cancelled by user;0;0"}));

  // The next run starts clean.
  TStream Again{Engine.FreeString, {}, {}};
  CallAnalyze(Engine.Analyze, &Options, {&TStream::Receive, &Again}, 119, u"Debug", Main.c_str(), nullptr, 0);
  // Only the count and the last line are compared, as the statistics line may differ in its time.
  EXPECT_EQ(Again.Lines.size(), Whole.Lines.size());
  EXPECT_EQ(Again.Lines.back(), Whole.Lines.back());
  std::filesystem::remove_all(LogRoot);
}

}  // namespace
}  // namespace kiv
