// The skeleton seam of instances: an instance whose sprite is a skeleton sprite owns a pose and
// animation state, whose type belongs to the skeletal animation subsystem above the rooms. The
// instance holds it as an opaque pointer and reaches it only through these hooks; without them
// a skeleton sprite has no state and collides by its plain box.
#pragma once

#include <cstdint>

struct CInstance;
class CSprite;
class CSkeletonInstance;

struct RoomSkeletonHooks {
  // A state for the instance's skeleton sprite, or null when the sprite has no skeleton data.
  CSkeletonInstance* (*create)(const CSprite& sprite) = nullptr;
  // A new state copying the source (its animations, skin, attachments, mixes and last pose).
  CSkeletonInstance* (*copy)(const CSkeletonInstance& source) = nullptr;
  // Frees the state, or, while a pose of it runs an event, as soon as that pose returns.
  void (*destroy)(CSkeletonInstance* state) = nullptr;
  // image_number: track 0's frames at the sprite's rate (0 without an animation).
  float (*frameCount)(CSkeletonInstance* state, const CSprite* sprite) = nullptr;
  // The animation's frame count changed by `ratio`: the last posed frame follows, cut to a whole
  // number.
  void (*rescaleLastFrame)(CSkeletonInstance* state, float ratio) = nullptr;
  // The instance's box from its skeleton's bounding boxes {left, top, right, bottom}; false when
  // the skeleton shows none (the sprite's box then stands).
  bool (*boundingBox)(CInstance* instance, int32_t box[4]) = nullptr;
  // Precise tests against the skeleton's bounding-box polygons, the instance posed first.
  bool (*collidePoint)(CInstance* instance, float px, float py) = nullptr;
  bool (*collideRectangle)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
  bool (*collideEllipse)(CInstance* instance, int32_t left, int32_t top, int32_t right,
                         int32_t bottom) = nullptr;
  bool (*collideLine)(CInstance* instance, float x1, float y1, float x2, float y2) = nullptr;
  // Another skeleton instance, or another instance's sprite mask.
  bool (*collideSkeleton)(CInstance* instance, CInstance* other) = nullptr;
  bool (*collideSpriteMask)(CInstance* instance, CInstance* other, CSprite* otherSprite) = nullptr;
};
RoomSkeletonHooks& Room_SkeletonHooks();
