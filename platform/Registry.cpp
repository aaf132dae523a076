/*
 * Turns the text of a registry export into a sorted map from upper-case key paths to values, then
 * answers lookups on it. Bytes are first decoded to UTF-8, split into physical lines and joined at
 * trailing backslashes. Each logical line then goes to the key handler, which selects the current
 * key, or to the value handler, which stores into or erases from that key. Parsing and lookups
 * pass paths and names through the same upper-casing, so both sides must keep using it for entries
 * to be found. The first fault stops the parse, and the caller gets a fresh empty registry with a
 * message.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "platform/Paths.h"
#include "platform/Utf.h"

namespace plat {

// Keys by their path in upper case ("SOFTWARE\EMBARCADERO"), each with its
// values by upper-case name ("" is the default value). The root key ""
// always exists. A parent of a stored key exists without an entry of its own
// (KeyExists finds it by its sub-keys): storing every parent of a deep key
// would take room quadratic in the length of its path.
namespace {
using TKeyMap = std::map<std::string, std::map<std::string, TRegValue, std::less<>>, std::less<>>;
}

struct TUserRegistry::TData {
  TKeyMap Keys;
};

namespace {

// After blanks are trimmed, the first line that is neither empty nor a comment must equal one of
// these two texts exactly, including case.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

// "Software\\Foo\\" -> "SOFTWARE\FOO": upper case, empty parts dropped.
std::string NormalKeyPath(std::string_view Key) {
  std::string Out;
  std::size_t Start = 0;
  // The bound is <= so that the last part, which ends at Key.size() without a separator, is
  // handled like the others. Start then becomes size + 1 and the loop ends; an empty Key makes one
  // pass and adds nothing.
  while (Start <= Key.size()) {
    std::size_t End = Key.find('\\', Start);
    if (End == std::string_view::npos) End = Key.size();
    if (End > Start) {
      if (!Out.empty()) Out += '\\';
      Out += UpperCaseUtf8(Key.substr(Start, End - Start));
    }
    Start = End + 1;
  }
  return Out;
}

// Line counts physical lines from 1, and for a continued line it is the one where the logical line
// began.
struct TParseError {
  std::size_t Line;
  std::string Reason;
};

// Writes straight into the caller's map as it goes, so a failed Run leaves the map partly filled
// and the caller has to discard it.
class TParser {
 public:
  explicit TParser(TKeyMap& Keys) : FKeys(Keys) {}

  // Returns false and fills FError on the first fault.
  bool Run(std::string_view Bytes);
  TParseError FError{0, {}};

 private:
  // Returns false so that a handler can record the fault and leave in one statement.
  bool Fail(std::size_t Line, std::string Reason) {
    FError = {Line, std::move(Reason)};
    return false;
  }
  void AddKey(const std::string& Path);
  void DeleteKey(const std::string& Path);
  bool HandleKeyLine(std::string_view Line, std::size_t LineNo);
  bool HandleValueLine(std::string_view Line, std::size_t LineNo);
  bool ParseHexBytes(std::string_view S, std::vector<std::uint8_t>& Bytes);
  std::string DecodeTextBytes(const std::vector<std::uint8_t>& Bytes) const;

  TKeyMap& FKeys;
  // Set from the header line before a value is read; DecodeTextBytes depends on it.
  bool FVersion4 = false;
  // NoKey lasts until the first key line and makes a value line an error. In OtherRoot, values are
  // checked but dropped; in InKey they go to FKey, which has a meaning only in that state.
  enum class TState { NoKey, OtherRoot, InKey } FState = TState::NoKey;
  std::string FKey;
};

// Reads a quoted text starting at S[Pos] == '"', with \\ and \" escapes.
// On success Pos is just after the closing quote.
bool ReadQuoted(std::string_view S, std::size_t& Pos, std::string& Out) {
  ++Pos;
  while (Pos < S.size()) {
    const char C = S[Pos++];
    if (C == '"') return true;
    // The character after a backslash is taken as it stands, so a\"b gives a"b and \n gives a
    // plain n. A backslash at the very end of S is kept as text, and the loop then ends without a
    // closing quote.
    if (C == '\\' && Pos < S.size()) {
      Out += S[Pos++];
    } else {
      Out += C;
    }
  }
  return false;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Hex number of 1 to MaxDigits digits, the whole of S.
bool ParseHexNumber(std::string_view S, std::size_t MaxDigits, std::uint32_t& Value) {
  S = TrimBlanks(S);
  if (S.empty() || S.size() > MaxDigits) return false;
  Value = 0;
  for (const char C : S) {
    const int D = HexDigit(C);
    if (D < 0) return false;
    // Each digit shifts in four bits: "1F" gives 1, then 16 + 15 = 31. Callers pass at most 8 for
    // MaxDigits, which fills the 32 bits without losing any.
    Value = (Value << 4) | static_cast<std::uint32_t>(D);
  }
  return true;
}

// The text of the file as UTF-8.
std::string DecodeFile(std::string_view Bytes) {
  if (Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF &&
      static_cast<unsigned char>(Bytes[1]) == 0xFE) {
    std::u16string Units;
    Units.reserve(Bytes.size() / 2);
    // Starts after the two mark bytes and joins pairs low byte first, so 41 00 becomes 0x0041. An
    // odd last byte is left out.
    for (std::size_t I = 2; I + 1 < Bytes.size(); I += 2) {
      Units += static_cast<char16_t>(static_cast<unsigned char>(Bytes[I]) |
                                     (static_cast<unsigned char>(Bytes[I + 1]) << 8));
    }
    return Utf16ToUtf8(Units);
  }
  if (Bytes.size() >= 3 && Bytes.substr(0, 3) == "\xEF\xBB\xBF") Bytes.remove_prefix(3);
  return Utf8OrCp1252ToUtf8(Bytes);
}

// Whether the key Path ("" or an upper-case path) exists: stored itself, or
// the parent of a stored key.
bool HasKey(const TKeyMap& Keys, const std::string& Path) {
  if (Path.empty() || Keys.contains(Path)) return true;
  const std::string Prefix = Path + '\\';
  // Keys sharing a prefix are neighbours in the sorted map, so the first key not below "A\"
  // settles it: "A\C" proves that "A" exists, while "AB\C" does not match. The separator in the
  // prefix keeps such similar names apart.
  const auto It = Keys.lower_bound(Prefix);
  return It != Keys.end() && It->first.compare(0, Prefix.size(), Prefix) == 0;
}

// A key that appears twice in the file keeps the values it already has; later lines add to them.
void TParser::AddKey(const std::string& Path) { FKeys.try_emplace(Path); }

void TParser::DeleteKey(const std::string& Path) {
  if (Path.empty()) {  // the root key itself cannot go; its sub-keys and values do
    FKeys.clear();
    FKeys.try_emplace("");
    return;
  }
  if (!HasKey(FKeys, Path)) return;
  // The parent stays when its last sub-key goes.
  const std::size_t Sep = Path.rfind('\\');
  // Must run before the erasing below: the parent may exist only through this sub-key, and without
  // an entry of its own it would vanish too.
  if (Sep != std::string::npos) FKeys.try_emplace(Path.substr(0, Sep));
  auto It = FKeys.find(Path);
  if (It != FKeys.end()) It = FKeys.erase(It);
  const std::string Prefix = Path + '\\';
  // The search starts afresh at the prefix because other keys, such as "A B", can sort between "A"
  // and "A\C". From there the sub-keys are contiguous, so erasing stops at the first key without
  // the prefix.
  It = FKeys.lower_bound(Prefix);
  while (It != FKeys.end() && It->first.compare(0, Prefix.size(), Prefix) == 0) It = FKeys.erase(It);
}

bool TParser::HandleKeyLine(std::string_view Line, std::size_t LineNo) {
  if (Line.back() != ']') return Fail(LineNo, "key line without closing \"]\"");
  // The line starts with "[" and ends with "]", so it has at least two characters and the length
  // cannot wrap below zero.
  std::string_view Path = Line.substr(1, Line.size() - 2);
  bool Delete = false;
  if (!Path.empty() && Path.front() == '-') {
    Delete = true;
    Path.remove_prefix(1);
  }
  const std::size_t Sep = Path.find('\\');
  const std::string_view Root = Path.substr(0, Sep);
  if (Root.empty()) return Fail(LineNo, "key without a root key");
  if (!SameTextUtf8(Root, "HKEY_CURRENT_USER") && !SameTextUtf8(Root, "HKCU")) {
    FState = TState::OtherRoot;  // values of other root keys are not the user's: skipped
    return true;
  }
  // A root key with nothing after it gives the path "", so a deletion line naming only the root
  // empties the whole map.
  const std::string Key = NormalKeyPath(Sep == std::string_view::npos ? std::string_view() : Path.substr(Sep + 1));
  if (Delete) {
    DeleteKey(Key);
    FState = TState::OtherRoot;  // values after a deletion line belong nowhere
    return true;
  }
  AddKey(Key);
  FKey = Key;
  FState = TState::InKey;
  return true;
}

bool TParser::ParseHexBytes(std::string_view S, std::vector<std::uint8_t>& Bytes) {
  S = TrimBlanks(S);
  // No data at all is valid and gives zero bytes, but an empty item between or after commas fails
  // in ParseHexNumber, as in "01,,02" or "01,".
  if (S.empty()) return true;
  std::size_t Start = 0;
  while (true) {
    std::size_t End = S.find(',', Start);
    const bool Last = End == std::string_view::npos;
    if (Last) End = S.size();
    std::uint32_t B;
    if (!ParseHexNumber(S.substr(Start, End - Start), 2, B)) return false;
    Bytes.push_back(static_cast<std::uint8_t>(B));
    if (Last) return true;
    Start = End + 1;
  }
}

std::string TParser::DecodeTextBytes(const std::vector<std::uint8_t>& Bytes) const {
  if (FVersion4) {  // REGEDIT4 files hold texts in 8-bit form
    std::string S(Bytes.begin(), Bytes.end());
    // Cuts at the first zero byte; without one, find gives npos and the whole text is kept.
    S = S.substr(0, S.find('\0'));
    return Utf8OrCp1252ToUtf8(S);
  }
  std::u16string Units;
  // Pairs are low byte first and a zero unit ends the text: 41,00,42,00,00,00 gives "AB". An
  // unpaired last byte is ignored.
  for (std::size_t I = 0; I + 1 < Bytes.size(); I += 2) {
    const char16_t U = static_cast<char16_t>(Bytes[I] | (Bytes[I + 1] << 8));
    if (U == 0) break;
    Units += U;
  }
  return Utf16ToUtf8(Units);
}

bool TParser::HandleValueLine(std::string_view Line, std::size_t LineNo) {
  std::string Name;
  std::size_t Pos = 0;
  // "@" leaves Name empty, so the default value is stored under "", the name FindValue looks up
  // for it.
  if (Line.front() == '@') {
    Pos = 1;
  } else if (!ReadQuoted(Line, Pos, Name)) {
    return Fail(LineNo, "value name without closing quote");
  }
  while (Pos < Line.size() && IsBlank(Line[Pos])) ++Pos;
  if (Pos >= Line.size() || Line[Pos] != '=') return Fail(LineNo, "\"=\" expected after the value name");
  ++Pos;
  while (Pos < Line.size() && IsBlank(Line[Pos])) ++Pos;
  const std::string_view Data = Line.substr(Pos);
  if (FState == TState::NoKey) return Fail(LineNo, "value before the first key");

  TRegValue Value;
  bool DeleteValue = false;
  if (!Data.empty() && Data.front() == '"') {
    std::size_t P = 0;
    if (!ReadQuoted(Data, P, Value.Text)) return Fail(LineNo, "text value without closing quote");
    if (!TrimBlanks(Data.substr(P)).empty()) return Fail(LineNo, "unexpected characters after a text value");
    Value.Kind = TRegValueKind::Text;
    Value.TypeNumber = 1;
  } else if (TrimBlanks(Data) == "-") {
    DeleteValue = true;
  } else if (Data.size() >= 6 && SameTextUtf8(Data.substr(0, 6), "dword:")) {
    if (!ParseHexNumber(Data.substr(6), 8, Value.Dword)) return Fail(LineNo, "bad dword value");
    Value.Kind = TRegValueKind::Dword;
    Value.TypeNumber = 4;
  } else if (Data.size() >= 3 && SameTextUtf8(Data.substr(0, 3), "hex")) {
    std::size_t P = 3;
    // Plain "hex:" means type 3, binary. A number in parentheses replaces it and is itself read as
    // hexadecimal, so hex(b) is type 11 and becomes Other.
    std::uint32_t Type = 3;
    if (P < Data.size() && Data[P] == '(') {
      const std::size_t Close = Data.find(')', P);
      if (Close == std::string_view::npos || !ParseHexNumber(Data.substr(P + 1, Close - P - 1), 8, Type)) {
        return Fail(LineNo, "bad value type in hex(...)");
      }
      P = Close + 1;
    }
    if (P >= Data.size() || Data[P] != ':') return Fail(LineNo, "\":\" expected after hex");
    if (!ParseHexBytes(Data.substr(P + 1), Value.Bytes)) return Fail(LineNo, "bad hex data");
    Value.TypeNumber = Type;
    // Types 1 and 2 are kept as decoded text with Bytes emptied, so hex(1) data reads just like a
    // quoted text.
    if (Type == 1 || Type == 2) {
      Value.Kind = Type == 1 ? TRegValueKind::Text : TRegValueKind::ExpandText;
      Value.Text = DecodeTextBytes(Value.Bytes);
      Value.Bytes.clear();
    } else {
      Value.Kind = Type == 3 ? TRegValueKind::Binary : TRegValueKind::Other;
    }
  } else {
    return Fail(LineNo, "unknown value data");
  }

  // Checked only after the data has been parsed, so a malformed value under a skipped root key
  // still fails the whole file.
  if (FState != TState::InKey) return true;
  auto& Values = FKeys[FKey];
  std::string Upper = UpperCaseUtf8(Name);
  // Lines take effect in file order: a later value replaces an earlier one of the same name, and
  // deleting an absent name does nothing.
  if (DeleteValue) {
    Values.erase(Upper);
  } else {
    Values.insert_or_assign(std::move(Upper), std::move(Value));
  }
  return true;
}

bool TParser::Run(std::string_view Bytes) {
  const std::string Text = DecodeFile(Bytes);
  std::string_view Rest = Text;
  std::size_t LineNo = 0;
  bool HeaderSeen = false;
  std::string Logical;
  std::size_t LogicalStart = 0;

  while (!Rest.empty()) {
    std::size_t End = Rest.find_first_of("\r\n");
    std::string_view Raw = Rest.substr(0, End);
    if (End == std::string_view::npos) {
      Rest = {};
    } else {
      // A CR LF pair is one line end, while a lone CR or LF is one by itself; this keeps the line
      // count right for each style.
      const std::size_t Skip = (Rest[End] == '\r' && End + 1 < Rest.size() && Rest[End + 1] == '\n') ? 2 : 1;
      Rest.remove_prefix(End + Skip);
    }
    ++LineNo;

    std::string_view Part = TrimBlanks(Raw);
    // Set only while nothing has been joined yet, so an error in a continued value names its first
    // physical line.
    if (Logical.empty()) LogicalStart = LineNo;
    // Long hex data is split over lines with a trailing backslash. A line starting with "[" is
    // never joined to the next one.
    const bool Continues = !Part.empty() && Part.back() == '\\' && !Part.starts_with('[');
    if (Continues) {
      Logical.append(Part.substr(0, Part.size() - 1));
      // When the file ends on a backslash, no line is left to join, so the text gathered so far is
      // handled now instead of being lost.
      if (!Rest.empty()) continue;
    } else {
      Logical.append(Part);
    }
    const std::string Line = std::move(Logical);
    // A moved-from string has no guaranteed content, and the next round relies on Logical being
    // empty.
    Logical.clear();

    if (Line.empty() || Line.front() == ';') continue;
    if (!HeaderSeen) {
      if (Line == kHeader5) {
        FVersion4 = false;
      } else if (Line == kHeader4) {
        FVersion4 = true;
      } else {
        return Fail(LogicalStart, "not a registry export file (\"" + std::string(kHeader5) + "\" or \"" +
                                      std::string(kHeader4) + "\" expected)");
      }
      HeaderSeen = true;
      continue;
    }
    if (Line.front() == '[') {
      if (!HandleKeyLine(Line, LogicalStart)) return false;
    } else if (Line.front() == '"' || Line.front() == '@') {
      if (!HandleValueLine(Line, LogicalStart)) return false;
    } else {
      return Fail(LogicalStart, "neither a key nor a value");
    }
  }
  // Reached when the file holds nothing but blank lines and comments.
  if (!HeaderSeen) return Fail(1, "empty file, not a registry export file");
  return true;
}

}  // namespace

// The root entry is made here so that a registry without a file still has its root key. The
// special members are defined in this file because unique_ptr needs the complete TData to destroy
// it.
TUserRegistry::TUserRegistry() : FData(std::make_unique<TData>()) { FData->Keys.try_emplace(""); }
TUserRegistry::~TUserRegistry() = default;
TUserRegistry::TUserRegistry(TUserRegistry&&) noexcept = default;
TUserRegistry& TUserRegistry::operator=(TUserRegistry&&) noexcept = default;

TUserRegistry TUserRegistry::Parse(std::string_view Bytes, std::string& Error) {
  Error.clear();
  TUserRegistry Result;
  TParser Parser(Result.FData->Keys);
  if (!Parser.Run(Bytes)) {
    Error = "line " + std::to_string(Parser.FError.Line) + ": " + Parser.FError.Reason;
    // The partly filled Result is dropped, so a caller never sees keys from a broken file.
    return TUserRegistry();
  }
  return Result;
}

TUserRegistry TUserRegistry::LoadFile(const std::string& FileName, std::string& Error) {
  Error.clear();
  std::error_code Ec;
  // With Ec, a failed check returns false instead of throwing.
  if (!std::filesystem::exists(FileName, Ec)) return TUserRegistry();  // no file: nothing to read
  std::string Bytes;
  if (!ReadWholeFile(FileName, Bytes, Error)) return TUserRegistry();
  return Parse(Bytes, Error);
}

TUserRegistry TUserRegistry::LoadCurrentUser() {
  const char* Name = std::getenv("KIV_REGISTRY");
  // A variable set to the empty text counts as not set.
  if (Name == nullptr || *Name == '\0') return TUserRegistry();
  std::string Error;
  TUserRegistry Result = LoadFile(Name, Error);
  if (!Error.empty()) {
    std::fprintf(stderr, "Error in the registry file \"%s\" (KIV_REGISTRY): %s; the registry is read as empty\n",
                 Name, Error.c_str());
  }
  return Result;
}

// Kept without a caller yet: whether the registry export held no keys.
bool TUserRegistry::Empty() const {
  // The root entry is never removed, so begin() is valid and, with a single entry, is the root.
  // FData is null only after the object has been moved from.
  return !FData || (FData->Keys.size() <= 1 && FData->Keys.begin()->second.empty());
}

bool TUserRegistry::KeyExists(std::string_view Key) const { return FData && HasKey(FData->Keys, NormalKeyPath(Key)); }

const TRegValue* TUserRegistry::FindValue(std::string_view Key, std::string_view Name) const {
  if (!FData) return nullptr;
  // A parent that exists only through its sub-keys has no entry and so no values: KeyExists is
  // true for it while this gives nullptr. The returned pointer refers into the map and lasts only
  // as long as that map.
  const auto K = FData->Keys.find(NormalKeyPath(Key));
  if (K == FData->Keys.end()) return nullptr;
  const auto V = K->second.find(UpperCaseUtf8(Name));
  return V == K->second.end() ? nullptr : &V->second;
}

std::string TUserRegistry::ReadString(std::string_view Key, std::string_view Name) const {
  const TRegValue* Value = FindValue(Key, Name);
  // Returns a copy, which may outlive the registry. A caller that must tell a missing value from
  // an empty text needs FindValue.
  return (Value != nullptr && Value->IsText()) ? Value->Text : std::string();
}

}  // namespace plat
