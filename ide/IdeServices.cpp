// The service interfaces are all abstract; this unit only anchors them.
#include "ide/IdeServices.h"
