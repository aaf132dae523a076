#include "source/Namespaces.h"

#include "foundation/TextRoutines.h"

namespace kiv {

TNamespaceHandler::TNamespaceHandler() = default;

bool TNamespaceHandler::IsNamespace(std::string_view Name) const {
  // An empty name is no namespace, also while the unit namespace is empty.
  if (Name.empty()) return false;
  return AnsiSameText(Name, FUnitNamespace) || FDefaultNamespaces.IndexOf(Name) >= 0 ||
         FNamespacePrefixes.IndexOf(Name) >= 0;
}

std::string TNamespaceHandler::UnitNamespaceCandidate(std::string_view Name) const {
  if (FUnitNamespace.empty()) return std::string();
  std::string Candidate = FUnitNamespace;
  Candidate += '.';
  Candidate += Name;
  return Candidate;
}

void TNamespaceHandler::Resolve(std::string_view Name, bool& IsAlias, int32_t& ModIdx,
                                const TModuleIndexOf& ModuleIndexOf, const TModuleRefused& Refused) {
  FTriedNames.Clear();
  IsAlias = false;
  const auto Lookup = [&](std::string_view Candidate) { return ModuleIndexOf ? ModuleIndexOf(Candidate) : -1; };

  const size_t Dot = Name.find('.');
  if (Dot != std::string_view::npos && IsNamespace(Name.substr(0, Dot))) {
    const int32_t Index = Lookup(Name.substr(Dot + 1));
    if (Index >= 0) {
      IsAlias = true;
      ModIdx = Index;
      return;
    }
  }
  FTriedNames.Add(Name);

  std::string Candidate;
  // The unit-namespace candidate when it was turned down: it is not tried
  // again under another namespace of the same text either.
  std::string Passed;
  // Tries one qualified name; true when it names a loaded module.
  const auto Try = [&](std::string_view Namespace, bool OwnNamespace) {
    // An empty entry of a namespace list qualifies nothing.
    if (Namespace.empty()) return false;
    Candidate.assign(Namespace);
    Candidate += '.';
    Candidate += Name;
    if (FTriedNames.IndexOf(Candidate) >= 0 || (!Passed.empty() && AnsiSameText(Candidate, Passed))) return false;
    const int32_t Index = Lookup(Candidate);
    if (Index >= 0 && OwnNamespace && Refused && Refused(Index)) {
      Passed = Candidate;
      return false;
    }
    if (Index >= 0) {
      IsAlias = true;
      ModIdx = Index;
      return true;
    }
    FTriedNames.Add(Candidate);
    return false;
  };
  if (!FUnitNamespace.empty() && Try(FUnitNamespace, true)) return;
  for (int32_t i = 0; i < FDefaultNamespaces.GetCount(); ++i)
    if (Try(FDefaultNamespaces.Get(i), false)) return;
  for (int32_t i = 0; i < FNamespacePrefixes.GetCount(); ++i)
    if (Try(FNamespacePrefixes.Get(i), false)) return;
}

// Kept without a caller yet: the dotted-name test of the namespace unit, beside NamespaceOfUnitName.
bool ContainsDot(std::string_view Name) { return Name.find('.') != std::string_view::npos; }

// Kept without a caller yet: the namespace of a dotted unit name, for setting the unit namespace from a unit heading.
std::string NamespaceOfUnitName(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  return std::string(Dot == std::string_view::npos ? Name : Name.substr(0, Dot));
}

}  // namespace kiv
