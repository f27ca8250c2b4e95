// Bones, slots and the skeleton: world transforms, applied values, setup poses, skins, and the
// update order of bones and constraints.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "skeleton/skeleton.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/skeleton";

int32_t g_yDown = 0;  // process-wide: flips the world y axis of every skeleton

bool Same(const char* a, const char* b) {
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

}  // namespace

float SinF(float radians) { return static_cast<float>(std::sin(double{radians})); }
float CosF(float radians) { return static_cast<float>(std::cos(double{radians})); }
float Atan2F(float y, float x) { return static_cast<float>(std::atan2(double{y}, double{x})); }
float SqrtF(float value) { return static_cast<float>(std::sqrt(double{value})); }
float AcosF(float value) { return static_cast<float>(std::acos(double{value})); }

float WrapDegrees(float degrees) {
  const double t = 16384.499999999996 - double{degrees / 360.0f};
  // Out-of-range and NaN values of t cannot be converted; such angles are returned as they are.
  if (!(t > -2147483648.0 && t < 2147483648.0)) return degrees;
  const int32_t whole = static_cast<int32_t>(t);
  return static_cast<float>(double{degrees} - (16384 - whole) * 360.0);
}

// ---------------------------------------------------------------------------------------------
// Bones
// ---------------------------------------------------------------------------------------------

void Bone_SetYAxisDown(int32_t yDown) {
  g_yDown = yDown;
}

int32_t Bone_IsYAxisDown() {
  return g_yDown;
}

Bone* Bone_Create(BoneData* data, Skeleton* skeleton, Bone* parent) {
  Bone* bone = Spine_New<Bone>(kSource, __LINE__);
  bone->data = data;
  bone->skeleton = skeleton;
  bone->parent = parent;
  bone->a = 1;
  bone->d = 1;
  bone->x = data->x;
  bone->y = data->y;
  bone->rotation = data->rotation;
  bone->scaleX = data->scaleX;
  bone->scaleY = data->scaleY;
  bone->shearX = data->shearX;
  bone->shearY = data->shearY;
  return bone;
}

void Bone_Dispose(Bone* bone) {
  Spine_Free(bone->children);
  Spine_Free(bone);
}

void Bone_UpdateWorldTransform(Bone* bone) {
  Bone_UpdateWorldTransformWith(bone, bone->x, bone->y, bone->rotation, bone->scaleX,
                                bone->scaleY, bone->shearX, bone->shearY);
}

void Bone_UpdateWorldTransformWith(Bone* bone, float x, float y, float rotation, float scaleX,
                                   float scaleY, float shearX, float shearY) {
  bone->appliedX = x;
  bone->appliedY = y;
  bone->appliedRotation = rotation;
  bone->appliedScaleX = scaleX;
  bone->appliedScaleY = scaleY;
  bone->appliedShearX = shearX;
  bone->appliedShearY = shearY;
  bone->appliedUpToDate = 1;

  const Skeleton* skeleton = bone->skeleton;
  const float sx = skeleton->scaleX;
  const float sy = g_yDown ? -skeleton->scaleY : skeleton->scaleY;
  const float rotationY = rotation + 90 + shearY;
  const float la = CosDeg(rotation + shearX) * scaleX, lb = CosDeg(rotationY) * scaleY;
  const float lc = SinDeg(rotation + shearX) * scaleX, ld = SinDeg(rotationY) * scaleY;

  const Bone* parent = bone->parent;
  if (parent == nullptr) {
    bone->a = la * sx;
    bone->b = lb * sy;
    bone->c = lc * sx;
    bone->d = ld * sy;
    bone->worldX = x * sx + skeleton->x;
    bone->worldY = y * sy + skeleton->y;
    return;
  }

  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  bone->worldX = pa * x + pb * y + parent->worldX;
  bone->worldY = pc * x + pd * y + parent->worldY;

  switch (bone->data->transformMode) {
    case TRANSFORM_MODE_NORMAL:
      bone->a = pa * la + pb * lc;
      bone->b = pa * lb + pb * ld;
      bone->c = pc * la + pd * lc;
      bone->d = pc * lb + pd * ld;
      return;
    case TRANSFORM_MODE_ONLY_TRANSLATION:
      bone->a = la;
      bone->b = lb;
      bone->c = lc;
      bone->d = ld;
      break;
    case TRANSFORM_MODE_NO_ROTATION_OR_REFLECTION: {
      float s = pa * pa + pc * pc;
      float prx;
      if (s > 0.0001f) {
        s = std::fabs(pa * pd - pb * pc) / s;
        pb = pc * s;
        pd = pa * s;
        prx = Atan2Deg(pc, pa);
      } else {
        pa = 0;
        pc = 0;
        prx = 90 - Atan2Deg(pd, pb);
      }
      const float rx = rotation + shearX - prx;
      const float ry = rotation + shearY - prx + 90;
      const float la2 = CosDeg(rx) * scaleX, lb2 = CosDeg(ry) * scaleY;
      const float lc2 = SinDeg(rx) * scaleX, ld2 = SinDeg(ry) * scaleY;
      bone->a = pa * la2 - pb * lc2;
      bone->b = pa * lb2 - pb * ld2;
      bone->c = pc * la2 + pd * lc2;
      bone->d = pc * lb2 + pd * ld2;
      break;
    }
    case TRANSFORM_MODE_NO_SCALE:
    case TRANSFORM_MODE_NO_SCALE_OR_REFLECTION: {
      const float cr = CosDeg(rotation), sr = SinDeg(rotation);
      float za = (pa * cr + pb * sr) / sx;
      float zc = (pc * cr + pd * sr) / sy;
      float s = SqrtF(za * za + zc * zc);
      if (s > 0.00001f) s = 1 / s;
      za *= s;
      zc *= s;
      s = SqrtF(za * za + zc * zc);
      const float r = kHalfPi + Atan2F(zc, za);
      const float zb = CosF(r) * s, zd = SinF(r) * s;
      const float la2 = CosDeg(shearX) * scaleX, lb2 = CosDeg(90 + shearY) * scaleY;
      const float lc2 = SinDeg(shearX) * scaleX, ld2 = SinDeg(90 + shearY) * scaleY;
      bone->a = za * la2 + zb * lc2;
      bone->b = za * lb2 + zb * ld2;
      bone->c = zc * la2 + zd * lc2;
      bone->d = zc * lb2 + zd * ld2;
      break;
    }
    default:
      // A mode number outside the table inherits like normal.
      bone->a = pa * la + pb * lc;
      bone->b = pa * lb + pb * ld;
      bone->c = pc * la + pd * lc;
      bone->d = pc * lb + pd * ld;
      return;
  }
  bone->a *= sx;
  bone->b *= sx;
  bone->c *= sy;
  bone->d *= sy;
}

void Bone_RecomputeApplied(Bone* bone) {
  bone->appliedUpToDate = 1;
  const Bone* parent = bone->parent;
  if (parent == nullptr) {
    bone->appliedX = bone->worldX;
    bone->appliedY = bone->worldY;
    bone->appliedRotation = Atan2Deg(bone->c, bone->a);
    bone->appliedScaleX = SqrtF(bone->a * bone->a + bone->c * bone->c);
    bone->appliedScaleY = SqrtF(bone->b * bone->b + bone->d * bone->d);
    bone->appliedShearX = 0;
    bone->appliedShearY = Atan2Deg(bone->a * bone->b + bone->c * bone->d,
                                   bone->a * bone->d - bone->b * bone->c);
    return;
  }
  const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  const float pid = 1 / (pa * pd - pb * pc);
  const float dx = bone->worldX - parent->worldX, dy = bone->worldY - parent->worldY;
  bone->appliedX = dx * pd * pid - dy * pb * pid;
  bone->appliedY = dy * pa * pid - dx * pc * pid;
  const float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
  const float ra = ia * bone->a - ib * bone->c;
  const float rb = ia * bone->b - ib * bone->d;
  const float rc = id * bone->c - ic * bone->a;
  const float rd = id * bone->d - ic * bone->b;
  bone->appliedShearX = 0;
  bone->appliedScaleX = SqrtF(ra * ra + rc * rc);
  if (bone->appliedScaleX > 0.0001f) {
    const float det = ra * rd - rb * rc;
    bone->appliedScaleY = det / bone->appliedScaleX;
    bone->appliedShearY = Atan2Deg(ra * rb + rc * rd, det);
    bone->appliedRotation = Atan2Deg(rc, ra);
  } else {
    bone->appliedScaleX = 0;
    bone->appliedScaleY = SqrtF(rb * rb + rd * rd);
    bone->appliedShearY = 0;
    bone->appliedRotation = 90 - Atan2Deg(rd, rb);
  }
}

float Bone_GetWorldRotationX(const Bone* bone) { return Atan2Deg(bone->c, bone->a); }
float Bone_GetWorldRotationY(const Bone* bone) { return Atan2Deg(bone->d, bone->b); }
float Bone_GetWorldScaleX(const Bone* bone) {
  return SqrtF(bone->a * bone->a + bone->c * bone->c);
}
float Bone_GetWorldScaleY(const Bone* bone) {
  return SqrtF(bone->b * bone->b + bone->d * bone->d);
}

void Bone_LocalToWorld(const Bone* bone, float localX, float localY, float* worldX,
                       float* worldY) {
  *worldX = localX * bone->a + localY * bone->b + bone->worldX;
  *worldY = localX * bone->c + localY * bone->d + bone->worldY;
}

// ---------------------------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------------------------

Slot* Slot_Create(SlotData* data, Bone* bone) {
  Slot* slot = Spine_New<Slot>(kSource, __LINE__);
  slot->data = data;
  slot->bone = bone;
  Color_SetFromFloats(&slot->color, 1, 1, 1, 1);
  if (data->darkColor != nullptr) slot->darkColor = Color_Create();
  Slot_SetToSetupPose(slot);
  return slot;
}

void Slot_Dispose(Slot* slot) {
  Spine_Free(slot->deform);
  Color_Dispose(slot->darkColor);
  Spine_Free(slot);
}

void Slot_SetAttachment(Slot* slot, Attachment* attachment) {
  if (attachment == slot->attachment) return;
  slot->attachment = attachment;
  slot->deformCount = 0;
}

void Slot_SetToSetupPose(Slot* slot) {
  Color_SetFromColor(&slot->color, &slot->data->color);
  if (slot->darkColor != nullptr) Color_SetFromColor(slot->darkColor, slot->data->darkColor);
  if (slot->data->attachmentName == nullptr) {
    Slot_SetAttachment(slot, nullptr);
    return;
  }
  // Cleared first, so the lookup's result always counts as a change.
  slot->attachment = nullptr;
  slot->deformCount = 0;
  Attachment* attachment = Skeleton_GetAttachmentForSlotIndex(slot->bone->skeleton,
                                                              slot->data->index,
                                                              slot->data->attachmentName);
  if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
}

// ---------------------------------------------------------------------------------------------
// Skeleton
// ---------------------------------------------------------------------------------------------

Skeleton* Skeleton_Create(SkeletonData* data) {
  Skeleton* skeleton = Spine_New<Skeleton>(kSource, __LINE__);
  skeleton->data = data;

  skeleton->bonesCount = data->bonesCount;
  skeleton->bones = Spine_NewArray<Bone*>(data->bonesCount, kSource, __LINE__);
  int32_t* childCounts = Spine_NewArray<int32_t>(data->bonesCount, kSource, __LINE__);
  for (int32_t i = 0; i < data->bonesCount; ++i) {
    BoneData* boneData = data->bones[i];
    Bone* parent = nullptr;
    if (boneData->parent != nullptr) {
      // Parents precede their children in the data.
      parent = skeleton->bones[boneData->parent->index];
      ++childCounts[boneData->parent->index];
    }
    skeleton->bones[i] = Bone_Create(boneData, skeleton, parent);
  }
  for (int32_t i = 0; i < data->bonesCount; ++i)
    skeleton->bones[i]->children = Spine_NewArray<Bone*>(childCounts[i], kSource, __LINE__);
  for (int32_t i = 0; i < data->bonesCount; ++i) {
    Bone* bone = skeleton->bones[i];
    if (bone->parent != nullptr) bone->parent->children[bone->parent->childrenCount++] = bone;
  }
  Spine_Free(childCounts);
  skeleton->root = skeleton->bonesCount > 0 ? skeleton->bones[0] : nullptr;

  skeleton->slotsCount = data->slotsCount;
  skeleton->slots = Spine_NewArray<Slot*>(data->slotsCount, kSource, __LINE__);
  for (int32_t i = 0; i < data->slotsCount; ++i) {
    SlotData* slotData = data->slots[i];
    skeleton->slots[i] = Slot_Create(slotData, skeleton->bones[slotData->boneData->index]);
  }
  skeleton->drawOrder = Spine_NewArray<Slot*>(data->slotsCount, kSource, __LINE__);
  if (data->slotsCount > 0)
    memcpy(skeleton->drawOrder, skeleton->slots, sizeof(Slot*) * size_t(data->slotsCount));

  skeleton->ikConstraintsCount = data->ikConstraintsCount;
  skeleton->ikConstraints =
      Spine_NewArray<IkConstraint*>(data->ikConstraintsCount, kSource, __LINE__);
  for (int32_t i = 0; i < data->ikConstraintsCount; ++i)
    skeleton->ikConstraints[i] = IkConstraint_Create(data->ikConstraints[i], skeleton);
  skeleton->transformConstraintsCount = data->transformConstraintsCount;
  skeleton->transformConstraints =
      Spine_NewArray<TransformConstraint*>(data->transformConstraintsCount, kSource, __LINE__);
  for (int32_t i = 0; i < data->transformConstraintsCount; ++i)
    skeleton->transformConstraints[i] =
        TransformConstraint_Create(data->transformConstraints[i], skeleton);
  skeleton->pathConstraintsCount = data->pathConstraintsCount;
  skeleton->pathConstraints =
      Spine_NewArray<PathConstraint*>(data->pathConstraintsCount, kSource, __LINE__);
  for (int32_t i = 0; i < data->pathConstraintsCount; ++i)
    skeleton->pathConstraints[i] = PathConstraint_Create(data->pathConstraints[i], skeleton);

  Color_SetFromFloats(&skeleton->color, 1, 1, 1, 1);
  skeleton->scaleX = 1;
  skeleton->scaleY = 1;
  Skeleton_UpdateCache(skeleton);
  return skeleton;
}

void Skeleton_Dispose(Skeleton* skeleton) {
  if (skeleton == nullptr) return;
  Spine_Free(skeleton->updateCache);
  Spine_Free(skeleton->updateCacheReset);
  for (int32_t i = 0; i < skeleton->bonesCount; ++i)
    Bone_Dispose(skeleton->bones[i]);
  Spine_Free(skeleton->bones);
  for (int32_t i = 0; i < skeleton->slotsCount; ++i)
    Slot_Dispose(skeleton->slots[i]);
  Spine_Free(skeleton->slots);
  for (int32_t i = 0; i < skeleton->ikConstraintsCount; ++i)
    IkConstraint_Dispose(skeleton->ikConstraints[i]);
  Spine_Free(skeleton->ikConstraints);
  for (int32_t i = 0; i < skeleton->transformConstraintsCount; ++i)
    TransformConstraint_Dispose(skeleton->transformConstraints[i]);
  Spine_Free(skeleton->transformConstraints);
  for (int32_t i = 0; i < skeleton->pathConstraintsCount; ++i)
    PathConstraint_Dispose(skeleton->pathConstraints[i]);
  Spine_Free(skeleton->pathConstraints);
  Spine_Free(skeleton->drawOrder);
  Spine_Free(skeleton);
}

// ---- update order ----

namespace {

void AddToUpdateCache(Skeleton* skeleton, int32_t type, void* object) {
  // The capacity covers every bone and constraint once; growth doubles should it not.
  if (skeleton->updateCacheCount == skeleton->updateCacheCapacity) {
    const int32_t capacity = skeleton->updateCacheCapacity > 0 ? skeleton->updateCacheCapacity * 2 : 8;
    skeleton->updateCache = static_cast<UpdateCacheItem*>(Spine_ReallocChecked(
        skeleton->updateCache, sizeof(UpdateCacheItem) * size_t(capacity), kSource, __LINE__));
    skeleton->updateCacheCapacity = capacity;
  }
  skeleton->updateCache[skeleton->updateCacheCount++] = {type, object};
}

void AddToResetList(Skeleton* skeleton, Bone* bone) {
  if (skeleton->updateCacheResetCount == skeleton->updateCacheResetCapacity) {
    const int32_t capacity =
        skeleton->updateCacheResetCapacity > 0 ? skeleton->updateCacheResetCapacity * 2 : 8;
    skeleton->updateCacheReset = static_cast<Bone**>(Spine_ReallocChecked(
        skeleton->updateCacheReset, sizeof(Bone*) * size_t(capacity), kSource, __LINE__));
    skeleton->updateCacheResetCapacity = capacity;
  }
  skeleton->updateCacheReset[skeleton->updateCacheResetCount++] = bone;
}

bool InUpdateCache(const Skeleton* skeleton, const Bone* bone) {
  for (int32_t i = 0; i < skeleton->updateCacheCount; ++i) {
    if (skeleton->updateCache[i].object == bone) return true;
  }
  return false;
}

// The bone after every unsorted ancestor, parents first. Iterative: a chain of bones from
// outside data can be as deep as the file is long.
void SortBone(Skeleton* skeleton, Bone* bone) {
  if (bone == nullptr || bone->sorted) return;
  std::vector<Bone*> chain;
  for (Bone* b = bone; b != nullptr && !b->sorted; b = b->parent)
    chain.push_back(b);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->sorted = 1;
    AddToUpdateCache(skeleton, UPDATE_BONE, *it);
  }
}

// Clears the flag of each bone, and first of the descendants of those that were sorted.
void SortReset(Bone** bones, int32_t count) {
  std::vector<std::pair<Bone**, int32_t>> pending{{bones, count}};
  while (!pending.empty()) {
    const auto [list, n] = pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < n; ++i) {
      Bone* bone = list[i];
      if (bone->sorted) pending.emplace_back(bone->children, bone->childrenCount);
      bone->sorted = 0;
    }
  }
}

void SortIk(Skeleton* skeleton, IkConstraint* constraint) {
  SortBone(skeleton, constraint->target);
  if (constraint->bonesCount == 0) {
    AddToUpdateCache(skeleton, UPDATE_IK_CONSTRAINT, constraint);
    return;
  }
  Bone* parent = constraint->bones[0];
  SortBone(skeleton, parent);
  if (constraint->bonesCount > 1) {
    Bone* child = constraint->bones[constraint->bonesCount - 1];
    if (!InUpdateCache(skeleton, child)) AddToResetList(skeleton, child);
  }
  AddToUpdateCache(skeleton, UPDATE_IK_CONSTRAINT, constraint);
  SortReset(parent->children, parent->childrenCount);
  constraint->bones[constraint->bonesCount - 1]->sorted = 1;
}

void SortPathAttachmentBones(Skeleton* skeleton, const Attachment* attachment, Bone* slotBone) {
  if (attachment == nullptr || attachment->type != ATTACHMENT_PATH) return;
  const auto* path = reinterpret_cast<const VertexAttachment*>(attachment);
  const int32_t* bones = path->bones;
  if (bones == nullptr) {
    SortBone(skeleton, slotBone);
    return;
  }
  for (int32_t i = 0; i < path->bonesCount;) {
    const int32_t n = bones[i++];
    for (const int32_t end = i + n; i < end; ++i)
      SortBone(skeleton, skeleton->bones[bones[i]]);
  }
}

void SortPathSkinBones(Skeleton* skeleton, const Skin* skin, int32_t slotIndex, Bone* slotBone) {
  if (skin == nullptr) return;
  for (const SkinEntry* entry = skin->entries; entry != nullptr; entry = entry->next) {
    if (entry->slotIndex == slotIndex) SortPathAttachmentBones(skeleton, entry->attachment, slotBone);
  }
}

void SortPath(Skeleton* skeleton, PathConstraint* constraint) {
  Slot* slot = constraint->target;
  if (slot != nullptr) {
    const int32_t slotIndex = slot->data->index;
    Bone* slotBone = slot->bone;
    SortPathSkinBones(skeleton, skeleton->skin, slotIndex, slotBone);
    if (skeleton->data->defaultSkin != nullptr && skeleton->data->defaultSkin != skeleton->skin)
      SortPathSkinBones(skeleton, skeleton->data->defaultSkin, slotIndex, slotBone);
    for (int32_t i = 0; i < skeleton->data->skinsCount; ++i)
      SortPathSkinBones(skeleton, skeleton->data->skins[i], slotIndex, slotBone);
    SortPathAttachmentBones(skeleton, slot->attachment, slotBone);
  }
  for (int32_t i = 0; i < constraint->bonesCount; ++i)
    SortBone(skeleton, constraint->bones[i]);
  AddToUpdateCache(skeleton, UPDATE_PATH_CONSTRAINT, constraint);
  for (int32_t i = 0; i < constraint->bonesCount; ++i)
    SortReset(constraint->bones[i]->children, constraint->bones[i]->childrenCount);
  for (int32_t i = 0; i < constraint->bonesCount; ++i)
    constraint->bones[i]->sorted = 1;
}

void SortTransform(Skeleton* skeleton, TransformConstraint* constraint) {
  SortBone(skeleton, constraint->target);
  if (constraint->data->local) {
    for (int32_t i = 0; i < constraint->bonesCount; ++i) {
      Bone* bone = constraint->bones[i];
      SortBone(skeleton, bone);
      if (!InUpdateCache(skeleton, bone)) AddToResetList(skeleton, bone);
    }
  } else {
    for (int32_t i = 0; i < constraint->bonesCount; ++i)
      SortBone(skeleton, constraint->bones[i]);
  }
  AddToUpdateCache(skeleton, UPDATE_TRANSFORM_CONSTRAINT, constraint);
  for (int32_t i = 0; i < constraint->bonesCount; ++i)
    SortReset(constraint->bones[i]->children, constraint->bones[i]->childrenCount);
  for (int32_t i = 0; i < constraint->bonesCount; ++i)
    constraint->bones[i]->sorted = 1;
}

}  // namespace

void Skeleton_UpdateCache(Skeleton* skeleton) {
  const int32_t constraints = skeleton->ikConstraintsCount + skeleton->transformConstraintsCount +
                              skeleton->pathConstraintsCount;
  Spine_Free(skeleton->updateCache);
  skeleton->updateCacheCapacity = skeleton->bonesCount + constraints;
  skeleton->updateCache =
      Spine_NewArray<UpdateCacheItem>(skeleton->updateCacheCapacity, kSource, __LINE__);
  skeleton->updateCacheCount = 0;
  Spine_Free(skeleton->updateCacheReset);
  skeleton->updateCacheResetCapacity = skeleton->bonesCount;
  skeleton->updateCacheReset = Spine_NewArray<Bone*>(skeleton->bonesCount, kSource, __LINE__);
  skeleton->updateCacheResetCount = 0;
  for (int32_t i = 0; i < skeleton->bonesCount; ++i)
    skeleton->bones[i]->sorted = 0;

  // One constraint per order value: the first IK, else the first transform, else the first
  // path constraint with that order.
  for (int32_t order = 0; order < constraints; ++order) {
    bool found = false;
    for (int32_t i = 0; i < skeleton->ikConstraintsCount && !found; ++i) {
      if (skeleton->ikConstraints[i]->data->order == order) {
        SortIk(skeleton, skeleton->ikConstraints[i]);
        found = true;
      }
    }
    for (int32_t i = 0; i < skeleton->transformConstraintsCount && !found; ++i) {
      if (skeleton->transformConstraints[i]->data->order == order) {
        SortTransform(skeleton, skeleton->transformConstraints[i]);
        found = true;
      }
    }
    for (int32_t i = 0; i < skeleton->pathConstraintsCount && !found; ++i) {
      if (skeleton->pathConstraints[i]->data->order == order) {
        SortPath(skeleton, skeleton->pathConstraints[i]);
        found = true;
      }
    }
  }
  for (int32_t i = 0; i < skeleton->bonesCount; ++i)
    SortBone(skeleton, skeleton->bones[i]);
}

void Skeleton_UpdateWorldTransform(const Skeleton* skeleton) {
  for (int32_t i = 0; i < skeleton->updateCacheResetCount; ++i) {
    Bone* bone = skeleton->updateCacheReset[i];
    bone->appliedX = bone->x;
    bone->appliedY = bone->y;
    bone->appliedRotation = bone->rotation;
    bone->appliedScaleX = bone->scaleX;
    bone->appliedScaleY = bone->scaleY;
    bone->appliedShearX = bone->shearX;
    bone->appliedShearY = bone->shearY;
    bone->appliedUpToDate = 1;
  }
  for (int32_t i = 0; i < skeleton->updateCacheCount; ++i) {
    const UpdateCacheItem& item = skeleton->updateCache[i];
    switch (item.type) {
      case UPDATE_BONE: Bone_UpdateWorldTransform(static_cast<Bone*>(item.object)); break;
      case UPDATE_IK_CONSTRAINT: IkConstraint_Apply(static_cast<IkConstraint*>(item.object)); break;
      case UPDATE_PATH_CONSTRAINT:
        PathConstraint_Apply(static_cast<PathConstraint*>(item.object));
        break;
      case UPDATE_TRANSFORM_CONSTRAINT:
        TransformConstraint_Apply(static_cast<TransformConstraint*>(item.object));
        break;
    }
  }
}

void Skeleton_SetSlotsToSetupPose(const Skeleton* skeleton) {
  if (skeleton->slotsCount > 0)
    memcpy(skeleton->drawOrder, skeleton->slots, sizeof(Slot*) * size_t(skeleton->slotsCount));
  for (int32_t i = 0; i < skeleton->slotsCount; ++i)
    Slot_SetToSetupPose(skeleton->slots[i]);
}

Bone* Skeleton_FindBone(const Skeleton* skeleton, const char* name) {
  for (int32_t i = 0; i < skeleton->bonesCount; ++i) {
    if (Same(skeleton->bones[i]->data->name, name)) return skeleton->bones[i];
  }
  return nullptr;
}

Slot* Skeleton_FindSlot(const Skeleton* skeleton, const char* name) {
  const int32_t i = Skeleton_FindSlotIndex(skeleton, name);
  return i >= 0 ? skeleton->slots[i] : nullptr;
}

int32_t Skeleton_FindSlotIndex(const Skeleton* skeleton, const char* name) {
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    if (Same(skeleton->slots[i]->data->name, name)) return i;
  }
  return -1;
}

Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* skeleton, int32_t slotIndex,
                                               const char* name) {
  if (slotIndex == -1) return nullptr;
  if (skeleton->skin != nullptr) {
    Attachment* attachment = Skin_GetAttachment(skeleton->skin, slotIndex, name);
    if (attachment != nullptr) return attachment;
  }
  if (skeleton->data->defaultSkin != nullptr)
    return Skin_GetAttachment(skeleton->data->defaultSkin, slotIndex, name);
  return nullptr;
}

void Skeleton_SetSkin(Skeleton* skeleton, Skin* skin) {
  if (skin == nullptr) {
    skeleton->skin = nullptr;
    return;
  }
  if (skeleton->skin != nullptr) {
    Skin_AttachAll(skin, skeleton, skeleton->skin);
  } else {
    for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
      Slot* slot = skeleton->slots[i];
      const char* name = slot->data->attachmentName;
      if (name == nullptr) continue;
      Attachment* attachment = Skin_GetAttachment(skin, i, name);
      if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
    }
  }
  skeleton->skin = skin;
}

int32_t Skeleton_SetSkinByName(Skeleton* skeleton, const char* name) {
  if (name == nullptr) {
    Skeleton_SetSkin(skeleton, nullptr);
    return 1;
  }
  Skin* skin = SkeletonData_FindSkin(skeleton->data, name);
  if (skin == nullptr) return 0;
  Skeleton_SetSkin(skeleton, skin);
  return 1;
}

}  // namespace skel
