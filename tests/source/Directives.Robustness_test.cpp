// Damaged conditions and directives: $IF conditions, and sources full of
// directives pre-scanned as a module's lines, in damaged variants and in
// extreme forms (10,000 nested blocks, 10,000 parentheses, directives over
// 100,000 lines, 50,000 directives or comments on one line). Each is
// evaluated or scanned, or stops with one of the engine's own errors;
// nothing else is thrown, nothing crashes or hangs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Robustness.h"
#include "model/AnalysisGlobals.h"
#include "source/Directives.h"
#include "source/CodeLines.h"
#include "source/ParserOptions.h"
#include "source/SourceModules.h"

namespace kiv {
namespace {

// Pre-scans Bytes as the lines of one module "D" (file "C:\src\D.pas").
void PreScan(const std::string& Bytes, TCompilerTarget Target = 119) {
  // Globals, options and handler are built anew on each call, so symbols defined or blocks left
  // open by one variant cannot affect the next.
  TAnalysisGlobals Globals;
  Globals.Settings.Target = Target;
  // The sources name include files such as missing.inc, so reporting of missing includes is turned
  // off. Suppression is turned on with the marker that the comments in kSource and one extreme
  // variant carry.
  Globals.Settings.ReportMissingIncludes = false;
  Globals.Settings.SuppressionEnabled = true;
  Globals.Settings.SuppressionMarker = "VRTOFF";
  TSourceModuleList& Modules = InstallSourceModules(Globals);
  // Maps a section code found after the marker to its number: CONV gives 8, OPTI gives 5, and
  // anything else, including damaged codes, gives 0.
  Modules.ReportCodeToSection = [](std::string_view Code) -> uint8_t {
    return Code == "CONV" ? 8 : Code == "OPTI" ? 5 : 0;
  };
  TParserOptions Options;
  CreateSwitchList(Options);
  SetDefaults(Options, true);
  // Options is declared before the handler that receives its switch list, so it is destroyed after
  // it. The symbol list has an empty entry between its two semicolons; DEBUG and X are in it, but
  // A is not.
  TDirectiveHandler Directives("DEBUG;;X", Options.Switches, "MyLib.Version > 2", Target, &Globals);
  TSourceModule& M =
      TSourceModule::Create(Modules, 0, nullptr, nullptr, "C:\\src", "C:\\src\\D.pas", "D", &Directives, mkUnit);
  M.FileList.Add("C:\\src\\D.pas");
  M.Lines.LoadFromStream(Bytes);
  M.Lines.ScanLines();
  // Has to follow ScanLines, because a block may still be closed on the very last line.
  Directives.CheckAllClosed();
}

// Mixes real directives with look-alikes inside a line comment, a brace comment, a quoted string
// and a triple-quoted text, which must not open or close blocks. The packed TRec takes 1 byte for
// A plus 4 words of 2 bytes, and its case has no stored tag, hence the 9 in the $IF.
constexpr const char* kSource =
    "unit D;\r\n"
    "{$DEFINE A}{$UNDEF B} (*$DEFINE C*)\r\n"
    "interface\r\n"
    "type TRec = packed record A: Byte; case Integer of 0: (B: array[0..3] of Word); end; {$A4}\r\n"
    "{$IF SizeOf(TRec) = 9}{$IFEND}\r\n"
    "{$IFDEF A} const X = 1; {$ELSE} const X = 2; {$ENDIF}\r\n"
    "{$IF Defined(A) and (CompilerVersion >= 20.0) or not Declared(Foo)}\r\n"
    "  {$IFNDEF B}\r\n"
    "  (*$IFOPT R+*) var R: Integer; (*$ENDIF*)\r\n"
    "  {$ELSEIF SizeOf(Pointer) = 8}\r\n"
    "  {$ENDIF}\r\n"
    "{$ELSE} const Y = 'x'; {$IFEND}\r\n"
    "{$R+}{$RANGECHECKS OFF}{$H-} var S: string; {$H+}\r\n"
    "{$SCOPEDENUMS ON} {$R 'res.res'} {$L obj.o} {$I missing.inc} {$SCOPEDENUMS OFF}\r\n"
    "{$IF RTLVersion<>36.0}{$ELSEIF MyLib.Version > 2}{$ELSE}{$ENDIF}\r\n"
    "implementation // a comment {$IFDEF X}\r\n"
    "{ a comment (*$ENDIF*) } const Q = '{$IFDEF Y}';\r\n"
    "const L = '''\r\n"
    "  {$ENDIF} text\r\n"
    "  ''';\r\n"
    "procedure P; begin end; // VRTOFF CONV OPTI3\r\n"
    "{$H-} type T = string; procedure Q(S: string); {$H+} x := 1; { VRTOFF CONV;OPTI2 } y;\r\n"
    "{$IFDEF\r\n"
    "  A}\r\n"
    "end.\r\n"
    "after the end\r\n";

TEST(DirectiveRobustness, DamagedSourcesWithDirectivesScanOrStop) {
  // The variants are made once and run for both targets, so a difference between the two runs
  // comes from the target alone.
  const std::vector<kivtest::TVariant> Variants = kivtest::DamagedVariants(kSource, 41, 160);
  for (const TCompilerTarget Target : {TCompilerTarget{0}, TCompilerTarget{119}}) {
    SCOPED_TRACE("target " + std::to_string(Target));
    kivtest::ExpectReadOrEngineError(Variants, [&](const std::string& Bytes) { PreScan(Bytes, Target); });
  }
}

TEST(DirectiveRobustness, DamagedConditionsEvaluate) {
  TAnalysisGlobals Globals;
  const TDirectiveHandler H("A;B", nullptr, "MyLib.Version > 2", 119, &Globals);
  for (const char* Condition :
       {"Defined(A) and (CompilerVersion >= 20.0) or not Declared(Foo)",
        "(RTLVersion <> 36) xor SizeOf(Pointer) = 8 and not (Defined(B) or False)",
        "SizeOf(LongInt) < SizeOf(NativeInt) and MyLib.Version > 2 and CompilerVersion<>37",
        "High(Integer) = MaxInt and (Depth >= -3) or Low(System.ShortInt) < $10"}) {
    SCOPED_TRACE(Condition);
    // The value of the condition is dropped: a damaged condition has no expected result, only the
    // duty to return or to raise an engine error.
    kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(Condition, 42, 300),
                                     [&](const std::string& Text) { H.EvaluateCondition(Text); });
  }
}

TEST(DirectiveRobustness, ExtremeDirectivesScanOrStop) {
  const int N = 10000;
  // Every $IF False in the nested variant is followed by $ELSEIF True, so the next level lies in a
  // taken branch and its conditions are evaluated too.
  const int Chain = 2000;     // evaluated conditions
  // Fifty thousand times the 11 characters of {$DEFINE A} make a line of 550,000. Copying the rest
  // of the line after each cut would move about 13.75 billion characters, which would show up as a
  // hang.
  const int OnALine = 50000;  // cut out of one line (linear, not once per rest of the line)
  const auto Repeat = [](const std::string& S, int Count) {
    std::string R;
    for (int I = 0; I < Count; ++I) R += S;
    return R;
  };
  const std::string Unit = "unit D;\ninterface\n";
  // The two unclosed variants leave this out, so their text ends inside the directive or comment.
  const std::string End = "implementation\nend.\n";
  // PreScan defines DEBUG but not A. Blocks on A are therefore skipped while their nesting still
  // has to be counted, whereas the open blocks on DEBUG are all active and remain for
  // CheckAllClosed.
  std::vector<kivtest::TVariant> Variants = {
      {"10,000 nested $IFDEF", Unit + Repeat("{$IFDEF A}\n", N) + Repeat("{$ENDIF}\n", N) + End},
      {"2,000 nested $IF, inactive",
       Unit + Repeat("{$IF False}\n{$ELSEIF True}\n", Chain) + Repeat("{$IFEND}\n", Chain) + End},
      {"10,000 open $IFDEF", Unit + Repeat("{$IFDEF DEBUG}", N) + End},
      {"10,000 $ENDIF too many", Unit + Repeat("{$ENDIF}", N) + End},
      {"10,000 $ELSE", Unit + "{$IFDEF A}" + Repeat("{$ELSE}", N) + "{$ENDIF}" + End},
      {"2,000 $ELSEIF", Unit + "{$IF False}" + Repeat("{$ELSEIF Defined(A)}\n", Chain) + "{$IFEND}" + End},
      {"10,000 parentheses",
       Unit + "{$IF " + std::string(N, '(') + "Defined(X)" + std::string(N, ')') + "}{$IFEND}" + End},
      {"10,000 open parentheses", Unit + "{$IF " + std::string(N, '(') + "Defined(X)}{$IFEND}" + End},
      {"10,000 nested Defined", Unit + "{$IF " + Repeat("Defined(", N) + "X" + std::string(N, ')') + "}{$IFEND}" + End},
      {"10,000 nots", Unit + "{$IF " + Repeat("not ", N) + "Defined(X)}{$IFEND}" + End},
      {"directive over 100,000 lines", Unit + "{$IFDEF" + Repeat("\n", 100000) + "A}{$ENDIF}" + End},
      {"unclosed directive", Unit + "{$IFDEF A" + Repeat("\nx", 100000)},
      {"unclosed comment", Unit + "(*" + Repeat("{$IFDEF A}\n", N)},
      {"directives on a line", Unit + Repeat("{$DEFINE A}", OnALine) + "\n" + End},
      {"comments on a line", Unit + Repeat("x{}(**)", OnALine) + "\n" + End},
      {"comments before a marker",
       Unit + Repeat("{}", OnALine) + "{ VRTOFF CONV;" + Repeat("OPTI;", OnALine) + "}\n" + End},
      {"short strings on a line", Unit + "{$H-}" + Repeat("s: string;", OnALine) + "\n" + End},
      {"long symbol", Unit + "{$DEFINE " + std::string(1 << 20, 'S') + "}\n" + End},
      {"long include name", Unit + "{$I " + std::string(1 << 20, 'i') + "}\n" + End},
      {"long switch list", Unit + "{$" + Repeat("R+,", 100000) + "}\n" + End},
      {"records of records of records", [&] {
         std::string Records = "type R0 = record A: Byte; end;\n";
         // Each record holds four fields of the one before, so R1 has 4 bytes, R2 has 16 and R40
         // has 4^40, or 2^80. That exceeds 64 bits from R32 on, and visiting every field without
         // remembering sizes would never finish.
         for (int I = 1; I <= 40; ++I) {
           const std::string Before = "R" + std::to_string(I - 1);
           Records += "R" + std::to_string(I) + " = record A: " + Before + "; B: " + Before + "; C: " + Before +
                      "; D: " + Before + "; end;\n";
         }
         return Unit + Records + "{$IF SizeOf(R40) > 0}{$IFEND}\n" + End;
       }()},
      {"10,000 nested records", Unit + "type R = record " + Repeat("A: record ", N) + Repeat("end; ", N) +
                                    "end;\n{$IF SizeOf(R) > 0}{$IFEND}\n" + End},
      {"a record of 10,000 fields",
       Unit + "type R = record " + Repeat("A: Byte; ", N) + "end;\n{$IF SizeOf(R) > 0}{$IFEND}\n" + End},
  };
  // Each form is placed twice, inside a skipped block and after its $ENDIF. With {$ENDIF} itself,
  // the first copy closes the block and the two that follow have nothing to close.
  for (const char* Empty : {"{$}", "(*$*)", "{$ }", "{$IF}", "{$IFDEF}", "{$IFNDEF}", "{$ELSEIF}", "{$ELSE}",
                            "{$IFOPT}", "{$IFOPT R}", "{$I}", "{$INCLUDE}", "{$R}", "{$L}", "{$DEFINE}", "{$UNDEF}",
                            "{$IFEND}", "{$ENDIF}", "{$SCOPEDENUMS}", "{$+}", "{$-}", "{$,}"})
    Variants.push_back({Empty, Unit + "{$IFDEF A}" + Empty + "{$ENDIF}" + Empty + "\n" + End});
  // The lambda is needed for the default target, since a plain pointer to PreScan would lose its
  // default argument.
  kivtest::ExpectReadOrEngineError(Variants, [](const std::string& Bytes) { PreScan(Bytes); });
}

}  // namespace
}  // namespace kiv
