// Skeleton instances: the pose and animation state an instance of a skeleton sprite owns (its
// skeleton, bounds, animation state and mix table, and the attachments scripts made from bitmap
// sprites), the animation clock that turns image_index into seconds, animation events, the
// drawing of skeletons into the batch, their collision tests and the skeleton built-ins.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skeleton/animation_state.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_sprite.h"

struct CInstance;
class CSprite;

// Invariants: skeleton, bounds, state and stateData are all present or the record is inert
// (every operation checks and does nothing); the run-time attachment and atlas arrays have one
// entry each per attachment; while `busy` is above 0 a pose of this record is on the stack, so a
// destroy only marks it `doomed` and the outermost user frees it.
class CSkeletonInstance {
 public:
  // Init with the data when there is any.
  explicit CSkeletonInstance(skel::SkeletonData* data);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
  // A new record copying the other's tracks, skin, run-time attachments, slot attachments, mixes
  // and draw-collision flag, posed at its last frame.
  static CSkeletonInstance* CopyFrom(const CSkeletonInstance& other);

  // ---- pose and animation clock ----
  // Advances the animation by the change of frame since the last pose (wrapping at track 0's
  // frame count), applies it, places the root, raises Animation Update on the instance (when
  // given) and updates world transforms and bounds. Angles are degrees.
  void Pose(float frame, float x, float y, float xscale, float yscale, float angle,
            CInstance* instance, const CSprite* sprite);
  void PoseAtTime(float time, float x, float y, float xscale, float yscale, float angle);
  float GetFrameCount(const CSprite* sprite, int32_t track) const;
  float GetFrame(int32_t track) const;
  void SetFrame(int32_t track, float frame);
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  // The frames of the named event's keys in the animation's first event timeline; empty (with
  // a warning) when there are none.
  std::vector<float> GetEventFrames(const char* animation, const char* event) const;
  // True when the new track-0 entry mixes from the previous one. Null: the first animation.
  bool SetAnimation(const char* name);
  bool SetAnimationOnTrack(const char* name, int32_t track);
  void ClearTrack(int32_t track);
  const char* GetAnimationName(int32_t track) const;
  void SetSkin(const char* name);
  const char* GetSkinName() const;
  void SetMix(const char* from, const char* to, float duration);
  void OnAnimationEvent(int32_t track, int32_t type, skel::Event* event);

  // ---- collision and bounds (rectangles {left, top, right, bottom}) ----
  bool GetBoundingBox(int32_t box[4], float frame, float x, float y, float xscale, float yscale,
                      float angle);
  bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle,
                    float px, float py);
  bool CollideLine(float frame, float x, float y, float xscale, float yscale, float angle,
                   float x1, float y1, float x2, float y2);
  bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                        float x1, float y1, float x2, float y2);
  bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                      const int32_t rect[4]);
  bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                       CSkeletonInstance& other, float otherFrame, float ox, float oy,
                       float oxscale, float oyscale, float oangle);
  bool CollideSpriteMask(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSprite* sprite, const int32_t box[4], int32_t otherFrame, float ox,
                         float oy, float oxscale, float oyscale, float oangle);
  bool GetMinMax(float out[4]);
  int32_t GetBoundingBoxCount();
  bool GetBoundingBoxAttachment(int32_t index, std::string* name, std::vector<float>* vertices);

  // ---- attachments, slots and bones ----
  // From a frame of a bitmap sprite (frame wraps); colour 24-bit, alpha 0..1.
  void CreateAttachmentFromSprite(const char* name, const CSprite& sprite, int32_t subimage,
                                  float xorigin, float yorigin, float xscale, float yscale,
                                  float rotation, uint32_t colour, float alpha);
  void AddRegionAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                           int32_t height, float u, float v, float u2, float v2, float x, float y,
                           float xscale, float yscale, float rotation, const skel::Color& colour);
  // The attachment name when the slot has such an attachment in a skin or among the run-time
  // ones; null otherwise.
  const char* FindAttachment(const char* slot, const char* attachment) const;
  void SetAttachment(const char* slot, const char* attachment, bool runtimeOnly);
  const char* GetAttachmentName(const char* slot) const;
  float GetSlotAlpha(const char* slot) const;
  uint32_t GetSlotColour(const char* slot) const;
  void SetSlotColour(const char* slot, uint32_t colour);
  void SetSlotAlpha(const char* slot, float alpha);
  bool GetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map);
  bool SetBoneData(const char* bone, int32_t map);
  bool SetBoneState(const char* bone, int32_t map);
  void ListSlots(int32_t list) const;

  bool Alive() const { return skeleton != nullptr && !doomed; }

  float lastFrame = 0.0f;     // image index at the last pose
  int32_t frameDirection = 0; // -1, 0, +1: direction of the last frame change
  bool drawCollision = false; // draw the bounds with the skeleton
  bool frameSet = false;      // a track time was set; the next pose may not take the shortcut
  float baseScaleX = 1.0f, baseScaleY = 1.0f;  // the root's setup scale
  std::vector<skel::Attachment*> runtimeAttachments;  // owned
  std::vector<skel::Atlas*> runtimeAtlases;           // owned; their pages' textures are not
  skel::Skeleton* skeleton = nullptr;
  skel::SkeletonBounds* bounds = nullptr;
  skel::Animation* currentAnimation = nullptr;  // last set on track 0; not owned
  skel::AnimationState* state = nullptr;
  skel::AnimationStateData* stateData = nullptr;
  skel::SkeletonData* data = nullptr;  // the sprite's; not owned
  int32_t busy = 0;       // poses of this record on the stack
  bool doomed = false;    // given up while busy: freed when the outermost use ends

 private:
  void Init(skel::SkeletonData* skeletonData);
  skel::TrackEntry* Entry(int32_t track) const;
  // Poses without events, the way every precise test does.
  void PoseQuiet(float frame, float x, float y, float xscale, float yscale, float angle) {
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
  }
};

// Keeps a state alive while it is used: a destroy during the use (a script in an animation
// event changing sprite_index) frees it when the outermost use ends.
class SkeletonInstance_Use {
 public:
  explicit SkeletonInstance_Use(CSkeletonInstance* state) : state_(state) {
    if (state_ != nullptr) ++state_->busy;
  }
  ~SkeletonInstance_Use();
  SkeletonInstance_Use(const SkeletonInstance_Use&) = delete;
  SkeletonInstance_Use& operator=(const SkeletonInstance_Use&) = delete;

 private:
  CSkeletonInstance* state_;
};
// Frees the state now, or marks it for the outermost use to free.
void SkeletonInstance_Destroy(CSkeletonInstance* state);

// The instance whose skeleton is being drawn or tested: animation events and the update event
// go to it. Null when none.
CInstance*& SkeletonInstance_Current();
// Sets the current skeleton instance for a scope and puts the previous one back.
class SkeletonInstance_CurrentScope {
 public:
  explicit SkeletonInstance_CurrentScope(CInstance* instance)
      : previous_(SkeletonInstance_Current()) {
    SkeletonInstance_Current() = instance;
  }
  ~SkeletonInstance_CurrentScope() { SkeletonInstance_Current() = previous_; }
  SkeletonInstance_CurrentScope(const SkeletonInstance_CurrentScope&) = delete;
  SkeletonInstance_CurrentScope& operator=(const SkeletonInstance_CurrentScope&) = delete;

 private:
  CInstance* previous_;
};

// The skeleton sprite content of a sprite, or null.
skel::SkeletonSprite* SkeletonInstance_SpriteContent(const CSprite* sprite);

// When the map holds the key with a numeric value, that value as a float into out; any other
// value (a string, an array) leaves out alone.
void DsMap_GetFloat(int32_t map, const char* key, float* out);

// ---- drawing ----
// The process-wide drawing state back to its start (blend switch untouched).
void SkeletonDraw_Reset();
// The triangles of every slot with an attachment, in draw order, into the batch.
void SkeletonDraw_Skeleton(skel::SkeletonSprite& sprite, skel::Skeleton* skeleton,
                           uint32_t colour, float alpha);
// Ordinary sprite drawing: the current skeleton instance's own state, else a pose of its own.
void SkeletonDraw_Sprite(skel::SkeletonSprite& sprite, float frame, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);
void SkeletonDraw_Animation(skel::SkeletonSprite& sprite, const char* animation, const char* skin,
                            float frame, float x, float y, float xscale, float yscale,
                            float angle, uint32_t colour, float alpha, CInstance* instance);
void SkeletonDraw_Time(skel::SkeletonSprite& sprite, const char* animation, const char* skin,
                       float time, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha);
void SkeletonDraw_InstanceState(skel::SkeletonSprite& sprite, const CSkeletonInstance& state,
                                const char* animation, const char* skin, float frame, float x,
                                float y, float xscale, float yscale, float angle,
                                uint32_t colour, float alpha);
void SkeletonDraw_Collision(skel::SkeletonSprite& sprite, const char* animation, float frame,
                            float x, float y, float xscale, float yscale, float angle,
                            const CSprite* spriteAsset);
// The bounds' box and polygons in the current draw colour.
void SkeletonDraw_Bounds(const skel::SkeletonBounds* bounds);
void Skeleton_DrawLine(float x1, float y1, float x2, float y2);

// The names of the slots whose attachment holds (px, py), top-most first, into the list.
void SkeletonSprite_FindSlotsAtPoint(skel::SkeletonSprite& sprite, CInstance* instance,
                                     const char* animation, const char* skin, float frame,
                                     float x, float y, float xscale, float yscale, float angle,
                                     float px, float py, int32_t list);

// ---- the runner ----
// The skeleton built-ins over the graphics list's neutral rows.
void SkeletonBuiltins_Install();
// Installs skeleton instances: the room and sprite hooks and the built-ins.
void SkeletonInstance_Install();
