// The input checks shared by the physics files: each reports a refused value (Physics_Report)
// and returns false, so the caller skips its Box2D call.
#pragma once

#include <initializer_list>
#include <vector>

#include "physics/physics.h"

namespace physics {

bool Finite(float v);
// False (reported with `condition`) when any value is NaN or infinite.
bool CheckFinite(std::initializer_list<float> values, const char* condition);
// No change while the world steps.
bool CheckUnlocked(const b2World* world);
// 3 to 8 points that stay 3 after welding, not collinear, with an area above FLT_EPSILON.
bool CheckPolygon(const std::vector<b2Vec2>& points);
// At least 2 points (3 for a loop), neighbours over the linear slop apart.
bool CheckChain(const std::vector<b2Vec2>& points, bool loop);

}  // namespace physics
