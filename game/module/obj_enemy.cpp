// The object obj_enemy: the parent of the monsters. Its Create gives every monster the shared
// body rectangle, hit points, hurt state, knock-back, hit flash, contact strength and coin range;
// its Step takes sword and hurt-box hits, counts the invulnerable steps down, hurts the player on
// contact and fades the flash; its Destroy counts the kill, pays out the coins and leaves a burst.
#include <algorithm>
#include <cmath>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

using compiled::CallBuiltin;

constexpr int32_t kHitSound = 26;
constexpr int32_t kDeathBurstSprite = 60;
// Invulnerable steps after any hit.
constexpr double kInvulnerable = 8;

const RValue kPlayer = RValue_Real(OBJ_obj_player);
const RValue kAttack = RValue_Real(OBJ_obj_attack);
const RValue kHurtBox = RValue_Real(OBJ_obj_hurt_box);

using kit::V;
using kit::True;
using kit::Set;
using kit::X;
using kit::Y;
using kit::Exists;
// The body rectangle (width x height centred on the position) against the object's bounding
// boxes, self left out: whether any instance meets it.
bool BodyMeets(CInstance* self, CInstance* other, const RValue& object) {
  const RValue halfW = V(self, VAR_width) / 2.0, halfH = V(self, VAR_height) / 2.0;
  const RValue x = X(self), y = Y(self);
  RValue found;
  CallBuiltin(self, other, found, SLOT_FN_collision_rectangle, x - halfW, y - halfH, x + halfW,
              y + halfH, object, kit::kZero, kit::kOne);
  return RValue_ToBool(found);
}
// `sign(x - reference) > 0 ? knock : -knock`: away from the reference, left when level with it.
RValue Away(CInstance* self, CInstance* other, const RValue& referenceX) {
  RValue side;
  CallBuiltin(self, other, side, SLOT_FN_sign, X(self) - referenceX);
  const RValue& knock = V(self, VAR_knock);
  return kit::Greater(side, kit::kZero) ? knock : RValue_Real(0) - knock;
}

}  // namespace

TARNWICK_PRE_CREATE(obj_enemy)

// Create: the shared enemy values; monsters overwrite some of them after this runs.
RValue* tkl_Object_obj_enemy_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Object_obj_enemy_Create_0", self, result);
  frame.Line(1);
  Set(self, VAR_width, 48);
  Set(self, VAR_height, 48);
  Set(self, VAR_hp_max, 9);
  Set(self, VAR_hp, V(self, VAR_hp_max));
  frame.Line(5);
  Set(self, VAR_hurt, 0);
  Set(self, VAR_i_frame, 0);
  Set(self, VAR_knock, 0);
  Set(self, VAR_hit_id, 0);
  Set(self, VAR_push_back, 2);
  Set(self, VAR_damage, 2);
  frame.Line(11);
  Set(self, VAR_hsp, 0);
  Set(self, VAR_vsp, 0);
  Set(self, VAR_hit_fade, 0);
  Set(self, VAR_ground, 1);
  Set(self, VAR_drop_min, 0);
  Set(self, VAR_drop_max, 2);
  return result;
}

// Step: hits from the sword and from hurt boxes, the invulnerable steps, contact damage, the
// flash's fade and the floor of the hit points. It moves nothing: the monster applies the speeds.
RValue* tkl_Object_obj_enemy_Step_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Object_obj_enemy_Step_0", self, result);
  RValue ignored;
  // A swing takes effect once per swing: a swing whose id was the last to damage this enemy only
  // makes it hurt again (with the sound), without damage, knock-back or flash.
  frame.Line(1);
  if (BodyMeets(self, other, kAttack) && !True(self, VAR_hurt) &&
      kit::Greater(V(self, VAR_hp), kit::kZero) &&
      !RValue_ToBool(compiled::GetOn(kPlayer, VAR_is_dead))) {
    frame.Line(2);
    Set(self, VAR_hurt, 1);
    Set(self, VAR_i_frame, kInvulnerable);
    frame.Line(4);
    CallBuiltin(self, other, ignored, SLOT_FN_audio_play_sound, RValue_Real(kHitSound),
                RValue_Real(10), kit::kZero);
    frame.Line(5);
    if (Exists(self, other, kAttack)) {
      frame.Line(6);
      Set(self, VAR_knock, 2);
      frame.Line(7);
      const RValue realid = compiled::GetOn(kAttack, VAR_realid);
      if (!(V(self, VAR_hit_id) == realid)) {
        frame.Line(8);
        Set(self, VAR_hit_id, realid);
        frame.Line(9);
        Set(self, VAR_hsp, Away(self, other, kit::BuiltinOn(kPlayer, SLOT_BV_x)));
        frame.Line(10);
        Set(self, VAR_vsp, RValue_Real(0) - V(self, VAR_knock) / 2.0);
        frame.Line(11);
        Set(self, VAR_ground, 0);
        frame.Line(12);
        Set(self, VAR_hp, V(self, VAR_hp) - compiled::GetOn(kAttack, VAR_apower));
        frame.Line(13);
        Set(self, VAR_hit_fade, 1);
        frame.Line(14);
        compiled::SetOn(kPlayer, VAR_attack_connect, kit::kOne);
      }
    }
  }
  // A hurt box hits in every step of overlap, hurt or not; the knock-back points away from the
  // nearest box, which need not be the one that overlaps.
  frame.Line(19);
  if (BodyMeets(self, other, kHurtBox) && kit::Greater(V(self, VAR_hp), kit::kZero)) {
    frame.Line(20);
    Set(self, VAR_hurt, 1);
    Set(self, VAR_i_frame, kInvulnerable);
    Set(self, VAR_knock, 3);
    frame.Line(23);
    RValue nearest;
    CallBuiltin(self, other, nearest, SLOT_FN_instance_nearest, X(self), Y(self), kHurtBox);
    frame.Line(24);
    Set(self, VAR_hsp, Away(self, other, kit::BuiltinOn(nearest, SLOT_BV_x)));
    frame.Line(25);
    Set(self, VAR_vsp, RValue_Real(0) - V(self, VAR_knock));
    frame.Line(26);
    Set(self, VAR_ground, 0);
    frame.Line(27);
    Set(self, VAR_hp, V(self, VAR_hp) - 3);
    frame.Line(28);
    Set(self, VAR_hit_fade, 1);
  }
  frame.Line(31);
  if (True(self, VAR_hurt)) {
    if (kit::Greater(V(self, VAR_i_frame), kit::kZero))
      Set(self, VAR_i_frame, V(self, VAR_i_frame) - 1);
    else
      Set(self, VAR_hurt, 0);
  }
  // Contact: the player-hurt script decides whether the player can be hurt now.
  frame.Line(37);
  if (!True(self, VAR_hurt) && kit::Greater(V(self, VAR_hp), kit::kZero) &&
      Exists(self, other, kPlayer)) {
    frame.Line(38);
    compiled::CallCompiled(tkl_Script_s_player_hurt, self, other, ignored, V(self, VAR_width),
                           V(self, VAR_height), V(self, VAR_push_back), V(self, VAR_damage),
                           kit::kZero, kit::kZero);
  }
  frame.Line(41);
  if (kit::Greater(V(self, VAR_hit_fade), kit::kZero))
    Set(self, VAR_hit_fade, V(self, VAR_hit_fade) - RValue_Real(0.05));
  frame.Line(43);
  if (V(self, VAR_hp) < 0) Set(self, VAR_hp, 0);
  return result;
}

// Destroy: the kill counts whatever the hit points; coins only for an enemy whose hit points are
// used up (a big monster lost below the room pays nothing); the burst faces as the enemy did.
RValue* tkl_Object_obj_enemy_Destroy_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Object_obj_enemy_Destroy_0", self, result);
  RValue temp;
  frame.Line(1);
  CallBuiltin(self, other, temp, SLOT_FN_random, V(self, VAR_drop_max) - V(self, VAR_drop_min));
  RValue count;
  CallBuiltin(self, other, count, SLOT_FN_round, V(self, VAR_drop_min) + temp);
  frame.Line(2);
  CallBuiltin(self, other, temp, SLOT_FN_max, count, kit::kZero);
  // The repeat count: whole coins, a count that is no finite number gives none.
  const double coins = RValue_ToReal(temp);
  const int64_t n = std::isfinite(coins) && coins > 0 ? static_cast<int64_t>(std::min(coins, 1e6))
                                                      : 0;
  for (int64_t i = 0; i < n; ++i) {
    frame.Line(3);
    if (kit::LessEq(V(self, VAR_hp), kit::kZero)) {
      frame.Line(4);
      CallBuiltin(self, other, temp, SLOT_FN_instance_create_layer, X(self), Y(self),
                  compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_gold));
    }
  }
  frame.Line(6);
  compiled::SetOn(kPlayer, VAR_killed, compiled::GetOn(kPlayer, VAR_killed) + 1);
  frame.Line(7);
  RValue effect;
  CallBuiltin(self, other, effect, SLOT_FN_instance_create_layer, X(self), Y(self),
              compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect));
  frame.Line(8);
  compiled::SetOn(effect, SLOT_BV_sprite_index.id, RValue_Real(kDeathBurstSprite));
  frame.Line(9);
  compiled::SetOn(effect, SLOT_BV_image_xscale.id,
                  compiled::GetBuiltin(self, SLOT_BV_image_xscale));
  return result;
}

}  // namespace tarnwick
