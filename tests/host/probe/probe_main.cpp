// The runner with the probe module in place of the game's: the same host, start-up, frame hook
// and shut-down as `tarnwick`. Its frames run collections (young ones on request, then a full
// one) and check the kept globals after each; the verdict goes to standard output.
#include <cstdio>

#include "host/loader.h"
#include "host/runner.h"
#include "probe/probe_module.h"
#include "runtime/gc.h"

namespace {

constexpr int kFrames = 6;
int g_frame = 0;
int32_t g_globalSlot = -1;
bool g_failed = false;

void ProbeFrame() {
  KZObjectBase* global = Variable_GetGlobalObject();
  if (g_frame == 0) g_globalSlot = global->tableSlot;
  GC_RequestCollect();
  GC_FrameStep(-1);
  if (g_frame == kFrames / 2) GC_Collect(4, g_frame, true);  // a full collection midway
  std::string faults = probe::CheckKept();
  if (global->tableSlot != g_globalSlot || GC_GetObjectTable().slots[g_globalSlot] != global)
    faults += "global object moved or lost its table slot; ";
  if (!faults.empty()) {
    printf("probe frame %d: %s\n", g_frame, faults.c_str());
    g_failed = true;
  }
  if (++g_frame == kFrames) {
    printf("probe: %d frames, %s\n", kFrames, g_failed ? "FAILED" : "kept");
    g_Runner.running = false;
    if (g_failed) g_Runner.exitCode = 3;
  }
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  Loader_SetGameModule(probe::Provide);
  Run_SetFrameHook(ProbeFrame);
  return Host_Main(argc, argv);
}
