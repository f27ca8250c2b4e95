// The vertex format table and the format built-ins. A format's element descriptions are made
// once at its end and live as long as it does: the primitive batch's layouts point at them.
#include "render/vertex_format.h"

#include <iterator>
#include <map>
#include <memory>

#include "render/vertex_builder.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

std::map<int32_t, std::unique_ptr<CVertexFormat>> g_formats;
CVertexFormat* g_cache = nullptr;
std::unique_ptr<CVertexFormat> g_building;
uint32_t g_nextBit = 0;
int32_t g_nextId = 0;

gpu::Format GpuFormatOf(int32_t type) {
  switch (type) {
    case kVertexFloat1: return gpu::Format::kR32Float1;
    case kVertexFloat2: return gpu::Format::kR32G32Float;
    case kVertexFloat3: return gpu::Format::kR32G32B32Float;
    case kVertexFloat4: return gpu::Format::kR32G32B32A32Float;
    case kVertexColour: return gpu::Format::kR8G8B8A8UnormVertex;
    case kVertexUbyte4: return gpu::Format::kR8G8B8A8UintVertex;
    default: return gpu::Format::kUnknown;
  }
}

void BuildDescriptions(CVertexFormat* f) {
  f->descriptions.clear();
  for (size_t i = 0; i < f->elements.size(); ++i) {
    const VertexElement& e = f->elements[i];
    uint32_t index = 0;
    for (size_t j = 0; j < i; ++j)
      if (f->elements[j].usage == e.usage) ++index;
    f->descriptions.push_back({VertexUsage_Name(e.usage), index, GpuFormatOf(e.type), e.offset});
  }
}

bool Lookup(int32_t id, UserVertexFormat* out) {
  const CVertexFormat* f = VertexFormat_Find(id);
  if (f == nullptr) return false;
  out->stride = f->stride;
  out->usage = f->usageMask;
  out->elements = f->descriptions;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------------------------

using Args = RValue*;

void F_Begin(RValue& r, CInstance*, CInstance*, int32_t argc, Args) {
  RValue_SetReal(r, -1);
  if (argc != 0) {
    Error_Runtime("vertex_format_begin(): Illegal argument count");
    return;
  }
  VertexFormat_Begin();
}

template <int32_t Type, int32_t Usage>
void F_AddFixed(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, -1);
  const char* name = Usage == kUsagePosition
                         ? (Type == kVertexFloat2 ? "vertex_format_add_position"
                                                  : "vertex_format_add_position_3d")
                     : Usage == kUsageColour ? "vertex_format_add_colour"
                     : Usage == kUsageNormal ? "vertex_format_add_normal"
                                             : "vertex_format_add_textcoord";
  VertexFormat_Add(name, Type, Usage);
}

void F_AddCustom(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc < 2) {
    Error_Runtime("vertex_format_add_custom(): Illegal argument count");
    return;
  }
  const int32_t type = Arg_GetInt32(a, 0);
  const int32_t usage = Arg_GetInt32(a, 1);
  if (type < 1 || type > 6) {
    Error_Runtime("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < 1 || usage > 14) {
    Error_Runtime("vertex_format_add_custom(): illegal usage");
    return;
  }
  VertexFormat_Add("vertex_format_add_custom", type, usage == 5 || usage == 6 ? 4 : usage);
}

void F_End(RValue& r, CInstance*, CInstance*, int32_t, Args) {
  RValue_SetReal(r, VertexFormat_End());
}

void F_Delete(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  RValue_SetReal(r, -1);
  if (argc >= 1) VertexFormat_Delete(Arg_GetInt32(a, 0));
}

const BuiltinListEntry kRows[] = {
    {"vertex_format_begin", F_Begin, 0},
    {"vertex_format_add_position", F_AddFixed<kVertexFloat2, kUsagePosition>, 0},
    {"vertex_format_add_position_3d", F_AddFixed<kVertexFloat3, kUsagePosition>, 0},
    {"vertex_format_add_colour", F_AddFixed<kVertexColour, kUsageColour>, 0},
    {"vertex_format_add_color", F_AddFixed<kVertexColour, kUsageColour>, 0},
    {"vertex_format_add_normal", F_AddFixed<kVertexFloat3, kUsageNormal>, 0},
    {"vertex_format_add_textcoord", F_AddFixed<kVertexFloat2, kUsageTexcoord>, 0},
    {"vertex_format_add_texcoord", F_AddFixed<kVertexFloat2, kUsageTexcoord>, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
    {"vertex_format_end", F_End, 0},
    {"vertex_format_delete", F_Delete, 1},
};

}  // namespace

uint32_t VertexElement_Size(int32_t type) {
  switch (type) {
    case kVertexFloat1: return 4;
    case kVertexFloat2: return 8;
    case kVertexFloat3: return 12;
    case kVertexFloat4: return 16;
    case kVertexColour:
    case kVertexUbyte4: return 4;
    default: return 0;
  }
}

const char* VertexUsage_Name(int32_t usage) {
  static const char* const kNames[] = {"INVALID",  "POSITION", "COLOR",      "NORMAL",
                                       "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
                                       "TANGENT",  "BINORMAL", "TESSFACTOR", "POSITIONT",
                                       "FOG",      "DEPTH"};
  if (usage < 0 || usage >= static_cast<int32_t>(std::size(kNames))) return kNames[0];
  return kNames[usage];
}

CVertexFormat* VertexFormat_Find(int32_t id) {
  if (g_cache != nullptr && g_cache->id == id) return g_cache;
  auto it = g_formats.find(id);
  g_cache = it == g_formats.end() ? nullptr : it->second.get();
  return g_cache;
}

bool VertexFormat_HasPosColour(const CVertexFormat* format) {
  const uint32_t need = (1u << kUsagePosition) | (1u << kUsageColour);
  return format != nullptr && (format->usageMask & need) == need;
}

void VertexFormat_Begin() {
  if (g_building) {
    Error_Runtime("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  g_building = std::make_unique<CVertexFormat>();
  g_nextBit = 1;
}

bool VertexFormat_Add(const char* name, int32_t type, int32_t usage) {
  if (!g_building) {
    Error_Runtime("%s(): haven't started a new format.", name);
    return false;
  }
  if (g_nextBit == 0) {
    Error_Runtime("%s(): Too many elements", name);
    return false;
  }
  CVertexFormat& f = *g_building;
  f.elements.push_back({f.stride, type, usage, g_nextBit});
  f.stride += VertexElement_Size(type);
  f.bits |= g_nextBit;
  f.usageMask |= 1u << usage;
  g_nextBit <<= 1;
  return true;
}

int32_t VertexFormat_End() {
  if (!g_building) {
    Error_Runtime("vertex_format_end(): Can't end format, you haven't started one yet.");
    return -1;
  }
  g_building->id = kUserVertexFormatBit | g_nextId++;
  BuildDescriptions(g_building.get());
  const int32_t id = g_building->id;
  g_formats[id] = std::move(g_building);
  g_nextBit = 0;
  return id;
}

void VertexFormat_Delete(int32_t id) {
  VertexBuilder_Flush();
  auto it = g_formats.find(id);
  if (it == g_formats.end()) return;
  if (g_cache == it->second.get()) g_cache = nullptr;
  g_formats.erase(it);
}

void VertexFormat_DeleteAll() {
  VertexBuilder_Flush();
  g_cache = nullptr;
  g_formats.clear();
  g_building.reset();
  g_nextBit = 0;
}

void VertexFormat_RegisterBuiltins() {
  Function_RegisterTable(kRows, static_cast<int32_t>(std::size(kRows)));
}

void VertexFormat_Install() {
  VertexBuilder_SetFormatLookup(Lookup);
}

void VertexFormat_ResetProcessState() {
  g_cache = nullptr;
  g_formats.clear();
  g_building.reset();
  g_nextBit = 0;
  g_nextId = 0;
}
