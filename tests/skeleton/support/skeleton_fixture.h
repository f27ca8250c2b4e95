// Skeleton data read from writer-made JSON and atlas texts, with the records disposed on scope
// exit, for the runtime tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/skeleton.h"
#include "skeleton/animation_state.h"
#include "skeleton/atlas.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_json.h"

namespace skeltest {

// An atlas with one 256 x 256 page whose regions are named by the attachments of the tests.
inline std::vector<builder::AtlasPageDef> StandardPages() {
  builder::AtlasPageDef page{.name = "page.png", .size = std::make_pair(256, 256)};
  page.regions.push_back({.name = "box", .x = 0, .y = 0, .width = 100, .height = 50});
  page.regions.push_back({.name = "head", .x = 0, .y = 64, .width = 32, .height = 32});
  page.regions.push_back({.name = "head2", .x = 32, .y = 64, .width = 32, .height = 32});
  page.regions.push_back({.name = "cropped", .x = 0, .y = 128, .width = 80, .height = 50,
                          .orig = std::make_pair(100, 50), .offset = {10, 0}});
  page.regions.push_back(
      {.name = "turned", .rotate = true, .x = 128, .y = 0, .width = 40, .height = 20});
  return {page};
}

// Atlas, reader and data of one loaded skeleton.
struct Loaded {
  skel::Atlas* atlas = nullptr;
  skel::SkeletonJson* reader = nullptr;
  skel::SkeletonData* data = nullptr;
  std::string error;

  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() {
    skel::SkeletonData_Dispose(data);
    skel::SkeletonJson_Dispose(reader);
    skel::Atlas_Dispose(atlas);
  }
};

inline std::unique_ptr<Loaded> LoadText(const std::string& json,
                                        const std::vector<builder::AtlasPageDef>& pages =
                                            StandardPages()) {
  auto loaded = std::make_unique<Loaded>();
  const std::string atlasText = builder::WriteAtlasText(pages);
  loaded->atlas = skel::Atlas_Create(atlasText.data(), atlasText.size(), "", nullptr);
  EXPECT_NE(loaded->atlas, nullptr);
  loaded->reader = skel::SkeletonJson_Create(loaded->atlas);
  loaded->data = skel::SkeletonJson_ReadSkeletonData(loaded->reader, json.c_str());
  if (loaded->reader->error != nullptr) loaded->error = loaded->reader->error;
  return loaded;
}

inline std::unique_ptr<Loaded> Load(const builder::SkeletonDef& def,
                                    const std::vector<builder::AtlasPageDef>& pages =
                                        StandardPages()) {
  auto loaded = LoadText(builder::WriteSkeletonJson(def), pages);
  EXPECT_NE(loaded->data, nullptr) << loaded->error;
  return loaded;
}

// A skeleton disposed on scope exit.
struct SkeletonPtr {
  skel::Skeleton* skeleton;
  explicit SkeletonPtr(skel::SkeletonData* data) : skeleton(skel::Skeleton_Create(data)) {}
  ~SkeletonPtr() { skel::Skeleton_Dispose(skeleton); }
  SkeletonPtr(const SkeletonPtr&) = delete;
  SkeletonPtr& operator=(const SkeletonPtr&) = delete;
  skel::Skeleton* operator->() const { return skeleton; }
  operator skel::Skeleton*() const { return skeleton; }
};

// Keeps the y-down flag as a test found it.
struct YDown {
  int32_t saved = skel::Bone_IsYAxisDown();
  explicit YDown(bool on) { skel::Bone_SetYAxisDown(on ? 1 : 0); }
  ~YDown() { skel::Bone_SetYAxisDown(saved); }
};

inline builder::SkeletonBoneDef Bone(const std::string& name, const char* parent = nullptr) {
  builder::SkeletonBoneDef bone{.name = name};
  if (parent != nullptr) bone.parent = parent;
  return bone;
}

}  // namespace skeltest
