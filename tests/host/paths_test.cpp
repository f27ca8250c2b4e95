// Instances on paths through the built-ins: absolute and relative starts, the end actions, the
// speed a path step leaves, the path resource rows' defaults and errors, and draw_path's
// missing-path error.
#include "host/paths.h"

#include "event_fixture.h"
#include "host/tags.h"
#include "path/path.h"
#include "runtime/value_support.h"
#include "support/registry_call.h"

namespace {

using test::Real;

using hosttest::EventTest;

class PathsTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    PathBuiltins_RegisterResources();
    PathBuiltins_RegisterGame();
    PathBuiltins_RegisterGraphic();
    object_ = Object("o", {});
  }
  void TearDown() override {
    Path_FreeAll();
    EventTest::TearDown();
  }
  double Call(const char* name, std::vector<double> args, CInstance* self = nullptr) {
    std::vector<RValue> values;
    for (double v : args)
      values.push_back(Real(v));
    return test::RegistryCall(name, std::move(values), self).real;
  }
  std::string ErrorOf(const char* name, std::vector<double> args) {
    try {
      Call(name, std::move(args));
    } catch (const KZTKLException& e) {
      return e.Message();
    }
    return "";
  }
  // An open straight path (16, 24) -> (24, 24) -> (24, 32).
  int32_t Corner() {
    const int32_t p = static_cast<int32_t>(Call("path_add", {}));
    Call("path_set_closed", {double(p), 0});
    Call("path_add_point", {double(p), 16, 24, 100});
    Call("path_add_point", {double(p), 24, 24, 100});
    Call("path_add_point", {double(p), 24, 32, 100});
    return p;
  }
  int32_t object_ = -1;
};

TEST_F(PathsTest, StartsAndStepsAlongPaths) {
  const int32_t p = Corner();
  struct Step {
    double x, y, direction;
    bool ended;
  };
  struct Case {
    const char* name;
    double speed, endAction, absolute;
    Step start;
    std::vector<Step> steps;
  } cases[] = {
      {"absolute, forwards, stop", 4, 0, 1, {16, 24, 0, false},
       {{20, 24, 0, false}, {24, 24, 0, false}, {24, 28, 270, false}, {24, 32, 270, true},
        {24, 32, 270, false}}},
      {"absolute, backwards from the end", -2, 0, 1, {24, 32, 0, false},
       {{24, 30, 90, false}}},
      {"relative to the instance, restart", 8, 1, 0, {100, 100, 0, false},
       {{108, 100, 0, false}, {100, 100, 180, true}, {108, 100, 0, false}}},
      {"reverse at the end", 16, 3, 1, {16, 24, 0, false},
       {{24, 32, 315, true}, {16, 24, 135, true}}},
  };
  for (const Case& k : cases) {
    CInstance* i = Make(object_, 100, 100);
    Call("path_start", {double(p), k.speed, k.endAction, k.absolute}, i);
    EXPECT_EQ(i->pathIndex, p) << k.name;
    EXPECT_EQ(i->x, k.start.x) << k.name;
    EXPECT_EQ(i->y, k.start.y) << k.name;
    EXPECT_EQ(i->pathPosition, k.speed < 0 ? 1.0f : 0.0f) << k.name;
    int n = 0;
    for (const Step& s : k.steps) {
      EXPECT_EQ(i->UpdatePath(), s.ended) << k.name << " step " << n;
      EXPECT_EQ(i->x, s.x) << k.name << " step " << n;
      EXPECT_EQ(i->y, s.y) << k.name << " step " << n;
      EXPECT_EQ(i->speed, 0.0f) << k.name << " step " << n;
      EXPECT_NEAR(i->direction, s.direction, 1e-3) << k.name << " step " << n;
      ++n;
    }
  }
}

TEST_F(PathsTest, EndActionsAtTheEnd) {
  const int32_t p = Corner();  // length 16
  CInstance* i = Make(object_, 0, 0);
  Call("path_start", {double(p), 16, 3, 1}, i);
  EXPECT_TRUE(i->UpdatePath());  // reverse: from the mirrored position, backwards
  EXPECT_LT(i->pathSpeed, 0);
  EXPECT_EQ(i->pathPosition, 1.0f);
  EXPECT_EQ(i->pathIndex, p);

  Call("path_start", {double(p), 16, 2, 1}, i);  // continue: the origin moves by the path
  EXPECT_TRUE(i->UpdatePath());
  EXPECT_EQ(i->pathPosition, 0.0f);
  EXPECT_EQ(i->x, 16 + 8);
  EXPECT_EQ(i->y, 24 + 8);

  Call("path_start", {double(p), 16, 9, 1}, i);  // unknown action: stops at the end
  EXPECT_TRUE(i->UpdatePath());
  EXPECT_EQ(i->pathIndex, -1);
  EXPECT_FALSE(i->UpdatePath());

  Call("path_start", {double(p), 0, 0, 1}, i);  // a standing follower never ends
  EXPECT_FALSE(i->UpdatePath());
  Call("path_end", {}, i);
  EXPECT_EQ(i->pathIndex, -1);
  const int32_t empty = static_cast<int32_t>(Call("path_add", {}));
  Call("path_start", {double(empty), 4, 0, 1}, i);  // zero length
  EXPECT_EQ(i->pathIndex, -1);
  Call("path_start", {99, 4, 0, 1}, i);
  EXPECT_EQ(i->pathIndex, -1);

  // path_scale 0 shrinks the path to its start point: the follower stays there, moving or not.
  for (double speed : {4.0, 0.0}) {
    SCOPED_TRACE(speed);
    Call("path_start", {double(p), speed, 0, 0}, i);
    i->pathScale = 0.0f;
    i->UpdatePath();
    EXPECT_EQ(i->pathPosition, 0.0f);
    EXPECT_EQ(i->x, i->pathOriginX);
    EXPECT_EQ(i->y, i->pathOriginY);
  }
}

TEST_F(PathsTest, ResourceRowsDefaultsAndErrors) {
  const int32_t p = Corner();
  struct Case {
    const char* builtin;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"path_get_point_x", {double(p), 99}, 0},
      {"path_get_point_speed", {double(p), 99}, 1},
      {"path_get_point_y", {double(p), 2}, 32},
      {"path_get_length", {double(p)}, 16},
      {"path_get_length", {99}, -1},
      {"path_get_number", {double(p)}, 3},
      {"path_get_closed", {99}, 0},
      {"path_get_x", {double(p), 0.75}, 24},
      {"path_get_y", {double(p), 0.75}, 28},
      {"path_exists", {double(p)}, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Call(k.builtin, k.args), k.expected) << k.builtin;
  Call("path_set_kind", {double(p), 2});
  EXPECT_EQ(Call("path_get_kind", {double(p)}), 0);
  Call("path_set_precision", {double(p), 20});
  EXPECT_EQ(Call("path_get_precision", {double(p)}), 8);

  EXPECT_EQ(ErrorOf("path_assign", {double(p), double(p)}),
            "ERROR: Can not assign a path to itself!");
  EXPECT_EQ(ErrorOf("path_append", {double(p), 99}), "Appending a non-existing path.");
  EXPECT_EQ(Call("path_get_number", {double(p)}), 3);
  EXPECT_EQ(ErrorOf("draw_path", {99, 0, 0, 1}), "Trying to drawn non-existing path.");
  const int32_t copy = static_cast<int32_t>(Call("path_duplicate", {double(p)}));
  EXPECT_EQ(Call("path_delete", {double(copy)}), 1);
  EXPECT_EQ(ErrorOf("path_delete", {double(copy)}), "Trying to delete non-existing path.");
  EXPECT_EQ(Path_Duplicate(copy), -1);
}

TEST_F(PathsTest, PathsJoinTheAssetLookup) {
  PathLink_Install();
  const int32_t p = Corner();
  int32_t type = -1;
  EXPECT_EQ(Asset_FindByName(Path_GetName(p), &type), p);
  EXPECT_EQ(type, ASSET_PATH);
}

}  // namespace
