// The vector block writer: header and JPEG tables, the item library (shapes with their fill and
// line styles and meshes, bitmaps), the timeline with its frames and run-length masks.
#include <cstring>

#include "builder/builder.h"

namespace builder {

namespace {

struct Out {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    U32(w);
  }
  void Put(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Pad4() {
    while (bytes.size() % 4 != 0)
      bytes.push_back(0);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v)
      F32(f);
  }
  void Words(const std::vector<uint32_t>& v) {
    for (uint32_t w : v)
      U32(w);
  }
};

void Fill(Out& o, const VectorDef& d, const VectorFillDef& f) {
  o.I32(f.type);
  if (f.type == 1) {
    o.U32(f.colour);
  } else if (f.type == 2) {
    o.I32(f.gradient_kind);
    if (d.version >= 8) o.I32(f.entry);
    for (float m : f.matrix)
      o.F32(m);
    for (int i = 0; i < 3; ++i)
      o.U32(0);
    o.U32(static_cast<uint32_t>(f.records.size()));
    for (const auto& [ratio, colour] : f.records) {
      o.U32(ratio);
      o.U32(colour);
    }
  } else if (f.type == 3) {
    o.I32(f.bitmap_mode);
    o.I32(f.bitmap_id);
    for (float m : f.matrix)
      o.F32(m);
    for (int i = 0; i < 3; ++i)
      o.U32(0);
  }
}

void Mesh(Out& o, const VectorDef& d, const VectorMeshDef& m) {
  o.U32(0);
  o.I32(m.fill);
  o.I32(m.line);
  o.U32(m.fill_vertex_count ? *m.fill_vertex_count
                            : static_cast<uint32_t>(m.fill_vertices.size() / 2));
  o.U32(static_cast<uint32_t>(m.edges.size() / 2));
  o.U32(m.fill_triangle_count ? *m.fill_triangle_count
                              : static_cast<uint32_t>(m.fill_triangles.size() / 3));
  o.U32(static_cast<uint32_t>(m.line_vertices.size() / 2));
  o.U32(static_cast<uint32_t>(m.line_triangles.size() / 3));
  if (d.version >= 5) {
    o.U32(static_cast<uint32_t>(m.fill_fringe.size() / 2));
    o.U32(static_cast<uint32_t>(m.fill_fringe_normals.size() / 2));
  }
  if (d.version >= 6) {
    o.U32(static_cast<uint32_t>(m.line_fringe.size() / 2));
    o.U32(static_cast<uint32_t>(m.line_fringe_normals.size() / 2));
  }
  o.Floats(m.fill_vertices);
  o.Words(m.edges);
  o.Words(m.fill_triangles);
  o.Floats(m.line_vertices);
  o.Words(m.line_triangles);
  if (d.version >= 5) {
    o.Words(m.fill_fringe);
    o.Floats(m.fill_fringe_normals);
  }
  if (d.version >= 6) {
    o.Words(m.line_fringe);
    o.Floats(m.line_fringe_normals);
  }
}

void Item(Out& o, const VectorDef& d, const VectorItemDef& item) {
  o.I32(item.kind);
  o.I32(item.id);
  if (item.kind == 1) {
    for (float b : item.bounds)
      o.F32(b);
    o.U32(static_cast<uint32_t>(item.subshapes.size()));
    for (const auto& s : item.subshapes) {
      o.U32(static_cast<uint32_t>(s.fills.size()));
      o.U32(static_cast<uint32_t>(s.lines.size()));
      o.U32(static_cast<uint32_t>(s.meshes.size()));
      for (const auto& f : s.fills)
        Fill(o, d, f);
      for (uint32_t l : s.lines)
        o.U32(l);
      for (const auto& m : s.meshes)
        Mesh(o, d, m);
    }
  } else if (item.kind == 2) {
    o.I32(item.format);
    o.I32(item.width);
    o.I32(item.height);
    if (d.version >= 8) {
      o.I32(item.entry);
    } else {
      o.U32(static_cast<uint32_t>(item.u.size()));
      o.U32(static_cast<uint32_t>(item.v.size()));
      o.U32(static_cast<uint32_t>(item.w.size()));
      o.Put(item.u);
      o.Put(item.v);
      o.Put(item.w);
      o.Pad4();
    }
  }
}

}  // namespace

std::vector<uint8_t> EncodeVectorData(const VectorDef& d) {
  Out o;
  const auto tables = static_cast<uint32_t>(d.jpeg_tables.size());
  if (d.versioned) {
    o.U32(tables | 0x80000000u);
    o.U32(d.version);
  } else {
    o.U32(tables);
  }
  o.Put(d.jpeg_tables);
  o.Pad4();
  VectorDef effective = d;
  if (!d.versioned) effective.version = 4;
  o.U32(d.item_count ? *d.item_count : static_cast<uint32_t>(d.items.size()));
  for (const auto& item : d.items)
    Item(o, effective, item);
  o.U32(d.t0);
  o.U32(d.frame_count ? *d.frame_count : static_cast<uint32_t>(d.frames.size()));
  for (float b : d.bounds)
    o.F32(b);
  o.U32(static_cast<uint32_t>(d.masks.size()));
  o.I32(d.mask_width);
  o.I32(d.mask_height);
  for (const auto& f : d.frames) {
    o.U32(static_cast<uint32_t>(f.objects.size()));
    for (float b : f.bounds)
      o.F32(b);
    for (const auto& obj : f.objects) {
      o.I32(obj.present);
      o.I32(obj.item);
      o.I32(obj.depth);
      o.I32(obj.clip_depth);
      for (int32_t v : obj.multiply)
        o.I32(v);
      for (int32_t v : obj.add)
        o.I32(v);
      for (float b : obj.bounds)
        o.F32(b);
      for (float m : obj.matrix)
        o.F32(m);
      for (int i = 0; i < 3; ++i)
        o.U32(0);
    }
  }
  for (const auto& m : d.masks) {
    o.U32(static_cast<uint32_t>(m.size()));
    o.Put(m);
    o.Pad4();
  }
  return o.bytes;
}

std::vector<uint8_t> EncodeRunLengthMask(const std::vector<uint8_t>& mask) {
  std::vector<uint8_t> runs;
  size_t i = 0;
  while (i < mask.size()) {
    const uint8_t value = mask[i] != 0 ? 1 : 0;
    size_t n = 1;
    while (n < 128 && i + n < mask.size() && (mask[i + n] != 0 ? 1 : 0) == value)
      ++n;
    runs.push_back(static_cast<uint8_t>((value << 7) | (n - 1)));
    i += n;
  }
  return runs;
}

}  // namespace builder
