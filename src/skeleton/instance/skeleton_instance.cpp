// The skeleton state of an instance: creation and copy, the animation clock (image index to
// seconds at the game's rates), tracks, skins and mixes, and the animation events that reach
// the current skeleton instance as Other events 58 and 59.
#include "skeleton/skeleton_instance.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "data/ds.h"
#include "host/events.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "room/room.h"
#include "sprite/sprite.h"

using namespace skel;

namespace {

CInstance* g_current = nullptr;

// Three rates turn seconds into frames. Old-format games use the room speed (30 without a
// room) for all of them; newer ones the sprite's playback speed or the game speed.
bool Version2() {
  return Loader_Header().majorVersion >= 2;
}
float RoomRate() {
  const CRoom* room = Room_Current();
  return room != nullptr ? static_cast<float>(room->speed) : 30.0f;
}
float GameRate() {
  return static_cast<float>(MainLoop_FrameTimer().GetFPS());
}
float SpriteRate(const CSprite* sprite) {
  if (!Version2()) return RoomRate();
  if (sprite != nullptr && sprite->speedType != SPRITE_SPEED_FRAMES_PER_GAME_FRAME)
    return sprite->playbackSpeed;
  return GameRate();
}
float WholeRate() {
  if (!Version2()) return RoomRate();
  const float rate = GameRate();
  return rate >= 0.0f && rate < 2147483648.0f ? std::trunc(rate) : 0.0f;
}
float RealRate() {
  return Version2() ? GameRate() : RoomRate();
}

void Listener(AnimationState* state, int32_t type, TrackEntry* entry, Event* event) {
  auto* self = static_cast<CSkeletonInstance*>(state->userObject);
  if (self != nullptr) self->OnAnimationEvent(entry != nullptr ? entry->trackIndex : 0, type, event);
}

const char* NameOr(const char* name) {
  return name != nullptr ? name : "";
}

}  // namespace

CInstance*& SkeletonInstance_Current() {
  return g_current;
}

SkeletonSprite* SkeletonInstance_SpriteContent(const CSprite* sprite) {
  if (sprite == nullptr || sprite->kind != SPRITE_KIND_SKELETON) return nullptr;
  auto* content = dynamic_cast<SkeletonSprite*>(sprite->skeleton.get());
  return content != nullptr && content->data != nullptr ? content : nullptr;
}

SkeletonInstance_Use::~SkeletonInstance_Use() {
  if (state_ != nullptr && --state_->busy == 0 && state_->doomed) delete state_;
}

void SkeletonInstance_Destroy(CSkeletonInstance* state) {
  if (state == nullptr) return;
  if (state->busy > 0) {
    state->doomed = true;
    return;
  }
  delete state;
}

// ---------------------------------------------------------------------------------------------
// Creation, copy, destruction
// ---------------------------------------------------------------------------------------------

CSkeletonInstance::CSkeletonInstance(SkeletonData* skeletonData) {
  if (skeletonData != nullptr) Init(skeletonData);
}

void CSkeletonInstance::Init(SkeletonData* skeletonData) {
  data = skeletonData;
  skeleton = Skeleton_Create(skeletonData);
  if (skeleton == nullptr) return;
  if (skeleton->root != nullptr) {
    baseScaleX = skeleton->root->scaleX;
    baseScaleY = skeleton->root->scaleY;
  }
  stateData = AnimationStateData_Create(skeletonData);
  if (stateData != nullptr) state = AnimationState_Create(stateData);
  if (state == nullptr) {
    // Inert: every operation checks the skeleton.
    AnimationStateData_Dispose(stateData);
    stateData = nullptr;
    Skeleton_Dispose(skeleton);
    skeleton = nullptr;
    return;
  }
  state->userObject = this;
  state->listener = Listener;
  if (skeletonData->animationsCount > 0) SetAnimation(nullptr);
  if (skeletonData->defaultSkin != nullptr)
    Skeleton_SetSkinByName(skeleton, skeletonData->defaultSkin->name);
  Skeleton_SetSlotsToSetupPose(skeleton);
  bounds = SkeletonBounds_Create();
}

CSkeletonInstance::~CSkeletonInstance() {
  if (state != nullptr) {
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(stateData);
  }
  if (skeleton != nullptr) {
    SkeletonBounds_Dispose(bounds);
    Skeleton_Dispose(skeleton);
  }
  for (size_t i = 0; i < runtimeAttachments.size(); ++i) {
    // The atlas's page holds a sprite's texture, which stays.
    Atlas_Dispose(runtimeAtlases[i]);
    Attachment_Dispose(runtimeAttachments[i]);
  }
}

CSkeletonInstance* CSkeletonInstance::CopyFrom(const CSkeletonInstance& other) {
  auto* copy = new CSkeletonInstance(other.data);
  if (copy->skeleton == nullptr || other.skeleton == nullptr || other.state == nullptr)
    return copy;
  for (int32_t i = 0; i < other.state->tracksCount; ++i) {
    const TrackEntry* entry = other.state->tracks[i];
    if (entry == nullptr || entry->animation == nullptr) continue;
    Animation* animation = SkeletonData_FindAnimation(copy->data, entry->animation->name);
    if (animation == nullptr) continue;
    TrackEntry* made = AnimationState_SetAnimation(copy->state, i, animation, 1);
    if (i == 0) {
      copy->currentAnimation = animation;
      if (made != nullptr && made->mixDuration == 0.0f) copy->lastFrame = 0.0f;
    }
  }
  if (other.skeleton->skin != nullptr)
    Skeleton_SetSkinByName(copy->skeleton, other.skeleton->skin->name);
  Skeleton_SetSlotsToSetupPose(copy->skeleton);
  for (const Attachment* a : other.runtimeAttachments) {
    if (a->type != ATTACHMENT_REGION) continue;
    const auto* region = reinterpret_cast<const RegionAttachment*>(a);
    const auto* atlasRegion = static_cast<const AtlasRegion*>(region->rendererObject);
    if (atlasRegion == nullptr || atlasRegion->page == nullptr) continue;
    copy->AddRegionAttachment(a->name, atlasRegion->page->name,
                              SkeletonSprite_PageTexture(atlasRegion->page), atlasRegion->width,
                              atlasRegion->height, atlasRegion->u, atlasRegion->v,
                              atlasRegion->u2, atlasRegion->v2, region->x, region->y,
                              region->scaleX, region->scaleY, region->rotation, region->color);
  }
  for (int32_t i = 0; i < copy->data->slotsCount; ++i) {
    const char* name = copy->data->slots[i]->name;
    const Slot* slot = Skeleton_FindSlot(other.skeleton, name);
    if (slot != nullptr && slot->attachment != nullptr)
      copy->SetAttachment(name, slot->attachment->name, false);
  }
  for (const MixFromNode* from = other.stateData->fromNodes; from != nullptr; from = from->next) {
    for (const MixToNode* to = from->toNodes; to != nullptr; to = to->next)
      copy->SetMix(from->from->name, to->to->name, to->duration);
  }
  copy->drawCollision = other.drawCollision;
  // A different x defeats the unchanged shortcut, so the copy is posed afresh.
  copy->skeleton->x = -other.skeleton->x;
  const Bone* root = other.skeleton->root;
  copy->Pose(other.lastFrame, other.skeleton->x, other.skeleton->y,
             root != nullptr ? root->scaleX : 1.0f, root != nullptr ? root->scaleY : 1.0f,
             root != nullptr ? -root->rotation : 0.0f, nullptr, nullptr);
  copy->frameDirection = 0;
  copy->frameSet = false;
  return copy;
}

// ---------------------------------------------------------------------------------------------
// The animation clock
// ---------------------------------------------------------------------------------------------

void CSkeletonInstance::Pose(float f, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance, const CSprite* sprite) {
  if (skeleton == nullptr || doomed) return;
  SkeletonInstance_Use use(this);
  Bone* root = skeleton->root;
  const float sx = baseScaleX * xscale, sy = baseScaleY * yscale;
  const float signX = sx < 0.0f ? -1.0f : 1.0f, signY = sy < 0.0f ? -1.0f : 1.0f;
  const bool unchanged = !frameSet && f == lastFrame && x == skeleton->x && y == skeleton->y &&
                         root != nullptr && root->scaleX == std::fabs(sx) &&
                         root->scaleY == std::fabs(sy) && skeleton->scaleX == signX &&
                         skeleton->scaleY == signY && root->rotation == -angle;
  if (unchanged && instance == nullptr) return;
  if (!unchanged) {
    if (sprite == nullptr && instance != nullptr) sprite = Sprite_Get(instance->spriteIndex);
    const float frames = GetFrameCount(sprite, 0);
    if (frames > 0.0f) {
      float v = Math_FloorMod(f, frames);
      const float w = Math_FloorMod(lastFrame, frames);
      int32_t direction = 0;
      if (!(std::fabs(v - w) >= frames * 0.5f)) direction = v > w ? 1 : v < w ? -1 : 0;
      if (frameDirection > 0 && v < w) v += frames;  // a forward move across the wrap
      if (w - v >= frames - 1.0f) v += frames;
      frameDirection = direction;
      const float duration = currentAnimation != nullptr ? currentAnimation->duration : 0.0f;
      AnimationState_Update(state, (v - w) / frames * duration);
      // A script in an animation event gave the state up: the pose stops here.
      if (doomed) return;
    }
    AnimationState_Apply(state, skeleton);
    lastFrame = f;
    skeleton->x = x;
    skeleton->y = y;
    skeleton->scaleX = signX;
    skeleton->scaleY = signY;
    if (root != nullptr) {
      root->scaleX = std::fabs(sx);
      root->scaleY = std::fabs(sy);
      root->rotation = -angle;
    }
    frameSet = false;
  }
  if (instance != nullptr) {
    Event_Perform(instance, instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE);
    if (doomed) return;
  }
  Skeleton_UpdateWorldTransform(skeleton);
  SkeletonBounds_Update(bounds, skeleton, 1);
}

void CSkeletonInstance::PoseAtTime(float time, float x, float y, float xscale, float yscale,
                                   float angle) {
  const TrackEntry* entry = Entry(0);
  const float frames =
      entry != nullptr && entry->animation != nullptr ? entry->animation->duration * RealRate() : 0.0f;
  float frame = 0.0f;
  if (currentAnimation != nullptr && currentAnimation->duration != 0.0f)
    frame = std::floor(time / currentAnimation->duration * frames + 0.5f);
  Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
}

TrackEntry* CSkeletonInstance::Entry(int32_t track) const {
  if (state == nullptr || track < 0 || track >= state->tracksCount) return nullptr;
  return state->tracks[track];
}

float CSkeletonInstance::GetFrameCount(const CSprite* sprite, int32_t track) const {
  const TrackEntry* entry = Entry(track);
  if (entry == nullptr || entry->animation == nullptr) return 0.0f;
  return entry->animation->duration * SpriteRate(sprite);
}

float CSkeletonInstance::GetFrame(int32_t track) const {
  const TrackEntry* entry = Entry(track);
  const float rate = WholeRate();
  if (entry == nullptr || entry->animation == nullptr || !(rate > 0.0f)) return 0.0f;
  return Math_FloorMod(entry->trackTime * rate, entry->animation->duration * rate);
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
  TrackEntry* entry = Entry(track);
  const float rate = WholeRate();
  if (entry == nullptr || entry->animation == nullptr || !(rate > 0.0f)) return;
  entry->trackTime = Math_FloorMod(frame, entry->animation->duration * rate) / rate;
  frameSet = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const Animation* animation = data != nullptr ? SkeletonData_FindAnimation(data, name) : nullptr;
  if (animation == nullptr) {
    DebugConsole->Print("WARNING: Could not find animation \"%s\"\n", NameOr(name));
    return 0.0f;
  }
  return animation->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const {
  const Animation* animation = data != nullptr ? SkeletonData_FindAnimation(data, name) : nullptr;
  if (animation == nullptr) {
    DebugConsole->Print("WARNING: Could not find animation \"%s\"\n", NameOr(name));
    return 0;
  }
  const float frames = WholeRate() * animation->duration + 0.5f;
  return frames > -2147483648.0f && frames < 2147483648.0f ? static_cast<int32_t>(frames) : 0;
}

std::vector<float> CSkeletonInstance::GetEventFrames(const char* animationName,
                                                     const char* eventName) const {
  const Animation* animation =
      data != nullptr ? SkeletonData_FindAnimation(data, animationName) : nullptr;
  if (animation == nullptr) {
    DebugConsole->Print("WARNING: Could not find animation \"%s\"\n", NameOr(animationName));
    return {};
  }
  const EventTimeline* timeline = nullptr;
  for (int32_t i = 0; i < animation->timelinesCount && timeline == nullptr; ++i) {
    if (animation->timelines[i]->type == TIMELINE_EVENT)
      timeline = reinterpret_cast<const EventTimeline*>(animation->timelines[i]);
  }
  if (timeline == nullptr) {
    DebugConsole->Print("WARNING: Could not find any events in animation \"%s\"\n",
                        NameOr(animationName));
    return {};
  }
  std::vector<float> frames;
  for (int32_t k = 0; k < timeline->framesCount; ++k) {
    const Event* event = timeline->events[k];
    if (event != nullptr && event->data != nullptr && event->data->name != nullptr &&
        eventName != nullptr && std::strcmp(event->data->name, eventName) == 0)
      frames.push_back(event->time * RealRate());
  }
  if (frames.empty())
    DebugConsole->Print("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                        NameOr(eventName), NameOr(animationName));
  return frames;
}

bool CSkeletonInstance::SetAnimation(const char* name) {
  return SetAnimationOnTrack(name, 0);
}

bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
  if (data == nullptr || state == nullptr) return false;
  Animation* animation = nullptr;
  if (name == nullptr) {
    animation = data->animationsCount > 0 ? data->animations[0] : nullptr;
  } else {
    animation = SkeletonData_FindAnimation(data, name);
  }
  if (animation == nullptr) return false;
  // Tracks outside 0..1023 are refused by the state (with its console line).
  const TrackEntry* entry = AnimationState_SetAnimation(state, track, animation, 1);
  if (entry == nullptr || track != 0) return false;
  currentAnimation = animation;
  if (entry->mixDuration != 0.0f) return true;
  lastFrame = 0.0f;
  return false;
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  if (state != nullptr && track >= 0 && track < state->tracksCount)
    AnimationState_ClearTrack(state, track);
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const {
  const TrackEntry* entry = Entry(track);
  return entry != nullptr && entry->animation != nullptr ? NameOr(entry->animation->name) : "";
}

void CSkeletonInstance::SetSkin(const char* name) {
  if (skeleton == nullptr) return;
  if (name != nullptr) {
    Skeleton_SetSkinByName(skeleton, name);
  } else if (data->defaultSkin != nullptr) {
    Skeleton_SetSkinByName(skeleton, data->defaultSkin->name);
  }
  Skeleton_SetSlotsToSetupPose(skeleton);
}

const char* CSkeletonInstance::GetSkinName() const {
  return skeleton != nullptr && skeleton->skin != nullptr ? NameOr(skeleton->skin->name) : "";
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (stateData != nullptr && from != nullptr && to != nullptr)
    AnimationStateData_SetMixByName(stateData, from, to, duration);
}

void CSkeletonInstance::OnAnimationEvent(int32_t track, int32_t type, Event* event) {
  CInstance* target = g_current;
  if (type != TRACK_EVENT_EVENT || event == nullptr || event->data == nullptr ||
      target == nullptr || doomed)
    return;
  const char* text = event->stringValue != nullptr ? event->stringValue : event->data->stringValue;
  const DsMapPair pairs[] = {
      {"name", 0.0, NameOr(event->data->name)},
      {"track", static_cast<double>(track), nullptr},
      {"integer", static_cast<double>(event->intValue), nullptr},
      {"float", static_cast<double>(event->floatValue), nullptr},
      {"string", 0.0, NameOr(text)},
  };
  const int32_t map = DsMap_CreateFromPairs(5, pairs);
  int32_t& eventData = DS_EventDataHandle();
  const int32_t previous = eventData;
  eventData = map;
  Event_Perform(target, target, EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT);
  if (map >= 0) {
    // A script may have destroyed the map already: its slot is then empty.
    DsMutex_Lock lock;
    DsMap_DestroyHandle(map);
  }
  eventData = previous >= 0 ? previous : -1;
}
