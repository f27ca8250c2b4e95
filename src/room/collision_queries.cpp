// Collision and position queries: the choice between the spatial tree and a linear walk, the
// shape, place, position, nearest and distance queries with their list forms, the geometry
// tests, and the built-ins over them.
#include "room/collision_queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/assert.h"
#include "data/ds.h"
#include "room/collision_tree.h"
#include "room/object.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kSelf = -1, kOther = -2, kAll = -3, kNoone = -4;
constexpr int32_t kWalkNone = -1, kWalkTree = 1, kWalkLinear = 2;
constexpr uint32_t kGone = INSTANCE_FLAG_DELETED | INSTANCE_FLAG_DEACTIVATED;
constexpr const char* kNotAnInstance = "current self is not an instance";

using Rect = InstanceTree::Rect;
using Hits = std::vector<CInstance*>;

// ---------------------------------------------------------------------------
// The query globals: what the tree callbacks read and write. One query at a time.

enum class Shape { Rectangle, Line, Place, PlaceEmpty, PlaceFree, Point };

struct QueryState {
  bool running = false;  // a query is under way (queries never nest)
  Shape shape = Shape::Rectangle;
  int32_t target = kAll;        // the target filter of the callbacks
  CInstance* caller = nullptr;  // skipped by notme and by the place queries
  bool notme = false;
  bool precise = false;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the shape (a point in x1, y1)
  CInstance* found = nullptr;            // the first hit
  Hits* list = nullptr;                  // every hit, when the query has a list
  bool answer = true;                    // the free or empty answer
};
QueryState g_query;

// Holds the globals for one query.
class QueryScope {
 public:
  QueryScope() {
    ENGINE_ASSERT(!g_query.running);  // collision queries do not nest
    g_query = QueryState{};
    g_query.running = true;
  }
  ~QueryScope() { g_query.running = false; }
  QueryScope(const QueryScope&) = delete;
  QueryScope& operator=(const QueryScope&) = delete;
};

bool Live(const CInstance* i) {
  return i != nullptr && i->type == OBJECT_INSTANCE && (i->instanceFlags & kGone) == 0;
}

bool IsOf(const CInstance* i, int32_t object) {
  if (i->objectIndex == object) return true;
  const CObjectGM* def = Object_Get(i->objectIndex);
  return def != nullptr && def->IsChildOf(object);
}

// The target filter of the tree callbacks.
bool Passes(const CInstance* i, int32_t target) {
  if (!Live(i)) return false;
  if (target == kAll) return true;
  if (target >= kFirstInstanceId) return i->id == target;
  return target >= 0 && IsOf(i, target);
}

// The object and its descendants, the object first (each own list in creation order).
template <typename Visit>
bool ForEachObjectInstance(int32_t object, Visit visit) {
  for (int32_t k = -1; k < Object_Count(); ++k) {
    const int32_t index = k < 0 ? object : k;
    if (k >= 0 && k == object) continue;
    const CObjectGM* def = Object_Get(index);
    if (def == nullptr || (k >= 0 && !def->IsChildOf(object))) continue;
    for (CInstance* i = def->firstInstance; i != nullptr;) {
      CInstance* next = i->objectNext;
      if (!visit(i)) return false;
      i = next;
    }
  }
  return true;
}

int32_t InstanceCountOf(int32_t object) {
  int32_t count = 0;
  for (int32_t k = 0; k < Object_Count(); ++k) {
    const CObjectGM* def = Object_Get(k);
    if (def != nullptr && (k == object || def->IsChildOf(object))) count += def->instanceCount;
  }
  return count;
}

// The linear walk of a target: the room's list for all, the one instance of an id, the object's
// lists; visit answers false to stop.
template <typename Visit>
void ForEachOfTarget(int32_t target, Visit visit) {
  CRoom* room = Room_Current();
  if (room == nullptr) return;
  if (target == kAll) {
    for (CInstance* i = room->activeFirst; i != nullptr;) {
      CInstance* next = i->roomNext;
      if (!visit(i)) return;
      i = next;
    }
  } else if (target >= kFirstInstanceId) {
    if (CInstance* i = Instance_Find(target)) visit(i);
  } else if (target >= 0 && Object_Exists(target)) {
    ForEachObjectInstance(target, visit);
  }
}

Rect Ordered(float x1, float y1, float x2, float y2) {
  return Rect{{Instance_CoordToInt(std::min(x1, x2)), Instance_CoordToInt(std::min(y1, y2))},
              {Instance_CoordToInt(std::max(x1, x2)), Instance_CoordToInt(std::max(y1, y2))}};
}

Rect BoxOf(const CInstance* i) {
  return Rect{{std::min(i->bboxLeft, i->bboxRight), std::min(i->bboxTop, i->bboxBottom)},
              {std::max(i->bboxLeft, i->bboxRight), std::max(i->bboxTop, i->bboxBottom)}};
}

// A hit: kept on the list (the walk goes on) or the answer (the walk stops).
bool Hit(CInstance* i) {
  if (g_query.list != nullptr) {
    g_query.list->push_back(i);
    return true;
  }
  g_query.found = i;
  return false;
}

bool ShapeHits(CInstance* i) {
  const QueryState& q = g_query;
  switch (q.shape) {
    case Shape::Rectangle:
      return i->CollisionRectangle(q.x1, q.y1, q.x2, q.y2, q.precise);
    case Shape::Line:
      return i->CollisionLine(q.x1, q.y1, q.x2, q.y2, q.precise);
    case Shape::Point:
      return i->CollisionPoint(q.x1, q.y1, q.precise);
    default:
      return false;
  }
}

// The tree callback of every query; the shape in the globals decides the test. Shape queries
// skip the caller only with notme, the place queries always.
bool TreeCallback(CInstance* i, void*) {
  QueryState& q = g_query;
  if (!Passes(i, q.target)) return true;
  switch (q.shape) {
    case Shape::Rectangle:
    case Shape::Line:
    case Shape::Point:
      if (q.notme && i == q.caller) return true;
      return ShapeHits(i) ? Hit(i) : true;
    case Shape::Place:
      if (i == q.caller || !q.caller->CollisionInstance(i, true, false)) return true;
      return Hit(i);
    case Shape::PlaceEmpty:
      if (i == q.caller || !q.caller->CollisionInstance(i, true, false)) return true;
      q.answer = false;
      return false;
    case Shape::PlaceFree:
      if (i->id == q.caller->id || (i->instanceFlags & INSTANCE_FLAG_SOLID) == 0 ||
          !q.caller->CollisionInstance(i, true, false))
        return true;
      q.answer = false;
      return false;
  }
  return true;
}

// Runs the tree search of the globals' query (the caller refreshed the tree first).
void SearchTree(const Rect& box) {
  if (InstanceTree* tree = CollisionTree_Get()) tree->Search(box, TreeCallback, nullptr);
}

// The linear walk of a shape query.
void WalkShape(int32_t target) {
  QueryState& q = g_query;
  if (q.notme && q.caller != nullptr && target >= kFirstInstanceId && q.caller->id == target)
    return;
  ForEachOfTarget(target, [&q](CInstance* i) {
    if ((i->instanceFlags & kGone) != 0 || (q.notme && i == q.caller)) return true;
    return ShapeHits(i) ? Hit(i) : true;
  });
}

CInstance* ShapeQuery(Shape shape, CInstance* self, float x1, float y1, float x2, float y2,
                      int32_t target, bool precise, bool notme, Hits* list, bool treeAllowed) {
  if (Room_Current() == nullptr) return nullptr;
  QueryScope scope;
  QueryState& q = g_query;
  q.shape = shape;
  q.target = target;
  q.caller = self;
  q.notme = notme;
  q.precise = precise;
  q.x1 = x1;
  q.y1 = y1;
  q.x2 = x2;
  q.y2 = y2;
  q.list = list;
  const int32_t walk = treeAllowed ? Collision_PrepareTarget(target) : kWalkLinear;
  if (walk == kWalkNone) return nullptr;
  if (walk == kWalkLinear) {
    WalkShape(target);
  } else if (shape == Shape::Line) {
    CollisionTree_Refresh();
    if (InstanceTree* tree = CollisionTree_Get())
      tree->SearchLine(x1, y1, x2, y2, TreeCallback, nullptr);
  } else {
    CollisionTree_Refresh();
    SearchTree(Ordered(x1, y1, x2, y2));
  }
  return q.found;
}

// The caller at (x, y) for a place query: its position and box come back when the scope ends.
class MovedCaller {
 public:
  MovedCaller(CInstance* caller, float x, float y) : caller_(caller), x_(caller->x), y_(caller->y) {
    caller->ComputeBoundingBox();
    box_ = {caller->bboxLeft, caller->bboxTop, caller->bboxRight, caller->bboxBottom};
    caller->SetPosition(x, y);
    caller->ComputeBoundingBox();
  }
  ~MovedCaller() {
    caller_->SetPosition(x_, y_);
    caller_->bboxLeft = box_[0];
    caller_->bboxTop = box_[1];
    caller_->bboxRight = box_[2];
    caller_->bboxBottom = box_[3];
    caller_->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
  }
  MovedCaller(const MovedCaller&) = delete;
  MovedCaller& operator=(const MovedCaller&) = delete;

 private:
  CInstance* caller_;
  double x_, y_;
  std::array<int32_t, 4> box_;
};

CInstance* CheckedCaller(CInstance* self) {
  if (self == nullptr || self->type != OBJECT_INSTANCE) {
    Error_Runtime("%s", kNotAnInstance);
    return nullptr;
  }
  return self;
}

// The place walks: the tree with the caller's moved box, or the target's instances tested
// against the moved caller with fresh boxes.
void PlaceWalk(Shape shape, CInstance* caller, float x, float y, int32_t target, int32_t walk) {
  QueryState& q = g_query;
  q.shape = shape;
  q.target = target;
  q.caller = caller;
  if (walk == kWalkTree) {
    CollisionTree_Refresh();
    MovedCaller moved(caller, x, y);
    SearchTree(BoxOf(caller));
    return;
  }
  MovedCaller moved(caller, x, y);
  ForEachOfTarget(target, [&q, caller](CInstance* i) {
    if (!Live(i) || i == caller || !caller->CollisionInstance(i, true, true)) return true;
    if (q.shape == Shape::PlaceEmpty) {
      q.answer = false;
      return false;
    }
    return Hit(i);
  });
}

// ---------------------------------------------------------------------------
// List forms

// The hits appended to the caller's list as ids (reals), in found order or by the squared
// distance of each instance's position from the reference point.
void FillList(CDS_List* out, Hits& hits, bool ordered, double rx, double ry) {
  if (ordered) {
    std::stable_sort(hits.begin(), hits.end(), [rx, ry](const CInstance* a, const CInstance* b) {
      const double da = (a->x - rx) * (a->x - rx) + (a->y - ry) * (a->y - ry);
      const double db = (b->x - rx) * (b->x - rx) + (b->y - ry) * (b->y - ry);
      return da < db;
    });
  }
  for (CInstance* i : hits) {
    RValue id;
    RValue_SetReal(id, i->id);
    out->Add(id);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands

int32_t Collision_PrepareTarget(int32_t target) {
  if (target >= kFirstInstanceId) return kWalkLinear;
  if (target == kAll) {
    CollisionTree_TargetAllInstances();
    return kWalkTree;
  }
  CObjectGM* def = Object_Get(target);
  if (def == nullptr) return kWalkNone;
  const int32_t count = InstanceCountOf(target);
  if (count == 0) return kWalkNone;
  const InstanceTree* tree = CollisionTree_Get();
  if (count < (tree != nullptr ? tree->Height() : 0)) return kWalkLinear;
  if ((def->flags & OBJECT_DEF_IN_TREE_FLAGS) != 0 || CollisionTree_AllInstances())
    return kWalkTree;
  def->MarkTreeTarget();
  ForEachObjectInstance(target, [](CInstance* i) {
    CollisionTree_InsertTarget(i);
    return true;
  });
  return kWalkTree;
}

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise,
                           bool notme, Hits* list) {
  return ShapeQuery(Shape::Point, self, x, y, x, y, target, precise, notme, list, false);
}

CInstance* Collision_Ellipse(CInstance* self, float left, float top, float right, float bottom,
                             int32_t target, bool precise, bool notme, Hits* list) {
  if (Room_Current() == nullptr) return nullptr;
  QueryScope scope;
  QueryState& q = g_query;
  q.caller = self;
  q.notme = notme;
  q.list = list;
  if (notme && self != nullptr && target >= kFirstInstanceId && self->id == target) return nullptr;
  ForEachOfTarget(target, [&](CInstance* i) {
    if ((i->instanceFlags & kGone) != 0 || (notme && i == self)) return true;
    return i->CollisionEllipse(left, top, right, bottom, precise) ? Hit(i) : true;
  });
  return q.found;
}

CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                          bool precise, bool notme, Hits* list) {
  return ShapeQuery(Shape::Line, self, x1, y1, x2, y2, target, precise, notme, list, true);
}

CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2,
                               int32_t target, bool precise, bool notme, Hits* list) {
  return ShapeQuery(Shape::Rectangle, self, x1, y1, x2, y2, target, precise, notme, list, true);
}

CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t target, Hits* list) {
  if (Room_Current() == nullptr) return nullptr;
  CInstance* caller = CheckedCaller(self);
  if (caller == nullptr) return nullptr;
  QueryScope scope;
  g_query.list = list;
  const int32_t walk = Collision_PrepareTarget(target);
  if (walk == kWalkNone) return nullptr;
  PlaceWalk(Shape::Place, caller, x, y, target, walk);
  return g_query.found;
}

bool Collision_PlaceMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y) {
  if (target == kSelf) target = self != nullptr ? self->id : kNoone;
  if (target == kOther) target = other != nullptr ? other->id : kNoone;
  if (target == kNoone) return false;
  return Collision_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Collision_PlaceEmpty(CInstance* self, float x, float y, int32_t target) {
  if (Room_Current() == nullptr) return true;
  CInstance* caller = CheckedCaller(self);
  if (caller == nullptr) return true;
  QueryScope scope;
  const int32_t walk = Collision_PrepareTarget(target);
  if (walk != kWalkTree && target >= 0 && target < kFirstInstanceId && !Object_Exists(target))
    return true;
  PlaceWalk(Shape::PlaceEmpty, caller, x, y, target, walk == kWalkTree ? kWalkTree : kWalkLinear);
  return g_query.answer;
}

bool Collision_PlaceFree(CInstance* self, float x, float y) {
  if (Room_Current() == nullptr) return true;
  CInstance* caller = CheckedCaller(self);
  if (caller == nullptr) return true;
  QueryScope scope;
  PlaceWalk(Shape::PlaceFree, caller, x, y, kAll, kWalkTree);
  return g_query.answer;
}

CInstance* Collision_InstancePosition(float x, float y, int32_t target, Hits* list) {
  if (Room_Current() == nullptr) return nullptr;
  QueryScope scope;
  g_query.list = list;
  ForEachOfTarget(target, [x, y](CInstance* i) {
    if ((i->instanceFlags & kGone) != 0 || !i->CollisionPoint(x, y, true)) return true;
    return Hit(i);
  });
  return g_query.found;
}

bool Collision_PositionEmpty(float x, float y, int32_t target) {
  return Collision_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Collision_PositionMeeting(CInstance* self, CInstance* other, float x, float y,
                               int32_t target) {
  if (target == kSelf) target = self != nullptr ? self->id : kNoone;
  if (target == kOther) target = other != nullptr ? other->id : kNoone;
  if (Room_Current() == nullptr) return false;
  int32_t walk = kWalkNone;
  {
    QueryScope scope;
    walk = Collision_PrepareTarget(target);
    if (walk == kWalkTree) {
      // The point as whole pixels, a one-pixel box.
      const int32_t px = Instance_CoordToInt(x), py = Instance_CoordToInt(y);
      QueryState& q = g_query;
      q.shape = Shape::Point;
      q.target = target;
      q.precise = true;
      q.x1 = static_cast<float>(px);
      q.y1 = static_cast<float>(py);
      CollisionTree_Refresh();
      SearchTree(Rect{{px, py}, {px, py}});
      return q.found != nullptr;
    }
  }
  return walk == kWalkLinear && Collision_PositionEmpty(x, y, target);
}

namespace {

CInstance* Extreme(float x, float y, int32_t target, bool nearest) {
  if (Room_Current() == nullptr || target >= kFirstInstanceId) return nullptr;
  if (target != kAll && !Object_Exists(target)) return nullptr;
  CInstance* best = nullptr;
  float bestDistance = nearest ? std::numeric_limits<float>::max() : -1.0f;
  ForEachOfTarget(target, [&](CInstance* i) {
    if (!Live(i)) return true;
    const float dx = static_cast<float>(i->x) - x, dy = static_cast<float>(i->y) - y;
    const float d = dx * dx + dy * dy;
    if (nearest ? d < bestDistance : d > bestDistance) {
      bestDistance = d;
      best = i;
    }
    return true;
  });
  return best;
}

}  // namespace

CInstance* Collision_InstanceNearest(float x, float y, int32_t target) {
  return Extreme(x, y, target, true);
}

CInstance* Collision_InstanceFurthest(float x, float y, int32_t target) {
  return Extreme(x, y, target, false);
}

float Collision_DistanceToObject(CInstance* self, CInstance* other, int32_t target) {
  CInstance* caller = CheckedCaller(self);
  float best = 1000000.0f;
  if (caller == nullptr) return best;
  if (target == kSelf) target = caller->id;
  if (target == kOther) target = other != nullptr ? other->id : kNoone;
  ForEachOfTarget(target, [&](CInstance* i) {
    if (!Live(i) || i == caller) return true;
    caller->ComputeBoundingBox();
    i->ComputeBoundingBox();
    float dx = 0.0f, dy = 0.0f;
    if (i->bboxRight < caller->bboxLeft)
      dx = static_cast<float>(caller->bboxLeft - i->bboxRight);
    else if (i->bboxLeft > caller->bboxRight)
      dx = static_cast<float>(i->bboxLeft - caller->bboxRight);
    if (i->bboxBottom < caller->bboxTop)
      dy = static_cast<float>(caller->bboxTop - i->bboxBottom);
    else if (i->bboxTop > caller->bboxBottom)
      dy = static_cast<float>(i->bboxTop - caller->bboxBottom);
    best = std::min(best, std::sqrt(dx * dx + dy * dy));
    return true;
  });
  return best;
}

double Collision_DistanceToPoint(CInstance* self, double x, double y) {
  CInstance* caller = CheckedCaller(self);
  if (caller == nullptr) return 0.0;
  caller->ComputeBoundingBox();
  const double dx = x < caller->bboxLeft    ? x - caller->bboxLeft
                    : x > caller->bboxRight ? x - caller->bboxRight
                                            : 0.0;
  const double dy = y < caller->bboxTop      ? y - caller->bboxTop
                    : y > caller->bboxBottom ? y - caller->bboxBottom
                                             : 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------------------
// Geometry

bool Collision_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
  return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

bool Collision_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                               float y3) {
  // Barycentric: u along V1->V3, v along V1->V2; the V2-V3 edge (u + v = 1) is outside.
  const float e2x = x2 - x1, e2y = y2 - y1, e3x = x3 - x1, e3y = y3 - y1;
  const float qx = px - x1, qy = py - y1;
  const float d22 = e2x * e2x + e2y * e2y, d33 = e3x * e3x + e3y * e3y, d23 = e2x * e3x + e2y * e3y;
  const float dq2 = qx * e2x + qy * e2y, dq3 = qx * e3x + qy * e3y;
  const float inverse = 1.0f / (d22 * d33 - d23 * d23);
  const float u = (d22 * dq3 - d23 * dq2) * inverse;
  const float v = (d33 * dq2 - d23 * dq3) * inverse;
  return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

bool Collision_PointInCircle(float px, float py, float cx, float cy, float radius) {
  const float dx = px - cx, dy = py - cy;
  return std::sqrt(dx * dx + dy * dy) <= radius;
}

int32_t Collision_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1,
                                       float dy1, float dx2, float dy2) {
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  if (dx1 > dx2) std::swap(dx1, dx2);
  if (dy1 > dy2) std::swap(dy1, dy2);
  if (dx1 <= sx1 && sx2 <= dx2 && dy1 <= sy1 && sy2 <= dy2) return 1;
  // A corner of one inside the other, or crossing edges: for axis-aligned rectangles, exactly
  // an overlap with the bounds included.
  return sx1 <= dx2 && dx1 <= sx2 && sy1 <= dy2 && dy1 <= sy2 ? 2 : 0;
}

int32_t Collision_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1,
                                      float y1, float x2, float y2, float x3, float y3) {
  const float rx[4] = {sx1, sx2, sx2, sx1}, ry[4] = {sy1, sy1, sy2, sy2};
  int32_t inside = 0;
  for (int32_t k = 0; k < 4; ++k)
    inside += Collision_PointInTriangle(rx[k], ry[k], x1, y1, x2, y2, x3, y3) ? 1 : 0;
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  // Separating axes: the two coordinate axes and the normals of the triangle's edges.
  const float tx[3] = {x1, x2, x3}, ty[3] = {y1, y2, y3};
  float axes[5][2] = {{1, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0}};
  for (int32_t k = 0; k < 3; ++k) {
    axes[2 + k][0] = -(ty[(k + 1) % 3] - ty[k]);
    axes[2 + k][1] = tx[(k + 1) % 3] - tx[k];
  }
  for (const auto& axis : axes) {
    float rmin = INFINITY, rmax = -INFINITY, tmin = INFINITY, tmax = -INFINITY;
    for (int32_t k = 0; k < 4; ++k) {
      const float p = rx[k] * axis[0] + ry[k] * axis[1];
      rmin = std::min(rmin, p);
      rmax = std::max(rmax, p);
    }
    for (int32_t k = 0; k < 3; ++k) {
      const float p = tx[k] * axis[0] + ty[k] * axis[1];
      tmin = std::min(tmin, p);
      tmax = std::max(tmax, p);
    }
    if (rmax <= tmin || tmax <= rmin) return 0;
  }
  return 2;
}

int32_t Collision_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy,
                                    float radius) {
  // The corners as given: the clamp into [sx1, sx2] x [sy1, sy2] is not reordered.
  const float nx = cx < sx1 ? sx1 : cx > sx2 ? sx2 : cx;
  const float ny = cy < sy1 ? sy1 : cy > sy2 ? sy2 : cy;
  const float r2 = radius * radius;
  if ((nx - cx) * (nx - cx) + (ny - cy) * (ny - cy) > r2) return 0;
  const float rx[4] = {sx1, sx2, sx2, sx1}, ry[4] = {sy1, sy1, sy2, sy2};
  for (int32_t k = 0; k < 4; ++k) {
    if ((rx[k] - cx) * (rx[k] - cx) + (ry[k] - cy) * (ry[k] - cy) > r2) return 2;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Built-ins

namespace {

// A target argument: a number, or in reference mode the instance itself.
int32_t TargetArg(const RValue* args, int index) {
  const RValue& v = args[index];
  if (v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->type == OBJECT_INSTANCE)
    return static_cast<CInstance*>(v.obj)->id;
  return Arg_GetInt32(args, index);
}

void SetId(RValue& result, const CInstance* i) {
  RValue_SetReal(result, i != nullptr ? i->id : kNoone);
}

// The list form's run: the list looked up first (a bad index raises and changes nothing), the
// query's hits, then the count as the result.
template <typename Query>
void RunList(RValue& result, const RValue* args, int listArg, bool ordered, double rx, double ry,
             Query query) {
  CDS_List* out = DsList_Get(Arg_GetInt32(args, listArg));
  if (out == nullptr) return;
  Hits hits;
  query(&hits);
  FillList(out, hits, ordered, rx, ry);
  RValue_SetReal(result, static_cast<double>(hits.size()));
}

float F(const RValue* args, int k) {
  return Arg_GetFloat(args, k);
}

void F_CollisionPoint(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_Point(self, F(a, 0), F(a, 1), TargetArg(a, 2), Arg_GetBool(a, 3),
                           Arg_GetBool(a, 4), nullptr));
}

void F_CollisionPointList(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  RunList(r, a, 5, Arg_GetBool(a, 6), F(a, 0), F(a, 1), [&](Hits* hits) {
    Collision_Point(self, F(a, 0), F(a, 1), TargetArg(a, 2), Arg_GetBool(a, 3), Arg_GetBool(a, 4),
                    hits);
  });
}

void F_CollisionRectangle(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_Rectangle(self, F(a, 0), F(a, 1), F(a, 2), F(a, 3), TargetArg(a, 4),
                               Arg_GetBool(a, 5), Arg_GetBool(a, 6), nullptr));
}

void F_CollisionRectangleList(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  const double cx = (static_cast<double>(F(a, 0)) + F(a, 2)) / 2;
  const double cy = (static_cast<double>(F(a, 1)) + F(a, 3)) / 2;
  RunList(r, a, 7, Arg_GetBool(a, 8), cx, cy, [&](Hits* hits) {
    Collision_Rectangle(self, F(a, 0), F(a, 1), F(a, 2), F(a, 3), TargetArg(a, 4),
                        Arg_GetBool(a, 5), Arg_GetBool(a, 6), hits);
  });
}

void F_CollisionCircle(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  const float x = F(a, 0), y = F(a, 1), radius = F(a, 2);
  SetId(r, Collision_Ellipse(self, x - radius, y - radius, x + radius, y + radius, TargetArg(a, 3),
                             Arg_GetBool(a, 4), Arg_GetBool(a, 5), nullptr));
}

void F_CollisionCircleList(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  const float x = F(a, 0), y = F(a, 1), radius = F(a, 2);
  RunList(r, a, 6, Arg_GetBool(a, 7), x, y, [&](Hits* hits) {
    Collision_Ellipse(self, x - radius, y - radius, x + radius, y + radius, TargetArg(a, 3),
                      Arg_GetBool(a, 4), Arg_GetBool(a, 5), hits);
  });
}

void F_CollisionEllipse(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_Ellipse(self, F(a, 0), F(a, 1), F(a, 2), F(a, 3), TargetArg(a, 4),
                             Arg_GetBool(a, 5), Arg_GetBool(a, 6), nullptr));
}

void F_CollisionEllipseList(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  const double cx = (static_cast<double>(F(a, 0)) + F(a, 2)) / 2;
  const double cy = (static_cast<double>(F(a, 1)) + F(a, 3)) / 2;
  RunList(r, a, 7, Arg_GetBool(a, 8), cx, cy, [&](Hits* hits) {
    Collision_Ellipse(self, F(a, 0), F(a, 1), F(a, 2), F(a, 3), TargetArg(a, 4), Arg_GetBool(a, 5),
                      Arg_GetBool(a, 6), hits);
  });
}

void F_CollisionLine(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_Line(self, F(a, 0), F(a, 1), F(a, 2), F(a, 3), TargetArg(a, 4),
                          Arg_GetBool(a, 5), Arg_GetBool(a, 6), nullptr));
}

void F_CollisionLineList(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  RunList(r, a, 7, Arg_GetBool(a, 8), F(a, 0), F(a, 1), [&](Hits* hits) {
    Collision_Line(self, F(a, 0), F(a, 1), F(a, 2), F(a, 3), TargetArg(a, 4), Arg_GetBool(a, 5),
                   Arg_GetBool(a, 6), hits);
  });
}

void F_InstancePlace(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_InstancePlace(self, F(a, 0), F(a, 1), TargetArg(a, 2), nullptr));
}

void F_InstancePlaceList(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  RunList(r, a, 3, Arg_GetBool(a, 4), F(a, 0), F(a, 1), [&](Hits* hits) {
    Collision_InstancePlace(self, F(a, 0), F(a, 1), TargetArg(a, 2), hits);
  });
}

void F_InstancePosition(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_InstancePosition(F(a, 0), F(a, 1), TargetArg(a, 2), nullptr));
}

void F_InstancePositionList(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RunList(r, a, 3, Arg_GetBool(a, 4), F(a, 0), F(a, 1),
          [&](Hits* hits) { Collision_InstancePosition(F(a, 0), F(a, 1), TargetArg(a, 2), hits); });
}

void F_PlaceMeeting(RValue& r, CInstance* self, CInstance* other, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_PlaceMeeting(self, other, TargetArg(a, 2), F(a, 0), F(a, 1)) ? 1 : 0);
}

void F_PlaceEmpty(RValue& r, CInstance* self, CInstance*, int32_t argc, RValue* a) {
  const int32_t target = argc == 3 ? TargetArg(a, 2) : kAll;
  RValue_SetReal(r, Collision_PlaceEmpty(self, F(a, 0), F(a, 1), target) ? 1 : 0);
}

void F_PlaceFree(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_PlaceFree(self, F(a, 0), F(a, 1)) ? 1 : 0);
}

void F_PositionMeeting(RValue& r, CInstance* self, CInstance* other, int32_t, RValue* a) {
  RValue_SetBool(r, Collision_PositionMeeting(self, other, F(a, 0), F(a, 1), TargetArg(a, 2)));
}

void F_PositionEmpty(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_PositionEmpty(F(a, 0), F(a, 1), kAll) ? 0 : 1);
}

void F_InstanceNearest(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_InstanceNearest(F(a, 0), F(a, 1), TargetArg(a, 2)));
}

void F_InstanceFurthest(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetId(r, Collision_InstanceFurthest(F(a, 0), F(a, 1), TargetArg(a, 2)));
}

void F_DistanceToObject(RValue& r, CInstance* self, CInstance* other, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_DistanceToObject(self, other, TargetArg(a, 0)));
}

void F_DistanceToPoint(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_DistanceToPoint(self, Arg_GetReal(a, 0), Arg_GetReal(a, 1)));
}

void F_PointInRectangle(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r,
                 Collision_PointInRectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5)));
}

void F_PointInTriangle(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_PointInTriangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5),
                                              F(a, 6), F(a, 7)));
}

void F_PointInCircle(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_PointInCircle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)));
}

void F_RectangleInRectangle(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_RectangleInRectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4),
                                                   F(a, 5), F(a, 6), F(a, 7)));
}

void F_RectangleInTriangle(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_RectangleInTriangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4),
                                                  F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9)));
}

void F_RectangleInCircle(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Collision_RectangleInCircle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4),
                                                F(a, 5), F(a, 6)));
}

constexpr BuiltinListEntry kRows[] = {
    {"collision_point", F_CollisionPoint, 5},
    {"collision_point_list", F_CollisionPointList, 7},
    {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_rectangle_list", F_CollisionRectangleList, 9},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_circle_list", F_CollisionCircleList, 8},
    {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_ellipse_list", F_CollisionEllipseList, 9},
    {"collision_line", F_CollisionLine, 7},
    {"collision_line_list", F_CollisionLineList, 9},
    {"instance_place", F_InstancePlace, 3},
    {"instance_place_list", F_InstancePlaceList, 5},
    {"instance_position", F_InstancePosition, 3},
    {"instance_position_list", F_InstancePositionList, 5},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_free", F_PlaceFree, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_empty", F_PositionEmpty, 2},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"distance_to_object", F_DistanceToObject, 1},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"point_in_rectangle", F_PointInRectangle, 6},
    {"point_in_triangle", F_PointInTriangle, 8},
    {"point_in_circle", F_PointInCircle, 5},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10},
    {"rectangle_in_circle", F_RectangleInCircle, 7},
};

}  // namespace

void Collision_RegisterQueries() {
  Function_RegisterTable(kRows);
}
