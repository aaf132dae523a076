#include "foundation/AutoList.h"

namespace kiv {

template class TAutoListOf<void*>;

}  // namespace kiv
