#pragma once
// A list of texts, each with the location where it was seen: collected
// comments, directives, literals and names. Created sorted (ordering and
// lookup ignore case, as the string lists do by default; duplicates are
// kept) or unsorted (insertion order). Index arguments must lie in
// 0 .. Count-1: they are not checked.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/Locations.h"

namespace kiv {

class ISourceModules;

struct TStringLoc {
  std::string Text;
  TLoc Loc;
};

class TStringLocArray {
 public:
  explicit TStringLocArray(bool Sorted);

  // Appends Text with Loc (in order when sorted); returns its index.
  int32_t AddWithLoc(std::string_view Text, const TLoc& Loc);
  // Appends Text with the location (0, Line): used where the module is not
  // known yet.
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t AddWithLine(std::string_view Text, int32_t Line) { return AddWithLoc(Text, TLoc{0, Line}); }
  void Clear() { FItems.clear(); }
  void Delete(int32_t Index) { FItems.erase(FItems.begin() + Index); }
  void Get(int32_t Index, std::string& Text) const { Text = FItems[static_cast<size_t>(Index)].Text; }
  // The text of the first entry whose position is Line; empty when none.
  // Kept without a product caller: its tests check the class's behaviour through it.
  void TextAtLine(int32_t Line, std::string& Text) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Kept without a product caller: its tests check the class's behaviour through it.
  void GetLoc(int32_t Index, TLoc& Loc) const { Loc = FItems[static_cast<size_t>(Index)].Loc; }
  bool Sorted() const { return FSorted; }
  // The entries themselves (texts with their locations).
  const std::vector<TStringLoc>& Strings() const { return FItems; }
  std::vector<TStringLoc>& Strings() { return FItems; }
  // The first entry whose text equals Text ignoring case and that lies in a
  // file of the same name (ignoring case) on the same 1-based line number as
  // Loc; -1 when none. Two modules that include one include file thus match
  // on the same line.
  // Kept without a product caller: its tests check the class's behaviour through it.
  int32_t IndexOfTextAndLine(std::string_view Text, const TLoc& Loc, const ISourceModules& Modules) const;
  // Replaces the text of an entry (a sorted array keeps the entry's place).
  void Put(int32_t Index, std::string_view Text) { FItems[static_cast<size_t>(Index)].Text = Text; }
  // Kept without a product caller: its tests check the class's behaviour through it.
  void SetLoc(int32_t Index, const TLoc& Loc) { FItems[static_cast<size_t>(Index)].Loc = Loc; }

 private:
  bool FSorted;
  std::vector<TStringLoc> FItems;
};

using IStringLocArray = std::shared_ptr<TStringLocArray>;

inline IStringLocArray MakeStringLocArray(bool Sorted) { return std::make_shared<TStringLocArray>(Sorted); }

}  // namespace kiv
