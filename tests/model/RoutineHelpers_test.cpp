// Subprogram helpers, finding texts, source excerpts and byte-order marks.
#include "model/RoutineHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>

#include "model/AnalysisGlobals.h"
#include "model/ReferenceList.h"
#include "model/TypeHelpers.h"
#include "model/RefsDoubles.h"

using namespace kiv;
using namespace kivtest;

namespace {

// Checks the helpers for routines, finding texts, byte-order marks and finding lists against small
// models built by hand. TRefsRun supplies elements, module names, line texts and routine bodies,
// and a test changes one of these between calls to show which fact decides the answer. Helpers
// that need the usage or structure analysis get fakes with preset answers, so no source is parsed.
// Many tests build on the state left by their earlier steps, so their statements can't be
// reordered freely.
TEST(Subprogs, FindSubprogAtWalksTheBodiesInBeginOrder) {
  TRefsRun R;
  TPascalProcedure* a = R.Procedure("A");
  TPascalProcedure* nested = R.Procedure("Nested");
  TPascalProcedure* b = R.Procedure("B");
  // Nested lies wholly inside A. Position 13 is in both bodies and still yields A, because A
  // begins first.
  R.Lined->Bodies[0] = {{10, 20, a}, {12, 15, nested}, {30, 40, b}};
  // Both ends of a body belong to it: 10 and 20 give A, 40 gives B, while 9 and 41 give nothing. A
  // module without bodies and the module index -1 give null as well.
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
  // P needs A and B and has a default for C, so two or three arguments fit, while one is too few
  // and four are too many.
  const std::pair<int, bool> counts[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}};
  for (const auto& [n, ok] : counts) EXPECT_EQ(AcceptsArgCount(p, n), ok) << n;
  TPascalProcedure* fixed = R.Procedure("Fixed");
  R.Param("A", fixed, efValParam, integer);
  EXPECT_TRUE(AcceptsArgCount(fixed, 1));
  EXPECT_FALSE(AcceptsArgCount(fixed, 0));

  // Two empty parameter lists count as the same.
  EXPECT_TRUE(SameParamLists(R.Procedure("X"), R.Procedure("Y"), true));
  TPascalProcedure* q = R.Procedure("Q");
  R.Param("A", q, efValParam, integer);
  R.Param("B", q, efConstParam, integer);
  R.Param("D", q, efValParam, integer);
  // The last parameters, C and D, differ in name and in having a default value. The loose
  // comparison accepts that and the strict one, with true as third argument, doesn't.
  EXPECT_TRUE(SameParamLists(p, q, false));
  EXPECT_FALSE(SameParamLists(p, q, true));
  // A different passing kind separates the lists even in the loose comparison.
  q->GetParam(1)->SetParamKind(efVarParam);
  EXPECT_FALSE(SameParamLists(p, q, false));
  EXPECT_FALSE(SameParamLists(p, fixed, false));
}

TEST(Subprogs, RoutinesOfSameNameAndCallCandidates) {
  TRefsRun R;
  TPascalType* ta = R.Type("TA", ktClass);
  TPascalType* tb = R.Type("TB", ktClass);
  // Makes TA the ancestor of TB, which is how a1 can become a candidate for a call that names b1.
  tb->SetOwner(ta);
  TPascalStrucProcedure* a1 = R.Method("Load", ta);
  TPascalStrucProcedure* b1 = R.Method("Load", tb);
  TPascalStrucProcedure* b2 = R.Method("Load", tb);
  TPascalStrucProcedure* b3 = R.Method("Load", tb);
  // A function is kept in another symbol list than the procedures, so finding it shows that the
  // search covers both kinds of routine.
  TPascalStrucFunction* bf = R.G.Pools.TakePascalStrucFunction("Load", TLoc{0, 9}, efInterfaced_Scope, false,
                                                                 efPublic, 0, false);
  bf->SetOwner(tb);
  R.G.List(slMethodFunctions).Add(bf);
  R.Param("S", b2, efValParam);
  R.Param("S", b3, efValParam);
  R.Param("T", b3, efValParam)->SetDefaultParam(true);
  R.Param("S", a1, efValParam);
  // b1 is left without the overload directive.
  for (TAbsElement* e : std::initializer_list<TAbsElement*>{a1, b2, b3, bf}) e->SetDirective(drOverload);

  std::vector<TAbsElement*> same;
  // The starting routine is part of this result, in contrast to the candidates below. The
  // ancestor's a1 is absent, as the search stays within the owner TB.
  CollectRoutinesOfSameName(b1, same);
  EXPECT_EQ(same, (std::vector<TAbsElement*>{b1, b2, b3, bf}));

  std::vector<TAbsElement*> candidates;
  // With one argument, a1 and b2 fit exactly and b3 fits because T has a default. The function bf
  // takes none and drops out.
  CollectCallCandidates(b1, 0, 1, candidates);
  // b1 itself and routines that are not overloaded are never candidates;
  // the ancestor's overload counts.
  EXPECT_EQ(candidates, (std::vector<TAbsElement*>{a1, b2, b3}));
  candidates.clear();
  // Two arguments leave b3 alone, the one routine here with both S and T.
  CollectCallCandidates(b1, 0, 2, candidates);
  EXPECT_EQ(candidates, (std::vector<TAbsElement*>{b3}));
  candidates.clear();
  CollectCallCandidates(b1, 1, 1, candidates);  // no generic overloads
  EXPECT_TRUE(candidates.empty());
  std::vector<TAbsSubprog*> typed;
  // Without arguments bf is the match, since a1, b2 and b3 all need at least S.
  CollectCallCandidatesTyped(b1, 0, 0, typed);
  EXPECT_EQ(typed, (std::vector<TAbsSubprog*>{bf}));
  EXPECT_EQ(ElementIdKind(bf), ikFunction);
  EXPECT_EQ(ElementIdKind(b1), ikProcedure);
  EXPECT_EQ(ElementIdKind(ta), ikUnknown);
}

TEST(FindingTexts, DeclarationTexts) {
  TRefsRun R;
  TPascalType* integer = R.Predef("Integer", ktInt32);
  TPascalType* alias = R.Type("TCount", ktInt32);
  // With an underlying type set, the text names that type. TSimple has none and is shown by its
  // bare name.
  alias->SetPasType(integer);
  TPascalType* simple = R.Type("TSimple", ktSimple);
  TPascalType* rec = R.Type("TRec", ktRecord);
  TPascalConstant* c = R.G.Pools.TakePascalConstant("Max", TLoc{0, 2}, efInterfaced_Scope, ktInt64);
  TPascalVariable* v = R.Var("Count", integer);
  TPascalVariable* untyped = R.Var("Flag");
  // Flag has no type element, so its text has to come from the type kind.
  untyped->PasTypeKind = ktBoolean;
  const std::pair<TAbsElement*, const char*> cases[] = {
      {alias, "TCount = Integer"},   {simple, "TSimple"},   {rec, "TRec = Record"},
      {c, "Max : Signed 64-bit Integer"}, {v, "Count : Integer"}, {untyped, "Flag : Boolean"},
  };
  for (const auto& [element, text] : cases) {
    std::string got;
    GetElementDeclText(element, got);
    EXPECT_EQ(got, text);
  }
  // For a type with this name the declaration text stops after the variable, without a colon or
  // type.
  TPascalType* hidden = R.Type("@Anonymous", ktRecord);
  TPascalVariable* anon = R.Var("Anon", hidden);
  std::string got;
  GetElementDeclText(anon, got);
  EXPECT_EQ(got, "Anon");
}

TEST(FindingTexts, SourceExcerptAndModuleLines) {
  TRefsRun R;
  R.Lined->Lines[0] = {"unit Unit1;", "", "  interface  ", "uses X;", "implementation"};
  std::string text;
  SourceExcerpt(R.G, TLoc{0, 3}, text);
  EXPECT_EQ(text, "...\r\n1     unit Unit1;\r\n2     \r\n3       interface  \r\n4     uses X;\r\n...");
  // Lines that cannot be read end the excerpt.
  SourceExcerpt(R.G, TLoc{0, 12}, text);
  EXPECT_EQ(text, "...\r\n3       interface  \r\n4     uses X;\r\n5     implementation\r\n...");
  // Module 2 has no line texts, so just the frame remains.
  SourceExcerpt(R.G, TLoc{2, 0}, text);
  EXPECT_EQ(text, "...\r\n...");
  // Positions at the ends of the integer range give the frame alone.
  for (int32_t position : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    // Going ten lines back from the minimum, or adding one to the maximum for a line number, would
    // leave the int32_t range.
    SourceExcerpt(R.G, TLoc{0, position}, text);
    EXPECT_EQ(text, "...\r\n...");
  }

  TStringList lines;
  // Unlike the excerpt, this trims the lines and drops empty ones: five source lines become four
  // entries. An end position of 20, past the last line, does no harm.
  AddModuleLines(R.G, lines, 0, 0, 20);
  ASSERT_EQ(lines.GetCount(), 4);
  EXPECT_EQ(lines.Get(1), "interface");
  EXPECT_EQ(lines.Get(3), "implementation");
}

TEST(FindingTexts, ByteOrderMarks) {
  // Entries with zero bytes pass an explicit length, because a string built from a plain literal
  // would end at the first zero.
  const struct {
    std::string Bytes;
    int Length;
    TBomEncoding Encoding;
  } cases[] = {
      {"", 0, TBomEncoding::None},
      {"\xFF", 0, TBomEncoding::None},
      {"\xFF\xFE", 2, TBomEncoding::Utf16LE},
      {"\xFE\xFF", 2, TBomEncoding::Utf16BE},
      {"\xEF\xBB", 0, TBomEncoding::None},
      {"\xEF\xBB\xBF", 3, TBomEncoding::Utf8},
      {"\xEF\xBB\xBFunit", 3, TBomEncoding::Utf8},
      {std::string("\xFF\xFE\x41\x00", 4), 2, TBomEncoding::Utf16LE},
      // The UTF-32 marks begin like UTF-16 ones but are not taken for them.
      {std::string("\xFF\xFE\x00\x00", 4), 4, TBomEncoding::Utf32LE},
      {std::string("\x00\x00\xFE\xFF", 4), 4, TBomEncoding::Utf32BE},
      {std::string("\xFF\xFE\x00", 3), 2, TBomEncoding::Utf16LE},
      {"unit", 0, TBomEncoding::None},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.Bytes);
    // Starts with a value other than None, so the rows expecting None show that the function does
    // write its output.
    TBomEncoding encoding = TBomEncoding::Utf8;
    EXPECT_EQ(DetectStreamEncoding(in, encoding), c.Length) << c.Bytes.size();
    EXPECT_EQ(encoding, c.Encoding) << c.Bytes.size();
    // The stream is rewound to its start.
    EXPECT_EQ(in.tellg(), 0);
    // Reading again proves that the stream is still usable. Detection can run into the end of a
    // short input, and error bits left set would make get() fail.
    if (!c.Bytes.empty()) {
      // get() returns a byte as a value from 0 to 255. Without the cast, 0xFF would become -1
      // where char is signed and never match.
      EXPECT_EQ(in.get(), static_cast<unsigned char>(c.Bytes[0]));
    }
  }
}

TEST(FindingLists, IssueLocationsAndStructures) {
  TRefsRun R;
  TPascalVariable* x = R.Var("X");
  TPascalVariable* y = R.Var("Y");
  TLocList locs(4, 4);
  TQbxList elems(4);
  TStringList texts;
  // Without the allow flag a location is taken once, whatever the element. With it, the same
  // location may be listed again for another element, but not for the same pair.
  AddIssueLocation(locs, elems, TLoc{0, 1}, false, "first", &texts, x);
  AddIssueLocation(locs, elems, TLoc{0, 1}, false, "same place", &texts, y);  // place taken
  AddIssueLocation(locs, elems, TLoc{0, 1}, true, "allowed", &texts, y);
  AddIssueLocation(locs, elems, TLoc{0, 1}, true, "listed pair", &texts, y);
  // No text list is given, so the location is added alone. That makes three locations but two
  // texts.
  AddIssueLocation(locs, elems, TLoc{0, 2}, false, "", nullptr, x);
  EXPECT_EQ(locs.Count(), 3);
  EXPECT_EQ(texts.GetCount(), 2);
  EXPECT_EQ(texts.Get(1), "allowed");
  EXPECT_TRUE(IsLocElemListed(locs, elems, TLoc{0, 1}, y));
  // This location was listed with x, so asking for it with y fails: both parts of the pair must
  // match.
  EXPECT_FALSE(IsLocElemListed(locs, elems, TLoc{0, 2}, y));

  // A minimal control structure whose body runs from Start to End.
  struct TLoop : IControlStructure {
    TLoc Start, End;
    TLoop(TLoc S, TLoc E) : Start(S), End(E) {}
    TLoc StartLoc() const override { return Start; }
    bool InBody(const TLoc& L) const override { return LocInRange(L, Start, End); }
  };
  // The innermost structure is the one that contains the place and starts last. At 15 that is b or
  // c, at 22 b has already ended, and at 28 only a is left. Listing far first shows that a
  // structure elsewhere is passed over.
  TLoop a{{0, 10}, {0, 30}}, b{{0, 12}, {0, 20}}, c{{0, 12}, {0, 25}}, far{{0, 50}, {0, 60}};
  IControlStructure* const listA[] = {&far, &a};
  IControlStructure* const listB[] = {&b};
  IControlStructure* const listC[] = {&c};
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 15}, listA, listB, listC), &b);  // b and c tie: the earlier list
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 22}, listA, listB, listC), &c);
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 28}, listA, listB, listC), &a);
  EXPECT_EQ(InnermostStructureAt(TLoc{0, 40}, listA, listB, listC), nullptr);
}

TEST(FindingLists, NameValuePairsAndDuplicateGuids) {
  TStringList names, values;
  // Outer blanks are trimmed and both names and values become lower case. An entry without "="
  // still adds an empty value, which keeps the two lists parallel.
  SplitNameValuePairs("  Sect=WARN;Check;Num=12 ", names, values);
  ASSERT_EQ(names.GetCount(), 3);
  EXPECT_EQ(names.Get(0), "sect");
  EXPECT_EQ(values.Get(0), "warn");
  EXPECT_EQ(names.Get(1), "check");
  EXPECT_EQ(values.Get(1), "");
  EXPECT_EQ(values.Get(2), "12");

  TRefsRun R;
  TGuid g1, g2;
  g1.D1 = 1;
  g2.D1 = 2;
  for (auto [g, loc] : {std::pair{g1, TLoc{0, 1}}, {g2, TLoc{0, 2}}, {g1, TLoc{0, 3}}, {g1, TLoc{0, 4}}})
    R.G.Collected.GuidObjects.emplace_back(g, loc);
  std::vector<const TGuidObject*> dups;
  CollectDuplicateGuids(R.G, dups);
  // Every object whose GUID occurs more than once is listed, the first one included, in the order
  // of collection. g2 occurs once and is left out.
  ASSERT_EQ(dups.size(), 3u);
  EXPECT_EQ(dups[0]->Location, (TLoc{0, 1}));
  EXPECT_EQ(dups[1]->Location, (TLoc{0, 3}));
  EXPECT_EQ(dups[2]->Location, (TLoc{0, 4}));
}

TEST(Subprogs, OutsideTryAndNesting) {
  TRefsRun R;
  TPascalType* form = R.Type("TForm1", ktClass);
  TPascalStrucProcedure* destroy = R.Method("FormDestroy", form, TLoc{0, 10});
  TPascalStrucProcedure* work = R.Method("Work", form, TLoc{0, 20});
  R.Lined->Bodies[0] = {{10, 15, destroy}, {20, 25, work}};
  TFakeStructures structures;
  // FormDestroy is set up just like Work, in the same form and with the same structures, yet isn't
  // reported.
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, TLoc{0, 12}, structures));
  EXPECT_TRUE(IsOutsideTryInSubprog(R.G, TLoc{0, 22}, structures));
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, TLoc{0, 30}, structures));  // in no routine
  TModuleBlock* final = R.Block(TLoc{0, 40}, efFinal_Block);
  // A call from a finalization block turns the answer for Work from true to false, though its body
  // and location are unchanged.
  work->CalledBy.push_back(final);
  EXPECT_FALSE(IsOutsideTryInSubprog(R.G, TLoc{0, 22}, structures));

  TPascalProcedure* outer = R.Procedure("Outer");
  TPascalProcedure* inner = R.Procedure("Inner");
  inner->SubprogOwner = outer;
  TPascalVariable* a = R.Var("A");
  TPascalVariable* b = R.Var("B");
  a->SubprogOwner = outer;
  b->SubprogOwner = inner;
  // A belongs to Outer and B to Inner, which lies inside Outer, so A is nested one level less.
  EXPECT_TRUE(IsLessNested(a, b));
  EXPECT_FALSE(IsLessNested(b, a));
  inner->SubprogOwner = outer;
  outer->SubprogOwner = inner;  // a cycle from malformed nesting ends
  // The two routines now own each other, so a walk up the owners that waits for null would not
  // end.
  EXPECT_FALSE(IsLessNested(a, a));

  TPascalFunction* supports = R.Function("Supports", TLoc{2, 3});
  // The unit name is accepted with its System prefix, but MySysUtils is refused: ending in the
  // right letters is not enough.
  R.Lined->Names[2] = "System.SysUtils";
  EXPECT_TRUE(IsSysUtilsSupports(supports));
  R.Lined->Names[2] = "MySysUtils";
  EXPECT_FALSE(IsSysUtilsSupports(supports));

  TJumpLabel* label = R.G.Pools.TakeJumpLabel("L1", TLoc{0, 21}, efLocal_Scope);
  R.G.List(slLabels).Add(label);
  // The label already lies at position 21, inside the body of Work. It counts only after
  // SubprogOwner is set, so ownership decides and not the location.
  EXPECT_FALSE(HasJumpLabels(work));
  label->SubprogOwner = work;
  EXPECT_TRUE(HasJumpLabels(work));
  EXPECT_FALSE(HasJumpLabels(nullptr));
}

TEST(Subprogs, ExemptFromUnused) {
  TRefsRun R;
  TPascalType* intf = R.Type("IThing", ktInterface);
  TPascalType* cls = R.Type("TThing", ktClass);
  TPascalStrucProcedure* inIntf = R.Method("Run", intf);
  TPascalStrucProcedure* plain = R.Method("Plain", cls);
  EXPECT_FALSE(IsExemptFromUnused(plain));
  // The message directive alone exempts a method that was not exempt a moment before.
  plain->SetDirective(drMessage);
  EXPECT_TRUE(IsExemptFromUnused(plain));
  EXPECT_FALSE(IsExemptFromUnused(inIntf));
  // A method declared in an interface depends on that interface: it becomes exempt once the
  // interface must be kept.
  intf->SetMustKeep(true);  // the interface is used
  EXPECT_TRUE(IsExemptFromUnused(inIntf));

  TPascalProcedure* ext = R.Procedure("Ext");
  TPascalParameter* p = R.Param("X", ext, efValParam);
  EXPECT_FALSE(IsExemptFromUnused(p));
  // A parameter of an external routine is exempt through the directive of its owner, not through a
  // flag of its own.
  ext->SetDirective(drExternal);
  EXPECT_TRUE(IsExemptFromUnused(p));

  TPascalType* en = R.Type("TColor", ktEnum);
  TPascalConstant* red = R.G.Pools.TakePascalConstant("Red", TLoc{0, 2}, efInterfaced_Scope, ktEnum);
  red->SetOwner(en);
  EXPECT_FALSE(IsExemptFromUnused(en));
  // Possible use of a single constant is enough to exempt the enumeration that owns it.
  red->SetPossiblyUsed(true);
  EXPECT_TRUE(IsExemptFromUnused(en));
}

// The usage analysis hands back prepared path lists.
class TPathLists : public TListOfRefLists {
 public:
  std::vector<std::unique_ptr<TRefList>> Lists;
  int Count() const override { return static_cast<int>(Lists.size()); }
  TRefList* Items(int Index) const override { return Lists[static_cast<size_t>(Index)].get(); }
};

// Ignores its arguments and returns the preset Result together with the prepared paths. The list
// is shared, so a path added later shows up in the next call.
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
  // The returned reference stays valid when more paths are added, because each list is held by its
  // own pointer and doesn't move when the vector grows.
  TRefList& AddPath() {
    Paths->Lists.push_back(std::make_unique<TRefList>(8, 0));
    return *Paths->Lists.back();
  }
};

class TRegions : public TFakeStructures {
 public:
  // Preset answer to whether two locations lie in the same conditional region.
  bool Same = true;
  bool IsInSameConditional(const TLoc&, const TLoc&) const override { return Same; }
};

TEST(Subprogs, FunctionsThatCanReturnNil) {
  TRefsRun R;
  TPascalFunction* f = R.Function("Find");
  // Add returns indexes from 1 upwards, since index 0 is the placeholder for no expression.
  const int32_t nilExpr = R.Exprs->Add(5);
  const int32_t otherExpr = R.Exprs->Add(4);
  // Builds a write at position Pos whose assigned value is the expression Expr.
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
  // Once the two writes lie in different regions, the second may be skipped at run time, so the
  // nil from position 3 can survive.
  regions.Same = false;
  EXPECT_TRUE(CanReturnNil(f, usage, regions));
  regions.Same = true;
  usage.AddPath().Append(set(nilExpr, 8));  // a second path ends with nil
  EXPECT_TRUE(CanReturnNil(f, usage, regions));
  // The paths still contain a nil, but with these results they must not be consulted.
  for (uint16_t noPaths : {0, 2}) {
    usage.Result = noPaths;
    EXPECT_FALSE(CanReturnNil(f, usage, regions));
  }
  // Restored because the check of fromCall below needs CanReturnNil to look at the paths again.
  usage.Result = 1;

  // A reference releases its element when it frees it, sets it to nil, or
  // sets it from a function that can return nil.
  TRef fromCall;
  fromCall.Flags = MakeRefFlags({TRefFlag::Set});
  // Tag4 names the element the value comes from, here the function f, so the answer follows what
  // CanReturnNil says about f.
  fromCall.SetTag4(f);
  EXPECT_TRUE(IsReleasingRef(fromCall, R.G, usage, regions));
  usage.Result = 0;
  EXPECT_FALSE(IsReleasingRef(fromCall, R.G, usage, regions));
  // Result is still 0 here, so a direct nil is recognized without the usage analysis.
  EXPECT_TRUE(IsReleasingRef(set(nilExpr, 9), R.G, usage, regions));
  TRef freed;
  freed.Flags = MakeRefFlags({TRefFlag::Freed});
  EXPECT_TRUE(IsReleasingRef(freed, R.G, usage, regions));
  EXPECT_FALSE(IsReleasingRef(EmptyRef, R.G, usage, regions));
}

TEST(Subprogs, InterfaceMethodsAndImplementors) {
  TRefsRun R;
  TPascalType* intf = R.Type("IThing", ktInterface);
  TPascalType* cls = R.Type("TThing", ktClass);
  cls->AddInterface(intf);
  TPascalStrucProcedure* declared = R.Method("Run", intf);
  TPascalStrucProcedure* impl = R.Method("Run", cls);
  R.Method("Stop", cls);
  // Goes from the class method to its declaration in the interface. FindSoleImplementorMember
  // below goes the opposite way and succeeds as TThing is the one class implementing IThing.
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), declared);
  EXPECT_EQ(FindInterfaceMemberByName(impl, cls, R.G.List(slMethodProcedures)), declared);
  TAbsSubprog* member = nullptr;
  ASSERT_TRUE(FindSoleImplementorMember(declared, member));
  EXPECT_EQ(member, impl);
  // With the extra parameter the signatures differ, so the match by signature ends. The search by
  // name in the module still finds the interface's Run and skips impl itself.
  R.Param("Speed", impl, efValParam);  // another signature
  EXPECT_EQ(FindImplementedInterfaceMethod(impl, cls), nullptr);
  EXPECT_EQ(FindSameNameInModule(R.G.List(slMethodProcedures), impl), declared);
}

}  // namespace
