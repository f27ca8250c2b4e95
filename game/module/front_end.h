// What the front end's screens share: the default keyboard bindings, the asset indices they name,
// the settings file's name, and the prompts' key names, waiting text and centred text.
#pragma once

#include <cstdint>

#include "game_module.h"

namespace tarnwick::front_end {

// The keyboard bindings at start-up, Windows virtual-key codes by `key_input` entry: Z, X, S, V,
// Shift, C, the four arrows (up, down, left, right), Escape and R.
inline constexpr double kDefaultKeys[12] = {90, 88, 83, 86, 16, 67, 38, 40, 37, 39, 27, 82};

// The settings file in the save area.
inline constexpr const char* kSettingsFile = "OPTIONS.sav";

// Menu sounds: a highlight moved or a value stepped, an entry chosen, backing out; the title music.
inline constexpr int32_t kSoundCursor = 22;
inline constexpr int32_t kSoundConfirm = 1;
inline constexpr int32_t kSoundBack = 18;
inline constexpr int32_t kSoundTitleMusic = 10;
// The account prompt's chime, in the data file's own group (it plays before Game Start has
// loaded the others).
inline constexpr int32_t kSoundPrompt = 9;
inline constexpr int32_t kMenuSoundPriority = 10;

// Audio groups: the music and the sound effects.
inline constexpr int32_t kGroupMusic = 1;
inline constexpr int32_t kGroupEffects = 2;

// The room a new game starts in; the main menu (the title).
inline constexpr int32_t kRoomNewGame = 14;
inline constexpr int32_t kRoomMainMenu = 11;

// The console line of a prompt's accept on a build without an online configuration.
inline constexpr const char* kNoOnlineConfiguration =
    "Account linking is off: this build has no online configuration (game/online/online.cfg); "
    "playing offline.";

// The name the accept (entry 0) or back (entry 1) binding shows: chr of its code, "Space" for the
// space bar.
RValue KeyName(CInstance* self, CInstance* other, int32_t entry);
// "Waiting for the browser.\n Press <back> to cancel.": what a prompt shows while the browser is
// out.
RValue WaitingText(const RValue& back);
// `text` in the global font, each line centred on x 320, the block centred on y 180 of the GUI
// space; left alignment is left behind.
void DrawCentredText(CInstance* self, CInstance* other, const RValue& text);

// jx31_oauth2_state as the prompts test it (undefined is neither below 1 nor above 2): the
// account client idle, and linked.
bool ClientIdle();
bool ClientLinked();

}  // namespace tarnwick::front_end

