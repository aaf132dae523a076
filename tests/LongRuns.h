#pragma once
// A generated project whose analysis takes far longer than any cancel may:
// twenty units of one routine each, then a main block of many long
// statements, all of sums of thirty terms. Each phase takes long enough to
// cancel inside it: the units' parse (a progress line per unit), the main
// block's parse (one module, no line for seconds), the expression pass
// (its progress lines) and the common-subexpression analysis (a single
// line, then some seconds uncancelled on this machine for the larger main
// block of 60,000 statements). It needs up to a gigabyte or so.
#include <filesystem>
#include <fstream>
#include <string>

namespace kivtest {

inline constexpr int kLongRunUnits = 20;

// The statement "X := (Y * 0 - X) + ... + (Y * 29 - X);".
inline std::string LongStatement() {
  std::string S = "  X := ";
  for (int K = 0; K < 30; ++K) S += (K > 0 ? " + (Y * " : "(Y * ") + std::to_string(K) + " - X)";
  return S + ";\n";
}

// Writes the project into Dir; its main file.
inline std::string WriteLongProject(const std::filesystem::path& Dir, int MainStatements) {
  std::filesystem::create_directories(Dir);
  const std::string Statement = LongStatement();
  std::string Uses;
  for (int U = 0; U < kLongRunUnits; ++U) {
    const std::string Name = "U" + std::to_string(U);
    std::ofstream Unit(Dir / (Name + ".pas"));
    Unit << "unit " << Name << ";\ninterface\nprocedure Run" << U << "(Y: Integer);\nimplementation\nprocedure Run"
         << U << "(Y: Integer);\nvar X: Integer;\nbegin\n  X := 0;\n";
    for (int I = 0; I < 300; ++I) Unit << Statement;
    Unit << "  Writeln(X);\nend;\nend.\n";
    Uses += (U > 0 ? ",\n  " : "  ") + Name;
  }
  const std::filesystem::path Main = Dir / "Long.dpr";
  std::ofstream Program(Main);
  Program << "program Long;\nuses\n" << Uses << ";\nvar X, Y: Integer;\nbegin\n  Y := 1;\n  X := 0;\n";
  for (int I = 0; I < MainStatements; ++I) Program << Statement;
  Program << "  Writeln(X);\nend.\n";
  return Main.string();
}

}  // namespace kivtest
