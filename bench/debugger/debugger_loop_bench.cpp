// The interpreter's loop sum with and without the debugger: the fast loop against the debugger
// loop (a server present, so every instruction passes the step and pause check and the poll)
// with 255 breakpoints set in another block.
#include <benchmark/benchmark.h>

#include <string>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/gc.h"
#include "vm/debugger.h"
#include "vm/interpreter.h"
#include "vm/support/assembler.h"

namespace {

constexpr int32_t kIterations = 1000000;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager_Init();
  RefCount_CreateLock();
  GC_Init();
}

// sum += n; n -= 1 until n is 0, both as 32-bit integers on the stack.
VMCode LoopSum() {
  VMCode code;
  code.name = "loop_sum";
  code.bytes = AssembleOrDie("push.i.e 0\npush.i " + std::to_string(kIterations) +
                             "\nloop: dup.i imm=0\nconv.i.b\nbf done\ndup.i imm=1\nadd.i.i\n"
                             "dup.i imm=0x8801\ndup.i imm=0x8802\npopz.i\npush.i.e 1\nsub.i.i\n"
                             "b loop\ndone: popz.i\nret.i\n")
                   .bytes;
  return code;
}

double Run(VMCode& code) {
  RValue r;
  VM_ExecuteCode(&code, nullptr, nullptr, &r, 0, nullptr);
  const double sum = r.real;
  r.Free();
  return sum;
}

void BM_LoopSumFast(benchmark::State& state) {
  Setup();
  VM_SetDebugLink({});
  VMCode code = LoopSum();
  for (auto _ : state) benchmark::DoNotOptimize(Run(code));
}
BENCHMARK(BM_LoopSumFast)->Unit(benchmark::kMillisecond);

void BM_LoopSumDebugger255Breakpoints(benchmark::State& state) {
  Setup();
  std::string text;
  for (int i = 0; i < 255; ++i) text += "push.i.e 1\npopz.i\n";
  VMCode elsewhere;
  elsewhere.name = "elsewhere";
  elsewhere.bytes = AssembleOrDie(text).bytes;
  VM_Resolve(elsewhere);
  for (uint32_t i = 0; i < 255; ++i) VM_AddBreakpoint(VM_CodeAddress(&elsewhere, 8 * i), 0, nullptr);
  VM_InsertAllBreakpoints();
  VMDebugLink link;
  link.serverExists = [] { return true; };
  VM_SetDebugLink(link);
  VMCode code = LoopSum();
  for (auto _ : state) benchmark::DoNotOptimize(Run(code));
  VM_SetDebugLink({});
  VM_RemoveAllBreakpoints();
  VM_ClearBreakpoints();
}
BENCHMARK(BM_LoopSumDebugger255Breakpoints)->Unit(benchmark::kMillisecond);

}  // namespace
