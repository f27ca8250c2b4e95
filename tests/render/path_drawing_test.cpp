// Paths and motion-planning grids drawn through the renderer's hooks: a path's line strip and a
// grid's cells reach the primitive batch as draws of the built-in position-and-colour format,
// and a strip longer than one batch holds is not drawn.
#include <gtest/gtest.h>

#include "draw/draw_state.h"
#include "fake_fixture.h"
#include "path/mp_grid.h"
#include "path/path.h"
#include "render/render.h"
#include "render/vertex_builder.h"

namespace {

using gpu::Op;
using rendertest::FakeTest;

class PathDrawingTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    Render_InstallPathDrawing();
  }
  void TearDown() override {
    Path_DrawHooks() = PathDrawHooks{};
    FakeTest::TearDown();
  }
  std::vector<uint32_t> DrawCounts() {
    std::vector<uint32_t> counts;
    for (const gpu::Record& r : fake()->Log())
      if (r.op == Op::kDraw) counts.push_back(r.a);
    return counts;
  }
};

TEST_F(PathDrawingTest, PathsAndGridsReachTheBatch) {
  // A staging area already large enough, so each flush below is one draw.
  VertexBuilder_AllocVerts(kPrTriangleList, nullptr, kVertexPosColour, 64);
  VertexBuilder_Flush();
  fake()->ClearLog();
  CPath square;  // closed, 40 long: 10 vertices and one back to the start
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}})
    square.AddPoint(x, y, 100);
  square.Draw(0, 0, true);
  EXPECT_EQ(Path_DrawHooks().colour(), Draw_GetColour());  // the draw colour word
  VertexBuilder_Flush();
  CGrid grid(0, 0, 2, 2, 8, 8);
  grid.SetCell(1, 1, -1);
  grid.Draw();
  VertexBuilder_Flush();
  // Each cell is a filled rectangle: a fan of 5, drawn as its 3 triangles.
  EXPECT_EQ(DrawCounts(), (std::vector<uint32_t>{11, 9, 9, 9, 9}));

  fake()->ClearLog();
  CPath longest;  // 4 x 20000 pixels: more vertices than one batch holds
  longest.SetClosed(false);
  longest.AddPoint(0, 0, 100);
  longest.AddPoint(80000, 0, 100);
  longest.Draw(0, 0, false);
  VertexBuilder_Flush();
  EXPECT_TRUE(DrawCounts().empty());
}

}  // namespace
