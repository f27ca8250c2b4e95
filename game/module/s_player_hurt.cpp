// The script asset s_player_hurt: the damage a hazard deals to the player on contact, run in the
// hazard's scope, and the asset's top-level code, which binds it to its global.
#include <cmath>

#include "game_assets.h"
#include "script_kit.h"

namespace tarnwick {

namespace {

const RValue kPlayer = RValue_Real(OBJ_obj_player);

// `obj_player.variable`: the first active player's value.
RValue Player(int32_t id) {
  return compiled::GetOn(kPlayer, id);
}
// `obj_player.variable = value`: every active player.
void SetPlayer(int32_t id, const RValue& value) {
  compiled::SetOn(kPlayer, id, value);
}

}  // namespace

// s_player_hurt(width, height, knock, damage, x_offset, y_offset): when the rectangle centred on
// the caller (moved by the offsets) meets a player that can be hurt, the player is thrown up and
// away from the caller, loses one point of the global health whatever `damage` says, flashes red
// and gets a hit effect on the caller's layer. The caller's arguments are never changed.
RValue* tkl_Script_s_player_hurt(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                 RValue** args) {
  compiled::Frame frame("tkl_Script_s_player_hurt", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_s_player_hurt);
  // A private copy of six positions; those the caller left out read as undefined.
  RValue arg[6];
  for (int32_t i = 0; i < 6; ++i)
    arg[i] = compiled::Arg(argc, args, i);

  frame.Line(3);
  const RValue x = compiled::GetBuiltin(self, SLOT_BV_x);
  const RValue y = compiled::GetBuiltin(self, SLOT_BV_y);
  const RValue cx = x + arg[4], cy = y + arg[5];
  const RValue halfW = arg[0] / 2.0, halfH = arg[1] / 2.0;
  const RValue left = cx - halfW, top = cy - halfH, right = cx + halfW, bottom = cy + halfH;

  frame.Line(8);
  RValue found;
  compiled::CallBuiltin(self, other, found, SLOT_FN_collision_rectangle, left, top, right, bottom,
                        kPlayer, kit::kOne, kit::kZero);
  if (!RValue_ToBool(found)) return result;
  if (Player(VAR_action) == int64_t{6}) return result;
  if (!(Player(VAR_i_frame) == 0)) return result;
  if (RValue_ToBool(Player(VAR_is_dead))) return result;
  if (RValue_ToBool(compiled::GetGlobal(VAR_cut_scene))) return result;
  if (!RValue_ToBool(compiled::GetGlobal(VAR_can_move))) return result;
  if (Player(VAR_action) == int64_t{5}) return result;

  frame.Line(10);
  SetPlayer(VAR_action, RValue_Int64(6));
  frame.Line(11);
  SetPlayer(VAR_ground, kit::kZero);
  frame.Line(12);
  SetPlayer(VAR_knock_back, arg[2]);
  // The launch speed: the knock-back, at least 2; knock_back keeps the value as passed.
  frame.Line(13);
  RValue launch = arg[2];
  if (launch < 2) launch = RValue_Real(2);
  frame.Line(14);
  SetPlayer(VAR_vsp, RValue_Real(-RValue_ToReal(launch)));
  frame.Line(15);
  RValue side;
  compiled::CallBuiltin(self, other, side, SLOT_FN_sign,
                        kit::BuiltinOn(kPlayer, SLOT_BV_x) - compiled::GetBuiltin(self, SLOT_BV_x));
  if (!(side == 0))
    SetPlayer(VAR_hsp, side * launch);
  else
    SetPlayer(VAR_hsp, launch);
  frame.Line(18);
  compiled::SetGlobal(VAR_hp, compiled::GetGlobal(VAR_hp) - 1);
  frame.Line(19);
  SetPlayer(VAR_hit_fade, kit::kOne);
  frame.Line(20);
  {
    RValue voice;
    compiled::CallBuiltin(self, other, voice, SLOT_FN_audio_play_sound, RValue_Real(7),
                          RValue_Real(10), kit::kZero);
  }
  frame.Line(21);
  RValue effect;
  compiled::CallBuiltin(self, other, effect, SLOT_FN_instance_create_layer,
                        kit::BuiltinOn(kPlayer, SLOT_BV_x), kit::BuiltinOn(kPlayer, SLOT_BV_y),
                        compiled::GetBuiltin(self, SLOT_BV_layer), RValue_Real(OBJ_obj_effect));
  frame.Line(22);
  compiled::SetOn(effect, SLOT_BV_sprite_index.id, RValue_Real(65));
  frame.Line(23);
  compiled::SetOn(effect, SLOT_BV_image_xscale.id, Player(VAR_xdir));
  return result;
}

// The asset's top-level code: the function's method value in the global of its name.
RValue* tkl_GlobalScript_s_player_hurt(CInstance* self, CInstance*, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_GlobalScript_s_player_hurt", self, result);
  frame.Line(1);
  kit::BindGlobal(self, VAR_s_player_hurt, tkl_Script_s_player_hurt);
  return result;
}

}  // namespace tarnwick
