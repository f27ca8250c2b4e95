// The ACRV reader: animation curves of the game data file, checked record by record against
// the chunk before anything is taken from them.
#include <cmath>
#include <cstring>

#include "host/game_image.h"
#include "runtime/gc.h"
#include "sequence_internal.h"

namespace {

// Reads a float at a body offset; false when it is outside or not a finite number.
bool FiniteAt(const ChunkView& chunk, uint64_t at, float* out) {
  uint32_t bits = 0;
  if (!chunk.U32At(at, &bits)) return false;
  std::memcpy(out, &bits, 4);
  return std::isfinite(*out);
}

bool ReadChannel(const ChunkView& chunk, uint32_t curve, uint32_t ch, uint64_t* at,
                 CAnimCurveChannel** out) {
  uint32_t nameOffset = 0, type = 0, iterations = 0, count = 0;
  if (!chunk.U32At(*at, &nameOffset) || !chunk.U32At(*at + 4, &type) ||
      !chunk.U32At(*at + 8, &iterations) || !chunk.U32At(*at + 12, &count))
    return ChunkError(chunk, "curve %u channel %u: record runs past the chunk", curve, ch);
  *at += 16;
  const char* name = nullptr;
  if (!Image_Text(*chunk.image, nameOffset, &name))
    return ChunkError(chunk, "curve %u channel %u: name outside the file", curve, ch);
  if (static_cast<uint64_t>(count) * 24 > chunk.length - *at)
    return ChunkError(chunk, "curve %u channel %u: %u points run past the chunk", curve, ch,
                      count);
  const auto iterationCount = static_cast<int32_t>(iterations);
  if (iterationCount > kCurveMaxIterations)
    return ChunkError(chunk, "curve %u channel %u: %d iterations (at most %d)", curve, ch,
                      iterationCount, kCurveMaxIterations);
  if (!ChunkCharge(chunk, 16 + static_cast<uint64_t>(count) * 24)) return false;
  auto* channel = new CAnimCurveChannel();
  *out = channel;
  if (name != nullptr) channel->name = name;
  channel->type = static_cast<int32_t>(type);
  channel->iterations = iterationCount;
  channel->Touch();
  channel->points.reserve(count);
  for (uint32_t p = 0; p < count; ++p, *at += 24) {
    float v[6];
    for (int k = 0; k < 6; ++k) {
      if (!FiniteAt(chunk, *at + 4 * static_cast<uint64_t>(k), &v[k]))
        return ChunkError(chunk, "curve %u channel %u point %u: not a finite number", curve, ch,
                          p);
    }
    auto* point = new CCurvePoint();
    point->posx = v[0];
    point->value = v[1];
    point->inX = v[2];
    point->inY = v[3];
    point->outX = v[4];
    point->outY = v[5];
    point->Touch();
    channel->points.push_back(point);
    GC_WriteBarrier(channel, point);
  }
  if (channel->SamplesNeeded(channel->iterations) > kCurveMaxSamples)
    return ChunkError(chunk, "curve %u channel %u needs more than %lld samples", curve, ch,
                      static_cast<long long>(kCurveMaxSamples));
  return true;
}

}  // namespace

bool AnimCurve_LoadChunk(const ChunkView& chunk) {
  uint32_t count = 0;
  if (!chunk.Word(1, &count)) return ChunkError(chunk, "body of %u bytes has no curve count", chunk.length);
  if (!chunk.HasWords(2, count))
    return ChunkError(chunk, "%u curve offsets do not fit the body", count);
  // Keys and tracks name curves by table index: curves made before this chunk would shift them.
  if (AnimCurveManager::Curves().used != 0)
    return ChunkError(chunk, "%d curves exist before the curve chunk; their indices would shift",
                      AnimCurveManager::Curves().used);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    chunk.Word(2 + static_cast<uint64_t>(i), &offset);
    if (offset == 0) return ChunkError(chunk, "curve %u has a zero offset", i);
    if (offset < chunk.offset || offset - chunk.offset > chunk.length)
      return ChunkError(chunk, "curve %u: record at %u lies outside the chunk", i, offset);
    uint64_t at = offset - chunk.offset;
    uint32_t nameOffset = 0, channels = 0;
    if (!chunk.U32At(at, &nameOffset) || !chunk.U32At(at + 8, &channels))
      return ChunkError(chunk, "curve %u: record runs past the chunk", i);
    at += 12;
    const char* name = nullptr;
    if (!Image_Text(*chunk.image, nameOffset, &name))
      return ChunkError(chunk, "curve %u: name outside the file", i);
    if (static_cast<uint64_t>(channels) * 16 > chunk.length - at)
      return ChunkError(chunk, "curve %u: %u channels run past the chunk", i, channels);
    if (!ChunkCharge(chunk, 12)) return false;
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    if (name != nullptr) {
      curve->name = name;
      curve->hasName = true;
    }
    curve->Touch();
    curve->channels.reserve(channels);
    for (uint32_t c = 0; c < channels; ++c) {
      CAnimCurveChannel* channel = nullptr;
      const bool ok = ReadChannel(chunk, i, c, &at, &channel);
      if (channel != nullptr) {
        curve->channels.push_back(channel);
        GC_WriteBarrier(curve, channel);
      }
      if (!ok) return false;
    }
    curve->index = static_cast<int32_t>(i);
    curve->fromDataFile = 1;
  }
  return true;
}
