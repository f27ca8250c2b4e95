// Attachments (what a slot shows or uses: region quads, meshes, bounding polygons, bezier paths,
// points and clipping polygons) and the loaders that create them, among them the atlas loader
// that binds regions and meshes to atlas regions.
#pragma once

#include <cstdint>

#include "skeleton/atlas.h"
#include "skeleton/base.h"

namespace skel {

struct Skin;
struct Slot;
struct SlotData;
struct Bone;
struct AttachmentLoader;

enum AttachmentType : int32_t {
  ATTACHMENT_REGION = 0,
  ATTACHMENT_BOUNDING_BOX = 1,
  ATTACHMENT_MESH = 2,
  ATTACHMENT_LINKED_MESH = 3,  // asked of a loader; the mesh it gives reads ATTACHMENT_MESH
  ATTACHMENT_PATH = 4,
  ATTACHMENT_POINT = 5,
  ATTACHMENT_CLIPPING = 6,
};

struct Attachment;
// The kind's operations; static tables, one per kind.
struct AttachmentOps {
  void (*dispose)(Attachment* attachment);  // releases everything and the record
};

// Base of every attachment.
struct Attachment {
  char* name;
  int32_t type;               // AttachmentType
  const AttachmentOps* ops;
  AttachmentLoader* loader;   // when set, disposal hands the attachment to it first
};

// Base of the bounding box, mesh, path, point and clipping kinds. Unweighted: bones is null and
// vertices holds x, y pairs in the slot's bone space. Weighted: bones holds per vertex the bone
// count n, then n skeleton bone indices; vertices holds x, y, weight per bone in that order.
struct VertexAttachment {
  Attachment super;
  int32_t bonesCount;
  int32_t* bones;               // owned, or null
  int32_t verticesCount;
  float* vertices;              // owned
  int32_t worldVerticesLength;  // floats of world positions, two per vertex
  int32_t id;                   // distinguishes deform timelines of one slot
};

struct RegionAttachment {
  Attachment super;
  char* path;
  float x, y, scaleX, scaleY, rotation, width, height;
  Color color;
  void* rendererObject;  // the AtlasRegion it draws from
  int32_t regionOffsetX, regionOffsetY;
  int32_t regionWidth, regionHeight;
  int32_t regionOriginalWidth, regionOriginalHeight;
  float offset[8];  // the four corners in bone space
  float uvs[8];     // texture coordinates of the corners, in world-vertex order
};

struct MeshAttachment {
  VertexAttachment super;
  void* rendererObject;
  int32_t regionOffsetX, regionOffsetY;
  int32_t regionWidth, regionHeight;
  int32_t regionOriginalWidth, regionOriginalHeight;
  float regionU, regionV, regionU2, regionV2;
  int32_t regionRotate;
  char* path;
  float* regionUVs;        // two per vertex, 0..1 inside the region
  float* uvs;              // owned: page coordinates, worldVerticesLength floats
  int32_t trianglesCount;
  uint16_t* triangles;     // three vertex indices per triangle
  Color color;
  int32_t hullLength;
  MeshAttachment* parentMesh;  // shares the parent's geometry arrays when set
  int32_t inheritDeform;
  int32_t edgesCount;
  int32_t* edges;
  float width, height;
};

struct PathAttachment {
  VertexAttachment super;
  int32_t lengthsLength;
  float* lengths;  // owned: cumulative length at the end of each curve
  int32_t closed, constantSpeed;
};

struct BoundingBoxAttachment {
  VertexAttachment super;
};

struct ClippingAttachment {
  VertexAttachment super;
  SlotData* endSlot;  // clipping stops after this slot; null: at the end of the pass
};

struct PointAttachment {
  VertexAttachment super;
  float x, y, rotation;
  Color color;
};

// ---- base ----
void Attachment_Init(Attachment* attachment, const char* name, int32_t type,
                     const AttachmentOps* ops);
void Attachment_Deinit(Attachment* attachment);
void Attachment_Dispose(Attachment* attachment);
// Vertex attachment set-up (assigns its id) and release of its bones and vertices.
void VertexAttachment_Init(VertexAttachment* attachment);
void VertexAttachment_Deinit(VertexAttachment* attachment);
// World positions of `count` floats starting at float `start` (even), the k-th point written at
// out[offset + k * stride] and out[offset + k * stride + 1].
void VertexAttachment_ComputeWorldVertices(const VertexAttachment* attachment, const Slot* slot,
                                           int32_t start, int32_t count, float* out,
                                           int32_t offset, int32_t stride);

// ---- kinds ----
RegionAttachment* RegionAttachment_Create(const char* name);
void RegionAttachment_SetUVs(RegionAttachment* attachment, float u, float v, float u2, float v2,
                             int32_t rotate);
// The four corners from the geometry. An original width or height of 0 takes the packed size;
// both 0 give a zero-size quad.
void RegionAttachment_UpdateOffset(RegionAttachment* attachment);
void RegionAttachment_ComputeWorldVertices(const RegionAttachment* attachment, const Bone* bone,
                                           float* out, int32_t offset, int32_t stride);

MeshAttachment* MeshAttachment_Create(const char* name);
void MeshAttachment_UpdateUVs(MeshAttachment* mesh);
void MeshAttachment_SetParentMesh(MeshAttachment* mesh, MeshAttachment* parent);

PathAttachment* PathAttachment_Create(const char* name);
BoundingBoxAttachment* BoundingBoxAttachment_Create(const char* name);
ClippingAttachment* ClippingAttachment_Create(const char* name);
PointAttachment* PointAttachment_Create(const char* name);

// ---- loaders ----
struct AttachmentLoaderOps {
  Attachment* (*createAttachment)(AttachmentLoader* loader, Skin* skin, int32_t type,
                                  const char* name, const char* path);
  void (*configureAttachment)(AttachmentLoader* loader, Attachment* attachment);  // optional
  void (*disposeAttachment)(AttachmentLoader* loader, Attachment* attachment);    // optional
  void (*dispose)(AttachmentLoader* loader);  // releases what the kind owns (not the record)
};

// A create operation returns null with error1 set (a failure to report) or without (skip).
struct AttachmentLoader {
  char* error1;  // message
  char* error2;  // detail
  AttachmentLoaderOps ops;
};

struct AtlasAttachmentLoader {
  AttachmentLoader super;
  Atlas* atlas;  // not owned
};

void AttachmentLoader_Init(AttachmentLoader* loader, void (*dispose)(AttachmentLoader*),
                           Attachment* (*create)(AttachmentLoader*, Skin*, int32_t,
                                                 const char*, const char*),
                           void (*configure)(AttachmentLoader*, Attachment*),
                           void (*disposeAttachment)(AttachmentLoader*, Attachment*));
void AttachmentLoader_Deinit(AttachmentLoader* loader);
void AttachmentLoader_Dispose(AttachmentLoader* loader);
Attachment* AttachmentLoader_CreateAttachment(AttachmentLoader* loader, Skin* skin,
                                              int32_t type, const char* name, const char* path);
void AttachmentLoader_ConfigureAttachment(AttachmentLoader* loader, Attachment* attachment);
void AttachmentLoader_DisposeAttachment(AttachmentLoader* loader, Attachment* attachment);
void AttachmentLoader_SetError(AttachmentLoader* loader, const char* message, const char* detail);
void AttachmentLoader_SetUnknownTypeError(AttachmentLoader* loader, int32_t type);

AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas);

}  // namespace skel
