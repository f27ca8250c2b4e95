// Audio groups: group files loaded and prepared on a worker thread, unloaded once none of their
// sounds plays, polled once per frame.
#include <cstring>
#include <memory>
#include <string>

#include "audio/kzopenal.h"
#include "core/console.h"
#include "core/lock.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "data/files.h"
#include "sound/sound.h"
#include "sound_internal.h"

namespace {

constexpr int32_t kStateUnloaded = 0, kStateLoading = 1, kStateLoaded = 2, kStateUnloading = 3;
constexpr int32_t kSaveLoadEvent = 72;
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

// One group. The load thread touches only `sounds` (through the library) and `prepared` and
// `progress` (under `lock`); the main thread owns every other field.
struct CAudioGroup {
  int32_t state = kStateUnloaded;
  int32_t id = 0;
  std::vector<CSound*> sounds;  // the group's sounds, in sound-table order
  int32_t prepared = 0;         // sounds prepared by the current load (under lock)
  int32_t progress = 0;         // percent (under lock)
  std::string fileData;         // the group file's bytes while loaded
  std::unique_ptr<CThread> thread;  // the current load's worker
  CMutex lock{"AudioGroup"};
};

std::vector<std::unique_ptr<CAudioGroup>> g_groups;  // index = group id
void (*g_postEvent)(int32_t kind, int32_t map) = nullptr;

CAudioGroup* Group(int32_t id) {
  if (id < 0 || size_t(id) >= g_groups.size()) return nullptr;
  return g_groups[size_t(id)].get();
}

void SetState(CAudioGroup* g, int32_t state) {
  if (g->state == state) return;
  g->state = state;
  DebugConsole->Print("Audio group %d -> %s\n", g->id, kStateNames[state]);
}

int LoadThread(CThread* t) {
  auto* g = static_cast<CAudioGroup*>(t->Argument());
  int32_t count = int32_t(g->sounds.size());
  for (CSound* s : g->sounds) {
    if (t->StopRequested()) break;
    Audio_PrepareSound(s, g->id);
    CMutexGuard guard(g->lock);
    g->prepared++;
    g->progress = count > 0 ? g->prepared * 100 / count : 100;
  }
  return 0;
}

bool VoicePlaysGroup(int32_t group) {
  for (auto& v : g_audio.voices) {
    if (!v->active) continue;
    const CSound* s = Audio_LookupSound(v->soundId);
    if (s && s->audioGroup == group) return true;
  }
  return false;
}

}  // namespace

void AudioGroups_Init(int32_t n) {
  AudioGroups_Shutdown();
  for (int32_t i = 0; i < n; ++i) {
    g_groups.push_back(std::make_unique<CAudioGroup>());
    g_groups.back()->id = i;
  }
}

void AudioGroups_Shutdown() {
  for (auto& g : g_groups)
    if (g->thread) g->thread->Stop();
  g_groups.clear();
}

void AudioGroups_BuildLists() {
  for (auto& g : g_groups) g->sounds.clear();
  for (auto& s : Sound_Table())
    if (s && s->audioGroup >= 0 && size_t(s->audioGroup) < g_groups.size())
      g_groups[size_t(s->audioGroup)]->sounds.push_back(s.get());
}

bool Audio_HasEventHook() {
  return g_postEvent != nullptr;
}

void Audio_PostEvent(int32_t kind, int32_t map) {
  if (g_postEvent) g_postEvent(kind, map);
}

void Audio_SetAsyncEventHook(void (*post)(int32_t kind, int32_t map)) {
  g_postEvent = post;
}

bool AudioGroup_StartLoad(int32_t id) {
  CAudioGroup* g = id > 0 ? Group(id) : nullptr;
  if (!g || g->sounds.empty() || g->state != kStateUnloaded) return false;
  std::string name = "audiogroup" + std::to_string(id) + ".dat";
  std::string data;
  if (!LoadSave_ReadBundleFile(name.c_str(), data)) {
    DebugConsole->Print("Failed to load %s\n", name.c_str());
    return false;
  }
  // The whole file is checked before anything binds to it.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
  uint32_t length = 0;
  if (data.size() >= 16) std::memcpy(&length, bytes + 12, 4);
  if (data.size() < 16 || std::memcmp(bytes + 8, "AUDO", 4) != 0 || length == 0 ||
      length > data.size() - 16 ||
      !Audio_CheckAudioData(bytes + 16, length, bytes, data.size()).empty()) {
    DebugConsole->Print("Format error loading %s\n", name.c_str());
    return false;
  }
  g->fileData = std::move(data);
  bytes = reinterpret_cast<const uint8_t*>(g->fileData.data());
  SetState(g, kStateLoading);
  {
    CMutexGuard guard(g->lock);
    g->prepared = 0;
    g->progress = 0;
  }
  Audio_WAVs(bytes + 16, length, bytes, id);
  // A thread object runs once: each load has its own.
  if (g->thread) g->thread->Stop();
  g->thread = std::make_unique<CThread>();
  g->thread->Start(&LoadThread, g, "Audio group load thread", kThreadPriorityNormal);
  return true;
}

bool AudioGroup_Unload(int32_t id) {
  CAudioGroup* g = id > 0 ? Group(id) : nullptr;
  if (!g || g->state != kStateLoaded) return false;
  SetState(g, kStateUnloading);
  for (auto& v : g_audio.voices) {
    if (!v->active) continue;
    const CSound* s = Audio_LookupSound(v->soundId);
    if (s && s->audioGroup == id) Audio_StopVoice(v.get(), false);
  }
  return true;
}

bool AudioGroup_IsLoaded(int32_t id) {
  if (id == 0) return true;
  CAudioGroup* g = Group(id);
  return g && g->state == kStateLoaded;
}

int32_t AudioGroup_GetState(int32_t id) {
  CAudioGroup* g = Group(id);
  return g ? g->state : -1;
}

int32_t AudioGroup_GetLoadProgress(int32_t id) {
  if (id == 0) return 100;
  CAudioGroup* g = Group(id);
  if (!g) return 0;
  if (g->state == kStateLoaded) return 100;
  if (g->state == kStateLoading) {
    CMutexGuard guard(g->lock);
    return g->progress;
  }
  return 0;
}

void Audio_GroupStopAll(int32_t group) {
  if (Audio_SwitchedOff() || !g_audio.available) return;
  for (auto& v : g_audio.voices) {
    if (!v->active) continue;
    const CSound* s = Audio_LookupSound(v->soundId);
    if (s && s->audioGroup == group) Audio_StopVoice(v.get(), false);
  }
}

void Audio_GroupSetGain(int32_t group, float gain, int32_t milliseconds) {
  auto& table = Sound_Table();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] && table[i]->audioGroup == group) Audio_SoundGain(int32_t(i), gain, milliseconds);
}

void AudioGroups_Tick() {
  for (size_t i = 1; i < g_groups.size(); ++i) {
    CAudioGroup* g = g_groups[i].get();
    if (g->state == kStateUnloading && !VoicePlaysGroup(g->id)) {
      for (CSound* s : g->sounds) {
        if (s->libraryBuffer > 0 && alIsBuffer(s->libraryBuffer))
          alDeleteBuffers(1, &s->libraryBuffer);
        s->libraryBuffer = -1;
        // Its bytes go with the file: nothing may point into them afterwards.
        s->data = nullptr;
        s->compressedData = nullptr;
        s->compressedSize = 0;
      }
      g->fileData.clear();
      g->fileData.shrink_to_fit();
      SetState(g, kStateUnloaded);
    } else if (g->state == kStateLoading && g->thread && !g->thread->IsRunning()) {
      SetState(g, kStateLoaded);
      g->thread->Join();
      if (g_postEvent) {
        int32_t map = DsMap_Create();
        if (CDS_Map* m = DsMap_Get(map)) {
          m->AddRealOrString("type", 0, "audiogroup_load");
          m->AddRealOrString("group_id", g->id, nullptr);
          g_postEvent(kSaveLoadEvent, map);
        }
      }
    }
  }
}
