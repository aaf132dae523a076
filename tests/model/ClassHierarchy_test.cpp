// Class hierarchies: ancestors, redeclarations, overriding, interface members,
// implementors, and the compatibility of classes and interfaces along them.
#include "model/ClassHierarchy.h"
#include "model/TypeCompatibility.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// With no null owner to stop at, a walk up the chain that only looks for null would never return.
// These checks pass only if each query notices that it has come back to a type it has already
// seen.
TEST(Hierarchy, CyclesInAncestorChainsEndWithAnAnswer) {
  TRefsRun R;
  TPascalType* a = R.Type("TA", ktClass);
  TPascalType* b = R.Type("TB", ktClass);
  TPascalType* c = R.Type("TC", ktClass);
  // A = class(B), B = class(A).
  a->Owner = b;
  // The chain now runs TA, TB, TA and so on. TC stays outside it, which gives the negative checks
  // a type that no walk can meet.
  b->Owner = a;
  EXPECT_TRUE(IsStrictAncestorOf(b, a));
  EXPECT_TRUE(IsStrictAncestorOf(a, a));  // through the cycle
  EXPECT_FALSE(IsStrictAncestorOf(c, a));
  EXPECT_FALSE(IsSameOrAncestor(c, b));
  EXPECT_FALSE(InheritsFromNameId(c->NameId, a));
  const int32_t ids[] = {c->NameId};
  EXPECT_FALSE(OwnerChainHasNameId(a, ids, 0));
  // Neither TA nor TB is a TObject and the chain has no top, so the answer falls back to the type
  // the walk started from.
  EXPECT_EQ(TopAncestorBelowTObject(a), a);
  TElementList chain;
  AddWithOwners(a, chain);
  // The chain from TA holds TA and TB once each. Coming back to TA adds no third entry.
  EXPECT_EQ(chain.size(), 2u);
  EXPECT_FALSE(AreCompatibleTypes(a, c));
  EXPECT_TRUE(AreCompatibleTypes(a, a));
}

TEST(Hierarchy, ClassesAndInterfaces) {
  TRefsRun R;
  TPascalType* root = R.G.Pools.TakeRootType("TObject", TLoc{1, 0}, efSystem_Scope, ktClass);
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  TPascalType* tc = R.Type("TC", ktClass);
  TPascalType* intf = R.Type("IThing", ktInterface);
  ta->SetOwner(root);
  tb->SetOwner(ta);
  tc->SetOwner(root);
  tc->AddInterface(intf);
  // From TB the owners are TA, then TObject. The walk stops at TA because the next step would be
  // the root, and the root itself is returned unchanged.
  EXPECT_EQ(TopAncestorBelowTObject(tb), ta);
  EXPECT_EQ(TopAncestorBelowTObject(ta), ta);
  EXPECT_EQ(TopAncestorBelowTObject(root), root);
  EXPECT_TRUE(AreCompatibleTypes(tb, ta));
  // TB and TC share only TObject as an ancestor. That is not enough to make them compatible,
  // though each of them descends from it.
  EXPECT_FALSE(AreCompatibleTypes(tb, tc));
  EXPECT_TRUE(AreCompatibleTypes(tc, root));
  EXPECT_TRUE(AreCompatibleTypes(tc, intf));
  EXPECT_TRUE(AreCompatibleTypes(intf, tc));
  // An interface counts for the class that lists it, in both directions. TB and its ancestor TA do
  // not list it, so the pair fails.
  EXPECT_FALSE(AreCompatibleTypes(tb, intf));
  EXPECT_FALSE(AreCompatibleTypes(nullptr, tb));
  EXPECT_FALSE(AreCompatibleTypes(nullptr, nullptr));
  EXPECT_TRUE(InheritsFromNameId(root->NameId, tb));
  // The type's own name does not count as inherited; only names further up the owner chain do.
  EXPECT_FALSE(InheritsFromNameId(tb->NameId, tb));

  TElementList children;
  CollectDirectDescendants(root, R.G.List(slTypes), children);
  // TB is a grandchild of the root and is left out, since only direct children are gathered.
  EXPECT_EQ(children, (TElementList{ta, tc}));

  TAbsElement* sole = nullptr;
  EXPECT_TRUE(FindSoleImplementor(intf, R.G.List(slTypes), sole));
  EXPECT_EQ(sole, tc);
  tb->AddInterface(intf);
  // With TB added there are two implementors, TC and TB, so no single answer exists and the search
  // reports failure.
  EXPECT_FALSE(FindSoleImplementor(intf, R.G.List(slTypes), sole));
}

TEST(Hierarchy, RedeclarationsAndOverriding) {
  TRefsRun R;
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  TPascalType* tc = R.Type("TC", ktClass);
  tb->SetOwner(ta);
  tc->SetOwner(tb);
  TPascalStrucProcedure* a1 = R.Method("Draw", ta);
  TPascalStrucProcedure* other = R.Method("Paint", ta);
  TPascalStrucProcedure* b1 = R.Method("Draw", tb);
  TPascalStrucProcedure* c1 = R.Method("Draw", tc);
  const TIdList& methods = R.G.List(slMethodProcedures);

  TElementList found;
  // The methods stand in the list as a1, Paint, b1, c1, at indexes 0 to 3. A limit of -1 searches
  // the whole list, and Paint drops out because its name differs.
  CollectAncestorRedeclarations(c1, found, methods, -1);
  EXPECT_EQ(found, (TElementList{a1, b1}));
  found.clear();
  CollectAncestorRedeclarations(c1, found, methods, 0);  // the first entry only
  EXPECT_EQ(found, (TElementList{a1}));
  found.clear();
  // For descendants the index is where the search starts. From 3 it sees c1 but has already passed
  // b1 at index 2.
  CollectDescendantRedeclarations(a1, found, methods, 3);
  EXPECT_EQ(found, (TElementList{c1}));
  (void)other;

  a1->SetDirective(drVirtual);
  b1->SetDirective(drOverride);
  EXPECT_TRUE(OverridesMethod(b1, a1));
  // c1 has the same name as b1 but no directive yet, so it only redeclares the method. The next
  // step marks it as an override.
  EXPECT_FALSE(OverridesMethod(c1, b1));
  c1->SetDirective(drOverride);
  found.clear();
  CollectOverridingMethods(a1, methods, found);
  // c1 is found for a1 although b1 lies between them, so overriding is followed over several
  // levels.
  EXPECT_EQ(found, (TElementList{b1, c1}));
  EXPECT_TRUE(HasOverridingMethod(b1, methods));
  EXPECT_FALSE(HasOverridingMethod(c1, methods));

  // Abstract ancestor with the same parameter list.
  a1->SetDirective(drAbstract);
  TAbsElement* abstract = nullptr;
  EXPECT_TRUE(FindAbstractAncestorMethod(c1, methods, abstract));
  EXPECT_EQ(abstract, a1);
  // The added parameter makes the lists of c1 and a1 differ, so the abstract method no longer
  // matches although the name is the same.
  R.Param("Canvas", c1, efValParam);
  EXPECT_FALSE(FindAbstractAncestorMethod(c1, methods, abstract));

  std::vector<TAbsElement*> types = {tc, tb, ta};
  TAbsElement* where = nullptr;
  // The search starts at index 1 of the types, so TC and its own Draw are passed over. TB is tried
  // before TA, which makes b1 the answer and not a1.
  EXPECT_EQ(FindClassMemberInTypes(c1, types, 1, where), b1);
  EXPECT_EQ(where, tb);
}

TEST(Hierarchy, TargetZeroOverridesWithVirtual) {
  TRefsRun R(0);
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  tb->SetOwner(ta);
  TPascalStrucProcedure* a1 = R.Method("Draw", ta);
  TPascalStrucProcedure* b1 = R.Method("Draw", tb);
  a1->SetDirective(drVirtual);
  b1->SetDirective(drVirtual);
  // Under target 0 a virtual method in the descendant is enough to override the ancestor's. The
  // default run above uses the override directive instead.
  EXPECT_TRUE(OverridesMethod(b1, a1));
}

TEST(Hierarchy, InterfaceMethodsAndImplementors) {
  TRefsRun R;
  TPascalType* intf = R.Type("IThing", ktInterface);
  TPascalType* cls = R.Type("TThing", ktClass);
  cls->AddInterface(intf);
  TPascalStrucProcedure* declared = R.Method("Run", intf);
  TPascalStrucProcedure* impl = R.Method("Run", cls);
  R.Method("Stop", cls);
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), declared);
  EXPECT_EQ(FindInterfaceMemberByName(impl, cls, R.G.List(slMethodProcedures)), declared);
  TAbsSubprog* member = nullptr;
  // This goes the other way round, from the interface's method to the one in the only class that
  // implements it.
  ASSERT_TRUE(FindSoleImplementorMember(declared, member));
  EXPECT_EQ(member, impl);
  // Only the class's Run gets the parameter, so the signatures part while the names still agree.
  R.Param("Speed", impl, efValParam);  // another signature
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), nullptr);
  // This lookup goes by name alone, so it still finds the interface's Run after the signature
  // change. The method passed in is not its own answer.
  EXPECT_EQ(FindSameNameInModule(R.G.List(slMethodProcedures), impl), declared);
}

}  // namespace
