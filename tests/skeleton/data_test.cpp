// Skins, attachments and the atlas attachment loader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "skeleton/attachments.h"
#include "skeleton/skeleton.h"
#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;

Attachment* Region(const char* name) {
  return &RegionAttachment_Create(name)->super;
}

TEST(SkeletonSkins, KeysBucketsAndCase) {
  Skin* skin = Skin_Create("s");
  Attachment* older = Region("older");
  Attachment* newer = Region("newer");
  Attachment* three = Region("three");
  Attachment* hundredThree = Region("hundredThree");
  Attachment* missing = Region("missing");
  Skin_AddAttachment(skin, 0, "key", older);
  Skin_AddAttachment(skin, 0, "key", newer);
  Skin_AddAttachment(skin, 3, "k", three);
  Skin_AddAttachment(skin, 103, "k", hundredThree);
  Skin_AddAttachment(skin, -1, "k", missing);
  EXPECT_EQ(Skin_GetAttachment(skin, 0, "key"), newer);  // both kept, the newer found
  EXPECT_EQ(Skin_BucketOf(3), Skin_BucketOf(103));
  EXPECT_EQ(Skin_GetAttachment(skin, 3, "k"), three);
  EXPECT_EQ(Skin_GetAttachment(skin, 103, "k"), hundredThree);
  EXPECT_EQ(Skin_BucketOf(-1), 95);
  EXPECT_EQ(Skin_GetAttachment(skin, -1, "k"), missing);
  EXPECT_EQ(Skin_GetAttachment(skin, 0, "KEY"), nullptr);
  EXPECT_EQ(Skin_GetAttachment(skin, 4, "k"), nullptr);
  int entries = 0;
  for (SkinEntry* e = skin->entries; e != nullptr; e = e->next)
    ++entries;
  EXPECT_EQ(entries, 5);
  Skin_Dispose(skin);  // disposes all five attachments (ASan)
}

TEST(SkeletonSkins, AttachAllReplacesOnlyTheOldSkinsAttachments) {
  builder::SkeletonDef def{.bones = {Bone("root")}};
  def.slots = {{{.name = "a", .bone = "root", .attachment = "head"},
                {.name = "b", .bone = "root", .attachment = "head"}}};
  def.skins = {{{.name = "first",
                 .slots = {{.slot = "a", .attachments = {{.key = "head"}}},
                           {.slot = "b", .attachments = {{.key = "head"}}}}},
                {.name = "second",
                 .slots = {{.slot = "a", .attachments = {{.key = "head", .name = "head2"}}},
                           {.slot = "b", .attachments = {{.key = "head", .name = "head2"}}}}}}};
  auto loaded = skeltest::Load(def);
  ASSERT_NE(loaded->data, nullptr);
  skeltest::SkeletonPtr skeleton(loaded->data);
  ASSERT_EQ(Skeleton_SetSkinByName(skeleton, "first"), 1);
  Skin* first = SkeletonData_FindSkin(loaded->data, "first");
  Skin* second = SkeletonData_FindSkin(loaded->data, "second");
  EXPECT_EQ(skeleton->slots[0]->attachment, Skin_GetAttachment(first, 0, "head"));
  // Slot b shows something of its own.
  Attachment* foreign = Region("foreign");
  Slot_SetAttachment(skeleton->slots[1], foreign);
  ASSERT_EQ(Skeleton_SetSkinByName(skeleton, "second"), 1);
  EXPECT_EQ(skeleton->slots[0]->attachment, Skin_GetAttachment(second, 0, "head"));
  EXPECT_EQ(skeleton->slots[1]->attachment, foreign);
  EXPECT_EQ(Skeleton_SetSkinByName(skeleton, "third"), 0);
  EXPECT_EQ(skeleton->skin, second);
  EXPECT_EQ(Skeleton_SetSkinByName(skeleton, nullptr), 1);
  EXPECT_EQ(skeleton->skin, nullptr);
  Slot_SetAttachment(skeleton->slots[1], nullptr);
  Attachment_Dispose(foreign);
}

// ---- attachments ----

RegionAttachment* BoxRegion(float width, float height) {
  RegionAttachment* r = RegionAttachment_Create("box");
  r->width = width;
  r->height = height;
  r->regionWidth = int32_t(width);
  r->regionHeight = int32_t(height);
  r->regionOriginalWidth = int32_t(width);
  r->regionOriginalHeight = int32_t(height);
  return r;
}

skel::Bone IdentityBone() {
  skel::Bone bone{};
  bone.a = 1;
  bone.d = 1;
  return bone;
}

void ExpectPoints(const float* actual, const std::vector<float>& expected) {
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-4) << "at " << i;
}

TEST(SkeletonAttachments, RegionCornersWorldVerticesAndUVs) {
  RegionAttachment* r = BoxRegion(100, 50);
  RegionAttachment_SetUVs(r, 0.1f, 0.2f, 0.3f, 0.4f, 0);
  RegionAttachment_UpdateOffset(r);
  ExpectPoints(r->offset, {-50, -25, -50, 25, 50, 25, 50, -25});
  const skel::Bone bone = IdentityBone();
  float world[8];
  RegionAttachment_ComputeWorldVertices(r, &bone, world, 0, 2);
  ExpectPoints(world, {50, -25, -50, -25, -50, 25, 50, 25});
  ExpectPoints(r->uvs, {0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f});
  RegionAttachment_SetUVs(r, 0.1f, 0.2f, 0.3f, 0.4f, 1);
  ExpectPoints(r->uvs, {0.3f, 0.2f, 0.3f, 0.4f, 0.1f, 0.4f, 0.1f, 0.2f});

  // Stride and offset place the corners.
  float strided[16] = {};
  RegionAttachment_ComputeWorldVertices(r, &bone, strided, 1, 4);
  EXPECT_EQ(strided[1], 50);
  EXPECT_EQ(strided[5], -50);
  EXPECT_EQ(strided[0], 0);

  r->rotation = 90;
  r->x = 5;
  r->y = 5;
  RegionAttachment_UpdateOffset(r);
  RegionAttachment_ComputeWorldVertices(r, &bone, world, 0, 2);
  ExpectPoints(world, {30, 55, 30, -45, -20, -45, -20, 55});
  Attachment_Dispose(&r->super);
}

TEST(SkeletonAttachments, CroppedAndSizelessRegions) {
  RegionAttachment* r = BoxRegion(100, 50);
  r->regionOffsetX = 10;
  r->regionWidth = 80;
  RegionAttachment_UpdateOffset(r);
  EXPECT_NEAR(r->offset[0], -40, 1e-5);
  EXPECT_NEAR(r->offset[4], 40, 1e-5);

  // An original size of 0 takes the packed size; with both 0 the quad has no extent.
  RegionAttachment* packed = BoxRegion(100, 50);
  packed->regionOriginalWidth = 0;
  packed->regionOriginalHeight = 0;
  RegionAttachment_UpdateOffset(packed);
  ExpectPoints(packed->offset, {-50, -25, -50, 25, 50, 25, 50, -25});
  packed->regionWidth = 0;
  packed->regionHeight = 0;
  RegionAttachment_UpdateOffset(packed);
  for (float v : packed->offset)
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(packed->offset[0], packed->offset[4]);
  EXPECT_EQ(packed->offset[1], packed->offset[3]);
  Attachment_Dispose(&r->super);
  Attachment_Dispose(&packed->super);
}

TEST(SkeletonAttachments, AtlasLoaderKindsErrorsAndMeshUVs) {
  auto loaded = skeltest::Load({.bones = {Bone("root")}});
  AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(loaded->atlas);
  AttachmentLoader* base = &loader->super;

  EXPECT_EQ(AttachmentLoader_CreateAttachment(base, nullptr, 9, "x", "x"), nullptr);
  EXPECT_STREQ(base->error1, "Unknown attachment type: ");
  EXPECT_STREQ(base->error2, "9");
  EXPECT_EQ(AttachmentLoader_CreateAttachment(base, nullptr, ATTACHMENT_REGION, "x", "nope"),
            nullptr);
  EXPECT_STREQ(base->error1, "Region not found: ");
  EXPECT_STREQ(base->error2, "nope");

  Attachment* region = AttachmentLoader_CreateAttachment(base, nullptr, ATTACHMENT_REGION, "r", "box");
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(base->error1, nullptr);  // cleared by the next create
  EXPECT_EQ(reinterpret_cast<RegionAttachment*>(region)->regionOriginalWidth, 100);
  Attachment_Dispose(region);

  const int32_t kinds[] = {ATTACHMENT_BOUNDING_BOX, ATTACHMENT_PATH, ATTACHMENT_POINT,
                           ATTACHMENT_CLIPPING};
  for (int32_t kind : kinds) {
    Attachment* a = AttachmentLoader_CreateAttachment(base, nullptr, kind, "k", "unused");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, kind);
    Attachment_Dispose(a);
  }

  // A linked mesh is a mesh; a rotated region's mesh UVs turn (0, 0) into (u, v2).
  Attachment* linked =
      AttachmentLoader_CreateAttachment(base, nullptr, ATTACHMENT_LINKED_MESH, "m", "turned");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->type, ATTACHMENT_MESH);
  auto* mesh = reinterpret_cast<MeshAttachment*>(linked);
  EXPECT_TRUE(mesh->regionRotate);
  float regionUVs[4] = {0, 0, 1, 1};
  mesh->regionUVs = regionUVs;
  mesh->super.worldVerticesLength = 4;
  MeshAttachment_UpdateUVs(mesh);
  EXPECT_FLOAT_EQ(mesh->uvs[0], mesh->regionU);
  EXPECT_FLOAT_EQ(mesh->uvs[1], mesh->regionV2);
  EXPECT_FLOAT_EQ(mesh->uvs[2], mesh->regionU2);
  EXPECT_FLOAT_EQ(mesh->uvs[3], mesh->regionV);
  mesh->regionUVs = nullptr;
  Attachment_Dispose(linked);
  AttachmentLoader_Dispose(base);
}

TEST(SkeletonAttachments, DisposingALinkedMeshKeepsItsParentsGeometry) {
  MeshAttachment* parent = MeshAttachment_Create("parent");
  parent->super.vertices = Spine_NewArray<float>(6, "test", __LINE__);
  parent->super.verticesCount = 6;
  parent->super.worldVerticesLength = 6;
  parent->regionUVs = Spine_NewArray<float>(6, "test", __LINE__);
  parent->triangles = Spine_NewArray<uint16_t>(3, "test", __LINE__);
  parent->trianglesCount = 3;
  parent->super.vertices[5] = 7;
  MeshAttachment* child = MeshAttachment_Create("child");
  MeshAttachment_SetParentMesh(child, parent);
  MeshAttachment_UpdateUVs(child);
  EXPECT_EQ(child->super.vertices, parent->super.vertices);
  EXPECT_NE(child->super.id, parent->super.id);
  Attachment_Dispose(&child->super.super);
  EXPECT_EQ(parent->super.vertices[5], 7);  // still the parent's (ASan reads it)
  Attachment_Dispose(&parent->super.super);
}

}  // namespace
