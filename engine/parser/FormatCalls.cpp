/*
 * Gathers, while the parser reads, what each Format call passes, and guesses a value type for each
 * array element it keeps. Calls nest on FStack: BeginCall pushes a record, AddFormatText, AddArg
 * and AddToken fill the top one, and EndCall classifies it and moves it to FCalls. Classification
 * works in layers: a segment is judged from its tokens, a token from its element if it has one,
 * and an element from its kind or the type behind it. FOverflow stands in for calls nested too
 * deep to record, and while it is above zero feeding changes nothing.
 */
#include "parser/FormatCalls.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "model/AnalysisGlobals.h"
#include "model/TypeKinds.h"
#include "source/SourceModules.h"

namespace kiv {

namespace {

// The misformed-Format check: its section and number in the catalogue.
constexpr uint8_t kFormatCheckSection = 4;
constexpr uint8_t kFormatCheckNumber = 64;

// The casts to unsigned char are needed because std::tolower is undefined for negative char values
// other than EOF.
bool ContainsNoCase(std::string_view Text, std::string_view Part) {
  auto It = std::search(Text.begin(), Text.end(), Part.begin(), Part.end(), [](char A, char B) {
    return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
  });
  return It != Text.end();
}

// The kind-family judgement shared by an array's base type and a type.
TFormatArgType ClassifyType(const TAbsElement* T) {
  if (T == nullptr) return atNone;
  if (HasIntegerKind(T)) return atInteger;
  if (HasStringKind(T) || HasCharKind(T)) return atString;
  const TAbsBaseElement* B = AsBase(T);
  // Tested before HasPointerKind, so a type that meets both tests counts as a pointer to string.
  if (IsPCharType(T) || (B != nullptr && IsPCharType(B->GetBottomType()))) return atPointerToString;
  if (HasRealKind(T)) return atFloat;
  if (HasPointerKind(T)) return atPointer;
  return atNone;
}

TFormatArgType ClassifyVariable(const TAbsPascalVariable* V) {
  if (V == nullptr) return atNone;
  if (V->IsIntegerTyped()) return atInteger;
  if (HasRealKind(V)) return atFloat;
  if (HasStringKind(V) || HasCharKind(V)) return atString;
  if (IsPCharType(V->GetBottomType())) return atPointerToString;
  if (V->IsPointerTyped()) return atPointer;
  return atNone;
}

TFormatArgType ClassifyEntry(TToken Kind, const TAbsElement* Element) {
  // An element takes precedence even when it classifies as atNone; the token kind is consulted
  // only when there is no element.
  return Element != nullptr ? ClassifyFormatElement(Element) : ClassifyFormatToken(Kind);
}

// What a dereference of the pointer P reads: its base type, or the base type
// of the named pointer type it has (PInteger = ^Integer).
const TAbsElement* PointeeOf(const TAbsTypedElement* P) {
  const TAbsBaseElement* B = P->BaseType != nullptr ? P->BaseType : P->PasType;
  if (const TAbsTypedElement* T = AsTyped(B); T != nullptr && T->IsPointerType() && T->BaseType != nullptr)
    return T->BaseType;
  return B;
}

// The type of an array's items: its base type, or the base type of the named
// array type it has (TIntArray = array of Integer).
const TAbsElement* ItemTypeOf(const TAbsTypedElement* A) {
  const TAbsBaseElement* B = A->BaseType != nullptr ? A->BaseType : A->PasType;
  if (const TAbsTypedElement* T = AsTyped(B); T != nullptr && T != A && T->IsArrayType() && T->BaseType != nullptr)
    return T->BaseType;
  return B;
}

// "/" is left out because it has its own flag and, without an element, already classifies as a
// float.
bool IsArithmetic(TToken Kind) { return Kind == toMultiply || Kind == toPlus || Kind == toMinus; }

// Folds a token that is not kept into the segment's summary.
void Fold(TFormatSegment& Segment, TToken Kind, const TAbsElement* Element) {
  if (ClassifyEntry(Kind, Element) == atFloat) Segment.FoldedFlags |= TFormatSegment::sfFloat;
  if (IsArithmetic(Kind)) Segment.FoldedFlags |= TFormatSegment::sfArithmetic;
  if (Kind == toDiv) Segment.FoldedFlags |= TFormatSegment::sfDiv;
}

// The segment must hold at least one token, since front() is read at once; ClassifyArgs skips
// empty ones. A leading function is judged by its result, a single token by itself, a dereference
// by its target, and anything else by the scan at the end.
TFormatArgType ClassifySegment(const TFormatSegment& S) {
  const TAbsElement* E0 = S.Elements.front();
  if (E0 != nullptr && E0->IsFunctionOrDescendant()) {
    const auto* F = static_cast<const TPascalFunction*>(E0);
    if (F->ResultVar == nullptr) return atNone;
    TFormatArgType Type = ClassifyFormatElement(F->ResultVar.get());
    // Only an integer result can be changed by what follows the function. For an integer function
    // Count, "Count / 2" holds a toDiv and becomes atFloat, while "Count + 2" stays atInteger. The
    // flag covers a "/" that was folded away.
    if (Type == atInteger) {
      bool Div = (S.FoldedFlags & TFormatSegment::sfDiv) != 0;
      for (size_t I = 1; I < S.Tokens.size() && !Div; ++I) Div = S.Tokens[I] == toDiv;
      if (Div) Type = atFloat;
    }
    return Type;
  }
  if (S.TokenCount == 1) return ClassifyEntry(S.Tokens.front(), E0);

  // A dereference is judged by what the pointer points to.
  if (const TAbsTypedElement* P = AsTyped(E0); P != nullptr && P->IsPointerType() && S.Tokens.size() > 1 &&
                                                 S.Tokens[1] == toCaret) {
    TFormatArgType Type = ClassifyFormatElement(PointeeOf(P));
    // A target that cannot be classified falls through to the general rule instead of ending as
    // atNone here.
    if (Type != atNone) return Type;
  }
  // Any float makes the value a float; else the last token decides.
  if ((S.FoldedFlags & TFormatSegment::sfFloat) != 0) return atFloat;
  TFormatArgType Type = atNone;
  bool Arithmetic = (S.FoldedFlags & TFormatSegment::sfArithmetic) != 0;
  for (size_t I = 0; I < S.Tokens.size(); ++I) {
    // Type is overwritten on each pass, so after the loop it belongs to the last token. That is
    // why AddToken must keep the last token when it folds others.
    Type = ClassifyEntry(S.Tokens[I], S.Elements[I]);
    if (Type == atFloat) return atFloat;
    Arithmetic = Arithmetic || IsArithmetic(S.Tokens[I]);
  }
  // Pointer arithmetic gives an address, printed as a number.
  if ((Type == atPointer || Type == atPointerToString) && Arithmetic) Type = atInteger;
  return Type;
}

}  // namespace

TFormatArgType ClassifyFormatElement(const TAbsElement* E) {
  if (E == nullptr) return atNone;
  switch (E->ElemClass()) {
    case TElemClass::PascalFunction:
    case TElemClass::PascalStrucFunction:
    case TElemClass::PascalOperator:
      return ClassifyVariable(static_cast<const TPascalFunction*>(E)->ResultVar.get());
    default: break;
  }
  // Must come before the variable test: a variable that is an array of Integer is to give
  // atInteger from its items, not be judged as a variable.
  if (const TAbsTypedElement* T = AsTyped(E); T != nullptr && T->IsArrayType()) return ClassifyType(ItemTypeOf(T));
  if (E->IsPascalVariable()) return ClassifyVariable(static_cast<const TAbsPascalVariable*>(E));
  if (E->IsType()) return ClassifyType(E);
  return atNone;
}

TFormatArgType ClassifyFormatToken(TToken Kind) {
  switch (Kind) {
    case toAnsiString:
    case toUnicodeString: return atString;
    case toInteger: return atInteger;
    case toFloat:
    // Pascal's "/" yields a real even for two integers.
    case toDiv: return atFloat;
    default: return atNone;
  }
}

void ClassifyArgs(TRawFormatCall& Call) {
  for (TFormatArg& Arg : Call.Args) {
    // An argument without tokens keeps its initial atNone.
    if (Arg.Segment.Tokens.empty()) continue;
    Arg.ArgType = ClassifySegment(Arg.Segment);
  }
}

// --- TFormatCallCollector --------------------------------------------------------------------------

void TFormatCallCollector::NoteFunctionDeclared(TAbsElement* Routine, std::string_view ModuleName) {
  if (Routine == nullptr || FFormatRoutines[1] != nullptr) return;
  if (!ContainsNoCase(ModuleName, "SysUtils")) return;
  std::string Name = Routine->GetName();
  // Six characters that contain "format" can only be that word in some letter case; "FormatBuf"
  // fails on its length.
  if (Name.size() != 6 || !ContainsNoCase(Name, "format")) return;
  FFormatRoutines[FFormatRoutines[0] == nullptr ? 0 : 1] = Routine;
}

bool TFormatCallCollector::IsFormatRoutine(const TAbsElement* Routine) const {
  // The null test matters because unfilled slots are null too and would otherwise match a null
  // routine.
  return Routine != nullptr && (Routine == FFormatRoutines[0] || Routine == FFormatRoutines[1]);
}

bool TFormatCallCollector::IsFormatCallToCollect(const TAbsElement* Routine, const TLoc& Loc) const {
  if (!IsFormatRoutine(Routine)) return false;
  // Without a source layer (the model's own tests) every location counts.
  if (!FGlobals->SourceModules) return true;
  const TSourceModuleList& Modules = SourceModulesOf(*FGlobals);
  if (!IsLocReported(Modules, Loc)) return false;
  return !FGlobals->Settings.SuppressionEnabled ||
         !IsReportSuppressedAt(Modules, Loc, kFormatCheckSection, kFormatCheckNumber);
}

TRawFormatCall* TFormatCallCollector::Top() {
  // During overflow the top of the stack is an outer call, not the innermost one, so handing it
  // out would mix the inner call's tokens into the outer record.
  if (FOverflow > 0 || FStack.empty()) return nullptr;
  return &FStack.back();
}

const TRawFormatCall* TFormatCallCollector::Current() const {
  if (FOverflow > 0 || FStack.empty()) return nullptr;
  return &FStack.back();
}

void TFormatCallCollector::BeginCall(TAbsElement* Routine, const TLoc& Loc) {
  // Once overflow starts, deeper calls only raise the counter, which keeps BeginCall and EndCall
  // paired. With 256 calls open the next one sets FOverflow to 1, and its EndCall brings it back
  // to 0.
  if (FOverflow > 0 || FStack.size() >= static_cast<size_t>(kMaxOpenFormatCalls)) {
    ++FOverflow;
    return;
  }
  // Growing the vector can move the records, so a pointer from Top or Current must not be kept
  // across BeginCall.
  TRawFormatCall& Call = FStack.emplace_back();
  Call.Routine = Routine;
  Call.Loc = Loc;
}

void TFormatCallCollector::AddFormatText(TToken Kind, const TAbsElement* Element, std::string_view Text) {
  TRawFormatCall* Call = Top();
  if (Call == nullptr) return;
  auto Store = [Call](std::string_view Part) {
    // The first piece replaces the "?" placeholder and later ones are appended: "Total: " then
    // "%d" gives "Total: %d". The flag decides, not the text, so a real "?" literal is not
    // overwritten.
    if (Call->FormatTextSet)
      Call->FormatText.append(Part);
    else
      Call->FormatText.assign(Part);
    Call->FormatTextSet = true;
  };
  switch (Kind) {
    case toAnsiString:
    case toUnicodeString: Store(Text); break;
    case toSymbol:
      if (Element != nullptr && Element->IsConstant()) {
        const int32_t Key = static_cast<const TPascalConstant*>(Element)->ValueKey;
        // A constant without a valid key, or a run without a value table, stores nothing and
        // leaves the flag as it was.
        if (Key >= 0 && FGlobals->Values && Key < FGlobals->Values->GetCount())
          Store(FGlobals->Values->GetString(Key));
      } else if (!Call->FormatTextSet) {
        Call->FormatText.clear();
        Call->FormatTextSet = true;
      }
      break;
    default: break;
  }
}

void TFormatCallCollector::AddArg() {
  TRawFormatCall* Call = Top();
  if (Call == nullptr) return;
  ++Call->ArgCount;
  // ArgCount goes on rising past the cap. From argument 1025 on it differs from Args.size(), which
  // tells AddToken and ArgTokenCount that the current argument is not kept.
  if (Call->Args.size() < static_cast<size_t>(kMaxFormatArgs)) Call->Args.emplace_back();
}

void TFormatCallCollector::AddToken(TToken Kind, TAbsElement* Element, bool Insert, int32_t InsertAt) {
  TRawFormatCall* Call = Top();
  // Tokens of an argument that is not kept are dropped with it.
  if (Call == nullptr || Call->Args.empty() || static_cast<size_t>(Call->ArgCount) != Call->Args.size()) return;
  TFormatSegment& S = Call->Args.back().Segment;
  ++S.TokenCount;
  const size_t Size = S.Tokens.size();
  constexpr size_t Cap = kMaxSegmentTokens;
  // InsertAt counts folded tokens too, so it can lie beyond the kept ones, for example 300 with
  // 256 kept; the token is then appended.
  if (!Insert || InsertAt < 0 || static_cast<size_t>(InsertAt) >= Size) {
    if (Size < Cap) {
      S.Tokens.push_back(Kind);
      S.Elements.push_back(Element);
    } else {
      // The last slot always holds the last token met.
      Fold(S, S.Tokens.back(), S.Elements.back());
      S.Tokens.back() = Kind;
      S.Elements.back() = Element;
    }
    return;
  }
  S.Tokens.insert(S.Tokens.begin() + InsertAt, Kind);
  S.Elements.insert(S.Elements.begin() + InsertAt, Element);
  if (S.Tokens.size() > Cap) {
    // Keep the last token: fold the one before it.
    const size_t I = S.Tokens.size() - 2;
    Fold(S, S.Tokens[I], S.Elements[I]);
    S.Tokens.erase(S.Tokens.begin() + static_cast<std::ptrdiff_t>(I));
    S.Elements.erase(S.Elements.begin() + static_cast<std::ptrdiff_t>(I));
  }
}

int32_t TFormatCallCollector::ArgTokenCount() const {
  const TRawFormatCall* Call = Current();
  if (Call == nullptr || Call->Args.empty() || static_cast<size_t>(Call->ArgCount) != Call->Args.size()) return 0;
  // Folded tokens are included, so this is a position in the argument as read, not an index into
  // Tokens.
  return Call->Args.back().Segment.TokenCount;
}

void TFormatCallCollector::EndCall() {
  // Overflowed calls are the innermost, so they are closed before any recorded one.
  if (FOverflow > 0) {
    --FOverflow;
    return;
  }
  if (FStack.empty()) return;
  TRawFormatCall Call = std::move(FStack.back());
  FStack.pop_back();
  ClassifyArgs(Call);
  FCalls.push_back(std::move(Call));
}

void TFormatCallCollector::AbandonOpenCalls() {
  FStack.clear();
  FStack.shrink_to_fit();
  // A leftover count would make each later BeginCall only count its call and record nothing.
  FOverflow = 0;
}

TFormatCallCollector& FormatCallsOf(TAnalysisGlobals& Globals) {
  if (!Globals.FormatCalls) Globals.FormatCalls = MakeRunOwned<TFormatCallCollector>(Globals);
  return *Globals.FormatCalls;
}

}  // namespace kiv
