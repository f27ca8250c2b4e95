// The stalling library (see loader_stall.h).
#include "probe/loader_stall.h"

#include <unistd.h>

namespace {

__attribute__((constructor)) void Stall() {
  const char byte = 1;
  if (write(kLoaderStallFd, &byte, 1) != 1) return;
  for (;;)
    pause();
}

}  // namespace
