// Motion planning built-ins: grid rows over the path library's grids (cells from rectangles and
// instances, routes written into paths, drawing, copies into ds grids), and the linear and
// potential planners with their path forms.
#include "room/motion_planning.h"

#include <cmath>
#include <vector>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "path/mp_grid.h"
#include "path/path.h"
#include "room/collision_queries.h"
#include "room/instance.h"
#include "room/instance_lists.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "sprite/sprite.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kAll = -3;
constexpr const char* kNoPath = "Trying to assign to a non-existing path.";

PotentialSettings g_settings;

bool IsInstance(const CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE;
}

// The shared free test with the caller placed at (x, y).
bool Free(CInstance* self, float x, float y, bool checkAll, int32_t object) {
  if (object != kAll) return Collision_InstancePlace(self, x, y, object, nullptr) == nullptr;
  return checkAll ? Collision_PlaceEmpty(self, x, y, kAll) : Collision_PlaceFree(self, x, y);
}

// Degrees from one point to another, 0 right and 90 up (y grows downwards).
float DirectionTo(float dx, float dy) {
  if (dx == 0.0f) return dy < 0.0f ? 90.0f : dy > 0.0f ? 270.0f : 0.0f;
  return std::atan2(-dy, dx) * 180.0f / kPi;
}

float Wrap360(float a) {
  float d = std::fmod(a, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}

// Straight-line length of a point list, accumulated as the path's own rebuild does.
struct RouteLength {
  float total = 0.0f;
  void Add(const std::vector<PathPoint>& points) {
    if (points.size() < 2) return;
    const PathPoint& a = points[points.size() - 2];
    const PathPoint& b = points.back();
    total += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  }
};

// Keeps the caller's position and direction for a planner's path form.
class KeepPlace {
 public:
  explicit KeepPlace(CInstance* i) : i_(i), x_(i->x), y_(i->y), direction_(i->direction) {}
  ~KeepPlace() {
    i_->SetPosition(x_, y_);
    i_->SetDirection(direction_);
  }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;

 private:
  CInstance* i_;
  double x_, y_;
  float direction_;
};

void WritePath(CPath& path, std::vector<PathPoint> points) {
  path.Clear();
  path.SetKind(0);
  path.SetClosed(false);
  path.SetPoints(std::move(points));
}

PathPoint Here(const CInstance* i) {
  return {static_cast<float>(i->x), static_cast<float>(i->y), 100.0f};
}

bool LinearPath(CInstance* i, CPath& path, float xGoal, float yGoal, float stepSize, bool checkAll,
                int32_t object) {
  if (stepSize <= 0.0f) return false;
  KeepPlace keep(i);
  // The route is collected and written once: a rebuild per point would make long routes
  // quadratic.
  std::vector<PathPoint> points;
  bool reached = false;
  for (;;) {
    points.push_back(Here(i));
    const double x = i->x, y = i->y;
    if (Motion_PlanLinearStep(i, xGoal, yGoal, stepSize, checkAll, object)) {
      points.push_back({xGoal, yGoal, 100.0f});
      reached = true;
      break;
    }
    if (i->x == x && i->y == y) break;
  }
  WritePath(path, std::move(points));
  return reached;
}

bool PotentialPath(CInstance* i, CPath& path, float xGoal, float yGoal, float stepSize,
                   float factor, bool checkAll, int32_t object) {
  if (factor < 1.0f || stepSize <= 0.0f) return false;
  KeepPlace keep(i);
  const float dx = xGoal - static_cast<float>(i->x), dy = yGoal - static_cast<float>(i->y);
  const float limit = std::sqrt(dx * dx + dy * dy) * factor;
  std::vector<PathPoint> points{Here(i)};
  RouteLength length;
  int32_t unchanged = 0;
  bool reached = false;
  for (;;) {
    const bool arrived = Motion_PlanPotentialStep(i, xGoal, yGoal, stepSize, checkAll, object);
    points.push_back(Here(i));
    const float before = length.total;
    length.Add(points);
    if (arrived) {
      points.push_back({xGoal, yGoal, 100.0f});
      reached = true;
      break;
    }
    if (length.total > limit) break;
    unchanged = length.total == before ? unchanged + 1 : 0;
    if (unchanged > 100) break;
  }
  WritePath(path, std::move(points));
  return reached;
}

// ---------------------------------------------------------------------------
// Grid rows: every one ignores a grid index that is out of range or destroyed.

void Real(RValue& r, double v) {
  RValue_SetReal(r, v);
}

CGrid* GridArg(const RValue* a) {
  return MPGrid_Get(Arg_GetInt32(a, 0));
}

void F_GridCreate(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  Real(r, -1);
  const int32_t h = Arg_GetInt32(a, 2), v = Arg_GetInt32(a, 3);
  const int32_t w = Arg_GetInt32(a, 4), ht = Arg_GetInt32(a, 5);
  const int32_t grid = MPGrid_Create(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), h, v, w, ht);
  if (grid < 0) {
    return Error_Runtime(
        "mp_grid_create: %d x %d cells of %d x %d pixels is not a grid (counts and sizes must be "
        "positive, at most %lld cells)",
        h, v, w, ht, static_cast<long long>(kMPGridMaxCells));
  }
  Real(r, grid);
}
void F_GridDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  MPGrid_Destroy(Arg_GetInt32(a, 0));
}
void F_GridClearAll(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CGrid* g = GridArg(a)) g->ClearAll();
}
template <int32_t Value>
void F_GridCell(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CGrid* g = GridArg(a)) g->SetCell(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Value);
}
void F_GridGetCell(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CGrid* g = GridArg(a);
  Real(r, g != nullptr ? g->GetCell(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2)) : -1);
}
template <int32_t Value>
void F_GridRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CGrid* g = GridArg(a))
    g->SetRectangle(Arg_GetInt32(a, 1), Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4),
                    Value);
}

void AddInstance(CGrid& g, CInstance* i, bool precise) {
  i->ComputeBoundingBox();
  int32_t h0, v0, h1, v1;
  if (!g.CellRange(i->bboxLeft, i->bboxTop, i->bboxRight, i->bboxBottom, &h0, &v0, &h1, &v1))
    return;
  const CSprite* sprite = Sprite_Get(i->spriteIndex);
  const bool whole = !precise && (i->maskIndex >= 0 || sprite == nullptr || !sprite->rotatedRect);
  for (int32_t h = h0; h <= h1; ++h) {
    for (int32_t v = v0; v <= v1; ++v) {
      if (g.GetCell(h, v) == -1) continue;
      if (!whole) {
        const float x1 = static_cast<float>(int64_t{g.Left()} + int64_t{h} * g.CellWidth());
        const float y1 = static_cast<float>(int64_t{g.Top()} + int64_t{v} * g.CellHeight());
        const float x2 = x1 + static_cast<float>(g.CellWidth() - 1);
        const float y2 = y1 + static_cast<float>(g.CellHeight() - 1);
        if (!i->CollisionRectangle(x1, y1, x2, y2, true)) continue;
      }
      g.SetCell(h, v, -1);
    }
  }
}

void F_GridAddInstances(RValue&, CInstance* self, CInstance* other, int32_t, RValue* a) {
  CGrid* g = GridArg(a);
  if (g == nullptr) return;
  const bool precise = Arg_GetBool(a, 2);
  Instance_ForEachLive(Arg_GetInt32(a, 1), self, other, [&](CInstance* i) {
    AddInstance(*g, i, precise);
    return true;
  });
}

void F_GridPath(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  CGrid* g = GridArg(a);
  CPath* path = Path_Get(Arg_GetInt32(a, 1));
  if (path == nullptr) return Error_Runtime("%s", kNoPath);
  Real(r, 0);
  if (g == nullptr) return;
  Real(r, g->FindPath(*path, Arg_GetInt32(a, 2), Arg_GetInt32(a, 3), Arg_GetInt32(a, 4),
                      Arg_GetInt32(a, 5), Arg_GetBool(a, 6))
              ? 1
              : 0);
}

void F_GridDraw(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (const CGrid* g = GridArg(a)) g->Draw();
}

void F_GridToDsGrid(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  const CGrid* g = GridArg(a);
  CDS_Grid* ds = DsGrid_Find(Arg_GetInt32(a, 1));
  if (g == nullptr || ds == nullptr) return Error_Runtime("Invalid source or destination grid");
  if (ds->width != g->HCells() || ds->height != g->VCells())
    return Error_Runtime("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  for (int32_t h = 0; h < g->HCells(); ++h) {
    for (int32_t v = 0; v < g->VCells(); ++v)
      RValue_SetReal(*ds->Cell(h, v), g->GetCell(h, v));
  }
}

// ---------------------------------------------------------------------------
// Planner rows: the step forms act on the caller, the path forms keep its place.

float F(const RValue* a, int k) {
  return Arg_GetFloat(a, k);
}

template <bool Potential, bool Object>
void F_Step(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  Real(r, 0);
  if (!IsInstance(self)) return;
  const bool checkAll = Object ? false : Arg_GetBool(a, 3);
  const int32_t object = Object ? Arg_GetInt32(a, 3) : kAll;
  const bool done =
      Potential ? Motion_PlanPotentialStep(self, F(a, 0), F(a, 1), F(a, 2), checkAll, object)
                : Motion_PlanLinearStep(self, F(a, 0), F(a, 1), F(a, 2), checkAll, object);
  Real(r, done ? 1 : 0);
}

template <bool Object>
void F_LinearPath(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  CPath* path = Path_Get(Arg_GetInt32(a, 0));
  if (path == nullptr) return Error_Runtime("%s", kNoPath);
  Real(r, 0);
  if (!IsInstance(self)) return;
  const bool checkAll = Object ? false : Arg_GetBool(a, 4);
  const int32_t object = Object ? Arg_GetInt32(a, 4) : kAll;
  Real(r, LinearPath(self, *path, F(a, 1), F(a, 2), F(a, 3), checkAll, object) ? 1 : 0);
}

template <bool Object>
void F_PotentialPath(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) {
  CPath* path = Path_Get(Arg_GetInt32(a, 0));
  if (path == nullptr) return Error_Runtime("%s", kNoPath);
  Real(r, 0);
  if (!IsInstance(self)) return;
  const bool checkAll = Object ? false : Arg_GetBool(a, 5);
  const int32_t object = Object ? Arg_GetInt32(a, 5) : kAll;
  Real(r, PotentialPath(self, *path, F(a, 1), F(a, 2), F(a, 3), F(a, 4), checkAll, object) ? 1 : 0);
}

void F_PotentialSettings(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  g_settings.maxRotation = std::max(1.0f, F(a, 0));
  g_settings.rotationStep = std::max(1.0f, F(a, 1));
  g_settings.ahead = std::max(1.0f, F(a, 2));
  g_settings.rotateOnSpot = Arg_GetBool(a, 3);
}

constexpr BuiltinListEntry kRows[] = {
    {"mp_grid_create", F_GridCreate, 6},
    {"mp_grid_destroy", F_GridDestroy, 1},
    {"mp_grid_clear_all", F_GridClearAll, 1},
    {"mp_grid_clear_cell", F_GridCell<0>, 3},
    {"mp_grid_clear_rectangle", F_GridRectangle<0>, 5},
    {"mp_grid_add_cell", F_GridCell<-1>, 3},
    {"mp_grid_get_cell", F_GridGetCell, 3},
    {"mp_grid_add_rectangle", F_GridRectangle<-1>, 5},
    {"mp_grid_add_instances", F_GridAddInstances, 3},
    {"mp_grid_path", F_GridPath, 7},
    {"mp_grid_draw", F_GridDraw, 1},
    {"mp_grid_to_ds_grid", F_GridToDsGrid, 2},
    {"mp_linear_step", F_Step<false, false>, 4},
    {"mp_linear_step_object", F_Step<false, true>, 4},
    {"mp_linear_path", F_LinearPath<false>, 5},
    {"mp_linear_path_object", F_LinearPath<true>, 5},
    {"mp_potential_step", F_Step<true, false>, 4},
    {"mp_potential_step_object", F_Step<true, true>, 4},
    {"mp_potential_path", F_PotentialPath<false>, 6},
    {"mp_potential_path_object", F_PotentialPath<true>, 6},
    {"mp_potential_settings", F_PotentialSettings, 4},
};

}  // namespace

PotentialSettings& Motion_PotentialSettings() {
  return g_settings;
}

bool Motion_PlanLinearStep(CInstance* i, float xGoal, float yGoal, float stepSize, bool checkAll,
                           int32_t object) {
  const auto x = static_cast<float>(i->x), y = static_cast<float>(i->y);
  if (x == xGoal && y == yGoal) return true;
  const float dx = xGoal - x, dy = yGoal - y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const bool within = stepSize >= d;
  const float tx = within ? xGoal : x + dx * stepSize / d;
  const float ty = within ? yGoal : y + dy * stepSize / d;
  if (Free(i, tx, ty, checkAll, object)) {
    i->SetDirection(DirectionTo(tx - x, ty - y));
    i->SetPosition(tx, ty);
  }
  return within;
}

bool Motion_PlanPotentialStep(CInstance* i, float xGoal, float yGoal, float stepSize, bool checkAll,
                              int32_t object) {
  const auto x = static_cast<float>(i->x), y = static_cast<float>(i->y);
  if (x == xGoal && y == yGoal) return true;
  const float dx = xGoal - x, dy = yGoal - y;
  if (stepSize >= std::sqrt(dx * dx + dy * dy)) {
    if (Free(i, xGoal, yGoal, checkAll, object)) {
      i->SetDirection(DirectionTo(dx, dy));
      i->SetPosition(xGoal, yGoal);
    }
    return true;
  }
  const PotentialSettings& s = g_settings;
  const float goal = DirectionTo(dx, dy);
  auto attempt = [&](float a) {
    a = Wrap360(a);
    float diff = std::fabs(a - Wrap360(i->direction));
    if (diff > 180.0f) diff = 360.0f - diff;
    if (diff > s.maxRotation) return false;
    const float r = a * kPi / 180.0f;
    const float ux = std::cos(r), uy = -std::sin(r);
    const float far = s.ahead * stepSize;
    if (!Free(i, x + ux * far, y + uy * far, checkAll, object) ||
        !Free(i, x + ux * stepSize, y + uy * stepSize, checkAll, object))
      return false;
    i->SetDirection(a);
    i->SetPosition(x + ux * stepSize, y + uy * stepSize);
    return true;
  };
  for (float turn = 0.0f; turn < 180.0f; turn += s.rotationStep) {
    if (attempt(goal - turn) || attempt(goal + turn)) return false;
  }
  if (s.rotateOnSpot) i->SetDirection(i->direction + s.maxRotation);
  return false;
}

void Motion_RegisterPlanning() {
  Function_RegisterTable(kRows);
}

void Motion_ResetPlanning() {
  g_settings = PotentialSettings{};
  MPGrid_FreeAll();
}
