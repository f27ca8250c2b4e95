// Virtual keys: the table, the ini and saved-game forms, the per-step hit test and the overlay.
#include "input/virtual_keys.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/ini.h"
#include "input/hooks.h"
#include "input_internal.h"
#include "runtime/constant.h"
#include "runtime/ibuffer.h"
#include "runtime/value.h"

namespace {

std::vector<VirtualKey> g_keys;  // empty outside IO_Init .. IO_Shutdown
int32_t g_count = 0;
uint32_t g_previousHits = 0;
std::string g_texture;  // "TEXTURE" of the ini; kept, not used

// a + b clamped to int32 (an ini or script rectangle may be anything).
int32_t AddClamped(int32_t a, int32_t b) {
  const int64_t s = int64_t{a} + b;
  return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s);
}

// The low byte of a constant's value, truncated; 0 without such a constant.
int32_t ConstantByte(const char* name) {
  const RValue* v = Constant_Find(name);
  if (v == nullptr) return 0;
  const double d = RValue_ToReal(*v);
  if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(d) & 0xFF);
}

int32_t KeyFromText(const std::string& text) {
  if (text.empty()) return 0;
  if (text.compare(0, 3, "VK_") == 0) return ConstantByte(text.c_str());
  if (text.compare(0, 3, "MB_") == 0) return 0;
  if (isspace(static_cast<unsigned char>(text[0]))) return 0;
  return static_cast<unsigned char>(text[0]);
}

int32_t ButtonFromText(const std::string& text) {
  return text.compare(0, 3, "MB_") == 0 ? ConstantByte(text.c_str()) : 0;
}

void Merge(uint8_t* pressed, uint8_t* held, uint8_t* released, bool inside, bool edge) {
  *pressed |= inside && edge ? 1 : 0;
  *held |= inside && !edge ? 1 : 0;
  *released |= edge && !inside ? 1 : 0;
}

}  // namespace

void IO_VirtualKeysCreate() {
  g_keys.assign(IO_VIRTUAL_KEY_SLOTS, VirtualKey{});
  for (int32_t i = 0; i < IO_VIRTUAL_KEY_SLOTS; ++i)
    g_keys[i].index = static_cast<int16_t>(i);
  g_count = IO_VIRTUAL_KEY_SLOTS;
  g_previousHits = 0;
}

void IO_VirtualKeysFree() {
  g_keys.clear();
  g_keys.shrink_to_fit();
  g_count = 0;
  g_previousHits = 0;
  g_texture.clear();
}

VirtualKey* IO_VirtualKeys() {
  return g_keys.empty() ? nullptr : g_keys.data();
}

int32_t IO_VirtualKeyCount() {
  return g_count;
}

VirtualKey* IO_VirtualKeyFindFree() {
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_keys[i].flags == 0) return &g_keys[i];
  }
  return nullptr;
}

void IO_VirtualKeyDelete(int32_t slot) {
  if (slot >= 0 && slot < g_count) g_keys[slot].flags = 0;
}

void IO_VirtualKeyDeleteAll() {
  for (int32_t i = 0; i < g_count; ++i)
    g_keys[i].flags = 0;
}

int32_t IO_VirtualKeyAdd(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key) {
  VirtualKey* k = IO_VirtualKeyFindFree();
  if (k == nullptr) return -1;
  const int16_t index = k->index;
  *k = VirtualKey{1, index, x,   y, AddClamped(x, width), AddClamped(y, height), width, height,
                  0, 0,     key, 0};
  return index + 1;
}

void IO_LoadVirtualButtons(IniFile* ini) {
  if (ini == nullptr) return;
  const int32_t count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  if (ini->FindKey("IO_VIRTUAL_BUTTONS", "TEXTURE") != nullptr) {
    g_texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", "");
  }
  for (int32_t i = 0; i < count; ++i) {
    VirtualKey* k = IO_VirtualKeyFindFree();
    // A full table takes no further section; nothing after it could be placed either.
    if (k == nullptr) break;
    const std::string section = "IO_BUTTON_" + std::to_string(i);
    const char* s = section.c_str();
    k->x = ini->ReadInt(s, "X", 0);
    k->y = ini->ReadInt(s, "Y", 0);
    k->width = ini->ReadInt(s, "W", 0);
    k->height = ini->ReadInt(s, "H", 0);
    k->u = ini->ReadInt(s, "U", 0);
    k->v = ini->ReadInt(s, "V", 0);
    k->right = AddClamped(k->x, k->width);
    k->bottom = AddClamped(k->y, k->height);
    k->key = KeyFromText(ini->ReadString(s, "KEY", ""));
    k->button = ButtonFromText(ini->ReadString(s, "BUTTON", ""));
    k->flags = 1;
  }
}

void IO_UpdateVirtualKeys() {
  if (g_keys.empty()) return;
  float m[6] = {1, 0, 0, 1, 0, 0};
  if (Input_Hooks().guiTransform) Input_Hooks().guiTransform(m);
  const int32_t slots = g_count < 32 ? g_count : 32;
  uint32_t hits = 0;
  PointerEntry* pointers = IO_StepPointers();
  for (int32_t p = 0; p < IO_POINTER_COUNT; ++p) {
    if ((pointers[p].flags & IO_POINTER_DOWN) == 0) continue;
    const float fx = static_cast<float>(pointers[p].x), fy = static_cast<float>(pointers[p].y);
    const float gxf = m[0] * fx + m[2] * fy + m[4];
    const float gyf = m[1] * fx + m[3] * fy + m[5];
    if (std::isfinite(gxf) && std::isfinite(gyf) && std::fabs(gxf) < 2e9f &&
        std::fabs(gyf) < 2e9f) {
      const int32_t gx = static_cast<int32_t>(gxf), gy = static_cast<int32_t>(gyf);
      for (int32_t j = 0; j < slots; ++j) {
        const VirtualKey& k = g_keys[j];
        if ((k.flags & 1) != 0 && k.x <= gx && gx < k.right && k.y <= gy && gy < k.bottom)
          hits |= 1u << j;
      }
    }
    pointers[p].flags = 0;
  }
  const uint32_t changed = hits ^ g_previousHits;
  InputStepState& s = IO_StepState();
  for (int32_t j = 0; j < slots; ++j) {
    const VirtualKey& k = g_keys[j];
    if ((k.flags & 1) == 0) continue;
    const bool inside = (hits >> j) & 1, edge = (changed >> j) & 1;
    if (k.key >= 1 && k.key <= 255) {
      Merge(&s.keyPressed[k.key], &s.keyHeld[k.key], &s.keyReleased[k.key], inside, edge);
    } else if (k.key == 0 && k.button >= 1 && k.button <= 3) {
      const int32_t b = k.button - 1;
      Merge(&s.buttonPressed[b], &s.buttonHeld[b], &s.buttonReleased[b], inside, edge);
    }
  }
  g_previousHits = hits;
}

void IO_DrawVirtualKeys() {
  int32_t visible = 0;
  for (int32_t i = 0; i < g_count; ++i)
    visible += (g_keys[i].flags & 2) != 0;
  const InputHooks& h = Input_Hooks();
  if (visible == 0 || h.overlayTriangles == nullptr) return;
  if (h.overlayBegin) h.overlayBegin();
  int32_t ww = 0, wh = 0, gw = -1, gh = -1, ox = 0, oy = 0;
  if (h.windowSize) h.windowSize(&ww, &wh);
  if (h.guiSize) h.guiSize(&gw, &gh);
  if (gw <= 0 || gh <= 0) {
    gw = ww;
    gh = wh;
  }
  if (h.appSurfaceOffset) h.appSurfaceOffset(&ox, &oy);
  auto mapX = [&](int32_t gx) {
    return gw > 0
               ? static_cast<float>(gx) / static_cast<float>(gw) * static_cast<float>(ww - 2 * ox) +
                     static_cast<float>(ox)
               : static_cast<float>(ox);
  };
  auto mapY = [&](int32_t gy) {
    return gh > 0
               ? static_cast<float>(gy) / static_cast<float>(gh) * static_cast<float>(wh - 2 * oy) +
                     static_cast<float>(oy)
               : static_cast<float>(oy);
  };
  std::vector<OverlayVertex> verts;
  verts.reserve(static_cast<size_t>(visible) * 6);
  for (int32_t i = 0; i < g_count; ++i) {
    const VirtualKey& k = g_keys[i];
    if ((k.flags & 2) == 0) continue;
    const float l = mapX(k.x), t = mapY(k.y), r = mapX(k.right), b = mapY(k.bottom);
    const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
    for (const auto& c : corners)
      verts.push_back({0.0f, 0.0f, 0xFFFFFFFFu, c[0], c[1], 0.5f});
  }
  h.overlayTriangles(verts.data(), static_cast<int32_t>(verts.size()));
  if (h.overlayEnd) h.overlayEnd();
}

void IO_SaveVirtualKeys(IBuffer* buffer) {
  if (buffer == nullptr) return;
  auto s32 = [&](int32_t v) { buffer->WriteTyped(BUFFER_S32, RValue_Real(v)); };
  auto s16 = [&](int16_t v) { buffer->WriteTyped(BUFFER_S16, RValue_Real(v)); };
  s32(IO_VIRTUAL_KEY_MARKER);
  s32(g_count);
  for (int32_t i = 0; i < g_count; ++i) {
    const VirtualKey& k = g_keys[i];
    s16(k.flags);
    s16(k.index);
    for (int32_t v : {k.x, k.y, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button})
      s32(v);
  }
}

bool IO_LoadVirtualKeys(IBuffer* buffer) {
  if (buffer == nullptr || g_keys.empty()) return false;
  bool ok = true;
  auto read = [&](int type) -> int32_t {
    RValue v;
    if (buffer->ReadTyped(type, v) != 0) ok = false;
    return ok ? static_cast<int32_t>(RValue_ToReal(v)) : 0;
  };
  if (read(BUFFER_S32) != IO_VIRTUAL_KEY_MARKER || !ok) return false;
  const int32_t count = read(BUFFER_S32);
  if (!ok || count < 0 || count > IO_VIRTUAL_KEY_SLOTS) return false;
  std::vector<VirtualKey> loaded(static_cast<size_t>(count));
  for (VirtualKey& k : loaded) {
    k.flags = static_cast<int16_t>(read(BUFFER_S16));
    k.index = static_cast<int16_t>(read(BUFFER_S16));
    for (int32_t* f :
         {&k.x, &k.y, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button})
      *f = read(BUFFER_S32);
    if (!ok) return false;
  }
  std::copy(loaded.begin(), loaded.end(), g_keys.begin());
  g_count = count;
  return true;
}
