#pragma once
// TNamespaceHandler: turns a used-unit name into the ordered names under
// which its file is looked for (the unit's own namespace, the default
// namespaces, the namespace prefixes), and recognises a name that is only
// another spelling of a module already loaded. One per run, held by the
// run's globals (NamespaceHandler). Names are compared ignoring case.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/StringLists.h"
#include "model/AnalysisGlobals.h"

namespace kiv {

// The index of the run's module named Name (ignoring case), or -1.
using TModuleIndexOf = std::function<int32_t(std::string_view Name)>;
// Whether the run's module at Index may not stand for a name the current
// unit uses (see Resolve).
using TModuleRefused = std::function<bool(int32_t Index)>;

class TNamespaceHandler {
 public:
  TNamespaceHandler();

  // The lists the run fills during preparation (options first, then the
  // project file's values), and the candidates of the last Resolve.
  TStringList& NamespacePrefixes() { return FNamespacePrefixes; }
  TStringList& DefaultNamespaces() { return FDefaultNamespaces; }
  const TStringList& NamespacePrefixes() const { return FNamespacePrefixes; }
  const TStringList& DefaultNamespaces() const { return FDefaultNamespaces; }
  const TStringList& TriedNames() const { return FTriedNames; }

  void SetUnitNamespace(std::string_view Namespace) { FUnitNamespace = Namespace; }
  const std::string& UnitNamespace() const { return FUnitNamespace; }

  // Name is the unit namespace, a default namespace or a prefix (never the
  // empty name).
  bool IsNamespace(std::string_view Name) const;

  // Fills TriedNames with Name and its namespace-qualified candidates, in
  // the order they are to be tried. When Name turns out to name a module
  // already in the run's module list (found by ModuleIndexOf), IsAlias is
  // true and ModIdx that module's index (ModIdx is set only then). A loaded
  // module found under the unit namespace that Refused turns down (the
  // current unit itself, or one whose interface waits for the current
  // unit's) is passed over as if that candidate did not exist.
  void Resolve(std::string_view Name, bool& IsAlias, int32_t& ModIdx, const TModuleIndexOf& ModuleIndexOf,
               const TModuleRefused& Refused = nullptr);
  // The candidate that qualifies Name by the unit namespace; empty when
  // there is no unit namespace.
  std::string UnitNamespaceCandidate(std::string_view Name) const;

 private:
  std::string FUnitNamespace;
  TAutoStringList FNamespacePrefixes;
  TAutoStringList FTriedNames;
  TAutoStringList FDefaultNamespaces;
};

// Name contains ".".
// Kept without a product caller: its tests check the unit's behaviour through it.
bool ContainsDot(std::string_view Name);

// The text before the last "." of Name ("A.B.C" gives "A.B"); Name itself
// when it holds no ".".
std::string NamespaceOfUnitName(std::string_view Name);

}  // namespace kiv
