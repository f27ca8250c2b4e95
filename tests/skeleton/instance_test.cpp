// Skeleton instances over skeleton sprites in the registry: the animation clock and its rates,
// pose geometry, animation events on instances, collision through the instance tests,
// attachments, slots and bones, and the skeleton built-ins.
#include <gtest/gtest.h>

#include <cmath>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "host/events.h"
#include "host/instance_commands.h"
#include "room/room.h"
#include "support/instance_fixture.h"
#include "support/test_sprite.h"
#include "texture/texture.h"

namespace {

using skeltest::SkeletonInstanceTest;
using skeltest::State;

// ---- the animation clock ----

TEST_F(SkeletonInstanceTest, TheClockTurnsFrameChangesIntoTime) {
  const int32_t sprite = SkeletonSprite();
  // "walk" lasts 2 s: 60 frames at the room speed of 30.
  const struct {
    const char* what;
    float last;
    int32_t direction;
    float frame, x;
    float advance;  // frames
    int32_t newDirection;
  } rows[] = {
      {"a forward step across the wrap", 58, 1, 2, 0, 4, 0},
      {"the same without the forward step", 58, 0, 2, 0, -56, 0},
      {"a gap of frames - 1 counts as a wrap", 59.5f, 0, 0.2f, 0, 0.7f, 0},
      {"half the length or more has no direction", 0, 0, 30, 0, 30, 0},
      {"a small forward step", 10, 0, 12, 0, 2, 1},
      {"the same frame at another x applies a zero step", 10, 0, 10, 5, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    State s(DataOf(sprite));
    ASSERT_FLOAT_EQ(s->GetFrameCount(nullptr, 0), 60.0f);
    s->lastFrame = row.last;
    s->frameDirection = row.direction;
    const float before = s.TrackTime();
    s->Pose(row.frame, row.x, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR((s.TrackTime() - before) / 2.0f * 60.0f, row.advance, 1e-3);
    EXPECT_EQ(s->frameDirection, row.newDirection);
    EXPECT_EQ(s->lastFrame, row.frame);
    EXPECT_EQ(s->skeleton->x, row.x);
  }
}

TEST_F(SkeletonInstanceTest, SetFrameSetsTheTrackTimeAndTheNextPoseAppliesIt) {
  State s(DataOf(SkeletonSprite()));
  ASSERT_FALSE(s->SetAnimation("run"));
  s->Pose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  s->SetFrame(0, 15);
  EXPECT_FLOAT_EQ(s.TrackTime(), 0.5f);
  EXPECT_TRUE(s->frameSet);
  EXPECT_FLOAT_EQ(s->GetFrame(0), 15.0f);
  // Nothing else changed, yet the pose applies the new time: the arm is half-way.
  s->Pose(0, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_FALSE(s->frameSet);
  EXPECT_NEAR(skel::Skeleton_FindBone(s->skeleton, "arm")->rotation, 45.0f, 1e-3);
}

TEST_F(SkeletonInstanceTest, RatesFollowTheRoomTheSpriteOrTheGameSpeed) {
  const int32_t sprite = SkeletonSprite();
  {
    SCOPED_TRACE("version 1: the room speed");
    room_->speed = 60;
    State s(DataOf(sprite));
    EXPECT_EQ(s->GetEventFrames("walk", "step"), std::vector<float>{15.0f});
    EXPECT_EQ(s->GetAnimationFrames("walk"), 120);
  }
  LoadVersion(2);
  MainLoop_FrameTimer().SetFPS(60);
  CSprite* asset = Sprite_Get(sprite);
  CInstance* i = Show(sprite, 0, 0);
  ASSERT_TRUE(Call("skeleton_animation_set", {RValue_String("long")}, i).real == 1);
  asset->playbackSpeed = 24;
  asset->speedType = SPRITE_SPEED_FRAMES_PER_SECOND;
  EXPECT_DOUBLE_EQ(i->GetImageNumber(), 60.0);  // 2.5 s at 24 per second
  asset->speedType = SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
  EXPECT_DOUBLE_EQ(i->GetImageNumber(), 150.0);  // 2.5 s at the game's 60
  // Another animation with half the frames: the index keeps its place.
  asset->speedType = SPRITE_SPEED_FRAMES_PER_SECOND;
  ASSERT_FALSE(i->GetSkeletonAnimation()->SetAnimation("walk"));  // 48 frames
  i->imageIndex = 40;
  EXPECT_FLOAT_EQ(i->GetImageIndex(), 40.0f);
  ASSERT_FALSE(i->GetSkeletonAnimation()->SetAnimation("run"));  // 24 frames
  EXPECT_FLOAT_EQ(i->GetImageIndex(), 20.0f);
}

TEST_F(SkeletonInstanceTest, UnknownAnimationsAndCopiesOfTwoTracks) {
  State s(DataOf(SkeletonSprite()));
  EXPECT_FALSE(s->SetAnimation("nope"));
  EXPECT_STREQ(s->GetAnimationName(0), "walk");
  EXPECT_EQ(s->GetAnimationDuration("nope"), 0.0f);
  EXPECT_EQ(s->GetAnimationFrames("nope"), 0);
  EXPECT_EQ(console_.Text(), "WARNING: Could not find animation \"nope\"\n"
                             "WARNING: Could not find animation \"nope\"\n");

  s->SetAnimationOnTrack("run", 1);
  s->SetMix("walk", "run", 0.25f);
  s->Pose(12, 3, 4, 1, 1, 0, nullptr, nullptr);
  std::unique_ptr<CSkeletonInstance> copy(CSkeletonInstance::CopyFrom(*s.state));
  EXPECT_STREQ(copy->GetAnimationName(0), "walk");
  EXPECT_STREQ(copy->GetAnimationName(1), "run");
  EXPECT_EQ(copy->lastFrame, 12.0f);
  EXPECT_EQ(copy->skeleton->x, 3.0f);
  EXPECT_TRUE(copy->SetAnimation("run"));  // the mix came along
}

// ---- pose geometry ----

TEST_F(SkeletonInstanceTest, PosesPlaceTheRootYDown) {
  State s(DataOf(SkeletonSprite()));
  skeltest::YDown down(true);
  s->Pose(0, 100, 200, 2, 1, 30, nullptr, nullptr);
  const skel::Bone* root = s->skeleton->root;
  EXPECT_NEAR(root->a, 1.732051f, 1e-5);
  EXPECT_NEAR(root->b, -0.5f, 1e-5);
  EXPECT_NEAR(root->c, -1.0f, 1e-5);
  EXPECT_NEAR(root->d, -0.866025f, 1e-5);
  const skel::Slot* body = skel::Skeleton_FindSlot(s->skeleton, "body");
  auto* region = reinterpret_cast<const skel::RegionAttachment*>(body->attachment);
  float world[8];
  skel::RegionAttachment_ComputeWorldVertices(region, body->bone, world, 0, 2);
  const float expected[8] = {199.1025f, 171.6506f, 25.8975f, 271.6506f,
                             0.8975f,   228.3494f, 174.1025f, 128.3494f};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(world[k], expected[k], 1e-3) << k;
  const float u = 0, v = 0, u2 = 100.0f / 256, v2 = 50.0f / 256;
  const float uvs[8] = {u2, v2, u, v2, u, v, u2, v};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(region->uvs[k], uvs[k]) << k;
}

// ---- animation events ----

TEST_F(SkeletonInstanceTest, AnimationEventsReachTheDrawnInstance) {
  const int32_t sprite = SkeletonSprite();
  CInstance* i = Show(sprite, 50, 50, {{EVENT_OTHER, 58}, {EVENT_OTHER, 59}});
  std::vector<std::string> seen;
  testgame::Events().action = [&](CInstance* self, CInstance* other) {
    EXPECT_EQ(self, other);
    const int32_t map = DS_EventDataHandle();
    if (map < 0) return;
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    for (const char* key : {"name", "track", "integer", "float", "string"}) {
      const MapEntry* e = m->Find(RValue_String(key));
      ASSERT_NE(e, nullptr) << key;
      seen.push_back(RValue_GetCString(e->value) != nullptr ? RValue_GetCString(e->value)
                                                            : std::to_string(RValue_ToReal(e->value)));
    }
  };
  i->DrawSprite();  // frame 0: the update event only
  i->imageIndex = 10;
  i->DrawSprite();  // crosses the key at frame 7.5
  std::vector<int32_t> subtypes;
  for (const auto& r : Log()) subtypes.push_back(r.subtype);
  EXPECT_EQ(subtypes, (std::vector<int32_t>{58, 59, 58}));
  EXPECT_EQ(seen, (std::vector<std::string>{"step", "0.000000", "3.000000", "1.500000", "left"}));
  EXPECT_EQ(DS_EventDataHandle(), -1);
  EXPECT_EQ(DS_CountMaps(), 0);

  // A state posed with no current instance drops its events.
  Log().clear();
  State s(DataOf(sprite));
  s->Pose(10, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_TRUE(Log().empty());
}

TEST_F(SkeletonInstanceTest, ScriptsThatEndTheStateInsideAnEventLeaveThePoseClean) {
  const int32_t sprite = SkeletonSprite();
  const struct {
    const char* what;
    int32_t subtype;
    void (*act)(CInstance*);
  } rows[] = {
      {"sprite change in the animation event", 59, [](CInstance* i) { i->SetSpriteIndex(-1); }},
      {"sprite change in the update event", 58, [](CInstance* i) { i->SetSpriteIndex(-1); }},
      {"destroy in the animation event", 59, [](CInstance* i) { Instance_DestroyTarget(i, i, -1, true); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CInstance* i = Show(sprite, 50, 50, {{EVENT_OTHER, row.subtype}});
    testgame::Events().action = [&](CInstance* self, CInstance*) {
      if (testgame::EventLog().back().subtype == row.subtype) row.act(self);
    };
    i->imageIndex = 10;
    i->DrawSprite();
    i->DrawSprite();
    testgame::Events().action = nullptr;
    EXPECT_EQ(DS_EventDataHandle(), -1);
  }
}

// ---- collision through the instance tests ----

TEST_F(SkeletonInstanceTest, InstancesCollideThroughTheirBoundingBoxPolygons) {
  const int32_t square = SkeletonSprite();
  const int32_t big = SkeletonSprite(skeltest::InstanceJson({-30, -30, 30, -30, 30, 30, -30, 30}));
  // A triangle filling the upper left half of its box.
  const int32_t triangle = SkeletonSprite(skeltest::InstanceJson({-10, -10, 10, -10, -10, 10}));
  const int32_t plain = test::MakeSprite(4, 4);

  CInstance* a = Show(square, 100.3, 50.6);
  a->ComputeBoundingBox();
  EXPECT_FALSE(a->SkeletonBox()) << "a fresh state has no box until posed";
  a->DrawSprite();
  a->ComputeBoundingBox();
  ASSERT_TRUE(a->SkeletonBox());
  EXPECT_EQ((std::vector<int32_t>{a->bboxLeft, a->bboxTop, a->bboxRight, a->bboxBottom}),
            (std::vector<int32_t>{90, 41, 110, 61}));

  CInstance* inside = Show(big, 100.3, 50.6);
  CInstance* t = Show(triangle, 300, 300);
  // Posed y-down, the triangle fills the lower left half of its box (y >= x about (300, 300)).
  CInstance* box = Show(plain, 305, 291);  // in the triangle's box, off the triangle
  for (CInstance* i : {inside, t}) i->DrawSprite();
  const struct {
    const char* what;
    std::function<bool()> test;
    bool expected;
  } rows[] = {
      {"a rectangle inside the polygon", [&] { return a->CollisionRectangle(95, 45, 105, 55, true); }, false},
      {"a rectangle across an edge", [&] { return a->CollisionRectangle(95, 45, 115, 55, true); }, true},
      {"a polygon inside another skeleton's", [&] { return a->CollisionInstance(inside, true, true); }, false},
      {"an ellipse one pixel wide", [&] { return a->CollisionEllipse(100, 40, 101, 60, true); }, false},
      {"an ellipse over the polygon", [&] { return a->CollisionEllipse(95, 45, 105, 55, true); }, true},
      {"a line through the polygon", [&] { return a->CollisionLine(80, 50, 120, 50, true); }, true},
      {"a point in the box, off the triangle", [&] { return t->CollisionPoint(308, 292, true); }, false},
      {"a point in the triangle", [&] { return t->CollisionPoint(293, 305, true); }, true},
      {"a box sprite off the triangle", [&] { return t->CollisionInstance(box, true, true); }, false},
      {"the same, imprecise", [&] { return t->CollisionInstance(box, false, true); }, true},
  };
  for (const auto& row : rows) EXPECT_EQ(row.test(), row.expected) << row.what;

  // Moved so that the edges cross, the two skeletons meet; a box sprite over the triangle
  // counts its whole frame.
  inside->SetPosition(130, 50.6);
  EXPECT_TRUE(a->CollisionInstance(inside, true, true));
  box->SetPosition(292, 305);
  EXPECT_TRUE(t->CollisionInstance(box, true, true));
  // With rectangle collision the box stands for the skeleton.
  Sprite_Get(triangle)->precise = false;
  EXPECT_TRUE(t->CollisionPoint(308, 292, true));
}

TEST_F(SkeletonInstanceTest, FindSlotListsTheTopMostSlotFirst) {
  CInstance* i = Show(SkeletonSprite(), 100, 100);
  const int32_t list = DsList_Create();
  EXPECT_EQ(Call("skeleton_find_slot", {RValue_Real(100), RValue_Real(100), RValue_Real(list)}, i)
                .kind & KIND_MASK,
            uint32_t{VALUE_UNDEFINED});
  CDS_List* l = DsList_Find(list);
  // The bounding box is drawn last, the body first.
  ASSERT_EQ(l->Size(), 3);
  EXPECT_STREQ(RValue_GetCString(*l->GetItem(0)), "hit");
  EXPECT_STREQ(RValue_GetCString(*l->GetItem(1)), "over");
  EXPECT_STREQ(RValue_GetCString(*l->GetItem(2)), "body");
}

// ---- attachments, slots and bones ----

TEST_F(SkeletonInstanceTest, AttachmentsFromSpriteFramesSlotsAndBones) {
  Texture_Install();
  const int32_t texture = Texture_CreateEmpty(256, 256, false, false, 0);
  ASSERT_GE(texture, 0);
  // A 4-frame sprite whose frame 3 is a 16 x 16 rectangle at (32, 64); frame 0 is cropped.
  const int32_t bitmap = test::MakeSprite(16, 16, 4);
  CSprite* b = Sprite_Get(bitmap);
  for (int f = 0; f < 4; ++f) {
    auto entry = std::make_unique<CTexturePageEntry>();
    const int16_t fields[] = {int16_t(32 * (f / 3)), int16_t(64 * (f / 3)), 16, int16_t(f == 0 ? 12 : 16), 0, 0, 16, 16, 16, 16, int16_t(texture)};
    for (int k = 0; k < CTexturePageEntry::kFieldCount; ++k)
      entry->Set(static_cast<CTexturePageEntry::Field>(k), fields[k]);
    b->frameEntries.push_back(entry.get());
    b->ownedEntries.push_back(std::move(entry));
  }
  State s(DataOf(SkeletonSprite()));
  s->CreateAttachmentFromSprite("patch", *b, 7, 8, 8, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(s->runtimeAttachments.size(), 1u);
  const skel::AtlasRegion* region = s->runtimeAtlases[0]->regions;
  EXPECT_FLOAT_EQ(region->u, 0.125f);
  EXPECT_FLOAT_EQ(region->v, 0.25f);
  EXPECT_FLOAT_EQ(region->u2, 0.1875f);
  EXPECT_FLOAT_EQ(region->v2, 0.3125f);
  EXPECT_EQ(console_.Text().find("cropped"), std::string::npos);
  s->CreateAttachmentFromSprite("head", *b, 4, 8, 8, 1, 1, 0, 0xFFFFFF, 1);  // frame 0
  EXPECT_NE(console_.Text().find("WARNING: Sprite '__newsprite"), std::string::npos);

  // "head" is both a skin attachment of "over" and a run-time one.
  const skel::Slot* over = skel::Skeleton_FindSlot(s->skeleton, "over");
  s->SetAttachment("over", "patch", false);
  EXPECT_EQ(over->attachment, s->runtimeAttachments[0]);
  s->SetAttachment("over", "head", false);
  EXPECT_NE(over->attachment, s->runtimeAttachments[1]);
  s->SetAttachment("over", "head", true);
  EXPECT_EQ(over->attachment, s->runtimeAttachments[1]);
  // A copy remakes the run-time attachments and keeps the slot's choice.
  std::unique_ptr<CSkeletonInstance> copy(CSkeletonInstance::CopyFrom(*s.state));
  EXPECT_EQ(copy->runtimeAttachments.size(), 2u);
  EXPECT_STREQ(copy->GetAttachmentName("over"), "head");

  EXPECT_EQ(s->GetSlotColour("body"), 4294967295u);
  EXPECT_EQ(s->GetSlotColour("missing"), 4294967295u);
  s->SetSlotColour("body", 0x0000FF);
  s->SetSlotAlpha("body", 0.5f);
  EXPECT_EQ(s->GetSlotColour("body"), 0xFF0000FFu);
  EXPECT_FLOAT_EQ(s->GetSlotAlpha("body"), 0.5f);

  const int32_t map = DsMap_Create();
  skel::Bone* arm = skel::Skeleton_FindBone(s->skeleton, "arm");
  arm->x = 3;
  DsMap_Get(map)->AddRealOrString("angle", 33, nullptr);
  DsMap_Get(map)->AddRealOrString("x", 0, "not a number");
  EXPECT_TRUE(s->SetBoneState("arm", map));
  EXPECT_EQ(arm->rotation, 33.0f);
  EXPECT_EQ(arm->x, 3.0f);
  EXPECT_EQ(arm->scaleX, 1.0f);
  EXPECT_FALSE(s->SetBoneState("nobody", map));
  EXPECT_TRUE(s->GetBoneState("root", map));
  EXPECT_FALSE(DsMap_Get(map)->Exists(RValue_String("parent")));
  EXPECT_TRUE(s->GetBoneData("root", map));
  EXPECT_STREQ(RValue_GetCString(DsMap_Get(map)->Find(RValue_String("parent"))->value), "");
  DsMap_DestroyHandle(map);
}

// ---- the built-ins ----

TEST_F(SkeletonInstanceTest, BuiltinsOnTheCallingInstance) {
  const int32_t skeleton = SkeletonSprite();
  const int32_t bitmap = test::MakeSprite(4, 4);
  CInstance* plain = Show(bitmap, 0, 0);
  CInstance* i = Show(skeleton, 0, 0);
  const auto real = [&](const char* name, std::vector<RValue> args, CInstance* self) {
    return Call(name, std::move(args), self).real;
  };
  EXPECT_EQ(real("skeleton_animation_set", {RValue_String("run")}, plain), 0);
  EXPECT_EQ(real("skeleton_animation_set_ext", {RValue_String("run"), RValue_Real(0)}, plain), -1);

  // Without a mix the index starts again; with one it goes on.
  i->imageIndex = 12;
  EXPECT_EQ(real("skeleton_animation_set", {RValue_String("run")}, i), 1);
  EXPECT_EQ(i->imageIndex, 0.0f);
  i->DrawSprite();  // an entry mixes out only once it was applied
  EXPECT_EQ(real("skeleton_animation_mix", {RValue_String("run"), RValue_String("walk"), RValue_Real(0.5)}, i), 1);
  i->imageIndex = 12;
  real("skeleton_animation_set", {RValue_String("walk")}, i);
  EXPECT_EQ(i->imageIndex, 12.0f);

  RValue frames = Call("skeleton_animation_get_event_frames", {RValue_String("walk"), RValue_String("none")}, i);
  ASSERT_EQ(frames.kind & KIND_MASK, uint32_t{VALUE_ARRAY});
  EXPECT_EQ(frames.arr->length, 1);
  EXPECT_EQ(frames.arr->items[0].real, -1.0);

  // The same sprite twice makes one attachment, found by the sprite's name.
  for (int n = 0; n < 2; ++n)
    EXPECT_EQ(real("skeleton_attachment_set", {RValue_String("over"), RValue_Real(bitmap)}, i), 1);
  EXPECT_LE(i->GetSkeletonAnimation()->runtimeAttachments.size(), 1u);

  const int32_t list = DsList_Create();
  const test::CallOutcome refused =
      test::RegistryCallCatching("skeleton_skin_list", {RValue_Real(bitmap), RValue_Real(list)});
  EXPECT_NE(refused.error.find("skeleton_skin_list: Sprite is not a Skeleton"), std::string::npos)
      << refused.error;

  RValue minmax = Call("skeleton_get_minmax", {}, plain);
  ASSERT_EQ(minmax.arr->length, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(minmax.arr->items[k].real, 0.0);

  // draw_skeleton reads its frame as a whole number and poses self's own state with it.
  std::vector<RValue> draw = {RValue_Real(skeleton), RValue_String("walk"), RValue{},
                              RValue_Real(2.7)};
  for (double v : {0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0}) draw.push_back(RValue_Real(v));
  EXPECT_EQ(real("draw_skeleton", draw, i), -1);
  EXPECT_EQ(i->GetSkeletonAnimation()->lastFrame, 2.0f);

  i->DrawSprite();
  EXPECT_EQ(real("skeleton_get_num_bounds", {}, i), 1);
  RValue bounds = Call("skeleton_get_bounds", {RValue_Real(0)}, i);
  ASSERT_EQ(bounds.arr->length, 10);
  EXPECT_EQ(bounds.arr->items[0].real, 4.0);
  EXPECT_STREQ(RValue_GetCString(bounds.arr->items[1]), "hit");
  EXPECT_NEAR(bounds.arr->items[2].real, -10.0, 1e-4);
}

}  // namespace
