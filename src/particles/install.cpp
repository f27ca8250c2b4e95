// Wiring: empty tables at start-up, the automatic update after End Step, the resource counts of
// the debug report and everything freed at shut-down.
#include "host/frame_services.h"
#include "host/misc_builtins.h"
#include "host/runner.h"
#include "particles/particles.h"
#include "texture/texture.h"

void Particles_Install() {
  Runner_AddCreateTexturesStep(Particle_CreateShapeRecords);
  Runner_AddStartupStep(Particle_Init);
  Texture_SetEmbeddedImagesHook(Particle_CreateShapeTextures);
  InitTKLFunctions_SetList("Particle..", Function_Particle_Register);
  Runner_AddShutdownStep(Particle_FreeAll);
  FrameServices& frame = Frame_Services();
  frame.particles = ParticleSystem_UpdateAll;
  frame.particlesPendingDepths = ParticleSystem_ProcessPendingDepths;
  frame.particlesRoomEnd = ParticleSystem_OnRoomEnd;
  frame.particlesRoomStart = ParticleSystem_OnRoomStart;
  Particle_InstallDrawHooks();
  MiscResourceCounters& counters = Misc_ResourceCounters();
  counters.particleSystems = ParticleSystem_CountAllocated;
  counters.particleTypes = ParticleType_CountAllocated;
  counters.particleEmitters = ParticleEmitter_CountLive;
}
