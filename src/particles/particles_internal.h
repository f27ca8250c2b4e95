// What the system table and the layer placement share inside the module.
#pragma once

#include <cstdint>

// A fresh system in the lowest free slot (the table grows by one when full).
int32_t ParticleSystem_NewSlot();
// Layer mode: takes the system's element out of the current room (an automatic layer left
// empty goes with it), leaving it on no layer and persistent. Nothing without layers.
void ParticleSystem_LeaveLayer(int32_t id);
// The pending depth list: each id once; -1 forgets every id.
void ParticleSystem_QueuePendingDepth(int32_t id);
void ParticleSystem_ForgetPendingDepth(int32_t id);
// The effects make their types again after the type table has been emptied.
void Effect_ForgetTypes();
