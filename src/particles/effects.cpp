// The twelve ready-made effects: two persistent systems (one above the instances, one below) and
// 35 types that every call re-configures before adding its particles. Time-dependent settings
// are scaled so that an effect lasts about as long in real time at any frame rate.
#include <cmath>
#include <cstdint>

#include "core/hash.h"
#include "host/main_loop.h"
#include "particles/particles.h"
#include "particles_internal.h"
#include "room/room.h"

namespace {

int32_t g_below = -1, g_above = -1;
bool g_typesMade = false;

// The 35 types by group, each indexed by size (explosion: a burst and a core type per size).
struct EffectTypes {
  int32_t explosion[6];
  int32_t ring[3], ellipse[3], firework[3], smoke[3], smokeUp[3], star[3], spark[3], flare[3],
      cloud[3];
  int32_t rain, snow;
};
EffectTypes g_types;

// lrint(v / s) as a step count; past int32 is pinned.
int32_t Steps(double v) {
  const long n = std::lrint(v);
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(n);
}

void MakeSystem(int32_t* id, float layeredDepth, float plainDepth) {
  if (ParticleSystem_Exists(*id)) return;
  *id = ParticleSystem_Create(-1, true);
  ParticleSystem_SetDepth(*id, Particle_LayerMode() ? layeredDepth : plainDepth);
}

void MakeTypes() {
  if (g_typesMade) return;
  g_typesMade = true;
  auto make = [](int32_t* ids, int n) {
    for (int i = 0; i < n; ++i)
      ids[i] = ParticleType_Create();
  };
  make(g_types.explosion, 6);
  make(g_types.ring, 3);
  make(g_types.ellipse, 3);
  make(g_types.firework, 3);
  make(g_types.smoke, 3);
  make(g_types.smokeUp, 3);
  make(g_types.star, 3);
  make(g_types.spark, 3);
  make(g_types.flare, 3);
  make(g_types.cloud, 3);
  make(&g_types.rain, 1);
  make(&g_types.snow, 1);
}

// One value per size: small, medium, large.
struct Three {
  float v[3];
  float operator[](int k) const { return v[k]; }
};
struct ThreeCounts {
  int32_t v[3];
  int32_t operator[](int k) const { return v[k]; }
};

void Explosion(int32_t ps, int k, float s, float x, float y, int32_t colour) {
  const int32_t burst = g_types.explosion[2 * k], core = g_types.explosion[2 * k + 1];
  const Three size{{0.1f, 0.3f, 0.4f}};
  ParticleType_SetShape(burst, 10);
  ParticleType_SetSize(burst, size[k], size[k], Three{{0.05f, 0.1f, 0.2f}}[k] * s, 0);
  ParticleType_SetOrientation(burst, 0, 360, 0, 0, false);
  ParticleType_SetDirection(burst, 0, 360, 0, 0);
  const float speed = Three{{2, 4, 7}}[k] * s;
  ParticleType_SetSpeed(burst, speed, speed, Three{{-0.1f, -0.18f, -0.2f}}[k] * s, 0);
  ParticleType_SetAlpha2(burst, 0.6f, 0);
  ParticleType_SetLife(burst, Steps(Three{{10, 12, 15}}[k] / s), Steps(Three{{15, 17, 20}}[k] / s));
  ParticleSystem_CreateParticlesColour(ps, x, y, burst, colour, 20);

  ParticleType_SetShape(core, 10);
  ParticleType_SetSize(core, size[k], size[k], Three{{0.1f, 0.2f, 0.4f}}[k] * s, 0);
  ParticleType_SetOrientation(core, 0, 360, 0, 0, false);
  ParticleType_SetAlpha2(core, 0.8f, 0);
  const int32_t life = Steps(Three{{15, 17, 20}}[k] / s);
  ParticleType_SetLife(core, life, life);
  ParticleSystem_CreateParticlesColour(ps, x, y, core, 0, 1);
}

// Ring and ellipse: a growing ring shape fading out.
void Ring(int32_t type, int k, float s, const Three& growth, bool squashed) {
  ParticleType_SetShape(type, 6);
  ParticleType_SetAlpha2(type, 1, 0);
  ParticleType_SetSize(type, 0, 0, growth[k] * s, 0);
  if (squashed) ParticleType_SetScale(type, 1, 0.5f);
  ParticleType_SetLife(type, Steps(Three{{10, 13, 18}}[k] / s), Steps(Three{{12, 15, 20}}[k] / s));
}

void Firework(int32_t ps, int k, float s, float x, float y, int32_t colour) {
  const int32_t type = g_types.firework[1];  // one type for every size
  ParticleType_SetShape(type, 8);
  ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0);
  ParticleType_SetSpeed(type, 0.5f * s, Three{{3, 6, 8}}[k] * s, 0, 0);
  ParticleType_SetDirection(type, 0, 360, 0, 0);
  ParticleType_SetAlpha2(type, 1, 0.4f);
  ParticleType_SetLife(type, Steps(Three{{15, 20, 30}}[k] / s), Steps(Three{{25, 30, 40}}[k] / s));
  ParticleType_SetGravity(type, Three{{0.1f, 0.15f, 0.17f}}[k] * s, 270);
  ParticleSystem_CreateParticlesColour(ps, x, y, type, colour, ThreeCounts{{75, 150, 250}}[k]);
}

void Smoke(int32_t ps, int k, float s, float x, float y, int32_t colour, bool up) {
  const int32_t type = up ? g_types.smokeUp[k] : g_types.smoke[k];
  ParticleType_SetShape(type, 10);
  ParticleType_SetSize(type, Three{{0.2f, 0.4f, 0.4f}}[k], Three{{0.4f, 0.7f, 1.0f}}[k], -0.01f * s,
                       0);
  ParticleType_SetAlpha2(type, 0.4f, 0);
  const int32_t life = Steps(Three{{25, 30, 50}}[k] / s);
  ParticleType_SetLife(type, life, life);
  if (up) {
    ParticleType_SetSpeed(type, Three{{3, 5, 6}}[k] * s, Three{{4, 6, 7}}[k] * s, 0, 0);
    ParticleType_SetDirection(type, 90, 90, 0, 0);
  }
  const int32_t h = ThreeCounts{{5, 15, 30}}[k];
  const int32_t count = ThreeCounts{{6, 11, 16}}[k];
  for (int32_t i = 0; i < count; ++i) {
    // The y offset is drawn before the x offset.
    const float py = y - h + static_cast<float>(Random_IRandom(2 * h));
    const float px = x - h + static_cast<float>(Random_IRandom(2 * h));
    ParticleSystem_CreateParticlesColour(ps, px, py, type, colour, 1);
  }
}

// Star, spark and flare: one shrinking, turned particle.
void Glint(int32_t type, int32_t shape, int k, float s, float sizeMin, float sizeMax) {
  ParticleType_SetShape(type, shape);
  ParticleType_SetSize(type, sizeMin, sizeMax, Three{{-0.02f, -0.03f, -0.04f}}[k] * s, 0);
  ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
  const int32_t life = Steps(Three{{20, 25, 30}}[k] / s);
  ParticleType_SetLife(type, life, life);
}

void Weather(int32_t ps, int k, float s, int32_t colour, bool snow) {
  const CRoom* room = Room_Current();
  if (room == nullptr) return;
  const int32_t type = snow ? g_types.snow : g_types.rain;
  if (snow) {
    ParticleType_SetShape(type, 13);
    ParticleType_SetSize(type, 0.1f, 0.25f, 0, 0);
    ParticleType_SetAlpha1(type, 0.6f);
    ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
    ParticleType_SetSpeed(type, 2.5f * s, 3 * s, 0, 0);
    ParticleType_SetDirection(type, 240, 300, 0, 20);
    const int32_t life = Steps(0.5 * room->height / s);
    ParticleType_SetLife(type, life, life);
  } else {
    ParticleType_SetShape(type, 3);
    ParticleType_SetSize(type, 0.2f, 0.3f, 0, 0);
    ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
    ParticleType_SetSpeed(type, 7 * s, 7 * s, 0, 0);
    ParticleType_SetDirection(type, 260, 260, 0, 0);
    ParticleType_SetAlpha1(type, 0.4f);
    const int32_t life = Steps(0.2 * room->height / s);
    ParticleType_SetLife(type, life, life);
  }
  const int32_t count = snow ? ThreeCounts{{1, 3, 7}}[k] : ThreeCounts{{2, 5, 9}}[k];
  for (int32_t i = 0; i < count; ++i) {
    // Along the top of the room, whatever the position given; y is drawn first.
    const float py = static_cast<float>(Random_Real(20.0) - 30.0);
    const float px = static_cast<float>(Random_Real(1.0) * 1.2 * room->width - (snow ? 60.0 : 0.0));
    ParticleSystem_CreateParticlesColour(ps, px, py, type, colour, 1);
  }
}

}  // namespace

float Effect_GetTimeScale() {
  int32_t target = 0;
  if (Particle_LayerMode()) {
    const double fps = MainLoop_FrameTimer().GetFPS();
    target = std::isfinite(fps) && fps < 2147483647.0 && fps > -2147483648.0
                 ? static_cast<int32_t>(fps)
                 : 0;
  } else {
    const CRoom* room = Room_Current();
    if (room == nullptr) return 1.0f;
    target = room->speed;
  }
  const int32_t measured = MainLoop_State().fps;
  if (target > 30 && measured > 30) {
    if (static_cast<float>(target) / static_cast<float>(measured) < 1.2f)
      return 30.0f / static_cast<float>(target);
    return 30.0f / static_cast<float>(measured);
  }
  return 1.0f;
}

void Effect_Init() {
  MakeSystem(&g_below, 50, 100000);
  MakeSystem(&g_above, -15000, -100000);
  MakeTypes();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  Effect_Init();
  const int32_t ps = below ? g_below : g_above;
  const int k = size == 0 ? 0 : size == 2 ? 2 : 1;
  const float s = Effect_GetTimeScale();
  switch (kind) {
    case 0:
      Explosion(ps, k, s, x, y, colour);
      break;
    case 1:
      Ring(g_types.ring[k], k, s, Three{{0.15f, 0.25f, 0.4f}}, false);
      ParticleSystem_CreateParticlesColour(ps, x, y, g_types.ring[k], colour, 1);
      break;
    case 2:
      Ring(g_types.ellipse[k], k, s, Three{{0.2f, 0.35f, 0.6f}}, true);
      ParticleSystem_CreateParticlesColour(ps, x, y, g_types.ellipse[k], colour, 1);
      break;
    case 3:
      Firework(ps, k, s, x, y, colour);
      break;
    case 4:
      Smoke(ps, k, s, x, y, colour, false);
      break;
    case 5:
      Smoke(ps, k, s, x, y, colour, true);
      break;
    case 6:
      Glint(g_types.star[k], 4, k, s, Three{{0.4f, 0.75f, 1.2f}}[k], Three{{0.3f, 0.75f, 1.2f}}[k]);
      ParticleSystem_CreateParticlesColour(ps, x, y, g_types.star[k], colour, 1);
      break;
    case 7:
    case 8: {
      const int32_t type = kind == 7 ? g_types.spark[k] : g_types.flare[k];
      const float sz = Three{{0.4f, 0.75f, 1.2f}}[k];
      Glint(type, kind == 7 ? 9 : 8, k, s, sz, sz);
      ParticleSystem_CreateParticlesColour(ps, x, y, type, colour, 1);
      break;
    }
    case 9: {
      const int32_t type = g_types.cloud[k];
      const float sz = Three{{2, 4, 8}}[k];
      ParticleType_SetShape(type, 10);
      ParticleType_SetSize(type, sz, sz, 0, 0);
      ParticleType_SetScale(type, 1, 0.5f);
      ParticleType_SetAlpha3(type, 0, 0.3f, 0);
      const int32_t life = Steps(100 / s);
      ParticleType_SetLife(type, life, life);
      ParticleSystem_CreateParticlesColour(ps, x, y, type, colour, 1);
      break;
    }
    case 10:
      Weather(ps, k, s, colour, false);
      break;
    case 11:
      Weather(ps, k, s, colour, true);
      break;
    default:
      break;  // not an effect
  }
}

void Effect_Clear() {
  ParticleSystem_ClearParticles(g_below);
  ParticleSystem_ClearParticles(g_above);
}

int32_t Effect_System(bool below) {
  return below ? g_below : g_above;
}

void Effect_ForgetTypes() {
  g_typesMade = false;
}
