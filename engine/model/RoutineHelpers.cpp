/*
 * Answers questions about the routines, form objects and source positions of a parsed Pascal
 * program, and gathers call candidates, duplicate GUIDs and source excerpts from it. The data
 * comes from the shared analysis globals, passed in or reached through an element's Globals
 * pointer, where routines, labels and form objects lie in symbol lists by kind. The routine
 * helpers go through those lists with ForRoutineLists, and the form helpers follow parent,
 * ancestor form or ancestor class chains under a TChainGuard. Results go into containers of the
 * caller, and several functions append without clearing them. The model is read and not altered,
 * except that CollectCallCandidates may intern a name and SetErrorContextText sets a text for the
 * thread.
 */
#include "model/RoutineHelpers.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"
#include "foundation/ThreadContext.h"
#include "model/AnalysisGlobals.h"
#include "model/Descriptions.h"
#include "model/FlowServices.h"
#include "model/ElementList.h"
#include "model/ReferenceList.h"
#include "model/TypeHelpers.h"
#include "model/UsagePredicates.h"

namespace kiv {

namespace {

// Changes the letters A to Z and leaves other bytes alone, so the bytes of a multi-byte character
// pass through whole and the length stays the same.
std::string LowerAscii(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// Gives null for a null element and for one without Globals, so callers need a single test of the
// returned list. The list covers the whole run, not one class or module; callers filter it by
// owner, name or module.
const TIdList* SymbolList(const TAbsElement* E, TSymbolList Which) {
  return (E && E->Globals) ? E->Globals->SymbolLists.Get(Which) : nullptr;
}

// The list of a routine's own class and its companion list (functions with
// procedures, method functions with method procedures).
bool RoutineLists(const TAbsElement* E, TSymbolList& First, TSymbolList& Companion, bool& HasCompanion) {
  // E must not be null here; ForRoutineLists tests it first. Companion stays unwritten in the
  // cases that clear HasCompanion, so it may be read only when HasCompanion is true.
  HasCompanion = true;
  switch (E->ElemClass()) {
    case TElemClass::PascalDestructor: First = slDestructors; HasCompanion = false; return true;
    case TElemClass::PascalConstructor: First = slConstructors; HasCompanion = false; return true;
    case TElemClass::PascalOperator: First = slOperators; HasCompanion = false; return true;
    case TElemClass::PascalStrucFunction: First = slMethodFunctions; Companion = slMethodProcedures; return true;
    case TElemClass::PascalFunction: First = slFunctions; Companion = slProcedures; return true;
    case TElemClass::PascalStrucProcedure: First = slMethodProcedures; Companion = slMethodFunctions; return true;
    case TElemClass::PascalProcedure: First = slProcedures; Companion = slFunctions; return true;
    default: return false;
  }
}

// Visits the routine's own list before the companion list, which fixes the order of the collected
// results. An element that is no routine, or is null, leads to no visit, so the visitor may rely
// on a non-null element with Globals set.
template <class Fn>
void ForRoutineLists(const TAbsElement* E, Fn&& Visit) {
  TSymbolList first{}, companion{};
  bool hasCompanion = false;
  if (E == nullptr || !RoutineLists(E, first, companion, hasCompanion)) return;
  if (const TIdList* l = SymbolList(E, first)) Visit(*l, first);
  if (hasCompanion)
    if (const TIdList* l = SymbolList(E, companion)) Visit(*l, companion);
}

bool IsInterfaceKindType(const TAbsElement* E) {
  const TPascalType* t = AsType(E);
  return t && (t->PasTypeKind == ktInterface || t->PasTypeKind == ktDispInterface);
}

bool IsUsedElement(const TAbsElement* E) {
  const TAbsBaseElement* b = AsBase(E);
  return b != nullptr && b->IsUsed();
}

// The ancestor class of a form's type; nil when none.
TPascalType* AncestorClassOf(const TAbsElement* Type) {
  const TPascalType* t = AsType(Type);
  return t ? t->Ancestor() : nullptr;
}

// The walk over the forms of the ancestor classes of Object's form: for each
// ancestor class C, the form F of Forms whose type is C, then Match(F). The
// walk only starts for an object of an inherited form.
template <class Fn>
bool WalkAncestorForms(const TDfmObject* Object, TElementSpan Forms, Fn&& Match) {
  // Forms serves to find the form of an ancestor class; what counts as a match in that form is
  // left to Match. Both the object and its owner form must be marked as inherited.
  const TDfmObject* owner = Object->OwnerForm;
  if (!Object->IsFormInherited() || owner == nullptr || !owner->IsFormInherited()) return false;
  TChainGuard guard;
  for (const TPascalType* c = AncestorClassOf(owner->DfmType); c != nullptr && guard.Next(c);) {
    const TDfmObject* form = nullptr;
    for (TAbsElement* e : Forms) {
      const TDfmObject* f = AsDfmObject(e);
      if (f && f->DfmType == c) {
        form = f;
        break;
      }
    }
    // An ancestor class without a form in the list ends the walk, even if a class further up has
    // one.
    if (form == nullptr) return false;
    if (Match(form)) return true;
    // The loop header has no step of its own; this line moves to the next ancestor class. Without
    // it guard.Next would be asked about the same class again.
    c = AncestorClassOf(form->DfmType);
  }
  return false;
}

TElementSpan FormObjectsOf(const TAbsElement* E) {
  const TIdList* l = SymbolList(E, slDfmObjects);
  return l ? TElementSpan(l->Items) : TElementSpan();
}

// Text that already has the width or more is returned whole, so a long line number widens its
// column and is not cut.
std::string PadRight(std::string S, size_t Width) {
  if (S.size() < Width) S.append(Width - S.size(), ' ');
  return S;
}

}  // namespace

// --- Subprograms --------------------------------------------------------------------

TAbsSubprog* FindSubprogAt(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  if (Loc.ModIdx == kNoModule || Globals.Modules == nullptr) return nullptr;
  return Globals.Modules->SubprogBodyAt(Loc.ModIdx, Loc.Position);
}

// With defaults the count may lie anywhere from the required parameters to all of them: with 1
// required of 3, the counts 1, 2 and 3 pass while 0 and 4 fail. Without defaults only the exact
// count passes.
bool AcceptsArgCount(const TAbsSubprog* Subprog, int N) {
  if (Subprog == nullptr) return false;
  if (Subprog->TrailingDefaultParamCount() > 0) return Subprog->RequiredParamCount() <= N && N <= Subprog->ParamCount();
  return N == Subprog->ParamCount();
}

// Compares position by position: same count, same type object and same parameter kind, and the
// same name on request. Types are compared as pointers, so two parameters of unknown type count as
// equal; a caller to whom that matters must check the types first, as CollectCallCandidates does.
bool SameParamLists(const TAbsElement* A, const TAbsElement* B, bool CompareNames) {
  const TAbsSubprog* a = AsSubprog(A);
  const TAbsSubprog* b = AsSubprog(B);
  if (a == nullptr || b == nullptr || a->ParamCount() != b->ParamCount()) return false;
  for (int i = 0; i < a->ParamCount(); ++i) {
    const TPascalParameter* pa = a->GetParam(i);
    const TPascalParameter* pb = b->GetParam(i);
    // Two missing parameters at one position agree, while one missing beside one present makes the
    // lists differ.
    if (pa == nullptr || pb == nullptr) {
      if (pa != pb) return false;
      continue;
    }
    if (pa->PasType != pb->PasType || pa->ParamKind() != pb->ParamKind()) return false;
    if (CompareNames && pa->NameId != pb->NameId) return false;
  }
  return true;
}

bool HasJumpLabels(const TAbsSubprog* Subprog) {
  const TIdList* labels = SymbolList(Subprog, slLabels);
  if (labels == nullptr) return false;
  for (TAbsElement* e : labels->Items) {
    const TAbsBaseElement* b = AsBase(e);
    // The label list holds the labels of all routines, so the owner decides. A label of a nested
    // routine belongs to that one and does not count for the routine around it.
    if (b && b->SubprogOwner == Subprog) return true;
  }
  return false;
}

// The name alone is not enough, since a program may declare its own Supports. The declaring module
// must be SysUtils, written with or without its System prefix.
bool IsSysUtilsSupports(const TAbsElement* Element) {
  if (Element == nullptr || !Element->IsFunctionOrDescendant() || Element->IsPredefined()) return false;
  if (!SameText(Element->GetName(), "Supports")) return false;
  const std::string module = Element->GetDeclModuleName();
  return SameText(module, "SysUtils") || SameText(module, "System.SysUtils");
}

namespace {
// Counts the routines around the element: 0 for one declared outside any routine, 1 for a local of
// such a routine, 2 for a local of a routine nested in it.
int NestingDepth(const TAbsElement* E) {
  int depth = 0;
  TChainGuard guard;
  const TAbsBaseElement* b = AsBase(E);
  for (const TAbsSubprog* s = b ? b->SubprogOwner : nullptr; s != nullptr && guard.Next(s); s = s->SubprogOwner)
    ++depth;
  return depth;
}
}  // namespace

// Kept without a caller yet: compares the routine nesting depth of two elements.
bool IsLessNested(const TAbsElement* A, const TAbsElement* B) { return NestingDepth(A) < NestingDepth(B); }

bool IsVirtualInFamily(const TAbsElement* Method) {
  if (Method == nullptr) return false;
  // These two directives settle the answer without a search, even for a method that nothing
  // overrides.
  if (Method->HasDirective(drMessage) || Method->HasDirective(drDynamic)) return true;
  if (!Method->IsMemberKindNoPropInstance()) return false;
  // Functions and procedures lie in separate lists, and an override has the same kind as the
  // method it overrides, so one list is enough.
  const TIdList* list = SymbolList(Method, Method->IsStrucFunction() ? slMethodFunctions : slMethodProcedures);
  if (list == nullptr) return false;
  TElementList overriding;
  CollectOverridingMethods(Method, *list, overriding);
  for (const TAbsElement* e : overriding)
    if (e->IsVirtualOrDynamic()) return true;
  return false;
}

// Result is appended to and may include Element itself. The companion list is searched as well
// because a function and a procedure can share a name as overloads.
void CollectRoutinesOfSameName(const TAbsElement* Element, std::vector<TAbsElement*>& Result) {
  ForRoutineLists(Element, [&](const TIdList& list, TSymbolList) {
    for (TAbsElement* e : list.Items)
      if (e && e->NameId == Element->NameId && SameOwnerAs(e, Element)) Result.push_back(e);
  });
}

// Works in two passes: first it gathers the overloads of Element's name that fit by owner, generic
// parameters, visibility and argument count, then it drops those that a nearer class redeclares.
// Element itself is left out of what is gathered. Result is not cleared, and the second pass
// covers whatever it already held, so callers should hand in an empty vector.
void CollectCallCandidates(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                           std::vector<TAbsElement*>& Result) {
  const TAbsBaseElement* element = AsBase(Element);
  if (element == nullptr) return;
  // An ordinary routine is looked up by its own name. An instance of a generic one has a name of
  // its own that no declaration carries, so the key is replaced below.
  int32_t key = element->NameId;
  if (element->IsGenericInstance() && element->Globals != nullptr && element->Globals->Names != nullptr) {
    // The key the parser interns for generic declarations: name<count>.
    const std::string name = LowerAscii(TextBeforeChar('<', element->GetDisplayName()));
    // An instance shown as Convert<Integer,String> with two type arguments gives the key
    // convert<2>, which finds a declaration whatever its type parameters are called.
    key = element->Globals->Names->Add(name + "<" + std::to_string(element->GenericArgCount()) + ">");
  }
  const TAbsBaseElement* owner = element->Owner;
  std::vector<uint32_t> named;
  ForRoutineLists(Element, [&](const TIdList& list, TSymbolList which) {
    // Globals needs no test here: SymbolList yields a list, and so a visit, only when it is set.
    // The index gives the positions that hold the key, which saves a scan of the whole list.
    element->Globals->Indexes.PositionsNamed(list, which, key, -1, named);
    for (const uint32_t p : named) {
      TAbsElement* e = list[static_cast<int32_t>(p)];
      const TAbsSubprog* s = AsSubprog(e);
      // The name is compared again although the positions were looked up by it. Routines without
      // the overload directive are no alternatives for a call, and Element is already known to the
      // caller.
      if (s == nullptr || s == element || !s->IsOverload() || s->NameId != key) continue;
      // A routine of a strict ancestor class fits too, since overloads of inherited methods take
      // part in the call. For routines outside a class the owners must be the same.
      const bool ownerFits =
          SameOwnerAs(s, element) || (s->Owner != nullptr && owner != nullptr && IsStrictAncestorOf(s->Owner, owner));
      // A routine nested in another is a candidate only where that one's
      // locals are seen.
      if (!ownerFits || s->NumGenericParams != GenericArgCount || !IsSeenWhereDeclared(s, element)) continue;
      const int required = s->RequiredParamCount(), count = s->ParamCount();
      // With 1 required of 3 parameters, calls with 1, 2 or 3 arguments fit; without defaults the
      // count must match exactly.
      const bool arity = required == count ? ArgCount == count : (required <= ArgCount && ArgCount <= count);
      if (arity) Result.push_back(e);
    }
  });
  // A method that a class nearer the call redeclares with the same
  // parameters (reintroduce, override) is hidden by the redeclaration.
  // Parameters of unknown type never show that the lists are the same.
  auto knownTypes = [](const TAbsSubprog* s) {
    // SameParamLists takes two null types as equal, so without this test two overloads with
    // unresolved types could pass for a redeclaration and one would be lost.
    for (int i = 0; i < s->ParamCount(); ++i)
      if (const TPascalParameter* p = s->GetParam(i); p == nullptr || p->PasType == nullptr) return false;
    return true;
  };
  auto hiddenBy = [&](const TAbsSubprog* s, const TAbsElement* other) {
    const TAbsSubprog* o = AsSubprog(other);
    // Hiding goes one way: s must belong to a strict ancestor of the class of o. Two overloads in
    // one class never hide each other, and routines without an owner are not affected.
    return s != nullptr && o != nullptr && o != s && s->Owner != nullptr && o->Owner != nullptr &&
           IsStrictAncestorOf(s->Owner, o->Owner) && knownTypes(s) && SameParamLists(s, o, false);
  };
  // The marks are complete before anything is removed, so a candidate that is itself hidden can
  // still hide one further up. Removing during the loop would make the outcome depend on the order
  // of the candidates.
  std::vector<bool> hidden(Result.size(), false);
  for (size_t i = 0; i < Result.size(); ++i) {
    const TAbsSubprog* s = AsSubprog(Result[i]);
    // Element is tested separately because it is not among the gathered candidates, yet it may be
    // the very redeclaration that hides them.
    hidden[i] = hiddenBy(s, Element) ||
                std::any_of(Result.begin(), Result.end(), [&](const TAbsElement* o) { return hiddenBy(s, o); });
  }
  // Moves the kept candidates to the front in their old order, then cuts off the rest.
  size_t kept = 0;
  for (size_t i = 0; i < Result.size(); ++i)
    if (!hidden[i]) Result[kept++] = Result[i];
  Result.resize(kept);
}

void CollectCallCandidatesTyped(const TAbsElement* Element, int GenericArgCount, int ArgCount,
                                std::vector<TAbsSubprog*>& Result) {
  std::vector<TAbsElement*> found;
  CollectCallCandidates(Element, GenericArgCount, ArgCount, found);
  // The conversion cannot give null: found starts empty, and CollectCallCandidates adds only
  // elements that are routines.
  for (TAbsElement* e : found) Result.push_back(AsSubprog(e));
}

namespace {

// The locations of the tests "Result = nil" that some path follows with a
// value for the result given inside the test's statement (if Result = nil
// then Result := Make): on a path that skips that value the test found the
// result assigned.
std::vector<TLoc> NilTestsThatGiveAValue(const TListOfRefLists& Paths, const TAbsElement& Result,
                                         const TAnalysisGlobals& Globals, const ICodeStructures& Structures) {
  std::vector<TLoc> Tests;
  for (int p = 0; p < Paths.Count(); ++p) {
    const TRefList* refs = Paths.Items(p);
    if (refs == nullptr) continue;
    for (int32_t t = 0; t < refs->Count(); ++t) {
      const TRef& test = (*refs)[t];
      // The same test turns up on many paths, so a location already recorded is passed over before
      // the inner search.
      if (!test.IsNilCompareOperand(&Result) || std::ranges::find(Tests, test.Loc) != Tests.end()) continue;
      for (int32_t j = t + 1; j < refs->Count(); ++j) {
        const TRef& later = (*refs)[j];
        // The value must come later on the same path and share a conditional with the test. A set
        // of the kind that CanReturnNil looks for does not count as giving a value.
        if (later.IsSet() && !later.IsSetWithExprKind5(Globals) && Structures.IsInSameConditional(test.Loc, later.Loc)) {
          Tests.push_back(test.Loc);
          break;
        }
      }
    }
  }
  return Tests;
}

}  // namespace

// Looks for one path on which the result is set to nil and nothing later on that path makes up for
// it. A later set to another value makes up for it if it shares a conditional with the nil, and so
// does a later nil test known to give a value. For Result := nil; if Result = nil then Result :=
// Make; the nil does not count as returned.
bool CanReturnNil(TPascalFunction* Function, IUsageAnalysis& Usage, const ICodeStructures& Structures) {
  if (Function == nullptr || Function->ResultVar == nullptr || Function->Globals == nullptr) return false;
  std::shared_ptr<TListOfRefLists> paths;
  const uint16_t result = Usage.AnalyzeUsageInSub(Function->ResultVar.get(), paths, 0, Function);
  // These two usage codes, like missing paths, end the question with false before any path is
  // read.
  if (result == 0 || result == 2 || paths == nullptr) return false;
  const TAnalysisGlobals& g = *Function->Globals;
  const TAbsElement& resultVar = *Function->ResultVar;
  std::vector<TLoc> givingTests;
  // The giving tests are gathered over all paths, and at most once. A flag is needed because an
  // empty list is a valid outcome that must not start the search again.
  bool testsFound = false;
  for (int p = 0; p < paths->Count(); ++p) {
    const TRefList* refs = paths->Items(p);
    if (refs == nullptr) continue;
    for (int32_t i = 0; i < refs->Count(); ++i) {
      const TRef& nilSet = (*refs)[i];
      if (!nilSet.IsSetWithExprKind5(g)) continue;
      bool overwritten = false;
      for (int32_t j = i + 1; j < refs->Count() && !overwritten; ++j) {
        const TRef& later = (*refs)[j];
        overwritten = later.IsSet() && !later.IsSetWithExprKind5(g) &&
                      Structures.IsInSameConditional(nilSet.Loc, later.Loc);
        // A test for nil after it that gives the result a value when it
        // holds decides what the path returns.
        if (!overwritten && later.IsNilCompareOperand(&resultVar)) {
          if (!testsFound) {
            givingTests = NilTestsThatGiveAValue(*paths, resultVar, g, Structures);
            testsFound = true;
          }
          // The test counts even if this path skips the value given under it, because the list was
          // built from all paths. On such a path the test found the result already assigned, so
          // the earlier nil is not what is returned.
          overwritten = std::ranges::find(givingTests, later.Loc) != givingTests.end();
        }
      }
      if (!overwritten) return true;
    }
  }
  return false;
}

// A method and a free routine of the same sort share one kind; anything that is no routine, and
// null, gives ikUnknown.
int ElementIdKind(const TAbsElement* Element) {
  if (Element == nullptr) return ikUnknown;
  switch (Element->ElemClass()) {
    case TElemClass::PascalFunction:
    case TElemClass::PascalStrucFunction: return ikFunction;
    case TElemClass::PascalProcedure:
    case TElemClass::PascalStrucProcedure: return ikProcedure;
    case TElemClass::PascalConstructor: return ikConstructor;
    case TElemClass::PascalDestructor: return ikDestructor;
    case TElemClass::PascalOperator: return ikOperator;
    default: return ikUnknown;
  }
}

// Finds the form of the member's class, then the same member in the classes above, and asks
// whether that one is referenced from a form. The class where it was found must have a form object
// too; a flag on a member of an ancestor class without a form does not count.
bool InheritedFormMemberHasFormRef(const TAbsElement* Element) {
  const TAbsBaseElement* element = AsBase(Element);
  if (element == nullptr || element->Owner == nullptr) return false;
  const TElementSpan forms = FormObjectsOf(element);
  TDfmObject* form = nullptr;
  if (!FindFormObjectOfType(element->Owner, forms, form) || !form->IsFormInherited()) return false;
  TElementList chain;
  AddWithOwners(element->Owner, chain);
  TAbsElement* type = nullptr;
  const TAbsBaseElement* member = FindClassMemberInTypes(element, chain, 1, type);
  if (member == nullptr) return false;
  TDfmObject* ancestorForm = nullptr;
  return FindFormObjectOfType(type, forms, ancestorForm) && member->HasFormRefFlag();
}

// Gathers the reasons why an element without a visible use should not be reported as unused. The
// branches go by the sort of element, and their order matters: enumerations are types as well and
// must be handled before the general test for types.
bool IsExemptFromUnused(const TAbsElement* Element) {
  if (Element == nullptr) return false;
  if (IsUsedElement(Element) || Element->HasFormRefFlag()) return true;

  if (const TAbsSubprog* s = AsSubprog(Element)) {
    if (InheritedFormMemberHasFormRef(s) || s->IsMessageHandler()) return true;
    if (s->Owner != nullptr) {
      if (TypeKindOf(s->Owner) == ktInterface && s->Owner->IsUsed()) return true;
      const TPascalType* owner = AsType(s->Owner);
      // The owner class may have this name through one of its interfaces, so the method can be
      // called without a reference to the method itself.
      if (owner != nullptr && owner->InterfacesMayHaveMember(s->NameId)) return true;
    }
    TSymbolList own{};
    bool isMethod = true;
    switch (s->ElemClass()) {
      case TElemClass::PascalStrucProcedure: own = slMethodProcedures; break;
      case TElemClass::PascalStrucFunction: own = slMethodFunctions; break;
      case TElemClass::PascalConstructor: own = slConstructors; break;
      case TElemClass::PascalDestructor: own = slDestructors; break;
      default: isMethod = false;
    }
    if (isMethod) {
      if (const TIdList* list = SymbolList(s, own)) {
        TAbsElement* found = nullptr;
        // A call may name the abstract method and run the override, or the other way round through
        // a variable of the ancestor type. Both ends of such a pair are therefore kept.
        if (s->IsAbstract() && HasOverridingMethod(s, *list)) return true;
        if (s->IsOverride() && FindAbstractAncestorMethod(s, *list, found)) return true;
      }
    }
    // Freeing an instance runs its destructor although the source does not name the destructor.
    if (s->IsDestructor() && s->Owner != nullptr && HasFreedInstanceOfType(s->Owner)) return true;
    if (IsInterfaceKindType(s->Owner) && s->Owner->IsUsed()) return true;
    return s->ImplementsInterfaceMethod();
  }
  // These parameters belong to a signature that something else dictates: a form event, an
  // interface, an abstract class or an external routine. Removing one would break that match, even
  // if the body does not read it. A parameter without an owner is exempt too.
  if (Element->IsParameter()) {
    const TAbsSubprog* owner = static_cast<const TPascalParameter*>(Element)->SubprogOwner;
    return owner == nullptr || owner->HasFormRefFlag() || IsInterfaceKindType(owner->Owner) ||
           owner->IsAbstractClass() || owner->IsExternal();
  }
  // One used value is enough to keep the enumeration, since the value cannot be declared without
  // its type.
  if (Element->IsEnumTypeDecl()) {
    for (const TAbsBaseElement* m : AsType(Element)->Members.Items)
      if (m && m->IsUsed()) return true;
    return false;
  }
  if (const TPascalType* t = AsType(Element)) return t->GenericArgCount() > 0;
  if (Element->IsProperty()) return static_cast<const TPascalProperty*>(Element)->ImplInterfaceProperty != nullptr;
  return false;
}

// --- Form objects ----------------------------------------------------------------------

TDfmObject* FindDfmParentOfType(const TDfmObject* Object, std::string_view ClassName) {
  if (Object == nullptr) return nullptr;
  TChainGuard guard;
  for (TDfmObject* p = Object->Parent; p != nullptr && guard.Next(p); p = p->Parent)
    if (p->DfmType != nullptr && SameText(p->DfmType->GetDisplayName(), ClassName)) return p;
  return nullptr;
}

bool IsVclControlClass(const TAbsElement* Type) {
  if (Type == nullptr || Type->Globals == nullptr) return false;
  const TWellKnownNames& w = Type->Globals->WellKnown;
  const int32_t ids[] = {w.TWinControl,     w.TGraphicControl, w.TButtonControl, w.TButton,
                         w.TCustomCheckBox, w.TCheckBox,       w.TRadioButton,   w.TCustomCombo,
                         w.TCustomComboBox, w.TComboBox,       w.TCustomEdit,    w.TCustomMemo,
                         w.TMemo,           w.TEdit,           w.TCustomGroupBox, w.TGroupBox,
                         w.TCustomLabel,    w.TLabel,          w.TCustomListBox, w.TListBox,
                         w.TCustomStaticText, w.TStaticText};
  // The last argument is the highest index, not the count: the 22 ids above give 21. It follows
  // from the array, so an id can be added above without touching this line.
  return OwnerChainHasNameId(Type, ids, static_cast<int>(std::size(ids)) - 1);
}

// The form's type is matched by name and module, not by pointer, so Type may be another element
// that stands for the same class. Object is null whenever the answer is false.
bool FindFormObjectOfType(const TAbsElement* Type, TElementSpan FormObjects, TDfmObject*& Object) {
  Object = nullptr;
  if (Type == nullptr) return false;
  const TModIndex module = Type->GetModIdx();
  for (TAbsElement* e : FormObjects) {
    TDfmObject* o = AsDfmObject(e);
    if (o && o->IsForm() && o->GetModIdx() == module && o->DfmType != nullptr && o->DfmType->NameId == Type->NameId) {
      Object = o;
      return true;
    }
  }
  return false;
}

// The comparison is strict, so objects that merely touch do not overlap: one from 10 to 30 and one
// from 30 to 50 fail because 30 < 30 is false. Top is widened so that the comparison is made in 64
// bits. Neither pointer may be null.
bool OverlapVertically(const TDfmObject* A, const TDfmObject* B) {
  return int64_t{A->Top} < B->GetBottom() && int64_t{B->Top} < A->GetBottom();
}

// Follows the same rule for the left and right edges. An object of zero width inside another still
// overlaps it: 10 to 10 within 5 to 20 passes, as 10 < 20 and 5 < 10.
bool OverlapHorizontally(const TDfmObject* A, const TDfmObject* B) {
  return int64_t{A->Left} < B->GetRight() && int64_t{B->Left} < A->GetRight();
}

// The null tests must stay in front, as both helpers read their arguments directly.
bool RectanglesOverlap(const TDfmObject* A, const TDfmObject* B) {
  return A != nullptr && B != nullptr && OverlapVertically(A, B) && OverlapHorizontally(A, B);
}

// Starts at the ancestor of Object, so a form does not count as its own ancestor.
bool IsAncestorFormOf(const TDfmObject* Form, const TDfmObject* Object) {
  if (Form == nullptr || Object == nullptr) return false;
  TChainGuard guard;
  for (const TDfmObject* f = Object->AncestorForm; f != nullptr && guard.Next(f); f = f->AncestorForm)
    if (f == Form) return true;
  return false;
}

// Compares name and type and asks that at least one of the owner forms is inherited. It does not
// check that the two forms are related to each other, so a caller has to restrict the forms
// itself, as LacksProperty does. Objects that are not forms need their OwnerForm set.
bool IsSameObjectInRelatedForm(const TDfmObject* A, const TDfmObject* B) {
  if (A == nullptr || B == nullptr || A == B || A->NameId != B->NameId || A->DfmType != B->DfmType) return false;
  if (A->IsForm() || B->IsForm()) return false;
  return A->OwnerForm->IsFormInherited() || B->OwnerForm->IsFormInherited();
}

// The object's own flag is enough. Otherwise its counterpart, the object of the same name and
// type, is looked for in the forms of the ancestor classes, since an inherited form keeps the
// settings it does not change.
bool HasFocusControlOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects) {
  if (Object == nullptr) return false;
  if (Object->HasFocusControlFlag()) return true;
  return WalkAncestorForms(Object, Forms, [&](const TDfmObject* form) {
    for (TAbsElement* e : Objects) {
      const TDfmObject* o = AsDfmObject(e);
      if (o && o->OwnerForm == form && o->NameId == Object->NameId && o->DfmType == Object->DfmType &&
          o->HasFocusControlFlag())
        return true;
    }
    return false;
  });
}

bool HasClickHandlerOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects) {
  if (Object == nullptr) return false;
  // An object that needs no click handler gives true as well, so the result means that nothing is
  // missing, not that a handler exists.
  if (!Object->NeedsClickHandler()) return true;
  return WalkAncestorForms(Object, Forms, [&](const TDfmObject* form) {
    for (TAbsElement* e : Objects) {
      const TDfmObject* o = AsDfmObject(e);
      if (o && o->OwnerForm == form && o->NameId == Object->NameId && o->DfmType == Object->DfmType &&
          !o->NeedsClickHandler())
        return true;
    }
    return false;
  });
}

bool LacksProperty(const TDfmObject* Object, std::string_view PropName) {
  // A null object leads to an empty span here, and the overload below then answers true.
  return LacksProperty(Object, PropName, FormObjectsOf(Object));
}

// Asks in turn the object itself, its counterparts in ancestor forms, those in descendant forms,
// and objects of the same name; the first one with the property ends the search with false. Only
// after that is a button judged by what it does without an OnClick handler.
bool LacksProperty(const TDfmObject* Object, std::string_view PropName, TElementSpan all) {
  if (Object == nullptr) return true;
  if (Object->HasProperty(PropName)) return false;
  const TDfmObject* owner = Object->OwnerForm;
  if (owner != nullptr && owner->IsFormInherited()) {
    TChainGuard guard;
    // The forms are taken nearest first, and the counterpart must lie in exactly this ancestor
    // form, which supplies the relation that IsSameObjectInRelatedForm does not check.
    for (const TDfmObject* f = owner->AncestorForm; f != nullptr && guard.Next(f); f = f->AncestorForm) {
      for (TAbsElement* e : all) {
        const TDfmObject* o = AsDfmObject(e);
        if (o && o->OwnerForm == f && IsSameObjectInRelatedForm(o, Object) && o->HasProperty(PropName)) return false;
      }
    }
  }
  // The other direction: an object of an ancestor form does not lack a property that a form
  // derived from it supplies. Without an owner form nothing matches here, because IsAncestorFormOf
  // gives false for null.
  for (TAbsElement* e : all) {
    const TDfmObject* r = AsDfmObject(e);
    if (r && !r->IsForm() && IsSameObjectInRelatedForm(r, Object) && IsAncestorFormOf(owner, r->OwnerForm) &&
        r->HasProperty(PropName))
      return false;
  }
  // This step is wider than the ones above: for an object with a parent, any other object of the
  // same name counts, whatever its form or type.
  if (Object->Parent != nullptr) {
    for (TAbsElement* e : all) {
      const TDfmObject* o = AsDfmObject(e);
      if (o && o != Object && o->NameId == Object->NameId && o->HasProperty(PropName)) return false;
    }
  }
  if (SameText(PropName, "OnClick") && Object->DfmType != nullptr) {
    const std::string type = Object->DfmType->GetDisplayName();
    // A button with a modal result closes a modal form without a handler, so a TButton with
    // ModalResult 1 does not lack OnClick, while one with 0 does.
    if (SameText(type, "TButton")) return Object->ModalResult == 0;
    // A bit button can also get its action from Kind. The call to itself ends after one level,
    // since the name Kind does not reach this branch again.
    if (SameText(type, "TBitBtn")) return Object->ModalResult == 0 && LacksProperty(Object, "Kind", all);
  }
  return true;
}

// Turns text such as A=1;B into the names a and b with the values 1 and empty. Names and Values
// grow together, so equal indexes belong together, and neither list is cleared first. Spaces are
// trimmed at the ends of the whole text but not around each piece.
void SplitNameValuePairs(std::string_view Text, TStringList& Names, TStringList& Values) {
  const std::string text = Trim(Text);
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    const std::string_view piece = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The first equals sign divides the piece, so a=b=c gives the name a and the value b=c.
    // Without one, the whole piece is the name.
    const size_t eq = piece.find('=');
    Names.Add(LowerAscii(piece.substr(0, eq)));
    Values.Add(eq == std::string_view::npos ? std::string() : LowerAscii(piece.substr(eq + 1)));
    // The test comes after the piece is added, so the last piece is not lost. Text that ends in a
    // semicolon therefore adds a final pair of empty strings.
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// --- Findings and source text ---------------------------------------------------------

namespace {
// A parameter's display name already ends with its type ("var X : Integer"):
// the type is not written twice.
void AppendTypeText(std::string& Text, const std::string& TypeText) {
  const std::string Suffix = " : " + TypeText;
  if (!Text.ends_with(Suffix)) Text += Suffix;
}
}  // namespace

// Builds the text from the display name, then adds what the declaration says of the type: after an
// equals sign for a type, after a colon for a constant or variable. A simple type without a base
// type and a constant of unknown kind get no addition.
void GetElementDeclText(const TAbsElement* Element, std::string& Text) {
  Text.clear();
  if (Element == nullptr) return;
  Text = Element->GetDisplayName();
  if (Element->IsModuleBlock()) {
    Text = Element->GetQualifiedName();
  } else if (Element->IsFieldInstance()) {
    Text += " (" + Element->GetQualifiedName() + ")";
  }
  if (const TPascalType* t = AsType(Element)) {
    if (t->PasType != nullptr)
      Text += " = " + t->PasType->GetDisplayName();
    else if (t->PasTypeKind != ktSimple)
      Text += " = " + TypeKindText(t->PasTypeKind);
  } else if (Element->IsConstant()) {
    const TAbsTypedElement* c = AsTyped(Element);
    if (c->PasType != nullptr)
      AppendTypeText(Text, c->PasType->GetDisplayName());
    else if (c->PasTypeKind != ktUnknown)
      AppendTypeText(Text, TypeKindText(c->PasTypeKind));
  } else if (const TAbsPascalVariable* v = AsVariable(Element)) {
    if (v->PasType != nullptr) {
      const std::string typeName = v->PasType->GetDisplayName();
      // A name that starts with @ comes from the parser and would mean nothing to a reader, so it
      // is left out. For such a type other than a dynamic array no type is added at all.
      if (typeName.empty() || typeName[0] != '@')
        AppendTypeText(Text, typeName);
      else if (v->PasTypeKind == ktArrayDyn)
        // The type the parser makes for "array of T" written in the
        // declaration names nothing: such a variable shows its kind, as
        // one without a type does.
        AppendTypeText(Text, TypeKindText(v->PasTypeKind));
    } else {
      AppendTypeText(Text, TypeKindText(v->PasTypeKind));
    }
  }
}

// The first match in list order wins. Element itself is not excluded, so it can be its own answer
// when it is in List.
TAbsElement* FindSameNameInModule(const TIdList& List, const TAbsElement* Element) {
  if (Element == nullptr) return nullptr;
  const TModIndex module = Element->GetModIdx();
  for (TAbsElement* e : List.Items)
    if (e && e->NameId == Element->NameId && e->GetModIdx() == module) return e;
  return nullptr;
}

namespace {
// The words that name the two ends of an object's life cycle in routine
// names: the beginning word of each pair, then its ending word.
constexpr std::pair<std::string_view, std::string_view> kLifeCycleWords[] = {
    {"create", "destroy"}, {"setup", "teardown"}, {"initialize", "cleanup"}, {"before", "after"},
    {"start", "stop"},     {"run", "stop"},       {"initialize", "finalize"}};

// A method of Type or of one of its ancestors named Name.
bool HasMethodNamed(const TPascalType* Type, std::string_view Name) {
  // The counter ends the walk after 256 classes, which also stops it on an ancestor chain that
  // runs in a circle. A null Type gives false.
  int guard = 0;
  for (const TPascalType* t = Type; t != nullptr && guard < 256; t = t->Ancestor(), ++guard)
    for (const TAbsBaseElement* member : t->Members.Items)
      if (AsSubprog(member) != nullptr && SameText(member->GetName(), Name)) return true;
  return false;
}

// A name with its life-cycle words turned into their counterparts; Turned is
// its length up to the end of the last word turned.
struct TTurnedName {
  // For teardownfixture the name becomes setupfixture and Turned is 5, the length of setup.
  // EndsLifeCycleOf uses it to try setup alone as well.
  std::string Name;
  size_t Turned = 0;
};

// The names that LowerName turns into when each life-cycle word in it is
// turned into a counterpart (a word with two counterparts gives two names),
// when it holds an ending word; none otherwise.
std::vector<TTurnedName> LifeCyclePartnerNames(std::string_view LowerName) {
  // One limit holds both the finished names and the open readings, because each word with two
  // counterparts doubles the readings. Counterparts beyond it are dropped.
  constexpr size_t kMaxNames = 16;
  struct TPartial {
    TTurnedName Turned;
    size_t At = 0;
    bool Ends = false;
  };
  std::vector<TTurnedName> names;
  // The readings form a stack, each with the text built so far and the place reached in LowerName.
  // For stopserver the word stop opens two readings, start and run; the letters of server are then
  // copied one by one, giving runserver and startserver.
  std::vector<TPartial> pending{TPartial{}};
  while (!pending.empty() && names.size() < kMaxNames) {
    TPartial p = std::move(pending.back());
    pending.pop_back();
    if (p.At >= LowerName.size()) {
      // A name with beginning words alone, such as createitem, gives nothing: it starts something
      // and cannot be the ending half of a pair.
      if (p.Ends) names.push_back(std::move(p.Turned));
      continue;
    }
    bool turned = false;
    for (const auto& [begin, end] : kLifeCycleWords) {
      for (const auto& [word, counterpart] : {std::pair{begin, end}, std::pair{end, begin}}) {
        // Words are matched at any place, without regard to word boundaries, so nonstop gives
        // nonstart and nonrun. LowerName must be in lower case, like the words in the table.
        if (LowerName.compare(p.At, word.size(), word) != 0 || pending.size() >= kMaxNames) continue;
        TPartial next = p;
        next.Turned.Name += counterpart;
        next.Turned.Turned = next.Turned.Name.size();
        next.At += word.size();
        next.Ends = p.Ends || word == end;
        pending.push_back(std::move(next));
        turned = true;
      }
    }
    // A letter is copied as it stands only when no word begins there. Where one does, the reading
    // that leaves the word unturned is given up.
    if (!turned) {
      p.Turned.Name += LowerName[p.At++];
      pending.push_back(std::move(p));
    }
  }
  return names;
}

// The routine ends what the one named Partner began: its name holds an
// ending word, and the name with each life-cycle word turned into its
// counterpart names the other (XDestroy beside XCreate, TearDown beside
// SetUp, Cleanup beside Initialize, OnAfterAction beside OnBeforeAction,
// BeforeDestroy beside AfterCreate, StopServerClick beside StartServerClick,
// StopServer beside RunServer, FinalizeStore beside InitializeStore). The
// other may leave out what follows the last word turned (TearDownFixture
// beside Setup).
template <typename TNamed>
bool EndsLifeCycleOf(const TAbsSubprog& Routine, TNamed&& IsPartner) {
  // The partner names come out in lower case, so IsPartner has to compare without regard to case;
  // both callers use SameText for that.
  const std::string name = LowerAscii(Routine.GetName());
  for (const TTurnedName& partner : LifeCyclePartnerNames(name))
    if (IsPartner(std::string_view(partner.Name)) ||
        (partner.Turned < partner.Name.size() && IsPartner(std::string_view(partner.Name).substr(0, partner.Turned))))
      return true;
  return false;
}

// A method that ends what another method of its class (or of an ancestor)
// began, as the object's own life cycle calls them.
bool EndsOwnLifeCycle(const TAbsSubprog& Method) {
  // A routine outside a class has no object whose life it could end, so it gives false.
  const TPascalType* owner = AsType(Method.Owner);
  if (owner == nullptr) return false;
  if (EndsLifeCycleOf(Method, [owner](std::string_view Partner) { return HasMethodNamed(owner, Partner); }))
    return true;
  // An override of a method that no known ancestor declares: the ancestor
  // the run could not read declares it, and the other method with it.
  return Method.IsOverride() && !LifeCyclePartnerNames(LowerAscii(Method.GetName())).empty() &&
         !HasMethodNamed(owner->Ancestor(), Method.GetName());
}
}  // namespace

// Judges by the two names alone; whether both routines belong to one class is for the caller to
// check.
bool EndsLifeBegunIn(const TAbsSubprog& Ending, const TAbsSubprog& Beginning) {
  return EndsLifeCycleOf(Ending, [&Beginning](std::string_view Partner) { return SameText(Beginning.GetName(), Partner); });
}

// True for a location inside a destructor, a method whose name pairs with a beginning one, one of
// the known closing events, a finalization block, or a routine that such a block calls. Outside
// any routine it is false.
bool EndsObjectLife(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  const TAbsSubprog* s = FindSubprogAt(Globals, Loc);
  if (s == nullptr) return false;
  if (s->IsDestructor() || EndsOwnLifeCycle(*s)) return true;
  const TWellKnownNames& w = Globals.WellKnown;
  // Ids below zero are skipped, so they cannot match a routine by accident.
  for (int32_t id : {w.BeforeDestruction, w.FormDestroy, w.FormClose, w.DataModuleDestroy, w.DataModuleClose})
    if (id >= 0 && s->NameId == id) return true;
  // The cast to TModuleBlock is valid only after IsModuleBlock has confirmed the element, so the
  // order of these tests must stay.
  const auto isFinalBlock = [](const TAbsSubprog* b) {
    return b != nullptr && b->IsModuleBlock() && static_cast<const TModuleBlock*>(b)->BlockKind() == efFinal_Block;
  };
  if (isFinalBlock(s)) return true;
  // Looks at direct callers only: a routine that the finalization reaches through another routine
  // is not recognized.
  for (const TAbsSubprog* caller : s->CalledBy)
    if (isFinalBlock(caller)) return true;
  return false;
}

// A location outside any routine and one in a routine that ends an object's life both give false,
// so false does not prove that a try statement surrounds the location.
bool IsOutsideTryInSubprog(const TAnalysisGlobals& Globals, const TLoc& Loc, const ICodeStructures& Structures) {
  if (FindSubprogAt(Globals, Loc) == nullptr || EndsObjectLife(Globals, Loc)) return false;
  int first = 0, last = -1;
  // A module without a structure of this kind has nothing that could surround the location.
  if (!Structures.StructureRange(Loc.ModIdx, 5, first, last)) return true;
  // Any part of a try statement protects: the statements it guards as well
  // as its finally and except parts.
  for (int i = first; i <= last; ++i)
    if (Structures.StructureInBody(5, i, Loc) || Structures.TryInFinallyPart(i, Loc) ||
        Structures.TryInExceptPart(i, Loc))
      return false;
  return true;
}

// Takes the first structure in each list that holds Loc, then the one of these that starts last.
// For this to be the innermost, each list must have inner structures before the outer ones around
// them. On equal starts the earlier list wins.
IControlStructure* InnermostStructureAt(const TLoc& Loc, TStructureSpan ListA, TStructureSpan ListB,
                                        TStructureSpan ListC) {
  IControlStructure* best = nullptr;
  for (TStructureSpan list : {ListA, ListB, ListC}) {
    for (IControlStructure* s : list) {
      if (s == nullptr || !s->InBody(Loc)) continue;
      if (best == nullptr || s->StartLoc().Position > best->StartLoc().Position) best = s;
      break;
    }
  }
  return best;
}

bool IsLocElemListed(const TLocList& Locs, const TQbxList& Elems, const TLoc& Loc, const TAbsElement* Element) {
  // Locs and Elems run in parallel, an index in one belonging to the same index in the other. The
  // bound covers a location list longer than the element list.
  return Locs.AnyAt(Loc, [&](int32_t i) { return i < Elems.GetCount() && Elems.GetItem(i) == Element; });
}

void AddIssueLocation(TLocList& Locs, TQbxList& Elems, const TLoc& Loc, bool AllowSameLoc, std::string_view Text,
                      TStringList* Texts, TAbsElement* Element) {
  // A pair of location and element is entered once, even with AllowSameLoc. That flag merely lets
  // a second element share a location already listed.
  if (IsLocElemListed(Locs, Elems, Loc, Element)) return;
  if (!AllowSameLoc && Locs.Contains(Loc)) return;
  // Locs and Elems must grow together, or the index lookup in IsLocElemListed would pair a
  // location with the wrong element. Texts keeps step as long as the same list is passed for every
  // entry.
  Locs.Add(Loc);
  Elems.Add(Element);
  if (Texts != nullptr) Texts->Add(Text);
}

// Returns the length of the byte order mark, which the caller has to skip itself, as the stream is
// left at its start. Without a known mark the length is 0 and the encoding None.
int DetectStreamEncoding(std::istream& Stream, TBomEncoding& Encoding) {
  unsigned char b[4] = {0, 0, 0, 0};
  // A stream that was read to its end earlier refuses to seek until its state is cleared.
  Stream.clear();
  Stream.seekg(0);
  Stream.read(reinterpret_cast<char*>(b), 4);
  const std::streamsize n = Stream.gcount();
  // Reading fewer than four bytes sets the end and fail states, so a short file needs this before
  // the stream can go back to its start.
  Stream.clear();
  Stream.seekg(0);
  Encoding = TBomEncoding::None;
  if (n < 2) return 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    Encoding = TBomEncoding::Utf8;
    return 3;
  }
  // Must come before the UTF-16 test, since this mark begins with the same two bytes. The count
  // matters too: the buffer is filled with zeros, so a file of just FF FE would otherwise look
  // like UTF-32.
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) {
    Encoding = TBomEncoding::Utf32LE;
    return 4;
  }
  if (n >= 4 && b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) {
    Encoding = TBomEncoding::Utf32BE;
    return 4;
  }
  if (b[0] == 0xFF && b[1] == 0xFE) {
    Encoding = TBomEncoding::Utf16LE;
    return 2;
  }
  if (b[0] == 0xFE && b[1] == 0xFF) {
    Encoding = TBomEncoding::Utf16BE;
    return 2;
  }
  return 0;
}

void AddModuleLines(const TAnalysisGlobals& Globals, TStringList& Lines, TModIndex ModIdx, int32_t FromLine,
                    int32_t ToLine) {
  if (Globals.Modules == nullptr) return;
  std::string text;
  // The counter has 64 bits so that it can pass ToLine even when that is the largest 32-bit value.
  // The first position without text ends the run, and blank lines are left out.
  for (int64_t pos = FromLine; pos <= ToLine; ++pos) {
    if (!Globals.Modules->LineTextOfLoc(TLoc{ModIdx, static_cast<int32_t>(pos)}, text)) return;
    const std::string trimmed = Trim(text);
    if (!trimmed.empty()) Lines.Add(trimmed);
  }
}

void SourceExcerpt(const TAnalysisGlobals& Globals, const TLoc& Loc, std::string& Text) {
  Text = "...\r\n";
  if (Globals.Modules != nullptr) {
    std::string line;
    // Shows up to ten positions before Loc and Loc itself: position 25 gives 15 to 25, position 4
    // gives 0 to 4. The subtraction is made in 64 bits, and the lower bound keeps the start from
    // going below zero.
    for (int64_t pos = std::max<int64_t>(int64_t{Loc.Position} - 10, 0); pos <= Loc.Position; ++pos) {
      const TLoc at{Loc.ModIdx, static_cast<int32_t>(pos)};
      if (!Globals.Modules->LineTextOfLoc(at, line)) break;
      // The line number is filled up to six characters so that the source text lines up.
      Text += PadRight(std::to_string(Globals.Modules->LineNumberOfLoc(at)), 6) + line + "\r\n";
    }
  }
  Text += "...";
}

namespace {

// The GUID and location of a literal as one key, for ordering and lookup.
using TGuidKey = std::tuple<uint32_t, uint16_t, uint16_t, uint64_t, int32_t, int32_t>;

TGuidKey GuidKeyOf(const TGuid& Guid, const TLoc& Loc) {
  uint64_t D4 = 0;
  // Packs the eight bytes into one number with the first byte highest, so comparing numbers orders
  // the GUIDs as comparing the bytes in turn would.
  for (const uint8_t B : Guid.D4) D4 = (D4 << 8) | B;
  return {Guid.D1, Guid.D2, Guid.D3, D4, Loc.ModIdx, Loc.Position};
}

}  // namespace

// Appends pointers into the collected GUID list itself, so they hold only as long as that list is
// neither changed nor destroyed.
void CollectDuplicateGuids(const TAnalysisGlobals& Globals, std::vector<const TGuidObject*>& List) {
  const std::vector<TGuidObject>& guids = Globals.Collected.GuidObjects;
  // A dispinterface declares the dispatch form of the interface with its
  // GUID (every type-library import declares both): that pair is meant.
  const auto dispatchPair = [](const TGuidObject& a, const TGuidObject& b) {
    return (a.OwnerKind == ktInterface && b.OwnerKind == ktDispInterface) ||
           (a.OwnerKind == ktDispInterface && b.OwnerKind == ktInterface);
  };
  // The literals grouped by GUID (in source order within a group), so that
  // only literals of one GUID are paired: n log n over all of a run's GUIDs.
  std::vector<uint32_t> order(guids.size());
  for (size_t i = 0; i < guids.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // The fixed NoLoc takes the location out of the key, so literals with the same GUID compare
  // equal and the stable sort keeps them in source order.
  const auto guidOf = [&](uint32_t i) { return GuidKeyOf(guids[i].Guid, NoLoc); };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return guidOf(a) < guidOf(b); });
  // Holds, for each literal by its original index, where its group begins in order. For the GUIDs
  // X, Y, X with X before Y, order is 0, 2, 1 and groupStart is 0, 2, 0.
  std::vector<uint32_t> groupStart(guids.size());
  for (size_t k = 0; k < order.size(); ++k)
    groupStart[order[k]] = k > 0 && guids[order[k - 1]].Guid == guids[order[k]].Guid ? groupStart[order[k - 1]]
                                                                                      : static_cast<uint32_t>(k);
  // A literal is listed once for each GUID and location.
  std::set<TGuidKey> listed;
  const auto add = [&](const TGuidObject& g) {
    // The insertion tells whether the key is new, so a literal that takes part in several pairs is
    // listed at its first one.
    if (listed.insert(GuidKeyOf(g.Guid, g.Location)).second) List.push_back(&g);
  };
  // Pairs (i, j), i < j, in the order a walk over all pairs meets them.
  for (size_t i = 0; i < guids.size(); ++i) {
    for (size_t k = groupStart[i]; k < order.size() && guids[order[k]].Guid == guids[i].Guid; ++k) {
      const uint32_t j = order[k];
      // Passing over j up to i takes each pair once and leaves out a literal paired with itself.
      // An interface and its dispinterface are not paired with each other, but a third literal
      // with their GUID brings both into the list.
      if (j <= i || dispatchPair(guids[i], guids[j])) continue;
      add(guids[i]);
      add(guids[j]);
    }
  }
}

void SetErrorContextText(std::string_view Text) { SetThreadContextText(Text); }

}  // namespace kiv
