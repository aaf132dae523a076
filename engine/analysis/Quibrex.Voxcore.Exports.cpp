// The engine library's exports, over the library's one manager. Nothing
// thrown ever leaves them.
#include "analysis/Quibrex.Voxcore.Exports.h"

#include "analysis/Quibrex.Voxcore.Manager.h"

namespace {

// Made when the library is loaded, released when it is unloaded.
kiv::TVoxcoreManager Manager;

}  // namespace

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(__i386__)
KIV_EXPORT void KIV_STDCALL Analyze(const kiv::TEngineOptions* Options, kiv::TEngineCallbackProc Code,
                                    void* Context, uint8_t Target, const char16_t* Configuration,
                                    const char16_t* MainFile, const char16_t* ModuleFilter, uint8_t Quick) {
  Manager.Analyze(Options, kiv::TEngineCallback{Code, Context}, Target, Configuration, MainFile, ModuleFilter,
                  Quick != 0);
}
KIV_EXPORT void KIV_STDCALL AnalyzeAnsi(const kiv::TEngineOptions* Options, kiv::TEngineCallbackProc Code,
                                        void* Context, uint8_t Target, const char* MainFile,
                                        const char* ModuleFilter, uint8_t Quick) {
  Manager.AnalyzeAnsi(Options, kiv::TEngineCallback{Code, Context}, Target, MainFile, ModuleFilter, Quick != 0);
}
#else
namespace {
// The worker keeps its own copy of the caller's pair.
kiv::TEngineCallback CallbackOf(const kiv::TEngineCallback* Callback) {
  return Callback != nullptr ? *Callback : kiv::TEngineCallback{nullptr, nullptr};
}
}  // namespace

KIV_EXPORT void KIV_STDCALL Analyze(const kiv::TEngineOptions* Options, const kiv::TEngineCallback* Callback,
                                    uint8_t Target, const char16_t* Configuration, const char16_t* MainFile,
                                    const char16_t* ModuleFilter, uint8_t Quick) {
  Manager.Analyze(Options, CallbackOf(Callback), Target, Configuration, MainFile, ModuleFilter, Quick != 0);
}
KIV_EXPORT void KIV_STDCALL AnalyzeAnsi(const kiv::TEngineOptions* Options, const kiv::TEngineCallback* Callback,
                                        uint8_t Target, const char* MainFile, const char* ModuleFilter,
                                        uint8_t Quick) {
  Manager.AnalyzeAnsi(Options, CallbackOf(Callback), Target, MainFile, ModuleFilter, Quick != 0);
}
#endif

KIV_EXPORT void KIV_STDCALL Cancel() { Manager.Cancel(); }

KIV_EXPORT void KIV_STDCALL FreeString(char16_t* Message) { Manager.FreeString(Message); }
