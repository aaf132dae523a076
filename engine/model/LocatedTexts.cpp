/*
 * Keeps texts with their locations in one vector, either in the order they came or sorted without
 * regard to case. Lookups walk the vector from the front, so the first match wins.
 */
#include "model/LocatedTexts.h"

#include <algorithm>

#include "foundation/TextRoutines.h"
#include "model/ParserServices.h"

namespace kiv {

TStringLocArray::TStringLocArray(bool Sorted) : FSorted(Sorted) { FItems.reserve(8); }

int32_t TStringLocArray::AddWithLoc(std::string_view Text, const TLoc& Loc) {
  if (!FSorted) {
    FItems.push_back(TStringLoc{std::string(Text), Loc});
    return Count() - 1;
  }
  // After the entries that are not greater, so that equal texts keep the
  // order in which they came.
  const auto at = std::upper_bound(FItems.begin(), FItems.end(), Text, [](std::string_view t, const TStringLoc& e) {
    return AnsiCompareText(t, e.Text) < 0;
  });
  const auto placed = FItems.insert(at, TStringLoc{std::string(Text), Loc});
  return static_cast<int32_t>(placed - FItems.begin());
}

void TStringLocArray::TextAtLine(int32_t Line, std::string& Text) const {
  for (const TStringLoc& e : FItems) {
    // Compares the position alone: an entry of another module with the same position matches too.
    if (e.Loc.Position == Line) {
      Text = e.Text;
      return;
    }
  }
  Text.clear();
}

int32_t TStringLocArray::IndexOfTextAndLine(std::string_view Text, const TLoc& Loc,
                                            const ISourceModules& Modules) const {
  // The wanted name and line are worked out once, before the loop. Inside it the text is compared
  // first, so the module is asked only about entries whose text already matches.
  const std::string name = Modules.ModuleNameOfLoc(Loc);
  const int32_t line = Modules.LineNumberOfLoc(Loc);
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TStringLoc& e = FItems[i];
    if (AnsiSameText(e.Text, Text) && Modules.LineNumberOfLoc(e.Loc) == line &&
        AnsiSameText(Modules.ModuleNameOfLoc(e.Loc), name))
      return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace kiv
