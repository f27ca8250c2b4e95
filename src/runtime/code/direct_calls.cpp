// The table behind compiled code's direct calls; each owner fills in its members at start-up.
#include "runtime/compiled.h"

DirectCalls& Compiled_DirectCalls() {
  static DirectCalls calls;
  return calls;
}
