// Skeleton sprites: the skeleton data and texture atlas of a kind-2 sprite, read from a sprite
// record of the game data or from "name.json" and "name.atlas" files, shared by every instance
// that shows the sprite. Atlas pages become textures through the sprites' texture operations.
#pragma once

#include <cstdint>
#include <memory>

#include "skeleton/atlas.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton_json.h"
#include "sprite/sprite.h"

namespace skel {

class SkeletonSprite final : public CSkeletonSprite {
 public:
  // From a path ending in ".json": the atlas and JSON files beside it under the same base name.
  explicit SkeletonSprite(const char* path);
  // From a checked sprite record block (texts still scrambled; pages in order).
  explicit SkeletonSprite(const SpriteSkeletonBlock& block);
  ~SkeletonSprite() override;
  SkeletonSprite(const SkeletonSprite&) = delete;
  SkeletonSprite& operator=(const SkeletonSprite&) = delete;

  // Reads "<folder><name>.atlas" and "<folder><name>.json" (save area first, then the game
  // folder); true when the skeleton data was read.
  bool Load(const char* name, const char* folder);
  bool IsLoaded() const override;
  int32_t GetPageCount() const override;
  int32_t GetPageTexture(int32_t index) const override;

  // Sprite-level lists for the skeleton built-ins: each appends to an existing ds_list in the
  // skeleton data's order, and does nothing without skeleton data or for a bad list.
  void ListAnimations(int32_t list) const;
  void ListBones(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListSlots(int32_t list) const;
  // For every slot a new ds_map {"name", "bone", "attachment" (the setup one, or "(none)")},
  // owned by the list.
  void ListSlotData(int32_t list) const;

  SkeletonJson* json = nullptr;      // the reader, kept for its error text
  SkeletonData* data = nullptr;      // bones, slots, skins, events, animations
  Atlas* atlas = nullptr;            // each page's renderer object holds its texture id + 1
  SkeletonClipping* clipper = nullptr;  // made on the first draw

 private:
  // Reads the data from plain (unscrambled, terminated) texts.
  void Read(const std::string& atlasText, const std::string& jsonText, const char* directory);
  // "Error: %s\n" with the JSON reader's message, for skeleton data that did not load.
  void PrintReadError() const;
};

// The texture id an atlas page holds, -1 without one; and the setter (-1: none).
int32_t SkeletonSprite_PageTexture(const AtlasPage* page);
void SkeletonSprite_SetPageTexture(AtlasPage* page, int32_t texture);
// The page hooks of skeleton sprites (exposed for tests): make a page's texture from the queued
// game-data image or from the page file, and free it while a skeleton sprite disposes.
void SkeletonAtlas_CreatePageTexture(AtlasPage* page, const char* path);
void SkeletonAtlas_DisposePageTexture(AtlasPage* page);

// Installs skeleton sprites: the sprite hooks (records and ".json" files), the atlas page hooks
// and the texture groups' page listing.
void SkeletonSprite_Install();

// Scrambling of the texts of sprite records: each stored byte is the plain byte plus a running
// key starting at the format's seed. Unscrambles in place.
void SkeletonSprite_Unscramble(std::string& text);

}  // namespace skel
