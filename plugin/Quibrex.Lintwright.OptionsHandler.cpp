#include "plugin/Quibrex.Lintwright.OptionsHandler.h"

#include <utility>

namespace kiv {

std::string_view DisplayGroupName(TKivDisplayGroup Group) {
  switch (Group) {
    case TKivDisplayGroup::Normal: return "Normal";
    case TKivDisplayGroup::Conv: return "Conv";
    case TKivDisplayGroup::Opti: return "Opti";
    case TKivDisplayGroup::Redu: return "Redu";
    case TKivDisplayGroup::Alert: return "Alert";
  }
  return {};
}

TKivDisplayOptions& TKivOptions::Display(TKivDisplayGroup Group) {
  switch (Group) {
    case TKivDisplayGroup::Conv: return Conv;
    case TKivDisplayGroup::Opti: return Opti;
    case TKivDisplayGroup::Redu: return Redu;
    case TKivDisplayGroup::Alert: return Alert;
    case TKivDisplayGroup::Normal: break;
  }
  return Normal;
}

const TKivDisplayOptions& TKivOptions::Display(TKivDisplayGroup Group) const {
  return const_cast<TKivOptions&>(*this).Display(Group);
}

TKivOptionsPlace OptionsPlace(TProductFolders&, const TKivOptionsBuild& Build) { return {Build, {}, {}}; }
void SetDefaults(TKivOptions& Options, const TKivOptionsBuild&) { Options = TKivOptions{}; }
void ReadOptions(std::string_view, TKivOptions&, const TKivOptionsBuild&) {}
void WriteOptions(std::string_view, const TKivOptions&) {}
bool UpgradeReportSections(std::string_view, int64_t&, int64_t&, int64_t&, int64_t&, int64_t&) { return false; }
int32_t ChecksInCategory(uint8_t) { return 0; }
void FillEngineParams(const TKivOptions&, TEngineOptions& EngineOptions) { EngineOptions = TEngineOptions{}; }
bool HasActiveChecks(const TKivOptions&) { return false; }
std::string OptionsFileBaseName(std::string_view) { return {}; }
std::string ProjectOptionsFileName(std::string_view, std::string_view) { return {}; }

TKivOptionsHandler::TKivOptionsHandler(TKivOptionsPlace Place) : FPlace(std::move(Place)) {}
TKivOptionsHandler::~TKivOptionsHandler() = default;
void TKivOptionsHandler::Assign(const TKivOptions& Value) {
  FOptions = Value;
  FModified = true;
}
void TKivOptionsHandler::SaveOptions() { FModified = false; }

}  // namespace kiv
