// The game's content check (see gamecheck.h).
#include "gamecheck/gamecheck.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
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


// The level rooms of levels 1 to 10, as the level choice names them.
constexpr int32_t kLevelRooms[] = {6, 10, 15, 7, 0, 4, 2, 3, 8, 9};

// True when `object` is `ancestor` or descends from it.
bool IsA(const builder::GameDataBuilder& data, int32_t object, int32_t ancestor) {
  for (int32_t hops = 0; object >= 0 && hops < 64; ++hops) {
    if (object == ancestor) return true;
    if (static_cast<size_t>(object) >= data.objects.size()) return false;
    object = data.objects[static_cast<size_t>(object)].parent;
  }
  return false;
}

// The event type of the Draw events (subtype 0 Draw, 64 Draw GUI, 73 Draw End).
constexpr int32_t kDrawEvent = 8;

// An object's name for a fault.
std::string Name(const builder::GameDataBuilder& data, int32_t object) {
  if (object >= 0 && static_cast<size_t>(object) < data.objects.size())
    return data.objects[static_cast<size_t>(object)].name;
  return "object " + std::to_string(object);
}

// True for the objects whose instances create effects, or create what does: the player (dust,
// bursts, trails, the sword), the controller (drift and debris), the monsters, pots, coins and
// meteors (their ends), chests and spawners (coins and monsters) and the characters to rescue
// (the warp).
bool MakesEffects(const builder::GameDataBuilder& data, int32_t object) {
  using namespace tarnwick;
  for (int32_t maker :
       {OBJ_obj_player, OBJ_obj_controller, OBJ_obj_enemy, OBJ_obj_pot, OBJ_obj_gold,
        OBJ_obj_meteor, OBJ_obj_chest, OBJ_obj_Spawner, OBJ_obj_save_them})
    if (IsA(data, object, maker)) return true;
  return false;
}

// The collision sprite of an object (its mask, else its sprite), or null.
const builder::SpriteDef* MaskOf(const builder::GameDataBuilder& data, int32_t object) {
  if (object < 0 || static_cast<size_t>(object) >= data.objects.size()) return nullptr;
  const builder::ObjectDef& o = data.objects[static_cast<size_t>(object)];
  const int32_t sprite = o.mask >= 0 ? o.mask : o.sprite;
  if (sprite < 0 || static_cast<size_t>(sprite) >= data.sprites.size()) return nullptr;
  const builder::SpriteDef& d = data.sprites[static_cast<size_t>(sprite)];
  return d.empty ? nullptr : &d;
}

struct Box {
  double left, top, right, bottom;
};
// An instance's box in the room: its mask's box scaled about the origin (the whole frame when
// the object has no mask).
Box BoxOf(const builder::GameDataBuilder& data, const builder::RoomInstanceDef& i) {
  const builder::SpriteDef* m = MaskOf(data, i.object);
  double l = 0, t = 0, r = 1, b = 1;
  if (m != nullptr) {
    l = m->bbox_left - m->origin_x;
    r = m->bbox_right + 1 - m->origin_x;
    t = m->bbox_top - m->origin_y;
    b = m->bbox_bottom + 1 - m->origin_y;
  }
  const double x1 = i.x + l * i.scale_x, x2 = i.x + r * i.scale_x;
  const double y1 = i.y + t * i.scale_y, y2 = i.y + b * i.scale_y;
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// A player must see what kills or hurts: every death box and hurt box of a level room is drawn
// (its object visible, with a sprite that has a frame, on a visible layer, neither transparent
// nor scaled to nothing) and lies clear of the walls, which would hide it.
void CheckHazardsShow(const builder::GameDataBuilder& data, const builder::RoomDef& room,
                      const std::map<int32_t, const builder::RoomLayerDef*>& layers,
                      const std::map<int32_t, int32_t>& layerOf, const std::vector<Box>& walls,
                      const std::function<void(const std::string&)>& say) {
  using namespace tarnwick;
  std::set<std::string> said;
  auto once = [&](const std::string& text) {
    if (said.insert(text).second) say(text);
  };
  for (const builder::RoomInstanceDef& i : room.instances) {
    if (!IsA(data, i.object, OBJ_obj_death_box) && !IsA(data, i.object, OBJ_obj_hurt_box))
      continue;
    const std::string name = Name(data, i.object);
    const std::string at = name + " at (" + std::to_string(i.x) + ", " + std::to_string(i.y) + ")";
    const builder::ObjectDef& o = data.objects[static_cast<size_t>(i.object)];
    const bool sprite = o.sprite >= 0 && static_cast<size_t>(o.sprite) < data.sprites.size() &&
                        !data.sprites[static_cast<size_t>(o.sprite)].empty &&
                        !data.sprites[static_cast<size_t>(o.sprite)].frames.empty();
    if (!o.visible) once("has " + name + ", which is not visible: its hazards are drawn nowhere");
    if (!sprite) once("has " + name + " without a sprite to draw its hazards with");
    const auto layer = layerOf.find(i.id);
    if (layer != layerOf.end() && !layers.at(layer->second)->visible)
      say("has " + at + " on the hidden layer " + std::to_string(layer->second));
    if ((i.colour >> 24) == 0 || i.scale_x == 0 || i.scale_y == 0)
      say("has " + at + " drawn transparent or scaled to nothing");
    const Box h = BoxOf(data, i);
    for (const Box& w : walls)
      if (w.left < h.right && h.left < w.right && w.top < h.bottom && h.top < w.bottom) {
        say("has " + at + " inside a wall, which hides it");
        break;
      }
  }
}

// What the level controller, the player, the enemies and the meteors rely on in a level room.
void CheckLevelRoom(const builder::GameDataBuilder& data, size_t r, int32_t level,
                    const std::function<void(const std::string&)>& fault) {
  using namespace tarnwick;
  const builder::RoomDef& room = data.rooms[r];
  auto say = [&](const std::string& text) {
    fault("level room " + room.name + " (level " + std::to_string(level) + ") " + text);
  };
  if (room.empty) {
    say("is missing");
    return;
  }
  // Layers by id, and each instance's layer.
  std::map<int32_t, const builder::RoomLayerDef*> layers;
  std::map<int32_t, int32_t> layerOf;
  int32_t deepest = 0;
  bool first = true, effects = false;
  for (const builder::RoomLayerDef& l : room.layers) {
    layers[l.id] = &l;
    for (int32_t id : l.instance_ids)
      layerOf[id] = l.id;
    if (first || l.depth > layers[deepest]->depth) deepest = l.id;
    first = false;
    if (l.name && *l.name == "effects") effects = true;
    if (l.depth < -355 || l.depth > 9900)
      say("has layer " + std::to_string(l.id) + " at depth " + std::to_string(l.depth) +
          ", outside -355..9900");
  }
  auto layerBelow = [&](const builder::RoomInstanceDef& i, int32_t by, const char* what) {
    const auto at = layerOf.find(i.id);
    if (at == layerOf.end()) return;
    if (layers.count(at->second - by) == 0)
      say("needs a layer with id " + std::to_string(at->second - by) + " under the " + what +
          "'s layer " + std::to_string(at->second));
  };
  auto notBelowZero = [&](int32_t layer, const char* what) {
    const auto l = layers.find(layer);
    if (l != layers.end() && l->second->depth < 0)
      say("has the " + std::string(what) + " on layer " + std::to_string(layer) +
          " at depth " + std::to_string(l->second->depth) + ", below 0");
  };
  if (!effects) say("needs a layer named \"effects\"");
  for (const builder::RoomLayerDef& l : room.layers)
    if (l.name && *l.name == "effects") notBelowZero(l.id, "\"effects\" layer");

  // The controller first on the deepest layer, then the one player.
  int32_t controllers = 0, players = 0;
  std::set<int32_t> found;
  for (const builder::RoomInstanceDef& i : room.instances) {
    found.insert(i.object);
    if (i.object == OBJ_obj_controller) {
      ++controllers;
      const auto at = layerOf.find(i.id);
      if (at == layerOf.end() || at->second != deepest)
        say("has its obj_controller off the deepest layer");
    }
    if (i.object == OBJ_obj_player) {
      ++players;
      if (controllers == 0) say("creates obj_player before obj_controller");
      layerBelow(i, 1, "player");
      if (layerOf.count(i.id) != 0) notBelowZero(layerOf[i.id], "player");
    }
    if (i.object == OBJ_obj_Spawner) {
      layerBelow(i, 1, "spawner");
      layerBelow(i, 2, "spawner");
      if (layerOf.count(i.id) != 0) notBelowZero(layerOf[i.id] - 1, "spawner's monsters");
    }
    if (i.object == OBJ_obj_chest) layerBelow(i, 1, "chest");
    if (i.object == OBJ_obj_pot) layerBelow(i, 1, "pot");
    if (IsA(data, i.object, OBJ_obj_enemy) && layerOf.count(i.id) != 0)
      notBelowZero(layerOf[i.id], "monster");
  }
  if (controllers != 1) say("needs exactly one obj_controller");
  if (players != 1) say("needs exactly one obj_player");
  const struct {
    int32_t object;
    const char* name;
  } wanted[] = {{OBJ_obj_end_point, "an exit (obj_end_point)"},
                {OBJ_obj_wall, "walls (obj_wall)"},
                {OBJ_obj_block, "slopes (obj_block)"},
                {OBJ_obj_simi_solid, "one-way planks (obj_simi_solid)"},
                {OBJ_obj_death_box, "death boxes (obj_death_box)"},
                {OBJ_obj_Spawner, "spawners (obj_Spawner)"},
                {OBJ_obj_chest, "chests (obj_chest)"},
                {OBJ_obj_pot, "pots (obj_pot)"},
                {OBJ_obj_hurt_box, "hurt boxes (obj_hurt_box)"},
                {OBJ_obj_save_them, "characters to rescue (obj_save_them)"}};
  for (const auto& w : wanted)
    if (found.count(w.object) == 0) say("needs " + std::string(w.name));

  // The room itself: the game's speed, a camera that can shake and scroll, a fall line that
  // spans it.
  if (room.speed != 60) say("runs at speed " + std::to_string(room.speed) + ", not 60");
  if (room.height <= 320)
    say("is " + std::to_string(room.height) + " px high: the collapse shake needs more than 320");
  if (room.width < 640) say("is " + std::to_string(room.width) + " px wide, less than 640");
  // The controller puts the fall line on the room's bottom edge and the camera keeps inside the
  // room: a room larger than its map shows open sky past the walls and under the floor, and
  // starts its collapse below the map.
  if (room.map_size &&
      (room.width != room.map_size->first || room.height != room.map_size->second))
    say("is " + std::to_string(room.width) + " x " + std::to_string(room.height) +
        " px, not its map's " + std::to_string(room.map_size->first) + " x " +
        std::to_string(room.map_size->second));
  if ((room.flags & 1) == 0 || room.views.empty() || !room.views[0].visible)
    say("needs views on and view 0 visible");
  if (const builder::SpriteDef* line = MaskOf(data, OBJ_obj_dev_cam_lock)) {
    const int32_t span = 100 * (line->bbox_right - line->bbox_left + 1);
    if (room.width > span)
      say("is wider than the fall line's mask stretched 100 times (" + std::to_string(span) +
          " px)");
  }
  // Meteors fall 12 px a step: a wall with open sky above it must be at least that thick, with
  // what stands right under it.
  std::vector<Box> walls;
  for (const builder::RoomInstanceDef& i : room.instances)
    if (IsA(data, i.object, OBJ_obj_wall)) walls.push_back(BoxOf(data, i));
  for (const Box& w : walls) {
    bool covered = false, propped = false;
    for (const Box& o : walls) {
      const bool overlapX = o.left < w.right && w.left < o.right;
      if (&o == &w || !overlapX) continue;
      if (o.bottom <= w.top) covered = true;
      if (o.top <= w.bottom && o.bottom > w.bottom) propped = true;
    }
    if (!covered && !propped && w.bottom - w.top < 12)
      say("has a wall at (" + std::to_string(static_cast<int>(w.left)) + ", " +
          std::to_string(static_cast<int>(w.top)) + ") thinner than 12 px under open sky");
  }
  CheckHazardsShow(data, room, layers, layerOf, walls, say);
}

// The width the sprite font gives a line: each glyph is as wide as its frame's packed box (a
// character without a glyph draws as nothing).
int32_t LineWidth(const builder::GameDataBuilder& data, std::string_view line) {
  const auto sprite = static_cast<size_t>(tarnwick::texts::kFontSprite);
  if (sprite >= data.sprites.size() || data.sprites[sprite].empty) return 0;
  const std::vector<int32_t>& frames = data.sprites[sprite].frames;
  const std::string_view glyphs = tarnwick::texts::kGlyphMap;
  int32_t width = 0;
  for (char c : line) {
    const size_t glyph = glyphs.find(c);
    if (glyph >= frames.size() || frames[glyph] < 0 ||
        static_cast<size_t>(frames[glyph]) >= data.texture_entries.size())
      continue;
    width += data.texture_entries[static_cast<size_t>(frames[glyph])].target_width;
  }
  return width;
}

// The front end's texts draw in the sprite font: every character needs its glyph. Every line of
// them, and of the texts the screens join from them (with the widest key name in each gap),
// centred where it is drawn, must keep the margin from the GUI's edges: a wider line runs off
// the screen.
void CheckFrontEndTexts(const builder::GameDataBuilder& data,
                        const builder::ManifestSources& sources,
                        std::vector<std::string>& faults) {
  using namespace tarnwick::texts;
  struct Text {
    std::string name, text;
    double x;
  };
  std::vector<Text> all = {
#define GAMECHECK_TEXT_(name, text, x) {#name, text, x},
      TARNWICK_FRONT_END_TEXTS(GAMECHECK_TEXT_)
#undef GAMECHECK_TEXT_
  };
  const std::string_view glyphs = kGlyphMap;
  for (const Text& t : all) {
    const size_t bad = t.text.find_first_not_of(std::string(glyphs) + "\n");
    if (bad != std::string::npos)
      faults.push_back(sources.manifest + ":1: the text " + t.name + " holds '" + t.text[bad] +
                       "', which the sprite font has no glyph for");
  }
  // A key's name: chr of its code (one glyph) or one of the names the screens spell out.
  std::string widest = kSpace;
  for (const std::string name : {kButtonA, kButtonB})
    if (LineWidth(data, name) > LineWidth(data, widest)) widest = name;
  for (char c : std::string_view(kGlyphMap))
    if (LineWidth(data, std::string(1, c)) > LineWidth(data, widest)) widest = std::string(1, c);
  const std::vector<std::vector<const char*>> joins = {
#define GAMECHECK_JOIN_(...) {__VA_ARGS__},
      TARNWICK_FRONT_END_JOINS(GAMECHECK_JOIN_)
#undef GAMECHECK_JOIN_
  };
  const std::vector<std::string> joinNames = {
#define GAMECHECK_JOIN_(...) #__VA_ARGS__,
      TARNWICK_FRONT_END_JOINS(GAMECHECK_JOIN_)
#undef GAMECHECK_JOIN_
  };
  for (size_t j = 0; j < joins.size(); ++j) {
    Text joined{"joined (" + joinNames[j] + ")", "", kMiddle};
    for (size_t k = 0; k < joins[j].size(); ++k)
      joined.text += (k == 0 ? "" : widest) + joins[j][k];
    all.push_back(joined);
  }
  for (const Text& t : all) {
    size_t start = 0;
    while (start <= t.text.size()) {
      size_t end = t.text.find('\n', start);
      if (end == std::string::npos) end = t.text.size();
      const std::string line = t.text.substr(start, end - start);
      start = end + 1;
      const int32_t width = LineWidth(data, line);
      if (t.x - width / 2.0 >= kMargin && t.x + width / 2.0 <= kGuiWidth - kMargin) continue;
      faults.push_back(
          Where(sources.sprites, static_cast<size_t>(kFontSprite), sources) + ": the text " +
          t.name + " has the line \"" + line + "\", " + std::to_string(width) +
          " px wide in the sprite font: centred on x " + std::to_string(static_cast<int>(t.x)) +
          " it does not keep " + std::to_string(kMargin) + " px inside the " +
          std::to_string(kGuiWidth) + " px GUI");
    }
  }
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
  // The runner draws only visible instances: an object whose own code draws must be visible.
  for (size_t i = 0; i < data.objects.size(); ++i) {
    const builder::ObjectDef& o = data.objects[i];
    for (const builder::ObjectEventDef& e : o.events) {
      if (e.type != kDrawEvent || (e.number != 0 && e.number != 64 && e.number != 73)) continue;
      if (!o.visible)
        fault(sources.objects, i,
              "object " + o.name + " has a " +
                  (e.number == 0    ? "Draw"
                   : e.number == 64 ? "Draw GUI"
                                    : "Draw End") +
                  " event but is not visible");
      break;
    }
  }
  // Effects move themselves onto the layer named "effects": a room whose instances make effects
  // needs one, or its effects stay on their makers' layers, drawn among the things they mark.
  for (size_t r = 0; r < data.rooms.size(); ++r) {
    const builder::RoomDef& room = data.rooms[r];
    const auto creator = std::find_if(
        room.instances.begin(), room.instances.end(),
        [&](const builder::RoomInstanceDef& i) { return MakesEffects(data, i.object); });
    if (creator == room.instances.end()) continue;
    const bool effects =
        std::any_of(room.layers.begin(), room.layers.end(),
                    [](const builder::RoomLayerDef& l) { return l.name && *l.name == "effects"; });
    if (!effects)
      fault(sources.rooms, r,
            "room " + room.name + " holds " + Name(data, creator->object) +
                ", which makes effects: it needs a layer named \"effects\"");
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
  // The monsters read the player's position in every step without a guard, so a room that places
  // one needs a player.
  for (size_t r = 0; r < data.rooms.size(); ++r) {
    const builder::RoomDef& room = data.rooms[r];
    auto places = [&](int32_t object) {
      return std::any_of(room.instances.begin(), room.instances.end(),
                         [&](const builder::RoomInstanceDef& i) { return i.object == object; });
    };
    const bool monsters = places(tarnwick::OBJ_obj_mon_small) ||
                          places(tarnwick::OBJ_obj_mon_mid) || places(tarnwick::OBJ_obj_mon_big) ||
                          places(tarnwick::OBJ_obj_mon_test);
    if (monsters && !places(tarnwick::OBJ_obj_player))
      fault(sources.rooms, r, "room " + room.name + " places monsters but no obj_player");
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
  CheckFrontEndTexts(data, sources, faults);
  // Rooms outside the levels (whose own rules follow) that hold spawners, chests, pots or
  // monsters: a spawner makes its monster on the layer below its own, and the big monster its
  // bullets one below that; chests and pots drop their coins one layer below theirs. Each is lost
  // with "Specified layer does not exist" when that layer is missing.
  for (size_t r = 0; r < data.rooms.size(); ++r) {
    if (std::find(std::begin(kLevelRooms), std::end(kLevelRooms), static_cast<int32_t>(r)) !=
        std::end(kLevelRooms))
      continue;
    const builder::RoomDef& room = data.rooms[r];
    std::set<int32_t> ids;
    std::map<int32_t, int32_t> layerOf;
    for (const builder::RoomLayerDef& l : room.layers) {
      ids.insert(l.id);
      for (int32_t id : l.instance_ids)
        layerOf[id] = l.id;
    }
    std::set<std::string> said;
    auto below = [&](const builder::RoomInstanceDef& i, int32_t by, const char* what) {
      const auto at = layerOf.find(i.id);
      if (at == layerOf.end() || ids.count(at->second - by) != 0) return;
      const std::string text = "room " + room.name + " holds " + what + " on layer id " +
                               std::to_string(at->second) + " but no layer of id " +
                               std::to_string(at->second - by) + " under it";
      if (said.insert(text).second) fault(sources.rooms, r, text);
    };
    for (const builder::RoomInstanceDef& i : room.instances) {
      if (i.object == tarnwick::OBJ_obj_Spawner) {
        below(i, 1, "obj_Spawner");
        below(i, 2, "obj_Spawner");
      }
      if (i.object == tarnwick::OBJ_obj_chest) below(i, 1, "obj_chest");
      if (i.object == tarnwick::OBJ_obj_pot) below(i, 1, "obj_pot");
    }
  }
  // A meteor falls 12 px a step and tests only where it lands: a mask shorter than that lets it
  // pass through thin walls and players.
  {
    const builder::SpriteDef* m = MaskOf(data, tarnwick::OBJ_obj_meteor);
    const int32_t height = m != nullptr ? m->bbox_bottom - m->bbox_top + 1 : 0;
    if (height < 12)
      fault(sources.objects, static_cast<size_t>(tarnwick::OBJ_obj_meteor),
            "obj_meteor's mask is " + std::to_string(height) +
                " px tall, less than its 12 px step");
  }
  // The level rooms.
  for (size_t n = 0; n < std::size(kLevelRooms); ++n) {
    const auto r = static_cast<size_t>(kLevelRooms[n]);
    if (r >= data.rooms.size()) {
      fault(sources.rooms, r,
            "room " + std::to_string(r) + " (level " + std::to_string(n + 1) + ") is missing");
      continue;
    }
    CheckLevelRoom(data, r, static_cast<int32_t>(n + 1),
                   [&](const std::string& text) { fault(sources.rooms, r, text); });
  }
  return faults;
}

}  // namespace gamecheck
