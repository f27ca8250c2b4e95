// Particle types, live particles, particle systems and their emitters.
//
// Ids are plain table indices; every operation on an id that does not name a live entry does
// nothing and answers its neutral value. Scripts are outside input, so counts are capped by a
// per-system particle limit and every spawn path stops there.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kParticleShapeCount = 14;

struct CParticleType {
  int32_t sprite = -1;
  bool animate = true;
  bool stretch = false;
  bool randomImage = false;
  int32_t shape = 0;
  float sizeMin = 1.0f, sizeMax = 1.0f, sizeIncrement = 0.0f, sizeWiggle = 0.0f;
  float xScale = 1.0f, yScale = 1.0f;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0.0f, speedMax = 0.0f, speedIncrement = 0.0f, speedWiggle = 0.0f;
  float directionMin = 0.0f, directionMax = 0.0f, directionIncrement = 0.0f,
        directionWiggle = 0.0f;
  float gravityAmount = 0.0f, gravityDirection = 270.0f;
  float orientationMin = 0.0f, orientationMax = 0.0f, orientationIncrement = 0.0f,
        orientationWiggle = 0.0f;
  bool orientationRelative = false;
  int32_t colourMode = 0;
  uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1.0f, alpha2 = 1.0f, alpha3 = 1.0f;
  bool additive = false;
};

struct CParticle {
  bool alive = false;
  int32_t type = 0;
  int32_t age = 0;
  int32_t life = 0;
  float x = 0.0f, y = 0.0f;
  float previousX = 0.0f, previousY = 0.0f;
  float speed = 0.0f;
  float direction = 0.0f;
  float orientation = 0.0f;
  int32_t colour = 0;
  float alpha = 0.0f;
  float size = 0.0f;
  int32_t imageStart = 0;
  int32_t seed = 0;
};

struct CParticleEmitter {
  bool live = true;
  int32_t number = 0;
  float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t type = 0;
};

struct CParticleSystem {
  // Live particles in birth order; records are held by value, so a dead one costs nothing to
  // drop and no stale records linger past the count.
  std::vector<CParticle> particles;
  std::vector<CParticleEmitter> emitters;
  bool oldToNew = true;
  float depth = 0.0f;
  float x = 0.0f, y = 0.0f;
  bool automaticUpdate = true;
  bool automaticDraw = true;
  int32_t layerElement = -1;
  bool destroyAtRoomEnd = false;
};

// ---- Types ------------------------------------------------------------------------------------
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
void ParticleType_Clear(int32_t id);
void ParticleType_FreeAll();
int32_t ParticleType_CountAllocated();
// The live record, or null; the settings built-ins write its fields directly.
CParticleType* ParticleType_Get(int32_t id);

// Settings, each writing exactly its fields; an invalid id does nothing.
void ParticleType_SetShape(int32_t id, int32_t shape);
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t id, float x, float y);
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle,
                                 bool relative);
void ParticleType_SetGravity(int32_t id, float amount, float direction);
void ParticleType_SetColour1(int32_t id, uint32_t c1);
void ParticleType_SetColour2(int32_t id, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax,
                               int32_t bmin, int32_t bmax);
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax,
                               int32_t vmin, int32_t vmax);
void ParticleType_SetColourMix(int32_t id, uint32_t c1, uint32_t c2);
void ParticleType_SetAlpha1(int32_t id, float a);
void ParticleType_SetAlpha2(int32_t id, float a1, float a2);
void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t id, bool additive);

void Particle_InitFromType(CParticle* particle, float x, float y, int32_t type);
void Particle_ComputeColour(CParticle* particle);
// Alpha over life from the type's three alphas.
void Particle_ComputeAlpha(CParticle* particle);

// ---- Systems ----------------------------------------------------------------------------------
// A new system in the lowest free slot, or -1. In games with layers it gets an element: on the
// layer `layerId` (taking its depth; -1 when that layer is not in the target room) or, for -1,
// on the layer at depth 0; a system that is not persistent is destroyed at the room's end.
// Without layers the system sits at depth 0 on no layer and outlives every room.
int32_t ParticleSystem_Create(int32_t layerId = -1, bool persistent = true);
void ParticleSystem_Reset(int32_t id);
void ParticleSystem_Destroy(int32_t id);
bool ParticleSystem_Exists(int32_t id);
void ParticleSystem_FreeAll();
int32_t ParticleSystem_CountAllocated();
CParticleSystem* ParticleSystem_Get(int32_t id);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetDepth(int32_t id, float depth);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t id, bool on);
void ParticleSystem_SetAutoDraw(int32_t id, bool on);
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepthBelow(float depth);
// One past the highest system id ever handed out (slots may be empty).
int32_t ParticleSystem_SlotCount();
// Drawing: in the system's draw order; DrawIfAutomatic only when its automatic-draw flag is set;
// DrawAtDepth every automatically drawn system within 0.01 of the depth, in id order.
void ParticleSystem_DrawIt(int32_t id);
void ParticleSystem_DrawIfAutomatic(int32_t id);
void ParticleSystem_DrawAtDepth(float depth);
// The 14 built-in shape textures (built-in image table entries 1-14; a missing entry leaves
// that shape undrawn), made once at start-up ("Part Create Textures"); freed with the game's
// shape images at shut-down.
void Particle_CreateShapeRecords();
void Particle_FreeShapeRecords();
// The game's own shape images: for each shape the first EMBI image whose name contains the
// shape's constant name ("pt_shape_disk", ...), drawn in place of the built-in texture.
void Particle_CreateShapeTextures();
// Fills the frame drawing's particle calls.
void Particle_InstallDrawHooks();
void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t count);
void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type,
                                          int32_t colour, int32_t count);
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);

// The most live particles one system holds; creation past it stops there with one console
// line per call. Settable for tests.
void ParticleSystem_SetParticleLimit(int64_t limit);
int64_t ParticleSystem_GetParticleLimit();

// ---- Emitters ---------------------------------------------------------------------------------
int32_t ParticleEmitter_Create(int32_t id);
void ParticleEmitter_Clear(int32_t id, int32_t emitter);
void ParticleEmitter_Destroy(int32_t id, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t id);
bool ParticleEmitter_Exists(int32_t id, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t id, int32_t emitter, float xMin, float xMax, float yMin,
                               float yMax, int32_t shape, int32_t distribution);
void ParticleEmitter_Burst(int32_t id, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Stream(int32_t id, int32_t emitter, int32_t type, int32_t number);
// Live emitters over all systems.
int32_t ParticleEmitter_CountLive();

float Particle_DistributedRandom(float min, float max, int32_t distribution);
void Particle_SetMotionFromVector(float dx, float dy, float* direction, float* speed);

// Module start-up and shut-down: empty both tables.
void Particle_Init();
void Particle_FreeAll();

// ---- Layers (games with layers only) -----------------------------------------------------------
bool Particle_LayerMode();
// Moves the system to a layer of the current room (taking its depth); a layer that is not found
// leaves the system on no layer until a depth change or the next room places it.
void ParticleSystem_SetLayer(int32_t id, int32_t layerId);
// The id of the layer holding the system's element in the current room, else -1.
int32_t ParticleSystem_GetLayer(int32_t id);
// A new element at the system's depth in place of its old one.
void ParticleSystem_RemoveLayerElement(int32_t id);
// After every stage of the step: each system whose depth changed gets its new element.
void ParticleSystem_ProcessPendingDepths();
// Room end: every element taken off; the room's own systems destroyed, the others remembering
// their named layer. Room start: each system without an element placed on the remembered layer
// (made when missing) or at its depth.
void ParticleSystem_OnRoomEnd();
void ParticleSystem_OnRoomStart();

// ---- Effects ----------------------------------------------------------------------------------
// The twelve effects (kinds 0-11: explosion, ring, ellipse, firework, smoke, smoke up, star,
// spark, flare, cloud, rain, snow) in three sizes (0 small, 2 large, anything else medium),
// added to the system drawn below or above the instances; another kind does nothing.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Makes the two systems when missing and, once, the effects' 35 types.
void Effect_Init();
// Empties both systems, keeping them and the types.
void Effect_Clear();
// 1 up to 30 steps a second; above, 30 over the target rate, or over the measured rate when the
// game runs more than 1.2 times slower than its target.
float Effect_GetTimeScale();
// The effects' system below or above the instances (-1 before the first effect).
int32_t Effect_System(bool below);

// Hooks the module into the runner: tables emptied at start-up and freed at shut-down, every
// automatically updated system stepped after End Step, the debug report's three counts.
void Particles_Install();

// Registers the particle built-ins (the runner's "Particle.." list).
void Function_Particle_Register();
