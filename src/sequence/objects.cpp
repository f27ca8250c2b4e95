// The collectable sequence objects: the version protocol, keys, keyframes and their stores,
// tracks, sequences, playing instances and evaluated nodes, with what each marks for the
// collector and what each releases before it is freed.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "runtime/gc.h"
#include "sequence_internal.h"

SequenceState& Seq() {
  static SequenceState state;
  return state;
}

int32_t Sequence_ChangeCounter() {
  return Seq().changeCounter;
}

// ---------------------------------------------------------------------------
// Base class

CSequenceBaseClass::CSequenceBaseClass(int32_t kind, const char* classText)
    : KZObjectBase(0, VALUE_UNSET) {
  type = kind;
  KZObjectBase::SetClassNameOnce(this, classText);
  GC_RegisterNewObject(this);
  version = recomputeStamp = Seq().changeCounter++;
}

bool CSequenceBaseClass::ChangedSince(int32_t v) {
  if (recomputeStamp < Seq().changeCounter) {
    Recompute();
    recomputeStamp = Seq().changeCounter;
  }
  return v < version;
}

void CSequenceBaseClass::Touch() {
  version = Seq().changeCounter++;
}

namespace {

void AttachPrototype(CSequenceBaseClass* object) {
  if (auto hook = Sequence_Seams().attachPrototype) hook(object);
}

template <typename T>
T* InTable(const SlotTable<T>& table, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(table.slots.size())) return nullptr;
  return table.slots[static_cast<size_t>(index)];
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys


CTrackKeyBase::CTrackKeyBase(KeyKind kind, const char* classText)
    : CSequenceBaseClass(SEQ_KIND_KEY, classText), keyKind(kind) {
  if (kind == KeyKind::kMoment) AddMemberReal("event", -1.0, 0);
  AttachPrototype(this);
}

CTrackKeyBase* TrackKey_New(KeyKind kind) {
  switch (kind) {
    case KeyKind::kAudio: return new CAudioTrackKey;
    case KeyKind::kBool: return new CBoolTrackKey;
    case KeyKind::kColour: return new CColorTrackKey;
    case KeyKind::kGraphic: return new CGraphicTrackKey;
    case KeyKind::kInstance: return new CInstanceTrackKey;
    case KeyKind::kMessage: return new CMessageEventKey;
    case KeyKind::kMoment: return new CMomentEventKey;
    case KeyKind::kReal: return new CRealTrackKey;
    case KeyKind::kSequence: return new CSequenceTrackKey;
    case KeyKind::kSpriteFrames: return new CSpriteFramesTrackKey;
    case KeyKind::kString: return new CStringTrackKey;
    default: return nullptr;
  }
}

CAnimCurve* CTrackKeyBase::FindCurve() const {
  if (hasEmbeddedCurve != 0 && embeddedCurve != nullptr) return embeddedCurve;
  return InTable(Seq().curves, curveIndex);
}

void CTrackKeyBase::SetEmbeddedCurve(CAnimCurve* curve) {
  embeddedCurve = curve;
  hasEmbeddedCurve = curve != nullptr ? 1 : 0;
  GC_WriteBarrier(this, curve);
}

bool CTrackKeyBase::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  if (keyKind == KeyKind::kReal || keyKind == KeyKind::kColour) {
    GC_MarkObject(InTable(Seq().curves, curveIndex), false);
    GC_MarkObject(embeddedCurve, false);
  } else if (keyKind == KeyKind::kSequence) {
    GC_MarkObject(InTable(Seq().sequences, sequence), false);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Keyframes

Keyframe::Keyframe(KeyKind kind) : CSequenceBaseClass(SEQ_KIND_KEYFRAME, "SequenceKeyframe"),
                                   keyKind(kind) {
  AttachPrototype(this);
}

CTrackKeyBase* Keyframe::FindChannel(int32_t channel) const {
  for (const auto& [c, key] : channels) {
    if (c == channel) return key;
  }
  return nullptr;
}

void Keyframe::BarrierChannels() {
  for (const auto& entry : channels)
    GC_WriteBarrier(this, entry.second);
}

bool Keyframe::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  for (const auto& entry : channels)
    GC_MarkObject(entry.second, false);
  return true;
}

void Keyframe::Recompute() {
  const int32_t v = version;
  for (const auto& entry : channels) {
    CTrackKeyBase* key = entry.second;
    if (key == nullptr) continue;
    // Keys of every kind are asked, so a script's write to a real key's value or a colour
    // key's curve is seen too; real keys also bring in the curves that shape them.
    if (key->ChangedSince(v)) RaiseVersion(&version, key->version);
    if (keyKind == KeyKind::kReal || keyKind == KeyKind::kColour) {
      if (CAnimCurve* curve = InTable(Seq().curves, key->curveIndex); curve && curve->ChangedSince(v))
        RaiseVersion(&version, curve->version);
      if (key->hasEmbeddedCurve != 0 && key->embeddedCurve != nullptr &&
          key->embeddedCurve->ChangedSince(v))
        RaiseVersion(&version, key->embeddedCurve->version);
    }
  }
}

// ---------------------------------------------------------------------------
// Keyframe stores

CKeyFrameStore::CKeyFrameStore(KeyKind kind)
    : CSequenceBaseClass(SEQ_KIND_STORE, "SequenceKeyframeStore"), keyKind(kind) {
  AttachPrototype(this);
}

bool CKeyFrameStore::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  for (int32_t i = 0; i < count; ++i)
    GC_MarkObject(keys[i], false);
  return true;
}

void CKeyFrameStore::Recompute() {
  const int32_t v = version;
  for (int32_t i = 0; i < count; ++i) {
    if (keys[i]->ChangedSince(v)) RaiseVersion(&version, keys[i]->version);
  }
}

bool CKeyFrameStore::AddKeyframe(float frame, float length, bool stretch, bool disabled,
                                 KeyChannelMap channelMap) {
  for (int32_t i = 0; i < count; ++i) {
    if (keys[i]->frame == frame) return false;
  }
  if (count + 1 > capacity) {
    int32_t grown = capacity == 0 ? 1 : capacity * 2;
    auto* bigger = new Keyframe*[static_cast<size_t>(grown)];
    if (count > 0) std::memcpy(bigger, keys, sizeof(Keyframe*) * static_cast<size_t>(count));
    delete[] keys;
    keys = bigger;
    capacity = grown;
  }
  int32_t at = 0;
  while (at < count && !(keys[at]->frame > frame))
    ++at;
  auto* keyframe = new Keyframe(keyKind);
  keyframe->frame = frame;
  keyframe->length = length;
  keyframe->stretch = stretch;
  keyframe->disabled = disabled;
  keyframe->channels = std::move(channelMap);
  keyframe->BarrierChannels();
  for (int32_t i = count; i > at; --i)
    keys[i] = keys[i - 1];
  keys[at] = keyframe;
  ++count;
  GC_WriteBarrier(this, keyframe);
  keyframe->Touch();
  Touch();
  if (keyKind == KeyKind::kReal) {
    // The store keeps the table curves its keys name reachable.
    for (const auto& entry : keyframe->channels) {
      if (entry.second == nullptr) continue;
      if (CAnimCurve* curve = InTable(Seq().curves, entry.second->curveIndex))
        GC_WriteBarrier(this, curve);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Tracks

CSequenceBaseTrack::CSequenceBaseTrack(int32_t trackType, KeyKind storeKind,
                                       const char* classText)
    : CSequenceBaseClass(SEQ_KIND_TRACK, classText), trackId(Seq().nextTrackId++),
      type(trackType) {
  Seq().trackMap[trackId] = this;
  if (storeKind != KeyKind::kCount) {
    store = new CKeyFrameStore(storeKind);
    GC_WriteBarrier(this, store);
  }
  AttachPrototype(this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  delete tags;
}

void CSequenceBaseTrack::ClearWeakRefs() {
  KZObjectBase::ClearWeakRefs();
  SlotTable<CAnimCurve>& table = Seq().curves;
  for (CAnimCurve* owned : ownedCurves) {
    // Pointer comparison only: an owned curve swept with this track may be gone already.
    for (auto& slot : table.slots) {
      if (slot != owned) continue;
      slot = nullptr;
      --table.used;
      GC_RemoveRoot(owned);
      break;
    }
  }
  auto it = Seq().trackMap.find(trackId);
  if (it != Seq().trackMap.end() && it->second == this) Seq().trackMap.erase(it);
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  for (CAnimCurve* curve : ownedCurves)
    GC_MarkObject(curve, false);
  GC_MarkObject(parent, false);
  for (CSequenceBaseTrack* child = firstChild; child != nullptr; child = child->next)
    GC_MarkObject(child, false);
  GC_MarkObject(next, false);
  CSequenceBaseTrack* linked = GetLinkedTrack();
  GC_MarkObject(GetLinkedKeyframeStore(), false);
  GC_MarkObject(store, false);
  GC_MarkObject(linked, false);
  if (type == 8 && linked == nullptr) {
    GC_MarkObject(maskTrack, false);
    GC_MarkObject(subjectTrack, false);
  }
  return true;
}

void CSequenceBaseTrack::AddTag(std::unique_ptr<TrackTag> tag) {
  if (tags == nullptr) tags = new std::vector<std::unique_ptr<TrackTag>>;
  for (auto& t : *tags) {
    if (t->kind == tag->kind) {
      t = std::move(tag);
      return;
    }
  }
  tags->push_back(std::move(tag));
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const {
  if (tags == nullptr) return nullptr;
  for (const auto& t : *tags) {
    if (t->kind == kind) return t.get();
  }
  return nullptr;
}

void Sequence_AppendTrack(KZObjectBase* holder, CSequenceBaseTrack** first,
                          CSequenceBaseTrack** last, CSequenceBaseTrack* track) {
  track->previous = *last;
  track->next = nullptr;
  if (*last != nullptr) {
    (*last)->next = track;
    GC_WriteBarrier(*last, track);
  } else {
    *first = track;
  }
  *last = track;
  GC_WriteBarrier(holder, track);
}

void CSequenceBaseTrack::AddSubTrack(CSequenceBaseTrack* child) {
  child->parent = this;
  Sequence_AppendTrack(this, &firstChild, &lastChild, child);
  GC_WriteBarrier(child, this);
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
  ownedCurves.push_back(curve);
  GC_WriteBarrier(this, curve);
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveIndex) const {
  for (CAnimCurve* curve : ownedCurves) {
    if (curve != nullptr && curve->index == curveIndex) return curve;
  }
  return nullptr;
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
  auto* link = static_cast<TagLink*>(FindTag(0));
  if (link == nullptr) return nullptr;
  if (link->resolved == nullptr) {
    link->resolved = Track_FindById(link->linkedTrackId);
    // The cached pointer is a reference the collector must see (marking may be under way).
    GC_WriteBarrier(this, link->resolved);
  }
  return link->resolved;
}

CKeyFrameStore* CSequenceBaseTrack::GetLinkedKeyframeStore() {
  CSequenceBaseTrack* track = this;
  // A chain longer than the live track count can only be a cycle.
  size_t steps = Seq().trackMap.size();
  while (CSequenceBaseTrack* linked = track->GetLinkedTrack()) {
    if (steps-- == 0) {
      DebugConsole->Print("Sequence track %d: its links form a cycle; it reads its own keys\n",
                          trackId);
      return store;
    }
    track = linked;
  }
  return track->store;
}

int32_t CSequenceBaseTrack::GetKeyframeCount() {
  CKeyFrameStore* s = GetLinkedKeyframeStore();
  return s != nullptr ? s->count : 0;
}

CSequenceParameterTrack::CSequenceParameterTrack(int32_t trackType, KeyKind storeKind,
                                                 const char* classText)
    : CSequenceBaseTrack(trackType, storeKind, classText) {}

CSequenceSpriteFramesTrack::CSequenceSpriteFramesTrack()
    : CSequenceBaseTrack(13, KeyKind::kSpriteFrames, "SequenceTrack") {}

CSequenceBaseTrack* Track_Create(int32_t type) {
  switch (type) {
    case 0: return new CSequenceBaseTrack(0, KeyKind::kCount, "SequenceTrack");
    case 1: return new CSequenceGraphicTrack;
    case 2: return new CSequenceAudioTrack;
    case 3: return new CSequenceRealTrack;
    case 4: return new CSequenceColorTrack;
    case 5: return new CSequenceBoolTrack;
    case 6: return new CSequenceStringTrack;
    case 7: return new CSequenceSequenceTrack;
    case 8: return new CSequenceClipMaskTrack;
    case 9: return new CSequenceClipMask_MaskTrack;
    case 10: return new CSequenceClipMask_SubjectTrack;
    case 11: return new CSequenceGroupTrack;
    case 13: return new CSequenceSpriteFramesTrack;
    case 14: return new CSequenceInstanceTrack;
    default: return nullptr;
  }
}

void Track_SubTypeFromName(CSequenceBaseTrack* track) {
  static const struct {
    const char* name;
    int32_t subType;
  } kNames[] = {{"position", 14},     {"scale", 15},         {"gain", 5},
                {"pitch", 6},         {"falloff", 7},        {"rotation", 8},
                {"blend_add", 9},     {"blend_multiply", 10}, {"mask", 12},
                {"subject", 13},      {"origin", 16},        {"image_speed", 17},
                {"image_index", 18},  {"image_angle", 19},   {"image_blend", 20}};
  track->subType = 0;
  for (const auto& n : kNames) {
    if (strcasecmp(track->name.c_str(), n.name) == 0) track->subType = n.subType;
  }
}

CSequenceBaseTrack* Track_FindById(int32_t id) {
  auto it = Seq().trackMap.find(id);
  return it != Seq().trackMap.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------
// Sequences

CSequence::CSequence() : CSequenceBaseClass(SEQ_KIND_SEQUENCE, "Sequence") {
  messageEventKeyframes = new CKeyFrameStore(KeyKind::kMessage);
  GC_WriteBarrier(this, messageEventKeyframes);
  momentKeyframes = new CKeyFrameStore(KeyKind::kMoment);
  GC_WriteBarrier(this, momentKeyframes);
  static const char* const kEvents[] = {"event_create",     "event_destroy",
                                        "event_clean_up",   "event_step",
                                        "event_step_begin", "event_step_end",
                                        "event_async_system", "event_broadcast_message"};
  for (const char* e : kEvents)
    AddMemberReal(e, -1.0, 0);
  AttachPrototype(this);
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  GC_MarkObject(messageEventKeyframes, false);
  GC_MarkObject(momentKeyframes, false);
  for (CSequenceBaseTrack* t = firstTrack; t != nullptr; t = t->next)
    GC_MarkObject(t, false);
  return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track) {
  Sequence_AppendTrack(this, &firstTrack, &lastTrack, track);
}

// ---------------------------------------------------------------------------
// Playing instances and evaluated nodes

uint32_t EvalPath_Hash(const uint32_t* words, int32_t count) {
  uint32_t h = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t a = words[i];
    const uint32_t s = static_cast<uint32_t>(i + 7) % 32;
    h ^= (a << (31 - s)) | (a >> s);
  }
  return h;
}

bool EvalPath_Equal(const EvalPath& a, const EvalPath& b) {
  return a == b;
}

CSequenceInstance::CSequenceInstance()
    : CSequenceBaseClass(SEQ_KIND_INSTANCE, "SequenceInstance") {
  AttachPrototype(this);
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  GC_MarkObject(InTable(Seq().sequences, sequence), false);
  GC_MarkObject(activeTracks, false);
  if (auto find = Sequence_Seams().instanceObject) {
    for (const auto& e : instances) {
      if (e.instanceId >= 0) GC_MarkObject(find(e.instanceId), false);
    }
  }
  return true;
}

void CSequenceInstance::ClearWeakRefs() {
  KZObjectBase::ClearWeakRefs();
  SequenceSeams& seams = Sequence_Seams();
  for (auto& e : audio) {
    if (seams.stopSound) seams.stopSound(e.voice);
    if (seams.emitterFree) seams.emitterFree(e.emitter);
    e.voice = e.emitter = -1;
  }
  audio.clear();
}

void CSequenceInstance::SetActiveTracks(TrackEvalNode* node) {
  activeTracks = node;
  GC_WriteBarrier(this, node);
}

void CSequenceInstance::ReleaseInstanceTracks() {
  SequenceSeams& seams = Sequence_Seams();
  for (auto& e : instances) {
    if (e.instanceId < 0) continue;
    if (uint32_t* flags = seams.instanceFlags ? seams.instanceFlags(e.instanceId) : nullptr) {
      *flags &= ~0x20000u;
      if (seams.clearDriver) seams.clearDriver(e.instanceId);
      if (e.created == 1 && seams.destroyInstance) seams.destroyInstance(e.instanceId);
    }
    e.instanceId = -1;
  }
}

void CSequenceInstance::StopAudioTracks() {
  SequenceSeams& seams = Sequence_Seams();
  for (auto& e : audio) {
    if (e.emitter < 0) continue;
    if (seams.stopSound) seams.stopSound(e.voice);
    if (seams.emitterFree) seams.emitterFree(e.emitter);
    e.voice = e.emitter = -1;
  }
}

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(SEQ_KIND_EVAL_NODE, "SequenceEvalNode") {
  AttachPrototype(this);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KZObjectBase::Mark(bitmap, bitCount)) return false;
  GC_MarkObject(track, false);
  GC_MarkObject(nestedSequence, false);
  GC_MarkObject(nextNode, false);
  GC_MarkObject(parent, false);
  GC_MarkObject(firstChild, false);
  return true;
}

void TrackEvalNode::SetNext(TrackEvalNode* node) {
  nextNode = node;
  GC_WriteBarrier(this, node);
}

void TrackEvalNode::SetFirstChild(TrackEvalNode* node) {
  firstChild = node;
  GC_WriteBarrier(this, node);
  if (node != nullptr) {
    node->parent = this;
    GC_WriteBarrier(node, this);
  }
}

// ---------------------------------------------------------------------------
// Evaluation stack and event queues

void SequenceStack_Push(KZObjectBase* object) {
  Seq().evalStack.push_back(object);
}

void SequenceStack_Pop() {
  if (!Seq().evalStack.empty()) Seq().evalStack.pop_back();
}

int32_t SequenceStack_Count() {
  return static_cast<int32_t>(Seq().evalStack.size());
}

void SeqMessageQueue_Push(Keyframe* keyframe, int32_t elementId) {
  Seq().messageQueue.push_back({keyframe, elementId});
}

void SeqMomentQueue_Push(Keyframe* keyframe, CSequenceInstance* instance) {
  Seq().momentQueue.push_back({keyframe, reinterpret_cast<intptr_t>(instance)});
}

void SpriteMessageQueue_Push(Keyframe* keyframe, int32_t id) {
  Seq().spriteQueue.push_back({keyframe, id});
}

const std::vector<SeqQueuePair>& SeqMessageQueue() {
  return Seq().messageQueue;
}

const std::vector<SeqQueuePair>& SeqMomentQueue() {
  return Seq().momentQueue;
}

const std::vector<SeqQueuePair>& SpriteMessageQueue() {
  return Seq().spriteQueue;
}

void SequenceStack_Snapshot(EvalPath* out) {
  const std::vector<KZObjectBase*>& stack = Seq().evalStack;
  out->resize(stack.size() * 2);
  for (size_t i = 0; i < stack.size(); ++i) {
    const auto address = reinterpret_cast<uintptr_t>(stack[i]);
    (*out)[2 * i] = static_cast<uint32_t>(address);
    (*out)[2 * i + 1] = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
  }
}

bool SequenceStack_Contains(const KZObjectBase* object) {
  for (const KZObjectBase* o : Seq().evalStack) {
    if (o == object) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Path-keyed entries of a playing instance

namespace {

template <typename Entry>
Entry* FindByPath(std::vector<Entry>& entries, const EvalPath& path) {
  const uint32_t hash = EvalPath_Hash(path.data(), static_cast<int32_t>(path.size()));
  for (Entry& e : entries) {
    if (e.hash == hash && e.path == path) return &e;
  }
  return nullptr;
}

}  // namespace

SeqInstanceEntry* CSequenceInstance::FindInstanceEntry(const EvalPath& path) {
  return FindByPath(instances, path);
}

SeqAudioEntry* CSequenceInstance::FindAudioEntry(const EvalPath& path) {
  return FindByPath(audio, path);
}

// ---------------------------------------------------------------------------
// Key lookup and tags as the evaluator and the renderer read them

Keyframe* Track_KeyAt(CSequenceBaseTrack* track, float head, float sequenceLength) {
  if (track == nullptr) return nullptr;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return nullptr;
  const int32_t i = store->FindKeyAt(head, sequenceLength);
  return i >= 0 ? store->keys[i] : nullptr;
}

CTrackKeyBase* Keyframe_FirstKey(const Keyframe* keyframe) {
  if (keyframe == nullptr || keyframe->channels.empty()) return nullptr;
  return keyframe->channels.front().second;
}

bool Track_IsEnabled(const CSequenceBaseTrack* track) {
  return track->FindTag(2) == nullptr;
}

bool Track_IsVisible(const CSequenceBaseTrack* track) {
  return track->FindTag(1) == nullptr;
}
