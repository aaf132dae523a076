#pragma once
// Weak stand-ins for the parts of the whole run that have not landed yet, so
// that tests of the checkers link; the real definitions replace them.
#include "analysis/PManager.h"

namespace kiv {

__attribute__((weak)) std::string ReadIdeRootDir(const plat::TUserRegistry&, TCompilerTarget) { return {}; }
__attribute__((weak)) void TCodeHandler::Prepare(std::string_view, std::string&, TParserOptions&, bool, bool,
                                                 std::string_view) {}
__attribute__((weak)) void TCodeHandler::Run() {}
__attribute__((weak)) void TCodeHandler::StopExprThread() noexcept {}

}  // namespace kiv
