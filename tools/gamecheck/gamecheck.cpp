// The game's content check (see gamecheck.h).
#include "gamecheck/gamecheck.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "front_end_texts.h"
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
          std::string(kObjectNames[child]) + " must have the parent " + kObjectNames[p.parent]);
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
  // The front end's rooms. The game starts in the first room of the order, which must make the
  // online driver before anything else (its Create starts the clients the prompt uses) and hold
  // the account prompt; the code goes to room 5 for the score screen and to room 14 for the intro.
  std::vector<int32_t> order;
  if (data.header.room_order) {
    order = *data.header.room_order;
  } else {
    for (size_t r = 0; r < data.rooms.size(); ++r)
      order.push_back(static_cast<int32_t>(r));
  }
  auto holds = [&](size_t room, int32_t object) {
    return room < data.rooms.size() &&
           std::any_of(data.rooms[room].instances.begin(), data.rooms[room].instances.end(),
                       [&](const builder::RoomInstanceDef& i) { return i.object == object; });
  };
  auto roomName = [&](size_t room) {
    return room < data.rooms.size() ? data.rooms[room].name : "room " + std::to_string(room);
  };
  if (!order.empty()) {
    const auto first = static_cast<size_t>(order.front());
    const bool driverFirst =
        first < data.rooms.size() && !data.rooms[first].instances.empty() &&
        data.rooms[first].instances.front().object == tarnwick::OBJ_obj_dev_leaderboard;
    if (!driverFirst || !holds(first, tarnwick::OBJ_obj_login))
      fault(sources.rooms, first,
            "the first room " + roomName(first) +
                " must place obj_dev_leaderboard first, and obj_login");
  }
  const struct {
    size_t room;
    int32_t object;
  } placed[] = {{5, tarnwick::OBJ_obj_score_summit}, {14, tarnwick::OBJ_obj_intro}};
  for (const auto& p : placed) {
    if (!holds(p.room, p.object))
      fault(sources.rooms, p.room,
            "room " + std::to_string(p.room) + " must hold " + kObjectNames[p.object]);
  }
  // The splash moves on to the next room of the order, so it cannot be the last; the intro's
  // schedule counts in halves of its room's speed, which must be even.
  for (size_t r = 0; r < data.rooms.size(); ++r) {
    if (holds(r, tarnwick::OBJ_obj_BOOT) && !order.empty() &&
        order.back() == static_cast<int32_t>(r))
      fault(sources.rooms, r, "room " + data.rooms[r].name + " holds obj_BOOT: it cannot be last");
    // The room's own speed, and the game's, which rooms of this data run at.
    const float gameSpeed = data.header.game_speed;
    if (holds(r, tarnwick::OBJ_obj_intro) &&
        (data.rooms[r].speed % 2 != 0 ||
         gameSpeed != static_cast<float>(static_cast<int32_t>(gameSpeed)) ||
         static_cast<int32_t>(gameSpeed) % 2 != 0))
      fault(sources.rooms, r,
            "room " + data.rooms[r].name +
                " holds obj_intro: its speed and the game's must be even whole numbers");
  }
  // Only the online driver outlives its room: it must, and nothing else may.
  for (size_t i = 0; i < data.objects.size() && i < std::size(kObjectNames); ++i) {
    const bool want = i == tarnwick::OBJ_obj_dev_leaderboard;
    if (data.objects[i].persistent != want)
      fault(sources.objects, i,
            std::string(kObjectNames[i]) +
                (want ? " must be persistent" : " must not be persistent"));
  }
  // The front end's texts draw in the sprite font: every character needs its glyph.
  const std::string_view glyphs = tarnwick::texts::kGlyphMap;
  const struct {
    const char* name;
    const char* text;
  } texts[] = {
#define GAMECHECK_TEXT_(name, text) {#name, text},
      TARNWICK_FRONT_END_TEXTS(GAMECHECK_TEXT_)
#undef GAMECHECK_TEXT_
  };
  for (const auto& t : texts) {
    for (const char* c = t.text; *c != '\0'; ++c) {
      if (*c == '\n' || glyphs.find(*c) != std::string_view::npos) continue;
      faults.push_back(sources.manifest + ":1: the text " + t.name + " holds '" +
                       std::string(1, *c) + "', which the sprite font has no glyph for");
      break;
    }
  }
  return faults;
}

}  // namespace gamecheck
