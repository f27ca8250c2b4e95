// Instance bounding boxes and collision tests: boxes from the sprite's box, origin, scales and
// angle; the half-open box edges of the point and rectangle tests; separating axes on rotated
// boxes, where touching edges do not collide; deleted instances are never hit.
#include <cmath>

#include "event_fixture.h"
#include "sprite/sprite.h"
#include "support/test_sprite.h"

namespace {

using hosttest::EventTest;

class CollisionTest : public EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    sprite_ = test::MakeSprite(16, 16, 1, 8, 8);
    object_ = Object("obj", {});
    Object_Get(object_)->spriteIndex = sprite_;
  }
  void TearDown() override {
    Sprite_FreeAll();
    EventTest::TearDown();
  }
  CInstance* At(double x, double y, float xscale = 1, float angle = 0) {
    CInstance* i = Make(object_, x, y);
    i->SetImageXScale(xscale);
    i->SetImageAngle(angle);
    return i;
  }
  int32_t sprite_ = -1, object_ = -1;
};

TEST_F(CollisionTest, BoxesFollowScaleAndAngle) {
  struct Case {
    const char* name;
    double x, y;
    float xscale, angle;
    int32_t left, top, right, bottom;
  } cases[] = {
      {"plain", 100, 100, 1, 0, 92, 92, 107, 107},
      {"mirrored", 100, 100, -1, 0, 92, 92, 107, 107},
      {"rotated 45", 100, 100, 1, 45, 89, 89, 110, 110},
      {"twice as wide", 100, 100, 2, 0, 84, 92, 115, 107},
      // Edges on halves go to the even side.
      {"on halves", 100.5, 98.5, 1, 0, 92, 90, 107, 105},
      {"on negative halves", -100.5, -98.5, 1, 0, -108, -106, -93, -91},
  };
  for (const Case& c : cases) {
    CInstance* i = At(c.x, c.y, c.xscale, c.angle);
    i->ComputeBoundingBox();
    EXPECT_EQ(i->bboxLeft, c.left) << c.name;
    EXPECT_EQ(i->bboxTop, c.top) << c.name;
    EXPECT_EQ(i->bboxRight, c.right) << c.name;
    EXPECT_EQ(i->bboxBottom, c.bottom) << c.name;
  }
  // Without a sprite the box is the truncated position; a set mask that does not exist leaves
  // the instance without a mask sprite.
  CInstance* bare = At(10.7, -3.2);
  bare->SetMaskIndex(99);
  bare->ComputeBoundingBox();
  EXPECT_EQ(bare->bboxLeft, 10);
  EXPECT_EQ(bare->bboxRight, 10);
  EXPECT_EQ(bare->bboxTop, -3);
  EXPECT_FALSE(bare->CollisionPoint(10, -3, false));
}

TEST_F(CollisionTest, PointsRectanglesEllipsesAndLinesAgainstTheBox) {
  CInstance* i = At(100, 100);  // box (92, 92, 107, 107)
  struct Case {
    const char* name;
    bool (*test)(CInstance*);
    bool hit;
  } cases[] = {
      {"point at the left edge", [](CInstance* c) { return c->CollisionPoint(92, 100, true); },
       true},
      {"point at the right edge + 1",
       [](CInstance* c) { return c->CollisionPoint(108, 100, true); }, false},
      {"rectangle touching the right edge + 1",
       [](CInstance* c) { return c->CollisionRectangle(108, 90, 120, 110, false); }, false},
      {"rectangle over the corner",
       [](CInstance* c) { return c->CollisionRectangle(107, 107, 120, 120, false); }, true},
      {"flat ellipse as a rectangle",
       [](CInstance* c) { return c->CollisionEllipse(100, 80, 100.2f, 95, false); }, true},
      {"ellipse whose rectangle only covers the corner region",
       [](CInstance* c) { return c->CollisionEllipse(106, 106, 130, 130, false); }, false},
      {"ellipse holding the corner",
       [](CInstance* c) { return c->CollisionEllipse(90, 90, 130, 130, false); }, true},
      {"line through the box", [](CInstance* c) { return c->CollisionLine(0, 0, 200, 200, false); },
       true},
      {"line above the box", [](CInstance* c) { return c->CollisionLine(0, 50, 200, 60, false); },
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.test(i), c.hit) << c.name;
  Instance_MarkDestroyed(i);
  EXPECT_FALSE(i->CollisionPoint(100, 100, false)) << "marked for deletion";
  EXPECT_FALSE(i->CollisionRectangle(0, 0, 200, 200, false)) << "marked for deletion";
}

TEST_F(CollisionTest, RotatedRectanglesTouchingAlongAnEdgeDoNotCollide) {
  Sprite_Get(sprite_)->rotatedRect = true;
  CInstance* a = At(100, 100, 1, 45);
  // Along the direction of a's top edge, one side length away, and slightly closer.
  const double ux = std::cos(M_PI / 4), uy = -std::sin(M_PI / 4);
  CInstance* touching = At(100 + 16 * ux, 100 + 16 * uy, 1, 45);
  CInstance* closer = At(100 + 15.9 * ux, 100 + 15.9 * uy, 1, 45);
  EXPECT_FALSE(a->CollisionInstance(touching, false, true));
  EXPECT_TRUE(a->CollisionInstance(closer, false, true));
  // The corner region of the axis-aligned box lies outside the rotated one.
  EXPECT_TRUE(a->CollisionPoint(100, 100, false));
  EXPECT_FALSE(a->CollisionPoint(90, 90, false));
  EXPECT_FALSE(a->CollisionRectangle(89, 89, 91, 91, false));
  EXPECT_FALSE(a->CollisionInstance(a, false, true)) << "an instance never meets itself";
}

}  // namespace
