// Load time of game data that once took quadratic time, over doubling sizes: one asset with n
// tags, n variable names in the older VARI layout, and n script records that share one long
// name. Linear loading shows as time doubling with n (the complexity line reports it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "event_module.h"
#include "builder/builder.h"
#include "host/code_link.h"
#include "host/loader.h"
#include "host/runner.h"
#include "runtime/function.h"

namespace {

std::vector<uint8_t> Bytes(const builder::GameDataBuilder& b) {
  builder::BuildOutput out = b.WriteToMemory();
  return out.bytes;
}

std::vector<uint8_t> TagsGame(int n) {
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  builder::AssetTagsDef asset{.type = builder::AssetType::kRoom, .index = 0};
  for (int i = 0; i < n; ++i)
    asset.tags.push_back("tag" + std::to_string(i));
  b.tags.assets.push_back(std::move(asset));
  return Bytes(b);
}

std::vector<uint8_t> OldVariablesGame(int n) {
  builder::GameDataBuilder b;
  b.header.version = 14;
  b.rooms.push_back({.name = "rm_a"});
  for (int i = 0; i < n; ++i)
    b.variables.variables.push_back({.name = "var" + std::to_string(i)});
  return Bytes(b);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// n script records, all one record, naming one 4 KiB text.
std::vector<uint8_t> SharedScriptsGame(int n) {
  builder::GameDataBuilder b;
  b.rooms.push_back({.name = "rm_a"});
  const std::string text(4096, 's');
  b.AddString(text);
  b.SetRawChunk("SCPT", std::vector<uint8_t>((3 + static_cast<size_t>(n)) * 4, 0));
  std::vector<uint8_t> bytes = Bytes(b);
  size_t body = 8;
  while (body + 8 <= bytes.size() && memcmp(bytes.data() + body, "SCPT", 4) != 0)
    body += 8 + (bytes[body + 4] | bytes[body + 5] << 8 | bytes[body + 6] << 16 |
                 static_cast<size_t>(bytes[body + 7]) << 24);
  body += 8;
  auto found = std::search(bytes.begin(), bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
  const size_t record = body + 4 + 4 * static_cast<size_t>(n);
  Put32(bytes, body, static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i)
    Put32(bytes, body + 4 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(record));
  Put32(bytes, record, static_cast<uint32_t>(found - bytes.begin()));
  return bytes;
}

template <std::vector<uint8_t> (*Make)(int)>
void BM_Load(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<uint8_t> bytes = Make(n);
  benchevents::ResetProcess();
  CodeLink_RuntimeInit();
  CodeLink_Install();
  for (auto _ : state) {
    Loader_SetGameData(bytes);
    Code_Load();
    if (!LoadGameData()) state.SkipWithError("load failed");
    Function_FreeAll();  // the registration lists run again on the next load
  }
  benchevents::ResetProcess();
  state.SetComplexityN(n);
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}

// Sizes doubling from 25,000 to 200,000.
void Doubling(benchmark::internal::Benchmark* b) {
  for (int n = 25000; n <= 200000; n *= 2)
    b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_Load<TagsGame>)->Name("BM_LoadTags")->Apply(Doubling);
BENCHMARK(BM_Load<OldVariablesGame>)->Name("BM_LoadOldLayoutVariables")->Apply(Doubling);
BENCHMARK(BM_Load<SharedScriptsGame>)->Name("BM_LoadSharedScriptNames")->Apply(Doubling);

}  // namespace
