// The once-per-step animation of a room's layers: layers scroll by their speeds, background and
// sprite elements advance their image index by their image speed, or step their sprite's own
// sequence.
#include <cmath>

#include "room/layers.h"
#include "room/room.h"
#include "sprite/sprite.h"

namespace {

int32_t SpriteFrameCount(int32_t sprite) {
  const CSprite* s = Sprite_Get(sprite);
  return s != nullptr ? s->frameCount : 0;
}

// Advanced per frame (speed type 1) or per second, then wrapped once into [0, frames): a step
// larger than the frame count is not folded further.
float Advance(float index, float speed, int32_t speedType, double fps, int32_t frames) {
  if (speedType == 1) {
    index += speed;
  } else if (fps != 0.0) {
    index += static_cast<float>(speed / fps);
  }
  const auto count = static_cast<float>(frames);
  if (index >= count) {
    index -= count;
  } else if (index < 0.0f) {
    index += count;
  }
  return index;
}

}  // namespace

SpriteElementSequenceStep& Layer_SpriteSequenceStep() {
  static SpriteElementSequenceStep step = nullptr;
  return step;
}

void CRoom::UpdateLayerAnimation(double fps) {
  for (CLayer* l = layerData.first; l != nullptr; l = l->next) {
    l->x += l->hspeed;
    l->y += l->vspeed;
    for (CLayerElement* e = l->first; e != nullptr; e = e->next) {
      if (e->type == LAYER_ELEMENT_BACKGROUND) {
        LayerBackgroundRecord* b = static_cast<CLayerBackgroundElement*>(e)->background.get();
        if (b != nullptr)
          b->imageIndex = Advance(b->imageIndex, b->imageSpeed, b->speedType, fps,
                                  SpriteFrameCount(b->sprite));
      } else if (e->type == LAYER_ELEMENT_SPRITE) {
        auto* s = static_cast<CLayerSpriteElement*>(e);
        const CSprite* sprite = Sprite_Get(s->sprite);
        if (sprite != nullptr && sprite->HasSequence() && Layer_SpriteSequenceStep() != nullptr) {
          Layer_SpriteSequenceStep()(s, fps);
          continue;
        }
        s->imageIndex =
            Advance(s->imageIndex, s->imageSpeed, s->speedType, fps, SpriteFrameCount(s->sprite));
      } else if (e->type == LAYER_ELEMENT_TILEMAP) {
        // The frame moves on by the set's frame time against the game's rate, then wraps into
        // the set's frames; a set without a frame time or frames, or no rate, holds it.
        auto* map = static_cast<CLayerTilemapElement*>(e);
        TileSetInfo set;
        if (!Layer_GetTileSet(map->tileset, &set) || set.frameTime <= 0 || set.frameCount <= 0 ||
            !(fps > 0.0))
          continue;
        double frame = map->frame + 1000000.0 / static_cast<double>(set.frameTime) / fps;
        if (!std::isfinite(frame)) frame = 0.0;
        map->frame = static_cast<float>(std::fmod(frame, static_cast<double>(set.frameCount)));
      } else if (e->type == LAYER_ELEMENT_INSTANCE) {
        // Deactivated instances stand at the back: nothing after the first one animates.
        const CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
        if (i != nullptr && (i->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) break;
      }
    }
  }
}
