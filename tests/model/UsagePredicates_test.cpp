// Element usage predicates of the checks.
#include "model/UsagePredicates.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

TEST(Shadowing, OuterIdentifiersAndClassMembers) {
  TRefsRun R;
  TPascalProcedure* proc = R.Procedure("Proc", TLoc{0, 10});
  TPascalVariable* earlier = R.Var("Count", nullptr, TLoc{0, 5});
  TPascalVariable* local = R.Var("Count", nullptr, TLoc{0, 12}, efLocal_Scope);
  local->SubprogOwner = proc;
  TPascalVariable* later = R.Var("Total", nullptr, TLoc{0, 30});
  TPascalVariable* localTotal = R.Var("Total", nullptr, TLoc{0, 13}, efLocal_Scope);
  localTotal->SubprogOwner = proc;
  EXPECT_TRUE(ShadowsOuterIdentifier(local));
  EXPECT_FALSE(ShadowsOuterIdentifier(localTotal));  // the global comes later
  EXPECT_FALSE(ShadowsOuterIdentifier(earlier));     // not local
  (void)later;

  // Locals of nested routines: only a less nested local of the same outer routine hides.
  TPascalProcedure* nested = R.Procedure("Nested", TLoc{0, 14});
  nested->SubprogOwner = proc;
  TPascalVariable* inner = R.Var("Local", nullptr, TLoc{0, 15}, efLocal_Scope);
  inner->SubprogOwner = nested;
  TPascalVariable* outerLocal = R.Var("Local", nullptr, TLoc{0, 11}, efLocal_Scope);
  outerLocal->SubprogOwner = proc;
  EXPECT_TRUE(ShadowsOuterIdentifier(inner));
  EXPECT_FALSE(ShadowsOuterIdentifier(outerLocal));

  TPascalType* cls = R.Type("TFoo", ktClass);
  R.Field("FValue", cls);
  TPascalStrucProcedure* method = R.Method("Run", cls);
  // The name is compared with the members of the class that owns the routine: FValue meets the
  // field of TFoo, Other meets nothing.
  TPascalVariable* shadow = R.Var("FValue", nullptr, TLoc{0, 20}, efLocal_Scope);
  shadow->SubprogOwner = method;
  TPascalVariable* fine = R.Var("Other", nullptr, TLoc{0, 21}, efLocal_Scope);
  fine->SubprogOwner = method;
  EXPECT_TRUE(ShadowsClassMember(shadow));
  EXPECT_FALSE(ShadowsClassMember(fine));
  EXPECT_FALSE(ShadowsClassMember(local));  // a local of a plain procedure
}

// A reference carries a location and flags but no class, so the answer depends on finding the
// routine whose body contains the line and then the class of that routine.
TEST(Visibility, UsedOnlyInOwnClassOrFamily) {
  TRefsRun R;
  TPascalType* foo = R.Type("TFoo", ktClass);
  TPascalType* bar = R.Type("TBar", ktClass);
  TPascalType* child = R.Type("TChild", ktClass);
  child->SetOwner(foo);
  TPascalField* field = R.Field("FCount", foo);
  field->SetVisibility(efPrivate);
  TPascalStrucProcedure* own = R.Method("Own", foo, TLoc{0, 10});
  TPascalStrucProcedure* foreign = R.Method("Foreign", bar, TLoc{0, 20});
  TPascalStrucProcedure* derived = R.Method("Derived", child, TLoc{0, 30});
  R.Lined->Bodies[0] = {{10, 15, own}, {20, 25, foreign}, {30, 35, derived}};

  AddRef(field, TLoc{0, 12}, {TRefFlag::Read});
  EXPECT_TRUE(IsUsedOnlyInOwnClass(field));
  // A field instance standing for the field, read by another class of the unit.
  TPascalFieldInstance* instance = R.G.Pools.TakePascalFieldInstance("FCount", TLoc{0, 3}, efInterfaced_Scope);
  instance->StrucField = field;
  R.G.List(slFieldInstances).Add(instance);
  AddRef(instance, TLoc{0, 22}, {TRefFlag::Read});
  EXPECT_FALSE(IsUsedOnlyInOwnClass(field));

  TPascalField* prot = R.Field("FProt", foo);
  prot->SetVisibility(efProtected);
  AddRef(prot, TLoc{0, 32}, {TRefFlag::Read});
  AddRef(prot, TLoc{0, 50}, {TRefFlag::Read});  // outside any routine
  EXPECT_TRUE(IsUsedOnlyInClassFamily(prot));
  EXPECT_FALSE(IsUsedOnlyInOwnClass(prot));  // not private
  AddRef(prot, TLoc{0, 21}, {TRefFlag::Read});
  EXPECT_FALSE(IsUsedOnlyInClassFamily(prot));
}

TEST(FreeAndNil, NonObjectArguments) {
  TRefsRun R;
  R.Lined->Names[2] = "System.SysUtils";
  TPascalProcedure* freeAndNil = R.Procedure("FreeAndNil", TLoc{2, 5});
  TPascalParameter* obj = R.Param("Obj", freeAndNil, efUntypedConstParam);
  TPascalVariable* intf = R.Var("Intf", R.Type("IThing", ktInterface));
  TPascalVariable* object = R.Var("Thing", R.Type("TThing", ktClass));
  for (TPascalVariable* v : {intf, object}) {
    TRef r;
    r.Loc = TLoc{0, 9};
    r.SetTag3(obj);
    v->GetRefs().Append(r);
  }
  TLocList locs(4, 4);
  TQbxList elems(4);
  // Both calls share the two lists. The interface variable gives true and is collected; the class
  // instance gives false and adds nothing, so the count stays at 1.
  EXPECT_TRUE(CollectFreeAndNilNonObjectArgs(intf, locs, elems));
  EXPECT_FALSE(CollectFreeAndNilNonObjectArgs(object, locs, elems));
  ASSERT_EQ(locs.Count(), 1);
  EXPECT_EQ(elems.GetItem(0), intf);
}

TEST(Access, MemberAccessibleFrom) {
  TRefsRun R;
  TPascalType* foo = R.Type("TFoo", ktClass);
  TPascalType* child = R.Type("TChild", ktClass, TLoc{2, 1});
  child->SetOwner(foo);
  TPascalType* other = R.Type("TOther", ktClass, TLoc{2, 2});
  TPascalType* rec = R.Type("TRec", ktRecord);
  TPascalStrucProcedure* inChild = R.Method("InChild", child, TLoc{2, 3});
  TPascalStrucProcedure* inOther = R.Method("InOther", other, TLoc{2, 4});
  TPascalStrucProcedure* inFoo = R.Method("InFoo", foo, TLoc{0, 4});
  TPascalStrucProcedure* sameUnit = R.Method("SameUnit", R.Type("TNear", ktClass), TLoc{0, 5});

  // Private and protected members are open to the whole unit, so SameUnit passes although TNear is
  // unrelated to TFoo. The strict forms drop that and leave the class itself, with its descendants
  // for strict protected. InChild, placed in module 2, shows the effect of descent: true for
  // protected, false for private.
  const struct {
    int Visibility;
    TAbsElement* From;
    bool Accessible;
  } cases[] = {
      {efPublic, inOther, true},           {efProtected, inChild, true},   {efProtected, inOther, false},
      {efProtected, sameUnit, true},       {efPrivate, sameUnit, true},    {efPrivate, inChild, false},
      {efPrivate, inFoo, true},            {efStrictPrivate, sameUnit, false}, {efStrictPrivate, inFoo, true},
      {efStrictProtected, sameUnit, false}, {efStrictProtected, inChild, true},
  };
  for (const auto& c : cases) {
    TPascalField* f = R.Field("F", foo);
    f->SetVisibility(c.Visibility);
    EXPECT_EQ(IsMemberAccessibleFrom(f, c.From), c.Accessible) << c.Visibility << " " << c.From->GetName();
  }
  // With a class as owner, strict private refuses even a routine of the same unit. With a record
  // as owner, access is granted even from TOther in module 2.
  TPascalField* recField = R.Field("X", rec);
  recField->SetVisibility(efStrictPrivate);
  EXPECT_TRUE(IsMemberAccessibleFrom(recField, inOther));
  TPascalConstant* nested = R.G.Pools.TakePascalConstant("C", TLoc{0, 6}, efInterfaced_Scope, ktInt32);
  nested->SetOwner(foo);
  nested->SetVisibility(efStrictPrivate);
  // A nested constant is accessible in the same way, although its owner is a class and its
  // visibility is strict private.
  nested->SetNestedConstant(true);
  EXPECT_TRUE(IsMemberAccessibleFrom(nested, inOther));
}

TEST(NestedUse, LocalsUsedOnlyInNestedRoutines) {
  TRefsRun R;
  TPascalProcedure* outer = R.Procedure("Outer", TLoc{0, 10});
  TPascalProcedure* n1 = R.Procedure("N1", TLoc{0, 12});
  TPascalProcedure* n2 = R.Procedure("N2", TLoc{0, 16});
  n1->SubprogOwner = n2->SubprogOwner = outer;
  outer->NumLocalSubprogs = 2;
  R.Lined->Bodies[0] = {{12, 14, n1}, {16, 18, n2}, {20, 30, outer}};
  TPascalVariable* v = R.Var("V", nullptr, TLoc{0, 11}, efLocal_Scope);
  v->SubprogOwner = outer;
  AddRef(v, TLoc{0, 13}, {TRefFlag::Set});
  AddRef(v, TLoc{0, 13}, {TRefFlag::Read});
  EXPECT_TRUE(IsUsedOnlyInNestedSubprogs(v, false));
  EXPECT_FALSE(IsUsedOnlyInNestedSubprogs(v, true));
  AddRef(v, TLoc{0, 17}, {TRefFlag::Read});
  EXPECT_TRUE(IsUsedOnlyInNestedSubprogs(v, true));
  AddRef(v, TLoc{0, 25}, {TRefFlag::Read});  // read in Outer itself
  EXPECT_FALSE(IsUsedOnlyInNestedSubprogs(v, true));
}

TEST(EventHandlers, FormsComponentsAndMethodPointers) {
  TRefsRun R;
  TPascalType* tform = R.Type("TForm", ktClass, TLoc{2, 1});
  TPascalType* tcomponent = R.Type("TComponent", ktClass, TLoc{2, 2});
  TPascalType* form = R.Type("TForm1", ktClass);
  form->SetOwner(tform);
  TPascalType* component = R.Type("TMyComponent", ktClass);
  component->SetOwner(tcomponent);
  TPascalType* plain = R.Type("TPlain", ktClass);
  TPascalStrucProcedure* onShow = R.Method("FormShow", form);
  TPascalStrucProcedure* noSender = R.Method("Helper", form);
  TPascalStrucProcedure* changed = R.Method("Changed", component);
  TPascalStrucProcedure* notify = R.Method("Notify", plain);
  R.Param("Sender", onShow, efValParam);
  R.Param("Sender", changed, efValParam);
  EXPECT_TRUE(IsEventHandler(onShow));
  EXPECT_FALSE(IsEventHandler(noSender));
  noSender->SetFormRef(true);
  EXPECT_TRUE(IsEventHandler(noSender));
  EXPECT_TRUE(IsEventHandler(changed));
  EXPECT_FALSE(IsEventHandler(notify));
  // TPlain descends from neither base class and Notify has no Sender, so the reference alone makes
  // the difference: the method is read as the source of an assignment.
  AddRef(notify, TLoc{0, 9}, {TRefFlag::Read, TRefFlag::AssignSource});
  EXPECT_TRUE(IsEventHandler(notify));
  EXPECT_FALSE(IsEventHandler(R.Procedure("Free")));
}

// The question is put to the type and answered through the variables declared with it. A plain
// read leaves the answer false; a reference with the Freed flag turns it.
TEST(FreedInstances, TypesWithFreedVariables) {
  TRefsRun R;
  TPascalType* cls = R.Type("TThing", ktClass);
  TPascalVariable* v = R.Var("Thing", cls);
  EXPECT_FALSE(HasFreedInstanceOfType(cls));
  AddRef(v, TLoc{0, 3}, {TRefFlag::Read});
  EXPECT_FALSE(HasFreedInstanceOfType(cls));
  AddRef(v, TLoc{0, 4}, {TRefFlag::Freed});
  EXPECT_TRUE(HasFreedInstanceOfType(cls));
}

}  // namespace
