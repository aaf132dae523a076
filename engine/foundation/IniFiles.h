#pragma once
// Ini files held in memory: TMemIniFile reads the whole file when it is
// created and writes it back as a whole in UpdateFile; TExtendedIniFile, the
// file the plug-in keeps its options in, remembers whether anything was
// written, saves by itself when destroyed, and writes UTF-8 (with byte-order
// mark) only when some line holds a character above U+007F, else the ANSI
// code page.
//
// Section and key names compare ignoring case (AnsiSameText). Reading: lines
// are trimmed; empty lines, lines beginning with ';' and lines before the
// first section are skipped; blanks around the first '=' are removed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringLists.h"

namespace kiv {

class TMemIniFile {
 public:
  // Loads FileName when it exists (EFOpenError, EReadError, EEncodingError
  // when it cannot be read); a missing file gives an empty ini.
  explicit TMemIniFile(std::string FileName);
  virtual ~TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::string& GetFileName() const;
  // The encoding the file was read in (None when there was no file).
  TTextEncoding GetEncoding() const;

  // The value of the first key Ident in Section; Default when absent.
  std::string ReadString(std::string_view Section, std::string_view Ident,
                         std::string_view Default) const;
  // The value as a 32-bit integer (decimal, or hex after "$", "x" or "0x");
  // Default when absent or not an integer.
  int32_t ReadInteger(std::string_view Section, std::string_view Ident, int32_t Default) const;
  // ReadInteger with 0 or 1 as default, any value other than 0 meaning true.
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;

  // Replaces the first key Ident of Section, or appends it (and the section).
  virtual void WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value);
  virtual void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value);
  virtual void WriteBool(std::string_view Section, std::string_view Ident, bool Value);

  // Kept without a product caller: its tests check the class's behaviour through it.
  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  // Kept without a product caller: its tests check the class's behaviour through it.
  void EraseSection(std::string_view Section);
  void DeleteKey(std::string_view Section, std::string_view Ident);

  // Appends the file's lines to List: for every section "[" + name + "]",
  // its lines, and an empty line.
  void GetStrings(TStringList& List) const;

  // Writes the whole file in the encoding it was read in (Ansi when none).
  // EFCreateError or EWriteError when it cannot be written.
  virtual void UpdateFile();

 protected:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;  // "Name=Value", or a line without '='
  };
  const TSection* FindSection(std::string_view Section) const;
  TSection* FindSection(std::string_view Section);

 private:
  std::string FFileName;
  TTextEncoding FEncoding = TTextEncoding::None;
  std::vector<TSection> FSections;
};

class TExtendedIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;
  // Saves when Modified. A failed save here is dropped (a destructor cannot
  // report it); owners that care call UpdateFile first, as the plug-in does.
  ~TExtendedIniFile() override;

  // The base class's write, then Modified := true (also for an unchanged value).
  void WriteString(std::string_view Section, std::string_view Ident,
                   std::string_view Value) override;
  void WriteInteger(std::string_view Section, std::string_view Ident, int32_t Value) override;
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value) override;

  // Writes the whole file, lines ended by CR LF: UTF-8 with byte-order mark
  // when some line holds a character above U+007F, else ANSI without mark;
  // then Modified := false. On a write error Modified stays set.
  void UpdateFile() override;

  // Kept without a product caller: its tests check the class's behaviour through it.
  bool GetModified() const { return FModified; }

 private:
  bool FModified = false;
};

}  // namespace kiv
