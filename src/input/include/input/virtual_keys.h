// Virtual keys: rectangles in GUI coordinates that act as a key or a mouse button while a
// pointer is down inside them. Only slots 0..31 are hit-tested.
#pragma once

#include <cstdint>

class IniFile;
class IBuffer;

constexpr int32_t IO_VIRTUAL_KEY_SLOTS = 128;
constexpr int32_t IO_VIRTUAL_KEY_MARKER = 852;

struct VirtualKey {
  int16_t flags = 0;  // bit 0 in use and hit-tested, bit 1 visible; 0 free
  int16_t index = 0;  // the slot; the handle is index + 1
  int32_t x = 0, y = 0;
  int32_t right = 0, bottom = 0;  // exclusive
  int32_t width = 0, height = 0;
  int32_t u = 0, v = 0;  // texture origin, kept only
  int32_t key = 0;       // 1..255, or 0 for the button
  int32_t button = 0;    // 1..3 of device 0
};

// The slot table (null before IO_Init and after IO_Shutdown), and its count.
VirtualKey* IO_VirtualKeys();
int32_t IO_VirtualKeyCount();
VirtualKey* IO_VirtualKeyFindFree();
void IO_VirtualKeyDelete(int32_t slot);
void IO_VirtualKeyDeleteAll();
// virtual_key_add: a hidden active key; its handle, or -1 when the table is full.
int32_t IO_VirtualKeyAdd(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key);
// The "IO_VIRTUAL_BUTTONS" section of options.ini.
void IO_LoadVirtualButtons(IniFile* ini);
void IO_DrawVirtualKeys();
// The virtual-key section at the end of a saved game.
void IO_SaveVirtualKeys(IBuffer* buffer);
// False (the load fails) on a wrong marker, a count outside 0..128 or records past the end.
bool IO_LoadVirtualKeys(IBuffer* buffer);
