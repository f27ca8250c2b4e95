// CBitmap32, TBitmap and BitmapLoader: pixel arrays, the pixel operations of sprite loading and
// the BMP-style pixel blocks handed between surfaces, decoders and the PNG writer.
#include "image/bitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/memory.h"

namespace {

constexpr const char* kTagBitmap32 = "Graphics_Bitmap32";
constexpr const char* kTagTBitmap = "TBitmap";

// Blocks and pixel arrays are sized in int32 bytes; anything larger is refused.
constexpr int64_t kMaxBlockBytes = INT32_MAX;

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int64_t PitchOf(int32_t format, int32_t width) {
  const int64_t w = width;
  switch (format) {
    case BITMAP_FORMAT_1: return w / 8;
    case BITMAP_FORMAT_4: return w / 2;
    case BITMAP_FORMAT_8: return w;
    case BITMAP_FORMAT_15:
    case BITMAP_FORMAT_16: return w * 2;
    case BITMAP_FORMAT_24: return w * 3;
    default: return w * 4;
  }
}

int32_t FormatOfBitCount(uint32_t bits) {
  switch (bits) {
    case 1: return BITMAP_FORMAT_1;
    case 4: return BITMAP_FORMAT_4;
    case 8: return BITMAP_FORMAT_8;
    case 15: return BITMAP_FORMAT_15;
    case 16: return BITMAP_FORMAT_16;
    case 24: return BITMAP_FORMAT_24;
    case 32: return BITMAP_FORMAT_32;
    default: return BITMAP_FORMAT_NONE;
  }
}

bool Transparent(uint32_t word) {
  return word < 0x01000000u;
}

}  // namespace

// ---- TBitmap ----

TBitmap::~TBitmap() {
  MemoryManager_Free(block_);
}

void TBitmap::UpdatePitch() {
  const int64_t p = PitchOf(format_, width_);
  pitch_ = (p < 0 || p > kMaxBlockBytes) ? 0 : int32_t(p);
}

void TBitmap::SetWidth(int32_t width) {
  ++changes_;
  width_ = width;
  UpdatePitch();
}

void TBitmap::SetHeight(int32_t height) {
  ++changes_;
  height_ = height;
  UpdatePitch();
}

void TBitmap::SetFormat(int32_t format) {
  ++changes_;
  format_ = format;
  UpdatePitch();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) {
  if (block_ == nullptr) {
    const int64_t bytes = int64_t{pitch_} * height_ + kBitmapHeaderSize;
    if (width_ < 0 || height_ < 0 || bytes > kMaxBlockBytes) return nullptr;
    block_ = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(bytes), kTagTBitmap, __LINE__, true));
    if (block_ == nullptr) return nullptr;
    blockSize_ = uint32_t(bytes);
    Put32(block_ + kBitmapHeaderPixelOffset, kBitmapHeaderSize);
    pixels_ = block_ + kBitmapHeaderSize;
  }
  if (pitch != nullptr) *pitch = pitch_;
  if (rowPointer != nullptr) {
    *rowPointer = (row >= 0 && row < height_) ? pixels_ + size_t(row) * size_t(pitch_) : nullptr;
  }
  return pixels_;
}

void TBitmap::CopyFrom(const IBitmap& other) {
  MemoryManager_Free(block_);
  block_ = nullptr;
  pixels_ = nullptr;
  blockSize_ = 0;
  ++changes_;
  width_ = other.GetWidth();
  height_ = other.GetHeight();
  const auto* src = dynamic_cast<const TBitmap*>(&other);
  if (src == nullptr || src->block_ == nullptr) {
    UpdatePitch();
    return;
  }
  block_ = static_cast<uint8_t*>(MemoryManager_Alloc(src->blockSize_, kTagTBitmap, __LINE__, false));
  if (block_ == nullptr) return;
  memcpy(block_, src->block_, src->blockSize_);
  blockSize_ = src->blockSize_;
  // Pointer, format and pitch come from the copied header; a block made by Lock carries only the
  // pixel offset, so its bit count (0) gives no usable format.
  uint32_t offset = Get32(block_ + kBitmapHeaderPixelOffset);
  if (offset > blockSize_) offset = blockSize_;
  pixels_ = block_ + offset;
  format_ = FormatOfBitCount(uint32_t{block_[kBitmapHeaderBitCount]} |
                             uint32_t{block_[kBitmapHeaderBitCount + 1]} << 8);
  UpdatePitch();
  if (int64_t{pitch_} * height_ > int64_t{blockSize_} - offset) {
    format_ = BITMAP_FORMAT_NONE;  // the header promises more rows than the block holds
    UpdatePitch();
  }
}

void TBitmap::FreePixels() {
  MemoryManager_Free(block_);
  block_ = nullptr;
  pixels_ = nullptr;
  blockSize_ = 0;
  ++changes_;
}

bool TBitmap::Attach(uint8_t* block, uint32_t size) {
  FreePixels();
  if (block == nullptr) return false;
  const uint32_t offset = size >= kBitmapHeaderSize ? Get32(block + kBitmapHeaderPixelOffset) : 0;
  const int32_t w = size >= kBitmapHeaderSize ? int32_t(Get32(block + kBitmapHeaderWidth)) : -1;
  const int32_t h = size >= kBitmapHeaderSize ? int32_t(Get32(block + kBitmapHeaderHeight)) : -1;
  if (w < 0 || h < 0 || offset < kBitmapHeaderSize || offset > size ||
      int64_t{w} * 4 * h > int64_t{size} - offset) {
    MemoryManager_Free(block);
    width_ = height_ = 0;
    format_ = BITMAP_FORMAT_32;
    UpdatePitch();
    return false;
  }
  block_ = block;
  blockSize_ = size;
  pixels_ = block + offset;
  width_ = w;
  height_ = h;
  format_ = BITMAP_FORMAT_32;
  pitch_ = 4 * w;
  return true;
}

// ---- BitmapLoader ----

std::unique_ptr<BitmapLoader> BitmapLoader_Create(const uint8_t* pixels, int32_t width,
                                                  int32_t height) {
  if (pixels == nullptr || width < 1 || height < 1) return nullptr;
  const int64_t bytes = int64_t{width} * height * 4 + kBitmapHeaderSize;
  if (bytes > kMaxBlockBytes) return nullptr;
  auto loader = std::make_unique<BitmapLoader>();
  loader->block_ =
      static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(bytes), kTagTBitmap, __LINE__, true));
  if (loader->block_ == nullptr) return nullptr;
  uint8_t* b = loader->block_;
  loader->blockSize_ = uint32_t(bytes);
  Put32(b + kBitmapHeaderPixelOffset, kBitmapHeaderSize);
  Put32(b + kBitmapHeaderInfoSize, 40);
  Put32(b + kBitmapHeaderWidth, uint32_t(width));
  Put32(b + kBitmapHeaderHeight, uint32_t(height));
  Put16(b + kBitmapHeaderPlanes, 1);
  Put16(b + kBitmapHeaderBitCount, 32);
  Put32(b + kBitmapHeaderCompression, 0);
  memcpy(b + kBitmapHeaderSize, pixels, size_t(bytes) - kBitmapHeaderSize);
  loader->frameCount_ = 1;
  return loader;
}

BitmapLoader::~BitmapLoader() {
  MemoryManager_Free(block_);
}

std::unique_ptr<IBitmap> BitmapLoader::GetFrame(int32_t index) const {
  if (index < 0 || index >= frameCount_ || block_ == nullptr) return nullptr;
  auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(blockSize_, kTagTBitmap, __LINE__, false));
  if (copy == nullptr) return nullptr;
  memcpy(copy, block_, blockSize_);
  auto frame = std::make_unique<TBitmap>();
  frame->Attach(copy, blockSize_);
  return frame;
}

// ---- CBitmap32 ----

bool CBitmap32::Allocate(int32_t width, int32_t height) {
  Release();
  const int64_t bytes = int64_t{width} * height * 4;
  if (width < 1 || height < 1 || bytes > kMaxBlockBytes) return false;
  buffer_.pixels = static_cast<uint32_t*>(
      MemoryManager_Alloc(uint64_t(bytes), kTagBitmap32, __LINE__, false));
  if (buffer_.pixels == nullptr) return false;
  buffer_.byteSize = int32_t(bytes);
  width_ = width;
  height_ = height;
  valid_ = true;
  return true;
}

void CBitmap32::Release() {
  MemoryManager_Free(buffer_.pixels);
  buffer_ = PixelBuffer{};
  width_ = height_ = 0;
  valid_ = false;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
  const uint32_t word = 0xFF000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) |
                        (colour >> 16 & 0xFFu);
  std::fill_n(buffer_.pixels, size_t(width_) * size_t(height_), word);
}

CBitmap32::CBitmap32(IBitmap* source, bool transparent, bool smooth) {
  FromBitmap(source, transparent, smooth, false);
}

CBitmap32::CBitmap32(IBitmap* source, bool transparent, bool smooth, bool keepAlpha) {
  FromBitmap(source, transparent, smooth, keepAlpha);
}

void CBitmap32::FromBitmap(IBitmap* source, bool transparent, bool smooth, bool keepAlpha) {
  if (source == nullptr) return;
  // Formats other than 24 and 32 bits go through a copy, which only a 24- or 32-bit header
  // turns into something convertible.
  TBitmap converted;
  IBitmap* from = source;
  const int32_t format = source->GetFormat();
  if (format != BITMAP_FORMAT_24 && format != BITMAP_FORMAT_32) {
    if (keepAlpha) return;
    converted.CopyFrom(*source);
    from = &converted;
  }
  const int32_t fmt = from->GetFormat();
  if (fmt != BITMAP_FORMAT_24 && fmt != BITMAP_FORMAT_32) return;
  if (keepAlpha && fmt != BITMAP_FORMAT_32) return;
  const int32_t w = from->GetWidth();
  const int32_t h = from->GetHeight();
  int32_t pitch = 0;
  const uint8_t* first = from->Lock(0, nullptr, &pitch);
  const int32_t bytesPerPixel = fmt == BITMAP_FORMAT_24 ? 3 : 4;
  if (first == nullptr || w < 1 || h < 1 || int64_t{pitch} < int64_t{w} * bytesPerPixel) return;
  if (!Allocate(w, h)) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = first + size_t(y) * size_t(pitch);
    uint32_t* out = buffer_.pixels + size_t(y) * size_t(w);
    if (keepAlpha) {
      memcpy(out, row, size_t(w) * 4);
      continue;
    }
    for (int32_t x = 0; x < w; ++x, row += bytesPerPixel)
      out[x] = 0xFF000000u | uint32_t{row[0]} | uint32_t{row[1]} << 8 | uint32_t{row[2]} << 16;
  }
  if (transparent) {
    RemoveBackground();
    if (smooth) SmoothEdges();
  }
}

CBitmap32::CBitmap32(const CBitmap32& other) {
  Assign(other);
}

CBitmap32::CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width,
                     int32_t height) {
  // The origin and size must be non-negative and the far edges inside the source.
  if (!other.valid_ || x < 0 || y < 0 || width < 1 || height < 1 ||
      int64_t{x} + width > other.width_ || int64_t{y} + height > other.height_) {
    return;
  }
  if (!Allocate(width, height)) return;
  for (int32_t row = 0; row < height; ++row) {
    memcpy(buffer_.pixels + size_t(row) * size_t(width),
           other.buffer_.pixels + size_t(y + row) * size_t(other.width_) + size_t(x),
           size_t(width) * 4);
  }
}

CBitmap32::~CBitmap32() {
  Release();
}

void CBitmap32::Assign(const CBitmap32& other) {
  if (&other == this) return;
  Release();
  if (!other.valid_ || !Allocate(other.width_, other.height_)) return;
  memcpy(buffer_.pixels, other.buffer_.pixels, size_t(buffer_.byteSize));
}

OpaqueRect CBitmap32::GetOpaqueRect() const {
  if (!valid_) return OpaqueRect{};
  OpaqueRect r{width_ - 1, height_ - 1, 0, 0};
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t* row = buffer_.pixels + size_t(y) * size_t(width_);
    for (int32_t x = 0; x < width_; ++x) {
      if ((row[x] >> 24) == 0) continue;
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x);
      r.bottom = std::max(r.bottom, y);
    }
  }
  return r;
}

std::unique_ptr<TBitmap> CBitmap32::CreateTBitmap() const {
  if (!valid_) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetFormat(BITMAP_FORMAT_32);
  bitmap->SetWidth(width_);
  bitmap->SetHeight(height_);
  uint8_t* pixels = bitmap->Lock(0, nullptr, nullptr);
  if (pixels == nullptr) return nullptr;
  memcpy(pixels, buffer_.pixels, size_t(buffer_.byteSize));
  return bitmap;
}

void CBitmap32::RemoveBackground() {
  if (!valid_) return;
  const uint32_t key = buffer_.pixels[size_t(height_ - 1) * size_t(width_)] & 0x00FFFFFFu;
  const size_t n = size_t(width_) * size_t(height_);
  for (size_t i = 0; i < n; ++i) {
    if ((buffer_.pixels[i] & 0x00FFFFFFu) == key) buffer_.pixels[i] &= 0x00FFFFFFu;
  }
  BleedColours();
}

void CBitmap32::BleedColours() {
  if (!valid_) return;
  uint32_t* p = buffer_.pixels;
  const int32_t w = width_;
  const int32_t h = height_;
  // A pixel coloured earlier in the pass keeps alpha 0, so it never serves as a source.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& px = p[size_t(y) * size_t(w) + size_t(x)];
      if (!Transparent(px)) continue;
      const uint32_t* source = nullptr;
      auto consider = [&](int32_t nx, int32_t ny) {
        if (source != nullptr || nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        const uint32_t* q = &p[size_t(ny) * size_t(w) + size_t(nx)];
        if (!Transparent(*q)) source = q;
      };
      consider(x - 1, y);
      consider(x + 1, y);
      consider(x, y - 1);
      consider(x, y + 1);
      if (source != nullptr) px = (px & 0xFF000000u) | (*source & 0x00FFFFFFu);
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (!valid_) return;
  uint32_t* p = buffer_.pixels;
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      if (!Transparent(p[size_t(y) * size_t(width_) + size_t(x)])) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height_ - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width_ - 1); ++nx) {
          uint32_t& q = p[size_t(ny) * size_t(width_) + size_t(nx)];
          if (q >= 0x20000000u) q -= 0x20000000u;
        }
      }
    }
  }
}

void CBitmap32::SetAlphaFrom(const CBitmap32& other) {
  if (!valid_ || !other.valid_) return;
  const int32_t w = std::min(width_, other.width_);
  const int32_t h = std::min(height_, other.height_);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& px = buffer_.pixels[size_t(y) * size_t(width_) + size_t(x)];
      const uint32_t o = other.buffer_.pixels[size_t(y) * size_t(other.width_) + size_t(x)];
      const uint32_t grey = ((o & 0xFF) + (o >> 8 & 0xFF) + (o >> 16 & 0xFF)) / 3;
      const uint32_t alpha = std::min(px >> 24, grey);
      px = (px & 0x00FFFFFFu) | alpha << 24;
    }
  }
}

void CBitmap32::Resize(int32_t width, int32_t height) {
  if (!valid_ || (width == width_ && height == height_)) return;
  const int64_t bytes = int64_t{width} * height * 4;
  if (width < 1 || height < 1 || bytes > kMaxBlockBytes) return;
  auto* pixels = static_cast<uint32_t*>(
      MemoryManager_Alloc(uint64_t(bytes), kTagBitmap32, __LINE__, false));
  if (pixels == nullptr) return;
  for (int32_t y = 0; y < height; ++y) {
    const size_t sy = size_t(int64_t{y} * height_ / height);
    for (int32_t x = 0; x < width; ++x) {
      const size_t sx = size_t(int64_t{x} * width_ / width);
      pixels[size_t(y) * size_t(width) + size_t(x)] = buffer_.pixels[sy * size_t(width_) + sx];
    }
  }
  MemoryManager_Free(buffer_.pixels);
  buffer_.pixels = pixels;
  buffer_.byteSize = int32_t(bytes);
  width_ = width;
  height_ = height;
}
