// Form objects and the form helpers: overlapping controls, accelerators,
// shortcuts, click handlers, focus controls and properties through inherited
// forms.
#include "model/FormObjects.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/FormObjectQueries.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// A run with a small VCL class tree and helpers to build form objects.
struct TForms : TRefsRun {
  // Members are initialised in the order they are declared, so an ancestor has to stand above the
  // classes that name it. Moving Control below WinControl would hand Class an uninitialised
  // pointer.
  TPascalType* Control = Type("TControl", ktClass, {2, 1});
  TPascalType* WinControl = Class("TWinControl", Control);
  TPascalType* GraphicControl = Class("TGraphicControl", Control);
  TPascalType* Button = Class("TButton", WinControl);
  TPascalType* BitBtn = Class("TBitBtn", Button);
  TPascalType* Bevel = Class("TBevel", GraphicControl);
  TPascalType* Label = Class("TLabel", GraphicControl);
  TPascalType* Panel = Class("TPanel", WinControl);
  TPascalType* TabSheet = Class("TTabSheet", WinControl);
  // The menu item descends from TComponent and not from TControl, so it has accelerators and click
  // handlers here without counting as a control class.
  TPascalType* MenuItem = Class("TMenuItem", Type("TComponent", ktClass, {2, 1}));
  TPascalType* Form = Class("TForm", WinControl);

  // The owner of a class type serves as its ancestor; the cycle test below changes Owner directly
  // to bend the inheritance chain.
  TPascalType* Class(std::string_view Name, TPascalType* Ancestor) {
    TPascalType* T = Type(Name, ktClass, {2, 1});
    T->SetOwner(Ancestor);
    return T;
  }
  // Objects go to the end of the shared list, so the order of creation is the list order. Tests
  // that expect the earlier object to report a pair depend on it. Without a Loc the object lands
  // in module 0.
  TDfmObject* Obj(std::string_view Name, TPascalType* Type, TDfmObject* Parent, TDfmObject* OwnerForm,
                  TLoc Loc = {0, 1}) {
    TDfmObject* O = G.Pools.TakeDfmObject(Name, Loc);
    O->DfmType = Type;
    O->Parent = Parent;
    O->OwnerForm = OwnerForm;
    G.List(slDfmObjects).Add(O);
    return O;
  }
  TDfmObject* MakeControl(std::string_view Name, TPascalType* Type, TDfmObject* Parent, TDfmObject* OwnerForm,
                       int L, int T, int W, int H) {
    TDfmObject* O = Obj(Name, Type, Parent, OwnerForm);
    O->Left = L;
    O->Top = T;
    O->Width = W;
    O->Height = H;
    return O;
  }
  // The object keeps what the value table returns for the text, not the text itself, so captions
  // have to be set through the same run's table.
  void Caption(TDfmObject* O, std::string_view Text) { O->Caption = G.Values->Add(Text); }
  // Built anew at each call, so objects created since the last call are included.
  TElementSpan All() const { return TElementSpan(G.List(slDfmObjects).Items); }
};

TEST(DfmObject, DefaultsClearAndDump) {
  TForms R;
  TDfmObject* o = R.Obj("Button1", R.Button, nullptr, nullptr);
  EXPECT_EQ(o->Left, kDfmUnset);
  EXPECT_EQ(o->TabOrder, -1);
  EXPECT_EQ(o->BorderIcons, 1);
  EXPECT_TRUE(o->HasFlag(efShowAccelChar));
  EXPECT_TRUE(o->HasFlag(efTabStop));
  EXPECT_TRUE(o->HasFlag(efParentShowHint));
  // These fields are moved away from their defaults first, so that the checks after Clear can tell
  // a reset from a value that never changed.
  o->Left = 5;
  o->ShortCut = 77;
  o->SetShowHint(true);
  o->SetShowAccelChar(false);
  o->PropValues().Add("Caption;'OK'");
  o->Clear();
  EXPECT_EQ(o->Left, kDfmUnset);
  EXPECT_EQ(o->ShortCut, 0);
  EXPECT_EQ(o->DfmType, nullptr);
  EXPECT_FALSE(o->IsShowHint());
  EXPECT_TRUE(o->HasFlag(efShowAccelChar));
  EXPECT_EQ(o->PropValues().GetCount(), 0);

  o->PropValues().Add("Left;'5'");
  o->Width = 10;
  std::vector<std::string> lines;
  o->DebugDump(lines, 2);
  // Compares just the last nine lines, which come sorted by name. The dump has to have at least
  // nine, or the start of the range would lie before the vector. Left, Top and Height still show
  // the unset value -32767, while Width shows the 10 set after Clear.
  const std::vector<std::string> tail(lines.end() - 9, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"  ActionKey=0", "  Height=-32767", "  HelpContext=0", "  Left=-32767",
                                            "  Level=0", "  PropValues[0]=Left;'5'", "  TabOrder=-1", "  Top=-32767",
                                            "  Width=10"}));
  // The name is the part before the semicolon. It is compared without regard to case but as a
  // whole, so a mere beginning of it does not match.
  EXPECT_TRUE(o->HasProperty("left"));
  EXPECT_FALSE(o->HasProperty("Lef"));
}

TEST(DfmObject, OverlappingSiblingsArePairedOnceFromTheEarlierObject) {
  TForms R;
  TDfmObject* form = R.Obj("Form1", R.Form, nullptr, nullptr);
  // The panel covers the buttons inside it, but it is their parent and not a sibling, so it must
  // not turn up in the pairs.
  TDfmObject* panel = R.MakeControl("Panel1", R.Panel, form, form, 0, 0, 500, 500);
  TDfmObject* b1 = R.MakeControl("Button1", R.Button, panel, form, 10, 10, 100, 25);
  // Button1 spans 10 to 110 across and 10 to 35 down, this one 50 to 150 and 20 to 45, so they
  // share 50 to 110 by 20 to 35.
  TDfmObject* b2 = R.MakeControl("Button2", R.Button, panel, form, 50, 20, 100, 25);
  TDfmObject* same = R.MakeControl("Button3", R.Button, panel, form, 50, 20, 100, 25);  // b2's exact bounds
  // The bevel also covers part of Button1 and Button2, yet the expected pairs join buttons with
  // buttons and bevels with bevels.
  TDfmObject* bevel = R.MakeControl("Bevel1", R.Bevel, panel, form, 60, 15, 40, 40);
  TDfmObject* bevel2 = R.MakeControl("Bevel2", R.Bevel, panel, form, 70, 20, 40, 40);
  // One unset coordinate is enough to leave a control without geometry, and it is then neither a
  // source nor a partner of a pair.
  TDfmObject* noLeft = R.MakeControl("Button4", R.Button, panel, form, kDfmUnset, 20, 100, 25);
  TDfmObject* other = R.MakeControl("Button5", R.Button, form, form, 10, 10, 100, 25);  // another parent

  TDfmObjectList a, b;
  EXPECT_TRUE(b1->CollectOverlappingSiblings(a, b));
  // The two lists run in parallel: entries at the same index form a pair, so b1 is repeated for
  // each of its partners.
  EXPECT_EQ(a, (TDfmObjectList{b1, b1}));
  EXPECT_EQ(b, (TDfmObjectList{b2, same}));
  a.clear();
  b.clear();
  EXPECT_TRUE(b2->CollectOverlappingSiblings(a, b));  // b1 comes earlier; identical bounds overlap
  EXPECT_EQ(b, (TDfmObjectList{same}));
  a.clear();
  b.clear();
  EXPECT_TRUE(bevel->CollectOverlappingSiblings(a, b));
  EXPECT_EQ(b, (TDfmObjectList{bevel2}));
  EXPECT_FALSE(noLeft->HasGeometry());
  EXPECT_FALSE(noLeft->CollectOverlappingSiblings(a, b));
  EXPECT_FALSE(form->CollectOverlappingSiblings(a, b));
  (void)other;
}

TEST(DfmObject, OverlapStopsAtTheModuleRun) {
  TForms R;
  TDfmObject* form = R.Obj("Form1", R.Form, nullptr, nullptr);
  TDfmObject* b1 = R.MakeControl("Button1", R.Button, form, form, 10, 10, 100, 25);
  // Placed in module 2 between two controls of module 0. Its bounds equal those of b1 and its
  // parent is the same, so the module is what keeps them apart.
  TDfmObject* elsewhere = R.Obj("Button2", R.Button, form, form, TLoc{2, 1});
  elsewhere->Left = 10, elsewhere->Top = 10, elsewhere->Width = 100, elsewhere->Height = 25;
  R.MakeControl("Button3", R.Button, form, form, 50, 20, 100, 25);  // after the other module: not looked at
  TDfmObjectList a, b;
  // Button3 does overlap b1, but the scan ends at the first object of another module. This relies
  // on the objects of one module standing together in the list.
  EXPECT_FALSE(b1->CollectOverlappingSiblings(a, b));

  // A gap in the list (an entry set to nil) is passed over, not taken for its end.
  TForms R2;
  TDfmObject* form2 = R2.Obj("Form1", R2.Form, nullptr, nullptr);
  TDfmObject* c1 = R2.MakeControl("Button1", R2.Button, form2, form2, 10, 10, 100, 25);
  R2.G.List(slDfmObjects).Add(nullptr);
  TDfmObject* c2 = R2.MakeControl("Button2", R2.Button, form2, form2, 50, 20, 100, 25);
  // Lists a and b are still empty here because the first search found nothing, so the exact
  // comparison below sees this result alone.
  EXPECT_TRUE(c1->CollectOverlappingSiblings(a, b));
  EXPECT_EQ(b, (TDfmObjectList{c2}));
}

TEST(FormHelpers, RectanglesOverlapWhenTheyShareAnArea) {
  TForms R;
  const struct {
    int L1, T1, W1, H1, L2, T2, W2, H2;
    bool Overlap;
  } cases[] = {
      {10, 10, 100, 25, 50, 20, 100, 25, true},
      {0, 0, 10, 10, 10, 0, 10, 10, false},   // touching at a vertical edge
      {0, 0, 10, 10, 0, 10, 10, 10, false},   // touching at a horizontal edge
      {0, 0, 10, 10, 0, 0, 10, 10, true},     // identical
      {0, 0, 20, 20, 5, 5, 5, 5, true},       // one inside the other
      {0, 0, 20, 10, 5, 0, 20, 10, true},     // same bottom edge
      {0, 0, 10, 10, 20, 20, 10, 10, false},
      // Values at the ends of the integer range (from a damaged form file).
      {2147483647, 2147483647, 2147483647, 2147483647, 2147483646, 2147483646, 2, 2, true},
  };
  // Every pair is checked in both orders, since the answer must not depend on which control comes
  // first. Right and bottom edges are exclusive: 0 + 10 equals the other's Left of 10, which is
  // touching and not overlap.
  for (const auto& c : cases) {
    TDfmObject* a = R.MakeControl("A", R.Button, nullptr, nullptr, c.L1, c.T1, c.W1, c.H1);
    TDfmObject* b = R.MakeControl("B", R.Button, nullptr, nullptr, c.L2, c.T2, c.W2, c.H2);
    EXPECT_EQ(RectanglesOverlap(a, b), c.Overlap) << c.L2 << "," << c.T2;
    EXPECT_EQ(RectanglesOverlap(b, a), c.Overlap) << c.L2 << "," << c.T2;
    // In the last case Left plus Width is 4294967294, too large for a 32-bit int, so the edge has
    // to be computed in a wider type. There the second control spans 2147483646 to 2147483648 and
    // shares one unit with the first.
    EXPECT_EQ(a->GetRight() - a->Left, c.W1);
    EXPECT_EQ(a->GetBottom() - a->Top, c.H1);
  }
}

TEST(DfmObject, Accelerators) {
  TForms R;
  TDfmObject* form = R.Obj("Form1", R.Form, nullptr, nullptr);
  TDfmObject* menu = R.Obj("File1", R.MenuItem, form, form);
  TDfmObject* format = R.Obj("Format1", R.MenuItem, form, form);
  TDfmObject* exitItem = R.Obj("Exit1", R.MenuItem, form, form);
  R.Caption(menu, "&File");
  R.Caption(format, "&Format");
  // A doubled ampersand stands for a literal one, so the accelerator is the x after the single
  // ampersand, reported in upper case.
  R.Caption(exitItem, "Save && E&xit");
  char32_t acc = 0;
  ASSERT_TRUE(exitItem->GetAccelerator(acc));
  EXPECT_EQ(acc, U'X');
  TDfmObject* other = nullptr;
  EXPECT_TRUE(menu->FindDuplicateAccelerator(R.All(), other));
  EXPECT_EQ(other, format);
  // The search looks at later objects only, so the pair is reported once, from File1, and not
  // again from Format1.
  EXPECT_FALSE(format->FindDuplicateAccelerator(R.All(), other));

  // Buttons: different tab sheets of one page control keep their letters apart.
  TDfmObject* sheet1 = R.Obj("Sheet1", R.TabSheet, form, form);
  TDfmObject* sheet2 = R.Obj("Sheet2", R.TabSheet, form, form);
  TDfmObject* ok1 = R.Obj("Ok1", R.Button, sheet1, form);
  TDfmObject* ok2 = R.Obj("Ok2", R.Button, sheet2, form);
  TDfmObject* ok3 = R.Obj("Ok3", R.Button, sheet1, form);
  TDfmObject* ok4 = R.Obj("Ok4", R.Button, form, form);
  for (TDfmObject* o : {ok1, ok2, ok3, ok4}) R.Caption(o, "&Ok");
  const std::vector<TAbsElement*> list = {ok1, ok2, ok3, ok4};
  // ok2 is skipped because it sits on the other sheet. Both ok3 and ok4 would clash with ok1, and
  // the first in the list is returned.
  EXPECT_TRUE(ok1->FindDuplicateAccelerator(list, other));
  EXPECT_EQ(other, ok3);
  EXPECT_TRUE(ok2->FindDuplicateAccelerator(list, other));  // ok4 lies outside any sheet
  EXPECT_EQ(other, ok4);
  // The same action may share a letter.
  ok3->ActionKey = ok4->ActionKey = 17;
  // ok4 is the one object after ok3, and both now carry key 17. The default key 0 does not count
  // as a shared action, or ok1 and ok3 would not have clashed above.
  EXPECT_FALSE(ok3->FindDuplicateAccelerator(list, other));

  EXPECT_TRUE(ok1->HasAcceleratorCaption());
  // With accelerators switched off the ampersand is ordinary text, so the same caption no longer
  // counts.
  ok1->SetShowAccelChar(false);
  EXPECT_FALSE(ok1->HasAcceleratorCaption());
  TDfmObject* panel = R.Obj("Panel1", R.Panel, form, form);
  R.Caption(panel, "&Panel");
  EXPECT_FALSE(panel->HasAcceleratorCaption());  // not a button, label or menu item
}

TEST(DfmObject, ShortCutsAndClickHandlers) {
  TForms R;
  TDfmObject* form1 = R.Obj("Form1", R.Form, nullptr, nullptr);
  TDfmObject* form2 = R.Obj("Form2", R.Form, nullptr, nullptr);
  TDfmObject* open1 = R.Obj("Open1", R.MenuItem, form1, form1);
  TDfmObject* open2 = R.Obj("Open2", R.MenuItem, form1, form1);
  TDfmObject* open3 = R.Obj("Open3", R.MenuItem, form2, form2);
  // All three items share the shortcut, but a clash needs the same owner form: open1 pairs with
  // open2 and not with open3.
  open1->ShortCut = open2->ShortCut = open3->ShortCut = 16463;
  TDfmObjectList a, b;
  EXPECT_TRUE(open1->CollectDuplicateShortCuts(R.All(), a, b));
  EXPECT_EQ(b, (TDfmObjectList{open2}));
  a.clear();
  b.clear();
  EXPECT_FALSE(open3->CollectDuplicateShortCuts(R.All(), a, b));

  TDfmObject* separator = R.Obj("N1", R.MenuItem, form1, form1);
  R.Caption(separator, "-");
  // A caption of a single dash makes a menu separator, which cannot be clicked.
  EXPECT_FALSE(separator->NeedsClickHandler());
  EXPECT_TRUE(open1->NeedsClickHandler());
  open1->SetHasOnClickEvent(true);
  EXPECT_FALSE(open1->NeedsClickHandler());
  TDfmObject* button = R.Obj("Button1", R.Button, form1, form1);
  EXPECT_TRUE(button->NeedsClickHandler());
  // A button with a modal result closes its modal form by itself, so it can do without a handler.
  button->ModalResult = 1;
  EXPECT_FALSE(button->NeedsClickHandler());
  // An object whose class was not resolved has a null type and is not reported.
  EXPECT_FALSE(R.Obj("Unknown1", nullptr, form1, form1)->NeedsClickHandler());
}

TEST(FormHelpers, InheritedFormsAndCycles) {
  TForms R;
  TPascalType* baseForm = R.Class("TBaseForm", R.Form);
  TPascalType* childForm = R.Class("TChildForm", baseForm);
  TDfmObject* base = R.Obj("BaseForm", baseForm, nullptr, nullptr);
  TDfmObject* baseButton = R.Obj("OkButton", R.Button, base, base);
  TDfmObject* child = R.Obj("ChildForm", childForm, nullptr, nullptr);
  // The inherited flag and the ancestor link are both set by hand here. The button of the same
  // name in each form lets a query on the child's button continue at the base form's button.
  child->SetFormInherited(true);
  child->AncestorForm = base;
  TDfmObject* childButton = R.Obj("OkButton", R.Button, child, child);
  childButton->SetFormInherited(true);
  const std::vector<TAbsElement*> forms = {base, child};

  EXPECT_FALSE(HasClickHandlerOrInherited(childButton, forms, R.All()));
  baseButton->SetHasOnClickEvent(true);
  // The child's button still has no handler of its own; the answer comes from OkButton in the base
  // form.
  EXPECT_TRUE(HasClickHandlerOrInherited(childButton, forms, R.All()));
  EXPECT_TRUE(IsAncestorFormOf(base, child));
  EXPECT_FALSE(IsAncestorFormOf(child, base));
  EXPECT_TRUE(IsSameObjectInRelatedForm(childButton, baseButton));

  // Focus controls through the ancestor form, for a label with an accelerator.
  TDfmObject* baseLabel = R.Obj("NameLabel", R.Label, base, base);
  TDfmObject* childLabel = R.Obj("NameLabel", R.Label, child, child);
  childLabel->SetFormInherited(true);
  R.Caption(childLabel, "&Name");
  // The label has an accelerator, but neither it nor its base version names a control to focus.
  // Setting the flag on the base label alone is enough to change the answer.
  EXPECT_TRUE(childLabel->LacksFocusControl(forms, R.All()));
  baseLabel->SetHasFocusControl(true);
  EXPECT_FALSE(childLabel->LacksFocusControl(forms, R.All()));

  // Properties found in the ancestor form.
  EXPECT_TRUE(LacksProperty(childButton, "Hint"));
  baseButton->PropValues().Add("Hint;'Press'");
  EXPECT_FALSE(LacksProperty(childButton, "Hint"));

  // A form class that inherits from itself through another, and forms that
  // name each other as ancestors (malformed files): the walks end.
  baseForm->Owner = childForm;
  // Both handlers are removed so that no hit can end the search early; it has to go round the
  // class cycle and stop by itself.
  childButton->SetHasOnClickEvent(false);
  baseButton->SetHasOnClickEvent(false);
  EXPECT_FALSE(HasClickHandlerOrInherited(childButton, forms, R.All()));
  base->AncestorForm = child;
  // The new form is not part of the cycle between base and child, so the walk meets no match and
  // has to notice that it has come round.
  EXPECT_FALSE(IsAncestorFormOf(R.Obj("X", R.Form, nullptr, nullptr), child));
  EXPECT_TRUE(LacksProperty(childButton, "Caption"));
}

TEST(FormHelpers, MissingOnClickOfButtons) {
  TForms R;
  TDfmObject* form = R.Obj("Form1", R.Form, nullptr, nullptr);
  TDfmObject* button = R.Obj("Button1", R.Button, form, form);
  EXPECT_TRUE(LacksProperty(button, "OnClick"));
  button->ModalResult = 2;
  // The modal result makes up for a missing OnClick only; the next check shows that other
  // properties are still reported.
  EXPECT_FALSE(LacksProperty(button, "OnClick"));
  EXPECT_TRUE(LacksProperty(button, "Hint"));
  TDfmObject* bitBtn = R.Obj("BitBtn1", R.BitBtn, form, form);
  EXPECT_TRUE(LacksProperty(bitBtn, "OnClick"));
  // A bitmap button's Kind brings its own click behaviour, so here a property text replaces the
  // handler, with ModalResult left alone.
  bitBtn->PropValues().Add("Kind;'bkOK'");
  EXPECT_FALSE(LacksProperty(bitBtn, "OnClick"));
}

TEST(FormHelpers, ClassesAndForms) {
  TForms R;
  EXPECT_TRUE(IsVclControlClass(R.BitBtn));
  EXPECT_TRUE(IsVclControlClass(R.Bevel));
  EXPECT_FALSE(IsVclControlClass(R.MenuItem));
  EXPECT_FALSE(IsVclControlClass(nullptr));
  TPascalType* myForm = R.Class("TMyForm", R.Form);
  R.Obj("MyForm", myForm, nullptr, nullptr, TLoc{0, 0});  // in another module
  TDfmObject* form = R.Obj("MyForm", myForm, nullptr, nullptr, TLoc{2, 1});
  TDfmObject* inner = R.Obj("Panel1", R.Panel, form, form);
  TDfmObject* sheet = R.Obj("Sheet1", R.TabSheet, inner, form);
  TDfmObject* button = R.Obj("Button1", R.Button, sheet, form);
  TDfmObject* found = nullptr;
  ASSERT_TRUE(FindFormObjectOfType(myForm, R.All(), found));
  // The object in module 0 comes first in the list, but the class is declared in module 2, so the
  // form in the class's own module is chosen.
  EXPECT_EQ(found->ModIdx, 2);
  // The class name is matched without regard to case.
  EXPECT_EQ(FindDfmParentOfType(button, "ttabsheet"), sheet);
  // The sheet lies inside this panel, and the search goes upward only, so it ends without a match.
  EXPECT_EQ(FindDfmParentOfType(inner, "TTabSheet"), nullptr);
}

}  // namespace
