// Friends, overlay and screenshots: their start-up and shut-down steps.
#include "store_internal.h"

void Steam_Screenshots_Init() {}

void Steam_Screenshots_Shutdown() {}

void Steam_Friends_Init() {}

void Steam_Friends_Shutdown() {}
