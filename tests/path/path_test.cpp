// Paths: the computed lists of both kinds, lengths and lookups, the table's failures, drawing
// through the batch seam, and the "PATH" reader over builder-made files, sound and hostile.
#include "path/path.h"

#include <gtest/gtest.h>

#include <cstring>

#include "builder/builder.h"
#include "runtime/error.h"

namespace {

struct Xy {
  float x, y;
};

std::vector<Xy> ComputedXy(const CPath& p) {
  std::vector<Xy> out;
  for (const PathComputedPoint& c : p.Computed())
    out.push_back({c.x, c.y});
  return out;
}

class PathTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Path_FreeAll();
    Path_DrawHooks() = PathDrawHooks{};
  }
};

TEST_F(PathTest, ComputedListsOfBothKinds) {
  struct Case {
    const char* name;
    int32_t kind;
    bool closed;
    int32_t precision;
    std::vector<Xy> points;
    std::vector<Xy> computed;
    float length;
  } cases[] = {
      {"closed straight returns to its start", 0, true, 4, {{0, 0}, {3, 0}, {3, 4}},
       {{0, 0}, {3, 0}, {3, 4}, {0, 0}}, 12},
      {"open straight", 0, false, 4, {{0, 0}, {3, 0}, {3, 4}}, {{0, 0}, {3, 0}, {3, 4}}, 7},
      {"open smooth of two points keeps them", 1, false, 4, {{0, 0}, {100, 0}},
       {{0, 0}, {100, 0}}, 100},
      {"open smooth at precision 0 keeps its ends", 1, false, 0, {{0, 0}, {50, 50}, {100, 0}},
       {{0, 0}, {100, 0}}, 100},
      {"closed smooth at precision 0 is its first point twice", 1, true, 0,
       {{0, 0}, {50, 50}, {100, 0}}, {}, 0},
      // One segment from (2,2) by (4,4) to (6,2): legs under 4 pixels, so its midpoint only.
      {"short smooth segment adds its midpoint", 1, false, 4, {{0, 0}, {4, 4}, {8, 0}},
       {{0, 0}, {4, 3}, {8, 0}}, 0},
  };
  for (const Case& k : cases) {
    CPath p;
    p.SetKind(k.kind);
    p.SetClosed(k.closed);
    p.SetPrecision(k.precision);
    for (const Xy& q : k.points)
      p.AddPoint(q.x, q.y, 100);
    const std::vector<Xy> got = ComputedXy(p);
    if (k.computed.empty()) {
      EXPECT_EQ(got.size(), 0u) << k.name;
      continue;
    }
    ASSERT_EQ(got.size(), k.computed.size()) << k.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, k.computed[i].x) << k.name << " point " << i;
      EXPECT_FLOAT_EQ(got[i].y, k.computed[i].y) << k.name << " point " << i;
    }
    if (k.length > 0) {
      EXPECT_FLOAT_EQ(p.GetLength(), k.length) << k.name;
    }
  }
}

TEST_F(PathTest, SmoothCurveStaysOrderedAndBoundedByItsPrecision) {
  CPath p;
  p.SetKind(1);
  p.SetClosed(false);
  p.AddPoint(0, 0, 100);
  p.AddPoint(500, 500, 50);
  p.AddPoint(1000, 0, 100);
  p.SetPrecision(8);
  // The depth-8 subdivision adds at most 255 points between the ends, in x order.
  const auto& c = p.Computed();
  ASSERT_GT(c.size(), 3u);
  EXPECT_LE(c.size(), 257u);
  for (size_t i = 1; i < c.size(); ++i) {
    EXPECT_GT(c[i].x, c[i - 1].x) << i;
    EXPECT_GE(c[i].length, c[i - 1].length) << i;
  }
  EXPECT_FLOAT_EQ(c[c.size() / 2].speed < 100 ? 1 : 0, 1);  // speed interpolated
}

TEST_F(PathTest, PrecisionLookupsAndDefaultPoints) {
  CPath p;
  for (auto [set, stored] : {std::pair{12, 8}, {-1, 0}, {5, 5}}) {
    p.SetPrecision(set);
    EXPECT_EQ(p.GetPrecision(), stored) << set;
  }
  EXPECT_EQ(p.GetPosition(0.5f).speed, 100);  // empty path
  p.SetClosed(false);
  p.AddPoint(10, 20, 50);
  p.AddPoint(30, 20, 150);
  struct {
    float t, x, speed;
  } looks[] = {{1.5f, 30, 150}, {-1, 10, 50}, {0.25f, 15, 75}, {1, 30, 150}};
  for (auto l : looks) {
    EXPECT_FLOAT_EQ(p.GetX(l.t), l.x) << l.t;
    EXPECT_FLOAT_EQ(p.GetSpeed(l.t), l.speed) << l.t;
  }
  const PathPoint none = p.GetPoint(99);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  EXPECT_EQ(none.speed, 1);
  p.SetKind(7);
  EXPECT_EQ(p.GetKind(), 0u);
}

TEST_F(PathTest, TransformsWorkAboutTheCentre) {
  CPath p;
  p.AddPoint(0, 0, 100);
  p.AddPoint(10, 0, 100);
  p.AddPoint(10, 20, 100);
  p.Rotate(90);  // about (5, 10): (0,0) -> (5 - 10, 10 + 5)... y' = c*y - s*x
  EXPECT_NEAR(p.GetPoint(0).x, -5, 1e-4);
  EXPECT_NEAR(p.GetPoint(0).y, 15, 1e-4);
  p.Flip();
  p.Mirror();
  p.Rescale(2, 2);
  p.Shift(1, 1);
  p.Reverse();
  EXPECT_EQ(p.GetPointCount(), 3);
  CPath q;
  q.Append(p);
  q.Append(q);  // appending itself doubles the points
  EXPECT_EQ(q.GetPointCount(), 6);
}

TEST_F(PathTest, TableFailuresAndNames) {
  const int32_t a = Path_Add();
  Path_Get(a)->AddPoint(1, 2, 3);
  std::string error;
  try {
    Path_Assign(a, a);
  } catch (const KZTKLException& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "ERROR: Can not assign a path to itself!");
  EXPECT_EQ(Path_Get(a)->GetPointCount(), 1);
  const int32_t b = Path_Duplicate(a);
  EXPECT_EQ(b, 1);
  EXPECT_STREQ(Path_GetName(b), "__newpath1");
  EXPECT_EQ(Path_FindByName("__newpath1"), b);
  EXPECT_TRUE(Path_Delete(b));
  EXPECT_FALSE(Path_Delete(b));
  EXPECT_EQ(Path_Duplicate(b), -1);
  EXPECT_STREQ(Path_GetName(b), "<undefined>");
  EXPECT_EQ(Path_FindByName("__newpath1"), -1);
  EXPECT_TRUE(Path_Assign(b, a));  // a deleted destination gets a new path
  EXPECT_EQ(Path_Get(b)->GetPointCount(), 1);
  EXPECT_FALSE(Path_Assign(5, a));
  EXPECT_EQ(Path_Add(), 2);  // slots are never reused
  EXPECT_EQ(Path_CountAllocated(), 3);
}

std::vector<PathVertex> g_drawn;
int32_t g_drawType = 0;
PathVertex g_room[64];

TEST_F(PathTest, DrawingHandsALineStripToTheBatch) {
  Path_DrawHooks().allocVerts = [](int32_t type, int32_t count) -> PathVertex* {
    g_drawType = type;
    g_drawn.assign(static_cast<size_t>(count), PathVertex{});
    return count <= 64 ? g_room : nullptr;
  };
  Path_DrawHooks().colour = [] { return 0xFF0000FFu; };
  Path_DrawHooks().depth = [] { return 7.0f; };
  struct Case {
    float length;
    bool closed;
    size_t vertices;
  } cases[] = {{2, false, 0}, {6, false, 2}, {10, false, 2}, {14, false, 4}};
  for (const Case& k : cases) {
    g_drawn.clear();
    CPath p;
    p.SetClosed(k.closed);
    p.AddPoint(10, 10, 100);
    p.AddPoint(10 + k.length, 10, 100);
    p.Draw(100, 50, false);
    EXPECT_EQ(g_drawn.size(), k.vertices) << k.length;
    if (k.vertices == 0) continue;
    EXPECT_EQ(g_drawType, 3);
    EXPECT_FLOAT_EQ(g_room[0].x, 100);  // relative: starts at the given point
    EXPECT_FLOAT_EQ(g_room[0].y, 50);
    EXPECT_EQ(g_room[0].z, 7.0f);
    EXPECT_EQ(g_room[0].colour, 0xFF0000FFu);
  }
  CPath closed;  // a closed square of 40: m = 10, one more vertex for the return
  for (Xy q : {Xy{0, 0}, {10, 0}, {10, 10}, {0, 10}})
    closed.AddPoint(q.x, q.y, 100);
  closed.Draw(0, 0, true);
  EXPECT_EQ(g_drawn.size(), 11u);
  EXPECT_FLOAT_EQ(g_room[0].x, 0);
}

// ---------------------------------------------------------------------------
// The "PATH" reader over builder-made files

struct Body {
  uint32_t offset = 0, length = 0;
};

Body FindChunk(const std::vector<uint8_t>& file, const char* tag) {
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  for (size_t pos = 8; pos + 8 <= file.size();) {
    const uint32_t length = u32(pos + 4);
    if (std::memcmp(file.data() + pos, tag, 4) == 0)
      return {static_cast<uint32_t>(pos + 8), length};
    pos += 8 + length;
  }
  return {};
}

std::vector<uint8_t> Build(const std::vector<builder::PathDef>& paths) {
  builder::GameDataBuilder b;
  b.paths = paths;
  builder::BuildOutput out = b.WriteToMemory();
  EXPECT_TRUE(out.ok()) << out.error;
  return out.bytes;
}

TEST_F(PathTest, BuilderMadeChunkReadsBackAsStored) {
  builder::PathDef smooth{.name = std::string("pth_loop"), .kind = 1, .closed = true,
                          .precision = 40};
  smooth.points = {{0, 0, 100}, {64, 0, 50}, {64, 64, 100}};
  builder::PathDef open{.name = std::string("pth_line"), .kind = 0, .closed = false,
                        .precision = 2};
  open.points = {{1, 2, 3}, {4, 6, 5}};
  const std::vector<uint8_t> file =
      Build({smooth, builder::PathDef{.empty = true}, open, builder::PathDef{}});
  const Body body = FindChunk(file, "PATH");
  ASSERT_GT(body.length, 0u);
  std::string error;
  ASSERT_TRUE(Path_Load(file.data(), file.size(), body.offset, body.length, &error)) << error;
  EXPECT_EQ(Path_GetCount(), 4);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_EQ(Path_FindByName("pth_line"), 2);
  EXPECT_STREQ(Path_GetName(3), "");  // no name stored
  EXPECT_EQ(Path_FindByName(""), -1);
  const CPath* s = Path_Get(0);
  EXPECT_EQ(s->GetKind(), 1u);
  EXPECT_EQ(s->GetPrecision(), 40);  // kept as stored; the curve is cut at depth 8
  EXPECT_TRUE(s->IsClosed());
  EXPECT_LE(s->Computed().size(), 3u * 255 + 1);
  EXPECT_EQ(s->GetPoint(1).speed, 50);
  const CPath* l = Path_Get(2);
  EXPECT_FALSE(l->IsClosed());
  EXPECT_FLOAT_EQ(l->GetLength(), 5);
  EXPECT_EQ(l->GetPoint(1).y, 6);
}

TEST_F(PathTest, HostileChunksFailClearly) {
  builder::PathDef one{.name = std::string("p")};
  one.points = {{0, 0, 100}, {10, 0, 100}};
  builder::PathDef absurd = one;
  absurd.point_count = 0x20000000;
  builder::PathDef huge = one;
  huge.point_count = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::vector<builder::PathDef> paths;
    int32_t cut;       // bytes taken off the chunk's length (and the file), 0: none
    const char* text;  // part of the error
  } cases[] = {
      {"absurd point count", {absurd}, 0, "points do not fit"},
      {"largest point count", {huge}, 0, "points do not fit"},
      {"truncated record", {one}, 30, "record at"},
      {"count beyond the body", {one}, -1, "do not fit the body"},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> file = Build(k.paths);
    Body body = FindChunk(file, "PATH");
    ASSERT_GT(body.length, 0u) << k.name;
    if (k.cut > 0) {
      // The file ends inside the record.
      const uint32_t record = [&] {
        uint32_t v;
        std::memcpy(&v, file.data() + body.offset + 4, 4);
        return v;
      }();
      file.resize(record + 8);
    } else if (k.cut < 0) {
      body.length = 4;
    }
    Path_Add();
    std::string error;
    EXPECT_FALSE(Path_Load(file.data(), file.size(), body.offset, body.length, &error)) << k.name;
    EXPECT_NE(error.find(k.text), std::string::npos) << k.name << ": " << error;
    EXPECT_EQ(Path_GetCount(), 0) << k.name;
  }
}

}  // namespace
