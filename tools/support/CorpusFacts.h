#pragma once
// What the tests and benchmarks that read the corpus of real Delphi projects
// must know of it.
#include <filesystem>
#include <string>

namespace kivtest {

// The corpus's one unit that no compiler accepts (an unfinished method
// heading in its project): a walk expects its syntax error, and code made
// from the corpus leaves it out.
inline bool IsKnownInvalidUnit(const std::filesystem::path& P) {
  return P.filename() == "Services.OrdersU.pas" &&
         P.parent_path().filename() == "simple_api_using_repository_with_injection";
}

// The corpus's one unit written for older targets alone: from Delphi 10.1
// Berlin on (CompilerVersion 31) its conditionals leave nothing of it but a
// {$MESSAGE ERROR} that sends its users to another unit, so the compiler
// refuses it there; up to Delphi 10 Seattle it is a whole unit.
inline bool IsUnitForOlderTargetsOnly(const std::filesystem::path& P) {
  return P.filename() == "Vcl.Styles.DateTimePickers.pas" && P.parent_path().filename() == "vcl-styles-utils";
}
// A target at which such a unit is accepted: Delphi 10 Seattle (Win32).
inline constexpr int kOlderTargetOfCorpus = 54;

// Indy's unit for Delphi for .NET, a compiler that no current Delphi is:
// Lib/System/IdStackDotNet.pas has an {$ENDIF} without its {$IF...} (its
// line 1339), which stops the compiler, and a walk, with a directive error.
inline bool IsIndyDotNetUnit(const std::filesystem::path& P) {
  return P.filename() == "IdStackDotNet.pas" && P.parent_path().filename() == "System" &&
         P.parent_path().parent_path().filename() == "Lib";
}

// The Indy projects for Delphi for .NET that reach that unit: the packages
// Lib/Indy80Net.dpk to Lib/Indy130Net.dpk and Lib/System/IndySystem80Net.dpk
// to Lib/System/IndySystem130Net.dpk, and the program Lib/Indy.SocketsDebug.dpr.
inline bool IsIndyDotNetProject(const std::filesystem::path& P) {
  const std::string Name = P.filename().string();
  const std::string Folder = P.parent_path().filename().string();
  const bool InLib = Folder == "Lib";
  const bool InSystem = Folder == "System" && P.parent_path().parent_path().filename() == "Lib";
  if (InLib && Name == "Indy.SocketsDebug.dpr") return true;
  for (const char* Version : {"80", "90", "100", "110", "120", "130"}) {
    if (InLib && Name == std::string("Indy") + Version + "Net.dpk") return true;
    if (InSystem && Name == std::string("IndySystem") + Version + "Net.dpk") return true;
  }
  return false;
}

// The corpus's one form file that no compiler accepts: mORMot2's
// ex/ThirdPartyDemos/dmvc-ai/23-ssl_client/src/MainFormU.dfm ends without the
// "end" of its form object. A walk expects its syntax error, in the form
// alone, with its unit and in the projects of that folder.
inline bool IsKnownInvalidForm(const std::filesystem::path& P) {
  return P.filename() == "MainFormU.dfm" && P.parent_path().filename() == "src" &&
         P.parent_path().parent_path().filename() == "23-ssl_client";
}

}  // namespace kivtest
