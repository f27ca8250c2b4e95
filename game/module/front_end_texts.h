// The texts the front end draws in the sprite font, and the font's glyph map: one list, so that
// the content check can hold every one of them to the glyphs the font has (a character without a
// glyph would draw as nothing). Texts that hold a key's name are listed in their fixed pieces.
#pragma once

namespace tarnwick::texts {

// The sprite font's glyph map: frame n of sprite 29 draws character n.
inline constexpr const char* kGlyphMap =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890.,?!-:;/'&%( >";

#define TARNWICK_FRONT_END_TEXTS(X)                                                              \
  /* The boot splash: the makers' team name, three empty lines, "Gives you". */                 \
  X(kSplash, "The Tarnwick Team\n\n\n\nGives you")                                               \
  /* The intro story's four lines and its skip prompts. */                                      \
  X(kStory0,                                                                                     \
    "For an eternity, beings of light and dark fought a brutal war\n to control the isles in "   \
    "the sky.")                                                                                  \
  X(kStory1, "With the help of the Elvaris,\n the beings of light won against the dark. ")      \
  X(kStory2, "The beings of dark, forced to live in the abyss, plotted revenge.")               \
  X(kStory3,                                                                                     \
    "An eternity later, the beings of dark lay siege to the light.\n The Elvaris appears as "    \
    "the floating isles fall apart.")                                                            \
  X(kSkipKeyboard, "Press ESC To skip.")                                                         \
  X(kSkipGamepad, "Press Start To skip.")                                                        \
  /* Key names besides chr of a key's code. */                                                  \
  X(kSpace, "Space")                                                                             \
  X(kButtonA, "A button")                                                                        \
  X(kButtonB, "B button")                                                                        \
  /* The account prompt: the question, linked, waiting for the browser. */                      \
  X(kQuestion,                                                                                   \
    "This game uses JX31 leaderboard system\nto compare player scores.\n\nWould you like to "    \
    "connect your JX31 account?\n\nPress ")                                                      \
  X(kQuestionAccept, " to connect account.\n Press ")                                           \
  X(kQuestionBack, " to play offline.")                                                          \
  X(kLinked, "Account connected.\n Press ")                                                      \
  X(kLinkedAccept, " to proceed to main menu.")                                                  \
  X(kWaiting, "Waiting for the browser.\n Press ")                                               \
  X(kWaitingBack, " to cancel.")                                                                 \
  /* The final score screen. */                                                                  \
  X(kFinalScore, "Final Score:\n")                                                               \
  X(kFinalPress, "\n\nPress ")                                                                   \
  X(kFinalAccept, " to submit score.\n Press ")                                                  \
  X(kToMainMenu, " to return to main menu.")                                                     \
  X(kSubmitted, "Score submitted\n Press ")                                                      \
  X(kNotSubmitted, "Score not submitted\n Press ")

#define TARNWICK_FRONT_END_TEXT_(name, text) inline constexpr const char* name = text;
TARNWICK_FRONT_END_TEXTS(TARNWICK_FRONT_END_TEXT_)
#undef TARNWICK_FRONT_END_TEXT_

}  // namespace tarnwick::texts
