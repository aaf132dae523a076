#pragma once
// The Free Pascal source tree that Debian's fpc-source package installs
// (scripts/setup installs it): real Pascal input for the source-reading
// tests and benchmarks.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/TextEncoding.h"
#include "source/SourceFiles.h"

namespace kivtest {

inline const std::filesystem::path& FpcSourceRoot() {
  static const std::filesystem::path Root = "/usr/share/fpcsrc";
  return Root;
}

// A Pascal source or include file by its extension: .pas, .pp, .inc, .lpr or
// .dpr, in any letter case.
inline bool IsPascalSourceFile(const std::filesystem::path& Path) {
  std::string Ext = Path.extension().string();
  for (char& C : Ext) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + ('a' - 'A') : C);
  return Ext == ".pas" || Ext == ".pp" || Ext == ".inc" || Ext == ".lpr" || Ext == ".dpr";
}

// Every Pascal source file under Root (regular files, links not followed),
// sorted by path; empty when Root does not exist.
inline std::vector<std::filesystem::path> ListPascalSourceFiles(const std::filesystem::path& Root) {
  std::vector<std::filesystem::path> Files;
  std::error_code Ec;
  if (!std::filesystem::is_directory(Root, Ec)) return Files;
  const auto Options = std::filesystem::directory_options::skip_permission_denied;
  for (std::filesystem::recursive_directory_iterator It(Root, Options, Ec), End; !Ec && It != End; It.increment(Ec)) {
    if (It->is_regular_file(Ec) && IsPascalSourceFile(It->path())) Files.push_back(It->path());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

// The fixed sample of the real-input tests, relative to the version folder.
// Varied on purpose: the compiler, the run-time library with its assembler
// routines, packages with generics, long lines, byte-order marks, UTF-8 and
// Latin-1 text, CR LF line ends, character codes and bracket digraphs.
inline constexpr const char* kFpcSample[] = {
    "compiler/scanner.pas",
    "compiler/x86/aasmcpu.pas",
    "compiler/pdecsub.pas",
    "compiler/ncal.pas",
    "rtl/inc/system.inc",
    "rtl/objpas/sysutils/sysstr.inc",
    "rtl/objpas/unicodedata.pas",
    "rtl/objpas/classes/classes.inc",
    "rtl/android/jvm/androidr14.inc",
    "rtl/i386/i386.inc",
    "rtl/x86_64/x86_64.inc",
    "packages/fcl-passrc/src/pscanner.pp",
    "packages/fcl-passrc/src/pasresolver.pp",
    "packages/pastojs/src/fppas2js.pp",
    "packages/fcl-json/tests/testjsonparser.pp",
    "packages/x11/src/xft.pas",
    "packages/numlib/src/typ.pas",
    "packages/fcl-xml/src/xmlwrite.pp",
    "packages/fcl-xml/src/htmldefs.pp",
    "packages/fcl-registry/tests/regtestframework.pp",
    "packages/rtl-generics/src/generics.collections.pas",
    "packages/winunits-jedi/src/jwaaccctrl.pas",
    "packages/univint/src/HIButtonViews.pas",
    "packages/fcl-db/src/base/db.pas",
    "packages/fcl-base/src/inifiles.pp",
    "packages/fpmake.pp",
    "packages/fv/src/views.pas",
    "packages/gtk2/src/gtkhtml/gtkhtml.pas",
    "packages/fcl-stl/src/gvector.pp",
    "packages/fcl-image/src/fpimage.pp",
    "packages/aspell/src/aspelldyn.pp",
};

// The version folder under the root that holds the sample (the tree has
// one); empty when the tree is not installed.
inline std::filesystem::path FpcSampleRoot() {
  std::error_code Ec;
  for (const auto& Entry : std::filesystem::directory_iterator(FpcSourceRoot(), Ec))
    if (Entry.is_directory(Ec) && std::filesystem::exists(Entry.path() / kFpcSample[0], Ec)) return Entry.path();
  return {};
}

// The UTF-8 text of a source file as the engine reads it (byte-order mark,
// else UTF-8 when valid, else the ANSI code page).
inline std::string ReadSourceText(const std::filesystem::path& Path, kiv::TAnsiDecoder& Ansi) {
  std::string Text;
  kiv::DecodeSourceBytes(kiv::LoadFileBytes(Path.string()), Ansi, Text);
  return Text;
}

// Every Pascal source file of the tree, read and decoded once per process
// (benchmarks time the work on the texts, not the reading).
struct TFpcTree {
  std::vector<std::filesystem::path> Paths;
  std::vector<std::string> Texts;
  int64_t Bytes = 0;
  int64_t Lines = 0;    // line ends, and a last line without one
  int64_t Skipped = 0;  // files that do not decode
};

inline const TFpcTree& LoadedFpcTree() {
  static const TFpcTree Tree = [] {
    TFpcTree T;
    kiv::TAnsiDecoder Ansi;
    for (const auto& Path : ListPascalSourceFiles(FpcSourceRoot())) {
      try {
        std::string Text = ReadSourceText(Path, Ansi);
        T.Bytes += static_cast<int64_t>(Text.size());
        T.Lines += std::count(Text.begin(), Text.end(), '\n');
        if (!Text.empty() && Text.back() != '\n') ++T.Lines;
        T.Paths.push_back(Path);
        T.Texts.push_back(std::move(Text));
      } catch (const kiv::EKivError&) {
        ++T.Skipped;
      }
    }
    return T;
  }();
  return Tree;
}

}  // namespace kivtest
