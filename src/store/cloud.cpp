// Cloud files: the remote-storage service's start-up and shut-down (it keeps no state).
#include "store_internal.h"

void Steam_RemoteStorage_Init() {}

void Steam_RemoteStorage_Shutdown() {}
