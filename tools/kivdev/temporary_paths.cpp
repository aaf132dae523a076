#include "temporary_paths.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kivdev {
namespace {

// What the signal handler reads: written before the count that makes it seen.
char GPaths[TTemporaryPaths::kMaxPaths][TTemporaryPaths::kMaxPathBytes];
volatile sig_atomic_t GCount = 0;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction GPrevious[3];
bool GInstalled[3] = {false, false, false};
sigset_t GHeldBefore;

void OnTerminate(int Signal) {
  for (int I = GCount - 1; I >= 0; --I)
    if (::unlink(GPaths[I]) != 0) ::rmdir(GPaths[I]);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

}  // namespace

TTemporaryPaths::TTemporaryPaths(bool WithInterrupt) {
  GCount = 0;
  struct sigaction Action {};
  Action.sa_handler = &OnTerminate;
  sigemptyset(&Action.sa_mask);
  for (int S : kSignals) sigaddset(&Action.sa_mask, S);
  for (int I = 0; I < 3; ++I) {
    if (kSignals[I] == SIGINT && !WithInterrupt) continue;
    GInstalled[I] = ::sigaction(kSignals[I], &Action, &GPrevious[I]) == 0;
  }
}

TTemporaryPaths::~TTemporaryPaths() {
  for (int I = 0; I < 3; ++I)
    if (GInstalled[I]) {
      ::sigaction(kSignals[I], &GPrevious[I], nullptr);
      GInstalled[I] = false;
    }
  GCount = 0;
}

// Only the command's thread runs while a path is made (the work threads come
// later), so its mask is the process's.
void TTemporaryPaths::Hold() {
  sigset_t Set;
  sigemptyset(&Set);
  for (int S : kSignals) sigaddset(&Set, S);
  ::sigprocmask(SIG_BLOCK, &Set, &GHeldBefore);
}

void TTemporaryPaths::Release() { ::sigprocmask(SIG_SETMASK, &GHeldBefore, nullptr); }

bool TTemporaryPaths::Add(const std::string& Path) {
  if (GCount >= kMaxPaths || Path.size() >= static_cast<size_t>(kMaxPathBytes)) return false;
  std::memcpy(GPaths[GCount], Path.c_str(), Path.size() + 1);
  GCount = GCount + 1;
  return true;
}

}  // namespace kivdev
