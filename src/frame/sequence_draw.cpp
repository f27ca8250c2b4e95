// Sequence elements: the playing sequence's evaluated track tree drawn with the element's
// placement; graphic tracks as sprite frames, nested sequences, the instances instance tracks
// made, and clip masks through the stencil buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/frame_render.h"
#include "host/views.h"
#include "render/gpu_state.h"
#include "render/matrix.h"
#include "room/layers.h"
#include "room/room.h"
#include "sequence/sequence.h"
#include "sprite/sprite.h"

namespace {

// The nine stencil-related render states a clip mask changes, in the order they are written.
constexpr int32_t kSnapshotStates[9] = {kRsStencilRef,  kRsStencilEnable,   kRsStencilFunc,
                                        kRsStencilPass, kRsColourWriteMask, kRsDepthWrite,
                                        kRsAlphaTest,   kRsAlphaRef,        kRsAlphaFunc};
constexpr uint32_t kUnsaved = 0xCAFEBABEu;

// Comparison and stencil-operation codes of the state manager.
constexpr uint32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5;
constexpr uint32_t kOpZero = 2, kOpReplace = 3, kOpIncrement = 7;

struct RenderStateSnapshot {
  uint32_t values[9];
  void Clear() { std::fill(std::begin(values), std::end(values), kUnsaved); }
  void Capture() {
    for (int i = 0; i < 9; ++i)
      values[i] = GPUState().GetRenderState(kSnapshotStates[i]);
  }
  void Restore() const {
    for (int i = 0; i < 9; ++i)
      if (values[i] != kUnsaved) GPUState().SetRenderState(kSnapshotStates[i], values[i]);
  }
  uint32_t Of(int32_t state) const {
    for (int i = 0; i < 9; ++i)
      if (kSnapshotStates[i] == state) return values[i];
    return kUnsaved;
  }
  void Set(int32_t state, uint32_t value) {
    for (int i = 0; i < 9; ++i)
      if (kSnapshotStates[i] == state) values[i] = value;
  }
};

// The clip-mask levels in force and the states from before the outermost one.
std::vector<RenderStateSnapshot> g_levels;
RenderStateSnapshot g_base;

// What every drawer of one element needs.
struct Context {
  const CLayer* layer;
  const CLayerSequenceElement* element;
  CSequenceInstance* instance;
};

// The world matrix, saved on entry and put back on exit when it was replaced.
class WorldScope {
 public:
  WorldScope() { Matrix_GetState(kMatrixWorld, saved_); }
  ~WorldScope() {
    if (changed_) {
      Matrix_SetState(kMatrixWorld, saved_);
      Graphics_InvalidateViewBounds();
    }
  }
  // world = m x world.
  void Prepend(const float m[16]) {
    float world[16], result[16];
    Matrix_GetState(kMatrixWorld, world);
    Matrix_Multiply(result, m, world);
    Set(result);
  }
  void Set(const float m[16]) {
    Matrix_SetState(kMatrixWorld, m);
    Graphics_InvalidateViewBounds();
    changed_ = true;
  }
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;

 private:
  float saved_[16];
  bool changed_ = false;
};

bool IsParameterTrack(int32_t type) {
  return type >= 3 && type <= 6;
}

void DrawTracks(const Context& c, TrackEvalNode* nodes, float head, float previous, float direction,
                CSequenceBaseTrack* tracks, CSequence* sequence, bool insideClipMask);

void DrawSequenceInstance(const Context& c, TrackEvalNode* nodes, float head, float previous,
                          float direction, CSequence* sequence, bool suppressOrigin) {
  WorldScope world;
  if (!suppressOrigin && (sequence->xorigin != 0.0f || sequence->yorigin != 0.0f)) {
    float t[16];
    Matrix_SetIdentity(t);
    t[12] = -sequence->xorigin;
    t[13] = -sequence->yorigin;
    world.Prepend(t);
  }
  DrawTracks(c, nodes, head, previous, direction, sequence->firstTrack, sequence, false);
}

float KeyEnd(const Keyframe* key, float sequenceLength) {
  const float end = key->frame + key->length;
  return key->stretch ? std::max(end, sequenceLength) : end;
}

void DrawGraphicTrack(const Context& c, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                      CSequence* sequence) {
  const Keyframe* key = Track_KeyAt(track, head, sequence->length);
  const CTrackKeyBase* data = key != nullptr ? Keyframe_FirstKey(key) : nullptr;
  CSprite* sprite = data != nullptr ? Sprite_Get(data->spriteIndex) : nullptr;
  if (sprite == nullptr) return;
  const int32_t frames = sprite->frameCount;
  int32_t frame = 0;
  if (frames >= 2) {
    const float local = std::clamp(head, key->frame, KeyEnd(key, sequence->length)) - key->frame;
    float rate = sprite->playbackSpeed != 0.0f ? sprite->playbackSpeed : 1.0f;
    if (sprite->speedType == SPRITE_SPEED_FRAMES_PER_SECOND && sequence->playbackSpeed != 0.0f)
      rate /= sequence->playbackSpeed;
    if (node->overrideBits & 0x04) rate *= node->imagespeed;
    if (node->overrideBits & 0x08) {
      const float index = node->imageindex;
      frame = !(index == index)
                  ? 0
                  : static_cast<int32_t>(std::clamp(index, 0.0f, static_cast<float>(frames - 1)));
    } else {
      const double f = std::trunc(static_cast<double>(local) * rate);
      const double wrapped = std::fmod(f == f ? f : 0.0, static_cast<double>(frames));
      frame = static_cast<int32_t>(wrapped < 0 ? wrapped + frames : wrapped);
    }
  }
  // Element colour (red in the low byte) times the node's colour multiplier plus offset.
  const uint32_t ec = c.element->colour;
  uint32_t colour = 0;
  for (int i = 0; i < 3; ++i) {
    const float channel =
        static_cast<float>((ec >> (8 * i)) & 0xFF) * (node->colorMultiply[i] + node->colorAdd[i]);
    const float clamped = std::clamp(channel == channel ? channel : 0.0f, 0.0f, 255.0f);
    colour |= static_cast<uint32_t>(clamped) << (8 * i);
  }
  float alpha = (node->colorMultiply[3] + node->colorAdd[3]) * c.element->alpha;
  alpha = std::clamp(alpha == alpha ? alpha : 0.0f, 0.0f, 1.0f);
  float xs = 1.0f, ys = 1.0f;
  if (node->overrideBits & 0x10)
    xs = node->width / static_cast<float>(sprite->width != 0 ? sprite->width : 1);
  if (node->overrideBits & 0x20)
    ys = node->height / static_cast<float>(sprite->height != 0 ? sprite->height : 1);
  const float ox = static_cast<float>(sprite->xOrigin) * xs;
  const float oy = static_cast<float>(sprite->yOrigin) * ys;
  sprite->Draw(static_cast<float>(frame), c.layer->x + ox, c.layer->y + oy, xs, ys, 0.0f, colour,
               alpha);
}

void DrawSequenceTrack(const Context& c, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                       float direction, CSequence* parent) {
  Keyframe* key = Track_KeyAt(track, head, parent->length);
  CTrackKeyBase* data = key != nullptr ? Keyframe_FirstKey(key) : nullptr;
  CSequence* nested = data != nullptr ? SequenceManager::GetSequence(data->sequence) : nullptr;
  // A sequence drawn inside itself would never end.
  if (nested == nullptr || SequenceStack_Contains(nested)) return;
  SequenceStack_Push(key);
  SequenceStack_Push(data);
  SequenceStack_Push(nested);
  const float end = KeyEnd(key, parent->length);
  if (head >= key->frame && head < end) {
    float rate = 1.0f;
    if (parent->playbackSpeed != 0.0f) {
      rate = parent->playbackSpeedType == SPRITE_SPEED_FRAMES_PER_GAME_FRAME
                 ? nested->playbackSpeed
                 : nested->playbackSpeed / parent->playbackSpeed;
    }
    if (node->overrideBits & 0x04) rate *= node->imagespeed;
    float local = (std::clamp(head, key->frame, end) - key->frame) * rate;
    float localDirection = direction;
    bool finished = false, wrapped = false;
    Sequence_WrapHeadPosition(*nested, &local, &localDirection, &finished, &wrapped);
    DrawSequenceInstance(c, node->firstChild, local, local, localDirection, nested, true);
  }
  SequenceStack_Pop();
  SequenceStack_Pop();
  SequenceStack_Pop();
}

void DrawInstanceTrack(const Context& c, CSequenceBaseTrack* track, float head,
                       CSequence* sequence) {
  Keyframe* key = Track_KeyAt(track, head, sequence->length);
  if (key == nullptr || c.instance == nullptr) return;
  // Instances draw in room coordinates.
  WorldScope world;
  float identity[16];
  Matrix_SetIdentity(identity);
  world.Set(identity);
  EvalPath path;
  for (const auto& [channel, data] : key->channels) {
    if (data == nullptr) continue;
    SequenceStack_Push(data);
    SequenceStack_Snapshot(&path);
    const SeqInstanceEntry* entry = c.instance->FindInstanceEntry(path);
    if (entry != nullptr && entry->instanceId >= 0) {
      if (CInstance* i = Instance_Find(entry->instanceId)) FrameRender_DrawInstance(i, false);
    }
    SequenceStack_Pop();
  }
}

// The mask and subject children of a clip mask with their nodes (the children consume nodes as
// the track walk does).
bool FindMaskAndSubject(CSequenceBaseTrack* track, TrackEvalNode* node, CSequenceBaseTrack** mask,
                        TrackEvalNode** maskNode, CSequenceBaseTrack** subject,
                        TrackEvalNode** subjectNode) {
  TrackEvalNode* n = node->firstChild;
  for (CSequenceBaseTrack* t = track->firstChild; t != nullptr; t = t->next) {
    if (IsParameterTrack(t->type) || !Track_IsEnabled(t)) continue;
    TrackEvalNode* mine = n;
    if (n != nullptr) n = n->nextNode;
    if (mine == nullptr) continue;
    if (t->type == 9 && *mask == nullptr) {
      *mask = t;
      *maskNode = mine;
    } else if (t->type == 10 && *subject == nullptr) {
      *subject = t;
      *subjectNode = mine;
    }
  }
  return *mask != nullptr && *subject != nullptr;
}

void SetState(int32_t state, uint32_t value) {
  GPUState().SetRenderState(state, value);
}

void DrawClipMaskTrack(const Context& c, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                       float previous, float direction, CSequence* sequence) {
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
  // Without both a mask and a subject there is nothing to clip: the track is skipped.
  if (!FindMaskAndSubject(track, node, &mask, &maskNode, &subject, &subjectNode)) return;
  auto drawChildren = [&](CSequenceBaseTrack* t, TrackEvalNode* n) {
    SequenceStack_Push(t);
    DrawTracks(c, n->firstChild, head, previous, direction, t->firstChild, sequence, false);
    SequenceStack_Pop();
  };
  if (g_levels.empty()) {
    g_base.Capture();
    SetState(kRsStencilEnable, 1);
  }
  RenderStateSnapshot level;
  level.Clear();
  level.Set(kRsStencilRef, static_cast<uint32_t>(g_levels.size() + 1));
  level.Set(kRsStencilFunc, kCmpGreater);
  level.Set(kRsStencilPass, kOpReplace);
  level.Set(kRsColourWriteMask, 0);
  level.Set(kRsDepthWrite, 0);
  level.Restore();
  g_levels.push_back(level);
  const bool only = g_levels.size() == 1;
  const bool alphaTestOff = g_base.Of(kRsAlphaTest) == 0;
  if (alphaTestOff) {
    // Only pixels with some alpha mark the stencil.
    SetState(kRsAlphaTest, 1);
    SetState(kRsAlphaRef, 0);
    SetState(kRsAlphaFunc, kCmpGreater);
  }
  drawChildren(mask, maskNode);
  SetState(kRsStencilPass, kOpIncrement);
  SetState(kRsStencilFunc, only ? kCmpLessEqual : kCmpEqual);
  SetState(kRsColourWriteMask, only ? g_base.Of(kRsColourWriteMask) : 0);
  SetState(kRsDepthWrite, only ? g_base.Of(kRsDepthWrite) : 0);
  if (alphaTestOff) {
    SetState(kRsAlphaTest, 0);
    SetState(kRsAlphaRef, g_base.Of(kRsAlphaRef));
    SetState(kRsAlphaFunc, g_base.Of(kRsAlphaFunc));
  }
  drawChildren(subject, subjectNode);
  if (alphaTestOff) {
    SetState(kRsAlphaTest, 1);
    SetState(kRsAlphaRef, 0);
    SetState(kRsAlphaFunc, kCmpGreater);
  }
  // The mask drawn again puts the stencil back to 0 where it marked it.
  SetState(kRsStencilPass, kOpZero);
  SetState(kRsStencilFunc, kCmpEqual);
  SetState(kRsColourWriteMask, 0);
  SetState(kRsDepthWrite, 0);
  drawChildren(mask, maskNode);
  // This level ends: the enclosing level's states come back, or those from before the first.
  g_levels.pop_back();
  if (g_levels.empty())
    g_base.Restore();
  else
    g_levels.back().Restore();
}

void DrawTracks(const Context& c, TrackEvalNode* nodes, float head, float previous, float direction,
                CSequenceBaseTrack* tracks, CSequence* sequence, bool insideClipMask) {
  TrackEvalNode* node = nodes;
  for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->next) {
    if (IsParameterTrack(track->type) || !Track_IsEnabled(track)) continue;
    TrackEvalNode* mine = node;
    if (node != nullptr) node = node->nextNode;
    if (!Track_IsVisible(track)) continue;
    // A clip mask draws its own mask and subject; walked again they would draw unclipped.
    if (insideClipMask && (track->type == 9 || track->type == 10)) continue;
    if (mine == nullptr) continue;
    SequenceStack_Push(track);
    {
      WorldScope world;
      if (track->type != 9 && track->type != 10) world.Prepend(mine->matrix);
      switch (track->type) {
        case 1:
          DrawGraphicTrack(c, mine, track, head, sequence);
          break;
        case 7:
          DrawSequenceTrack(c, mine, track, head, direction, sequence);
          break;
        case 8:
          DrawClipMaskTrack(c, mine, track, head, previous, direction, sequence);
          break;
        case 14:
          DrawInstanceTrack(c, track, head, sequence);
          break;
        default:
          break;
      }
      DrawTracks(c, mine->firstChild, head, previous, direction, track->firstChild, sequence,
                 track->type == 8);
    }
    SequenceStack_Pop();
  }
}

}  // namespace

void FrameRender_DrawSequenceElement(const ViewBounds&, const CLayer* layer,
                                     const CLayerSequenceElement* element) {
  if (layer == nullptr || element == nullptr) return;
  CSequenceInstance* instance = SequenceManager::GetInstance(element->instanceId);
  if (instance == nullptr || instance->activeTracks == nullptr) return;
  CSequence* sequence = SequenceManager::GetSequence(instance->sequence);
  if (sequence == nullptr) return;
  const Context c{layer, element, instance};
  WorldScope world;
  if (element->x != 0.0f || element->y != 0.0f || element->angle != 0.0f ||
      element->xscale != 1.0f || element->yscale != 1.0f) {
    // Scaled and turned about the sequence origin, which lands on the element's position.
    float rotation[16], m[16];
    Matrix_BuildRotationZ(rotation, element->angle);
    float scale[16];
    Matrix_SetIdentity(scale);
    scale[0] = element->xscale;
    scale[5] = element->yscale;
    Matrix_Multiply(m, scale, rotation);
    m[12] = element->x;
    m[13] = element->y;
    world.Prepend(m);
  }
  SequenceStack_Push(sequence);
  DrawSequenceInstance(c, instance->activeTracks, instance->headPosition, instance->previousHeadPosition,
                       instance->headDirection, sequence, false);
  SequenceStack_Pop();
}
