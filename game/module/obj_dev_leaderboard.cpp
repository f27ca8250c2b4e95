// obj_dev_leaderboard, the driver of the game's two online clients: its Create hands the online
// configuration's credentials to the OAuth2 client and the leaderboard client and starts both;
// every step it keeps the OAuth2 token alive; it is the game's one receiver of Async HTTP and
// Async Networking events, which it hands to the clients (the OAuth2 client first). The first
// room places it, and it is persistent, so it lives for the whole game.
//
// The game's API token travels only as the leaderboard requests' "Game-Token": the OAuth2 access
// token stays unset until a sign-in brings one, so no leaderboard request carries the game's
// credential as a bearer token.
#include "online_config.h"
#include "script_kit.h"

namespace tarnwick {

// PreCreate: the parent's PreCreate, when the object has a parent.
TARNWICK_PRE_CREATE(obj_dev_leaderboard)

RValue* tkl_Object_obj_dev_leaderboard_Create_0(CInstance* self, CInstance* other, RValue* result,
                                                int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_dev_leaderboard_Create_0", self, result);
  const OnlineConfig& config = Online_Config();
  RValue ignored;
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_jx31_set_game_api_token, self, other, ignored,
                         compiled::String(config.gameApiToken.c_str()));
  frame.Line(3);
  compiled::CallCompiled(tkl_Script_jx31_oauth2_init, self, other, ignored,
                         compiled::String(config.clientId.c_str()),
                         compiled::String(config.clientSecret.c_str()));
  frame.Line(4);
  compiled::CallCompiled(tkl_Script_jx31_leaderboards_init, self, other, ignored,
                         compiled::GetBuiltin(self, SLOT_BV_undefined));
  return result;
}

RValue* tkl_Object_obj_dev_leaderboard_Step_0(CInstance* self, CInstance* other, RValue* result,
                                              int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_dev_leaderboard_Step_0", self, result);
  frame.Line(1);
  RValue ignored;
  compiled::CallCompiled(tkl_Script_jx31_oauth2_keepalive, self, other, ignored);
  return result;
}

// Async HTTP: each client acts only on the answers to its own requests.
RValue* tkl_Object_obj_dev_leaderboard_Other_62(CInstance* self, CInstance* other, RValue* result,
                                                int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_dev_leaderboard_Other_62", self, result);
  RValue ignored;
  frame.Line(1);
  compiled::CallCompiled(tkl_Script_jx31_oauth2_http, self, other, ignored);
  frame.Line(2);
  compiled::CallCompiled(tkl_Script_jx31_leaderboards_http, self, other, ignored);
  return result;
}

RValue* tkl_Object_obj_dev_leaderboard_Other_68(CInstance* self, CInstance* other, RValue* result,
                                                int32_t, RValue**) {
  compiled::Frame frame("tkl_Object_obj_dev_leaderboard_Other_68", self, result);
  frame.Line(1);
  RValue ignored;
  compiled::CallCompiled(tkl_Script_jx31_oauth2_networking, self, other, ignored);
  return result;
}

}  // namespace tarnwick
