// The type forms that the type reader hands on: arrays (static, dynamic,
// multi-dimensional, open array parameters), sets, files, enumerations and
// procedural types, and the absolute clause of variables.
//
// They act on the elements under declaration (the context's list of the
// names the declaration introduces): each sets their kind, and the element
// type read afterwards becomes their base type. Every reader is entered with
// the introducing token current and leaves AdvanceAfterHandler telling the
// caller whether the current token is already the next one (false) or the
// last token of the type (true).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ReferenceRecording.h"
#include "parser/CodeParser.h"
#include "parser/ParserContext.h"
#include "parser/ObjectHandler.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The calling conventions and varargs: the only words that continue a
// procedural type after a ";" (procedure; stdcall;, function(F: PChar):
// Integer; cdecl; varargs;). Any other word there begins the next
// declaration, even one named like a directive (Run: procedure; Name: string).
bool ContinuesProceduralType(uint8_t DirectiveId) {
  switch (DirectiveId) {
    case kwCdecl:
    case kwExport:
    case kwFar:
    case kwNear:
    case kwPascal:
    case kwRegister:
    case kwSafecall:
    case kwStdcall:
    case kwVarargs:
    case kwWinapi:
      return true;
    default:
      return false;
  }
}

// Directive words that end a procedural type where they stand: the
// visibility words and the property accessors that follow a field's type.
bool EndsProceduralType(uint8_t DirectiveId) {
  switch (DirectiveId) {
    case kwNone:
    case kwPrivate:
    case kwProtected:
    case kwPublic:
    case kwPublished:
    case kwRead:
    case kwStrict:
    case kwWrite:
      return true;
    default:
      return false;
  }
}

bool IsDotNetTarget(TCompilerTarget Target) { return Target == 8 || Target == 10 || Target == 12 || Target == 14; }

// array[,] of T: the .NET targets of Delphi 2005 to 2007.
const TTargetBits& MultiDimensionalDynArrayTargets() {
  static const TTargetBits Set = TargetSetOf({10, 12, 14});
  return Set;
}

}  // namespace

// ArrayType = ARRAY [ "[" IndexRanges "]" ] OF Type      (no bounds: dynamic)
//           | ARRAY "[" "," ... "]" OF Type              (.NET multi-dimensional dynamic)
void TCodeParser::ParseArrayType(bool InParameter) {
  NextToken();
  bool BoundsSeen = false;
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seArrayEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        if (Context->KeywordId == kwOf) {
          if (!BoundsSeen) {
            SetKindOfDeclared(ktArrayDyn);
            // A dynamic array is a dimension of the arrays declared, as a
            // range of bounds is.
            for (TAbsElement* Declared : Context->DeclaredConstants) {
              TAbsTypedElement* E = AsTyped(Declared);
              if (E != nullptr && E->IsArrayType() && E->DynamicLayers < UINT8_MAX) ++E->DynamicLayers;
            }
          }
          ParseType(nullptr, false, false);
          return;
        }
        if (Context->KeywordId == kwEnd) return;
        if (Context->KeywordId != kwNone) SyntaxError(seArrayKeyword);
        if (Keywords().DirectiveIdOf(Context->Text) == kwAbsolute)
          ParseAbsoluteClause();
        else
          Context->AdvanceAfterHandler = false;
        return;
      case toEquals:
      case toRightPar:
      case toRightBrack:
      case toSemicolon:
        Context->DeclaredConstants.clear();
        Context->AdvanceAfterHandler = false;
        return;
      case toLeftBrack:
        if (InParameter) SyntaxError(seArrayBoundsInOpenArray);
        if (Context->PeekTokenKind() == toComma) {
          RequireTargetIn(MultiDimensionalDynArrayTargets());
          SetKindOfDeclared(ktArrayDyn);
        } else {
          SetKindOfDeclared(ktArrayStat);
        }
        {
          // The bounds belong to the array: a range that begins with a name
          // (array[kFirst..kLast] of T, array[Count..9] of T) ends no
          // declaration, so the names declared with the array still take
          // its element type.
          const std::vector<TAbsElement*> Declared = Context->DeclaredConstants;
          ParseIndexRanges(Declared);
          Context->DeclaredConstants = Declared;
        }
        BoundsSeen = true;
        break;
      case toRightChevron:
        return;
      default:
        SyntaxError(seArrayToken);
    }
    EndLoopStep(Before);
  }
}

// SetType = SET OF Type; an enumeration written inline belongs to the set.
void TCodeParser::ParseSetType(TAbsBaseElement* Data) {
  SetKindOfDeclared(ktSet);
  NextTokenExpectKeyword(kwOf);
  ParseType(Data, false, true);
}

// FileType = FILE [ OF Type ]
void TCodeParser::ParseFileType() {
  NextToken();
  auto EndUntyped = [this] {
    SetKindOfDeclared(ktFileUntyped);
    Context->DeclaredConstants.clear();
    Context->AdvanceAfterHandler = false;
  };
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seFileTypeEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        if (Context->KeywordId == kwOf) {
          if (IsDotNetTarget(Target())) SyntaxError(seFileOfOnDotNet);
          SetKindOfDeclared(ktFileTyped);
          ParseType(nullptr, false, false);
          Context->DeclaredConstants.clear();
          if (Context->TokenKind == toSymbol && Keywords().DirectiveIdOf(Context->Text) == kwAbsolute)
            ParseAbsoluteClause();
          // A typed file field may also close a variant branch or, as the
          // last field, its record.
          if (Context->TokenKind != toSemicolon && Context->TokenKind != toRightPar && Context->KeywordId != kwEnd)
            SyntaxError(seFileOfWithoutSemicolon);
          Context->AdvanceAfterHandler = false;
          return;
        }
        // An untyped file as the last field of a record stands before `end`
        // (or any other keyword that ends the declaration).
        if (IsStructuralKeyword(Context->KeywordId)) {
          EndUntyped();
          return;
        }
        break;
      case toRightPar:
      case toSemicolon:
        EndUntyped();
        return;
      default:
        SyntaxError(seFileTypeToken);
    }
    EndLoopStep(Before);
  }
}

namespace {

// The ordinals of an enumeration's values as far as they are known, and
// the size the range they span takes: a value with no ordinal written
// follows the one before it; one written as a number (or an expression of
// numbers that is one) or as the name of an earlier value is that value.
// Any other expression leaves the value, and those after it up to the next
// known one, out of the range.
class TEnumOrdinals {
 public:
  // A value named Name begins; the one before it is complete.
  void Begin(std::string_view Name) {
    Complete();
    FOpen = true;
    FCurrent = FNext;
    FNames.emplace_back(Name, FNext);
  }
  // The value just begun has the ordinal written as Text; Single: the
  // ordinal was written as one token.
  void Explicit(std::string_view Text, bool Single) {
    if (!FOpen) return;
    FCurrent = Fold(Text, Single);
    FNames.back().second = FCurrent;
  }
  // The last value is complete: 1, 2 or 4, the size of the smallest
  // integer that holds the range.
  uint8_t Size() {
    Complete();
    if (!FAny) return 1;
    if (FLow >= 0) return FHigh <= 0xFF ? 1 : FHigh <= 0xFFFF ? 2 : 4;
    if (FLow >= -128 && FHigh <= 127) return 1;
    return FLow >= -32768 && FHigh <= 32767 ? 2 : 4;
  }

 private:
  void Complete() {
    if (!FOpen) return;
    FOpen = false;
    FNext.reset();
    if (!FCurrent) return;
    const int64_t V = *FCurrent;
    FLow = FAny ? std::min(FLow, V) : V;
    FHigh = FAny ? std::max(FHigh, V) : V;
    FAny = true;
    FNext = V + 1;
  }
  static std::optional<int64_t> Number(std::string_view T) {
    const size_t Digits = !T.empty() && (T[0] == '-' || T[0] == '+') ? 1 : 0;
    if (T.size() <= Digits || !(std::isdigit(static_cast<unsigned char>(T[Digits])) || T[Digits] == '$'))
      return std::nullopt;
    const std::optional<int64_t> V = TryStrToInt64(T);
    // Beyond 32 bits the ordinal is no enumeration's.
    if (!V || *V < INT32_MIN || *V > UINT32_MAX) return std::nullopt;
    return V;
  }
  // A name is the text of a single token only: the text of a longer value
  // that begins with one may stop after it.
  std::optional<int64_t> Fold(std::string_view T, bool Single) const {
    if (std::optional<int64_t> V = Number(T)) return V;
    if (!Single) return std::nullopt;
    std::optional<int64_t> Base;
    for (size_t I = 0; I + 1 < FNames.size(); ++I)
      if (SameText(FNames[I].first, T)) Base = FNames[I].second;
    return Base;
  }

  std::vector<std::pair<std::string, std::optional<int64_t>>> FNames;
  std::optional<int64_t> FNext = 0;
  std::optional<int64_t> FCurrent;
  int64_t FLow = 0, FHigh = 0;
  bool FAny = false;
  bool FOpen = false;
};

}  // namespace

// EnumType = "(" Name [ ("=" | ":=") ConstExpr ] { "," Name [ ("=" | ":=") ConstExpr ] } ")"
// (":=" is Free Pascal's spelling of its own modes.)
void TCodeParser::ParseEnumType(TAbsBaseElement* Data, bool OfSet) {
  const uint8_t Kind = OfSet ? ktSet : ktEnum;
  SetKindOfDeclared(Kind);
  if (TAbsTypedElement* Typed = AsTyped(Data)) Typed->SetPasTypeKind(Kind);
  const int32_t Opening = CurrentLoc().Position;
  NextToken();
  int Depth = 1;
  TPascalConstant* Value = nullptr;
  TEnumOrdinals Ordinals;
  uint16_t Places = 0;
  for (;;) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seEnumEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        if (IsStructuralKeyword(Context->KeywordId)) SyntaxError(seEnumKeyword);
        if (TPascalConstant* Added = Handler->AddEnumValue(CurrentLoc(), Data); Depth == 1) {
          Value = Added;
          Ordinals.Begin(Context->Text);
          // Values written in place of a type (V: (a, b), array of (a, b))
          // have no type of theirs that numbers them as its members.
          if (AsType(Data) == nullptr) Added->EnumOrdinal = Places++;
        }
        break;
      case toAnsiString:
      case toUnicodeString:
      case toInteger:
      case toFloat:
      case toSemicolon:
      case toComma:
        break;
      case toEquals:
      case toAssignment:
        RequireMinTarget(6);
        if (Value != nullptr) Value->SetExplicitOrdinal();
        {
          const uint64_t BeforeValue = TokenCount;
          ParseConstValue(nullptr, nullptr, false, false, true, 0);
          // One token after the "=": the value is all its text says.
          if (Depth == 1) Ordinals.Explicit(LastConstValueText, TokenCount - BeforeValue == 2);
        }
        Context->AdvanceAfterHandler = false;
        break;
      case toLeftPar:
        ++Depth;
        break;
      case toRightPar:
        if (Depth == 1) {
          if (TPascalType* Type = AsType(Data); Type != nullptr && !OfSet) {
            const uint8_t Least = Module != nullptr ? Module->MinEnumSizeAt(Opening) : uint8_t{1};
            Type->SetEnumSize(std::max(Least, Ordinals.Size()));
          }
          // The token after the list is the next one: an initial value's
          // "=", or a hint of the declaration (TE = (a, b) deprecated;).
          NextToken();
          ParseHintDirectives(nullptr);
          Context->AdvanceAfterHandler = false;
          return;
        }
        --Depth;
        break;
      default:
        if (!IsOperatorSymbolToken(Context->TokenKind)) SyntaxError(seEnumToken);
    }
    EndLoopStep(Before);
  }
}

// A word in a procedural type: a calling convention, varargs or another directive,
// "of object", or a word after the type; true when the type ends.
bool TCodeParser::ReadProceduralTypeWord(TAbsSubprog& Signature) {
  if (Context->KeywordId == kwNone) {
    const uint8_t Directive = Keywords().DirectiveIdOf(Context->Text);
    if (ContinuesProceduralType(Directive)) {
      // Called by foreign code or calling it, as a routine of that
      // convention is: the signature keeps the convention (a static array
      // it takes by value goes there as a pointer), and the records of its
      // parameters keep their layout.
      if (Directive == kwCdecl || Directive == kwStdcall || Directive == kwSafecall) {
        Signature.SetDirective(Directive == kwCdecl ? drCdecl : Directive == kwStdcall ? drStdcall : drSafecall);
        MarkForeignSignatureRecords(Signature);
      }
      if (Directive == kwVarargs) Signature.SetDirective(drVarargs);
      if (Directive == kwStdcall) {
        std::string Next;
        if (NextTokenText(Next) == toSymbol && SameText(Next, "of")) {
          NextToken();
          NextToken();
        }
      }
      // A convention word next (cdecl varargs) is the type's own: read it
      // in the loop. Else the value scan stops at a token outside the
      // value: look at it.
      std::string Next;
      if (NextTokenText(Next) == toSymbol && ContinuesProceduralType(Keywords().DirectiveIdOf(Next))) return false;
      ParseConstValue(nullptr, nullptr, true, false, false, 0);
      Context->AdvanceAfterHandler = false;
    } else if (EndsProceduralType(Directive)) {
      Context->AdvanceAfterHandler = false;
      return true;
    } else {
      ParseConstValue(nullptr, nullptr, true, false, false, 0);
      Context->AdvanceAfterHandler = false;
      return true;
    }
  } else if (Context->KeywordId == kwOf) {
    RequireMinTarget(1);
    NextTokenExpectKeyword(kwObject);
  } else {
    Context->AdvanceAfterHandler = false;
    return true;
  }
  return false;
}

// The ";" in a procedural type: true when the type ends at it.
bool TCodeParser::EndsProceduralTypeAtSemicolon(bool DeclaresType) {
  // Only a calling convention continues the type after ";", and in a
  // type declaration a hint (TF = procedure; cdecl; deprecated;); any
  // other word begins the next declaration, and the ";" stays for it.
  std::string Next;
  const bool Word = NextTokenText(Next) == toSymbol;
  const uint8_t Directive = Word ? Keywords().DirectiveIdOf(Next) : static_cast<uint8_t>(kwNone);
  const bool Hint =
      DeclaresType && (Directive == kwDeprecated || Directive == kwExperimental || Directive == kwPlatform);
  if (!Word || !(ContinuesProceduralType(Directive) || Hint)) {
    Context->AdvanceAfterHandler = false;
    return true;
  }
  return false;
}

// ProceduralType = ( PROCEDURE [ Params ] | FUNCTION [ Params ] ":" Type )
//                  [ OF OBJECT ] { [ ";" ] CallingConvention }
void TCodeParser::ParseProceduralType(bool IsFunction) {
  SetKindOfDeclared(ktProceduralType);
  const TLoc Loc = CurrentLoc();
  TAbsSubprog* Signature = nullptr;
  if (IsFunction) {
    Signature = Globals().Pools.TakePascalFunction("", Loc, Context->Scope, 0);
    Globals().List(slFunctions).Add(Signature);
  } else {
    Signature = Globals().Pools.TakePascalProcedure("", Loc, Context->Scope, 0);
    Globals().List(slProcedures).Add(Signature);
  }
  Signature->SetProcTypeSub(true);
  if (SameText(Context->PrevText, "to")) Signature->SetMethodReference();
  // The parameter list reuses the list of elements under declaration.
  std::vector<TAbsElement*> Declared;
  bool DeclaresType = false;
  for (TAbsElement* E : Context->DeclaredConstants) {
    Declared.push_back(E);
    if (E != nullptr && E->IsType()) DeclaresType = true;
  }

  NextToken();
  bool Ends = false;
  while (!Ends) {
    if (Context->TokenKind == toEndOfFile) SyntaxError(seProcTypeEof);
    const uint64_t Before = TokenCount;
    Context->AdvanceAfterHandler = true;
    switch (Context->TokenKind) {
      case toSymbol:
        Ends = ReadProceduralTypeWord(*Signature);
        break;
      case toColon:
        if (!IsFunction) SyntaxError(seProcTypeResultOfProcedure);
        ParseResultType(Signature);
        break;
      case toEquals:
        Context->AdvanceAfterHandler = false;
        Ends = true;
        break;
      case toRightPar:
        Ends = true;
        break;
      case toLeftPar:
        ParseParamList(Signature, false);
        break;
      case toLeftBrack:
        ParseAttribute();
        break;
      case toSemicolon:
        Ends = EndsProceduralTypeAtSemicolon(DeclaresType);
        break;
      default:
        SyntaxError(seProcTypeToken);
    }
    if (!Ends) EndLoopStep(Before);
  }

  for (TAbsElement* E : Declared) {
    if (TAbsTypedElement* Typed = AsTyped(E)) Typed->ProcTypeSub = Signature;
    if (E != nullptr && E->IsType()) Signature->SetPasType(static_cast<TPascalType*>(E));
  }
}

// AbsoluteClause = ABSOLUTE ( Address [ ":" Offset ] | Variable )
void TCodeParser::ParseAbsoluteClause() {
  for (TAbsElement* E : Context->DeclaredConstants) E->SetDirective(drAbsolute);
  TAbsElement* const Alias = Context->DeclaredConstants.size() == 1 ? Context->DeclaredConstants.front() : nullptr;
  Context->DeclaredConstants.clear();
  NextToken();
  if (Context->TokenKind == toInteger) {
    NextToken();
    if (Context->TokenKind == toColon) {
      NextToken();
      NextToken();
    }
  } else if (Context->TokenKind == toSymbol) {
    TAbsElement* Source =
        ParseDesignator(MakeIdKindFilter({ikClassField, ikParam, ikRecField, ikVar}), nullptr, false, -1, nullptr);
    if (Source != nullptr) {
      Source->SetAbsoluteSource(true);
      // The reference the clause makes names the variable declared in the
      // source's place, whose references use the source's storage.
      TAbsBaseElement* const Base = AsBase(Source);
      if (Alias != nullptr && Base != nullptr && Base->RefCount() > 0) {
        TRef R = Base->GetLastRef();
        if (R.Tag4() == nullptr) {
          R.SetTag4(Alias);
          Base->ReplaceLastRef(R);
        }
      }
      // The two share their bytes, as a cast lays one type over the other
      // (Entry: TColorEntry absolute Color reads the number's bytes as the
      // record's fields): a record on either side keeps its layout.
      if (Alias != nullptr && Base != nullptr) {
        MarkOverlaidRecord(Source, TRefFlags{}, AsBase(Alias) != nullptr ? AsBase(Alias)->PasType : nullptr);
        MarkOverlaidRecord(Alias, TRefFlags{}, Base->PasType);
      }
    }
  } else {
    SyntaxError(seAbsoluteNotAddressOrName);
  }
  Context->AdvanceAfterHandler = false;
}

}  // namespace kiv
