// The SPRT chunk reader. The records are outside input: every offset and count is checked
// against the chunk (records, frame lists, masks, skeleton blobs) or the file (names, frame
// entries, sequences), with sizes in 64 bits, before anything is followed or allocated.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "sprite/sprite.h"
#include "sprite_internal.h"

namespace {

// The loader's error text that the skeleton banner formats from and into. It is kept bounded:
// each failure formats from a copy of the old text, so it grows at most to this size.
constexpr size_t kSkeletonErrorLimit = 1024;
std::string g_skeletonErrorText;
int32_t g_skeletonErrorCount = 0;  // banners shown since the sprites were last freed

// Sprites are at most this many pixels wide or high: texture-page fields are 16-bit, and the
// masks and bounding radius are sized from these values.
constexpr int32_t kMaxSpriteSize = 65536;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Bounds-checked reads over the file and the SPRT body.
struct Reader {
  const CSprite::LoadSource& src;

  bool InChunk(uint64_t at, uint64_t length) const {
    return at >= src.chunkBegin && at <= src.chunkEnd && length <= src.chunkEnd - at;
  }
  bool InFile(uint64_t at, uint64_t length) const {
    return at <= src.size && length <= src.size - at;
  }
  // A word of the body.
  bool Word(uint64_t at, uint32_t* out) const {
    if (!InChunk(at, 4)) return false;
    memcpy(out, src.data + at, 4);
    return true;
  }
  bool Int(uint64_t at, int32_t* out) const {
    uint32_t w;
    if (!Word(at, &w)) return false;
    *out = static_cast<int32_t>(w);
    return true;
  }
  // A NUL-terminated text anywhere in the file; offset 0 is none.
  bool Text(uint32_t at, const char** out) const {
    if (at == 0) {
      *out = nullptr;
      return true;
    }
    if (at >= src.size) return false;
    const void* end = memchr(src.data + at, 0, src.size - at);
    if (end == nullptr) return false;
    *out = reinterpret_cast<const char*>(src.data + at);
    return true;
  }
};

// Frame-entry offsets: 0 is none, others name 22 bytes of the file.
bool ReadEntries(const Reader& r, uint64_t at, uint32_t count, CSprite* s, std::string* error) {
  if (!r.InChunk(at, uint64_t{count} * 4)) {
    *error = Format("%u frame entries do not fit the chunk", count);
    return false;
  }
  s->frameEntries.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    r.Word(at + 4 * uint64_t{i}, &offset);
    if (offset == 0) continue;
    if (!r.InFile(offset, sizeof(CTexturePageEntry))) {
      *error = Format("frame %u entry at %u lies outside the file", i, offset);
      return false;
    }
    s->frameEntries[i] = reinterpret_cast<const CTexturePageEntry*>(r.src.data + offset);
  }
  return true;
}

bool ReadBitmapBody(const Reader& r, uint64_t at, CSprite* s, std::string* error) {
  if (r.src.version2 && s->frameCount == 0) {
    int32_t count;
    if (!r.Int(at, &count) || count < 0) {
      *error = "frame count missing or negative";
      return false;
    }
    s->frameCount = count;
    at += 4;
  }
  if (!ReadEntries(r, at, static_cast<uint32_t>(s->frameCount), s, error)) return false;
  at += 4 * uint64_t(s->frameCount);
  int32_t masks;
  if (!r.Int(at, &masks) || masks < 0) {
    *error = "mask count missing or negative";
    return false;
  }
  at += 4;
  if (masks > 0) {
    if (s->width <= 0 || s->height <= 0) {
      *error = Format("%d masks for a frame of %d x %d", masks, s->width, s->height);
      return false;
    }
    const uint64_t bytes =
        uint64_t(masks) * uint64_t(s->height) * ((uint64_t(s->width) + 7) / 8);
    if (!r.InChunk(at, bytes)) {
      *error = Format("%d masks of %d x %d do not fit the chunk", masks, s->width, s->height);
      return false;
    }
    s->packedMasks = r.src.data + at;
    s->packedMaskCount = masks;
  }
  return true;
}

bool ReadVectorBody(const Reader& r, uint64_t at, CSprite* s, std::string* error) {
  uint32_t version;
  if (!r.Word(at, &version)) {
    *error = "vector format version missing";
    return false;
  }
  at += 4;
  if (version >= 8) {
    uint32_t count;
    if (!r.Word(at, &count)) {
      *error = "vector image count missing";
      return false;
    }
    if (!ReadEntries(r, at + 4, count, s, error)) return false;
    at += 4 + 4 * uint64_t{count};
  }
  // The vector block runs to the end of the chunk at most; its reader checks every length.
  std::string why;
  if (!s->LoadVectorData(r.src.data + at, r.src.chunkEnd - at, s->xOrigin, s->yOrigin, true,
                         &why)) {
    *error = "vector data: " + why;
    return false;
  }
  return true;
}

// A blob of `length` bytes at *at inside the chunk; *at moves past it.
bool Skip(const Reader& r, uint64_t* at, uint64_t length, const char* what, std::string* error) {
  if (!r.InChunk(*at, length)) {
    *error = Format("skeleton %s of %llu bytes does not fit the chunk", what,
                    static_cast<unsigned long long>(length));
    return false;
  }
  *at += length;
  return true;
}

bool ReadSkeletonBody(const Reader& r, uint64_t at, CSprite* s, std::string* error) {
  uint32_t version, json, atlas;
  if (!r.Word(at, &version) || !r.Word(at + 4, &json) || !r.Word(at + 8, &atlas)) {
    *error = "skeleton header missing";
    return false;
  }
  at += 12;
  s->frameCount = SPRITE_SKELETON_FRAMES;
  SpriteSkeletonBlock block;
  block.version = version;
  block.jsonLength = json;
  block.atlasLength = atlas;
  if (version <= 1) {
    uint32_t length, w, h;
    if (!r.Word(at, &length) || !r.Word(at + 4, &w) || !r.Word(at + 8, &h)) {
      *error = "skeleton texture header missing";
      return false;
    }
    at += 12;
    block.json = r.src.data + at;
    if (!Skip(r, &at, json, "JSON", error)) return false;
    block.atlas = r.src.data + at;
    if (!Skip(r, &at, atlas, "atlas", error)) return false;
    block.pages.push_back({r.src.data + at, length, w, h});
    if (!Skip(r, &at, length, "texture", error)) return false;
  } else if (version == 2) {
    uint32_t textures;
    if (!r.Word(at, &textures)) {
      *error = "skeleton texture count missing";
      return false;
    }
    at += 4;
    block.json = r.src.data + at;
    if (!Skip(r, &at, json, "JSON", error)) return false;
    block.atlas = r.src.data + at;
    if (!Skip(r, &at, atlas, "atlas", error)) return false;
    for (uint32_t i = 0; i < textures; ++i) {
      uint32_t w, h, length;
      if (!r.Word(at, &w) || !r.Word(at + 4, &h) || !r.Word(at + 8, &length)) {
        *error = Format("skeleton texture %u header missing", i);
        return false;
      }
      at += 12;
      // Each record holds at least its header inside the chunk, so the list stays bounded.
      block.pages.push_back({r.src.data + at, length, w, h});
      if (!Skip(r, &at, length, "texture", error)) return false;
    }
  } else {
    return true;  // a later format: nothing is built
  }
  // The blocks are checked; the skeletal animation subsystem builds the content from them.
  if (Sprite_SkeletonHooks().fromBlock != nullptr)
    s->skeleton = Sprite_SkeletonHooks().fromBlock(block);
  return true;
}

void SkeletonBanner(const char* name) {
  const std::string previous = g_skeletonErrorText;
  std::string message = "Spine Error Detected: ";
  message += name != nullptr ? name : "";
  message += " - ";
  message += previous;
  message += "\n";
  if (message.size() > kSkeletonErrorLimit) message.resize(kSkeletonErrorLimit);
  g_skeletonErrorText = message;
  ++g_skeletonErrorCount;
  const std::string bangs(77, '!');
  for (int i = 0; i < 2; ++i)
    DebugConsole->Print("%s\n", bangs.c_str());
  DebugConsole->Print("%s", message.c_str());
  for (int i = 0; i < 2; ++i)
    DebugConsole->Print("%s\n", bangs.c_str());
}

}  // namespace

const std::string& Sprite_SkeletonErrorText() {
  return g_skeletonErrorText;
}

int32_t Sprite_SkeletonErrorCount() {
  return g_skeletonErrorCount;
}

void Sprite_ResetSkeletonErrorText() {
  g_skeletonErrorText.clear();
  g_skeletonErrorCount = 0;
}

bool CSprite::LoadFromGameData(uint64_t record, const LoadSource& source, std::string* error) {
  Reset();
  const Reader r{source};
  int32_t w[15];
  for (int i = 0; i < 15; ++i) {
    if (!r.Int(record + 4 * uint64_t(i), &w[i])) {
      *error = "record does not fit the chunk";
      return false;
    }
  }
  const char* name;
  if (!r.Text(static_cast<uint32_t>(w[0]), &name)) {
    *error = "name lies outside the file or is not terminated";
    return false;
  }
  width = w[1];
  height = w[2];
  if (width < 0 || height < 0 || width > kMaxSpriteSize || height > kMaxSpriteSize) {
    *error = Format("size %d x %d out of range", width, height);
    return false;
  }
  bboxLeft = w[3];
  bboxRight = w[4];
  bboxBottom = w[5];
  bboxTop = w[6];
  transparent = w[7] != 0;
  smooth = w[8] != 0;
  preload = w[9] != 0;
  bboxMode = w[10];
  precise = w[11] == SPRITE_COLLISION_PRECISE;
  rotatedRect = w[11] == SPRITE_COLLISION_ROTATED;
  xOrigin = w[12];
  yOrigin = w[13];
  uint64_t body = record + 60;
  uint32_t sequenceOffset = 0;
  if (w[14] == -1) {
    uint32_t version;
    int32_t k;
    if (!r.Word(record + 60, &version) || !r.Int(record + 64, &k)) {
      *error = "extended header does not fit the chunk";
      return false;
    }
    kind = k;
    body = record + 68;
    if (source.version2) {
      uint32_t speed;
      int32_t type;
      if (!r.Word(record + 68, &speed) || !r.Int(record + 72, &type)) {
        *error = "playback fields do not fit the chunk";
        return false;
      }
      memcpy(&playbackSpeed, &speed, 4);
      speedType = type;
      body = record + 76;
      if (version > 1) {
        if (!r.Word(record + 76, &sequenceOffset)) {
          *error = "sequence offset does not fit the chunk";
          return false;
        }
        body = record + 80;
      }
    }
    frameCount = 0;
  } else if (w[14] < 0) {
    *error = Format("frame count %d", w[14]);
    return false;
  } else {
    frameCount = w[14];
    kind = SPRITE_KIND_BITMAP;
  }
  bool ok = true;
  if (kind == SPRITE_KIND_BITMAP) {
    ok = ReadBitmapBody(r, body, this, error);
    boundingRadius = ComputeRadius();
  } else if (kind == SPRITE_KIND_VECTOR) {
    ok = ReadVectorBody(r, body, this, error);
  } else if (kind == SPRITE_KIND_SKELETON) {
    ok = ReadSkeletonBody(r, body, this, error);
    if (ok && (skeleton == nullptr || !skeleton->IsLoaded())) SkeletonBanner(name);
  }
  if (!ok) return false;
  if (source.version2 && sequenceOffset != 0) {
    // The embedded sequence belongs to the sequence reader; its offset must still name the file.
    if (!r.InFile(uint64_t{sequenceOffset} + 4, 4)) {
      *error = Format("sequence at %u lies outside the file", sequenceOffset);
      return false;
    }
    // An unread word, then the record.
    if (Sprite_SequenceHooks().read != nullptr) {
      float sx = 0, sy = 0;
      sequence = Sprite_SequenceHooks().read(source, uint64_t{sequenceOffset} + 4, &sx, &sy, error);
      if (sequence == nullptr) return false;
      xOrigin = static_cast<int32_t>(sx);
      yOrigin = static_cast<int32_t>(sy);
    }
  }
  return true;
}

bool Sprite_Load(const CSprite::LoadSource& source, std::string* error) {
  const Reader r{source};
  uint32_t count;
  if (!r.Word(source.chunkBegin, &count)) {
    *error = "body is too short";
    return false;
  }
  if (!r.InChunk(source.chunkBegin + 4, uint64_t{count} * 4)) {
    *error = Format("%u sprites do not fit the body", count);
    return false;
  }
  Sprite_ClearTable();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    r.Word(source.chunkBegin + 4 + 4 * uint64_t{i}, &at);
    if (at == 0) {
      Sprite_AddLoaded(nullptr, nullptr);
      continue;
    }
    auto sprite = std::make_unique<CSprite>();
    std::string why;
    if (!sprite->LoadFromGameData(at, source, &why)) {
      Sprite_ClearTable();
      *error = Format("sprite %u: record at %u: %s", i, at, why.c_str());
      return false;
    }
    if (source.charge != nullptr &&
        !source.charge(64 + 8 * uint64_t(sprite->frameEntries.size()))) {
      Sprite_ClearTable();
      *error = Format("sprite %u: the records demand more than the file can hold", i);
      return false;
    }
    uint32_t nameAt = 0;
    const char* name = nullptr;
    r.Word(at, &nameAt);  // both read while the record loaded
    r.Text(nameAt, &name);
    Sprite_AddLoaded(std::move(sprite), name);
  }
  return true;
}
