// The run state of a pass: score, lives and health with their captions and show flags, the
// cursor sprite, the room-transition kind and the application-surface fields, reset at the start
// of every pass of the restart loop and released at its end.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// The application-surface handle of a surface not yet created.
constexpr int64_t RUN_APPLICATION_SURFACE_NONE = 0xFEEEDEAD;

// Plain globals that the built-in variables expose; saved games read and write them in
// place. A caption is a string value, or undefined for "no caption" (read as "").
struct RunState {
  int32_t room = 0;                                           // current room index (`room`)
  int32_t score = 0;                                          // `score`
  bool showScore = true;                                      // `show_score`
  bool showScoreSet = false;                                  // a script has written `show_score`
  int32_t lives = -1;                                         // `lives`
  bool showLives = false;                                     // `show_lives`
  double health = 100.0;                                      // `health`
  bool showHealth = false;                                    // `show_health`
  RValue captionScore;                                        // `caption_score`
  RValue captionLives;                                        // `caption_lives`
  RValue captionHealth;                                       // `caption_health`
  int32_t viewCurrent = 0;                                    // `view_current`
  int32_t cursorSprite = -1;                                  // `cursor_sprite`
  int32_t transitionKind = -1;                                // `transition_kind`; -1 none
  int32_t gameId = 0;                                         // `game_id`
  int64_t applicationSurface = RUN_APPLICATION_SURFACE_NONE;  // `application_surface`
  int32_t applicationSurfaceWidth = -1;
  int32_t applicationSurfaceHeight = -1;
  bool applicationSurfaceDrawEnable = true;  // `application_surface_draw_enable`
  int32_t pendingSurfaceWidth = -1;          // a requested resize of the application surface
  int32_t pendingSurfaceHeight = -1;
  bool pendingSurfaceResize = false;
  int32_t surfaceTarget = -1;          // the display's surface the frame draws into; -1 none
  int32_t surfaceStack = 0;            // surfaces pushed by the display
  uint8_t gameGuid[16] = {};           // the game file's GUID
  int32_t fontTexturePageSize = 1024;  // `font_texture_page_size`: pages of fonts made at run time
};
RunState& Run_State();

// A caption's text; "" for no caption.
const char* Run_CaptionText(const RValue& caption);
// Replaces a caption with a new string holding a copy of `text` (null: no caption).
void Run_SetCaption(RValue& caption, const char* text);

// Resets the run state, the running flags, the step counter and the draw-enable flag (every
// pass, before the game file is loaded).
void Run_InitCaptionTexts();
// End of a pass, after shut-down: frees the captions and the game file path, clears the game
// id, GUID and surface fields, drops the script global object and collects everything.
void Run_FreeStartupState();
