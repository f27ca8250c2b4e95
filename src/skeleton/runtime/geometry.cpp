// Skeleton bounds and hit tests, triangle clipping against convex parts of a clipping polygon,
// and the ear-clipping triangulator with its convex decomposition.
#include <algorithm>
#include <cstring>

#include "skeleton/geometry.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/geometry";

// Indices are 16-bit: a polygon of more points cannot be indexed and gives no triangles.
constexpr int32_t kMaxIndexedPoints = 65536;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------------------------------

SkeletonBounds* SkeletonBounds_Create() {
  return Spine_New<SkeletonBounds>(kSource, __LINE__);
}

void SkeletonBounds_Dispose(SkeletonBounds* self) {
  if (self == nullptr) return;
  for (int32_t i = 0; i < self->capacity; ++i) {
    BoundsPolygon* polygon = self->polygons[i];
    if (polygon == nullptr) continue;
    Spine_Free(polygon->vertices);
    Spine_Free(polygon);
  }
  Spine_Free(self->polygons);
  Spine_Free(self->boundingBoxes);
  Spine_Free(self);
}

void SkeletonBounds_Update(SkeletonBounds* self, const Skeleton* skeleton, int32_t updateAabb) {
  if (self->capacity < skeleton->slotsCount) {
    const size_t n = size_t(skeleton->slotsCount);
    self->polygons = static_cast<BoundsPolygon**>(
        Spine_ReallocChecked(self->polygons, sizeof(BoundsPolygon*) * n, kSource, __LINE__));
    self->boundingBoxes = static_cast<BoundingBoxAttachment**>(Spine_ReallocChecked(
        self->boundingBoxes, sizeof(BoundingBoxAttachment*) * n, kSource, __LINE__));
    for (size_t i = size_t(self->capacity); i < n; ++i) {
      self->polygons[i] = nullptr;
      self->boundingBoxes[i] = nullptr;
    }
    self->capacity = skeleton->slotsCount;
  }
  self->minX = 2147483648.0f;
  self->minY = 2147483648.0f;
  self->maxX = -2147483648.0f;
  self->maxY = -2147483648.0f;
  self->count = 0;
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    const Slot* slot = skeleton->slots[i];
    Attachment* attachment = slot->attachment;
    if (attachment == nullptr || attachment->type != ATTACHMENT_BOUNDING_BOX) continue;
    auto* box = reinterpret_cast<BoundingBoxAttachment*>(attachment);
    self->boundingBoxes[self->count] = box;
    const int32_t length = box->super.worldVerticesLength;
    BoundsPolygon* polygon = self->polygons[self->count];
    if (polygon == nullptr || polygon->capacity < length) {
      if (polygon != nullptr) {
        Spine_Free(polygon->vertices);
        Spine_Free(polygon);
      }
      polygon = Spine_New<BoundsPolygon>(kSource, __LINE__);
      polygon->capacity = length;
      polygon->vertices = Spine_NewArray<float>(length, kSource, __LINE__);
      self->polygons[self->count] = polygon;
    }
    polygon->count = length;
    VertexAttachment_ComputeWorldVertices(&box->super, slot, 0, length, polygon->vertices, 0, 2);
    if (updateAabb) {
      for (int32_t ii = 0; ii + 1 < length; ii += 2) {
        const float x = polygon->vertices[ii], y = polygon->vertices[ii + 1];
        if (x < self->minX) self->minX = x;
        if (y < self->minY) self->minY = y;
        if (x > self->maxX) self->maxX = x;
        if (y > self->maxY) self->maxY = y;
      }
    }
    ++self->count;
  }
}

int32_t BoundsPolygon_ContainsPoint(const BoundsPolygon* polygon, float x, float y) {
  const float* v = polygon->vertices;
  const int32_t n = polygon->count & ~1;
  if (n == 0) return 0;
  int32_t previous = n - 2;
  int32_t inside = 0;
  for (int32_t i = 0; i < n; i += 2) {
    const float cx = v[i], cy = v[i + 1];
    const float px = v[previous], py = v[previous + 1];
    if ((y > cy && py >= y) || (y > py && cy >= y)) {
      if (x > cx + (y - cy) / (py - cy) * (px - cx)) inside = !inside;
    }
    previous = i;
  }
  return inside;
}

int32_t BoundsPolygon_IntersectsSegment(const BoundsPolygon* polygon, float x1, float y1,
                                        float x2, float y2) {
  const float* v = polygon->vertices;
  const int32_t n = polygon->count & ~1;
  if (n == 0) return 0;
  const float width12 = x1 - x2, height12 = y1 - y2;
  const float det1 = x1 * y2 - y1 * x2;
  float x3 = v[n - 2], y3 = v[n - 1];
  for (int32_t i = 0; i < n; i += 2) {
    const float x4 = v[i], y4 = v[i + 1];
    const float det2 = x3 * y4 - y3 * x4;
    const float width34 = x3 - x4, height34 = y3 - y4;
    const float det3 = width12 * height34 - height12 * width34;
    const float x = (det1 * width34 - width12 * det2) / det3;
    if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) &&
        ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
      const float y = (det1 * height34 - height12 * det2) / det3;
      if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) &&
          ((y >= y1 && y <= y2) || (y >= y2 && y <= y1)))
        return 1;
    }
    x3 = x4;
    y3 = y4;
  }
  return 0;
}

BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x,
                                                    float y) {
  for (int32_t i = 0; i < self->count; ++i) {
    if (BoundsPolygon_ContainsPoint(self->polygons[i], x, y)) return self->boundingBoxes[i];
  }
  return nullptr;
}

BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1,
                                                        float y1, float x2, float y2) {
  for (int32_t i = 0; i < self->count; ++i) {
    if (BoundsPolygon_IntersectsSegment(self->polygons[i], x1, y1, x2, y2))
      return self->boundingBoxes[i];
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Triangulator
// ---------------------------------------------------------------------------------------------

namespace {

// Twice the signed area of (p1, p2, p3), in the form the tests below compare with 0.
float Area(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
  return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y);
}

int32_t Winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
  const float px = p2x - p1x, py = p2y - p1y;
  return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

int32_t Index(const ShortArray* indices, int32_t i) {
  return static_cast<uint16_t>(indices->items[i]);
}

int32_t IsConcave(int32_t index, int32_t vertexCount, const float* vertices,
                  const ShortArray* indices) {
  const int32_t previous = Index(indices, (vertexCount + index - 1) % vertexCount) << 1;
  const int32_t current = Index(indices, index) << 1;
  const int32_t next = Index(indices, (index + 1) % vertexCount) << 1;
  return Area(vertices[previous], vertices[previous + 1], vertices[current],
              vertices[current + 1], vertices[next], vertices[next + 1]) < 0;
}

FloatArray* ObtainPolygon(Triangulator* self) {
  if (self->polygonPool->size > 0) return FloatArray_Clear(FloatArrayArray_Pop(self->polygonPool));
  return FloatArray_Create(16);
}

ShortArray* ObtainIndices(Triangulator* self) {
  if (self->polygonIndicesPool->size > 0)
    return ShortArray_Clear(ShortArrayArray_Pop(self->polygonIndicesPool));
  return ShortArray_Create(16);
}

void AddShort(ShortArray* array, int32_t value) {
  ShortArray_Add(array, static_cast<int16_t>(value));
}

}  // namespace

Triangulator* Triangulator_Create() {
  Triangulator* self = Spine_New<Triangulator>(kSource, __LINE__);
  self->convexPolygons = FloatArrayArray_Create(16);
  self->convexPolygonsIndices = ShortArrayArray_Create(16);
  self->indices = ShortArray_Create(128);
  self->isConcave = IntArray_Create(128);
  self->triangles = ShortArray_Create(128);
  self->polygonPool = FloatArrayArray_Create(16);
  self->polygonIndicesPool = ShortArrayArray_Create(128);
  return self;
}

void Triangulator_Dispose(Triangulator* self) {
  if (self == nullptr) return;
  for (int32_t i = 0; i < self->convexPolygons->size; ++i)
    FloatArray_Dispose(self->convexPolygons->items[i]);
  FloatArrayArray_Dispose(self->convexPolygons);
  for (int32_t i = 0; i < self->convexPolygonsIndices->size; ++i)
    ShortArray_Dispose(self->convexPolygonsIndices->items[i]);
  ShortArrayArray_Dispose(self->convexPolygonsIndices);
  ShortArray_Dispose(self->indices);
  IntArray_Dispose(self->isConcave);
  ShortArray_Dispose(self->triangles);
  for (int32_t i = 0; i < self->polygonPool->size; ++i)
    FloatArray_Dispose(self->polygonPool->items[i]);
  FloatArrayArray_Dispose(self->polygonPool);
  for (int32_t i = 0; i < self->polygonIndicesPool->size; ++i)
    ShortArray_Dispose(self->polygonIndicesPool->items[i]);
  ShortArrayArray_Dispose(self->polygonIndicesPool);
  Spine_Free(self);
}

ShortArray* Triangulator_Triangulate(Triangulator* self, FloatArray* polygon) {
  const float* vertices = polygon->items;
  int32_t vertexCount = polygon->size >> 1;
  ShortArray* triangles = ShortArray_Clear(self->triangles);
  if (vertexCount < 3 || vertexCount > kMaxIndexedPoints) return triangles;

  ShortArray* indices = ShortArray_SetSize(ShortArray_Clear(self->indices), vertexCount);
  for (int32_t i = 0; i < vertexCount; ++i)
    indices->items[i] = static_cast<int16_t>(i);
  IntArray* isConcave = IntArray_SetSize(self->isConcave, vertexCount);
  for (int32_t i = 0; i < vertexCount; ++i)
    isConcave->items[i] = IsConcave(i, vertexCount, vertices, indices);
  ShortArray_EnsureCapacity(triangles, (vertexCount - 2) * 4);

  while (vertexCount > 3) {
    int32_t previous = vertexCount - 1, i = 0, next = 1;
    for (;;) {
      bool ear = false;
      if (!isConcave->items[i]) {
        const int32_t p1 = Index(indices, previous) << 1, p2 = Index(indices, i) << 1,
                      p3 = Index(indices, next) << 1;
        const float p1x = vertices[p1], p1y = vertices[p1 + 1];
        const float p2x = vertices[p2], p2y = vertices[p2 + 1];
        const float p3x = vertices[p3], p3y = vertices[p3 + 1];
        ear = true;
        for (int32_t ii = (next + 1) % vertexCount; ii != previous; ii = (ii + 1) % vertexCount) {
          if (!isConcave->items[ii]) continue;
          const int32_t v = Index(indices, ii) << 1;
          const float vx = vertices[v], vy = vertices[v + 1];
          if (Area(p3x, p3y, p1x, p1y, vx, vy) >= 0 && Area(p1x, p1y, p2x, p2y, vx, vy) >= 0 &&
              Area(p2x, p2y, p3x, p3y, vx, vy) >= 0) {
            ear = false;
            break;
          }
        }
      }
      if (ear) break;
      if (next == 0) {
        // Wrapped without an ear: the first convex vertex stepping down, else vertex 0.
        while (i > 0 && isConcave->items[i])
          --i;
        break;
      }
      previous = i;
      i = next;
      next = (next + 1) % vertexCount;
    }
    AddShort(triangles, Index(indices, (vertexCount + i - 1) % vertexCount));
    AddShort(triangles, Index(indices, i));
    AddShort(triangles, Index(indices, (i + 1) % vertexCount));
    ShortArray_RemoveAt(indices, i);
    IntArray_RemoveAt(isConcave, i);
    --vertexCount;
    const int32_t previousIndex = (vertexCount + i - 1) % vertexCount;
    const int32_t nextIndex = i == vertexCount ? 0 : i;
    isConcave->items[previousIndex] = IsConcave(previousIndex, vertexCount, vertices, indices);
    isConcave->items[nextIndex] = IsConcave(nextIndex, vertexCount, vertices, indices);
  }
  if (vertexCount == 3) {
    AddShort(triangles, Index(indices, 2));
    AddShort(triangles, Index(indices, 0));
    AddShort(triangles, Index(indices, 1));
  }
  return triangles;
}

FloatArrayArray* Triangulator_Decompose(Triangulator* self, FloatArray* polygon,
                                        ShortArray* triangles) {
  const float* vertices = polygon->items;
  FloatArrayArray* convexPolygons = self->convexPolygons;
  ShortArrayArray* convexIndices = self->convexPolygonsIndices;
  for (int32_t i = 0; i < convexPolygons->size; ++i)
    FloatArrayArray_Add(self->polygonPool, convexPolygons->items[i]);
  FloatArrayArray_Clear(convexPolygons);
  for (int32_t i = 0; i < convexIndices->size; ++i)
    ShortArrayArray_Add(self->polygonIndicesPool, convexIndices->items[i]);
  ShortArrayArray_Clear(convexIndices);

  FloatArray* fan = ObtainPolygon(self);
  ShortArray* fanIndices = ObtainIndices(self);
  int32_t fanBase = -1, lastWinding = 0;
  for (int32_t i = 0; i + 2 < triangles->size; i += 3) {
    const int32_t t1 = Index(triangles, i) << 1, t2 = Index(triangles, i + 1) << 1,
                  t3 = Index(triangles, i + 2) << 1;
    const float x1 = vertices[t1], y1 = vertices[t1 + 1];
    const float x2 = vertices[t2], y2 = vertices[t2 + 1];
    const float x3 = vertices[t3], y3 = vertices[t3 + 1];
    if (fanBase == t1) {
      const float* p = fan->items;
      const int32_t o = fan->size - 4;
      const int32_t winding1 = Winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
      const int32_t winding2 = Winding(x3, y3, p[0], p[1], p[2], p[3]);
      if (winding1 == lastWinding && winding2 == lastWinding) {
        FloatArray_Add(fan, x3);
        FloatArray_Add(fan, y3);
        AddShort(fanIndices, t3);
        continue;
      }
    }
    if (fan->size > 0) {
      FloatArrayArray_Add(convexPolygons, fan);
      ShortArrayArray_Add(convexIndices, fanIndices);
      fan = ObtainPolygon(self);
      fanIndices = ObtainIndices(self);
    }
    FloatArray_Add(fan, x1);
    FloatArray_Add(fan, y1);
    FloatArray_Add(fan, x2);
    FloatArray_Add(fan, y2);
    FloatArray_Add(fan, x3);
    FloatArray_Add(fan, y3);
    AddShort(fanIndices, t1);
    AddShort(fanIndices, t2);
    AddShort(fanIndices, t3);
    lastWinding = Winding(x1, y1, x2, y2, x3, y3);
    fanBase = t1;
  }
  if (fan->size > 0) {
    FloatArrayArray_Add(convexPolygons, fan);
    ShortArrayArray_Add(convexIndices, fanIndices);
  } else {
    FloatArrayArray_Add(self->polygonPool, fan);
    ShortArrayArray_Add(self->polygonIndicesPool, fanIndices);
  }

  // Triangles sharing the fan's first edge merge into it while it stays convex.
  const int32_t n = convexPolygons->size;
  for (int32_t i = 0; i < n; ++i) {
    ShortArray* indices = convexIndices->items[i];
    if (indices->size == 0) continue;
    const int32_t firstIndex = Index(indices, 0);
    const int32_t lastIndex = Index(indices, indices->size - 1);
    FloatArray* poly = convexPolygons->items[i];
    const int32_t o = poly->size - 4;
    float prevPrevX = poly->items[o], prevPrevY = poly->items[o + 1];
    float prevX = poly->items[o + 2], prevY = poly->items[o + 3];
    const float firstX = poly->items[0], firstY = poly->items[1];
    const float secondX = poly->items[2], secondY = poly->items[3];
    const int32_t winding = Winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);
    for (int32_t ii = 0; ii < n; ++ii) {
      if (ii == i) continue;
      ShortArray* otherIndices = convexIndices->items[ii];
      if (otherIndices->size != 3) continue;
      const int32_t otherFirst = Index(otherIndices, 0), otherSecond = Index(otherIndices, 1),
                    otherLast = Index(otherIndices, 2);
      FloatArray* other = convexPolygons->items[ii];
      const float x3 = other->items[other->size - 2], y3 = other->items[other->size - 1];
      if (otherFirst != firstIndex || otherSecond != lastIndex) continue;
      const int32_t winding1 = Winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
      const int32_t winding2 = Winding(x3, y3, firstX, firstY, secondX, secondY);
      if (winding1 == winding && winding2 == winding) {
        FloatArray_Clear(other);
        ShortArray_Clear(otherIndices);
        FloatArray_Add(poly, x3);
        FloatArray_Add(poly, y3);
        AddShort(indices, otherLast);
        prevPrevX = prevX;
        prevPrevY = prevY;
        prevX = x3;
        prevY = y3;
        ii = 0;  // the scan resumes at index 1
      }
    }
  }
  for (int32_t i = convexPolygons->size - 1; i >= 0; --i) {
    FloatArray* poly = convexPolygons->items[i];
    if (poly->size != 0) continue;
    FloatArrayArray_RemoveAt(convexPolygons, i);
    FloatArrayArray_Add(self->polygonPool, poly);
    ShortArray* indices = convexIndices->items[i];
    ShortArrayArray_RemoveAt(convexIndices, i);
    ShortArrayArray_Add(self->polygonIndicesPool, indices);
  }
  return convexPolygons;
}

// ---------------------------------------------------------------------------------------------
// Clipping
// ---------------------------------------------------------------------------------------------

namespace {

// Reverses the points of a polygon that is not already clockwise (negative area).
void MakeClockwise(FloatArray* polygon) {
  float* v = polygon->items;
  const int32_t length = polygon->size;
  if (length < 4) return;
  float area = v[length - 2] * v[1] - v[0] * v[length - 1];
  for (int32_t i = 0; i + 3 < length; i += 2)
    area += v[i] * v[i + 3] - v[i + 2] * v[i + 1];
  if (area < 0) return;
  for (int32_t i = 0, last = length - 2, n = length >> 1; i < n; i += 2) {
    const int32_t other = last - i;
    std::swap(v[i], v[other]);
    std::swap(v[i + 1], v[other + 1]);
  }
}

// Clips one triangle against one closed convex part into output; true when clipping happened.
bool ClipTriangle(SkeletonClipping* self, float x1, float y1, float x2, float y2, float x3,
                  float y3, const FloatArray* part, FloatArray* output) {
  FloatArray* const target = output;
  bool clipped = false;
  // A part needs at least one edge; anything smaller removes the triangle.
  if (part->size < 6) {
    FloatArray_Clear(target);
    return true;
  }
  FloatArray* input;
  if (part->size % 4 >= 2) {
    input = output;
    output = self->scratch;
  } else {
    input = self->scratch;
  }
  FloatArray_Clear(input);
  const float triangle[8] = {x1, y1, x2, y2, x3, y3, x1, y1};
  FloatArray_AddAll(input, triangle, 0, 8);
  FloatArray_Clear(output);

  const float* edges = part->items;
  const int32_t lastEdge = part->size - 4;
  for (int32_t i = 0;; i += 2) {
    const float edgeX = edges[i], edgeY = edges[i + 1];
    const float edgeX2 = edges[i + 2], edgeY2 = edges[i + 3];
    const float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;
    const float* in = input->items;
    const int32_t inputLength = input->size - 2;
    const int32_t outputStart = output->size;
    for (int32_t ii = 0; ii < inputLength; ii += 2) {
      const float px = in[ii], py = in[ii + 1];
      const float qx = in[ii + 2], qy = in[ii + 3];
      const bool qInside = deltaX * (qy - edgeY2) - deltaY * (qx - edgeX2) > 0;
      const bool pInside = deltaX * (py - edgeY2) - deltaY * (px - edgeX2) > 0;
      if (pInside && qInside) {
        FloatArray_Add(output, qx);
        FloatArray_Add(output, qy);
        continue;
      }
      if (pInside || qInside) {
        const float c0 = qy - py, c2 = qx - px;
        const float ua = (c2 * (edgeY - py) - c0 * (edgeX - px)) /
                         (c0 * (edgeX2 - edgeX) - c2 * (edgeY2 - edgeY));
        FloatArray_Add(output, edgeX + (edgeX2 - edgeX) * ua);
        FloatArray_Add(output, edgeY + (edgeY2 - edgeY) * ua);
        if (qInside) {
          FloatArray_Add(output, qx);
          FloatArray_Add(output, qy);
        }
      }
      clipped = true;
    }
    if (outputStart == output->size) {
      FloatArray_Clear(target);
      return true;
    }
    FloatArray_Add(output, output->items[0]);
    FloatArray_Add(output, output->items[1]);
    if (i >= lastEdge) break;
    std::swap(input, output);
    FloatArray_Clear(output);
  }
  // Without the closing point.
  if (output != target) {
    FloatArray_Clear(target);
    FloatArray_AddAll(target, output->items, 0, output->size - 2);
  } else {
    FloatArray_SetSize(target, target->size - 2);
  }
  return clipped;
}

}  // namespace

SkeletonClipping* SkeletonClipping_Create() {
  SkeletonClipping* self = Spine_New<SkeletonClipping>(kSource, __LINE__);
  self->triangulator = Triangulator_Create();
  self->clippingPolygon = FloatArray_Create(128);
  self->clipOutput = FloatArray_Create(128);
  self->clippedVertices = FloatArray_Create(128);
  self->clippedUVs = FloatArray_Create(128);
  self->clippedTriangles = UShortArray_Create(128);
  self->scratch = FloatArray_Create(128);
  return self;
}

void SkeletonClipping_Dispose(SkeletonClipping* self) {
  if (self == nullptr) return;
  Triangulator_Dispose(self->triangulator);
  FloatArray_Dispose(self->clippingPolygon);
  FloatArray_Dispose(self->clipOutput);
  FloatArray_Dispose(self->clippedVertices);
  FloatArray_Dispose(self->clippedUVs);
  UShortArray_Dispose(self->clippedTriangles);
  FloatArray_Dispose(self->scratch);
  Spine_Free(self);
}

int32_t SkeletonClipping_ClipStart(SkeletonClipping* self, const Slot* slot,
                                   ClippingAttachment* clip) {
  if (self->clipAttachment != nullptr) return 0;
  self->clipAttachment = clip;
  const int32_t n = clip->super.worldVerticesLength;
  float* vertices = FloatArray_SetSize(self->clippingPolygon, n)->items;
  VertexAttachment_ComputeWorldVertices(&clip->super, slot, 0, n, vertices, 0, 2);
  MakeClockwise(self->clippingPolygon);
  ShortArray* triangles = Triangulator_Triangulate(self->triangulator, self->clippingPolygon);
  self->clippingPolygons =
      Triangulator_Decompose(self->triangulator, self->clippingPolygon, triangles);
  for (int32_t i = 0; i < self->clippingPolygons->size; ++i) {
    FloatArray* part = self->clippingPolygons->items[i];
    MakeClockwise(part);
    FloatArray_Add(part, part->items[0]);
    FloatArray_Add(part, part->items[1]);
  }
  return self->clippingPolygons->size;
}

void SkeletonClipping_ClipEnd(SkeletonClipping* self, const Slot* slot) {
  if (self->clipAttachment != nullptr && self->clipAttachment->endSlot == slot->data)
    SkeletonClipping_ClipEnd2(self);
}

void SkeletonClipping_ClipEnd2(SkeletonClipping* self) {
  if (self->clipAttachment == nullptr) return;
  self->clipAttachment = nullptr;
  self->clippingPolygons = nullptr;
  FloatArray_Clear(self->clippedVertices);
  FloatArray_Clear(self->clippedUVs);
  UShortArray_Clear(self->clippedTriangles);
  FloatArray_Clear(self->clippingPolygon);
}

int32_t SkeletonClipping_IsClipping(const SkeletonClipping* self) {
  return self->clipAttachment != nullptr;
}

void SkeletonClipping_ClipTriangles(SkeletonClipping* self, const float* vertices,
                                    int32_t verticesLength, const uint16_t* triangles,
                                    int32_t trianglesLength, const float* uvs, int32_t stride) {
  FloatArray* clipOutput = self->clipOutput;
  FloatArray* clippedVertices = FloatArray_Clear(self->clippedVertices);
  FloatArray* clippedUVs = FloatArray_Clear(self->clippedUVs);
  UShortArray* clippedTriangles = UShortArray_Clear(self->clippedTriangles);
  FloatArray_Clear(clipOutput);
  const int32_t parts = self->clippingPolygons != nullptr ? self->clippingPolygons->size : 0;
  uint16_t index = 0;
  for (int32_t i = 0; i + 2 < trianglesLength; i += 3) {
    int32_t offset = triangles[i] * stride;
    const float x1 = vertices[offset], y1 = vertices[offset + 1];
    const float u1 = uvs[offset], v1 = uvs[offset + 1];
    offset = triangles[i + 1] * stride;
    const float x2 = vertices[offset], y2 = vertices[offset + 1];
    const float u2 = uvs[offset], v2 = uvs[offset + 1];
    offset = triangles[i + 2] * stride;
    const float x3 = vertices[offset], y3 = vertices[offset + 1];
    const float u3 = uvs[offset], v3 = uvs[offset + 1];
    for (int32_t p = 0; p < parts; ++p) {
      int32_t s = clippedVertices->size;
      if (ClipTriangle(self, x1, y1, x2, y2, x3, y3, self->clippingPolygons->items[p],
                       clipOutput)) {
        const int32_t outputLength = clipOutput->size;
        if (outputLength == 0) continue;
        const float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
        const float d = 1 / (d0 * d2 + d1 * (y1 - y3));
        const int32_t points = outputLength >> 1;
        float* outVertices = FloatArray_SetSize(clippedVertices, s + points * 2)->items;
        float* outUVs = FloatArray_SetSize(clippedUVs, s + points * 2)->items;
        const float* out = clipOutput->items;
        for (int32_t ii = 0; ii < outputLength; ii += 2, s += 2) {
          const float x = out[ii], y = out[ii + 1];
          outVertices[s] = x;
          outVertices[s + 1] = y;
          const float c0 = x - x3, c1 = y - y3;
          const float a = (d0 * c0 + d1 * c1) * d;
          const float b = (d4 * c0 + d2 * c1) * d;
          const float c = 1 - a - b;
          outUVs[s] = u1 * a + u2 * b + u3 * c;
          outUVs[s + 1] = v1 * a + v2 * b + v3 * c;
        }
        // A fan over the clipped points (a degenerate result of fewer than 3 gives none).
        int32_t t = clippedTriangles->size;
        const int32_t fans = std::max(0, points - 2);
        uint16_t* outTriangles = UShortArray_SetSize(clippedTriangles, t + fans * 3)->items;
        for (int32_t k = 1; k <= fans; ++k, t += 3) {
          outTriangles[t] = index;
          outTriangles[t + 1] = static_cast<uint16_t>(index + k);
          outTriangles[t + 2] = static_cast<uint16_t>(index + k + 1);
        }
        index = static_cast<uint16_t>(index + points);
      } else {
        float* outVertices = FloatArray_SetSize(clippedVertices, s + 6)->items;
        float* outUVs = FloatArray_SetSize(clippedUVs, s + 6)->items;
        const float xs[6] = {x1, y1, x2, y2, x3, y3};
        const float us[6] = {u1, v1, u2, v2, u3, v3};
        memcpy(outVertices + s, xs, sizeof xs);
        memcpy(outUVs + s, us, sizeof us);
        const int32_t t = clippedTriangles->size;
        uint16_t* outTriangles = UShortArray_SetSize(clippedTriangles, t + 3)->items;
        outTriangles[t] = index;
        outTriangles[t + 1] = static_cast<uint16_t>(index + 1);
        outTriangles[t + 2] = static_cast<uint16_t>(index + 2);
        index = static_cast<uint16_t>(index + 3);
        break;
      }
    }
  }
  (void)verticesLength;
}

}  // namespace skel
