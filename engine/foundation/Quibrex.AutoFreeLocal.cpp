#include "foundation/Quibrex.AutoFreeLocal.h"
