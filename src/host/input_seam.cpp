// The input and gamepad entry points of the window procedure, recorded while recording is on.
#include "host/input_seam.h"

namespace {

bool g_recording = false;            // calls are kept (tests)
std::vector<InputSeamCall> g_calls;  // the calls since recording was turned on

void Record(const char* name, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
  if (g_recording) g_calls.push_back({name, a, b, c});
}

}  // namespace

void IO_OnKeyDown(int32_t key, bool repeat) {
  Record("IO_OnKeyDown", key, repeat ? 1 : 0);
}
void IO_OnKeyUp(int32_t key) {
  Record("IO_OnKeyUp", key);
}
void IO_OnChar(uint32_t character) {
  Record("IO_OnChar", character);
}
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  Record("IO_OnMouseDown", button, x, y);
}
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  Record("IO_OnMouseUp", button, x, y);
}
void IO_OnWheelUp() {
  Record("IO_OnWheelUp");
}
void IO_OnWheelDown() {
  Record("IO_OnWheelDown");
}
void IO_KeyboardReset() {
  Record("IO_KeyboardReset");
}
void IO_MouseReset(int32_t device) {
  Record("IO_MouseReset", device);
}
void Gamepad_CreateTable() {
  Record("Gamepad_CreateTable");
}
void Gamepad_EnumerateDirectInput() {
  Record("Gamepad_EnumerateDirectInput");
}
void Gamepad_OnDeviceChange() {
  Record("Gamepad_OnDeviceChange");
}
void OS_RegisterPauseEvent() {
  Record("OS_RegisterPauseEvent");
}

void InputSeam_SetRecording(bool on) {
  g_recording = on;
  g_calls.clear();
}

const std::vector<InputSeamCall>& InputSeam_Calls() {
  return g_calls;
}
