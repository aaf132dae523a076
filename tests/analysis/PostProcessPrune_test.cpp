// The pruning and filtering after parsing, each shown by what is left of
// the lists of a small parsed project.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "PostProcessRun.h"
#include "flow/CodeStructures.h"
#include "source/SourceModules.h"

namespace kivtest {
namespace {

using kiv::TAnalysisGlobals;
using kiv::TLoc;

// Parses small projects and then applies either a single pruning step or the whole sequence,
// comparing the lists with what may still be reported. What is to disappear is mostly asserted to
// be there first, so that its absence afterwards can be put down to the pruning. TRunSetup carries
// the two settings that matter: whether lines marked VRTOFF are suppressed, and which folder is
// excluded. Several collections are parallel lists joined by index, and the tests check that
// filtering keeps them in step. Locations are a module index and a line counted from 0.
const TRunSetup kSuppress{true, ""};

// "Dummy" appears at the start of a name, inside one and as a whole name in capitals. Quiet stands
// on a marked line, Local inside a routine, and InIntf and InClass are the same kind of parameter,
// one in an interface and one in a class.
const std::string kNames =
    "unit Main;\n"
    "interface\n"
    "const DummyConst = 1; Plain = 2;\n"
    "var MyDummyVar, Kept: Integer;\n"
    "    Quiet: Integer; // VRTOFF\n"
    "type\n"
    "  IFoo = interface\n"
    "    procedure Bar(InIntf: Integer);\n"
    "  end;\n"
    "  TFoo = class\n"
    "    procedure Bar(InClass: Integer);\n"
    "  end;\n"
    "implementation\n"
    "procedure TFoo.Bar(InClass: Integer); begin end;\n"
    "procedure P;\n"
    "var DUMMY, Local: Integer;\n"
    "begin\n"
    "  DUMMY := 0; Local := DUMMY;\n"
    "end;\n"
    "end.\n";

TEST(PostProcessPrune, SymbolListsKeepOnlyWhatMayBeReported) {
  struct TCase {
    bool IncludeLocals;
    bool Suppression;
  };
  for (const TCase C : {TCase{true, false}, TCase{false, false}, TCase{true, true}}) {
    TPostParseRun Run(TProjectFiles{{"Main.pas", kNames}},
                      TRunSetup{C.Suppression, ""});
    ASSERT_EQ(Run.Error, "");
    const std::string Case = std::string("locals ") + (C.IncludeLocals ? "on" : "off") + ", suppression " +
                             (C.Suppression ? "on" : "off");
    // Shows that parsing did list the names whose absence is expected below.
    ASSERT_TRUE(Run.Lists(kiv::slVariables, "MyDummyVar")) << Case;
    ASSERT_TRUE(Run.Lists(kiv::slParameters, "InIntf")) << Case;
    // Set after parsing: the scope is read by the pruning, so one parsed model serves either
    // setting.
    Run.Scope().IncludeLocals = C.IncludeLocals;
    for (const kiv::TSymbolList L : kiv::PrunedSymbolLists()) kiv::PruneSymbolList(Run.Scope(), L);
    // A step of its own, because the locals setting does not cover it: with locals on, InClass
    // stays and InIntf must still go.
    kiv::PruneInterfaceMethodParams(Run.Globals());

    EXPECT_FALSE(Run.Lists(kiv::slVariables, "MyDummyVar")) << Case;
    EXPECT_FALSE(Run.Lists(kiv::slVariables, "Dummy")) << Case;
    EXPECT_FALSE(Run.Lists(kiv::slConstants, "DummyConst")) << Case;
    EXPECT_TRUE(Run.Lists(kiv::slConstants, "Plain")) << Case;
    EXPECT_TRUE(Run.Lists(kiv::slVariables, "Kept")) << Case;
    EXPECT_EQ(Run.Lists(kiv::slVariables, "Local"), C.IncludeLocals) << Case;
    // The mark on the line of Quiet counts only while suppression is honoured; without it Quiet is
    // an ordinary variable.
    EXPECT_EQ(Run.Lists(kiv::slVariables, "Quiet"), !C.Suppression) << Case;
    EXPECT_FALSE(Run.Lists(kiv::slParameters, "InIntf")) << Case;
    EXPECT_EQ(Run.Lists(kiv::slParameters, "InClass"), C.IncludeLocals) << Case << ": parameters are local";
    EXPECT_TRUE(Run.Lists(kiv::slTypes, "TFoo")) << Case;
    EXPECT_TRUE(Run.Lists(kiv::slModules, "Main")) << Case;
    for (const kiv::TSymbolList L : kiv::PrunedSymbolLists())
      for (const kiv::TAbsElement* E : Run.Globals().List(L).Items) {
        ASSERT_NE(E, nullptr);
        EXPECT_FALSE(E->IsPredefined()) << E->GetName();
      }
  }
}

// The compiler's own routines leave the lists; their names, with their
// capitals, are kept for the checks that ask whether a name is one of them.
TEST(PostProcessPrune, DroppedPredefinedNamesAreKeptInTheDictionary) {
  // The unit declares nothing, so every function in the list is one of the predefined ones and the
  // list must end up empty.
  TPostParseRun Run(TProjectFiles{{"Main.pas", "unit Main;\ninterface\nimplementation\nend.\n"}});
  ASSERT_EQ(Run.Error, "");
  std::vector<std::string> Functions;
  // The names are copied before RunAll, which takes these elements out of the list.
  for (const kiv::TAbsElement* E : Run.Globals().List(kiv::slFunctions).Items)
    if (E != nullptr && E->IsPredefined()) Functions.push_back(E->GetName());
  // Without this the loop over the names could pass by having nothing to check.
  ASSERT_FALSE(Functions.empty());
  Run.RunAll();

  EXPECT_EQ(Run.Globals().List(kiv::slFunctions).Count(), 0);
  const int32_t T = Run.Globals().LookupName("t");
  for (const std::string& Name : Functions) {
    kiv::TAbsElement* Value = nullptr;
    ASSERT_TRUE(Run.Dictionary().TryGetValue(kiv::UpperCase(Name), Value)) << Name;
    // The key is in upper case, but the element behind it keeps its own capitals.
    EXPECT_EQ(Value->GetName(), Name);
  }
  // No parameter, field or placeholder type T left a name behind.
  int Entries = 0;
  for (const auto& [Atom, E] : Run.Globals().PredefinedElements) {
    (void)Atom;
    kiv::TAbsElement* Value = nullptr;
    // Passes over an element that has no entry, and one whose name leads to a different element,
    // so that only elements actually in the dictionary are judged.
    if (!Run.Dictionary().TryGetValue(E->GetName(), Value) || Value != E) continue;
    ++Entries;
    EXPECT_FALSE(E->IsParameter() || E->IsField()) << E->GetName();
    EXPECT_NE(E->NameId, T);
  }
  // Shows that the loop did judge some entries and did not skip them all.
  EXPECT_GT(Entries, 0);
}

// A unit in an excluded folder is parsed, but nothing of it is reported.
TEST(PostProcessPrune, ElementsAndStructuresOfExcludedUnitsAreDropped) {
  // Builds a unit whose form class has one button: "Near" gives TNearForm with NearButton. Dfm
  // builds the form file to match, with NearForm and NearButton, so the names must be kept alike
  // in both.
  const auto Form = [](const std::string& Name) {
    return "unit " + Name + ";\ninterface\ntype\n  T" + Name + "Form = class\n    " + Name +
           "Button: TObject;\n  end;\nimplementation\n{$R *.dfm}\nend.\n";
  };
  const auto Dfm = [](const std::string& Name) {
    return "object " + Name + "Form: T" + Name + "Form\n  object " + Name + "Button: TButton\n  end\nend\n";
  };
  // Near and Far have the same content apart from the name, and only Far lies in the excluded
  // folder "lib". Lib lies there too and supplies a variable, a routine and an if statement.
  TPostParseRun Run(TProjectFiles{{"Prog.dpr",
                                   "program Prog;\nuses Lib in 'lib/Lib.pas', Near, Far in 'lib/Far.pas';\n"
                                   "begin\n  Run;\nend.\n"},
                                  {"lib/Lib.pas",
                                   "unit Lib;\ninterface\nvar Shared: Integer;\nprocedure Run;\nimplementation\n"
                                   "procedure Run;\nbegin\n  if Shared = 0 then Shared := 1;\nend;\nend.\n"},
                                  {"Near.pas", Form("Near")},
                                  {"Near.dfm", Dfm("Near")},
                                  {"lib/Far.pas", Form("Far")},
                                  {"lib/Far.dfm", Dfm("Far")}},
                    TRunSetup{false, "lib"});
  ASSERT_EQ(Run.Error, "");
  kiv::TCodeStructures& S = *kiv::RunCodeStructures(Run.Globals());
  // All three must be listed before the run. The first also makes it valid to take the front of
  // the search for Shared below.
  ASSERT_TRUE(Run.Lists(kiv::slVariables, "Shared"));
  ASSERT_TRUE(Run.Lists(kiv::slDfmObjects, "FarButton"));
  ASSERT_TRUE(Run.Lists(kiv::slDfmObjects, "NearButton"));
  // A structure of the excluded module, as the parser would list it.
  const kiv::TModIndex LibIdx = Run.All(kiv::slVariables, "Shared").front()->GetModIdx();
  S.NewIf(TLoc{LibIdx, 7}, nullptr);
  // The counterpart in module 0, the program itself: it has to survive, while no if structure may
  // be left.
  S.NewWhile(TLoc{0, 3}, nullptr);
  Run.RunAll();
  EXPECT_FALSE(Run.Lists(kiv::slVariables, "Shared"));
  EXPECT_FALSE(Run.Lists(kiv::slProcedures, "Run"));
  EXPECT_GT(Run.Globals().List(kiv::slModuleBlocks).Count(), 0);
  EXPECT_TRUE(Run.Lists(kiv::slDfmObjects, "NearForm"));
  EXPECT_TRUE(Run.Lists(kiv::slDfmObjects, "NearButton"));
  EXPECT_FALSE(Run.Lists(kiv::slDfmObjects, "FarButton"));
  EXPECT_TRUE(Run.Lists(kiv::slModules, "Near"));
  EXPECT_FALSE(Run.Lists(kiv::slModules, "Far"));
  // Goes through every symbol list, not just those named above, so an element of Lib left in any
  // of them is noticed.
  for (int L = 0; L < kiv::kSymbolListCount; ++L)
    for (const kiv::TAbsElement* E : Run.Globals().SymbolLists[L].Items) EXPECT_NE(E->GetModIdx(), LibIdx);
  EXPECT_TRUE(S.IfStructures.empty());
  EXPECT_EQ(S.WhileStructures.size(), 1u);
}

// Location lists are filtered only when suppressed lines are honoured; the
// structure lists lose the structures of unreported modules in any case.
TEST(PostProcessPrune, LocationListsFollowSuppressionStructureListsDoNot) {
  for (const bool Suppression : {false, true}) {
    TPostParseRun Run(TProjectFiles{{"Main.pas",
                                     "unit Main;\ninterface\nimplementation\nprocedure P;\nbegin\n"
                                     "  begin end;\n"
                                     "  begin end; // VRTOFF\n"
                                     "end;\nend.\n"}},
                      TRunSetup{Suppression, ""});
    ASSERT_EQ(Run.Error, "");
    kiv::TCodeStructures& S = *kiv::RunCodeStructures(Run.Globals());
    const TLoc Reported{0, 5}, Suppressed{0, 6}, Foreign{1, 3}, Nowhere{-1, -1};
    // Removes what parsing listed for the two empty blocks, so that exactly the four entries below
    // are filtered.
    S.StatementlessBlocks.clear();
    for (const TLoc& L : {Reported, Suppressed, Foreign, Nowhere})
      S.StatementlessBlocks.push_back({L, kiv::TBlockKind::Statement});
    S.WithShadowLocs->Clear();
    S.WithShadowElements.Clear();
    // Only the addresses matter: each marks one entry, so that a location and its element can be
    // matched after filtering.
    int Tags[4] = {};
    for (int I = 0; I < 4; ++I) {
      const TLoc Each[] = {Reported, Suppressed, Foreign, Nowhere};
      S.WithShadowLocs->Add(Each[I]);
      S.WithShadowElements.Add(&Tags[I]);
    }
    // The loops are added in the reverse order of their lines, which lets the result show that
    // filtering keeps the order of the list and does not sort it.
    S.NewFor(Foreign, nullptr);
    S.NewFor(Suppressed, nullptr);
    S.NewFor(Reported, nullptr);
    kiv::FilterLocLists(Run.Globals(), S);
    kiv::FilterStructureLists(Run.Globals(), S);

    std::vector<TLoc> Kept;
    for (const kiv::TStatementlessBlock& B : S.StatementlessBlocks) Kept.push_back(B.EndLoc);
    const std::vector<TLoc> All{Reported, Suppressed, Foreign, Nowhere};
    // With suppression off nothing is removed, not even Foreign and Nowhere; with it on, only
    // Reported is left.
    EXPECT_EQ(Kept, Suppression ? std::vector<TLoc>(1, Reported) : All);
    // Locations and elements are joined by index, so an entry has to leave both lists at once.
    // Reported comes first in either case and must still have its own tag.
    ASSERT_EQ(S.WithShadowElements.GetCount(), S.WithShadowLocs->Count());
    EXPECT_EQ(S.WithShadowElements.GetItem(0), &Tags[0]);
    std::vector<TLoc> Fors;
    for (const kiv::TForStructure* F : S.ForStructures) Fors.push_back(F->StartLoc);
    // Foreign is gone whatever the setting, and the other two stand in the order they were added.
    // The suppressed loop goes only when suppression is honoured.
    const std::vector<TLoc> Unsuppressed{Suppressed, Reported};
    EXPECT_EQ(Fors, Suppression ? std::vector<TLoc>(1, Reported) : Unsuppressed);
  }
}

TEST(PostProcessPrune, AmbiguousUnitReferencesAndBadCaseOccurrences) {
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                                   "unit Main;\ninterface\nimplementation\n"
                                   "var Value: Integer;\n"
                                   "procedure P;\nbegin\n"
                                   "  VALUE := 1;\n"
                                   "  value := 2; // VRTOFF\n"
                                   "end;\nend.\n"}},
                    kSuppress);
  ASSERT_EQ(Run.Error, "");
  kiv::TCodeStructures& S = *kiv::RunCodeStructures(Run.Globals());
  int Tags[4] = {};
  const TLoc Locs[] = {{0, 6}, {0, 6}, {0, 7}, {-1, -1}};
  const char* Texts[] = {"A, B", "A, B ,  ", "A, B", "C"};
  for (int I = 0; I < 4; ++I) {
    S.AmbiguousUnitRefLocs->Add(Locs[I]);
    S.AmbiguousUnitRefElements.Add(&Tags[I]);
    S.AmbiguousUnitRefTexts->Add(Texts[I]);
  }
  // Another element whose every odd spelling lies on suppressed lines.
  int Other = 0;
  S.BadCaseElements->Add("VaLuE", TLoc{0, 7}, kiv::BadCaseIdOf(&Other));
  const int32_t Before = S.BadCaseElements->Count();
  // One entry comes from parsing, for Value, and one was just added.
  ASSERT_GE(Before, 2);

  kiv::FilterAmbiguousUnitRefs(Run.Globals());
  ASSERT_EQ(S.AmbiguousUnitRefLocs->Count(), 1);
  EXPECT_EQ((*S.AmbiguousUnitRefLocs)[0], Locs[0]);
  EXPECT_EQ(S.AmbiguousUnitRefElements.GetItem(0), &Tags[0]);
  EXPECT_EQ(S.AmbiguousUnitRefTexts->Get(0), "A, B");

  kiv::FilterBadCaseElements(Run.Globals());
  EXPECT_EQ(S.BadCaseElements->Count(), Before - 1);
  for (const auto& E : S.BadCaseElements->GetList()) {
    EXPECT_NE(E->Id, kiv::BadCaseIdOf(&Other));
    for (const kiv::TBadCaseLocation& L : E->Locations) EXPECT_NE(L.Loc.Position, 7);
  }
}

TEST(PostProcessPrune, GenericInstancesLeaveTheRoutineLists) {
  TPostParseRun Run(TProjectFiles{{"Main.pas",
                                   "unit Main;\ninterface\ntype\n"
                                   "  TBox<T> = class\n    procedure Put(V: T);\n  end;\n"
                                   "var B: TBox<Integer>;\n"
                                   "implementation\n"
                                   "procedure TBox<T>.Put(V: T); begin end;\n"
                                   "end.\n"}});
  ASSERT_EQ(Run.Error, "");
  // Searches the list anew at each call, so the same expression shows the state before and after
  // the pruning.
  const auto Puts = [&] { return Run.All(kiv::slMethodProcedures, "Put"); };
  ASSERT_GE(Puts().size(), 1u);
  kiv::PruneGenericInstances(Run.Globals(), kiv::slMethodProcedures);
  ASSERT_EQ(Puts().size(), 1u);
  const auto* Owner = kiv::AsBase(Puts().front())->Owner;
  ASSERT_NE(Owner, nullptr);
  // The Put that is left belongs to the generic class itself; the one of the instance
  // TBox<Integer> must not be the survivor.
  EXPECT_TRUE(Owner->IsGeneric());
  EXPECT_FALSE(Owner->IsGenericInstance());
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// The numbers beside the lines count from 0 at the unit line, and the expected triples use them: a
// line added or removed here shifts them all. Two units made from this text differ only in their
// name, so their pairs lie on the same lines.
std::string DuplicatesUnit(const std::string& Name) {
  return "unit " + Name +
         ";\n"
         "interface\n"
         "procedure Z;\n"
         "implementation\n"
         "procedure Z;\n"
         "var I, X: Integer;\n"
         "begin\n"                 // 6
         "  X := 1;\n"             // 7
         "  X := 1;\n"             // 8: outside any structure
         "  for I := 0 to 1 do\n"  // 9
         "  begin\n"
         "    X := 2;\n"           // 11
         "    X := 2;\n"           // 12: in the same loop
         "  end;\n"
         "  while X > 0 do\n"      // 14
         "    X := X - 1;\n"       // 15
         "end;\n"
         "end.\n";
}

// Kept: the pairs whose two lines lie in the same innermost structure (or
// both in none); then ordered by module name without regard to case and by
// line, pairs that compare equal staying in the order parsing met them.
TEST(PostProcessPrune, DuplicateLinesInOneStructureSortedStably) {
  // The names are chosen for the sort: without regard to case "alpha" comes before "Zeta", but by
  // character codes "Z" (90) would come before "a" (97).
  TPostParseRun Run(TProjectFiles{{"Prog.dpr", "program Prog;\nuses Zeta, alpha;\nbegin\n  Z;\nend.\n"},
                                  {"Zeta.pas", DuplicatesUnit("Zeta")},
                                  {"alpha.pas", DuplicatesUnit("alpha")}});
  ASSERT_EQ(Run.Error, "");
  kiv::TSourceModuleList& Modules = *Run.Globals().SourceModules;
  const kiv::TModIndex Zeta = Modules.IndexOf("Zeta"), Alpha = Modules.IndexOf("alpha");
  ASSERT_GT(Zeta, 1);
  // Parsing order is the reverse of the name order, so the sort has to move entries to give the
  // expected result.
  ASSERT_GT(Alpha, Zeta);
  // A reference to the run's own list: the pairs pushed below are what FixDuplicateLines gets, and
  // Triples shows its result.
  std::vector<kiv::TDuplicateLine>& Lines = Run.Globals().Collected.DuplicateLines;
  using TTriple = std::tuple<kiv::TModIndex, int32_t, int32_t>;
  const auto Triples = [&] {
    std::vector<TTriple> T;
    for (const kiv::TDuplicateLine& D : Lines) T.emplace_back(D.ModuleIndex, D.Line, D.RepeatedLine);
    return T;
  };
  // Each triple is module, later line, earlier line. Parsing gives them by module in the order of
  // the uses clause.
  ASSERT_EQ(Triples(), (std::vector<TTriple>{{Zeta, 8, 7}, {Zeta, 12, 11}, {Alpha, 8, 7}, {Alpha, 12, 11}}));
  // Pairs across structures, and a second pair at one line.
  Lines.push_back({Alpha, 15, 12});  // while body and for body
  Lines.push_back({Zeta, 11, 7});    // for body and outside
  Lines.push_back({Alpha, 8, 6});
  // Added last, yet it belongs before the other pairs of Zeta because its line is 7.
  Lines.push_back({Zeta, 7, 6});
  // Done before FixDuplicateLines, which has to tell the innermost structure of each line.
  kiv::IndexCodeStructures(*kiv::RunCodeStructures(Run.Globals()));

  kiv::FixDuplicateLines(Run.Globals());
  // Eight pairs go in and six come out. Dropped are (15, 12) of alpha, a while body against a for
  // body, and (11, 7) of Zeta, a for body against a line outside any structure.
  EXPECT_EQ(Triples(), (std::vector<TTriple>{{Alpha, 8, 7},
                                             {Alpha, 8, 6},
                                             {Alpha, 12, 11},
                                             {Zeta, 7, 6},
                                             {Zeta, 8, 7},
                                             {Zeta, 12, 11}}));
}

}  // namespace
}  // namespace kivtest
