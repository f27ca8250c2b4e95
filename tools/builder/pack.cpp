// The sprite packer: frames placed side by side on a PNG texture page, trimmed to their opaque
// pixels or kept whole, with their texture-page entries and packed collision masks.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "builder/builder.h"

namespace builder {

namespace {

struct Rect {
  int32_t left, top, right, bottom;  // inclusive; right < left when nothing is opaque
};

Rect OpaqueRect(const PackImage& image) {
  Rect r{image.width, image.height, -1, -1};
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if ((image.pixels[static_cast<size_t>(y) * image.width + x] >> 24) == 0) continue;
      r.left = std::min(r.left, x), r.right = std::max(r.right, x);
      r.top = std::min(r.top, y), r.bottom = std::max(r.bottom, y);
    }
  }
  return r;
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<uint8_t> EncodePng(const PackImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    return {};
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      for (int k = 0; k < 4; ++k)
        row[static_cast<size_t>(x) * 4 + k] = static_cast<uint8_t>(p >> (8 * k));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool DecodePng(const std::vector<uint8_t>& bytes, PackImage* out) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    out->pixels[i] = uint32_t{rgba[4 * i]} | uint32_t{rgba[4 * i + 1]} << 8 |
                     uint32_t{rgba[4 * i + 2]} << 16 | uint32_t{rgba[4 * i + 3]} << 24;
  }
  return true;
}

std::vector<uint8_t> PackMask(const PackImage& image) {
  const size_t rowBytes = (static_cast<size_t>(image.width) + 7) / 8;
  std::vector<uint8_t> mask(rowBytes * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if ((image.pixels[static_cast<size_t>(y) * image.width + x] >> 24) != 0)
        mask[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  return mask;
}

std::string PackSprite(GameDataBuilder& builder, SpriteDef& sprite,
                       const std::vector<PackImage>& frames, bool trim) {
  if (frames.empty()) return "sprite " + sprite.name + ": no frames to pack";
  const int32_t w = frames[0].width, h = frames[0].height;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return "sprite " + sprite.name + ": bad frame size";
  for (const PackImage& f : frames) {
    if (f.width != w || f.height != h || f.pixels.size() != static_cast<size_t>(w) * h)
      return "sprite " + sprite.name + ": frames differ in size";
  }
  // Frames side by side, one transparent pixel apart.
  std::vector<Rect> parts;
  int32_t pageWidth = 0;
  for (const PackImage& f : frames) {
    Rect r = trim ? OpaqueRect(f) : Rect{0, 0, w - 1, h - 1};
    if (r.right < r.left) r = {0, 0, 0, 0};  // nothing opaque: one pixel
    parts.push_back(r);
    pageWidth += r.right - r.left + 2;
  }
  PackImage page{pageWidth, h, std::vector<uint32_t>(static_cast<size_t>(pageWidth) * h)};
  const auto pageIndex = static_cast<int16_t>(builder.texture_pages.size());
  int32_t x = 0;
  sprite.frames.clear();
  sprite.masks.clear();
  Rect box{w, h, -1, -1};
  for (size_t i = 0; i < frames.size(); ++i) {
    const Rect& r = parts[i];
    for (int32_t y = r.top; y <= r.bottom; ++y) {
      for (int32_t c = r.left; c <= r.right; ++c)
        page.pixels[static_cast<size_t>(y - r.top) * pageWidth + x + c - r.left] =
            frames[i].pixels[static_cast<size_t>(y) * w + c];
    }
    TexturePageEntryDef e;
    e.source_x = static_cast<int16_t>(x);
    e.source_width = e.target_width = static_cast<int16_t>(r.right - r.left + 1);
    e.source_height = e.target_height = static_cast<int16_t>(r.bottom - r.top + 1);
    e.target_x = static_cast<int16_t>(r.left);
    e.target_y = static_cast<int16_t>(r.top);
    e.frame_width = static_cast<int16_t>(w);
    e.frame_height = static_cast<int16_t>(h);
    e.page = pageIndex;
    sprite.frames.push_back(static_cast<int32_t>(builder.texture_entries.size()));
    builder.texture_entries.push_back(e);
    x += r.right - r.left + 2;
    const Rect o = OpaqueRect(frames[i]);
    if (o.right >= o.left) {
      box = {std::min(box.left, o.left), std::min(box.top, o.top), std::max(box.right, o.right),
             std::max(box.bottom, o.bottom)};
    }
    if (sprite.collision_kind == 1) sprite.masks.push_back(PackMask(frames[i]));
  }
  TexturePageDef p;
  p.data = EncodePng(page);
  if (p.data.empty()) return "sprite " + sprite.name + ": the page could not be encoded";
  builder.texture_pages.push_back(std::move(p));
  sprite.width = w;
  sprite.height = h;
  if (box.right < box.left) box = {w - 1, h - 1, 0, 0};
  sprite.bbox_left = box.left;
  sprite.bbox_top = box.top;
  sprite.bbox_right = box.right;
  sprite.bbox_bottom = box.bottom;
  return {};
}

}  // namespace builder
