// Motion planning built-ins: the grid planner's mp_grid_* rows over the grids of the path
// library, and the linear and potential planners, which walk the caller at a goal and stop at,
// or swing around, what the free tests of the collision queries find.
#pragma once

#include <cstdint>

struct CInstance;

// The potential planner's settings (global): each number at least 1.
struct PotentialSettings {
  float maxRotation = 30.0f;   // degrees per step
  float rotationStep = 10.0f;  // degrees between tries
  float ahead = 3.0f;          // look-ahead in steps
  bool rotateOnSpot = true;
};
PotentialSettings& Motion_PotentialSettings();

// One step of each planner; `object` -3 means the place tests (place_empty when checkAll, else
// place_free), anything else instance_place against that target. True when the goal was within
// one step (the linear planner answers so even when the goal was not free).
bool Motion_PlanLinearStep(CInstance* self, float xGoal, float yGoal, float stepSize, bool checkAll,
                           int32_t object);
bool Motion_PlanPotentialStep(CInstance* self, float xGoal, float yGoal, float stepSize,
                              bool checkAll, int32_t object);

// Registers the mp_* rows of the "Game.." list.
void Motion_RegisterPlanning();
// Back to the start state: default settings, every grid freed (game end, tests).
void Motion_ResetPlanning();
