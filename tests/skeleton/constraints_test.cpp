// IK, transform and path constraints through Skeleton_UpdateWorldTransform.
#include <gtest/gtest.h>

#include <cmath>

#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;

builder::SkeletonBoneDef Bone2(const std::string& name, const char* parent, float x, float length) {
  builder::SkeletonBoneDef b = Bone(name, parent);
  if (x != 0) b.x = x;
  if (length != 0) b.length = length;
  return b;
}

// The tip of a bone: its local (length, 0) in world space.
std::pair<float, float> Tip(const skel::Bone* bone) {
  float x, y;
  Bone_LocalToWorld(bone, bone->data->length, 0, &x, &y);
  return {x, y};
}

struct IkCase {
  const char* what;
  float targetX, targetY;
  bool bendPositive;
  float mix;
  bool stretch;
  bool yDown;
  float upper, lower;      // applied rotations
  float lowerX, lowerY;    // lower's world position
  float tipX, tipY;
  float upperScaleX;
};

TEST(SkeletonConstraints, TwoBoneIk) {
  const IkCase cases[] = {
      {"reach, bend +1", 10, 10, true, 1, false, false, 0, 90, 10, 0, 10, 10, 1},
      {"reach, bend -1", 10, 10, false, 1, false, false, 90, -90, 0, 10, 10, 10, 1},
      {"reach (12,5)", 12, 5, true, 1, false, false, -26.83853f, 98.91679f, 8.92282f, -4.51478f,
       12, 5, 1},
      {"half mix", 12, 5, true, 0.5f, false, false, -13.41927f, 49.45839f, 9.72759f, -2.32079f,
       17.81313f, 3.56263f, 1},
      {"stretch", 30, 0, true, 1, true, false, 0, 0, 15, 0, 30, 0, 1.5f},
      {"y down", 10, 10, true, 1, false, true, 0, 90, 110, 200, 110, 190, 1},
  };
  for (const IkCase& c : cases) {
    SCOPED_TRACE(c.what);
    skeltest::YDown yDown(c.yDown);
    builder::SkeletonDef def{.bones = {Bone("root"), Bone2("upper", "root", 0, 10),
                                       Bone2("lower", "upper", 10, 10), Bone("target", "root")}};
    def.bones[3].x = c.targetX;
    def.bones[3].y = c.targetY;
    def.ik = {{{.name = "ik",
                .bones = {"upper", "lower"},
                .target = "target",
                .bend_positive = c.bendPositive,
                .stretch = c.stretch,
                .mix = c.mix}}};
    auto loaded = skeltest::Load(def);
    skeltest::SkeletonPtr skeleton(loaded->data);
    if (c.yDown) {
      skeleton->x = 100;
      skeleton->y = 200;
    }
    Skeleton_UpdateWorldTransform(skeleton);
    const skel::Bone* upper = skeleton->bones[1];
    const skel::Bone* lower = skeleton->bones[2];
    if (c.yDown) {
      EXPECT_NEAR(skeleton->bones[3]->worldX, 110, 1e-4);
      EXPECT_NEAR(skeleton->bones[3]->worldY, 190, 1e-4);
    }
    EXPECT_NEAR(upper->appliedRotation, c.upper, 1e-3);
    EXPECT_NEAR(lower->appliedRotation, c.lower, 1e-3);
    EXPECT_NEAR(upper->appliedScaleX, c.upperScaleX, 1e-5);
    EXPECT_NEAR(lower->worldX, c.lowerX, 1e-3);
    EXPECT_NEAR(lower->worldY, c.lowerY, 1e-3);
    EXPECT_NEAR(Tip(lower).first, c.tipX, 1e-3);
    EXPECT_NEAR(Tip(lower).second, c.tipY, 1e-3);
  }
}

TEST(SkeletonConstraints, TwoBoneIkWithoutMixOnlyUpdatesTheChild) {
  builder::SkeletonDef def{.bones = {Bone("root"), Bone2("upper", "root", 0, 10),
                                     Bone2("lower", "upper", 10, 10), Bone("target", "root")}};
  def.bones[3].x = 10;
  def.bones[3].y = 10;
  def.ik = {{{.name = "ik", .bones = {"upper", "lower"}, .target = "target", .mix = 0}}};
  auto loaded = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton(loaded->data);
  Skeleton_UpdateWorldTransform(skeleton);
  EXPECT_NEAR(skeleton->bones[1]->appliedRotation, 0, 1e-6);
  EXPECT_NEAR(skeleton->bones[2]->appliedRotation, 0, 1e-6);
  EXPECT_NEAR(skeleton->bones[2]->worldX, 10, 1e-5);
}

struct OneBoneCase {
  const char* what;
  float targetX, targetY, mix;
  bool stretch, compress, uniform;
  float rotation, scaleX, scaleY;
};

TEST(SkeletonConstraints, OneBoneIk) {
  const OneBoneCase cases[] = {
      {"point", 0, 10, 1, false, false, false, 90, 1, 1},
      {"half", 0, 10, 0.5f, false, false, false, 45, 1, 1},
      {"stretch", 0, 20, 1, true, false, false, 90, 2, 1},
      {"stretch uniform", 0, 20, 1, true, false, true, 90, 2, 2},
      {"compress", 5, 0, 1, false, true, false, 0, 0.5f, 1},
      {"no compress without the flag", 5, 0, 1, true, false, false, 0, 1, 1},
  };
  for (const OneBoneCase& c : cases) {
    SCOPED_TRACE(c.what);
    builder::SkeletonDef def{.bones = {Bone("root"), Bone2("arm", "root", 0, 10), Bone("target", "root")}};
    def.bones[2].x = c.targetX;
    def.bones[2].y = c.targetY;
    def.ik = {{{.name = "ik",
                .bones = {"arm"},
                .target = "target",
                .compress = c.compress,
                .stretch = c.stretch,
                .uniform = c.uniform,
                .mix = c.mix}}};
    auto loaded = skeltest::Load(def);
    skeltest::SkeletonPtr skeleton(loaded->data);
    Skeleton_UpdateWorldTransform(skeleton);
    const skel::Bone* arm = skeleton->bones[1];
    EXPECT_NEAR(arm->appliedRotation, c.rotation, 1e-3);
    EXPECT_NEAR(arm->appliedScaleX, c.scaleX, 1e-5);
    EXPECT_NEAR(arm->appliedScaleY, c.scaleY, 1e-5);
  }
}

TEST(SkeletonConstraints, IkOnARootUsesTheSkeletonsFrame) {
  skeltest::YDown yDown(true);
  builder::SkeletonDef def{.bones = {Bone2("arm", nullptr, 0, 10), Bone("target", "arm")}};
  def.ik = {{{.name = "ik", .bones = {"arm"}, .target = "target"}}};
  def.bones[1].x = 5;  // on the arm's own x axis: the solver leaves it pointing there
  auto loaded = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton(loaded->data);
  skeleton->x = 50;
  skeleton->y = 60;
  Skeleton_UpdateWorldTransform(skeleton);
  EXPECT_NEAR(skeleton->bones[0]->appliedRotation, 0, 1e-4);
  EXPECT_NEAR(skeleton->bones[0]->worldX, 50, 1e-4);
}

TEST(SkeletonConstraints, TransformConstraints) {
  builder::SkeletonBoneDef target = Bone("target", "root");
  target.x = 20;
  target.y = 10;
  target.rotation = 90;
  builder::SkeletonDef def{.bones = {Bone("root"), target, Bone("bone", "root")}};
  def.transform = {{{.name = "t",
                     .bones = {"bone"},
                     .target = "target",
                     .x = 5,
                     .rotate_mix = 0.5f,
                     .translate_mix = 1,
                     .scale_mix = 0,
                     .shear_mix = 0}}};
  auto loaded = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton(loaded->data);
  Skeleton_UpdateWorldTransform(skeleton);
  const skel::Bone* bone = skeleton->bones[2];
  EXPECT_NEAR(bone->worldX, 20, 1e-4);
  EXPECT_NEAR(bone->worldY, 15, 1e-4);
  EXPECT_NEAR(Bone_GetWorldRotationX(bone), 45, 1e-3);
  EXPECT_FALSE(bone->appliedUpToDate);

  // Local: with all mixes 1 the bone takes the target's applied values.
  def.transform->at(0) = {.name = "t", .bones = {"bone"}, .target = "target", .local = true};
  auto local = skeltest::Load(def);
  skeltest::SkeletonPtr localSkeleton(local->data);
  Skeleton_UpdateWorldTransform(localSkeleton);
  EXPECT_NEAR(localSkeleton->bones[2]->appliedRotation, 90, 1e-4);
  EXPECT_NEAR(localSkeleton->bones[2]->appliedX, 20, 1e-4);
  EXPECT_NEAR(localSkeleton->bones[2]->appliedY, 10, 1e-4);

  EXPECT_FLOAT_EQ(WrapDegrees(190), -170);
  EXPECT_FLOAT_EQ(WrapDegrees(180), -180);
  EXPECT_FLOAT_EQ(WrapDegrees(-180), -180);
  EXPECT_FLOAT_EQ(WrapDegrees(540), -180);
}

// A straight path from (0,0) to (30,30) with its handles at thirds.
builder::SkeletonDef PathDef(bool constantSpeed, bool closed, const std::string& positionMode,
                             float position, const std::string& spacingMode, float spacing,
                             int bones, float mix) {
  builder::SkeletonDef def{.bones = {Bone("root")}};
  std::vector<std::string> names;
  for (int i = 0; i < bones; ++i) {
    names.push_back("b" + std::to_string(i));
    def.bones.push_back(Bone(names.back(), "root"));
  }
  def.slots = {{{.name = "track", .bone = "root", .attachment = "path"}}};
  builder::SkeletonAttachmentDef path{.key = "path", .type = "path"};
  path.vertex_count = 6;
  path.vertices = std::vector<double>{-10, -10, 0, 0, 10, 10, 20, 20, 30, 30, 40, 40};
  path.lengths = std::vector<double>{42.426407, 84.852814};
  path.constant_speed = constantSpeed;
  path.closed = closed;
  def.skins = {{{.name = "default", .slots = {{.slot = "track", .attachments = {path}}}}}};
  def.path = {{{.name = "p",
                .bones = names,
                .target = "track",
                .position_mode = positionMode,
                .spacing_mode = spacingMode,
                .rotate_mode = "tangent",
                .position = position,
                .spacing = spacing,
                .rotate_mix = mix,
                .translate_mix = mix}}};
  return def;
}

TEST(SkeletonConstraints, PathConstraint) {
  for (bool constantSpeed : {true, false}) {
    SCOPED_TRACE(constantSpeed ? "constant speed" : "by lengths");
    auto loaded = skeltest::Load(PathDef(constantSpeed, false, "percent", 0, "percent", 0.5f, 2, 1));
    skeltest::SkeletonPtr skeleton(loaded->data);
    Skeleton_UpdateWorldTransform(skeleton);
    EXPECT_NEAR(skeleton->bones[1]->worldX, 0, 1e-3);
    EXPECT_NEAR(skeleton->bones[1]->worldY, 0, 1e-3);
    EXPECT_NEAR(skeleton->bones[2]->worldX, 15, 1e-3);
    EXPECT_NEAR(skeleton->bones[2]->worldY, 15, 1e-3);
    EXPECT_NEAR(Bone_GetWorldRotationX(skeleton->bones[1]), 45, 1e-3);
    EXPECT_NEAR(Bone_GetWorldRotationX(skeleton->bones[2]), 45, 1e-3);

    auto fixed = skeltest::Load(PathDef(constantSpeed, false, "fixed", 50, "length", 0, 1, 1));
    skeltest::SkeletonPtr fixedSkeleton(fixed->data);
    Skeleton_UpdateWorldTransform(fixedSkeleton);
    EXPECT_NEAR(fixedSkeleton->bones[1]->worldX, 35.35534f, 1e-3);
    EXPECT_NEAR(fixedSkeleton->bones[1]->worldY, 35.35534f, 1e-3);

    auto before = skeltest::Load(PathDef(constantSpeed, false, "fixed", -5, "length", 0, 1, 1));
    skeltest::SkeletonPtr beforeSkeleton(before->data);
    Skeleton_UpdateWorldTransform(beforeSkeleton);
    EXPECT_NEAR(beforeSkeleton->bones[1]->worldX, -3.535534f, 1e-3);

    auto still = skeltest::Load(PathDef(constantSpeed, false, "percent", 0.5f, "percent", 0, 1, 0));
    skeltest::SkeletonPtr stillSkeleton(still->data);
    Skeleton_UpdateWorldTransform(stillSkeleton);
    EXPECT_EQ(stillSkeleton->bones[1]->worldX, 0);
    EXPECT_NEAR(Bone_GetWorldRotationX(stillSkeleton->bones[1]), 0, 1e-6);

    auto half = skeltest::Load(PathDef(constantSpeed, true, "percent", 0.5f, "percent", 0, 1, 1));
    auto oneAndHalf = skeltest::Load(PathDef(constantSpeed, true, "percent", 1.5f, "percent", 0, 1, 1));
    skeltest::SkeletonPtr a(half->data), b(oneAndHalf->data);
    Skeleton_UpdateWorldTransform(a);
    Skeleton_UpdateWorldTransform(b);
    EXPECT_NEAR(a->bones[1]->worldX, b->bones[1]->worldX, 1e-3);
    EXPECT_NEAR(a->bones[1]->worldY, b->bones[1]->worldY, 1e-3);
  }
}

TEST(SkeletonConstraints, APathTooShortForACurveDoesNothing) {
  builder::SkeletonDef def = PathDef(false, false, "percent", 0.5f, "percent", 0, 1, 1);
  auto& path = def.skins->at(0).slots[0].attachments[0];
  path.vertex_count = 3;
  path.vertices = std::vector<double>{-10, -10, 0, 0, 10, 10};
  path.lengths = std::vector<double>{42.4};
  auto loaded = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton(loaded->data);
  Skeleton_UpdateWorldTransform(skeleton);
  EXPECT_EQ(skeleton->bones[1]->worldX, 0);
}

}  // namespace
