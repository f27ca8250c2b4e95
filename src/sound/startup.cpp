// Audio start-up, the channel count, the falloff model, the listener record and the per-frame
// update; and the plugs into the host.
#include <algorithm>
#include <vector>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "data/timing.h"
#include "host/debug_overlay.h"
#include "host/frame_services.h"
#include "host/loader.h"
#include "host/misc_builtins.h"
#include "host/options.h"
#include "host/runner.h"
#include "host/tags.h"
#include "sound/ogg.h"
#include "runtime/js_runtime.h"
#include "sound/sound.h"
#include "sound/sound_scripts.h"
#include "sound_internal.h"


AudioState g_audio;

bool Audio_IsAvailable() {
  return g_audio.available;
}
int32_t Audio_SourceCount() {
  return int32_t(g_audio.sourceIds.size());
}
int32_t Audio_MaxVoices() {
  return g_audio.maxVoices;
}
int32_t Audio_SourceId(int32_t slot) {
  return slot >= 0 && size_t(slot) < g_audio.sourceIds.size() ? g_audio.sourceIds[size_t(slot)]
                                                               : -1;
}
uint64_t Audio_FrameTime() {
  return g_audio.frameTime;
}

int32_t Audio_CheckError(const char* operation) {
  int32_t error = alGetError();
  if (error == 0) return 0;
  if (operation) DebugConsole->Print("OpenAL error: %d (%s)\n", error, operation);
  else DebugConsole->Print("OpenAL error: %d\n", error);
  return error;
}

void SoundHardware_Init() {
  if (Audio_SwitchedOff()) return;
  if (!g_audio.device) {
    g_audio.device = alcOpenDevice(nullptr);
    g_audio.context = alcCreateContext(g_audio.device);
    alcMakeContextCurrent(g_audio.context);
  }
  if (int32_t error = alGetError()) DebugConsole->Print("AL Error : %08x(%d)\n", error, error);
}

void Audio_CreateSources(int32_t n) {
  n = std::clamp(n, 0, kMaxAudioChannels);
  g_audio.sourceIds.assign(size_t(n), 0);
  if (n > 0) alGenSources(n, g_audio.sourceIds.data());
  if (int32_t error = alGetError()) DebugConsole->Print("Error creating audio sources %d\n", error);
  OggStreams::Setup(n);
  g_audio.maxVoices = n;
  Audio_CheckError("Audio_CreateSources");
}

void Audio_Init() {
  SoundHardware_Init();
  if (Audio_SwitchedOff()) {
    g_GameOptions.audioEngineEnabled = false;
    g_audio.available = false;
    return;
  }
  g_audio.available = g_GameOptions.audioEngineEnabled;
  if (!g_audio.available) return;
  if (!g_audio.hasListener) {
    g_audio.listener = ListenerRecord{};
    g_audio.hasListener = true;
  }
  // Sources live for the process: a restart pass keeps them.
  if (g_audio.sourceIds.empty()) Audio_CreateSources(g_audio.maxVoices + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  Audio_ListenerSetPosition(0, 0, 0, 0);
  Audio_ListenerSetOrientation(0, 0, 0, 1, 0, 1, 0);
  Audio_CheckError("Audio_Init");
}

void Audio_ChannelNum(int32_t count) {
  if (!g_audio.available) return;
  // A script may ask for any count: clamp before rounding up to a multiple of 4.
  int32_t n = std::max(std::min(count, kMaxAudioChannels), 2);
  n += n % 4;
  if (n == int32_t(g_audio.sourceIds.size())) return;
  DebugConsole->Print("Audio setting channel count to %d\n", n);
  Audio_StopAll(true);
  OggStreams::TearDown();
  OggSync::DestroyAll();
  Voices_Clear();
  for (int32_t id : g_audio.sourceIds) {
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
  }
  if (!g_audio.sourceIds.empty())
    alDeleteSources(int32_t(g_audio.sourceIds.size()), g_audio.sourceIds.data());
  g_audio.sourceIds.clear();
  Audio_CreateSources(n);
}

void Audio_FalloffSetModel(int32_t model) {
  if (Audio_SwitchedOff()) return;
  g_audio.falloffModel = model;
  if (model >= 0 && model <= 6) alDistanceModel(model == 0 ? 0 : AL_INVERSE_DISTANCE + model - 1);
  else DebugConsole->Print("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_CurrentFalloffModel() {
  int32_t m = g_audio.falloffModel;
  if (m == 0) return 0;
  if (m >= 1 && m <= 6) return AL_INVERSE_DISTANCE + m - 1;
  DebugConsole->Print("Audio falloff is an unknown model\n");
  return -1;
}

void Audio_ListenerSetPosition(int32_t index, float x, float y, float z) {
  if (index != 0) return;
  g_audio.listener.position[0] = x;
  g_audio.listener.position[1] = y;
  g_audio.listener.position[2] = z;
}

void Audio_ListenerSetVelocity(int32_t index, float x, float y, float z) {
  if (index != 0) return;
  g_audio.listener.velocity[0] = x;
  g_audio.listener.velocity[1] = y;
  g_audio.listener.velocity[2] = z;
}

void Audio_ListenerSetOrientation(int32_t index, float atX, float atY, float atZ, float upX,
                                  float upY, float upZ) {
  if (index != 0) return;
  ListenerRecord& l = g_audio.listener;
  l.at[0] = atX;
  l.at[1] = atY;
  l.at[2] = atZ;
  l.up[0] = upX;
  l.up[1] = upY;
  l.up[2] = upZ;
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (Audio_SwitchedOff() || !g_audio.available || index != 0) return;
  g_audio.listener.gain = std::max(gain, 0.0f);
  alListenerf(AL_GAIN, g_audio.listener.gain);
}

float Audio_GetMasterGain(int32_t index) {
  return index == 0 ? g_audio.listener.gain : 0.0f;
}

void Audio_Tick() {
  if (!g_audio.available) return;
  uint64_t now = uint64_t(Timing_Time());
  if (KZOpenAL_LastMixTime() == 0) KZOpenAL_SetLastMixTime(now);
  g_audio.frameTime = now;
  KZOpenAL_SetFrameTime(now);
  // An output that went away is replaced, so sources keep advancing and voices finish.
  g_audio.device = KZOpenAL_ReplaceLostDevice(g_audio.device);

  AudioGroups_Tick();
  const ListenerRecord& l = g_audio.listener;
  alListener3f(AL_POSITION, l.position[0], l.position[1], l.position[2]);
  if (int32_t e = alGetError()) DebugConsole->Print("Error setting listener position %d\n", e);
  alListener3f(AL_VELOCITY, l.velocity[0], l.velocity[1], l.velocity[2]);
  if (int32_t e = alGetError()) DebugConsole->Print("Error setting listener velocity %d\n", e);
  const float orientation[6] = {l.at[0], l.at[1], l.at[2], l.up[0], l.up[1], l.up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
  if (int32_t e = alGetError()) DebugConsole->Print("Error setting listener orientation %d\n", e);
  Audio_CheckError("Audio_Tick Start");
  OggStreams::Update();
  Audio_FreeDestroyedStreams();
  OggSync::Update();
  Voices_Tick();
  Emitters_Tick();
  Audio_TickScriptSounds();
  Audio_CheckError("Audio_Tick End");
}

void Audio_Shutdown() {
  OggStreams::TearDown();  // the threads read sounds and sources
  OggSync::DestroyAll();
  Audio_FreeScriptSounds();
  Sound_FreeTables();
  Emitters_Clear();
  g_audio.listenerMask = 1;
  g_audio.sourceIds.clear();
  g_audio.maxVoices = 127;
  g_audio.available = false;
  g_audio.hasListener = false;
  g_audio.falloffModel = 0;
  g_audio.frameTime = 0;
  g_audio.nextVoiceId = kFirstVoiceId + 1;
  if (g_audio.device) alcCloseDevice(g_audio.device);  // its thread ends before the context goes
  alcMakeContextCurrent(nullptr);
  if (g_audio.context) alcDestroyContext(g_audio.context);
  g_audio.device = nullptr;
  g_audio.context = nullptr;
}

namespace {

bool StartAudio() {
  Audio_Init();
  return true;
}

// A pass ends: nothing may play or prepare from the game data once it is freed.
void EndPass() {
  Audio_StopAll(true);
  // A hard stop of an Ogg voice only asks its thread: stop the threads before the sounds go.
  OggStreams::Setup(Audio_SourceCount());
  OggSync::DestroyAll();
  Sound_FreeTables();
}

// The overlay's drawing calls, as the audio pages take them.
DebugDrawCalls OverlayCalls() {
  DebugDrawCalls calls;
  calls.filledRect = DebugDraw_FilledRect;
  calls.textOutlined = DebugDraw_TextOutlined;
  calls.textWidth = DebugDraw_TextWidth;
  DebugDraw_TextWidth("@");  // makes the font on first use, which sets the line height
  calls.lineHeight = DebugOverlay_DrawKit().lineHeight;
  return calls;
}

// The library's debug page, drawn by the overlay with its kit (flag bit 4).
void DrawAudioPage() {
  KZOpenAL_SetDebugDraw(OverlayCalls());
  KZOpenAL_DrawDebugPage();
}

// The selected sync group's page (flag bit 5).
void DrawSyncPage() {
  OggSync::DrawDebugPage(OverlayCalls());
}

bool PrepareSounds() {
  Audio_PrepareDefaultGroupSounds();
  return true;
}

}  // namespace

namespace {
bool (*g_audioSwitchedOff)() = nullptr;  // the command line's "no audio" switch
}  // namespace

bool Audio_SwitchedOff() {
  return g_audioSwitchedOff != nullptr && g_audioSwitchedOff();
}

void Sound_Install(bool (*audioOff)()) {
  g_audioSwitchedOff = audioOff;
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "SOND", Audio_Load);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "AGRP", AudioGroup_Load);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "AUDO", Audio_WAVsChunk);
  Loader_SetPrepareStep(PrepareStep::kAudioStart, StartAudio);
  Loader_SetPrepareStep(PrepareStep::kAudioSounds, PrepareSounds);
  Asset_SetRegistry(ASSET_SOUND, Audio_FindSoundByName, Audio_GetSoundName);
  // The object runtime's "resource" object names the sounds.
  JS_SetResourceKind(JSResourceKindId::kSounds,
                     {Audio_GetSoundCount,
                      [](int32_t index) { return Audio_GetSoundName(index) != nullptr; },
                      Audio_GetSoundName});
  Run_SetAudioShutdownHook(EndPass);
  Frame_Services().audioTick = Audio_Tick;
  Frame_Services().audioStopAll = [] { Audio_StopAll(true); };
  InitTKLFunctions_SetList("Sound..", Function_Sound_Register);
  Run_SetAudioStatusHook(Audio_PostSystemStatus);
  Audio_InstallBlockKeeper();
  // debug_event("ResourceCounts") shows the emitters.
  Misc_ResourceCounters().audioEmitters = Audio_CountEmitters;
  // The library's debug page shows a source's buffer only while the voice that owns it is active.
  DebugOverlay_DrawKit().audioPage = DrawAudioPage;
  DebugOverlay_DrawKit().audioSyncPage = DrawSyncPage;
  KZOpenAL_SetVoiceActiveHook([](int32_t sourceId) {
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
      const CAudioVoice* v = Audio_VoiceAt(i);
      if (Audio_SourceId(v->sourceIndex) == sourceId) return v->active;
    }
    return false;
  });
}
