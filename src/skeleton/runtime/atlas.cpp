// The atlas reader. The text is outside input given as a start and a length: every read stays
// inside it, numbers saturate to 32 bits, and a page size of 0 gives infinite or NaN texture
// coordinates (float division), never a trap.
#include <cstring>
#include <string>

#include "skeleton/atlas.h"
#include "skeleton/base.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/atlas";

AtlasPageHooks g_hooks;  // the owner's page texture hooks

// A piece of the text: [begin, end).
struct Str {
  const char* begin = nullptr;
  const char* end = nullptr;
  size_t size() const { return size_t(end - begin); }
  bool empty() const { return begin == end; }
};

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space removed, trailing carriage returns removed; trailing spaces stay.
Str Trim(Str s) {
  while (s.begin < s.end && IsTrimmed(*s.begin))
    ++s.begin;
  while (s.end > s.begin && s.end[-1] == '\r')
    --s.end;
  return s;
}

// Reads the atlas one line at a time.
struct Reader {
  const char* at;
  const char* end;

  bool Done() const { return at >= end; }

  Str ReadLine() {
    Str line{at, at};
    const void* lf = memchr(at, '\n', size_t(end - at));
    if (lf == nullptr) {
      line.end = end;
      at = end;
    } else {
      line.end = static_cast<const char*>(lf);
      at = line.end + 1;
    }
    return Trim(line);
  }

  // The text after the first colon, trimmed; false without a colon.
  bool ReadValue(Str* value) {
    const Str line = ReadLine();
    const void* colon = memchr(line.begin, ':', line.size());
    if (colon == nullptr) return false;
    *value = Trim(Str{static_cast<const char*>(colon) + 1, line.end});
    return true;
  }

  // Up to four values after the first colon: three cut at commas, the rest the last one.
  // The count (1 to 4), or 0 without a colon.
  int ReadTuple(Str values[4]) {
    const Str line = ReadLine();
    const void* colon = memchr(line.begin, ':', line.size());
    if (colon == nullptr) return 0;
    Str rest{static_cast<const char*>(colon) + 1, line.end};
    int n = 0;
    for (; n < 3; ++n) {
      const void* comma = memchr(rest.begin, ',', rest.size());
      if (comma == nullptr) break;
      values[n] = Trim(Str{rest.begin, static_cast<const char*>(comma)});
      rest.begin = static_cast<const char*>(comma) + 1;
    }
    values[n++] = Trim(rest);
    return n;
  }
};

// A decimal integer from the start of the value (optional sign, digits; none gives 0),
// saturated to 32 bits.
int32_t ToInt(Str s) {
  const char* p = s.begin;
  while (p < s.end && IsTrimmed(*p))
    ++p;
  bool negative = false;
  if (p < s.end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  for (; p < s.end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Whether the value is a beginning (its own length) of text.
bool BeginsName(Str value, const char* text) {
  const size_t n = value.size();
  return strlen(text) >= n && memcmp(text, value.begin, n) == 0;
}

constexpr const char* kFormatNames[] = {"",       "Alpha",    "Intensity", "LuminanceAlpha",
                                        "RGB565", "RGBA4444", "RGB888",    "RGBA8888"};
constexpr const char* kFilterNames[] = {"",
                                        "Nearest",
                                        "Linear",
                                        "MipMap",
                                        "MipMapNearestNearest",
                                        "MipMapLinearNearest",
                                        "MipMapNearestLinear",
                                        "MipMapLinearLinear"};

// The highest-indexed name the value begins, or 0.
int32_t MatchName(Str value, const char* const names[8]) {
  for (int32_t i = 7; i >= 1; --i) {
    if (BeginsName(value, names[i])) return i;
  }
  return 0;
}

float Coordinate(int64_t pixels, int32_t size) {
  return static_cast<float>(pixels) / static_cast<float>(size);
}

bool ReadPage(Reader& r, Str nameLine, Atlas* atlas, const char* directory, AtlasPage** last,
              AtlasPage** out) {
  const std::string name(nameLine.begin, nameLine.size());
  std::string path = directory != nullptr ? directory : "";
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  AtlasPage* page = AtlasPage_Create(atlas, name.c_str());
  if (*last != nullptr) (*last)->next = page;
  else atlas->pages = page;
  *last = page;
  *out = page;

  Str values[4];
  int n = r.ReadTuple(values);
  if (n == 0) return false;
  if (n == 2) {
    page->width = ToInt(values[0]);
    page->height = ToInt(values[1]);
    n = r.ReadTuple(values);
    if (n == 0) return false;
  }
  page->format = MatchName(values[0], kFormatNames);

  n = r.ReadTuple(values);
  if (n == 0) return false;
  page->minFilter = MatchName(values[0], kFilterNames);
  // A single filter value serves both.
  page->magFilter = n >= 2 ? MatchName(values[1], kFilterNames) : page->minFilter;

  Str repeat;
  if (!r.ReadValue(&repeat)) return false;
  page->uWrap = ATLAS_CLAMP_TO_EDGE;
  page->vWrap = ATLAS_CLAMP_TO_EDGE;
  if (BeginsName(repeat, "none")) {
    // no repeat
  } else if (repeat.size() == 1) {
    if (*repeat.begin == 'x') page->uWrap = ATLAS_REPEAT;
    else if (*repeat.begin == 'y') page->vWrap = ATLAS_REPEAT;
  } else if (BeginsName(repeat, "xy")) {
    page->uWrap = ATLAS_REPEAT;
    page->vWrap = ATLAS_REPEAT;
  }

  if (g_hooks.createPageTexture != nullptr) g_hooks.createPageTexture(page, path.c_str());
  return true;
}

bool ReadRegion(Reader& r, Str nameLine, Atlas* atlas, AtlasPage* page, AtlasRegion** last) {
  AtlasRegion* region = AtlasRegion_Create();
  if (*last != nullptr) (*last)->next = region;
  else atlas->regions = region;
  *last = region;
  region->page = page;
  region->name = Spine_CopyTextN(nameLine.begin, nameLine.size(), kSource, __LINE__);

  Str value;
  if (!r.ReadValue(&value)) return false;
  region->rotate = BeginsName(value, "true") ? 1 : 0;

  Str values[4];
  if (r.ReadTuple(values) != 2) return false;
  region->x = ToInt(values[0]);
  region->y = ToInt(values[1]);
  if (r.ReadTuple(values) != 2) return false;
  region->width = ToInt(values[0]);
  region->height = ToInt(values[1]);

  // Sums in 64 bits: saturated values must not overflow before the division.
  const int64_t x = region->x, y = region->y;
  region->u = Coordinate(x, page->width);
  region->v = Coordinate(y, page->height);
  if (region->rotate) {
    region->u2 = Coordinate(x + region->height, page->width);
    region->v2 = Coordinate(y + region->width, page->height);
  } else {
    region->u2 = Coordinate(x + region->width, page->width);
    region->v2 = Coordinate(y + region->height, page->height);
  }

  int n = r.ReadTuple(values);
  if (n == 0) return false;
  if (n == 4) {
    region->splits = Spine_NewArray<int32_t>(4, kSource, __LINE__);
    for (int i = 0; i < 4; ++i)
      region->splits[i] = ToInt(values[i]);
    n = r.ReadTuple(values);
    if (n == 0) return false;
    if (n == 4) {
      region->pads = Spine_NewArray<int32_t>(4, kSource, __LINE__);
      for (int i = 0; i < 4; ++i)
        region->pads[i] = ToInt(values[i]);
      n = r.ReadTuple(values);
      if (n == 0) return false;
    }
  }
  // Missing values of a short tuple read as 0.
  region->originalWidth = ToInt(values[0]);
  region->originalHeight = n >= 2 ? ToInt(values[1]) : 0;

  n = r.ReadTuple(values);
  region->offsetX = n >= 1 ? ToInt(values[0]) : 0;
  region->offsetY = n >= 2 ? ToInt(values[1]) : 0;

  if (!r.ReadValue(&value)) return false;
  region->index = ToInt(value);
  return true;
}

}  // namespace

AtlasPageHooks Atlas_SetPageHooks(const AtlasPageHooks* hooks) {
  const AtlasPageHooks previous = g_hooks;
  g_hooks = hooks != nullptr ? *hooks : AtlasPageHooks{};
  return previous;
}

AtlasPage* AtlasPage_Create(Atlas* atlas, const char* name) {
  AtlasPage* page = Spine_New<AtlasPage>(kSource, __LINE__);
  page->atlas = atlas;
  page->name = Spine_CopyText(name, kSource, __LINE__);
  return page;
}

void AtlasPage_Dispose(AtlasPage* page) {
  if (g_hooks.disposePageTexture != nullptr) g_hooks.disposePageTexture(page);
  Spine_Free(page->name);
  Spine_Free(page);
}

AtlasRegion* AtlasRegion_Create() {
  return Spine_New<AtlasRegion>(kSource, __LINE__);
}

void AtlasRegion_Dispose(AtlasRegion* region) {
  Spine_Free(region->name);
  Spine_Free(region->splits);
  Spine_Free(region->pads);
  Spine_Free(region);
}

Atlas* Atlas_Create(const char* text, size_t length, const char* directory,
                    void* rendererObject) {
  Atlas* atlas = Spine_New<Atlas>(kSource, __LINE__);
  atlas->rendererObject = rendererObject;
  if (text == nullptr) length = 0;
  Reader r{text, text + length};
  AtlasPage* page = nullptr;  // the current page; none after an empty line
  AtlasPage* lastPage = nullptr;
  AtlasRegion* lastRegion = nullptr;
  while (!r.Done()) {
    const Str line = r.ReadLine();
    if (line.empty()) {
      page = nullptr;
      continue;
    }
    const bool ok = page == nullptr ? ReadPage(r, line, atlas, directory, &lastPage, &page)
                                    : ReadRegion(r, line, atlas, page, &lastRegion);
    if (!ok) {
      Atlas_Dispose(atlas);
      return nullptr;
    }
  }
  return atlas;
}

void Atlas_Dispose(Atlas* atlas) {
  if (atlas == nullptr) return;
  for (AtlasPage* page = atlas->pages; page != nullptr;) {
    AtlasPage* next = page->next;
    AtlasPage_Dispose(page);
    page = next;
  }
  for (AtlasRegion* region = atlas->regions; region != nullptr;) {
    AtlasRegion* next = region->next;
    AtlasRegion_Dispose(region);
    region = next;
  }
  Spine_Free(atlas);
}

AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name) {
  if (atlas == nullptr || name == nullptr) return nullptr;
  for (AtlasRegion* region = atlas->regions; region != nullptr; region = region->next) {
    if (strcmp(region->name, name) == 0) return region;
  }
  return nullptr;
}

}  // namespace skel
