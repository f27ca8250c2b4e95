// The collision event pass of the game step: the instances of the collision-event list query the
// spatial tree, the pairs whose objects are joined by a Collision event are gathered, and each
// pair is then tested precisely and gets its events (solid pairs are moved back). Main thread.
#pragma once

#include <cstdint>

// One pass (the frame's collision stage, rooms without a physics world).
void Collision_ProcessEvents();
// The passes run so far; an instance's collisionPass holds the pass in which it last queried.
int64_t Collision_PassCounter();
// Pairs gathered by the last pass, and the pair list's capacity (kept from pass to pass).
int32_t Collision_LastPairCount();
int32_t Collision_PairCapacity();
// Empties the pair list and zeroes the counter (tests, game restart).
void Collision_Reset();
