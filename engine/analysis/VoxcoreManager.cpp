/*
 * Turns the raw arguments of a call into a run request, gives it to a new worker and holds the
 * busy flag until that worker's Execute returns. The 8-bit entry converts its texts and then takes
 * the same path. Cancel reaches the worker through the pointer that Analyze replaces under the
 * lock.
 */
#include "analysis/VoxcoreManager.h"

#include <utility>

#include "platform/Utf.h"

namespace kiv {

namespace {

std::string TextOf(const char16_t* Text) {
  if (Text == nullptr) return {};
  // A file name may hold bytes that are no UTF-8: the host sends them
  // kept (NativeTextToUtf16).
  return plat::Utf16ToNativeText(std::u16string_view(Text));
}

}  // namespace

TVoxcoreManager::TVoxcoreManager(TAnalysisJobFactory Factory) : FFactory(std::move(Factory)) {}

TVoxcoreManager::~TVoxcoreManager() { FEngineBusy.store(false); }

void TVoxcoreManager::Analyze(const TEngineOptions* Options, const TEngineCallback& Callback,
                              TCompilerTarget Target, const char16_t* Configuration, const char16_t* MainFile,
                              const char16_t* ModuleFilter, bool Quick) noexcept {
  // Set before the busy test, because "Busy" is itself a message that its receiver hands back
  // through FreeString.
  FMessagesHandedOut.store(true);
  // exchange returns the earlier value, so a refused call sees true and leaves without clearing
  // the flag that belongs to the running one.
  if (FEngineBusy.exchange(true)) {
    DeliverEngineMessage(Callback, "Busy");
    return;
  }
  try {
    TRunRequest Request;
    if (Options != nullptr) Request.Options = *Options;
    Request.Args.Target = Target;
    Request.Args.Configuration = TextOf(Configuration);
    Request.Args.MainFile = TextOf(MainFile);
    Request.Args.ModuleFilter = TextOf(ModuleFilter);
    Request.Args.Quick = Quick;
    TVoxcoreWorker* Worker;
    {
      // Built before the lock is taken, so Cancel waits only for the swap. Execute runs outside
      // the lock through the raw pointer, which stays valid because the busy flag keeps other
      // calls from replacing the worker.
      auto NewWorker = std::make_unique<TVoxcoreWorker>(std::move(Request));
      std::lock_guard Lock(FWorkerLock);
      FCurrentWorker = std::move(NewWorker);
      Worker = FCurrentWorker.get();
    }
    Worker->Execute(FFactory, Callback);
  } catch (...) {
    // Only a failed allocation of the worker gets here; there is no run to
    // report on.
  }
  WorkerTerminated();
}

void TVoxcoreManager::AnalyzeAnsi(const TEngineOptions* Options, const TEngineCallback& Callback,
                                  TCompilerTarget Target, const char* MainFile, const char* ModuleFilter,
                                  bool Quick) noexcept {
  // Declared outside the try block because Analyze reads them through c_str() for the length of
  // its call.
  std::u16string WideMain, WideFilter;
  try {
    if (MainFile != nullptr) WideMain = plat::Utf8ToUtf16(plat::Cp1252ToUtf8(MainFile));
    if (ModuleFilter != nullptr) WideFilter = plat::Utf8ToUtf16(plat::Cp1252ToUtf8(ModuleFilter));
  } catch (...) {
    return;
  }
  Analyze(Options, Callback, Target, nullptr, WideMain.c_str(), WideFilter.c_str(), Quick);
}

void TVoxcoreManager::Cancel() noexcept {
  std::lock_guard Lock(FWorkerLock);
  // The pointer alone proves nothing, since a finished worker stays in place; the flag tells
  // whether its run is still active.
  if (FEngineBusy.load() && FCurrentWorker) FCurrentWorker->Cancel();
}

void TVoxcoreManager::FreeString(char16_t* Message) noexcept {
  if (FMessagesHandedOut.load()) FreeEngineMessage(Message);
}

void TVoxcoreManager::WorkerTerminated() noexcept { FEngineBusy.store(false); }

}  // namespace kiv
