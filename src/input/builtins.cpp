// The interaction built-ins: keyboard and mouse queries and clears, key remapping, direct system
// queries and injected keys, show_error, the information and splash functions kept for older
// scripts, the high-score table and its drawing, the dialogs and the gesture settings.
#include "input/builtins.h"

#include <array>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "input/dialogs.h"
#include "input/gestures.h"
#include "input/hooks.h"
#include "input/input.h"
#include "input/virtual_keys.h"
#include "platform/input.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

using Args = RValue*;

// ---- Splash settings: written by the splash built-ins, read by nothing on this platform.
struct SplashSettings {
  bool main = true, border = true, top = true, interrupt = true, cursor = true, adapt = true;
  bool stopKey = true, stopMouse = true, fullScreen = false;
  double scale = -1;
  int32_t width = 640, height = 480, colour = 0;
  std::string caption;
};
SplashSettings g_splash;
bool g_doubleClick = true;  // device_mouse_dbclick_enable; nothing reads it

// ---- The high-score table kept here until its owner installs one.
struct Highscore {
  std::string name = "<nobody>";
  int32_t value = 0;
};
std::array<Highscore, 10> g_scores;

void MemHighscoreAdd(const char* name, int32_t score) {
  for (size_t i = 0; i < g_scores.size(); ++i) {
    if (score > g_scores[i].value) {
      for (size_t j = g_scores.size() - 1; j > i; --j)
        g_scores[j] = g_scores[j - 1];
      g_scores[i] = Highscore{name != nullptr ? name : "", score};
      return;
    }
  }
}
void MemHighscoreClear() {
  g_scores.fill(Highscore{});
}
// Entries 1..10.
const char* HighscoreName(int32_t index) {
  if (Input_Hooks().highscoreName) return Input_Hooks().highscoreName(index);
  return index >= 1 && index <= 10 ? g_scores[index - 1].name.c_str() : "";
}
int32_t HighscoreValue(int32_t index) {
  if (Input_Hooks().highscoreValue) return Input_Hooks().highscoreValue(index);
  return index >= 1 && index <= 10 ? g_scores[index - 1].value : 0;
}

void Pump() {
  if (Input_Hooks().pumpMessages) Input_Hooks().pumpMessages();
}

void SetResult(RValue& r, bool b) {
  RValue_SetReal(r, b ? 1.0 : 0.0);
}

InteractionOptions g_options;

// ---- Keyboard
void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  SetResult(r, IO_KeyboardCheck(Arg_GetInt32(a, 0)));
}
void F_KeyboardCheckPressed(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  SetResult(r, IO_KeyboardCheckPressed(Arg_GetInt32(a, 0)));
}
void F_KeyboardCheckReleased(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  SetResult(r, IO_KeyboardCheckReleased(Arg_GetInt32(a, 0)));
}
void F_KeyboardCheckDirect(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t key = Arg_GetInt32(a, 0);
  SetResult(r, key >= 0 && PlatformInput_PhysicalKeyDown(static_cast<uint32_t>(key)));
}
void F_KeyboardClear(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t key = Arg_GetInt32(a, 0);
  Pump();
  IO_KeyboardClear(static_cast<uint32_t>(key));
}
void F_KeyboardSetMap(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  IO_KeyboardSetMap(static_cast<uint32_t>(Arg_GetInt32(a, 0)), Arg_GetInt32(a, 1));
}
void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_KeyboardGetMap(static_cast<uint32_t>(Arg_GetInt32(a, 0))));
}
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int32_t, Args) {
  IO_KeyboardUnsetMap();
}
void F_KeyboardGetNumlock(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetResult(r, PlatformInput_NumLock());
}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  if (Arg_GetBool(a, 0) != PlatformInput_NumLock()) PlatformInput_ToggleNumLock();
}
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  PlatformInput_InjectKey(static_cast<uint32_t>(Arg_GetInt32(a, 0)), true);
}
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  PlatformInput_InjectKey(static_cast<uint32_t>(Arg_GetInt32(a, 0)), false);
}
// The on-screen keyboard names of other platforms: the result stays as the caller made it.
void F_Untouched(RValue&, CInstance*, CInstance*, int32_t, Args) {}

// ---- Mouse (device 0)
void F_MouseCheckButton(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_MouseCheckButton(Arg_GetInt32(a, 0), 0));
}
void F_MouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_MouseCheckButtonPressed(Arg_GetInt32(a, 0), 0));
}
void F_MouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_MouseCheckButtonReleased(Arg_GetInt32(a, 0), 0));
}
void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetResult(r, IO_MouseWheelUp(0));
}
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  SetResult(r, IO_MouseWheelDown(0));
}
void F_MouseClear(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t button = Arg_GetInt32(a, 0);
  Pump();
  if (button == -1) {
    for (uint32_t b = 1; b <= 3; ++b)
      IO_MouseClear(b, 0);
  } else if (button >= 1) {
    IO_MouseClear(static_cast<uint32_t>(button), 0);
  }
}
void F_IoClear(RValue&, CInstance*, CInstance*, int32_t, Args) {
  Pump();
  IO_Clear();
}
void F_DbClickEnable(RValue&, CInstance*, CInstance*, int32_t argc, Args a) {
  if (argc >= 1) g_doubleClick = Arg_GetBool(a, 0);
}
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, Args) {}

// ---- Errors, information, splash
void F_ShowError(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const std::string text = RValue_StringOrEmpty(a[0]);
  Arg_GetBool(a, 1);  // read; the outcome is the same either way
  Error_RuntimeText(text.c_str());
  if (g_options.version2 && !g_options.quiet && Input_Hooks().debugOutput)
    Input_Hooks().debugOutput("Show error", 1);
}
void F_ShowInfo(RValue&, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("show_info(str) not supported\n");
  IO_Clear();
}
void F_LoadInfo(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  DebugConsole->Print("load_info(str) not supported\n");
  RValue_SetReal(r, 0);
}
// The splash back ends have nothing to show and report success, so their errors never occur.
void F_ShowImage(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.fullScreen = Arg_GetBool(a, 1);
  g_splash.main = !g_splash.fullScreen;
  Arg_GetInt32(a, 2);
  IO_Clear();
}
void F_ShowVideo(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.fullScreen = Arg_GetBool(a, 1);
  g_splash.main = !g_splash.fullScreen;
  Arg_GetBool(a, 2);
  IO_Clear();
}
void F_ShowText(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.fullScreen = Arg_GetBool(a, 1);
  g_splash.main = !g_splash.fullScreen;
  g_splash.colour = Arg_GetInt32(a, 2);
  Arg_GetInt32(a, 3);
  IO_Clear();
}
void F_SplashShow(RValue&, CInstance*, CInstance*, int32_t, Args) {
  IO_Clear();
}
void F_SplashCaption(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.caption = Arg_GetString(a, 0);
}
template <bool SplashSettings::*Field>
void F_SplashBool(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.*Field = Arg_GetBool(a, 0);
}
void F_SplashColour(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.colour = Arg_GetInt32(a, 0);
}
void F_SplashScale(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.scale = Arg_GetReal(a, 0);
}
void F_SplashSize(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  g_splash.width = Arg_GetInt32(a, 0);
  g_splash.height = Arg_GetInt32(a, 1);
}

// ---- High scores
void F_HighscoreClear(RValue&, CInstance*, CInstance*, int32_t, Args) {
  if (Input_Hooks().highscoreClear) {
    Input_Hooks().highscoreClear();
  } else {
    MemHighscoreClear();
  }
}
void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const std::string name = Arg_GetString(a, 0);
  const int32_t score = Arg_GetInt32(a, 1);
  if (Input_Hooks().highscoreAdd) {
    Input_Hooks().highscoreAdd(name.c_str(), score);
  } else {
    MemHighscoreAdd(name.c_str(), score);
  }
}
void F_HighscoreValue(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, HighscoreValue(Arg_GetInt32(a, 0)));
}
void F_HighscoreName(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetString(r, HighscoreName(Arg_GetInt32(a, 0)));
}
void F_DrawHighscore(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  const int32_t x1 = Arg_GetInt32(a, 0), y1 = Arg_GetInt32(a, 1);
  const int32_t x2 = Arg_GetInt32(a, 2), y2 = Arg_GetInt32(a, 3);
  const InputHooks& h = Input_Hooks();
  if (h.drawText == nullptr) return;
  const int64_t step = (int64_t{y2} - y1) / 10;
  int64_t y = y1;
  for (int32_t entry = 1; entry <= 10; ++entry, y += step) {
    h.drawText(static_cast<float>(x1), static_cast<float>(y), HighscoreName(entry));
    char value[16];
    snprintf(value, sizeof value, "%d", HighscoreValue(entry));
    const float width = h.textWidth ? h.textWidth(value) : 0.0f;
    h.drawText(static_cast<float>(x2) - width, static_cast<float>(y), value);
  }
}

// ---- Virtual keys
bool SlotOf(Args a, int32_t* slot) {
  const int32_t handle = Arg_GetInt32(a, 0);
  const int64_t s = int64_t{handle} - 1;
  if (s < 0 || s >= IO_VirtualKeyCount()) {
    Error_Runtime("Illegal virtual key handle");
    return false;
  }
  *slot = static_cast<int32_t>(s);
  return true;
}
void F_VirtualKeyAdd(RValue& r, CInstance*, CInstance*, int32_t, Args a) {
  RValue_SetReal(r, IO_VirtualKeyAdd(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1), Arg_GetInt32(a, 2),
                                     Arg_GetInt32(a, 3), Arg_GetInt32(a, 4)));
}
void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t slot;
  if (SlotOf(a, &slot)) IO_VirtualKeyDelete(slot);
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t slot;
  if (SlotOf(a, &slot)) IO_VirtualKeys()[slot].flags |= 2;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int32_t, Args a) {
  int32_t slot;
  if (SlotOf(a, &slot)) IO_VirtualKeys()[slot].flags &= ~2;
}

constexpr BuiltinListEntry kVirtualKeyRows[] = {
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
};

constexpr BuiltinListEntry kSplashToShowText[] = {
    {"splash_set_caption", F_SplashCaption, 1},
    {"splash_set_fullscreen", F_SplashBool<&SplashSettings::fullScreen>, 1},
    {"splash_set_border", F_SplashBool<&SplashSettings::border>, 1},
    {"splash_set_size", F_SplashSize, 2},
    {"splash_set_adapt", F_SplashBool<&SplashSettings::adapt>, 1},
    {"splash_set_top", F_SplashBool<&SplashSettings::top>, 1},
    {"splash_set_color", F_SplashColour, 1},
    {"splash_set_main", F_SplashBool<&SplashSettings::main>, 1},
    {"splash_set_scale", F_SplashScale, 1},
    {"splash_set_cursor", F_SplashBool<&SplashSettings::cursor>, 1},
    {"splash_set_interrupt", F_SplashBool<&SplashSettings::interrupt>, 1},
    {"splash_set_stop_key", F_SplashBool<&SplashSettings::stopKey>, 1},
    {"splash_set_stop_mouse", F_SplashBool<&SplashSettings::stopMouse>, 1},
    {"splash_show_video", F_SplashShow, 2},
    {"splash_show_image", F_SplashShow, 2},
    {"splash_show_text", F_SplashShow, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilename, 4},
    {"get_save_filename_ext", F_GetSaveFilename, 4},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
};
constexpr BuiltinListEntry kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", F_Untouched, 4},
    {"keyboard_virtual_hide", F_Untouched, 0},
    {"keyboard_virtual_status", F_Untouched, 0},
    {"keyboard_virtual_height", F_Untouched, 0},
};
constexpr BuiltinListEntry kClearRows[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_DbClickEnable, 0},
    {"browser_input_capture", F_Nothing, 1},
};

}  // namespace

void Function_Interaction_Register(const InteractionOptions& options) {
  g_options = options;
  Dialogs_Configure(options.caption, options.version2, options.quiet);
  g_splash = SplashSettings{};
  g_doubleClick = true;
  Function_RegisterTable(kSplashToShowText);
  if (options.version2) Function_RegisterTable(kVirtualKeyboardRows);
  Function_RegisterTable(kClearRows);
  if (options.version2) {
    int32_t count = 0;
    const BuiltinListEntry* gestures = Function_GestureList(&count);
    Function_RegisterTable(gestures, count);
  }
}

const BuiltinListEntry* Function_VirtualKeyList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kVirtualKeyRows));
  return kVirtualKeyRows;
}

void Highscore_ResetMemoryTable() {
  MemHighscoreClear();
}
