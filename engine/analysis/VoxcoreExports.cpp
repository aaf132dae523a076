// The engine library's exports, over the library's one manager
// (EngineManager, defined beside this file in the library). Nothing thrown
// ever leaves them.
#include "analysis/VoxcoreExports.h"

#include "analysis/VoxcoreManager.h"

// Unmangled names let callers bind by plain text; it also means that no two exports can share a
// name as overloads.
#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

using kiv::EngineManager;
using kiv::TEngineCallback;
using kiv::TEngineOptions;

#if defined(__i386__)
// The two callback words arrive as separate arguments and are joined again in a temporary
// TEngineCallback, which lives until the manager's Analyze returns.
KIV_EXPORT void KIV_STDCALL Analyze(const TEngineOptions* Options, kiv::TEngineCallbackProc Code, void* Context,
                                    uint8_t Target, const char16_t* Configuration, const char16_t* MainFile,
                                    const char16_t* ModuleFilter, uint8_t Quick) {
  // Any non-zero byte counts as true, so a caller whose true is 255 gets a quick run as well.
  EngineManager().Analyze(Options, TEngineCallback{Code, Context}, Target, Configuration, MainFile, ModuleFilter,
                          Quick != 0);
}
KIV_EXPORT void KIV_STDCALL AnalyzeAnsi(const TEngineOptions* Options, kiv::TEngineCallbackProc Code, void* Context,
                                        uint8_t Target, const char* MainFile, const char* ModuleFilter,
                                        uint8_t Quick) {
  // No configuration travels this way; the manager passes nullptr for it, which reads as empty.
  EngineManager().AnalyzeAnsi(Options, TEngineCallback{Code, Context}, Target, MainFile, ModuleFilter, Quick != 0);
}
#else
namespace {
// The worker keeps its own copy of the caller's pair.
TEngineCallback CallbackOf(const TEngineCallback* Callback) {
  // A null address becomes a pair of nulls, so the manager can take its callback by reference
  // without a null case of its own.
  return Callback != nullptr ? *Callback : TEngineCallback{nullptr, nullptr};
}
}  // namespace

KIV_EXPORT void KIV_STDCALL Analyze(const TEngineOptions* Options, const TEngineCallback* Callback, uint8_t Target,
                                    const char16_t* Configuration, const char16_t* MainFile,
                                    const char16_t* ModuleFilter, uint8_t Quick) {
  // The manager's methods are noexcept, so no exception can unwind from them into a caller that
  // may not be C++.
  EngineManager().Analyze(Options, CallbackOf(Callback), Target, Configuration, MainFile, ModuleFilter, Quick != 0);
}
KIV_EXPORT void KIV_STDCALL AnalyzeAnsi(const TEngineOptions* Options, const TEngineCallback* Callback,
                                        uint8_t Target, const char* MainFile, const char* ModuleFilter,
                                        uint8_t Quick) {
  EngineManager().AnalyzeAnsi(Options, CallbackOf(Callback), Target, MainFile, ModuleFilter, Quick != 0);
}
#endif

// Has no effect while no run is active, so a late call is harmless to the next run.
KIV_EXPORT void KIV_STDCALL Cancel() { EngineManager().Cancel(); }

KIV_EXPORT void KIV_STDCALL FreeString(char16_t* Message) { EngineManager().FreeString(Message); }
