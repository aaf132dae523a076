// Routine facts: the routine at a location, argument counts and parameter lists,
// call candidates, nesting, goto labels and functions that can return nil.
#include "model/RoutineQueries.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "model/AnalysisGlobals.h"
#include "model/FlowServices.h"
#include "model/ReferenceList.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Checks the routine queries against small symbol models built by hand. Each test fills its own
// TRefsRun, so declarations do not carry over between tests. Owners, types and directives are
// mostly set straight on the elements; several tests then change the same elements and ask again,
// so the order of statements matters. The nil test replaces the usage analysis and the conditional
// regions with fakes, and the walk test supplies its call graph as a map.
TEST(Subprogs, FindSubprogAtWalksTheBodiesInBeginOrder) {
  TRefsRun R;
  TPascalProcedure* a = R.Procedure("A");
  TPascalProcedure* nested = R.Procedure("Nested");
  TPascalProcedure* b = R.Procedure("B");
  // Each body is begin, end, routine, and both ends belong to it: 10 and 20 give A, 40 gives B, 41
  // nothing. Position 13 lies in A and in Nested, and A is expected because its body begins first.
  R.Lined->Bodies[0] = {{10, 20, a}, {12, 15, nested}, {30, 40, b}};
  const std::pair<TLoc, TAbsSubprog*> cases[] = {
      {{0, 9}, nullptr}, {{0, 10}, a}, {{0, 13}, a}, {{0, 20}, a},  {{0, 25}, nullptr},
      {{0, 40}, b},      {{0, 41}, nullptr}, {{2, 13}, nullptr}, {{-1, 13}, nullptr},
  };
  for (const auto& [loc, expected] : cases)
    EXPECT_EQ(FindSubprogAt(R.G, loc), expected) << loc.ModIdx << ":" << loc.Position;
}

TEST(Subprogs, ArgumentCountsAndParameterLists) {
  TRefsRun R;
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalProcedure* p = R.Procedure("P");
  R.Param("A", p, efValParam, integer);
  R.Param("B", p, efConstParam, integer);
  R.Param("C", p, efValParam, integer)->SetDefaultParam(true);
  // P needs A and B and may leave out C, which has a default, so 2 and 3 arguments fit while 1 and
  // 4 do not.
  const std::pair<int, bool> counts[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}};
  for (const auto& [n, ok] : counts) EXPECT_EQ(AcceptsArgCount(p, n), ok) << n;
  TPascalProcedure* fixed = R.Procedure("Fixed");
  R.Param("A", fixed, efValParam, integer);
  EXPECT_TRUE(AcceptsArgCount(fixed, 1));
  EXPECT_FALSE(AcceptsArgCount(fixed, 0));

  // Two empty parameter lists count as the same, even in the stricter comparison.
  EXPECT_TRUE(SameParamLists(R.Procedure("X"), R.Procedure("Y"), true));
  TPascalProcedure* q = R.Procedure("Q");
  R.Param("A", q, efValParam, integer);
  R.Param("B", q, efConstParam, integer);
  R.Param("D", q, efValParam, integer);
  // P ends with C and Q with D. With false, neither the other name nor C's default value makes a
  // difference; with true, the lists no longer match.
  EXPECT_TRUE(SameParamLists(p, q, false));
  EXPECT_FALSE(SameParamLists(p, q, true));
  // The types still agree, so only the changed kind of one parameter can separate the lists now.
  q->GetParam(1)->SetParamKind(efVarParam);
  EXPECT_FALSE(SameParamLists(p, q, false));
  EXPECT_FALSE(SameParamLists(p, fixed, false));
}

TEST(Subprogs, RoutinesOfSameNameAndCallCandidates) {
  TRefsRun R;
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  tb->SetOwner(ta);
  TPascalStrucProcedure* a1 = R.Method("Load", ta);
  TPascalStrucProcedure* b1 = R.Method("Load", tb);
  TPascalStrucProcedure* b2 = R.Method("Load", tb);
  TPascalStrucProcedure* b3 = R.Method("Load", tb);
  // The function is taken from the pool and filed by hand in slMethodFunctions, so the collecting
  // queries must look beyond the procedures to find it.
  TPascalStrucFunction* bf = R.G.Pools.TakePascalStrucFunction("Load", TLoc{0, 9}, efInterfaced_Scope, false,
                                                                 efPublic, 0, false);
  bf->SetOwner(tb);
  R.G.List(slMethodFunctions).Add(bf);
  R.Param("S", b2, efValParam);
  R.Param("S", b3, efValParam);
  R.Param("T", b3, efValParam)->SetDefaultParam(true);
  R.Param("S", a1, efValParam);
  // b1 is left without the directive, yet the collection by name below still has to return it.
  for (TAbsElement* e : std::initializer_list<TAbsElement*>{a1, b2, b3, bf}) e->SetDirective(drOverload);

  std::vector<TAbsElement*> same;
  CollectRoutinesOfSameName(b1, same);
  // The result holds the routine asked about and its namesakes in TB. a1 is left out because it
  // belongs to the ancestor TA.
  EXPECT_EQ(same, (std::vector<TAbsElement*>{b1, b2, b3, bf}));

  std::vector<TAbsElement*> candidates;
  // No generic parameters and one argument: a1 and b2 take exactly one, b3 takes one or two thanks
  // to T's default, and bf takes none and drops out.
  CollectCallCandidates(b1, 0, 1, candidates);
  // b1 itself and routines that are not overloaded are never candidates;
  // the ancestor's overload counts.
  EXPECT_EQ(candidates, (std::vector<TAbsElement*>{a1, b2, b3}));
  candidates.clear();
  // With two arguments only b3 is left, since it alone has a second parameter.
  CollectCallCandidates(b1, 0, 2, candidates);
  EXPECT_EQ(candidates, (std::vector<TAbsElement*>{b3}));
  candidates.clear();
  CollectCallCandidates(b1, 1, 1, candidates);  // no generic overloads
  EXPECT_TRUE(candidates.empty());
  std::vector<TAbsSubprog*> typed;
  // Without arguments bf remains. b1 has no parameters either but is the routine asked about.
  CollectCallCandidatesTyped(b1, 0, 0, typed);
  EXPECT_EQ(typed, (std::vector<TAbsSubprog*>{bf}));
  EXPECT_EQ(ElementIdKind(bf), ikFunction);
  EXPECT_EQ(ElementIdKind(b1), ikProcedure);
  EXPECT_EQ(ElementIdKind(ta), ikUnknown);
}

TEST(Subprogs, NestingSysUtilsSupportsAndJumpLabels) {
  TRefsRun R;
  TPascalProcedure* outer = R.Procedure("Outer");
  TPascalProcedure* inner = R.Procedure("Inner");
  inner->SubprogOwner = outer;
  TPascalVariable* a = R.Var("A");
  TPascalVariable* b = R.Var("B");
  a->SubprogOwner = outer;
  b->SubprogOwner = inner;
  // A belongs to Outer and B to Inner, one level deeper, so the answer must turn round when the
  // arguments are swapped.
  EXPECT_TRUE(IsLessNested(a, b));
  EXPECT_FALSE(IsLessNested(b, a));
  TPascalProcedure* deepest = R.Procedure("Deepest");
  deepest->SubprogOwner = inner;
  TPascalProcedure* other = R.Procedure("Other");
  const struct {
    const TAbsSubprog* Routine;
    const TAbsSubprog* Outer;
    // A routine counts as within itself and within each owner up its chain, not within one it
    // contains. Nil on either side gives false.
    bool Within;
  } nesting[] = {
      {deepest, outer, true},  {deepest, inner, true}, {inner, inner, true},   {outer, inner, false},
      {deepest, other, false}, {nullptr, outer, false}, {outer, nullptr, false},
  };
  for (const auto& c : nesting)
    EXPECT_EQ(IsWithinRoutine(c.Routine, c.Outer), c.Within)
        << (c.Routine ? c.Routine->GetDisplayName() : "nil") << " in " << (c.Outer ? c.Outer->GetDisplayName() : "nil");
  inner->SubprogOwner = outer;
  outer->SubprogOwner = inner;  // a cycle from malformed nesting ends
  EXPECT_FALSE(IsLessNested(a, a));
  // From Deepest the owners run Inner, Outer, Inner and so on without meeting Other, so a climb
  // that stopped only at nil would never return.
  EXPECT_FALSE(IsWithinRoutine(deepest, other));

  TPascalFunction* supports = R.Function("Supports", TLoc{2, 3});
  // The module's name decides, and it is read anew for each question: the same function stops
  // matching once module 2 is renamed. Merely ending in SysUtils is not enough without the dot.
  R.Lined->Names[2] = "System.SysUtils";
  EXPECT_TRUE(IsSysUtilsSupports(supports));
  R.Lined->Names[2] = "MySysUtils";
  EXPECT_FALSE(IsSysUtilsSupports(supports));

  TPascalProcedure* work = R.Procedure("Work");
  TJumpLabel* label = R.G.Pools.TakeJumpLabel("L1", TLoc{0, 21}, efLocal_Scope);
  R.G.List(slLabels).Add(label);
  // The label is already filed but has no owning routine yet, so it does not count for Work.
  EXPECT_FALSE(HasJumpLabels(work));
  label->SubprogOwner = work;
  EXPECT_TRUE(HasJumpLabels(work));
  EXPECT_FALSE(HasJumpLabels(nullptr));
}

// The usage analysis hands back prepared path lists.
class TPathLists : public TListOfRefLists {
 public:
  // Owns the lists. Items hands out plain pointers that stay valid only while this object keeps
  // them.
  std::vector<std::unique_ptr<TRefList>> Lists;
  int Count() const override { return static_cast<int>(Lists.size()); }
  TRefList* Items(int Index) const override { return Lists[static_cast<size_t>(Index)].get(); }
};

// Gives the same Result and the same shared Paths whatever element is asked about, so a test
// steers the next answer by changing either between calls.
class TFakeUsage : public IUsageAnalysis {
 public:
  uint16_t Result = 1;
  std::shared_ptr<TPathLists> Paths = std::make_shared<TPathLists>();
  int Calls = 0;
  uint16_t AnalyzeUsageInSub(TAbsElement*, std::shared_ptr<TListOfRefLists>& Out, int, TAbsSubprog*) override {
    ++Calls;
    Out = Paths;
    return Result;
  }
  TRefList& AddPath() {
    // Each list is allocated separately, so a reference returned earlier stays valid when the
    // vector grows.
    Paths->Lists.push_back(std::make_unique<TRefList>(8, 0));
    return *Paths->Lists.back();
  }
};

// Gives one answer for every pair of locations, which lets a test switch all references between
// same region and different regions at once.
class TRegions : public TFakeStructures {
 public:
  bool Same = true;
  bool IsInSameConditional(const TLoc&, const TLoc&) const override { return Same; }
};

TEST(Subprogs, FunctionsThatCanReturnNil) {
  TRefsRun R;
  TPascalFunction* f = R.Function("Find");
  const int32_t nilExpr = R.Exprs->Add(5);
  const int32_t otherExpr = R.Exprs->Add(4);
  const auto set = [](int32_t Expr, int32_t Pos) {
    TRef r;
    r.Loc = TLoc{0, Pos};
    r.Flags = MakeRefFlags({TRefFlag::Set});
    r.SetExprIndex1(Expr);
    return r;
  };
  TFakeUsage usage;
  TRegions regions;
  TRefList& path = usage.AddPath();
  path.Append(set(nilExpr, 3));
  path.Append(set(otherExpr, 4));  // the nil is overwritten in the same region
  EXPECT_FALSE(CanReturnNil(f, usage, regions));
  // Once the two assignments lie in different regions, the later one no longer cancels the nil at
  // position 3.
  regions.Same = false;
  EXPECT_TRUE(CanReturnNil(f, usage, regions));
  regions.Same = true;
  // The first path still ends with another value; one path that ends with nil is enough.
  usage.AddPath().Append(set(nilExpr, 8));  // a second path ends with nil
  EXPECT_TRUE(CanReturnNil(f, usage, regions));
  // Paths that end with nil are still supplied here, but they must count only when the analysis
  // returns 1.
  for (uint16_t noPaths : {0, 2}) {
    usage.Result = noPaths;
    EXPECT_FALSE(CanReturnNil(f, usage, regions));
  }
  // Back to 1, so that Find can return nil again for the call below.
  usage.Result = 1;

  // A reference releases its element when it frees it, sets it to nil, or
  // sets it from a function that can return nil.
  TRef fromCall;
  fromCall.Flags = MakeRefFlags({TRefFlag::Set});
  // Ties the assignment to Find as its source; no expression is set, so the answer depends on what
  // Find can return.
  fromCall.SetTag4(f);
  EXPECT_TRUE(IsReleasingRef(fromCall, R.G, usage, regions));
  usage.Result = 0;
  EXPECT_FALSE(IsReleasingRef(fromCall, R.G, usage, regions));
  // Result is still 0 here, so an assigned nil and a freed reference must count as releasing
  // without help from the usage analysis.
  EXPECT_TRUE(IsReleasingRef(set(nilExpr, 9), R.G, usage, regions));
  TRef freed;
  freed.Flags = MakeRefFlags({TRefFlag::Freed});
  EXPECT_TRUE(IsReleasingRef(freed, R.G, usage, regions));
  EXPECT_FALSE(IsReleasingRef(EmptyRef, R.G, usage, regions));
}

// A value whose calls run what it holds: of a procedural type (by its
// type's signature, its own, or its kind alone), or an array of them; not a
// routine or a type of that kind.
TEST(Subprogs, ValuesThatHoldRoutines) {
  TRefsRun R;
  TPascalProcedure* signature = R.Procedure("Signature");
  TPascalType* notify = R.Type("TNotify", ktProceduralType);
  notify->ProcTypeSub = signature;
  TPascalVariable* inlineTyped = R.Var("Inline");
  inlineTyped->ProcTypeSub = signature;
  TPascalVariable* kindOnly = R.Var("KindOnly");
  kindOnly->PasTypeKind = ktProceduralType;
  TPascalVariable* handlers = R.Var("Handlers");
  handlers->PasTypeKind = ktArrayDyn;
  handlers->BaseTypeKind = ktProceduralType;
  // Also a dynamic array, like Handlers, but with integer elements: the element kind decides, not
  // the array.
  TPascalVariable* numbers = R.Var("Numbers");
  numbers->PasTypeKind = ktArrayDyn;
  numbers->BaseTypeKind = ktInt32;
  const std::pair<const TAbsElement*, bool> cases[] = {
      {R.Var("Handler", notify), true},
      {inlineTyped, true},
      {kindOnly, true},
      {handlers, true},
      {R.Param("OnDone", signature, efValParam, notify), true},
      {numbers, false},
      {R.Var("Count", R.Predef("Integer", ktInt32)), false},
      {notify, false},
      {R.Function("GetHandler"), false},
      {nullptr, false},
  };
  for (const auto& [element, holds] : cases)
    EXPECT_EQ(HoldsRoutines(element), holds) << (element ? element->GetDisplayName() : "nil");
}

// A -> B, C; B -> A, D; C -> D: each routine once, breadth first, Skip never.
TEST(Subprogs, WalkOfCalledRoutinesMeetsEachOnceAndEndsAsAsked) {
  TRefsRun R;
  TPascalProcedure* a = R.Procedure("A");
  TPascalProcedure* b = R.Procedure("B");
  TPascalProcedure* c = R.Procedure("C");
  TPascalProcedure* d = R.Procedure("D");
  // B calls back to A, which must not be met twice, and also lists a nil callee, which the walk
  // has to pass over.
  const std::map<const TAbsSubprog*, std::vector<const TAbsSubprog*>> calls = {
      {a, {b, c}}, {b, {a, d, nullptr}}, {c, {d}}, {d, {}}};
  std::vector<const TAbsSubprog*> met;
  const auto walk = [&](const TAbsSubprog& start, const TAbsSubprog* skip, size_t limit,
                        const TAbsSubprog* stopAt) {
    met.clear();
    return WalkCalledRoutines(start, skip, limit, [&](const TAbsSubprog& s, const auto& add) {
      // Noted before the stop test, so the routine that ends the walk is in the list too.
      met.push_back(&s);
      if (&s == stopAt) return true;
      for (const TAbsSubprog* callee : calls.at(&s)) add(callee);
      return false;
    });
  };
  using V = std::vector<const TAbsSubprog*>;
  EXPECT_EQ(walk(*a, nullptr, 10, nullptr), TRoutineWalkEnd::Done);
  EXPECT_EQ(met, (V{a, b, c, d}));
  // Leaving out B does not lose D, which is still reached through C.
  EXPECT_EQ(walk(*a, b, 10, nullptr), TRoutineWalkEnd::Done);
  EXPECT_EQ(met, (V{a, c, d}));
  // Skipping the start itself leaves nothing to visit, and that still counts as Done.
  EXPECT_EQ(walk(*a, a, 10, nullptr), TRoutineWalkEnd::Done);
  EXPECT_EQ(met, V{});
  // D was already added by B when C stops the walk, so it is never visited.
  EXPECT_EQ(walk(*a, nullptr, 10, c), TRoutineWalkEnd::Stopped);
  EXPECT_EQ(met, (V{a, b, c}));
  // Four routines met (A, B, C, then D from B) are more than three.
  EXPECT_EQ(walk(*a, nullptr, 3, nullptr), TRoutineWalkEnd::TooWide);
  // The limit counts routines added, not visited: D exceeds it during B's visit, and C, though
  // already added, is not visited any more.
  EXPECT_EQ(met, (V{a, b}));
}

}  // namespace
