/*
 * Decides whether a program element is a candidate for a given numbered check, using a 17-byte bit
 * mask per check. A (section, number) pair is looked up in a constant table to get the mask, and
 * three tables of bit tests then tie mask bits to predicates on the element. Kind tests are
 * alternatives, required tests must all hold, and excluded tests must all fail. Suppression is
 * settled before any mask is consulted. The tables are constant and no state is kept between
 * calls, so the answer depends on the element, its globals and the check's numbers.
 */
#include "flow/PElementFilter.h"

#include "model/PAnalysisGlobals.h"
#include "model/PCodElem.h"
#include "model/PElemKinds.h"
#include "model/PRefList.h"
#include "model/PSubprogHelpers.h"
#include "model/PUsagePredicates.h"
#include "source/PSrcMod.h"

namespace kiv {

namespace {

using TTest = bool (*)(const TAbsElement*);

// One row ties a mask bit to a predicate. The predicate is a plain function pointer, so a lambda
// used in a row must not capture anything.
struct TBitTest {
  // Byte indexes the 17-byte mask without a bounds check, so it must stay within 0 to 16, and Bit
  // within 0 to 7 with 0 the lowest.
  uint8_t Byte, Bit;
  TTest Test;
};

// The predicate is asked before the downcast because static_cast checks nothing at run time. Null
// means "not of this class", and the helpers below turn that into a plain false instead of a
// dereference.
const TAbsBaseElement* Base(const TAbsElement* E) {
  return E->IsBaseElement() ? static_cast<const TAbsBaseElement*>(E) : nullptr;
}
const TAbsTypedElement* Typed(const TAbsElement* E) {
  return E->IsTypedElement() ? static_cast<const TAbsTypedElement*>(E) : nullptr;
}
const TAbsPascalVariable* Variable(const TAbsElement* E) {
  return E->IsPascalVariable() ? static_cast<const TAbsPascalVariable*>(E) : nullptr;
}
// Gives null both for an element that is no base element and for one without an owning routine, so
// callers need a single null test.
const TAbsSubprog* OwnerRoutine(const TAbsElement* E) {
  const TAbsBaseElement* B = Base(E);
  return B != nullptr ? B->SubprogOwner : nullptr;
}
// The pointer is borrowed: the element keeps ownership of its reference list, and the result must
// not outlive it.
const TRefList* Refs(const TAbsElement* E) {
  const TAbsBaseElement* B = Base(E);
  return B != nullptr ? B->Refs.get() : nullptr;
}
bool IsClassMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsClassMember(); }
bool IsDispMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsDispInterfaceMember(); }
bool IsIntfMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsInterfaceMember(); }
bool IsRecMember(const TAbsElement* E) { return Base(E) != nullptr && Base(E)->IsRecordMember(); }

// Managed and Unmanaged are not opposites, since an untyped element fails both. Requiring
// Unmanaged (bit 9.2, as in warning 3) therefore rejects untyped elements, while excluding Managed
// (bit 12.0, as in warning 7) lets them through.
bool Managed(const TAbsElement* E) { return Typed(E) != nullptr && Typed(E)->IsManaged(); }
bool Unmanaged(const TAbsElement* E) { return Typed(E) != nullptr && Typed(E)->IsUnmanaged(); }
// An element without a type gives false for every kind. It thus fails a required type kind but is
// never thrown out by an excluded one.
bool TypeKindIs(const TAbsElement* E, uint8_t Kind) { return Typed(E) != nullptr && Typed(E)->PasTypeKind == Kind; }
// Something that is no variable gives false, so exclusion bit 13.0 leaves it alone. The required
// row 7.0 is written separately because it has to accept non-variables, which this helper would
// reject.
bool ForLoopVariable(const TAbsElement* E) { return Variable(E) != nullptr && E->IsForLoopVar(); }
bool PointerVariable(const TAbsElement* E) { return Variable(E) != nullptr && Variable(E)->IsPointerTyped(); }
bool ProcVariable(const TAbsElement* E) { return Variable(E) != nullptr && Variable(E)->IsProceduralTyped(); }
// The routine tested is the owner of the element, not the element itself. An element with no
// owning routine gives false, so it fails required bit 5.4 and passes exclusion bit 11.4.
bool InAbstractRoutine(const TAbsElement* E) { return OwnerRoutine(E) != nullptr && OwnerRoutine(E)->IsAbstract(); }
bool InEventHandler(const TAbsElement* E) { return OwnerRoutine(E) != nullptr && IsEventHandler(OwnerRoutine(E)); }
bool InitOperator(const TAbsElement* E) { return Typed(E) != nullptr && Typed(E)->HasInitializeOperator(); }

// Kinds: the element must pass one of the set bits.
const TBitTest KindTests[] = {
    {0, 1, [](const TAbsElement* E) { return E->IsConstructor() && IsClassMember(E); }},
    {0, 2, [](const TAbsElement* E) { return E->IsDestructor() && IsClassMember(E); }},
    {0, 3, [](const TAbsElement* E) { return E->IsClassField(); }},
    {0, 4, [](const TAbsElement* E) { return E->IsStrucFunction() && IsClassMember(E); }},
    {0, 5, [](const TAbsElement* E) { return E->IsOperator() && IsClassMember(E); }},
    {0, 6, [](const TAbsElement* E) { return E->IsStrucProcedure() && IsClassMember(E); }},
    {0, 7, [](const TAbsElement* E) { return E->IsProperty() && IsClassMember(E); }},
    {1, 0, [](const TAbsElement* E) { return E->IsConstant(); }},
    {1, 1, [](const TAbsElement* E) { return E->IsConstructor(); }},
    {1, 2, [](const TAbsElement* E) { return E->IsDestructor(); }},
    {1, 3, [](const TAbsElement* E) { return E->IsStrucFunction() && IsDispMember(E); }},
    {1, 4, [](const TAbsElement* E) { return E->IsStrucProcedure() && IsDispMember(E); }},
    {1, 5, [](const TAbsElement* E) { return E->IsProperty() && IsDispMember(E); }},
    {1, 6, [](const TAbsElement* E) { return E->IsFieldInstance(); }},
    {1, 7, [](const TAbsElement* E) { return E->IsFunction(); }},
    {2, 0, [](const TAbsElement* E) { return E->IsStrucFunction() && IsIntfMember(E); }},
    {2, 1, [](const TAbsElement* E) { return E->IsStrucProcedure() && IsIntfMember(E); }},
    {2, 2, [](const TAbsElement* E) { return E->IsProperty() && IsIntfMember(E); }},
    {2, 3, [](const TAbsElement* E) { return E->IsJumpLabel(); }},
    {2, 4, [](const TAbsElement* E) { return E->IsModule(); }},
    {2, 5, [](const TAbsElement* E) { return E->IsModuleBlock(); }},
    {2, 6, [](const TAbsElement* E) { return E->IsOperator(); }},
    {2, 7, [](const TAbsElement* E) { return E->IsParameter(); }},
    {3, 0, [](const TAbsElement* E) { return E->IsProcedure(); }},
    {3, 1, [](const TAbsElement* E) { return E->IsPropertyInstance(); }},
    {3, 2, [](const TAbsElement* E) { return E->IsConstructor() && IsRecMember(E); }},
    {3, 3, [](const TAbsElement* E) { return E->IsDestructor() && IsRecMember(E); }},
    {3, 4, [](const TAbsElement* E) { return E->IsFieldInstance(); }},
    {3, 5, [](const TAbsElement* E) { return E->IsStrucFunction() && IsRecMember(E); }},
    {3, 6, [](const TAbsElement* E) { return E->IsOperator() && IsRecMember(E); }},
    {3, 7, [](const TAbsElement* E) { return E->IsStrucProcedure() && IsRecMember(E); }},
    {4, 0, [](const TAbsElement* E) { return E->IsProperty() && IsRecMember(E); }},
    {4, 1, [](const TAbsElement* E) { return E->IsType(); }},
    {4, 2, [](const TAbsElement* E) { return E->IsVariable(); }},
};

// Properties the element must have.
const TBitTest RequiredTests[] = {
    {5, 0, [](const TAbsElement* E) { return !E->IsSubprog() || static_cast<const TAbsSubprog*>(E)->CallsCount() > 0; }},
    {5, 1, [](const TAbsElement* E) { return HasRefs(E); }},
    {5, 2, [](const TAbsElement* E) { return HasSubprogOwner(E); }},
    {5, 4, InAbstractRoutine},
    {6, 0, Managed},
    {6, 1, [](const TAbsElement* E) {
       // Either typing satisfies this single bit. Two separate required bits could not express
       // that, because required bits are combined with "and".
       return Variable(E) != nullptr && (Variable(E)->IsObjectTyped() || Variable(E)->IsPointerTyped());
     }},
    {6, 3, [](const TAbsElement* E) { return E->IsExceptionTypedVariable(); }},
    {6, 5, [](const TAbsElement* E) { return E->IsFieldInstance(); }},
    {7, 0, [](const TAbsElement* E) { return Variable(E) == nullptr || E->IsForLoopVar(); }},
    {7, 2, InitOperator},
    {7, 3, [](const TAbsElement* E) { return E->IsInterfacedScope(); }},
    {7, 4, [](const TAbsElement* E) { return E->IsLocalScope(); }},
    {7, 5, [](const TAbsElement* E) {
       // Long strings and dynamic arrays share one bit for the same reason. Static weakness of
       // neither type matters here: an element with any other type, or with none, is rejected when
       // the bit is set.
       return Typed(E) != nullptr && (Typed(E)->IsLongStringType() || Typed(E)->IsDynArrayType());
     }},
    {7, 6, [](const TAbsElement* E) { return E->IsMemberKind(); }},
    {7, 7, [](const TAbsElement* E) { return TypeKindIs(E, ktClass); }},
    {8, 3, [](const TAbsElement* E) { return E->IsOutParameter(); }},
    {8, 5, PointerVariable},
    {8, 6, [](const TAbsElement* E) { return E->IsProcTypeSub(); }},
    {8, 7, ProcVariable},
    {9, 0, [](const TAbsElement* E) { return TypeKindIs(E, ktRecord); }},
    {9, 2, Unmanaged},
    {9, 3, [](const TAbsElement* E) { return TypeKindIs(E, ktArrayStat); }},
    {9, 5, [](const TAbsElement* E) { return TypeKindIs(E, ktVariant); }},
    {9, 6, [](const TAbsElement* E) { return E->IsVirtualOrDynamic(); }},
    {10, 1, InEventHandler},
};

// Properties the element must not have.
const TBitTest ExcludedTests[] = {
    {11, 3, [](const TAbsElement* E) { return E->IsAbsolute(); }},
    {11, 4, InAbstractRoutine},
    {11, 5, [](const TAbsElement* E) { return E->IsAsmCode(); }},
    {11, 6, [](const TAbsElement* E) { return E->IsAsmMacro(); }},
    {11, 7, [](const TAbsElement* E) { return E->IsAssembler(); }},
    {12, 0, Managed},
    {12, 2, [](const TAbsElement* E) { return E->IsEmptySubprog(); }},
    {12, 3, [](const TAbsElement* E) { return E->IsExceptionTypedVariable(); }},
    {12, 4, [](const TAbsElement* E) { return E->IsExternal(); }},
    {12, 5, [](const TAbsElement* E) { return E->IsFieldInstance(); }},
    {12, 7, [](const TAbsElement* E) { return E->IsNestedFieldInstance(); }},
    {13, 0, ForLoopVariable},
    {13, 1, [](const TAbsElement* E) { return E->IsFormRef(); }},
    {13, 2, InitOperator},
    {13, 3, [](const TAbsElement* E) { return E->IsInterfacedScope(); }},
    {13, 6, [](const TAbsElement* E) { return E->IsMemberKind(); }},
    {13, 7, [](const TAbsElement* E) { return TypeKindIs(E, ktClass); }},
    {14, 0, [](const TAbsElement* E) { return TypeKindIs(E, ktOldObject); }},
    {14, 1, [](const TAbsElement* E) { return Refs(E) != nullptr && Refs(E)->AllReadsInLoop(); }},
    {14, 2, [](const TAbsElement* E) { return Refs(E) != nullptr && Refs(E)->AllImplicit(); }},
    {14, 3, [](const TAbsElement* E) { return E->IsOutParameter(); }},
    {14, 4, [](const TAbsElement* E) { return E->IsOverload(); }},
    {14, 5, PointerVariable},
    {14, 6, [](const TAbsElement* E) { return E->IsProcTypeSub(); }},
    {14, 7, ProcVariable},
    {15, 0, [](const TAbsElement* E) { return TypeKindIs(E, ktRecord); }},
    {15, 4, [](const TAbsElement* E) {
       const TAbsBaseElement* B = Base(E);
       // The comparison is made on the bottom type, not on the element's own name. With no bottom
       // type the row is false and the element is not excluded.
       const TAbsBaseElement* Bottom = B != nullptr ? B->GetBottomType() : nullptr;
       // The name table is reached through the element's globals, so each link is tested before
       // IndexOf is called. A missing link makes the row false, which keeps the element.
       return Bottom != nullptr && E->Globals != nullptr && E->Globals->Names != nullptr &&
              Bottom->NameId == E->Globals->Names->IndexOf("tformatsettings");
     }},
    {15, 5, [](const TAbsElement* E) { return TypeKindIs(E, ktVariant); }},
    {15, 6, [](const TAbsElement* E) { return E->IsVirtualOrDynamic(); }},
    {15, 7, [](const TAbsElement* E) { return Base(E) != nullptr && Base(E)->HasParameterOwner(); }},
    {16, 0, [](const TAbsElement* E) { return OwnerRoutine(E) != nullptr && HasJumpLabels(OwnerRoutine(E)); }},
    {16, 1, InEventHandler},
};

// The shift binds tighter than the mask, so the wanted bit is moved to position 0 and isolated
// there. With byte value 0x88, bit 3 gives 0x11 & 1 = 1, while bit 4 gives 0x08 & 1 = 0.
bool BitSet(const TElementFilter& F, const TBitTest& T) { return (F.Bytes[T.Byte] >> T.Bit & 1u) != 0; }

struct TCheckFilter {
  uint8_t Section, Number;
  TElementFilter Filter;
};

constexpr TCheckFilter CheckFilters[] = {
    {kSectionStwa, 1, {{0x80, 0x20, 0x04, 0x00, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionStwa, 3, {{0x70, 0x80, 0x40, 0xE1, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}}},
    {kSectionStwa, 4, {{0x88, 0x40, 0x80, 0x12, 0x05, 0x02, 0, 0, 0, 0x08, 0, 0, 0x80, 0, 0, 0, 0}}},
    {kSectionStwa, 5, {{0x88, 0x40, 0x80, 0x12, 0x05, 0x06, 0x02, 0x10, 0, 0, 0, 0x08, 0, 0, 0, 0, 0}}},
    {kSectionStwa, 6, {{0x88, 0x40, 0x80, 0x12, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionStwa, 8, {{0x88, 0x40, 0x80, 0x12, 0x05, 0x02, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionWarn, 1, {{0xFE, 0xBB, 0x6F, 0xFD, 0x07, 0, 0, 0x08, 0, 0, 0, 0, 0x10, 0x02, 0x40, 0, 0}}},
    {kSectionWarn, 2, {{0xF8, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0x02, 0, 0, 0}}},
    {kSectionWarn, 3, {{0, 0x40, 0, 0, 0x04, 0x06, 0, 0x10, 0, 0x04, 0, 0x08, 0x80, 0x02, 0x05, 0x90, 0x01}}},
    {kSectionWarn, 4, {{0, 0x40, 0, 0, 0x04, 0x06, 0, 0x10, 0, 0x04, 0, 0x08, 0x80, 0x02, 0x05, 0x90, 0x01}}},
    {kSectionWarn, 7, {{0, 0x40, 0, 0, 0x04, 0x06, 0, 0x10, 0, 0, 0, 0x08, 0x81, 0x04, 0x04, 0x90, 0}}},
    {kSectionWarn, 8, {{0, 0x40, 0, 0, 0x04, 0x06, 0, 0x10, 0, 0, 0, 0x08, 0x81, 0x04, 0x04, 0x90, 0}}},
    {kSectionWarn, 18, {{0x30, 0x80, 0x40, 0x60, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x14, 0, 0, 0, 0x01}}},
    {kSectionWarn, 44, {{0x30, 0x80, 0x40, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionWarn, 46, {{0x08, 0x40, 0, 0x10, 0x04, 0x06, 0, 0x10, 0, 0, 0, 0x08, 0x28, 0x01, 0, 0, 0x01}}},
    {kSectionWarn, 49, {{0, 0x81, 0, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionWarn, 51, {{0, 0, 0x80, 0, 0, 0, 0, 0, 0x08, 0, 0, 0x10, 0, 0, 0, 0x01, 0x02}}},
    {kSectionWarn, 52, {{0x08, 0x40, 0, 0x10, 0x04, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x20, 0}}},
    {kSectionWarn, 54, {{0x08, 0x40, 0, 0x10, 0x04, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionWarn, 55, {{0x7C, 0x18, 0x43, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x80, 0x20, 0}}},
    {kSectionOpti, 5, {{0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}}},
    {kSectionMemo, 6, {{0, 0, 0, 0, 0x04, 0x02, 0, 0x90, 0, 0, 0, 0x08, 0, 0, 0, 0, 0}}},
};

}  // namespace

bool ElementMatchesFilter(const TAbsElement* Element, const TElementFilter& Filter) {
  if (Element == nullptr) return false;
  bool Kind = false;
  // The first selected kind that fits is enough, so the loop stops there. The mask bit is tested
  // before the predicate, which spares calls for kinds the filter does not select.
  for (const TBitTest& T : KindTests)
    if (BitSet(Filter, T) && T.Test(Element)) {
      Kind = true;
      break;
    }
  if (!Kind) return false;
  // One selected property that is missing rejects the element. Some rows pass elements they do not
  // apply to: 5.0 asks for calls only of a subprogram, so a variable satisfies it.
  for (const TBitTest& T : RequiredTests)
    if (BitSet(Filter, T) && !T.Test(Element)) return false;
  // Here a true predicate rejects, so the helpers' false for an element of the wrong class means
  // "keep".
  for (const TBitTest& T : ExcludedTests)
    if (BitSet(Filter, T) && T.Test(Element)) return false;
  // With no property bits set the kind alone decides, as for warning 44, whose bytes 5 to 16 are
  // all zero.
  return true;
}

// A linear search where the first matching row wins, so a second row for the same pair would never
// be reached. Filter is written only on success and keeps its former contents when the result is
// false.
bool FilterForCheck(uint8_t Section, uint8_t Number, TElementFilter& Filter) {
  for (const TCheckFilter& C : CheckFilters)
    if (C.Section == Section && C.Number == Number) {
      Filter = C.Filter;
      return true;
    }
  return false;
}

bool ElementQualifiesForCheck(const TAbsElement* Element, uint8_t Section, uint8_t Number) {
  if (Element == nullptr) return false;
  const TAnalysisGlobals* G = Element->Globals;
  // Self is recognised by identity with the registered object, not by name. Without globals it
  // cannot be recognised, but then the suppression step is skipped as well.
  const bool IsSelf = G != nullptr && Element == G->PredefinedTypeRegister.Self;
  // Being Self only bypasses suppression; the element must still pass the check's filter below.
  // The conditions go from cheap to costly, and the null test on G has to precede the read of its
  // settings.
  if (!IsSelf && G != nullptr && G->Settings.SuppressionEnabled && IsElementReportSuppressed(Element, Section, Number))
    return false;
  TElementFilter Filter;
  // The order of the two operands matters: FilterForCheck fills Filter before ElementMatchesFilter
  // reads it. If no row exists, the left side is already true and the empty filter, which would
  // match nothing, is never applied.
  return !FilterForCheck(Section, Number, Filter) || ElementMatchesFilter(Element, Filter);
}

}  // namespace kiv
