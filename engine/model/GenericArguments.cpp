// The arguments of a generic's type parameters seen from where its members
// are reached.
#include "model/GenericArguments.h"

namespace kiv {

// Looks for Type by identity in the parameter list, then lets the constraints recorded for Generic
// confirm or supply the position. Generic must have a parameter list, since it is read unchecked.
size_t TypeParamIndex(const TAnalysisGlobals& G, const TPascalType& Generic, const TAbsBaseElement* Type,
                      const TAnalysisGlobals::TConstrainedParam*& Constraint) {
  Constraint = nullptr;
  size_t Index = Generic.GenericParams->size();
  if (Type == nullptr) return Index;
  for (size_t I = 0; I < Generic.GenericParams->size(); ++I)
    if ((*Generic.GenericParams)[I] == Type) Index = I;
  const auto Constrained = G.GenericConstraints.find(&Generic);
  if (Constrained != G.GenericConstraints.end())
    for (const TAnalysisGlobals::TConstrainedParam& P : Constrained->second)
      if (P.Param == Type || P.Index == Index) {
        // A constraint can name Type by its own Param object, which the list search did not find;
        // its Index then gives the position.
        Index = P.Index;
        Constraint = &P;
      }
  return Index;
}

TPascalType* ArgumentFor(const TAnalysisGlobals& G, const TPascalType& Generic, TPascalType* Type,
                         const std::vector<TPascalType*>& Args) {
  const TAnalysisGlobals::TConstrainedParam* Constraint = nullptr;
  const size_t Index = TypeParamIndex(G, Generic, Type, Constraint);
  // A type that is no parameter gets the list's length as index, so Args must not be longer than
  // the parameter list.
  return Index < Args.size() ? Args[Index] : Type;
}

std::vector<TPascalType*> ArgumentsSeenFrom(const TAnalysisGlobals& G, const TPascalType& Generic,
                                            const TAbsBaseElement* Through) {
  std::vector<TPascalType*> Args;
  const TPascalType* ArgsOf = nullptr;
  TChainGuard Guard;
  // Args always belongs to the parameters of ArgsOf. For TBox<T> = class(TBase<T>) reached through
  // TBox<THandler>, the instance gives {THandler} for TBox; the heritage entry {T} is then
  // translated to {THandler} for TBase.
  for (const TAbsBaseElement* C = Through; C != nullptr && Guard.Next(C); C = C->Owner) {
    const TPascalType* T = AsType(C);
    const bool Instance = T != nullptr && T->IsGenericInstance();
    if (Instance) {
      ArgsOf = AsType(T->BaseGenericType);
      Args = *T->GenericArgs;
    }
    if (ArgsOf == &Generic) return Args;
    // Heritage is filed under the generic, not under its instances.
    const auto Named = G.HeritageArgs.find(Instance ? T->BaseGenericType : C);
    if (Named == G.HeritageArgs.end()) {
      // With no entry here, the arguments collected so far say nothing about the next owner and
      // are dropped.
      ArgsOf = nullptr;
      Args.clear();
      continue;
    }
    // Built apart because ArgumentFor still reads the old Args for each item.
    std::vector<TPascalType*> Next;
    for (TPascalType* A : Named->second.Args) Next.push_back(ArgsOf != nullptr ? ArgumentFor(G, *ArgsOf, A, Args) : A);
    Args = std::move(Next);
    ArgsOf = AsType(Named->second.Generic);
    if (ArgsOf == &Generic) return Args;
  }
  return {};
}

bool IsCopySeenFrom(const TPascalType& Copy, const TPascalType& Own, const TAbsBaseElement* Through) {
  if (Copy.GenericMember() != &Own || Own.Globals == nullptr) return false;
  // The generic around Own and the instance around Copy, one nesting step
  // out at a time.
  const TPascalType* Generic = &Own;
  const TPascalType* Instance = &Copy;
  TChainGuard Guard;
  // Both sides climb in step: from TSpan<T>.TCursor and TSpan<Integer>.TCursor to TSpan<T> and
  // TSpan<Integer>.
  while (Generic != nullptr && Instance != nullptr && Guard.Next(Generic) && !Instance->IsGenericInstance()) {
    Generic = AsType(Generic->NestedOuter);
    Instance = AsType(Instance->NestedOuter);
  }
  if (Generic == nullptr || Instance == nullptr || Instance->BaseGenericType != Generic ||
      Instance->GenericArgs == nullptr)
    return false;
  const std::vector<TPascalType*> Args = ArgumentsSeenFrom(*Own.Globals, *Generic, Through);
  const TTypeList& Given = *Instance->GenericArgs;
  if (Args.empty() || Args.size() != Given.size()) return false;
  // Identical pointers match at once, nil included; otherwise the types are compared by
  // IsSameTypeAs.
  for (size_t I = 0; I < Args.size(); ++I)
    if (Args[I] != Given[I] && (Args[I] == nullptr || !Args[I]->IsSameTypeAs(Given[I]))) return false;
  return true;
}

}  // namespace kiv
