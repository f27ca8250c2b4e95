// Sequences and animation curves: the collectable object family (sequences, playing sequence
// instances, tracks, keyframe stores, keyframes, keys, curves, evaluated nodes), the version
// protocol, keyframe lookup and the playhead, parameter values, the sequence and curve
// managers with their per-step update, and the seams through which they reach rooms,
// instances, audio and script access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "room/layer_builtins.h"
#include "runtime/object.h"

struct ChunkView;
struct CAnimCurve;
struct CKeyFrameStore;
struct CSequenceBaseTrack;
struct CSequenceInstance;
struct CSequence;
struct Keyframe;
struct SequenceElementView;
struct CInstance;

// Object kinds of this family (KZObjectBase::type).
enum SequenceObjectKind : int32_t {
  SEQ_KIND_SEQUENCE = 8,
  SEQ_KIND_INSTANCE = 9,
  SEQ_KIND_TRACK = 10,
  SEQ_KIND_CURVE = 11,
  SEQ_KIND_CHANNEL = 12,
  SEQ_KIND_POINT = 13,
  SEQ_KIND_STORE = 14,
  SEQ_KIND_KEYFRAME = 15,
  SEQ_KIND_KEY = 16,
  SEQ_KIND_EVAL_NODE = 18,
};

// ---------------------------------------------------------------------------
// Base class and the version protocol

// Invariant: recomputeStamp <= the global change counter; version only grows.
struct CSequenceBaseClass : KZObjectBase {
  CSequenceBaseClass(int32_t kind, const char* classText);
  // Rebuilds derived data (nothing in the base class).
  virtual void Recompute() {}
  // Runs Recompute at most once per change-counter value, then v < version.
  virtual bool ChangedSince(int32_t v);
  // version = the counter, then the counter advances.
  virtual void Touch();

  int32_t version = 0;         // change number of the object's own data
  int32_t recomputeStamp = 0;  // counter value when derived data was last brought up to date
};

// The global change counter (1 at start).
int32_t Sequence_ChangeCounter();

// ---------------------------------------------------------------------------
// Keys

enum class KeyKind : int32_t {
  kAudio,
  kBool,
  kColour,
  kGraphic,
  kInstance,
  kMessage,
  kMoment,
  kReal,
  kSequence,
  kSpriteFrames,
  kString,
  kCount
};

struct CTrackKeyBase : CSequenceBaseClass {
  CTrackKeyBase(KeyKind kind, const char* classText);
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;

  KeyKind keyKind;
  int32_t channel = -1;
  // Audio
  int32_t soundIndex = -1, emitterIndex = -1, playbackMode = 0;
  // Bool
  bool boolValue = false;
  // Colour (bytes low to high: red, green, blue, alpha) and real, with their curve
  uint32_t colour = 0xFFFFFFFFu;
  float value = 0.0f;
  int32_t hasEmbeddedCurve = 0;
  int32_t curveIndex = -1;
  CAnimCurve* embeddedCurve = nullptr;
  // Graphic, instance, sequence, sprite frames
  int32_t spriteIndex = -1;
  int32_t objectIndex = -1;
  int32_t sequence = -1;
  int32_t imageIndex = 0;
  // Message events, moment, string
  std::vector<std::string> events;
  std::string text;  // eventName of a moment key, value of a string key

  // The curve that shapes a real or colour key: the embedded one, else the table's.
  CAnimCurve* FindCurve() const;
  void SetEmbeddedCurve(CAnimCurve* curve);
};
// The key classes: one per kind, each with its class text. Their fields live in the base, so
// a store and its keyframes handle every kind alike.
#define SEQUENCE_KEY_CLASS(Name, Kind, Text) \
  struct Name : CTrackKeyBase {              \
    Name() : CTrackKeyBase(Kind, Text) {}    \
  };
SEQUENCE_KEY_CLASS(CAudioTrackKey, KeyKind::kAudio, "SequenceAudioKeyframeData")
SEQUENCE_KEY_CLASS(CBoolTrackKey, KeyKind::kBool, "SequenceBoolKeyframeData")
SEQUENCE_KEY_CLASS(CColorTrackKey, KeyKind::kColour, "SequenceColourKeyframeData")
SEQUENCE_KEY_CLASS(CGraphicTrackKey, KeyKind::kGraphic, "SequenceGraphicKeyframeData")
SEQUENCE_KEY_CLASS(CInstanceTrackKey, KeyKind::kInstance, "SequenceInstanceKeyframeData")
SEQUENCE_KEY_CLASS(CMessageEventKey, KeyKind::kMessage, "SequenceMessageEventKeyframeData")
SEQUENCE_KEY_CLASS(CMomentEventKey, KeyKind::kMoment, "SequenceKeyframeData")
SEQUENCE_KEY_CLASS(CRealTrackKey, KeyKind::kReal, "SequenceRealKeyframeData")
SEQUENCE_KEY_CLASS(CSequenceTrackKey, KeyKind::kSequence, "SequenceSequenceKeyframeData")
SEQUENCE_KEY_CLASS(CSpriteFramesTrackKey, KeyKind::kSpriteFrames,
                   "SequenceSpriteFramesKeyframeData")
SEQUENCE_KEY_CLASS(CStringTrackKey, KeyKind::kString, "SequenceStringKeyframeData")
#undef SEQUENCE_KEY_CLASS
// A new key of a kind (its class above).
CTrackKeyBase* TrackKey_New(KeyKind kind);

// ---------------------------------------------------------------------------
// Keyframes and stores

// Channel map of a keyframe, in insertion order ("first used entry" is the first added).
using KeyChannelMap = std::vector<std::pair<int32_t, CTrackKeyBase*>>;

struct Keyframe : CSequenceBaseClass {
  explicit Keyframe(KeyKind kind);
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Recompute() override;
  CTrackKeyBase* FindChannel(int32_t channel) const;
  // Write barrier from the keyframe to each key of its map.
  void BarrierChannels();

  KeyKind keyKind;
  float frame = 0.0f;
  float length = 0.0f;
  bool stretch = false;
  bool disabled = false;
  KeyChannelMap channels;
};

// Invariants: keys[0..count) ascend strictly by frame; count <= capacity.
struct CKeyFrameStore : CSequenceBaseClass {
  explicit CKeyFrameStore(KeyKind kind);
  ~CKeyFrameStore() override { delete[] keys; }
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Recompute() override;

  // Inserts in frame order; false (map not taken) when a keyframe has that exact frame.
  bool AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap channels);
  int32_t GetKeyframeCount() const { return count; }
  // Span end of key i: frame + length, the next key's frame when stretched, 2^31 for a
  // stretched last key.
  float SpanEnd(int32_t i) const;
  int32_t FindKeyAt(float time, float endTime) const;
  // The key whose span holds t, found by halving [0, count); when the halving ends without one,
  // the key it ended on when that key starts at or before t (so a time in the gap after a
  // plain span gives that span's key), else null.
  Keyframe* FindKeyPtrAt(float t) const;
  // Key whose span holds the time and the key after it; outputs untouched when none.
  void FindKeyPairAt(float time, Keyframe** key, Keyframe** next) const;
  float GetKeyLength(int32_t index, float endTime) const;
  bool FindCrossedKeys(float from, float to, int32_t* first, int32_t* last, float direction,
                       bool endFlag, float endTime) const;
  bool GetKeyframeRange(int32_t loopMode, float stepsPerFrame, float length, float previous,
                        float head, float direction, int32_t first[2], int32_t last[2],
                        bool endFlag) const;

  KeyKind keyKind;
  Keyframe** keys = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// ---------------------------------------------------------------------------
// Tracks

struct TrackTag {
  explicit TrackTag(int32_t k) : kind(k) {}
  virtual ~TrackTag() = default;
  int32_t kind;
};
struct TagLink : TrackTag {
  explicit TagLink(int32_t id) : TrackTag(0), linkedTrackId(id) {}
  int32_t linkedTrackId;
  CSequenceBaseTrack* resolved = nullptr;  // cached on the first lookup
};
struct TagInvisible : TrackTag {
  TagInvisible() : TrackTag(1) {}
};
struct TagDisable : TrackTag {
  TagDisable() : TrackTag(2) {}
};

struct CSequenceBaseTrack : CSequenceBaseClass {
  // type: the track type code; store: the key kind of its store, kCount for none.
  CSequenceBaseTrack(int32_t trackType, KeyKind storeKind, const char* classText);
  ~CSequenceBaseTrack() override;
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void ClearWeakRefs() override;

  CKeyFrameStore** GetKeyframeStoreRef() { return store != nullptr ? &store : nullptr; }
  CKeyFrameStore* GetKeyframeStore() const { return store; }
  CSequenceBaseTrack* GetLinkedTrack();
  // The store of the last track of the link chain (own store without a link).
  CKeyFrameStore* GetLinkedKeyframeStore();
  int32_t GetKeyframeCount();
  bool GetKeyframeRange(float head, float previous, float direction, float speedFactor,
                        const CSequence* sequence, int32_t first[2], int32_t last[2]);
  // A second tag of a kind replaces the first.
  void AddTag(std::unique_ptr<TrackTag> tag);
  TrackTag* FindTag(int32_t kind) const;
  // Appends a child track (links, parent, barrier).
  void AddSubTrack(CSequenceBaseTrack* child);
  // Takes ownership of an embedded curve (barrier).
  void AddOwnedCurve(CAnimCurve* curve);
  // The first owned curve whose table index is the value, or null.
  CAnimCurve* FindOwnedCurve(int32_t curveIndex) const;

  int32_t trackId;
  int32_t type;
  std::string name;
  int32_t subType = 0;
  int32_t traits = 0;
  bool exclusive = false;
  std::vector<CAnimCurve*> ownedCurves;
  CSequenceBaseTrack* parent = nullptr;
  CSequenceBaseTrack* firstChild = nullptr;
  CSequenceBaseTrack* lastChild = nullptr;
  std::vector<std::unique_ptr<TrackTag>>* tags = nullptr;  // made with the first tag
  CSequenceBaseTrack* next = nullptr;
  CSequenceBaseTrack* previous = nullptr;
  CKeyFrameStore* store = nullptr;
  CSequenceBaseTrack* maskTrack = nullptr;     // clip-mask tracks
  CSequenceBaseTrack* subjectTrack = nullptr;  // clip-mask tracks
};

// Sample rows of a parameter track: per row a list of {x, y}; count -1 = never asked for.
struct SampleRow {
  int32_t count = -1;
  std::vector<std::pair<float, float>> samples;
};

// Real (type 3) and colour (type 4) tracks.
struct CSequenceParameterTrack : CSequenceBaseTrack {
  CSequenceParameterTrack(int32_t trackType, KeyKind storeKind, const char* classText);
  bool IsColour() const { return type == 4; }
  bool EvaluateValue(int32_t channel, float time, float sequenceLength, void* out);
  bool SampleChannel(int32_t channel, float time, float sequenceLength, float* out);
  void BuildChannelCurves(int32_t channel, float sequenceLength);
  bool KeysChangedSince(int32_t v);
  // Keys are those of the store the track reads (the linked one when linked).
  int32_t GetKeysVersion() {
    CKeyFrameStore* s = GetLinkedKeyframeStore();
    return s != nullptr ? s->version : -1;
  }
  std::pair<float, float>* AppendRowSample(int32_t row);

  int32_t interpolation = 0;
  std::vector<SampleRow> rows;
};

struct CSequenceSpriteFramesTrack : CSequenceBaseTrack {
  CSequenceSpriteFramesTrack();
  // Image index at a time, -1 when no key applies.
  float GetImageIndexAt(float time);
};

// The other track classes by type code; what tells them apart arrives with their evaluation.
#define SEQUENCE_TRACK_CLASS(Name, Base, Type, Keys, Text) \
  struct Name : Base {                                     \
    Name() : Base(Type, Keys, Text) {}                     \
  };
SEQUENCE_TRACK_CLASS(CSequenceGraphicTrack, CSequenceBaseTrack, 1, KeyKind::kGraphic,
                     "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceAudioTrack, CSequenceBaseTrack, 2, KeyKind::kAudio, "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceRealTrack, CSequenceParameterTrack, 3, KeyKind::kReal,
                     "SequenceRealTrack")
SEQUENCE_TRACK_CLASS(CSequenceColorTrack, CSequenceParameterTrack, 4, KeyKind::kColour,
                     "SequenceColourTrack")
SEQUENCE_TRACK_CLASS(CSequenceBoolTrack, CSequenceBaseTrack, 5, KeyKind::kBool, "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceStringTrack, CSequenceBaseTrack, 6, KeyKind::kString,
                     "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceSequenceTrack, CSequenceBaseTrack, 7, KeyKind::kSequence,
                     "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceClipMaskTrack, CSequenceBaseTrack, 8, KeyKind::kCount,
                     "SequenceClipMaskTrack")
SEQUENCE_TRACK_CLASS(CSequenceClipMask_MaskTrack, CSequenceBaseTrack, 9, KeyKind::kCount,
                     "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceClipMask_SubjectTrack, CSequenceBaseTrack, 10, KeyKind::kCount,
                     "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceGroupTrack, CSequenceBaseTrack, 11, KeyKind::kCount,
                     "SequenceTrack")
SEQUENCE_TRACK_CLASS(CSequenceInstanceTrack, CSequenceBaseTrack, 14, KeyKind::kInstance,
                     "SequenceTrack")
#undef SEQUENCE_TRACK_CLASS

// A new track of a type code (0 for a bare base track); null for an unknown code.
CSequenceBaseTrack* Track_Create(int32_t type);
// Sets subType from the name (case-insensitive table; others 0).
void Track_SubTypeFromName(CSequenceBaseTrack* track);
// The track of a global id, or null.
CSequenceBaseTrack* Track_FindById(int32_t id);

// ---------------------------------------------------------------------------
// Sequences, playing instances, evaluated nodes

struct CSequence : CSequenceBaseClass {
  CSequence();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void AddTrack(CSequenceBaseTrack* track);

  int32_t index = 0;
  std::string name;
  bool hasName = false;  // unnamed sequences never match a name
  int32_t loopmode = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 0.0f;
  float xorigin = 0.0f, yorigin = 0.0f;
  float volume = 1.0f;
  bool fromDataFile = false;
  CKeyFrameStore* messageEventKeyframes = nullptr;
  CKeyFrameStore* momentKeyframes = nullptr;
  CSequenceBaseTrack* firstTrack = nullptr;
  CSequenceBaseTrack* lastTrack = nullptr;
  int32_t eventFunctionCount = 0;
  std::vector<std::pair<int32_t, int32_t>> eventFunctions;  // event index -> function id
};

struct TrackEvalNode;

// An evaluation path: the words that identify a nested key position.
using EvalPath = std::vector<uint32_t>;
uint32_t EvalPath_Hash(const uint32_t* words, int32_t count);
bool EvalPath_Equal(const EvalPath& a, const EvalPath& b);

// Path words: each object on the evaluation stack gives two words (low, high half of its
// address), so a path names one nested key position while the playing sequence lives.
struct SeqAudioEntry {
  EvalPath path;
  int32_t voice = -1;          // voice playing for this path, -1 none
  int32_t emitter = -1;        // emitter of this path
  int32_t startDirection = 1;  // head direction (truncated) when the voice started
  uint32_t hash = 0;           // EvalPath_Hash of path
};
struct SeqInstanceEntry {
  EvalPath path;
  int32_t instanceId = -1;
  uint8_t created = 0;  // 1 when this sequence instance made the game instance
  CTrackKeyBase* key = nullptr;  // the instance key of this path
  int32_t overrideObject = -1;   // object to create instead of the key's own, -1 none
  uint32_t hash = 0;             // EvalPath_Hash of path
};

// The playhead fields (sequence, headPosition, previousHeadPosition, headDirection, speedScale,
// paused, finished) are the layer record's, so the sequence-element built-ins reach them as the
// room layers see a playing instance.
struct CSequenceInstance : CSequenceBaseClass, LayerSequenceState {
  CSequenceInstance();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void ClearWeakRefs() override;

  // Head advance of one step (previous head, movement, wrap); returns the wrap's finished.
  bool AdvanceHead(const CSequence& sequence, double fps);
  void ReleaseInstanceTracks();
  void StopAudioTracks();
  void Pause();
  void Play();
  void SetActiveTracks(TrackEvalNode* node);
  // The map entry of a path (as SequenceStack_Snapshot gives it), null when none.
  SeqInstanceEntry* FindInstanceEntry(const EvalPath& path);
  SeqAudioEntry* FindAudioEntry(const EvalPath& path);

  int32_t index = -1;
  TrackEvalNode* activeTracks = nullptr;
  float volume = 1.0f;
  bool started = false;
  int32_t elementID = -1;
  std::vector<SeqAudioEntry> audio;
  std::vector<SeqInstanceEntry> instances;
};

// The evaluated state of one track at the head: built and reused by the evaluator, drawn by the
// frame renderer. Invariants: the k-th evaluated track under a parent owns the k-th node of that
// parent's chain (nodes past the last evaluated track keep stale values); `matrix` is the local
// matrix (row-major, points as row vectors), the world matrix being matrix x parent's world.
// Set-flag bits: 0x20 gain, 0x40 pitch, 0x80 falloff, 0x100/0x80000 rotation, 0x200 colour add,
// 0x400/0x100000 colour multiply, 0x4000 position, 0x8000 scale, 0x10000 origin, 0x20000 image
// speed, 0x40000 image index, 0x400000 width, 0x800000 height. Override bits (values a script
// or an applied parameter track set): 0x01 xorigin, 0x02 yorigin, 0x04 imagespeed,
// 0x08 imageindex, 0x10 width, 0x20 height.
// resource1: sprite index (graphic), emitter (audio), instance id (instance, -4 none); a
// sequence track's nested sequence asset is `nestedSequence`; resource2: voice (audio), nested
// sequence index (sequence track, -1 none).
struct TrackEvalNode : CSequenceBaseClass {
  TrackEvalNode();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void SetNext(TrackEvalNode* node);
  void SetFirstChild(TrackEvalNode* node);

  CSequenceBaseTrack* track = nullptr;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float cachedHead = -1.0f;
  uint32_t overrideBits = 0, inheritMask = 0, setFlags = 0;
  float posx = 0, posy = 0, rotation = 0, scalex = 1, scaley = 1;
  float colorMultiply[4] = {1, 1, 1, 1};
  float colorAdd[4] = {0, 0, 0, 0};
  float xorigin = 0, yorigin = 0;
  float gain = 1, pitch = 1, falloff = 0;
  float width = 0, height = 0;
  float imageindex = 0, imagespeed = 1;
  int32_t resource1 = 0, resource2 = 0;
  CSequence* nestedSequence = nullptr;  // resource of a sequence track's node
  TrackEvalNode* nextNode = nullptr;
  TrackEvalNode* parent = nullptr;
  TrackEvalNode* firstChild = nullptr;
};

// The key whose span holds the head in the store the track reads (its link's when linked),
// the sequence length closing a last key; null when none.
Keyframe* Track_KeyAt(CSequenceBaseTrack* track, float head, float sequenceLength);
// The key data of a keyframe's first channel (in channel-map order), null when it has none.
CTrackKeyBase* Keyframe_FirstKey(const Keyframe* keyframe);
// Tags: enabled = no TagDisable, visible = no TagInvisible.
bool Track_IsEnabled(const CSequenceBaseTrack* track);
bool Track_IsVisible(const CSequenceBaseTrack* track);

// Keeps the head inside the sequence by its loop mode (finished cleared on entry, wrapped only
// ever set).
void Sequence_WrapHeadPosition(const CSequence& sequence, float* head, float* direction,
                               bool* finished, bool* wrapped);

// Evaluation (the per-step update calls it; tests too): the instance's node tree at the head
// from the root world matrix (restored on return). The element may be null.
namespace SequenceManager {
void EvaluateTracks(SequenceElementView* element, CSequence* sequence, CSequenceInstance* instance,
                    float world[16], float head, float previous, float direction, bool force);
}
// The node's local matrix from its position, scale, rotation and origin.
void TrackEvalNode_BuildMatrix(TrackEvalNode* node);
// The parameter child tracks of a track into the node, under the inherited mask.
void Track_ApplyParameterTracks(CSequenceBaseTrack* track, float head, float length,
                                TrackEvalNode* node, uint32_t mask);

// ---------------------------------------------------------------------------
// Animation curves

struct CCurvePoint : CSequenceBaseClass {
  CCurvePoint();
  float posx = 0, value = 0;
  float inX = 0, inY = 0, outX = 0, outY = 0;
};

// A channel needs 2 x iterations x (points - 1) + 1 samples at most: capped so data and
// scripts cannot make one channel demand unbounded memory.
constexpr int64_t kCurveMaxSamples = int64_t{1} << 20;
constexpr int32_t kCurveMaxIterations = 65536;

struct CAnimCurveChannel : CSequenceBaseClass {
  CAnimCurveChannel();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Recompute() override;  // slot 9: rebuild when a point changed

  void RebuildSamples();  // the sampling itself, then the version raise
  void EvaluateBezier();
  void EvaluateCatmullRom();
  bool NeedsRecompute();
  // Rebuilds stale samples (version = counter, counter not advanced).
  void Refresh();
  float Evaluate(float x);
  // Sets the type, iterations or points: samples go stale, Touch.
  void SetType(int32_t t);
  void SetIterations(int32_t n);
  void SetPoints(std::vector<CCurvePoint*> list);
  // Samples the type and iterations demand for the current points.
  int64_t SamplesNeeded(int32_t iterationCount) const;

  std::string name;
  int32_t type = 0;
  int32_t iterations = 16;
  std::vector<CCurvePoint*> points;
  std::vector<std::pair<float, float>> samples;  // empty = stale
};

struct CAnimCurve : CSequenceBaseClass {
  CAnimCurve();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void ClearWeakRefs() override;
  void Recompute() override;
  void AppendChannelSamples(CSequenceParameterTrack* track, int32_t channel, int32_t row,
                            float xOffset, float xScale, float yScale);
  void SetChannels(std::vector<CAnimCurveChannel*> list);

  int32_t index = -1;
  std::string name;
  bool hasName = false;
  std::vector<CAnimCurveChannel*> channels;
  uint8_t fromDataFile = 0;
};

// Script-facing property routines of the curve classes ("name", "channels", "type",
// "iterations", "points", "posx", "value"). index -1 = no index. Errors go through
// Error_Runtime with the texts scripts see.
// Makes the value a new script array whose element i refers to objects[i].
void Sequence_MakeObjectArray(RValue* out, KZObjectBase* const* objects, int32_t count);
// Reads: the whole list (index -1) or one entry; a bad index raises "Trying to access entry %d
// in an array with %d elements".
void AnimCurve_GetChannels(CAnimCurve* curve, int32_t index, RValue* out);
void AnimCurveChannel_GetPoints(CAnimCurveChannel* channel, int32_t index, RValue* out);
// "name" of a curve or channel: the text (an unnamed one reads as "").
void AnimCurve_GetName(CAnimCurve* curve, RValue* out);
void AnimCurveChannel_GetName(CAnimCurveChannel* channel, RValue* out);
void AnimCurve_SetChannels(CAnimCurve* curve, int32_t index, const RValue& value);
void AnimCurve_SetName(CAnimCurve* curve, const char* text);
void AnimCurveChannel_SetPoints(CAnimCurveChannel* channel, int32_t index, const RValue& value);
void AnimCurveChannel_SetName(CAnimCurveChannel* channel, const char* text);
void CurvePoint_SetPosX(CCurvePoint* point, double v);
void CurvePoint_SetValue(CCurvePoint* point, double v);

// The ACRV reader (pass 2 of the loader): false with a "Bad chunk ACRV" line for bad data.
bool AnimCurve_LoadChunk(const ChunkView& chunk);
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index);
int32_t AnimCurve_FindByName(const char* name);

// The SEQN reader (pass 2 of the loader): false with a "Bad chunk SEQN" line naming the
// sequence and track for bad data; the image is never written.
bool Sequence_LoadChunk(const ChunkView& chunk);
// Turns the event-function and moment names read by the loader into methods (always true).
bool Sequence_Prepare();
// The sequence table by index, as the asset-name services use it.
bool Sequence_Exists(int32_t index);
int32_t Sequence_FindIndexByName(const char* text);
const char* Sequence_GetName(int32_t index);

// Packed colour channel: 0 alpha, 1 red, 2 green, 3 blue; byte / 255; others 0.
float Colour_GetChannel(uint32_t colour, int32_t channel);

// ---------------------------------------------------------------------------
// Managers

template <typename T>
struct SlotTable {
  std::vector<T*> slots;  // null = free; capacity = slots.size()
  int32_t used = 0;
  int32_t capacity = 0;
};

namespace SequenceManager {
CSequence* CreateSequence();
CSequenceInstance* CreateInstance();
CSequence* GetSequence(int32_t index);
CSequenceInstance* GetInstance(int32_t index);
CSequence* FindSequenceByName(const char* text);
bool ContainsSequence(const CSequence* sequence);
void DestroySequence(CSequence* sequence);
void DestroyInstance(CSequenceInstance* instance);
const SlotTable<CSequence>& Sequences();
const SlotTable<CSequenceInstance>& Instances();
// The per-step update of the room's sequence elements (room: the rooms seam's handle).
void UpdateRoom(void* room);
// Calls one event method ("event_create" 0, "event_destroy" 1, "event_step*" 3/0..2,
// "event_clean_up" 12) of the instance's sequence with the instance as self.
void PerformEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// The same for every running (not paused, not finished) instance of the room's elements:
// step methods (3, 0..2), "event_async_system" (7, 75), "event_broadcast_message" (7, 76).
void PerformEventForRoom(void* room, int32_t type, int32_t subtype);
}  // namespace SequenceManager

// Events: crossed keyframes queued by the update, then posted and run at its end.
void Sequence_QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence,
                                 int32_t elementId, double fps);
void Sequence_QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence,
                                int32_t elementId, double fps);
void Sprite_QueueMessageEvents(CSequence* sequence, int32_t id, double fps, float speedFactor,
                               float direction, float previous, float position);
// Each message of each queued keyframe: a map {"event_type", "element_id", "message"} as
// async_load while the room's sequences and the Broadcast Message instances run.
void Sequence_PostMessageEvents();
void Sprite_PostMessageEvents();
void Sprite_ClearMessageEventQueue();
// The "event" methods of the queued moments, with their playing sequence as self.
void Sequence_RunQueuedMoments();

// Start walks of a playing sequence: game instances for its instance-track keys (filter -1, or
// the object whose keys an override replaces, -3 every key; replacement: an object index below
// 10000, else an instance id to adopt) on the layer (-1: depth 0), emitters for its audio keys.
// The caller has the sequence pushed on the evaluation stack.
void SequenceInstance_CreateInstances(CSequenceInstance* instance, CSequenceBaseTrack* first,
                                      int32_t filter, int32_t replacement, int32_t layerId);
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
// Takes the driven mark and the driver from every game instance it drives (entries kept).
void SequenceInstance_DetachInstances(CSequenceInstance* instance);
// The object indices the sequence's instance tracks use, nested sequences included, each once.
std::vector<int32_t> Sequence_GetObjectIndices(CSequence* sequence);

namespace AnimCurveManager {
CAnimCurve* CreateCurve();
CAnimCurve* GetCurve(int32_t index);
CAnimCurve* FindCurveByName(const char* text);
bool Contains(const CAnimCurve* curve);
void DestroyCurve(CAnimCurve* curve);
const SlotTable<CAnimCurve>& Curves();
}  // namespace AnimCurveManager

// Evaluation stack and the event queues.
void SequenceStack_Push(KZObjectBase* object);
void SequenceStack_Pop();
int32_t SequenceStack_Count();
// The stack's contents as an evaluation path (two words per object), written over `out`.
void SequenceStack_Snapshot(EvalPath* out);
// True when the object is on the evaluation stack (walks into nested sequences skip a sequence
// they are already inside).
bool SequenceStack_Contains(const KZObjectBase* object);
struct SeqQueuePair {
  Keyframe* keyframe;
  intptr_t word;  // element id, sequence instance or caller's id
};
void SeqMessageQueue_Push(Keyframe* keyframe, int32_t elementId);
void SeqMomentQueue_Push(Keyframe* keyframe, CSequenceInstance* instance);
void SpriteMessageQueue_Push(Keyframe* keyframe, int32_t id);
const std::vector<SeqQueuePair>& SeqMessageQueue();
const std::vector<SeqQueuePair>& SeqMomentQueue();
const std::vector<SeqQueuePair>& SpriteMessageQueue();

// Script access. A property row: the name, the getter and the setter (null: read-only). The
// routines take the object as self; the getter's argument 0 and the setter's argument 1 hold
// the access's array index (ARRAY_INDEX_NONE for a plain access), the setter's argument 0 the
// value.
struct SequencePropertyRow {
  const char* name;
  CompiledFunction getter;
  CompiledFunction setter;
};
// Gives the object its class text, the ordinary-object callbacks, flag bit 0 and the class's
// prototype, building the prototype (class text = prototype name, one accessor per row, kept
// as a collector root) in `prototypeSlot` when it is empty.
void SequenceObject_AttachPrototype(KZObjectBase* object, KZObjectBase** prototypeSlot,
                                    const char* classText, const char* prototypeName,
                                    const SequencePropertyRow* rows, int32_t count);
// Installs the class builders as the constructors' prototype hook.
void SequenceScript_Install();
// Lets the collector free the prototypes; the next object of a class builds its prototype again.
void SequenceScript_Shutdown();

// Shut-down: managers emptied, roots dropped, stack, queues and track map cleared.
void Sequence_Shutdown();
// Time lines: the time-line table freed.
void TimeLine_Shutdown();
// Plugs the ACRV reader, the curve asset registry, the shut-down and the per-step room update
// into the host.
void Sequence_Install();
// Hands the sprite reader the reading and releasing of sprites' own sequences, and instances and
// sprite elements their animation through them (part of Sequence_Install).
void Sequence_InstallSpriteHooks();
// Hands the host's resource list the sequence and animation-curve rows (part of
// Sequence_Install).
void Sequence_InstallBuiltins();

// ---------------------------------------------------------------------------
// What the sequences ask of rooms, instances, audio, the frame timer and script access, behind
// one table so that tests can stand in for each. Sequence_Install fills every member with the
// real service; tests fill only those they watch. A null member does nothing or answers "none",
// and a null getFPS reads as 30 frames a second.

// A room layer's sequence element as the update reads it.
struct SequenceElementView {
  int32_t id = -1;
  int32_t instanceIndex = -1;
  float layerX = 0, layerY = 0;  // the layer's offset
  float x = 0, y = 0, scaleX = 1, scaleY = 1, angle = 0;
  uint32_t changedFlags = 0;
  void* layer = nullptr;
  int32_t layerId = -1;
  uint32_t blend = 0xFFFFFF;  // 24-bit, 0xFFFFFF none
  float alpha = 1.0f;
  uint32_t* changedFlagsWord = nullptr;  // the element's own word, cleared with changedFlags
};

struct SequenceSeams {
  // Rooms: the room's sequence element ids in creation order; an element by id (null none).
  std::vector<int32_t> (*roomElementIds)(void* room) = nullptr;
  SequenceElementView* (*findElement)(int32_t id) = nullptr;
  // Frame loop: game speed in frames per second.
  double (*getFPS)() = nullptr;
  // Instances: the instance flag word of a live instance (null when none), its driving
  // sequence reference cleared, destroyed.
  uint32_t* (*instanceFlags)(int32_t id) = nullptr;
  void (*clearDriver)(int32_t id) = nullptr;
  void (*destroyInstance)(int32_t id) = nullptr;
  KZObjectBase* (*instanceObject)(int32_t id) = nullptr;
  // Audio.
  void (*stopSound)(int32_t voice) = nullptr;
  void (*emitterFree)(int32_t emitter) = nullptr;
  bool (*soundIsPaused)(int32_t voice) = nullptr;
  void (*pauseSound)(int32_t voice) = nullptr;
  void (*resumeSound)(int32_t voice) = nullptr;
  // Instances: a live game instance by id (null when none); a new instance of an object on a
  // layer (-1: at depth 0) driven by the playing sequence from before its Create event (its id,
  // -1 when none was made).
  CInstance* (*findInstance)(int32_t id) = nullptr;
  int32_t (*createInstance)(CSequenceInstance* owner, int32_t object, int32_t layerId) = nullptr;
  // Script access: attaches a class's prototype (and a store's "keyframes" member).
  void (*attachPrototype)(CSequenceBaseClass* object) = nullptr;
};
SequenceSeams& Sequence_Seams();

// Row-vector 4x4 products for the root matrix (the renderer's matrix library sits beside this
// one, not below it).
void SeqMatrix_Multiply(float out[16], const float a[16], const float b[16]);
void Sequence_RootMatrix(const CSequence& sequence, const SequenceElementView& element,
                         float out[16]);
