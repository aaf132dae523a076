#pragma once
// AutoFree: holds a plain object for a routine's whole body and frees it when
// the guard goes, also when the routine leaves by an exception.
#include <memory>

namespace kiv {

template <class T>
using TAutoFreeLocal = std::unique_ptr<T>;

// Guard := a guard of Obj; Guard.get() gives Obj back.
template <class T>
void AutoFree(T* Obj, TAutoFreeLocal<T>& Guard) {
  Guard.reset(Obj);
}

}  // namespace kiv
