#pragma once
// The registry of the current user, read-only, taken from a Windows
// registry export file (the format the registry editor writes: version 5
// files in UTF-16LE with a byte-order mark, or REGEDIT4 / 8-bit files).
// The file is named by the environment variable KIV_REGISTRY; without the
// variable or the file the registry is empty.
//
// A TUserRegistry is a plain value: load it once and read many values from
// it, or load it afresh for every read. Key paths are relative to
// HKEY_CURRENT_USER, with "\" between the parts ("" is the root key itself);
// key and value names compare ignoring case.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class TRegValueKind : std::uint8_t {
  Text,        // "name"="text"            (REG_SZ)
  ExpandText,  // "name"=hex(2):...        (REG_EXPAND_SZ, kept unexpanded)
  Dword,       // "name"=dword:xxxxxxxx    (REG_DWORD)
  Binary,      // "name"=hex:...           (REG_BINARY)
  Other,       // "name"=hex(n):... for any other type (multi-text, qword, ...)
};

struct TRegValue {
  TRegValueKind Kind = TRegValueKind::Text;
  std::string Text;                 // Text and ExpandText: the UTF-8 text
  std::uint32_t Dword = 0;          // Dword
  std::vector<std::uint8_t> Bytes;  // Binary and Other: the raw data
  std::uint32_t TypeNumber = 1;     // the registry's type number (1 = text)
  bool IsText() const { return Kind == TRegValueKind::Text || Kind == TRegValueKind::ExpandText; }
};

class TUserRegistry {
 public:
  TUserRegistry();
  ~TUserRegistry();
  TUserRegistry(TUserRegistry&&) noexcept;
  TUserRegistry& operator=(TUserRegistry&&) noexcept;
  TUserRegistry(const TUserRegistry&) = delete;
  TUserRegistry& operator=(const TUserRegistry&) = delete;

  // Parses the bytes of an export file. On a broken file the result is the
  // empty registry and Error holds one line naming the fault (with its line
  // number); on success Error is empty.
  static TUserRegistry Parse(std::string_view Bytes, std::string& Error);

  // Reads and parses the file at the native path FileName. A missing file
  // gives the empty registry without an error.
  static TUserRegistry LoadFile(const std::string& FileName, std::string& Error);

  // The registry of the current user: the file named by KIV_REGISTRY. A
  // broken or unreadable file writes one error line to stderr and gives the
  // empty registry.
  static TUserRegistry LoadCurrentUser();

  bool Empty() const;
  bool KeyExists(std::string_view Key) const;
  // The value Name ("" is the key's default value) of Key, or nullptr.
  const TRegValue* FindValue(std::string_view Key, std::string_view Name) const;
  // The text of a text value; the empty text for a missing key or value and
  // for a value of any other type.
  std::string ReadString(std::string_view Key, std::string_view Name) const;

 private:
  struct TData;
  std::unique_ptr<TData> FData;
};

}  // namespace plat
