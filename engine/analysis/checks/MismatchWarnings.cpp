// The places where a value of an integer type of at most 32 bits meets one
// of a 64-bit integer type: an argument and its parameter, an assignment
// from a function result or another element. Code written for one bitness
// that truncates there behaves differently on the other. What an explicit
// typecast converts is the intended conversion and no mismatch.
#include <string>
#include <string_view>

#include "analysis/checks/CheckConditions.h"
#include "analysis/checks/CheckFamilies.h"
#include "analysis/checks/CheckRegistry.h"
#include "analysis/checks/StrongWarnings.h"
#include "flow/CompositeExpressions.h"
#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/Elements.h"
#include "model/RoutineSlots.h"
#include "model/TypeKinds.h"

namespace kiv {

namespace {

enum TMismatchKind : uint8_t { mkPassed = 1, mkAssigned = 3 };

bool Is32BitKind(int Kind) {
  return Kind == ktInt8 || Kind == ktInt16 || Kind == ktInt32 || Kind == ktUInt8 || Kind == ktUInt16 ||
         Kind == ktUInt32;
}
bool Is64BitKind(int Kind) { return Kind == ktInt64 || Kind == ktUInt64; }

// The kind of a side of the meeting: a function stands for its result;
// one without a Result variable for nothing.
int SideKind(const TAbsElement* Side) {
  if (Side == nullptr || !Side->IsFunctionOrDescendant()) return TypeKindOf(Side);
  const TPascalVariable* Result = static_cast<const TPascalFunction*>(Side)->ResultVar.get();
  return Result != nullptr ? TypeKindOf(Result->PasType) : static_cast<int>(ktUnknown);
}

// An untyped constant takes the size of wherever it goes: the compiler
// rejects one whose value does not fit there.
bool IsUntypedConstant(const TAbsElement* Element) {
  return Element != nullptr && Element->IsConstant() && !Element->IsTypedConstant();
}

// A 64-bit value that goes into a 32-bit place: the other way round widens
// and loses nothing.
bool IsNarrowing(const TAbsElement* From, const TAbsElement* To) {
  return !IsUntypedConstant(From) && Is64BitKind(SideKind(From)) && Is32BitKind(SideKind(To));
}

// The routines that take sizes and counts of memory, whose integer
// parameters follow the bitness by design; and Inc and Dec, whose step takes
// the size of the variable they step (NativeInt for a pointer).
bool IsMemoryRoutine(const TAnalysisGlobals& Globals, const TAbsElement* Routine) {
  if (Routine == nullptr) return false;
  for (TRoutineSlot Slot : {rsAllocMem, rsGetMemory, rsMove, rsSetLength1, rsSetLength2, rsSizeOf, rsInc, rsDec})
    if (IsRoutineSlot(Globals, Routine, Slot)) return true;
  static constexpr std::string_view kWindowsMemoryRoutines[] = {"CopyMemory",    "FillMemory", "GlobalAlloc",
                                                                "GlobalReAlloc", "MoveMemory", "ZeroMemory"};
  const std::string Name = Routine->GetName();
  for (std::string_view Known : kWindowsMemoryRoutines) {
    if (!SameText(Name, Known)) continue;
    const std::string Module = Routine->GetDeclModuleName();
    const size_t Dot = Module.rfind('.');
    return SameText(Dot == std::string::npos ? Module : Module.substr(Dot + 1), "Windows");
  }
  return false;
}

// Odd takes an ordinal of any size, as Inc and Dec step a variable of any
// size: the compiler tests the value's lowest bit where it stands, and
// nothing is narrowed. The Longint the declaration names is no conversion.
bool TakesAnyOrdinal(const TAbsElement* Routine) {
  return Routine != nullptr && Routine->IsPredefined() && SameText(Routine->GetName(), "Odd");
}

std::string BitnessMismatchText(const TAbsElement& Element, const TAbsElement& Other, TMismatchKind Kind) {
  std::string Text = Is32BitKind(TypeKindOf(&Element)) ? "[32-bits " : "[64-bits ";
  Text += Element.GetName();
  Text += Kind == mkPassed ? " passed as " : " assigned from ";
  Text += Is32BitKind(SideKind(&Other)) ? "32-bits " : "64-bits ";
  if (Kind == mkPassed) Text += "parameter ";
  Text += Other.GetName();
  Text += ']';
  return Text;
}

class TMismatchScan {
 public:
  TMismatchScan(TCheckContext& Context, const TAbsElement& Element) : FContext(Context), FElement(Element) {}

  void Add(const TLoc& Loc, const TAbsElement& Other, TMismatchKind Kind) {
    FContext.Findings.Add(Loc, const_cast<TAbsElement*>(&FElement), BitnessMismatchText(FElement, Other, Kind));
    FFound = true;
  }
  void ScanPassed(const TRef& Ref, const TPascalParameter* Param);
  void ScanIndex(const TRef& Ref);
  void ScanOther(const TRef& Ref);
  bool Found() const { return FFound; }

 private:
  TCheckContext& FContext;
  const TAbsElement& FElement;
  bool FFound = false;
};

// How a source element is read at Loc, as its references there tell.
enum class TSourceRead : uint8_t {
  Untold,   // the references do not tell: none there, or a call's
  Plain,    // read without a cast as well (X := X xor Word(X)): it stands for itself
  Cast,     // under an explicit cast whose type the reference names
  Operand,  // an operand of a cast whose type the reference does not name
};

// The cast's type, which is what the cast converts the element to, goes
// into Cast when the answer is TSourceRead::Cast. Only what holds a value
// carries the marks of a cast: a call's reference tells nothing of one.
// An index outside the right side (A[I].Size := Integer(I)) reads the
// element for the target's designator, not for the value assigned.
TSourceRead SourceReadAt(const TAbsElement& Source, const TLoc& Loc, const TAbsElement*& Cast) {
  Cast = nullptr;
  const TAbsBaseElement* Base = AsBase(&Source);
  if (Base == nullptr || Base->Refs == nullptr || Source.IsFunctionOrDescendant()) return TSourceRead::Untold;
  bool Operand = false;
  const bool Plain = Base->Refs->AnyAt(Loc, [&](int32_t, const TRef& R) {
    if (!R.IsRead() || (R.Has(TRefFlag::InBrackets) && !R.IsAssignSource())) return false;
    if (!R.IsTypecasted() && !R.Has(TRefFlag::InTypecast)) return true;
    if (R.Has(TRefFlag::InTypecast))
      Operand = true;
    else if (R.Tag1() != nullptr && R.Tag1()->IsType())
      Cast = R.Tag1();
    return false;
  });
  // Read plainly after a cast (Integer(I) + I), it stands for itself all
  // the same.
  if (Plain || Operand) Cast = nullptr;
  if (Plain) return TSourceRead::Plain;
  if (Operand) return TSourceRead::Operand;
  return Cast != nullptr ? TSourceRead::Cast : TSourceRead::Untold;
}

// A value handed to a parameter: an argument, or an index of an array
// property, which its accessor's parameter takes.
void TMismatchScan::ScanPassed(const TRef& Ref, const TPascalParameter* Param) {
  if (Param == nullptr) return;
  // A cast argument passes the cast's type: what an explicit cast converts
  // is the developer's intended conversion, no mismatch.
  const bool Cast = Ref.IsTypecasted() || Ref.Has(TRefFlag::InTypecast);
  if (!Cast && IsNarrowing(&FElement, Param) && !IsMemoryRoutine(FContext.Globals, Param->SubprogOwner) &&
      !TakesAnyOrdinal(Param->SubprogOwner) &&
      !PassedValueFitsKind(FContext.Globals, Ref, FElement, *Param, SideKind(Param)))
    Add(Ref.Loc, *Param, mkPassed);
}

void TMismatchScan::ScanIndex(const TRef& Ref) {
  if (!Ref.Has(TRefFlag::InBrackets) || !Ref.IsRead()) return;
  const auto [First, Last] = FContext.Globals.Collected.IndexArguments.equal_range(&FElement);
  for (auto It = First; It != Last; ++It)
    if (It->second.Loc == Ref.Loc) ScanPassed(Ref, It->second.Param);
}

void TMismatchScan::ScanOther(const TRef& Ref) {
  if (Ref.IsSet()) {
    // A cast around the whole right side is the conversion asked for: the
    // value assigned has the cast's type.
    if (const TAbsElement* Whole = WholeCastTypeOf(FContext.Globals, Ref); Whole != nullptr) {
      if (IsNarrowing(Whole, &FElement)) Add(Ref.Loc, *Whole, mkAssigned);
      return;
    }
    // Masked or reduced as a whole (W := V and $7FFF), the value fits.
    if (AssignedValueFitsKind(FContext.Globals, Ref, SideKind(&FElement))) return;
    // X := F(...): the function called first on the right side.
    const TBaseExpression* Source = RunExpression(FContext.Globals, Ref.ExprIndex1());
    if (Source != nullptr && IsCompositeExpression(Source)) {
      const TExpression& Expression = *Source->AsExpression();
      const TAbsElement* Function = Expression.RObjs.empty() ? nullptr : Expression.RObjs[0];
      if (!Expression.RToks.empty() && Expression.RToks[0] == etSubCall && Function != nullptr &&
          Function->IsFunctionOrOperator() && IsNarrowing(Function, &FElement) &&
          !IsMemoryRoutine(FContext.Globals, Function))
        Add(Ref.Loc, *Function, mkAssigned);
    }
    const TAbsElement* From = Ref.Tag4();
    if (Ref.IsAssignTarget() && From != nullptr) {
      const TAbsElement* Cast = nullptr;
      const TSourceRead Read = SourceReadAt(*From, Ref.Loc, Cast);
      // Not read plainly, the element gives the right side the type of the
      // outermost cast around it: the cast of a computation that opens it
      // (NativeUInt(100 * N) div D), a cast around the one its reference
      // names (Integer(UInt64(A) - UInt64(B))) or around a call
      // (Integer(Ticks)). Named there without a cast as well, it stands for
      // itself. Around the cast its reference names, a cast to a pointer
      // type converts no integer: what it points at (PLen(PAnsiChar(P) -
      // 8)^) is judged as PLen(P)^ is.
      if (Read != TSourceRead::Plain && Source != nullptr && IsCompositeExpression(Source)) {
        const TExpression& Expression = *Source->AsExpression();
        const TAbsElement* Around = nullptr;
        bool Seen = false, Uncast = false;
        for (size_t K = 0; K < Expression.RObjs.size() && !Uncast; ++K) {
          if (Expression.RObjs[K] != From) continue;
          const auto Pos = static_cast<int32_t>(K);
          int32_t TypePos = -1, Close = -1;
          const bool Enclosed = Expression.OutermostCastAt(Pos, TypePos, Close);
          // Whether it is named without a cast as well, only the expression
          // tells where the references do not.
          Uncast = !Enclosed && Read == TSourceRead::Untold;
          const TAbsElement* Type = Enclosed ? Expression.RObjs[static_cast<size_t>(TypePos)] : nullptr;
          if (!Seen && Type != nullptr &&
              (Read != TSourceRead::Cast || (Type != Cast && !IsPointerLikeKind(TypeKindOf(Type)))))
            Around = Expression.OutermostCastTypeAt(Pos);
          Seen = true;
        }
        if (!Uncast && Around != nullptr) Cast = Around;
      }
      const bool Unknown = Read == TSourceRead::Operand && Cast == nullptr;
      if (Cast != nullptr ? IsNarrowing(Cast, &FElement) : !Unknown && IsNarrowing(From, &FElement))
        Add(Ref.Loc, Cast != nullptr && SideKind(Cast) != SideKind(From) ? *Cast : *From, mkAssigned);
    }
  }
}

bool CollectBitnessMismatches(const TAbsElement& Element, TCheckContext& Context) {
  if (IsUntypedConstant(&Element)) return false;
  const TRefList* Refs = static_cast<const TAbsBaseElement&>(Element).Refs.get();
  if (Refs == nullptr) return false;
  TMismatchScan Scan(Context, Element);
  for (int32_t I = 0; I < Refs->Count(); ++I) {
    const TRef& Ref = (*Refs)[I];
    if (IsArgumentRef(Ref)) {
      Scan.ScanPassed(Ref, Ref.Tag3());
    } else {
      Scan.ScanIndex(Ref);
      Scan.ScanOther(Ref);
    }
  }
  return Scan.Found();
}

}  // namespace

void AddWarnMismatchChecks(TCheckRegistry& Registry) {
  Registry.Add(LocationCheck("WARN63", nullptr, CollectBitnessMismatches, TDetailName::Checked, true));
}

}  // namespace kiv
