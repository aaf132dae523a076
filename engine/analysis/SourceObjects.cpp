/*
 * Every module lookup gets nullptr, whatever name or index is passed.
 */
#include "analysis/SourceObjects.h"

namespace kiv {

TSourceObjectEntry* TAllSourceObjects::ModuleEntry(std::string_view, TModIndex) { return nullptr; }

}  // namespace kiv
