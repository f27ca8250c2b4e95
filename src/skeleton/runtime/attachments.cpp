// Attachments of every kind, their world vertices, and the attachment loaders.
#include <cstdio>
#include <cstring>

#include "skeleton/attachments.h"
#include "skeleton/skeleton.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/attachments";

int32_t g_nextVertexAttachmentId = 0;  // process-wide counter of vertex attachment ids

template <typename T>
T* NewAttachment(const char* name, int32_t type, const AttachmentOps* ops) {
  T* attachment = Spine_New<T>(kSource, __LINE__);
  Attachment_Init(reinterpret_cast<Attachment*>(attachment), name, type, ops);
  return attachment;
}

void RegionDispose(Attachment* base) {
  auto* self = reinterpret_cast<RegionAttachment*>(base);
  Attachment_Deinit(base);
  Spine_Free(self->path);
  Spine_Free(self);
}

void MeshDispose(Attachment* base) {
  auto* self = reinterpret_cast<MeshAttachment*>(base);
  Spine_Free(self->path);
  Spine_Free(self->uvs);
  if (self->parentMesh == nullptr) {
    VertexAttachment_Deinit(&self->super);
    Spine_Free(self->regionUVs);
    Spine_Free(self->triangles);
    Spine_Free(self->edges);
  } else {
    // The geometry arrays belong to the parent.
    Attachment_Deinit(base);
  }
  Spine_Free(self);
}

void PathDispose(Attachment* base) {
  auto* self = reinterpret_cast<PathAttachment*>(base);
  VertexAttachment_Deinit(&self->super);
  Spine_Free(self->lengths);
  Spine_Free(self);
}

// Bounding box, clipping and point attachments own only the vertex base.
void VertexOnlyDispose(Attachment* base) {
  VertexAttachment_Deinit(reinterpret_cast<VertexAttachment*>(base));
  Spine_Free(base);
}

constexpr AttachmentOps kRegionOps{RegionDispose};
constexpr AttachmentOps kMeshOps{MeshDispose};
constexpr AttachmentOps kPathOps{PathDispose};
constexpr AttachmentOps kVertexOnlyOps{VertexOnlyDispose};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------------------------

void Attachment_Init(Attachment* attachment, const char* name, int32_t type,
                     const AttachmentOps* ops) {
  attachment->ops = ops;
  attachment->name = Spine_CopyText(name, kSource, __LINE__);
  attachment->type = type;
}

void Attachment_Deinit(Attachment* attachment) {
  if (attachment->loader != nullptr)
    AttachmentLoader_DisposeAttachment(attachment->loader, attachment);
  Spine_Free(attachment->name);
}

void Attachment_Dispose(Attachment* attachment) {
  if (attachment != nullptr) attachment->ops->dispose(attachment);
}

void VertexAttachment_Init(VertexAttachment* attachment) {
  attachment->id = (g_nextVertexAttachmentId++ & 0xFFFF) << 11;
}

void VertexAttachment_Deinit(VertexAttachment* attachment) {
  Attachment_Deinit(&attachment->super);
  Spine_Free(attachment->bones);
  Spine_Free(attachment->vertices);
}

void VertexAttachment_ComputeWorldVertices(const VertexAttachment* attachment, const Slot* slot,
                                           int32_t start, int32_t count, float* out,
                                           int32_t offset, int32_t stride) {
  const int32_t points = count / 2;
  const Skeleton* skeleton = slot->bone->skeleton;
  const float* deform = slot->deformCount > 0 ? slot->deform : nullptr;
  if (attachment->bones == nullptr) {
    const float* vertices = deform != nullptr ? deform : attachment->vertices;
    const Bone* bone = slot->bone;
    for (int32_t k = 0, v = start; k < points; ++k, v += 2) {
      const float vx = vertices[v], vy = vertices[v + 1];
      float* w = out + offset + k * stride;
      w[0] = vx * bone->a + vy * bone->b + bone->worldX;
      w[1] = vx * bone->c + vy * bone->d + bone->worldY;
    }
    return;
  }
  const int32_t* bones = attachment->bones;
  const float* vertices = attachment->vertices;
  int32_t v = 0, skip = 0;
  for (int32_t i = 0; i < start; i += 2) {
    const int32_t n = bones[v];
    v += n + 1;
    skip += n;
  }
  int32_t b = skip * 3, f = skip * 2;
  for (int32_t k = 0; k < points; ++k) {
    float wx = 0, wy = 0;
    const int32_t end = v + 1 + bones[v];
    for (++v; v < end; ++v, b += 3, f += 2) {
      const Bone* bone = skeleton->bones[bones[v]];
      float vx = vertices[b], vy = vertices[b + 1];
      if (deform != nullptr) {
        vx += deform[f];
        vy += deform[f + 1];
      }
      const float weight = vertices[b + 2];
      wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
      wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
    }
    float* w = out + offset + k * stride;
    w[0] = wx;
    w[1] = wy;
  }
}

// ---------------------------------------------------------------------------------------------
// Region
// ---------------------------------------------------------------------------------------------

RegionAttachment* RegionAttachment_Create(const char* name) {
  auto* self = NewAttachment<RegionAttachment>(name, ATTACHMENT_REGION, &kRegionOps);
  self->scaleX = 1;
  self->scaleY = 1;
  Color_SetFromFloats(&self->color, 1, 1, 1, 1);
  return self;
}

void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2,
                             int32_t rotate) {
  float* uvs = self->uvs;
  if (rotate) {
    uvs[0] = u2; uvs[1] = v;
    uvs[2] = u2; uvs[3] = v2;
    uvs[4] = u;  uvs[5] = v2;
    uvs[6] = u;  uvs[7] = v;
  } else {
    uvs[0] = u2; uvs[1] = v2;
    uvs[2] = u;  uvs[3] = v2;
    uvs[4] = u;  uvs[5] = v;
    uvs[6] = u2; uvs[7] = v;
  }
}

namespace {

// The region's scale along one axis: the attachment size over the original size; a missing
// original size takes the packed one, and with both missing the axis collapses.
float RegionScale(float size, int32_t original, int32_t packed, float scale) {
  const int32_t by = original != 0 ? original : packed;
  if (by == 0) return 0;
  return size / static_cast<float>(by) * scale;
}

}  // namespace

void RegionAttachment_UpdateOffset(RegionAttachment* self) {
  const float regionScaleX =
      RegionScale(self->width, self->regionOriginalWidth, self->regionWidth, self->scaleX);
  const float regionScaleY =
      RegionScale(self->height, self->regionOriginalHeight, self->regionHeight, self->scaleY);
  const float localX = static_cast<float>(self->regionOffsetX) * regionScaleX -
                       self->width * 0.5f * self->scaleX;
  const float localY = static_cast<float>(self->regionOffsetY) * regionScaleY -
                       self->height * 0.5f * self->scaleY;
  const float localX2 = localX + static_cast<float>(self->regionWidth) * regionScaleX;
  const float localY2 = localY + static_cast<float>(self->regionHeight) * regionScaleY;
  const float radians = self->rotation * kDegRad;
  const float cosine = CosF(radians), sine = SinF(radians);
  const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
  for (int i = 0; i < 8; i += 2) {
    const float cx = corners[i], cy = corners[i + 1];
    self->offset[i] = self->x + cx * cosine - cy * sine;
    self->offset[i + 1] = self->y + cx * sine + cy * cosine;
  }
}

void RegionAttachment_ComputeWorldVertices(const RegionAttachment* self, const Bone* bone,
                                           float* out, int32_t offset, int32_t stride) {
  // World-vertex order: (localX2, localY), (localX, localY), (localX, localY2), (localX2, localY2).
  static constexpr int kCorner[4] = {6, 0, 2, 4};
  for (int k = 0; k < 4; ++k) {
    const float ox = self->offset[kCorner[k]], oy = self->offset[kCorner[k] + 1];
    float* w = out + offset + k * stride;
    w[0] = bone->a * ox + bone->b * oy + bone->worldX;
    w[1] = bone->c * ox + bone->d * oy + bone->worldY;
  }
}

// ---------------------------------------------------------------------------------------------
// Mesh and the other vertex kinds
// ---------------------------------------------------------------------------------------------

MeshAttachment* MeshAttachment_Create(const char* name) {
  auto* self = NewAttachment<MeshAttachment>(name, ATTACHMENT_MESH, &kMeshOps);
  VertexAttachment_Init(&self->super);
  Color_SetFromFloats(&self->color, 1, 1, 1, 1);
  return self;
}

void MeshAttachment_UpdateUVs(MeshAttachment* self) {
  const int32_t length = self->super.worldVerticesLength;
  Spine_Free(self->uvs);
  self->uvs = Spine_NewArray<float>(length, kSource, __LINE__);
  const float width = self->regionU2 - self->regionU;
  const float height = self->regionV2 - self->regionV;
  const float* regionUVs = self->regionUVs;
  for (int32_t i = 0; i + 1 < length; i += 2) {
    if (self->regionRotate) {
      self->uvs[i] = self->regionU + regionUVs[i + 1] * width;
      self->uvs[i + 1] = self->regionV + height - regionUVs[i] * height;
    } else {
      self->uvs[i] = self->regionU + regionUVs[i] * width;
      self->uvs[i + 1] = self->regionV + regionUVs[i + 1] * height;
    }
  }
}

void MeshAttachment_SetParentMesh(MeshAttachment* self, MeshAttachment* parent) {
  self->parentMesh = parent;
  if (parent == nullptr) return;
  self->super.bones = parent->super.bones;
  self->super.bonesCount = parent->super.bonesCount;
  self->super.vertices = parent->super.vertices;
  self->super.verticesCount = parent->super.verticesCount;
  self->regionUVs = parent->regionUVs;
  self->triangles = parent->triangles;
  self->trianglesCount = parent->trianglesCount;
  self->hullLength = parent->hullLength;
  self->super.worldVerticesLength = parent->super.worldVerticesLength;
  self->edges = parent->edges;
  self->edgesCount = parent->edgesCount;
  self->width = parent->width;
  self->height = parent->height;
}

PathAttachment* PathAttachment_Create(const char* name) {
  auto* self = NewAttachment<PathAttachment>(name, ATTACHMENT_PATH, &kPathOps);
  VertexAttachment_Init(&self->super);
  return self;
}

BoundingBoxAttachment* BoundingBoxAttachment_Create(const char* name) {
  auto* self =
      NewAttachment<BoundingBoxAttachment>(name, ATTACHMENT_BOUNDING_BOX, &kVertexOnlyOps);
  VertexAttachment_Init(&self->super);
  return self;
}

ClippingAttachment* ClippingAttachment_Create(const char* name) {
  auto* self = NewAttachment<ClippingAttachment>(name, ATTACHMENT_CLIPPING, &kVertexOnlyOps);
  VertexAttachment_Init(&self->super);
  return self;
}

PointAttachment* PointAttachment_Create(const char* name) {
  auto* self = NewAttachment<PointAttachment>(name, ATTACHMENT_POINT, &kVertexOnlyOps);
  VertexAttachment_Init(&self->super);
  return self;
}

// ---------------------------------------------------------------------------------------------
// Loaders
// ---------------------------------------------------------------------------------------------

void AttachmentLoader_Init(AttachmentLoader* loader, void (*dispose)(AttachmentLoader*),
                           Attachment* (*create)(AttachmentLoader*, Skin*, int32_t,
                                                 const char*, const char*),
                           void (*configure)(AttachmentLoader*, Attachment*),
                           void (*disposeAttachment)(AttachmentLoader*, Attachment*)) {
  loader->ops.createAttachment = create;
  loader->ops.configureAttachment = configure;
  loader->ops.disposeAttachment = disposeAttachment;
  loader->ops.dispose = dispose;
}

void AttachmentLoader_Deinit(AttachmentLoader* loader) {
  Spine_Free(loader->error1);
  Spine_Free(loader->error2);
  loader->error1 = nullptr;
  loader->error2 = nullptr;
}

void AttachmentLoader_Dispose(AttachmentLoader* loader) {
  if (loader == nullptr) return;
  if (loader->ops.dispose != nullptr) loader->ops.dispose(loader);
  Spine_Free(loader);
}

Attachment* AttachmentLoader_CreateAttachment(AttachmentLoader* loader, Skin* skin, int32_t type,
                                              const char* name, const char* path) {
  Spine_Free(loader->error1);
  Spine_Free(loader->error2);
  loader->error1 = nullptr;
  loader->error2 = nullptr;
  return loader->ops.createAttachment(loader, skin, type, name, path);
}

void AttachmentLoader_ConfigureAttachment(AttachmentLoader* loader, Attachment* attachment) {
  if (loader->ops.configureAttachment != nullptr) loader->ops.configureAttachment(loader, attachment);
}

void AttachmentLoader_DisposeAttachment(AttachmentLoader* loader, Attachment* attachment) {
  if (loader->ops.disposeAttachment != nullptr) loader->ops.disposeAttachment(loader, attachment);
}

void AttachmentLoader_SetError(AttachmentLoader* loader, const char* message, const char* detail) {
  Spine_Free(loader->error1);
  Spine_Free(loader->error2);
  loader->error1 = Spine_CopyText(message, kSource, __LINE__);
  loader->error2 = Spine_CopyText(detail, kSource, __LINE__);
}

void AttachmentLoader_SetUnknownTypeError(AttachmentLoader* loader, int32_t type) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", type);
  AttachmentLoader_SetError(loader, "Unknown attachment type: ", digits);
}

namespace {

Attachment* AtlasCreateAttachment(AttachmentLoader* base, Skin*, int32_t type, const char* name,
                                  const char* path) {
  auto* loader = reinterpret_cast<AtlasAttachmentLoader*>(base);
  switch (type) {
    case ATTACHMENT_REGION: {
      AtlasRegion* region = Atlas_FindRegion(loader->atlas, path);
      if (region == nullptr) {
        AttachmentLoader_SetError(base, "Region not found: ", path);
        return nullptr;
      }
      RegionAttachment* attachment = RegionAttachment_Create(name);
      attachment->rendererObject = region;
      RegionAttachment_SetUVs(attachment, region->u, region->v, region->u2, region->v2,
                              region->rotate);
      attachment->regionOffsetX = region->offsetX;
      attachment->regionOffsetY = region->offsetY;
      attachment->regionWidth = region->width;
      attachment->regionHeight = region->height;
      attachment->regionOriginalWidth = region->originalWidth;
      attachment->regionOriginalHeight = region->originalHeight;
      return &attachment->super;
    }
    case ATTACHMENT_MESH:
    case ATTACHMENT_LINKED_MESH: {
      AtlasRegion* region = Atlas_FindRegion(loader->atlas, path);
      if (region == nullptr) {
        AttachmentLoader_SetError(base, "Region not found: ", path);
        return nullptr;
      }
      MeshAttachment* attachment = MeshAttachment_Create(name);
      attachment->rendererObject = region;
      attachment->regionU = region->u;
      attachment->regionV = region->v;
      attachment->regionU2 = region->u2;
      attachment->regionV2 = region->v2;
      attachment->regionRotate = region->rotate;
      attachment->regionOffsetX = region->offsetX;
      attachment->regionOffsetY = region->offsetY;
      attachment->regionWidth = region->width;
      attachment->regionHeight = region->height;
      attachment->regionOriginalWidth = region->originalWidth;
      attachment->regionOriginalHeight = region->originalHeight;
      return &attachment->super.super;
    }
    case ATTACHMENT_BOUNDING_BOX: return &BoundingBoxAttachment_Create(name)->super.super;
    case ATTACHMENT_PATH: return &PathAttachment_Create(name)->super.super;
    case ATTACHMENT_POINT: return &PointAttachment_Create(name)->super.super;
    case ATTACHMENT_CLIPPING: return &ClippingAttachment_Create(name)->super.super;
    default:
      AttachmentLoader_SetUnknownTypeError(base, type);
      return nullptr;
  }
}

}  // namespace

AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas) {
  auto* loader = Spine_New<AtlasAttachmentLoader>(kSource, __LINE__);
  AttachmentLoader_Init(&loader->super, AttachmentLoader_Deinit, AtlasCreateAttachment, nullptr,
                        nullptr);
  loader->atlas = atlas;
  return loader;
}

}  // namespace skel
