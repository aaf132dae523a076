#include "ide/IdeServices.h"

#include <dlfcn.h>

namespace ide {

// Kept without a caller in the product: a plug-in's way to find the host's services by name; the test plug-in uses it.
IIdeServices* IdeServices() {
  if (void* Symbol = dlsym(RTLD_DEFAULT, "KivIdeServices"))
    return reinterpret_cast<TKivIdeServicesFunc>(Symbol)();
  return nullptr;
}

}  // namespace ide
