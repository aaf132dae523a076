#pragma once
// TAllSourceObjects: the run's source-object registry, which every source
// module asks for its entry before its parser is made. The engine keeps no
// source objects: the registry answers nothing for any module.
#include "source/ModuleParser.h"

namespace kiv {

class TAllSourceObjects final : public IAllSourceObjects {
 public:
  TSourceObjectEntry* ModuleEntry(std::string_view ModuleName, TModIndex ModIdx) override;
};

}  // namespace kiv
