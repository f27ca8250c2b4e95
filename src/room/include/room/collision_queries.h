// Collision and position queries: which instance of a target meets a shape, which the caller
// would meet at another place, which holds a point, which is nearest, how far things are, and
// the plain geometry tests. The queries walk a target linearly or through the spatial tree and
// leave the exact shape test to the instances. They share one set of globals and run no script,
// so they never nest (an assertion holds that). Main thread.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;

// How a target is walked: -1 nothing to find, 1 the tree (its instances are brought into it
// first), 2 linearly (an instance id, or an object with fewer instances than the tree is high).
int32_t Collision_PrepareTarget(int32_t target);

// The shape queries: the first hit, or null; given a list, every hit is appended to it instead.
CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise,
                           bool notme, std::vector<CInstance*>* list);
CInstance* Collision_Ellipse(CInstance* self, float left, float top, float right, float bottom,
                             int32_t target, bool precise, bool notme,
                             std::vector<CInstance*>* list);
CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                          bool precise, bool notme, std::vector<CInstance*>* list);
CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2,
                               int32_t target, bool precise, bool notme,
                               std::vector<CInstance*>* list);
// The caller moved to (x, y) for the test and back: what of the target it overlaps. A self
// that is not an instance raises "current self is not an instance".
CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t target,
                                   std::vector<CInstance*>* list);
CInstance* Collision_InstancePosition(float x, float y, int32_t target,
                                      std::vector<CInstance*>* list);
// place_meeting: -1 and -2 name self and other, -4 meets nothing.
bool Collision_PlaceMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y);
bool Collision_PlaceEmpty(CInstance* self, float x, float y, int32_t target);
// No solid instance but the caller overlaps it at (x, y).
bool Collision_PlaceFree(CInstance* self, float x, float y);
// True when an instance of the target holds the point (position_empty negates it).
bool Collision_PositionEmpty(float x, float y, int32_t target);
// position_meeting: the tree walk truncates the point to whole pixels, the linear one does not.
bool Collision_PositionMeeting(CInstance* self, CInstance* other, float x, float y, int32_t target);
CInstance* Collision_InstanceNearest(float x, float y, int32_t target);
CInstance* Collision_InstanceFurthest(float x, float y, int32_t target);
// The smallest box distance to a live instance of the target other than the caller (1,000,000
// when there is none), and the distance from the caller's box to a point.
float Collision_DistanceToObject(CInstance* self, CInstance* other, int32_t target);
double Collision_DistanceToPoint(CInstance* self, double x, double y);

// Plain geometry, single precision: 1 inside, 0 outside; the rectangle tests also give 2 for a
// partial overlap.
bool Collision_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
bool Collision_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                               float y3);
bool Collision_PointInCircle(float px, float py, float cx, float cy, float radius);
int32_t Collision_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1,
                                       float dy1, float dx2, float dy2);
int32_t Collision_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1,
                                      float y1, float x2, float y2, float x3, float y3);
int32_t Collision_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy,
                                    float radius);

// Registers the query rows of the "Game.." list, in the family's order.
void Collision_RegisterQueries();
