#include "foundation/IniFiles.h"

#include <sys/stat.h>

#include <utility>

#include "foundation/TextRoutines.h"

namespace kiv {

namespace {

// A file that exists and is not a folder.
bool FileExists(const std::string& FileName) {
  struct stat St {};
  return ::stat(FileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

// The name of a key line: the text before its first '='; false when it has none.
bool KeyName(std::string_view Line, std::string_view& Name) {
  const size_t I = Line.find('=');
  if (I == std::string_view::npos) return false;
  Name = Line.substr(0, I);
  return true;
}

int32_t IndexOfKey(const std::vector<std::string>& Lines, std::string_view Ident) {
  for (size_t I = 0; I < Lines.size(); ++I) {
    std::string_view Name;
    if (KeyName(Lines[I], Name) && AnsiSameText(Name, Ident)) return static_cast<int32_t>(I);
  }
  return -1;
}

}  // namespace

// --- TMemIniFile ----------------------------------------------------------------

TMemIniFile::TMemIniFile(std::string FileName) : FFileName(std::move(FileName)) {
  if (FFileName.empty() || !FileExists(FFileName)) return;
  TStringList List;
  List.LoadFromFile(FFileName);
  FEncoding = List.GetEncoding();
  TSection* Current = nullptr;
  for (int32_t I = 0; I < List.GetCount(); ++I) {
    const std::string S = Trim(List.Get(I));
    if (S.empty() || S[0] == ';') continue;
    if (S.size() >= 2 && S.front() == '[' && S.back() == ']') {
      FSections.push_back(TSection{Trim(std::string_view(S).substr(1, S.size() - 2)), {}});
      Current = &FSections.back();
    } else if (Current != nullptr) {
      const size_t Eq = S.find('=');
      if (Eq == std::string::npos)
        Current->Lines.push_back(S);
      else
        Current->Lines.push_back(TrimRight(std::string_view(S).substr(0, Eq)) + "=" +
                                 TrimLeft(std::string_view(S).substr(Eq + 1)));
    }
  }
}

const std::string& TMemIniFile::GetFileName() const { return FFileName; }

// Kept without a caller yet: the encoding the last load met, an operation of the string-list interface.
TTextEncoding TMemIniFile::GetEncoding() const { return FEncoding; }

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Section) const {
  for (const TSection& S : FSections)
    if (AnsiSameText(S.Name, Section)) return &S;
  return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view Section) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(Section));
}

std::string TMemIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                    std::string_view Default) const {
  if (const TSection* S = FindSection(Section)) {
    const int32_t I = IndexOfKey(S->Lines, Ident);
    if (I >= 0) {
      const std::string& Line = S->Lines[static_cast<size_t>(I)];
      return Line.substr(Line.find('=') + 1);
    }
  }
  return std::string(Default);
}

int32_t TMemIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                                 int32_t Default) const {
  return TryStrToInt32(ReadString(Section, Ident, "")).value_or(Default);
}

bool TMemIniFile::ReadBool(std::string_view Section, std::string_view Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view Section, std::string_view Ident,
                              std::string_view Value) {
  TSection* S = FindSection(Section);
  if (S == nullptr) {
    FSections.push_back(TSection{std::string(Section), {}});
    S = &FSections.back();
  }
  std::string Line = std::string(Ident) + "=" + std::string(Value);
  const int32_t I = IndexOfKey(S->Lines, Ident);
  if (I >= 0)
    S->Lines[static_cast<size_t>(I)] = std::move(Line);
  else
    S->Lines.push_back(std::move(Line));
}

void TMemIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

void TMemIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

// Kept without a caller in the product: the section query beside ValueExists; the tests see sections with it.
bool TMemIniFile::SectionExists(std::string_view Section) const { return FindSection(Section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view Section, std::string_view Ident) const {
  const TSection* S = FindSection(Section);
  return S != nullptr && IndexOfKey(S->Lines, Ident) >= 0;
}

// Kept without a caller yet: removes a section, which leaves the modified flag as it was; no option is removed yet.
void TMemIniFile::EraseSection(std::string_view Section) {
  for (auto It = FSections.begin(); It != FSections.end(); ++It)
    if (AnsiSameText(It->Name, Section)) {
      FSections.erase(It);
      return;
    }
}

// Kept without a caller yet: removes a key, which leaves the modified flag as it was; no option is removed yet.
void TMemIniFile::DeleteKey(std::string_view Section, std::string_view Ident) {
  if (TSection* S = FindSection(Section)) {
    const int32_t I = IndexOfKey(S->Lines, Ident);
    if (I >= 0) S->Lines.erase(S->Lines.begin() + I);
  }
}

void TMemIniFile::GetStrings(TStringList& List) const {
  for (const TSection& S : FSections) {
    List.Add("[" + S.Name + "]");
    for (const std::string& Line : S.Lines) List.Add(Line);
    List.Add("");
  }
}

void TMemIniFile::UpdateFile() {
  TStringList List;
  GetStrings(List);
  List.SetEncoding(FEncoding);
  List.SaveToFile(FFileName);
}

// --- TExtendedIniFile -------------------------------------------------------------

TExtendedIniFile::~TExtendedIniFile() {
  if (!FModified) return;
  try {
    UpdateFile();
  } catch (...) {
    // Nowhere to report it from here; see the header.
  }
}

void TExtendedIniFile::WriteString(std::string_view Section, std::string_view Ident,
                                   std::string_view Value) {
  TMemIniFile::WriteString(Section, Ident, Value);
  FModified = true;
}

void TExtendedIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) {
  TMemIniFile::WriteInteger(Section, Ident, Value);
  FModified = true;
}

void TExtendedIniFile::WriteBool(std::string_view Section, std::string_view Ident, bool Value) {
  TMemIniFile::WriteBool(Section, Ident, Value);
  FModified = true;
}

void TExtendedIniFile::UpdateFile() {
  TStringList List;
  GetStrings(List);
  bool NeedsUtf8 = false;
  for (int32_t I = 0; I < List.GetCount() && !NeedsUtf8; ++I) NeedsUtf8 = HasNonAsciiChar(List.Get(I));
  List.SetEncoding(NeedsUtf8 ? TTextEncoding::Utf8 : TTextEncoding::Ansi);
  List.SetWriteBOM(NeedsUtf8);
  List.SaveToFile(GetFileName());
  FModified = false;
}

}  // namespace kiv
