// Friends, overlay, screenshots, user and app queries: the overlay-active and
// screenshot-requested flags their callbacks keep, persona names, and the overlay's dialogs.
#include <memory>
#include <string>

#include "core/console.h"
#include "data/async_events.h"
#include "store/store.h"
#include "store_internal.h"

namespace {

constexpr size_t kMaxNameText = 128;       // persona names
constexpr size_t kMaxLanguageText = 4096;  // language lists

// The overlay's dialogs by the built-in's index (ov_friends .. ov_achievements).
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

struct CSteamFriendsCallbacks {
  void OnOverlayActivated(const GameOverlayActivated_t& result) {
    if (result.active != 0) {
      active = true;
      DebugConsole->Print("Steam overlay now active\n");
    } else {
      active = false;
      DebugConsole->Print("Steam overlay now inactive\n");
    }
  }
  bool active = false;  // the overlay is open
  StoreCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> overlay{
      331, this, &CSteamFriendsCallbacks::OnOverlayActivated};
};

struct ScreenshotCallbacks {
  void OnScreenshotRequested(const ScreenshotRequested_t&) { requested = true; }
  bool requested = false;  // the screenshot key was pressed since the script last asked
  StoreCallback<ScreenshotCallbacks, ScreenshotRequested_t> callback{
      2302, this, &ScreenshotCallbacks::OnScreenshotRequested};
};

std::unique_ptr<CSteamFriendsCallbacks> g_friends;
std::unique_ptr<ScreenshotCallbacks> g_screenshots;

// The interface when the store is started and has it, with n arguments; otherwise the absent
// result is set (or the argument error raised) and null returned.
template <typename Interface>
Interface* Need(RValue& result, Interface* interface, StoreAbsent absent, int32_t argc, int32_t n) {
  if (!Store_Ready(result, absent)) return nullptr;
  if (interface == nullptr) {
    Store_SetAbsent(result, absent);
    return nullptr;
  }
  return Store_HasArgs(argc, n) ? interface : nullptr;
}

void SetText(RValue& result, const std::string& text) {
  RValue_SetString(result, text.c_str());
}

}  // namespace

void Steam_Screenshots_Init() {
  g_screenshots = std::make_unique<ScreenshotCallbacks>();
  // The screenshot key is reported to the game instead of the store taking the picture.
  if (StoreScreenshots* screenshots = Store_Context().screenshots)
    screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() {
  g_screenshots.reset();
}

void Steam_Friends_Init() {
  g_friends = std::make_unique<CSteamFriendsCallbacks>();
}

void Steam_Friends_Shutdown() {
  g_friends.reset();
}

void Friends_Reset() {
  g_friends.reset();
  g_screenshots.reset();
}

// ---------------------------------------------------------------------------
// Built-ins

void F_SteamIsUserLoggedOn(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreUser* user = Need(result, Store_Context().user, StoreAbsent::kMinusOne, argc, 0);
  if (user != nullptr) RValue_SetReal(result, user->BLoggedOn() ? 1.0 : 0.0);
}

void F_SteamGetUserSteamId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreUser* user = Need(result, Store_Context().user, StoreAbsent::kInt64MinusOne, argc, 0);
  if (user != nullptr) RValue_SetInt64(result, static_cast<int64_t>(user->GetSteamID()));
}

void F_SteamGetUserAccountId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreUser* user = Need(result, Store_Context().user, StoreAbsent::kMinusOne, argc, 0);
  if (user != nullptr) RValue_SetReal(result, static_cast<uint32_t>(user->GetSteamID()));
}

void F_SteamGetAppId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*) {
  StoreUtils* utils = Need(result, Store_Context().utils, StoreAbsent::kMinusOne, argc, 0);
  if (utils != nullptr) RValue_SetReal(result, utils->GetAppID());
}

void F_SteamCurrentGameLanguage(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  StoreApps* apps = Need(result, Store_Context().apps, StoreAbsent::kEmptyString, 0, 0);
  if (apps != nullptr)
    SetText(result, Store_CopyText(apps->GetCurrentGameLanguage(), kMaxLanguageText));
}

void F_SteamAvailableLanguages(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  StoreApps* apps = Need(result, Store_Context().apps, StoreAbsent::kEmptyString, 0, 0);
  if (apps != nullptr)
    SetText(result, Store_CopyText(apps->GetAvailableGameLanguages(), kMaxLanguageText));
}

void F_SteamGetPersonaName(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  if (!Store_Ready(result, StoreAbsent::kEmptyString)) return;
  StoreFriends* friends = Store_Context().friends;
  SetText(result, friends != nullptr ? Store_CopyText(friends->GetPersonaName(), kMaxNameText)
                                     : std::string("Unknown"));
}

// A request id; when the name is known its event follows with the same id.
void F_SteamGetUserPersonaName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreFriends* friends = Need(result, Store_Context().friends, StoreAbsent::kZero, argc, 1);
  if (friends == nullptr) return;
  const auto user = static_cast<StoreUserId>(Arg_GetInt64(args, 0));
  const bool fetching = friends->RequestUserInformation(user, true);
  const int32_t request = AsyncEvent_TakeId();
  if (!fetching) {
    const std::string name = Store_CopyText(friends->GetFriendPersonaName(user), kMaxNameText);
    StoreEventMap()
        .Real("id", request)
        .String("event_type", "user_persona_name")
        .String("persona_name", name.c_str())
        .Int64("steamid", static_cast<int64_t>(user))
        .Post();
  }
  RValue_SetReal(result, request);
}

void F_SteamIsOverlayEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return;
  StoreUtils* utils = Store_Context().utils;
  RValue_SetReal(result, utils != nullptr && utils->IsOverlayEnabled() ? 1.0 : 0.0);
}

void F_SteamIsOverlayActivated(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return;
  RValue_SetReal(result, g_friends != nullptr && g_friends->active ? 1.0 : 0.0);
}

// The one built-in that converts its argument before it asks whether the store is started.
void F_SteamActivateOverlay(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t dialog = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return;
  StoreFriends* friends = Store_Context().friends;
  if (dialog < 0 || dialog > 5 || friends == nullptr) {
    RValue_SetReal(result, 0.0);
    return;
  }
  friends->ActivateGameOverlay(kOverlayDialogs[dialog]);
  RValue_SetReal(result, 1.0);
}

void F_SteamActivateOverlayBrowser(RValue& result, CInstance*, CInstance*, int32_t argc,
                                   RValue* args) {
  StoreFriends* friends = Need(result, Store_Context().friends, StoreAbsent::kZero, argc, 1);
  if (friends == nullptr) return;
  friends->ActivateGameOverlayToWebPage(Arg_GetString(args, 0));
  RValue_SetReal(result, 1.0);
}

void F_SteamActivateOverlayStore(RValue& result, CInstance*, CInstance*, int32_t argc,
                                 RValue* args) {
  StoreFriends* friends = Need(result, Store_Context().friends, StoreAbsent::kZero, argc, 1);
  if (friends == nullptr) return;
  friends->ActivateGameOverlayToStore(static_cast<StoreAppId>(Arg_GetInt32(args, 0)), 0);
  RValue_SetReal(result, 1.0);
}

void F_SteamActivateOverlayUser(RValue& result, CInstance*, CInstance*, int32_t argc,
                                RValue* args) {
  StoreFriends* friends = Need(result, Store_Context().friends, StoreAbsent::kZero, argc, 2);
  if (friends == nullptr) return;
  const std::string dialog = Arg_GetString(args, 0);
  const auto user = static_cast<StoreUserId>(Arg_GetInt64(args, 1));
  friends->ActivateGameOverlayToUser(dialog.c_str(), user);
  RValue_SetReal(result, 1.0);
}

void F_SteamIsScreenshotRequested(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
  if (!Store_Ready(result, StoreAbsent::kMinusOne)) return;
  const bool requested = g_screenshots != nullptr && g_screenshots->requested;
  if (requested) g_screenshots->requested = false;
  RValue_SetReal(result, requested ? 1.0 : 0.0);
}

void F_SteamSendScreenshot(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StoreScreenshots* screenshots =
      Need(result, Store_Context().screenshots, StoreAbsent::kMinusOne, argc, 3);
  if (screenshots == nullptr) return;
  const std::string file = Arg_GetString(args, 0);
  const int32_t width = Arg_GetInt32(args, 1);
  const int32_t height = Arg_GetInt32(args, 2);
  std::string path;
  if (!Store_FindLocalFile(file.c_str(), &path)) {
    DebugConsole->Print("steam_send_screenshot: failed to find file %s\n", file.c_str());
    RValue_SetReal(result, -1.0);
    return;
  }
  RValue_SetReal(result, screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
