#pragma once
// The engine library's interface as its callers bind it: the four exports,
// looked up by name at run time, and the callback they deliver messages
// through. Every text is zero-terminated UTF-16; the bytes of a file name
// that are no UTF-8 travel as private-use characters (NativeTextToUtf16 and
// Utf16ToNativeText in platform/Utf.h), both ways.
//
// The exports use the platform's standard calling convention; on x86 that is
// stdcall (the callee removes the arguments). The callback is a pair of code
// and context: on x86 the two words are two consecutive arguments of
// Analyze, on x86-64 Analyze takes the address of the pair. CallAnalyze
// below hides the difference from callers written for both.
#include <cstdint>

#include "analysis/VoxcoreOptions.h"

#if defined(__i386__)
#define KIV_STDCALL __attribute__((stdcall))
#else
#define KIV_STDCALL
#endif

namespace kiv {

// Receives one message; Message belongs to the receiver, who returns it with
// FreeString.
using TEngineCallbackProc = void(KIV_STDCALL*)(void* Context, char16_t* Message);

struct TEngineCallback {
  TEngineCallbackProc Code;
  void* Context;
};

#if defined(__i386__)
using TAnalyzeProc = void(KIV_STDCALL*)(const TEngineOptions* Options, TEngineCallbackProc Code, void* Context,
                                        uint8_t Target, const char16_t* Configuration, const char16_t* MainFile,
                                        const char16_t* ModuleFilter, uint8_t Quick);
using TAnalyzeAnsiProc = void(KIV_STDCALL*)(const TEngineOptions* Options, TEngineCallbackProc Code, void* Context,
                                            uint8_t Target, const char* MainFile, const char* ModuleFilter,
                                            uint8_t Quick);
#else
using TAnalyzeProc = void(KIV_STDCALL*)(const TEngineOptions* Options, const TEngineCallback* Callback,
                                        uint8_t Target, const char16_t* Configuration, const char16_t* MainFile,
                                        const char16_t* ModuleFilter, uint8_t Quick);
using TAnalyzeAnsiProc = void(KIV_STDCALL*)(const TEngineOptions* Options, const TEngineCallback* Callback,
                                            uint8_t Target, const char* MainFile, const char* ModuleFilter,
                                            uint8_t Quick);
#endif
using TCancelProc = void(KIV_STDCALL*)();
using TFreeStringProc = void(KIV_STDCALL*)(char16_t* Message);

inline void CallAnalyze(TAnalyzeProc Analyze, const TEngineOptions* Options, const TEngineCallback& Callback,
                        uint8_t Target, const char16_t* Configuration, const char16_t* MainFile,
                        const char16_t* ModuleFilter, uint8_t Quick) {
#if defined(__i386__)
  Analyze(Options, Callback.Code, Callback.Context, Target, Configuration, MainFile, ModuleFilter, Quick);
#else
  Analyze(Options, &Callback, Target, Configuration, MainFile, ModuleFilter, Quick);
#endif
}

inline void CallAnalyzeAnsi(TAnalyzeAnsiProc AnalyzeAnsi, const TEngineOptions* Options,
                            const TEngineCallback& Callback, uint8_t Target, const char* MainFile,
                            const char* ModuleFilter, uint8_t Quick) {
#if defined(__i386__)
  AnalyzeAnsi(Options, Callback.Code, Callback.Context, Target, MainFile, ModuleFilter, Quick);
#else
  AnalyzeAnsi(Options, &Callback, Target, MainFile, ModuleFilter, Quick);
#endif
}

}  // namespace kiv
