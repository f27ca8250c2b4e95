// The sprite table as the host and the instances read it: frame counts, sizes and origins.
// The sprite subsystem's loader, images and drawing replace this table's contents.
#pragma once

#include <cstdint>

// Playback speed units.
constexpr int32_t SPRITE_SPEED_FRAMES_PER_SECOND = 0;
constexpr int32_t SPRITE_SPEED_FRAMES_PER_GAME_FRAME = 1;

// Collision kinds.
constexpr int32_t SPRITE_COLLISION_RECTANGLE = 0;
constexpr int32_t SPRITE_COLLISION_PRECISE = 1;
constexpr int32_t SPRITE_COLLISION_ROTATED = 2;

struct CSprite {
  int32_t frameCount = 0;  // images of the sprite
  int32_t width = 0;
  int32_t height = 0;
  int32_t xOrigin = 0;
  int32_t yOrigin = 0;
  float playbackSpeed = 1.0f;
  int32_t speedType = SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
  // The collision box in frame pixels, inclusive; a right edge left of the left one means the
  // whole frame.
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = -1, bboxBottom = -1;
  int32_t collisionKind = SPRITE_COLLISION_RECTANGLE;
  bool separateMasks = false;  // one collision mask per frame (else one for all frames)
};

// Appends an empty sprite named "__newsprite%d" (its index) and returns the index.
int32_t Sprite_CreateFromSurface();
// The sprite of an index, null outside the table or for an empty slot.
CSprite* Sprite_Get(int32_t index);
bool Sprite_Exists(int32_t index);
// The slot's name or "<undefined>".
const char* Sprite_GetName(int32_t index);
// Frees every sprite (shut-down, tests).
void Sprite_FreeAll();
