// The keyboard and mouse state: the window procedure writes the live copy, IO_Update latches it
// into the step snapshot once per game step.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "input/gestures.h"
#include "input/input.h"
#include "input_internal.h"
#include "platform/input.h"
#include "runtime/utf8.h"

namespace {

struct LiveState {
  int32_t lastChar = 0;
  uint32_t string[IO_STRING_CAPACITY + 1] = {};
  int32_t length = 0;  // characters in string
  int32_t lastKey = 0, currentKey = 0;
  int32_t previousKey = 0;  // the current key before the latest key-down
  uint8_t keyHeld[IO_KEY_COUNT] = {};
  uint8_t keyReleased[IO_KEY_COUNT] = {};
  uint8_t keyPressed[IO_KEY_COUNT] = {};
  int32_t lastButton = 0, currentButton = 0;
  uint8_t buttonHeld[3] = {}, buttonReleased[3] = {}, buttonPressed[3] = {};
  uint8_t wheelUp = 0, wheelDown = 0;
  int32_t mouseX = 0, mouseY = 0;
  bool firstLatch = true;
};

InputStepState g_step;
LiveState g_live;
int32_t g_remap[IO_KEY_COUNT];
PointerEntry g_livePointers[IO_POINTER_COUNT];
PointerEntry g_stepPointers[IO_POINTER_COUNT];
std::string g_utf8;  // the text IO_GetKeyboardString hands out

void IdentityMap() {
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k)
    g_remap[k] = k;
}

// The code a physical key acts as, or -1 when it is remapped outside the key range.
int32_t Mapped(int32_t key) {
  if (key < 0 || key >= IO_KEY_COUNT) return -1;
  const int32_t k = g_remap[key];
  return k >= 0 && k < IO_KEY_COUNT ? k : -1;
}

bool ValidButton(int32_t button) {
  return button >= 1 && button <= 3;
}

// The first latch drops what arrived before the first step.
void DiscardEarlyInput() {
  g_live.lastChar = g_step.lastChar;
  memcpy(g_live.string, g_step.string, sizeof g_live.string);
  g_live.length = 0;
  while (g_live.length < IO_STRING_CAPACITY && g_live.string[g_live.length] != 0)
    ++g_live.length;
  g_live.lastKey = g_step.lastKey;
  g_live.currentKey = g_step.currentKey;
  memcpy(g_live.keyHeld, g_step.keyHeld, IO_KEY_COUNT);
  memcpy(g_live.keyPressed, g_step.keyPressed, IO_KEY_COUNT);
  memcpy(g_live.keyReleased, g_step.keyReleased, IO_KEY_COUNT);
  g_live.lastButton = g_step.lastButton[0];
  g_live.currentButton = g_step.currentButton[0];
  memcpy(g_live.buttonHeld, g_step.buttonHeld, 3);
  memcpy(g_live.buttonPressed, g_step.buttonPressed, 3);
  memcpy(g_live.buttonReleased, g_step.buttonReleased, 3);
  g_live.wheelUp = g_step.wheelUp[0];
  g_live.wheelDown = g_step.wheelDown[0];
}

// Left and right Shift come from the system key state, with edges against the last step.
void PollShift(uint32_t key) {
  const bool down = PlatformInput_KeyDown(key);
  const bool was = g_step.keyHeld[key] != 0;
  g_live.keyHeld[key] = down ? 1 : 0;
  g_live.keyPressed[key] = down && !was ? 1 : 0;
  g_live.keyReleased[key] = !down && was ? 1 : 0;
}

void IO_LatchLiveState() {
  if (g_live.firstLatch) {
    g_live.firstLatch = false;
    DiscardEarlyInput();
  }
  PlatformInput_GetCursor(&g_step.cursorX, &g_step.cursorY);
  g_step.deviceX[0] = g_step.windowMouseX = g_livePointers[0].x = g_live.mouseX;
  g_step.deviceY[0] = g_step.windowMouseY = g_livePointers[0].y = g_live.mouseY;
  g_livePointers[0].reserved[1] = 0;
  PollShift(160);
  PollShift(161);
  g_step.lastChar = g_live.lastChar;
  memcpy(g_step.string, g_live.string, sizeof g_step.string);
  g_step.lastKey = g_live.lastKey;
  g_step.currentKey = g_live.currentKey;
  memcpy(g_step.keyHeld, g_live.keyHeld, IO_KEY_COUNT);
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
    g_step.keyPressed[k] |= g_live.keyPressed[k];
    g_step.keyReleased[k] |= g_live.keyReleased[k];
  }
  g_step.lastButton[0] = g_live.lastButton;
  g_step.currentButton[0] = g_live.currentButton;
  for (int32_t b = 0; b < 3; ++b) {
    g_step.buttonHeld[b] = g_live.buttonHeld[b];
    g_step.buttonPressed[b] |= g_live.buttonPressed[b];
    g_step.buttonReleased[b] |= g_live.buttonReleased[b];
  }
  g_step.wheelUp[0] = g_live.wheelUp;
  g_step.wheelDown[0] = g_live.wheelDown;
  memset(g_live.keyPressed, 0, IO_KEY_COUNT);
  memset(g_live.keyReleased, 0, IO_KEY_COUNT);
  memset(g_live.buttonPressed, 0, 3);
  memset(g_live.buttonReleased, 0, 3);
  g_live.wheelUp = g_live.wheelDown = 0;
}

template <typename Flags>
bool KeyRule(const Flags& flags, int32_t key) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k)
      any = flags[k] != 0;
    return key == 0 ? !any : any;
  }
  return key > 1 && key < IO_KEY_COUNT && flags[key] != 0;
}

double ButtonRule(const uint8_t* flags, int32_t button, int32_t device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES) return button == 0 ? 1.0 : 0.0;
  const uint8_t* d = flags + device * 3;
  const bool any = d[0] != 0 || d[1] != 0 || d[2] != 0;
  if (button == 0) return any ? 0.0 : 1.0;
  if (button == -1) return any ? 1.0 : 0.0;
  if (ValidButton(button)) return d[button - 1] != 0 ? 1.0 : 0.0;
  return 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window procedure

void IO_OnKeyDown(int32_t key, bool repeat) {
  const int32_t k = Mapped(key);
  if (k < 0) return;
  g_live.previousKey = g_live.currentKey;
  g_live.lastKey = k;
  g_live.currentKey = k;
  if (g_live.keyHeld[k] == 0 && !repeat) g_live.keyPressed[k] = 1;
  g_live.keyHeld[k] = 1;
}

void IO_OnKeyUp(int32_t key) {
  const int32_t k = Mapped(key);
  if (k < 0) return;
  if (k == g_live.currentKey) {
    const int32_t prev = g_live.previousKey;
    const bool prevHeld = prev >= 0 && prev < IO_KEY_COUNT && g_live.keyHeld[prev] != 0;
    g_live.currentKey = prevHeld && prev != k ? prev : 0;
  }
  g_live.keyHeld[k] = 0;
  g_live.keyReleased[k] = 1;
}

void IO_OnChar(uint32_t character) {
  g_live.lastChar = static_cast<int32_t>(character);
  if (g_live.length >= IO_STRING_CAPACITY - 1) {
    g_live.string[0] = g_live.string[g_live.length - 1];
    g_live.length = 1;
  }
  if (character == 8) {
    if (g_live.length > 0) g_live.string[--g_live.length] = 0;
  } else if (character >= 32) {
    g_live.string[g_live.length++] = character;
  }
  g_live.string[g_live.length] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button)) return;
  g_live.lastButton = button;
  g_live.currentButton = button;
  if (g_live.buttonHeld[button - 1] == 0) g_live.buttonPressed[button - 1] = 1;
  g_live.buttonHeld[button - 1] = 1;
  if (button == 1) g_livePointers[0] = PointerEntry{IO_POINTER_DOWN | 3, x, y, {0, 0}};
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button)) return;
  g_live.currentButton = 0;
  g_live.buttonHeld[button - 1] = 0;
  g_live.buttonPressed[button - 1] = 0;
  g_live.buttonReleased[button - 1] = 1;
  if (button == 1) g_livePointers[0] = PointerEntry{0, x, y, {0, 0}};
}

void IO_OnMouseMove(int32_t x, int32_t y) {
  g_live.mouseX = x;
  g_live.mouseY = y;
}

void IO_OnWheelUp() {
  g_live.wheelUp = 1;
}

void IO_OnWheelDown() {
  g_live.wheelDown = 1;
}

void IO_ClearKeys() {
  memset(g_step.keyHeld, 0, IO_KEY_COUNT);
  memset(g_step.keyPressed, 0, IO_KEY_COUNT);
  memset(g_step.keyReleased, 0, IO_KEY_COUNT);
  memset(g_live.keyHeld, 0, IO_KEY_COUNT);
  memset(g_live.keyPressed, 0, IO_KEY_COUNT);
  memset(g_live.keyReleased, 0, IO_KEY_COUNT);
  g_step.currentKey = g_live.currentKey = 0;
  g_step.lastKey = g_live.lastKey = 0;
  g_step.lastChar = g_live.lastChar = 0;
}

void IO_MouseClearDevice(int32_t device) {
  if (device < 0 || device >= IO_MOUSE_DEVICES) return;
  g_step.lastButton[device] = g_step.currentButton[device] = 0;
  for (int32_t b = 0; b < 3; ++b) {
    const int32_t i = device * 3 + b;
    g_step.buttonHeld[i] = g_step.buttonPressed[i] = g_step.buttonReleased[i] = 0;
  }
  g_step.wheelUp[device] = g_step.wheelDown[device] = 0;
  if (device != 0) return;
  g_live.lastButton = g_live.currentButton = 0;
  memset(g_live.buttonHeld, 0, 3);
  memset(g_live.buttonPressed, 0, 3);
  memset(g_live.buttonReleased, 0, 3);
  g_live.wheelUp = g_live.wheelDown = 0;
}

// ---------------------------------------------------------------------------------------------
// Life cycle and step

void IO_Init(const InputSettings& settings) {
  std::fill(std::begin(g_stepPointers), std::end(g_stepPointers), PointerEntry{});
  IO_Clear();
  IdentityMap();
  IO_OpenRecordFile(settings);
  IO_VirtualKeysCreate();
}

void IO_Shutdown() {
  if (g_inputHooks.gamepadRelease) g_inputHooks.gamepadRelease();
  IO_CloseRecordFile();
  IO_VirtualKeysFree();
}

void IO_SetPointerDevice(int32_t device, bool held, int32_t x, int32_t y) {
  if (device < 1 || device >= IO_MOUSE_DEVICES) return;
  uint8_t& was = g_step.buttonHeld[device * 3];
  if (held && was == 0) g_step.buttonPressed[device * 3] = 1;
  if (!held && was != 0) g_step.buttonReleased[device * 3] = 1;
  was = held ? 1 : 0;
  g_step.deviceX[device] = x;
  g_step.deviceY[device] = y;
}

void IO_Update() {
  memset(g_step.keyPressed, 0, IO_KEY_COUNT);
  memset(g_step.keyReleased, 0, IO_KEY_COUNT);
  memset(g_step.buttonPressed, 0, sizeof g_step.buttonPressed);
  memset(g_step.buttonReleased, 0, sizeof g_step.buttonReleased);
  memset(g_step.wheelUp, 0, sizeof g_step.wheelUp);
  memset(g_step.wheelDown, 0, sizeof g_step.wheelDown);
  if (IO_PlaybackOn()) {
    IO_PlaybackReadFrame();
  } else {
    IO_LatchLiveState();
    if (Input_Hooks().gamepadStep) Input_Hooks().gamepadStep();
    IO_UpdateVirtualKeys();
  }
  if (IO_RecordOn()) IO_RecordWriteFrame();
}

void IO_Clear() {
  g_step.string[0] = 0;
  g_live.length = 0;
  memcpy(g_live.string, g_step.string, sizeof g_live.string);
  IO_ClearKeys();
  g_step.lastButton[0] = g_step.currentButton[0] = 0;
  g_live.lastButton = g_live.currentButton = 0;
  for (int32_t b = 0; b < 3; ++b) {
    g_step.buttonHeld[b] = g_step.buttonPressed[b] = g_step.buttonReleased[b] = 0;
    g_live.buttonHeld[b] = g_live.buttonPressed[b] = g_live.buttonReleased[b] = 0;
  }
  g_step.wheelUp[0] = g_step.wheelDown[0] = 0;
  g_live.wheelUp = g_live.wheelDown = 0;
}

void IO_CopyPointerBlock() {
  memcpy(g_stepPointers, g_livePointers, sizeof g_stepPointers);
}

void IO_ResetProcessState() {
  IO_Shutdown();
  Gesture_Shutdown();
  g_step = InputStepState{};
  g_live = LiveState{};
  IdentityMap();
  std::fill(std::begin(g_livePointers), std::end(g_livePointers), PointerEntry{});
  std::fill(std::begin(g_stepPointers), std::end(g_stepPointers), PointerEntry{});
  g_utf8.clear();
  Input_Hooks() = InputHooks{};
}

// ---------------------------------------------------------------------------------------------
// Queries and setters

bool IO_KeyHeld(uint32_t key) {
  return key < IO_KEY_COUNT && g_step.keyHeld[key] != 0;
}
bool IO_KeyPressed(uint32_t key) {
  return key < IO_KEY_COUNT && g_step.keyPressed[key] != 0;
}
bool IO_KeyReleased(uint32_t key) {
  return key < IO_KEY_COUNT && g_step.keyReleased[key] != 0;
}

void IO_KeyboardClear(uint32_t key) {
  if (key >= IO_KEY_COUNT) return;
  g_step.keyHeld[key] = g_step.keyPressed[key] = g_step.keyReleased[key] = 0;
  g_live.keyHeld[key] = g_live.keyPressed[key] = g_live.keyReleased[key] = 0;
}

bool IO_MouseButtonHeld(uint32_t button, uint32_t device) {
  return button >= 1 && button <= 3 && device < IO_MOUSE_DEVICES &&
         g_step.buttonHeld[device * 3 + button - 1] != 0;
}
bool IO_MouseButtonPressed(uint32_t button, uint32_t device) {
  return button >= 1 && button <= 3 && device < IO_MOUSE_DEVICES &&
         g_step.buttonPressed[device * 3 + button - 1] != 0;
}
bool IO_MouseButtonReleased(uint32_t button, uint32_t device) {
  return button >= 1 && button <= 3 && device < IO_MOUSE_DEVICES &&
         g_step.buttonReleased[device * 3 + button - 1] != 0;
}

void IO_MouseClear(uint32_t button, uint32_t device) {
  if (button < 1 || button > 3 || device >= IO_MOUSE_DEVICES) return;
  const uint32_t i = device * 3 + button - 1;
  g_step.buttonHeld[i] = g_step.buttonPressed[i] = g_step.buttonReleased[i] = 0;
  if (device == 0) {
    g_live.buttonHeld[button - 1] = g_live.buttonPressed[button - 1] = 0;
    g_live.buttonReleased[button - 1] = 0;
  }
}

bool IO_MouseWheelUp(uint32_t device) {
  return device < IO_MOUSE_DEVICES && g_step.wheelUp[device] != 0;
}
bool IO_MouseWheelDown(uint32_t device) {
  return device < IO_MOUSE_DEVICES && g_step.wheelDown[device] != 0;
}

int32_t IO_GetKey() {
  return g_step.currentKey;
}
void IO_SetKey(uint32_t code) {
  if (code < IO_KEY_COUNT) g_step.currentKey = static_cast<int32_t>(code);
}
int32_t IO_GetLastKey() {
  return g_step.lastKey;
}
void IO_SetLastKey(int32_t code) {
  g_step.lastKey = g_live.lastKey = code;
  g_live.currentKey = 0;
}
int32_t IO_GetLastChar() {
  return g_step.lastChar;
}
void IO_SetLastChar(int8_t byte) {
  g_step.lastChar = g_live.lastChar = byte;
}

const char* IO_GetKeyboardString() {
  g_utf8.assign(static_cast<size_t>(IO_STRING_CAPACITY) * 4 + 1, '\0');
  char* p = g_utf8.data();
  for (int32_t i = 0; i < IO_STRING_CAPACITY && g_step.string[i] != 0; ++i) {
    const uint32_t c = g_step.string[i];
    Utf8_Encode(&p, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
  }
  *p = '\0';
  return g_utf8.c_str();
}

void IO_SetKeyboardString(const char* text) {
  int32_t n = 0;
  if (text != nullptr) {
    const char* p = text;
    while (*p != '\0' && n < IO_STRING_CAPACITY)
      g_step.string[n++] = Utf8_DecodeNext(&p);
  }
  g_step.string[n] = 0;
  g_live.length = n;
  memcpy(g_live.string, g_step.string, sizeof g_live.string);
}

int32_t IO_GetMouseButton(int32_t device) {
  return device >= 0 && device < IO_MOUSE_DEVICES ? g_step.currentButton[device] : 0;
}
void IO_SetMouseButton(int32_t value, int32_t device) {
  if (ValidButton(value) && device >= 0 && device < IO_MOUSE_DEVICES)
    g_step.currentButton[device] = value;
}
int32_t IO_GetMouseLastButton(int32_t device) {
  return device >= 0 && device < IO_MOUSE_DEVICES ? g_step.lastButton[device] : 0;
}
void IO_SetMouseLastButton(int32_t value, int32_t device) {
  if (ValidButton(value) && device >= 0 && device < IO_MOUSE_DEVICES)
    g_step.lastButton[device] = value;
}

void IO_KeyboardSetMap(uint32_t key, int32_t code) {
  if (key < IO_KEY_COUNT) g_remap[key] = code;
}
int32_t IO_KeyboardGetMap(uint32_t key) {
  return key < IO_KEY_COUNT ? g_remap[key] : static_cast<int32_t>(key);
}
void IO_KeyboardUnsetMap() {
  IdentityMap();
}

bool IO_KeyboardCheck(int32_t key) {
  return KeyRule(g_step.keyHeld, key);
}
bool IO_KeyboardCheckPressed(int32_t key) {
  return KeyRule(g_step.keyPressed, key);
}
bool IO_KeyboardCheckReleased(int32_t key) {
  return KeyRule(g_step.keyReleased, key);
}

double IO_MouseCheckButton(int32_t button, int32_t device) {
  return ButtonRule(g_step.buttonHeld, button, device);
}
double IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
  return ButtonRule(g_step.buttonPressed, button, device);
}
double IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
  return ButtonRule(g_step.buttonReleased, button, device);
}

InputStepState& IO_StepState() {
  return g_step;
}
PointerEntry* IO_LivePointers() {
  return g_livePointers;
}
PointerEntry* IO_StepPointers() {
  return g_stepPointers;
}

InputHooks g_inputHooks;

InputHooks& Input_Hooks() {
  return g_inputHooks;
}
