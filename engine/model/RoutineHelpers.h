#pragma once
// Helpers the parser, the post-parse passes and the checks share: the
// routine that contains a source line, overload and parameter-list matching,
// whether a function can hand back nil, the exemption from the "never used"
// findings, tests over form objects (control classes, overlapping
// rectangles, inherited click handlers, focus controls and properties), the
// texts and source excerpts that findings print, byte-order-mark detection
// and small list utilities for findings.
//
// The run (symbol lists, module list, name table) is the one of the
// elements passed in, or the Globals argument.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringLists.h"
#include "foundation/PointerList.h"
#include "model/Elements.h"
#include "model/FormObjects.h"
#include "model/LocationList.h"

namespace kiv {

class TAnalysisGlobals;
class TIdList;
class IUsageAnalysis;
class ICodeStructures;
struct TGuidObject;

// --- Subprograms -------------------------------------------------------------

// The routine whose body holds the location (the first in begin order of its
// module's routine bodies); nil for module -1 or when none does.
TAbsSubprog* FindSubprogAt(const TAnalysisGlobals& Globals, const TLoc& Loc);
// With trailing default parameters: RequiredParamCount <= N <= ParamCount;
// otherwise N = ParamCount.
bool AcceptsArgCount(const TAbsSubprog* Subprog, int N);
// Same ParamCount; pairwise the same PasType, the same passing kind and,
// with CompareNames, the same NameId.
bool SameParamLists(const TAbsElement* A, const TAbsElement* B, bool CompareNames);
// Some goto label of the run has the routine as SubprogOwner.
bool HasJumpLabels(const TAbsSubprog* Subprog);
// A source function named Supports declared in SysUtils or System.SysUtils.
bool IsSysUtilsSupports(const TAbsElement* Element);
// A's SubprogOwner chain is shorter than B's.
// Kept without a product caller: its tests check the unit's behaviour through it.
bool IsLessNested(const TAbsElement* A, const TAbsElement* B);
// Declared message or dynamic, or a member overridden by a virtual or
// dynamic method.
bool IsVirtualInFamily(const TAbsElement* Method);
// The routines of Element's name and owner in the list of its class, then in
// the companion list (functions with procedures, methods likewise).
// Kept without a product caller: its tests check the unit's behaviour through it.
void CollectRoutinesOfSameName(const TAbsElement* Element, std::vector<TAbsElement*>& Result);
// The overloads of Element (same owner or an ancestor's) that take
// GenericArgCount generic arguments and accept ArgCount arguments.
void CollectCallCandidates(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                           std::vector<TAbsElement*>& Result);
void CollectCallCandidatesTyped(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                                std::vector<TAbsSubprog*>& Result);
// Some code path of the function sets Result to nil without overwriting it
// later in the same conditional region.
bool CanReturnNil(TPascalFunction* Function, IUsageAnalysis& Usage, const ICodeStructures& Structures);
// Identifier kind from the exact class: 15, 24, 9, 10, 22, or 0.
int ElementIdKind(const TAbsElement* Element);
// The element is exempt from the "never used" findings.
bool IsExemptFromUnused(const TAbsElement* Element);
// A member of a class with an inherited form whose nearest redeclaration in
// an ancestor with a form is used by that form.
bool InheritedFormMemberHasFormRef(const TAbsElement* Element);
// IsExemptFromUnused and InheritedFormMemberHasFormRef under the names the
// checks use.
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
inline bool IsImplicitlyUsed(const TAbsElement* Element) { return IsExemptFromUnused(Element); }
inline bool IsInheritedFormEventHandler(const TAbsElement* Element) { return InheritedFormMemberHasFormRef(Element); }

// --- Form objects ----------------------------------------------------------------

// Along Object's Parent chain (from its Parent), the first object whose
// DfmType is named ClassName (ignoring case); nil when none.
TDfmObject* FindDfmParentOfType(const TDfmObject* Object, std::string_view ClassName);
// The type or an ancestor is one of the 22 VCL control classes.
bool IsVclControlClass(const TAbsElement* Type);
// The first form of the list (no OwnerForm) in Type's module whose DfmType
// has Type's name.
bool FindFormObjectOfType(const TAbsElement* Type, TElementSpan FormObjects, TDfmObject*& Object);
// The rectangles share an area: their intervals intersect on both axes.
// Touching edges do not overlap; identical bounds do.
bool RectanglesOverlap(const TDfmObject* A, const TDfmObject* B);
bool OverlapVertically(const TDfmObject* A, const TDfmObject* B);
bool OverlapHorizontally(const TDfmObject* A, const TDfmObject* B);
// Form occurs in Object's AncestorForm chain (from Object's AncestorForm).
bool IsAncestorFormOf(const TDfmObject* Form, const TDfmObject* Object);
bool IsSameObjectInRelatedForm(const TDfmObject* A, const TDfmObject* B);
// RectanglesOverlap, IsAncestorFormOf and IsSameObjectInRelatedForm under the
// names the form checks use.
// Kept without a caller yet (these two): one of this unit's routines, kept with the unit whole.
inline bool HasOverlap(const TDfmObject* A, const TDfmObject* B) { return RectanglesOverlap(A, B); }
inline bool IsInheritedFrom(const TDfmObject* Form, const TDfmObject* OtherForm) {
  return IsAncestorFormOf(Form, OtherForm);
}
// Kept without a caller yet: one of this unit's routines, kept with the unit whole.
inline bool SameInheritedObject(const TDfmObject* A, const TDfmObject* B) { return IsSameObjectInRelatedForm(A, B); }
bool HasFocusControlOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects);
bool HasClickHandlerOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects);
bool LacksProperty(const TDfmObject* Object, std::string_view PropName);
// The same, the object's related objects looked for among Objects: any list
// that holds the run's form objects of the object's name in the run's order
// (the run's whole list of form objects, or only those of that name).
bool LacksProperty(const TDfmObject* Object, std::string_view PropName, TElementSpan Objects);
// Text trimmed and cut at ";": per piece, the lower-cased text before the
// first "=" to Names and the lower-cased text after it to Values.
// Kept without a product caller: its tests check the unit's behaviour through it.
void SplitNameValuePairs(std::string_view Text, TStringList& Names, TStringList& Values);

// --- Findings and source text ------------------------------------------------------

void GetElementDeclText(const TAbsElement* Element, std::string& Text);
// The first entry with Element's name and declaration module; nil when none.
TAbsElement* FindSameNameInModule(const TIdList& List, const TAbsElement* Element);
// Loc lies in a routine that ends its object's life: a destructor, a destroy
// or close handler, a method the class pairs with the one that began the
// life cycle (TearDown with SetUp), a finalization section or a routine it
// calls.
bool EndsObjectLife(const TAnalysisGlobals& Globals, const TLoc& Loc);
// Ending's name pairs it with Beginning as the two ends of a life cycle
// (StopServer with RunServer, FinalizeStore with InitializeStore).
bool EndsLifeBegunIn(const TAbsSubprog& Ending, const TAbsSubprog& Beginning);
bool IsOutsideTryInSubprog(const TAnalysisGlobals& Globals, const TLoc& Loc, const ICodeStructures& Structures);

// A control structure of the flow code as the helpers see it.
class IControlStructure {
 public:
  virtual ~IControlStructure() = default;
  // Where the structure begins.
  virtual TLoc StartLoc() const = 0;
  // The location lies in the structure's body.
  virtual bool InBody(const TLoc& Loc) const = 0;
};
using TStructureSpan = std::span<IControlStructure* const>;

// In each list the first structure whose body holds Loc; of those found the
// one that starts at the greatest position (the earlier list on a tie).
// Kept without a product caller: its tests check the unit's behaviour through it.
IControlStructure* InnermostStructureAt(const TLoc& Loc, TStructureSpan ListA, TStructureSpan ListB,
                                        TStructureSpan ListC);
// Scanning from the last entry: some entry has exactly Loc and the element at
// the same index is Element.
bool IsLocElemListed(const TLocList& Locs, const TQbxList& Elems, const TLoc& Loc, const TAbsElement* Element);
// Adds (Loc, Element) and Text (to Texts when given) unless the pair is
// listed, or Loc is listed and AllowSameLoc is off.
void AddIssueLocation(TLocList& Locs, TQbxList& Elems, const TLoc& Loc, bool AllowSameLoc, std::string_view Text,
                      TStringList* Texts, TAbsElement* Element);

// The encodings a byte-order mark names.
enum class TBomEncoding : uint8_t { None, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// Reads up to four bytes, rewinds the stream to its start and returns the
// length of the byte-order mark found (0 for none) with its encoding.
// FF FE 00 00 and 00 00 FE FF are UTF-32 marks, not UTF-16 ones.
// Kept without a product caller: its tests check the unit's behaviour through it.
int DetectStreamEncoding(std::istream& Stream, TBomEncoding& Encoding);

// The trimmed, non-empty texts of the module's lines FromLine .. ToLine; the
// first line that cannot be read ends the walk.
void AddModuleLines(const TAnalysisGlobals& Globals, TStringList& Lines, TModIndex ModIdx, int32_t FromLine,
                    int32_t ToLine);
// "...", CR LF, then for the positions Loc.Position-10 (not below 0) to
// Loc.Position the 1-based line number padded to six characters, the line's
// text and CR LF; then "...".
// Kept without a product caller: its tests check the unit's behaviour through it.
void SourceExcerpt(const TAnalysisGlobals& Globals, const TLoc& Loc, std::string& Text);
// Every GUID object whose GUID occurs again later in the run's GUID list,
// with the later one, each at most once.
void CollectDuplicateGuids(const TAnalysisGlobals& Globals, std::vector<const TGuidObject*>& List);
// The calling thread's context text of the exception log.
void SetErrorContextText(std::string_view Text);

}  // namespace kiv
