// The handles scripts hold for texture-page entries, and what a script's texture argument names.
#include <unordered_map>

#include "runtime/value.h"
#include "texture/texture.h"
#include "texture_internal.h"

namespace {

// Invariant: `slots[i].entry` is live exactly when `byEntry` maps it to i; a slot's generation
// rises every time it is emptied, so a handle made before that names nothing afterwards.
// Generation 0 is never handed out.
struct EntrySlot {
  const CTexturePageEntry* entry = nullptr;  // live entry, or null for a free slot
  uint32_t generation = 1;                   // of the current (or next) occupant
};

struct EntryTable {
  std::vector<EntrySlot> slots;                                   // by slot index
  std::vector<uint32_t> freeSlots;                                // emptied slots to reuse
  std::unordered_map<const CTexturePageEntry*, uint32_t> byEntry;  // live entry -> slot
};

// Never destroyed: entries held in other modules' statics may be forgotten while the process
// exits.
EntryTable& g_entries = *new EntryTable;

TextureEntryHandle HandleOf(uint32_t slot) {
  return (TextureEntryHandle{g_entries.slots[slot].generation} << 32) | slot;
}

}  // namespace

TextureEntryHandle TextureEntry_Register(const CTexturePageEntry* entry) {
  if (entry == nullptr) return 0;
  auto found = g_entries.byEntry.find(entry);
  if (found != g_entries.byEntry.end()) return HandleOf(found->second);
  uint32_t slot;
  if (!g_entries.freeSlots.empty()) {
    slot = g_entries.freeSlots.back();
    g_entries.freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(g_entries.slots.size());
    g_entries.slots.push_back({});
  }
  g_entries.slots[slot].entry = entry;
  g_entries.byEntry.emplace(entry, slot);
  return HandleOf(slot);
}

TextureEntryHandle TextureEntry_Handle(const CTexturePageEntry* entry) {
  return TextureEntry_Register(entry);
}

void TextureEntry_Forget(const CTexturePageEntry* entry) {
  auto found = g_entries.byEntry.find(entry);
  if (found == g_entries.byEntry.end()) return;
  EntrySlot& s = g_entries.slots[found->second];
  s.entry = nullptr;
  // A slot whose generations are used up is never reused.
  if (++s.generation != 0) g_entries.freeSlots.push_back(found->second);
  g_entries.byEntry.erase(found);
}

const CTexturePageEntry* TextureEntry_Resolve(TextureEntryHandle handle) {
  const uint64_t slot = handle & 0xFFFFFFFFu;
  const uint32_t generation = static_cast<uint32_t>(handle >> 32);
  if (generation == 0 || slot >= g_entries.slots.size()) return nullptr;
  const EntrySlot& s = g_entries.slots[slot];
  return s.generation == generation ? s.entry : nullptr;
}

void TextureEntry_ToValue(const CTexturePageEntry* entry, RValue* out) {
  out->Free();
  if (entry == nullptr) {
    out->kind = VALUE_REAL;
    out->real = -1.0;
    return;
  }
  out->kind = VALUE_PTR;
  out->flags = 0;
  out->v64 = static_cast<int64_t>(TextureEntry_Handle(entry));
}

void TextureEntry_Reset() {
  g_entries = EntryTable{};
}

int32_t TextureEntry_Texture(const CTexturePageEntry* entry) {
  if (entry == nullptr) return -1;
  const int32_t id = entry->Get(CTexturePageEntry::kTexture);
  return Texture_Exists(id) ? id : -1;
}

TextureArgument Texture_ResolveArgument(const RValue& value) {
  TextureArgument result;
  switch (value.Kind()) {
    case VALUE_PTR:
      // Entry handles carry a generation of at least 1 in their high word; a pointer value
      // without one is a texture id (surface_get_texture hands those out).
      if ((static_cast<uint64_t>(value.v64) >> 32) == 0) {
        if (Texture_Exists(static_cast<int32_t>(value.v64))) result.texture = int32_t(value.v64);
        break;
      }
      result.entry = TextureEntry_Resolve(static_cast<TextureEntryHandle>(value.v64));
      result.texture = TextureEntry_Texture(result.entry);
      break;
    case VALUE_REAL:
    case VALUE_BOOL:
      // Out-of-range reals name nothing; the conversion is only made inside int range.
      if (value.real >= 0.0 && value.real < 2147483648.0 &&
          Texture_Exists(static_cast<int32_t>(value.real))) {
        result.texture = static_cast<int32_t>(value.real);
      }
      break;
    case VALUE_INT32:
      if (Texture_Exists(value.v32)) result.texture = value.v32;
      break;
    case VALUE_INT64:
      if (value.v64 >= 0 && value.v64 <= INT32_MAX && Texture_Exists(int32_t(value.v64))) {
        result.texture = static_cast<int32_t>(value.v64);
      }
      break;
    default:
      break;
  }
  return result;
}

bool Texture_Drawable(const CTexturePageEntry* entry, int32_t texture) {
  const int32_t id = entry != nullptr ? entry->Get(CTexturePageEntry::kTexture) : texture;
  return Texture_GetNativeTexture(id) != nullptr;
}
