// Process entry of the runner: everything else lives in the host library.
#include "host/runner.h"

int main(int argc, char** argv) {
  return Host_Main(argc, argv);
}
