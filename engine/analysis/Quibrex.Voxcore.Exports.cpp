// The engine library's exports. Nothing thrown ever leaves them.
#include "analysis/Quibrex.Voxcore.Exports.h"

// extern "C" keeps the plain symbol name, which callers look up at run time, and default
// visibility exports it even from a build that hides symbols.
#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(__i386__)
// With stdcall the callee pops the arguments, so even an empty body needs the full parameter list:
// eight words here, 32 bytes.
KIV_EXPORT void KIV_STDCALL Analyze(const kiv::TEngineOptions*, kiv::TEngineCallbackProc, void*, uint8_t,
                                    const char16_t*, const char16_t*, const char16_t*, uint8_t) {}
KIV_EXPORT void KIV_STDCALL AnalyzeAnsi(const kiv::TEngineOptions*, kiv::TEngineCallbackProc, void*, uint8_t,
                                        const char*, const char*, uint8_t) {}
#else
KIV_EXPORT void KIV_STDCALL Analyze(const kiv::TEngineOptions*, const kiv::TEngineCallback*, uint8_t,
                                    const char16_t*, const char16_t*, const char16_t*, uint8_t) {}
KIV_EXPORT void KIV_STDCALL AnalyzeAnsi(const kiv::TEngineOptions*, const kiv::TEngineCallback*, uint8_t,
                                        const char*, const char*, uint8_t) {}
#endif
// Takes no arguments, so one definition serves both conventions.
KIV_EXPORT void KIV_STDCALL Cancel() {}
KIV_EXPORT void KIV_STDCALL FreeString(char16_t*) {}
