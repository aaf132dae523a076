#pragma once
// The engine's exception classes share one base, so that the top level of a
// run can catch every expected stop in one place. None of them ever leaves
// an exported function or a callback.
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv {

class EKivError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An expected stop with a fixed text ("Cannot find <file>", "Syntax error
// type #<n>", ...), reported to the user as it stands.
class EOwnHandledError : public EKivError {
 public:
  using EKivError::EKivError;
};

// The usage analysis's stop when a question would take unbounded work; its
// message is a short stage code ("1 " to "6 ") and it is caught inside that
// analysis, which then answers "too complex".
class ETooComplex : public EKivError {
 public:
  using EKivError::EKivError;
};

// The stop of a run after its cancel; its message is "Cancelled by user".
// Whoever looks at the run's cancel flag raises it, in any phase; a handler
// that swallows it meets it again at the next look, since the flag stays.
class ECancelled : public EKivError {
 public:
  ECancelled() : EKivError("Cancelled by user") {}
};

// A check that raised: the run ends as failed, its message naming the check
// and the reason, never as a run that merely found less.
class ECheckFailed : public EKivError {
 public:
  ECheckFailed(std::string_view Code, std::string_view Reason)
      : EKivError("Check " + std::string(Code) + " failed: " + std::string(Reason)) {}
};

// Body's result; whatever it raises but the run's cancel and a failure
// already named becomes the failure of the check Code.
template <class TBody>
decltype(auto) RunNamedCheck(std::string_view Code, TBody&& Body) {
  try {
    return Body();
  } catch (const ECancelled&) {
    throw;
  } catch (const ECheckFailed&) {
    throw;
  } catch (const std::exception& E) {
    throw ECheckFailed(Code, E.what());
  } catch (...) {
    throw ECheckFailed(Code, "unknown exception");
  }
}

}  // namespace kiv
