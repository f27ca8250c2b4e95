// The script asset jx31_leaderboards: the online leaderboard client. Start-up and its three
// globals (the client-wide callback, the request table, the game's API token), the tagged debug
// print, the three requests (post a score, the player's own scores, a whole board), the Async
// HTTP handler that matches answers to requests and runs the callbacks, the token accessors,
// and the asset's top-level code that publishes the scripts under global names.
//
// Request records: one ds_map per request in flight, filed in the request table under the id
// `http_request` returned. A record holds "url", "method" and, for the two GETs, "callback";
// never a credential, never the header map (destroyed as soon as the request is made). The
// handler removes a record and destroys its map once the request's final event (any status but
// the progress status 1) is handled, so the table holds only requests still in flight.
#include <string>
#include <utility>
#include <vector>

#include "data/ds.h"
#include "leaderboards.h"
#include "oauth2_support.h"
#include "online_config.h"
#include "runtime/error.h"
#include "script_kit.h"

namespace tarnwick {

using compiled::Arg;
using compiled::CallBuiltin;
using compiled::CallCompiled;

namespace {

constexpr const char* kNotOurs = "HTTP request is not of Leaderboards variant.";
constexpr const char* kWentWrong = "Something went wrong with request.";
constexpr const char* kRequestSent = "Request sent to Leaderboards API";

// Final outcomes not read yet, oldest first (at most kLeaderboardOutcomesKept).
std::vector<std::pair<double, LeaderboardOutcome>> g_outcomes;

void KeepOutcome(const RValue& id, bool succeeded) {
  const uint32_t kind = id.Kind();
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL)
    return;  // no request id: nobody can ask for it
  const double key = RValue_ToReal(id);
  if (g_outcomes.size() >= kLeaderboardOutcomesKept) g_outcomes.erase(g_outcomes.begin());
  g_outcomes.emplace_back(key, succeeded ? LeaderboardOutcome::kSucceeded
                                         : LeaderboardOutcome::kFailed);
}

// A built-in's answer as a truth value.
bool Truth(const RValue& value) {
  return RValue_ToBool(value);
}

// is_string, is_undefined, ... of one value, as a truth value.
bool Is(CInstance* self, CInstance* other, const NameSlot& test, const RValue& value) {
  RValue answer;
  CallBuiltin(self, other, answer, test, value);
  return Truth(answer);
}

// string(value).
RValue Text(CInstance* self, CInstance* other, const RValue& value) {
  RValue text;
  CallBuiltin(self, other, text, SLOT_FN_string, value);
  return text;
}

// Percent-encoding for a form value (application/x-www-form-urlencoded) and for one path
// segment, so outside text (a score's text, a board id, meta JSON) can add no form field and no
// path step.
RValue Encode(const RValue& text) {
  return RValue_String(oauth2::PercentEncode(RValue_StringOrEmpty(text)).c_str());
}

using kit::MapIndex;

// value >= n as a script comparison (undefined is never at or above a number).
bool AtLeast(const RValue& value, double n) {
  const RValue bound = RValue_Real(n);
  const int32_t r = RValue_Compare(&value, &bound, Math_GetEpsilon(), true);
  return r == 0 || r == 1;
}

// jx31_debug(args...), its result dropped.
template <typename... A>
void Debug(CInstance* self, CInstance* other, const A&... args) {
  RValue ignored;
  CallCompiled(tkl_Script_jx31_debug, self, other, ignored, args...);
}

enum class RequestKind { kScore, kMyScores, kWholeBoard };

// The three requests share one road: both credentials must be strings, then the header map,
// the body (a score's form), the request, its record and the debug line. `line` is the line of
// the script's declaration; statements follow it.
RValue* SendRequest(RequestKind kind, compiled::Frame& frame, int32_t line, CInstance* self,
                    CInstance* other, RValue* result, int32_t argc, RValue** args) {
  const RValue& access = compiled::GetGlobal(VAR_jx31_oauth2_access_token);
  const RValue& requests = compiled::GetGlobal(VAR_jx31_leaderboards_requests);
  RValue ignored;
  frame.Line(line + 2);
  if (!Is(self, other, SLOT_FN_is_string, access)) {
    frame.Line(line + 3);
    CallBuiltin(self, other, ignored, SLOT_FN_show_error,
                RValue_String("jx31-leaderboards-kit: OAuth2 Access token is required."),
                kit::kOne);
  }
  frame.Line(line + 6);
  RValue token;
  CallCompiled(tkl_Script_jx31_get_game_api_token, self, other, token);
  if (!Is(self, other, SLOT_FN_is_string, token)) {
    frame.Line(line + 7);
    CallBuiltin(self, other, ignored, SLOT_FN_show_error,
                RValue_String("jx31-leaderboards-kit: Game API Token is required."), kit::kOne);
  }

  frame.Line(line + 11);
  const std::string base = Online_Config().serviceAddress + "/api/v4/leaderboards/";
  RValue url = RValue_String(base.c_str());
  url += Encode(Text(self, other, Arg(argc, args, 0)));
  if (kind == RequestKind::kScore) url += "/scores";
  if (kind == RequestKind::kMyScores) url += "/me";

  frame.Line(line + 13);
  RValue headers;
  CallBuiltin(self, other, headers, SLOT_FN_ds_map_create);
  frame.Line(line + 14);
  RValue agent = RValue_String("tarnwick:");
  agent += compiled::GetBuiltin(self, SLOT_BV_game_display_name);
  agent += ":";
  agent += "1.0.0.0";
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("User-Agent"),
              agent);
  frame.Line(line + 15);
  RValue bearer = RValue_String("Bearer ");
  bearer += Text(self, other, access);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("Authorization"),
              bearer);
  if (kind == RequestKind::kScore) {
    frame.Line(line + 16);
    CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("Content-Type"),
                RValue_String("application/x-www-form-urlencoded"));
  }
  frame.Line(line + 17);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("Accept"),
              RValue_String("application/json"));
  frame.Line(line + 18);
  RValue gameToken;
  CallCompiled(tkl_Script_jx31_get_game_api_token, self, other, gameToken);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("Game-Token"),
              gameToken);

  RValue body = RValue_String("");
  if (kind == RequestKind::kScore) {
    frame.Line(line + 21);
    body = RValue_String("value=");
    body += Encode(Text(self, other, Arg(argc, args, 1)));
    // Meta data only with exactly three arguments: a struct's JSON, or the JSON of the ds_map a
    // number names (that map is then destroyed).
    if (argc == 3) {
      const RValue& meta = Arg(argc, args, 2);
      frame.Line(line + 24);
      if (Is(self, other, SLOT_FN_is_struct, meta)) {
        frame.Line(line + 25);
        RValue json;
        CallBuiltin(self, other, json, SLOT_FN_json_stringify, meta);
        body += "&meta=";
        body += Encode(json);
      } else {
        frame.Line(line + 27);
        RValue exists;
        if (Is(self, other, SLOT_FN_is_real, meta))
          CallBuiltin(self, other, exists, SLOT_FN_ds_exists, meta, kit::kOne);
        if (Truth(exists)) {
          frame.Line(line + 28);
          RValue json;
          CallBuiltin(self, other, json, SLOT_FN_json_encode, meta);
          body += "&meta=";
          body += Encode(Text(self, other, json));
          frame.Line(line + 29);
          CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, meta);
        }
      }
    }
  }

  frame.Line(line + 34);
  const RValue method = RValue_String(kind == RequestKind::kScore ? "POST" : "GET");
  RValue id;
  CallBuiltin(self, other, id, SLOT_FN_http_request, url, method, headers, body);
  if (id < 0) {
    // Refused (the address is neither http nor https): nothing was sent, so nothing is filed.
    frame.Line(line + 36);
    CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, headers);
    *result = id;
    return result;
  }

  frame.Line(line + 39);
  RValue record;
  CallBuiltin(self, other, record, SLOT_FN_ds_map_create);
  frame.Line(line + 40);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, record, RValue_String("url"), url);
  frame.Line(line + 41);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, record, RValue_String("method"), method);
  if (kind != RequestKind::kScore) {
    frame.Line(line + 43);
    const RValue& callback = Arg(argc, args, 1);
    if (!Is(self, other, SLOT_FN_is_undefined, callback)) {
      frame.Line(line + 44);
      CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, record, RValue_String("callback"),
                  callback);
    }
  }
  frame.Line(line + 47);
  // A record the table already holds one under stays out of it: nothing would reach it again.
  if (!DsMap_AddValue(MapIndex(requests), id, record))
    CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, record);

  frame.Line(line + 50);
  if (kind == RequestKind::kScore)
    Debug(self, other, RValue_String(kRequestSent), url, body);
  else
    Debug(self, other, RValue_String(kRequestSent), url);
  frame.Line(line + 53);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, headers);
  frame.Line(line + 55);
  *result = id;
  return result;
}

}  // namespace

LeaderboardOutcome Leaderboards_TakeOutcome(double id) {
  for (auto it = g_outcomes.begin(); it != g_outcomes.end(); ++it) {
    if (it->first != id) continue;
    const LeaderboardOutcome outcome = it->second;
    g_outcomes.erase(it);
    return outcome;
  }
  return LeaderboardOutcome::kPending;
}

// jx31_leaderboards_init(callback): checks that the OAuth2 client is part of the game (unless in
// debug mode), makes the globals, keeps a client-wide callback when one is given.
RValue* tkl_Script_jx31_leaderboards_init(CInstance* self, CInstance* other, RValue* result,
                                          int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_init", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_init);
  RValue ignored;
  frame.Line(15);
  RValue oauth2;
  CallBuiltin(self, other, oauth2, SLOT_FN_asset_get_index, RValue_String("jx31_oauth2_init"));
  if (!Truth(oauth2)) {
    frame.Line(16);
    if (!Truth(compiled::GetBuiltin(self, SLOT_BV_debug_mode))) {
      frame.Line(17);
      CallBuiltin(self, other, ignored, SLOT_FN_show_error,
                  RValue_String("jx31-leaderboards-kit: OAuth2 Library is required."),
                  kit::kOne);
    }
  }
  frame.Line(21);
  CallCompiled(tkl_Script_jx31_leaderboards_globals, self, other, ignored);
  frame.Line(23);
  const RValue& callback = Arg(argc, args, 0);
  if (!Is(self, other, SLOT_FN_is_undefined, callback)) {
    frame.Line(24);
    compiled::SetGlobal(VAR_jx31_leaderboards_callback, callback);
  }
  frame.Line(27);
  CallCompiled(tkl_Script_jx31_leaderboards_macros, self, other, ignored);
  frame.Line(29);
  Debug(self, other, RValue_String("Leaderboards functionality initialized."));
  return result;
}

// jx31_leaderboards_macros(): the client has no constants of its own.
RValue* tkl_Script_jx31_leaderboards_macros(CInstance* self, CInstance*, RValue* result, int32_t,
                                            RValue**) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_macros", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_macros);
  return result;
}

// jx31_leaderboards_globals(): no callback, a new request table, and -1 for a token nobody set.
// An earlier table goes with its records: answers to its requests are no longer the client's.
RValue* tkl_Script_jx31_leaderboards_globals(CInstance* self, CInstance* other, RValue* result,
                                             int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_globals", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_globals);
  g_outcomes.clear();
  frame.Line(42);
  compiled::SetGlobal(VAR_jx31_leaderboards_callback, RValue_Real(-1));
  frame.Line(43);
  RValue table;
  CallBuiltin(self, other, table, SLOT_FN_ds_map_create);
  // The old table goes once the new one is made, so the two never share an index.
  kit::FreeRequestTable(self, other, VAR_jx31_leaderboards_requests);
  compiled::SetGlobal(VAR_jx31_leaderboards_requests, table);
  frame.Line(45);
  RValue exists;
  CallBuiltin(self, other, exists, SLOT_FN_variable_global_exists,
              RValue_String("jx31_game_api_token"));
  if (!Truth(exists)) {
    frame.Line(46);
    compiled::SetGlobal(VAR_jx31_game_api_token, RValue_Real(-1));
  }
  return result;
}

// jx31_leaderboards_add_score(board, score, meta): POST of the score's form to the board.
RValue* tkl_Script_jx31_leaderboards_add_score(CInstance* self, CInstance* other, RValue* result,
                                               int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_add_score", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_add_score);
  return SendRequest(RequestKind::kScore, frame, 56, self, other, result, argc, args);
}

// jx31_leaderboards_get_my_scores(board, callback): GET of the player's own scores.
RValue* tkl_Script_jx31_leaderboards_get_my_scores(CInstance* self, CInstance* other,
                                                   RValue* result, int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_get_my_scores", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_get_my_scores);
  return SendRequest(RequestKind::kMyScores, frame, 118, self, other, result, argc, args);
}

// jx31_leaderboards_get_all_scores(board, callback): GET of the whole board.
RValue* tkl_Script_jx31_leaderboards_get_all_scores(CInstance* self, CInstance* other,
                                                    RValue* result, int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_get_all_scores", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_get_all_scores);
  return SendRequest(RequestKind::kWholeBoard, frame, 162, self, other, result, argc, args);
}

// jx31_leaderboards_http(): the Async HTTP handler. Answers to requests the table does not hold
// are not the client's; a progress event leaves the record; a final event removes it and keeps
// the outcome. A 2xx answer whose body parses goes to the record's callback, then to the
// client-wide one, as (answer, id). A body that does not parse (an HTML page, "OK", null) is a
// failed request, not the end of the game.
RValue* tkl_Script_jx31_leaderboards_http(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_leaderboards_http", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_leaderboards_http);
  const RValue& requests = compiled::GetGlobal(VAR_jx31_leaderboards_requests);
  RValue ignored;
  frame.Line(215);
  const RValue load = compiled::GetBuiltin(self, SLOT_BV_async_load);
  RValue id;
  CallBuiltin(self, other, id, SLOT_FN_ds_map_find_value, load, RValue_String("id"));
  frame.Line(217);
  RValue exists;
  CallBuiltin(self, other, exists, SLOT_FN_ds_exists, requests, kit::kOne);
  if (!Truth(exists)) {
    frame.Line(218);
    CallBuiltin(self, other, ignored, SLOT_FN_show_error,
                RValue_String("jx31-leaderboards-kit: Requests ds_map doesn't exist."),
                kit::kOne);
  }
  frame.Line(221);
  RValue size;
  CallBuiltin(self, other, size, SLOT_FN_ds_map_size, requests);
  if (size == 0) {
    frame.Line(222);
    Debug(self, other, RValue_String(kNotOurs), id);
    return result;
  }
  frame.Line(227);
  RValue record;
  CallCompiled(tkl_Script_jx31_retrieve_request, self, other, record, requests, id);
  frame.Line(229);
  if (Is(self, other, SLOT_FN_is_undefined, record)) {
    frame.Line(230);
    Debug(self, other, RValue_String(kNotOurs), id);
    return result;
  }
  frame.Line(236);
  RValue httpStatus;
  CallBuiltin(self, other, httpStatus, SLOT_FN_ds_map_find_value, load,
              RValue_String("http_status"));
  frame.Line(237);
  RValue status;
  CallBuiltin(self, other, status, SLOT_FN_ds_map_find_value, load, RValue_String("status"));
  frame.Line(238);
  RValue text;
  CallBuiltin(self, other, text, SLOT_FN_ds_map_find_value, load, RValue_String("result"));

  // The request has ended: its record leaves the table and its map goes.
  auto finish = [&](bool succeeded) {
    CallBuiltin(self, other, ignored, SLOT_FN_ds_map_delete, requests, id);
    CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, record);
    KeepOutcome(id, succeeded);
  };

  frame.Line(241);
  if (status < 0) {
    frame.Line(242);
    Debug(self, other, RValue_String(kWentWrong), httpStatus, status, text);
    finish(false);
    return result;
  }
  frame.Line(247);
  if (status == 1) {
    frame.Line(248);
    Debug(self, other, RValue_String("Content is being downloaded."), httpStatus, status, text);
    return result;
  }
  frame.Line(253);
  if (httpStatus < 200 || AtLeast(httpStatus, 300)) {
    frame.Line(254);
    Debug(self, other, RValue_String("Non-successful response."), httpStatus, status, text);
    finish(false);
    return result;
  }
  frame.Line(260);
  RValue answer;
  bool parsed = true;
  try {
    CallBuiltin(self, other, answer, SLOT_FN_json_parse, text);
  } catch (const KZTKLException&) {
    parsed = false;
  }
  if (!parsed || Is(self, other, SLOT_FN_is_undefined, answer)) {
    Debug(self, other, RValue_String(kWentWrong), httpStatus, status, text);
    finish(false);
    return result;
  }
  frame.Line(262);
  Debug(self, other, RValue_String("Successful response received."), httpStatus, text, answer);
  frame.Line(265);
  RValue callback;
  CallBuiltin(self, other, callback, SLOT_FN_ds_map_find_value, record, RValue_String("callback"));
  finish(true);
  if (!Is(self, other, SLOT_FN_is_undefined, callback)) {
    RValue known;
    CallBuiltin(self, other, known, SLOT_FN_script_exists, callback);
    if (Truth(known)) {
      frame.Line(266);
      CallBuiltin(self, other, ignored, SLOT_FN_script_execute, callback, answer, id);
    }
  }
  frame.Line(269);
  const RValue clientCallback = compiled::GetGlobal(VAR_jx31_leaderboards_callback);
  RValue known;
  CallBuiltin(self, other, known, SLOT_FN_script_exists, clientCallback);
  if (Truth(known)) {
    frame.Line(270);
    CallBuiltin(self, other, ignored, SLOT_FN_script_execute, clientCallback, answer, id);
  }
  return result;
}

// jx31_debug(args...): in debug mode one console message, the tag line "jx31:" and a numbered
// line per argument; otherwise nothing, and the result -1.
RValue* tkl_Script_jx31_debug(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                              RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_debug", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_debug);
  frame.Line(283);
  if (!Truth(compiled::GetBuiltin(self, SLOT_BV_debug_mode))) {
    frame.Line(284);
    *result = RValue_Real(-1);
    return result;
  }
  frame.Line(287);
  RValue log = RValue_String("");
  frame.Line(288);
  RValue index = RValue_Real(0);
  for (int32_t i = 0; i < argc; ++i) {
    frame.Line(290);
    const RValue argumentText = Text(self, other, *args[i]);
    RValue line = RValue_String("(");
    line += Text(self, other, index);
    line += ") ";
    line += argumentText;
    line += "\n";
    log += line;
    frame.Line(291);
    index += 1;
  }
  frame.Line(294);
  RValue message = RValue_String("jx31:\n");
  message += log;
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_show_debug_message, message);
  return result;
}

// jx31_retrieve_request(table, id): the record filed under id, or undefined.
RValue* tkl_Script_jx31_retrieve_request(CInstance* self, CInstance* other, RValue* result,
                                         int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_retrieve_request", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_retrieve_request);
  frame.Line(307);
  CallBuiltin(self, other, *result, SLOT_FN_ds_map_find_value, Arg(argc, args, 0),
              Arg(argc, args, 1));
  return result;
}

// jx31_get_game_api_token(): the token global when it holds a value, else undefined.
RValue* tkl_Script_jx31_get_game_api_token(CInstance* self, CInstance* other, RValue* result,
                                           int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_get_game_api_token", self, result);
  const RValue& token = compiled::GetGlobal(VAR_jx31_game_api_token);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_get_game_api_token);
  frame.Line(314);
  RValue exists;
  CallBuiltin(self, other, exists, SLOT_FN_variable_global_exists,
              RValue_String("jx31_game_api_token"));
  if (Truth(exists)) {
    frame.Line(318);
    *result = token;
  } else {
    frame.Line(315);
    *result = compiled::GetBuiltin(self, SLOT_BV_undefined);
  }
  return result;
}

// jx31_set_game_api_token(token): stores its argument (undefined without one), unchecked.
RValue* tkl_Script_jx31_set_game_api_token(CInstance* self, CInstance*, RValue* result,
                                           int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_set_game_api_token", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_set_game_api_token);
  frame.Line(325);
  compiled::SetGlobal(VAR_jx31_game_api_token, Arg(argc, args, 0));
  return result;
}

// The asset's top-level code: seven scripts always bound to globals of their names; the four
// shared helpers only when no script of their name resolves already.
RValue* tkl_GlobalScript_jx31_leaderboards(CInstance* self, CInstance* other, RValue* result,
                                           int32_t, RValue**) {
  compiled::Frame frame("tkl_GlobalScript_jx31_leaderboards", self, result);
  g_outcomes.clear();
  const struct {
    int32_t line, variable;
    CompiledFunction function;
  } always[] = {
      {13, VAR_jx31_leaderboards_init, tkl_Script_jx31_leaderboards_init},
      {34, VAR_jx31_leaderboards_macros, tkl_Script_jx31_leaderboards_macros},
      {40, VAR_jx31_leaderboards_globals, tkl_Script_jx31_leaderboards_globals},
      {56, VAR_jx31_leaderboards_add_score, tkl_Script_jx31_leaderboards_add_score},
      {118, VAR_jx31_leaderboards_get_my_scores, tkl_Script_jx31_leaderboards_get_my_scores},
      {162, VAR_jx31_leaderboards_get_all_scores, tkl_Script_jx31_leaderboards_get_all_scores},
      {212, VAR_jx31_leaderboards_http, tkl_Script_jx31_leaderboards_http},
  };
  for (const auto& b : always) {
    frame.Line(b.line);
    kit::BindGlobal(self, b.variable, b.function);
  }
  const struct {
    int32_t testLine, line;
    const char* name;
    int32_t variable;
    CompiledFunction function;
  } unlessResolved[] = {
      {280, 281, "jx31_debug", VAR_jx31_debug, tkl_Script_jx31_debug},
      {304, 305, "jx31_retrieve_request", VAR_jx31_retrieve_request,
       tkl_Script_jx31_retrieve_request},
      {311, 312, "jx31_get_game_api_token", VAR_jx31_get_game_api_token,
       tkl_Script_jx31_get_game_api_token},
      {322, 323, "jx31_set_game_api_token", VAR_jx31_set_game_api_token,
       tkl_Script_jx31_set_game_api_token},
  };
  for (const auto& b : unlessResolved) {
    frame.Line(b.testLine);
    RValue resolved;
    CallBuiltin(self, other, resolved, SLOT_FN_asset_get_index, RValue_String(b.name));
    if (Truth(resolved)) continue;
    frame.Line(b.line);
    kit::BindGlobal(self, b.variable, b.function);
  }
  return result;
}

}  // namespace tarnwick
