// The run's indexes over its symbol lists give the answers of the walks
// over the lists they replace, also while the lists grow and owners change.
#include "model/SymbolIndexes.h"

#include <gtest/gtest.h>

#include "model/AnalysisGlobals.h"
#include "model/ClassHierarchy.h"
#include "model/UsagePredicates.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

TEST(SymbolIndexes, ShadowingAnswersAsTheWalkOverTheModulesRunInEachList) {
  TRefsRun R;
  TPascalProcedure* proc = R.Procedure("Proc", TLoc{0, 10});
  TPascalProcedure* other = R.Procedure("Other", TLoc{1, 10});
  // Module 0, then module 1, then module 0 again: the walk looks at the
  // first stretch of a module's entries only.
  R.Var("A", nullptr, TLoc{0, 1});
  R.Var("B", nullptr, TLoc{0, 2});
  R.Var("A", nullptr, TLoc{1, 1});
  R.Var("C", nullptr, TLoc{0, 3});
  std::vector<TPascalVariable*> locals;
  for (const char* name : {"A", "B", "C", "D"}) {
    locals.push_back(R.Var(name, nullptr, TLoc{0, 20}, efLocal_Scope));
    locals.back()->SubprogOwner = proc;
    locals.push_back(R.Var(name, nullptr, TLoc{1, 20}, efLocal_Scope));
    locals.back()->SubprogOwner = other;
  }
  const auto walk = [&](const TAbsElement* e) {
    for (TSymbolList l : {slVariables, slParameters, slFunctions, slConstants})
      if (HasOuterNamesakeInList(&R.G.List(l), e)) return true;
    return false;
  };
  for (const TPascalVariable* local : locals) EXPECT_EQ(ShadowsOuterIdentifier(local), walk(local)) << local->GetName();
  EXPECT_TRUE(ShadowsOuterIdentifier(locals[0]));   // A of module 0
  EXPECT_TRUE(ShadowsOuterIdentifier(locals[1]));   // A of module 1
  EXPECT_FALSE(ShadowsOuterIdentifier(locals[4]));  // C lies in module 0's second stretch
  EXPECT_FALSE(ShadowsOuterIdentifier(locals[6]));  // D nowhere outside
  // A list that grew since the last question is read again.
  R.Var("D", nullptr, TLoc{0, 4});
  EXPECT_EQ(ShadowsOuterIdentifier(locals[6]), walk(locals[6]));
}

TEST(SymbolIndexes, ImplementedInterfaceMethodFollowsTheListAndLaterOwners) {
  TRefsRun R;
  TPascalType* intf = R.Type("IThing", ktInterface);
  TPascalType* elsewhere = R.Type("TElsewhere", ktClass);
  TPascalType* cls = R.Type("TThing", ktClass);
  cls->AddInterface(intf);
  TPascalStrucProcedure* impl = R.Method("Run", cls);
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), nullptr);
  // Filed after the first question, under another owner, then moved to
  // the interface once the index has read it.
  TPascalStrucProcedure* moved = R.Method("Run", elsewhere);
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), nullptr);
  moved->SetOwner(intf);
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), moved);
  // The first in list order wins; one moved away no longer counts.
  TPascalStrucProcedure* second = R.Method("Run", intf);
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), moved);
  moved->SetOwner(elsewhere);
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), second);
}

TEST(SymbolIndexes, SoleImplementorFollowsInterfacesGivenLater) {
  TRefsRun R;
  TPascalType* intf = R.Type("IThing", ktInterface);
  TPascalType* first = R.Type("TFirst", ktClass);
  TAbsElement* sole = nullptr;
  const TIdList& types = R.G.List(slTypes);
  EXPECT_FALSE(FindSoleImplementor(intf, types, sole));
  // A forward-declared class read by the index gets its interface at its
  // full declaration.
  first->AddInterface(intf);
  EXPECT_TRUE(FindSoleImplementor(intf, types, sole));
  EXPECT_EQ(sole, first);
  TPascalType* second = R.Type("TSecond", ktClass);
  EXPECT_TRUE(FindSoleImplementor(intf, types, sole));
  second->AddInterface(intf);
  EXPECT_FALSE(FindSoleImplementor(intf, types, sole));
  // A type that gives its interfaces back no longer counts.
  first->Clear();
  EXPECT_TRUE(FindSoleImplementor(intf, types, sole));
  EXPECT_EQ(sole, second);
}

// A class that lists a descendant interface implements the ancestor's
// methods too; it counts for the ancestor only where no type lists the
// ancestor itself.
TEST(SymbolIndexes, SoleImplementorThroughADescendantInterface) {
  TRefsRun R;
  TPascalType* base = R.Type("IBase", ktInterface);
  TPascalType* derived = R.Type("IDerived", ktInterface);
  derived->SetOwner(base);
  TPascalType* viaDerived = R.Type("TViaDerived", ktClass);
  viaDerived->AddInterface(derived);
  TAbsElement* sole = nullptr;
  const TIdList& types = R.G.List(slTypes);
  EXPECT_TRUE(FindSoleImplementor(base, types, sole));
  EXPECT_EQ(sole, viaDerived);
  TPascalType* alsoDerived = R.Type("TAlsoDerived", ktClass);
  alsoDerived->AddInterface(derived);
  EXPECT_FALSE(FindSoleImplementor(base, types, sole));
  alsoDerived->Clear();
  TPascalType* direct = R.Type("TDirect", ktClass);
  direct->AddInterface(base);
  EXPECT_TRUE(FindSoleImplementor(base, types, sole));
  EXPECT_EQ(sole, direct);
  EXPECT_TRUE(FindSoleImplementor(derived, types, sole));
  EXPECT_EQ(sole, viaDerived);
}

TEST(SymbolIndexes, RedeclarationsFollowRenamedEntries) {
  TRefsRun R;
  TPascalType* base = R.Type("TBase", ktClass);
  TPascalType* derived = R.Type("TDerived", ktClass);
  derived->SetOwner(base);
  TPascalStrucProcedure* early = R.Method("Temp", base);
  TPascalStrucProcedure* run = R.Method("Run", derived);
  const auto collect = [&] {
    TElementList found;
    CollectAncestorRedeclarations(run, found, R.G.List(slMethodProcedures), -1);
    return found;
  };
  EXPECT_TRUE(collect().empty());
  // Renamed after the index read it: found under the new name, in list order.
  TPascalStrucProcedure* late = R.Method("Run", base);
  early->SetName("Run");
  EXPECT_EQ(collect(), (TElementList{early, late}));
  late->SetName("Other");
  EXPECT_EQ(collect(), (TElementList{early}));
}

TEST(SymbolIndexes, KeptAncestorAnswersAreTheWalksOverDeepAndLoopingChains) {
  TRefsRun R;
  // A chain far deeper than a short walk, a marker type near its root, and
  // a chain as deep that loops back on itself.
  std::vector<TPascalType*> chain, loop;
  for (int i = 0; i < 300; ++i) {
    chain.push_back(R.Type(i == 20 ? "TMarker" : "TChain" + std::to_string(i), ktClass));
    if (i > 0) chain[i]->SetOwner(chain[i - 1]);
  }
  for (int i = 0; i < 200; ++i) {
    loop.push_back(R.Type(i == 150 ? "TMarker" : "TLoop" + std::to_string(i), ktClass));
    if (i > 0) loop[i]->SetOwner(loop[i - 1]);
  }
  loop[0]->SetOwner(loop[120]);
  const int32_t marker = R.G.LookupName("tmarker");
  const int32_t root = R.G.LookupName("tchain0");
  const int32_t looping = R.G.LookupName("tloop5");
  EXPECT_EQ(R.G.Indexes.AncestorNamed(chain[299], marker), -1);  // not final yet
  const auto expectWalks = [&] {
    // From the deepest type up and from the root down: a kept answer serves
    // the types below and above it alike.
    for (int pass = 0; pass < 2; ++pass)
      for (const std::vector<TPascalType*>* types : {&chain, &loop})
        for (size_t k = 0; k < types->size(); ++k) {
          const TPascalType* t = (*types)[pass == 0 ? types->size() - 1 - k : k];
          for (const int32_t atom : {marker, root, looping})
            EXPECT_EQ(t->InheritsFromNameId(atom), InheritsFromNameId(atom, t)) << t->GetName() << " " << atom;
        }
  };
  expectWalks();
  R.G.Indexes.AncestryFinal();
  expectWalks();
  EXPECT_EQ(R.G.Indexes.AncestorNamed(chain[299], marker), 1);
  EXPECT_EQ(R.G.Indexes.AncestorNamed(chain[20], marker), 0);
  EXPECT_EQ(R.G.Indexes.AncestorNamed(chain[299], root), 1);
  EXPECT_EQ(R.G.Indexes.AncestorNamed(chain[299], looping), 0);
  EXPECT_EQ(R.G.Indexes.AncestorNamed(loop[199], marker), 1);
  EXPECT_EQ(R.G.Indexes.AncestorNamed(loop[10], looping), 1);   // met before the chain comes round
  EXPECT_EQ(R.G.Indexes.AncestorNamed(loop[10], marker), -1);   // the chain loops: the caller walks
}

TEST(SymbolIndexes, FieldInstancesFollowTheListAndLaterFields) {
  TRefsRun R;
  TPascalType* rec = R.Type("TRec", ktRecord);
  TPascalField* a = R.Field("A", rec);
  TPascalField* b = R.Field("B", rec);
  TPascalVariable* v = R.Var("V", rec);
  const TIdList& list = R.G.List(slFieldInstances);
  const auto of = [&](const TAbsElement* field) {
    std::vector<TAbsElement*> found;
    R.G.Indexes.InstancesOfField(list, field, found);
    return found;
  };
  TPascalFieldInstance* ia = a->GetInstance(v);
  EXPECT_EQ(of(a), (std::vector<TAbsElement*>{ia}));
  EXPECT_TRUE(of(b).empty());
  TPascalFieldInstance* ib = b->GetInstance(v);
  EXPECT_EQ(of(b), (std::vector<TAbsElement*>{ib}));
  // An instance read by the index that comes to stand for another field.
  ia->Assign(ib, nullptr, TLoc{0, 2}, nullptr);
  EXPECT_TRUE(of(a).empty());
  EXPECT_EQ(of(b), (std::vector<TAbsElement*>{ia, ib}));
}

}  // namespace
