// The resources of a playing sequence: game instances for instance-track keys and emitters for
// audio-track keys, made by the start walk (and overrides) and keyed by evaluation path; detaching
// driven instances; the objects a sequence's instance tracks use.
#include <algorithm>

#include "room/instance.h"
#include "runtime/gc.h"
#include "sequence_internal.h"
#include "sound/sound.h"

namespace {

template <typename Entry>
Entry* Insert(std::vector<Entry>& entries, const EvalPath& path) {
  Entry& e = entries.emplace_back();
  e.path = path;
  e.hash = EvalPath_Hash(path.data(), static_cast<int32_t>(path.size()));
  return &e;
}

template <typename Entry>
void Remove(std::vector<Entry>& entries, Entry* e) {
  entries.erase(entries.begin() + (e - entries.data()));
}

int32_t CreateGameInstance(CSequenceInstance* owner, int32_t object, int32_t layerId) {
  auto create = Sequence_Seams().createInstance;
  return create != nullptr ? create(owner, object, layerId) : -1;
}

struct Starter {
  CSequenceInstance* instance;
  int32_t trackType;  // 14 instances, 2 emitters
  int32_t filter = -1, replacement = -1, layerId = -1;
  EvalPath path;

  void InstanceKey(CTrackKeyBase* key) {
    SequenceSeams& seams = Sequence_Seams();
    SeqInstanceEntry* e = instance->FindInstanceEntry(path);
    const int32_t f = key->objectIndex;
    if (filter == -3 || filter == f) {
      if (e != nullptr) {
        if (e->created == 1 && e->instanceId >= 0 && seams.destroyInstance != nullptr &&
            seams.findInstance != nullptr && seams.findInstance(e->instanceId) != nullptr)
          seams.destroyInstance(e->instanceId);
        // The destroy events may have changed the map: look again.
        if ((e = instance->FindInstanceEntry(path)) != nullptr) Remove(instance->instances, e);
      }
      e = Insert(instance->instances, path);
      e->key = key;
      GC_WriteBarrier(instance, key);
      if (replacement >= 10000) {
        e->instanceId = replacement;
        e->created = 0;
      } else {
        e->overrideObject = replacement;
        e->created = 1;
      }
      return;
    }
    if (e != nullptr) {
      if (e->overrideObject != -1 && e->instanceId == -1) {
        const int32_t object = e->overrideObject;
        const int32_t id = CreateGameInstance(instance, object, layerId);
        if (id >= 0 && (e = instance->FindInstanceEntry(path)) != nullptr) e->instanceId = id;
      }
      return;
    }
    const int32_t id = CreateGameInstance(instance, f, layerId);
    if (id < 0) return;
    e = Insert(instance->instances, path);
    e->key = key;
    GC_WriteBarrier(instance, key);
    e->instanceId = id;
    e->created = 1;
  }

  void AudioKey(CTrackKeyBase*) {
    if (instance->FindAudioEntry(path) != nullptr) return;
    const int32_t emitter = Audio_EmitterCreate();
    if (emitter == -1) return;
    SeqAudioEntry* e = Insert(instance->audio, path);
    e->voice = -1;
    e->startDirection = 1;
    e->emitter = emitter;
  }

  // Copies of the keyframe and channel lists: Create events may change the store.
  static std::vector<Keyframe*> KeysOf(CSequenceBaseTrack* track) {
    CKeyFrameStore* store = track->store;
    if (store == nullptr || store->count == 0) return {};
    return std::vector<Keyframe*>(store->keys, store->keys + store->count);
  }

  void Walk(CSequenceBaseTrack* first) {
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
      // Keep the track (and so its keys) alive while Create events run.
      GCRootScope keep(track);
      SequenceStack_Push(track);
      if (track->type == trackType) {
        for (Keyframe* keyframe : KeysOf(track)) {
          GCRootScope keepKey(keyframe);
          SequenceStack_Push(keyframe);
          const KeyChannelMap channels = keyframe->channels;
          for (const auto& [channel, key] : channels) {
            if (key == nullptr) continue;
            const int32_t names = trackType == 14 ? key->objectIndex : key->soundIndex;
            if (names == -1) continue;
            SequenceStack_Push(key);
            SequenceStack_Snapshot(&path);
            if (trackType == 14) {
              InstanceKey(key);
            } else {
              AudioKey(key);
            }
            SequenceStack_Pop();
          }
          SequenceStack_Pop();
        }
      } else if (track->type == 7) {
        for (Keyframe* keyframe : KeysOf(track)) {
          GCRootScope keepKey(keyframe);
          SequenceStack_Push(keyframe);
          const KeyChannelMap channels = keyframe->channels;
          for (const auto& [channel, key] : channels) {
            if (key == nullptr || key->sequence == -1) continue;
            SequenceStack_Push(key);
            CSequence* nested = SequenceManager::GetSequence(key->sequence);
            // A sequence already on the way down would be walked without end.
            if (nested != nullptr && !SequenceStack_Contains(nested)) {
              SequenceStack_Push(nested);
              Walk(nested->firstTrack);
              SequenceStack_Pop();
            }
            SequenceStack_Pop();
          }
          SequenceStack_Pop();
        }
      } else if (track->type == 8) {
        Walk(track->maskTrack);
        Walk(track->subjectTrack);
      }
      Walk(track->firstChild);
      SequenceStack_Pop();
    }
  }
};

void CollectObjects(CSequenceBaseTrack* first, std::vector<int32_t>* out,
                    std::vector<const CSequence*>* inside) {
  for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
    CKeyFrameStore* store = track->store;
    if (track->type == 14 && store != nullptr) {
      for (int32_t i = 0; i < store->count; ++i) {
        for (const auto& [channel, key] : store->keys[i]->channels) {
          if (key != nullptr && key->objectIndex != -1 &&
              std::find(out->begin(), out->end(), key->objectIndex) == out->end())
            out->push_back(key->objectIndex);
        }
      }
    } else if (track->type == 8) {
      CollectObjects(track->maskTrack, out, inside);
      CollectObjects(track->subjectTrack, out, inside);
    } else if (track->type == 7 && store != nullptr) {
      for (int32_t i = 0; i < store->count; ++i) {
        for (const auto& [channel, key] : store->keys[i]->channels) {
          CSequence* nested = key != nullptr ? SequenceManager::GetSequence(key->sequence) : nullptr;
          if (nested == nullptr ||
              std::find(inside->begin(), inside->end(), nested) != inside->end())
            continue;
          inside->push_back(nested);
          CollectObjects(nested->firstTrack, out, inside);
          inside->pop_back();
        }
      }
    }
    CollectObjects(track->firstChild, out, inside);
  }
}

}  // namespace

void SequenceInstance_CreateInstances(CSequenceInstance* instance, CSequenceBaseTrack* first,
                                      int32_t filter, int32_t replacement, int32_t layerId) {
  if (instance == nullptr) return;
  GCRootScope keep(instance);
  Starter s{instance, 14, filter, replacement, layerId, {}};
  s.Walk(first);
}

void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance,
                                          CSequenceBaseTrack* first) {
  if (instance == nullptr) return;
  Starter s{instance, 2};
  s.Walk(first);
}

void SequenceInstance_DetachInstances(CSequenceInstance* instance) {
  if (instance == nullptr) return;
  SequenceSeams& seams = Sequence_Seams();
  if (seams.findInstance == nullptr) return;
  for (const SeqInstanceEntry& e : instance->instances) {
    if (e.instanceId < 0) continue;
    if (CInstance* i = seams.findInstance(e.instanceId)) {
      i->instanceFlags &= ~INSTANCE_FLAG_IN_SEQUENCE_MEMBER;
      i->sequenceInstance = -1;
    }
  }
}

std::vector<int32_t> Sequence_GetObjectIndices(CSequence* sequence) {
  std::vector<int32_t> out;
  if (sequence == nullptr) return out;
  std::vector<const CSequence*> inside{sequence};
  CollectObjects(sequence->firstTrack, &out, &inside);
  return out;
}
