// Bones, slots and the skeleton pose: world transforms per transform mode, applied values, the
// update order of bones and constraints, and slot attachments.
#include <gtest/gtest.h>

#include <cmath>

#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;

struct Matrix {
  float a, b, c, d, worldX, worldY;
};

void ExpectMatrix(const skel::Bone* bone, const Matrix& m) {
  EXPECT_NEAR(bone->a, m.a, 1e-5);
  EXPECT_NEAR(bone->b, m.b, 1e-5);
  EXPECT_NEAR(bone->c, m.c, 1e-5);
  EXPECT_NEAR(bone->d, m.d, 1e-5);
  EXPECT_NEAR(bone->worldX, m.worldX, 1e-5);
  EXPECT_NEAR(bone->worldY, m.worldY, 1e-4);
}

struct PoseCase {
  const char* what;
  float rootScale;
  const char* childMode;  // null: no child
  bool yDown;
  Matrix root, child;
};

TEST(SkeletonPose, WorldTransformsByMode) {
  const PoseCase cases[] = {
      {"normal", 1, "normal", false,
       {0.866025f, -0.5f, 0.5f, 0.866025f, 5, 0},
       {0, -1, 1, 0, 13.660254f, 5}},
      {"onlyTranslation", 2, "onlyTranslation", false,
       {1.732051f, -1, 1, 1.732051f, 5, 0},
       {1, 0, 0, 1, 22.320508f, 10}},
      {"noScale", 2, "noScale", false,
       {1.732051f, -1, 1, 1.732051f, 5, 0},
       {0.866025f, -0.5f, 0.5f, 0.866025f, 22.320508f, 10}},
      {"noScaleOrReflection", 2, "noScaleOrReflection", false,
       {1.732051f, -1, 1, 1.732051f, 5, 0},
       {0.866025f, -0.5f, 0.5f, 0.866025f, 22.320508f, 10}},
      {"noRotationOrReflection", 2, "noRotationOrReflection", false,
       {1.732051f, -1, 1, 1.732051f, 5, 0},
       {2, 0, 0, 2, 22.320508f, 10}},
  };
  for (const PoseCase& c : cases) {
    SCOPED_TRACE(c.what);
    skeltest::YDown yDown(c.yDown);
    builder::SkeletonBoneDef root = Bone("root");
    root.x = 5;
    root.rotation = 30;
    root.scale_x = c.rootScale;
    root.scale_y = c.rootScale;
    builder::SkeletonBoneDef child = Bone("child", "root");
    child.x = 10;
    // The normal child turns 60 more: world rotation 90.
    if (std::string(c.childMode) == "normal") child.rotation = 60;
    child.transform = c.childMode;
    auto loaded = skeltest::Load({.bones = {root, child}});
    skeltest::SkeletonPtr skeleton(loaded->data);
    Skeleton_UpdateWorldTransform(skeleton);
    ExpectMatrix(skeleton->bones[0], c.root);
    ExpectMatrix(skeleton->bones[1], c.child);
    if (std::string(c.childMode) == "normal") {
      EXPECT_NEAR(Bone_GetWorldRotationX(skeleton->bones[1]), 90, 1e-4);
    }
  }
}

TEST(SkeletonPose, YDownFlipsTheRootAndTheSkeletonScaleIsApplied) {
  skeltest::YDown yDown(true);
  auto loaded = skeltest::Load({.bones = {Bone("root")}});
  skeltest::SkeletonPtr skeleton(loaded->data);
  Skeleton_UpdateWorldTransform(skeleton);
  ExpectMatrix(skeleton->root, {1, 0, 0, -1, 0, 0});
  skeleton->scaleX = 2;
  skeleton->scaleY = 3;
  skeleton->x = 7;
  Skeleton_UpdateWorldTransform(skeleton);
  ExpectMatrix(skeleton->root, {2, 0, 0, -3, 7, 0});
}

TEST(SkeletonPose, RecomputeAppliedRecoversLocalValues) {
  builder::SkeletonBoneDef root = Bone("root");
  root.rotation = 20;
  root.scale_x = 1.5f;
  builder::SkeletonBoneDef child = Bone("child", "root");
  child.x = 4;
  child.y = -3;
  child.rotation = 35;
  child.scale_x = 2;
  child.scale_y = 0.5f;
  auto loaded = skeltest::Load({.bones = {root, child}});
  skeltest::SkeletonPtr skeleton(loaded->data);
  Skeleton_UpdateWorldTransform(skeleton);
  skel::Bone* bone = skeleton->bones[1];
  bone->appliedRotation = 0;
  bone->appliedScaleX = 0;
  Bone_RecomputeApplied(bone);
  EXPECT_NEAR(bone->appliedRotation, 35, 1e-4);
  EXPECT_NEAR(bone->appliedScaleX, 2, 1e-4);
  EXPECT_NEAR(bone->appliedScaleY, 0.5, 1e-4);
  EXPECT_NEAR(bone->appliedX, 4, 1e-4);
  EXPECT_NEAR(bone->appliedY, -3, 1e-4);
  EXPECT_NEAR(bone->appliedShearY, 0, 1e-3);

  // A matrix collapsed in x: scale x 0, shear 0, rotation from the y axis.
  bone->a = 0;
  bone->c = 0;
  Bone_RecomputeApplied(bone);
  EXPECT_EQ(bone->appliedScaleX, 0);
  EXPECT_EQ(bone->appliedShearY, 0);
  const skel::Bone* p = skeleton->bones[0];
  const float pid = 1 / (p->a * p->d - p->b * p->c);
  const float rb = pid * p->d * bone->b - pid * p->b * bone->d;
  const float rd = pid * p->a * bone->d - pid * p->c * bone->b;
  EXPECT_NEAR(bone->appliedRotation, 90 - std::atan2(rd, rb) * 57.2957763671875, 1e-4);
}

builder::SkeletonDef ChainDef() {
  builder::SkeletonDef def{.bones = {Bone("root"), Bone("upper", "root"), Bone("lower", "upper"),
                                     Bone("target", "root"), Bone("hand", "lower")}};
  return def;
}

std::vector<std::string> OrderNames(const Skeleton* skeleton) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < skeleton->updateCacheCount; ++i) {
    const UpdateCacheItem& item = skeleton->updateCache[i];
    switch (item.type) {
      case UPDATE_BONE: names.push_back(static_cast<skel::Bone*>(item.object)->data->name); break;
      case UPDATE_IK_CONSTRAINT:
        names.push_back(std::string("ik:") + static_cast<IkConstraint*>(item.object)->data->name);
        break;
      case UPDATE_TRANSFORM_CONSTRAINT:
        names.push_back(std::string("transform:") +
                        static_cast<TransformConstraint*>(item.object)->data->name);
        break;
      case UPDATE_PATH_CONSTRAINT:
        names.push_back(std::string("path:") + static_cast<PathConstraint*>(item.object)->data->name);
        break;
    }
  }
  return names;
}

TEST(SkeletonPose, UpdateOrderPutsConstraintsAfterWhatTheyRead) {
  builder::SkeletonDef def = ChainDef();
  def.ik = {{{.name = "arm", .order = 0, .bones = {"upper", "lower"}, .target = "target"}}};
  auto loaded = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton(loaded->data);
  EXPECT_EQ(OrderNames(skeleton),
            (std::vector<std::string>{"root", "target", "upper", "ik:arm", "hand"}));
  ASSERT_EQ(skeleton->updateCacheResetCount, 1);
  EXPECT_STREQ(skeleton->updateCacheReset[0]->data->name, "lower");

  // Of two constraints sharing an order value only the IK is ever sorted.
  def.transform = {{{.name = "pull", .order = 0, .bones = {"hand"}, .target = "target"}}};
  auto both = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton2(both->data);
  EXPECT_EQ(OrderNames(skeleton2),
            (std::vector<std::string>{"root", "target", "upper", "ik:arm", "hand"}));
  // With order 1 the transform runs too, after the IK.
  def.transform->at(0).order = 1;
  auto ordered = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton3(ordered->data);
  EXPECT_EQ(OrderNames(skeleton3), (std::vector<std::string>{"root", "target", "upper", "ik:arm",
                                                             "hand", "transform:pull"}));
}

TEST(SkeletonPose, SlotsKeepDeformOnlyForTheSameAttachment) {
  builder::SkeletonDef def{.bones = {Bone("root")}};
  def.slots = {{{.name = "s", .bone = "root", .color = "ff000080", .attachment = "head"}}};
  def.skins = {{{.name = "default",
                 .slots = {{.slot = "s", .attachments = {{.key = "head"}, {.key = "other", .path = "head"}}}}}}};
  auto loaded = skeltest::Load(def);
  skeltest::SkeletonPtr skeleton(loaded->data);
  Slot* slot = skeleton->slots[0];
  ASSERT_NE(slot->attachment, nullptr);
  EXPECT_STREQ(slot->attachment->name, "head");
  EXPECT_FLOAT_EQ(slot->color.r, 1);
  EXPECT_NEAR(slot->color.a, 128 / 255.0, 1e-6);
  slot->deform = Spine_NewArray<float>(4, "test", __LINE__);
  slot->deformCapacity = 4;
  slot->deformCount = 4;
  Slot_SetAttachment(slot, slot->attachment);
  EXPECT_EQ(slot->deformCount, 4);
  Slot_SetAttachment(slot, Skeleton_GetAttachmentForSlotIndex(skeleton, 0, "other"));
  EXPECT_EQ(slot->deformCount, 0);
  slot->deformCount = 4;
  Slot_SetAttachment(slot, nullptr);
  EXPECT_EQ(slot->deformCount, 0);
  Skeleton_SetSlotsToSetupPose(skeleton);
  EXPECT_STREQ(slot->attachment->name, "head");
  EXPECT_EQ(Skeleton_GetAttachmentForSlotIndex(skeleton, -1, "head"), nullptr);
}

TEST(SkeletonPose, ASkeletonWithoutBonesHasNoRoot) {
  auto loaded = skeltest::Load({});
  skeltest::SkeletonPtr skeleton(loaded->data);
  EXPECT_EQ(skeleton->root, nullptr);
  Skeleton_UpdateWorldTransform(skeleton);
}

}  // namespace
