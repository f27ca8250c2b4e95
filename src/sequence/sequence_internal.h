// State shared by the files of the sequence library (never seen outside it).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/array.h"
#include "runtime/builtin_vars.h"
#include "runtime/error.h"
#include "sequence/sequence.h"
#include "sprite/sprite.h"

struct SequenceState {
  int32_t changeCounter = 1;  // source of every version and recompute stamp
  int32_t nextTrackId = 0;    // never reset while the process runs
  std::unordered_map<int32_t, CSequenceBaseTrack*> trackMap;  // live tracks by id
  std::vector<KZObjectBase*> evalStack;                       // objects being descended
  std::vector<SeqQueuePair> messageQueue;  // {keyframe, element id}
  std::vector<SeqQueuePair> momentQueue;   // {keyframe, sequence instance}
  std::vector<SeqQueuePair> spriteQueue;   // {keyframe, caller's id}
  SlotTable<CSequence> sequences;
  SlotTable<CSequenceInstance> instances;
  SlotTable<CAnimCurve> curves;
  std::vector<std::pair<float, float>> catmullScratch;  // never shrinks
  EvalPath pathScratch;  // the path of the key being looked up (reused every step)
};
SequenceState& Seq();

struct GameImage;
// Reads one sequence record at a file offset into `sequence`; every read stays inside
// [lo, hi); link tags name tracks by handle counted from `linkBase`. False with the reason in
// `error` (naming the sequence `index` and the track) for bad data; `charge` bills the work.
bool Sequence_ReadRecord(CSequence* sequence, const GameImage& image, uint64_t record,
                         uint64_t lo, uint64_t hi, int32_t index, int32_t linkBase,
                         const std::function<bool(uint64_t)>& charge, std::string* error);

// The sprite reader's hooks: a sprite's own sequence read from its record (outside the
// sequence table, rooted while the sprite holds it), and given up.
CSequence* Sequence_ReadSpriteSequence(const CSprite::LoadSource& source, uint64_t record,
                                       float* xorigin, float* yorigin, std::string* error);
void Sequence_ReleaseSpriteSequence(CSequence* sequence);
// Instances and sprite elements whose sprite carries a sequence animate through it.
void Sequence_InstallSpriteAnimation();

// The real services behind the seams, the layer hooks and the frame loop's sequence calls;
// the element views dropped at shut-down.
void Sequence_InstallServices();
void Sequence_ResetServices();

// Appends a track to the sibling list {first, last} that `holder` owns.
void Sequence_AppendTrack(KZObjectBase* holder, CSequenceBaseTrack** first,
                          CSequenceBaseTrack** last, CSequenceBaseTrack* track);

// Raises a version to another when larger.
inline void RaiseVersion(int32_t* version, int32_t other) {
  if (other > *version) *version = other;
}

// ---------------------------------------------------------------------------
// Script access: what the property routines of every class share

namespace seqscript {

// The array index of an access: the getter's argument 0 holds it as an int64 value.
inline int32_t GetterIndex(int32_t argc, RValue** args) {
  return argc >= 1 && args[0] != nullptr ? static_cast<int32_t>(args[0]->v64) : ARRAY_INDEX_NONE;
}
// The setter's count is 1 (the value); the index follows it in the argument array.
inline int32_t SetterIndex(int32_t argc, RValue** args) {
  return argc >= 1 && args[1] != nullptr ? static_cast<int32_t>(args[1]->v64) : ARRAY_INDEX_NONE;
}

// A property that is not an array takes no index.
inline bool NoIndex(int32_t index) {
  if (index == ARRAY_INDEX_NONE) return true;
  Error_Runtime("trying to index a property which is not an array");
  return false;
}

template <typename T>
T* Target(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<KZObjectBase*>(self));
}

inline void SetReal(RValue* result, double v) {
  result->Free();
  result->kind = VALUE_REAL;
  result->real = v;
}

// An object reference, or the real -1 for none.
inline void SetObjectOrNone(RValue* result, KZObjectBase* object) {
  if (object == nullptr) {
    SetReal(result, -1);
    return;
  }
  result->Free();
  result->kind = VALUE_OBJECT;
  result->flags = 0;
  result->obj = object;
}

// A list read: the whole list as a new array (no index) or one entry; an index outside the
// list raises `bounds` with the index and the count.
inline void ReadObjectList(const std::vector<KZObjectBase*>& list, int32_t index, RValue* result,
                           const char* bounds) {
  const auto count = static_cast<int32_t>(list.size());
  if (index == ARRAY_INDEX_NONE) {
    Sequence_MakeObjectArray(result, list.data(), count);
  } else if (index < 0 || index >= count) {
    Error_Runtime(bounds, index, count);
  } else {
    SetObjectOrNone(result, list[static_cast<size_t>(index)]);
  }
}

// The object references of an array value, each of the given object kind and accepted by
// `accept`; false (after raising `invalidArray` or the entry message with its index) when the
// array has no storage or an entry does not qualify. A value without an array gives false
// quietly: such a write is ignored.
template <typename T, typename Accept>
bool ObjectsOfKind(const RValue& value, int32_t kind, const char* invalidArray,
                   const char* entryError, Accept&& accept, std::vector<T*>* out) {
  if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return false;
  RefDynamicArrayOfRValue* array = value.arr;
  const int32_t n = Array_GetLength(array);
  if (n > 0 && array->items == nullptr) {
    Error_Runtime("%s", invalidArray);
    return false;
  }
  out->clear();
  for (int32_t i = 0; i < n; ++i) {
    const RValue* e = Array_GetElement(array, i);
    if (e->Kind() != VALUE_OBJECT || e->obj == nullptr || e->obj->type != kind ||
        !accept(static_cast<T*>(e->obj))) {
      Error_Runtime(entryError, i);
      return false;
    }
    out->push_back(static_cast<T*>(e->obj));
  }
  return true;
}
template <typename T>
bool ObjectsOfKind(const RValue& value, int32_t kind, const char* invalidArray,
                   const char* entryError, std::vector<T*>* out) {
  return ObjectsOfKind(value, kind, invalidArray, entryError, [](T*) { return true; }, out);
}

// The "keyframes" write into a store (a track's, a sequence's event stores, a store's own
// member): an array of keyframes of the store's key kind replaces its contents.
void WriteKeyframes(CKeyFrameStore* store, int32_t index, const RValue& value);
// The "keyframes" read of a store: its keyframes, or one of them.
void ReadKeyframes(const CKeyFrameStore* store, int32_t index, RValue* result);
// The "tracks" write of a sequence (parent null) or of a track.
void WriteTracks(KZObjectBase* holder, CSequenceBaseTrack* parent, CSequenceBaseTrack** first,
                 CSequenceBaseTrack** last, int32_t index, const RValue& value);
// Attaches the prototypes of tracks, keyframe stores, keyframes and keyframe data; false for an
// object of another kind.
bool AttachTrackFamily(CSequenceBaseClass* object);
void ShutdownTrackFamily();
// The same for playing sequences and evaluated nodes.
bool AttachPlayingFamily(CSequenceBaseClass* object);
void ShutdownPlayingFamily();

}  // namespace seqscript
