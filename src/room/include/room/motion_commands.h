// Motion built-ins: setting and adding motion, bouncing off what the caller would hit, moving to
// or out of contact along a direction, jumping to a random free place, snapping to a grid,
// aiming at a point and wrapping around the room. They act on the calling instance only.
#pragma once

#include <cstdint>

struct CInstance;

// Each raises "current self is not an instance" for a caller that is not a game instance. With
// `all` the test is place_empty against every instance, else place_free against solid ones.
void Motion_Bounce(CInstance* self, bool advanced, bool all);
// maxdist <= 0 means 1000 steps of one pixel; from a blocked place nothing moves.
void Motion_Contact(CInstance* self, float dir, float maxdist, bool all);
// From a free place nothing moves; else at most maxdist steps until the place is free.
void Motion_Outside(CInstance* self, float dir, float maxdist, bool all);
void Motion_TowardsPoint(CInstance* self, float x, float y, float speed);
void Motion_Snap(CInstance* self, float hsnap, float vsnap);

// Registers the motion rows of the "Game.." list.
void Motion_RegisterCommands();
