// The GIF writer: the table of open GIFs, frames captured from surfaces (fixed 3-3-2 palette or
// a palette learnt per frame by the NeuQuant network), and the gif_* built-ins that encode the
// file with giflib into a byte buffer and save it into the save area.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "data/files.h"
#include "graphics/builtins.h"
#include "render/surface.h"
#include "runtime/error.h"
#include "runtime/ibuffer.h"
#include "runtime/value.h"
#include "texture/texture.h"

namespace {

// Open GIFs by id; a null entry is free. The size is the table's capacity: it starts at 0,
// doubles when full (0 becomes 1) and never shrinks, so ids run 0, 1, 2, ... and free ids are
// reused lowest first.
std::vector<GifFileType*> g_gifs;

// The GIF format stores sizes in 16-bit fields.
constexpr int32_t kMaxGifSide = 65535;
constexpr int32_t kOutputBufferSize = 16384;

int32_t BufferOf(const GifFileType* gif) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData));
}

GifFileType* GifFromId(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_gifs.size()) return nullptr;
  return g_gifs[static_cast<size_t>(id)];
}

int32_t Gif_AllocSlot() {
  for (size_t i = 0; i < g_gifs.size(); ++i)
    if (g_gifs[i] == nullptr) return static_cast<int32_t>(i);
  const size_t old = g_gifs.size();
  g_gifs.resize(old == 0 ? 1 : old * 2, nullptr);
  return static_cast<int32_t>(old);
}

// giflib's output: the bytes go to the GIF's buffer. The count is what reached the buffer, so
// giflib sees a failed write as one.
int Gif_BufferWriteCallback(GifFileType* gif, const GifByteType* bytes, int length) {
  if (length <= 0) return 0;
  return Buffer_WriteBytes(BufferOf(gif), bytes, length) == 0 ? length : 0;
}

// Entry r*32 + g*4 + b of the fixed palette: 8 levels of red and green, 4 of blue, each at the
// middle of its band.
GifColorType FixedColour(int32_t index) {
  const int32_t r = (index >> 5) & 7, g = (index >> 2) & 7, b = index & 3;
  GifColorType c;
  c.Red = static_cast<GifByteType>(std::floor((r + 0.5) * 255.0 / 8.0));
  c.Green = static_cast<GifByteType>(std::floor((g + 0.5) * 255.0 / 8.0));
  c.Blue = static_cast<GifByteType>(std::floor((b + 0.5) * 255.0 / 4.0));
  return c;
}

// The fixed-palette index of 8-bit channels: the top three bits of red and green, two of blue.
GifByteType FixedIndex(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<GifByteType>(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6));
}

// ---------------------------------------------------------------------------------------------
// NeuQuant: a Kohonen network of 256 neurons learns a palette from sampled pixels. Neurons 0-2
// are fixed (black, white and the first sampled colour); 3-255 learn. Every component is kept
// in the order blue, green, red.
// ---------------------------------------------------------------------------------------------

class NeuQuant {
 public:
  explicit NeuQuant(int32_t sampleFactor) : sampleFactor_(sampleFactor) {
    if (sampleFactor < 1 || sampleFactor > 30) Error_Runtime("Sample must be 1..30");
  }

  // Takes a copy of width x height words (red in bits 0-7, green 8-15, blue 16-23).
  void SetImage(const uint32_t* pixels, int32_t width, int32_t height) {
    const int64_t count = int64_t{width} * height;
    // Too few pixels for the prime steps to scatter the samples; the caller chose to go on
    // when errors are suppressed, and learning stays bounded all the same.
    if (count < kMinPixels) Error_Runtime("Gif too small");
    picture_.assign(pixels, pixels + count);
    SetupNetwork();
  }

  void Process() {
    Learn();
    Unbias();
    BuildIndex();
  }

  // Blue, green and red of palette entry k (the sorted colour map's order).
  int32_t Blue(int32_t k) const { return map_[k][0]; }
  int32_t Green(int32_t k) const { return map_[k][1]; }
  int32_t Red(int32_t k) const { return map_[k][2]; }

  int32_t Search(int32_t b, int32_t g, int32_t r) const {
    int32_t best = 1000;
    int32_t result = -1;
    int32_t up = greenIndex_[g & 255];
    int32_t down = up - 1;
    auto consider = [&](int32_t pos, int32_t d) {
      d = std::abs(d) + std::abs(map_[pos][0] - b);
      if (d < best) {
        d += std::abs(map_[pos][2] - r);
        if (d < best) {
          best = d;
          result = pos;
        }
      }
    };
    while (up < kNetSize || down >= 0) {
      if (up < kNetSize) {
        const int32_t d = map_[up][1] - g;
        if (d >= best) {
          up = kNetSize;
        } else {
          consider(up++, d);
        }
      }
      if (down >= 0) {
        const int32_t d = g - map_[down][1];
        if (d >= best) {
          down = -1;
        } else {
          consider(down--, d);
        }
      }
    }
    return result;
  }

 private:
  static constexpr int32_t kNetSize = 256;
  static constexpr int32_t kSpecials = 3;
  static constexpr int32_t kBackground = 2;
  static constexpr int32_t kMinPixels = 503;
  static constexpr int32_t kRadiusBiasShift = 6;
  static constexpr int32_t kInitBiasRadius = 2048;
  static constexpr int32_t kRadiusDecrement = 30;
  static constexpr int32_t kInitAlpha = 1024;
  static constexpr double kAlphaScale = 1024.0;
  static constexpr double kBeta = 1.0 / 1024.0;
  static constexpr double kBetaGamma = 1.0;

  void SetupNetwork() {
    for (int32_t c = 0; c < 3; ++c) {
      network_[0][c] = 0.0;
      network_[1][c] = 255.0;
      network_[2][c] = 0.0;
    }
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
      const double v = (i - kSpecials) * 255.0 / (kNetSize - kSpecials);
      network_[i][0] = network_[i][1] = network_[i][2] = v;
    }
    for (int32_t i = 0; i < kNetSize; ++i) {
      frequency_[i] = 1.0 / kNetSize;
      bias_[i] = 0.0;
    }
  }

  // Moves neuron i toward the colour by the fraction w.
  void Move(int32_t i, double w, const double colour[3]) {
    for (int32_t c = 0; c < 3; ++c) network_[i][c] -= (network_[i][c] - colour[c]) * w;
  }

  int32_t Contest(const double colour[3]) {
    double bestDistance = 3.4028234663852886e38, bestBiased = 3.4028234663852886e38;
    int32_t best = -1, bestBiasedPos = -1;
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
      const double d = std::fabs(network_[i][0] - colour[0]) +
                       std::fabs(network_[i][1] - colour[1]) +
                       std::fabs(network_[i][2] - colour[2]);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
      const double biased = d - bias_[i];
      if (biased < bestBiased) {
        bestBiased = biased;
        bestBiasedPos = i;
      }
      frequency_[i] -= kBeta * frequency_[i];
      bias_[i] += kBetaGamma * frequency_[i];
    }
    frequency_[best] += kBeta;
    bias_[best] -= kBetaGamma;
    return bestBiasedPos;
  }

  void AlterNeighbours(double a, int32_t rad, int32_t j, const double colour[3]) {
    const int32_t lo = std::max(j - rad, kBackground);
    const int32_t hi = std::min(j + rad, kNetSize);
    int32_t up = j + 1, down = j - 1, m = 0;
    const double rad2 = double(rad) * rad;
    while (up < hi || down > lo) {
      const double w = a * (rad2 - double(m) * m) / rad2;
      ++m;
      if (up < hi) Move(up++, w, colour);
      if (down > lo) Move(down--, w, colour);
    }
  }

  void Learn() {
    const int64_t n = static_cast<int64_t>(picture_.size());
    if (n == 0 || sampleFactor_ <= 0) return;
    int32_t radius = kInitBiasRadius;
    int32_t alpha = kInitAlpha;
    auto radiusOf = [](int32_t r) {
      const int32_t rad = r >> kRadiusBiasShift;
      return rad <= 1 ? 0 : rad;
    };
    int32_t rad = radiusOf(radius);
    const int64_t samples = n / sampleFactor_;
    const int64_t delta = std::max<int64_t>(samples / 100, 1);
    const int32_t alphaDecrement = 30 + (sampleFactor_ - 1) / 3;
    const int64_t step = n % 499 != 0 ? 499 : n % 491 != 0 ? 491 : n % 487 != 0 ? 487 : 503;
    int64_t position = 0;
    for (int64_t i = 0; i < samples; ++i) {
      const uint32_t p = picture_[static_cast<size_t>(position)];
      const double colour[3] = {double((p >> 16) & 255), double((p >> 8) & 255), double(p & 255)};
      if (i == 0) {
        for (int32_t c = 0; c < 3; ++c) network_[kBackground][c] = colour[c];
      }
      int32_t j = -1;
      for (int32_t s = 0; s < kSpecials && j < 0; ++s) {
        if (network_[s][0] == colour[0] && network_[s][1] == colour[1] &&
            network_[s][2] == colour[2])
          j = s;
      }
      if (j < 0) j = Contest(colour);
      if (j >= kSpecials) {
        const double a = alpha / kAlphaScale;
        Move(j, a, colour);
        if (rad > 0) AlterNeighbours(a, rad, j, colour);
      }
      position += step;
      while (position >= n) position -= n;
      if ((i + 1) % delta == 0) {
        alpha -= alpha / alphaDecrement;
        radius -= radius / kRadiusDecrement;
        rad = radiusOf(radius);
      }
    }
  }

  void Unbias() {
    for (int32_t i = 0; i < kNetSize; ++i) {
      for (int32_t c = 0; c < 3; ++c)
        map_[i][c] = std::clamp(static_cast<int32_t>(network_[i][c] + 0.5), 0, 255);
      map_[i][3] = i;
    }
  }

  // Sorts the map by green and notes, for every green value, where a search starts.
  void BuildIndex() {
    int32_t previous = 0, start = 0;
    for (int32_t i = 0; i < kNetSize; ++i) {
      int32_t smallest = i;
      for (int32_t j = i + 1; j < kNetSize; ++j)
        if (map_[j][1] < map_[smallest][1]) smallest = j;
      if (smallest != i) std::swap(map_[i], map_[smallest]);
      const int32_t green = map_[i][1];
      if (green != previous) {
        greenIndex_[previous] = (start + i) >> 1;
        for (int32_t g = previous + 1; g < green; ++g) greenIndex_[g] = i;
        previous = green;
        start = i;
      }
    }
    greenIndex_[previous] = (start + kNetSize - 1) >> 1;
    for (int32_t g = previous + 1; g < kNetSize; ++g) greenIndex_[g] = kNetSize - 1;
  }

  int32_t sampleFactor_;
  double network_[kNetSize][3] = {};
  std::array<int32_t, 4> map_[kNetSize] = {};  // blue, green, red, neuron number
  int32_t greenIndex_[kNetSize] = {};
  double bias_[kNetSize] = {};
  double frequency_[kNetSize] = {};
  std::vector<uint32_t> picture_;
};

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// The loop block and the graphic control block, added to a frame giflib owns (its copy of a
// frame's blocks would share their bytes with ours).
bool AddFrameExtensions(SavedImage* frame, int32_t delay) {
  static unsigned char kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block 1: loop count 0 (little-endian), repeat forever.
  static unsigned char kLoop[] = {1, 0, 0};
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType control[4];
  const size_t controlLength = EGifGCBToExtension(&gcb, control);
  int& count = frame->ExtensionBlockCount;
  ExtensionBlock*& blocks = frame->ExtensionBlocks;
  return GifAddExtensionBlock(&count, &blocks, APPLICATION_EXT_FUNC_CODE, sizeof kNetscape,
                              kNetscape) == GIF_OK &&
         GifAddExtensionBlock(&count, &blocks, CONTINUE_EXT_FUNC_CODE, sizeof kLoop, kLoop) ==
             GIF_OK &&
         GifAddExtensionBlock(&count, &blocks, GRAPHICS_EXT_FUNC_CODE,
                              static_cast<unsigned int>(controlLength), control) == GIF_OK;
}

int32_t SampleFactorForQuality(int32_t quality) {
  switch (quality) {
    case 0: return 0;
    case 1: return 30;
    case 3: return 1;
    default: return 10;
  }
}

// ---------------------------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------------------------

void F_GifOpen(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* a) {
  RValue_SetReal(r, -1.0);
  if (argc < 2) {
    Error_Runtime("gif_open: must specify dimensions for gif");
    return;
  }
  const int32_t width = Arg_GetInt32(a, 0), height = Arg_GetInt32(a, 1);
  if (width <= 0 || height <= 0 || width > kMaxGifSide || height > kMaxGifSide) return;
  const int32_t buffer = Buffer_Create(kOutputBufferSize, BUFFER_GROW, 1);
  if (buffer < 0) return;
  int error = 0;
  GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)),
                              Gif_BufferWriteCallback, &error);
  GifColorType palette[256];
  for (int32_t i = 0; i < 256; ++i) palette[i] = FixedColour(i);
  ColorMapObject* map = gif != nullptr ? GifMakeMapObject(256, palette) : nullptr;
  if (map == nullptr) {
    if (gif != nullptr) EGifCloseFile(gif, &error);
    Buffer_Delete(buffer);
    return;
  }
  const int32_t id = Gif_AllocSlot();
  g_gifs[static_cast<size_t>(id)] = gif;
  gif->SWidth = width;
  gif->SHeight = height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  gif->SColorMap = map;
  gif->ExtensionBlockCount = 0;
  gif->ExtensionBlocks = nullptr;
  if (argc >= 3) {
    const uint32_t colour = Arg_GetUInt32(a, 2);
    gif->SBackGroundColor = FixedIndex(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255);
  }
  RValue_SetReal(r, id);
}

void F_GifAddSurface(RValue& r, CInstance*, CInstance*, int32_t argc, RValue* a) {
  RValue_SetReal(r, -1.0);
  const int32_t id = Arg_GetInt32(a, 0), surface = Arg_GetInt32(a, 1);
  const int32_t delay = Arg_GetInt32(a, 2);
  int32_t offsetX = 0, offsetY = 0;
  if (argc >= 5) {
    offsetX = Arg_GetInt32(a, 3);
    offsetY = Arg_GetInt32(a, 4);
  }
  const int32_t sampleFactor = argc >= 6 ? SampleFactorForQuality(Arg_GetInt32(a, 5)) : 10;
  GifFileType* gif = GifFromId(id);
  if (gif == nullptr || !Surface_Exists(surface)) return;

  const int32_t width = gif->SWidth, height = gif->SHeight;
  const size_t pixelCount = size_t(width) * size_t(height);
  std::vector<GifByteType> raster;
  try {
    raster.assign(pixelCount, static_cast<GifByteType>(gif->SBackGroundColor));
  } catch (const std::bad_alloc&) {
    return;
  }

  const int32_t surfaceWidth = Surface_GetWidth(surface), surfaceHeight = Surface_GetHeight(surface);
  const std::vector<uint8_t> pixels =
      Graphics_ReadPixels(Texture_GetNativeTexture(Surface_GetTexture(surface)), 0, 0,
                          surfaceWidth, surfaceHeight);
  if (pixels.size() < size_t(surfaceWidth) * size_t(surfaceHeight) * 4 || pixels.empty()) {
    RValue_SetReal(r, 0.0);
    return;
  }
  // The GIF's window onto the surface, in 64 bits: offsets are script values.
  auto inside = [&](int64_t column, int64_t row) {
    return column >= 0 && column < surfaceWidth && row >= 0 && row < surfaceHeight;
  };
  auto wordAt = [&](int64_t column, int64_t row) {
    const uint8_t* p = pixels.data() + (size_t(row) * size_t(surfaceWidth) + size_t(column)) * 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  };

  std::unique_ptr<ColorMapObject, MapDeleter> ownMap;
  if (sampleFactor == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int64_t column = int64_t{x} + offsetX, row = int64_t{y} + offsetY;
        if (!inside(column, row)) continue;
        const uint32_t w = wordAt(column, row);
        raster[size_t(y) * size_t(width) + size_t(x)] =
            FixedIndex(w & 255, (w >> 8) & 255, (w >> 16) & 255);
      }
    }
  } else {
    std::vector<uint32_t> block(pixelCount, 0u);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int64_t column = int64_t{x} + offsetX, row = int64_t{y} + offsetY;
        if (inside(column, row)) block[size_t(y) * size_t(width) + size_t(x)] = wordAt(column, row);
      }
    }
    auto quantiser = std::make_unique<NeuQuant>(sampleFactor);
    quantiser->SetImage(block.data(), width, height);
    quantiser->Process();
    GifColorType palette[256];
    for (int32_t k = 0; k < 256; ++k) {
      palette[k].Red = static_cast<GifByteType>(quantiser->Red(k));
      palette[k].Green = static_cast<GifByteType>(quantiser->Green(k));
      palette[k].Blue = static_cast<GifByteType>(quantiser->Blue(k));
    }
    ownMap.reset(GifMakeMapObject(256, palette));
    if (!ownMap) return;
    for (size_t i = 0; i < pixelCount; ++i) {
      const uint32_t w = block[i];
      raster[i] = static_cast<GifByteType>(
          quantiser->Search((w >> 16) & 255, (w >> 8) & 255, w & 255));
    }
  }

  SavedImage frame = {};
  frame.ImageDesc.Left = 0;
  frame.ImageDesc.Top = 0;
  frame.ImageDesc.Width = width;
  frame.ImageDesc.Height = height;
  frame.ImageDesc.Interlace = false;
  frame.ImageDesc.ColorMap = ownMap ? ownMap.get() : gif->SColorMap;
  frame.RasterBits = raster.data();
  frame.ExtensionBlockCount = 0;
  frame.ExtensionBlocks = nullptr;
  // giflib copies the map and the raster; ours are released here.
  SavedImage* added = GifMakeSavedImage(gif, &frame);
  if (added == nullptr) return;
  if (!AddFrameExtensions(added, delay)) return;
  RValue_SetReal(r, 0.0);
}

// Encodes the GIF into its buffer and frees its id; the buffer's id, or -1 when giflib failed.
int32_t Encode(int32_t id) {
  GifFileType* gif = GifFromId(id);
  if (gif == nullptr) return -1;
  const int32_t buffer = BufferOf(gif);
  g_gifs[static_cast<size_t>(id)] = nullptr;
  // The spew writes a copy of the screen's map and closes the record, but the frames and our
  // map stay ours: they are released here, however the spew went.
  GifFileType frames = {};
  frames.SavedImages = gif->SavedImages;
  frames.ImageCount = gif->ImageCount;
  ColorMapObject* screenMap = gif->SColorMap;
  const bool ok = EGifSpew(gif) == GIF_OK;
  GifFreeSavedImages(&frames);
  GifFreeMapObject(screenMap);
  return ok ? buffer : -1;
}

void F_GifSave(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, -1.0);
  const int32_t id = Arg_GetInt32(a, 0);
  const char* name = Arg_GetString(a, 1);
  if (GifFromId(id) == nullptr) return;
  const int32_t buffer = BufferOf(GifFromId(id));
  const bool encoded = Encode(id) >= 0;
  bool saved = false;
  if (encoded) {
    std::string path;
    LoadSave_ResolveSavePath(path, name);
    IBuffer* b = Buffer_Get(buffer);
    if (!path.empty() && b != nullptr) {
      File_CreateDirectoriesForPath(path);
      saved = b->Save(path.c_str(), 0, -1);
    }
  }
  if (Buffer_Get(buffer) != nullptr) Buffer_Delete(buffer);
  RValue_SetReal(r, encoded && saved ? 0.0 : -1.0);
}

void F_GifSaveBuffer(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, -1.0);
  const int32_t id = Arg_GetInt32(a, 0);
  if (GifFromId(id) == nullptr) return;
  const int32_t buffer = BufferOf(GifFromId(id));
  if (Encode(id) < 0) {
    if (Buffer_Get(buffer) != nullptr) Buffer_Delete(buffer);
    return;
  }
  RValue_SetReal(r, buffer);
}

constexpr BuiltinListEntry kGifRows[] = {
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
};

}  // namespace

void GifWriter_Register() {
  Function_RegisterTable(kGifRows);
}

void GifWriter_Reset() {
  for (GifFileType*& gif : g_gifs) {
    if (gif == nullptr) continue;
    const int32_t buffer = BufferOf(gif);
    int error = 0;
    // Closing frees the screen's map but not the frames.
    GifFreeSavedImages(gif);
    EGifCloseFile(gif, &error);
    if (Buffer_Get(buffer) != nullptr) Buffer_Delete(buffer);
    gif = nullptr;
  }
  g_gifs.clear();
  g_gifs.shrink_to_fit();
}

int32_t GifWriter_Capacity() {
  return static_cast<int32_t>(g_gifs.size());
}

int32_t GifWriter_BackgroundIndex(int32_t id) {
  const GifFileType* gif = GifFromId(id);
  return gif != nullptr ? gif->SBackGroundColor : -1;
}
