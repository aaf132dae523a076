#include "foundation/StringLists.h"

#include <istream>
#include <iterator>
#include <ostream>

#include "foundation/TextRoutines.h"

namespace kiv {

namespace {

[[noreturn]] void ListError(const std::string& Message) { throw EStringListError(Message); }

// Stable bottom-up merge sort of the indexes 0 .. N-1 by Compare. It reads
// only inside its buffers, whatever the comparison answers, so an
// inconsistent caller comparison can disorder the result but never harm.
template <typename FCompare>
std::vector<int32_t> SortedOrder(int32_t N, FCompare Compare) {
  std::vector<int32_t> A(static_cast<size_t>(N)), B(static_cast<size_t>(N));
  for (int32_t I = 0; I < N; ++I) A[static_cast<size_t>(I)] = I;
  for (size_t Width = 1; Width < A.size(); Width *= 2) {
    for (size_t Lo = 0; Lo < A.size(); Lo += 2 * Width) {
      size_t Mid = std::min(Lo + Width, A.size()), Hi = std::min(Lo + 2 * Width, A.size());
      size_t I = Lo, J = Mid, K = Lo;
      while (I < Mid && J < Hi) B[K++] = Compare(A[J], A[I]) < 0 ? A[J++] : A[I++];
      while (I < Mid) B[K++] = A[I++];
      while (J < Hi) B[K++] = A[J++];
    }
    A.swap(B);
  }
  return A;
}

}  // namespace

void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) ListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TStringList::InsertItem(int32_t Index, std::string_view S, void* Obj) {
  FList.insert(FList.begin() + Index, TItem{std::string(S), Obj});
}

void TStringList::ApplyOrder(const std::vector<int32_t>& Order) {
  std::vector<TItem> Sorted;
  Sorted.reserve(FList.size());
  for (int32_t I : Order) Sorted.push_back(std::move(FList[static_cast<size_t>(I)]));
  FList.swap(Sorted);
}

int32_t TStringList::Add(std::string_view S) { return AddObject(S, nullptr); }

int32_t TStringList::AddObject(std::string_view S, void* Obj) {
  int32_t Index = GetCount();
  if (FSorted && Find(S, Index)) {
    if (FDuplicates == dupIgnore) return Index;
    if (FDuplicates == dupError) ListError("String list does not allow duplicates");
  }
  InsertItem(Index, S, Obj);
  return Index;
}

void TStringList::AddStrings(const TStringList& Strings) {
  if (&Strings == this) {
    const TStringList Copy = Strings;
    AddStrings(Copy);
    return;
  }
  for (const TItem& Item : Strings.FList) AddObject(Item.S, Item.Obj);
}

// Kept without a caller yet: an operation of the string-list interface, kept with the interface whole.
void TStringList::Assign(const TStringList& Source) {
  if (&Source == this) return;
  Clear();
  AddStrings(Source);
}

void TStringList::Clear() { FList.clear(); }

// Kept without a caller yet: an operation of the string-list interface, kept with the interface whole.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (FSorted || FList.size() < 2) return;
  ApplyOrder(SortedOrder(GetCount(), [&](int32_t A, int32_t B) { return Compare(*this, A, B); }));
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  FList.erase(FList.begin() + Index);
}

bool TStringList::Equals(const TStringList& Strings) const {
  if (FList.size() != Strings.FList.size()) return false;
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I].S != Strings.FList[I].S) return false;
  return true;
}

const std::string& TStringList::Get(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].S;
}

// Kept without a caller yet: operations of the string-list interface, kept with the interface whole.
int32_t TStringList::GetCapacity() const { return static_cast<int32_t>(FList.capacity()); }
int32_t TStringList::GetCount() const { return static_cast<int32_t>(FList.size()); }
TDuplicates TStringList::GetDuplicates() const { return FDuplicates; }
TTextEncoding TStringList::GetEncoding() const { return FEncoding; }

void* TStringList::GetObject(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].Obj;
}

bool TStringList::GetSorted() const { return FSorted; }

std::string TStringList::GetText() const {
  size_t Size = 0;
  for (const TItem& Item : FList) Size += Item.S.size() + sLineBreak.size();
  std::string Text;
  Text.reserve(Size);
  for (const TItem& Item : FList) {
    Text.append(Item.S);
    Text.append(sLineBreak);
  }
  return Text;
}

// Kept without a caller yet: an operation of the string-list interface, kept with the interface whole.
bool TStringList::GetWriteBOM() const { return FWriteBOM; }

int32_t TStringList::IndexOf(std::string_view S) const {
  if (FSorted) {
    int32_t Index;
    return Find(S, Index) ? Index : -1;
  }
  for (size_t I = 0; I < FList.size(); ++I)
    if (AnsiSameText(FList[I].S, S)) return static_cast<int32_t>(I);
  return -1;
}

// Kept without a caller yet: an operation of the string-list interface, kept with the interface whole.
int32_t TStringList::IndexOfObject(const void* Obj) const {
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I].Obj == Obj) return static_cast<int32_t>(I);
  return -1;
}

// Kept without a caller yet: an operation of the string-list interface (InsertObject is its body).
void TStringList::Insert(int32_t Index, std::string_view S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int32_t Index, std::string_view S, void* Obj) {
  if (FSorted) ListError("Operation not allowed on sorted list");
  if (Index < 0 || Index > GetCount()) ListError("List index out of bounds (" + std::to_string(Index) + ")");
  InsertItem(Index, S, Obj);
}

namespace {

// Decodes file bytes by their byte-order mark (none: ANSI).
std::string DecodeLoaded(std::string_view Bytes, TTextEncoding& Encoding) {
  size_t BomLength;
  Encoding = DetectBom(Bytes, BomLength);
  if (Encoding == TTextEncoding::None) Encoding = TTextEncoding::Ansi;
  return DecodeText(Bytes.substr(BomLength), Encoding);
}

}  // namespace

void TStringList::LoadFromFile(const std::string& FileName) {
  const std::string Bytes = LoadFileBytes(FileName);
  TTextEncoding Encoding;
  std::string Text = DecodeLoaded(Bytes, Encoding);
  SetText(Text);
  FEncoding = Encoding;
}

// Kept without a caller yet: an operation of the string-list interface, kept with the interface whole.
void TStringList::LoadFromStream(std::istream& Stream) {
  std::string Bytes{std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>()};
  if (Stream.bad()) throw EReadError("Stream read error");
  TTextEncoding Encoding;
  std::string Text = DecodeLoaded(Bytes, Encoding);
  SetText(Text);
  FEncoding = Encoding;
}

void TStringList::Put(int32_t Index, std::string_view S) {
  if (FSorted) ListError("Operation not allowed on sorted list");
  CheckIndex(Index);
  FList[static_cast<size_t>(Index)].S = std::string(S);
}

void TStringList::PutObject(int32_t Index, void* Obj) {
  CheckIndex(Index);
  FList[static_cast<size_t>(Index)].Obj = Obj;
}

namespace {

std::string EncodedText(const std::string& Text, TTextEncoding Encoding, bool WriteBOM) {
  if (Encoding == TTextEncoding::None) Encoding = TTextEncoding::Ansi;
  std::string Bytes = WriteBOM ? std::string(BomOf(Encoding)) : std::string();
  Bytes.append(EncodeText(Text, Encoding));
  return Bytes;
}

}  // namespace

void TStringList::SaveToFile(const std::string& FileName) const {
  SaveFileBytes(FileName, EncodedText(GetText(), FEncoding, FWriteBOM));
}

// Kept without a caller yet: operations of the string-list interface, kept with the interface whole.
void TStringList::SaveToStream(std::ostream& Stream) const { SaveToStream(Stream, FEncoding); }

void TStringList::SaveToStream(std::ostream& Stream, TTextEncoding Encoding) const {
  const std::string Bytes = EncodedText(GetText(), Encoding, FWriteBOM);
  Stream.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Stream) throw EWriteError("Stream write error");
}

// Kept without a caller yet: an operation of the string-list interface, kept with the interface whole.
void TStringList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < GetCount())
    ListError("List capacity out of bounds (" + std::to_string(NewCapacity) + ")");
  FList.reserve(static_cast<size_t>(NewCapacity));
}

void TStringList::SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetText(std::string_view Text) {
  Clear();
  size_t P = 0;
  while (P < Text.size()) {
    size_t End = Text.find_first_of("\r\n", P);
    if (End == std::string_view::npos) End = Text.size();
    Add(Text.substr(P, End - P));
    P = End;
    if (P < Text.size() && Text[P] == '\r') ++P;
    if (P < Text.size() && Text[P] == '\n') ++P;
  }
}

void TStringList::SetWriteBOM(bool Value) { FWriteBOM = Value; }

void TStringList::Sort() {
  if (FSorted || FList.size() < 2) return;
  ApplyOrder(SortedOrder(GetCount(), [this](int32_t A, int32_t B) {
    return AnsiCompareText(FList[static_cast<size_t>(A)].S, FList[static_cast<size_t>(B)].S);
  }));
}

bool TStringList::Find(std::string_view S, int32_t& Index) const {
  // The first entry not below S.
  int32_t Lo = 0, Hi = GetCount();
  while (Lo < Hi) {
    int32_t Mid = Lo + (Hi - Lo) / 2;
    if (AnsiCompareText(FList[static_cast<size_t>(Mid)].S, S) < 0)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  Index = Lo;
  return Lo < GetCount() && AnsiCompareText(FList[static_cast<size_t>(Lo)].S, S) == 0;
}

void TStringList::SetEncoding(TTextEncoding Value) { FEncoding = Value; }

// --- TAutoStringList ----------------------------------------------------------

TAutoStringList::TAutoStringList(TDuplicates Duplicates, bool Sorted) {
  SetDuplicates(Duplicates);
  SetSorted(Sorted);
}

// Kept without a caller yet: operations of the string-list interface, kept with the interface whole.
int32_t TAutoStringList::AddIf(std::string_view S, bool Flag) { return Flag ? Add(S) : -1; }

bool TAutoStringList::IsNotEmpty() const { return GetCount() > 0; }

TStringList& TAutoStringList::GetStringList() { return *this; }

const TStringList& TAutoStringList::GetStringList() const { return *this; }

void TAutoStringList::SetStringList(TStringList List) { static_cast<TStringList&>(*this) = std::move(List); }

}  // namespace kiv
