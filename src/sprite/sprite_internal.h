// What the record reader needs of the registry.
#pragma once

#include <memory>

#include "sprite/sprite.h"

// Empties the table (no textures freed: none exist before graphics start-up).
void Sprite_ClearTable();
// Appends a slot: a sprite with its name, or an empty slot (null) without one.
void Sprite_AddLoaded(std::unique_ptr<CSprite> sprite, const char* name);
void Sprite_ResetSkeletonErrorText();
// Double to int32 by truncation, limited to the int32 range (NaN gives 0).
int32_t Sprite_TruncToInt(double v);
// Run-time slots. Appends a new sprite named "__newsprite%d" (not yet in the name map) and
// returns its index.
int32_t Sprite_AppendNewSlot();
// Gives back the last slot (a failed file load), freeing its sprite.
void Sprite_DropLastSlot();
// Enters the slot's name with its index in the name map.
void Sprite_EnterName(int32_t index);
// The sprite of a slot inside the table, making one for an empty slot; null outside.
CSprite* Sprite_FillEmptySlot(int32_t index);
