// The game's content check (see gamecheck.h).
#include "gamecheck/gamecheck.h"

#include <algorithm>

#include "game_assets.h"

namespace gamecheck {

namespace {

constexpr const char* kObjectNames[] = {
#define GAMECHECK_OBJECT_NAME_(name) #name,
    TARNWICK_OBJECTS(GAMECHECK_OBJECT_NAME_)
#undef GAMECHECK_OBJECT_NAME_
};

// Where a fault of asset `index` is reported: its own line, else the last line of its kind (an
// asset that is missing belongs after it), else the manifest itself.
std::string Where(const std::vector<std::string>& lines, size_t index,
                  const builder::ManifestSources& sources) {
  if (index < lines.size()) return lines[index];
  if (!lines.empty()) return lines.back();
  return sources.manifest + ":1";
}

}  // namespace

std::vector<std::string> GameCheck_Run(const builder::GameDataBuilder& data,
                                       const builder::ManifestSources& sources) {
  std::vector<std::string> faults;
  auto fault = [&](const std::vector<std::string>& lines, size_t index, const std::string& text) {
    faults.push_back(Where(lines, index, sources) + ": " + text);
  };
  // The objects by index: the code tests them by these numbers.
  for (size_t i = 0; i < std::size(kObjectNames); ++i) {
    if (i >= data.objects.size()) {
      fault(sources.objects, i,
            "object " + std::to_string(i) + " must be " + kObjectNames[i] + ", and is missing");
      break;
    }
    if (data.objects[i].name != kObjectNames[i]) {
      fault(sources.objects, i,
            "object " + std::to_string(i) + " is " + data.objects[i].name + ", expected " +
                kObjectNames[i]);
    }
  }
  // Parents: the monsters are enemies, the slope block is a wall.
  const struct {
    int32_t child, parent;
  } parents[] = {{tarnwick::OBJ_obj_mon_test, tarnwick::OBJ_obj_enemy},
                 {tarnwick::OBJ_obj_mon_big, tarnwick::OBJ_obj_enemy},
                 {tarnwick::OBJ_obj_mon_mid, tarnwick::OBJ_obj_enemy},
                 {tarnwick::OBJ_obj_mon_small, tarnwick::OBJ_obj_enemy},
                 {tarnwick::OBJ_obj_block, tarnwick::OBJ_obj_wall}};
  for (const auto& p : parents) {
    const auto child = static_cast<size_t>(p.child);
    if (child >= data.objects.size() || data.objects[child].parent == p.parent) continue;
    fault(sources.objects, child,
          std::string(kObjectNames[child]) + " must have the parent " +
              kObjectNames[p.parent]);
  }
  // Sprites and sounds the code names by index must be there.
  auto sprite = [&](int32_t index, const char* what) {
    const auto i = static_cast<size_t>(index);
    if (index < 0 || i >= data.sprites.size() || data.sprites[i].empty)
      fault(sources.sprites, i,
            "sprite " + std::to_string(index) + " (" + what + ") is named by the code but empty");
  };
  auto sound = [&](int32_t index, const char* what) {
    const auto i = static_cast<size_t>(index);
    if (index < 0 || i >= data.sounds.size() || data.sounds[i].empty)
      fault(sources.sounds, i,
            "sound " + std::to_string(index) + " (" + what + ") is named by the code but empty");
  };
#define GAMECHECK_SPRITE_(index, what) sprite(index, what);
#define GAMECHECK_SOUND_(index, what) sound(index, what);
  TARNWICK_SPRITE_REFS(GAMECHECK_SPRITE_)
  TARNWICK_SOUND_REFS(GAMECHECK_SOUND_)
#undef GAMECHECK_SPRITE_
#undef GAMECHECK_SOUND_
  (void)sprite;
  (void)sound;
  // The player's Create event moves the level controller: a room with a player needs one created
  // before it.
  for (size_t r = 0; r < data.rooms.size(); ++r) {
    int32_t controllers = 0;
    bool before = false;
    for (const builder::RoomInstanceDef& i : data.rooms[r].instances) {
      if (i.object == tarnwick::OBJ_obj_controller) ++controllers;
      if (i.object == tarnwick::OBJ_obj_player && controllers == 0) before = true;
    }
    const bool hasPlayer = std::any_of(
        data.rooms[r].instances.begin(), data.rooms[r].instances.end(),
        [](const builder::RoomInstanceDef& i) { return i.object == tarnwick::OBJ_obj_player; });
    if (hasPlayer && (controllers != 1 || before))
      fault(sources.rooms, r,
            "room " + data.rooms[r].name +
                " holds obj_player: it needs one obj_controller, created before the player");
  }
  return faults;
}

}  // namespace gamecheck
