// The recording native textures: what the table uses until the renderer installs its own. They
// read image headers as the renderer would (so page sizes and non-images come out right), make
// no GPU objects and count what they are asked.
#include <algorithm>
#include <memory>

#include "core/console.h"
#include "image/codecs.h"
#include "texture/texture.h"

namespace {

// The renderer owns CNativeTexture; the recording set hands out its own records behind that
// opaque pointer type, and the table only ever passes a native back to the set that made it.
struct RecordedTexture {
  int32_t width = 0;               // allocated size
  int32_t height = 0;
  const uint8_t* source = nullptr;  // PNG stream decoded at upload, else null
  size_t sourceSize = 0;
  bool renderTarget = false;
  bool onGPU = false;
  int32_t id = -1;
  uint32_t extra = 0;
};

TextureNativeCounts g_counts;                     // what the recording set was asked
const TextureNativeOps* g_installed = nullptr;    // the renderer's set, or null

RecordedTexture* Recorded(CNativeTexture* t) {
  return reinterpret_cast<RecordedTexture*>(t);
}
const RecordedTexture* Recorded(const CNativeTexture* t) {
  return reinterpret_cast<const RecordedTexture*>(t);
}
CNativeTexture* Native(RecordedTexture* t) {
  return reinterpret_cast<CNativeTexture*>(t);
}

RecordedTexture* Make(int32_t width, int32_t height) {
  auto* t = new RecordedTexture;
  t->width = width;
  t->height = height;
  ++g_counts.created;
  ++g_counts.live;
  return t;
}

int32_t RoundUp(int32_t side) {
  int32_t p = 1;
  while (p < side && p < Codec_MaxImageSide)
    p *= 2;
  return p;
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

CNativeTexture* FromImageData(const uint8_t* data, size_t size, TextureInfoRecord* info, bool) {
  if (data == nullptr || size < 4) return nullptr;
  if (memcmp(data, "RAW ", 4) == 0) {
    if (size < 16) return nullptr;
    const int32_t w = static_cast<int32_t>(ReadU32(data + 4));
    const int32_t h = static_cast<int32_t>(ReadU32(data + 8));
    const bool sixteen = ReadU32(data + 12) == 1;
    const uint64_t bytes = uint64_t(sixteen ? 2 : 4) * uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0));
    if (w <= 0 || h <= 0 || bytes > size - 16) return nullptr;
    *info = {w, h, sixteen ? 16 : 32, 0, sixteen ? 11 : 6};
    return Native(Make(w, h));
  }
  if (data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E && data[3] == 0x47) {
    RecordedTexture* t = Make(1, 1);
    int32_t w, h;
    if (PNG_GetImageSize(data, size, &w, &h)) {
      t->width = w;
      t->height = h;
    } else {
      DebugConsole->Print("an error occured");
    }
    t->source = data;
    t->sourceSize = size;
    *info = {t->width, t->height, 32, 0, 6};
    return Native(t);
  }
  return nullptr;
}

CNativeTexture* FromPixels(const uint32_t*, int32_t width, int32_t height, TextureInfoRecord* info) {
  if (width <= 0 || height <= 0) return nullptr;
  RecordedTexture* t = Make(RoundUp(width), RoundUp(height));
  *info = {t->width, t->height, 32, 0, 6};
  return Native(t);
}

const TextureNativeOps kRecording = {
    FromImageData,
    FromPixels,
    [](int32_t width, int32_t height, uint32_t flags, int32_t) -> CNativeTexture* {
      RecordedTexture* t = Make(std::max(width, 0), std::max(height, 0));
      t->renderTarget = (flags & 2) != 0;
      return Native(t);
    },
    [](CNativeTexture* t, const uint32_t* pixels, int32_t width, int32_t height) {
      RecordedTexture* r = Recorded(t);
      return pixels != nullptr && width <= r->width && height <= r->height;
    },
    [](CNativeTexture* t, uint32_t extra) { Recorded(t)->extra = extra; },
    [](CNativeTexture* t, int32_t id) { Recorded(t)->id = id; },
    [](CNativeTexture* t) {
      RecordedTexture* r = Recorded(t);
      if (r->onGPU) return true;
      // The upload decodes a PNG source then, as the renderer does on first use.
      if (r->source != nullptr) {
        int32_t w, h;
        uint8_t* pixels = PNG_DecodeImage(r->source, r->sourceSize, &w, &h, false);
        if (pixels == nullptr) return false;
        ReadPNG_Cleanup(pixels);
      }
      r->onGPU = true;
      ++g_counts.uploads;
      return true;
    },
    [](CNativeTexture* t) {
      RecordedTexture* r = Recorded(t);
      if (r->onGPU) ++g_counts.released;
      r->onGPU = false;
    },
    [](const CNativeTexture* t) { return Recorded(t)->onGPU; },
    [](const CNativeTexture* t) { return Recorded(t)->renderTarget; },
    [](CNativeTexture* t) {
      ++g_counts.freed;
      --g_counts.live;
      delete Recorded(t);
    },
};

}  // namespace

void Texture_SetNativeOps(const TextureNativeOps* ops) {
  g_installed = ops;
}

const TextureNativeOps& Texture_NativeOps() {
  return g_installed != nullptr ? *g_installed : kRecording;
}

const TextureNativeCounts& TextureNative_Counts() {
  return g_counts;
}

void TextureNative_ResetCounts() {
  g_counts = TextureNativeCounts{};
}
