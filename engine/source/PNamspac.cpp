#include "source/PNamspac.h"

#include "foundation/GString.h"

namespace kiv {

TNamespaceHandler::TNamespaceHandler() = default;

bool TNamespaceHandler::IsNamespace(std::string_view Name) const {
  // An empty name is no namespace, also while the unit namespace is empty.
  if (Name.empty()) return false;
  return AnsiSameText(Name, FUnitNamespace) || FDefaultNamespaces.IndexOf(Name) >= 0 ||
         FNamespacePrefixes.IndexOf(Name) >= 0;
}

void TNamespaceHandler::Resolve(std::string_view Name, bool& IsAlias, int32_t& ModIdx,
                                const TModuleIndexOf& ModuleIndexOf) {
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
  // Tries one qualified name; true when it names a loaded module.
  const auto Try = [&](std::string_view Namespace) {
    // An empty entry of a namespace list qualifies nothing.
    if (Namespace.empty()) return false;
    Candidate.assign(Namespace);
    Candidate += '.';
    Candidate += Name;
    if (FTriedNames.IndexOf(Candidate) >= 0) return false;
    const int32_t Index = Lookup(Candidate);
    if (Index >= 0) {
      IsAlias = true;
      ModIdx = Index;
      return true;
    }
    FTriedNames.Add(Candidate);
    return false;
  };
  if (!FUnitNamespace.empty() && Try(FUnitNamespace)) return;
  for (int32_t i = 0; i < FDefaultNamespaces.GetCount(); ++i)
    if (Try(FDefaultNamespaces.Get(i))) return;
  for (int32_t i = 0; i < FNamespacePrefixes.GetCount(); ++i)
    if (Try(FNamespacePrefixes.Get(i))) return;
}

bool ContainsDot(std::string_view Name) { return Name.find('.') != std::string_view::npos; }

std::string NamespaceOfUnitName(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  return std::string(Dot == std::string_view::npos ? Name : Name.substr(0, Dot));
}

}  // namespace kiv
