// Fixture definitions: the process-wide table of reusable fixture recipes, their shapes and
// point lists, and Physics_ShiftShape.
#include <cmath>
#include <unordered_map>

#include "checks.h"
#include "room/instance.h"
#include "room/object.h"
#include "runtime/error.h"

namespace {

// Id -> definition; ids count up from 1 and are never reused.
struct FixtureTable {
  std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> byId;
  int32_t lastId = 0;
};
FixtureTable g_fixtures;

const char* ObjectName(const CInstance* instance) {
  const CObjectGM* object = instance != nullptr ? Object_Get(instance->objectIndex) : nullptr;
  return object != nullptr ? object->name.c_str() : "<undefined>";
}

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {
  def.friction = 0.2f;
  def.restitution = 0.0f;
  def.density = 0.0f;
  def.isSensor = false;
  def.filter.categoryBits = 1;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  points.clear();
  hasPoints = false;
  auto circle = std::make_unique<b2CircleShape>();
  circle->m_radius = radius;
  shape = std::move(circle);
  kind = Kind::kCircle;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  points.clear();
  hasPoints = false;
  auto box = std::make_unique<b2PolygonShape>();
  // SetAsBox asserts nothing, but a box of no area trips the mass computation of a dynamic body;
  // that is checked at bind, where the body type is known.
  if (physics::CheckFinite({halfWidth, halfHeight}, "b2IsValid(hx) && b2IsValid(hy)")) {
    box->SetAsBox(halfWidth, halfHeight);
  } else {
    box->SetAsBox(0.0f, 0.0f);
  }
  shape = std::move(box);
  kind = Kind::kBox;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  auto edge = std::make_unique<b2EdgeShape>();
  if (!physics::CheckFinite({x1, y1, x2, y2}, "v1.IsValid() && v2.IsValid()")) x1 = y1 = x2 = y2 = 0;
  // 2.4's Set is SetTwoSided: an edge collides from both sides, as before.
  edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  shape = std::move(edge);
  points.assign({b2Vec2(x1, y1), b2Vec2(x2, y2)});
  hasPoints = true;
  kind = Kind::kEdge;
}

void CPhysicsFixture::SetPolygonShape() {
  shape = std::make_unique<b2PolygonShape>();
  points.clear();
  points.reserve(8);
  hasPoints = true;
  kind = Kind::kPolygon;
}

void CPhysicsFixture::SetChainShape(bool closed) {
  shape = std::make_unique<b2ChainShape>();
  loop = closed;
  points.clear();
  points.reserve(8);
  hasPoints = true;
  kind = Kind::kChain;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  if (kind == Kind::kNone) {
    Error_Runtime("physics_fixture_add_point called without shape having been set");
    return false;
  }
  if (kind == Kind::kPolygon) {
    if (points.size() >= 8) return false;
    points.emplace_back(x, y);
    return ValidatePolygon();
  }
  if (kind == Kind::kChain) {
    points.emplace_back(x, y);
    return true;
  }
  return false;
}

bool CPhysicsFixture::ValidatePolygon() {
  const size_t n = points.size();
  if (n <= 2) return true;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const b2Vec2 e = points[j] - points[i];
    for (size_t k = 0; k < n; ++k) {
      if (k == i || k == j) continue;
      const float c =
          (points[k].y - points[i].y) * e.x - (points[k].x - points[i].x) * e.y;
      if (c <= -0.00001f) {
        Error_Runtime("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                      id);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::ApplyPoints(const CInstance* instance) {
  if (!hasPoints) return true;
  if (kind == Kind::kPolygon) {
    if (points.size() <= 2) {
      Error_Runtime("Too few vertices in polygon shape fixture for %s", ObjectName(instance));
      return false;
    }
    // Box2D asserts on what its hull cannot use: refused here instead.
    if (!physics::CheckPolygon(points)) return false;
    static_cast<b2PolygonShape*>(shape.get())
        ->Set(points.data(), static_cast<int32_t>(points.size()));
    return true;
  }
  if (kind == Kind::kChain) {
    if (!physics::CheckChain(points, loop)) return false;
    auto* chain = static_cast<b2ChainShape*>(shape.get());
    // 2.4 asserts on a chain made twice.
    chain->Clear();
    const int32_t n = static_cast<int32_t>(points.size());
    if (loop) {
      chain->CreateLoop(points.data(), n);
    } else {
      // Ghost ends extend the first and last edges, so the ends collide as a plain chain.
      const b2Vec2 prev = points[0] + (points[0] - points[1]);
      const b2Vec2 next = points[n - 1] + (points[n - 1] - points[n - 2]);
      chain->CreateChain(points.data(), n, prev, next);
    }
    return true;
  }
  return true;
}

void CPhysicsFixture::SetDensity(float v) {
  if (physics::CheckFinite({v}, "b2IsValid(density) && density >= 0.0f")) {
    if (v < 0.0f) {
      Physics_Report("b2IsValid(density) && density >= 0.0f");
      return;
    }
    def.density = v;
  }
}

void CPhysicsFixture::SetFriction(float v) {
  if (physics::CheckFinite({v}, "b2IsValid(friction)")) def.friction = std::max(0.0f, v);
}

void CPhysicsFixture::SetRestitution(float v) {
  if (physics::CheckFinite({v}, "b2IsValid(restitution)")) def.restitution = v;
}

void CPhysicsFixture::SetLinearDamping(float v) {
  if (physics::CheckFinite({v}, "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f") &&
      v >= 0.0f) {
    linearDamping = v;
  } else if (std::isfinite(v)) {
    Physics_Report("b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
  }
}

void CPhysicsFixture::SetAngularDamping(float v) {
  if (physics::CheckFinite({v}, "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f") &&
      v >= 0.0f) {
    angularDamping = v;
  } else if (std::isfinite(v)) {
    Physics_Report("b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
  }
}

CPhysicsFixture* PhysicsFixture_Create() {
  const int32_t id = ++g_fixtures.lastId;
  auto fixture = std::make_unique<CPhysicsFixture>(id);
  CPhysicsFixture* raw = fixture.get();
  g_fixtures.byId[id] = std::move(fixture);
  return raw;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  auto it = g_fixtures.byId.find(id);
  return it != g_fixtures.byId.end() ? it->second.get() : nullptr;
}

bool PhysicsFixture_Delete(int32_t id) {
  return g_fixtures.byId.erase(id) != 0;
}

void PhysicsFixture_InitTable() {
  g_fixtures.byId.clear();
  g_fixtures.lastId = 0;
  g_fixtures.byId.reserve(1024);
}

void PhysicsFixture_FreeTable() {
  g_fixtures.byId.clear();
}

void Physics_ShiftShape(b2Shape* shape, b2Vec2 v) {
  switch (shape->GetType()) {
    case b2Shape::e_circle:
      static_cast<b2CircleShape*>(shape)->m_p += v;
      break;
    case b2Shape::e_edge: {
      auto* e = static_cast<b2EdgeShape*>(shape);
      e->m_vertex0 += v;
      e->m_vertex1 += v;
      e->m_vertex2 += v;
      e->m_vertex3 += v;
      break;
    }
    case b2Shape::e_polygon: {
      auto* p = static_cast<b2PolygonShape*>(shape);
      for (int32_t i = 0; i < p->m_count; ++i)
        p->m_vertices[i] += v;
      // The centroid moves with the vertices, or the mass would sit at the old place.
      p->m_centroid += v;
      break;
    }
    case b2Shape::e_chain: {
      auto* c = static_cast<b2ChainShape*>(shape);
      for (int32_t i = 0; i < c->m_count; ++i)
        c->m_vertices[i] += v;
      c->m_prevVertex += v;
      c->m_nextVertex += v;
      break;
    }
    default:
      break;
  }
}
