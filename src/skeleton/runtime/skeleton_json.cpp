// The skeleton JSON reader. Sections are read in the file format's order; any failure disposes
// the partial data and leaves one message in the reader. Beyond the format's own failures, every
// count, index and name the records rely on is checked here ("Invalid skeleton data: "), so
// nothing the runtime later walks can reach outside its arrays.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "skeleton/json.h"
#include "skeleton/skeleton_json.h"

namespace skel {

namespace {

constexpr const char* kSource = "skeleton/skeleton_json";
constexpr const char* kInvalid = "Invalid skeleton data: ";

void SetError(SkeletonJson* reader, const char* message, const char* detail) {
  std::string text = message != nullptr ? message : "";
  if (detail != nullptr) text += detail;
  if (text.size() > size_t(kSkeletonJsonErrorLimit)) text.resize(kSkeletonJsonErrorLimit);
  Spine_Free(reader->error);
  reader->error = Spine_CopyText(text.c_str(), kSource, __LINE__);
}

bool Equals(const char* a, const char* b) {
  return a != nullptr && strcmp(a, b) == 0;
}

int32_t ChildCount(const Json* node) {
  int32_t n = 0;
  for (const Json* c = node != nullptr ? node->child : nullptr; c != nullptr; c = c->next)
    ++n;
  return n;
}

// One read of a document: the reader, the data built so far and the failure helper.
struct Load {
  SkeletonJson* reader;
  SkeletonData* data;
  float scale;

  bool Fail(const char* message, const char* detail) {
    SetError(reader, message, detail);
    return false;
  }
  bool Invalid(const std::string& what) { return Fail(kInvalid, what.c_str()); }

  // A required member; a missing one fails with "Invalid skeleton data".
  Json* Required(Json* map, const char* key, const char* where) {
    Json* item = Json_GetItem(map, key);
    if (item == nullptr) Invalid(std::string("missing \"") + key + "\" in " + where);
    return item;
  }
  const char* RequiredText(Json* map, const char* key, const char* where) {
    Json* item = Required(map, key, where);
    if (item == nullptr) return nullptr;
    if (item->valueString == nullptr) {
      Invalid(std::string("\"") + key + "\" in " + where + " is not a text");
      return nullptr;
    }
    return item->valueString;
  }
};

// Sizes a section's list once for all the members it will receive.
template <typename T>
void Reserve(T*** list, int32_t members) {
  *list = Spine_NewArray<T*>(members, kSource, __LINE__);
}

// Channels 0..3 of an RRGGBBAA text; a missing channel (-1) clamps to 0.
void ReadColor(const char* text, Color* color) {
  Color_SetFromFloats(color, SkeletonJson_ToColor(text, 0), SkeletonJson_ToColor(text, 1),
                      SkeletonJson_ToColor(text, 2), SkeletonJson_ToColor(text, 3));
}

template <typename T>
int32_t IndexOf(T* const* list, int32_t count, const T* item) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == item) return i;
  }
  return -1;
}

// ---- sections before the skins ----

bool ReadBones(Load& load, Json* root) {
  Json* bones = load.Required(root, "bones", "the skeleton");
  if (bones == nullptr) return false;
  SkeletonData* data = load.data;
  Reserve(&data->bones, ChildCount(bones));
  for (Json* map = bones->child; map != nullptr; map = map->next) {
    const char* name = load.RequiredText(map, "name", "a bone");
    if (name == nullptr) return false;
    BoneData* parent = nullptr;
    const char* parentName = Json_GetString(map, "parent", nullptr);
    if (parentName != nullptr) {
      parent = SkeletonData_FindBone(data, parentName);
      if (parent == nullptr) return load.Fail("Parent bone not found: ", parentName);
    }
    BoneData* bone = BoneData_Create(data->bonesCount, name, parent);
    data->bones[data->bonesCount++] = bone;
    bone->length = Json_GetFloat(map, "length", 0) * load.scale;
    bone->x = Json_GetFloat(map, "x", 0) * load.scale;
    bone->y = Json_GetFloat(map, "y", 0) * load.scale;
    bone->rotation = Json_GetFloat(map, "rotation", 0);
    bone->scaleX = Json_GetFloat(map, "scaleX", 1);
    bone->scaleY = Json_GetFloat(map, "scaleY", 1);
    bone->shearX = Json_GetFloat(map, "shearX", 0);
    bone->shearY = Json_GetFloat(map, "shearY", 0);
    const char* mode = Json_GetString(map, "transform", "normal");
    bone->transformMode = TRANSFORM_MODE_NORMAL;
    if (Equals(mode, "onlyTranslation")) bone->transformMode = TRANSFORM_MODE_ONLY_TRANSLATION;
    else if (Equals(mode, "noRotationOrReflection"))
      bone->transformMode = TRANSFORM_MODE_NO_ROTATION_OR_REFLECTION;
    else if (Equals(mode, "noScale")) bone->transformMode = TRANSFORM_MODE_NO_SCALE;
    else if (Equals(mode, "noScaleOrReflection"))
      bone->transformMode = TRANSFORM_MODE_NO_SCALE_OR_REFLECTION;
  }
  return true;
}

bool ReadSlots(Load& load, Json* root) {
  Json* slots = Json_GetItem(root, "slots");
  if (slots == nullptr) return true;
  SkeletonData* data = load.data;
  Reserve(&data->slots, ChildCount(slots));
  for (Json* map = slots->child; map != nullptr; map = map->next) {
    const char* name = load.RequiredText(map, "name", "a slot");
    if (name == nullptr) return false;
    const char* boneName = load.RequiredText(map, "bone", "a slot");
    if (boneName == nullptr) return false;
    BoneData* bone = SkeletonData_FindBone(data, boneName);
    if (bone == nullptr) return load.Fail("Slot bone not found: ", boneName);
    SlotData* slot = SlotData_Create(data->slotsCount, name, bone);
    data->slots[data->slotsCount++] = slot;
    if (const char* color = Json_GetString(map, "color", nullptr)) ReadColor(color, &slot->color);
    if (const char* dark = Json_GetString(map, "dark", nullptr)) {
      // A six-digit text has no alpha: it reads as 0.
      slot->darkColor = Color_Create();
      ReadColor(dark, slot->darkColor);
    }
    if (Json* item = Json_GetItem(map, "attachment"))
      SlotData_SetAttachmentName(slot, item->valueString);
    const char* blend = Json_GetString(map, "blend", nullptr);
    if (Equals(blend, "additive")) slot->blendMode = BLEND_MODE_ADDITIVE;
    else if (Equals(blend, "multiply")) slot->blendMode = BLEND_MODE_MULTIPLY;
    else if (Equals(blend, "screen")) slot->blendMode = BLEND_MODE_SCREEN;
  }
  return true;
}

// The constrained bones of a constraint: a required array of bone names.
bool ReadConstraintBones(Load& load, Json* map, const char* notFound, const char* where,
                         int32_t* count, BoneData*** bones) {
  Json* list = load.Required(map, "bones", where);
  if (list == nullptr) return false;
  const int32_t n = ChildCount(list);
  *bones = Spine_NewArray<BoneData*>(n, kSource, __LINE__);
  *count = n;
  int32_t i = 0;
  for (Json* entry = list->child; entry != nullptr; entry = entry->next, ++i) {
    BoneData* bone = SkeletonData_FindBone(load.data, entry->valueString);
    if (bone == nullptr)
      return load.Fail(notFound, entry->valueString != nullptr ? entry->valueString : "");
    (*bones)[i] = bone;
  }
  return true;
}

bool ReadTargetBone(Load& load, Json* map, const char* where, BoneData** target) {
  const char* name = load.RequiredText(map, "target", where);
  if (name == nullptr) return false;
  *target = SkeletonData_FindBone(load.data, name);
  if (*target == nullptr) return load.Fail("Target bone not found: ", name);
  return true;
}

bool ReadIk(Load& load, Json* root) {
  Json* list = Json_GetItem(root, "ik");
  if (list == nullptr) return true;
  SkeletonData* data = load.data;
  Reserve(&data->ikConstraints, ChildCount(list));
  for (Json* map = list->child; map != nullptr; map = map->next) {
    const char* name = load.RequiredText(map, "name", "an IK constraint");
    if (name == nullptr) return false;
    IkConstraintData* c = IkConstraintData_Create(name);
    data->ikConstraints[data->ikConstraintsCount++] = c;
    c->order = Json_GetInt(map, "order", 0);
    if (!ReadConstraintBones(load, map, "IK bone not found: ", "an IK constraint", &c->bonesCount,
                             &c->bones) ||
        !ReadTargetBone(load, map, "an IK constraint", &c->target))
      return false;
    c->bendDirection = Json_GetInt(map, "bendPositive", 1) ? 1 : -1;
    c->compress = Json_GetInt(map, "compress", 0) != 0;
    c->stretch = Json_GetInt(map, "stretch", 0) != 0;
    c->uniform = Json_GetInt(map, "uniform", 0) != 0;
    c->mix = Json_GetFloat(map, "mix", 1);
  }
  return true;
}

bool ReadTransform(Load& load, Json* root) {
  Json* list = Json_GetItem(root, "transform");
  if (list == nullptr) return true;
  SkeletonData* data = load.data;
  Reserve(&data->transformConstraints, ChildCount(list));
  for (Json* map = list->child; map != nullptr; map = map->next) {
    const char* name = load.RequiredText(map, "name", "a transform constraint");
    if (name == nullptr) return false;
    TransformConstraintData* c = TransformConstraintData_Create(name);
    data->transformConstraints[data->transformConstraintsCount++] = c;
    c->order = Json_GetInt(map, "order", 0);
    if (!ReadConstraintBones(load, map, "Transform bone not found: ", "a transform constraint",
                             &c->bonesCount, &c->bones) ||
        !ReadTargetBone(load, map, "a transform constraint", &c->target))
      return false;
    c->local = Json_GetInt(map, "local", 0);
    c->relative = Json_GetInt(map, "relative", 0);
    c->offsetRotation = Json_GetFloat(map, "rotation", 0);
    c->offsetX = Json_GetFloat(map, "x", 0) * load.scale;
    c->offsetY = Json_GetFloat(map, "y", 0) * load.scale;
    c->offsetScaleX = Json_GetFloat(map, "scaleX", 0);
    c->offsetScaleY = Json_GetFloat(map, "scaleY", 0);
    c->offsetShearY = Json_GetFloat(map, "shearY", 0);
    c->rotateMix = Json_GetFloat(map, "rotateMix", 1);
    c->translateMix = Json_GetFloat(map, "translateMix", 1);
    c->scaleMix = Json_GetFloat(map, "scaleMix", 1);
    c->shearMix = Json_GetFloat(map, "shearMix", 1);
  }
  return true;
}

bool ReadPath(Load& load, Json* root) {
  Json* list = Json_GetItem(root, "path");
  if (list == nullptr) return true;
  SkeletonData* data = load.data;
  Reserve(&data->pathConstraints, ChildCount(list));
  for (Json* map = list->child; map != nullptr; map = map->next) {
    const char* name = load.RequiredText(map, "name", "a path constraint");
    if (name == nullptr) return false;
    PathConstraintData* c = PathConstraintData_Create(name);
    data->pathConstraints[data->pathConstraintsCount++] = c;
    c->order = Json_GetInt(map, "order", 0);
    if (!ReadConstraintBones(load, map, "Path bone not found: ", "a path constraint",
                             &c->bonesCount, &c->bones))
      return false;
    const char* target = load.RequiredText(map, "target", "a path constraint");
    if (target == nullptr) return false;
    c->target = SkeletonData_FindSlot(data, target);
    if (c->target == nullptr) return load.Fail("Target slot not found: ", target);
    const char* position = Json_GetString(map, "positionMode", "percent");
    c->positionMode = Equals(position, "percent") ? POSITION_MODE_PERCENT : POSITION_MODE_FIXED;
    const char* spacing = Json_GetString(map, "spacingMode", "length");
    c->spacingMode = Equals(spacing, "fixed")     ? SPACING_MODE_FIXED
                     : Equals(spacing, "percent") ? SPACING_MODE_PERCENT
                                                  : SPACING_MODE_LENGTH;
    const char* rotate = Json_GetString(map, "rotateMode", "tangent");
    c->rotateMode = Equals(rotate, "chain")        ? ROTATE_MODE_CHAIN
                    : Equals(rotate, "chainScale") ? ROTATE_MODE_CHAIN_SCALE
                                                   : ROTATE_MODE_TANGENT;
    c->offsetRotation = Json_GetFloat(map, "rotation", 0);
    c->position = Json_GetFloat(map, "position", 0);
    if (c->positionMode == POSITION_MODE_FIXED) c->position *= load.scale;
    c->spacing = Json_GetFloat(map, "spacing", 0);
    if (c->spacingMode == SPACING_MODE_LENGTH || c->spacingMode == SPACING_MODE_FIXED)
      c->spacing *= load.scale;
    c->rotateMix = Json_GetFloat(map, "rotateMix", 1);
    c->translateMix = Json_GetFloat(map, "translateMix", 1);
  }
  return true;
}

// ---- attachments ----

// The float values of an array, in order.
std::vector<float> Floats(const Json* array) {
  std::vector<float> out;
  for (const Json* c = array->child; c != nullptr; c = c->next)
    out.push_back(c->valueFloat);
  return out;
}

bool ReadVertices(Load& load, Json* map, VertexAttachment* attachment, int32_t verticesLength,
                  const char* where) {
  attachment->worldVerticesLength = verticesLength;
  Json* list = load.Required(map, "vertices", where);
  if (list == nullptr) return false;
  const int32_t n = ChildCount(list);
  if (n == verticesLength) {
    attachment->vertices = Spine_NewArray<float>(n, kSource, __LINE__);
    int32_t i = 0;
    for (const Json* c = list->child; c != nullptr; c = c->next)
      attachment->vertices[i++] = c->valueFloat * load.scale;
    attachment->verticesCount = n;
    attachment->bones = nullptr;
    attachment->bonesCount = 0;
    return true;
  }
  // Weighted: every vertex needs at least its bone count, so the array bounds the vertex count
  // before anything is sized from it.
  const int32_t vertexCount = verticesLength / 2;
  if (vertexCount > n) return load.Invalid(std::string("weighted vertices past the array in ") + where);
  std::vector<const Json*> values;
  values.reserve(size_t(n));
  for (const Json* c = list->child; c != nullptr; c = c->next)
    values.push_back(c);
  // Every group of four values gives three floats and one bone; a count word adds one more bone.
  FloatArray* weights = FloatArray_Create(
      static_cast<int32_t>(std::min<int64_t>(int64_t{verticesLength} * 9, int64_t{n} / 4 * 3)));
  IntArray* bones = IntArray_Create(
      static_cast<int32_t>(std::min<int64_t>(int64_t{verticesLength} * 3, int64_t{n})));
  int32_t groups = 0;
  bool ok = true;
  for (int32_t i = 0; i < n && ok;) {
    const int32_t boneCount = values[size_t(i++)]->valueInt;
    if (boneCount < 0 || boneCount > (n - i) / 4) {
      ok = load.Invalid(std::string("weighted group past the array in ") + where);
      break;
    }
    IntArray_Add(bones, boneCount);
    for (const int32_t end = i + boneCount * 4; i < end; i += 4) {
      const int32_t bone = values[size_t(i)]->valueInt;
      if (bone < 0 || bone >= load.data->bonesCount) {
        ok = load.Invalid(std::string("weighted vertex names a missing bone in ") + where);
        break;
      }
      IntArray_Add(bones, bone);
      FloatArray_Add(weights, values[size_t(i + 1)]->valueFloat * load.scale);
      FloatArray_Add(weights, values[size_t(i + 2)]->valueFloat * load.scale);
      FloatArray_Add(weights, values[size_t(i + 3)]->valueFloat);
    }
    ++groups;
  }
  if (ok && groups < vertexCount)
    ok = load.Invalid(std::string("fewer weighted vertices than the vertex count in ") + where);
  if (!ok) {
    FloatArray_Dispose(weights);
    IntArray_Dispose(bones);
    return false;
  }
  attachment->verticesCount = weights->size;
  attachment->vertices = weights->items;
  attachment->bonesCount = bones->size;
  attachment->bones = bones->items;
  Spine_Free(weights);
  Spine_Free(bones);
  return true;
}

// vertexCount (default 0, never negative) and the vertices of that many points.
bool ReadCountedVertices(Load& load, Json* map, VertexAttachment* attachment, const char* where,
                         int32_t* vertexCount) {
  *vertexCount = Json_GetInt(map, "vertexCount", 0);
  if (*vertexCount < 0 || *vertexCount > INT32_MAX / 2)
    return load.Invalid(std::string("vertexCount out of range in ") + where);
  return ReadVertices(load, map, attachment, *vertexCount * 2, where);
}

bool ReadMeshGeometry(Load& load, Json* map, MeshAttachment* mesh) {
  const char* where = "a mesh";
  Json* uvs = load.Required(map, "uvs", where);
  Json* triangles = uvs != nullptr ? load.Required(map, "triangles", where) : nullptr;
  if (uvs == nullptr || triangles == nullptr) return false;
  const int32_t uvCount = ChildCount(uvs);
  if (uvCount % 2 != 0) return load.Invalid("odd uvs count in a mesh");
  const int32_t vertexCount = uvCount / 2;
  const int32_t triangleCount = ChildCount(triangles);
  if (triangleCount % 3 != 0) return load.Invalid("triangle count not divisible by 3 in a mesh");
  mesh->triangles = Spine_NewArray<uint16_t>(triangleCount, kSource, __LINE__);
  mesh->trianglesCount = triangleCount;
  int32_t i = 0;
  for (const Json* c = triangles->child; c != nullptr; c = c->next, ++i) {
    const int32_t index = c->valueInt;
    if (index < 0 || index >= vertexCount || index > UINT16_MAX)
      return load.Invalid("triangle index past the vertices in a mesh");
    mesh->triangles[i] = static_cast<uint16_t>(index);
  }
  const std::vector<float> regionUVs = Floats(uvs);
  mesh->regionUVs = Spine_NewArray<float>(uvCount, kSource, __LINE__);
  if (uvCount > 0) memcpy(mesh->regionUVs, regionUVs.data(), sizeof(float) * size_t(uvCount));
  if (!ReadVertices(load, map, &mesh->super, uvCount, where)) return false;
  if (mesh->super.bones == nullptr && mesh->super.verticesCount != uvCount)
    return load.Invalid("mesh vertices do not match its uvs");
  mesh->hullLength = Json_GetInt(map, "hull", 0);
  if (Json* edges = Json_GetItem(map, "edges")) {
    const int32_t n = ChildCount(edges);
    mesh->edges = Spine_NewArray<int32_t>(n, kSource, __LINE__);
    mesh->edgesCount = n;
    int32_t k = 0;
    for (const Json* c = edges->child; c != nullptr; c = c->next)
      mesh->edges[k++] = c->valueInt;
  }
  return true;
}

void AddLinkedMesh(SkeletonJson* reader, MeshAttachment* mesh, const char* skin,
                   int32_t slotIndex, const char* parent) {
  if (reader->linkedMeshCount == reader->linkedMeshCapacity) {
    const int32_t capacity = reader->linkedMeshCapacity < 4 ? 8 : reader->linkedMeshCapacity * 2;
    reader->linkedMeshes = static_cast<LinkedMesh*>(Spine_ReallocChecked(
        reader->linkedMeshes, sizeof(LinkedMesh) * size_t(capacity), kSource, __LINE__));
    reader->linkedMeshCapacity = capacity;
  }
  reader->linkedMeshes[reader->linkedMeshCount++] = {parent, skin, slotIndex, mesh};
}

// Reads one attachment's own keys. False (with the error set) when the attachment is malformed;
// the caller disposes it then.
bool ReadAttachmentKeys(Load& load, Json* map, Attachment* attachment, int32_t type,
                        const char* path, int32_t slotIndex) {
  SkeletonJson* reader = load.reader;
  AttachmentLoader* loader = reader->attachmentLoader;
  const float scale = load.scale;
  switch (type) {
    case ATTACHMENT_REGION: {
      auto* region = reinterpret_cast<RegionAttachment*>(attachment);
      region->path = Spine_CopyText(path, kSource, __LINE__);
      region->x = Json_GetFloat(map, "x", 0) * scale;
      region->y = Json_GetFloat(map, "y", 0) * scale;
      region->scaleX = Json_GetFloat(map, "scaleX", 1);
      region->scaleY = Json_GetFloat(map, "scaleY", 1);
      region->rotation = Json_GetFloat(map, "rotation", 0);
      region->width = Json_GetFloat(map, "width", 32) * scale;
      region->height = Json_GetFloat(map, "height", 32) * scale;
      if (const char* color = Json_GetString(map, "color", nullptr))
        ReadColor(color, &region->color);
      RegionAttachment_UpdateOffset(region);
      AttachmentLoader_ConfigureAttachment(loader, attachment);
      return true;
    }
    case ATTACHMENT_MESH:
    case ATTACHMENT_LINKED_MESH: {
      auto* mesh = reinterpret_cast<MeshAttachment*>(attachment);
      mesh->path = Spine_CopyText(path, kSource, __LINE__);
      if (const char* color = Json_GetString(map, "color", nullptr))
        ReadColor(color, &mesh->color);
      mesh->width = Json_GetFloat(map, "width", 32) * scale;
      mesh->height = Json_GetFloat(map, "height", 32) * scale;
      const char* parent = Json_GetString(map, "parent", nullptr);
      if (parent != nullptr) {
        mesh->inheritDeform = Json_GetInt(map, "deform", 1);
        AddLinkedMesh(reader, mesh, Json_GetString(map, "skin", nullptr), slotIndex, parent);
        return true;
      }
      if (type == ATTACHMENT_LINKED_MESH) return load.Invalid("linked mesh without \"parent\"");
      if (!ReadMeshGeometry(load, map, mesh)) return false;
      MeshAttachment_UpdateUVs(mesh);
      AttachmentLoader_ConfigureAttachment(loader, attachment);
      return true;
    }
    case ATTACHMENT_BOUNDING_BOX: {
      int32_t count;
      if (!ReadCountedVertices(load, map, reinterpret_cast<VertexAttachment*>(attachment),
                               "a bounding box", &count))
        return false;
      AttachmentLoader_ConfigureAttachment(loader, attachment);
      return true;
    }
    case ATTACHMENT_PATH: {
      auto* pathAttachment = reinterpret_cast<PathAttachment*>(attachment);
      pathAttachment->closed = Json_GetInt(map, "closed", 0);
      pathAttachment->constantSpeed = Json_GetInt(map, "constantSpeed", 1);
      int32_t count;
      if (!ReadCountedVertices(load, map, &pathAttachment->super, "a path", &count)) return false;
      const int32_t lengthsLength = count / 3;
      Json* lengths = load.Required(map, "lengths", "a path");
      if (lengths == nullptr) return false;
      if (ChildCount(lengths) < lengthsLength)
        return load.Invalid("path lengths fewer than its vertexCount / 3");
      pathAttachment->lengthsLength = lengthsLength;
      pathAttachment->lengths = Spine_NewArray<float>(lengthsLength, kSource, __LINE__);
      int32_t i = 0;
      for (const Json* c = lengths->child; c != nullptr && i < lengthsLength; c = c->next)
        pathAttachment->lengths[i++] = c->valueFloat * scale;
      return true;
    }
    case ATTACHMENT_POINT: {
      auto* point = reinterpret_cast<PointAttachment*>(attachment);
      point->x = Json_GetFloat(map, "x", 0) * scale;
      point->y = Json_GetFloat(map, "y", 0) * scale;
      point->rotation = Json_GetFloat(map, "rotation", 0);
      Color_SetFromFloats(&point->color, 1, 1, 1, 1);
      if (const char* color = Json_GetString(map, "color", nullptr))
        ReadColor(color, &point->color);
      return true;
    }
    case ATTACHMENT_CLIPPING: {
      auto* clip = reinterpret_cast<ClippingAttachment*>(attachment);
      if (const char* end = Json_GetString(map, "end", nullptr))
        clip->endSlot = SkeletonData_FindSlot(load.data, end);
      int32_t count;
      if (!ReadCountedVertices(load, map, &clip->super, "a clipping attachment", &count))
        return false;
      AttachmentLoader_ConfigureAttachment(loader, attachment);
      return true;
    }
  }
  return true;
}

int32_t AttachmentTypeOf(const char* text) {
  static constexpr const char* kNames[] = {"region", "boundingbox", "mesh", "linkedmesh",
                                           "path",   "point",       "clipping"};
  for (int32_t i = 0; i < 7; ++i) {
    if (Equals(text, kNames[i])) return i;
  }
  return -1;
}

bool ReadSkins(Load& load, Json* root) {
  Json* skins = Json_GetItem(root, "skins");
  if (skins == nullptr) return true;
  SkeletonData* data = load.data;
  AttachmentLoader* loader = load.reader->attachmentLoader;
  Reserve(&data->skins, ChildCount(skins));
  for (Json* skinMap = skins->child; skinMap != nullptr; skinMap = skinMap->next) {
    Skin* skin = Skin_Create(skinMap->name);
    data->skins[data->skinsCount++] = skin;
    if (Equals(skinMap->name, "default")) data->defaultSkin = skin;
    for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
      const int32_t slotIndex = SkeletonData_FindSlotIndex(data, slotMap->name);
      for (Json* map = slotMap->child; map != nullptr; map = map->next) {
        const char* key = map->name;
        if (key == nullptr) return load.Invalid("an attachment without a key");
        const char* name = Json_GetString(map, "name", key);
        if (name == nullptr) name = key;
        const char* path = Json_GetString(map, "path", name);
        if (path == nullptr) path = name;
        const char* typeText = Json_GetString(map, "type", "region");
        const int32_t type = AttachmentTypeOf(typeText);
        if (type < 0)
          return load.Fail("Unknown attachment type: ", typeText != nullptr ? typeText : "");
        Attachment* attachment = AttachmentLoader_CreateAttachment(loader, skin, type, name, path);
        if (attachment == nullptr) {
          if (loader->error1 != nullptr) return load.Fail(loader->error1, loader->error2);
          continue;
        }
        if (!ReadAttachmentKeys(load, map, attachment, type, path, slotIndex)) {
          // A pending linked mesh is never left pointing at a disposed attachment.
          if (load.reader->linkedMeshCount > 0 &&
              load.reader->linkedMeshes[load.reader->linkedMeshCount - 1].mesh ==
                  reinterpret_cast<MeshAttachment*>(attachment))
            --load.reader->linkedMeshCount;
          Attachment_Dispose(attachment);
          return false;
        }
        Skin_AddAttachment(skin, slotIndex, key, attachment);
      }
    }
  }
  return true;
}

bool ResolveLinkedMeshes(Load& load) {
  SkeletonJson* reader = load.reader;
  for (int32_t i = 0; i < reader->linkedMeshCount; ++i) {
    const LinkedMesh& linked = reader->linkedMeshes[i];
    Skin* skin = linked.skin == nullptr ? load.data->defaultSkin
                                        : SkeletonData_FindSkin(load.data, linked.skin);
    if (skin == nullptr) return load.Fail("Skin not found: ", linked.skin != nullptr ? linked.skin : "default");
    Attachment* parent = Skin_GetAttachment(skin, linked.slotIndex, linked.parent);
    if (parent == nullptr) return load.Fail("Parent mesh not found: ", linked.parent);
    if (parent->type != ATTACHMENT_MESH)
      return load.Invalid(std::string("linked mesh parent is not a mesh: ") + linked.parent);
    auto* parentMesh = reinterpret_cast<MeshAttachment*>(parent);
    MeshAttachment_SetParentMesh(linked.mesh, parentMesh);
    MeshAttachment_UpdateUVs(linked.mesh);
    AttachmentLoader_ConfigureAttachment(reader->attachmentLoader, &linked.mesh->super.super);
  }
  reader->linkedMeshCount = 0;
  return true;
}

bool ReadEvents(Load& load, Json* root) {
  Json* events = Json_GetItem(root, "events");
  if (events == nullptr) return true;
  Reserve(&load.data->events, ChildCount(events));
  for (Json* map = events->child; map != nullptr; map = map->next) {
    EventData* event = EventData_Create(map->name);
    load.data->events[load.data->eventsCount++] = event;
    event->intValue = Json_GetInt(map, "int", 0);
    event->floatValue = Json_GetFloat(map, "float", 0);
    event->stringValue = Spine_CopyText(Json_GetString(map, "string", nullptr), kSource, __LINE__);
    const char* audio = Json_GetString(map, "audio", nullptr);
    if (audio != nullptr) {
      event->audioPath = Spine_CopyText(audio, kSource, __LINE__);
      event->volume = Json_GetFloat(map, "volume", 1);
      event->balance = Json_GetFloat(map, "balance", 0);
    }
  }
  return true;
}

// ---- animations ----

void ReadCurve(Json* frame, CurveTimeline* timeline, int32_t frameIndex) {
  Json* curve = Json_GetItem(frame, "curve");
  if (curve == nullptr) return;
  if (curve->type == Json_String && Equals(curve->valueString, "stepped")) {
    CurveTimeline_SetStepped(timeline, frameIndex);
  } else if (curve->type == Json_Array && curve->size >= 4) {
    const Json* c = curve->child;
    const float cx1 = c->valueFloat;
    c = c->next;
    const float cy1 = c->valueFloat;
    c = c->next;
    const float cx2 = c->valueFloat;
    c = c->next;
    CurveTimeline_SetCurve(timeline, frameIndex, cx1, cy1, cx2, c->valueFloat);
  }
}

// Collects the timelines of one animation and its duration.
struct AnimationBuilder {
  Animation* animation;
  int32_t capacity;
  float duration = 0;

  void Add(Timeline* timeline) {
    if (animation->timelinesCount >= capacity) {
      Timeline_Dispose(timeline);  // cannot happen: the capacity counts every member
      return;
    }
    animation->timelines[animation->timelinesCount++] = timeline;
    if (Timeline_GetFrameCount(timeline) > 0) {
      const float last = Timeline_GetLastTime(timeline);
      if (last > duration) duration = last;
    }
  }
};

bool ReadSlotTimelines(Load& load, Json* slots, AnimationBuilder& b) {
  for (Json* slotMap = slots != nullptr ? slots->child : nullptr; slotMap != nullptr;
       slotMap = slotMap->next) {
    const int32_t slotIndex = SkeletonData_FindSlotIndex(load.data, slotMap->name);
    if (slotIndex == -1) return load.Fail("Slot not found: ", slotMap->name != nullptr ? slotMap->name : "");
    for (Json* timelineMap = slotMap->child; timelineMap != nullptr;
         timelineMap = timelineMap->next) {
      const int32_t frames = ChildCount(timelineMap);
      const char* kind = timelineMap->name;
      if (Equals(kind, "attachment")) {
        AttachmentTimeline* t = AttachmentTimeline_Create(frames);
        t->slotIndex = slotIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          Json* name = Json_GetItem(frame, "name");
          AttachmentTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0),
                                      name != nullptr && name->type != Json_NULL ? name->valueString
                                                                                 : nullptr);
        }
        b.Add(&t->super);
      } else if (Equals(kind, "color")) {
        CurveTimeline* t = ColorTimeline_Create(frames);
        t->index = slotIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          const char* s = Json_GetString(frame, "color", nullptr);
          ColorTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0), SkeletonJson_ToColor(s, 0),
                                 SkeletonJson_ToColor(s, 1), SkeletonJson_ToColor(s, 2),
                                 SkeletonJson_ToColor(s, 3));
          ReadCurve(frame, t, i);
        }
        b.Add(&t->super);
      } else if (Equals(kind, "twoColor")) {
        CurveTimeline* t = TwoColorTimeline_Create(frames);
        t->index = slotIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          const char* light = Json_GetString(frame, "light", nullptr);
          const char* dark = Json_GetString(frame, "dark", nullptr);
          TwoColorTimeline_SetFrame(
              t, i, Json_GetFloat(frame, "time", 0), SkeletonJson_ToColor(light, 0),
              SkeletonJson_ToColor(light, 1), SkeletonJson_ToColor(light, 2),
              SkeletonJson_ToColor(light, 3), SkeletonJson_ToColor(dark, 0),
              SkeletonJson_ToColor(dark, 1), SkeletonJson_ToColor(dark, 2));
          ReadCurve(frame, t, i);
        }
        b.Add(&t->super);
      } else {
        return load.Fail("Invalid timeline type for a slot: ", kind != nullptr ? kind : "");
      }
    }
  }
  return true;
}

bool ReadBoneTimelines(Load& load, Json* bones, AnimationBuilder& b) {
  for (Json* boneMap = bones != nullptr ? bones->child : nullptr; boneMap != nullptr;
       boneMap = boneMap->next) {
    const int32_t boneIndex = SkeletonData_FindBoneIndex(load.data, boneMap->name);
    if (boneIndex == -1) return load.Fail("Bone not found: ", boneMap->name != nullptr ? boneMap->name : "");
    for (Json* timelineMap = boneMap->child; timelineMap != nullptr;
         timelineMap = timelineMap->next) {
      const int32_t frames = ChildCount(timelineMap);
      const char* kind = timelineMap->name;
      if (Equals(kind, "rotate")) {
        CurveTimeline* t = RotateTimeline_Create(frames);
        t->index = boneIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          RotateTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0),
                                  Json_GetFloat(frame, "angle", 0));
          ReadCurve(frame, t, i);
        }
        b.Add(&t->super);
        continue;
      }
      CurveTimeline* t;
      float timelineScale = 1;
      if (Equals(kind, "translate")) {
        t = TranslateTimeline_Create(frames);
        timelineScale = load.scale;
      } else if (Equals(kind, "scale")) {
        t = ScaleTimeline_Create(frames);
      } else if (Equals(kind, "shear")) {
        t = ShearTimeline_Create(frames);
      } else {
        return load.Fail("Invalid timeline type for a bone: ", kind != nullptr ? kind : "");
      }
      t->index = boneIndex;
      int32_t i = 0;
      for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
        TranslateTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0),
                                   Json_GetFloat(frame, "x", 0) * timelineScale,
                                   Json_GetFloat(frame, "y", 0) * timelineScale);
        ReadCurve(frame, t, i);
      }
      b.Add(&t->super);
    }
  }
  return true;
}

bool ReadConstraintTimelines(Load& load, Json* ik, Json* transform, Json* paths,
                             AnimationBuilder& b) {
  SkeletonData* data = load.data;
  for (Json* map = ik != nullptr ? ik->child : nullptr; map != nullptr; map = map->next) {
    IkConstraintData* c = SkeletonData_FindIkConstraint(data, map->name);
    if (c == nullptr) return load.Fail("IK constraint not found: ", map->name != nullptr ? map->name : "");
    CurveTimeline* t = IkConstraintTimeline_Create(ChildCount(map));
    t->index = IndexOf(data->ikConstraints, data->ikConstraintsCount, c);
    int32_t i = 0;
    for (Json* frame = map->child; frame != nullptr; frame = frame->next, ++i) {
      IkConstraintTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0),
                                    Json_GetFloat(frame, "mix", 1),
                                    Json_GetInt(frame, "bendPositive", 1) ? 1 : -1,
                                    Json_GetInt(frame, "compress", 0),
                                    Json_GetInt(frame, "stretch", 0));
      ReadCurve(frame, t, i);
    }
    b.Add(&t->super);
  }
  for (Json* map = transform != nullptr ? transform->child : nullptr; map != nullptr;
       map = map->next) {
    TransformConstraintData* c = SkeletonData_FindTransformConstraint(data, map->name);
    if (c == nullptr)
      return load.Fail("Transform constraint not found: ", map->name != nullptr ? map->name : "");
    CurveTimeline* t = TransformConstraintTimeline_Create(ChildCount(map));
    t->index = IndexOf(data->transformConstraints, data->transformConstraintsCount, c);
    int32_t i = 0;
    for (Json* frame = map->child; frame != nullptr; frame = frame->next, ++i) {
      TransformConstraintTimeline_SetFrame(
          t, i, Json_GetFloat(frame, "time", 0), Json_GetFloat(frame, "rotateMix", 1),
          Json_GetFloat(frame, "translateMix", 1), Json_GetFloat(frame, "scaleMix", 1),
          Json_GetFloat(frame, "shearMix", 1));
      ReadCurve(frame, t, i);
    }
    b.Add(&t->super);
  }
  for (Json* constraintMap = paths != nullptr ? paths->child : nullptr; constraintMap != nullptr;
       constraintMap = constraintMap->next) {
    PathConstraintData* c = SkeletonData_FindPathConstraint(data, constraintMap->name);
    if (c == nullptr)
      return load.Fail("Path constraint not found: ",
                       constraintMap->name != nullptr ? constraintMap->name : "");
    const int32_t index = IndexOf(data->pathConstraints, data->pathConstraintsCount, c);
    for (Json* timelineMap = constraintMap->child; timelineMap != nullptr;
         timelineMap = timelineMap->next) {
      const int32_t frames = ChildCount(timelineMap);
      const char* kind = timelineMap->name;
      if (Equals(kind, "position") || Equals(kind, "spacing")) {
        const bool position = Equals(kind, "position");
        CurveTimeline* t = position ? PathConstraintPositionTimeline_Create(frames)
                                    : PathConstraintSpacingTimeline_Create(frames);
        float timelineScale = 1;
        if (position ? c->positionMode == POSITION_MODE_FIXED
                     : (c->spacingMode == SPACING_MODE_LENGTH || c->spacingMode == SPACING_MODE_FIXED))
          timelineScale = load.scale;
        t->index = index;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          PathConstraintPositionTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0),
                                                  Json_GetFloat(frame, kind, 0) * timelineScale);
          ReadCurve(frame, t, i);
        }
        b.Add(&t->super);
      } else if (Equals(kind, "mix")) {
        CurveTimeline* t = PathConstraintMixTimeline_Create(frames);
        t->index = index;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          PathConstraintMixTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0),
                                             Json_GetFloat(frame, "rotateMix", 1),
                                             Json_GetFloat(frame, "translateMix", 1));
          ReadCurve(frame, t, i);
        }
        b.Add(&t->super);
      }
    }
  }
  return true;
}

bool ReadDeformTimelines(Load& load, Json* deform, AnimationBuilder& b) {
  SkeletonData* data = load.data;
  for (Json* skinMap = deform != nullptr ? deform->child : nullptr; skinMap != nullptr;
       skinMap = skinMap->next) {
    Skin* skin = SkeletonData_FindSkin(data, skinMap->name);
    if (skin == nullptr) return load.Fail("Skin not found: ", skinMap->name != nullptr ? skinMap->name : "");
    for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
      const int32_t slotIndex = SkeletonData_FindSlotIndex(data, slotMap->name);
      if (slotIndex == -1) return load.Fail("Slot not found: ", slotMap->name != nullptr ? slotMap->name : "");
      for (Json* timelineMap = slotMap->child; timelineMap != nullptr;
           timelineMap = timelineMap->next) {
        Attachment* found = Skin_GetAttachment(skin, slotIndex, timelineMap->name);
        if (found == nullptr)
          return load.Fail("Attachment not found: ", timelineMap->name != nullptr ? timelineMap->name : "");
        if (found->type == ATTACHMENT_REGION)
          return load.Invalid(std::string("deform of a region attachment: ") + timelineMap->name);
        auto* attachment = reinterpret_cast<VertexAttachment*>(found);
        const bool weighted = attachment->bones != nullptr;
        const float* vertices = attachment->vertices;
        const int32_t length =
            weighted ? attachment->verticesCount / 3 * 2 : attachment->verticesCount;
        DeformTimeline* t = DeformTimeline_Create(ChildCount(timelineMap), length);
        t->super.index = slotIndex;
        t->attachment = attachment;
        std::vector<float> values(static_cast<size_t>(length));
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          Json* list = Json_GetItem(frame, "vertices");
          std::fill(values.begin(), values.end(), 0.0f);
          if (list != nullptr) {
            const int32_t start = Json_GetInt(frame, "offset", 0);
            if (start < 0) {
              Timeline_Dispose(&t->super.super);
              return load.Invalid("deform offset below 0");
            }
            int32_t v = start;
            for (const Json* c = list->child; c != nullptr && v < length; c = c->next, ++v)
              values[size_t(v)] = c->valueFloat * load.scale;
            if (!weighted) {
              for (int32_t k = 0; k < length; ++k)
                values[size_t(k)] += vertices[k];
            }
          } else if (!weighted) {
            for (int32_t k = 0; k < length; ++k)
              values[size_t(k)] = vertices[k];
          }
          DeformTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0), values.data());
          ReadCurve(frame, &t->super, i);
        }
        b.Add(&t->super.super);
      }
    }
  }
  return true;
}

bool ReadDrawOrderTimeline(Load& load, Json* drawOrder, AnimationBuilder& b) {
  if (drawOrder == nullptr) return true;
  SkeletonData* data = load.data;
  const int32_t slotCount = data->slotsCount;
  DrawOrderTimeline* t = DrawOrderTimeline_Create(ChildCount(drawOrder), slotCount);
  std::vector<int32_t> order(static_cast<size_t>(slotCount)), unchanged(static_cast<size_t>(slotCount));
  int32_t i = 0;
  for (Json* frame = drawOrder->child; frame != nullptr; frame = frame->next, ++i) {
    Json* offsets = Json_GetItem(frame, "offsets");
    if (offsets == nullptr) {
      DrawOrderTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0), nullptr);
      continue;
    }
    std::fill(order.begin(), order.end(), -1);
    int32_t original = 0, unchangedCount = 0;
    const char* fault = nullptr;
    for (Json* offset = offsets->child; offset != nullptr && fault == nullptr;
         offset = offset->next) {
      const char* name = Json_GetString(offset, "slot", nullptr);
      const int32_t slotIndex = SkeletonData_FindSlotIndex(data, name);
      if (slotIndex == -1) {
        Timeline_Dispose(&t->super);
        return load.Fail("Slot not found: ", name != nullptr ? name : "");
      }
      if (slotIndex < original) {
        fault = "draw order offsets repeat a slot or are out of order";
        break;
      }
      while (original != slotIndex)
        unchanged[size_t(unchangedCount++)] = original++;
      const int64_t target = int64_t{original} + Json_GetInt(offset, "offset", 0);
      if (target < 0 || target >= slotCount || order[size_t(target)] != -1) {
        fault = "draw order offset moves a slot outside the slots or onto another";
        break;
      }
      order[size_t(target)] = original++;
    }
    if (fault != nullptr) {
      Timeline_Dispose(&t->super);
      return load.Invalid(fault);
    }
    while (original < slotCount)
      unchanged[size_t(unchangedCount++)] = original++;
    for (int32_t k = slotCount - 1; k >= 0; --k) {
      if (order[size_t(k)] == -1) order[size_t(k)] = unchanged[size_t(--unchangedCount)];
    }
    DrawOrderTimeline_SetFrame(t, i, Json_GetFloat(frame, "time", 0), order.data());
  }
  b.Add(&t->super);
  return true;
}

bool ReadEventTimeline(Load& load, Json* events, AnimationBuilder& b) {
  if (events == nullptr) return true;
  EventTimeline* t = EventTimeline_Create(ChildCount(events));
  int32_t i = 0;
  for (Json* frame = events->child; frame != nullptr; frame = frame->next, ++i) {
    const char* name = Json_GetString(frame, "name", nullptr);
    EventData* eventData = SkeletonData_FindEvent(load.data, name);
    if (eventData == nullptr) {
      Timeline_Dispose(&t->super);
      return load.Fail("Event not found: ", name != nullptr ? name : "");
    }
    Event* event = Event_Create(Json_GetFloat(frame, "time", 0), eventData);
    event->intValue = Json_GetInt(frame, "int", eventData->intValue);
    event->floatValue = Json_GetFloat(frame, "float", eventData->floatValue);
    event->stringValue = Spine_CopyText(Json_GetString(frame, "string", eventData->stringValue),
                                        kSource, __LINE__);
    if (eventData->audioPath != nullptr) {
      event->volume = Json_GetFloat(frame, "volume", 1);
      event->balance = Json_GetFloat(frame, "balance", 0);
    }
    EventTimeline_SetFrame(t, i, event);
  }
  b.Add(&t->super);
  return true;
}

// The number of timelines an animation's members will make.
int32_t CountTimelines(Json* map) {
  int32_t count = 0;
  const char* nested[] = {"bones", "slots", "paths"};
  for (const char* key : nested) {
    Json* section = Json_GetItem(map, key);
    for (Json* c = section != nullptr ? section->child : nullptr; c != nullptr; c = c->next)
      count += ChildCount(c);
  }
  count += ChildCount(Json_GetItem(map, "ik"));
  count += ChildCount(Json_GetItem(map, "transform"));
  Json* deform = Json_GetItem(map, "deform");
  for (Json* skin = deform != nullptr ? deform->child : nullptr; skin != nullptr; skin = skin->next) {
    for (Json* slot = skin->child; slot != nullptr; slot = slot->next)
      count += ChildCount(slot);
  }
  if (Json_GetItem(map, "events") != nullptr) ++count;
  if (Json_GetItem(map, "drawOrder") != nullptr) ++count;
  return count;
}

Animation* ReadAnimation(Load& load, Json* map) {
  const int32_t capacity = CountTimelines(map);
  AnimationBuilder b{Animation_Create(map->name, capacity), capacity};
  b.animation->timelinesCount = 0;
  const bool ok = ReadSlotTimelines(load, Json_GetItem(map, "slots"), b) &&
                  ReadBoneTimelines(load, Json_GetItem(map, "bones"), b) &&
                  ReadConstraintTimelines(load, Json_GetItem(map, "ik"),
                                          Json_GetItem(map, "transform"),
                                          Json_GetItem(map, "paths"), b) &&
                  ReadDeformTimelines(load, Json_GetItem(map, "deform"), b) &&
                  ReadDrawOrderTimeline(load, Json_GetItem(map, "drawOrder"), b) &&
                  ReadEventTimeline(load, Json_GetItem(map, "events"), b);
  if (!ok) {
    Animation_Dispose(b.animation);
    return nullptr;
  }
  b.animation->duration = b.duration;
  return b.animation;
}

bool ReadAnimations(Load& load, Json* root) {
  Json* animations = Json_GetItem(root, "animations");
  if (animations == nullptr) return true;
  Reserve(&load.data->animations, ChildCount(animations));
  for (Json* map = animations->child; map != nullptr; map = map->next) {
    Animation* animation = ReadAnimation(load, map);
    if (animation == nullptr) return false;
    load.data->animations[load.data->animationsCount++] = animation;
  }
  return true;
}

}  // namespace

SkeletonJson* SkeletonJson_Create(Atlas* atlas) {
  SkeletonJson* reader = Spine_New<SkeletonJson>(kSource, __LINE__);
  reader->scale = 1;
  reader->attachmentLoader = &AtlasAttachmentLoader_Create(atlas)->super;
  reader->ownsLoader = 1;
  return reader;
}

void SkeletonJson_Dispose(SkeletonJson* reader) {
  if (reader == nullptr) return;
  if (reader->ownsLoader) AttachmentLoader_Dispose(reader->attachmentLoader);
  Spine_Free(reader->linkedMeshes);
  Spine_Free(reader->error);
  Spine_Free(reader);
}

float SkeletonJson_ToColor(const char* text, int32_t index) {
  if (text == nullptr || index < 0 || size_t(index) >= strlen(text) / 2) return -1;
  char digits[3] = {text[index * 2], text[index * 2 + 1], '\0'};
  char* end = nullptr;
  errno = 0;
  const unsigned long value = strtoul(digits, &end, 16);
  if (end != digits + 2) return -1;
  return static_cast<float>(value) / 255.0f;
}

SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* reader, const char* text) {
  Spine_Free(reader->error);
  reader->error = nullptr;
  reader->linkedMeshCount = 0;
  Json* root = Json_Create(text);
  if (root == nullptr) {
    const char* at = Json_GetError();
    SetError(reader, "Invalid skeleton JSON: ", at != nullptr ? at : "");
    return nullptr;
  }
  Load load{reader, SkeletonData_Create(), reader->scale};
  SkeletonData* data = load.data;
  bool ok = true;
  if (Json* skeleton = Json_GetItem(root, "skeleton")) {
    // Either text missing reads as empty.
    const char* hash = Json_GetString(skeleton, "hash", nullptr);
    const char* version = Json_GetString(skeleton, "spine", nullptr);
    data->hash = Spine_CopyText(hash != nullptr ? hash : "", kSource, __LINE__);
    data->version = Spine_CopyText(version != nullptr ? version : "", kSource, __LINE__);
    data->width = Json_GetFloat(skeleton, "width", 0);
    data->height = Json_GetFloat(skeleton, "height", 0);
  }
  ok = ReadBones(load, root) && ReadSlots(load, root) && ReadIk(load, root) &&
       ReadTransform(load, root) && ReadPath(load, root) && ReadSkins(load, root) &&
       ResolveLinkedMeshes(load) && ReadEvents(load, root) && ReadAnimations(load, root);
  reader->linkedMeshCount = 0;
  Json_Dispose(root);
  if (!ok) {
    SkeletonData_Dispose(data);
    return nullptr;
  }
  return data;
}

}  // namespace skel
