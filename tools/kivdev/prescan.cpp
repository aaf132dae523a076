// kivdev prescan [--target N] [--define X]... FILE: loads a source file with
// its include files as the engine does and pre-scans it; one line per
// source line:
//   <status> TAB <file index> TAB <file line> TAB <text>
// status: the line status's name ("stCode"); file index: 0 for the file
// itself, 1 and up for its include files in load order; file line: the
// 1-based line number within that file; text: the line as the parser reads
// it (comments and directives cut out, inactive code blanked), with
// backslash and control bytes written as \\ and \xNN. The target (default
// 119) chooses the predefined symbols and the language level; each --define
// adds a conditional symbol. Missing include files are left in the text.
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/TextRoutines.h"
#include "foundation/FilePaths.h"
#include "kivdev.h"
#include "model/AnalysisGlobals.h"
#include "platform/BigStackThread.h"
#include "platform/Paths.h"
#include "source/Directives.h"
#include "source/CodeLines.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace {

void WriteEscaped(std::ostream& Out, std::string_view Text) {
  for (const char Ch : Text) {
    const auto C = static_cast<unsigned char>(Ch);
    if (C == '\\') {
      Out << "\\\\";
    } else if (C < 0x20 || C == 0x7F) {
      char Hex[5];
      std::snprintf(Hex, sizeof Hex, "\\x%02X", C);
      Out << Hex;
    } else {
      Out << Ch;
    }
  }
}

int RunPrescan(const kivdev::Args& Args, std::ostream& Out, std::ostream& Err) {
  int Target = kiv::DefaultCompilerTarget;
  std::string FileName;
  std::string Defines;
  bool Usage = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    if (Args[I] == "--target" && I + 1 < Args.size()) {
      if (!kivdev::ParseTargetArg(Args[++I], Target) || Target > 127) Usage = true;
    } else if (Args[I] == "--define" && I + 1 < Args.size()) {
      if (!Defines.empty()) Defines += ';';
      Defines += Args[++I];
    } else if (FileName.empty() && !Args[I].empty() && Args[I][0] != '-') {
      FileName = Args[I];
    } else {
      Usage = true;
    }
  }
  if (Usage || FileName.empty()) {
    Err << "usage: kivdev prescan [--target N] [--define X]... FILE\n";
    return 2;
  }
  if (kiv::IsRelativePath(FileName)) FileName = kiv::CanonicalPath(plat::CurrentDirectory(), FileName);

  int Code = 0;
  plat::RunWithBigStack([&] {
    try {
      const auto T = static_cast<kiv::TCompilerTarget>(Target);
      kiv::TAnalysisGlobals Globals;
      Globals.Settings.Target = T;
      Globals.Settings.ReportMissingIncludes = false;
      kiv::TSourceModuleList& Modules = kiv::InstallSourceModules(Globals);
      kiv::TParserOptions Options;
      kiv::CreateSwitchList(Options);
      kiv::SetDefaults(Options, true);
      kiv::TDirectiveHandler Directives(Defines, Options.Switches, "", T, &Globals);

      const std::string Ext = kiv::ExtractFileExt(FileName);
      const uint8_t Kind = kiv::SameText(Ext, ".dpr")   ? kiv::mkProgram
                           : kiv::SameText(Ext, ".dpk") ? kiv::mkPackage
                                                        : kiv::mkUnit;
      kiv::TSourceModule& Module =
          kiv::TSourceModule::Create(Modules, 0, nullptr, nullptr, kiv::ExtractFilePath(FileName), FileName,
                                     kiv::ExtractFileBaseName(FileName), &Directives, Kind);
      Module.LoadAndParse();
      if (!Module.Loaded) {
        Err << "Cannot find " << FileName << "\n";
        Code = 1;
        return;
      }
      const kiv::TCodeLines& Lines = Module.Lines;
      for (int32_t Pos = 0; Pos < Lines.Count(); ++Pos) {
        Out << kiv::CodeLineStatusName(Lines.StatusAt(Pos)) << '\t' << Lines.FileIndexAt(Pos) << '\t'
            << Lines.FileLineAt(Pos) + 1 << '\t';
        WriteEscaped(Out, Lines.LineTextAt(Pos));
        Out << '\n';
      }
    } catch (const kiv::EKivError& E) {
      Err << E.what() << "\n";
      Code = 1;
    }
  });
  return Code;
}

}  // namespace

KIVDEV_COMMAND("prescan", "[--target N] [--define X]... FILE", RunPrescan);
