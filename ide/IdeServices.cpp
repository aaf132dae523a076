#include "ide/IdeServices.h"

#include <dlfcn.h>

namespace ide {

IIdeServices* IdeServices() {
  if (void* Symbol = dlsym(RTLD_DEFAULT, "KivIdeServices"))
    return reinterpret_cast<TKivIdeServicesFunc>(Symbol)();
  return nullptr;
}

}  // namespace ide
