#include "model/TypeSizes.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/ElementLookups.h"
#include "model/FlowServices.h"
#include "model/TypeKinds.h"

namespace kiv {

namespace {

// The rules of ElementTypeSize for the predefined basic types, by name.
enum class TBasicSize : uint8_t { One, Two, Four, LongInt, Eight, Char, Six, Extended, Pointer };

const std::unordered_map<std::string_view, TBasicSize>& BasicSizes() {
  static const std::unordered_map<std::string_view, TBasicSize> map = {
      {"ansichar", TBasicSize::One},         {"boolean", TBasicSize::One},
      {"bytebool", TBasicSize::One},         {"shortint", TBasicSize::One},
      {"byte", TBasicSize::One},             {"smallint", TBasicSize::Two},
      {"word", TBasicSize::Two},             {"widechar", TBasicSize::Two},
      {"wordbool", TBasicSize::Two},         {"cardinal", TBasicSize::Four},
      {"integer", TBasicSize::Four},         {"longbool", TBasicSize::Four},
      {"longword", TBasicSize::LongInt},     {"longint", TBasicSize::LongInt},
      {"int64", TBasicSize::Eight},          {"uint64", TBasicSize::Eight},
      {"char", TBasicSize::Char},            {"double", TBasicSize::Eight},
      {"real", TBasicSize::Eight},           {"comp", TBasicSize::Eight},
      {"currency", TBasicSize::Eight},       {"real48", TBasicSize::Six},
      {"single", TBasicSize::Four},          {"extended", TBasicSize::Extended},
      {"ansistring", TBasicSize::Pointer},   {"nativeint", TBasicSize::Pointer},
      {"nativeuint", TBasicSize::Pointer},   {"pansichar", TBasicSize::Pointer},
      {"pchar", TBasicSize::Pointer},        {"pointer", TBasicSize::Pointer},
      {"pwidechar", TBasicSize::Pointer},    {"tobject", TBasicSize::Pointer},
      {"unicodestring", TBasicSize::Pointer}, {"widestring", TBasicSize::Pointer},
  };
  return map;
}

// Record sizes sum field sizes, which may lead back to the record through a
// malformed declaration; the depth of nested size questions is bounded. The
// size of each record is worked out once per outermost question: records
// that hold several fields of the same nested record would otherwise cost
// time exponential in the nesting depth.
constexpr int kMaxSizeDepth = 64;

struct TRecordSizes {
  int Depth = 0;
  std::unordered_map<const TAbsElement*, std::pair<int32_t, int32_t>> Layouts;  // size, alignment; -1 unknown
};
thread_local TRecordSizes* tRecordSizes = nullptr;

// Opens the size memo for the outermost question and counts the nesting.
class TRecordSizeScope {
 public:
  TRecordSizeScope() {
    if (tRecordSizes == nullptr) tRecordSizes = &FOwn;
    ++tRecordSizes->Depth;
  }
  ~TRecordSizeScope() {
    --tRecordSizes->Depth;
    if (tRecordSizes == &FOwn) tRecordSizes = nullptr;
  }
  TRecordSizeScope(const TRecordSizeScope&) = delete;
  TRecordSizeScope& operator=(const TRecordSizeScope&) = delete;

  bool TooDeep() const { return tRecordSizes->Depth > kMaxSizeDepth; }
  std::unordered_map<const TAbsElement*, std::pair<int32_t, int32_t>>& Layouts() { return tRecordSizes->Layouts; }

 private:
  TRecordSizes FOwn;
};

}  // namespace

TCompilerTarget TargetOf(const TAbsElement* E) {
  const TAnalysisGlobals* g = GlobalsOf(E);
  return g ? g->Settings.Target : TCompilerTarget{0};
}

int32_t ExtendedSize(TCompilerTarget Target) {
  switch (Target) {
    // Win64 codes.
    case 19: case 22: case 25: case 30: case 36: case 42: case 48: case 55:
    case 62: case 69: case 77: case 87: case 97: case 108: case 119:
      return 8;
    // Linux64, OSX 64-bits and OSX ARM 64-bits, and the 32-bit iOS Simulator codes.
    case 75: case 84: case 94: case 104: case 115: case 124:
    case 85: case 95: case 105: case 106: case 116: case 117: case 125: case 126:
    case 28: case 33: case 39: case 45: case 52: case 59: case 66: case 73: case 81:
      return 16;
    // Later Win32 codes.
    case 21: case 24: case 29: case 35: case 41: case 47: case 54: case 61:
    case 68: case 76: case 86: case 96: case 107: case 118:
      return 10;
    default:
      return (Target >= 2 && Target <= 18) ? 10 : 0;
  }
}

int32_t TypeKindSize(int Kind, TCompilerTarget Target) {
  const int32_t pointerSize = Is64BitTarget(Target) ? 8 : 4;
  switch (Kind % 128) {
    case ktAnsiChar: case ktBoolean: case ktEnum: case ktInt8: case ktShortString: case ktSimple: case ktUInt8:
      return 1;
    case ktInt16: case ktUInt16: case ktWideChar: case ktWordBool:
      return 2;
    case ktInt32: case ktLongBool: case ktSingle: case ktUInt32:
      return 4;
    case ktReal48:
      return 6;
    case ktComp: case ktCurrency: case ktDouble: case ktInt64: case ktReal: case ktUInt64:
      return 8;
    case ktExtended:
      return ExtendedSize(Target);
    case ktAnsiString: case ktArrayDyn: case ktArrayStat: case ktClass: case ktClassRef: case ktClassUndefined:
    case ktDispInterface: case ktDispInterfaceUndefined: case ktInterface: case ktInterfaceUndefined:
    case ktOldObject: case ktPAnsiChar: case ktPointer: case ktProceduralType: case ktPWideChar:
    case ktUnicodeString: case ktWideString:
      return pointerSize;
    default:
      return -1;
  }
}

int32_t ElementTypeSize(const TAbsElement* TypeElement, TCompilerTarget Target) {
  const TAbsTypedElement* typed = AsTyped(TypeElement);
  if (typed != nullptr && (typed->IsObjectType() || typed->IsInterfaceType())) return TargetPointerSize(Target);
  if (TypeElement == nullptr) return -1;

  // The registered basic types, by atom; the root class under its own name.
  const TAnalysisGlobals* g = TypeElement->Globals;
  if (g != nullptr) {
    const TPredefinedTypeRegister::TEntry* entry = g->PredefinedTypeRegister.Entry(TypeElement->NameId);
    if (entry != nullptr && entry->Type == TypeElement && entry->SizeRule >= 0)
      return BasicSizeOfRule(entry->SizeRule, Target);
    if (IsRootClass(TypeElement) && g->Names != nullptr && TypeElement->NameId > 0 &&
        TypeElement->NameId < g->Names->GetCount() && g->NameText(TypeElement->NameId) == "tobject")
      return BasicTypeSize("tobject", Target);
  }
  // An enumerated type as its declaration sized it (a predefined one, and
  // one read before its size was known, takes a byte).
  if (TypeElement->IsEnumTypeDecl()) {
    const TPascalType* Enum = AsType(TypeElement);
    return Enum->EnumSize() != 0 ? Enum->EnumSize() : 1;
  }
  if (typed != nullptr && typed->IsStaticArrayType()) return StaticArraySize(*typed, Target);
  if (typed != nullptr && typed->IsRecordType()) {
    const TPascalType* record = AsType(TypeElement);
    if (record == nullptr) return -1;
    TRecordSizeScope scope;
    if (scope.TooDeep()) return -1;
    return RecordLayoutSize(*record, Target);
  }
  return -1;
}

namespace {

// The alignment of a basic value of a size: its size up to 8; a 10-byte
// Extended takes 8 and a 16-byte one 16; 0 for any other size (Real48).
int32_t NaturalAlign(int32_t Size) {
  switch (Size) {
    case 1: case 2: case 4: case 8: case 16: return Size;
    case 10: return 8;
    default: return 0;
  }
}

// Kinds whose values take a size the kind alone gives.
bool SizedByKind(int Kind) {
  return IsIntegerKind(Kind) || Kind == ktAnsiChar || Kind == ktWideChar || Kind == ktBoolean || Kind == ktByteBool ||
         Kind == ktWordBool || Kind == ktLongBool || Kind == ktSingle || Kind == ktDouble || Kind == ktComp ||
         Kind == ktCurrency || Kind == ktReal || Kind == ktReal48 || Kind == ktExtended || Kind == ktAnsiString ||
         Kind == ktUnicodeString || Kind == ktWideString || Kind == ktArrayDyn || Kind == ktPointer ||
         Kind == ktPAnsiChar || Kind == ktPWideChar || Kind == ktClass || Kind == ktClassRef ||
         Kind == ktInterface || Kind == ktDispInterface;
}

int32_t RoundUp(int64_t Value, int32_t Align) { return static_cast<int32_t>((Value + Align - 1) / Align * Align); }

// The count of a static array's elements from the ranges the parser folded
// for its dimensions; -1 when a dimension has none.
int64_t StaticArrayCount(const TAbsTypedElement& Array) {
  const std::vector<TOrdinalRange>& Ranges = Array.Ranges();
  if (Ranges.empty()) return -1;
  int64_t Count = 1;
  for (const TOrdinalRange& R : Ranges) {
    if (!R.Known || R.High < R.Low) return -1;
    // The width of bounds far apart (the whole Int64 range) does not fit an
    // Int64; as unsigned it does.
    const uint64_t Width = static_cast<uint64_t>(R.High) - static_cast<uint64_t>(R.Low);
    if (Width >= INT32_MAX) return -1;
    Count *= static_cast<int64_t>(Width) + 1;
    if (Count > INT32_MAX) return -1;
  }
  return Count;
}

// A short string takes its length byte and its characters: 256 bytes for
// ShortString, N + 1 for string[N]; unknown for a length written other than
// as a number.
bool ShortStringLayout(const TAbsTypedElement& Str, int32_t& Size, int32_t& Align) {
  int64_t Length = 0;
  if (!ShortStringLength(Str, Length)) return false;
  Size = static_cast<int32_t>(Length) + 1;
  Align = 1;
  return true;
}

bool StaticArrayLayout(const TAbsTypedElement& Array, TCompilerTarget Target, int32_t& Size, int32_t& Align) {
  const int64_t Count = StaticArrayCount(Array);
  if (Count < 0) return false;
  const TAbsBaseElement* Element = Array.BaseType != nullptr ? Array.BaseType->GetBottomType() : nullptr;
  if (Element == &Array) return false;
  int32_t ElementSize = -1, ElementAlign = 0;
  if (!TypeLayout(Element, Array.BaseTypeKind, Target, ElementSize, ElementAlign) || ElementSize <= 0) return false;
  const int64_t Total = Count * ElementSize;
  if (Total > INT32_MAX) return false;
  Size = static_cast<int32_t>(Total);
  Align = ElementAlign;
  return true;
}

// A set by the range of its base type: 1, 2 or 4 bytes, else one byte for
// each eight values; aligned by its size when that is 1, 2 or 4, else by 1.
// Only a set of an enumeration whose values count from 0 (written in the
// set's declaration or named), or of a predefined byte-sized ordinal tells
// its range here; a subrange (set of 0..15) does not.
bool SetLayout(const TAbsElement* SetType, int32_t& Size, int32_t& Align) {
  const TPascalType* t = AsType(SetType);
  if (t == nullptr) return false;
  const TPascalType* Values = t;
  if (t->Members.Count() == 0) {
    const TAbsBaseElement* Base = t->BaseType != nullptr ? t->BaseType->GetBottomType() : nullptr;
    if (Base == nullptr || Base == t) return false;
    const TAnalysisGlobals* g = Base->Globals;
    const TPredefinedTypeRegister::TEntry* Entry = g != nullptr ? g->PredefinedTypeRegister.Entry(Base->NameId) : nullptr;
    if (Entry != nullptr && Entry->Type == Base) {
      const int Kind = TypeKindOf(Base);
      if (Kind != ktAnsiChar && Kind != ktUInt8 && Kind != ktWideChar && Kind != ktInt8) return false;
      Size = 32;
      Align = 1;
      return true;
    }
    if (!Base->IsEnumTypeDecl()) return false;
    Values = AsType(Base);
  }
  int64_t Count = 0;
  for (const TAbsBaseElement* V : Values->Members.Items) {
    if (V == nullptr || V->HasExplicitOrdinal()) return false;
    ++Count;
  }
  if (Count <= 0 || Count > 256) return false;
  Size = static_cast<int32_t>((Count + 7) / 8);
  if (Size == 3) Size = 4;
  Align = Size == 1 || Size == 2 || Size == 4 ? Size : 1;
  return true;
}

// One field placed at Offset (aligned by its alignment up to Cap): Offset
// moves past it and MaxAlign takes its alignment.
bool PlaceField(const TPascalField& F, const TPascalType& Record, TCompilerTarget Target, int32_t Cap,
                int64_t& Offset, int32_t& MaxAlign) {
  const TAbsBaseElement* Bottom = F.GetBottomType();
  if (Bottom == &Record) return false;
  int32_t Size = -1, Align = 0;
  const TAbsTypedElement* BottomTyped = AsTyped(Bottom);
  // A field whose static array type is written out in its declaration
  // (Data: array [0..3] of Byte) holds its own bounds.
  if (F.IsStaticArrayType() && (BottomTyped == nullptr || !BottomTyped->IsStaticArrayType())) {
    if (!StaticArrayLayout(F, Target, Size, Align)) return false;
  } else if (F.PasTypeKind == ktShortString) {
    // So does a short string field (Name: string[20]).
    if (!ShortStringLayout(F, Size, Align)) return false;
  } else if (!TypeLayout(Bottom, F.PasTypeKind, Target, Size, Align)) {
    return false;
  }
  if (Align <= 0) return false;
  Align = std::max(1, std::min(Align, Cap));
  Offset = RoundUp(Offset, Align) + int64_t{Size};
  MaxAlign = std::max(MaxAlign, Align);
  return Offset <= INT32_MAX;
}

// The record's size and alignment. The variant part is laid out two ways
// (each variant's fields from the end of the fixed part, and each variant
// from an offset aligned by the variant part's largest alignment); where
// the two disagree the size is not known.
bool RecordLayout(const TPascalType& Record, TCompilerTarget Target, int32_t& Size, int32_t& Align) {
  if (Record.HasDeepVariants()) return false;
  const int32_t Cap = Record.RecordAlign() != 0 ? Record.RecordAlign() : 8;
  std::vector<const TPascalField*> Fixed, Variant;
  for (const TAbsBaseElement* E : Record.Members.Items) {
    if (E == nullptr || !E->IsField()) continue;
    const auto* F = static_cast<const TPascalField*>(E);
    (F->CaseBranchIndex > 0 ? Variant : Fixed).push_back(F);
  }
  if (Fixed.empty() && Variant.empty()) return false;
  int64_t Offset = 0;
  int32_t MaxAlign = 1;
  for (const TPascalField* F : Fixed)
    if (!PlaceField(*F, Record, Target, Cap, Offset, MaxAlign)) return false;
  // The alignment of a list of fields, as one union member would take it.
  const auto AlignOf = [&](const std::vector<const TPascalField*>& Fields, int32_t& Result) {
    Result = 1;
    for (const TPascalField* F : Fields) {
      int64_t Ignored = 0;
      if (!PlaceField(*F, Record, Target, Cap, Ignored, Result)) return false;
    }
    return true;
  };
  // The variant fields by branch: each branch's own fields (and the tag of
  // a part nested in it), and those of each nested branch.
  struct TBranch {
    std::vector<const TPascalField*> Own, Nested;
    std::map<int, std::vector<const TPascalField*>> ByNested;
  };
  std::map<int, TBranch> Branches;
  for (const TPascalField* F : Variant) {
    TBranch& B = Branches[F->CaseBranchIndex];
    if (F->NestedBranchIndex == 0) {
      B.Own.push_back(F);
    } else {
      B.Nested.push_back(F);
      B.ByNested[F->NestedBranchIndex].push_back(F);
    }
  }
  const auto Lay = [&](bool AsUnion, int64_t& End) {
    int32_t UnionAlign = 1;
    if (AsUnion && !AlignOf(Variant, UnionAlign)) return false;
    const int64_t Start = AsUnion ? RoundUp(Offset, UnionAlign) : Offset;
    End = Offset;
    for (const auto& [Number, B] : Branches) {
      int64_t Own = Start;
      for (const TPascalField* F : B.Own)
        if (!PlaceField(*F, Record, Target, Cap, Own, MaxAlign)) return false;
      End = std::max(End, Own);
      int32_t NestedAlign = 1;
      if (AsUnion && !AlignOf(B.Nested, NestedAlign)) return false;
      const int64_t NestedStart = AsUnion ? RoundUp(Own, NestedAlign) : Own;
      for (const auto& [Nested, Fields] : B.ByNested) {
        int64_t At = NestedStart;
        for (const TPascalField* F : Fields)
          if (!PlaceField(*F, Record, Target, Cap, At, MaxAlign)) return false;
        End = std::max(End, At);
      }
    }
    return true;
  };
  int64_t End = Offset;
  if (!Variant.empty()) {
    int64_t UnionEnd = 0;
    if (!Lay(false, End) || !Lay(true, UnionEnd) || RoundUp(End, MaxAlign) != RoundUp(UnionEnd, MaxAlign))
      return false;
  }
  Size = RoundUp(End, MaxAlign);
  Align = MaxAlign;
  return true;
}

}  // namespace

bool VariantFieldSpan(const TPascalField& Field, TCompilerTarget Target, int64_t& Begin, int64_t& End) {
  const TPascalType* Record = AsType(Field.Owner);
  if (Record == nullptr || Field.CaseBranchIndex <= 0 || Field.NestedBranchIndex != 0 || Record->HasDeepVariants())
    return false;
  int32_t Size = 0, Align = 0;
  if (!RecordLayout(*Record, Target, Size, Align)) return false;
  const int32_t Cap = Record->RecordAlign() != 0 ? Record->RecordAlign() : 8;
  std::vector<const TPascalField*> Fixed, Variant;
  for (const TAbsBaseElement* E : Record->Members.Items) {
    if (E == nullptr || !E->IsField()) continue;
    const auto* F = static_cast<const TPascalField*>(E);
    (F->CaseBranchIndex > 0 ? Variant : Fixed).push_back(F);
  }
  int64_t Offset = 0;
  int32_t MaxAlign = 1;
  for (const TPascalField* F : Fixed)
    if (!PlaceField(*F, *Record, Target, Cap, Offset, MaxAlign)) return false;
  int32_t UnionAlign = 1;
  for (const TPascalField* F : Variant) {
    int64_t Ignored = 0;
    if (!PlaceField(*F, *Record, Target, Cap, Ignored, UnionAlign)) return false;
  }
  // The field's place when its alternative starts right after the fixed
  // part, or where the variant part's largest alignment puts it; the span is
  // known only where both agree.
  const auto Place = [&](int64_t Start, int64_t& From, int64_t& To) {
    int64_t At = Start;
    for (const TPascalField* F : Variant) {
      if (F->CaseBranchIndex != Field.CaseBranchIndex || F->NestedBranchIndex != 0) continue;
      int64_t Own = 0;
      int32_t Ignored = 1;
      if (!PlaceField(*F, *Record, Target, Cap, Own, Ignored)) return false;
      if (!PlaceField(*F, *Record, Target, Cap, At, Ignored)) return false;
      if (F == &Field) {
        From = At - Own;
        To = At;
        return true;
      }
    }
    return false;
  };
  int64_t UnionBegin = 0, UnionEnd = 0;
  if (!Place(Offset, Begin, End) || !Place(RoundUp(Offset, UnionAlign), UnionBegin, UnionEnd)) return false;
  return Begin == UnionBegin && End == UnionEnd;
}

bool ShortStringLength(const TAbsTypedElement& Str, int64_t& Length) {
  // The length stands in the declaration of the element or of the type it
  // is declared with, through aliases; ShortString itself has none.
  constexpr int kMaxAliasDepth = 32;
  const TAbsTypedElement* E = &Str;
  for (int Depth = 0; Depth < kMaxAliasDepth; ++Depth) {
    if (E->PasTypeKind != ktShortString) return false;
    if (const std::vector<TOrdinalRange>& Own = E->Ranges(); !Own.empty()) {
      if (Own.size() != 1 || !Own.front().Known) return false;
      Length = Own.front().High;
      return Length >= 1 && Length <= 255;
    }
    const TAbsTypedElement* Declared = AsTyped(E->PasType);
    if (Declared == nullptr || Declared == E) {
      // A var or out parameter of ShortString is an open string under $P+
      // (the default): it takes the length of each argument.
      if (Str.IsVarOrOutParam()) return false;
      Length = 255;
      return true;
    }
    E = Declared;
  }
  return false;
}

int32_t SetTypeSize(const TAbsElement* SetType) {
  int32_t Size = -1, Align = 0;
  return SetLayout(SetType, Size, Align) ? Size : -1;
}

bool TypeLayout(const TAbsElement* TypeElement, int Kind, TCompilerTarget Target, int32_t& Size, int32_t& Align) {
  Size = -1;
  Align = 0;
  const int32_t PointerSize = TargetPointerSize(Target);
  const TAbsTypedElement* Typed = AsTyped(TypeElement);
  if (Typed != nullptr && (Typed->PasTypeKind == ktClass || Typed->IsInterfaceType())) {
    Size = Align = PointerSize;
    return true;
  }
  if (TypeElement != nullptr) {
    const TAnalysisGlobals* g = TypeElement->Globals;
    if (g != nullptr) {
      const TPredefinedTypeRegister::TEntry* Entry = g->PredefinedTypeRegister.Entry(TypeElement->NameId);
      if (Entry != nullptr && Entry->Type == TypeElement && Entry->SizeRule >= 0) {
        Size = BasicSizeOfRule(Entry->SizeRule, Target);
        Align = NaturalAlign(Size);
        return Size > 0;
      }
    }
    if (TypeElement->IsEnumTypeDecl()) {
      const TPascalType* Enum = AsType(TypeElement);
      Size = Align = Enum != nullptr ? Enum->EnumSize() : 0;
      return Size > 0;
    }
    if (Typed != nullptr && Typed->IsStaticArrayType()) return StaticArrayLayout(*Typed, Target, Size, Align);
    if (Typed != nullptr && Typed->PasTypeKind == ktShortString) return ShortStringLayout(*Typed, Size, Align);
    if (Typed != nullptr && Typed->IsRecordType()) {
      const TPascalType* Record = AsType(TypeElement);
      if (Record == nullptr) return false;
      TRecordSizeScope Scope;
      if (Scope.TooDeep()) return false;
      const auto Known = Scope.Layouts().find(Record);
      if (Known != Scope.Layouts().end()) {
        Size = Known->second.first;
        Align = Known->second.second;
        return Size >= 0;
      }
      // Unknown while it is laid out: a record that holds itself (malformed
      // source) has no size.
      Scope.Layouts()[Record] = {-1, -1};
      if (!RecordLayout(*Record, Target, Size, Align)) Size = Align = -1;
      Scope.Layouts()[Record] = {Size, Align};
      return Size >= 0;
    }
    if (TypeKindOf(TypeElement) == ktSet) return SetLayout(TypeElement, Size, Align);
    // A type of the run's own of a plain kind (a subrange, a pointer type).
    Kind = TypeKindOf(TypeElement);
  }
  if (!SizedByKind(Kind % 128)) return false;
  Size = TypeKindSize(Kind, Target);
  Align = NaturalAlign(Size);
  return Size > 0;
}

int32_t DeclaredTypeSize(const TAbsElement* Type, TCompilerTarget Target) {
  const TAbsBaseElement* Base = AsBase(Type);
  const TAbsBaseElement* Bottom = Base != nullptr ? Base->GetBottomType() : nullptr;
  // A short string's length stands with its declaration, not with the
  // ShortString it comes down to.
  const TAbsElement* Sized = Bottom != nullptr && TypeKindOf(Type) != ktShortString ? Bottom : Type;
  int32_t Size = -1, Align = 0;
  return Sized != nullptr && TypeLayout(Sized, TypeKindOf(Sized), Target, Size, Align) ? Size : -1;
}

int32_t RecordLayoutSize(const TPascalType& Record, TCompilerTarget Target) {
  int32_t Size = -1, Align = 0;
  return TypeLayout(&Record, ktRecord, Target, Size, Align) ? Size : -1;
}

int32_t StaticArraySize(const TAbsTypedElement& Array, TCompilerTarget Target) {
  if (!Array.IsStaticArrayType()) return -1;
  // Each dimension's range, the nested arrays' among them (array [0..1] of
  // array [0..3] of Byte holds the ranges of both), as the parser folded
  // it: bounds of constants (0 .. N - 1) and index types (array [Byte],
  // array [TColor]) alike.
  const int64_t Count = StaticArrayCount(Array);
  if (Count < 0) return -1;
  // The element's size: a type's, or its kind's when it has no type element.
  TRecordSizeScope scope;
  if (scope.TooDeep()) return -1;
  const TAbsBaseElement* Element = Array.BaseType != nullptr ? Array.BaseType->GetBottomType() : nullptr;
  if (Element == &Array) return -1;
  int32_t ElementSize = -1;
  if (!GetTypeSize(Target, Element, Array.BaseTypeKind, ElementSize) || ElementSize <= 0) return -1;
  const int64_t Size = Count * ElementSize;
  return Size > INT32_MAX ? -1 : static_cast<int32_t>(Size);
}

int8_t TargetDependentSizeRule(const TAbsElement* Element) {
  const TAbsBaseElement* base = Element != nullptr ? AsBase(Element) : nullptr;
  const TAbsBaseElement* type = base != nullptr ? base->GetBottomType() : nullptr;
  if (type == nullptr || type->Globals == nullptr) return -1;
  const TPredefinedTypeRegister::TEntry* entry = type->Globals->PredefinedTypeRegister.Entry(type->NameId);
  if (entry == nullptr || entry->Type != type) return -1;
  const int8_t rule = entry->SizeRule;
  return rule == static_cast<int8_t>(TBasicSize::Pointer) || rule == static_cast<int8_t>(TBasicSize::LongInt) ? rule
                                                                                                            : -1;
}

int8_t BasicSizeRule(std::string_view LowerName) {
  const auto rule = BasicSizes().find(LowerName);
  return rule == BasicSizes().end() ? int8_t{-1} : static_cast<int8_t>(rule->second);
}

int32_t BasicTypeSize(std::string_view LowerName, TCompilerTarget Target) {
  return BasicSizeOfRule(BasicSizeRule(LowerName), Target);
}

int32_t BasicSizeOfRule(int8_t Rule, TCompilerTarget Target) {
  if (Rule < 0 || Rule > static_cast<int8_t>(TBasicSize::Pointer)) return -1;
  switch (static_cast<TBasicSize>(Rule)) {
    case TBasicSize::One: return 1;
    case TBasicSize::Two: return 2;
    case TBasicSize::Four: return 4;
    case TBasicSize::Six: return 6;
    case TBasicSize::Eight: return 8;
    // 4 on the 16-bit and 32-bit targets and on Win64; 8 on the other 64-bit
    // targets (LongInt is a 32-bit integer on the 16-bit targets too).
    case TBasicSize::LongInt: return HasLongInt64(Target) ? 8 : 4;
    case TBasicSize::Char: return HasUnicodeStrings(Target) ? 2 : 1;
    case TBasicSize::Extended: return ExtendedSize(Target);
    case TBasicSize::Pointer: return TargetPointerSize(Target);
  }
  return -1;
}

bool GetTypeSize(TCompilerTarget Target, const TAbsElement* TypeElement, int Kind, int32_t& Size) {
  Size = -1;
  if (TypeElement != nullptr) Size = ElementTypeSize(TypeElement, Target);
  if (Size == -1) Size = TypeKindSize(Kind, Target);
  if (Size == -1 && TypeElement != nullptr && TypeKindOf(TypeElement) == ktSet) Size = SetTypeSize(TypeElement);
  return Size != -1;
}

}  // namespace kiv
