// In-memory bitmaps: CBitmap32 (a 32-bit pixel array with the pixel operations of sprite loading),
// TBitmap (an IBitmap holding pixels behind a 52-byte BMP-style header: the exchange format with
// surfaces, decoders and the PNG writer) and BitmapLoader (decoded pixels offered as frames).
//
// Pixel word: alpha in bits 24-31 (0 transparent, 255 opaque); a pixel is transparent exactly
// when its word is below 0x01000000. Decoded pixels are the bytes red, green, blue, alpha in
// memory order. Rows run top to bottom without padding.
#pragma once

#include <cstdint>
#include <memory>

// Format codes of IBitmap: bits per pixel 1, 4, 8, 15, 16, 24, 32.
enum BitmapFormat : int32_t {
  BITMAP_FORMAT_NONE = 0,
  BITMAP_FORMAT_1 = 1,
  BITMAP_FORMAT_4 = 2,
  BITMAP_FORMAT_8 = 3,
  BITMAP_FORMAT_15 = 4,
  BITMAP_FORMAT_16 = 5,
  BITMAP_FORMAT_24 = 6,
  BITMAP_FORMAT_32 = 7,
  BITMAP_FORMAT_COUNT
};

// Pixel block header: 52 bytes, little-endian fields at these offsets.
constexpr uint32_t kBitmapHeaderSize = 52;
constexpr uint32_t kBitmapHeaderPixelOffset = 8;   // offset of the pixels from the block start
constexpr uint32_t kBitmapHeaderInfoSize = 12;     // 40
constexpr uint32_t kBitmapHeaderWidth = 16;
constexpr uint32_t kBitmapHeaderHeight = 20;
constexpr uint32_t kBitmapHeaderPlanes = 24;       // 16-bit, 1
constexpr uint32_t kBitmapHeaderBitCount = 26;     // 16-bit, 32
constexpr uint32_t kBitmapHeaderCompression = 28;  // 0

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  // Reads a BMP file image; nothing in this engine calls it.
  virtual bool LoadFromStream(void* stream) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetFormat(int32_t format) = 0;
  virtual int32_t GetFormat() const = 0;
  // The first pixel (allocating a zeroed block on first use); outputs the pitch and the address
  // of `row`. Null when the size cannot be held.
  virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) = 0;
  virtual void Unlock(void* token) = 0;
  virtual void CopyFrom(const IBitmap& other) = 0;
  virtual void FreePixels() = 0;
  virtual void* GetData() const = 0;
  // Adopts a memory-manager block of `size` bytes; false (block freed, bitmap empty) when its
  // header does not describe pixels inside it.
  virtual bool Attach(uint8_t* block, uint32_t size) = 0;
};

// Invariant: block == null, or block holds blockSize bytes and pixels + pitch x height lies
// inside it (pixels = block + the header's offset field).
class TBitmap final : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  bool LoadFromStream(void* stream) override { return false; }
  void SetWidth(int32_t width) override;
  int32_t GetWidth() const override { return width_; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() const override { return height_; }
  void SetFormat(int32_t format) override;
  int32_t GetFormat() const override { return format_; }
  uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) override;
  void Unlock(void* token) override {}
  void CopyFrom(const IBitmap& other) override;
  void FreePixels() override;
  void* GetData() const override { return data_; }
  bool Attach(uint8_t* block, uint32_t size) override;

  int32_t GetPitch() const { return pitch_; }
  int32_t GetChangeCount() const { return changes_; }
  const uint8_t* Block() const { return block_; }
  uint32_t BlockSize() const { return blockSize_; }

 private:
  void UpdatePitch();

  uint8_t* block_ = nullptr;    // 52-byte header then the pixels (memory manager, owned)
  void* data_ = nullptr;        // auxiliary data: always null here
  uint8_t* pixels_ = nullptr;   // first pixel inside block_
  uint32_t blockSize_ = 0;      // bytes of block_
  int32_t format_ = BITMAP_FORMAT_32;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;           // bytes per row: see UpdatePitch
  int32_t changes_ = -1;        // +1 per change of size, format or pixels
};

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool HasFrames() const = 0;
  virtual int32_t GetFrameCount() const = 0;
  // A new bitmap of frame i (the caller owns it), or null past the last frame.
  virtual std::unique_ptr<IBitmap> GetFrame(int32_t index) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  ~BitmapLoader() override;
  // The loader offers one image, which the sprite loader cuts into frames.
  bool HasFrames() const override { return false; }
  int32_t GetFrameCount() const override { return frameCount_; }
  std::unique_ptr<IBitmap> GetFrame(int32_t index) const override;

 private:
  friend std::unique_ptr<BitmapLoader> BitmapLoader_Create(const uint8_t*, int32_t, int32_t);
  uint8_t* block_ = nullptr;  // full header then 32-bit pixels (memory manager, owned)
  uint32_t blockSize_ = 0;    // bytes of block_
  int32_t frameCount_ = 0;    // 1 once built
  int32_t currentFrame_ = 1;  // kept for the interface's layout; not read
};

// Wraps a copy of width x height RGBA pixels; null for a size below 1 or too large to hold.
std::unique_ptr<BitmapLoader> BitmapLoader_Create(const uint8_t* pixels, int32_t width,
                                                  int32_t height);

struct OpaqueRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Invariant: valid == (pixels != null); then byteSize == width x height x 4 fits int32 and
// width, height >= 1.
class CBitmap32 {
 public:
  // {byte size, pixels}: what GetPixelBuffer hands out.
  struct PixelBuffer {
    int32_t byteSize = 0;
    uint32_t* pixels = nullptr;
  };

  CBitmap32() = default;
  // Every pixel opaque in `colour` (red in bits 0-7) with red and blue exchanged; the size is
  // at least 1 x 1. Empty when the size cannot be held.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  // From a format 6 or 7 bitmap, made opaque from its first three bytes per pixel, then the
  // transparent and smooth steps. Other formats give an empty bitmap.
  CBitmap32(IBitmap* source, bool transparent, bool smooth);
  // keepAlpha: a format-7 source's rows copied unchanged (other formats: empty); otherwise as
  // the form above.
  CBitmap32(IBitmap* source, bool transparent, bool smooth, bool keepAlpha);
  CBitmap32(const CBitmap32& other);
  // The rectangle of `other`; empty unless it lies wholly inside a valid source.
  CBitmap32(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
  CBitmap32& operator=(const CBitmap32&) = delete;
  virtual ~CBitmap32();

  void Assign(const CBitmap32& other);
  bool IsValid() const { return valid_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  const PixelBuffer* GetPixelBuffer() const { return &buffer_; }
  uint32_t* Pixels() { return buffer_.pixels; }
  const uint32_t* Pixels() const { return buffer_.pixels; }

  // Bounds of the pixels with alpha above 0; starts as {width-1, height-1, 0, 0}; all zero when
  // the bitmap is not valid.
  OpaqueRect GetOpaqueRect() const;
  std::unique_ptr<TBitmap> CreateTBitmap() const;
  // Key colour = the bottom-left pixel's; every pixel of that colour gets alpha 0; then bleed.
  void RemoveBackground();
  // Transparent pixels take the colour of their first opaque neighbour: left, right, above,
  // below.
  void BleedColours();
  // Every pixel of alpha 32 or more loses 32 of alpha per transparent pixel around it.
  void SmoothEdges();
  // alpha = min(alpha, (r + g + b) / 3 of the other's pixel) over the common size.
  void SetAlphaFrom(const CBitmap32& other);
  // Nearest-neighbour resize; nothing when not valid, unchanged or not holdable.
  void Resize(int32_t width, int32_t height);

 private:
  bool Allocate(int32_t width, int32_t height);
  void Release();
  void FromBitmap(IBitmap* source, bool transparent, bool smooth, bool keepAlpha);

  bool valid_ = false;   // pixels present
  int32_t width_ = 0;    // size in pixels
  int32_t height_ = 0;
  PixelBuffer buffer_;   // byte size and the owned pixels (memory manager)
};
