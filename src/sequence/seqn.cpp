// The SEQN reader: sequences with their event keyframes, track trees, keyframes and embedded
// curves, read in place from the game data image. Every count is checked against the bytes left
// before anything is allocated, and the image itself is never written.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

#include "host/game_image.h"
#include "host/loader.h"
#include "runtime/function.h"
#include "runtime/gc.h"
#include "sequence_internal.h"

namespace {

constexpr int32_t kMaxTrackDepth = 64;  // the evaluation stack's nesting bound

// A bounded cursor over [lo, hi) of the image; errors are kept as text with the sequence and
// track they belong to.
struct SeqReader {
  const GameImage* image = nullptr;
  uint64_t lo = 0, hi = 0;  // file offsets the records must stay inside
  uint64_t at = 0;
  const std::function<bool(uint64_t)>* charge = nullptr;
  int32_t idBase = 0;  // link handles count from here
  int32_t sequence = -1;
  int32_t track = -1;  // handle of the track being read
  std::string error;

  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!error.empty()) return false;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char where[64] = "";
    if (track >= 0) {
      std::snprintf(where, sizeof where, "sequence %d track %d: ", sequence, track);
    } else {
      std::snprintf(where, sizeof where, "sequence %d: ", sequence);
    }
    error = std::string(where) + text;
    return false;
  }
  uint64_t Left() const { return at < hi ? hi - at : 0; }
  // A count of records of at least `minBytes` each must fit the bytes left.
  bool Fits(uint32_t count, uint64_t minBytes, const char* what) {
    if (uint64_t{count} * minBytes > Left())
      return Fail("%u %s run past the chunk", count, what);
    return true;
  }
  bool Charge(uint64_t units) { return charge == nullptr || (*charge)(units); }
  bool U32(uint32_t* out, const char* what) {
    if (at < lo || at + 4 > hi || !Image_U32(*image, at, out))
      return Fail("%s at %llu lies past the chunk", what, static_cast<unsigned long long>(at));
    at += 4;
    return true;
  }
  bool I32(int32_t* out, const char* what) {
    uint32_t v = 0;
    if (!U32(&v, what)) return false;
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool F32(float* out, const char* what) {
    uint32_t v = 0;
    if (!U32(&v, what)) return false;
    std::memcpy(out, &v, 4);
    return true;
  }
  bool Finite(float* out, const char* what) {
    if (!F32(out, what)) return false;
    if (!std::isfinite(*out)) return Fail("%s is not a finite number", what);
    return true;
  }
  bool Text(const char** out, const char* what) {
    uint32_t offset = 0;
    if (!U32(&offset, what)) return false;
    if (!Image_Text(*image, offset, out)) return Fail("%s text lies outside the file", what);
    return true;
  }
  void Align4() { at = (at + 3) & ~uint64_t{3}; }
};

struct KeyframeHeader {
  float frame = 0, length = 0;
  bool stretch = false, disabled = false;
  uint32_t channels = 0;
};

bool ReadHeader(SeqReader& r, uint64_t entryBytes, KeyframeHeader* h) {
  uint32_t stretch = 0, disabled = 0;
  if (!r.Finite(&h->frame, "keyframe frame") || !r.Finite(&h->length, "keyframe length") ||
      !r.U32(&stretch, "keyframe") || !r.U32(&disabled, "keyframe") ||
      !r.U32(&h->channels, "keyframe"))
    return false;
  h->stretch = stretch != 0;
  h->disabled = disabled != 0;
  return r.Fits(h->channels, entryBytes, "channel entries") && r.Charge(16 + h->channels * 8ull);
}

bool AddKeyframe(SeqReader& r, CKeyFrameStore* store, const KeyframeHeader& h, float length,
                 KeyChannelMap channels) {
  if (!store->AddKeyframe(h.frame, length, h.stretch, h.disabled, std::move(channels)))
    return r.Fail("two keyframes at frame %g", static_cast<double>(h.frame));
  return true;
}

// An embedded curve record (the curve chunk's record without its name).
CAnimCurve* ReadEmbeddedCurve(SeqReader& r, bool registerCurve) {
  uint32_t unused = 0, channels = 0;
  if (!r.U32(&unused, "embedded curve") || !r.U32(&channels, "embedded curve") ||
      !r.Fits(channels, 16, "curve channels") || !r.Charge(16 + channels * 8ull))
    return nullptr;
  CAnimCurve* curve = registerCurve ? AnimCurveManager::CreateCurve() : new CAnimCurve();
  // A track's curve enters the curve table, where scripts must not delete it like their own.
  curve->fromDataFile = 1;
  curve->Touch();
  for (uint32_t c = 0; c < channels; ++c) {
    const char* name = nullptr;
    int32_t type = 0, iterations = 0;
    uint32_t points = 0;
    if (!r.Text(&name, "curve channel name") || !r.I32(&type, "curve channel") ||
        !r.I32(&iterations, "curve channel") || !r.U32(&points, "curve channel") ||
        !r.Fits(points, 24, "curve points") || !r.Charge(16 + points * 24ull))
      return curve;
    if (iterations > kCurveMaxIterations) {
      r.Fail("curve channel %u: %d iterations (at most %d)", c, iterations, kCurveMaxIterations);
      return curve;
    }
    auto* channel = new CAnimCurveChannel();
    curve->channels.push_back(channel);
    GC_WriteBarrier(curve, channel);
    if (name != nullptr) channel->name = name;
    channel->type = type;
    channel->iterations = iterations;
    channel->Touch();
    for (uint32_t p = 0; p < points; ++p) {
      float v[6];
      for (float& f : v) {
        if (!r.Finite(&f, "curve point")) return curve;
      }
      auto* point = new CCurvePoint();
      point->posx = v[0];
      point->value = v[1];
      point->inX = v[2];
      point->inY = v[3];
      point->outX = v[4];
      point->outY = v[5];
      point->Touch();
      channel->points.push_back(point);
      GC_WriteBarrier(channel, point);
    }
    if (channel->SamplesNeeded(channel->iterations) > kCurveMaxSamples) {
      r.Fail("curve channel %u needs more than %lld samples", c,
             static_cast<long long>(kCurveMaxSamples));
      return curve;
    }
  }
  return curve;
}

struct ModelKind {
  const char* name;
  int32_t type;  // Track_Create code
};
constexpr ModelKind kModels[] = {
    {"RealTrack", 3},         {"GraphicTrack", 1},    {"InstanceTrack", 14},
    {"ColourTrack", 4},       {"SpriteFramesTrack", 13}, {"SequenceTrack", 7},
    {"AudioTrack", 2},        {"GroupTrack", 11},     {"ClipMaskTrack", 8},
    {"ClipMask_Mask", 9},     {"ClipMask_Subject", 10}, {"StringTrack", 6},
    {"BoolTrack", 5},
};

// Bytes of one channel entry by store kind (an embedded curve may follow real and colour ones).
uint64_t EntryBytes(KeyKind kind) {
  switch (kind) {
    case KeyKind::kAudio: return 16;
    case KeyKind::kReal:
    case KeyKind::kColour: return 16;
    default: return 8;
  }
}

bool ReadKeyframes(SeqReader& r, CSequenceBaseTrack* track) {
  r.Align4();
  CKeyFrameStore* store =
      track->GetLinkedTrack() != nullptr ? track->GetLinkedKeyframeStore() : track->store;
  const KeyKind kind = track->store->keyKind;
  if (store == nullptr || store->keyKind != kind)
    return r.Fail("its link names a track of another kind");
  if (kind == KeyKind::kReal || kind == KeyKind::kColour) {
    int32_t interpolation = 0;
    if (!r.I32(&interpolation, "interpolation")) return false;
    static_cast<CSequenceParameterTrack*>(track)->interpolation = interpolation;
  }
  uint32_t count = 0;
  if (!r.U32(&count, "keyframe count") || !r.Fits(count, 20, "keyframes")) return false;
  for (uint32_t k = 0; k < count; ++k) {
    KeyframeHeader h;
    if (!ReadHeader(r, EntryBytes(kind), &h)) return false;
    KeyChannelMap channels;
    channels.reserve(h.channels);
    bool ok = true;
    for (uint32_t c = 0; c < h.channels && ok; ++c) {
      int32_t channel = 0;
      if (!r.I32(&channel, "channel")) {
        ok = false;
        break;
      }
      CTrackKeyBase* key = TrackKey_New(kind);
      key->channel = channel;
      channels.emplace_back(channel, key);
      switch (kind) {
        case KeyKind::kGraphic: ok = r.I32(&key->spriteIndex, "sprite"); break;
        case KeyKind::kAudio:
          ok = r.I32(&key->soundIndex, "sound") && r.I32(&key->emitterIndex, "emitter") &&
               r.I32(&key->playbackMode, "playback mode");
          break;
        case KeyKind::kReal:
        case KeyKind::kColour: {
          if (kind == KeyKind::kReal) {
            ok = r.F32(&key->value, "value");
          } else {
            ok = r.U32(&key->colour, "colour");
          }
          ok = ok && r.I32(&key->hasEmbeddedCurve, "curve flag") &&
               r.I32(&key->curveIndex, "curve index");
          if (ok && key->hasEmbeddedCurve != 0) {
            CAnimCurve* curve = ReadEmbeddedCurve(r, false);
            if (curve != nullptr) {
              key->embeddedCurve = curve;
              GC_WriteBarrier(key, curve);
            }
            ok = r.error.empty();
          }
          break;
        }
        case KeyKind::kBool: {
          uint32_t word = 0;
          ok = r.U32(&word, "bool");
          key->boolValue = (word & 0xFF) != 0;
          break;
        }
        case KeyKind::kString: {
          const char* text = nullptr;
          ok = r.Text(&text, "string");
          if (ok && text != nullptr) {
            key->text = text;
            ok = r.Charge(std::strlen(text));
          }
          break;
        }
        case KeyKind::kSequence: ok = r.I32(&key->sequence, "sequence"); break;
        case KeyKind::kSpriteFrames: ok = r.I32(&key->imageIndex, "image index"); break;
        case KeyKind::kInstance: ok = r.I32(&key->objectIndex, "object"); break;
        default: break;
      }
    }
    if (!ok) return false;
    if (!AddKeyframe(r, store, h, h.length, std::move(channels))) return false;
  }
  return true;
}

CSequenceBaseTrack* ReadTrack(SeqReader& r, int32_t depth) {
  if (depth > kMaxTrackDepth) {
    r.Fail("tracks nest deeper than %d", kMaxTrackDepth);
    return nullptr;
  }
  const int32_t outer = r.track;
  r.track = Seq().nextTrackId - r.idBase;  // the handle the track is about to take
  const char* model = nullptr;
  const char* name = nullptr;
  int32_t subType = 0, traits = 0;
  uint32_t exclusive = 0, tags = 0, resources = 0, tracks = 0;
  if (!r.Text(&model, "model name")) return nullptr;
  if (model == nullptr || std::strlen(model) < 2) {
    r.Fail("model name %s", model == nullptr ? "missing" : "too short");
    return nullptr;
  }
  int32_t type = -1;
  for (const ModelKind& m : kModels) {
    if (std::strcmp(model + 2, m.name) == 0) type = m.type;
  }
  if (type < 0) {
    r.Fail("unknown model name \"%.64s\"", model);
    return nullptr;
  }
  if (!r.Text(&name, "name") || !r.I32(&subType, "track") || !r.I32(&traits, "track") ||
      !r.U32(&exclusive, "track") || !r.U32(&tags, "track") || !r.U32(&resources, "track") ||
      !r.U32(&tracks, "track") || !r.Fits(tags, 4, "tags") || !r.Fits(resources, 4, "resources") ||
      !r.Fits(tracks, 32, "sub-tracks") || !r.Charge(64 + (name ? std::strlen(name) : 0)))
    return nullptr;
  CSequenceBaseTrack* track = Track_Create(type);
  if (name != nullptr) track->name = name;
  track->subType = subType;
  track->traits = traits;
  track->exclusive = exclusive != 0;
  for (uint32_t g = 0; g < tags; ++g) {
    int32_t kind = 0;
    if (!r.I32(&kind, "tag")) return track;
    if (kind == 0) {
      int32_t linked = 0;
      if (!r.I32(&linked, "link tag")) return track;
      track->AddTag(std::make_unique<TagLink>(linked + r.idBase));
    } else if (kind == 1) {
      track->AddTag(std::make_unique<TagInvisible>());
    } else if (kind == 2) {
      track->AddTag(std::make_unique<TagDisable>());
    }
  }
  for (uint32_t i = 0; i < resources; ++i) {
    const char* resourceType = nullptr;
    if (!r.Text(&resourceType, "resource type")) return track;
    if (resourceType == nullptr || std::strcmp(resourceType, "TKAnimCurve") != 0) continue;
    CAnimCurve* curve = ReadEmbeddedCurve(r, true);
    if (curve != nullptr) track->AddOwnedCurve(curve);
    if (!r.error.empty()) return track;
  }
  for (uint32_t s = 0; s < tracks; ++s) {
    CSequenceBaseTrack* child = ReadTrack(r, depth + 1);
    if (child != nullptr) {
      // Each sub-track goes in front, so the list ends in reverse file order.
      child->parent = track;
      GC_WriteBarrier(child, track);
      child->next = track->firstChild;
      if (track->firstChild != nullptr) {
        track->firstChild->previous = child;
        GC_WriteBarrier(track->firstChild, child);
      } else {
        track->lastChild = child;
      }
      track->firstChild = child;
      GC_WriteBarrier(track, child);
    }
    if (!r.error.empty()) return track;
  }
  r.track = track->trackId - r.idBase;
  if (track->store != nullptr) ReadKeyframes(r, track);
  r.track = outer;
  return track;
}

bool ReadSequence(SeqReader& r, CSequence* seq) {
  const char* name = nullptr;
  int32_t xorigin = 0, yorigin = 0;
  if (!r.Text(&name, "name") || !r.I32(&seq->loopmode, "loop mode") ||
      !r.Finite(&seq->playbackSpeed, "playback speed") ||
      !r.I32(&seq->playbackSpeedType, "speed type") || !r.Finite(&seq->length, "length") ||
      !r.I32(&xorigin, "origin") || !r.I32(&yorigin, "origin") ||
      !r.Finite(&seq->volume, "volume"))
    return false;
  if (name != nullptr) {
    seq->name = name;
    seq->hasName = true;
  }
  seq->xorigin = static_cast<float>(xorigin);
  seq->yorigin = static_cast<float>(yorigin);
  uint32_t messages = 0;
  if (!r.U32(&messages, "message count") || !r.Fits(messages, 20, "message keyframes"))
    return false;
  for (uint32_t m = 0; m < messages; ++m) {
    KeyframeHeader h;
    if (!ReadHeader(r, 8, &h)) return false;
    KeyChannelMap channels;
    channels.reserve(h.channels);
    for (uint32_t c = 0; c < h.channels; ++c) {
      int32_t channel = 0;
      uint32_t count = 0;
      if (!r.I32(&channel, "message channel") || !r.U32(&count, "message count") ||
          !r.Fits(count, 4, "messages") || !r.Charge(count * 16ull))
        return false;
      CTrackKeyBase* key = TrackKey_New(KeyKind::kMessage);
      key->channel = channel;
      channels.emplace_back(channel, key);
      key->events.reserve(count);
      for (uint32_t n = 0; n < count; ++n) {
        const char* text = nullptr;
        if (!r.Text(&text, "message")) return false;
        key->events.emplace_back(text != nullptr ? text : "");
      }
    }
    // Event keyframes last no time: each is crossed once as the head passes it.
    if (!AddKeyframe(r, seq->messageEventKeyframes, h, 0.0f, std::move(channels))) return false;
  }
  uint32_t tracks = 0;
  if (!r.U32(&tracks, "track count") || !r.Fits(tracks, 32, "tracks")) return false;
  for (uint32_t t = 0; t < tracks; ++t) {
    CSequenceBaseTrack* track = ReadTrack(r, 1);
    if (track != nullptr) {
      // In front: the list ends in reverse file order, the first track read at the tail.
      track->next = seq->firstTrack;
      if (seq->firstTrack != nullptr) {
        seq->firstTrack->previous = track;
        GC_WriteBarrier(seq->firstTrack, track);
      } else {
        seq->lastTrack = track;
      }
      seq->firstTrack = track;
      GC_WriteBarrier(seq, track);
    }
    if (!r.error.empty()) return false;
  }
  uint32_t functions = 0;
  if (!r.U32(&functions, "event function count") || !r.Fits(functions, 8, "event functions"))
    return false;
  seq->eventFunctionCount = 0;
  for (uint32_t e = 0; e < functions; ++e) {
    int32_t index = 0;
    const char* function = nullptr;
    if (!r.I32(&index, "event index") || !r.Text(&function, "event function")) return false;
    if (function == nullptr || *function == '\0') continue;
    ++seq->eventFunctionCount;
    int32_t id = -1;
    if (index != -1 && Function_FindByName(function, &id)) {
      bool replaced = false;
      for (auto& entry : seq->eventFunctions) {
        if (entry.first == index) {
          entry.second = id;
          replaced = true;
        }
      }
      if (!replaced) seq->eventFunctions.emplace_back(index, id);
    }
  }
  uint32_t moments = 0;
  if (!r.U32(&moments, "moment count") || !r.Fits(moments, 20, "moment keyframes")) return false;
  for (uint32_t m = 0; m < moments; ++m) {
    KeyframeHeader h;
    if (!ReadHeader(r, 12, &h)) return false;
    KeyChannelMap channels;
    channels.reserve(h.channels);
    for (uint32_t c = 0; c < h.channels; ++c) {
      int32_t channel = 0;
      uint32_t unused = 0;
      const char* function = nullptr;
      if (!r.I32(&channel, "moment channel") || !r.U32(&unused, "moment channel") ||
          !r.Text(&function, "moment function"))
        return false;
      CTrackKeyBase* key = TrackKey_New(KeyKind::kMoment);
      key->channel = channel;
      if (function != nullptr) key->text = function;
      channels.emplace_back(channel, key);
    }
    if (!AddKeyframe(r, seq->momentKeyframes, h, 0.0f, std::move(channels))) return false;
  }
  return true;
}

}  // namespace

bool Sequence_ReadRecord(CSequence* sequence, const GameImage& image, uint64_t record,
                         uint64_t lo, uint64_t hi, int32_t index, int32_t linkBase,
                         const std::function<bool(uint64_t)>& charge, std::string* error) {
  SeqReader r;
  r.image = &image;
  r.lo = lo;
  r.hi = std::min<uint64_t>(hi, image.size);
  r.at = record;
  r.charge = &charge;
  r.idBase = linkBase;
  r.sequence = index;
  if (record < lo || record >= r.hi) {
    r.Fail("record at %llu lies outside the chunk", static_cast<unsigned long long>(record));
  } else {
    ReadSequence(r, sequence);
  }
  if (r.error.empty()) return true;
  *error = r.error;
  return false;
}

bool Sequence_LoadChunk(const ChunkView& chunk) {
  uint32_t count = 0;
  if (!chunk.Word(1, &count))
    return ChunkError(chunk, "body of %u bytes has no sequence count", chunk.length);
  if (!chunk.HasWords(2, count))
    return ChunkError(chunk, "%u sequence offsets do not fit the body", count);
  // Rooms, keys and scripts name sequences by table index: earlier ones would shift them.
  if (SequenceManager::Sequences().used != 0)
    return ChunkError(chunk, "%d sequences exist before the sequence chunk",
                      SequenceManager::Sequences().used);
  // Link handles of every sequence in the chunk count from the chunk's start; the counter is
  // never reset, so earlier loads and sprite sequences only move the base.
  const int32_t base = Seq().nextTrackId;
  const std::function<bool(uint64_t)> charge = [&chunk](uint64_t units) {
    return ChunkCharge(chunk, units);
  };
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    chunk.Word(2 + uint64_t{i}, &offset);
    if (!ChunkCharge(chunk, 64)) return false;
    CSequence* seq = SequenceManager::CreateSequence();
    seq->fromDataFile = true;
    seq->index = static_cast<int32_t>(i);
    if (offset == 0) continue;
    std::string error;
    if (!Sequence_ReadRecord(seq, *chunk.image, offset, chunk.offset,
                             uint64_t{chunk.offset} + chunk.length, static_cast<int32_t>(i), base,
                             charge, &error))
      return error.empty() ? false : ChunkError(chunk, "%s", error.c_str());
  }
  return true;
}

// ---------------------------------------------------------------------------
// A sprite's own sequence: read by the sprite reader through its hooks, outside the table

CSequence* Sequence_ReadSpriteSequence(const CSprite::LoadSource& source, uint64_t record,
                                       float* xorigin, float* yorigin, std::string* error) {
  const GameImage image{source.data, source.size};
  const std::function<bool(uint64_t)> charge = [&source](uint64_t units) {
    return source.charge == nullptr || source.charge(units);
  };
  auto* seq = new CSequence;
  seq->fromDataFile = true;
  seq->index = -1;
  // Rooted at once: the reader's allocations may run the collector.
  GC_AddRoot(seq);
  // Link handles count from the record's start, as they do from the sequence chunk's.
  if (!Sequence_ReadRecord(seq, image, record, source.chunkBegin, source.chunkEnd, -1,
                           Seq().nextTrackId, charge, error)) {
    GC_RemoveRoot(seq);
    if (error->empty()) *error = "sequence refused";
    return nullptr;
  }
  *xorigin = seq->xorigin;
  *yorigin = seq->yorigin;
  return seq;
}

void Sequence_ReleaseSpriteSequence(CSequence* sequence) {
  GC_RemoveRoot(sequence);
}

// ---------------------------------------------------------------------------
// Preparation: function names become methods once every script is known

namespace {

// A method of a function id bound to no self, made by the `method` built-in (looked up by each
// preparation: every load registers the built-ins afresh); false when the built-in is missing or
// made no object.
bool MakeMethod(BuiltinRoutine method, int32_t functionId, RValue* out) {
  if (method == nullptr) return false;
  RValue args[2];
  args[0].kind = VALUE_OBJECT;
  args[0].obj = nullptr;
  args[1].kind = VALUE_REAL;
  args[1].real = functionId;
  method(*out, nullptr, nullptr, 2, args);
  return out->Kind() == VALUE_OBJECT && out->obj != nullptr;
}

// By event index. "event_broadcast_message" has no index in the data: only scripts set it.
constexpr const char* kEventMembers[] = {"event_create",     "event_destroy", "event_clean_up",
                                         "event_step",       "event_step_begin",
                                         "event_step_end",   "event_async_system"};

}  // namespace

bool Sequence_Prepare() {
  int32_t methodId = -1;
  BuiltinRoutine method = nullptr;
  if (Function_FindByName("method", &methodId))
    Function_GetInfo(methodId, nullptr, &method, nullptr);
  const SlotTable<CSequence>& table = SequenceManager::Sequences();
  for (CSequence* seq : table.slots) {
    if (seq == nullptr) continue;
    for (const auto& [event, function] : seq->eventFunctions) {
      if (event < 0 || event > 6) continue;
      RValue made;
      if (MakeMethod(method, function, &made))
        seq->AddMemberObject(kEventMembers[event], made.obj, 0);
      made.Free();
    }
    CKeyFrameStore* moments = seq->momentKeyframes;
    for (int32_t i = 0; i < moments->count; ++i) {
      CTrackKeyBase* key = Keyframe_FirstKey(moments->keys[i]);
      if (key == nullptr || key->text.empty()) continue;
      int32_t id = -1;
      if (Function_FindByName(key->text.c_str(), &id)) {
        RValue made;
        key->AddMemberReal("event", -1.0, 0);
        if (MakeMethod(method, id, &made)) key->AddMemberObject("event", made.obj, 0);
        made.Free();
      }
      key->text.clear();
    }
  }
  return true;
}

bool Sequence_Exists(int32_t index) {
  return SequenceManager::GetSequence(index) != nullptr;
}

int32_t Sequence_FindIndexByName(const char* text) {
  CSequence* seq = SequenceManager::FindSequenceByName(text);
  return seq != nullptr ? seq->index : -1;
}

const char* Sequence_GetName(int32_t index) {
  CSequence* seq = SequenceManager::GetSequence(index);
  return seq != nullptr && seq->hasName ? seq->name.c_str() : nullptr;
}
