// The global built-in variables over the run state, the current room, the game header, the
// clock and calendar, the running event and the runtime's error state. Their getters ignore
// self. Main thread only.
#include "host/global_variables.h"

#include <array>
#include <bit>
#include <cmath>
#include <ctime>
#include <limits>
#include <type_traits>

#include "core/console.h"
#include "data/date.h"
#include "data/timing.h"
#include "host/events.h"
#include "host/fonts.h"
#include "host/game_commands.h"
#include "host/loader.h"
#include "host/main_loop.h"
#include "host/os_builtins.h"
#include "host/rooms.h"
#include "host/run_state.h"
#include "host/views.h"
#include "room/room.h"
#include "room/variables.h"
#include "runtime/error.h"
#include "runtime/services.h"

namespace {

using Tm = struct tm;

// Other subtypes performed by the score setters.
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

int32_t Rounded(const RValue* in) {
  return Variable_NumberToInt32(Variable_Number(in), IntRule::RoundEven);
}
// A byte flag is set when the number rounded lies above 0.5.
bool Flag(const RValue* in) {
  return Rounded(in) > 0;
}
// The slot of a per-background array: outside 0..7 (or no index) means slot 0.
int32_t Slot(int32_t index) {
  return index >= 0 && index < ROOM_BACKGROUND_COUNT ? index : 0;
}
bool Version2() {
  return Loader_Header().majorVersion >= 2;
}

bool Real(RValue* out, double value) {
  RValue_SetReal(*out, value);
  return true;
}

// --- Constants and identity --------------------------------------------------------------------

bool GV_DebugMode(CInstance*, int32_t, RValue* out) {
  return Real(out, (Loader_Header().debuggingOff & 1) == 0 ? 1.0 : 0.0);
}
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out) {
  out->Free();
  out->v64 = -1;
  out->kind = VALUE_PTR;
  return true;
}
bool GV_PointerNull(CInstance*, int32_t, RValue* out) {
  out->Free();
  out->ptr = nullptr;
  out->kind = VALUE_PTR;
  return true;
}
bool GV_Undefined(CInstance*, int32_t, RValue* out) {
  out->Free();
  return true;
}
bool GV_NaN(CInstance*, int32_t, RValue* out) {
  return Real(out, std::bit_cast<double>(uint64_t{0xFFF8000000000000}));
}
bool GV_Infinity(CInstance*, int32_t, RValue* out) {
  return Real(out, std::numeric_limits<double>::infinity());
}

// --- Room ------------------------------------------------------------------------------------

bool GV_Room(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().room);
}
bool SV_Room(CInstance*, int32_t, RValue* in) {
  Command_RoomGoto(Rounded(in));
  return true;
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* out) {
  return Real(out, Room_First());
}
bool GV_RoomLast(CInstance*, int32_t, RValue* out) {
  return Real(out, Room_Last());
}
bool GV_TransitionKind(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().transitionKind);
}
// Room transitions are not drawn: the kind is taken and dropped back to none at once.
bool SV_TransitionKind(CInstance*, int32_t, RValue* in) {
  Run_State().transitionKind = Rounded(in);
  if (DebugConsole != nullptr) {
    DebugConsole->Print(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
        "SV_TransitionKind() .\n");
  }
  Run_State().transitionKind = 0;
  return true;
}
bool GV_Zero(CInstance*, int32_t, RValue* out) {
  return Real(out, 0.0);
}
bool SV_Ignored(CInstance*, int32_t, RValue*) {
  return true;
}

// --- Score, lives and health -----------------------------------------------------------------

bool GV_Score(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().score);
}
bool SV_Score(CInstance*, int32_t, RValue* in) {
  Run_State().score = Rounded(in);
  return true;
}
bool GV_Lives(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().lives);
}
bool SV_Lives(CInstance*, int32_t, RValue* in) {
  const int32_t old = Run_State().lives;
  Run_State().lives = Rounded(in);
  if (old > 0 && Run_State().lives < 1) Event_PerformAll(EVENT_OTHER, kOtherNoMoreLives);
  return true;
}
bool GV_Health(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().health);
}
bool SV_Health(CInstance*, int32_t, RValue* in) {
  const double old = Run_State().health;
  Run_State().health = Variable_Number(in);
  if (old > 0 && Run_State().health <= 0) Event_PerformAll(EVENT_OTHER, kOtherNoMoreHealth);
  return true;
}

// --- Game identity ---------------------------------------------------------------------------

bool GV_GameId(CInstance*, int32_t, RValue* out) {
  return Real(out, Loader_Header().gameId);
}
bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) {
  const GameHeader& h = Loader_Header();
  const char* name = "Made with Tarnwick: Studio";
  if (h.read && h.displayName != nullptr) name = h.displayName;
  RValue_SetString(*out, name);
  return true;
}
bool GV_GameProjectName(CInstance*, int32_t, RValue* out) {
  const GameHeader& h = Loader_Header();
  RValue_SetString(*out, h.read && h.gameName != nullptr ? h.gameName : "");
  return true;
}

// --- Instances and room settings -------------------------------------------------------------

bool GV_InstanceCount(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? room->activeCount : -1);
}
// The n-th instance of the active list, marked ones included until the purge.
bool GV_InstanceId(CInstance*, int32_t index, RValue* out) {
  const CRoom* room = Room_Current();
  double id = -4;
  if (room != nullptr && index >= 0 && index < room->activeCount) {
    const CInstance* i = room->activeFirst;
    for (int32_t n = index; i != nullptr && n > 0; --n)
      i = i->roomNext;
    if (i != nullptr) id = i->id;
  }
  return Real(out, id);
}
bool GV_RoomWidth(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? room->width : -1);
}
bool SV_RoomWidth(CInstance*, int32_t, RValue* in) {
  if (CRoom* room = Room_Current()) room->width = Rounded(in);
  return true;
}
bool GV_RoomHeight(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? room->height : -1);
}
bool SV_RoomHeight(CInstance*, int32_t, RValue* in) {
  if (CRoom* room = Room_Current()) room->height = Rounded(in);
  return true;
}
bool GV_RoomCaption(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  RValue_SetString(*out, room != nullptr && room->caption != nullptr ? room->caption : "");
  return true;
}
bool SV_RoomCaption(CInstance*, int32_t, RValue* in) {
  CRoom* room = Room_Current();
  if (room == nullptr) return true;
  room->SetCaption(in->Kind() == VALUE_STRING ? RValue_StringOrEmpty(*in) : nullptr);
  return true;
}
bool GV_RoomSpeed(CInstance*, int32_t, RValue* out) {
  if (Version2()) return Real(out, MainLoop_FrameTimer().GetFPS());
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? room->speed : -1);
}
bool SV_RoomSpeed(CInstance*, int32_t, RValue* in) {
  const double number = Variable_Number(in);
  if (Variable_NumberToInt32(number, IntRule::RoundEven) < 1) {
    Error_Runtime("Trying to set the room speed to a value <= 0.");
    return false;
  }
  if (Version2()) {
    MainLoop_FrameTimer().SetFPS(number);
  } else if (CRoom* room = Room_Current()) {
    room->speed = Variable_NumberToInt32(number, IntRule::Truncate);
  }
  return true;
}
bool GV_RoomPersistent(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? (room->persistent ? 1 : 0) : -1);
}
bool SV_RoomPersistent(CInstance*, int32_t, RValue* in) {
  if (CRoom* room = Room_Current()) room->persistent = Flag(in);
  return true;
}

// --- Legacy room backgrounds -------------------------------------------------------------------

bool GV_BackgroundColour(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? static_cast<double>(room->colour) : -1);
}
bool SV_BackgroundColour(CInstance*, int32_t, RValue* in) {
  if (CRoom* room = Room_Current()) room->colour = static_cast<uint32_t>(Rounded(in));
  return true;
}
bool GV_BackgroundShowColour(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_Current();
  return Real(out, room != nullptr ? (room->showColour ? 1 : 0) : -1);
}
bool SV_BackgroundShowColour(CInstance*, int32_t, RValue* in) {
  if (CRoom* room = Room_Current()) room->showColour = Flag(in);
  return true;
}

// One getter and setter per slot field: how a field reads and how a number is stored in it.
template <typename T, T RoomBackgroundSlot::*Field>
bool GV_Slot(CInstance*, int32_t index, RValue* out) {
  const CRoom* room = Room_Current();
  if (room == nullptr) return Real(out, -1);
  const T value = room->backgrounds[Slot(index)].*Field;
  if constexpr (std::is_same_v<T, bool>) return Real(out, value ? 1 : 0);
  return Real(out, static_cast<double>(value));
}
template <typename T, T RoomBackgroundSlot::*Field>
bool SV_Slot(CInstance*, int32_t index, RValue* in) {
  CRoom* room = Room_Current();
  if (room == nullptr) return true;
  T& field = room->backgrounds[Slot(index)].*Field;
  if constexpr (std::is_same_v<T, bool>) {
    field = Flag(in);
  } else if constexpr (std::is_same_v<T, float>) {
    field = static_cast<float>(Variable_Number(in));
  } else {
    field = Rounded(in);
  }
  return true;
}
#define SLOT_ROW(name, type, field) \
  { name, GV_Slot<type, &RoomBackgroundSlot::field>, SV_Slot<type, &RoomBackgroundSlot::field> }

// The size of the background asset a slot names; 0 when it names none.
template <bool Width>
bool GV_BackgroundSize(CInstance*, int32_t index, RValue* out) {
  const CRoom* room = Room_Current();
  const BackgroundAsset* asset =
      room != nullptr ? Background_Get(room->backgrounds[Slot(index)].index) : nullptr;
  if (asset == nullptr) return Real(out, 0);
  return Real(out, Width ? asset->GetWidth() : asset->GetHeight());
}

// --- Input -----------------------------------------------------------------------------------

bool GV_MouseX(CInstance*, int32_t, RValue* out) {
  return Real(out, Mouse_GetRoomX(0));
}
bool GV_MouseY(CInstance*, int32_t, RValue* out) {
  return Real(out, Mouse_GetRoomY(0));
}
bool GV_CursorSprite(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().cursorSprite);
}
bool SV_CursorSprite(CInstance*, int32_t, RValue* in) {
  Run_State().cursorSprite = Rounded(in);
  return true;
}

// --- Score display ---------------------------------------------------------------------------

bool GV_ShowScore(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().showScore ? 1 : 0);
}
bool SV_ShowScore(CInstance*, int32_t, RValue* in) {
  Run_State().showScore = Flag(in);
  Run_State().showScoreSet = true;
  return true;
}
bool GV_ShowLives(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().showLives ? 1 : 0);
}
bool SV_ShowLives(CInstance*, int32_t, RValue* in) {
  Run_State().showLives = Flag(in);
  return true;
}
bool GV_ShowHealth(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().showHealth ? 1 : 0);
}
bool SV_ShowHealth(CInstance*, int32_t, RValue* in) {
  Run_State().showHealth = Flag(in);
  return true;
}

// A caption shares the written string; the text it held before is released with it (the
// engine this follows kept it referenced for ever). Another kind of value leaves the caption.
template <RValue RunState::*Caption>
bool GV_Caption(CInstance*, int32_t, RValue* out) {
  RValue_SetString(*out, Run_CaptionText(Run_State().*Caption));
  return true;
}
template <RValue RunState::*Caption>
bool SV_Caption(CInstance*, int32_t, RValue* in) {
  if (in->Kind() == VALUE_STRING) Run_State().*Caption = *in;
  return true;
}

// --- Frame rate, clock and calendar ----------------------------------------------------------

bool GV_Fps(CInstance*, int32_t, RValue* out) {
  return Real(out, MainLoop_State().fps);
}
bool GV_FpsReal(CInstance*, int32_t, RValue* out) {
  return Real(out, MainLoop_State().fpsReal);
}
bool GV_CurrentTime(CInstance*, int32_t, RValue* out) {
  return Real(out, static_cast<double>(Timing_Time() / 1000));
}
// One calendar field of the current date (0 when the clock cannot be read).
template <int Tm::*Field, int Offset>
bool GV_Date(CInstance*, int32_t, RValue* out) {
  struct tm now = {};
  if (!Date_GetCurrentTm(&now)) return Real(out, 0);
  return Real(out, now.*Field + Offset);
}

// --- Event and error state -------------------------------------------------------------------

bool GV_EventType(CInstance*, int32_t, RValue* out) {
  return Real(out, Event_Current().type);
}
bool GV_EventNumber(CInstance*, int32_t, RValue* out) {
  return Real(out, Event_Current().number);
}
bool GV_EventObject(CInstance*, int32_t, RValue* out) {
  return Real(out, Event_Current().object);
}
bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) {
  return Real(out, Error_WasShown() ? 1 : 0);
}
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* in) {
  Error_SetShown(Variable_Number(in) >= 0.5);
  return true;
}
bool GV_ErrorLast(CInstance*, int32_t, RValue* out) {
  RValue_SetString(*out, Error_LastText());
  return true;
}
// The runtime keeps its own copy of the text; another kind of value leaves it.
bool SV_ErrorLast(CInstance*, int32_t, RValue* in) {
  if (in->Kind() == VALUE_STRING) Error_SetLastText(RValue_StringOrEmpty(*in));
  return true;
}

// --- Graphics --------------------------------------------------------------------------------

bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) {
  return Real(out, static_cast<double>(Run_State().applicationSurface));
}
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out) {
  return Real(out, Run_State().fontTexturePageSize);
}
bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* in) {
  Run_State().fontTexturePageSize = Arg_GetInt32(in, 0);
  return true;
}

constexpr BuiltinAccessor kAccessors[] = {
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"NaN", GV_NaN, nullptr},
    {"infinity", GV_Infinity, nullptr},
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GV_Zero, SV_Ignored},
    {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health},
    {"game_id", GV_GameId, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
    {"background_color", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolor", GV_BackgroundShowColour, SV_BackgroundShowColour},
    {"background_colour", GV_BackgroundColour, SV_BackgroundColour},
    {"background_showcolour", GV_BackgroundShowColour, SV_BackgroundShowColour},
    SLOT_ROW("background_visible", bool, visible),
    SLOT_ROW("background_foreground", bool, foreground),
    SLOT_ROW("background_index", int32_t, index),
    SLOT_ROW("background_x", float, x),
    SLOT_ROW("background_y", float, y),
    {"background_width", GV_BackgroundSize<true>, nullptr},
    {"background_height", GV_BackgroundSize<false>, nullptr},
    SLOT_ROW("background_htiled", bool, htiled),
    SLOT_ROW("background_vtiled", bool, vtiled),
    SLOT_ROW("background_xscale", float, xscale),
    SLOT_ROW("background_yscale", float, yscale),
    SLOT_ROW("background_hspeed", float, hspeed),
    SLOT_ROW("background_vspeed", float, vspeed),
    SLOT_ROW("background_blend", uint32_t, blend),
    SLOT_ROW("background_alpha", float, alpha),
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GV_ShowScore, SV_ShowScore},
    {"show_lives", GV_ShowLives, SV_ShowLives},
    {"show_health", GV_ShowHealth, SV_ShowHealth},
    {"caption_score", GV_Caption<&RunState::captionScore>, SV_Caption<&RunState::captionScore>},
    {"caption_lives", GV_Caption<&RunState::captionLives>, SV_Caption<&RunState::captionLives>},
    {"caption_health", GV_Caption<&RunState::captionHealth>, SV_Caption<&RunState::captionHealth>},
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GV_Date<&Tm::tm_year, 1900>, nullptr},
    {"current_month", GV_Date<&Tm::tm_mon, 1>, nullptr},
    {"current_day", GV_Date<&Tm::tm_mday, 0>, nullptr},
    {"current_weekday", GV_Date<&Tm::tm_wday, 0>, nullptr},
    {"current_hour", GV_Date<&Tm::tm_hour, 0>, nullptr},
    {"current_minute", GV_Date<&Tm::tm_min, 0>, nullptr},
    {"current_second", GV_Date<&Tm::tm_sec, 0>, nullptr},
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GV_Zero, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
    {"application_surface", GV_ApplicationSurface, nullptr},
    {"font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize},
};

}  // namespace

bool GlobalVariables_Find(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  return Variable_FindAccessor(kAccessors, name, getter, setter);
}

namespace {
// Finders of libraries that link above the host; they register before the variable table is
// filled (Variable_InitBuiltIns), so a fixed array is enough.
std::array<HostVariableFinder, 8> g_finders{};
}  // namespace

void Host_AddVariableFinder(HostVariableFinder finder) {
  if (finder == nullptr) return;
  for (HostVariableFinder& slot : g_finders) {
    if (slot == finder) return;
    if (slot == nullptr) {
      slot = finder;
      return;
    }
  }
}

void Host_BuiltinAccessor(const char* name, BuiltinGetter* getter, BuiltinSetter* setter) {
  if (OSVariables_Find(name, getter, setter)) return;
  if (GlobalVariables_Find(name, getter, setter)) return;
  if (ViewVariables_Find(name, getter, setter)) return;
  for (HostVariableFinder finder : g_finders) {
    if (finder != nullptr && finder(name, getter, setter)) return;
  }
  Variable_BuiltinAccessor(name, getter, setter);
}
