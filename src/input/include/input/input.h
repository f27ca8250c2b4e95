// The keyboard and mouse state: the live copy the window procedure writes between steps, the
// step snapshot that scripts and events read, the key remap table, the pointer blocks, and the
// queries and setters behind the keyboard and mouse built-ins and variables. Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_MOUSE_DEVICES = 10;
constexpr int32_t IO_STRING_CAPACITY = 1024;  // characters of keyboard_string
constexpr int32_t IO_POINTER_COUNT = 128;
constexpr uint32_t IO_POINTER_DOWN = 0x80000000u;

// The snapshot of one game step (also one recorded frame).
struct InputStepState {
  int32_t lastChar = 0;
  uint32_t string[IO_STRING_CAPACITY + 1] = {};  // code points, zero-terminated
  int32_t lastKey = 0;
  int32_t currentKey = 0;
  uint8_t keyHeld[IO_KEY_COUNT] = {};
  uint8_t keyReleased[IO_KEY_COUNT] = {};
  uint8_t keyPressed[IO_KEY_COUNT] = {};
  int32_t lastButton[IO_MOUSE_DEVICES] = {};
  int32_t currentButton[IO_MOUSE_DEVICES] = {};
  uint8_t buttonHeld[IO_MOUSE_DEVICES * 3] = {};  // device * 3 + button - 1
  uint8_t buttonReleased[IO_MOUSE_DEVICES * 3] = {};
  uint8_t buttonPressed[IO_MOUSE_DEVICES * 3] = {};
  uint8_t wheelUp[IO_MOUSE_DEVICES] = {};
  uint8_t wheelDown[IO_MOUSE_DEVICES] = {};
  int32_t cursorX = 0, cursorY = 0;            // desktop position at the latch
  int32_t windowMouseX = 0, windowMouseY = 0;  // client position at the latch
  int32_t deviceX[IO_MOUSE_DEVICES] = {};      // client position per device
  int32_t deviceY[IO_MOUSE_DEVICES] = {};
};

// One pointer: the left mouse button is pointer 0 (flags IO_POINTER_DOWN | 3 while down).
struct PointerEntry {
  uint32_t flags = 0;
  int32_t x = 0, y = 0;  // client pixels
  int32_t reserved[2] = {};
};
static_assert(sizeof(PointerEntry) * IO_POINTER_COUNT == 640 * 4);

// --- Window procedure entry points ---
void IO_OnKeyDown(int32_t key, bool repeat);
void IO_OnKeyUp(int32_t key);
// One whole code point.
void IO_OnChar(uint32_t character);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// Both copies: every key flag, the current and last key and the last character.
void IO_ClearKeys();
// Buttons and wheel of one device in the step state (and the live state for device 0).
void IO_MouseClearDevice(int32_t device);
// Pointer devices 1..9 have no window source here (touch events are not mapped): tests set the
// step state's button 1 (with its edge) and position of one of them; it lasts until changed.
void IO_SetPointerDevice(int32_t device, bool held, int32_t x, int32_t y);

// --- Life cycle and step ---
struct InputSettings {
  bool record = false;
  bool playback = false;
  std::string file;  // the file of "-record" or "-playback"
};
// Start-up: clears the state, identity remap, opens the record or playback file, makes the
// virtual-key table.
void IO_Init(const InputSettings& settings);
// Shut-down: closes the file and frees the virtual-key table. Safe twice.
void IO_Shutdown();
// The per-step update: edges cleared, live state latched (or a frame played back), gamepads and
// virtual keys added, the step recorded.
void IO_Update();
// Everything a script can observe.
void IO_Clear();
// The main loop's copy of the live pointer block over the step block, before every frame.
void IO_CopyPointerBlock();
// Process-start state (tests): as before IO_Init, fake file state closed, no gestures.
void IO_ResetProcessState();

// --- Queries and setters ---
bool IO_KeyHeld(uint32_t key);
bool IO_KeyPressed(uint32_t key);
bool IO_KeyReleased(uint32_t key);
void IO_KeyboardClear(uint32_t key);
bool IO_MouseButtonHeld(uint32_t button, uint32_t device);
bool IO_MouseButtonPressed(uint32_t button, uint32_t device);
bool IO_MouseButtonReleased(uint32_t button, uint32_t device);
void IO_MouseClear(uint32_t button, uint32_t device);
bool IO_MouseWheelUp(uint32_t device);
bool IO_MouseWheelDown(uint32_t device);
int32_t IO_GetKey();
void IO_SetKey(uint32_t code);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t code);
int32_t IO_GetLastChar();
void IO_SetLastChar(int8_t byte);
// UTF-8 of the step string; valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t value, int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t value, int32_t device);
void IO_KeyboardSetMap(uint32_t key, int32_t code);
int32_t IO_KeyboardGetMap(uint32_t key);
void IO_KeyboardUnsetMap();

// keyboard_check's rule: 0 none held, 1 any held, 2..255 that key, else false.
bool IO_KeyboardCheck(int32_t key);
bool IO_KeyboardCheckPressed(int32_t key);
bool IO_KeyboardCheckReleased(int32_t key);
// The button rule (0 none, -1 any, 1..3 that button of device 0..9) as a real 0 or 1.
double IO_MouseCheckButton(int32_t button, int32_t device);
double IO_MouseCheckButtonPressed(int32_t button, int32_t device);
double IO_MouseCheckButtonReleased(int32_t button, int32_t device);

// The step state (read by events, recording and tests; written by the step update, the
// clears, setters, playback and virtual keys).
InputStepState& IO_StepState();
PointerEntry* IO_LivePointers();
PointerEntry* IO_StepPointers();

// --- Recorded frames ---
constexpr int32_t IO_FRAME_SIZE = 5086;
// The frame bytes of a step state, little-endian at fixed offsets.
void IO_EncodeFrame(const InputStepState& state, uint8_t out[IO_FRAME_SIZE]);
// Reads the fields a frame of `size` bytes reaches (a short frame fills what it reaches).
// String entries that are not Unicode scalar values become U+FFFD; the last entry is 0.
void IO_DecodeFrame(const uint8_t* frame, int32_t size, InputStepState* state);
