// Wiring: the instance seam of the rooms (states, image counts, boxes and precise tests), the
// skeleton drawing and slot probe of sprites, and the skeleton built-ins.
#include "host/runner.h"
#include "room/instance.h"
#include "room/skeleton.h"
#include "skeleton/skeleton_instance.h"
#include "sprite/sprite.h"

namespace {

// The instance as every precise test poses it: image index, place, scales and angle.
struct InstancePose {
  float frame, x, y, xscale, yscale, angle;
};
InstancePose PoseOf(CInstance* i) {
  return {i->GetImageIndex(), static_cast<float>(i->x), static_cast<float>(i->y), i->xScale,
          i->yScale, i->angle};
}

// Runs a test on the instance's state with the instance as the current skeleton instance; a
// state given up meanwhile is freed when the test ends.
template <typename Test>
bool WithState(CInstance* instance, Test test) {
  CSkeletonInstance* state = instance->skeleton;
  if (state == nullptr) return false;
  SkeletonInstance_Use use(state);
  SkeletonInstance_CurrentScope scope(instance);
  return test(*state, PoseOf(instance));
}

void DrawHook(CSprite& sprite, CInstance* instance, float frame, float x, float y, float xscale,
              float yscale, float angle, uint32_t colour, float alpha) {
  skel::SkeletonSprite* content = SkeletonInstance_SpriteContent(&sprite);
  if (content == nullptr) return;
  if (instance == nullptr) {
    SkeletonDraw_Sprite(*content, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  // The instance's own state, at its image index wrapped into its animation's frames.
  CSkeletonInstance* state = instance->GetSkeletonAnimation();
  const float frames = state != nullptr ? state->GetFrameCount(&sprite, 0) : 0.0f;
  if (frames > 0.0f) frame = Math_FloorMod(frame, frames);
  SkeletonInstance_Use use(state);
  SkeletonInstance_Current() = instance;
  SkeletonDraw_Sprite(*content, frame, x, y, xscale, yscale, angle, colour, alpha);
  SkeletonInstance_Current() = nullptr;
}

void FindSlotsHook(CSprite& sprite, CInstance* instance, float px, float py, int32_t list) {
  skel::SkeletonSprite* content = SkeletonInstance_SpriteContent(&sprite);
  if (content == nullptr) return;
  float frame = instance != nullptr ? instance->GetImageIndex() : 0.0f;
  CSkeletonInstance* state = instance != nullptr ? instance->GetSkeletonAnimation() : nullptr;
  const float frames = state != nullptr ? state->GetFrameCount(&sprite, 0) : 0.0f;
  if (frames > 0.0f) frame = Math_FloorMod(frame, frames);
  const InstancePose p = instance != nullptr ? PoseOf(instance) : InstancePose{0, 0, 0, 1, 1, 0};
  SkeletonSprite_FindSlotsAtPoint(*content, instance, nullptr, nullptr, frame, p.x, p.y, p.xscale,
                                  p.yscale, p.angle, px, py, list);
}

}  // namespace

void SkeletonInstance_Install() {
  RoomSkeletonHooks& hooks = Room_SkeletonHooks();
  hooks.create = [](const CSprite& sprite) -> CSkeletonInstance* {
    skel::SkeletonSprite* content = SkeletonInstance_SpriteContent(&sprite);
    return content != nullptr ? new CSkeletonInstance(content->data) : nullptr;
  };
  hooks.copy = [](const CSkeletonInstance& source) { return CSkeletonInstance::CopyFrom(source); };
  hooks.destroy = SkeletonInstance_Destroy;
  hooks.frameCount = [](CSkeletonInstance* state, const CSprite* sprite) {
    return state->GetFrameCount(sprite, 0);
  };
  hooks.rescaleLastFrame = [](CSkeletonInstance* state, float ratio) {
    const float scaled = state->lastFrame * ratio;
    state->lastFrame = scaled > -2147483648.0f && scaled < 2147483648.0f
                           ? static_cast<float>(static_cast<int32_t>(scaled))
                           : 0.0f;
  };
  hooks.boundingBox = [](CInstance* instance, int32_t box[4]) {
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      return s.GetBoundingBox(box, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle);
    });
  };
  hooks.collidePoint = [](CInstance* instance, float px, float py) {
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      return s.CollidePoint(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, px, py);
    });
  };
  hooks.collideRectangle = [](CInstance* instance, float x1, float y1, float x2, float y2) {
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      return s.CollideRectangle(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
    });
  };
  hooks.collideEllipse = [](CInstance* instance, int32_t l, int32_t t, int32_t r, int32_t b) {
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      const int32_t rect[4] = {l, t, r, b};
      return s.CollideEllipse(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, rect);
    });
  };
  hooks.collideLine = [](CInstance* instance, float x1, float y1, float x2, float y2) {
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      return s.CollideLine(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, x1, y1, x2, y2);
    });
  };
  hooks.collideSkeleton = [](CInstance* instance, CInstance* other) {
    CSkeletonInstance* otherState = other->skeleton;
    if (otherState == nullptr) return false;
    SkeletonInstance_Use keep(otherState);
    const InstancePose o = PoseOf(other);
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      return s.CollideSkeleton(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, *otherState,
                               o.frame, o.x, o.y, o.xscale, o.yscale, o.angle);
    });
  };
  hooks.collideSpriteMask = [](CInstance* instance, CInstance* other, CSprite* sprite) {
    const int32_t box[4] = {other->bboxLeft, other->bboxTop, other->bboxRight, other->bboxBottom};
    const float index = other->GetImageIndex();
    const int32_t frame = index > -2147483648.0f && index < 2147483648.0f ? static_cast<int32_t>(index) : 0;
    const float ox = static_cast<float>(other->x), oy = static_cast<float>(other->y);
    return WithState(instance, [&](CSkeletonInstance& s, const InstancePose& p) {
      return s.CollideSpriteMask(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, sprite, box,
                                 frame, ox, oy, other->xScale, other->yScale, other->angle);
    });
  };
  Sprite_SkeletonHooks().draw = DrawHook;
  Sprite_SkeletonHooks().findSlots = FindSlotsHook;
  SkeletonBuiltins_Install();
  Runner_AddShutdownStep([] {
    SkeletonDraw_Reset();
    SkeletonInstance_Current() = nullptr;
  });
}
