// Workshop items: the service's start-up and shut-down steps.
#include "store_internal.h"

void Steam_UGC_Init() {}

void Steam_UGC_Shutdown() {}
