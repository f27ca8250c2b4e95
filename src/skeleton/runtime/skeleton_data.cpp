// Setup data records, skins and the skeleton data lookups.
#include <cstring>

#include "skeleton/animation.h"
#include "skeleton/attachments.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/skeleton_data";

char* Copy(const char* text) {
  return Spine_CopyText(text, kSource, __LINE__);
}

bool Same(const char* a, const char* b) {
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

// The index of the first record of list whose name (through nameOf) equals name, or -1.
template <typename T, typename NameOf>
int32_t IndexOf(T* const* list, int32_t count, const char* name, NameOf nameOf) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (Same(nameOf(list[i]), name)) return i;
  }
  return -1;
}

template <typename T>
T* FindByName(T* const* list, int32_t count, const char* name) {
  const int32_t i = IndexOf(list, count, name, [](const T* t) { return t->name; });
  return i >= 0 ? list[i] : nullptr;
}

}  // namespace

BoneData* BoneData_Create(int32_t index, const char* name, BoneData* parent) {
  BoneData* data = Spine_New<BoneData>(kSource, __LINE__);
  data->index = index;
  data->name = Copy(name);
  data->parent = parent;
  data->scaleX = 1;
  data->scaleY = 1;
  data->transformMode = TRANSFORM_MODE_NORMAL;
  return data;
}

void BoneData_Dispose(BoneData* data) {
  Spine_Free(data->name);
  Spine_Free(data);
}

SlotData* SlotData_Create(int32_t index, const char* name, BoneData* boneData) {
  SlotData* data = Spine_New<SlotData>(kSource, __LINE__);
  data->index = index;
  data->name = Copy(name);
  data->boneData = boneData;
  Color_SetFromFloats(&data->color, 1, 1, 1, 1);
  return data;
}

void SlotData_Dispose(SlotData* data) {
  Spine_Free(data->name);
  Spine_Free(data->attachmentName);
  Color_Dispose(data->darkColor);
  Spine_Free(data);
}

void SlotData_SetAttachmentName(SlotData* data, const char* name) {
  Spine_Free(data->attachmentName);
  data->attachmentName = Copy(name);
}

EventData* EventData_Create(const char* name) {
  EventData* data = Spine_New<EventData>(kSource, __LINE__);
  data->name = Copy(name);
  return data;
}

void EventData_Dispose(EventData* data) {
  Spine_Free(data->audioPath);
  Spine_Free(data->stringValue);
  Spine_Free(data->name);
  Spine_Free(data);
}

Event* Event_Create(float time, EventData* data) {
  Event* event = Spine_New<Event>(kSource, __LINE__);
  event->data = data;
  event->time = time;
  return event;
}

void Event_Dispose(Event* event) {
  Spine_Free(event->stringValue);
  Spine_Free(event);
}

IkConstraintData* IkConstraintData_Create(const char* name) {
  IkConstraintData* data = Spine_New<IkConstraintData>(kSource, __LINE__);
  data->name = Copy(name);
  data->bendDirection = 1;
  data->mix = 1;
  return data;
}

void IkConstraintData_Dispose(IkConstraintData* data) {
  Spine_Free(data->name);
  Spine_Free(data->bones);
  Spine_Free(data);
}

TransformConstraintData* TransformConstraintData_Create(const char* name) {
  TransformConstraintData* data = Spine_New<TransformConstraintData>(kSource, __LINE__);
  data->name = Copy(name);
  return data;
}

void TransformConstraintData_Dispose(TransformConstraintData* data) {
  Spine_Free(data->name);
  Spine_Free(data->bones);
  Spine_Free(data);
}

PathConstraintData* PathConstraintData_Create(const char* name) {
  PathConstraintData* data = Spine_New<PathConstraintData>(kSource, __LINE__);
  data->name = Copy(name);
  return data;
}

void PathConstraintData_Dispose(PathConstraintData* data) {
  Spine_Free(data->name);
  Spine_Free(data->bones);
  Spine_Free(data);
}

SkeletonData* SkeletonData_Create() {
  return Spine_New<SkeletonData>(kSource, __LINE__);
}

void SkeletonData_Dispose(SkeletonData* data) {
  if (data == nullptr) return;
  for (int32_t i = 0; i < data->bonesCount; ++i)
    BoneData_Dispose(data->bones[i]);
  Spine_Free(data->bones);
  for (int32_t i = 0; i < data->slotsCount; ++i)
    SlotData_Dispose(data->slots[i]);
  Spine_Free(data->slots);
  for (int32_t i = 0; i < data->skinsCount; ++i)
    Skin_Dispose(data->skins[i]);
  Spine_Free(data->skins);
  for (int32_t i = 0; i < data->eventsCount; ++i)
    EventData_Dispose(data->events[i]);
  Spine_Free(data->events);
  for (int32_t i = 0; i < data->animationsCount; ++i)
    Animation_Dispose(data->animations[i]);
  Spine_Free(data->animations);
  for (int32_t i = 0; i < data->ikConstraintsCount; ++i)
    IkConstraintData_Dispose(data->ikConstraints[i]);
  Spine_Free(data->ikConstraints);
  for (int32_t i = 0; i < data->transformConstraintsCount; ++i)
    TransformConstraintData_Dispose(data->transformConstraints[i]);
  Spine_Free(data->transformConstraints);
  for (int32_t i = 0; i < data->pathConstraintsCount; ++i)
    PathConstraintData_Dispose(data->pathConstraints[i]);
  Spine_Free(data->pathConstraints);
  Spine_Free(data->hash);
  Spine_Free(data->version);
  Spine_Free(data);
}

// ---------------------------------------------------------------------------------------------
// Skins
// ---------------------------------------------------------------------------------------------

int32_t Skin_BucketOf(int32_t slotIndex) {
  return static_cast<int32_t>(static_cast<uint32_t>(slotIndex) % uint32_t{kSkinBuckets});
}

Skin* Skin_Create(const char* name) {
  Skin* skin = Spine_New<Skin>(kSource, __LINE__);
  skin->name = Copy(name);
  return skin;
}

void Skin_Dispose(Skin* skin) {
  if (skin == nullptr) return;
  for (SkinEntry* entry = skin->entries; entry != nullptr;) {
    SkinEntry* next = entry->next;
    Attachment_Dispose(entry->attachment);
    Spine_Free(entry->name);
    Spine_Free(entry);
    entry = next;
  }
  for (SkinBucketNode* bucket : skin->buckets) {
    while (bucket != nullptr) {
      SkinBucketNode* next = bucket->next;
      Spine_Free(bucket);
      bucket = next;
    }
  }
  Spine_Free(skin->name);
  Spine_Free(skin);
}

void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const char* name, Attachment* attachment) {
  SkinEntry* entry = Spine_New<SkinEntry>(kSource, __LINE__);
  entry->slotIndex = slotIndex;
  entry->name = Copy(name);
  entry->attachment = attachment;
  entry->next = skin->entries;
  skin->entries = entry;
  SkinBucketNode* node = Spine_New<SkinBucketNode>(kSource, __LINE__);
  SkinBucketNode*& bucket = skin->buckets[Skin_BucketOf(slotIndex)];
  node->entry = entry;
  node->next = bucket;
  bucket = node;
}

Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name) {
  if (skin == nullptr || name == nullptr) return nullptr;
  for (const SkinBucketNode* node = skin->buckets[Skin_BucketOf(slotIndex)]; node != nullptr;
       node = node->next) {
    if (node->entry->slotIndex == slotIndex && strcmp(node->entry->name, name) == 0)
      return node->entry->attachment;
  }
  return nullptr;
}

void Skin_AttachAll(const Skin* skin, Skeleton* skeleton, const Skin* oldSkin) {
  for (const SkinEntry* entry = oldSkin->entries; entry != nullptr; entry = entry->next) {
    // Entries filed under a slot the skeleton lacks (-1 among them) show nowhere.
    if (entry->slotIndex < 0 || entry->slotIndex >= skeleton->slotsCount) continue;
    Slot* slot = skeleton->slots[entry->slotIndex];
    if (slot->attachment != entry->attachment) continue;
    Attachment* attachment = Skin_GetAttachment(skin, entry->slotIndex, entry->name);
    if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
  }
}

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------

BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name) {
  return FindByName(data->bones, data->bonesCount, name);
}

int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name) {
  return IndexOf(data->bones, data->bonesCount, name, [](const BoneData* b) { return b->name; });
}

SlotData* SkeletonData_FindSlot(const SkeletonData* data, const char* name) {
  return FindByName(data->slots, data->slotsCount, name);
}

int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name) {
  return IndexOf(data->slots, data->slotsCount, name, [](const SlotData* s) { return s->name; });
}

Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name) {
  return FindByName(data->skins, data->skinsCount, name);
}

EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name) {
  return FindByName(data->events, data->eventsCount, name);
}

Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name) {
  return FindByName(data->animations, data->animationsCount, name);
}

IkConstraintData* SkeletonData_FindIkConstraint(const SkeletonData* data, const char* name) {
  return FindByName(data->ikConstraints, data->ikConstraintsCount, name);
}

TransformConstraintData* SkeletonData_FindTransformConstraint(const SkeletonData* data,
                                                              const char* name) {
  return FindByName(data->transformConstraints, data->transformConstraintsCount, name);
}

PathConstraintData* SkeletonData_FindPathConstraint(const SkeletonData* data, const char* name) {
  return FindByName(data->pathConstraints, data->pathConstraintsCount, name);
}

}  // namespace skel
