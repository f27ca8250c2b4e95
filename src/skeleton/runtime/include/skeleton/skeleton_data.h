// Setup data of a skeleton as loaded from its JSON: bones, slots, skins with their attachments,
// events, animations and the three constraint kinds, gathered in one SkeletonData shared
// (read-only, apart from the bone-data built-ins) by every skeleton built from it.
#pragma once

#include <cstdint>

#include "skeleton/base.h"

namespace skel {

struct Attachment;
struct Animation;
struct Skeleton;

enum TransformMode : int32_t {
  TRANSFORM_MODE_NORMAL = 0,
  TRANSFORM_MODE_ONLY_TRANSLATION = 1,
  TRANSFORM_MODE_NO_ROTATION_OR_REFLECTION = 2,
  TRANSFORM_MODE_NO_SCALE = 3,
  TRANSFORM_MODE_NO_SCALE_OR_REFLECTION = 4,
};

enum BlendMode : int32_t {
  BLEND_MODE_NORMAL = 0,
  BLEND_MODE_ADDITIVE = 1,
  BLEND_MODE_MULTIPLY = 2,
  BLEND_MODE_SCREEN = 3,
};

enum PositionMode : int32_t { POSITION_MODE_FIXED = 0, POSITION_MODE_PERCENT = 1 };
enum SpacingMode : int32_t {
  SPACING_MODE_LENGTH = 0,
  SPACING_MODE_FIXED = 1,
  SPACING_MODE_PERCENT = 2,
};
enum RotateMode : int32_t {
  ROTATE_MODE_TANGENT = 0,
  ROTATE_MODE_CHAIN = 1,
  ROTATE_MODE_CHAIN_SCALE = 2,
};

struct BoneData {
  int32_t index;      // position in the skeleton's bone list
  char* name;
  BoneData* parent;   // null for a root
  float length;
  float x, y;
  float rotation;     // degrees
  float scaleX, scaleY;
  float shearX, shearY;
  int32_t transformMode;  // TransformMode
};

struct SlotData {
  int32_t index;
  char* name;
  BoneData* boneData;
  char* attachmentName;  // shown in the setup pose, or null
  Color color;           // 1, 1, 1, 1 at creation
  Color* darkColor;      // owned; null without two-colour tinting
  int32_t blendMode;     // BlendMode
};

struct EventData {
  char* name;
  int32_t intValue;
  float floatValue;
  char* stringValue;  // or null
  char* audioPath;    // or null
  float volume;
  float balance;
};

// One key of an event timeline.
struct Event {
  EventData* data;
  float time;  // seconds
  int32_t intValue;
  float floatValue;
  char* stringValue;  // owned, or null
  float volume;
  float balance;
};

struct SkinEntry {
  int32_t slotIndex;
  char* name;              // the attachment's key in the skin
  Attachment* attachment;  // owned by the skin
  SkinEntry* next;
};

struct SkinBucketNode {
  SkinEntry* entry;
  SkinBucketNode* next;
};

// The bucket of a slot index is the index as an unsigned 32-bit number, modulo this.
constexpr int32_t kSkinBuckets = 100;

// Owns its entries, their names and attachments. Entries and bucket lists are newest first, so
// a key added twice keeps both and lookups find the newer.
struct Skin {
  char* name;
  SkinEntry* entries;
  SkinBucketNode* buckets[kSkinBuckets];
};

struct IkConstraintData {
  char* name;
  int32_t order;         // place in the skeleton's update order
  int32_t bonesCount;
  BoneData** bones;      // one or two, parent first
  BoneData* target;
  int32_t bendDirection; // +1 or -1
  int32_t compress, stretch, uniform;
  float mix;
};

struct TransformConstraintData {
  char* name;
  int32_t order;
  int32_t bonesCount;
  BoneData** bones;
  BoneData* target;
  float rotateMix, translateMix, scaleMix, shearMix;
  float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
  int32_t relative, local;  // any non-zero value is true
};

struct PathConstraintData {
  char* name;
  int32_t order;
  int32_t bonesCount;
  BoneData** bones;
  SlotData* target;      // the slot whose path attachment is followed
  int32_t positionMode;  // PositionMode
  int32_t spacingMode;   // SpacingMode
  int32_t rotateMode;    // RotateMode
  float offsetRotation;
  float position, spacing;
  float rotateMix, translateMix;
};

// Every list is an owned array of owned records. Bones come parents before children.
struct SkeletonData {
  char* version;
  char* hash;
  float width, height;
  int32_t bonesCount;
  BoneData** bones;
  int32_t slotsCount;
  SlotData** slots;
  int32_t skinsCount;
  Skin** skins;
  Skin* defaultSkin;
  int32_t eventsCount;
  EventData** events;
  int32_t animationsCount;
  Animation** animations;
  int32_t ikConstraintsCount;
  IkConstraintData** ikConstraints;
  int32_t transformConstraintsCount;
  TransformConstraintData** transformConstraints;
  int32_t pathConstraintsCount;
  PathConstraintData** pathConstraints;
};

BoneData* BoneData_Create(int32_t index, const char* name, BoneData* parent);
void BoneData_Dispose(BoneData* data);
SlotData* SlotData_Create(int32_t index, const char* name, BoneData* boneData);
void SlotData_Dispose(SlotData* data);
void SlotData_SetAttachmentName(SlotData* data, const char* name);
EventData* EventData_Create(const char* name);
void EventData_Dispose(EventData* data);
Event* Event_Create(float time, EventData* data);
void Event_Dispose(Event* event);
IkConstraintData* IkConstraintData_Create(const char* name);
void IkConstraintData_Dispose(IkConstraintData* data);
TransformConstraintData* TransformConstraintData_Create(const char* name);
void TransformConstraintData_Dispose(TransformConstraintData* data);
PathConstraintData* PathConstraintData_Create(const char* name);
void PathConstraintData_Dispose(PathConstraintData* data);

SkeletonData* SkeletonData_Create();
// Bones, slots, skins, events, animations and constraint data, then the texts and the record.
void SkeletonData_Dispose(SkeletonData* data);

Skin* Skin_Create(const char* name);
void Skin_Dispose(Skin* skin);
void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const char* name, Attachment* attachment);
// The newest attachment under exactly (slot index, name), or null.
Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name);
// For every entry of oldSkin whose slot shows exactly that entry's attachment, this skin's
// attachment of the same key (when there is one) is set on the slot.
void Skin_AttachAll(const Skin* skin, Skeleton* skeleton, const Skin* oldSkin);
int32_t Skin_BucketOf(int32_t slotIndex);

// Exact (case-sensitive) lookups; the first match wins.
BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name);
SlotData* SkeletonData_FindSlot(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name);
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name);
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name);
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name);
IkConstraintData* SkeletonData_FindIkConstraint(const SkeletonData* data, const char* name);
TransformConstraintData* SkeletonData_FindTransformConstraint(const SkeletonData* data,
                                                              const char* name);
PathConstraintData* SkeletonData_FindPathConstraint(const SkeletonData* data, const char* name);

}  // namespace skel
