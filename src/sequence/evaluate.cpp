// The track evaluation tree: each step a playing sequence's tracks are evaluated at the head into
// reused TrackEvalNode chains (parameter tracks set node values, nodes combine with their
// parents, local and world matrices), and graphic, audio, instance and sequence tracks do their
// work at their place in the walk.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "room/instance.h"
#include "runtime/gc.h"
#include "sequence_internal.h"
#include "sound/sound.h"
#include "sprite/sprite.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

void SetIdentity(float m[16]) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(m, kIdentity, sizeof kIdentity);
}

bool IsParameterTrack(const CSequenceBaseTrack* t) {
  return t->type >= 3 && t->type <= 6;
}

// The last track of a track's link chain (the track itself without a link).
CSequenceBaseTrack* LinkEnd(CSequenceBaseTrack* track) {
  size_t steps = Seq().trackMap.size();
  CSequenceBaseTrack* t = track;
  while (CSequenceBaseTrack* next = t->GetLinkedTrack()) {
    if (steps-- == 0) return track;  // a cycle: the track reads itself
    t = next;
  }
  return t;
}

// A channel of a parameter track at the head, through its link; false leaves `out` alone.
// `packed` asks for a colour word (a real track's value is converted), else a number (a colour
// track's word counts as its numeric value).
bool EvaluateChannel(CSequenceBaseTrack* track, int32_t channel, float head, float length,
                     bool packed, float* number, uint32_t* colour) {
  CSequenceBaseTrack* end = LinkEnd(track);
  if (end->type != 3 && end->type != 4) return false;
  auto* p = static_cast<CSequenceParameterTrack*>(end);
  if (p->IsColour()) {
    uint32_t word = 0;
    if (!p->EvaluateValue(channel, head, length, &word)) return false;
    if (packed) {
      *colour = word;
    } else {
      *number = static_cast<float>(word);
    }
    return true;
  }
  float v = 0.0f;
  if (!p->EvaluateValue(channel, head, length, &v)) return false;
  if (packed) {
    // Negative and NaN give 0; the word saturates.
    *colour = v > 0.0f ? (v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(v)) : 0u;
  } else {
    *number = v;
  }
  return true;
}

void UnpackColour(uint32_t word, float out[4]) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<float>((word >> (8 * i)) & 0xFF) / 255.0f;
}

// The set-flag bits of a parameter id (0 for ids that set nothing).
uint32_t SetBitsOf(int32_t id) {
  switch (id) {
    case 5: return 0x20;
    case 6: return 0x40;
    case 7: return 0x80;
    case 8:
    case 19: return 0x100 | 0x80000;
    case 9: return 0x200;
    case 10:
    case 20: return 0x400 | 0x100000;
    case 14: return 0x4000;
    case 15: return 0x8000;
    case 16: return 0x10000;
    case 17: return 0x20000;
    case 18: return 0x40000;
    case 22: return 0x400000;
    case 23: return 0x800000;
    default: return 0;
  }
}

void ApplyOne(CSequenceBaseTrack* child, int32_t id, float head, float length, TrackEvalNode* n) {
  const uint32_t bits = SetBitsOf(id);
  if (bits == 0) return;
  if (child->exclusive && (n->setFlags & bits) != 0) return;
  const bool realOnly = id == 5 || id == 6 || id == 7 || id == 17 || id == 18;
  if (realOnly && child->type != 3) return;
  // Bool and string tracks have no value: passed over whatever their id.
  if (child->type == 5 || child->type == 6) return;
  float* a = nullptr;
  float* b = nullptr;
  uint32_t override = 0;
  switch (id) {
    case 5: a = &n->gain; break;
    case 6: a = &n->pitch; break;
    case 7: a = &n->falloff; break;
    case 8:
    case 19: a = &n->rotation; break;
    case 14: a = &n->posx, b = &n->posy; break;
    case 15: a = &n->scalex, b = &n->scaley; break;
    case 16: a = &n->xorigin, b = &n->yorigin; break;
    case 17: a = &n->imagespeed, override = 0x04; break;
    case 18: a = &n->imageindex, override = 0x08; break;
    case 22: a = &n->width, override = 0x10; break;
    case 23: a = &n->height, override = 0x20; break;
    default: break;
  }
  if (id == 9 || id == 10 || id == 20) {
    uint32_t word = id == 9 ? 0u : 0xFFFFFFFFu;
    EvaluateChannel(child, 0, head, length, true, nullptr, &word);
    UnpackColour(word, id == 9 ? n->colorAdd : n->colorMultiply);
  } else {
    EvaluateChannel(child, 0, head, length, false, a, nullptr);
    if (b != nullptr) EvaluateChannel(child, 1, head, length, false, b, nullptr);
  }
  n->setFlags |= bits;
  n->overrideBits |= override;
}

// Parent values that combine into the child: copied when only the parent set them.
void CombineWithParent(TrackEvalNode* n, const TrackEvalNode* p) {
  const uint32_t own = n->setFlags;
  const uint32_t both = own | p->setFlags;
  n->setFlags = both;
  auto each = [&](uint32_t bits, auto copy, auto combine) {
    if ((both & bits) == 0) return;
    if ((own & bits) == 0) {
      copy();
    } else {
      combine();
    }
  };
  each(
      0x100400, [&] { std::copy_n(p->colorMultiply, 4, n->colorMultiply); },
      [&] {
        for (int i = 0; i < 4; ++i)
          n->colorMultiply[i] *= p->colorMultiply[i];
      });
  each(
      0x200, [&] { std::copy_n(p->colorAdd, 4, n->colorAdd); },
      [&] {
        for (int i = 0; i < 4; ++i)
          n->colorAdd[i] += p->colorAdd[i];
      });
  each(0x20, [&] { n->gain = p->gain; }, [&] { n->gain *= p->gain; });
  each(0x40, [&] { n->pitch = p->pitch; }, [&] { n->pitch *= p->pitch; });
  each(0x80, [&] { n->falloff = p->falloff; }, [&] { n->falloff *= p->falloff; });
  each(0x20000, [&] { n->imagespeed = p->imagespeed; }, [&] { n->imagespeed *= p->imagespeed; });
  each(0x40000, [&] { n->imageindex = p->imageindex; }, [&] { n->imageindex += p->imageindex; });
}

void Translate(float m[16], float x, float y) {
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
  SeqMatrix_Multiply(m, m, t);
}

// The key's span as the nested-sequence and event steps read it.
float KeySpan(const CKeyFrameStore* store, int32_t i, float outerLength) {
  const Keyframe* k = store->keys[i];
  if (!k->stretch) return k->length;
  return i + 1 < store->count ? store->keys[i + 1]->frame - k->frame : outerLength - k->frame;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and matrices

void TrackEvalNode_BuildMatrix(TrackEvalNode* n) {
  SetIdentity(n->matrix);
  if (n->xorigin != 0.0f || n->yorigin != 0.0f) Translate(n->matrix, -n->xorigin, -n->yorigin);
  const float scale[16] = {n->scalex, 0, 0, 0, 0, n->scaley, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SeqMatrix_Multiply(n->matrix, n->matrix, scale);
  const double radians = static_cast<double>(n->rotation) * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  const float rotate[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SeqMatrix_Multiply(n->matrix, n->matrix, rotate);
  Translate(n->matrix, n->posx, n->posy);
}

void Track_ApplyParameterTracks(CSequenceBaseTrack* track, float head, float length,
                                TrackEvalNode* node, uint32_t mask) {
  const uint32_t kept = mask & ~0x10000u;  // the origin is never inherited
  node->inheritMask &= kept;
  uint32_t working = node->inheritMask;
  node->xorigin = node->yorigin = 0.0f;
  node->setFlags = 0;
  node->overrideBits = 0;
  for (CSequenceBaseTrack* child = track->firstChild; child != nullptr; child = child->next) {
    if (!IsParameterTrack(child) || !Track_IsEnabled(child)) continue;
    const int32_t id = child->subType;
    const uint32_t bit = id >= 0 && id < 32 ? 1u << id : 0u;
    if (child->exclusive) {
      if ((working & bit) != 0) continue;
      if ((node->setFlags & bit) == 0) working |= bit;
    } else {
      working &= ~bit;
    }
    ApplyOne(child, id, head, length, node);
  }
  node->inheritMask = working & kept;
}

// ---------------------------------------------------------------------------
// The walk

namespace {

struct Walk {
  SequenceElementView* element;
  CSequenceInstance* instance;
  double fps;
};

// The sprite's own sequence plays inside the graphic key: its message events crossed this step
// are queued for the sprite's broadcast. The range starts where the previous head puts the
// sprite's sequence, computed the same way.
void QueueGraphicSpriteEvents(const Walk& w, const CSequence& seq, const TrackEvalNode& node,
                              const CKeyFrameStore& store, int32_t keyIndex, const CSprite& sprite,
                              float head, float previous) {
  CSequence* own = sprite.sequence;
  if (own == nullptr || sprite.frameCount <= 1 || w.instance == nullptr) return;
  const Keyframe* key = store.keys[keyIndex];
  const float keyLength = store.GetKeyLength(keyIndex, seq.length);
  const SequenceSeams& seams = Sequence_Seams();
  const double fps = seams.getFPS != nullptr ? seams.getFPS() : 30.0;
  double rate = own->playbackSpeedType == 1
                    ? double(own->playbackSpeed) * (fps / double(seq.playbackSpeed))
                    : double(own->playbackSpeed) / double(seq.playbackSpeed);
  if ((node.overrideBits & 0x04) != 0) rate *= node.imagespeed;
  if (!std::isfinite(rate)) return;  // a playing sequence of speed 0 gives no sprite position
  auto positionAt = [&](float at) {
    const float t = std::min(std::max(at, key->frame), key->frame + keyLength);
    return static_cast<float>(rate * double(t - key->frame));
  };
  const float direction = previous > head ? -1.0f : 1.0f;
  float position = positionAt(head), start = positionAt(previous);
  float d = direction, startDirection = direction;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(*own, &position, &d, &finished, &wrapped);
  Sequence_WrapHeadPosition(*own, &start, &startDirection, &finished, &wrapped);
  if (own->firstTrack == nullptr || own->firstTrack->type != 13) return;
  Sprite_QueueMessageEvents(own, w.instance->index, fps, own->playbackSpeed, d, start, position);
}

void GraphicStep(const Walk& w, const CSequence& seq, TrackEvalNode* node,
                 CSequenceBaseTrack* track, float head, float previous, bool evaluated) {
  const float length = seq.length;
  node->resource1 = -1;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  const int32_t keyIndex = store->FindKeyAt(head, length);
  if (keyIndex < 0 || keyIndex >= store->count) return;
  Keyframe* key = store->keys[keyIndex];
  CTrackKeyBase* data = Keyframe_FirstKey(key);
  if (data == nullptr || !Sprite_Exists(data->spriteIndex)) return;
  node->resource1 = data->spriteIndex;
  QueueGraphicSpriteEvents(w, seq, *node, *store, keyIndex, *Sprite_Get(data->spriteIndex), head,
                           previous);
  // The origin joins the values the parameter tracks just set; a node kept from last step
  // already holds it.
  if (!evaluated) return;
  const CSprite* sprite = Sprite_Get(data->spriteIndex);
  if ((node->overrideBits & 0x01) == 0) node->xorigin += static_cast<float>(sprite->xOrigin);
  if ((node->overrideBits & 0x02) == 0) node->yorigin += static_cast<float>(sprite->yOrigin);
}

void AudioStep(const Walk& w, CSequence* seq, TrackEvalNode* node, const float world[16],
               CSequenceBaseTrack* track, float head, float previous) {
  node->resource1 = node->resource2 = -1;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  CSequenceInstance* inst = w.instance;
  const float gain = inst->volume * node->gain * seq->volume;
  const float pitch = node->pitch;
  const float x = world[12], y = world[13];
  int32_t active = store->FindKeyAt(head, seq->length);
  if (inst->finished || inst->paused || !Track_IsVisible(track)) active = -1;
  EvalPath& path = Seq().pathScratch;
  for (int32_t i = 0; i < store->count; ++i) {
    Keyframe* key = store->keys[i];
    SequenceStack_Push(key);
    for (const auto& [channel, data] : key->channels) {
      SequenceStack_Push(data);
      SequenceStack_Snapshot(&path);
      SeqAudioEntry* e = inst->FindAudioEntry(path);
      if (e != nullptr) {
        if (i != active) {
          if (e->voice != -1) Audio_StopSound(e->voice);
          e->voice = -1;
        } else {
          if (e->voice != -1 &&
              !(static_cast<float>(e->startDirection) * inst->headDirection > 0.0f &&
                (head - previous) * static_cast<float>(e->startDirection) > 0.0f)) {
            Audio_StopSound(e->voice);
            e->voice = -1;
          }
          if (e->voice == -1) {
            e->startDirection = static_cast<int32_t>(inst->headDirection);
            e->voice = Audio_PlaySoundOn(e->emitter, data->soundIndex, data->playbackMode == 0,
                                         1.0f);
            float offset = e->startDirection > 0
                               ? head - key->frame
                               : std::max(0.0f, key->length - 1.0f + key->frame - head);
            const float rate = seq->playbackSpeed * inst->speedScale;
            if (rate > 0.0f) offset /= rate;
            if (e->voice != -1) Audio_SoundSetTrackPosition(e->voice, offset);
          }
          if (e->voice != -1) {
            Audio_EmitterGain(e->emitter, gain);
            Audio_EmitterPitch(e->emitter, pitch);
            Audio_EmitterPosition(e->emitter, x, y, 0.0f);
          }
          node->resource1 = e->emitter;
          node->resource2 = e->voice;
        }
      }
      SequenceStack_Pop();
    }
    SequenceStack_Pop();
  }
}

// A colour byte from a product of node and element values: negative and NaN give 0, then the
// low 8 bits of the truncation.
uint32_t ColourByte(float v) {
  const double scaled = static_cast<double>(v) * 255.0;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 4294967295.0) return 0xFF;
  return static_cast<uint32_t>(scaled) & 0xFF;
}

void InstanceStep(const Walk& w, CSequence* seq, TrackEvalNode* node, const float world[16],
                  CSequenceBaseTrack* track, float head) {
  node->resource1 = -4;
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  const SequenceSeams& seams = Sequence_Seams();
  if (seams.findInstance == nullptr) return;
  const float m00 = world[0], m01 = world[1], m10 = world[4], m11 = world[5];
  float angle = static_cast<float>(std::atan2(m01, m00) * -57.2957763671875);
  float sx = std::sqrt(m00 * m00 + m01 * m01);
  float sy = std::sqrt(m10 * m10 + m11 * m11);
  const float x = world[12], y = world[13];
  if (m00 * m11 - m10 * m01 < 0.0f) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      sx = -sx;
      angle -= 180.0f;
    } else {
      sy = -sy;
    }
  }
  const int32_t active = store->FindKeyAt(head, seq->length);
  const SequenceElementView* el = w.element;
  const uint32_t elementFlags = el != nullptr ? el->changedFlags : 0;
  const bool layerMoved = el != nullptr && (el->layerX != 0.0f || el->layerY != 0.0f);
  EvalPath& path = Seq().pathScratch;
  for (int32_t i = 0; i < store->count; ++i) {
    Keyframe* key = store->keys[i];
    SequenceStack_Push(key);
    for (const auto& [channel, data] : key->channels) {
      SequenceStack_Push(data);
      SequenceStack_Snapshot(&path);
      SeqInstanceEntry* e = w.instance->FindInstanceEntry(path);
      CInstance* inst = e != nullptr && e->instanceId >= 0 ? seams.findInstance(e->instanceId)
                                                            : nullptr;
      if (inst != nullptr) {
        inst->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE_MEMBER;
        inst->sequenceInstance = w.instance->index;
        if (i != active) {
          inst->instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
        } else {
          node->resource1 = inst->id;
          inst->instanceFlags |= INSTANCE_FLAG_VISIBLE;
          const uint32_t set = node->setFlags;
          if ((set & 0x4000) != 0 || (elementFlags & 0x4000) != 0 || layerMoved)
            inst->SetPosition(x, y);
          if ((set & 0x80100) != 0 || (elementFlags & 0x80000) != 0) inst->SetImageAngle(angle);
          if (((set | elementFlags) & 0x8000) != 0) {
            inst->SetImageXScale(sx);
            inst->SetImageYScale(sy);
          }
          const uint32_t blend = el != nullptr ? (el->blend & 0xFFFFFF) : 0xFFFFFF;
          const float alpha = el != nullptr ? el->alpha : 1.0f;
          if ((set & 0x100400) != 0 || blend != 0xFFFFFF || alpha != 1.0f) {
            float er = 1.0f, eg = 1.0f, eb = 1.0f;
            if (blend != 0xFFFFFF) {
              er = static_cast<float>(blend & 0xFF) / 255.0f;
              eg = static_cast<float>((blend >> 8) & 0xFF) / 255.0f;
              eb = static_cast<float>((blend >> 16) & 0xFF) / 255.0f;
            }
            const uint32_t word = ColourByte(node->colorMultiply[0] * er) +
                                  ColourByte(node->colorMultiply[1] * eg) * 256 +
                                  ColourByte(node->colorMultiply[2] * eb) * 65536;
            inst->SetImageBlend(word);
            inst->SetImageAlpha(node->colorMultiply[3] * alpha);
          }
          if ((set & 0x20000) != 0) inst->imageSpeed = node->imagespeed;
          if ((set & 0x40000) != 0) inst->SetImageIndex(node->imageindex);
        }
      }
      SequenceStack_Pop();
    }
    SequenceStack_Pop();
  }
}

void EvaluateList(const Walk& w, CSequence* seq, KZObjectBase* owner, TrackEvalNode** link,
                  TrackEvalNode* parentNode, float world[16], CSequenceBaseTrack* parentTrack,
                  CSequenceBaseTrack* first, float head, float previous, float direction,
                  bool force);

// Sequence track, pass 0 (origin, before the node's matrix) or 1 (the nested tracks).
void SequenceStep(const Walk& w, CSequence* seq, TrackEvalNode* node, float world[16],
                  CSequenceBaseTrack* track, float head, float previous, float direction,
                  int pass, bool evaluated) {
  if (pass == 0) {
    node->nestedSequence = nullptr;
    node->resource2 = -1;
  }
  CKeyFrameStore* store = track->GetLinkedKeyframeStore();
  if (store == nullptr) return;
  int32_t first[2], last[2];
  if (!track->GetKeyframeRange(head, previous, direction, 1.0f, seq, first, last)) return;
  const float h = std::trunc(head);
  for (int slot = 0; slot < 2; ++slot) {
    if (first[slot] < 0 || last[slot] < 0) continue;
    const int32_t stepDir = last[slot] >= first[slot] ? 1 : -1;
    for (int32_t i = first[slot];; i += stepDir) {
      Keyframe* key = store->keys[i];
      CTrackKeyBase* data = Keyframe_FirstKey(key);
      CSequence* nested = data != nullptr ? SequenceManager::GetSequence(data->sequence) : nullptr;
      // A sequence already being walked would nest without end: skipped like a missing one.
      if (nested != nullptr && !SequenceStack_Contains(nested)) {
        SequenceStack_Push(key);
        SequenceStack_Push(data);
        SequenceStack_Push(nested);
        const float span = KeySpan(store, i, seq->length);
        if (key->frame <= h && h < key->frame + span) {
          if (pass == 0) {
            if (evaluated) {
              if ((node->overrideBits & 0x01) == 0) node->xorigin += nested->xorigin;
              if ((node->overrideBits & 0x02) == 0) node->yorigin += nested->yorigin;
            }
          } else {
            node->nestedSequence = nested;
            GC_WriteBarrier(node, nested);
            node->resource2 = nested->index;
            const float lastFrame = span - 1.0f + key->frame;
            const float hRel = std::min(std::max(head, key->frame), lastFrame) - key->frame;
            const float pRel = std::min(std::max(previous, key->frame), lastFrame) - key->frame;
            float rate = 1.0f;
            if (seq->playbackSpeed != 0.0f) {
              rate = nested->playbackSpeed;
              if (seq->playbackSpeedType == 0) rate /= seq->playbackSpeed;
            }
            float nestedHead = rate * hRel;
            const float nestedPrevious = rate * pRel;
            float nestedDirection = previous > head ? -1.0f : 1.0f;
            bool finished = false, wrapped = false;
            Sequence_WrapHeadPosition(*nested, &nestedHead, &nestedDirection, &finished, &wrapped);
            EvaluateList(w, nested, node, &node->firstChild, node, world, track, nested->firstTrack,
                         nestedHead, nestedPrevious, nestedDirection, evaluated);
          }
        }
        SequenceStack_Pop();
        SequenceStack_Pop();
        SequenceStack_Pop();
      }
      if (i == last[slot]) break;
    }
  }
}

void EvaluateList(const Walk& w, CSequence* seq, KZObjectBase* owner, TrackEvalNode** link,
                  TrackEvalNode* parentNode, float world[16], CSequenceBaseTrack* parentTrack,
                  CSequenceBaseTrack* first, float head, float previous, float direction,
                  bool force) {
  for (CSequenceBaseTrack* track = first; track != nullptr; track = track->next) {
    if (IsParameterTrack(track) || !Track_IsEnabled(track)) continue;
    SequenceStack_Push(track);
    TrackEvalNode* node = *link;
    if (node == nullptr) {
      node = new TrackEvalNode();
      if (parentNode != nullptr) {
        node->parent = parentNode;
        GC_WriteBarrier(node, parentNode);
      }
      *link = node;
      GC_WriteBarrier(owner, node);
    }
    owner = node;
    link = &node->nextNode;
    if (node->track != track) {
      node->track = track;
      GC_WriteBarrier(node, track);
    }
    bool evaluated = false;
    if (force || head != node->cachedHead) {
      const uint32_t mask =
          parentNode == nullptr ? kAll : (parentNode->inheritMask | ~parentNode->setFlags);
      Track_ApplyParameterTracks(track, head, seq->length, node, mask);
      node->cachedHead = head;
      evaluated = true;
    }
    if (track->type == 1) GraphicStep(w, *seq, node, track, head, previous, evaluated);
    if (track->type == 7)
      SequenceStep(w, seq, node, world, track, head, previous, direction, 0, evaluated);
    if (evaluated) {
      TrackEvalNode_BuildMatrix(node);
      if (parentNode != nullptr) {
        if (parentTrack == nullptr || (parentTrack->traits & 1) == 0)
          Translate(node->matrix, parentNode->xorigin, parentNode->yorigin);
        CombineWithParent(node, parentNode);
      }
    }
    float saved[16];
    std::memcpy(saved, world, sizeof saved);
    SeqMatrix_Multiply(world, node->matrix, saved);
    if (track->type == 2) AudioStep(w, seq, node, world, track, head, previous);
    if (track->type == 7)
      SequenceStep(w, seq, node, world, track, head, previous, direction, 1, evaluated);
    if (track->type == 14) InstanceStep(w, seq, node, world, track, head);
    if (track->firstChild != nullptr)
      EvaluateList(w, seq, node, &node->firstChild, node, world, track, track->firstChild, head,
                   previous, direction, evaluated);
    std::memcpy(world, saved, sizeof saved);
    SequenceStack_Pop();
  }
}

}  // namespace

void SequenceManager::EvaluateTracks(SequenceElementView* element, CSequence* sequence,
                                     CSequenceInstance* instance, float world[16], float head,
                                     float previous, float direction, bool force) {
  if (sequence == nullptr || instance == nullptr) return;
  const Walk w{element, instance, 0.0};
  EvaluateList(w, sequence, instance, &instance->activeTracks, nullptr, world, nullptr,
               sequence->firstTrack, head, previous, direction, force);
}
