#pragma once
// String lists: TStringList, the class library's list of strings with one
// object pointer each (optional sorting, duplicate handling, text encoding of
// the last load), and TAutoStringList, the list the rest of the system passes
// around and keeps in records.
//
// Lookups (IndexOf, sorted order) ignore case with AnsiCompareText, as the
// class library's list does by default. Out-of-range indexes and operations a
// sorted list forbids raise EStringListError. Objects are never owned.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EngineErrors.h"
#include "foundation/TextEncoding.h"

namespace kiv {

// How a sorted list treats a string it already holds (an unsorted list
// accepts every string, whatever the setting).
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// "List index out of bounds (<n>)", "String list does not allow duplicates",
// "Operation not allowed on sorted list", "List capacity out of bounds (<n>)".
class EStringListError : public EKivError {
 public:
  using EKivError::EKivError;
};

// The line break of GetText, SaveToFile and SaveToStream (the files are the
// Windows IDE's).
inline constexpr std::string_view sLineBreak = "\r\n";

class TStringList;

// Compare(List, Index1, Index2): <0, 0, >0 for the items at the two indexes.
using TStringListSortCompare = std::function<int32_t(TStringList& List, int32_t Index1, int32_t Index2)>;

class TStringList {
 public:
  TStringList() = default;

  // Appends S (inserts it in order when sorted; a sorted list then applies
  // its duplicate handling: dupIgnore gives the index held, dupError raises).
  int32_t Add(std::string_view S);
  int32_t AddObject(std::string_view S, void* Obj);
  void AddStrings(const TStringList& Strings);
  // Clear, then AddStrings (a sorted list sorts the entries in).
  void Assign(const TStringList& Source);
  void Clear();
  // Stable sort by Compare; the list is not marked sorted.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void CustomSort(const TStringListSortCompare& Compare);
  void Delete(int32_t Index);
  // The same strings in the same order (compared exactly).
  bool Equals(const TStringList& Strings) const;
  const std::string& Get(int32_t Index) const;
  int32_t GetCapacity() const;
  int32_t GetCount() const;
  // Kept without a caller yet: a member of this class's interface, kept with the interface whole.
  TDuplicates GetDuplicates() const;
  // The encoding met by the last load (None before any load).
  TTextEncoding GetEncoding() const;
  void* GetObject(int32_t Index) const;
  bool GetSorted() const;
  // All lines, each ended by sLineBreak.
  std::string GetText() const;
  bool GetWriteBOM() const;
  // Index of the first entry equal to S ignoring case, or -1.
  int32_t IndexOf(std::string_view S) const;
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t IndexOfObject(const void* Obj) const;
  // Raises on a sorted list; Index may be GetCount().
  void Insert(int32_t Index, std::string_view S);
  void InsertObject(int32_t Index, std::string_view S, void* Obj);
  // Replaces the lines with the file's: a byte-order mark selects UTF-8 or
  // UTF-16 (either order), none the ANSI code page; lines end at CR, LF or
  // CR LF. EFOpenError, EReadError, EEncodingError on failure (the list is
  // then unchanged).
  void LoadFromFile(const std::string& FileName);
  void LoadFromStream(std::istream& Stream);
  // Raises on a sorted list.
  void Put(int32_t Index, std::string_view S);
  void PutObject(int32_t Index, void* Obj);
  // Writes GetText in the list's encoding (Ansi when none was loaded), with
  // the byte-order mark when GetWriteBOM and the encoding has one.
  void SaveToFile(const std::string& FileName) const;
  void SaveToStream(std::ostream& Stream) const;
  void SaveToStream(std::ostream& Stream, TTextEncoding Encoding) const;
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetCapacity(int32_t NewCapacity);
  void SetDuplicates(TDuplicates Value);
  // Setting it sorts the list.
  void SetSorted(bool Value);
  // Replaces the lines with the lines of Text (CR, LF or CR LF end a line; a
  // final break adds no empty line).
  void SetText(std::string_view Text);
  void SetWriteBOM(bool Value);
  // Sorts by AnsiCompareText (stable).
  void Sort();
  // Whether a sorted list holds S; Index: where it is or would be inserted.
  bool Find(std::string_view S, int32_t& Index) const;
  // Sets the encoding the list is written in (the loader's switch to UTF-8).
  void SetEncoding(TTextEncoding Value);

 private:
  struct TItem {
    std::string S;
    void* Obj = nullptr;
  };
  void CheckIndex(int32_t Index) const;
  void InsertItem(int32_t Index, std::string_view S, void* Obj);
  void ApplyOrder(const std::vector<int32_t>& Order);

  std::vector<TItem> FList;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FWriteBOM = true;
  TTextEncoding FEncoding = TTextEncoding::None;
};

// The string list of the interface IAutoStringList. A value type: hold it
// directly where one owner has it, through IAutoStringList where the list is
// really shared (the run's switch lists).
class TAutoStringList : public TStringList {
 public:
  // Empty, not sorted, duplicates accepted.
  TAutoStringList() = default;
  // Empty; then the duplicate handling, then the sorting, in that order.
  TAutoStringList(TDuplicates Duplicates, bool Sorted);

  // Add when Flag is true, else -1 and nothing added.
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t AddIf(std::string_view S, bool Flag);
  bool IsNotEmpty() const;
  // The wrapped list (this object's own list).
  // Kept without a product caller (these two): its tests check the class's behaviour through them.
  TStringList& GetStringList();
  const TStringList& GetStringList() const;
  // Replaces the wrapped list's content and settings by List's.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetStringList(TStringList List);
};

using IAutoStringList = std::shared_ptr<TAutoStringList>;

}  // namespace kiv
