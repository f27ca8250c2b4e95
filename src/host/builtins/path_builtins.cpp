// Paths in the runner: the "PATH" chunk read into the path table, paths in the asset lookup,
// the path resource built-ins, path_start and path_end, and draw_path.
#include <cmath>
#include <iterator>
#include <string>

#include "host/game_image.h"
#include "host/loader.h"
#include "host/paths.h"
#include "host/tags.h"
#include "path/path.h"
#include "room/instance.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"

namespace {

// "PATH": the paths of the data file, each record charged against the load's budget.
bool PathChunk(const ChunkView& chunk) {
  std::string error;
  auto charge = [&chunk](uint64_t units) { return ChunkCharge(chunk, units); };
  if (Path_Load(chunk.image->data, chunk.image->size, chunk.offset, chunk.length, &error, charge))
    return true;
  return error.empty() ? false : ChunkError(chunk, "%s", error.c_str());
}

CInstance* SelfInstance(CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE ? self : nullptr;
}

void Real(RValue& r, double v) {
  RValue_SetReal(r, v);
}

CPath* PathArg(const RValue* a) {
  return Path_Get(Arg_GetInt32(a, 0));
}

// ---------------------------------------------------------------------------
// Resource rows: an absent path makes a getter give its default and a setter do nothing.

void F_PathName(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetString(r, Path_GetName(Arg_GetInt32(a, 0)));
}
void F_PathExists(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  Real(r, Path_Exists(Arg_GetInt32(a, 0)) ? 1 : 0);
}

template <double (*Read)(const CPath&)>
void F_Get(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CPath* p = PathArg(a);
  Real(r, p != nullptr ? Read(*p) : -1);
}
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetPointCount(); }

void F_PathGetClosed(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CPath* p = PathArg(a);
  Real(r, p != nullptr && p->IsClosed() ? 1 : 0);
}

template <int Field>
void F_GetPoint(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CPath* p = PathArg(a);
  if (p == nullptr) return Real(r, -1);
  const PathPoint q = p->GetPoint(Arg_GetInt32(a, 1));
  Real(r, Field == 0 ? q.x : Field == 1 ? q.y : q.speed);
}

template <int Field>
void F_GetAt(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CPath* p = PathArg(a);
  if (p == nullptr) return Real(r, -1);
  const PathPoint q = p->GetPosition(Arg_GetFloat(a, 1));
  Real(r, Field == 0 ? q.x : Field == 1 ? q.y : q.speed);
}

void F_PathSetKind(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->SetKind(Arg_GetInt32(a, 1));
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->SetClosed(Arg_GetBool(a, 1));
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->SetPrecision(Arg_GetInt32(a, 1));
}
void F_PathAdd(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
  Real(r, Path_Add());
}
void F_PathDuplicate(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  Real(r, 0);
  const int32_t index = Arg_GetInt32(a, 0);
  if (!Path_Exists(index)) return Error_Runtime("Trying to duplicate non-existing path.");
  Real(r, Path_Duplicate(index));
}
void F_PathAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (!Path_Assign(Arg_GetInt32(a, 0), Arg_GetInt32(a, 1)))
    Error_Runtime("Error assigning a path.");
}
void F_PathAppend(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  CPath* target = Path_Get(Arg_GetInt32(a, 0));
  if (target == nullptr) return Error_Runtime("Appending to non-existing path.");
  const CPath* source = Path_Get(Arg_GetInt32(a, 1));
  if (source == nullptr) return Error_Runtime("Appending a non-existing path.");
  target->Append(*source);
}
void F_PathDelete(RValue& r, CInstance*, CInstance*, int32_t, RValue* a) {
  Real(r, 0);
  const int32_t index = Arg_GetInt32(a, 0);
  if (!Path_Exists(index)) return Error_Runtime("Trying to delete non-existing path.");
  Real(r, Path_Delete(index) ? 1 : 0);
}
void F_PathAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->AddPoint(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3));
}
void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a))
    p->InsertPoint(Arg_GetInt32(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4));
}
void F_PathChangePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a))
    p->ChangePoint(Arg_GetInt32(a, 1), Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4));
}
void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->DeletePoint(Arg_GetInt32(a, 1));
}
void F_PathClearPoints(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Clear();
}
void F_PathReverse(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Reverse();
}
void F_PathMirror(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Mirror();
}
void F_PathFlip(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Flip();
}
void F_PathRotate(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Rotate(Arg_GetFloat(a, 1));
}
void F_PathRescale(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Rescale(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
}
void F_PathShift(RValue&, CInstance*, CInstance*, int32_t, RValue* a) {
  if (CPath* p = PathArg(a)) p->Shift(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2));
}

constexpr BuiltinListEntry kResourceRows[] = {
    {"path_name", F_PathName, 1},
    {"path_get_name", F_PathName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_length", F_Get<Length>, 1},
    {"path_get_kind", F_Get<Kind>, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_Get<Precision>, 1},
    {"path_get_number", F_Get<Number>, 1},
    {"path_get_point_x", F_GetPoint<0>, 2},
    {"path_get_point_y", F_GetPoint<1>, 2},
    {"path_get_point_speed", F_GetPoint<2>, 2},
    {"path_get_x", F_GetAt<0>, 2},
    {"path_get_y", F_GetAt<1>, 2},
    {"path_get_speed", F_GetAt<2>, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
};

// ---------------------------------------------------------------------------
// Following and drawing

void F_PathStart(RValue&, CInstance* self, CInstance*, int32_t, RValue* a) {
  CInstance* i = SelfInstance(self);
  if (i == nullptr) return;
  i->PathStart(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1), 1.0f, 0.0f, !Arg_GetBool(a, 3),
               Arg_GetInt32(a, 2));
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*) {
  if (CInstance* i = SelfInstance(self)) i->PathStart(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

void F_DrawPath(RValue&, CInstance*, CInstance*, int32_t argc, RValue* a) {
  // Script arguments are outside input: none is read past the ones given.
  if (argc < 4) return Error_Runtime("%s :: takes %d arguments", "draw_path", 4);
  const CPath* p = PathArg(a);
  if (p == nullptr) return Error_Runtime("Trying to drawn non-existing path.");
  if (Arg_GetBool(a, 3)) {
    p->Draw(0.0f, 0.0f, true);
  } else {
    p->Draw(Arg_GetFloat(a, 1), Arg_GetFloat(a, 2), false);
  }
}

constexpr BuiltinListEntry kGraphicRows[] = {
    {"draw_path", F_DrawPath, 4},
};

constexpr BuiltinListEntry kGameRows[] = {
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
};

}  // namespace

void PathLink_Install() {
  Loader_SetChunkHandler(LoaderPass::kProcessChunks, "PATH", PathChunk);
  Asset_SetRegistry(ASSET_PATH, Path_FindByName, [](int32_t index) -> const char* {
    return Path_Exists(index) ? Path_GetName(index) : nullptr;
  });
}

void PathBuiltins_RegisterResources() {
  Function_RegisterTable(kResourceRows);
}

void PathBuiltins_RegisterGame() {
  Function_RegisterTable(kGameRows);
}

void PathBuiltins_RegisterGraphic() {
  Function_RegisterTable(kGraphicRows);
}

const BuiltinListEntry* PathBuiltins_GraphicList(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kGraphicRows));
  return kGraphicRows;
}
