// Particle types, systems and emitters: tables, birth, the three update passes and emitters.
#include "particles/particles.h"

#include "particles_internal.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/console.h"
#include "core/hash.h"
#include "draw/draw_state.h"
#include "host/frame_services.h"
#include "runtime/error.h"

namespace {

std::vector<std::unique_ptr<CParticleType>> g_types;
std::vector<std::unique_ptr<CParticleSystem>> g_systems;
int32_t g_liveEmitters = 0;
int64_t g_particleLimit = 1000000;
// Set once a spawn inside a life pass met the limit: the rest of that pass spawns nothing, so
// types that spawn each other cannot keep it going.
bool g_spawnStopped = false;

constexpr float kDegToRad = 3.1415927f / 180.0f;

void Say(const char* text) {
  if (DebugConsole != nullptr) DebugConsole->Print("%s\n", text);
}

// Float to int32 for values read from scripts: truncation toward zero, NaN 0, saturating.
int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// |n| of a negative count, taken in 64 bits and capped at the largest int32.
int32_t Magnitude(int32_t n) {
  int64_t m = -static_cast<int64_t>(n);
  return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}

float RangeDraw(float min, float max) {
  float d = max - min;
  if (d > 0.0f) return static_cast<float>(min + Random_Real(1.0) * d);
  return min;
}

int32_t IntRangeDraw(float min, float max) { return TruncToInt(RangeDraw(min, max)); }

CParticleSystem* System(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_systems.size()) return nullptr;
  return g_systems[static_cast<size_t>(id)].get();
}

// Triangle wave between -1 and 1: k steps of `period`, rising over the first half.
float Triangle(int64_t phase, int64_t period) {
  int64_t k = phase % period;
  if (k < 0) k += period;
  float w = static_cast<float>(k) / static_cast<float>(period / 4);
  if (w > 2.0f) w = 4.0f - w;
  return w - 1.0f;
}

}  // namespace

// ---- Types ------------------------------------------------------------------------------------

CParticleType* ParticleType_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_types.size()) return nullptr;
  return g_types[static_cast<size_t>(id)].get();
}

int32_t ParticleType_Create() {
  for (size_t i = 0; i < g_types.size(); ++i) {
    if (!g_types[i]) {
      g_types[i] = std::make_unique<CParticleType>();
      return static_cast<int32_t>(i);
    }
  }
  g_types.push_back(std::make_unique<CParticleType>());
  return static_cast<int32_t>(g_types.size() - 1);
}

void ParticleType_Destroy(int32_t id) {
  if (ParticleType_Get(id) != nullptr) g_types[static_cast<size_t>(id)].reset();
}

bool ParticleType_Exists(int32_t id) { return ParticleType_Get(id) != nullptr; }

void ParticleType_Clear(int32_t id) {
  CParticleType* t = ParticleType_Get(id);
  if (t == nullptr) return;
  CParticleType fresh;
  fresh.additive = t->additive;
  for (int i = 3; i < 6; ++i) fresh.colour[i] = t->colour[i];
  *t = fresh;
}

void ParticleType_FreeAll() {
  g_types.clear();
  Effect_ForgetTypes();
}

int32_t ParticleType_CountAllocated() {
  int32_t n = 0;
  for (auto& t : g_types) n += t ? 1 : 0;
  return n;
}

#define WITH_TYPE(id)                   \
  CParticleType* t = ParticleType_Get(id); \
  if (t == nullptr) return

void ParticleType_SetShape(int32_t id, int32_t shape) {
  WITH_TYPE(id);
  t->shape = shape;
  t->sprite = -1;
}
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
  WITH_TYPE(id);
  t->sprite = sprite;
  t->animate = animate;
  t->stretch = stretch;
  t->randomImage = random;
}
void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle) {
  WITH_TYPE(id);
  t->sizeMin = min, t->sizeMax = max, t->sizeIncrement = increment, t->sizeWiggle = wiggle;
}
void ParticleType_SetScale(int32_t id, float x, float y) {
  WITH_TYPE(id);
  t->xScale = x, t->yScale = y;
}
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max) {
  WITH_TYPE(id);
  t->lifeMin = min, t->lifeMax = max;
}
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type) {
  WITH_TYPE(id);
  t->stepNumber = number, t->stepType = type;
}
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type) {
  WITH_TYPE(id);
  t->deathNumber = number, t->deathType = type;
}
void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle) {
  WITH_TYPE(id);
  t->speedMin = min, t->speedMax = max, t->speedIncrement = increment, t->speedWiggle = wiggle;
}
void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle) {
  WITH_TYPE(id);
  t->directionMin = min, t->directionMax = max, t->directionIncrement = increment;
  t->directionWiggle = wiggle;
}
void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle,
                                 bool relative) {
  WITH_TYPE(id);
  t->orientationMin = min, t->orientationMax = max, t->orientationIncrement = increment;
  t->orientationWiggle = wiggle, t->orientationRelative = relative;
}
void ParticleType_SetGravity(int32_t id, float amount, float direction) {
  WITH_TYPE(id);
  t->gravityAmount = amount, t->gravityDirection = direction;
}
void ParticleType_SetColour1(int32_t id, uint32_t c1) {
  WITH_TYPE(id);
  t->colourMode = 0, t->colour[0] = c1;
}
void ParticleType_SetColour2(int32_t id, uint32_t c1, uint32_t c2) {
  WITH_TYPE(id);
  t->colourMode = 1, t->colour[0] = c1, t->colour[1] = c2;
}
void ParticleType_SetColour3(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3) {
  WITH_TYPE(id);
  t->colourMode = 2, t->colour[0] = c1, t->colour[1] = c2, t->colour[2] = c3;
}
static void SetSix(CParticleType* t, int32_t mode, int32_t a, int32_t b, int32_t c, int32_t d,
                   int32_t e, int32_t f) {
  t->colourMode = mode;
  const int32_t v[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; ++i) t->colour[i] = static_cast<uint32_t>(v[i]);
}
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax,
                               int32_t bmin, int32_t bmax) {
  WITH_TYPE(id);
  SetSix(t, 3, rmin, rmax, gmin, gmax, bmin, bmax);
}
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax,
                               int32_t vmin, int32_t vmax) {
  WITH_TYPE(id);
  SetSix(t, 4, hmin, hmax, smin, smax, vmin, vmax);
}
void ParticleType_SetColourMix(int32_t id, uint32_t c1, uint32_t c2) {
  WITH_TYPE(id);
  t->colourMode = 5, t->colour[0] = c1, t->colour[1] = c2;
}
void ParticleType_SetAlpha1(int32_t id, float a) {
  WITH_TYPE(id);
  t->alpha1 = t->alpha2 = t->alpha3 = a;
}
void ParticleType_SetAlpha2(int32_t id, float a1, float a2) {
  WITH_TYPE(id);
  t->alpha1 = a1, t->alpha2 = (a1 + a2) * 0.5f, t->alpha3 = a2;
}
void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3) {
  WITH_TYPE(id);
  t->alpha1 = a1, t->alpha2 = a2, t->alpha3 = a3;
}
void ParticleType_SetBlend(int32_t id, bool additive) {
  WITH_TYPE(id);
  t->additive = additive;
}
#undef WITH_TYPE

void Particle_ComputeColour(CParticle* p) {
  const CParticleType* t = ParticleType_Get(p->type);
  if (t == nullptr) return;
  const uint32_t* c = t->colour;
  if (p->age <= 0 || p->life <= 0) {
    switch (t->colourMode) {
      case 0:
      case 1:
      case 2:
        p->colour = static_cast<int32_t>(c[0]);
        break;
      case 3: {
        int32_t r = IntRangeDraw(static_cast<float>(c[0]), static_cast<float>(c[1]));
        int32_t g = IntRangeDraw(static_cast<float>(c[2]), static_cast<float>(c[3]));
        int32_t b = IntRangeDraw(static_cast<float>(c[4]), static_cast<float>(c[5]));
        // Blue, green, red bytes: red lands in the low bits of the colour value.
        p->colour = Colour_MakeRGB(static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                   static_cast<uint32_t>(b));
        break;
      }
      case 4: {
        int32_t h = IntRangeDraw(static_cast<float>(c[0]), static_cast<float>(c[1]));
        int32_t s = IntRangeDraw(static_cast<float>(c[2]), static_cast<float>(c[3]));
        int32_t v = IntRangeDraw(static_cast<float>(c[4]), static_cast<float>(c[5]));
        p->colour = static_cast<int32_t>(Colour_FromHSV(
            Colour_ClampHSV(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v))));
        break;
      }
      case 5: {
        float u = static_cast<float>(Random_Real(1.0));
        p->colour = static_cast<int32_t>(Colour_Lerp(c[0], c[1], u));
        break;
      }
      default:
        break;
    }
    return;
  }
  if (t->colourMode == 1) {
    float u = std::fmin(1.0f, static_cast<float>(p->age) / static_cast<float>(p->life));
    p->colour = static_cast<int32_t>(Colour_Lerp(c[0], c[1], u));
  } else if (t->colourMode == 2) {
    float u = std::fmin(2.0f, 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life));
    p->colour = static_cast<int32_t>(u < 1.0f ? Colour_Lerp(c[0], c[1], u)
                                              : Colour_Lerp(c[1], c[2], u - 1.0f));
  }
}

void Particle_ComputeAlpha(CParticle* p) {
  const CParticleType* t = ParticleType_Get(p->type);
  if (t == nullptr) return;
  float o = p->life >= 1 ? 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life) : 1.0f;
  if (o < 1.0f)
    p->alpha = (1.0f - o) * t->alpha1 + o * t->alpha2;
  else
    p->alpha = (2.0f - o) * t->alpha2 + (o - 1.0f) * t->alpha3;
}

void Particle_InitFromType(CParticle* p, float x, float y, int32_t type) {
  const CParticleType* t = ParticleType_Get(type);
  if (t == nullptr) return;
  p->alive = true;
  p->type = type;
  p->x = p->previousX = x;
  p->y = p->previousY = y;
  p->speed = RangeDraw(t->speedMin, t->speedMax);
  p->direction = RangeDraw(t->directionMin, t->directionMax);
  p->orientation = RangeDraw(t->orientationMin, t->orientationMax);
  p->age = 0;
  p->life = IntRangeDraw(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax));
  Particle_ComputeColour(p);
  p->alpha = t->alpha1;
  p->size = RangeDraw(t->sizeMin, t->sizeMax);
  p->imageStart = t->randomImage ? static_cast<int32_t>(Random_IRandom(10000)) : 0;
  p->seed = static_cast<int32_t>(Random_IRandom(100000));
}

// ---- Systems ----------------------------------------------------------------------------------

CParticleSystem* ParticleSystem_Get(int32_t id) { return System(id); }

int32_t ParticleSystem_NewSlot() {
  size_t slot = g_systems.size();
  for (size_t i = 0; i < g_systems.size(); ++i) {
    if (!g_systems[i]) {
      slot = i;
      break;
    }
  }
  if (slot == g_systems.size()) g_systems.emplace_back();
  g_systems[slot] = std::make_unique<CParticleSystem>();
  return static_cast<int32_t>(slot);
}

namespace {

void ResetSystem(int32_t id, bool leaveLayer) {
  CParticleSystem* s = System(id);
  if (s == nullptr) return;
  // A cleared system sits on no layer and outlives the room.
  if (leaveLayer) ParticleSystem_LeaveLayer(id);
  ParticleEmitter_DestroyAll(id);
  s->particles.clear();
  s->particles.shrink_to_fit();
  s->oldToNew = true;
  s->depth = 0.0f;
  s->x = s->y = 0.0f;
  s->automaticUpdate = s->automaticDraw = true;
}

}  // namespace

void ParticleSystem_Reset(int32_t id) { ResetSystem(id, true); }

void ParticleSystem_Destroy(int32_t id) {
  if (System(id) == nullptr) return;
  ResetSystem(id, true);
  ParticleSystem_ForgetPendingDepth(id);
  g_systems[static_cast<size_t>(id)].reset();
}

bool ParticleSystem_Exists(int32_t id) { return System(id) != nullptr; }

void ParticleSystem_FreeAll() {
  // The rooms free their own elements: at start-up and shut-down there may be no room left to
  // take them from.
  for (size_t i = 0; i < g_systems.size(); ++i) ResetSystem(static_cast<int32_t>(i), false);
  g_systems.clear();
  ParticleSystem_ForgetPendingDepth(-1);
}

int32_t ParticleSystem_CountAllocated() {
  int32_t n = 0;
  for (auto& s : g_systems) n += s ? 1 : 0;
  return n;
}

int32_t ParticleSystem_SlotCount() { return static_cast<int32_t>(g_systems.size()); }

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew) {
  if (CParticleSystem* s = System(id)) s->oldToNew = oldToNew;
}
void ParticleSystem_SetDepth(int32_t id, float depth) {
  if (CParticleSystem* s = System(id)) {
    s->depth = depth;
    ParticleSystem_QueuePendingDepth(id);
  }
}
void ParticleSystem_SetPosition(int32_t id, float x, float y) {
  if (CParticleSystem* s = System(id)) s->x = x, s->y = y;
}
void ParticleSystem_SetAutoUpdate(int32_t id, bool on) {
  if (CParticleSystem* s = System(id)) s->automaticUpdate = on;
}
void ParticleSystem_SetAutoDraw(int32_t id, bool on) {
  if (CParticleSystem* s = System(id)) s->automaticDraw = on;
}

void ParticleSystem_SetParticleLimit(int64_t limit) { g_particleLimit = limit < 0 ? 0 : limit; }
int64_t ParticleSystem_GetParticleLimit() { return g_particleLimit; }

namespace {

// Appends up to `count` particles; false when the limit cut the request short.
bool AddParticles(CParticleSystem* s, float x, float y, int32_t type, int32_t count,
                  bool withColour, int32_t colour) {
  if (count < 1) return true;
  int64_t room = g_particleLimit - static_cast<int64_t>(s->particles.size());
  int64_t make = count;
  bool cut = false;
  if (make > room) {
    make = room < 0 ? 0 : room;
    cut = true;
  }
  if (s->particles.size() + static_cast<size_t>(make) > s->particles.capacity())
    s->particles.reserve(s->particles.size() + static_cast<size_t>(make) + 100);
  for (int64_t i = 0; i < make; ++i) {
    CParticle p;
    Particle_InitFromType(&p, x, y, type);
    if (withColour) p.colour = colour;
    s->particles.push_back(p);
  }
  return !cut;
}

void CreateParticles(int32_t id, float x, float y, int32_t type, int32_t count, bool withColour,
                     int32_t colour) {
  CParticleSystem* s = System(id);
  if (s == nullptr) {
    Say("part_particles_create :: particle system does not exist!");
    return;
  }
  if (!ParticleType_Exists(type)) {
    Say("part_particles_create :: particle type does not exist!");
    return;
  }
  if (g_spawnStopped) return;
  if (!AddParticles(s, x, y, type, count, withColour, colour)) {
    Say("part_particles_create :: particle limit reached");
    g_spawnStopped = true;
  }
}

void UpdateLife(int32_t id, CParticleSystem* s) {
  for (size_t i = 0; i < s->particles.size(); ++i) {
    CParticle& p = s->particles[i];
    p.age = p.age == INT32_MAX ? INT32_MAX : p.age + 1;
    const float px = p.x, py = p.y;
    const int32_t ptype = p.type;
    const CParticleType* t = ParticleType_Get(ptype);
    if (p.age >= p.life) {
      p.alive = false;
      if (t != nullptr) {
        int32_t n = t->deathNumber;
        if (n < 0) n = static_cast<int32_t>(Random_Real(1.0) * Magnitude(n)) == 0 ? 1 : 0;
        if (n > 0) CreateParticles(id, px, py, t->deathType, n, false, 0);
      }
      continue;
    }
    if (t == nullptr) continue;
    int32_t n = t->stepNumber;
    if (n < 0) n = static_cast<int32_t>(Random_Real(1.0) * Magnitude(n)) == 0 ? 1 : 0;
    if (n > 0) {
      if (t->stepType == ptype) {
        Error_Runtime("Error: a particle cannot spawn another of the same type");
      } else {
        CreateParticles(id, px, py, t->stepType, n, false, 0);
      }
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < s->particles.size(); ++i)
    if (s->particles[i].alive) s->particles[kept++] = s->particles[i];
  s->particles.resize(kept);
}

void UpdateMotion(CParticleSystem* s) {
  for (CParticle& p : s->particles) {
    const CParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    p.previousX = p.x;
    p.previousY = p.y;
    p.speed += t->speedIncrement;
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction += t->directionIncrement;
    p.orientation += t->orientationIncrement;
    if (t->gravityAmount != 0.0f) {
      float d = p.direction * kDegToRad, g = t->gravityDirection * kDegToRad;
      float dx = std::cos(d) * p.speed + std::cos(g) * t->gravityAmount;
      float dy = -std::sin(d) * p.speed - std::sin(g) * t->gravityAmount;
      Particle_SetMotionFromVector(dx, dy, &p.direction, &p.speed);
    }
    float w = Triangle(static_cast<int64_t>(p.age) + 3 * static_cast<int64_t>(p.seed), 24);
    float v = Triangle(static_cast<int64_t>(p.age) + 4 * static_cast<int64_t>(p.seed), 20);
    float dir = (p.direction + t->directionWiggle * w) * kDegToRad;
    float speed = p.speed + t->speedWiggle * v;
    p.x = p.x + std::cos(dir) * speed;
    p.y = p.y - std::sin(dir) * speed;
  }
}

void UpdateAppearance(CParticleSystem* s) {
  for (CParticle& p : s->particles) {
    const CParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    p.size += t->sizeIncrement;
    if (p.size < 0.0f) p.size = 0.0f;
    Particle_ComputeColour(&p);
    Particle_ComputeAlpha(&p);
  }
}

}  // namespace

void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t count) {
  g_spawnStopped = false;
  CreateParticles(id, x, y, type, count, false, 0);
  g_spawnStopped = false;
}

void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type,
                                          int32_t colour, int32_t count) {
  g_spawnStopped = false;
  CreateParticles(id, x, y, type, count, true, colour);
  g_spawnStopped = false;
}

void ParticleSystem_ClearParticles(int32_t id) {
  if (CParticleSystem* s = System(id)) {
    s->particles.clear();
    s->particles.shrink_to_fit();
  }
}

int32_t ParticleSystem_CountParticles(int32_t id) {
  CParticleSystem* s = System(id);
  return s == nullptr ? 0 : static_cast<int32_t>(s->particles.size());
}

void ParticleSystem_Update(int32_t id) {
  CParticleSystem* s = System(id);
  if (s == nullptr) return;
  g_spawnStopped = false;
  UpdateLife(id, s);
  g_spawnStopped = false;
  UpdateMotion(s);
  UpdateAppearance(s);
  for (size_t e = 0; e < s->emitters.size(); ++e) {
    const CParticleEmitter em = s->emitters[e];
    if (em.live && em.number != 0)
      ParticleEmitter_Burst(id, static_cast<int32_t>(e), em.type, em.number);
  }
}

void ParticleSystem_UpdateAll() {
  ProfilerSampleScope sample(6, 11);
  for (size_t i = 0; i < g_systems.size(); ++i)
    if (g_systems[i] && g_systems[i]->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
}

float ParticleSystem_GetMaxDepth() {
  float best = -1e9f;
  for (auto& s : g_systems)
    if (s && s->automaticDraw && s->depth > best) best = s->depth;
  return best;
}

float ParticleSystem_GetNextDepthBelow(float depth) {
  float best = -1e9f;
  for (auto& s : g_systems)
    if (s && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
  return best;
}

// ---- Emitters ---------------------------------------------------------------------------------

int32_t ParticleEmitter_CountLive() { return g_liveEmitters; }

int32_t ParticleEmitter_Create(int32_t id) {
  CParticleSystem* s = System(id);
  if (s == nullptr) return -1;
  size_t slot = s->emitters.size();
  for (size_t i = 0; i < s->emitters.size(); ++i) {
    if (!s->emitters[i].live) {
      slot = i;
      break;
    }
  }
  if (slot == s->emitters.size()) s->emitters.emplace_back();
  s->emitters[slot] = CParticleEmitter{};
  ++g_liveEmitters;
  return static_cast<int32_t>(slot);
}

static CParticleEmitter* LiveEmitter(int32_t id, int32_t emitter) {
  CParticleSystem* s = System(id);
  if (s == nullptr || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size())
    return nullptr;
  CParticleEmitter* e = &s->emitters[static_cast<size_t>(emitter)];
  return e->live ? e : nullptr;
}

void ParticleEmitter_Clear(int32_t id, int32_t emitter) {
  if (CParticleEmitter* e = LiveEmitter(id, emitter)) *e = CParticleEmitter{};
}

void ParticleEmitter_Destroy(int32_t id, int32_t emitter) {
  if (CParticleEmitter* e = LiveEmitter(id, emitter)) {
    e->live = false;
    --g_liveEmitters;
  }
}

void ParticleEmitter_DestroyAll(int32_t id) {
  CParticleSystem* s = System(id);
  if (s == nullptr) return;
  for (auto& e : s->emitters)
    if (e.live) --g_liveEmitters;
  s->emitters.clear();
}

bool ParticleEmitter_Exists(int32_t id, int32_t emitter) {
  return LiveEmitter(id, emitter) != nullptr;
}

void ParticleEmitter_SetRegion(int32_t id, int32_t emitter, float xMin, float xMax, float yMin,
                               float yMax, int32_t shape, int32_t distribution) {
  if (CParticleEmitter* e = LiveEmitter(id, emitter)) {
    e->xMin = xMin, e->xMax = xMax, e->yMin = yMin, e->yMax = yMax;
    e->shape = shape, e->distribution = distribution;
  }
}

void ParticleEmitter_Stream(int32_t id, int32_t emitter, int32_t type, int32_t number) {
  CParticleSystem* s = System(id);
  if (s == nullptr) {
    Say("part_emitter_stream :: particle system does not exist!");
    return;
  }
  if (emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) {
    Say("part_emitter_stream :: specified emitter does not exist");
    return;
  }
  s->emitters[static_cast<size_t>(emitter)].type = type;
  s->emitters[static_cast<size_t>(emitter)].number = number;
}

void ParticleEmitter_Burst(int32_t id, int32_t emitter, int32_t type, int32_t number) {
  CParticleEmitter* found = LiveEmitter(id, emitter);
  if (found == nullptr) return;
  const CParticleEmitter e = *found;
  CParticleSystem* s = System(id);
  int64_t n = number;
  if (n < 0) {
    if (Random_IRandom(Magnitude(number)) != 0) return;
    n = 1;
  }
  int64_t room = g_particleLimit - static_cast<int64_t>(s->particles.size());
  bool cut = false;
  if (n > room) {
    n = room < 0 ? 0 : room;
    cut = true;
  }
  if (s->particles.size() + static_cast<size_t>(n) > s->particles.capacity())
    s->particles.reserve(s->particles.size() + static_cast<size_t>(n));
  for (int64_t made = 0; made < n;) {
    float u = Particle_DistributedRandom(0.0f, 1.0f, e.distribution);
    float v = Particle_DistributedRandom(0.0f, 1.0f, e.distribution);
    if (e.distribution == 2 && e.shape != 3) {
      if (Random_Real(1.0) < 0.5)
        u = static_cast<float>(Random_Real(1.0));
      else
        v = static_cast<float>(Random_Real(1.0));
    }
    if (e.shape == 1) {
      if ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
    } else if (e.shape == 2) {
      if (std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
    } else if (e.shape == 3) {
      v = u;
    }
    float x = (e.xMax - e.xMin) * u + e.xMin;
    float y = (e.yMax - e.yMin) * v + e.yMin;
    CreateParticles(id, x, y, type, 1, false, 0);
    ++made;
  }
  if (cut) Say("part_particles_create :: particle limit reached");
}

float Particle_DistributedRandom(float a, float b, int32_t distribution) {
  float d = b - a;
  if (!(d > 0.0f)) return a;
  if (distribution != 1 && distribution != 2)
    return static_cast<float>(a + Random_Real(1.0) * d);
  float x;
  for (;;) {
    x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
    double p = std::exp(-0.5 * x * x);
    if (p > Random_Real(1.0)) break;
  }
  float c = distribution == 1 ? x + 3.0f : (x < 0.0f ? x + 6.0f : x);
  return a + c * 0.16666667f * d;
}

void Particle_SetMotionFromVector(float dx, float dy, float* direction, float* speed) {
  if (dx == 0.0f) {
    if (dy > 0.0f)
      *direction = 270.0f;
    else if (dy < 0.0f)
      *direction = 90.0f;
  } else {
    float a = static_cast<float>(std::atan2(dy, dx) * 180.0 / 3.141592653589793);
    *direction = a <= 0.0f ? -a : 360.0f - a;
  }
  *direction = *direction - std::floor(*direction / 360.0f) * 360.0f;
  *speed = std::sqrt(dx * dx + dy * dy);
}

void Particle_Init() {
  ParticleSystem_FreeAll();
  ParticleType_FreeAll();
  g_liveEmitters = 0;
}

void Particle_FreeAll() {
  ParticleSystem_FreeAll();
  Particle_FreeShapeRecords();
  ParticleType_FreeAll();
  g_liveEmitters = 0;
}
