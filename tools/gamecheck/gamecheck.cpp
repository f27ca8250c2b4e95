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
  // The attack animations end when the frame steps past the sprite's last frame, which a range
  // of 21 frames never lets happen; each hit-box shows the frame of its attack animation.
  auto frameCount = [&](int32_t index) -> size_t {
    const auto i = static_cast<size_t>(index);
    return i < data.sprites.size() && !data.sprites[i].empty ? data.sprites[i].frames.size() : 0;
  };
  const struct {
    int32_t ground, air, hitBox;
  } attacks[] = {{3, 8, 62}, {27, 33, 64}};
  for (const auto& a : attacks) {
    for (int32_t body : {a.ground, a.air}) {
      const size_t n = frameCount(body);
      if (n > 20)
        fault(sources.sprites, static_cast<size_t>(body),
              "sprite " + std::to_string(body) + " holds " + std::to_string(n) +
                  " frames: an attack animation of more than 20 never ends");
      if (n != 0 && frameCount(a.hitBox) != 0 && frameCount(a.hitBox) != n)
        fault(sources.sprites, static_cast<size_t>(a.hitBox),
              "sprite " + std::to_string(a.hitBox) + " holds " +
                  std::to_string(frameCount(a.hitBox)) + " frames, its attack sprite " +
                  std::to_string(body) + " " + std::to_string(n));
    }
  }
  // The attack's hit-box is made on the layer whose id is one below the player's: without it no
  // hit-box exists and attacks hit nothing.
  for (size_t r = 0; r < data.rooms.size(); ++r) {
    const builder::RoomDef& room = data.rooms[r];
    for (const builder::RoomInstanceDef& i : room.instances) {
      if (i.object != tarnwick::OBJ_obj_player) continue;
      for (const builder::RoomLayerDef& layer : room.layers) {
        if (std::find(layer.instance_ids.begin(), layer.instance_ids.end(), i.id) ==
            layer.instance_ids.end())
          continue;
        const bool below = std::any_of(
            room.layers.begin(), room.layers.end(),
            [&](const builder::RoomLayerDef& l) { return l.id == layer.id - 1; });
        if (!below)
          fault(sources.rooms, r,
                "room " + room.name + " holds obj_player on layer id " +
                    std::to_string(layer.id) + " but no layer of id " +
                    std::to_string(layer.id - 1) + " for its attacks");
      }
    }
  }
  return faults;
}

}  // namespace gamecheck
