// The layer walk on the runner: a layer's shader and scripts in their order, layer scripts of
// the draw-event shortcut, Layer_RunScript putting the running event and layer back,
// deactivated instances left undrawn, and instances before particle systems of equal depth in
// rooms without layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame_render.h"
#include "frame_fixture.h"
#include "render/vertex_builder.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/services.h"

namespace {

std::vector<std::string> g_trace;

std::string Running(const char* what) {
  const RunningEvent& e = Event_Current();
  return std::string(what) + " " + std::to_string(e.type) + "/" + std::to_string(e.number) +
         " layer " + std::to_string(FrameRender_State().currentLayer);
}

using LayerWalkTest = frametest::RunnerTest;

TEST_F(LayerWalkTest, ShaderScriptsAndTheShortcutRunInOrder) {
  g_trace.clear();
  builder::GameDataBuilder b = NewGame(32, 32);
  b.scripts = {{.name = "scr_begin", .code_index = frametest::CODE_tkl_ev4},
               {.name = "scr_end", .code_index = frametest::CODE_tkl_ev5}};
  builder::ObjectDef obj{.name = "obj"};
  obj.events = {{.type = 8, .number = 76, .code = frametest::CODE_tkl_ev0}};
  b.objects.push_back(obj);
  builder::RoomDef room{.name = "rm", .width = 32, .height = 32, .record_version = 2};
  room.instances = {{.object = 0, .id = 100001}};
  builder::RoomLayerDef layer{.name = "Instances", .id = 7, .kind = 2, .depth = 0};
  layer.instance_ids = {100001};
  room.layers = {layer};
  b.rooms.push_back(room);
  frametest::g_events[0] = [](CInstance*) { g_trace.push_back(Running("pre-draw")); };
  frametest::g_events[4] = [](CInstance*) { g_trace.push_back(Running("begin")); };
  frametest::g_events[5] = [](CInstance*) { g_trace.push_back(Running("end")); };
  FrameRender_Hooks().shaderSet = [](int32_t shader) {
    g_trace.push_back("shader_set " + std::to_string(shader));
  };
  FrameRender_Hooks().shaderReset = [] { g_trace.push_back("shader_reset"); };
  std::string restored;
  const int code = Run(
      b, 1,
      [](int32_t) {
        CLayer* l = Room_Current()->FindLayer(7);
        l->shader = 3;
        l->SetBeginScript(RValue_Real(0));
        l->SetEndScript(RValue_Real(1));
      },
      [&](int32_t) {
        // The running event and layer come back after a layer script.
        RunningEvent& e = Event_Current();
        e.type = 3;
        e.number = 2;
        FrameRender_State().currentLayer = 11;
        Layer_RunScript(7, RValue_Real(0), 8, 72);
        restored = Running("after");
      });
  FrameRender_Hooks() = FrameRenderHooks{};
  ASSERT_EQ(code, 0) << Log();
  // Pre-draw comes first, while no layer script has run: one object with one instance has
  // the event, so only its layer is involved, scripts and shader included.
  std::vector<std::string> expected = {"shader_set 3", "begin 8/76 layer 7",
                                       "pre-draw 8/76 layer -1", "end 8/76 layer 7",
                                       "shader_reset"};
  // From then on every pass walks every layer with its scripts: draw begin, the view's layer
  // walk, draw end, post-draw and the three GUI stages.
  for (int32_t subtype : {72, 0, 73, 77, 74, 64, 75}) {
    const std::string at = " 8/" + std::to_string(subtype) + " layer 7";
    expected.insert(expected.end(), {"shader_set 3", "begin" + at, "end" + at, "shader_reset"});
  }
  // Layer_RunScript from the test.
  expected.push_back("begin 8/72 layer 7");
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(restored, "after 3/2 layer 11");
}

// A background or tile layer under an opaque background layer that covers the view is left
// out: the frame is the same, pixel for pixel, as with the layers below hidden, and costs no
// draw more. A cover that lets anything through, or a layer in between that runs events, leaves
// them drawn.
TEST_F(LayerWalkTest, LayersUnderAnOpaqueCoverAreLeftOut) {
  enum Cover { kTiledSprite, kColour, kWideSprite, kHalfAlpha, kHoledSprite, kShortSprite };
  const struct Case {
    const char* what;
    Cover cover;
    bool eventsBetween;
    bool leftOut;
  } cases[] = {
      {"an opaque sprite tiled both ways", kTiledSprite, false, true},
      {"an opaque colour", kColour, false, true},
      {"an opaque sprite reaching across the view", kWideSprite, false, true},
      {"at half alpha", kHalfAlpha, false, false},
      {"a sprite with a clear texel", kHoledSprite, false, false},
      {"a sprite short of the view", kShortSprite, false, false},
      {"an instance layer in between", kTiledSprite, true, false},
  };
  // The frame (the second: the first also finds out which pages are opaque) and its draws.
  auto run = [&](const Case& c, bool lowerVisible, frametest::Frame* frame, uint32_t* draws) {
    builder::GameDataBuilder b = NewGame(32, 32);
    const int32_t far = frametest::AddSolidSprite(b, "spr_far", 8, 8, frametest::Abgr(255, 0, 0));
    const int32_t solid = frametest::AddSolidSprite(b, "spr_wall", 8, 8, frametest::Abgr(0, 0, 255));
    const int32_t wide = frametest::AddSolidSprite(b, "spr_wide", 40, 40, frametest::Abgr(0, 0, 255));
    std::vector<uint32_t> holed(64, frametest::Abgr(0, 0, 255));
    holed[27] = 0;
    const int32_t holey = frametest::AddSprite(b, "spr_holed", 8, 8, {holed});
    const int32_t front = frametest::AddSolidSprite(b, "spr_front", 4, 4, frametest::Abgr(255, 255, 0));
    b.objects.push_back({.name = "obj_front", .sprite = front});
    b.objects.push_back({.name = "obj_between"});
    builder::RoomDef room{.name = "rm", .width = 32, .height = 32, .record_version = 2};
    room.instances = {{.x = 2, .y = 3, .object = 0, .id = 100001}, {.object = 1, .id = 100002}};
    builder::RoomLayerDef inFront{.name = "Front", .id = 1, .kind = 2, .depth = 0};
    inFront.instance_ids = {100001};
    builder::RoomLayerDef cover{.name = "Cover", .id = 2, .kind = 1, .depth = 100,
                                .sprite = solid, .htiled = true, .vtiled = true};
    switch (c.cover) {
      case kColour: cover.sprite = -1; cover.colour = 0xFF00FF00u; break;
      case kWideSprite: cover.sprite = wide; cover.htiled = cover.vtiled = false; cover.x = cover.y = -4; break;
      case kHalfAlpha: cover.colour = 0x80FFFFFFu; break;
      case kHoledSprite: cover.sprite = holey; break;
      case kShortSprite: cover.sprite = wide; cover.htiled = cover.vtiled = false; cover.x = 4; break;
      default: break;
    }
    builder::RoomLayerDef between{.name = "Between", .id = 3, .kind = 2, .depth = 150};
    between.instance_ids = {100002};
    builder::RoomLayerDef mid{.name = "Mid", .id = 4, .kind = 1, .depth = 200,
                              .visible = lowerVisible, .colour = 0x80FFFF00u};
    builder::RoomLayerDef farLayer{.name = "Far", .id = 5, .kind = 1, .depth = 300,
                                   .visible = lowerVisible, .sprite = far, .htiled = true,
                                   .vtiled = true};
    room.layers = {inFront, cover, mid, farLayer};
    if (c.eventsBetween) room.layers.push_back(between);
    b.rooms.push_back(room);
    ASSERT_EQ(Run(b, 2, nullptr,
                  [&](int32_t n) {
                    if (n == 1) *draws = VertexBuilder_DrawCalls();
                  }),
              0)
        << Log();
    ASSERT_EQ(frames_.size(), 2u);
    *frame = frames_[1];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frametest::Frame shown, hidden;
    uint32_t shownDraws = 0, hiddenDraws = 0;
    run(c, true, &shown, &shownDraws);
    run(c, false, &hidden, &hiddenDraws);
    ASSERT_FALSE(shown.bytes.empty());
    frametest::ExpectNear(shown.At(3, 4), {255, 255, 0, 255}, "the instance in front");
    if (c.leftOut) {
      EXPECT_EQ(shown.bytes, hidden.bytes);
      EXPECT_EQ(shownDraws, hiddenDraws);
    } else {
      EXPECT_GT(shownDraws, hiddenDraws);
    }
  }
}

TEST_F(LayerWalkTest, DeactivatedInstancesAreNotDrawn) {
  builder::GameDataBuilder b = NewGame(32, 32);
  for (const char* name : {"obj_a", "obj_b"}) {
    builder::ObjectDef obj{.name = name};
    obj.events = {{.type = 8,
                   .number = 0,
                   .code = name[4] == 'a' ? frametest::CODE_tkl_ev0 : frametest::CODE_tkl_ev1}};
    b.objects.push_back(obj);
  }
  builder::RoomDef room{.name = "rm", .width = 32, .height = 32, .record_version = 2};
  room.instances = {{.object = 0, .id = 100001}, {.object = 1, .id = 100002}};
  builder::RoomLayerDef layer{.name = "Instances", .id = 7, .kind = 2, .depth = 0};
  layer.instance_ids = {100001, 100002};
  room.layers = {layer};
  b.rooms.push_back(room);
  int32_t drawn[2] = {};
  frametest::g_events[0] = [&](CInstance*) { ++drawn[0]; };
  frametest::g_events[1] = [&](CInstance*) { ++drawn[1]; };
  ASSERT_EQ(Run(b, 1,
                [](int32_t) {
                  CInstance* a = Instance_Find(100001);
                  a->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
                  Layer_SortDeactivatedToBack(Room_Current()->FindLayer(7));
                }),
            0)
      << Log();
  EXPECT_EQ(drawn[0], 0) << "deactivated";
  EXPECT_EQ(drawn[1], 1);
}

TEST_F(LayerWalkTest, WithoutLayersAnInstanceDrawsBeforeParticlesOfItsDepth) {
  g_trace.clear();
  builder::GameDataBuilder b = NewGame(32, 32);
  b.header.major_version = 1;
  builder::ObjectDef obj{.name = "obj", .depth = 5};
  obj.events = {{.type = 8, .number = 0, .code = frametest::CODE_tkl_ev0}};
  b.objects.push_back(obj);
  b.rooms.push_back(
      {.name = "rm", .width = 32, .height = 32, .instances = {{.object = 0, .id = 100001}}});
  frametest::g_events[0] = [](CInstance*) { g_trace.push_back("instance"); };
  FrameRender_Hooks().particleNextDepth = [](float below) { return below > 5.0f ? 5.0f : -1.0e9f; };
  FrameRender_Hooks().particleDrawAtDepth = [](float depth) {
    g_trace.push_back("particles " + std::to_string(static_cast<int>(depth)));
  };
  const int code = Run(b, 1);
  FrameRender_Hooks() = FrameRenderHooks{};
  ASSERT_EQ(code, 0) << Log();
  EXPECT_EQ(g_trace, (std::vector<std::string>{"instance", "particles 5"}));
}

}  // namespace
