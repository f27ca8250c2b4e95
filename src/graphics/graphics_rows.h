// The graphics list's own row tables, one per source file of this library; the list places
// each row by name at its place in the registration order.
#pragma once

#include <cstdint>

#include "runtime/function.h"

// Surface, screen read-back, texture and display rows.
const BuiltinListEntry* GraphicsRows_Surface(int32_t* count);
