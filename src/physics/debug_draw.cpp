// Debug drawing: the world's renderer over Box2D's b2Draw (Box2D's own walk of shapes, joints,
// boxes, pairs and centres of mass) and an instance's own fixtures and joints, in room pixels
// through the drawing seam.
#include <cmath>

#include "draw/draw_state.h"
#include "physics/particles.h"
#include "physics/physics.h"

namespace {

const PhysicsDrawOps& Ops() {
  return Physics_DrawOps();
}

void Line(float x1, float y1, float x2, float y2) {
  if (Ops().line != nullptr) Ops().line(x1, y1, x2, y2);
}

void Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  if (Ops().ellipse != nullptr) Ops().ellipse(x1, y1, x2, y2, outline);
}

void SetColour(int32_t colour) {
  if (Ops().setColour != nullptr) Ops().setColour(colour);
}

// The low 8 bits of the integer part of c x 256 (so 1.0 gives 0).
int32_t Byte(float c) {
  const float v = c * 256.0f;
  if (!(v > -2147483648.0f && v < 2147483647.0f)) return 0;
  return static_cast<int32_t>(v) & 0xFF;
}

// Box2D's colour as the draw colour (red in the low byte); alpha is not used.
void UseColour(const b2Color& c) {
  SetColour(Colour_MakeRGB(static_cast<uint32_t>(Byte(c.r)), static_cast<uint32_t>(Byte(c.g)),
                           static_cast<uint32_t>(Byte(c.b))));
}

// Box2D's debug-drawing callbacks, metres times k = 1/scale.
class DebugRender : public b2Draw {
 public:
  explicit DebugRender(float k) : k_(k) {}

  void DrawPolygon(const b2Vec2* v, int32_t count, const b2Color& colour) override {
    UseColour(colour);
    for (int32_t i = 0; i < count; ++i) {
      const b2Vec2 a = v[i], b = v[(i + 1) % count];
      Line(a.x * k_, a.y * k_, b.x * k_, b.y * k_);
    }
  }
  void DrawSolidPolygon(const b2Vec2* v, int32_t count, const b2Color& colour) override {
    UseColour(colour);
    if (Ops().triangle == nullptr) return;
    for (int32_t i = 1; i + 1 < count; ++i) {
      Ops().triangle(v[0].x * k_, v[0].y * k_, v[i].x * k_, v[i].y * k_, v[i + 1].x * k_,
                     v[i + 1].y * k_, false);
    }
  }
  void DrawCircle(const b2Vec2& c, float r, const b2Color& colour) override {
    UseColour(colour);
    Ellipse((c.x - r) * k_, (c.y - r) * k_, (c.x + r) * k_, (c.y + r) * k_, true);
  }
  void DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) override {
    UseColour(colour);
    Ellipse((c.x - r) * k_, (c.y - r) * k_, (c.x + r) * k_, (c.y + r) * k_, false);
  }
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override {
    UseColour(colour);
    Line(p1.x * k_, p1.y * k_, p2.x * k_, p2.y * k_);
  }
  void DrawTransform(const b2Transform& xf) override {
    const b2Vec2 o = xf.p;
    const b2Vec2 px = o + 0.4f * xf.q.GetXAxis(), py = o + 0.4f * xf.q.GetYAxis();
    SetColour(0x0000FF);
    Line(o.x * k_, o.y * k_, px.x * k_, px.y * k_);
    SetColour(0xFF0000);
    Line(o.x * k_, o.y * k_, py.x * k_, py.y * k_);
  }
  // Box2D 2.4 asks for points (a body's centre of mass among others): a filled ellipse `size`
  // pixels across.
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override {
    UseColour(colour);
    const float h = 0.5f * size;
    Ellipse(p.x * k_ - h, p.y * k_ - h, p.x * k_ + h, p.y * k_ + h, false);
  }
  // Not a b2Draw member in 2.4, and no flag reaches it: particles as outlines in their own
  // colour (the current one without colours).
  void DrawParticles(const b2Vec2* centres, float r, const ParticleColour* colours,
                     int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (colours != nullptr)
        SetColour(Colour_MakeRGB(colours[i].r, colours[i].g, colours[i].b));
      const b2Vec2 c = centres[i];
      Ellipse((c.x - r) * k_, (c.y - r) * k_, (c.x + r) * k_, (c.y + r) * k_, true);
    }
  }

 private:
  float k_;
};

}  // namespace

void PhysicsDebug_DrawWorld(CPhysicsWorld& w, uint32_t flags) {
  uint32_t box2d = 0;
  if ((flags & 1) != 0) box2d |= b2Draw::e_shapeBit;
  if ((flags & 2) != 0) box2d |= b2Draw::e_jointBit;
  if ((flags & 4) != 0) box2d |= b2Draw::e_centerOfMassBit;
  if ((flags & 8) != 0) box2d |= b2Draw::e_aabbBit;
  if ((flags & 64) != 0) box2d |= b2Draw::e_pairBit;
  DebugRender render(1.0f / w.scale);
  render.SetFlags(box2d);
  w.world->SetDebugDraw(&render);
  w.world->DebugDraw();
  render.SetFlags(0);
  w.world->SetDebugDraw(nullptr);
}

void PhysicsDebug_DrawObject(const CPhysicsObject& object, float k) {
  const b2Body* body = object.body;
  if (body == nullptr) return;
  const b2Vec2 p = body->GetPosition();
  const float a = body->GetAngle();
  const float c = std::cos(a), s = std::sin(a);
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      // Round the body origin: the circle's own offset is not used.
      const float r = shape->m_radius;
      Ellipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* poly = static_cast<const b2PolygonShape*>(shape);
      const int32_t n = poly->m_count;
      for (int32_t i = 0; i < n; ++i) {
        const b2Vec2 u = poly->m_vertices[i], v = poly->m_vertices[(i + 1) % n];
        Line((c * u.x - s * u.y + p.x) * k, (s * u.x + c * u.y + p.y) * k,
             (c * v.x - s * v.y + p.x) * k, (s * v.x + c * v.y + p.y) * k);
      }
    }
  }
  for (const b2JointEdge* e = const_cast<b2Body*>(body)->GetJointList(); e != nullptr;
       e = e->next) {
    b2Joint* j = e->joint;
    const PhysicsJoint* record = PhysicsJoint_FindByJoint(j);
    const b2Vec2 A = k * j->GetAnchorA(), B = k * j->GetAnchorB();
    // A rope is a distance joint inside Box2D; it draws as the kinds without a picture.
    if (record != nullptr && record->kind == PHYSICS_JOINT_ROPE) continue;
    switch (j->GetType()) {
      case e_revoluteJoint:
        Line(A.x - 2, A.y - 2, A.x + 2, A.y + 2);
        Line(A.x - 2, A.y + 2, A.x + 2, A.y - 2);
        break;
      case e_prismaticJoint:
        Line(A.x, A.y, p.x * k, p.y * k);
        break;
      case e_distanceJoint:
        Line(A.x, A.y, B.x, B.y);
        break;
      case e_pulleyJoint: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = k * pulley->GetGroundAnchorA(), gb = k * pulley->GetGroundAnchorB();
        if (j->GetBodyA() == body) {
          Line(A.x, A.y, ga.x, ga.y);
        } else {
          Line(B.x, B.y, gb.x, gb.y);
        }
        Line(ga.x, ga.y, gb.x, gb.y);
        break;
      }
      default:
        break;
    }
  }
}
