// What the front end's screens share: the default keyboard bindings, the asset indices they name
// and the settings file's name.
#pragma once

#include <cstdint>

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
inline constexpr int32_t kMenuSoundPriority = 10;

// Audio groups: the music and the sound effects.
inline constexpr int32_t kGroupMusic = 1;
inline constexpr int32_t kGroupEffects = 2;

// The room a new game starts in.
inline constexpr int32_t kRoomNewGame = 14;

}  // namespace tarnwick::front_end

