// The interpreter's loop and call speed beside Lua 5.4 running the same loops
// and a native loop over the same values.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>
#include <memory>
#include <vector>

#include "core/lock.h"
#include "core/memory.h"
#include "runtime/code.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "vm/interpreter.h"

namespace {

constexpr int32_t kIterations = 10000000;

struct Words {
  std::vector<uint8_t> bytes;
  size_t Here() const { return bytes.size(); }
  void Put(uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  // A branch at `from` to `to`.
  void Patch(size_t from, size_t to) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + from, 4);
    w |= static_cast<uint32_t>((static_cast<int64_t>(to) - static_cast<int64_t>(from)) / 4) & 0x7FFFFF;
    std::memcpy(bytes.data() + from, &w, 4);
  }
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager_Init();
  RefCount_CreateLock();
  GC_Init();
}

// sum and n as 32-bit integers on the stack: sum += n; n -= 1 until n is 0.
VMCode TypedLoop(int32_t n) {
  Words w;
  w.Put(0x840F0000u);  // push.i.e 0      sum
  w.Put(0xC0020000u);  // push.i n
  w.Put(static_cast<uint32_t>(n));
  size_t loop = w.Here();
  w.Put(0x86020000u);  // dup.i 0          sum n n
  w.Put(0x07420000u);  // conv.i.b
  size_t exit = w.Here();
  w.Put(0xB8000000u);  // bf done
  w.Put(0x86020001u);  // dup.i 1          sum n sum n
  w.Put(0x0C220000u);  // add.i.i          sum n s'
  w.Put(0x86028801u);  // swap             sum s' n
  w.Put(0x86028802u);  // rotate 2 below 1 s' n sum
  w.Put(0x9E020000u);  // popz.i           s' n
  w.Put(0x840F0001u);  // push.i.e 1
  w.Put(0x0D220000u);  // sub.i.i          s' n-1
  size_t back = w.Here();
  w.Put(0xB6000000u);  // b loop
  w.Patch(back, loop);
  w.Patch(exit, w.Here());
  w.Put(0x9E020000u);  // popz.i
  w.Put(0x9C020000u);  // ret.i
  VMCode code;
  code.name = "typed_loop";
  code.bytes = w.bytes;
  return code;
}

// The same sum through two locals holding whole values.
VMCode LocalsLoop(int32_t n, int32_t callScript) {
  Words w;
  auto popLocal = [&](uint32_t slot) {
    w.Put(0x4555FFF9u);
    w.Put(0xA0000000u | slot);
  };
  auto pushLocal = [&](uint32_t slot) {
    w.Put(0xC1050000u);
    w.Put(slot);
  };
  w.Put(0x840F0000u);  // push.i.e 0
  w.Put(0x4525FFF9u);  // pop.v.i local 0
  w.Put(0xA0000000u);
  w.Put(0x840F0000u);
  w.Put(0x4525FFF9u);  // pop.v.i local 1
  w.Put(0xA0000001u);
  size_t loop = w.Here();
  pushLocal(1);
  w.Put(0xC0020000u);  // push.i n
  w.Put(static_cast<uint32_t>(n));
  w.Put(0x15520100u);  // set.i.v less than
  size_t exit = w.Here();
  w.Put(0xB8000000u);  // bf done
  pushLocal(0);
  pushLocal(1);
  w.Put(0x0C550000u);  // add.v.v
  popLocal(0);
  pushLocal(1);
  if (callScript >= 0) {
    w.Put(0xD9020001u);  // call.i script argc=1
    w.Put(static_cast<uint32_t>(100000 + callScript));
  } else {
    w.Put(0x840F0001u);  // push.i.e 1
    w.Put(0x0C520000u);  // add.i.v
  }
  popLocal(1);
  size_t back = w.Here();
  w.Put(0xB6000000u);
  w.Patch(back, loop);
  w.Patch(exit, w.Here());
  pushLocal(0);
  w.Put(0x9C050000u);  // ret.v
  VMCode code;
  code.name = "locals_loop";
  code.bytes = w.bytes;
  code.localCount = 2;
  return code;
}

void BM_BytecodeTypedLoop(benchmark::State& state) {
  Setup();
  VMCode code = TypedLoop(kIterations);
  for (auto _ : state) {
    RValue r;
    VM_ExecuteCode(&code, nullptr, nullptr, &r, 0, nullptr);
    benchmark::DoNotOptimize(r.real);
  }
}
BENCHMARK(BM_BytecodeTypedLoop)->Unit(benchmark::kMillisecond);

void BM_BytecodeLocalsLoop(benchmark::State& state) {
  Setup();
  VMCode code = LocalsLoop(kIterations, -1);
  for (auto _ : state) {
    RValue r;
    VM_ExecuteCode(&code, nullptr, nullptr, &r, 0, nullptr);
    benchmark::DoNotOptimize(r.real);
  }
}
BENCHMARK(BM_BytecodeLocalsLoop)->Unit(benchmark::kMillisecond);

// The locals loop with its increment made by a bytecode script call.
void BM_BytecodeScriptCallLoop(benchmark::State& state) {
  Setup();
  Script_Init();
  static VMCode inc;
  inc.name = "inc";
  inc.argumentCount = 1;
  Words w;
  w.Put(0xC005FFF3u);  // push.v arg 0
  w.Put(0xA0000000u);
  w.Put(0x840F0001u);  // push.i.e 1
  w.Put(0x0C520000u);  // add.i.v
  w.Put(0x9C050000u);  // ret.v
  inc.bytes = w.bytes;
  int32_t index = Script_Add("inc", -1);
  // The script owns its block (Script_Init deletes it when the case runs again).
  auto* block = new CCode(-1, 0);
  block->bytecode = &inc;
  Script_GetByIndex(index)->code = block;
  VMCode code = LocalsLoop(kIterations / 10, index);
  for (auto _ : state) {
    RValue r;
    VM_ExecuteCode(&code, nullptr, nullptr, &r, 0, nullptr);
    benchmark::DoNotOptimize(r.real);
  }
  state.SetItemsProcessed(state.iterations() * (kIterations / 10));
}
BENCHMARK(BM_BytecodeScriptCallLoop)->Unit(benchmark::kMillisecond);

// The workload as native code over the same values.
void BM_NativeValueLoop(benchmark::State& state) {
  for (auto _ : state) {
    RValue sum = RValue_Real(0), i = RValue_Real(0);
    while (i.real < kIterations) {
      sum.real = sum.real + i.real;
      benchmark::DoNotOptimize(sum.real);
      i.real = i.real + 1;
    }
    benchmark::DoNotOptimize(sum.real);
  }
}
BENCHMARK(BM_NativeValueLoop)->Unit(benchmark::kMillisecond);

void RunLua(benchmark::State& state, const char* chunk) {
  std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
  luaL_openlibs(L.get());
  for (auto _ : state) {
    if (luaL_dostring(L.get(), chunk) != 0) state.SkipWithError("lua failed");
    lua_settop(L.get(), 0);
  }
}

void BM_LuaLoop(benchmark::State& state) {
  RunLua(state, "local s = 0 for i = 0, 9999999 do s = s + i end return s");
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_LuaFunctionCallLoop(benchmark::State& state) {
  RunLua(state, "local function inc(x) return x + 1 end local s, i = 0, 0 "
                "while i < 1000000 do s = s + i i = inc(i) end return s");
  state.SetItemsProcessed(state.iterations() * (kIterations / 10));
}
BENCHMARK(BM_LuaFunctionCallLoop)->Unit(benchmark::kMillisecond);

}  // namespace
