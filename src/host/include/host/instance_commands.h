// Making and ending instances from scripts: the commands the built-ins (and later sequence
// playback) call, and the "Game.." registration rows.
#pragma once

#include <cstdint>

struct CInstance;

// Makes an instance of `object` at (x, y) with `depth` in the current room, then performs its
// Pre-Create and Create events; null without a room or (after a runtime error) for an object
// that does not exist.
CInstance* Command_InstanceCreateDepth(int32_t object, double x, double y, int32_t depth);
// Destroy then Clean Up, once per instance; the instance is marked for the room's purge.
void Command_InstanceDestroy(CInstance* instance);
// Destroys every live instance a target designates (-1 self, -2 other, -3 all, an instance
// id, an object and its descendants); without the event only Clean Up runs.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent);
// True when the target designates a live instance.
bool Instance_ExistsTarget(CInstance* self, CInstance* other, int32_t target);

// Registers the instance rows of the "Game.." list.
void InstanceCommands_Register();
