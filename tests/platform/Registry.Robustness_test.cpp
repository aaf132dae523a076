// Damaged registry export files: every variant of the valid fixtures is
// read or rejected with one error line; nothing throws, crashes or hangs,
// and a rejected file reads as the empty registry.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Robustness.h"
#include "platform/Registry.h"

namespace {

// Gives an empty string for a file that cannot be opened, which the test below asserts against
// before it damages the bytes.
std::string ReadFixture(const std::string& Name) {
  std::ifstream In(std::string(KIV_FIXTURES) + "/platform/" + Name, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Parses and reads a few values of the fixture's keys.
void ParseAndRead(const std::string& Bytes) {
  // An empty Error means that the file was accepted. Both outcomes go on to the lookups, so a
  // rejected file's registry must withstand them as well.
  std::string Error;
  const plat::TUserRegistry R = plat::TUserRegistry::Parse(Bytes, Error);
  if (!Error.empty()) {
    EXPECT_TRUE(R.Empty()) << Error;
    EXPECT_EQ(Error.find('\n'), std::string::npos) << Error;
  }
  // Besides ordinary keys, this asks for the root (the empty path) and for a path of separators
  // alone.
  for (const char* Key : {"Software\\Embarcadero\\BDS\\23.0", "Software\\Old", "", "\\\\"}) {
    // The results are ignored here and below: damage may change any value, so the calls only have
    // to return.
    R.KeyExists(Key);
    for (const char* Name : {"RootDir", "BDSLIB", "Multi", "Count", "", "Path"}) {
      R.ReadString(Key, Name);
      R.FindValue(Key, Name);
    }
  }
}

TEST(RegistryRobustness, DamagedExportFilesAreReadOrRejected) {
  const std::string V5 = ReadFixture("user-v5.reg");
  const std::string V4 = ReadFixture("user-regedit4.reg");
  ASSERT_FALSE(V5.empty());
  ASSERT_FALSE(V4.empty());
  struct {
    const char* Name;
    std::string Bytes;
    uint32_t Seed;
  } const Inputs[] = {
      {"version 5, UTF-16", kivtest::AsUtf16Le(V5), 11},  // the fixture is ASCII but for two names
      {"version 5, UTF-8", V5, 12},
      {"REGEDIT4", V4, 13},
  };
  for (const auto& In : Inputs) {
    SCOPED_TRACE(In.Name);
    kivtest::ExpectReadOrEngineError(kivtest::DamagedVariants(In.Bytes, In.Seed, 400), ParseAndRead);
  }
}

TEST(RegistryRobustness, HostileLinesAfterAValidStart) {
  // The valid header and open key let the parser get as far as the hostile line, which would
  // otherwise fail for lack of a key.
  const std::string Start = "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n";
  std::vector<kivtest::TVariant> Variants;
  const auto Add = [&](const std::string& Name, const std::string& Lines) {
    Variants.push_back({Name, Start + Lines});
  };
  for (const char* Line :
       {"[", "[]", "[-]", "[-HKCU]", "[HKCU\\]", "[\\\\\\]", "[HKCU\\A\\]\\", "@", "@=", "\"", "\"\"=",
        "\"x\"=\"\\", "\"x\"=hex(", "\"x\"=hex()", "\"x\"=hex(ffffffff):", "\"x\"=hex(2):0", "\"x\"=hex(2):,,",
        "\"x\"=hex(1):00", "\"x\"=hex(2):41,00,00,d8", "\"x\"=dword:", "\"x\"=dword:ffffffff", "\"x\"=-",
        "\\", "\\\\\\", "[HKCU\\A]\r\n@=-", "[-HKCU\\A]\r\n\"y\"=\"z\"", "[-HKCU]\r\n[HKCU\\B]\r\n@=\"b\""})
    Add(Line, std::string(Line) + "\r\n");
  // A hundred thousand continuation lines make one logical line.
  std::string Continued = "\"x\"=hex:";
  // With the closing 02 this makes one value of 100001 bytes, if it is accepted.
  for (int I = 0; I < 100000; ++I) Continued += "01,\\\r\n";
  Add("long continuation", Continued + "02\r\n");
  // The last backslash has no line end after it, so the continuation runs into the end of the
  // data.
  Add("continuation to the end", "\"x\"=hex:01,\\\r\n\\\r\n\\");
  Add("ten thousand keys and deletions", [] {
    std::string S;
    // Spreads the sub-keys over 97 parents, and after every third one deletes a parent with all it
    // holds. For I = 90 it adds K90\S90 and then deletes K1, which S1 had created.
    for (int I = 0; I < 10000; ++I) S += "[HKCU\\K" + std::to_string(I % 97) + "\\S" + std::to_string(I) + "]\r\n" +
                                         (I % 3 == 0 ? "[-HKCU\\K" + std::to_string(I % 89) + "]\r\n" : "");
    return S;
  }());
  // One value of 1 MiB, and below it one key name of the same length.
  Add("long text value", "\"x\"=\"" + std::string(1 << 20, 'v') + "\"\r\n");
  Add("long key", "[HKCU\\" + std::string(1 << 20, 'k') + "]\r\n");
  kivtest::ExpectReadOrEngineError(Variants, ParseAndRead);
}

}  // namespace
