// Paths: the path object (control points, kind, closed flag, precision and the computed point
// list with cumulative lengths), the path table scripts index, the "PATH" reader, and the
// drawing seam through which paths and motion-planning grids reach the primitive batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PathPoint {
  float x = 0, y = 0, speed = 0;
};
struct PathComputedPoint {
  float x = 0, y = 0, speed = 0;
  float length = 0;  // distance along the computed list from its first point
};

// Invariant: after every change of points, kind, closed flag or precision the computed list and
// the lengths are rebuilt at once, so a position lookup is a short scan and one interpolation.
class CPath {
 public:
  static constexpr uint32_t kStraight = 0;
  static constexpr uint32_t kSmooth = 1;
  // The deepest subdivision of a smooth segment: each level doubles the points, and a stored
  // precision read from a data file may be anything.
  static constexpr int32_t kMaxPrecision = 8;

  // Empty, straight, closed, precision 4.
  CPath() = default;

  // Editing (each rebuilds).
  int32_t AddPoint(float x, float y, float speed);  // the new point's index
  void InsertPoint(int32_t n, float x, float y, float speed);  // 0 <= n <= count, else nothing
  void ChangePoint(int32_t n, float x, float y, float speed);  // nothing out of range
  void DeletePoint(int32_t n);                                 // nothing out of range
  void Clear();
  void Append(const CPath& other);
  // Kind, closed flag, precision and control points of the other path.
  void Assign(const CPath& other);
  void Reverse();
  void Shift(float dx, float dy);
  // About the centre of the control points' bounding box.
  void Flip();
  void Mirror();
  void Rotate(float angle);
  void Rescale(float sx, float sy);
  void SetKind(int32_t kind);  // 1 stays 1, everything else is straight
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);  // clamped to 0..8
  // Replaces every control point with one rebuild (the planners write whole routes).
  void SetPoints(std::vector<PathPoint> points);
  // The stored fields as a data file gives them: kind and precision are not normalised.
  void SetStored(uint32_t kind, bool closed, int32_t precision, std::vector<PathPoint> points);

  float GetLength() const { return length_; }
  int32_t GetPointCount() const { return static_cast<int32_t>(points_.size()); }
  uint32_t GetKind() const { return kind_; }
  bool IsClosed() const { return closed_; }
  int32_t GetPrecision() const { return precision_; }
  // The control point, or (0, 0, 1) out of range.
  PathPoint GetPoint(int32_t n) const;
  // Position and speed at fraction t of the length; (0, 0, 100) for an empty path.
  PathPoint GetPosition(float t) const;
  float GetX(float t) const { return GetPosition(t).x; }
  float GetY(float t) const { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }
  const std::vector<PathComputedPoint>& Computed() const { return computed_; }

  // Draws the computed path as a line strip through the drawing seam: starting at (x, y) when
  // not absolute, where it lies when absolute (with (x, y) as an offset).
  void Draw(float x, float y, bool absolute) const;

 private:
  void Rebuild();
  void BuildSmooth();
  void Subdivide(PathPoint s, PathPoint k, PathPoint e, int32_t depth);
  void AddComputed(const PathPoint& p);
  void Centre(float* cx, float* cy) const;
  template <typename F>
  void AboutCentre(F transform);

  std::vector<PathPoint> points_;
  std::vector<PathComputedPoint> computed_;
  uint32_t kind_ = kStraight;
  bool closed_ = true;
  int32_t precision_ = 4;
  float length_ = 0;
};

// ---------------------------------------------------------------------------
// The path table: indices are stable and deleted slots are not reused.

// Appends a new empty path named "__newpath<index>"; returns the index.
int32_t Path_Add();
// A copy of the path in a new slot named "__newpath<index>"; -1 when the source is missing.
int32_t Path_Duplicate(int32_t index);
// dest becomes a copy of src (a deleted dest slot gets a new path first). False when src is
// missing or dest is out of range; dest == src raises "ERROR: Can not assign a path to
// itself!" and gives false.
bool Path_Assign(int32_t dest, int32_t src);
// False when out of range or already deleted.
bool Path_Delete(int32_t index);
CPath* Path_Get(int32_t index);  // null when out of range or deleted
bool Path_Exists(int32_t index);
// The first live index whose name equals `name` byte for byte, else -1.
int32_t Path_FindByName(const char* name);
// The name, or "<undefined>" when out of range or deleted.
const char* Path_GetName(int32_t index);
int32_t Path_GetCount();          // slots, deleted ones included
int32_t Path_CountAllocated();    // slots that hold a path
// Deletes every path; the table is empty. Safe to call twice.
void Path_FreeAll();

// Reads the "PATH" chunk body at file offset `body` (`length` bytes) of the image: {N, N x
// record offset (0: empty slot)}, each record {name offset, kind, closed, precision, n, n x {x,
// y, speed}}. The table is replaced. False with `*error` set when the list, a record, its name
// or its points do not lie inside the image; the table is then empty. `charge`, when given, is
// asked before each record for the bytes it copies (records may be shared by many slots); its
// false ends the load.
using PathCharge = std::function<bool(uint64_t units)>;
bool Path_Load(const uint8_t* image, size_t imageSize, uint32_t body, uint32_t length,
               std::string* error, const PathCharge& charge = {});

// ---------------------------------------------------------------------------
// Drawing seam: the primitive batch and the draw state, installed by the renderer. Each member
// may stay null: then nothing is drawn (allocation), the colour is opaque white and the depth 0.

// One vertex of the built-in format 16.
struct PathVertex {
  float x, y, z;
  uint32_t colour;  // red in the low byte, alpha in the top byte
};
struct PathDrawHooks {
  // Room for `count` vertices of primitive `type` in format 16 with the untextured primitives'
  // texture; null when nothing can be drawn.
  PathVertex* (*allocVerts)(int32_t type, int32_t count) = nullptr;
  uint32_t (*colour)() = nullptr;  // the current draw colour as a vertex colour
  float (*depth)() = nullptr;      // the current primitive depth
  // A filled rectangle with all four corners of one colour (24-bit, red low).
  void (*rectangle)(float x1, float y1, float x2, float y2, uint32_t colour) = nullptr;
};
PathDrawHooks& Path_DrawHooks();
