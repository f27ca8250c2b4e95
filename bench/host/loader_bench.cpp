// Load time of a large generated game data file against reading its bytes from disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "event_module.h"
#include "builder/builder.h"
#include "font/font.h"
#include "graphics/background.h"
#include "host/extension.h"
#include "host/fonts.h"
#include "host/loader.h"
#include "host/options.h"
#include "host/rooms.h"
#include "host/runner.h"
#include "host/tags.h"
#include "runtime/function.h"

namespace {

constexpr int kAssets = 10000;

// 10,000 assets of every kind the host loads itself: rooms, fonts, backgrounds, tagged assets,
// language entries, extension functions and option constants.
const std::string& GameFile() {
  static const std::string path = [] {
    builder::GameDataBuilder b;
    b.header.name = "bench";
    builder::ExtensionFileDef file{.file_name = "bench.dll"};
    for (int i = 0; i < kAssets; ++i) {
      std::string n = std::to_string(i);
      b.rooms.push_back({.name = "rm_" + n});
      b.fonts.push_back({.name = "fnt_" + n});
      b.backgrounds.push_back({.name = "bg_" + n});
      b.tags.assets.push_back(
          {.type = builder::AssetType::kRoom, .index = i, .tags = {"t" + std::to_string(i % 50)}});
      b.languages.entry_ids.push_back("entry_" + n);
      file.functions.push_back({.name = "ext_" + n, .external_name = "ext_" + n, .id = i + 1});
      b.options.constants.push_back({"C_" + n, n});
    }
    b.languages.languages.push_back({.name = "English", .texts = {}});
    b.extensions.push_back({.name = "BenchPackage", .files = {file}});
    std::string p = (std::filesystem::temp_directory_path() / "tarnwick_loader_bench.win").string();
    std::string error = b.Write(p);
    if (!error.empty()) fprintf(stderr, "%s\n", error.c_str());
    return p;
  }();
  return path;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(ftell(f)));
  fseek(f, 0, SEEK_SET);
  size_t got = fread(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  bytes.resize(got);
  return bytes;
}

void BM_ReadFileBytes(benchmark::State& state) {
  const std::string& path = GameFile();
  for (auto _ : state) {
    std::vector<uint8_t> bytes = ReadAll(path);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

// The read the runner's load does: into a block that is not cleared first.
void BM_ReadGameFile(benchmark::State& state) {
  const std::string& path = GameFile();
  for (auto _ : state) {
    GameBytes bytes;
    if (!Loader_ReadGameFile(path, &bytes)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadGameFile)->Unit(benchmark::kMillisecond);

// The runner's load: its read of the file, the first chunk pass and the second.
bool LoadFile(const std::string& path) {
  GameBytes bytes;
  if (!Loader_ReadGameFile(path, &bytes)) return false;
  Loader_SetGameData(std::move(bytes));
  Code_Load();
  return LoadGameData();
}

void BM_LoadGameFile(benchmark::State& state) {
  const std::string& path = GameFile();
  benchevents::ResetProcess();
  for (auto _ : state) {
    if (!LoadFile(path)) state.SkipWithError("load failed");
    Function_FreeAll();  // the registration lists run again on the next load
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  benchevents::ResetProcess();
}
BENCHMARK(BM_LoadGameFile)->Unit(benchmark::kMillisecond);

// The same load with the fonts and backgrounds the runner makes (glyph fonts and tile sets, whose
// records read more than the host's plain ones).
void BM_LoadGameFileRunnerKinds(benchmark::State& state) {
  const std::string& path = GameFile();
  benchevents::ResetProcess();
  FontMakers makers;
  makers.gameData = InPlaceMakerOf<GlyphFont, CFontTK>();
  Font_SetMakers(&makers);
  static constexpr InPlaceMaker<BackgroundAsset> kTileSets =
      InPlaceMakerOf<CBackground, BackgroundAsset>();
  Background_SetFactory(&kTileSets);
  for (auto _ : state) {
    if (!LoadFile(path)) state.SkipWithError("load failed");
    Function_FreeAll();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  benchevents::ResetProcess();
  Font_SetMakers(nullptr);
  Background_SetFactory(nullptr);
}
BENCHMARK(BM_LoadGameFileRunnerKinds)->Unit(benchmark::kMillisecond);

// One chunk's loader alone, run again over the loaded game: far steadier than the whole load, so
// a change to one loader can be compared run against run. Each pass frees the table the last
// pass made, as a reload does.
void BM_LoadChunk(benchmark::State& state, const char* tag, ChunkHandler load) {
  benchevents::ResetProcess();
  if (!LoadFile(GameFile())) state.SkipWithError("load failed");
  const GameImage& image = Loader_Image();
  ChunkView chunk{.image = &image};
  for (uint64_t at = 8; at + 8 <= image.size;) {
    uint32_t length;
    memcpy(&length, image.data + at + 4, 4);
    if (memcmp(image.data + at, tag, 4) == 0) {
      memcpy(chunk.tag, tag, 4);
      chunk.offset = static_cast<uint32_t>(at + 8);
      chunk.length = length;
      break;
    }
    at += 8ull + length;
  }
  if (chunk.length == 0) state.SkipWithError("no such chunk");
  for (auto _ : state) {
    if (!load(chunk)) state.SkipWithError("chunk load failed");
  }
  benchevents::ResetProcess();
}
BENCHMARK_CAPTURE(BM_LoadChunk, rooms, "ROOM", Room_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadChunk, fonts, "FONT", Font_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadChunk, backgrounds, "BGND", Background_Load)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadChunk, tags, "TAGS", Tags_LoadChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadChunk, extensions, "EXTN", Extension_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadChunk, options, "OPTN", Option_LoadChunk)->Unit(benchmark::kMicrosecond);

}  // namespace
