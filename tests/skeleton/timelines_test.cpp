// Timelines: easing, the frame search, and the apply rules of rotate, scale, colour, event and
// deform timelines.
#include <gtest/gtest.h>

#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;

struct TimelineTest : ::testing::Test {
  std::unique_ptr<skeltest::Loaded> loaded;
  Skeleton* skeleton = nullptr;
  void SetUp() override {
    builder::SkeletonBoneDef root = Bone("root");
    root.scale_x = -2;
    builder::SkeletonDef def{.bones = {root}};
    def.slots = {{{.name = "s", .bone = "root", .attachment = "mesh"}}};
    builder::SkeletonAttachmentDef mesh{.key = "mesh", .path = "box", .type = "mesh"};
    mesh.uvs = std::vector<double>{0, 0, 1, 0, 0, 1};
    mesh.triangles = std::vector<int32_t>{0, 1, 2};
    mesh.vertices = std::vector<double>{0, 0, 10, 0, 0, 10};
    def.skins = {{{.name = "default", .slots = {{.slot = "s", .attachments = {mesh}}}}}};
    loaded = skeltest::Load(def);
    skeleton = Skeleton_Create(loaded->data);
  }
  void TearDown() override { Skeleton_Dispose(skeleton); }
};

TEST(SkeletonCurves, BezierLinearSteppedAndClamping) {
  CurveTimeline* t = RotateTimeline_Create(3);
  CurveTimeline_SetCurve(t, 0, 0.42f, 0, 0.58f, 1);
  EXPECT_NEAR(CurveTimeline_GetCurvePercent(t, 0, 0.25f), 0.132948f, 1e-5);
  EXPECT_NEAR(CurveTimeline_GetCurvePercent(t, 0, 0.5f), 0.5f, 1e-5);
  EXPECT_NEAR(CurveTimeline_GetCurvePercent(t, 0, 0.75f), 0.867052f, 1e-5);
  CurveTimeline_SetCurve(t, 0, 0.25f, 0.1f, 0.25f, 1);
  EXPECT_NEAR(CurveTimeline_GetCurvePercent(t, 0, 0.5f), 0.802297f, 1e-5);
  EXPECT_EQ(CurveTimeline_GetCurvePercent(t, 0, -1), 0);
  EXPECT_EQ(CurveTimeline_GetCurvePercent(t, 0, 2), 1);
  EXPECT_FLOAT_EQ(CurveTimeline_GetCurvePercent(t, 1, 0.3f), 0.3f);  // linear
  CurveTimeline_SetStepped(t, 1);
  EXPECT_EQ(CurveTimeline_GetCurvePercent(t, 1, 0.9f), 0);
  // The last key has no curve after it: setting one changes nothing.
  CurveTimeline_SetStepped(t, 2);
  CurveTimeline_SetCurve(t, 2, 0.1f, 0.1f, 0.2f, 0.2f);
  EXPECT_FLOAT_EQ(CurveTimeline_GetCurvePercent(t, 2, 0.4f), 0.4f);
  Timeline_Dispose(&t->super);
}

TEST(SkeletonCurves, FrameSearch) {
  const float frames[] = {0, 10, 1, 20, 2, 30};
  EXPECT_EQ(Animation_BinarySearch(frames, 6, 0.5f, 2), 2);
  EXPECT_EQ(Animation_BinarySearch(frames, 6, 1, 2), 4);
  EXPECT_EQ(Animation_BinarySearch(frames, 6, 5, 2), 4);  // none exceeds: the last
  const float times[] = {0, 1, 1, 2};
  EXPECT_EQ(Animation_BinarySearch1(times, 4, 1), 3);
  EXPECT_EQ(Animation_BinarySearch1(times, 1, 0.5f), 1);
}

TEST_F(TimelineTest, RotationInterpolatesThroughTheShortWay) {
  CurveTimeline* t = RotateTimeline_Create(2);
  RotateTimeline_SetFrame(t, 0, 0, 170);
  RotateTimeline_SetFrame(t, 1, 1, -170);
  skel::Bone* root = skeleton->bones[0];
  Timeline_Apply(&t->super, skeleton, 0, 0.5f, nullptr, 1, MIX_BLEND_SETUP, MIX_DIRECTION_IN);
  EXPECT_FLOAT_EQ(root->rotation, -180);
  Timeline_Apply(&t->super, skeleton, 0, 0.5f, nullptr, 0.5f, MIX_BLEND_SETUP, MIX_DIRECTION_IN);
  EXPECT_FLOAT_EQ(root->rotation, -90);  // through 180, not 0
  // Before the first key setup restores, add changes nothing.
  root->rotation = 33;
  Timeline_Apply(&t->super, skeleton, 0, -1, nullptr, 1, MIX_BLEND_ADD, MIX_DIRECTION_IN);
  EXPECT_EQ(root->rotation, 33);
  Timeline_Apply(&t->super, skeleton, 0, -1, nullptr, 1, MIX_BLEND_SETUP, MIX_DIRECTION_IN);
  EXPECT_EQ(root->rotation, 0);
  // A stepped segment holds the earlier key.
  CurveTimeline_SetStepped(t, 0);
  Timeline_Apply(&t->super, skeleton, 0, 0.9f, nullptr, 1, MIX_BLEND_SETUP, MIX_DIRECTION_IN);
  EXPECT_FLOAT_EQ(root->rotation, 170);
  Timeline_Dispose(&t->super);
}

TEST_F(TimelineTest, ScaleMixingOutKeepsTheSignOfANegativeSetup) {
  CurveTimeline* t = ScaleTimeline_Create(1);
  TranslateTimeline_SetFrame(t, 0, 0, 1.5f, 1);
  skel::Bone* root = skeleton->bones[0];
  Timeline_Apply(&t->super, skeleton, 0, 1, nullptr, 0.5f, MIX_BLEND_SETUP, MIX_DIRECTION_OUT);
  EXPECT_FLOAT_EQ(root->scaleX, -2.5f);
  root->scaleX = -2;
  Timeline_Apply(&t->super, skeleton, 0, 1, nullptr, 0.5f, MIX_BLEND_REPLACE, MIX_DIRECTION_OUT);
  EXPECT_FLOAT_EQ(root->scaleX, -2.5f);
  Timeline_Apply(&t->super, skeleton, 0, 1, nullptr, 1, MIX_BLEND_SETUP, MIX_DIRECTION_IN);
  EXPECT_FLOAT_EQ(root->scaleX, -3);
  Timeline_Dispose(&t->super);
}

TEST_F(TimelineTest, ColoursStayInsideZeroToOne) {
  CurveTimeline* t = ColorTimeline_Create(2);
  ColorTimeline_SetFrame(t, 0, 0, 3, -2, 0.5f, -1);
  ColorTimeline_SetFrame(t, 1, 1, 5, -4, 0.5f, 9);
  Slot* slot = skeleton->slots[0];
  for (float alpha : {1.0f, 0.5f}) {
    for (float time : {-1.0f, 0.5f, 2.0f}) {
      Timeline_Apply(&t->super, skeleton, 0, time, nullptr, alpha, MIX_BLEND_REPLACE,
                     MIX_DIRECTION_IN);
      for (float c : {slot->color.r, slot->color.g, slot->color.b, slot->color.a}) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 1);
      }
    }
  }
  Timeline_Apply(&t->super, skeleton, 0, 2, nullptr, 1, MIX_BLEND_SETUP, MIX_DIRECTION_IN);
  EXPECT_EQ(slot->color.r, 1);
  EXPECT_EQ(slot->color.g, 0);
  EXPECT_EQ(slot->color.b, 0.5f);
  Timeline_Dispose(&t->super);
}

TEST_F(TimelineTest, EventsFireAfterLastTimeUpToTimeAcrossTheWrap) {
  EventData* data = EventData_Create("e");
  const float times[] = {0.1f, 0.2f, 0.5f, 1.0f, 1.2f, 1.2f};
  EventTimeline* t = EventTimeline_Create(6);
  for (int i = 0; i < 6; ++i)
    EventTimeline_SetFrame(t, i, Event_Create(times[i], data));
  EventList* events = EventList_Create(1);  // grows: nothing is lost
  auto fired = [&](float last, float time) {
    events->count = 0;
    Timeline_Apply(&t->super, skeleton, last, time, events, 1, MIX_BLEND_REPLACE,
                   MIX_DIRECTION_IN);
    std::vector<float> out;
    for (int i = 0; i < events->count; ++i)
      out.push_back(events->items[i]->time);
    return out;
  };
  EXPECT_EQ(fired(1.0f, 0.2f), (std::vector<float>{1.2f, 1.2f, 0.1f, 0.2f}));
  EXPECT_EQ(fired(-1, 0.5f), (std::vector<float>{0.1f, 0.2f, 0.5f}));
  EXPECT_EQ(fired(0.5f, 1.2f), (std::vector<float>{1.0f, 1.2f, 1.2f}));
  EXPECT_EQ(fired(1.2f, 1.4f), (std::vector<float>{}));
  EXPECT_EQ(fired(0.05f, 0.08f), (std::vector<float>{}));
  EXPECT_EQ(fired(0.3f, 0.3f), (std::vector<float>{}));
  EventList_Dispose(events);
  Timeline_Dispose(&t->super);
  EventData_Dispose(data);
}

TEST_F(TimelineTest, DeformPastTheLastKeyWithReplaceGoesHalfway) {
  Slot* slot = skeleton->slots[0];
  auto* mesh = reinterpret_cast<VertexAttachment*>(slot->attachment);
  ASSERT_NE(mesh, nullptr);
  DeformTimeline* t = DeformTimeline_Create(2, 6);
  t->attachment = mesh;
  const float first[6] = {0, 0, 10, 0, 0, 10};
  const float last[6] = {2, 2, 12, 2, 2, 12};
  DeformTimeline_SetFrame(t, 0, 0, first);
  DeformTimeline_SetFrame(t, 1, 1, last);
  // No deform values yet: the blend is setup, so alpha 1 copies the last key.
  Timeline_Apply(&t->super.super, skeleton, 0, 2, nullptr, 1, MIX_BLEND_REPLACE, MIX_DIRECTION_IN);
  ASSERT_EQ(slot->deformCount, 6);
  EXPECT_EQ(slot->deform[0], 2);
  for (int i = 0; i < 6; ++i)
    slot->deform[i] = 4;
  Timeline_Apply(&t->super.super, skeleton, 0, 2, nullptr, 0.5f, MIX_BLEND_REPLACE,
                 MIX_DIRECTION_IN);
  EXPECT_FLOAT_EQ(slot->deform[0], 3);
  EXPECT_FLOAT_EQ(slot->deform[2], 8);
  // A slot showing another attachment is left alone.
  Slot_SetAttachment(slot, nullptr);
  Timeline_Apply(&t->super.super, skeleton, 0, 2, nullptr, 1, MIX_BLEND_REPLACE, MIX_DIRECTION_IN);
  EXPECT_EQ(slot->deformCount, 0);
  EXPECT_EQ(Timeline_GetPropertyId(&t->super.super), (6 << 27) + mesh->id + 0);
  Timeline_Dispose(&t->super.super);
}

}  // namespace
