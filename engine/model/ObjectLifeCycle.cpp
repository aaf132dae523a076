#include "model/ObjectLifeCycle.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextRoutines.h"
#include "model/AnalysisGlobals.h"
#include "model/ElementLookups.h"
#include "model/FlowServices.h"
#include "model/RoutineQueries.h"

namespace kiv {

namespace {

// The words that name the two ends of an object's life cycle in routine
// names: the beginning word of each pair, then its ending word.
constexpr std::pair<std::string_view, std::string_view> kLifeCycleWords[] = {
    {"create", "destroy"}, {"setup", "teardown"}, {"initialize", "cleanup"}, {"before", "after"},
    {"start", "stop"},     {"run", "stop"},       {"initialize", "finalize"}};

// A method of Type or of one of its ancestors named Name.
bool HasMethodNamed(const TPascalType* Type, std::string_view Name) {
  int guard = 0;
  for (const TPascalType* t = Type; t != nullptr && guard < 256; t = t->Ancestor(), ++guard)
    for (const TAbsBaseElement* member : t->Members.Items)
      if (AsSubprog(member) != nullptr && SameText(member->GetName(), Name)) return true;
  return false;
}

// A name with its life-cycle words turned into their counterparts; Turned is
// its length up to the end of the last word turned.
struct TTurnedName {
  std::string Name;
  size_t Turned = 0;
};

// The names that LowerName turns into when each life-cycle word in it is
// turned into a counterpart (a word with two counterparts gives two names),
// when it holds an ending word; none otherwise.
std::vector<TTurnedName> LifeCyclePartnerNames(std::string_view LowerName) {
  constexpr size_t kMaxNames = 16;
  struct TPartial {
    TTurnedName Turned;
    size_t At = 0;
    bool Ends = false;
  };
  std::vector<TTurnedName> names;
  std::vector<TPartial> pending{TPartial{}};
  while (!pending.empty() && names.size() < kMaxNames) {
    TPartial p = std::move(pending.back());
    pending.pop_back();
    if (p.At >= LowerName.size()) {
      if (p.Ends) names.push_back(std::move(p.Turned));
      continue;
    }
    bool turned = false;
    for (const auto& [begin, end] : kLifeCycleWords) {
      for (const auto& [word, counterpart] : {std::pair{begin, end}, std::pair{end, begin}}) {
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

bool EndsLifeBegunIn(const TAbsSubprog& Ending, const TAbsSubprog& Beginning) {
  return EndsLifeCycleOf(Ending, [&Beginning](std::string_view Partner) { return SameText(Beginning.GetName(), Partner); });
}

bool EndsObjectLife(const TAnalysisGlobals& Globals, const TLoc& Loc) {
  const TAbsSubprog* s = FindSubprogAt(Globals, Loc);
  if (s == nullptr) return false;
  if (s->IsDestructor() || EndsOwnLifeCycle(*s)) return true;
  const TWellKnownNames& w = Globals.WellKnown;
  for (int32_t id : {w.BeforeDestruction, w.FormDestroy, w.FormClose, w.DataModuleDestroy, w.DataModuleClose})
    if (id >= 0 && s->NameId == id) return true;
  const auto isFinalBlock = [](const TAbsSubprog* b) {
    return b != nullptr && b->IsModuleBlock() && static_cast<const TModuleBlock*>(b)->BlockKind() == efFinal_Block;
  };
  if (isFinalBlock(s)) return true;
  for (const TAbsSubprog* caller : s->CalledBy)
    if (isFinalBlock(caller)) return true;
  return false;
}

bool IsOutsideTryInSubprog(const TAnalysisGlobals& Globals, const TLoc& Loc, const ICodeStructures& Structures) {
  if (FindSubprogAt(Globals, Loc) == nullptr || EndsObjectLife(Globals, Loc)) return false;
  int first = 0, last = -1;
  if (!Structures.StructureRange(Loc.ModIdx, 5, first, last)) return true;
  // Any part of a try statement protects: the statements it guards as well
  // as its finally and except parts.
  for (int i = first; i <= last; ++i)
    if (Structures.StructureInBody(5, i, Loc) || Structures.TryInFinallyPart(i, Loc) ||
        Structures.TryInExceptPart(i, Loc))
      return false;
  return true;
}

}  // namespace kiv
