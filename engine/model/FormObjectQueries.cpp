/*
 * Works out what an object of a form has in effect when part of its settings sits in ancestor
 * forms or in the frame it was placed from, and adds small lookups on types, positions and
 * name=value text. An object without a setting of its own is traced to its counterparts, objects
 * of the same name id and class in another form. The click handler, focus and help context queries
 * share one walk from form to form, while the property and modal result queries scan the object
 * list with relation tests of their own. No state is kept between calls, so the answers rest on
 * the forms and objects handed in.
 */
#include "model/FormObjectQueries.h"

#include <string>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/ElementList.h"
#include "model/ElementLookups.h"

namespace kiv {

namespace {

// The ancestor class of a form's type; nil when none.
TPascalType* AncestorClassOf(const TAbsElement* Type) {
  const TPascalType* t = AsType(Type);
  return t ? t->Ancestor() : nullptr;
}

// The walk over the forms whose objects Object's entry restates: for each
// ancestor class C of Object's form, the form F of Forms whose type is C,
// then Match(F); and the same from the class of each inline object that holds
// Object, for the frame it places and that frame's ancestors. The walk only
// starts for an inherited entry.
template <class Fn>
bool WalkAncestorForms(const TDfmObject* Object, TElementSpan Forms, Fn&& Match) {
  const TDfmObject* owner = Object->OwnerForm;
  if (!Object->IsFormInherited() || owner == nullptr) return false;
  // Climbs from class c, nearest form first, until Match accepts a form. The result tells only
  // that some form matched, so a caller that needs a value captures it inside Match.
  auto WalkFrom = [&](const TPascalType* c) {
    TChainGuard guard;
    while (c != nullptr && guard.Next(c)) {
      const TDfmObject* form = nullptr;
      for (TAbsElement* e : Forms) {
        const TDfmObject* f = AsDfmObject(e);
        if (f && f->DfmType == c) {
          form = f;
          break;
        }
      }
      // A class without a form in Forms ends this climb; classes further up are not tried.
      if (form == nullptr) return false;
      if (Match(form)) return true;
      c = AncestorClassOf(form->DfmType);
    }
    return false;
  };
  // The form's own class is skipped here because Object already is the entry of that form; the
  // climb starts one class higher.
  if (owner->IsFormInherited() && WalkFrom(AncestorClassOf(owner->DfmType))) return true;
  TChainGuard guard;
  // Here the climb starts at the holder's own class, not its ancestor, because the frame's form
  // itself holds the entry being restated. Holders are tried from the innermost outwards, and one
  // whose class no form in Forms has simply yields false.
  for (const TDfmObject* p = Object->Parent; p != nullptr && p != owner && guard.Next(p); p = p->Parent)
    if (const TPascalType* frame = AsType(p->DfmType); frame != nullptr && WalkFrom(frame)) return true;
  return false;
}

}  // namespace

bool SameFormClass(const TAbsElement* A, const TAbsElement* B) {
  if (A == B) return true;
  if (A == nullptr || B == nullptr || A->NameId != B->NameId) return false;
  // Distinct elements count as one class only when both are undeclared, not predefined and of
  // unknown kind, so that the shared name is all there is to compare. Two declared classes of the
  // same name stay different.
  return !A->IsDeclaredOrPredefined() && !B->IsDeclaredOrPredefined() && TypeKindOf(A) == ktUnknown &&
         TypeKindOf(B) == ktUnknown;
}

namespace {

// O is the object of Form that Object stands for: of its name and class.
bool StandsForIn(const TDfmObject* O, const TDfmObject* Object, const TDfmObject* Form) {
  return O != nullptr && O->OwnerForm == Form && O->NameId == Object->NameId &&
         SameFormClass(O->DfmType, Object->DfmType);
}

}  // namespace

TElementSpan FormObjectsOf(const TAbsElement* E) {
  // An element without such a list gives an empty span, so loops over the result need no test of
  // their own.
  const TIdList* l = SymbolList(E, slDfmObjects);
  return l ? TElementSpan(l->Items) : TElementSpan();
}

TDfmObject* FindDfmParentOfType(const TDfmObject* Object, std::string_view ClassName) {
  if (Object == nullptr) return nullptr;
  TChainGuard guard;
  // The search starts at the parent, so Object itself is never the answer, and the nearest match
  // wins.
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
  // The last argument is one less than the number of ids: 21 for the 22 listed here. It follows
  // the array's size, so ids can be added without touching it.
  return OwnerChainHasNameId(Type, ids, static_cast<int>(std::size(ids)) - 1);
}

bool FindFormObjectOfType(const TAbsElement* Type, TElementSpan FormObjects, TDfmObject*& Object) {
  // Cleared first, so that a false result always leaves nil in Object.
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

bool OverlapVertically(const TDfmObject* A, const TDfmObject* B) {
  // Both comparisons are strict, so edges that merely touch do not overlap: with A from 10 to 30
  // and B from 30 to 50, 30 < 30 fails. Neither argument is tested for nil here; RectanglesOverlap
  // does that before it calls.
  return int64_t{A->Top} < B->GetBottom() && int64_t{B->Top} < A->GetBottom();
}

bool OverlapHorizontally(const TDfmObject* A, const TDfmObject* B) {
  return int64_t{A->Left} < B->GetRight() && int64_t{B->Left} < A->GetRight();
}

bool RectanglesOverlap(const TDfmObject* A, const TDfmObject* B) {
  return A != nullptr && B != nullptr && OverlapVertically(A, B) && OverlapHorizontally(A, B);
}

bool IsAncestorFormOf(const TDfmObject* Form, const TDfmObject* Object) {
  if (Form == nullptr || Object == nullptr) return false;
  TChainGuard guard;
  // Starting at the ancestor means that a form does not count as its own ancestor.
  for (const TDfmObject* f = Object->AncestorForm; f != nullptr && guard.Next(f); f = f->AncestorForm)
    if (f == Form) return true;
  return false;
}

bool IsSameObjectInRelatedForm(const TDfmObject* A, const TDfmObject* B) {
  if (A == nullptr || B == nullptr || A == B || A->NameId != B->NameId || !SameFormClass(A->DfmType, B->DfmType))
    return false;
  if (A->IsForm() || B->IsForm()) return false;
  // One inherited owner is enough, and whether the two forms descend from each other is not
  // checked. LacksProperty adds that check where it matters.
  return A->OwnerForm->IsFormInherited() || B->OwnerForm->IsFormInherited();
}

bool HasFocusControlOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects) {
  if (Object == nullptr) return false;
  if (Object->HasFocusControlFlag()) return true;
  return WalkAncestorForms(Object, Forms, [&](const TDfmObject* form) {
    for (TAbsElement* e : Objects) {
      const TDfmObject* o = AsDfmObject(e);
      if (StandsForIn(o, Object, form) && o->HasFocusControlFlag())
        return true;
    }
    return false;
  });
}

bool HasClickHandlerOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects) {
  if (Object == nullptr) return false;
  // The flag is read in the negative: an object that needs no click handler counts as having one,
  // both here and for its counterparts in the walk.
  if (!Object->NeedsClickHandler()) return true;
  return WalkAncestorForms(Object, Forms, [&](const TDfmObject* form) {
    for (TAbsElement* e : Objects) {
      const TDfmObject* o = AsDfmObject(e);
      if (StandsForIn(o, Object, form) && !o->NeedsClickHandler())
        return true;
    }
    return false;
  });
}

int32_t HelpContextOrInherited(const TDfmObject* Object, TElementSpan Forms, TElementSpan Objects) {
  if (Object == nullptr) return 0;
  // A zero that the object states itself is an answer too. With HelpContext = 0 written on the
  // object and 12 on its ancestor's entry, the result is 0, not 12.
  if (Object->HelpContext != 0 || Object->HasProperty("HelpContext")) return Object->HelpContext;
  int32_t Found = 0;
  // The walk's own result can be dropped, since Found stays 0 unless a counterpart states a value.
  // The nearest form that states one decides, even when it states 0.
  WalkAncestorForms(Object, Forms, [&](const TDfmObject* form) {
    for (TAbsElement* e : Objects) {
      const TDfmObject* o = AsDfmObject(e);
      if (StandsForIn(o, Object, form) && (o->HelpContext != 0 || o->HasProperty("HelpContext"))) {
        Found = o->HelpContext;
        return true;
      }
    }
    return false;
  });
  return Found;
}

bool LacksProperty(const TDfmObject* Object, std::string_view PropName) {
  return LacksProperty(Object, PropName, FormObjectsOf(Object));
}

bool LacksProperty(const TDfmObject* Object, std::string_view PropName, TElementSpan all) {
  if (Object == nullptr) return true;
  if (Object->HasProperty(PropName)) return false;
  const TDfmObject* owner = Object->OwnerForm;
  if (owner != nullptr && owner->IsFormInherited()) {
    TChainGuard guard;
    // Looks upwards first: a counterpart in an ancestor form that has the property settles the
    // question.
    for (const TDfmObject* f = owner->AncestorForm; f != nullptr && guard.Next(f); f = f->AncestorForm) {
      for (TAbsElement* e : all) {
        const TDfmObject* o = AsDfmObject(e);
        if (o && o->OwnerForm == f && IsSameObjectInRelatedForm(o, Object) && o->HasProperty(PropName)) return false;
      }
    }
  }
  // Then downwards: a counterpart in a form that descends from the owner also counts as having the
  // property.
  for (TAbsElement* e : all) {
    const TDfmObject* r = AsDfmObject(e);
    if (r && !r->IsForm() && IsSameObjectInRelatedForm(r, Object) && IsAncestorFormOf(owner, r->OwnerForm) &&
        r->HasProperty(PropName))
      return false;
  }
  // The widest test asks for the name id alone, whatever the form or class, and is made only for
  // an object with a parent.
  if (Object->Parent != nullptr) {
    for (TAbsElement* e : all) {
      const TDfmObject* o = AsDfmObject(e);
      if (o && o != Object && o->NameId == Object->NameId && o->HasProperty(PropName)) return false;
    }
  }
  // A button with a modal result acts on a click without a handler, so a non-zero ModalResult
  // means that OnClick is not lacking. The class name must match exactly; a class derived from
  // TButton falls through to true.
  if (SameText(PropName, "OnClick") && Object->DfmType != nullptr) {
    const std::string type = Object->DfmType->GetDisplayName();
    if (SameText(type, "TButton")) return Object->ModalResult == 0;
    // The nested call asks for "Kind", which skips this OnClick branch, so it goes no more than
    // one level deep.
    if (SameText(type, "TBitBtn")) return Object->ModalResult == 0 && LacksProperty(Object, "Kind", all);
  }
  return true;
}

int32_t ModalResultOrInherited(const TDfmObject* Object, TElementSpan Objects) {
  if (Object == nullptr) return 0;
  // Unlike in HelpContextOrInherited, a zero here means not set, even if the object states it, and
  // the search goes on.
  if (Object->ModalResult != 0 || !Object->IsFormInherited() || Object->OwnerForm == nullptr)
    return Object->ModalResult;
  // Form holds the object that Object stands for: it is an ancestor form of
  // Object's form, or the frame that an inline object holding Object is of.
  auto InheritsFrom = [Object](const TDfmObject* Form) {
    if (Form == nullptr || Form->DfmType == nullptr) return false;
    if (IsAncestorFormOf(Form, Object->OwnerForm)) return true;
    TChainGuard guard;
    for (const TDfmObject* p = Object->Parent; p != nullptr && p != Object->OwnerForm && guard.Next(p); p = p->Parent)
      if (p->DfmType == Form->DfmType) return true;
    return false;
  };
  // The first fitting object in list order wins, which need not be the one in the nearest ancestor
  // form.
  for (TAbsElement* e : Objects) {
    const TDfmObject* r = AsDfmObject(e);
    if (r && r != Object && !r->IsForm() && r->NameId == Object->NameId && SameFormClass(r->DfmType, Object->DfmType) &&
        r->ModalResult != 0 && InheritsFrom(r->OwnerForm))
      return r->ModalResult;
  }
  return 0;
}

void SplitNameValuePairs(std::string_view Text, TStringList& Names, TStringList& Values) {
  // Only the ends of the whole text are trimmed; blanks around an inner ";" or "=" stay in the
  // pieces. Blank text adds nothing to either list.
  const std::string text = Trim(Text);
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    const std::string_view piece = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t eq = piece.find('=');
    // Each piece adds to both lists, which keeps names and values paired by position. "A=1;B"
    // gives the names "a" and "b" with the values "1" and "", and "a=b=c" splits at its first "="
    // into "a" and "b=c". A closing ";" adds one more pair of empty texts.
    Names.Add(LowerAscii(piece.substr(0, eq)));
    Values.Add(eq == std::string_view::npos ? std::string() : LowerAscii(piece.substr(eq + 1)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace kiv
