// Two of the resource built-ins against their direct forms: script_execute of a two-argument
// compiled script against Script_Perform of the same script, and asset_get_index of a name no
// asset bears, over 10,000 assets of each kind the lookup searches here, against one
// std::unordered_map lookup over the same names.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "event_module.h"
#include "builder/builder.h"
#include "host/events.h"
#include "host/loader.h"
#include "host/runner.h"
#include "runtime/code.h"
#include "runtime/constant.h"
#include "runtime/function.h"
#include "runtime/link.h"

namespace {

constexpr int kAssets = 10000;

RValue* SumScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue** args) {
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += RValue_ToReal(*args[i]);
  RValue_SetReal(*result, sum);
  return result;
}
const CodeTableEntry kSumEntry{"tkl_Script_bench_sum", SumScript, nullptr};

std::vector<std::string> g_names;  // every asset name of the loaded game

// A game of 10,000 rooms, fonts, backgrounds, sprites, objects, paths and time lines, loaded,
// with a compiled script added to it.
struct AssetsWorld {
  bool loaded = false;
  int32_t sumScript = -1;  // the script's function id
};

AssetsWorld* LoadWorld() {
  auto* w = new AssetsWorld;
  g_names.clear();
  w->loaded = [] {
    builder::GameDataBuilder b;
    b.header.name = "bench";
    for (int i = 0; i < kAssets; ++i) {
      const std::string n = std::to_string(i);
      b.rooms.push_back({.name = "rm_" + n});
      b.fonts.push_back({.name = "fnt_" + n});
      b.backgrounds.push_back({.name = "bg_" + n});
      b.sprites.push_back({.name = "spr_" + n});
      b.objects.push_back({.name = "obj_" + n});
      b.paths.push_back({.name = "pth_" + n});
      b.time_lines.push_back({.name = "tl_" + n});
      for (const char* prefix : {"rm_", "fnt_", "bg_", "spr_", "obj_", "pth_", "tl_"})
        g_names.push_back(prefix + n);
    }
    builder::BuildOutput out = b.WriteToMemory();
    if (!out.ok()) return false;
    Loader_SetGameData(std::move(out.bytes));
    Code_Load();
    if (!LoadGameData()) return false;
    Events_InstallServices();
    Constant_RegisterBuiltins();
    return true;
  }();
  if (w->loaded) {
    const int32_t index = Script_Add("tkl_Script_bench_sum", -1);
    Script_GetByIndex(index)->compiledEntry = &kSumEntry;
    w->sumScript = 100000 + index;
  }
  return w;
}

bool LoadAssets() {
  return benchevents::OwnWorld<AssetsWorld>(LoadWorld).loaded;
}

// Calls a registered built-in as compiled code does: id and argument pointers made once.
struct BuiltinCall {
  BuiltinCall(const char* name, std::vector<RValue> values) : args(std::move(values)) {
    Function_FindByName(name, &id);
    for (RValue& a : args) pointers.push_back(&a);
  }
  void Run(RValue& result) {
    Function_CallByIndex(nullptr, nullptr, result, static_cast<int32_t>(args.size()), id,
                         pointers.data());
  }
  int32_t id = -1;
  std::vector<RValue> args;
  std::vector<RValue*> pointers;
};

int32_t SumScriptId() {
  return benchevents::OwnWorld<AssetsWorld>(LoadWorld).sumScript;
}

void BM_ScriptExecute(benchmark::State& state) {
  if (!LoadAssets()) state.SkipWithError("load failed");
  BuiltinCall call("script_execute", {RValue_Real(SumScriptId()), RValue_Real(1), RValue_Real(2)});
  RValue result;
  for (auto _ : state) {
    call.Run(result);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_ScriptExecute);

void BM_ScriptPerformDirect(benchmark::State& state) {
  if (!LoadAssets()) state.SkipWithError("load failed");
  RValue args[2] = {RValue_Real(1), RValue_Real(2)};
  const int32_t id = SumScriptId();
  RValue result;
  for (auto _ : state) {
    Script_Perform(id, nullptr, nullptr, 2, &result, args);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_ScriptPerformDirect);

void BM_AssetGetIndexAbsent(benchmark::State& state) {
  if (!LoadAssets()) state.SkipWithError("load failed");
  RValue name;
  RValue_SetString(name, "no_such_asset");
  BuiltinCall call("asset_get_index", {name});
  RValue result;
  for (auto _ : state) {
    call.Run(result);
    benchmark::DoNotOptimize(result.real);
  }
}
BENCHMARK(BM_AssetGetIndexAbsent);

void BM_UnorderedMapAbsent(benchmark::State& state) {
  if (!LoadAssets()) state.SkipWithError("load failed");
  std::unordered_map<std::string, int32_t> map;
  for (size_t i = 0; i < g_names.size(); ++i) map.emplace(g_names[i], static_cast<int32_t>(i));
  const std::string key = "no_such_asset";
  for (auto _ : state) {
    auto it = map.find(key);
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_UnorderedMapAbsent);

}  // namespace
