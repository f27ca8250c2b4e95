// Fixture of the skeleton instance tests: the event fixture's rooms, objects and test module with
// skeleton sprites and instances installed, built-ins registered through a version-1 or 2 load,
// and skeleton sprites made in the registry from writer-made JSON and atlas texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "builder/skeleton.h"
#include "event_fixture.h"
#include "graphics/builtins.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host_fixture.h"
#include "room/instance.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite.h"
#include "skeleton_fixture.h"
#include "sprite/sprite.h"
#include "support/capture_console.h"
#include "support/registry_call.h"
#include "texture/texture.h"

namespace skeltest {

// A skeleton on one root with an arm: slots "body" (region "box", 100 x 50), "over" (region
// "head", 32 x 32) and "hit" (a bounding box of the given points); animations "walk" (2 s, the
// arm turning 0 to 90, an event "step" at 0.25 s), "run" (1 s, the arm 0 to 90) and "long"
// (2.5 s).
inline std::string InstanceJson(const std::vector<double>& hit = {-10, -10, 10, -10, 10, 10, -10, 10}) {
  builder::SkeletonDef def{.bones = {Bone("root"), Bone("arm", "root")}};
  def.slots = {{{.name = "body", .bone = "root", .attachment = "box"},
                {.name = "over", .bone = "root", .attachment = "head"},
                {.name = "hit", .bone = "root", .attachment = "hit"}}};
  builder::SkeletonAttachmentDef box{.key = "box", .width = 100, .height = 50};
  builder::SkeletonAttachmentDef head{.key = "head", .width = 32, .height = 32};
  builder::SkeletonAttachmentDef polygon{.key = "hit", .type = "boundingbox"};
  polygon.vertex_count = int32_t(hit.size() / 2);
  polygon.vertices = hit;
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "body", .attachments = {box}},
                           {.slot = "over", .attachments = {head}},
                           {.slot = "hit", .attachments = {polygon}}}}}};
  def.events = {{{.name = "step", .int_value = 3, .float_value = 1.5f, .string_value = "left"}}};
  auto turn = [](float end) {
    builder::SkeletonTimelineDef rotate{.name = "rotate"};
    rotate.keys = {{.time = 0, .fields = builder::JsonFields{}.Set("angle", 0.0)},
                   {.time = end, .fields = builder::JsonFields{}.Set("angle", 90.0)}};
    return builder::SkeletonTimelineGroupDef{.name = "arm", .timelines = {rotate}};
  };
  builder::SkeletonAnimationDef walk{.name = "walk", .bones = {turn(2)}};
  walk.events = {{{.time = 0.25f, .fields = builder::JsonFields{}.Set("name", "step")}}};
  builder::SkeletonAnimationDef run{.name = "run", .bones = {turn(1)}};
  builder::SkeletonAnimationDef longer{.name = "long", .bones = {turn(2.5f)}};
  def.animations = {{walk, run, longer}};
  return builder::WriteSkeletonJson(def);
}

class SkeletonInstanceTest : public hosttest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    skel::SkeletonSprite_Install();
    GraphicsBuiltins_Install();
    SkeletonInstance_Install();
    saved_ = DebugConsole;
    DebugConsole = &console_;
    LoadVersion(1);
  }
  void TearDown() override {
    room_->FreeActiveInstances();
    Sprite_FreeAll();
    Texture_FreeAll();
    Sprite_SkeletonHooks() = {};
    skel::Atlas_SetPageHooks(nullptr);
    DebugConsole = saved_;
    MainLoop_FrameTimer().Reset();
    EventTest::TearDown();
  }
  // Registers the built-ins and sets the header's version.
  void LoadVersion(int32_t version) {
    builder::GameDataBuilder b;
    b.header = {.major_version = version};
    Loader_SetGameData(hosttest::Build(b));
    ASSERT_TRUE(Code_Load());
  }
  // A skeleton sprite in the registry (no page images: its pages have no texture).
  int32_t SkeletonSprite(const std::string& json = InstanceJson(), bool precise = true) {
    const std::string jsonText = builder::ScrambleSkeletonText(json);
    const std::string atlasText =
        builder::ScrambleSkeletonText(builder::WriteAtlasText(StandardPages()));
    SpriteSkeletonBlock block;
    block.version = 2;
    block.json = reinterpret_cast<const uint8_t*>(jsonText.data());
    block.jsonLength = static_cast<uint32_t>(jsonText.size());
    block.atlas = reinterpret_cast<const uint8_t*>(atlasText.data());
    block.atlasLength = static_cast<uint32_t>(atlasText.size());
    const int32_t index = Sprite_CreateFromSurface();
    CSprite* s = Sprite_Get(index);
    s->skeleton = std::make_unique<skel::SkeletonSprite>(block);
    EXPECT_TRUE(s->skeleton->IsLoaded());
    s->kind = SPRITE_KIND_SKELETON;
    s->frameCount = SPRITE_SKELETON_FRAMES;
    s->precise = precise;
    s->width = s->height = 1;
    return index;
  }
  skel::SkeletonData* DataOf(int32_t sprite) {
    return SkeletonInstance_SpriteContent(Sprite_Get(sprite))->data;
  }
  // An instance of an object showing the sprite.
  CInstance* Show(int32_t sprite, double x, double y,
                  std::initializer_list<EventKey> events = {}) {
    const int32_t object = Object(("obj" + std::to_string(objects_++)).c_str(), events);
    Object_Get(object)->spriteIndex = sprite;
    return Make(object, x, y);
  }
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self) {
    return test::RegistryCall(name, std::move(args), self);
  }

  test::CaptureConsole console_;
  tagIConsole* saved_ = nullptr;
  int objects_ = 0;
};

// A state made from a sprite's data, freed on scope exit.
struct State {
  std::unique_ptr<CSkeletonInstance> state;
  explicit State(skel::SkeletonData* data) : state(std::make_unique<CSkeletonInstance>(data)) {}
  CSkeletonInstance* operator->() const { return state.get(); }
  float TrackTime(int32_t track = 0) const { return state->state->tracks[track]->trackTime; }
};

}  // namespace skeltest
