// Game options: the options record, the OPTN chunk in its two layouts, option constants, the
// [Windows] keys of options.ini, and the message box and open-file helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/game_image.h"

class IniFile;

// One option constant of the OPTN chunk; a null text (offset 0) is absent. The texts point into
// the game data, which the loader keeps as long as the options read from it.
struct OptionConstantEntry {
  const char* name = nullptr;
  const char* value = nullptr;
};

// The options of the running game. Fields the runner does not act on are kept by their bit or
// field name.
struct GameOptions {
  bool startFullScreen = false;     // bit 0; false under "-inawindow"
  bool bit1 = false;                // bit 1
  bool audioEngineEnabled = false;  // bit 2 (not reset): audio built-ins and the AGRP chunk
  bool bit3 = false;                // bit 3
  bool showCursor = true;           // bit 4
  int32_t valueV1 = 100;            // field V1
  bool bit5 = false;                // bit 5
  bool bit6 = false;                // bit 6
  int32_t windowColour = 0xFFFFFF;  // BGR, handed to the window on load
  bool changeDisplayMode = false;   // bit 7
  int32_t colourDepthCode = 0;      // 1 = 16 bits, 2 = 32 bits
  int32_t resolutionCode = 0;       // 1..6 = 320x240 .. 1600x1200
  int32_t frequencyCode = 0;        // 1..5 = 60 .. 120 Hz
  bool bit8 = false;                // bit 8
  int32_t valueV2 = 0;              // field V2
  bool allowAltEnter = true;        // bit 9
  bool bits10to14[5] = {true, true, true, true, true};  // bits 10-14
  int32_t valueV3 = 0;                                  // field V3
  bool pauseWhileInactive = false;                      // bit 15
  bool bit24 = false;                                   // bit 24 (not reset)
  bool bit25 = false;                                   // bit 25 (not reset)
  bool bit16 = true;                                    // bit 16
  uint32_t filePositionV4 = 0;                 // field V4: file offset (not reset), 0 = none
  bool bit17 = false;                          // bit 17
  int32_t valueV5 = 255;                       // field V5, stored as 1 when non-zero
  bool bit18 = true;                           // bit 18
  bool bit20 = false;                          // bit 20
  bool bit22 = false;                          // bit 22
  bool errorsAlwaysAbort = false;              // bit 21
  bool bit23 = false;                          // bit 23 (not reset; header version 5 and later)
  bool unrestrictedFilePaths = false;          // bit 28, new layout only (not reset)
  bool showErrorDialogs = true;                // no OPTN field
  std::vector<OptionConstantEntry> constants;  // constant pairs without the special names
  int32_t versionMajor = 0;                    // "VersionMajor" constant (not reset)
  int32_t versionMinor = 0;                    // "VersionMinor" constant (not reset)
};

extern GameOptions g_GameOptions;

// Applies the defaults (fields marked "not reset" keep their value).
void Option_InitDefaults();
// Process-start state: every field, the draw colours and the [Windows] records.
void Option_ResetProcessState();
// Reads an OPTN chunk body. False for a new-layout body whose version is not 2 (defaults stay);
// a body too short for its layout or with an offset outside the file is reported as a bad
// chunk (ChunkError) and also gives false.
bool Option_Load(const ChunkView& chunk);
// The OPTN handler of the chunk walk: false only for a malformed body.
bool Option_LoadChunk(const ChunkView& chunk);
// Reads the [Windows] keys of options.ini (nothing for a null ini).
void Support_ReadWindowsOptions(IniFile* ini);

// Values the options set for other subsystems until they exist.
uint32_t Option_GetDrawColour();         // "@@DrawColour" (current draw colour)
uint32_t Option_GetDefaultDrawColour();  // "@@DrawColour" (default draw colour)
int32_t Option_GetVertexBufferMethod();  // "VertexBufferMethod" or the switches
bool Option_GetAlternateSyncMethod();    // "AlternateSyncMethod" or "-manualvsync"

// Shows a text to the player in a message box titled with the window caption, when a window
// exists and neither "-headless" nor "-noerrors" was given; otherwise the text goes to the
// output console. Returns the box's OK answer (1); the console answer never waits.
int ShowMessage(const char* text);
// Asks the player for a game file through the dialog host; empty when cancelled.
std::string Support_AskOpenAnyFile();
// Picks the dialog back end once the window exists: the responder for headless runs, runs with
// no display or with an offscreen video driver, and when zenity is missing; else SDL's boxes for
// messages and questions and zenity for the rest.
void Dialogs_ChooseBackend();
