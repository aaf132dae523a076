#pragma once
// Small reads of the model that the warning checks about single elements
// share.
#include <cstdint>

namespace kiv {

class TAnalysisGlobals;
class TBaseExpression;
struct TRef;

// The run's expression of a reference's expression index; nil for 0 and for
// an index outside the run's list.
TBaseExpression* RunExpression(const TAnalysisGlobals& Globals, int32_t Index);

// The reference passes the element as an argument (of any passing kind).
bool IsArgumentRef(const TRef& Ref);

}  // namespace kiv
