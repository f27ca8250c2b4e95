// The texts the front end draws in the sprite font, and the font's glyph map: one list, so that
// the content check can hold every one of them to the glyphs the font has (a character without a
// glyph would draw as nothing) and to the screen (each line, centred where it is drawn, must lie
// inside the GUI). Texts that hold a key's name are listed in their fixed pieces, and the pieces
// in the order the screens join them.
#pragma once

namespace tarnwick::texts {

// The sprite font: sprite 29, whose frame n draws character n of the glyph map.
inline constexpr int kFontSprite = 29;
inline constexpr const char* kGlyphMap =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890.,?!-:;/'&%( >";

// The GUI the texts are drawn on, and the x they are centred on: its middle, or the top right
// corner where the intro shows its skip prompt. No line may come nearer the GUI's edges than
// kMargin.
inline constexpr int kGuiWidth = 640;
inline constexpr int kMargin = 8;
inline constexpr double kMiddle = 320;
inline constexpr double kSkipPromptX = 550;

// X(name, text, x): the text, its lines centred on x.
#define TARNWICK_FRONT_END_TEXTS(X)                                                              \
  /* The boot splash: the makers' team name, three empty lines, "Gives you". */                 \
  X(kSplash, "The Tarnwick Team\n\n\n\nGives you", kMiddle)                                      \
  /* The intro story's four lines and its skip prompts. */                                      \
  X(kStory0,                                                                                     \
    "For an eternity, beings of light and dark fought a brutal war\n to control the isles in "   \
    "the sky.",                                                                                  \
    kMiddle)                                                                                     \
  X(kStory1, "With the help of the Elvaris,\n the beings of light won against the dark. ",      \
    kMiddle)                                                                                     \
  X(kStory2, "The beings of dark, forced to live in the abyss, plotted revenge.", kMiddle)      \
  X(kStory3,                                                                                     \
    "An eternity later, the beings of dark lay siege to the light.\n The Elvaris appears as "    \
    "the floating isles fall apart.",                                                            \
    kMiddle)                                                                                     \
  X(kSkipKeyboard, "Press ESC To skip.", kSkipPromptX)                                           \
  X(kSkipGamepad, "Press Start To skip.", kSkipPromptX)                                          \
  /* Key names besides chr of a key's code. */                                                  \
  X(kSpace, "Space", kMiddle)                                                                    \
  X(kButtonA, "A button", kMiddle)                                                               \
  X(kButtonB, "B button", kMiddle)                                                               \
  /* The account prompt: the question, linked, waiting for the browser. */                      \
  X(kQuestion,                                                                                   \
    "This game uses JX31 leaderboard system\nto compare player scores.\n\nWould you like to "    \
    "connect your JX31 account?\n\nPress ",                                                      \
    kMiddle)                                                                                     \
  X(kQuestionAccept, " to connect account.\n Press ", kMiddle)                                  \
  X(kQuestionBack, " to play offline.", kMiddle)                                                 \
  X(kLinked, "Account connected.\n Press ", kMiddle)                                             \
  X(kLinkedAccept, " to proceed to main menu.", kMiddle)                                         \
  X(kWaiting, "Waiting for the browser.\n Press ", kMiddle)                                      \
  X(kWaitingBack, " to cancel.", kMiddle)                                                        \
  /* The final score screen. */                                                                  \
  X(kFinalScore, "Final Score:\n", kMiddle)                                                      \
  X(kFinalPress, "\n\nPress ", kMiddle)                                                          \
  X(kFinalAccept, " to submit score.\n Press ", kMiddle)                                         \
  X(kToMainMenu, " to return to main menu.", kMiddle)                                            \
  X(kSubmitted, "Score submitted\n Press ", kMiddle)                                             \
  X(kNotSubmitted, "Score not submitted\n Press ", kMiddle)

// The texts the screens join from those pieces, a key's name between each two (on the final
// score screen the score comes first): the content check measures them with the widest name.
#define TARNWICK_FRONT_END_JOINS(X)                                                              \
  X(kQuestion, kQuestionAccept, kQuestionBack)                                                   \
  X(kLinked, kLinkedAccept)                                                                      \
  X(kWaiting, kWaitingBack)                                                                      \
  X(kFinalScore, kFinalPress, kFinalAccept, kToMainMenu)                                         \
  X(kSubmitted, kToMainMenu)                                                                     \
  X(kNotSubmitted, kToMainMenu)

#define TARNWICK_FRONT_END_TEXT_(name, text, x) inline constexpr const char* name = text;
TARNWICK_FRONT_END_TEXTS(TARNWICK_FRONT_END_TEXT_)
#undef TARNWICK_FRONT_END_TEXT_

}  // namespace tarnwick::texts
