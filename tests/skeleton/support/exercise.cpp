// Drives skeleton data through the runtime, and the counting allocation hooks.
#include "exercise.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "skeleton/animation_state.h"
#include "skeleton/geometry.h"

namespace skeltest {

using namespace skel;

namespace {

void ClipSlots(Skeleton* skeleton, SkeletonClipping* clipper) {
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    Slot* slot = skeleton->drawOrder[i];
    Attachment* a = slot->attachment;
    if (a == nullptr) {
      SkeletonClipping_ClipEnd(clipper, slot);
      continue;
    }
    if (a->type == ATTACHMENT_CLIPPING) {
      SkeletonClipping_ClipStart(clipper, slot, reinterpret_cast<ClippingAttachment*>(a));
      continue;
    }
    if (a->type == ATTACHMENT_REGION) {
      auto* region = reinterpret_cast<RegionAttachment*>(a);
      float world[8];
      RegionAttachment_ComputeWorldVertices(region, slot->bone, world, 0, 2);
      static const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
      if (SkeletonClipping_IsClipping(clipper))
        SkeletonClipping_ClipTriangles(clipper, world, 8, quad, 6, region->uvs, 2);
    } else if (a->type == ATTACHMENT_MESH) {
      auto* mesh = reinterpret_cast<MeshAttachment*>(a);
      const int32_t n = mesh->super.worldVerticesLength;
      float* world = static_cast<float*>(malloc(sizeof(float) * size_t(n > 0 ? n : 1)));
      VertexAttachment_ComputeWorldVertices(&mesh->super, slot, 0, n, world, 0, 2);
      if (SkeletonClipping_IsClipping(clipper))
        SkeletonClipping_ClipTriangles(clipper, world, n, mesh->triangles, mesh->trianglesCount,
                                       mesh->uvs, 2);
      free(world);
    } else {
      auto* vertices = reinterpret_cast<VertexAttachment*>(a);
      const int32_t n = vertices->worldVerticesLength;
      float* world = static_cast<float*>(malloc(sizeof(float) * size_t(n > 0 ? n : 1)));
      VertexAttachment_ComputeWorldVertices(vertices, slot, 0, n, world, 0, 2);
      free(world);
    }
    SkeletonClipping_ClipEnd(clipper, slot);
  }
  SkeletonClipping_ClipEnd2(clipper);
}

}  // namespace

void Exercise(SkeletonData* data) {
  Skeleton* skeleton = Skeleton_Create(data);
  for (int32_t i = 0; i < data->skinsCount; ++i)
    Skeleton_SetSkin(skeleton, data->skins[i]);
  Skeleton_SetSlotsToSetupPose(skeleton);
  AnimationStateData* stateData = AnimationStateData_Create(data);
  stateData->defaultMix = 0.1f;
  AnimationState* state = AnimationState_Create(stateData);
  SkeletonBounds* bounds = SkeletonBounds_Create();
  SkeletonClipping* clipper = SkeletonClipping_Create();
  for (int32_t i = 0; i < data->animationsCount; ++i) {
    AnimationState_SetAnimation(state, 0, data->animations[i], 1);
    if (i + 1 < data->animationsCount)
      AnimationState_SetAnimation(state, 1, data->animations[i + 1], 0);
    for (float delta : {0.0f, 0.05f, 0.3f, 1.7f}) {
      AnimationState_Update(state, delta);
      AnimationState_Apply(state, skeleton);
      Skeleton_UpdateWorldTransform(skeleton);
      SkeletonBounds_Update(bounds, skeleton, 1);
      SkeletonBounds_ContainsPoint(bounds, 1, 1);
      SkeletonBounds_IntersectsSegment(bounds, -5, -5, 5, 5);
      ClipSlots(skeleton, clipper);
    }
  }
  Skeleton_UpdateWorldTransform(skeleton);
  ClipSlots(skeleton, clipper);
  SkeletonClipping_Dispose(clipper);
  SkeletonBounds_Dispose(bounds);
  AnimationState_Dispose(state);
  AnimationStateData_Dispose(stateData);
  Skeleton_Dispose(skeleton);
}

// ---------------------------------------------------------------------------------------------
// Counting hooks: a 16-byte prefix holds each block's size.
// ---------------------------------------------------------------------------------------------

namespace {

uint64_t g_live = 0, g_peak = 0;
void* (*g_savedMalloc)(size_t) = nullptr;
void* (*g_savedRealloc)(void*, size_t) = nullptr;
void (*g_savedFree)(void*) = nullptr;

void* CountMalloc(size_t size) {
  auto* block = static_cast<uint8_t*>(malloc(size + 16));
  if (block == nullptr) return nullptr;
  memcpy(block, &size, sizeof size);
  g_live += size;
  if (g_live > g_peak) g_peak = g_live;
  return block + 16;
}

void CountFree(void* p) {
  if (p == nullptr) return;
  auto* block = static_cast<uint8_t*>(p) - 16;
  size_t size;
  memcpy(&size, block, sizeof size);
  g_live -= size;
  free(block);
}

void* CountRealloc(void* p, size_t size) {
  if (p == nullptr) return CountMalloc(size);
  auto* block = static_cast<uint8_t*>(p) - 16;
  size_t old;
  memcpy(&old, block, sizeof old);
  auto* grown = static_cast<uint8_t*>(realloc(block, size + 16));
  if (grown == nullptr) return nullptr;
  memcpy(grown, &size, sizeof size);
  g_live = g_live - old + size;
  if (g_live > g_peak) g_peak = g_live;
  return grown + 16;
}

}  // namespace

CountingAllocator::CountingAllocator() {
  g_savedMalloc = Spine_MallocHook;
  g_savedRealloc = Spine_ReallocHook;
  g_savedFree = Spine_FreeHook;
  Spine_MallocHook = CountMalloc;
  Spine_ReallocHook = CountRealloc;
  Spine_FreeHook = CountFree;
  g_live = 0;
  g_peak = 0;
}

CountingAllocator::~CountingAllocator() {
  Spine_MallocHook = g_savedMalloc;
  Spine_ReallocHook = g_savedRealloc;
  Spine_FreeHook = g_savedFree;
}

uint64_t CountingAllocator::Live() { return g_live; }
uint64_t CountingAllocator::Peak() { return g_peak; }
void CountingAllocator::ResetPeak() { g_peak = g_live; }

}  // namespace skeltest
