#pragma once
// The engine's exception classes share one base, so that the top level of a
// run can catch every expected stop in one place. None of them ever leaves
// an exported function or a callback.
#include <stdexcept>
#include <string>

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

}  // namespace kiv
