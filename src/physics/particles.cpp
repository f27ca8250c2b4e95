// The particle system: creation and deletion of particles and groups, joins, group values, and
// the step (zombies out, gravity, pair repulsion over a uniform grid, rigid groups, fixtures).
#include "physics/particles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <box2d/b2_distance.h>

#include "checks.h"

namespace {

// A group's lattice is counted before it is filled: more points than this is refused, so a tiny
// radius in a large shape cannot hang the game.
constexpr int64_t kMaxLatticePoints = int64_t{1} << 20;
// The share of a pair's overlap turned into separating speed each step; lower is softer and
// steadier.
constexpr float kRepulsion = 1.0f;

// Saturating floor of a finite float into the int32 range.
int32_t CellOf(float v, float size) {
  const float c = std::floor(v / size);
  if (!(c >= -1.0e9f)) return -1000000000;
  if (c > 1.0e9f) return 1000000000;
  return static_cast<int32_t>(c);
}

uint64_t CellKey(int32_t cx, int32_t cy) {
  return uint64_t{static_cast<uint32_t>(cy) ^ 0x80000000u} << 32 |
         (static_cast<uint32_t>(cx) ^ 0x80000000u);
}

}  // namespace

CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

// ---------------------------------------------------------------------------
// Settings

bool CPhysicsParticleSystem::SetRadius(float r) {
  if (!(std::isfinite(r) && r > 0.0f)) {
    Physics_Report("radius > 0.0f");
    return false;
  }
  radius = r;
  return true;
}

bool CPhysicsParticleSystem::SetDensity(float d) {
  if (!(std::isfinite(d) && d > 0.0f)) {
    Physics_Report("density > 0.0f");
    return false;
  }
  density = d;
  return true;
}

bool CPhysicsParticleSystem::SetDamping(float d) {
  if (!(std::isfinite(d) && d >= 0.0f)) {
    Physics_Report("damping >= 0.0f");
    return false;
  }
  damping = d;
  return true;
}

bool CPhysicsParticleSystem::SetGravityScale(float g) {
  if (!std::isfinite(g)) {
    Physics_Report("b2IsValid(gravityScale)");
    return false;
  }
  gravityScale = g;
  return true;
}

bool CPhysicsParticleSystem::SetMaxCount(int32_t n) {
  if (n < 0) {
    Physics_Report("count >= 0");
    return false;
  }
  maxCount = n;
  return true;
}

// ---------------------------------------------------------------------------
// Particles

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t f, b2Vec2 p, b2Vec2 v, ParticleColour c,
                                        int32_t user) {
  if (!physics::CheckFinite({p.x, p.y, v.x, v.y}, "def.position.IsValid()")) return -1;
  if (maxCount > 0 && Count() >= maxCount) return -1;
  flags.push_back(f);
  position.push_back(p);
  velocity.push_back(v);
  colour.push_back(c);
  category.push_back(user);
  if ((f & PARTICLE_FLAG_ZOMBIE) != 0) hasZombies_ = true;
  return Count() - 1;
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  flags[static_cast<size_t>(index)] |= PARTICLE_FLAG_ZOMBIE;
  hasZombies_ = true;
}

void CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (shape.TestPoint(xf, position[static_cast<size_t>(i)])) DestroyParticle(i);
  }
}

// ---------------------------------------------------------------------------
// Groups

ParticleGroup* CPhysicsParticleSystem::CreateGroup(const ParticleGroupDef& d) {
  const b2Shape* shape = nullptr;
  if (d.shape == ParticleGroupDef::Shape::kCircle) shape = &d.circle;
  if (d.shape == ParticleGroupDef::Shape::kPolygon) shape = &d.polygon;
  const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
  const float s = Stride();
  int32_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
  if (shape != nullptr) {
    b2AABB box;
    shape->ComputeAABB(&box, identity, 0);
    const float lx = std::ceil(box.lowerBound.x / s), ux = std::floor(box.upperBound.x / s);
    const float ly = std::ceil(box.lowerBound.y / s), uy = std::floor(box.upperBound.y / s);
    // Counted in 64 bits from bounded values before anything is made.
    const float limit = 1.0e9f;
    if (!(std::fabs(lx) < limit && std::fabs(ux) < limit && std::fabs(ly) < limit &&
          std::fabs(uy) < limit)) {
      Physics_Report("lattice points <= 1048576");
      return nullptr;
    }
    i0 = static_cast<int32_t>(lx);
    i1 = static_cast<int32_t>(ux);
    j0 = static_cast<int32_t>(ly);
    j1 = static_cast<int32_t>(uy);
    const int64_t nx = std::max<int64_t>(0, int64_t{i1} - i0 + 1);
    const int64_t ny = std::max<int64_t>(0, int64_t{j1} - j0 + 1);
    if (nx * ny > kMaxLatticePoints) {
      Physics_Report("lattice points <= 1048576");
      return nullptr;
    }
  }
  if (!physics::CheckFinite({d.position.x, d.position.y, d.angle, d.linearVelocity.x,
                             d.linearVelocity.y, d.angularVelocity},
                            "groupDef.position.IsValid()"))
    return nullptr;
  auto group = std::make_unique<ParticleGroup>();
  group->flags = d.flags;
  group->groupFlags = d.groupFlags;
  group->strength = d.strength;
  group->transform.Set(d.position, d.angle);
  group->destroyAutomatically = d.destroyAutomatically;
  group->first = Count();
  for (int32_t j = j0; shape != nullptr && j <= j1; ++j) {
    for (int32_t i = i0; i <= i1; ++i) {
      const b2Vec2 local(static_cast<float>(i) * s, static_cast<float>(j) * s);
      if (!shape->TestPoint(identity, local)) continue;
      const b2Vec2 p = b2Mul(group->transform, local);
      const b2Vec2 v = d.linearVelocity + b2Cross(d.angularVelocity, p - d.position);
      if (CreateParticle(d.flags, p, v, d.colour, d.userData) < 0) break;
    }
  }
  group->last = Count();
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

void CPhysicsParticleSystem::DestroyParticlesInGroup(ParticleGroup* g) {
  if (g == nullptr || g->dead) return;
  for (int32_t i = g->first; i < g->last; ++i) DestroyParticle(i);
}

void CPhysicsParticleSystem::FreeGroup(ParticleGroup* g) {
  for (auto it = groups_.begin(); it != groups_.end(); ++it) {
    if (it->get() == g) {
      groups_.erase(it);
      return;
    }
  }
}

void CPhysicsParticleSystem::Reorder(const std::vector<int32_t>& order) {
  auto permute = [&order](auto& v) {
    std::remove_reference_t<decltype(v)> out;
    out.reserve(order.size());
    for (int32_t k : order) out.push_back(v[static_cast<size_t>(k)]);
    v.swap(out);
  };
  permute(flags);
  permute(position);
  permute(velocity);
  permute(colour);
  permute(category);
}

void CPhysicsParticleSystem::JoinGroups(ParticleGroup* a, ParticleGroup* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  if (a->dead) return;
  if (b->dead) {
    // A dead record holds no particles: the join only takes it away.
    FreeGroup(b);
    return;
  }
  // b's range moves to follow a's: everything before a's end (less b), b, then the rest.
  std::vector<int32_t> order;
  order.reserve(flags.size());
  const int32_t n = Count();
  auto inB = [b](int32_t i) { return i >= b->first && i < b->last; };
  for (int32_t i = 0; i < a->last; ++i)
    if (!inB(i)) order.push_back(i);
  for (int32_t i = b->first; i < b->last; ++i) order.push_back(i);
  for (int32_t i = a->last; i < n; ++i)
    if (!inB(i)) order.push_back(i);
  std::vector<int32_t> newIndex(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) newIndex[static_cast<size_t>(order[static_cast<size_t>(k)])] = k;
  Reorder(order);
  const int32_t bCount = b->last - b->first;
  for (auto& g : groups_) {
    if (g.get() == b || g.get() == a || g->dead || g->last == g->first) continue;
    const int32_t c = g->last - g->first;
    g->first = newIndex[static_cast<size_t>(g->first)];
    g->last = g->first + c;
  }
  // a's start moves down by b's particles that stood before it.
  const int32_t aCount = a->last - a->first;
  a->first -= std::max(0, std::min(b->last, a->first) - b->first);
  a->last = a->first + aCount;
  a->last += bCount;
  if ((b->groupFlags & PARTICLE_GROUP_RIGID) == 0) a->groupFlags &= ~PARTICLE_GROUP_RIGID;
  FreeGroup(b);
}

void CPhysicsParticleSystem::RemoveZombies() {
  hasZombies_ = false;
  const int32_t n = Count();
  // survivorsBefore[i]: particles kept among [0, i).
  std::vector<int32_t> before(static_cast<size_t>(n) + 1, 0);
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const bool keep = (flags[static_cast<size_t>(i)] & PARTICLE_FLAG_ZOMBIE) == 0;
    before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)] + (keep ? 1 : 0);
    if (keep) order.push_back(i);
  }
  if (static_cast<int32_t>(order.size()) == n) return;
  Reorder(order);
  for (auto& g : groups_) {
    if (g->dead) continue;
    g->first = before[static_cast<size_t>(g->first)];
    g->last = before[static_cast<size_t>(g->last)];
    if (g->first == g->last && g->destroyAutomatically) {
      // The slot that names it keeps a dead record: reads give 0 until it is deleted.
      g->dead = true;
      g->first = g->last = 0;
    }
  }
  std::erase_if(groups_, [](const std::unique_ptr<ParticleGroup>& g) { return g->dead && !g->held; });
}

float CPhysicsParticleSystem::GroupMass(const ParticleGroup* g) const {
  return g == nullptr ? 0.0f : static_cast<float>(g->Count()) * ParticleMass();
}

b2Vec2 CPhysicsParticleSystem::GroupCentre(const ParticleGroup* g) const {
  b2Vec2 c(0.0f, 0.0f);
  if (g == nullptr || g->Count() == 0) return c;
  for (int32_t i = g->first; i < g->last; ++i) c += position[static_cast<size_t>(i)];
  return (1.0f / static_cast<float>(g->Count())) * c;
}

b2Vec2 CPhysicsParticleSystem::GroupVelocity(const ParticleGroup* g) const {
  b2Vec2 v(0.0f, 0.0f);
  if (g == nullptr || g->Count() == 0) return v;
  for (int32_t i = g->first; i < g->last; ++i) v += velocity[static_cast<size_t>(i)];
  return (1.0f / static_cast<float>(g->Count())) * v;
}

float CPhysicsParticleSystem::GroupInertia(const ParticleGroup* g) const {
  if (g == nullptr || g->Count() == 0) return 0.0f;
  const b2Vec2 c = GroupCentre(g);
  const float m = ParticleMass();
  float inertia = 0.0f;
  for (int32_t i = g->first; i < g->last; ++i) {
    const b2Vec2 r = position[static_cast<size_t>(i)] - c;
    inertia += m * b2Dot(r, r);
  }
  return inertia;
}

float CPhysicsParticleSystem::GroupAngularVelocity(const ParticleGroup* g) const {
  const float inertia = GroupInertia(g);
  if (!(inertia > 0.0f)) return 0.0f;
  const b2Vec2 c = GroupCentre(g);
  const float m = ParticleMass();
  float l = 0.0f;
  for (int32_t i = g->first; i < g->last; ++i)
    l += m * b2Cross(position[static_cast<size_t>(i)] - c, velocity[static_cast<size_t>(i)]);
  return l / inertia;
}

// ---------------------------------------------------------------------------
// Step

void CPhysicsParticleSystem::Step(float dt) {
  if (hasZombies_) RemoveZombies();
  if (Count() == 0 || !(dt > 0.0f)) return;
  const b2Vec2 g = gravityScale * world_->GetGravity();
  const b2Vec2 dv = dt * g;
  for (size_t i = 0; i < flags.size(); ++i) {
    if ((flags[i] & PARTICLE_FLAG_WALL) != 0) {
      velocity[i].SetZero();
    } else {
      velocity[i] += dv;
    }
  }
  SolvePairs(dt);
  SolveRigid(dt);
  SolveFixtures(dt);
}

void CPhysicsParticleSystem::SolvePairs(float dt) {
  const float d = Diameter();
  const float dd = d * d;
  const int32_t n = Count();
  // Particles sorted by cell (row, then column), then by index. Cells are walked in that order:
  // the pairs inside a cell, then those with the cells after it (right, and the three below),
  // so every pair is met once and always in the same order.
  sorted_.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2 p = position[static_cast<size_t>(i)];
    sorted_[static_cast<size_t>(i)] = {CellKey(CellOf(p.x, d), CellOf(p.y, d)), i};
  }
  std::sort(sorted_.begin(), sorted_.end());
  cells_.clear();
  for (size_t k = 0; k < sorted_.size(); ++k) {
    if (k == 0 || sorted_[k].first != sorted_[k - 1].first) cells_.push_back(k);
  }
  const size_t cellCount = cells_.size();
  cells_.push_back(sorted_.size());
  auto pair = [&](int32_t i, int32_t j) {
    const b2Vec2 r = position[static_cast<size_t>(j)] - position[static_cast<size_t>(i)];
    const float r2 = b2Dot(r, r);
    if (!(r2 < dd) || r2 == 0.0f) return;
    const bool wallI = (flags[static_cast<size_t>(i)] & PARTICLE_FLAG_WALL) != 0;
    const bool wallJ = (flags[static_cast<size_t>(j)] & PARTICLE_FLAG_WALL) != 0;
    if (wallI && wallJ) return;
    const float dist = std::sqrt(r2);
    const b2Vec2 nrm = (1.0f / dist) * r;
    const float wi = wallI ? 0.0f : (wallJ ? 1.0f : 0.5f);
    const float wj = wallJ ? 0.0f : (wallI ? 1.0f : 0.5f);
    b2Vec2& vi = velocity[static_cast<size_t>(i)];
    b2Vec2& vj = velocity[static_cast<size_t>(j)];
    // Repel by the overlap, then take away the share of the approaching speed.
    const float push = kRepulsion * (d - dist) / dt;
    vi -= (wi * push) * nrm;
    vj += (wj * push) * nrm;
    const float vn = b2Dot(vj - vi, nrm);
    if (vn < 0.0f) {
      const float loss = damping * vn;
      vi += (wi * loss) * nrm;
      vj -= (wj * loss) * nrm;
    }
  };
  // The first cell at or after a key, searched from `from` on (keys only grow along the walk).
  auto find = [&](uint64_t key, size_t from) {
    size_t lo = from, hi = cellCount;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (sorted_[cells_[mid]].first < key) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  for (size_t c = 0; c < cellCount; ++c) {
    const size_t begin = cells_[c], end = cells_[c + 1];
    for (size_t a = begin; a < end; ++a)
      for (size_t b = a + 1; b < end; ++b) pair(sorted_[a].second, sorted_[b].second);
    const b2Vec2 p = position[static_cast<size_t>(sorted_[begin].second)];
    const int32_t cx = CellOf(p.x, d), cy = CellOf(p.y, d);
    const int32_t next[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const auto& o : next) {
      const uint64_t key = CellKey(cx + o[0], cy + o[1]);
      const size_t k = find(key, c + 1);
      if (k >= cellCount || sorted_[cells_[k]].first != key) continue;
      for (size_t a = begin; a < end; ++a)
        for (size_t b = cells_[k]; b < cells_[k + 1]; ++b)
          pair(sorted_[a].second, sorted_[b].second);
    }
  }
}

void CPhysicsParticleSystem::SolveRigid(float dt) {
  for (auto& g : groups_) {
    if (g->dead || (g->groupFlags & PARTICLE_GROUP_RIGID) == 0 || g->Count() == 0) continue;
    // The group moves as one body: its mean velocity and spin, applied to every particle, and
    // its transform carried along.
    const b2Vec2 c = GroupCentre(g.get());
    const b2Vec2 v = GroupVelocity(g.get());
    const float w = GroupAngularVelocity(g.get());
    const b2Rot rot(dt * w);
    const b2Transform step(c + dt * v - b2Mul(rot, c), rot);
    g->transform = b2Mul(step, g->transform);
    for (int32_t i = g->first; i < g->last; ++i) {
      const size_t k = static_cast<size_t>(i);
      if ((flags[k] & PARTICLE_FLAG_WALL) != 0) continue;
      velocity[k] = (1.0f / dt) * (b2Mul(step, position[k]) - position[k]);
    }
  }
}

namespace {

// The nearest fixture a particle's move crosses.
class RayHit : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2& normal,
                      float fraction) override {
    if (fixture->IsSensor()) return -1.0f;
    if (fraction < best) {
      best = fraction;
      hit = fixture;
      n = normal;
    }
    return fraction;
  }
  float best = 2.0f;
  b2Fixture* hit = nullptr;
  b2Vec2 n{0.0f, 0.0f};
};

// Fixtures within reach of a particle.
class Near : public b2QueryCallback {
 public:
  bool ReportFixture(b2Fixture* fixture) override {
    if (!fixture->IsSensor()) found.push_back(fixture);
    return true;
  }
  std::vector<b2Fixture*> found;
};

// The particle's inward speed along the normal goes, as an impulse on a dynamic body.
void Stop(b2Vec2* v, b2Vec2 normal, float mass, b2Fixture* fixture, b2Vec2 at) {
  const float vn = b2Dot(*v, normal);
  if (vn >= 0.0f) return;
  *v -= vn * normal;
  b2Body* body = fixture->GetBody();
  if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse((mass * vn) * normal, at, true);
}

}  // namespace

void CPhysicsParticleSystem::SolveFixtures(float dt) {
  const float mass = ParticleMass();
  b2CircleShape point;
  point.m_radius = 0.0f;
  Near near;
  for (size_t i = 0; i < flags.size(); ++i) {
    if ((flags[i] & PARTICLE_FLAG_WALL) != 0) continue;
    const b2Vec2 p0 = position[i];
    b2Vec2 p1 = p0 + dt * velocity[i];
    if (!p1.IsValid()) {
      velocity[i].SetZero();
      continue;
    }
    if (world_->GetBodyCount() > 0) {
      // The move itself: the nearest surface it crosses stops it there.
      if ((p1 - p0).LengthSquared() > 0.0f) {
        RayHit ray;
        world_->RayCast(&ray, p0, p1);
        if (ray.hit != nullptr) {
          p1 = p0 + ray.best * (p1 - p0) + b2_linearSlop * ray.n;
          Stop(&velocity[i], ray.n, mass, ray.hit, p1);
        }
      }
      // Then out of every surface closer than one radius.
      b2AABB box;
      box.lowerBound = p1 - b2Vec2(radius, radius);
      box.upperBound = p1 + b2Vec2(radius, radius);
      near.found.clear();
      world_->QueryAABB(&near, box);
      for (b2Fixture* f : near.found) {
        const b2Shape* shape = f->GetShape();
        const b2Transform& xf = f->GetBody()->GetTransform();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
          b2DistanceInput in;
          in.proxyA.Set(shape, child);
          point.m_p = p1;
          in.proxyB.Set(&point, 0);
          in.transformA = xf;
          in.transformB.SetIdentity();
          in.useRadii = true;
          b2SimplexCache cache;
          cache.count = 0;
          b2DistanceOutput out;
          b2Distance(&out, &cache, &in);
          if (!(out.distance < radius) || !(out.distance > 0.0f)) continue;
          const b2Vec2 nrm = (1.0f / out.distance) * (out.pointB - out.pointA);
          p1 += (radius - out.distance) * nrm;
          Stop(&velocity[i], nrm, mass, f, p1);
        }
      }
    }
    position[i] = p1;
  }
}
