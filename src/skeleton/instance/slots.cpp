// What scripts change of an instance's skeleton beyond its animations: attachments made from
// bitmap sprites, slot attachments by name, slot colours, and bone values through ds_maps.
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "data/ds.h"
#include "data/ds_containers.h"
#include "skeleton/skeleton_instance.h"
#include "sprite/sprite.h"
#include "texture/texture.h"

using namespace skel;

namespace {

constexpr const char* kSource = "Skeleton\\SkeletonInstance.cpp";

float Clamp01(float v) {
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

uint32_t Channel(float v) {
  return static_cast<uint32_t>(Clamp01(v) * 255.0f) & 0xFFu;
}

}  // namespace

void DsMap_GetFloat(int32_t map, const char* key, float* out) {
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return;
  const MapEntry* entry = m->Find(RValue_String(key));
  if (entry == nullptr) return;
  // Only numbers convert: a string's payload is a reference, not a value.
  switch (entry->value.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      *out = static_cast<float>(RValue_ToReal(entry->value));
      break;
    default:
      break;
  }
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite& sprite,
                                                   int32_t subimage, float xorigin,
                                                   float yorigin, float xscale, float yscale,
                                                   float rotation, uint32_t colour, float alpha) {
  if (sprite.frameEntries.empty() || sprite.frameCount <= 0) {
    DebugConsole->Print("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                        sprite.GetName());
    return;
  }
  const int32_t count = static_cast<int32_t>(sprite.frameEntries.size());
  const int32_t frame = ((subimage % count) + count) % count;
  const CTexturePageEntry* entry = sprite.frameEntries[static_cast<size_t>(frame)];
  if (entry == nullptr) return;
  const int32_t texture = entry->Get(CTexturePageEntry::kTexture);
  const CTexture* t = Texture_GetEntry(texture);
  if (t == nullptr || t->width <= 0 || t->height <= 0) {
    DebugConsole->Print("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                        sprite.GetName());
    return;
  }
  const int32_t sx = entry->Get(CTexturePageEntry::kSourceX);
  const int32_t sy = entry->Get(CTexturePageEntry::kSourceY);
  const int32_t sw = entry->Get(CTexturePageEntry::kSourceWidth);
  const int32_t sh = entry->Get(CTexturePageEntry::kSourceHeight);
  if (sw != entry->Get(CTexturePageEntry::kFrameWidth) ||
      sh != entry->Get(CTexturePageEntry::kFrameHeight))
    DebugConsole->Print("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                        sprite.GetName());
  const float tw = static_cast<float>(t->width), th = static_cast<float>(t->height);
  Color c{};
  Color_SetFromFloats(&c, static_cast<float>(colour & 0xFFu) / 255.0f,
                      static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
                      static_cast<float>((colour >> 16) & 0xFFu) / 255.0f, alpha);
  AddRegionAttachment(name, sprite.GetName(), texture, sw, sh, static_cast<float>(sx) / tw,
                      static_cast<float>(sy) / th, static_cast<float>(sx + sw) / tw,
                      static_cast<float>(sy + sh) / th,
                      xorigin - static_cast<float>(entry->Get(CTexturePageEntry::kTargetX)),
                      yorigin - static_cast<float>(entry->Get(CTexturePageEntry::kTargetY)),
                      xscale, yscale, rotation, c);
}

void CSkeletonInstance::AddRegionAttachment(const char* name, const char* pageName,
                                            int32_t texture, int32_t width, int32_t height,
                                            float u, float v, float u2, float v2, float x,
                                            float y, float xscale, float yscale, float rotation,
                                            const Color& colour) {
  if (data == nullptr || name == nullptr) return;
  auto* atlas = Spine_New<Atlas>(kSource, __LINE__);
  AtlasPage* page = AtlasPage_Create(atlas, pageName != nullptr ? pageName : "");
  SkeletonSprite_SetPageTexture(page, texture);
  const CTexture* t = Texture_GetEntry(texture);
  page->width = t != nullptr ? t->width : width;
  page->height = t != nullptr ? t->height : height;
  AtlasRegion* region = AtlasRegion_Create();
  region->name = Spine_CopyText(name, kSource, __LINE__);
  region->width = region->originalWidth = width;
  region->height = region->originalHeight = height;
  region->u = u;
  region->v = v;
  region->u2 = u2;
  region->v2 = v2;
  region->page = page;
  atlas->pages = page;
  atlas->regions = region;
  AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
  Attachment* made = AttachmentLoader_CreateAttachment(
      &loader->super, data->skinsCount > 0 ? data->skins[0] : nullptr, ATTACHMENT_REGION, name,
      name);
  AttachmentLoader_Dispose(&loader->super);
  if (made == nullptr) {
    Atlas_Dispose(atlas);
    return;
  }
  auto* attachment = reinterpret_cast<RegionAttachment*>(made);
  attachment->width = static_cast<float>(width);
  attachment->height = static_cast<float>(height);
  attachment->x = x;
  attachment->y = y;
  attachment->scaleX = xscale;
  attachment->scaleY = yscale;
  attachment->rotation = rotation;
  attachment->color = colour;
  RegionAttachment_UpdateOffset(attachment);
  runtimeAttachments.push_back(made);
  runtimeAtlases.push_back(atlas);
}

const char* CSkeletonInstance::FindAttachment(const char* slot, const char* name) const {
  if (skeleton == nullptr || name == nullptr) return nullptr;
  const int32_t index = Skeleton_FindSlotIndex(skeleton, slot);
  if (index >= 0) {
    for (int32_t i = 0; i < data->skinsCount; ++i) {
      if (Skin_GetAttachment(data->skins[i], index, name) != nullptr) return name;
    }
  }
  for (const Attachment* a : runtimeAttachments) {
    if (a->name != nullptr && std::strcmp(a->name, name) == 0) return name;
  }
  return nullptr;
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool runtimeOnly) {
  if (skeleton == nullptr) return;
  Slot* slot = Skeleton_FindSlot(skeleton, slotName);
  if (slot == nullptr) return;
  if (name == nullptr) {
    Slot_SetAttachment(slot, nullptr);
    return;
  }
  const int32_t index = slot->data->index;
  if (!runtimeOnly) {
    Attachment* found = skeleton->skin != nullptr ? Skin_GetAttachment(skeleton->skin, index, name)
                                                  : nullptr;
    for (int32_t i = 0; found == nullptr && i < data->skinsCount; ++i) {
      if (data->skins[i] != skeleton->skin) found = Skin_GetAttachment(data->skins[i], index, name);
    }
    if (found != nullptr) {
      Slot_SetAttachment(slot, found);
      return;
    }
  }
  for (Attachment* a : runtimeAttachments) {
    if (a->name != nullptr && std::strcmp(a->name, name) == 0) {
      Slot_SetAttachment(slot, a);
      return;
    }
  }
}

const char* CSkeletonInstance::GetAttachmentName(const char* slotName) const {
  const Slot* slot = skeleton != nullptr ? Skeleton_FindSlot(skeleton, slotName) : nullptr;
  return slot != nullptr && slot->attachment != nullptr && slot->attachment->name != nullptr
             ? slot->attachment->name
             : "";
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const {
  const Slot* slot = skeleton != nullptr ? Skeleton_FindSlot(skeleton, slotName) : nullptr;
  return slot != nullptr ? slot->color.a : 1.0f;
}

uint32_t CSkeletonInstance::GetSlotColour(const char* slotName) const {
  const Slot* slot = skeleton != nullptr ? Skeleton_FindSlot(skeleton, slotName) : nullptr;
  if (slot == nullptr) return 0xFFFFFFFFu;
  return Channel(slot->color.r) | (Channel(slot->color.g) << 8) | (Channel(slot->color.b) << 16) |
         0xFF000000u;
}

void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour) {
  Slot* slot = skeleton != nullptr ? Skeleton_FindSlot(skeleton, slotName) : nullptr;
  if (slot == nullptr) return;
  Color_SetFromFloats(&slot->color, static_cast<float>(colour & 0xFFu) / 255.0f,
                      static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
                      static_cast<float>((colour >> 16) & 0xFFu) / 255.0f, slot->color.a);
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha) {
  Slot* slot = skeleton != nullptr ? Skeleton_FindSlot(skeleton, slotName) : nullptr;
  if (slot == nullptr) return;
  Color_SetFromFloats(&slot->color, slot->color.r, slot->color.g, slot->color.b, alpha);
}

// ---------------------------------------------------------------------------------------------
// Bones through ds_maps
// ---------------------------------------------------------------------------------------------

namespace {

// A bone's fields as one map key each; `data` reads the bone data, else the posed bone.
struct BoneKey {
  const char* key;
  float BoneData::*dataField;
  float Bone::*stateField;
};
constexpr BoneKey kBoneKeys[] = {
    {"x", &BoneData::x, &Bone::x},
    {"y", &BoneData::y, &Bone::y},
    {"angle", &BoneData::rotation, &Bone::rotation},
    {"xscale", &BoneData::scaleX, &Bone::scaleX},
    {"yscale", &BoneData::scaleY, &Bone::scaleY},
};

// The bone and the map under "DsMutex", or false.
template <typename Body>
bool WithBoneMap(Skeleton* skeleton, const char* name, int32_t map, Body body) {
  Bone* bone = skeleton != nullptr ? Skeleton_FindBone(skeleton, name) : nullptr;
  if (bone == nullptr) return false;
  DsMutex_Lock lock;
  CDS_Map* m = DsMap_Get(map);
  if (m == nullptr) return false;
  body(bone, m);
  return true;
}

}  // namespace

bool CSkeletonInstance::GetBoneData(const char* name, int32_t map) {
  return WithBoneMap(skeleton, name, map, [](Bone* bone, CDS_Map* m) {
    const BoneData* d = bone->data;
    m->Clear();
    m->AddRealOrString("length", d->length, nullptr);
    for (const BoneKey& k : kBoneKeys) m->AddRealOrString(k.key, d->*k.dataField, nullptr);
    m->AddRealOrString("parent", 0.0, d->parent != nullptr ? d->parent->name : "");
  });
}

bool CSkeletonInstance::GetBoneState(const char* name, int32_t map) {
  return WithBoneMap(skeleton, name, map, [](Bone* bone, CDS_Map* m) {
    m->Clear();
    for (const BoneKey& k : kBoneKeys) m->AddRealOrString(k.key, bone->*k.stateField, nullptr);
    m->AddRealOrString("worldX", bone->worldX, nullptr);
    m->AddRealOrString("worldY", bone->worldY, nullptr);
    m->AddRealOrString("worldAngleX", Bone_GetWorldRotationX(bone), nullptr);
    m->AddRealOrString("worldAngleY", Bone_GetWorldRotationY(bone), nullptr);
    m->AddRealOrString("worldScaleX", Bone_GetWorldScaleX(bone), nullptr);
    m->AddRealOrString("worldScaleY", Bone_GetWorldScaleY(bone), nullptr);
    m->AddRealOrString("appliedAngle", bone->appliedRotation, nullptr);
    if (bone->parent != nullptr) m->AddRealOrString("parent", 0.0, bone->parent->data->name);
  });
}

bool CSkeletonInstance::SetBoneData(const char* name, int32_t map) {
  return WithBoneMap(skeleton, name, map, [map](Bone* bone, CDS_Map*) {
    BoneData* d = bone->data;
    DsMap_GetFloat(map, "length", &d->length);
    for (const BoneKey& k : kBoneKeys) DsMap_GetFloat(map, k.key, &(d->*k.dataField));
  });
}

bool CSkeletonInstance::SetBoneState(const char* name, int32_t map) {
  return WithBoneMap(skeleton, name, map, [map](Bone* bone, CDS_Map*) {
    for (const BoneKey& k : kBoneKeys) DsMap_GetFloat(map, k.key, &(bone->*k.stateField));
  });
}

void CSkeletonInstance::ListSlots(int32_t list) const {
  if (skeleton == nullptr || DsList_Find(list) == nullptr) return;
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    const Slot* slot = skeleton->slots[i];
    if (slot->data == nullptr) continue;
    const DsMapPair pairs[] = {
        {"name", 0.0, slot->data->name != nullptr ? slot->data->name : ""},
        {"bone", 0.0, slot->bone != nullptr ? slot->bone->data->name : ""},
        {"attachment", 0.0,
         slot->attachment != nullptr && slot->attachment->name != nullptr ? slot->attachment->name
                                                                          : "(none)"},
    };
    DsList_AddMapIndex(list, DsMap_CreateFromPairs(3, pairs));
  }
}
