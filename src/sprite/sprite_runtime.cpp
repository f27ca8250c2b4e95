// Sprites made and changed while the game runs: loading image and vector files into new or
// existing slots, downloads finished in the Image Loaded event, duplicates, assignment, merging,
// alpha from another sprite, and deletion.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/files.h"
#include "image/bitmap.h"
#include "image/codecs.h"
#include "runtime/error.h"
#include "sprite/sprite.h"
#include "sprite_internal.h"

namespace {

SpriteHttpGet g_httpGet = nullptr;              // the networking layer's GET, or none
void (*g_invalidateBBoxes)(int32_t) = nullptr;  // the room code's bounding-box marker

// The user data of a download, field order as the request carries it.
struct SpriteLoadRequest {
  int32_t sprite = -1;
  int32_t frames = 0;
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t flags = 0;  // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};
constexpr int32_t kFlagPrecise = 1, kFlagRemoveBack = 2, kFlagSmooth = 4, kFlagPreload = 8;

bool IsUrl(const char* name) {
  return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0;
}

bool IsVectorFile(const char* name) {
  const size_t n = strlen(name);
  return n >= 4 && strcasecmp(name + n - 4, ".kzs") == 0;
}

bool IsSkeletonFile(const char* name) {
  const size_t n = strlen(name);
  return n >= 5 && strcasecmp(name + n - 5, ".json") == 0;
}

bool FileExists(const char* name) {
  return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name);
}

// The image decoders, in the order they are tried: each takes bytes that start with its
// signature and gives RGBA pixels that its release frees.
struct ImageDecoder {
  const char* signature;
  size_t signatureLength;
  uint8_t* (*decode)(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
  void (*release)(uint8_t* pixels);
};
const ImageDecoder kDecoders[] = {
    {"\xFF\xD8\xFF", 3,
     [](const uint8_t* d, size_t n, int32_t* w, int32_t* h) {
       return JPEG_DecodeToRGBA(d, n, w, h);
     },
     [](uint8_t* p) { MemoryManager_Free(p); }},
    {"GIF8", 4,
     [](const uint8_t* d, size_t n, int32_t* w, int32_t* h) {
       return GIF_DecodeToRGBA(d, n, w, h);
     },
     [](uint8_t* p) { MemoryManager_Free(p); }},
    {"\x89PNG", 4,
     [](const uint8_t* d, size_t n, int32_t* w, int32_t* h) {
       return PNG_DecodeImage(d, n, w, h, false);
     },
     ReadPNG_Cleanup},
};
const ImageDecoder& kPngDecoder = kDecoders[2];

bool StartsWith(const uint8_t* data, size_t size, const ImageDecoder& d) {
  return size >= d.signatureLength && memcmp(data, d.signature, d.signatureLength) == 0;
}

// The import a download asked for.
SpriteImportDef ImportOf(const SpriteLoadRequest& r) {
  SpriteImportDef def;
  def.frames = r.frames;
  def.precise = (r.flags & kFlagPrecise) != 0;
  def.removeBack = (r.flags & kFlagRemoveBack) != 0;
  def.smooth = (r.flags & kFlagSmooth) != 0;
  def.preload = (r.flags & kFlagPreload) != 0;
  def.originX = r.originX;
  def.originY = r.originY;
  def.keepAlpha = !def.removeBack;
  return def;
}

// The import of sprite_add and sprite_replace.
SpriteImportDef ImportOf(int32_t frames, bool precise, bool removeBack, bool smooth, bool preload,
                         int32_t originX, int32_t originY) {
  SpriteImportDef def;
  def.frames = frames;
  def.precise = precise;
  def.removeBack = removeBack;
  def.smooth = smooth;
  def.preload = preload;
  def.originX = originX;
  def.originY = originY;
  def.keepAlpha = !removeBack;
  return def;
}

int32_t AsyncLoadComplete(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut) {
  const auto* r = static_cast<const SpriteLoadRequest*>(userData);
  // The body is what arrived, never more than the record holds.
  const int32_t received = std::min(record->received.load(), record->dataSize);
  const bool arrived = received > 0 && record->data != nullptr;
  const DsMapPair pairs[] = {
      {"filename", 0.0, record->url != nullptr ? record->url : ""},
      {"id", static_cast<double>(r != nullptr ? r->sprite : -1), nullptr},
      {"http_status", static_cast<double>(record->httpStatus), nullptr},
      {"status", arrived ? 0.0 : -1.0, nullptr},
  };
  *mapOut = DsMap_CreateFromPairs(4, pairs);
  if (r == nullptr || record->httpStatus != 200 || !arrived) return kAsyncKindImageLoad;
  CSprite* s = Sprite_Get(r->sprite);
  if (s == nullptr) return kAsyncKindImageLoad;  // deleted meanwhile
  if (!s->LoadFromImage(record->data, static_cast<size_t>(received), ImportOf(*r), false))
    DebugConsole->Print("Failed to decode data in Sprite_Add %s\n",
                        record->url != nullptr ? record->url : "");
  s->index = r->sprite;
  Sprite_InvalidateInstanceBBoxes(r->sprite);
  return kAsyncKindImageLoad;
}

void AsyncLoadCleanup(HTTP_REQ_CONTEXT* record) {
  delete static_cast<SpriteLoadRequest*>(record->userData);
  record->userData = nullptr;
}

void StartDownload(const char* url, int32_t index, const SpriteImportDef& def) {
  if (g_httpGet == nullptr) return;
  auto* request = new SpriteLoadRequest{
      index, def.frames, def.originX, def.originY,
      (def.precise ? kFlagPrecise : 0) | (def.removeBack ? kFlagRemoveBack : 0) |
          (def.smooth ? kFlagSmooth : 0) | (def.preload ? kFlagPreload : 0)};
  g_httpGet(url, AsyncLoadComplete, AsyncLoadCleanup, request);
}

// A frame converted from a grabbed bitmap as the surface loaders do.
std::unique_ptr<CBitmap32> SurfaceFrame(const CBitmap32& bitmap, bool removeBack, bool smooth,
                                        bool keepAlpha) {
  std::unique_ptr<TBitmap> t = bitmap.CreateTBitmap();
  if (t == nullptr) return nullptr;
  auto frame = std::make_unique<CBitmap32>(t.get(), removeBack, smooth, keepAlpha);
  if (!frame->IsValid()) return nullptr;
  return frame;
}

// Pages may hold a frame scaled down by an integer factor; a frame whose entry has no source
// width (or a factor below 1) is taken at factor 1.
int32_t PageFactor(int32_t targetWidth, int32_t sourceWidth) {
  if (sourceWidth <= 0) return 1;
  const int32_t f = targetWidth / sourceWidth;
  return f >= 1 ? f : 1;
}

}  // namespace

void Sprite_SetHttpGet(SpriteHttpGet get) {
  g_httpGet = get;
}

void Sprite_SetInvalidateBBoxesHook(void (*hook)(int32_t)) {
  g_invalidateBBoxes = hook;
}

void Sprite_InvalidateInstanceBBoxes(int32_t sprite) {
  if (g_invalidateBBoxes != nullptr) g_invalidateBBoxes(sprite);
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

bool CSprite::LoadFromFile(const char* name, const SpriteImportDef& def) {
  if (name == nullptr) return false;
  // ".json" names a skeleton sprite (its atlas and pages beside it); one that does not load is
  // read as an image like any other file.
  if (IsSkeletonFile(name) && Sprite_SkeletonHooks().fromFile != nullptr) {
    std::unique_ptr<CSkeletonSprite> content = Sprite_SkeletonHooks().fromFile(name);
    if (content != nullptr && content->IsLoaded()) {
      Reset();
      skeleton = std::move(content);
      kind = SPRITE_KIND_SKELETON;
      frameCount = SPRITE_SKELETON_FRAMES;
      return true;
    }
  }
  std::string bytes;
  if (!LoadSave_ReadSaveFile(name, bytes) && !LoadSave_ReadBundleFile(name, bytes)) return false;
  return LoadFromImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), def, true);
}

bool CSprite::LoadFromImage(const uint8_t* data, size_t size, const SpriteImportDef& def,
                            bool pngWithoutSignature) {
  // A decoder that fails lets the next one try.
  for (const ImageDecoder& d : kDecoders) {
    const bool fallback = pngWithoutSignature && &d == &kPngDecoder;
    if (!fallback && !StartsWith(data, size, d)) continue;
    int32_t w = 0, h = 0;
    uint8_t* pixels = d.decode(data, size, &w, &h);
    if (pixels == nullptr) continue;
    const bool ok = LoadFromPixels(pixels, w, h, def);
    d.release(pixels);
    if (ok) return true;
  }
  return false;
}

bool CSprite::LoadFromPixels(const uint8_t* pixels, int32_t w, int32_t h,
                             const SpriteImportDef& def) {
  const bool removeBack = def.removeBack;
  std::unique_ptr<BitmapLoader> loader = BitmapLoader_Create(pixels, w, h);
  // The strip: frame 0 of the loader cut into `frames` columns (leftover columns dropped).
  std::unique_ptr<IBitmap> image = loader != nullptr ? loader->GetFrame(0) : nullptr;
  Reset();
  transparent = removeBack;
  smooth = def.smooth;
  if (image == nullptr) {
    DebugConsole->Print("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  const int32_t count = std::max(def.frames, 1);
  const int32_t frameWidth = image->GetWidth() / count;
  // More frames than columns would make frames of no width: no frame is made at all.
  if (frameWidth < 1) {
    DebugConsole->Print("CSprite::LoadStrip :: Unable to load sprite data\n");
    return false;
  }
  const CBitmap32 whole(image.get(), removeBack, def.smooth, def.keepAlpha);
  if (!whole.IsValid()) return false;
  std::vector<std::unique_ptr<CBitmap32>> strip;
  for (int32_t i = 0; i < count; ++i)
    strip.push_back(std::make_unique<CBitmap32>(whole, i * frameWidth, 0, frameWidth,
                                                whole.GetHeight()));
  SetBitmaps(std::move(strip));
  precise = def.precise;
  xOrigin = def.originX;
  yOrigin = def.originY;
  bboxMode = 0;
  preload = true;
  CreateTextures();
  BuildFrameEntries();
  ComputeBoundingBox();
  BuildAlphaMasks();
  return true;
}

void CSprite::CreateFromSurface(const CBitmap32& bitmap, const SpriteImportDef& def) {
  const int32_t keepIndex = index;
  Reset();
  index = keepIndex;
  std::vector<std::unique_ptr<CBitmap32>> frames;
  if (auto frame = SurfaceFrame(bitmap, def.removeBack, def.smooth, def.keepAlpha))
    frames.push_back(std::move(frame));
  SetBitmaps(std::move(frames));
  precise = def.precise;
  transparent = def.removeBack;
  smooth = def.smooth;
  preload = def.preload;
  xOrigin = def.originX;
  yOrigin = def.originY;
  bboxMode = 0;
  CreateTextures();
  BuildFrameEntries();
  ComputeBoundingBox();
  BuildAlphaMasks();
}

void CSprite::AddFromSurface(const CBitmap32& bitmap, bool removeBack, bool smooth_,
                             bool keepAlpha) {
  if (kind != SPRITE_KIND_BITMAP || (!frameEntries.empty() && !ownsEntries)) return;
  std::unique_ptr<CBitmap32> frame = SurfaceFrame(bitmap, removeBack, smooth_, keepAlpha);
  if (frame == nullptr) return;
  if (frameCount == 0) {
    width = bitmap.GetWidth();
    height = bitmap.GetHeight();
  }
  frame->Resize(width, height);
  FreeOwnedEntries();
  bitmaps.push_back(std::move(frame));
  frameCount = static_cast<int32_t>(bitmaps.size());
  CreateTextures();
  BuildFrameEntries();
  ComputeBoundingBox();
  BuildAlphaMasks();
}

// ---------------------------------------------------------------------------------------------
// Copies and edits
// ---------------------------------------------------------------------------------------------

void CSprite::Copy(const CSprite& other) {
  if (other.kind != SPRITE_KIND_BITMAP || &other == this) return;
  const int32_t keepIndex = index;
  Reset();
  index = keepIndex;
  width = other.width;
  height = other.height;
  bboxLeft = other.bboxLeft;
  bboxTop = other.bboxTop;
  bboxRight = other.bboxRight;
  bboxBottom = other.bboxBottom;
  transparent = other.transparent;
  smooth = other.smooth;
  preload = other.preload;
  bboxMode = other.bboxMode;
  precise = other.precise;
  xOrigin = other.xOrigin;
  yOrigin = other.yOrigin;
  frameCount = other.frameCount;
  boundingRadius = other.boundingRadius;
  // Game-data entries are shared by pointer: they live in the game data, which outlives both
  // sprites, so either may be deleted without touching the other.
  if (!other.frameEntries.empty() && !other.ownsEntries) frameEntries = other.frameEntries;
  for (const auto& b : other.bitmaps)
    bitmaps.push_back(b != nullptr ? std::make_unique<CBitmap32>(*b) : nullptr);
  CreateTextures();
  if (other.frameEntries.empty() || other.ownsEntries) BuildFrameEntries();
  BuildAlphaMasks();
}

bool CSprite::ExtractFrameBitmaps() {
  if (kind != SPRITE_KIND_BITMAP || frameCount <= 0) return false;
  const SpriteTextureOps& ops = Sprite_TextureOps();
  if (ops.readPixels == nullptr || frameEntries.size() < static_cast<size_t>(frameCount))
    return false;
  std::vector<std::unique_ptr<CBitmap32>> frames;
  for (int32_t i = 0; i < frameCount; ++i) {
    const CTexturePageEntry* e = frameEntries[static_cast<size_t>(i)];
    if (e == nullptr) return false;
    const int32_t sw = e->Get(CTexturePageEntry::kSourceWidth);
    const int32_t sh = e->Get(CTexturePageEntry::kSourceHeight);
    const int32_t f = PageFactor(e->Get(CTexturePageEntry::kTargetWidth), sw);
    const int32_t fw = e->Get(CTexturePageEntry::kFrameWidth) / f;
    const int32_t fh = e->Get(CTexturePageEntry::kFrameHeight) / f;
    if (sw <= 0 || sh <= 0 || fw <= 0 || fh <= 0) return false;
    const std::vector<uint8_t> block =
        ops.readPixels(e->Get(CTexturePageEntry::kTexture), e->Get(CTexturePageEntry::kSourceX),
                       e->Get(CTexturePageEntry::kSourceY), sw, sh);
    if (block.size() < size_t(sw) * size_t(sh) * 4) return false;
    auto frame = std::make_unique<CBitmap32>(fw, fh, 0u);
    if (!frame->IsValid()) return false;
    std::fill_n(frame->Pixels(), size_t(fw) * size_t(fh), 0u);
    // The trimmed image goes in at its target offset, clipped to the frame.
    const int32_t tx = e->Get(CTexturePageEntry::kTargetX) / f;
    const int32_t ty = e->Get(CTexturePageEntry::kTargetY) / f;
    for (int32_t y = 0; y < sh; ++y) {
      const int32_t fy = ty + y;
      if (fy < 0 || fy >= fh) continue;
      for (int32_t x = 0; x < sw; ++x) {
        const int32_t fx = tx + x;
        if (fx < 0 || fx >= fw) continue;
        uint32_t p;
        memcpy(&p, block.data() + (size_t(y) * size_t(sw) + size_t(x)) * 4, 4);
        frame->Pixels()[size_t(fy) * size_t(fw) + size_t(fx)] = p;
      }
    }
    frames.push_back(std::move(frame));
  }
  bitmaps = std::move(frames);
  return true;
}

void CSprite::Merge(const CSprite& other) {
  if (frameCount == 0) {
    width = other.width;
    height = other.height;
  }
  if (bitmaps.empty()) {
    Error_Runtime("sprite_merge() requires the destination sprite to have been duplicated");
    return;
  }
  if (other.bitmaps.empty()) {
    Error_Runtime("sprite_merge() requires the source sprite to have been duplicated");
    return;
  }
  const size_t count = other.bitmaps.size();
  for (size_t i = 0; i < count; ++i) {
    if (other.bitmaps[i] == nullptr) continue;
    auto copy = std::make_unique<CBitmap32>(*other.bitmaps[i]);
    copy->Resize(width, height);
    bitmaps.push_back(std::move(copy));
  }
  frameCount = static_cast<int32_t>(bitmaps.size());
  FreeOwnedEntries();
  CreateTextures();
  BuildFrameEntries();
  ComputeBoundingBox();
  BuildAlphaMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite& other) {
  if (other.frameCount <= 0) return;
  if (!ownsEntries) {
    Error_Runtime(
        "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    return;
  }
  if (!other.ownsEntries) {
    Error_Runtime(
        "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
    return;
  }
  const size_t n = other.bitmaps.size();
  if (n == 0) return;
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const CBitmap32* from = other.bitmaps[i % n].get();
    if (bitmaps[i] != nullptr && from != nullptr) bitmaps[i]->SetAlphaFrom(*from);
  }
  FreeOwnedEntries();
  CreateTextures();
  BuildFrameEntries();
}

std::unique_ptr<TBitmap> CSprite::GetFrameBitmap(int32_t frame) const {
  if (kind != SPRITE_KIND_BITMAP || frame < 0 || frame >= frameCount ||
      static_cast<size_t>(frame) >= bitmaps.size() || bitmaps[static_cast<size_t>(frame)] == nullptr)
    return nullptr;
  return bitmaps[static_cast<size_t>(frame)]->CreateTBitmap();
}

// ---------------------------------------------------------------------------------------------
// Registry operations
// ---------------------------------------------------------------------------------------------

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                   bool preload, int32_t originX, int32_t originY) {
  if (name == nullptr) return -1;
  const int32_t index = Sprite_AppendNewSlot();
  CSprite* s = Sprite_Get(index);
  const SpriteImportDef def =
      ImportOf(frames, precise, removeBack, smooth, preload, originX, originY);
  if (IsUrl(name)) {
    StartDownload(name, index, def);
  } else {
    if (!FileExists(name)) {
      Sprite_DropLastSlot();
      return -1;
    }
    const bool ok =
        IsVectorFile(name) ? s->LoadVectorFile(name, originX, originY) : s->LoadFromFile(name, def);
    if (!ok) {
      Sprite_DropLastSlot();
      return -1;
    }
    s->index = index;
  }
  Sprite_EnterName(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise,
                    bool removeBack, bool smooth, bool preload, int32_t originX, int32_t originY) {
  if (name == nullptr || index < 0 || index >= Sprite_GetCount()) return false;
  const SpriteImportDef def =
      ImportOf(frames, precise, removeBack, smooth, preload, originX, originY);
  if (IsUrl(name)) {
    Sprite_FillEmptySlot(index);
    StartDownload(name, index, def);
    return false;
  }
  if (!FileExists(name)) return false;
  CSprite* s = Sprite_FillEmptySlot(index);
  const bool ok = s->LoadFromFile(name, def);
  s->index = index;
  Sprite_EnterName(index);
  Sprite_InvalidateInstanceBBoxes(index);
  return ok;
}

int32_t Sprite_Duplicate(int32_t index) {
  const CSprite* source = Sprite_Get(index);
  if (source == nullptr) return -1;
  const int32_t copyIndex = Sprite_AppendNewSlot();
  Sprite_EnterName(copyIndex);
  CSprite* copy = Sprite_Get(copyIndex);
  copy->Copy(*source);
  if (copy->bitmaps.empty() && copy->ExtractFrameBitmaps()) {
    // Frames read back from a page drawn at the source frame size: the new entries take the
    // page's scale factor back.
    std::vector<CTexturePageEntry> saved;
    for (const CTexturePageEntry* e : copy->frameEntries)
      saved.push_back(*e);
    copy->frameEntries.clear();
    copy->CreateTextures();
    copy->BuildFrameEntries();
    for (size_t i = 0; i < copy->ownedEntries.size() && i < saved.size(); ++i) {
      const int32_t f = PageFactor(saved[i].Get(CTexturePageEntry::kTargetWidth),
                                   saved[i].Get(CTexturePageEntry::kSourceWidth));
      CTexturePageEntry& e = *copy->ownedEntries[i];
      for (auto field : {CTexturePageEntry::kTargetWidth, CTexturePageEntry::kFrameWidth,
                         CTexturePageEntry::kTargetHeight, CTexturePageEntry::kFrameHeight}) {
        const int32_t v = e.Get(field) * f;
        e.Set(field, static_cast<int16_t>(std::min(v, 32767)));
      }
    }
    copy->BuildAlphaMasks();
  }
  copy->index = copyIndex;
  return copyIndex;
}

bool Sprite_Assign(int32_t target, int32_t source) {
  if (target < 0 || target >= Sprite_GetCount() || source < 0 || source >= Sprite_GetCount())
    return false;
  const CSprite* from = Sprite_Get(source);
  if (from == nullptr) return false;
  CSprite* to = Sprite_FillEmptySlot(target);
  if (to != from) to->Copy(*from);
  to->index = target;
  Sprite_EnterName(target);
  return true;
}
