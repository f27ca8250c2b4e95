// Sprites that carry their own sequence animate through it: instances and sprite elements move
// that sequence's head, take their image index from its frames track and queue its messages as
// sprite events.
#include <cmath>

#include "room/instance.h"
#include "room/layers.h"
#include "sequence_internal.h"
#include "sprite/sprite.h"

namespace {

CSequence* OwnSequence(int32_t sprite) {
  const CSprite* s = Sprite_Get(sprite);
  return s != nullptr ? s->sequence : nullptr;
}

// The frames of a sprite's sequence live in its first track when that is a frames track.
CSequenceSpriteFramesTrack* FramesTrack(const CSequence* seq) {
  CSequenceBaseTrack* first = seq != nullptr ? seq->firstTrack : nullptr;
  return first != nullptr && first->type == 13 ? static_cast<CSequenceSpriteFramesTrack*>(first)
                                               : nullptr;
}

// Image index `value` of the sprite: wrapped by the number of frame keys, and the head that shows
// it (the key's time plus the index's fraction of the key's length).
bool FrameAt(int32_t sprite, float value, float* index, float* head) {
  CSequenceSpriteFramesTrack* frames = FramesTrack(OwnSequence(sprite));
  CKeyFrameStore* store = frames != nullptr ? frames->GetLinkedKeyframeStore() : nullptr;
  if (store == nullptr || store->count <= 0) return false;
  const auto n = static_cast<float>(store->count);
  // A script may write NaN or infinity: no key follows from those, so the first frame shows.
  float wrapped = std::isfinite(value) ? Math_FloorMod(value, n) : 0.0f;
  // A tiny negative value wraps to n itself in single precision: that is frame 0 again.
  if (!(wrapped >= 0.0f && wrapped < n)) wrapped = 0.0f;
  const auto k = static_cast<int32_t>(wrapped);
  const Keyframe* key = store->keys[k];
  *index = wrapped;
  *head = key->frame + (wrapped - static_cast<float>(k)) * key->length;
  return true;
}

void MessageAtHead(int32_t sprite, float imageSpeed, float head, int32_t id) {
  CSequence* seq = OwnSequence(sprite);
  if (seq == nullptr || seq->playbackSpeed * imageSpeed != 0.0f) return;
  CKeyFrameStore* store = seq->messageEventKeyframes;
  if (store == nullptr || store->count < 1) return;
  Keyframe* key = store->FindKeyPtrAt(head);
  if (key != nullptr && key->frame == head) SpriteMessageQueue_Push(key, id);
}

bool AdvanceInstance(CInstance* instance, double fps) {
  CSequence* seq = OwnSequence(instance->spriteIndex);
  if (seq == nullptr) return false;
  float step = seq->playbackSpeed;
  if (seq->playbackSpeedType == 0) {
    if (!(fps > 0.0) || !std::isfinite(fps)) return false;  // no frame rate yet: the head waits
    step = static_cast<float>(step / fps);
  }
  const float previous = instance->sequenceHead;
  float head = previous + instance->imageSpeed * instance->sequenceDirection * step;
  float direction = instance->sequenceDirection;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(*seq, &head, &direction, &finished, &wrapped);
  instance->sequencePreviousHead = previous;
  instance->sequenceHead = head;
  instance->sequenceDirection = direction;
  CSequenceSpriteFramesTrack* frames = FramesTrack(seq);
  if (frames != nullptr && frames->GetKeyframeCount() > 0)
    instance->imageIndex = frames->GetImageIndexAt(head);
  // The image speed scales the sequence's speed, so its sign says which way the head travels.
  Sprite_QueueMessageEvents(seq, instance->id, fps, instance->imageSpeed, direction, previous,
                            head);
  return wrapped;
}

// A sprite element steps its sprite's own sequence: the head moves by the sprite's speed (per
// second or per step) times the element's image speed, wraps by the loop mode, the image index
// comes from the frames track's key under the head (-1 none), and crossed messages are queued.
void StepSpriteElementSequence(CLayerSpriteElement* element, double fps) {
  const CSprite* sprite = Sprite_Get(element->sprite);
  CSequence* seq = sprite != nullptr ? sprite->sequence : nullptr;
  if (seq == nullptr) return;
  const double per = sprite->speedType == SPRITE_SPEED_FRAMES_PER_SECOND ? fps : 1.0;
  if (per == 0.0) return;  // no frame rate yet: the head waits, as image indices do
  const float previous = element->sequencePos;
  float head = previous + static_cast<float>(sprite->playbackSpeed / per * element->sequenceDir *
                                             element->imageSpeed);
  float direction = element->sequenceDir;
  bool finished = false, wrapped = false;
  Sequence_WrapHeadPosition(*seq, &head, &direction, &finished, &wrapped);
  element->sequencePos = head;
  element->sequenceDir = direction;
  CSequenceBaseTrack* first = seq->firstTrack;
  if (first != nullptr && first->type == 13) {
    CKeyFrameStore* store = first->GetLinkedKeyframeStore();
    if (store != nullptr && store->count > 0) {
      const int32_t k = store->FindKeyAt(head, seq->length);
      const CTrackKeyBase* data = k >= 0 ? Keyframe_FirstKey(store->keys[k]) : nullptr;
      element->imageIndex = data != nullptr ? static_cast<float>(data->imageIndex) : -1.0f;
    }
  }
  // As for instances, the image speed's sign says which way the head travelled.
  Sprite_QueueMessageEvents(seq, element->id, fps, element->imageSpeed, direction, previous, head);
}

}  // namespace

void Sequence_InstallSpriteAnimation() {
  Instance_SequenceHooks() = {FrameAt, MessageAtHead, AdvanceInstance};
  Layer_SpriteSequenceStep() = StepSpriteElementSequence;
}
