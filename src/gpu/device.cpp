// What every back end shares: failure injection, format sizes, the feature level's texture
// limit and the vertex inputs a shader declares.
#include "gpu/device.h"

#include <algorithm>
#include <cctype>

namespace gpu {

void Device::InjectFailure(Call call, HResult result, int times) {
  injected_[static_cast<int>(call)] = result;
  injectedTimes_[static_cast<int>(call)] = times;
}

HResult Device::Injected(Call call) {
  const int i = static_cast<int>(call);
  if (injectedTimes_[i] <= 0) return kOk;
  --injectedTimes_[i];
  if (injected_[i] == kDeviceRemoved || injected_[i] == kDeviceReset) removedReason_ = injected_[i];
  return injected_[i];
}

HResult Device::PresentTexture(Texture, uint32_t) {
  return kInvalidArg;
}

bool Device::CopyTexture(Texture, Texture) {
  return false;
}

HResult Device::LinkShaders(VertexShader, PixelShader) {
  if (HResult r = Injected(Call::kLinkShaders); Failed(r)) {
    shaderLog_ = "link failed (injected)";
    return r;
  }
  return kOk;
}

uint32_t Format_RowPitch(Format f, uint32_t width) {
  const uint64_t w = width;
  uint64_t bytes = 0;
  switch (f) {
    case Format::kR8G8B8A8Unorm:
    case Format::kB8G8R8A8Unorm:
    case Format::kR32Float:
    case Format::kD24UnormS8Uint: bytes = w * 4; break;
    case Format::kB5G6R5Unorm:
    case Format::kR16Float: bytes = w * 2; break;
    case Format::kBC1Unorm: bytes = (w + 3) / 4 * 8; break;
    case Format::kBC2Unorm:
    case Format::kBC3Unorm: bytes = (w + 3) / 4 * 16; break;
    default: bytes = 0;
  }
  return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

uint32_t Format_Rows(Format f, uint32_t height) {
  const bool block = f == Format::kBC1Unorm || f == Format::kBC2Unorm || f == Format::kBC3Unorm;
  return block ? (height + 3) / 4 : height;
}

uint32_t Texture2D_Levels(const Texture2DDesc& d) {
  uint32_t full = 1;
  for (uint32_t m = std::max(d.width, d.height); m > 1; m /= 2) ++full;
  if (d.mipLevels == 0) return full;
  return d.mipLevels <= full ? d.mipLevels : 0;
}

HResult Texture2D_Check(const Texture2DDesc& d, uint32_t largestSide) {
  if (d.width == 0 || d.height == 0 || d.width > largestSide || d.height > largestSide ||
      Format_RowPitch(d.format, 1) == 0 || d.samples == 0 || d.samples > 16 ||
      Texture2D_Levels(d) == 0)
    return kInvalidArg;
  return kOk;
}

uint32_t FeatureLevel_MaxTextureSide(FeatureLevel level) {
  switch (level) {
    case FeatureLevel::k11_0:
    case FeatureLevel::k11_1: return 16384;
    case FeatureLevel::k10_0:
    case FeatureLevel::k10_1: return 8192;
    case FeatureLevel::k9_3: return 4096;
    default: return 2048;
  }
}

std::vector<std::string> Shader_VertexInputs(std::string_view src) {
  // Top-level declarations "in <type> in_<NAME>;" (layout qualifiers and comments aside).
  std::vector<std::string> names;
  size_t i = 0;
  auto word = [&](size_t at, std::string_view w) {
    return src.compare(at, w.size(), w) == 0 &&
           (at + w.size() >= src.size() || isspace(static_cast<unsigned char>(src[at + w.size()])));
  };
  bool lineStart = true;
  while (i < src.size()) {
    const char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      i = end == std::string_view::npos ? src.size() : end + 2;
      continue;
    }
    if (c == '\n' || c == ';' || c == ')') {
      lineStart = true;
      ++i;
      continue;
    }
    if (isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (lineStart && word(i, "in")) {
      size_t j = i + 2;
      // Skip the type, then read the name.
      while (j < src.size() && isspace(static_cast<unsigned char>(src[j]))) ++j;
      while (j < src.size() && (isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
      while (j < src.size() && isspace(static_cast<unsigned char>(src[j]))) ++j;
      const size_t start = j;
      while (j < src.size() && (isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
      if (j > start) names.emplace_back(src.substr(start, j - start));
      i = j;
      lineStart = false;
      continue;
    }
    lineStart = false;
    ++i;
  }
  return names;
}

}  // namespace gpu
