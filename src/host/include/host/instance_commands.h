// Making and ending instances from scripts: the commands the built-ins (and later sequence
// playback) call, and the "Game.." registration rows.
#pragma once

#include <cstdint>

struct CInstance;

// Makes an instance of `object` at (x, y) with `depth` in the current room, then performs its
// Pre-Create and Create events; null without a room or (after a runtime error) for an object
// that does not exist.
CInstance* Command_InstanceCreateDepth(int32_t object, double x, double y, int32_t depth);
// The same on a layer of the current room, by id (a missing one prints "Specified layer does
// not exist") or by name (a missing one is a runtime error); null when nothing was made.
CInstance* Command_InstanceCreateLayer(int32_t object, double x, double y, int32_t layerId);
CInstance* Command_InstanceCreateLayerName(int32_t object, double x, double y, const char* name);
// A copy of an instance (fields, variables, alarms, flags) with a new id in the current room;
// its create events only when asked. Null without a room or a source instance.
CInstance* Command_InstanceCopy(CInstance* source, bool performCreate);
// Turns an instance into one of another object, with Destroy and Clean Up before and
// Pre-Create and Create after when asked; errors for a missing object or a non-instance.
void Command_InstanceChange(CInstance* instance, int32_t object, bool performEvents);
// Changes every live instance whose box holds the point.
void Command_PositionChange(double x, double y, int32_t object, bool performEvents);
// Destroy then Clean Up, once per instance; the instance is marked for the room's purge.
void Command_InstanceDestroy(CInstance* instance);
// Destroys every live instance whose box holds the point.
void Command_PositionDestroy(double x, double y);
// instance_number: live instances of a target; an object's count follows object changes made
// this step at once.
int32_t Command_InstanceNumber(CInstance* self, CInstance* other, int32_t target);
// Destroys every live instance a target designates (-1 self, -2 other, -3 all, an instance
// id, an object and its descendants); without the event only Clean Up runs.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent);
// True when the target designates a live instance.
bool Instance_ExistsTarget(CInstance* self, CInstance* other, int32_t target);

// Activation and deactivation (the bodies of the six built-ins): each flips flag bit 1 of the
// instances it touches and enters them in the activation-change list; the room's lists follow
// when the frame flushes that list. notme keeps a calling instance (not marked for deletion)
// active. The region calls take the region as left, top, width, height: with inside true they
// act on the instances whose box touches the region (the position for an instance without
// sprite and mask when activating), with inside false on the others.
void Command_InstanceDeactivateAll(CInstance* self, bool notme);
void Command_InstanceDeactivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_InstanceDeactivateRegion(CInstance* self, float left, float top, float width,
                                      float height, bool inside, bool notme);
void Command_InstanceActivateAll();
void Instance_ActivateTarget(CInstance* self, CInstance* other, int32_t target);
void Command_InstanceActivateRegion(float left, float top, float width, float height,
                                    bool inside);

// Registers the instance rows of the "Game.." list, and (after the room and game rows) the
// activation rows.
void InstanceCommands_Register();
void InstanceActivation_Register();
