// Builder-made vector data for the sprite tests: squares with solid or gradient fills, and
// frames that stack objects and clip masks.
#pragma once

#include <cstdint>

#include "builder/builder.h"

namespace spritetest {

// A size x size pixel square at the origin as one mesh of two triangles with an outward
// antialiasing fringe; fill style 0.
inline builder::VectorMeshDef SquareMesh(float size) {
  const float s = size * 20.0f;
  builder::VectorMeshDef m;
  m.fill = 0;
  m.fill_vertices = {0, 0, s, 0, s, s, 0, s};
  m.edges = {0, 1, 1, 2, 2, 3, 3, 0};
  m.fill_triangles = {0, 1, 2, 0, 2, 3};
  m.fill_fringe = {0, 1, 1, 2, 2, 3, 3, 0};
  m.fill_fringe_normals = {-1, -1, 1, -1, 1, 1, -1, 1};
  return m;
}

inline builder::VectorItemDef SquareShape(float size, builder::VectorFillDef fill) {
  builder::VectorItemDef item;
  item.kind = 1;
  item.bounds = {0, size * 20.0f, 0, size * 20.0f};
  item.subshapes.push_back({.fills = {fill}, .lines = {}, .meshes = {SquareMesh(size)}});
  return item;
}

// One frame showing one solid square of `size` pixels.
inline builder::VectorDef Square(float size, uint32_t colour) {
  builder::VectorDef d;
  d.items.push_back(SquareShape(size, {.type = 1, .colour = colour}));
  d.bounds = {0, size * 20.0f, 0, size * 20.0f};
  d.frames.push_back({.bounds = d.bounds, .objects = {{.item = 0, .depth = 1}}});
  return d;
}

}  // namespace spritetest
