// The graphics list's own row tables, one per source file of this library; the list places
// each row by name at its place in the registration order.
#pragma once

#include <cstdint>

#include "runtime/function.h"

// Surface, screen read-back, texture and display rows.
const BuiltinListEntry* GraphicsRows_Surface(int32_t* count);
// Draw-state, colour, primitive and user-primitive rows.
const BuiltinListEntry* GraphicsRows_Draw(int32_t* count);
// Sprite and surface drawing rows and draw_self.
const BuiltinListEntry* GraphicsRows_Sprite(int32_t* count);
// The skeleton rows with their neutral results, until skeletal animation installs its own.
const BuiltinListEntry* GraphicsRows_Skeleton(int32_t* count);

// Script arguments are outside input: a built-in given fewer than n arguments raises a script
// error naming itself and reads none of them.
bool Graphics_HasArgs(int32_t argc, int32_t n);
template <BuiltinRoutine R, int32_t N>
void Graphics_CheckedRoutine(RValue& r, CInstance* self, CInstance* other, int32_t argc,
                             RValue* args) {
  if (Graphics_HasArgs(argc, N)) R(r, self, other, argc, args);
}
