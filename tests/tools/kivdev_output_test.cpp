// A report that cannot be written whole (a full disk, a reader that went
// away, a closed standard output) does not pass for a success: kivdev says
// so on standard error and ends with a failing status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/KivdevRun.h"

namespace {

namespace fs = std::filesystem;

TEST(KivdevOutput, AReportCutShortIsToldAndFails) {
  const fs::path Dir = fs::temp_directory_path() / ("kiv_output_" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  // Each command's output is well over the small pipe's 4 KiB.
  {
    std::ofstream Unit(Dir / "Many.pas");
    Unit << "unit Many;\ninterface\nconst\n";
    for (int I = 0; I < 300; ++I) Unit << "  C" << I << " = " << I << ";\n";
    Unit << "implementation\nend.\n";
    std::ofstream Form(Dir / "Many.dfm");
    Form << "object F: TForm\n";
    for (int I = 0; I < 300; ++I) Form << "  object B" << I << ": TButton\n    Left = " << I << "\n  end\n";
    Form << "end\n";
  }
  const std::string Demo = std::string(KIV_FIXTURES) + "/../../examples/Demo/Demo.dproj";
  const std::vector<std::vector<std::string>> Commands = {
      {"analyze", Demo}, {"parse", "--dump", (Dir / "Many.pas").string()}, {"form", (Dir / "Many.dfm").string()}};
  const struct {
    kivtest::TOutputSink Sink;
    const char* Reason;
  } Sinks[] = {{kivtest::TOutputSink::DevFull, "No space left on device"},
               {kivtest::TOutputSink::PipeClosedEarly, "Broken pipe"},
               {kivtest::TOutputSink::Closed, "Bad file descriptor"}};
  for (const std::vector<std::string>& Args : Commands) {
    // The same command writing to a pipe that is read to its end succeeds.
    ASSERT_EQ(kivtest::RunKivdev(Args).ExitCode, 0) << Args[0];
    for (const auto& S : Sinks) {
      SCOPED_TRACE(Args[0] + " / " + S.Reason);
      const kivtest::TKivdevRun Run = kivtest::RunKivdevWithOutputOn(Args, S.Sink);
      EXPECT_EQ(Run.ExitCode, 1);
      ASSERT_FALSE(Run.Lines.empty());
      EXPECT_EQ(Run.Lines.back(), "kivdev " + Args[0] + ": standard output: " + S.Reason +
                                      "; the output was not written whole");
    }
  }
  fs::remove_all(Dir);
}

}  // namespace
