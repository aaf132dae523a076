// Usage of an element inside a routine along its code paths: which
// references each path executes, the usage flags over the paths, local
// routine calls spliced in, var arguments, the cache and the limits that end
// a query as too complex.
#include "flow/UsageInRoutines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "model/ElementKinds.h"
#include "support/ModelDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Paths given per routine; a routine without an entry has too many.
class TFakePaths : public IUsagePathSource {
 public:
  // GetPaths hands out pointers into these vectors, so an entry must not be reassigned or grown
  // while a query still uses the pointers it was given.
  std::map<const TAbsSubprog*, std::vector<TUsagePath>> Paths;
  // Counts failed requests as well as answered ones. The cache test compares it before and after a
  // repeated query to see whether paths were asked for again.
  int Calls = 0;

  // Out is cleared before the lookup, so a routine without an entry leaves it empty and returns
  // false. That differs from an entry holding an empty vector, which returns true with no paths.
  bool GetPaths(TAbsSubprog* Subprog, std::vector<const TUsagePath*>& Out) override {
    ++Calls;
    Out.clear();
    auto It = Paths.find(Subprog);
    if (It == Paths.end()) return false;
    for (const TUsagePath& P : It->second) Out.push_back(&P);
    return true;
  }
};

// A path over the body Begin..End with every line valid except the given
// (line, status) pairs.
TUsagePath Path(int32_t ID, int32_t Begin, int32_t End, std::vector<std::pair<int32_t, uint8_t>> Except = {}) {
  // Lines holds one status per body line with both ends included, indexed by Line - Begin. Path(0,
  // 10, 16, {{14, kLineInvalid}}) gives 7 entries and changes Lines[4]. The index is not checked,
  // so every line in Except must lie within Begin..End.
  TUsagePath P;
  P.ID = ID;
  P.Lines.assign(static_cast<size_t>(End - Begin + 1), kLineValid);
  for (const auto& [Line, Status] : Except) P.Lines[static_cast<size_t>(Line - Begin)] = Status;
  return P;
}

// Module 0 is where Routine places its bodies. Another module puts a reference outside those
// bodies even when its line number falls inside one.
TRef Ref(int32_t Line, std::initializer_list<TRefFlag> Flags, TModIndex Module = 0) {
  TRef R;
  R.Loc = TLoc{Module, Line};
  R.Flags = MakeRefFlags(Flags);
  return R;
}

// Paths is keyed by routine address and Cache keeps answers between queries, so the table-driven
// tests build a fresh run for each case; otherwise one case could be answered with the lists of
// another.
struct TUsageRun : TTestModel {
  TFakePaths Paths;
  TRefListCache Cache{64};

  // The declaration is placed on the line before the body. Passing AOwner makes the routine local
  // to that owner. No paths are registered here: a test adds them to Paths itself, or leaves them
  // out to make GetPaths fail.
  TPascalProcedure* Routine(std::string_view Name, int32_t Begin, int32_t End, TAbsSubprog* AOwner = nullptr) {
    TPascalProcedure* P = G.Pools.TakePascalProcedure(Name, TLoc{0, Begin - 1}, efInterfaced_Scope, 0);
    P->CodeBeginsLoc = TLoc{0, Begin};
    P->CodeEndsLoc = TLoc{0, End};
    P->SubprogOwner = AOwner;
    return P;
  }
  // Records a call of Callee from Caller at Line.
  void Call(TAbsSubprog* Caller, TAbsSubprog* Callee, int32_t Line) {
    // Both sides are recorded: the link in the caller and a reference without flags in the
    // callee's own list. That reference does not name the caller, so Line has to lie in Caller's
    // body for the two to belong together.
    Caller->LinkCall(Callee);
    Callee->GetRefs().Append(Ref(Line, {}));
  }
  // Runs the query in default mode with the run's cache. Mine starts out null, so what reaches
  // Lists comes from this query alone, and a query that yields no lists overwrites the caller's
  // pointer with null. Tests that need another mode or no cache call AnalyzeUsageInSub directly.
  uint16_t Flags(TAbsElement* E, TAbsSubprog* S, TUsageListsPtr* Lists = nullptr) {
    TUsageListsPtr Mine;
    const uint16_t F = AnalyzeUsageInSub(Paths, &Cache, E, Mine, umDefault, S);
    if (Lists) *Lists = Mine;
    return F;
  }
};

// The lines of a path list's references, with "r" for a read, "w" for a
// write and "c" for a reference spliced in from a local routine.
std::string Describe(const TRefList& L) {
  // The letters are appended in the order r, w, c, so one reference that both reads and writes
  // gives "12rw", while two references on the same line give "12r 12w". The tests rely on that
  // difference.
  std::string S;
  for (int32_t I = 0; I < L.Count(); ++I) {
    if (!S.empty()) S += ' ';
    S += std::to_string(L[I].Loc.Position);
    if (L[I].IsRead()) S += 'r';
    if (L[I].IsSet()) S += 'w';
    if (L[I].Has(TRefFlag::CalledLocal)) S += 'c';
  }
  return S;
}

// No lists at all gives an empty vector, while one path without references gives a vector with one
// empty string. The expected value {""} therefore says that a list was made and is empty.
std::vector<std::string> Describe(const TUsageListsPtr& Lists) {
  std::vector<std::string> Out;
  if (Lists)
    for (int I = 0; I < Lists->Count(); ++I) Out.push_back(Describe(*Lists->Items(I)));
  return Out;
}

// The share of the expected flags that a write on every path brings. A write counts for the
// "InitOrSet" pair as well as for the "Set" pair, so the four go together.
constexpr uint16_t kSetEverywhere = kUsageSomeInitOrSet | kUsageEveryInitOrSet | kUsageSomeSet | kUsageEverySet;

// Body lines 10..16 of an if statement: the then part on line 12, the else
// part on line 14, the code after it from line 15.
TEST(UsageInSub, FlagsOverTheBranchesOfAnIf) {
  struct TCase {
    const char* Name;
    std::vector<TRef> Refs;
    bool WithElse;
    uint16_t Expected;
    std::vector<std::string> Lists;
  };
  const TCase Cases[] = {
      {"written in both branches, read after",
       {Ref(12, {TRefFlag::Set}), Ref(14, {TRefFlag::Set}), Ref(15, {TRefFlag::Read})},
       true,
       kUsageAnalyzed | kSetEverywhere | kUsageSetFirstSome | kUsageSetFirstEvery | kUsageSomeRead | kUsageEveryRead,
       {"12w 15r", "14w 15r"}},
      {"written in the then part only, read after",
       {Ref(12, {TRefFlag::Set}), Ref(15, {TRefFlag::Read})},
       false,
       kUsageAnalyzed | kUsageSomeInitOrSet | kUsageSomeSet | kUsageSetFirstSome | kUsageSomeRead | kUsageEveryRead |
           kUsageReadFirstSome,
       {"12w 15r", "15r"}},
      {"read before the write on every path",
       {Ref(11, {TRefFlag::Read}), Ref(12, {TRefFlag::Set})},
       false,
       kUsageAnalyzed | kUsageSomeInitOrSet | kUsageSomeSet | kUsageSomeRead | kUsageEveryRead | kUsageReadFirstSome |
           kUsageReadFirstEvery,
       {"11r 12w", "11r"}},
      {"initialized at its declaration",
       {Ref(11, {TRefFlag::Initialized, TRefFlag::Set}), Ref(15, {TRefFlag::Read})},
       false,
       kUsageAnalyzed | kUsageSomeInit | kUsageEveryInit | kSetEverywhere | kUsageSetFirstSome | kUsageSetFirstEvery |
           kUsageSomeRead | kUsageEveryRead,
       {"11w 15r"}},
      {"no reference in the body", {Ref(30, {TRefFlag::Read}), Ref(11, {TRefFlag::Read}, 2)}, false,
       kUsageAnalyzed, {""}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TUsageRun R;
    TPascalProcedure* S = R.Routine("S", 10, 16);
    TPascalVariable* X = R.Var("X");
    for (const TRef& Rf : C.Refs) X->GetRefs().Append(Rf);
    if (C.WithElse)
      R.Paths.Paths[S] = {Path(0, 10, 16, {{14, kLineInvalid}}), Path(1, 10, 16, {{12, kLineInvalid}})};
    else
      R.Paths.Paths[S] = {Path(0, 10, 16), Path(1, 10, 16, {{12, kLineInvalid}})};
    TUsageListsPtr Lists;
    EXPECT_EQ(R.Flags(X, S, &Lists), C.Expected);
    EXPECT_EQ(Describe(Lists), C.Lists);
  }
}

TEST(UsageInSub, RefsOnPathAdmitsByLineStatusAndIfPart) {
  struct TCase {
    uint8_t Status;
    bool Plain, Main, Else;  // which of the three references the path executes
  };
  const TCase Cases[] = {
      {kLineValid, true, true, true},      {kLineInFinally, true, true, true},  {kLineIfMain, true, true, false},
      {kLineIfElse, true, false, true},    {kLineIfCond, false, false, false}, {kLineInvalid, false, false, false},
  };
  TUsageRun R;
  TPascalProcedure* S = R.Routine("S", 10, 12);
  TRefList Source(8, 0);
  Source.Append(Ref(11, {TRefFlag::Read}));
  Source.Append(Ref(11, {TRefFlag::Set, TRefFlag::InIfMain}));
  Source.Append(Ref(11, {TRefFlag::Set, TRefFlag::InIfElse}));
  Source.Append(Ref(13, {TRefFlag::Read}));  // after the body
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Status));
    TRefList Target(8, 0);
    // Target is new for each status, so references admitted for an earlier one cannot make this
    // one pass. The result tells whether at least one reference was admitted.
    const bool Any = RefsOnPath(Path(0, 10, 12, {{11, C.Status}}), Source, Target, S);
    EXPECT_EQ(Any, C.Plain || C.Main || C.Else);
    TRefList Expected(8, 0);
    if (C.Plain) Expected.Append(Source[0]);
    if (C.Main) Expected.Append(Source[1]);
    if (C.Else) Expected.Append(Source[2]);
    EXPECT_TRUE(Target.SameAs(Expected));
  }
}

// All four paths execute the same single write, so only the way they end can keep their lists
// apart. Exit, Raise and Twin all count as leaving by Exit and fall together, Halt stays separate,
// and four paths leave two lists.
TEST(UsageInSub, PathEndsMarkTheListsAndEqualListsAreKeptOnce) {
  TUsageRun R;
  TPascalProcedure* S = R.Routine("S", 10, 16);
  TPascalVariable* X = R.Var("X");
  X->GetRefs().Append(Ref(11, {TRefFlag::Set}));
  TUsagePath Exit = Path(0, 10, 16), Halt = Path(1, 10, 16), Raise = Path(2, 10, 16), Twin = Path(3, 10, 16);
  Exit.Exits = true;
  Halt.Halts = true;
  Raise.Raises = true;
  Raise.Exits = true;  // Exit wins over raise
  Twin.Exits = true;
  R.Paths.Paths[S] = {Exit, Halt, Raise, Twin};
  TUsageListsPtr Lists;
  R.Flags(X, S, &Lists);
  ASSERT_TRUE(Lists);
  ASSERT_EQ(Lists->Count(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    const TRefList* List = Lists->Items(I);
    EXPECT_EQ(List->GetFlag0(), I == 0) << I;
    EXPECT_EQ(List->GetFlag1(), I == 1) << I;
    EXPECT_FALSE(List->GetFlag2() || List->IsVisited() || List->LoopsBack()) << I;
  }
  EXPECT_EQ(Lists->Items(1)->Tag(), 1);
  // A list that ends by Exit does not count as flagged, so the first list alone makes this false.
  EXPECT_FALSE(Lists->AllListsFlagged());
  R.Paths.Paths[S] = {Halt, Raise};
  Raise.Exits = false;
  // The map stores copies of the paths, so clearing Raise.Exits takes effect only through this
  // assignment. The paths now end in halt and raise, and no list is left that exits or falls off
  // the end.
  R.Paths.Paths[S] = {Halt, Raise};
  // The cache is left out on purpose: it already holds the answer for X in S from the first query,
  // and using it would return the lists of the old paths.
  EXPECT_NE(AnalyzeUsageInSub(R.Paths, nullptr, X, Lists, umDefault, S), 0);
  ASSERT_TRUE(Lists);
  EXPECT_TRUE(Lists->AllListsFlagged());
}

TEST(UsageInSub, LocalRoutineCallsCarryTheirReferencesToTheCall) {
  TUsageRun R;
  TPascalProcedure* S = R.Routine("S", 10, 16);
  TPascalProcedure* P = R.Routine("P", 3, 6, S);
  TPascalVariable* X = R.Var("X");
  X->GetRefs().Append(Ref(4, {TRefFlag::Read}));  // P reads X, then writes it on one of its paths
  X->GetRefs().Append(Ref(5, {TRefFlag::Set}));
  X->GetRefs().Append(Ref(15, {TRefFlag::Read}));
  R.Call(S, P, 12);
  R.Paths.Paths[S] = {Path(0, 10, 16)};
  R.Paths.Paths[P] = {Path(0, 3, 6), Path(1, 3, 6, {{5, kLineInvalid}})};
  TUsageListsPtr Lists;
  const uint16_t F = R.Flags(X, S, &Lists);
  EXPECT_EQ(Describe(Lists), (std::vector<std::string>{"12rc 12wc 15r", "12rc 15r"}));
  // Both lists begin with the read from P, but only one has the write, so of these two flags only
  // kUsageReadFirstEvery is set. The other flags are masked out and not checked here.
  EXPECT_EQ(F & (kUsageReadFirstEvery | kUsageEverySet), kUsageReadFirstEvery);
  // The model's own references are left as they were.
  EXPECT_EQ(X->GetRefs().Count(), 3);
}

TEST(UsageInSub, VarArgumentsTakeTheReceiversUsage) {
  struct TCase {
    const char* Name;
    std::vector<TRef> ParamRefs;  // in the receiver's body 3..6
    std::string List;
  };
  const TCase Cases[] = {
      {"receiver only writes", {Ref(4, {TRefFlag::Set})}, "12w"},
      {"receiver reads only", {Ref(4, {TRefFlag::Read})}, "12r"},
      {"receiver reads, then writes", {Ref(4, {TRefFlag::Read}), Ref(5, {TRefFlag::Set})}, "12r 12w"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TUsageRun R;
    TPascalProcedure* S = R.Routine("S", 10, 16);
    TPascalProcedure* Q = R.Routine("Q", 3, 6);
    TPascalParameter* A = R.Param("A", Q, efVarParam);
    for (const TRef& Rf : C.ParamRefs) A->GetRefs().Append(Rf);
    TPascalVariable* X = R.Var("X");
    TRef Arg = Ref(12, {TRefFlag::Set, TRefFlag::VarP});
    Arg.SetTag3(A);
    X->GetRefs().Append(Arg);
    R.Paths.Paths[S] = {Path(0, 10, 16)};
    R.Paths.Paths[Q] = {Path(0, 3, 6)};
    TUsageListsPtr Lists;
    R.Flags(X, S, &Lists);
    EXPECT_EQ(Describe(Lists), std::vector<std::string>{C.List});
    // Still a write in the model, even where the list shows "12r": the query adjusts copies and
    // leaves the element's own references alone.
    EXPECT_TRUE(X->GetRefs()[0].IsSet());
  }
}

// The parameter is passed by value, so a write recorded for it stands for a write through the
// address. In the compare case the parameter is marked as written and the pass still counts as a
// read, so there the receiver's name decides over its references.
TEST(UsageInSub, AddressPassedOnCountsAsAWriteUnlessTheReceiverOnlyReads) {
  struct TCase {
    const char* Name;
    const char* Receiver;
    bool ReceiverWrites;
    bool External;
    std::string List;
  };
  const TCase Cases[] = {
      {"receiver writes", "Fill", true, false, "12w"},
      {"receiver reads", "Peek", false, false, "12r"},
      // Code the run does not read may read what it is given as well as
      // write there: the pass stays a read, and gives the element a value.
      {"external receiver", "Api", false, true, "12r"},
      {"compare", "comparemem", true, false, "12r"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TUsageRun R;
    TPascalProcedure* S = R.Routine("S", 10, 16);
    TPascalProcedure* Q = R.Routine(C.Receiver, 3, 6);
    if (C.External) Q->SetDirective(drExternal);
    TPascalParameter* P = R.Param("P", Q, efValParam);
    P->GetRefs().Append(Ref(4, {C.ReceiverWrites ? TRefFlag::Set : TRefFlag::Read}));
    TPascalVariable* X = R.Var("X");
    TRef Arg = Ref(12, {TRefFlag::Read, TRefFlag::AfterAt});
    Arg.SetTag3(P);
    X->GetRefs().Append(Arg);
    R.Paths.Paths[S] = {Path(0, 10, 16)};
    R.Paths.Paths[Q] = {Path(0, 3, 6)};
    TUsageListsPtr Lists;
    R.Flags(X, S, &Lists);
    EXPECT_EQ(Describe(Lists), std::vector<std::string>{C.List});
    // Has to be an ASSERT: the next check takes the first reference of the first list, which must
    // exist.
    ASSERT_TRUE(Lists && Lists->Count() == 1 && Lists->Items(0)->Count() == 1);
    EXPECT_EQ((*Lists->Items(0))[0].IsInitialized(), C.External);
  }
}

TEST(UsageInSub, WholeRoutineAnswersAreCachedAndShared) {
  TUsageRun R;
  TPascalProcedure* S = R.Routine("S", 10, 16);
  TPascalVariable* X = R.Var("X");
  X->GetRefs().Append(Ref(11, {TRefFlag::Set}));
  R.Paths.Paths[S] = {Path(0, 10, 16)};
  TUsageListsPtr First, Second;
  const uint16_t F = R.Flags(X, S, &First);
  // Taken after the first query, whose own requests for paths must not count against the second.
  const int CallsOfFirst = R.Paths.Calls;
  EXPECT_EQ(R.Flags(X, S, &Second), F);
  // Compares the pointers, not the contents: both callers hold the same set.
  EXPECT_EQ(First, Second);
  // The second answer comes from the cache: no path is asked for again.
  EXPECT_EQ(R.Paths.Calls, CallsOfFirst);
  EXPECT_EQ(R.Cache.Count(), 1u);
  // Other modes do not use the cache.
  TUsageListsPtr Other;
  // The flags agree with the default mode, but the lists must be a separate set. First is still
  // held at this point, so a new set cannot happen to get its address and the pointer comparison
  // below is reliable.
  EXPECT_EQ(AnalyzeUsageInSub(R.Paths, &R.Cache, X, Other, umParamRead, S), F);
  EXPECT_NE(Other, First);
}

TEST(UsageInSub, NoBodyOrARecursiveQueryAnswersNothing) {
  TUsageRun R;
  TPascalProcedure* S = R.Routine("S", 10, 16);
  TPascalVariable* X = R.Var("X");
  S->CodeBeginsLoc = NoLoc;
  TUsageListsPtr Lists;
  EXPECT_EQ(R.Flags(X, S, &Lists), 0);
  // Q and Q2 pass their var parameters on to each other.
  TPascalProcedure* Q = R.Routine("Q", 3, 6);
  TPascalProcedure* Q2 = R.Routine("Q2", 7, 9);
  TPascalParameter* A = R.Param("A", Q, efVarParam);
  TPascalParameter* B = R.Param("B", Q2, efVarParam);
  TRef Arg = Ref(4, {TRefFlag::Set, TRefFlag::VarP});
  Arg.SetTag3(B);
  A->GetRefs().Append(Arg);
  // A new reference is assigned here, so the tag pointing at B is not carried over into the one
  // that points at A.
  Arg = Ref(8, {TRefFlag::Read, TRefFlag::VarP});
  Arg.SetTag3(A);
  B->GetRefs().Append(Arg);
  R.Paths.Paths[Q] = {Path(0, 3, 6)};
  R.Paths.Paths[Q2] = {Path(0, 7, 9)};
  // Q2 only reads what it receives (its own query of A answers nothing), so
  // passing A to it is a read.
  EXPECT_EQ(R.Flags(A, Q), kUsageAnalyzed | kUsageSomeRead | kUsageEveryRead | kUsageReadFirstSome |
                               kUsageReadFirstEvery);
}

// Whether a local routine or one it calls uses the element is asked of
// each routine once: local routines that call each other in a web, none of
// them using it, have more chains of calls than any run could walk.
TEST(UsageInSub, AWebOfLocalRoutinesNotUsingTheElementIsSearchedOnce) {
  // Each routine calls the next one and the one after it, so the number of call chains grows like
  // the Fibonacci numbers: from the first routine to the last there are already 701,408,733 for 44
  // routines, before the calls wrap round to the start.
  constexpr int kWeb = 44;
  TUsageRun R;
  TPascalProcedure* S = R.Routine("S", 10, 16);
  R.Paths.Paths[S] = {Path(0, 10, 16)};
  TPascalVariable* X = R.Var("X");
  X->GetRefs().Append(Ref(11, {TRefFlag::Set}));
  X->GetRefs().Append(Ref(15, {TRefFlag::Read}));
  std::vector<TPascalProcedure*> Web;
  for (int I = 0; I < kWeb; ++I) {
    // Bodies are five lines long and start ten lines apart, so none overlap. The two calls of a
    // routine, at offsets 2 and 3, fall inside its own body.
    const int32_t Begin = 1000 + 10 * I;
    Web.push_back(R.Routine("W" + std::to_string(I), Begin, Begin + 4, S));
    R.Paths.Paths[Web.back()] = {Path(0, Begin, Begin + 4)};
  }
  for (int I = 0; I < kWeb; ++I) {
    R.Call(Web[static_cast<size_t>(I)], Web[static_cast<size_t>((I + 1) % kWeb)], 1000 + 10 * I + 2);
    R.Call(Web[static_cast<size_t>(I)], Web[static_cast<size_t>((I + 2) % kWeb)], 1000 + 10 * I + 3);
  }
  R.Call(S, Web.front(), 13);
  const auto Start = std::chrono::steady_clock::now();
  TUsageListsPtr Lists;
  EXPECT_EQ(R.Flags(X, S, &Lists) & (kUsageEverySet | kUsageReadFirstSome), kUsageEverySet);
  EXPECT_EQ(Describe(Lists), (std::vector<std::string>{"11w 15r"}));
  // A generous bound that only separates a search visiting each routine once from one that follows
  // every chain.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
}

// Each case exceeds one limit while its other counts stay at zero. In the third, four local
// routines with ten paths each give 10 * 10 * 10 * 10 = 10,000 combinations on the single path of
// S. In the last, the web routines do read X, so unlike the web in the test above they cannot be
// passed over as not using it.
TEST(UsageInSub, LimitsEndTheQueryAsTooComplex) {
  struct TCase {
    const char* Name;
    int Chain;            // routines passing a var parameter on to the next
    int LocalCalls;       // local routines called, each with ten distinct paths
    bool TooManyPaths;
    int Web = 0;          // local routines of one path, each calling the next two
  };
  const TCase Cases[] = {
      {"too many paths", 0, 0, true},
      {"var arguments nested too deep", 12, 0, false},
      {"too many variants", 0, 4, false},
      {"local routines calling each other in a web", 0, 0, false, 20},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TUsageRun R;
    TPascalProcedure* S = R.Routine("S", 100, 116);
    TPascalVariable* X = R.Var("X");
    X->GetRefs().Append(Ref(101, {TRefFlag::Read}));
    // Without an entry GetPaths returns false, which is how this source reports too many paths.
    if (!C.TooManyPaths) R.Paths.Paths[S] = {Path(0, 100, 116)};
    TAbsElement* Passed = X;
    int32_t Line = 102;
    for (int I = 0; I < C.Chain; ++I) {
      TPascalProcedure* Q = R.Routine("Q" + std::to_string(I), 200 + 10 * I, 205 + 10 * I);
      R.Paths.Paths[Q] = {Path(0, 200 + 10 * I, 205 + 10 * I)};
      TPascalParameter* A = R.Param("A", Q, efVarParam);
      TRef Arg = Ref(Line, {TRefFlag::Set, TRefFlag::VarP});
      Arg.SetTag3(A);
      static_cast<TAbsBaseElement*>(Passed)->GetRefs().Append(Arg);
      A->GetRefs().Append(Ref(201 + 10 * I, {TRefFlag::Read}));
      Passed = A;
      Line = 202 + 10 * I;
    }
    for (int I = 0; I < C.LocalCalls; ++I) {
      const int32_t Begin = 10 + 20 * I;
      TPascalProcedure* P = R.Routine("P" + std::to_string(I), Begin, Begin + 11, S);
      for (int K = 0; K < 10; ++K) {
        X->GetRefs().Append(Ref(Begin + 1 + K, {TRefFlag::Read}));
        std::vector<std::pair<int32_t, uint8_t>> Off;
        // Path K switches off the other nine reading lines, so each path executes exactly one
        // read, and a different one from every other path.
        for (int J = 0; J < 10; ++J)
          if (J != K) Off.push_back({Begin + 1 + J, kLineInvalid});
        R.Paths.Paths[P].push_back(Path(K, Begin, Begin + 11, Off));
      }
      R.Call(S, P, 102 + I);
    }
    std::vector<TPascalProcedure*> Web;
    for (int I = 0; I < C.Web; ++I) {
      const int32_t Begin = 1000 + 10 * I;
      Web.push_back(R.Routine("W" + std::to_string(I), Begin, Begin + 4, S));
      R.Paths.Paths[Web.back()] = {Path(0, Begin, Begin + 4)};
      X->GetRefs().Append(Ref(Begin + 1, {TRefFlag::Read}));
    }
    for (int I = 0; I < C.Web; ++I) {
      R.Call(Web[static_cast<size_t>(I)], Web[static_cast<size_t>((I + 1) % C.Web)], 1000 + 10 * I + 2);
      R.Call(Web[static_cast<size_t>(I)], Web[static_cast<size_t>((I + 2) % C.Web)], 1000 + 10 * I + 3);
    }
    // Web is empty in the other cases, where front() would be undefined.
    if (C.Web > 0) R.Call(S, Web.front(), 102);
    X->GetRefs().Sort();
    TUsageListsPtr Lists;
    // Equality, not a mask: a query that was given up reports no partial flags. It also returns no
    // lists and stores nothing, so a later query cannot take an unfinished answer from the cache.
    EXPECT_EQ(R.Flags(X, S, &Lists), kUsageTooComplex);
    EXPECT_FALSE(Lists);
    EXPECT_EQ(R.Cache.Count(), 0u);
  }
}

}  // namespace

namespace {

TEST(UsageInSub, MethodsOfTheClassStandForTheirUseOfAField) {
  TUsageRun R;
  TPascalType* Shape = R.Type("TShape", ktClass);
  TPascalField* Size = R.Field("FSize", Shape);
  // Gives the method a body and one path over all of it; without the path entry, a request for its
  // paths would fail.
  auto Method = [&](const char* Name, int32_t Begin, int32_t End) {
    TPascalStrucProcedure* M = R.Method(Name, Shape);
    M->CodeBeginsLoc = TLoc{0, Begin};
    M->CodeEndsLoc = TLoc{0, End};
    R.Paths.Paths[M] = {Path(0, Begin, End)};
    return M;
  };
  TPascalStrucProcedure* Init = Method("Init", 3, 5);
  TPascalStrucProcedure* Show = Method("Show", 6, 8);
  TPascalStrucProcedure* Paint = Method("Paint", 10, 16);
  Size->GetRefs().Append(Ref(4, {TRefFlag::Set}));
  Size->GetRefs().Append(Ref(7, {TRefFlag::Read}));
  R.Call(Paint, Init, 12);
  R.Call(Paint, Show, 13);
  TUsageListsPtr Lists;
  const uint16_t F = R.Flags(Size, Paint, &Lists);
  EXPECT_EQ(Describe(Lists), std::vector<std::string>{"12w 13r"});
  EXPECT_EQ(F & (kUsageSetFirstEvery | kUsageReadFirstSome), kUsageSetFirstEvery);
  ASSERT_TRUE(Lists);
  EXPECT_EQ((*Lists->Items(0))[0].Index, kSyntheticSetFirst);
  EXPECT_EQ((*Lists->Items(0))[1].Index, kSyntheticReadFirst);
}

}  // namespace

namespace {

TEST(UsageInSub, AStringCopiedIntoAPointerWrittenThroughLaterIsWritten) {
  struct TCase {
    const char* Name;
    std::vector<TRef> PointerRefs;
    std::string List;
  };
  const TCase Cases[] = {
      // Written through the copy, and read into it: both.
      {"dereferenced later", {Ref(12, {TRefFlag::Set}), Ref(13, {TRefFlag::Read, TRefFlag::Dereferenced})}, "12rw"},
      {"element written later", {Ref(12, {TRefFlag::Set}), Ref(14, {TRefFlag::Set, TRefFlag::ElementFollows})}, "12rw"},
      {"only read later", {Ref(12, {TRefFlag::Set}), Ref(13, {TRefFlag::Read})}, "12r"},
      {"dereferenced before", {Ref(11, {TRefFlag::Read, TRefFlag::Dereferenced}), Ref(12, {TRefFlag::Set})}, "12r"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TUsageRun R;
    TPascalProcedure* S = R.Routine("S", 10, 16);
    TPascalVariable* Text = R.Var("Text");
    Text->PasTypeKind = ktUnicodeString;
    TPascalVariable* P = R.Var("P");
    P->PasTypeKind = ktPointer;
    for (const TRef& Rf : C.PointerRefs) P->GetRefs().Append(Rf);
    TRef Copy = Ref(12, {TRefFlag::Read, TRefFlag::Typecasted, TRefFlag::AssignSource});
    Copy.SetTag1(R.Type("PChar", ktPointer));
    // Tag1 holds the type the string is cast to and Tag4 the variable that receives the copy. Tag4
    // is what leads from the string to the later references of P.
    Copy.SetTag4(P);
    Text->GetRefs().Append(Copy);
    R.Paths.Paths[S] = {Path(0, 10, 16)};
    TUsageListsPtr Lists;
    R.Flags(Text, S, &Lists);
    EXPECT_EQ(Describe(Lists), std::vector<std::string>{C.List});
  }
}

}  // namespace
