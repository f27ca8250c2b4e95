// Geometry over a posed skeleton: the bounding-box polygons of its slots with hit tests, the
// clipper that cuts region and mesh triangles against a clipping polygon, and the ear-clipping
// triangulator with its convex decomposition. Buffers are reused across frames and only grow.
#pragma once

#include <cstdint>

#include "skeleton/base.h"
#include "skeleton/skeleton.h"

namespace skel {

struct BoundsPolygon {
  float* vertices;  // x, y pairs
  int32_t count;    // floats in use
  int32_t capacity;
};

struct SkeletonBounds {
  int32_t count;                            // polygons in use
  BoundingBoxAttachment** boundingBoxes;    // the attachment of each polygon
  BoundsPolygon** polygons;                 // kept for reuse
  float minX, minY, maxX, maxY;
  int32_t capacity;                         // of both arrays
};

SkeletonBounds* SkeletonBounds_Create();
void SkeletonBounds_Dispose(SkeletonBounds* bounds);
// The world polygons of the bounding boxes the slots show (slot order); with updateAabb the box
// around them (inverted, 2^31 / -2^31, without any).
void SkeletonBounds_Update(SkeletonBounds* bounds, const Skeleton* skeleton, int32_t updateAabb);
// The first bounding box whose polygon holds the point, or null.
BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* bounds, float x,
                                                    float y);
// The first bounding box whose polygon the segment touches (inclusive), or null.
BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* bounds, float x1,
                                                        float y1, float x2, float y2);
// Point test against one polygon (strict x comparison).
int32_t BoundsPolygon_ContainsPoint(const BoundsPolygon* polygon, float x, float y);
int32_t BoundsPolygon_IntersectsSegment(const BoundsPolygon* polygon, float x1, float y1,
                                        float x2, float y2);

// Arrays handed out by a decomposition come from the pools and go back at the next one.
struct Triangulator {
  FloatArrayArray* convexPolygons;
  ShortArrayArray* convexPolygonsIndices;
  ShortArray* indices;
  IntArray* isConcave;
  ShortArray* triangles;
  FloatArrayArray* polygonPool;
  ShortArrayArray* polygonIndicesPool;
};

Triangulator* Triangulator_Create();
void Triangulator_Dispose(Triangulator* triangulator);
// Ear clipping of a simple polygon (x, y pairs); the indices stay valid until the next call.
ShortArray* Triangulator_Triangulate(Triangulator* triangulator, FloatArray* vertices);
// The triangles merged into convex fans (each an array of x, y pairs).
FloatArrayArray* Triangulator_Decompose(Triangulator* triangulator, FloatArray* vertices,
                                        ShortArray* triangles);

struct SkeletonClipping {
  Triangulator* triangulator;
  FloatArray* clippingPolygon;
  FloatArray* clipOutput;
  FloatArray* clippedVertices;    // x, y
  FloatArray* clippedUVs;         // u, v
  UShortArray* clippedTriangles;  // indices into the clipped vertices
  FloatArray* scratch;
  ClippingAttachment* clipAttachment;  // the active clip, or null
  FloatArrayArray* clippingPolygons;   // convex parts, each closed; owned by the triangulator
};

SkeletonClipping* SkeletonClipping_Create();
void SkeletonClipping_Dispose(SkeletonClipping* clipping);
// Starts clipping with the attachment on the slot; the number of convex parts, 0 when a clip is
// already active (which stays).
int32_t SkeletonClipping_ClipStart(SkeletonClipping* clipping, const Slot* slot,
                                   ClippingAttachment* clip);
// Ends the clip when the slot is the attachment's end slot.
void SkeletonClipping_ClipEnd(SkeletonClipping* clipping, const Slot* slot);
// Ends any active clip.
void SkeletonClipping_ClipEnd2(SkeletonClipping* clipping);
int32_t SkeletonClipping_IsClipping(const SkeletonClipping* clipping);
// Clips the triangles (vertex k at float triangles[i] * stride of vertices and uvs) into the
// clipped vertices, UVs and triangles.
void SkeletonClipping_ClipTriangles(SkeletonClipping* clipping, const float* vertices,
                                    int32_t verticesLength, const uint16_t* triangles,
                                    int32_t trianglesLength, const float* uvs, int32_t stride);

}  // namespace skel
