// Skeleton bounds and hit tests, clipping against convex parts, and the triangulator.
#include <gtest/gtest.h>

#include <vector>

#include "support/skeleton_fixture.h"

namespace {

using namespace skel;
using skeltest::Bone;

std::vector<float> Items(const FloatArray* a, int32_t drop = 0) {
  return std::vector<float>(a->items, a->items + a->size - drop);
}

std::vector<int> Items(const ShortArray* a) {
  return std::vector<int>(a->items, a->items + a->size);
}

std::vector<int> Items(const UShortArray* a) {
  return std::vector<int>(a->items, a->items + a->size);
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-5) << "at " << i;
}

// An exact identity matrix at (x, 0): cos 90 in single precision is not 0, so the posed root of an
// unrotated skeleton leans by a few 1e-8.
void Identity(Skeleton* skeleton, float x = 0) {
  skel::Bone* root = skeleton->root;
  root->a = 1;
  root->b = 0;
  root->c = 0;
  root->d = 1;
  root->worldX = x;
  root->worldY = 0;
}

// One slot on an unrotated root showing a vertex attachment of the given kind and points.
std::unique_ptr<skeltest::Loaded> OneShape(const char* type, const std::vector<double>& points) {
  builder::SkeletonDef def{.bones = {Bone("root")}};
  def.slots = {{{.name = "shape", .bone = "root", .attachment = "shape"},
                {.name = "after", .bone = "root"}}};
  builder::SkeletonAttachmentDef shape{.key = "shape", .type = type};
  shape.vertex_count = int32_t(points.size() / 2);
  shape.vertices = points;
  if (std::string(type) == "clipping") shape.end = "after";
  def.skins = {{{.name = "default", .slots = {{.slot = "shape", .attachments = {shape}}}}}};
  return skeltest::Load(def);
}

TEST(SkeletonBounds, BoxesAndHitTests) {
  {
    auto loaded = skeltest::Load({.bones = {Bone("root")}});
    skeltest::SkeletonPtr skeleton(loaded->data);
    SkeletonBounds* bounds = SkeletonBounds_Create();
    SkeletonBounds_Update(bounds, skeleton, 1);
    EXPECT_EQ(bounds->count, 0);
    EXPECT_EQ(bounds->minX, 2147483648.0f);
    EXPECT_EQ(bounds->minY, 2147483648.0f);
    EXPECT_EQ(bounds->maxX, -2147483648.0f);
    EXPECT_EQ(bounds->maxY, -2147483648.0f);
    EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, 0, 0), nullptr);
    SkeletonBounds_Dispose(bounds);
  }
  auto loaded = OneShape("boundingbox", {0, 0, 10, 0, 10, 10, 0, 10});
  skeltest::SkeletonPtr skeleton(loaded->data);
  Identity(skeleton);
  SkeletonBounds* bounds = SkeletonBounds_Create();
  SkeletonBounds_Update(bounds, skeleton, 1);
  ASSERT_EQ(bounds->count, 1);
  EXPECT_EQ(bounds->minX, 0);
  EXPECT_EQ(bounds->maxY, 10);
  BoundingBoxAttachment* box = bounds->boundingBoxes[0];
  struct Point {
    float x, y;
    bool inside;
  };
  const Point points[] = {{0, 5, false}, {10, 5, true}, {5, 5, true}, {11, 5, false}, {5, -1, false}};
  for (const Point& p : points)
    EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, p.x, p.y) == box, p.inside) << p.x << "," << p.y;
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, -5, 5, 0, 5), box);  // ends on an edge
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, -5, 5, -1, 5), nullptr);
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(bounds, 2, 2, 3, 3), nullptr);  // inside, no edge
  // The polygon follows the pose and is reused.
  Identity(skeleton, 100);
  BoundsPolygon* polygon = bounds->polygons[0];
  SkeletonBounds_Update(bounds, skeleton, 0);
  EXPECT_EQ(bounds->polygons[0], polygon);
  EXPECT_EQ(SkeletonBounds_ContainsPoint(bounds, 105, 5), box);
  EXPECT_EQ(bounds->minX, 2147483648.0f);  // no box without the flag
  SkeletonBounds_Dispose(bounds);
}

TEST(SkeletonClipping, ASquareClipsTrianglesInsideOutsideAndAcross) {
  auto loaded = OneShape("clipping", {0, 0, 10, 0, 10, 10, 0, 10});
  skeltest::SkeletonPtr skeleton(loaded->data);
  Identity(skeleton);
  SkeletonClipping* clipper = SkeletonClipping_Create();
  auto* clip = reinterpret_cast<ClippingAttachment*>(skeleton->slots[0]->attachment);
  ASSERT_EQ(SkeletonClipping_ClipStart(clipper, skeleton->slots[0], clip), 1);
  ExpectNear(Items(clipper->clippingPolygon), {0, 10, 10, 10, 10, 0, 0, 0});
  EXPECT_EQ(Items(clipper->triangulator->triangles), (std::vector<int>{3, 0, 1, 3, 1, 2}));
  ASSERT_EQ(clipper->clippingPolygons->size, 1);
  EXPECT_EQ(clipper->clippingPolygons->items[0]->size, 10);  // four points, closed
  EXPECT_TRUE(SkeletonClipping_IsClipping(clipper));

  const uint16_t triangle[3] = {0, 1, 2};
  const float uvs[6] = {0, 0, 1, 0, 0, 1};
  const float across[6] = {5, 5, 17, 5, 5, 17};
  SkeletonClipping_ClipTriangles(clipper, across, 6, triangle, 3, uvs, 2);
  ExpectNear(Items(clipper->clippedVertices), {5, 10, 5, 5, 10, 5, 10, 10});
  ExpectNear(Items(clipper->clippedUVs),
             {0, 5.0f / 12, 0, 0, 5.0f / 12, 0, 5.0f / 12, 5.0f / 12});
  EXPECT_EQ(Items(clipper->clippedTriangles), (std::vector<int>{0, 1, 2, 0, 2, 3}));

  const float inside[6] = {1, 1, 2, 1, 1, 2};
  SkeletonClipping_ClipTriangles(clipper, inside, 6, triangle, 3, uvs, 2);
  ExpectNear(Items(clipper->clippedVertices), {1, 1, 2, 1, 1, 2});
  ExpectNear(Items(clipper->clippedUVs), {0, 0, 1, 0, 0, 1});
  EXPECT_EQ(Items(clipper->clippedTriangles), (std::vector<int>{0, 1, 2}));

  const float outside[6] = {20, 20, 30, 20, 20, 30};
  SkeletonClipping_ClipTriangles(clipper, outside, 6, triangle, 3, uvs, 2);
  EXPECT_EQ(clipper->clippedVertices->size, 0);
  EXPECT_EQ(clipper->clippedTriangles->size, 0);

  // A second start keeps the first clip; the end slot ends it.
  EXPECT_EQ(SkeletonClipping_ClipStart(clipper, skeleton->slots[0], clip), 0);
  EXPECT_EQ(clipper->clipAttachment, clip);
  SkeletonClipping_ClipEnd(clipper, skeleton->slots[0]);
  EXPECT_TRUE(SkeletonClipping_IsClipping(clipper));
  SkeletonClipping_ClipEnd(clipper, skeleton->slots[1]);
  EXPECT_FALSE(SkeletonClipping_IsClipping(clipper));
  SkeletonClipping_ClipEnd2(clipper);
  SkeletonClipping_Dispose(clipper);
}

TEST(SkeletonClipping, AnLShapeSplitsIntoTwoPartsAndATriangleAcrossBoth) {
  auto loaded = OneShape("clipping", {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20});
  skeltest::SkeletonPtr skeleton(loaded->data);
  Identity(skeleton);
  SkeletonClipping* clipper = SkeletonClipping_Create();
  auto* clip = reinterpret_cast<ClippingAttachment*>(skeleton->slots[0]->attachment);
  ASSERT_EQ(SkeletonClipping_ClipStart(clipper, skeleton->slots[0], clip), 2);
  ExpectNear(Items(clipper->clippingPolygons->items[0], 2), {0, 0, 0, 20, 10, 20, 10, 10});
  ExpectNear(Items(clipper->clippingPolygons->items[1], 2), {0, 0, 10, 10, 20, 10, 20, 0});

  const uint16_t triangle[3] = {0, 1, 2};
  const float uvs[6] = {0, 0, 1, 0, 0, 1};
  const float vertices[6] = {6, 1, 14, 1, 6, 9};
  SkeletonClipping_ClipTriangles(clipper, vertices, 6, triangle, 3, uvs, 2);
  ExpectNear(Items(clipper->clippedVertices),
             {7.5f, 7.5f, 6, 9, 6, 6, 6, 1, 14, 1, 7.5f, 7.5f, 6, 6});
  ExpectNear(Items(clipper->clippedUVs), {0.1875f, 0.8125f, 0, 1, 0, 0.625f, 0, 0, 1, 0,
                                          0.1875f, 0.8125f, 0, 0.625f});
  EXPECT_EQ(Items(clipper->clippedTriangles), (std::vector<int>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  SkeletonClipping_Dispose(clipper);
}

TEST(SkeletonTriangulator, TrianglesAndDegenerateInput) {
  Triangulator* triangulator = Triangulator_Create();
  FloatArray* polygon = FloatArray_Create(8);
  const float triangle[6] = {0, 0, 10, 0, 0, 10};
  FloatArray_AddAll(polygon, triangle, 0, 6);
  EXPECT_EQ(Items(Triangulator_Triangulate(triangulator, polygon)), (std::vector<int>{2, 0, 1}));
  FloatArray_Clear(polygon);
  FloatArray_AddAll(polygon, triangle, 0, 4);  // two points: nothing
  EXPECT_EQ(Triangulator_Triangulate(triangulator, polygon)->size, 0);
  // Collinear points still end (every vertex concave or degenerate) with a bounded result.
  FloatArray_Clear(polygon);
  for (int i = 0; i < 6; ++i) {
    FloatArray_Add(polygon, float(i));
    FloatArray_Add(polygon, 0);
  }
  ShortArray* triangles = Triangulator_Triangulate(triangulator, polygon);
  EXPECT_EQ(triangles->size, 12);
  FloatArrayArray* parts = Triangulator_Decompose(triangulator, polygon, triangles);
  EXPECT_GE(parts->size, 1);
  FloatArray_Dispose(polygon);
  Triangulator_Dispose(triangulator);
}

}  // namespace
