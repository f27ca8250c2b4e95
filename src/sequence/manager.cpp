// The sequence and curve managers (slot tables whose entries are collector roots), the
// per-step update of a room's sequence elements, pause and resume, shut-down, and the seams
// through which the manager reaches rooms, instances and audio.
#include <cmath>
#include <cstring>

#include "host/frame_services.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/runner.h"
#include "host/tags.h"
#include "runtime/gc.h"
#include "sequence_internal.h"
#include "room/room.h"
#include "timeline/timeline.h"

namespace {

template <typename T>
T* TableCreate(SlotTable<T>& table) {
  T* object = new T();
  if (table.used == table.capacity) {
    table.capacity = table.capacity == 0 ? 1 : table.capacity * 2;
    table.slots.resize(static_cast<size_t>(table.capacity), nullptr);
  }
  for (size_t i = 0; i < table.slots.size(); ++i) {
    if (table.slots[i] != nullptr) continue;
    table.slots[i] = object;
    object->index = static_cast<int32_t>(i);
    ++table.used;
    break;
  }
  GC_AddRoot(object);
  return object;
}

template <typename T>
T* TableGet(const SlotTable<T>& table, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(table.slots.size())) return nullptr;
  return table.slots[static_cast<size_t>(index)];
}

template <typename T>
bool TableContains(const SlotTable<T>& table, const T* object) {
  for (const T* slot : table.slots) {
    if (slot == object && object != nullptr) return true;
  }
  return false;
}

template <typename T>
void TableRemove(SlotTable<T>& table, T* object) {
  if (object == nullptr) return;
  for (auto& slot : table.slots) {
    if (slot != object) continue;
    slot = nullptr;
    --table.used;
    break;
  }
  GC_RemoveRoot(object);
}

template <typename T>
T* TableFindByName(const SlotTable<T>& table, const char* text) {
  if (text == nullptr) return nullptr;
  for (T* slot : table.slots) {
    if (slot != nullptr && slot->hasName && std::strcmp(slot->name.c_str(), text) == 0) return slot;
  }
  return nullptr;
}

template <typename T>
void TableClear(SlotTable<T>& table) {
  for (T* slot : table.slots) {
    if (slot != nullptr) GC_RemoveRoot(slot);
  }
  table = SlotTable<T>{};
}

}  // namespace

SequenceSeams& Sequence_Seams() {
  static SequenceSeams seams;
  return seams;
}


// ---------------------------------------------------------------------------
// Tables

namespace SequenceManager {
CSequence* CreateSequence() { return TableCreate(Seq().sequences); }
CSequenceInstance* CreateInstance() { return TableCreate(Seq().instances); }
CSequence* GetSequence(int32_t index) { return TableGet(Seq().sequences, index); }
CSequenceInstance* GetInstance(int32_t index) { return TableGet(Seq().instances, index); }
CSequence* FindSequenceByName(const char* text) { return TableFindByName(Seq().sequences, text); }
bool ContainsSequence(const CSequence* s) { return TableContains(Seq().sequences, s); }
void DestroySequence(CSequence* s) { TableRemove(Seq().sequences, s); }
void DestroyInstance(CSequenceInstance* instance) {
  if (instance == nullptr) return;
  instance->ReleaseInstanceTracks();
  instance->StopAudioTracks();
  TableRemove(Seq().instances, instance);
}
const SlotTable<CSequence>& Sequences() { return Seq().sequences; }
const SlotTable<CSequenceInstance>& Instances() { return Seq().instances; }
}  // namespace SequenceManager

namespace AnimCurveManager {
CAnimCurve* CreateCurve() { return TableCreate(Seq().curves); }
CAnimCurve* GetCurve(int32_t index) { return TableGet(Seq().curves, index); }
CAnimCurve* FindCurveByName(const char* text) { return TableFindByName(Seq().curves, text); }
bool Contains(const CAnimCurve* curve) { return TableContains(Seq().curves, curve); }
void DestroyCurve(CAnimCurve* curve) { TableRemove(Seq().curves, curve); }
const SlotTable<CAnimCurve>& Curves() { return Seq().curves; }
}  // namespace AnimCurveManager

// ---------------------------------------------------------------------------
// Pause and resume

void CSequenceInstance::Pause() {
  if (paused) return;
  paused = true;
  SequenceSeams& seams = Sequence_Seams();
  for (const auto& e : audio) {
    if (seams.soundIsPaused && seams.pauseSound && !seams.soundIsPaused(e.voice))
      seams.pauseSound(e.voice);
  }
  SequenceInstance_DetachInstances(this);
}

void CSequenceInstance::Play() {
  if (!paused) return;
  paused = false;
  SequenceSeams& seams = Sequence_Seams();
  for (const auto& e : audio) {
    if (seams.soundIsPaused && seams.resumeSound && seams.soundIsPaused(e.voice))
      seams.resumeSound(e.voice);
  }
}

// ---------------------------------------------------------------------------
// Root matrix (row vectors: p' = p x M)

void SeqMatrix_Multiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k)
        sum += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  }
  std::memcpy(out, r, sizeof r);
}

void Sequence_RootMatrix(const CSequence& seq, const SequenceElementView& e, float out[16]) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(out, kIdentity, sizeof kIdentity);
  if (seq.xorigin == 0 && seq.yorigin == 0 && e.x == 0 && e.y == 0 && e.angle == 0 &&
      e.layerX == 0 && e.layerY == 0 && e.scaleX == 1 && e.scaleY == 1)
    return;
  float origin[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -seq.xorigin, -seq.yorigin, 0, 1};
  float scale[16] = {e.scaleX, 0, 0, 0, 0, e.scaleY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double radians = static_cast<double>(e.angle) * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  float rotate[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, e.layerX + e.x, e.layerY + e.y, 0, 1};
  SeqMatrix_Multiply(out, origin, scale);
  SeqMatrix_Multiply(out, out, rotate);
  SeqMatrix_Multiply(out, out, place);
}

// ---------------------------------------------------------------------------
// Per-step update

void SequenceManager::UpdateRoom(void* room) {
  if (room == nullptr) return;
  SequenceSeams& seams = Sequence_Seams();
  Seq().messageQueue.clear();
  Seq().momentQueue.clear();
  const double fps = seams.getFPS != nullptr ? seams.getFPS() : 30.0;
  if (seams.roomElementIds == nullptr || seams.findElement == nullptr) return;
  // A copy: Create events of the start walk may add or remove elements.
  const std::vector<int32_t> ids = seams.roomElementIds(room);
  for (int32_t id : ids) {
    SequenceElementView* element = seams.findElement(id);
    if (element == nullptr) continue;
    CSequenceInstance* instance = GetInstance(element->instanceIndex);
    if (instance == nullptr) continue;
    if (element->changedFlags == 0 &&
        ((instance->paused && instance->started) || instance->finished))
      continue;
    if (!instance->started) {
      if (CSequence* seq = GetSequence(instance->sequence)) {
        SequenceStack_Push(seq);
        SequenceInstance_CreateInstances(instance, seq->firstTrack, -1, -1, element->layerId);
        SequenceInstance_CreateAudioEmitters(instance, seq->firstTrack);
        SequenceStack_Pop();
      }
      instance->started = true;
      // The start walk may have removed the element or its instance.
      element = seams.findElement(id);
      if (element == nullptr || GetInstance(element->instanceIndex) != instance) continue;
    }
    CSequence* seq = GetSequence(instance->sequence);
    if (seq == nullptr) continue;
    SequenceStack_Push(seq);
    const bool wasPaused = instance->paused, wasFinished = instance->finished;
    const bool done = instance->AdvanceHead(*seq, fps);
    float world[16];
    Sequence_RootMatrix(*seq, *element, world);
    EvaluateTracks(element, seq, instance, world, instance->headPosition, instance->previousHeadPosition,
                   instance->headDirection, false);
    if (!wasPaused && !wasFinished) {
      Sequence_QueueMessageEvents(instance, seq, id, fps);
      Sequence_QueueMomentEvents(instance, seq, id, fps);
    }
    if (done) SequenceInstance_DetachInstances(instance);
    instance->finished = done;
    element->changedFlags = 0;
    if (element->changedFlagsWord != nullptr) *element->changedFlagsWord = 0;
    SequenceStack_Pop();
  }
  Sequence_PostMessageEvents();
  Sequence_RunQueuedMoments();
}

// ---------------------------------------------------------------------------
// Start-up and shut-down

void Sequence_Shutdown() {
  // Sprites give up their sequences before the objects are unrooted with the tables.
  Sprite_ReleaseSequences();
  SequenceState& s = Seq();
  TableClear(s.sequences);
  TableClear(s.instances);
  TableClear(s.curves);
  s.evalStack.clear();
  s.messageQueue.clear();
  s.momentQueue.clear();
  s.spriteQueue.clear();
  Sequence_ResetServices();
  SequenceScript_Shutdown();
}

void TimeLine_Shutdown() {
  TimeLine_FreeAll();
}

namespace {

// "TMLN": the time lines of the data file, each record charged against the load's budget.
bool TimeLine_LoadChunk(const ChunkView& chunk) {
  std::string error;
  auto charge = [&chunk](uint64_t units) { return ChunkCharge(chunk, units); };
  if (TimeLine_Load(chunk.image->data, chunk.image->size, chunk.offset, chunk.length, &error,
                    charge))
    return true;
  return error.empty() ? false : ChunkError(chunk, "%s", error.c_str());
}

}  // namespace

void Sequence_InstallSpriteHooks() {
  Sprite_SequenceHooks() = {Sequence_ReadSpriteSequence, Sequence_ReleaseSpriteSequence};
  Sequence_InstallSpriteAnimation();
}

void Sequence_Install() {
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "ACRV", AnimCurve_LoadChunk);
  Asset_SetRegistry(ASSET_ANIMCURVE, AnimCurve_FindByName, AnimCurve_GetName);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "SEQN", Sequence_LoadChunk);
  Loader_SetPrepareStep(PrepareStep::kSequences, Sequence_Prepare);
  Asset_SetRegistry(ASSET_SEQUENCE, Sequence_FindIndexByName, Sequence_GetName);
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "TMLN", TimeLine_LoadChunk);
  Loader_SetPrepareStep(PrepareStep::kTimeLines, TimeLine_Prepare);
  Asset_SetRegistry(ASSET_TIMELINE, TimeLine_FindByName, TimeLine_GetName);
  Runner_AddShutdownStep(Sequence_Shutdown);
  Sequence_InstallSpriteHooks();
  SequenceScript_Install();
  Runner_AddShutdownStep(TimeLine_Shutdown);
  Sequence_InstallServices();
  Sequence_InstallBuiltins();
  if (Sequence_Seams().getFPS == nullptr)
    Sequence_Seams().getFPS = [] { return MainLoop_FrameTimer().GetFPS(); };
}
