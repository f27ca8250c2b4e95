// The texture table: slots of CTexture addressed by texture id, their creation from image data,
// pixels and native textures, the queries and the bulk releases.
#include <memory>

#include "image/bitmap.h"
#include "image/codecs.h"
#include "texture/texture.h"
#include "texture_internal.h"

namespace {

// Invariant: ids index `slots`; a slot never moves or leaves the table until it is emptied, so
// ids stay stable and free ones are reused lowest first.
struct TableState {
  std::vector<std::unique_ptr<CTexture>> slots;  // every slot ever made, in id order
  bool surfaceDepth = false;                     // render targets get a depth buffer
};

// Never destroyed: assets held in other modules' statics may free their textures while the
// process exits.
TableState& g_table = *new TableState;
// Run at the end of Texture_FreeAll (the surface table installs it).
void (*g_freeAllHook)() = nullptr;

// The first free slot, or a new one at the end.
int32_t TakeSlot() {
  for (size_t i = 0; i < g_table.slots.size(); ++i) {
    if (!g_table.slots[i]->inUse) return static_cast<int32_t>(i);
  }
  g_table.slots.push_back(std::make_unique<CTexture>());
  return static_cast<int32_t>(g_table.slots.size() - 1);
}

// Fills a taken slot; a null native keeps the slot (an unreadable page keeps its id).
int32_t Fill(CNativeTexture* native, int32_t width, int32_t height, const TextureInfoRecord& info) {
  const int32_t id = TakeSlot();
  CTexture& t = *g_table.slots[id];
  t.native = native;
  t.width = width;
  t.height = height;
  t.texelWidth = info.width > 0 ? 1.0f / float(info.width) : 0.0f;
  t.texelHeight = info.height > 0 ? 1.0f / float(info.height) : 0.0f;
  t.inUse = true;
  if (native != nullptr) Texture_NativeOps().setTextureId(native, id);
  return id;
}

int32_t FromImageData(const uint8_t* data, size_t size, bool option, bool keepSlot) {
  TextureInfoRecord info;
  CNativeTexture* native = Texture_NativeOps().createFromImageData(data, size, &info, option);
  if (native == nullptr && !keepSlot) return -1;
  if (native == nullptr) info = TextureInfoRecord{};
  return Fill(native, info.width, info.height, info);
}

}  // namespace

int32_t Texture_CreateFromFileData(const uint8_t* data, size_t size, bool option) {
  return FromImageData(data, size, option, true);
}

int32_t Texture_CreateFromEncoded(const uint8_t* data, size_t size) {
  return FromImageData(data, size, true, false);
}

int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, size_t size) {
  if (data == nullptr || width <= 0 || height <= 0) return -1;
  if (uint64_t(width) * uint64_t(height) * 4 != size) {
    return FromImageData(static_cast<const uint8_t*>(data), size, true, false);
  }
  TextureInfoRecord info;
  CNativeTexture* native = Texture_NativeOps().createFromPixels(
      static_cast<const uint32_t*>(data), width, height, &info);
  if (native == nullptr) return -1;
  return Fill(native, width, height, info);
}

int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap) {
  if (bitmap == nullptr || !bitmap->IsValid()) return -1;
  const int32_t w = bitmap->GetWidth();
  const int32_t h = bitmap->GetHeight();
  return Texture_CreateFromPixels(w, h, bitmap->Pixels(), size_t(w) * size_t(h) * 4);
}

int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* alpha) {
  if (alpha == nullptr || width <= 0 || height <= 0 ||
      int64_t{width} * height > Codec_MaxImagePixels) {
    return -1;
  }
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFFFFFFu | (uint32_t{alpha[i]} << 24);
  CNativeTexture* native = Texture_NativeOps().create(width, height, 0, 6);
  if (native == nullptr) return -1;
  const int32_t id = Fill(native, width, height, TextureInfoRecord{width, height, 32, 0, 6});
  if (!Texture_NativeOps().setPixels(native, pixels.data(), width, height)) {
    Texture_Free(id);
    return -1;
  }
  return id;
}

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool extraFlag,
                            int32_t kind) {
  uint32_t flags = 0;
  if (renderTarget) flags = 2u | (g_table.surfaceDepth ? 4u : 0u);
  if (extraFlag) flags |= 8u;
  const int32_t format = kind == 1 ? 12 : kind == 2 ? 13 : 6;
  CNativeTexture* native = Texture_NativeOps().create(width, height, flags, format);
  if (native == nullptr) return -1;
  return Fill(native, width, height, TextureInfoRecord{width, height, 32, 0, format});
}

int32_t Texture_CreateFromNative(CNativeTexture* native, int32_t width, int32_t height) {
  if (native == nullptr) return -1;
  return Fill(native, width, height, TextureInfoRecord{width, height, 32, 0, 6});
}

void Texture_SetSurfaceDepth(bool on) {
  g_table.surfaceDepth = on;
}

CTexture* Texture_GetEntry(int32_t id) {
  if (id < 0 || size_t(id) >= g_table.slots.size()) return nullptr;
  CTexture* t = g_table.slots[id].get();
  return t->inUse ? t : nullptr;
}

bool Texture_Exists(int32_t id) {
  return Texture_GetEntry(id) != nullptr;
}

CNativeTexture* Texture_GetNativeTexture(int32_t id) {
  CTexture* t = Texture_GetEntry(id);
  return t != nullptr ? t->native : nullptr;
}

float Texture_GetUVWidth(int32_t id) {
  CTexture* t = Texture_GetEntry(id);
  return t != nullptr ? float(t->width) * t->texelWidth : 1.0f;
}

float Texture_GetUVHeight(int32_t id) {
  CTexture* t = Texture_GetEntry(id);
  return t != nullptr ? float(t->height) * t->texelHeight : 1.0f;
}

int32_t Texture_Count() {
  return static_cast<int32_t>(g_table.slots.size());
}

void Texture_Free(int32_t id) {
  CTexture* t = Texture_GetEntry(id);
  if (t == nullptr) return;
  if (t->native != nullptr) Texture_NativeOps().free(t->native);
  *t = CTexture{};
}

void Texture_FreeAll() {
  // The surfaces let go first: a texture still bound as a render target is not freed.
  if (g_freeAllHook != nullptr) g_freeAllHook();
  for (auto& slot : g_table.slots) {
    if (slot->inUse && slot->native != nullptr) Texture_NativeOps().free(slot->native);
  }
  g_table.slots.clear();
  g_table.slots.shrink_to_fit();
  TexturePages_Reset();
  TextureEntry_Reset();
}

void Texture_SetFreeAllHook(void (*hook)()) {
  g_freeAllHook = hook;
}

void Texture_FreeTable() {
  g_table.slots.clear();
}

void Texture_ReleaseNativeAll(bool includeRenderTargets) {
  const TextureNativeOps& ops = Texture_NativeOps();
  for (size_t id = 0; id < g_table.slots.size(); ++id) {
    const auto& slot = g_table.slots[id];
    if (!slot->inUse || slot->native == nullptr) continue;
    if (!includeRenderTargets && ops.isRenderTarget(slot->native)) continue;
    Texture_Flush(static_cast<int32_t>(id));  // logged by the texture debug level
  }
}

void Texture_Preload(int32_t) {}

void Texture_SetPriority(int32_t, int32_t) {}
