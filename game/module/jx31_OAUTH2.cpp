// The script asset jx31_OAUTH2: the OAuth2 authorization-code client of the online leaderboard,
// with its loopback redirect listener and its string utilities.
//
// The client's state lives in script globals (jx31_oauth2_*), as the game's other scripts read
// them. What no script may see lives here in C++ only: the PKCE verifier, the redirect URI of the
// open listener, the id of the one token request whose answer counts, and the bytes each browser
// connection has sent so far.
//
// One sign-in: authorize opens the listener on 127.0.0.1, makes the state nonce and the PKCE
// pair, opens the service's authorization page in the browser and enters AUTHORIZING with a
// ten-minute deadline. The browser's redirect reaches the listener; a request whose state
// matches hands its code to the exchange (EXCHANGING), the browser is sent on to the service's
// "authorized" page and the listener closes. The token answer makes the client AUTHENTICATED
// with a deadline at nine tenths of the token's lifetime, at which the keepalive refreshes it
// (REFRESHING). A refused answer, a reset, or a refresh whose transfer fails returns to IDLE with
// the listener closed and the tokens cleared.
#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "data/buffer_table.h"
#include "data/ds.h"
#include "net/network.h"
#include "oauth2_support.h"
#include "online_config.h"
#include "runtime/error.h"
#include "runtime/utf8.h"
#include "script_kit.h"

namespace tarnwick {

using compiled::Arg;
using compiled::CallBuiltin;
using compiled::CallCompiled;

namespace {

// --- Constants of the client -----------------------------------------------------------------

// JX31_OAUTH2_STATE: the values of jx31_oauth2_state, always held as int64 script values.
enum State : int64_t {
  kIdle = 0,           // no sign-in under way, no token in use
  kAuthorizing = 1,    // the browser is at the authorization page; the listener waits
  kExchanging = 2,     // the code went to the token endpoint
  kAuthenticated = 3,  // an access token is held
  kRefreshing = 4,     // the refresh token went to the token endpoint
  kRequesting = 5,     // declared; nothing enters it
};
constexpr double kAuthorizeTimeoutMs = 600000;  // JX31_OAUTH2_AUTHORIZE_TIMEOUT
constexpr double kExpiryFactor = 900;           // ms per second of "expires_in": 9/10 of it
constexpr double kDefaultLifetime = 3600;       // seconds, when an answer gives none
constexpr int32_t kMaxClients = 10;             // JX31_OAUTH2_MAX_CLIENTS
constexpr const char* kDefaultScope = "me leaderboards";
constexpr const char* kVersion = "1.0.0.0";
constexpr size_t kNonceLength = 62;

// --- The client's private state --------------------------------------------------------------

struct Client {
  std::string verifier;     // PKCE verifier of the sign-in under way; wiped once answered
  std::string redirectUri;  // "http://127.0.0.1:<port>/" of the open listener, for both requests
  bool awaiting = false;    // a token request is in flight; only its answer acts
  double awaitedId = -1;    // that request's id
  int32_t server = -1;      // the listener's socket-table entry while it is open
  // Browser connections the listener accepted, with the bytes each has sent so far (at most
  // kMaxRedirectHead each).
  std::map<int32_t, std::string> connections;
};
Client g_client;

void ForgetSecrets() {
  oauth2::Wipe(g_client.verifier);
  g_client.awaiting = false;
  g_client.awaitedId = -1;
}

// --- Small helpers -----------------------------------------------------------------------------

bool Truth(const RValue& value) {
  return RValue_ToBool(value);
}

bool IsNumber(const RValue& value) {
  const uint32_t k = value.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// A table index held in a script value: a whole number in range, else -1.
int32_t Index(const RValue& value) {
  if (!IsNumber(value)) return -1;
  const double d = RValue_ToReal(value);
  if (!(d >= 0 && d < 2147483648.0) || d != std::floor(d)) return -1;
  return static_cast<int32_t>(d);
}

using kit::MapIndex;

bool InState(State state) {
  return compiled::GetGlobal(VAR_jx31_oauth2_state) == int64_t{state};
}
void SetState(State state) {
  compiled::SetGlobal(VAR_jx31_oauth2_state, RValue_Int64(state));
}

RValue Now(CInstance* self) {
  return compiled::GetBuiltin(self, SLOT_BV_current_time);
}

void ShowError(CInstance* self, CInstance* other, const char* message) {
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_show_error, RValue_String(message), kit::kOne);
}

// A credential or code as the requests join it: the text of a string; any other value raises the
// runtime's error for adding it to a text.
std::string Joined(const RValue& value) {
  RValue text = RValue_String("");
  text += value;
  return RValue_StringOrEmpty(text);
}

// name=value appended to a query or form body, both percent-encoded.
void AddParameter(std::string& query, const char* name, std::string_view value) {
  if (!query.empty()) query += '&';
  query += oauth2::PercentEncode(name);
  query += '=';
  query += oauth2::PercentEncode(value);
}

// The client secret as configured for this client: a non-empty text, else none (a public
// client sends no client_secret).
bool ClientSecret(std::string* out) {
  const RValue* secret =
      Variable_GetGlobalObject()->FindOrCreateVariable(VAR_jx31_oauth2_client_secret);
  if (secret->Kind() != VALUE_STRING) return false;
  *out = RValue_StringOrEmpty(*secret);
  return !out->empty();
}

// The tokens the client held, cleared: no access token (an empty text, so the leaderboard's
// requests are refused by the service rather than ending the game), no refresh token, no type.
void ClearTokens() {
  compiled::SetGlobal(VAR_jx31_oauth2_access_token, RValue_String(""));
  compiled::SetGlobal(VAR_jx31_oauth2_refresh_token, g_UndefinedValue);
  compiled::SetGlobal(VAR_jx31_oauth2_token_type, g_UndefinedValue);
}

// Runs a callback held in a script value: not undefined and naming a script.
void RunCallback(CInstance* self, CInstance* other, const RValue& callback, const RValue& first,
                 const RValue* second) {
  if (callback.Kind() == VALUE_UNDEFINED) return;
  RValue known;
  CallBuiltin(self, other, known, SLOT_FN_script_exists, callback);
  if (!Truth(known)) return;
  RValue ignored;
  if (second != nullptr)
    CallBuiltin(self, other, ignored, SLOT_FN_script_execute, callback, first, *second);
  else
    CallBuiltin(self, other, ignored, SLOT_FN_script_execute, callback, first);
}

// A token request: the three headers, the form body, the request and its record. The record keeps
// "url", "headers" and "method"; never the body, which holds the code, the verifier or the refresh
// token. Returns the request id; the answer to it is the one that counts.
RValue SendTokenRequest(CInstance* self, CInstance* other, std::string& body) {
  RValue ignored;
  RValue headers;
  CallBuiltin(self, other, headers, SLOT_FN_ds_map_create);
  RValue agent = RValue_String("tarnwick:");
  agent += compiled::GetBuiltin(self, SLOT_BV_game_display_name);
  agent += ":";
  agent += kVersion;
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("User-Agent"),
              agent);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("Content-Type"),
              RValue_String("application/x-www-form-urlencoded"));
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, headers, RValue_String("Accept"),
              RValue_String("application/json"));
  const std::string endpoint = Online_Config().serviceAddress + "/oauth/token";
  const RValue url = RValue_String(endpoint.c_str());
  const RValue method = RValue_String("POST");
  RValue id;
  {
    RValue text = RValue_String(body.c_str());
    oauth2::Wipe(body);
    CallBuiltin(self, other, id, SLOT_FN_http_request, url, method, headers, text);
  }
  RValue record;
  CallBuiltin(self, other, record, SLOT_FN_ds_map_create);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, record, RValue_String("url"), url);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, record, RValue_String("headers"), headers);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_set, record, RValue_String("method"), method);
  const RValue& requests = compiled::GetGlobal(VAR_jx31_oauth2_requests);
  if (!DsMap_AddValue(MapIndex(requests), id, record))
    CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, record);
  g_client.awaiting = IsNumber(id) && RValue_ToReal(id) >= 0;
  g_client.awaitedId = g_client.awaiting ? RValue_ToReal(id) : -1;
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, headers);
  return id;
}

// --- The listener's answers ------------------------------------------------------------------

std::string PlainAnswer(int status, const char* reason, const char* text) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(strlen(text)) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
         text;
}

// The browser goes on to the service's page once the code is in hand.
std::string RedirectAnswer() {
  return "HTTP/1.1 302 Found\r\nLocation: " + Online_Config().serviceAddress +
         "/oauth/authorized\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
         "Connection: close\r\n\r\n";
}

// Sends bytes on one connection of the listener, in one send.
void Send(CInstance* self, CInstance* other, int32_t socket, const std::string& bytes) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  const int32_t buffer = Buffer_Create(size, 0, 1);
  if (buffer < 0) return;
  Buffer_WriteBytes(buffer, bytes.data(), size);
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_network_send_raw, RValue_Real(socket),
              RValue_Real(buffer), RValue_Real(size));
  Buffer_Delete(buffer);
}

// Answers one connection and closes it; the listener stays open.
void Refuse(CInstance* self, CInstance* other, int32_t socket, int status) {
  if (status == 404)
    Send(self, other, socket, PlainAnswer(404, "Not Found", "Not found."));
  else
    Send(self, other, socket, PlainAnswer(400, "Bad Request", "Bad request."));
  g_client.connections.erase(socket);
  RValue ignored;
  CallBuiltin(self, other, ignored, SLOT_FN_network_destroy, RValue_Real(socket));
}

bool HasControl(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// A complete redirect request on one of the listener's connections.
void TakeRedirect(CInstance* self, CInstance* other, int32_t socket,
                  const oauth2::RedirectParameters& p) {
  const RValue* nonce = Variable_GetGlobalObject()->FindOrCreateVariable(VAR_jx31_oauth2_nonce);
  const bool matches = p.state.has_value() && nonce->Kind() == VALUE_STRING &&
                       InState(kAuthorizing) &&
                       oauth2::SameSecret(*p.state, RValue_StringOrEmpty(*nonce));
  if (!matches) return Refuse(self, other, socket, 400);
  RValue ignored;
  if (p.error.has_value()) {
    // The player turned the sign-in down (or the service failed it): back to the start.
    Send(self, other, socket,
         PlainAnswer(200, "OK", "The sign-in was not completed. You can close this window."));
    CallCompiled(tkl_Script_jx31_oauth2_reset, self, other, ignored);
    return;
  }
  if (!p.code.has_value() || p.code->empty() || HasControl(*p.code))
    return Refuse(self, other, socket, 400);
  compiled::SetGlobal(VAR_jx31_oauth2_auth_code, RValue_String(p.code->c_str()));
  // The nonce has served: a second redirect with it matches nothing.
  compiled::SetGlobal(VAR_jx31_oauth2_nonce, g_UndefinedValue);
  CallCompiled(tkl_Script_jx31_oauth2_exchange_auth_code, self, other, ignored);
  Send(self, other, socket, RedirectAnswer());
  CallCompiled(tkl_Script_jx31_oauth2_localhost_destroy, self, other, ignored);
}

}  // namespace

// --- Start-up ----------------------------------------------------------------------------------

// The asset's top-level code: the client's scripts as method values of the global object under
// their own names; the two random-text scripts only when their names resolve to nothing.
RValue* tkl_GlobalScript_jx31_OAUTH2(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_GlobalScript_jx31_OAUTH2", self, result);
  struct Row {
    int32_t line, variable;
    CompiledFunction function;
    const char* guard;  // bound only when asset_get_index of this name is false; null: always
  };
  const Row rows[] = {
      {10, VAR_jx31_oauth2_init, tkl_Script_jx31_oauth2_init, nullptr},
      {36, VAR_jx31_oauth2_enums, tkl_Script_jx31_oauth2_enums, nullptr},
      {46, VAR_jx31_oauth2_macros, tkl_Script_jx31_oauth2_macros, nullptr},
      {57, VAR_jx31_oauth2_globals, tkl_Script_jx31_oauth2_globals, nullptr},
      {74, VAR_jx31_oauth2_keepalive, tkl_Script_jx31_oauth2_keepalive, nullptr},
      {105, VAR_jx31_oauth2_reset, tkl_Script_jx31_oauth2_reset, nullptr},
      {128, VAR_jx31_oauth2_authorize, tkl_Script_jx31_oauth2_authorize, nullptr},
      {170, VAR_jx31_oauth2_exchange_auth_code, tkl_Script_jx31_oauth2_exchange_auth_code, nullptr},
      {212, VAR_jx31_oauth2_refresh_access_token, tkl_Script_jx31_oauth2_refresh_access_token,
       nullptr},
      {255, VAR_jx31_oauth2_authenticated_user, tkl_Script_jx31_oauth2_authenticated_user, nullptr},
      {262, VAR_jx31_oauth2_localhost_create, tkl_Script_jx31_oauth2_localhost_create, nullptr},
      {285, VAR_jx31_oauth2_localhost_destroy, tkl_Script_jx31_oauth2_localhost_destroy, nullptr},
      {296, VAR_jx31_oauth2_http, tkl_Script_jx31_oauth2_http, nullptr},
      {350, VAR_jx31_oauth2_networking, tkl_Script_jx31_oauth2_networking, nullptr},
      {495, VAR_jx31_string_random, tkl_Script_jx31_string_random, "jx31_string_random"},
      {523, VAR_jx31_nonce, tkl_Script_jx31_nonce, "jx31_nonce"},
      {530, VAR_qorvel_string_parse, tkl_Script_qorvel_string_parse, nullptr},
      {560, VAR_qorvel_string_trim, tkl_Script_qorvel_string_trim, nullptr},
  };
  for (const Row& row : rows) {
    frame.Line(row.line);
    if (row.guard != nullptr) {
      RValue resolved;
      CallBuiltin(self, other, resolved, SLOT_FN_asset_get_index, RValue_String(row.guard));
      if (Truth(resolved)) continue;
    }
    kit::BindGlobal(self, row.variable, row.function);
  }
  return result;
}

// jx31_oauth2_init(client_id, client_secret): the client's globals, then the credentials. A call
// without arguments is a fault of the game and ends it. The loopback listener may only ever
// listen on 127.0.0.1, and the game opens no other server, so servers bind there from now on.
RValue* tkl_Script_jx31_oauth2_init(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_init", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_init);
  RValue ignored;
  Network_SetBindLoopbackOnly(true);
  ForgetSecrets();
  g_client.connections.clear();
  g_client.server = -1;
  frame.Line(12);
  CallCompiled(tkl_Script_jx31_oauth2_enums, self, other, ignored);
  frame.Line(13);
  CallCompiled(tkl_Script_jx31_oauth2_macros, self, other, ignored);
  frame.Line(14);
  CallCompiled(tkl_Script_jx31_oauth2_globals, self, other, ignored);
  frame.Line(17);
  if (argc <= 0) {
    frame.Line(18);
    ShowError(self, other,
              "jx31-oauth2-kit: The Client ID and Client Secret arguments must be filled");
  }
  frame.Line(21);
  compiled::SetGlobal(VAR_jx31_oauth2_client_id, Arg(argc, args, 0));
  frame.Line(22);
  compiled::SetGlobal(VAR_jx31_oauth2_client_secret, Arg(argc, args, 1));
  return result;
}

// jx31_oauth2_enums(), jx31_oauth2_macros(): the state names and the constants are compile-time
// declarations; at run time the scripts do nothing.
RValue* tkl_Script_jx31_oauth2_enums(CInstance* self, CInstance*, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_enums", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_enums);
  return result;
}

RValue* tkl_Script_jx31_oauth2_macros(CInstance* self, CInstance*, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_macros", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_macros);
  return result;
}

// jx31_oauth2_globals(): IDLE, no callback, no listener, no scope, no nonce, a new request table
// in place of an earlier one (freed with its records).
RValue* tkl_Script_jx31_oauth2_globals(CInstance* self, CInstance* other, RValue* result, int32_t,
                                       RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_globals", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_globals);
  frame.Line(59);
  SetState(kIdle);
  frame.Line(60);
  compiled::SetGlobal(VAR_jx31_oauth2_callback, RValue_Real(-1));
  frame.Line(61);
  compiled::SetGlobal(VAR_jx31_oauth2_localhost_server, RValue_Real(-1));
  frame.Line(62);
  compiled::SetGlobal(VAR_jx31_oauth2_scope, RValue_String(""));
  frame.Line(63);
  compiled::SetGlobal(VAR_jx31_oauth2_nonce, RValue_Real(-1));
  frame.Line(65);
  RValue table;
  CallBuiltin(self, other, table, SLOT_FN_ds_map_create);
  // The old table goes once the new one is made, so the two never share an index.
  kit::FreeRequestTable(self, other, VAR_jx31_oauth2_requests);
  compiled::SetGlobal(VAR_jx31_oauth2_requests, table);
  return result;
}

// --- Deadlines -------------------------------------------------------------------------------

// jx31_oauth2_keepalive(), once a step: a sign-in past its deadline is abandoned; a token past its
// deadline is refreshed, or dropped when there is no refresh token. A deadline is passed only when
// current_time is strictly beyond it.
RValue* tkl_Script_jx31_oauth2_keepalive(CInstance* self, CInstance* other, RValue* result, int32_t,
                                         RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_keepalive", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_keepalive);
  RValue ignored;
  frame.Line(76);
  const RValue state = compiled::GetGlobal(VAR_jx31_oauth2_state);
  if (state == int64_t{kAuthorizing} || state == int64_t{kExchanging}) {
    frame.Line(80);
    if (kit::Greater(Now(self), compiled::GetGlobal(VAR_jx31_oauth2_expires))) {
      frame.Line(83);
      CallCompiled(tkl_Script_jx31_oauth2_reset, self, other, ignored);
    }
  } else if (state == int64_t{kAuthenticated}) {
    frame.Line(88);
    if (kit::Greater(Now(self), compiled::GetGlobal(VAR_jx31_oauth2_expires))) {
      frame.Line(89);
      const RValue* refresh =
          Variable_GetGlobalObject()->FindOrCreateVariable(VAR_jx31_oauth2_refresh_token);
      const uint32_t k = refresh->Kind();
      if (k == VALUE_UNDEFINED || k == VALUE_UNSET) {
        frame.Line(92);
        CallCompiled(tkl_Script_jx31_oauth2_reset, self, other, ignored);
      } else {
        frame.Line(94);
        CallCompiled(tkl_Script_jx31_oauth2_refresh_access_token, self, other, ignored);
      }
    }
  }
  return result;
}

// jx31_oauth2_reset(): back to IDLE. The listener closes, the deadline, the nonce, the tokens and
// the verifier go, and the waiting caller's callback gets an empty map, once.
RValue* tkl_Script_jx31_oauth2_reset(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_reset", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_reset);
  RValue ignored;
  frame.Line(107);
  CallCompiled(tkl_Script_jx31_oauth2_localhost_destroy, self, other, ignored);
  frame.Line(110);
  SetState(kIdle);
  frame.Line(111);
  compiled::SetGlobal(VAR_jx31_oauth2_expires, g_UndefinedValue);
  frame.Line(112);
  compiled::SetGlobal(VAR_jx31_oauth2_nonce, g_UndefinedValue);
  ClearTokens();
  ForgetSecrets();
  frame.Line(115);
  RValue map;
  CallBuiltin(self, other, map, SLOT_FN_ds_map_create);
  frame.Line(116);
  const RValue callback = compiled::GetGlobal(VAR_jx31_oauth2_callback);
  RunCallback(self, other, callback, map, nullptr);
  frame.Line(117);
  CallBuiltin(self, other, ignored, SLOT_FN_ds_map_destroy, map);
  frame.Line(118);
  compiled::SetGlobal(VAR_jx31_oauth2_callback, g_UndefinedValue);
  return result;
}

// --- Sign-in -----------------------------------------------------------------------------------

// jx31_oauth2_authorize(callback, scope) → true when the browser was sent to the authorization
// page. Refused (false, nothing opened or launched) unless the client is IDLE, a service address
// is configured and the listener opens. The page gets the client id, the redirect URI, the
// scope, the state nonce and the PKCE challenge, every value percent-encoded.
RValue* tkl_Script_jx31_oauth2_authorize(CInstance* self, CInstance* other, RValue* result,
                                         int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_authorize", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_authorize);
  RValue ignored;
  *result = RValue_Bool(false);
  frame.Line(130);
  if (!InState(kIdle) || Online_Config().serviceAddress.empty()) return result;
  frame.Line(134);
  RValue opened;
  compiled::CallMethod(self, other, opened, compiled::GetGlobal(VAR_jx31_oauth2_localhost_create));
  if (!Truth(opened)) return result;
  // Undoes the start when something below fails: the listener closes and no secret stays.
  auto giveUp = [&] {
    compiled::SetGlobal(VAR_jx31_oauth2_nonce, g_UndefinedValue);
    ForgetSecrets();
    CallCompiled(tkl_Script_jx31_oauth2_localhost_destroy, self, other, ignored);
    return result;
  };

  frame.Line(139);
  compiled::SetGlobal(VAR_jx31_oauth2_scope, RValue_String(kDefaultScope));
  if (Arg(argc, args, 1).Kind() != VALUE_UNDEFINED) {
    frame.Line(142);
    compiled::SetGlobal(VAR_jx31_oauth2_scope, Arg(argc, args, 1));
  }
  frame.Line(145);
  RValue nonce;
  CallCompiled(tkl_Script_jx31_nonce, self, other, nonce);
  compiled::SetGlobal(VAR_jx31_oauth2_nonce, nonce);
  if (strlen(RValue_StringOrEmpty(nonce)) != kNonceLength) return giveUp();
  if (!oauth2::PkceVerifier(&g_client.verifier)) return giveUp();

  frame.Line(147);
  std::string query;
  AddParameter(query, "client_id", Joined(compiled::GetGlobal(VAR_jx31_oauth2_client_id)));
  AddParameter(query, "redirect_uri", g_client.redirectUri);
  AddParameter(query, "response_type", "code");
  AddParameter(query, "scope", Joined(compiled::GetGlobal(VAR_jx31_oauth2_scope)));
  AddParameter(query, "state", RValue_StringOrEmpty(nonce));
  AddParameter(query, "code_challenge", oauth2::PkceChallenge(g_client.verifier));
  AddParameter(query, "code_challenge_method", "S256");
  const std::string url = Online_Config().serviceAddress + "/oauth/authorize?" + query;
  frame.Line(155);
  // A browser that cannot be started leaves the game as it was, with the sign-in not begun.
  try {
    CallBuiltin(self, other, ignored, SLOT_FN_url_open, RValue_String(url.c_str()));
  } catch (const KZTKLException&) {
    return giveUp();
  }

  frame.Line(158);
  compiled::SetGlobal(VAR_jx31_oauth2_callback, g_UndefinedValue);
  if (Arg(argc, args, 0).Kind() != VALUE_UNDEFINED) {
    frame.Line(161);
    compiled::SetGlobal(VAR_jx31_oauth2_callback, Arg(argc, args, 0));
  }
  frame.Line(164);
  SetState(kAuthorizing);
  frame.Line(165);
  compiled::SetGlobal(VAR_jx31_oauth2_expires, Now(self) + RValue_Real(kAuthorizeTimeoutMs));
  *result = RValue_Bool(true);
  return result;
}

// jx31_oauth2_exchange_auth_code() → the request id: the code from the redirect, with the PKCE
// verifier, to the token endpoint. Only while AUTHORIZING; anywhere else it is a fault of the
// game and ends it.
RValue* tkl_Script_jx31_oauth2_exchange_auth_code(CInstance* self, CInstance* other, RValue* result,
                                                  int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_exchange_auth_code", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_exchange_auth_code);
  frame.Line(172);
  if (!InState(kAuthorizing)) {
    frame.Line(173);
    ShowError(self, other, "jx31-oauth2-kit: Cannot exchange authorization code at this time");
  }
  frame.Line(185);
  std::string body;
  AddParameter(body, "grant_type", "authorization_code");
  AddParameter(body, "client_id", Joined(compiled::GetGlobal(VAR_jx31_oauth2_client_id)));
  std::string secret;
  if (ClientSecret(&secret)) AddParameter(body, "client_secret", secret);
  oauth2::Wipe(secret);
  AddParameter(body, "redirect_uri", g_client.redirectUri);
  AddParameter(body, "code", Joined(compiled::GetGlobal(VAR_jx31_oauth2_auth_code)));
  AddParameter(body, "code_verifier", g_client.verifier);
  frame.Line(193);
  *result = SendTokenRequest(self, other, body);
  frame.Line(203);
  SetState(kExchanging);
  return result;
}

// jx31_oauth2_refresh_access_token() → the request id: the refresh token to the token endpoint.
// Only while AUTHENTICATED; anywhere else it is a fault of the game and ends it. No callback waits
// for the answer.
RValue* tkl_Script_jx31_oauth2_refresh_access_token(CInstance* self, CInstance* other,
                                                    RValue* result, int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_refresh_access_token", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_refresh_access_token);
  frame.Line(214);
  if (!InState(kAuthenticated)) {
    frame.Line(215);
    ShowError(self, other, "jx31-oauth2-kit: Cannot refresh access token right now");
  }
  frame.Line(226);
  std::string body;
  AddParameter(body, "grant_type", "refresh_token");
  AddParameter(body, "refresh_token", Joined(compiled::GetGlobal(VAR_jx31_oauth2_refresh_token)));
  AddParameter(body, "client_id", Joined(compiled::GetGlobal(VAR_jx31_oauth2_client_id)));
  std::string secret;
  if (ClientSecret(&secret)) AddParameter(body, "client_secret", secret);
  oauth2::Wipe(secret);
  AddParameter(body, "scope", Joined(compiled::GetGlobal(VAR_jx31_oauth2_scope)));
  frame.Line(233);
  *result = SendTokenRequest(self, other, body);
  frame.Line(245);
  SetState(kRefreshing);
  frame.Line(246);
  compiled::SetGlobal(VAR_jx31_oauth2_callback, g_UndefinedValue);
  return result;
}

// jx31_oauth2_authenticated_user(): nothing yet asks who signed in.
RValue* tkl_Script_jx31_oauth2_authenticated_user(CInstance* self, CInstance*, RValue* result,
                                                  int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_authenticated_user", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_authenticated_user);
  return result;
}

// --- The loopback listener -----------------------------------------------------------------

// jx31_oauth2_localhost_create() → 1 when the listener is open afterwards, else 0. It opens on
// 127.0.0.1 at the configured port (0: any free one), for at most ten browser connections.
RValue* tkl_Script_jx31_oauth2_localhost_create(CInstance* self, CInstance* other, RValue* result,
                                                int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_localhost_create", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_localhost_create);
  frame.Line(264);
  if (!(compiled::GetGlobal(VAR_jx31_oauth2_localhost_server) >= 0)) {
    frame.Line(265);
    Network_SetBindLoopbackOnly(true);
    RValue server;
    CallBuiltin(self, other, server, SLOT_FN_network_create_server_raw, kit::kZero,
                RValue_Real(Online_Config().redirectPort), RValue_Real(kMaxClients));
    compiled::SetGlobal(VAR_jx31_oauth2_localhost_server, server);
    g_client.connections.clear();
    g_client.server = Index(server);
    if (g_client.server >= 0) {
      g_client.redirectUri =
          "http://127.0.0.1:" + std::to_string(Network_LocalPort(g_client.server)) + "/";
    }
  }
  frame.Line(268);
  const bool open = compiled::GetGlobal(VAR_jx31_oauth2_localhost_server) >= 0;
  *result = RValue_Real(open ? 1 : 0);
  return result;
}

// jx31_oauth2_localhost_destroy(): closes the listener and every browser connection it holds.
RValue* tkl_Script_jx31_oauth2_localhost_destroy(CInstance* self, CInstance* other, RValue* result,
                                                 int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_localhost_destroy", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_localhost_destroy);
  frame.Line(287);
  const RValue server = compiled::GetGlobal(VAR_jx31_oauth2_localhost_server);
  if (server >= 0) {
    frame.Line(290);
    RValue ignored;
    CallBuiltin(self, other, ignored, SLOT_FN_network_destroy, server);
    frame.Line(291);
    compiled::SetGlobal(VAR_jx31_oauth2_localhost_server, RValue_Real(-1));
    g_client.connections.clear();
    g_client.server = -1;
  }
  return result;
}

// --- Token answers -----------------------------------------------------------------------------

// The constructors of the struct literals of jx31_oauth2_http: the outcome of a refused answer is
// an empty struct of this class.
RValue* tkl_Script____struct___0_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2(CInstance* self,
                                                                               CInstance*,
                                                                               RValue* result,
                                                                               int32_t, RValue**) {
  static constexpr const char* kName =
      "tkl_Script____struct___0_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2";
  compiled::Frame frame(kName, self, result);
  compiled::ConstructorEntry(
      self, kName,
      SLOT_CODE_tkl_Script____struct___0_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2);
  return result;
}

RValue* tkl_Script____struct___1_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2(CInstance* self,
                                                                               CInstance*,
                                                                               RValue* result,
                                                                               int32_t, RValue**) {
  static constexpr const char* kName =
      "tkl_Script____struct___1_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2";
  compiled::Frame frame(kName, self, result);
  compiled::ConstructorEntry(
      self, kName,
      SLOT_CODE_tkl_Script____struct___1_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2);
  return result;
}

// jx31_oauth2_http(), for every Async HTTP event: only the answer to the token request in flight
// acts. A transfer that failed ends a refresh (IDLE, tokens cleared) and leaves an exchange to its
// deadline. A 2xx answer whose body is a JSON object with a non-empty access_token is accepted:
// the tokens are kept and the client is AUTHENTICATED until 9/10 of expires_in (3600 s when it
// gives no positive number). Anything else is refused: IDLE, tokens cleared, listener closed. The
// callbacks then get the answer (an empty struct when refused) and the request id.
RValue* tkl_Script_jx31_oauth2_http(CInstance* self, CInstance* other, RValue* result, int32_t,
                                    RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_http", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_http);
  RValue ignored;
  frame.Line(298);
  const RValue load = compiled::GetBuiltin(self, SLOT_BV_async_load);
  RValue id;
  CallBuiltin(self, other, id, SLOT_FN_ds_map_find_value, load, RValue_String("id"));
  frame.Line(300);
  const RValue requests = compiled::GetGlobal(VAR_jx31_oauth2_requests);
  RValue exists;
  CallBuiltin(self, other, exists, SLOT_FN_ds_exists, requests, kit::kOne);
  if (!Truth(exists)) {
    frame.Line(301);
    ShowError(self, other, "jx31-oauth2-kit: Requests ds_map doesn't exist.");
  }
  frame.Line(304);
  RValue size;
  CallBuiltin(self, other, size, SLOT_FN_ds_map_size, requests);
  if (size == 0) return result;
  frame.Line(306);
  RValue record;
  CallBuiltin(self, other, record, SLOT_FN_ds_map_find_value, requests, id);
  if (record.Kind() == VALUE_UNDEFINED) return result;
  // A late answer (to a request before a reset, or to an earlier exchange) changes nothing.
  if (!g_client.awaiting || !IsNumber(id) || RValue_ToReal(id) != g_client.awaitedId) return result;

  frame.Line(309);
  RValue httpStatus, status, text;
  CallBuiltin(self, other, httpStatus, SLOT_FN_ds_map_find_value, load,
              RValue_String("http_status"));
  CallBuiltin(self, other, status, SLOT_FN_ds_map_find_value, load, RValue_String("status"));
  CallBuiltin(self, other, text, SLOT_FN_ds_map_find_value, load, RValue_String("result"));
  frame.Line(313);
  if (status == 1) return result;
  g_client.awaiting = false;
  const bool refreshing = InState(kRefreshing);
  if (status < 0) {
    frame.Line(314);
    oauth2::Wipe(g_client.verifier);
    if (refreshing) {
      // No answer will come to this refresh: the token cannot be renewed.
      SetState(kIdle);
      ClearTokens();
      CallCompiled(tkl_Script_jx31_oauth2_localhost_destroy, self, other, ignored);
    }
    return result;
  }

  frame.Line(317);
  RValue answer;
  bool accepted = false;
  try {
    CallBuiltin(self, other, answer, SLOT_FN_json_parse, text);
    accepted = true;
  } catch (const KZTKLException&) {
    // An HTML error page, "OK", an empty or truncated body: not a token answer.
  }
  RValue accessToken;
  if (accepted) {
    RValue isStruct;
    CallBuiltin(self, other, isStruct, SLOT_FN_is_struct, answer);
    accepted = Truth(isStruct) && IsNumber(httpStatus) && !(httpStatus < 200) && httpStatus < 300;
  }
  if (accepted) {
    CallBuiltin(self, other, accessToken, SLOT_FN_variable_struct_get, answer,
                RValue_String("access_token"));
    accepted = accessToken.Kind() == VALUE_STRING && *RValue_StringOrEmpty(accessToken) != '\0';
  }
  const RValue& callback = compiled::GetGlobal(VAR_jx31_oauth2_callback);
  if (!accepted) {
    frame.Line(320);
    SetState(kIdle);
    ClearTokens();
    oauth2::Wipe(g_client.verifier);
    frame.Line(321);
    RValue outcome;
    compiled::NewStruct(tkl_Script____struct___1_jx31_oauth2_http_tkl_GlobalScript_jx31_OAUTH2,
                        other, outcome);
    RValue recordCallback;
    CallBuiltin(self, other, recordCallback, SLOT_FN_ds_map_find_value, record,
                RValue_String("callback"));
    RunCallback(self, other, recordCallback, outcome, &id);
    RunCallback(self, other, RValue(callback), outcome, &id);
    frame.Line(324);
    CallCompiled(tkl_Script_jx31_oauth2_localhost_destroy, self, other, ignored);
    return result;
  }

  frame.Line(330);
  const bool exchanging = InState(kExchanging);
  if (exchanging || refreshing) {
    RValue tokenType, lifetime, refreshToken;
    CallBuiltin(self, other, tokenType, SLOT_FN_variable_struct_get, answer,
                RValue_String("token_type"));
    CallBuiltin(self, other, lifetime, SLOT_FN_variable_struct_get, answer,
                RValue_String("expires_in"));
    CallBuiltin(self, other, refreshToken, SLOT_FN_variable_struct_get, answer,
                RValue_String("refresh_token"));
    double seconds = IsNumber(lifetime) ? RValue_ToReal(lifetime) : 0;
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = kDefaultLifetime;
    const bool newRefresh =
        refreshToken.Kind() == VALUE_STRING && *RValue_StringOrEmpty(refreshToken) != '\0';
    if (exchanging) {
      frame.Line(331);
      compiled::SetGlobal(VAR_jx31_oauth2_auth_code, RValue_String(""));
      oauth2::Wipe(g_client.verifier);
    }
    frame.Line(332);
    compiled::SetGlobal(VAR_jx31_oauth2_access_token, accessToken);
    frame.Line(333);
    compiled::SetGlobal(VAR_jx31_oauth2_token_type,
                        tokenType.Kind() == VALUE_STRING ? tokenType : g_UndefinedValue);
    frame.Line(334);
    compiled::SetGlobal(VAR_jx31_oauth2_expires, Now(self) + RValue_Real(kExpiryFactor * seconds));
    // A service that rotates refresh tokens sends a new one with each answer; it replaces the
    // old one, which the service no longer takes.
    if (newRefresh) {
      frame.Line(335);
      compiled::SetGlobal(VAR_jx31_oauth2_refresh_token, refreshToken);
    } else if (exchanging) {
      compiled::SetGlobal(VAR_jx31_oauth2_refresh_token, g_UndefinedValue);
    }
    frame.Line(337);
    SetState(kAuthenticated);
  }
  frame.Line(343);
  RValue recordCallback;
  CallBuiltin(self, other, recordCallback, SLOT_FN_ds_map_find_value, record,
              RValue_String("callback"));
  RunCallback(self, other, recordCallback, answer, &id);
  RunCallback(self, other, RValue(compiled::GetGlobal(VAR_jx31_oauth2_callback)), answer, &id);
  return result;
}

// jx31_oauth2_networking(), for every Async Networking event: only connections the listener itself
// accepted count, and each is answered on its own socket. A connection's bytes are gathered up to
// the end of the request head (at most 8 KiB); anything but a GET of "/" with the right state gets
// 400 or 404 and that connection closes, while the listener stays open for the real redirect.
RValue* tkl_Script_jx31_oauth2_networking(CInstance* self, CInstance* other, RValue* result,
                                          int32_t, RValue**) {
  compiled::Frame frame("tkl_Script_jx31_oauth2_networking", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_oauth2_networking);
  if (g_client.server < 0) return result;
  frame.Line(352);
  const RValue load = compiled::GetBuiltin(self, SLOT_BV_async_load);
  RValue type, id;
  CallBuiltin(self, other, type, SLOT_FN_ds_map_find_value, load, RValue_String("type"));
  CallBuiltin(self, other, id, SLOT_FN_ds_map_find_value, load, RValue_String("id"));
  if (type == 1 || type == 2) {
    RValue socket;
    CallBuiltin(self, other, socket, SLOT_FN_ds_map_find_value, load, RValue_String("socket"));
    const int32_t s = Index(socket);
    if (Index(id) != g_client.server || s < 0) return result;
    if (type == 1) {
      frame.Line(356);
      g_client.connections[s];
      compiled::SetGlobal(VAR_jx31_oauth2_out_socket, socket);
    } else {
      g_client.connections.erase(s);
    }
    return result;
  }
  if (!(type == 3)) return result;
  frame.Line(360);
  const int32_t socket = Index(id);
  auto connection = g_client.connections.find(socket);
  if (connection == g_client.connections.end()) return result;
  RValue bufferValue;
  CallBuiltin(self, other, bufferValue, SLOT_FN_ds_map_find_value, load, RValue_String("buffer"));
  const IBuffer* buffer = Buffer_Get(Index(bufferValue));
  if (buffer == nullptr || buffer->data == nullptr) return result;
  std::string& received = connection->second;
  const size_t room = oauth2::kMaxRedirectHead - received.size();
  received.append(reinterpret_cast<const char*>(buffer->data),
                  std::min(room, static_cast<size_t>(std::max(buffer->size, 0))));

  frame.Line(364);
  oauth2::RedirectParameters parameters;
  switch (oauth2::ParseRedirect(received, &parameters)) {
    case oauth2::RedirectVerdict::kIncomplete:
      return result;
    case oauth2::RedirectVerdict::kNotFound:
      Refuse(self, other, socket, 404);
      return result;
    case oauth2::RedirectVerdict::kTooLarge:
    case oauth2::RedirectVerdict::kBadRequest:
      Refuse(self, other, socket, 400);
      return result;
    case oauth2::RedirectVerdict::kRequest:
      break;
  }
  frame.Line(372);
  TakeRedirect(self, other, socket, parameters);
  return result;
}

// --- Random text ---------------------------------------------------------------------------------

// jx31_string_random() → 62 characters of digits and ASCII letters from the system's random
// source (never the game's seeded generator, which stays where it was). The empty text when the
// source fails. Arguments are ignored.
RValue* tkl_Script_jx31_string_random(CInstance* self, CInstance*, RValue* result, int32_t,
                                      RValue**) {
  compiled::Frame frame("tkl_Script_jx31_string_random", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_string_random);
  frame.Line(500);
  std::string text;
  if (!oauth2::RandomText(kNonceLength, &text)) text.clear();
  *result = RValue_String(text.c_str());
  oauth2::Wipe(text);
  return result;
}

// jx31_nonce() → a new state nonce.
RValue* tkl_Script_jx31_nonce(CInstance* self, CInstance* other, RValue* result, int32_t,
                              RValue**) {
  compiled::Frame frame("tkl_Script_jx31_nonce", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_jx31_nonce);
  frame.Line(525);
  CallCompiled(tkl_Script_jx31_string_random, self, other, *result);
  return result;
}

// --- String utilities ------------------------------------------------------------------------

namespace {

// A character code the trim removes: tab, line feed, vertical tab, form feed, carriage return
// and space. The no-break space and other Unicode spaces stay.
bool IsBlank(uint32_t code) {
  return (code > 8 && code < 14) || code == 32;
}

// A count held as a script value, as a whole number of passes (none for 0 or less).
int32_t Passes(const RValue& count) {
  const double d = count.Kind() == VALUE_REAL ? count.real : RValue_ToReal(count);
  if (!(d > 0)) return 0;
  return d >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(d);
}

}  // namespace

// qorvel_string_parse(text, separator, skip_empty): a new ds_list of the pieces of text between
// occurrences of separator, in order. A separator at the very end adds no empty piece; with
// skip_empty true the empty pieces in front of a separator are left out. The caller owns the
// list. A text without the separator is stored as given (a number stays a number).
RValue* tkl_Script_qorvel_string_parse(CInstance* self, CInstance* other, RValue* result,
                                       int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_qorvel_string_parse", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_qorvel_string_parse);
  RValue ignored;
  frame.Line(3);
  RValue text = Arg(argc, args, 0);
  const RValue& separator = Arg(argc, args, 1);
  const RValue& skipEmpty = Arg(argc, args, 2);
  frame.Line(5);
  RValue list;
  CallBuiltin(self, other, list, SLOT_FN_ds_list_create);
  frame.Line(6);
  RValue separatorLength;
  CallBuiltin(self, other, separatorLength, SLOT_FN_string_length, separator);
  for (;;) {
    frame.Line(8);
    RValue length;
    CallBuiltin(self, other, length, SLOT_FN_string_length, text);
    if (length == 0) break;
    frame.Line(9);
    RValue position;
    CallBuiltin(self, other, position, SLOT_FN_string_pos, separator, text);
    frame.Line(10);
    if (RValue_ToBool(position)) {
      frame.Line(11);
      if (!(position == 1 && RValue_ToBool(skipEmpty))) {
        frame.Line(12);
        RValue piece;
        CallBuiltin(self, other, piece, SLOT_FN_string_copy, text, kit::kOne, position - 1);
        CallBuiltin(self, other, ignored, SLOT_FN_ds_list_add, list, piece);
      }
      frame.Line(14);
      RValue rest;
      CallBuiltin(self, other, rest, SLOT_FN_string_copy, text, position + separatorLength, length);
      text = rest;
    } else {
      frame.Line(16);
      CallBuiltin(self, other, ignored, SLOT_FN_ds_list_add, list, text);
      frame.Line(17);
      text = RValue_String("");
    }
  }
  frame.Line(21);
  *result = list;
  return result;
}

// qorvel_string_trim(text): text without the blanks at either end, always a new string.
RValue* tkl_Script_qorvel_string_trim(CInstance* self, CInstance* other, RValue* result,
                                      int32_t argc, RValue** args) {
  compiled::Frame frame("tkl_Script_qorvel_string_trim", self, result);
  compiled::StaticStruct(SLOT_CODE_tkl_Script_qorvel_string_trim);
  frame.Line(3);
  const RValue& text = Arg(argc, args, 0);
  RValue left = RValue_Real(1);
  RValue right;
  CallBuiltin(self, other, right, SLOT_FN_string_length, text);
  // The code of the character at a position, as `ord` reads it.
  auto codeAt = [&](const RValue& position) {
    RValue character;
    CallBuiltin(self, other, character, SLOT_FN_string_char_at, text, position);
    return Utf8_FirstCodepoint(character.Kind() == VALUE_STRING ? RValue_StringOrEmpty(character)
                                                                : "");
  };
  frame.Line(6);
  for (int32_t i = 0, n = Passes(right); i < n; ++i) {
    if (!IsBlank(codeAt(left))) break;
    left += 1;
  }
  frame.Line(10);
  for (int32_t i = 0, n = Passes(right - left); i < n; ++i) {
    if (!IsBlank(codeAt(right))) break;
    right -= RValue_Real(1);
  }
  frame.Line(14);
  CallBuiltin(self, other, *result, SLOT_FN_string_copy, text, left, (right - left) + 1);
  return result;
}

}  // namespace tarnwick
