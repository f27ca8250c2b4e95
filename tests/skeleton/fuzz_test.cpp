// Random and mutated skeleton JSON and atlas texts seeded from the writer's output: each parses
// or fails with a message, never crashes (ASan), leaks nothing and stays within a memory bound.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "skeleton/json.h"
#include "support/exercise.h"
#include "support/full_skeleton.h"
#include "support/skeleton_fixture.h"

// Its own namespace keeps this file's helpers apart from those of the files it is compiled with.
namespace fuzz_test {

namespace {

using namespace skel;

// Mutations that keep much of the structure, so the reader gets far into the text.
std::string Mutate(const std::string& seed, std::mt19937& rng) {
  std::string text = seed;
  static const char* kNumbers[] = {"-1", "0", "65536", "99999999999", "1e30", "-1e30", "2147483647",
                                   "3", "0.5", "-0"};
  static const char kBytes[] = "{}[],:\"\\-0123456789.eE truefalsnul\r\n\t";
  std::uniform_int_distribution<int> kinds(0, 5);
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = rng() % text.size();
    switch (kinds(rng)) {
      case 0: text[at] = kBytes[rng() % (sizeof kBytes - 1)]; break;
      case 1: text.erase(at, 1 + rng() % 16); break;
      case 2: {
        const size_t from = rng() % text.size();
        text.insert(at, text.substr(from, 1 + rng() % 40));
        break;
      }
      case 3: {  // replace a number
        size_t digit = text.find_first_of("0123456789", at);
        if (digit == std::string::npos) break;
        size_t end = text.find_first_not_of("0123456789.-eE", digit);
        if (end == std::string::npos) end = text.size();
        text.replace(digit, end - digit, kNumbers[rng() % 10]);
        break;
      }
      case 4: text.insert(at, 1, char(rng() % 256)); break;
      case 5: text.resize(at); break;
    }
  }
  return text;
}

constexpr uint64_t kMemoryBound = 64u << 20;

TEST(SkeletonFuzz, MutatedSkeletonJson) {
  const std::string seed = builder::WriteSkeletonJson(skeltest::FullDef());
  const std::string atlasText = builder::WriteAtlasText(skeltest::StandardPages());
  std::mt19937 rng(20240611);
  int loaded = 0;
  skeltest::CountingAllocator counting;
  Atlas* atlas = Atlas_Create(atlasText.data(), atlasText.size(), "", nullptr);
  ASSERT_NE(atlas, nullptr);
  SkeletonJson* reader = SkeletonJson_Create(atlas);
  const uint64_t base = skeltest::CountingAllocator::Live();
  for (int i = 0; i < 1500; ++i) {
    const std::string text = Mutate(seed, rng);
    skeltest::CountingAllocator::ResetPeak();
    SkeletonData* data = SkeletonJson_ReadSkeletonData(reader, text.c_str());
    if (data != nullptr) {
      ++loaded;
      skeltest::Exercise(data);
      SkeletonData_Dispose(data);
    } else {
      ASSERT_NE(reader->error, nullptr);
      EXPECT_LE(strlen(reader->error), 255u);
    }
    EXPECT_LT(skeltest::CountingAllocator::Peak() - base, kMemoryBound) << text;
    // Whatever was read is freed again (the reader keeps its error text and pending-mesh list).
    EXPECT_LE(skeltest::CountingAllocator::Live() - base, 1024u);
  }
  SkeletonJson_Dispose(reader);
  Atlas_Dispose(atlas);
  EXPECT_EQ(skeltest::CountingAllocator::Live(), 0u);
  EXPECT_GT(loaded, 50);  // enough mutants load to exercise the runtime
}

TEST(SkeletonFuzz, RandomJsonTexts) {
  std::mt19937 rng(7);
  static const char kBytes[] = "{}[],:\"\\-0123456789.eEuUtrfalsn \x01\xff";
  for (int i = 0; i < 3000; ++i) {
    std::string text(1 + rng() % 64, ' ');
    for (char& c : text)
      c = kBytes[rng() % (sizeof kBytes - 1)];
    skel::Json* root = Json_Create(text.c_str());
    if (root == nullptr) {
      const char* error = Json_GetError();
      if (error != nullptr) {
        EXPECT_GE(error, text.c_str());
        EXPECT_LE(error, text.c_str() + text.size());
      }
    }
    Json_Dispose(root);
  }
}

TEST(SkeletonFuzz, MutatedAtlasTexts) {
  std::vector<builder::AtlasPageDef> pages = skeltest::StandardPages();
  pages.push_back({.name = "second.png"});
  pages.back().regions.push_back({.name = "r", .split = std::array<int32_t, 4>{1, 2, 3, 4},
                                  .pad = std::array<int32_t, 4>{1, 2, 3, 4}});
  const std::string seed = builder::WriteAtlasText(pages, "\r\n");
  std::mt19937 rng(99);
  skeltest::CountingAllocator counting;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = Mutate(seed, rng);
    // Read from an exact-size heap copy, so ASan sees any read past the length.
    std::vector<char> copy(text.begin(), text.end());
    Atlas* atlas = Atlas_Create(copy.data(), copy.size(), "dir", nullptr);
    if (atlas != nullptr) {
      for (AtlasRegion* r = atlas->regions; r != nullptr; r = r->next)
        EXPECT_NE(r->page, nullptr);
    }
    Atlas_Dispose(atlas);
    EXPECT_EQ(skeltest::CountingAllocator::Live(), 0u);
  }
}

}  // namespace

}  // namespace fuzz_test
