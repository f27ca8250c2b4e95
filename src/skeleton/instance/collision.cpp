// Skeleton collision: the instance's box from its skeleton's bounding-box attachments, the
// precise tests against their polygons, the bounds queries of the built-ins and the slot probe
// behind skeleton_find_slot.
#include <algorithm>
#include <cmath>
#include <vector>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "room/instance.h"
#include "skeleton/skeleton_instance.h"
#include "sprite/sprite.h"

using namespace skel;

namespace {

// Cut toward zero into the 32-bit range (NaN as 0).
int32_t Trunc(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return v > 0.0f ? INT32_MAX : v < 0.0f ? INT32_MIN : 0;
  return static_cast<int32_t>(v);
}

bool Intersects(const SkeletonBounds* bounds, float x1, float y1, float x2, float y2) {
  return SkeletonBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

}  // namespace

bool CSkeletonInstance::GetBoundingBox(int32_t box[4], float frame, float x, float y,
                                       float xscale, float yscale, float angle) {
  if (bounds == nullptr || bounds->count == 0) return false;
  Pose(frame, x, y, xscale, yscale, angle, SkeletonInstance_Current(), nullptr);
  if (!Alive() || bounds->count == 0) return false;
  box[0] = Trunc(bounds->minX + 0.5f);
  box[1] = Trunc(bounds->minY + 0.5f);
  box[2] = Trunc(bounds->maxX + 0.5f);
  box[3] = Trunc(bounds->maxY + 0.5f);
  return true;
}

bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xscale, float yscale,
                                     float angle, float px, float py) {
  PoseQuiet(frame, x, y, xscale, yscale, angle);
  return Alive() && SkeletonBounds_ContainsPoint(bounds, px, py) != nullptr;
}

bool CSkeletonInstance::CollideLine(float frame, float x, float y, float xscale, float yscale,
                                    float angle, float x1, float y1, float x2, float y2) {
  PoseQuiet(frame, x, y, xscale, yscale, angle);
  return Alive() && Intersects(bounds, x1, y1, x2, y2);
}

bool CSkeletonInstance::CollideRectangle(float frame, float x, float y, float xscale,
                                         float yscale, float angle, float x1, float y1, float x2,
                                         float y2) {
  PoseQuiet(frame, x, y, xscale, yscale, angle);
  if (!Alive()) return false;
  // The diagonal first, then the four edges: a rectangle wholly inside a polygon touches none.
  return Intersects(bounds, x1, y1, x2, y2) || Intersects(bounds, x1, y1, x2, y1) ||
         Intersects(bounds, x2, y1, x2, y2) || Intersects(bounds, x2, y2, x1, y2) ||
         Intersects(bounds, x1, y2, x1, y1);
}

bool CSkeletonInstance::CollideSkeleton(float frame, float x, float y, float xscale,
                                        float yscale, float angle, CSkeletonInstance& other,
                                        float otherFrame, float ox, float oy, float oxscale,
                                        float oyscale, float oangle) {
  PoseQuiet(frame, x, y, xscale, yscale, angle);
  other.PoseQuiet(otherFrame, ox, oy, oxscale, oyscale, oangle);
  if (!Alive() || !other.Alive()) return false;
  for (int32_t p = 0; p < other.bounds->count; ++p) {
    const BoundsPolygon* polygon = other.bounds->polygons[p];
    const int32_t n = polygon->count / 2;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t next = (k + 1) % n;
      if (Intersects(bounds, polygon->vertices[2 * k], polygon->vertices[2 * k + 1],
                     polygon->vertices[2 * next], polygon->vertices[2 * next + 1]))
        return true;
    }
  }
  return false;
}

bool CSkeletonInstance::CollideEllipse(float frame, float x, float y, float xscale, float yscale,
                                       float angle, const int32_t rect[4]) {
  PoseQuiet(frame, x, y, xscale, yscale, angle);
  if (!Alive()) return false;
  const float minX = bounds->minX, minY = bounds->minY, maxX = bounds->maxX, maxY = bounds->maxY;
  const int64_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  const float cx = static_cast<float>((l + r) / 2), cy = static_cast<float>((t + b) / 2);
  const float rx = static_cast<float>((r - l) / 2), ry = static_cast<float>((b - t) / 2);
  const float ox = skeleton->x - minX, oy = skeleton->y - minY;
  const float w = maxX - minX, h = maxY - minY;
  const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
  const double theta = angle * -3.14159265358979323846 / 180.0;
  const float sn = static_cast<float>(std::sin(theta)), cs = static_cast<float>(std::cos(theta));
  const int64_t i0 = std::max<int64_t>(Trunc(minX), l), i1 = std::min<int64_t>(Trunc(maxX), r);
  const int64_t j0 = std::max<int64_t>(Trunc(minY), t), j1 = std::min<int64_t>(Trunc(maxY), b);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      const float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
      if (!(ex * ex + ey * ey <= 1.0f)) continue;
      float lx = 0.0f, ly = 0.0f;
      if (plain) {
        lx = static_cast<float>(i - Trunc(x - ox - 0.5f));
        ly = static_cast<float>(j - Trunc(y - oy - 0.5f));
      } else {
        const float dx = static_cast<float>(i) - x, dy = static_cast<float>(j) - y;
        lx = std::floor((dy * sn + dx * cs) / xscale + ox);
        ly = std::floor((dy * cs - dx * sn) / yscale + oy);
      }
      if (lx >= 0.0f && lx < w && ly >= 0.0f && ly < h &&
          SkeletonBounds_ContainsPoint(bounds, static_cast<float>(i), static_cast<float>(j)) != nullptr)
        return true;
    }
  }
  return false;
}

bool CSkeletonInstance::CollideSpriteMask(float frame, float x, float y, float xscale,
                                          float yscale, float angle, CSprite* sprite,
                                          const int32_t box[4], int32_t otherFrame, float ox,
                                          float oy, float oxscale, float oyscale, float oangle) {
  PoseQuiet(frame, x, y, xscale, yscale, angle);
  if (!Alive() || sprite == nullptr || sprite->frameCount < 1 || bounds->count == 0) return false;
  sprite->UnpackMasks();
  const int32_t count = sprite->maskCount;
  int32_t maskFrame = otherFrame;
  if (count > 0) {
    maskFrame %= count;
    if (maskFrame < 0) maskFrame += count;
  }
  const std::vector<uint8_t>* mask =
      sprite->masksReady && count > 0 ? sprite->MaskForFrame(maskFrame) : nullptr;
  const int64_t i0 = std::max<int64_t>(Trunc(bounds->minX), box[0]);
  const int64_t i1 = std::min<int64_t>(Trunc(bounds->maxX), box[2]);
  const int64_t j0 = std::max<int64_t>(Trunc(bounds->minY), box[1]);
  const int64_t j1 = std::min<int64_t>(Trunc(bounds->maxY), box[3]);
  const float theta = oangle * -0.017453292f;
  const float sn = std::sin(theta), cs = std::cos(theta);
  const size_t bytes = static_cast<size_t>(sprite->width) * static_cast<size_t>(sprite->height);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      const float dx = static_cast<float>(i) - ox, dy = static_cast<float>(j) - oy;
      const int32_t mx = Trunc((dy * sn + dx * cs) * (1.0f / oxscale) + sprite->xOrigin);
      const int32_t my = Trunc((dy * cs - dx * sn) * (1.0f / oyscale) + sprite->yOrigin);
      if (mx < 0 || mx >= sprite->width || my < 0 || my >= sprite->height) continue;
      const size_t at = static_cast<size_t>(my) * static_cast<size_t>(sprite->width) +
                        static_cast<size_t>(mx);
      // Without masks (a box sprite) every pixel of the frame counts.
      if (mask != nullptr && (at >= mask->size() || at >= bytes || (*mask)[at] == 0)) continue;
      if (SkeletonBounds_ContainsPoint(bounds, static_cast<float>(i), static_cast<float>(j)) != nullptr)
        return true;
    }
  }
  return false;
}

bool CSkeletonInstance::GetMinMax(float out[4]) {
  if (bounds == nullptr || bounds->count == 0 || skeleton == nullptr) return false;
  Skeleton_UpdateWorldTransform(skeleton);
  SkeletonBounds_Update(bounds, skeleton, 1);
  out[0] = bounds->minX;
  out[1] = bounds->minY;
  out[2] = bounds->maxX;
  out[3] = bounds->maxY;
  return true;
}

int32_t CSkeletonInstance::GetBoundingBoxCount() {
  if (bounds == nullptr || skeleton == nullptr) return 0;
  SkeletonBounds_Update(bounds, skeleton, 1);
  return bounds->count;
}

bool CSkeletonInstance::GetBoundingBoxAttachment(int32_t index, std::string* name,
                                                 std::vector<float>* vertices) {
  if (bounds == nullptr || skeleton == nullptr || index < 0 || index >= bounds->count) return false;
  const BoundingBoxAttachment* box = bounds->boundingBoxes[index];
  *name = box != nullptr && box->super.super.name != nullptr ? box->super.super.name : "";
  Skeleton_UpdateWorldTransform(skeleton);
  SkeletonBounds_Update(bounds, skeleton, 1);
  if (index >= bounds->count) return false;
  const BoundsPolygon* polygon = bounds->polygons[index];
  if (vertices != nullptr) vertices->assign(polygon->vertices, polygon->vertices + polygon->count);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The slot probe
// ---------------------------------------------------------------------------------------------

namespace {

struct P {
  float x, y;
};

// (b - a) x (p - a), the sign telling the side of the edge.
float Cross(P a, P b, float px, float py) {
  return (b.y - a.y) * (px - a.x) - (b.x - a.x) * (py - a.y);
}

bool HitsSlot(Slot* slot, float px, float py, std::vector<float>& world) {
  Attachment* a = slot->attachment;
  switch (a->type) {
    case ATTACHMENT_REGION: {
      world.resize(8);
      RegionAttachment_ComputeWorldVertices(reinterpret_cast<RegionAttachment*>(a), slot->bone,
                                            world.data(), 0, 2);
      const P p[4] = {{world[0], world[1]}, {world[2], world[3]}, {world[4], world[5]},
                      {world[6], world[7]}};
      return Cross(p[0], p[1], px, py) < 0.0f && Cross(p[2], p[3], px, py) < 0.0f &&
             Cross(p[1], p[2], px, py) < 0.0f && Cross(p[3], p[0], px, py) < 0.0f;
    }
    case ATTACHMENT_BOUNDING_BOX: {
      auto* box = reinterpret_cast<VertexAttachment*>(a);
      const int32_t n = box->worldVerticesLength / 2;
      if (n < 2) return false;
      world.resize(static_cast<size_t>(box->worldVerticesLength));
      VertexAttachment_ComputeWorldVertices(box, slot, 0, box->worldVerticesLength, world.data(), 0, 2);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t next = (k + 1) % n;
        if (!(Cross({world[2 * k], world[2 * k + 1]}, {world[2 * next], world[2 * next + 1]}, px,
                    py) > 0.0f))
          return false;
      }
      return true;
    }
    case ATTACHMENT_MESH: {
      auto* mesh = reinterpret_cast<MeshAttachment*>(a);
      const int32_t length = mesh->super.worldVerticesLength;
      world.resize(static_cast<size_t>(length));
      VertexAttachment_ComputeWorldVertices(&mesh->super, slot, 0, length, world.data(), 0, 2);
      for (int32_t t = 0; t + 2 < mesh->trianglesCount; t += 3) {
        P v[3];
        bool inside = true;
        for (int32_t k = 0; k < 3; ++k) {
          const int32_t index = mesh->triangles[t + k];
          if (2 * index + 1 >= length) inside = false;
          else v[k] = {world[2 * index], world[2 * index + 1]};
        }
        if (inside && Cross(v[0], v[1], px, py) < 0.0f && Cross(v[1], v[2], px, py) < 0.0f &&
            Cross(v[2], v[0], px, py) < 0.0f)
          return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

void SkeletonSprite_FindSlotsAtPoint(SkeletonSprite& sprite, CInstance* instance,
                                     const char* animation, const char* skin, float frame,
                                     float x, float y, float xscale, float yscale, float angle,
                                     float px, float py, int32_t list) {
  CDS_List* target = DsList_Find(list);
  if (target == nullptr) return;
  target->Clear();
  Bone_SetYAxisDown(1);
  CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonAnimation() : nullptr;
  CSkeletonInstance* temporary = nullptr;
  if (own != nullptr) {
    if (animation != nullptr) own->SetAnimation(animation);
    if (skin != nullptr) own->SetSkin(skin);
  } else {
    temporary = new CSkeletonInstance(sprite.data);
    temporary->SetAnimation(animation);
    temporary->SetSkin(skin);
  }
  CSkeletonInstance* state = own != nullptr ? own : temporary;
  {
    SkeletonInstance_Use use(state);
    state->Pose(frame, x, y, xscale, yscale, angle, own != nullptr ? instance : nullptr, nullptr);
    if (state->Alive()) {
      std::vector<float> world;
      std::vector<const char*> hits;
      const Skeleton* skeleton = state->skeleton;
      for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
        Slot* slot = skeleton->drawOrder[i];
        if (slot->attachment != nullptr && HitsSlot(slot, px, py, world))
          hits.push_back(slot->data->name);
      }
      // The list may have gone in the update event: look it up again.
      if (CDS_List* out = DsList_Find(list)) {
        for (auto it = hits.rbegin(); it != hits.rend(); ++it)
          out->Add(RValue_String(*it != nullptr ? *it : ""));
      }
    }
  }
  delete temporary;
}
