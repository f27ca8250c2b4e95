// The posed skeleton: bones with local values and world matrices, slots with colours, current
// attachments and deform values, the three constraint kinds, and the Skeleton that owns them and
// keeps the order in which bones and constraints are updated each frame.
//
// Every value is a 32-bit float; angles are degrees; sine, cosine, arc tangent and square root
// are evaluated in double precision on the float argument and rounded back to float.
#pragma once

#include <cstdint>

#include "skeleton/attachments.h"
#include "skeleton/skeleton_data.h"

namespace skel {

struct Skeleton;

// A world point of bone-local (lx, ly) is (lx a + ly b + worldX, lx c + ly d + worldY).
struct Bone {
  BoneData* data;
  Skeleton* skeleton;
  Bone* parent;            // null for a root
  int32_t childrenCount;
  Bone** children;         // in bone-data order
  float x, y, rotation, scaleX, scaleY, shearX, shearY;  // local pose, written by timelines
  // The local values the world matrix was last built from (or derived from it).
  float appliedX, appliedY, appliedRotation, appliedScaleX, appliedScaleY, appliedShearX,
      appliedShearY;
  int32_t appliedUpToDate;
  float a, b, worldX;
  float c, d, worldY;
  int32_t sorted;          // scratch of the update-order build
};

struct Slot {
  SlotData* data;
  Bone* bone;
  Color color;
  Color* darkColor;         // owned; present when the slot data has a dark colour
  Attachment* attachment;   // current attachment or null
  int32_t deformCapacity;
  int32_t deformCount;      // 0: no deform values
  float* deform;
};

struct IkConstraint {
  IkConstraintData* data;
  int32_t bonesCount;
  Bone** bones;
  Bone* target;
  int32_t bendDirection;
  int32_t compress, stretch;
  float mix;
};

struct TransformConstraint {
  TransformConstraintData* data;
  int32_t bonesCount;
  Bone** bones;
  Bone* target;
  float rotateMix, translateMix, scaleMix, shearMix;
};

struct PathConstraint {
  PathConstraintData* data;
  int32_t bonesCount;
  Bone** bones;
  Slot* target;
  float position, spacing, rotateMix, translateMix;
  // Work arrays, each with its float count; reallocated only when the needed count changes.
  int32_t spacesCount;
  float* spaces;
  int32_t positionsCount;
  float* positions;
  int32_t worldCount;
  float* world;
  int32_t curvesCount;
  float* curves;
  int32_t lengthsCount;
  float* lengths;
  float segments[10];
};

enum UpdateCacheType : int32_t {
  UPDATE_BONE = 0,
  UPDATE_IK_CONSTRAINT = 1,
  UPDATE_PATH_CONSTRAINT = 2,
  UPDATE_TRANSFORM_CONSTRAINT = 3,
};

struct UpdateCacheItem {
  int32_t type;   // UpdateCacheType
  void* object;
};

struct Skeleton {
  SkeletonData* data;
  int32_t bonesCount;
  Bone** bones;              // index = bone data index
  Bone* root;                // bones[0], null without bones
  int32_t slotsCount;
  Slot** slots;              // index = slot data index
  Slot** drawOrder;          // the same slots in drawing order
  int32_t ikConstraintsCount;
  IkConstraint** ikConstraints;
  int32_t transformConstraintsCount;
  TransformConstraint** transformConstraints;
  int32_t pathConstraintsCount;
  PathConstraint** pathConstraints;
  Skin* skin;                // current skin or null
  Color color;               // tint, 1, 1, 1, 1 at creation
  float scaleX, scaleY;      // 1 at creation
  float x, y;
  int32_t updateCacheCount;
  int32_t updateCacheCapacity;
  UpdateCacheItem* updateCache;
  int32_t updateCacheResetCount;
  int32_t updateCacheResetCapacity;
  Bone** updateCacheReset;
};

// ---- numeric helpers shared by posing, constraints and timelines ----
constexpr float kDegRad = 0.017453292f;
constexpr float kRadDeg = 57.2957763671875f;
constexpr float kPi = 3.1415927f;
constexpr float kPi2 = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
float SinF(float radians);
float CosF(float radians);
float Atan2F(float y, float x);
float SqrtF(float value);
float AcosF(float value);
inline float SinDeg(float degrees) { return SinF(degrees * kDegRad); }
inline float CosDeg(float degrees) { return CosF(degrees * kDegRad); }
inline float Atan2Deg(float y, float x) { return Atan2F(y, x) * kRadDeg; }
// Degrees into [-180, 180): r - (16384 - trunc(16384.499999999996 - r / 360)) * 360, the division
// in single precision, the subtraction in double precision (180 becomes -180).
float WrapDegrees(float degrees);

// ---- bones ----
// The y-down flag is process-wide: every root and non-normal bone negates the skeleton's y scale
// while it is on.
void Bone_SetYAxisDown(int32_t yDown);
int32_t Bone_IsYAxisDown();
Bone* Bone_Create(BoneData* data, Skeleton* skeleton, Bone* parent);
void Bone_Dispose(Bone* bone);
void Bone_UpdateWorldTransform(Bone* bone);
void Bone_UpdateWorldTransformWith(Bone* bone, float x, float y, float rotation, float scaleX,
                                   float scaleY, float shearX, float shearY);
// Applied values from the world matrix; sets appliedUpToDate.
void Bone_RecomputeApplied(Bone* bone);
float Bone_GetWorldRotationX(const Bone* bone);
float Bone_GetWorldRotationY(const Bone* bone);
float Bone_GetWorldScaleX(const Bone* bone);
float Bone_GetWorldScaleY(const Bone* bone);
void Bone_LocalToWorld(const Bone* bone, float localX, float localY, float* worldX,
                       float* worldY);

// ---- slots ----
Slot* Slot_Create(SlotData* data, Bone* bone);
void Slot_Dispose(Slot* slot);
// A different attachment becomes current and drops the deform values; the same one changes
// nothing.
void Slot_SetAttachment(Slot* slot, Attachment* attachment);
void Slot_SetToSetupPose(Slot* slot);

// ---- constraints ----
IkConstraint* IkConstraint_Create(IkConstraintData* data, const Skeleton* skeleton);
void IkConstraint_Dispose(IkConstraint* constraint);
void IkConstraint_Apply(IkConstraint* constraint);
void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, int32_t compress,
                         int32_t stretch, int32_t uniform, float alpha);
void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY,
                         int32_t bendDirection, int32_t stretch, float alpha);

TransformConstraint* TransformConstraint_Create(TransformConstraintData* data,
                                                const Skeleton* skeleton);
void TransformConstraint_Dispose(TransformConstraint* constraint);
void TransformConstraint_Apply(TransformConstraint* constraint);

PathConstraint* PathConstraint_Create(PathConstraintData* data, const Skeleton* skeleton);
void PathConstraint_Dispose(PathConstraint* constraint);
void PathConstraint_Apply(PathConstraint* constraint);
// 3 floats (x, y, angle in radians) per space; the array holds spacesCount * 3 + 2 floats.
float* PathConstraint_ComputeWorldPositions(PathConstraint* constraint, PathAttachment* path,
                                            int32_t spacesCount, int32_t tangents,
                                            int32_t percentPosition, int32_t percentSpacing);
void PathConstraint_AddCurvePosition(float t, float x1, float y1, float cx1, float cy1, float cx2,
                                     float cy2, float x2, float y2, float* out, int32_t o,
                                     int32_t tangents);

// ---- skeleton ----
Skeleton* Skeleton_Create(SkeletonData* data);
void Skeleton_Dispose(Skeleton* skeleton);
void Skeleton_UpdateCache(Skeleton* skeleton);
void Skeleton_UpdateWorldTransform(const Skeleton* skeleton);
// The draw order becomes the slot array; every slot goes to its setup pose.
void Skeleton_SetSlotsToSetupPose(const Skeleton* skeleton);
Bone* Skeleton_FindBone(const Skeleton* skeleton, const char* name);
Slot* Skeleton_FindSlot(const Skeleton* skeleton, const char* name);
int32_t Skeleton_FindSlotIndex(const Skeleton* skeleton, const char* name);
// The current skin's attachment, else the default skin's; null for slot index -1.
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* skeleton, int32_t slotIndex,
                                               const char* name);
void Skeleton_SetSkin(Skeleton* skeleton, Skin* skin);
// 1 done (a null name clears the skin), 0 when no skin has that name.
int32_t Skeleton_SetSkinByName(Skeleton* skeleton, const char* name);

}  // namespace skel
