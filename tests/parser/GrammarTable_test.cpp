// The grammar as a table: every statement form at every place a statement
// list or a single statement can end, and every procedural-type form before
// every kind of declaration. Each case is a whole unit parsed as the main
// module of a run; it must parse, and the model of the unit (every element,
// with its references) must be the one of the same unit with ";" written
// after the statement, or with a plain type in place of the procedural one
// for what follows that type. Absolute checks on both variants catch a
// misreading that both would share.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/ProjectParse.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"

namespace {

namespace fs = std::filesystem;

// One unit parsed as the main module of a run of its own.
struct TParsedText {
  std::string Error;               // the first message of a module that stopped
  std::vector<std::string> Model;  // the main module's elements, without statement numbers
  std::set<int32_t> SetLinesOfG;   // lines of the writes to the unit's variable G
  bool LocalsOfBOwnedByB = false;  // B's locals are declared in B
  bool RoutinesEndInOrder = false; // each routine's code ends before the next begins
};

TParsedText ParseText(const std::string& Text) {
  static std::atomic<int> Serial{0};
  const fs::path Dir =
      fs::temp_directory_path() / ("kiv_grammar_" + std::to_string(::getpid()) + "_" + std::to_string(++Serial));
  fs::create_directories(Dir);
  std::ofstream(Dir / "T.pas", std::ios::binary) << Text;
  TParsedText Out;
  {
    kiv::TProjectParseOptions Options;
    Options.Target = 119;
    kiv::TProjectParse Run(Options);
    const kiv::TProjectParseResult R = Run.Parse((Dir / "T.pas").string());
    for (const kiv::TParsedModule& M : R.Modules)
      if (!M.Ok && Out.Error.empty()) Out.Error = M.Error;
    // Statement numbers count the statements, empty ones too.
    static const std::regex StatementNumber(" StatSeqNo=[0-9]+");
    for (const std::string& Line : Run.DumpMainModule())
      Out.Model.push_back(std::regex_replace(Line, StatementNumber, ""));

    kiv::TAnalysisGlobals& G = Run.Globals();
    const kiv::TIdList& Vars = G.List(kiv::slVariables);
    kiv::TAbsSubprog* B = nullptr;
    const kiv::TIdList& Procs = G.List(kiv::slProcedures);
    std::vector<kiv::TAbsSubprog*> Routines;
    for (int32_t I = 0; I < Procs.Count(); ++I)
      if (kiv::TAbsSubprog* P = kiv::AsSubprog(Procs[I]); P != nullptr && P->CodeBeginsLoc != kiv::NoLoc) {
        Routines.push_back(P);
        if (P->GetName() == "B") B = P;
      }
    Out.RoutinesEndInOrder = true;
    for (size_t I = 0; I < Routines.size(); ++I) {
      const kiv::TAbsSubprog* P = Routines[I];
      if (P->CodeEndsLoc.Position < P->CodeBeginsLoc.Position) Out.RoutinesEndInOrder = false;
      for (size_t J = 0; J < Routines.size(); ++J) {
        const kiv::TAbsSubprog* Q = Routines[J];
        if (P->CodeBeginsLoc.Position < Q->CodeBeginsLoc.Position &&
            P->CodeEndsLoc.Position >= Q->CodeBeginsLoc.Position)
          Out.RoutinesEndInOrder = false;
      }
    }
    int Owned = 0;
    for (int32_t I = 0; I < Vars.Count(); ++I) {
      kiv::TAbsBaseElement* V = kiv::AsBase(Vars[I]);
      if (V == nullptr) continue;
      if (V->GetName() == "G" && !V->IsLocalScope()) {
        const kiv::TRefList& Refs = V->GetRefs();
        for (int32_t J = 0; J < Refs.Count(); ++J)
          if (Refs[J].Flags.Has(kiv::TRefFlag::Set)) Out.SetLinesOfG.insert(Refs[J].Loc.Position);
      }
      for (const char* Local : {"prepared", "Bits", "Pair"})
        if (V->GetName() == Local && B != nullptr && V->SubprogOwner == B) ++Owned;
    }
    Out.LocalsOfBOwnedByB = B == nullptr || Owned == 3;
  }
  std::error_code Ignored;
  fs::remove_all(Dir, Ignored);
  return Out;
}

// The lines of Text that hold Needle, counted from 0 as locations count them.
std::set<int32_t> LinesWith(const std::string& Text, const std::string& Needle) {
  std::set<int32_t> Lines;
  int32_t Line = 0;
  for (size_t Start = 0; Start < Text.size(); ++Line) {
    const size_t End = std::min(Text.find('\n', Start), Text.size());
    if (Text.substr(Start, End - Start).find(Needle) != std::string::npos) Lines.insert(Line);
    Start = End + 1;
  }
  return Lines;
}

std::string Lines(const std::set<int32_t>& Set) {
  std::string Out;
  for (int32_t L : Set) Out += std::to_string(L) + " ";
  return Out;
}

std::string Replace(std::string S, const std::string& From, const std::string& To) {
  for (size_t At = S.find(From); At != std::string::npos; At = S.find(From, At + To.size()))
    S.replace(At, From.size(), To);
  return S;
}

// The first line where two models differ, for the message.
std::string FirstDifference(const std::vector<std::string>& A, const std::vector<std::string>& B) {
  for (size_t I = 0; I < std::max(A.size(), B.size()); ++I) {
    const std::string L = I < A.size() ? A[I] : "<none>";
    const std::string R = I < B.size() ? B[I] : "<none>";
    if (L != R) return "line " + std::to_string(I) + ": '" + L + "' vs '" + R + "'";
  }
  return "";
}

// A test name made of the words of a case's name.
std::string TestName(const char* Words) {
  std::string Name;
  bool Upper = true;
  for (const char* C = Words; *C; ++C) {
    if (!std::isalnum(static_cast<unsigned char>(*C))) {
      Upper = true;
      continue;
    }
    Name += Upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*C))) : *C;
    Upper = false;
  }
  return Name;
}

// --- statements --------------------------------------------------------------------

// What a statement form needs of the place it stands in.
enum : unsigned {
  fIfWithoutElse = 1,  // an else after it would be its own
  fInline = 2,         // a declaration: only in a begin ... end block
  fLoopOnly = 4,       // Break and Continue
  fRoutineOnly = 8,    // goto: the label is the routine's
};

struct TForm {
  const char* Name;
  const char* Text;
  unsigned Needs = 0;
};

const TForm kForms[] = {
    {"assignment", "X := 1"},
    {"call", "P1(X)"},
    {"call without arguments", "P0"},
    {"if", "if X > 0 then X := 1", fIfWithoutElse},
    {"if with a block", "if X > 0 then begin X := 1 end", fIfWithoutElse},
    {"if/else", "if X > 0 then X := 1 else X := 2"},
    {"case", "case X of 1: X := 2; 2: X := 3 end"},
    {"case/else", "case X of 1: X := 2 else X := 3 end"},
    {"for to", "for I := 0 to 9 do X := I"},
    {"for downto", "for I := 9 downto 0 do begin X := I end"},
    {"for in", "for Ch in Str do X := Ord(Ch)"},
    {"while", "while X > 0 do Dec(X)"},
    {"while with a block", "while X > 0 do begin Dec(X) end"},
    {"repeat", "repeat Dec(X) until X = 0"},
    {"with", "with R do F := 1"},
    {"with a block", "with R do begin F := 1 end"},
    {"try/finally", "try X := 1 finally X := 2 end"},
    {"try/except", "try X := 1 except X := 2 end"},
    {"try/except/on/else", "try X := 1 except on E: EFail do X := 2 else X := 3 end"},
    {"raise", "raise EFail.Create('x')"},
    {"re-raise", "raise"},
    {"goto", "goto 10", fRoutineOnly},
    {"inline var", "var V: Integer := X", fInline},
    {"inline var without a type", "var W := X", fInline},
    {"inline const", "const K = 2", fInline},
    {"asm", "asm nop end"},
    {"begin/end", "begin X := 1 end"},
    {"Exit", "Exit"},
    {"Break", "Break", fLoopOnly},
    {"Continue", "Continue", fLoopOnly},
};

// What a place offers. "@" stands for the statement, "$" for the ";" after
// it (or nothing).
enum : unsigned {
  pBlock = 1,        // a begin ... end block
  pLoop = 2,         // inside a loop
  pBeforeElse = 4,   // an else follows
  pNoSemicolon = 8,  // ";" cannot be written: the variant with it is the statement in begin ... end
  pNested = 16,      // inside a routine's statement list: another statement may follow the place
  pSection = 32,     // the unit's initialization, finalization or begin part
};

struct TPlace {
  const char* Name;
  const char* Text;
  unsigned Offers;
};

const TPlace kPlaces[] = {
    {"before a routine's end", "  @$", pBlock},
    {"before a loop block's end", "  while X > 0 do\n  begin\n    @$\n  end;", pBlock | pLoop | pNested},
    {"before until", "  repeat\n    @$\n  until X = 0;", pLoop | pNested},
    {"before else of an if", "  if X > 0 then\n    @\n  else\n    X := 1;", pBeforeElse | pNoSemicolon | pNested},
    {"as the last case branch", "  case X of\n    1: X := 1;\n    2: @$\n  end;", pNested},
    {"before else of a case", "  case X of\n    1: @$\n  else\n    X := 1;\n  end;", pBeforeElse | pNested},
    {"before end of a case's else", "  case X of\n    1: X := 1;\n  else\n    @$\n  end;", pNested},
    {"before except", "  try\n    @$\n  except\n    X := 1;\n  end;", pNested},
    {"before finally", "  try\n    @$\n  finally\n    X := 1;\n  end;", pNested},
    {"before end of an except part", "  try\n    X := 1;\n  except\n    @$\n  end;", pNested},
    {"before end of a finally part", "  try\n    X := 1;\n  finally\n    @$\n  end;", pNested},
    {"before else of a handler", "  try\n    X := 1;\n  except\n    on E: EFail do\n      @$\n  else\n    X := 2;\n  end;",
     pBeforeElse | pNested},
    {"before end of a handler", "  try\n    X := 1;\n  except\n    on E: EFail do\n      @$\n  end;", pNested},
    {"before finalization", "initialization\n  @$\nfinalization\n  G := 1;\n", pSection},
    {"at the end of finalization", "initialization\n  G := 0;\nfinalization\n  @$\n", pSection},
    {"at the end of initialization", "initialization\n  @$\n", pSection},
    {"at the end of the unit's begin part", "begin\n  @$\n", pSection},
};

// Combinations the language does not allow: an else after an if without
// one would be the if's own; inline declarations stand in begin ... end
// blocks only; Break and Continue need a loop; a goto's label belongs to the
// routine that declares it (none in the unit's sections).
bool Allowed(const TForm& F, const TPlace& P) {
  if ((F.Needs & fIfWithoutElse) && (P.Offers & pBeforeElse)) return false;
  if ((F.Needs & fInline) && !(P.Offers & pBlock)) return false;
  if ((F.Needs & fLoopOnly) && !(P.Offers & pLoop)) return false;
  if ((F.Needs & fRoutineOnly) && (P.Offers & pSection)) return false;
  return true;
}

const char* const kUnitHead =
    "unit T;\n"
    "interface\n"
    "implementation\n"
    "type\n"
    "  TRec = record F: Integer; end;\n"
    "  EFail = class(TObject) constructor Create(const S: string); end;\n"
    "var\n"
    "  G, X, I: Integer; R: TRec; Str: string; Ch: Char;\n"
    "constructor EFail.Create(const S: string); begin end;\n"
    "procedure P0; begin end;\n"
    "procedure P1(N: Integer); begin end;\n";

// A routine with locals of the kinds whose reading went wrong after a
// misread end: an open array, a set, a record and a label.
const char* const kRoutineB =
    "procedure B;\n"
    "var\n"
    "  prepared: array of AnsiString;\n"
    "  Bits: set of Byte;\n"
    "  Pair: record Q: Integer; end;\n"
    "label 20;\n"
    "begin\n"
    "  20: SetLength(prepared, G);\n"
    "  Bits := [];\n"
    "  Pair.Q := G;\n"
    "end;\n";

// The unit of one form at one place. Inside routines, three things follow
// the place: another statement (A1), the routine's end and routine B with
// its locals (A2), the routine's end and the unit's end (A3). A section
// place comes after routine B and is followed by the unit's end.
std::string StatementUnit(const TForm& F, const TPlace& P, bool Semicolon) {
  std::string Statement = F.Text;
  std::string Place = P.Text;
  if (Semicolon && (P.Offers & pNoSemicolon)) Statement = "begin " + Statement + "; end";
  Place = Replace(Replace(Place, "@", Statement), "$", Semicolon ? ";" : "");
  std::string Text = kUnitHead;
  if (P.Offers & pSection) return Text + kRoutineB + Place + "end.\n";
  auto Routine = [&](const char* Name, bool StatementAfter) {
    return std::string("procedure ") + Name + ";\nlabel 10;\nvar\n  I: Integer;\nbegin\n  10: X := 0;\n" + Place +
           (StatementAfter ? "\n  G := X;" : "") + "\nend;\n";
  };
  if (P.Offers & pNested) Text += Routine("A1", true);
  Text += Routine("A2", false);
  Text += kRoutineB;
  Text += Routine("A3", false);
  return Text + "end.\n";
}

void PrintTo(const TPlace& P, std::ostream* Out) { *Out << P.Name; }

class StatementEnds : public ::testing::TestWithParam<TPlace> {};

TEST_P(StatementEnds, EveryFormEndsItsPlaceAsWithASemicolon) {
  const TPlace& P = GetParam();
  int Cases = 0;
  for (const TForm& F : kForms) {
    if (!Allowed(F, P)) continue;
    ++Cases;
    const std::string Without = StatementUnit(F, P, false);
    const std::string With = StatementUnit(F, P, true);
    const TParsedText A = ParseText(Without);
    const TParsedText B = ParseText(With);
    const std::string What = std::string(F.Name) + " " + P.Name;
    ASSERT_EQ(B.Error, "") << What << " with ';'\n" << With;
    EXPECT_EQ(A.Error, "") << What << "\n" << Without;
    if (!A.Error.empty()) continue;
    EXPECT_TRUE(A.Model == B.Model) << What << ": " << FirstDifference(A.Model, B.Model) << "\n" << Without;
    for (const TParsedText* T : {&A, &B}) {
      const char* Variant = T == &A ? " (without ';')" : " (with ';')";
      EXPECT_TRUE(T->SetLinesOfG == LinesWith(Without, "G := ")) << "writes of G: " << What << Variant << ": " << Lines(T->SetLinesOfG) << " vs "
                                                                 << Lines(LinesWith(Without, "G := "));
      EXPECT_TRUE(T->LocalsOfBOwnedByB) << "locals of B: " << What << Variant;
      EXPECT_TRUE(T->RoutinesEndInOrder) << "routine ends: " << What << Variant;
    }
  }
  EXPECT_GT(Cases, 0);
}

INSTANTIATE_TEST_SUITE_P(Grammar, StatementEnds, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<TPlace>& Info) { return TestName(Info.param.Name); });

// --- declarations ------------------------------------------------------------------

const char* const kProceduralForms[] = {
    "procedure",
    "procedure(A: Integer)",
    "procedure of object",
    "procedure(A: Integer) of object",
    "function: string",
    "function(A: Integer): string",
    "function: string of object",
    "function(A: Integer): string of object",
    "function: AnsiString of object",
    "function: Integer of object",
    "function(const S: string; var N: Integer): TBase of object",
    "reference to procedure",
    "reference to procedure(A: Integer)",
    "reference to function: string",
    "reference to function(A: Integer): string",
};

// What may follow the heading of a procedural type. A calling convention
// is left out after "reference to" (an anonymous method type has none), and
// a hint after a ";" in a variable declaration would name the next variable.
struct TSuffix {
  const char* Text;
  bool Convention;
  bool HintAfterSemicolon;
};

const TSuffix kSuffixes[] = {
    {"", false, false},
    {"; stdcall", true, false},
    {"; cdecl", true, false},
    {" stdcall", true, false},
    {" deprecated", false, false},
    {"; cdecl; deprecated", true, true},
    {" cdecl varargs", true, false},
    {"; cdecl; varargs", true, false},
};

// A declaration that follows the procedural type: its text ("%" is the
// procedural type again), whether it needs a type section of its own after
// a variable declaration, its implementation, and the names of the elements
// whose model must not depend on what precedes them.
struct TFollowing {
  const char* Name;
  const char* Text;
  bool IsType;
  const char* Implementation;
  std::vector<std::string> Names;
};

const TFollowing kFollowings[] = {
    {"class with a virtual constructor",
     "  TC = class(TObject)\n  public\n    constructor Create(a: Integer); virtual;\n  end;\n", true,
     "constructor TC.Create(a: Integer); begin end;\n", {"TC", "Create", "a"}},
    {"the same procedural type", "  TG = %;\n", true, "", {}},
    {"record", "  TR = record Q: Integer; end;\n", true, "", {"TR", "Q"}},
    {"plain type", "  TI = Integer;\n", true, "", {"TI"}},
    {"variable", "var\n  V: Integer;\n", false, "", {"V"}},
    {"constant", "const\n  K = 1;\n", false, "", {"K"}},
    {"routine", "procedure P(a: Integer);\n", false, "procedure P(a: Integer); begin end;\n", {"P", "a"}},
};

std::string DeclarationUnit(const std::string& Type, bool InVar, const TFollowing& F) {
  std::string Text = "unit T;\ninterface\ntype\n  TBase = class(TObject) end;\n";
  Text += InVar ? "var\n  VF: " + Type + ";\n" : "  TF = " + Type + ";\n";
  if (InVar && F.IsType) Text += "type\n";
  Text += Replace(F.Text, "%", Type);
  return Text + "implementation\n" + F.Implementation + "end.\n";
}

// The dump lines of the elements named (each element's lines run from its
// "Name=" line to the next).
std::vector<std::string> ModelOf(const std::vector<std::string>& Model, const std::vector<std::string>& Names) {
  std::vector<std::string> Out;
  bool Keep = false;
  for (const std::string& Line : Model) {
    if (Line.rfind("Name=", 0) == 0) {
      Keep = false;
      for (const std::string& N : Names)
        if (Line.rfind("Name=" + N + " ", 0) == 0) Keep = true;
    }
    if (Keep) Out.push_back(Line);
  }
  return Out;
}

class ProceduralTypeEnds : public ::testing::TestWithParam<TFollowing> {};

void PrintTo(const TFollowing& F, std::ostream* Out) { *Out << F.Name; }

TEST_P(ProceduralTypeEnds, EveryFormEndsBeforeTheNextDeclaration) {
  const TFollowing& F = GetParam();
  for (const bool InVar : {false, true}) {
    const TParsedText Plain = ParseText(DeclarationUnit("Integer", InVar, F));
    ASSERT_EQ(Plain.Error, "") << F.Name;
    for (const char* Form : kProceduralForms) {
      for (const TSuffix& Suffix : kSuffixes) {
        const bool Reference = std::string(Form).rfind("reference", 0) == 0;
        if (Reference && Suffix.Convention) continue;
        if (InVar && Suffix.HintAfterSemicolon) continue;
        const std::string Type = std::string(Form) + Suffix.Text;
        const std::string Unit = DeclarationUnit(Type, InVar, F);
        const TParsedText T = ParseText(Unit);
        const std::string What = Type + (InVar ? " in a variable" : " in a type") + " before " + F.Name;
        EXPECT_EQ(T.Error, "") << What << "\n" << Unit;
        if (!T.Error.empty()) continue;
        EXPECT_TRUE(ModelOf(T.Model, F.Names) == ModelOf(Plain.Model, F.Names))
            << What << ": " << FirstDifference(ModelOf(T.Model, F.Names), ModelOf(Plain.Model, F.Names));
        // The procedural types themselves.
        for (const char* Name : {"TF", "TG", "VF"}) {
          const std::vector<std::string> Own = ModelOf(T.Model, {Name});
          if (Own.empty()) continue;
          EXPECT_TRUE(std::find(Own.begin(), Own.end(), "PasTypeKind=ktProceduralType") != Own.end())
              << What << ": " << Name;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grammar, ProceduralTypeEnds, ::testing::ValuesIn(kFollowings),
                         [](const ::testing::TestParamInfo<TFollowing>& Info) { return TestName(Info.param.Name); });

}  // namespace
