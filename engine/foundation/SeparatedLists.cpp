#include "foundation/SeparatedLists.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"

namespace kiv {

namespace {

std::string EncodeChar(char32_t Ch) {
  std::string Out;
  plat::AppendUtf8(Out, Ch);
  return Out;
}

void* MarkObject() { return reinterpret_cast<void*>(CheckedItemMark); }

// Byte offset of the first ';' at character position 2 or later.
size_t FindMessageSeparator(std::string_view S, size_t From) {
  return S.find(';', std::max(From, Utf8OffsetOfChar(S, 1)));
}

// The number of ';' fields of a list text, counting a leading separator as
// the end of an empty first field, so that no entry of ";a" is lost.
int32_t ListFieldCount(std::string_view S) {
  if (S.empty()) return 0;
  return 1 + static_cast<int32_t>(std::count(S.begin(), S.end() - 1, ';'));
}

// Calls Fn with each of the first Count pieces of S cut at ';', in one pass
// (asking for field 1, 2, ... of the text anew would rescan it for each).
template <class F>
void ForEachListField(std::string_view S, int32_t Count, F&& Fn) {
  std::size_t Start = 0;
  for (int32_t I = 0; I < Count && Start <= S.size(); ++I) {
    std::size_t End = S.find(';', Start);
    if (End == std::string_view::npos) End = S.size();
    Fn(S.substr(Start, End - Start));
    Start = End + 1;
  }
}

// The entries of a list for the IndexOf tests of a loop that adds to it: a
// text is held exactly when IndexOf would find it (AnsiSameText, that is the
// same characters once each is upper-cased), without a walk of the list for
// every test.
class TListLookup {
 public:
  explicit TListLookup(const TStringList& List) {
    for (int32_t I = 0; I < List.GetCount(); ++I) Added(List.Get(I));
  }
  bool Holds(std::string_view S) const { return FKeys.contains(Key(S)); }
  void Added(std::string_view S) { FKeys.insert(Key(S)); }

 private:
  static std::string Key(std::string_view S) {
    std::string K;
    K.reserve(S.size());
    for (std::size_t P = 0; P < S.size();) plat::AppendUtf8(K, plat::UpperCaseChar(plat::NextUtf8Char(S, P)));
    return K;
  }
  std::unordered_set<std::string> FKeys;
};

// Adds S to Strings unless Held (when given) already holds it.
void AddUnlessHeld(TStringList& Strings, std::optional<TListLookup>& Held, std::string_view S, void* Obj) {
  if (Held) {
    if (Held->Holds(S)) return;
    Held->Added(S);
  }
  Strings.AddObject(S, Obj);
}

}  // namespace

int32_t CountFields(std::string_view S, char32_t Sep) {
  if (S.empty()) return 0;
  const std::string N = EncodeChar(Sep);
  int32_t Count = 1;
  for (size_t I = S.find(N); I != std::string_view::npos; I = S.find(N, I + N.size()))
    if (I > 0 && I + N.size() < S.size()) ++Count;
  return Count;
}

std::string GetFieldAfterBlanks(std::string_view S, char32_t Sep, int32_t N) {
  if (N < 1) return {};
  size_t Skip = 0;
  while (Skip < S.size() && static_cast<unsigned char>(S[Skip]) <= 0x20) ++Skip;
  const std::string_view T = S.substr(Skip);
  const std::string Mark = EncodeChar(Sep);
  size_t Start = 0;
  for (int32_t K = 1; K < N; ++K) {
    size_t I = T.find(Mark, Start);
    if (I == std::string_view::npos) return std::string(S);
    Start = I + Mark.size();
  }
  size_t End = T.find(Mark, Start);
  return std::string(T.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start));
}

void AddDelimitedText(std::string_view Text, TStringList& Strings, bool Unique) {
  std::optional<TListLookup> Held;
  if (Unique) Held.emplace(Strings);
  // A sorted list that takes each field once is filled unsorted and sorted
  // once: sorting in field by field moves the list's tail for every one of
  // a long list's fields.
  const bool SortOnce = Unique && Strings.GetSorted();
  if (SortOnce) Strings.SetSorted(false);
  // Field by field from the left, without cutting the rest anew each time.
  for (std::size_t Start = 0; Start < Text.size();) {
    std::size_t End = Text.find(';', Start);
    if (End == std::string_view::npos) End = Text.size();
    AddUnlessHeld(Strings, Held, Text.substr(Start, End - Start), nullptr);
    Start = End + 1;
  }
  if (SortOnce) Strings.SetSorted(true);
}

void AddDelimitedTextTrimmedUnique(std::string_view Text, TStringList& List) {
  // Field I of GetFieldAfterBlanks: piece I of the text after its leading
  // blanks (which hold no ';', so every field counted is there).
  std::size_t Skip = 0;
  while (Skip < Text.size() && static_cast<unsigned char>(Text[Skip]) <= 0x20) ++Skip;
  std::optional<TListLookup> Held(List);
  ForEachListField(Text.substr(Skip), ListFieldCount(Text),
                   [&](std::string_view Field) { AddUnlessHeld(List, Held, Trim(Field), nullptr); });
}

void DelimitedTextToCheckedList(std::string_view Text, TStringList& Strings, bool Unique) {
  // Field I is piece I of the trimmed text (trimming takes no ';', so every
  // field counted is there).
  const std::string Trimmed = Trim(Text);
  std::optional<TListLookup> Held;
  if (Unique) Held.emplace(Strings);
  ForEachListField(Trimmed, ListFieldCount(Text), [&](std::string_view Field) {
    const std::size_t Mark = Field.find("<+>");
    if (Mark == std::string_view::npos) {
      // Added whatever the list holds; a later test still sees it.
      Strings.Add(Field);
      if (Held) Held->Added(Field);
    } else {
      AddUnlessHeld(Strings, Held, Field.substr(0, Mark), MarkObject());
    }
  });
}

std::string JoinWithSemicolons(const TStringList& Strings) {
  std::string Text;
  for (int32_t I = 0; I < Strings.GetCount(); ++I) {
    if (I > 0) Text.push_back(';');
    Text.append(Strings.Get(I));
  }
  return Text;
}

std::string RemoveDuplicateItems(std::string_view Text) {
  TAutoStringList List;
  AddDelimitedTextTrimmedUnique(Text, List);
  return JoinWithSemicolons(List);
}

// Kept without a caller yet: the semicolon-field reads of the list unit, for semicolon-separated settings.
std::string GetSemicolonField(std::string_view S, uint8_t N) {
  size_t Start = 0;
  size_t End = FindMessageSeparator(S, 0);
  int32_t Count = 1;
  while (Count < N && End != std::string_view::npos) {
    Start = End + 1;
    End = S.find(';', Start);
    ++Count;
  }
  if (Count < N) return std::string(S);
  return std::string(S.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start));
}

// Kept without a caller yet: the semicolon-field reads of the list unit (these two).
std::string FirstSemicolonField(std::string_view S) { return GetSemicolonField(S, 1); }

std::string AfterFirstSemicolonField(std::string_view S) {
  size_t I = FindMessageSeparator(S, 0);
  return std::string(I == std::string_view::npos ? S : S.substr(I + 1));
}

}  // namespace kiv
