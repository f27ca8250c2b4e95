// Motion planning through the built-ins: grid routes (refusals, the diagonal rule, the reset of
// the distance field), cells from rectangles and instances, the grid table, ds grid copies and
// drawing through the seam, and the linear and potential planners over 16-pixel boxes.
#include "room/motion_planning.h"

#include <cmath>

#include "data/ds.h"
#include "data/ds_containers.h"
#include "event_fixture.h"
#include "host/paths.h"
#include "path/mp_grid.h"
#include "path/path.h"
#include "room/collision_queries.h"
#include "sprite/sprite.h"
#include "support/registry_call.h"
#include "support/test_sprite.h"

namespace {

using hosttest::EventTest;

class MotionPlanningTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    DS_Init();
    Motion_RegisterPlanning();
    PathBuiltins_RegisterResources();
    Instance_LastId() = 100000;
    box_ = test::MakeSprite(16, 16);
    object_ = Object("o", {});
    Object_Get(object_)->spriteIndex = box_;
  }
  void TearDown() override {
    Motion_ResetPlanning();
    Path_FreeAll();
    Path_DrawHooks() = PathDrawHooks{};
    DS_Shutdown();
    Sprite_FreeAll();
    EventTest::TearDown();
  }
  double Call(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    std::vector<RValue> values;
    for (double v : args) {
      RValue r;
      RValue_SetReal(r, v);
      values.push_back(r);
    }
    return test::RegistryCall(name, std::move(values), self).real;
  }
  std::string ErrorOf(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    try {
      Call(name, std::move(args), self);
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
  int32_t box_ = -1, object_ = -1;
};

// A 10 x 10 grid of 10-pixel cells at (0, 0) with a wall down column 4 from row 0 to row 7.
TEST_F(MotionPlanningTest, GridRoutesAsATable) {
  const double g = Call("mp_grid_create", {0, 0, 10, 10, 10, 10});
  Call("mp_grid_add_rectangle", {g, 40, 0, 49, 79});
  const double p = Call("path_add", {});
  struct Case {
    const char* name;
    std::vector<double> ends;  // xstart, ystart, xgoal, ygoal
    bool diagonal;
    double found;
    size_t points;  // of the route, when found
  } cases[] = {
      {"start outside", {-1, 5, 95, 5}, false, 0, 0},
      {"goal outside", {5, 5, 100, 5}, false, 0, 0},
      {"start on a forbidden cell", {45, 5, 95, 5}, false, 0, 0},
      {"goal on a forbidden cell", {5, 5, 41, 79}, false, 0, 0},
      {"one cell", {1, 1, 8, 9}, false, 1, 2},
      {"around the wall", {5, 5, 95, 5}, false, 1, 0},
      {"around the wall, diagonally", {5, 5, 95, 5}, true, 1, 0},
      {"straight along a row", {5, 95, 95, 95}, true, 1, 10},
  };
  for (const Case& k : cases) {
    Call("path_clear_points", {p});
    Call("path_add_point", {p, 7, 7, 50});
    const double found = Call("mp_grid_path", {g, p, k.ends[0], k.ends[1], k.ends[2], k.ends[3],
                                               double(k.diagonal)});
    EXPECT_EQ(found, k.found) << k.name;
    const CPath* path = Path_Get(static_cast<int32_t>(p));
    // Every free cell reads 0 again, and the wall is whole.
    for (int h = 0; h < 10; ++h) {
      for (int v = 0; v < 10; ++v)
        ASSERT_EQ(Call("mp_grid_get_cell", {g, double(h), double(v)}), h == 4 && v < 8 ? -1 : 0)
            << k.name << " cell " << h << "," << v;
    }
    if (k.found == 0) {
      ASSERT_EQ(path->GetPointCount(), 1) << k.name;  // unchanged
      EXPECT_EQ(path->GetPoint(0).speed, 50) << k.name;
      continue;
    }
    EXPECT_FALSE(path->IsClosed()) << k.name;
    EXPECT_EQ(path->GetKind(), 0u) << k.name;
    const int32_t n = path->GetPointCount();
    if (k.points != 0) {
      EXPECT_EQ(size_t(n), k.points) << k.name;
    }
    EXPECT_EQ(path->GetPoint(0).x, k.ends[0]) << k.name;
    EXPECT_EQ(path->GetPoint(0).y, k.ends[1]) << k.name;
    EXPECT_EQ(path->GetPoint(n - 1).x, k.ends[2]) << k.name;
    EXPECT_EQ(path->GetPoint(n - 1).y, k.ends[3]) << k.name;
    // Consecutive cells touch; a diagonal step has both cells beside it free.
    for (int32_t i = 1; i < n; ++i) {
      const int hx0 = int(path->GetPoint(i - 1).x) / 10, hy0 = int(path->GetPoint(i - 1).y) / 10;
      const int hx1 = int(path->GetPoint(i).x) / 10, hy1 = int(path->GetPoint(i).y) / 10;
      ASSERT_LE(std::abs(hx1 - hx0) + std::abs(hy1 - hy0), k.diagonal ? 2 : 1) << k.name << i;
      ASSERT_LE(std::abs(hx1 - hx0), 1) << k.name << i;
      ASSERT_LE(std::abs(hy1 - hy0), 1) << k.name << i;
      EXPECT_NE(Call("mp_grid_get_cell", {g, double(hx1), double(hy1)}), -1) << k.name << i;
      if (hx0 != hx1 && hy0 != hy1) {
        EXPECT_EQ(Call("mp_grid_get_cell", {g, double(hx1), double(hy0)}), 0) << k.name << i;
        EXPECT_EQ(Call("mp_grid_get_cell", {g, double(hx0), double(hy1)}), 0) << k.name << i;
      }
    }
  }
  // Around the wall orthogonally: 8 rows down, 9 columns across, 8 rows up, so 25 steps and 26
  // points; diagonals save some.
  Call("mp_grid_path", {g, p, 5, 5, 95, 5, 0});
  const int32_t orthogonal = Path_Get(static_cast<int32_t>(p))->GetPointCount();
  Call("mp_grid_path", {g, p, 5, 5, 95, 5, 1});
  EXPECT_LT(Path_Get(static_cast<int32_t>(p))->GetPointCount(), orthogonal);
  EXPECT_EQ(orthogonal, 26);
}

TEST_F(MotionPlanningTest, CellsRectanglesAndTheGridTable) {
  const double g = Call("mp_grid_create", {100, 50, 4, 3, 10, 10});
  struct Case {
    const char* builtin;
    std::vector<double> args;
    double expected;
  } reads[] = {
      {"mp_grid_get_cell", {g, 4, 0}, -1},
      {"mp_grid_get_cell", {g, -1, 0}, -1},
      {"mp_grid_get_cell", {g, 0, 3}, -1},
      {"mp_grid_get_cell", {99, 0, 0}, -1},
      {"mp_grid_get_cell", {g, 3, 2}, 0},
  };
  for (const Case& k : reads)
    EXPECT_EQ(Call(k.builtin, k.args), k.expected) << k.args[1] << "," << k.args[2];
  // Ends less than one cell left of the grid: (95 - 100) / 10 truncates to column 0.
  Call("mp_grid_add_rectangle", {g, 92, 55, 95, 55});
  EXPECT_EQ(Call("mp_grid_get_cell", {g, 0, 0}), -1);
  EXPECT_EQ(Call("mp_grid_get_cell", {g, 1, 0}), 0);
  Call("mp_grid_add_rectangle", {g, 0, 0, 50, 40});  // wholly outside: nothing
  Call("mp_grid_add_cell", {g, 9, 9});               // outside: ignored
  Call("mp_grid_add_cell", {g, 3, 2});
  EXPECT_EQ(Call("mp_grid_get_cell", {g, 3, 2}), -1);
  Call("mp_grid_clear_rectangle", {g, 1000, 1000, 0, 0});
  EXPECT_EQ(Call("mp_grid_get_cell", {g, 3, 2}), 0);
  EXPECT_EQ(Call("mp_grid_get_cell", {g, 0, 0}), 0);

  // Instances mark the cells their boxes cover.
  Make(object_, 112, 62);  // box 112..127 x 62..77: columns 1-2, rows 1-2
  Call("mp_grid_add_instances", {g, double(object_), 0});
  for (int h = 0; h < 4; ++h) {
    for (int v = 0; v < 3; ++v)
      EXPECT_EQ(Call("mp_grid_get_cell", {g, double(h), double(v)}),
                (h == 1 || h == 2) && v >= 1 ? -1 : 0)
          << h << "," << v;
  }

  // Copies into a ds grid of the same size only.
  const double same = DsGrid_Create(4, 3), other = DsGrid_Create(3, 4);
  Call("mp_grid_to_ds_grid", {g, same});
  EXPECT_EQ(DsGrid_Find(int32_t(same))->Cell(1, 2)->real, -1);
  EXPECT_EQ(DsGrid_Find(int32_t(same))->Cell(0, 0)->real, 0);
  EXPECT_EQ(ErrorOf("mp_grid_to_ds_grid", {g, other}),
            "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  EXPECT_EQ(ErrorOf("mp_grid_to_ds_grid", {g, 77}), "Invalid source or destination grid");

  // Slots are reused; refused grids give -1 with an error, never a division by zero.
  Call("mp_grid_destroy", {g});
  Call("mp_grid_destroy", {g});
  EXPECT_EQ(MPGrid_CountAllocated(), 0);
  EXPECT_EQ(Call("mp_grid_create", {0, 0, 2, 2, 8, 8}), 0);
  for (std::vector<double> bad : {std::vector<double>{0, 0, 2, 2, 0, 8},
                                  {0, 0, 2, 2, 8, -1},
                                  {0, 0, 0, 2, 8, 8},
                                  {0, 0, 65536, 65536, 1, 1}}) {
    double result = 0;
    std::string error;
    try {
      std::vector<RValue> values;
      for (double v : bad) {
        RValue r;
        RValue_SetReal(r, v);
        values.push_back(r);
      }
      ErrorSuppressScope quiet;
      result = test::RegistryCall("mp_grid_create", std::move(values)).real;
    } catch (const KZTKLException& e) {
      error = e.Message();
    }
    EXPECT_EQ(result, -1) << bad[2] << " " << bad[4];
  }
  EXPECT_NE(ErrorOf("mp_grid_create", {0, 0, 2, 2, 0, 8}).find("mp_grid_create"),
            std::string::npos);
  EXPECT_EQ(MPGrid_CountAllocated(), 1);
}

std::vector<std::pair<float, uint32_t>> g_rects;

TEST_F(MotionPlanningTest, GridDrawsItsCellsThroughTheSeam) {
  Path_DrawHooks().rectangle = [](float x1, float, float, float, uint32_t colour) {
    g_rects.push_back({x1, colour});
  };
  const double g = Call("mp_grid_create", {10, 0, 2, 1, 8, 8});
  Call("mp_grid_add_cell", {g, 1, 0});
  g_rects.clear();
  Call("mp_grid_draw", {g});
  ASSERT_EQ(g_rects.size(), 2u);
  EXPECT_EQ(g_rects[0], std::make_pair(10.0f, 32768u));
  EXPECT_EQ(g_rects[1], std::make_pair(18.0f, 255u));
}

TEST_F(MotionPlanningTest, LinearAndPotentialPlanners) {
  CInstance* m = Make(object_, 0, 0);
  CInstance* wall = Make(object_, 40, 0);
  wall->SetSolid(true);
  struct Case {
    const char* name;
    double x, y;
    std::vector<double> args;  // xgoal, ygoal, stepsize, checkall
    double answer, ex, ey;
  } cases[] = {
      {"blocked goal within one step: 1, no move", 20, 0, {40, 0, 30, 0}, 1, 20, 0},
      {"free goal within one step", 0, 100, {10, 100, 30, 0}, 1, 10, 100},
      {"one step towards a far goal", 0, 100, {100, 100, 4, 0}, 0, 4, 100},
      {"at the goal", 5, 5, {5, 5, 4, 0}, 1, 5, 5},
      {"a step into the wall is refused", 20, 0, {100, 0, 10, 0}, 0, 20, 0},
  };
  for (const Case& k : cases) {
    m->SetPosition(k.x, k.y);
    EXPECT_EQ(Call("mp_linear_step", k.args, m), k.answer) << k.name;
    EXPECT_EQ(m->x, k.ex) << k.name;
    EXPECT_EQ(m->y, k.ey) << k.name;
  }
  // The object form sees non-solid instances too.
  wall->SetSolid(false);
  m->SetPosition(20, 0);
  EXPECT_EQ(Call("mp_linear_step_object", {100, 0, 10, double(object_)}, m), 0);
  EXPECT_EQ(m->x, 20);
  EXPECT_EQ(Call("mp_linear_step", {100, 0, 10, 0}, m), 0);  // place_free ignores it
  EXPECT_EQ(m->x, 30);
  wall->SetSolid(true);

  Call("mp_potential_settings", {0, 0, 0, 0});
  const PotentialSettings& s = Motion_PotentialSettings();
  EXPECT_EQ(s.maxRotation, 1);
  EXPECT_EQ(s.rotationStep, 1);
  EXPECT_EQ(s.ahead, 1);
  EXPECT_FALSE(s.rotateOnSpot);
  Call("mp_potential_settings", {30, 10, 3, 1});

  const double p = Call("path_add", {});
  m->SetPosition(0, 0);
  m->SetDirection(45);
  EXPECT_EQ(Call("mp_potential_path", {p, 100, 0, 4, 0.5, 0}, m), 0);
  EXPECT_EQ(Call("path_get_number", {p}), 0);  // refused before the path was touched
  // Around the wall: the route reaches the goal; the caller stays where it was.
  EXPECT_EQ(Call("mp_potential_path", {p, 100, 0, 4, 4, 0}, m), 1);
  EXPECT_EQ(m->x, 0);
  EXPECT_EQ(m->y, 0);
  EXPECT_EQ(m->direction, 45);
  const CPath* route = Path_Get(int32_t(p));
  EXPECT_EQ(route->GetPoint(route->GetPointCount() - 1).x, 100);
  EXPECT_EQ(route->GetPoint(0).x, 0);
  // The linear planner stops at the wall.
  EXPECT_EQ(Call("mp_linear_path", {p, 100, 0, 4, 0}, m), 0);
  EXPECT_EQ(m->x, 0);
  EXPECT_EQ(Call("path_get_point_x", {p, Call("path_get_number", {p}) - 1}), 24);
  EXPECT_EQ(Call("mp_linear_path", {p, 0, 100, 4, 0}, m), 1);
  EXPECT_EQ(Call("path_get_number", {p}), 26);  // 0, 4, ..., 96, then the goal
  EXPECT_EQ(ErrorOf("mp_linear_path", {99, 0, 100, 4, 0}, m),
            "Trying to assign to a non-existing path.");
  EXPECT_EQ(ErrorOf("mp_grid_path", {0, 99, 0, 0, 1, 1, 0}, m),
            "Trying to assign to a non-existing path.");
}

}  // namespace
