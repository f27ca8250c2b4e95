// Paths in the runner: the "PATH" chunk handler, paths in the asset lookup, and the path
// built-ins: the resource rows of "Resource..", path_start and path_end of "Game..", draw_path
// of "Graphic..".
#pragma once

#include <cstdint>

#include "runtime/function.h"

// Installs the chunk handler and the asset registry (start-up; safe to repeat).
void PathLink_Install();
// Registers the path resource rows (path_name to path_shift).
void PathBuiltins_RegisterResources();
// Registers path_start and path_end.
void PathBuiltins_RegisterGame();
// Registers draw_path.
void PathBuiltins_RegisterGraphic();
// The graphics list's path row (draw_path), which the graphics list places.
const BuiltinListEntry* PathBuiltins_GraphicList(int32_t* count);
