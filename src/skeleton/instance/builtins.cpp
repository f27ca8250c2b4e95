// The skeleton built-ins: animations, tracks, skins, attachments, slots, bones, bounds and the
// skeleton drawing rows, over the calling instance's skeleton state or a sprite's skeleton.
// Without a state each gives its neutral result and changes nothing.
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/ds.h"
#include "graphics/builtins.h"
#include "room/instance.h"
#include "room/room.h"
#include "runtime/error.h"
#include "runtime/function.h"
#include "runtime/value.h"
#include "skeleton/skeleton_instance.h"
#include "sprite/sprite.h"

using namespace skel;

namespace {

using Args = RValue*;

CInstance* AsInstance(CInstance* self) {
  return self != nullptr && self->type == OBJECT_INSTANCE ? self : nullptr;
}

CSkeletonInstance* StateOf(CInstance* self) {
  CInstance* i = AsInstance(self);
  return i != nullptr ? i->GetSkeletonAnimation() : nullptr;
}

// Every row checks its argument count first: scripts' arguments are outside input.
bool Enough(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  Error_Runtime("%s :: takes %d arguments", Function_GetRunningName(), n);
  return false;
}

bool IsString(const RValue& v) {
  return (v.kind & KIND_MASK) == VALUE_STRING;
}

// A ds_list index of the lists' rule: "Data structure with index does not exist." otherwise.
bool ListExists(int32_t list) {
  if (DsList_Find(list) != nullptr) return true;
  Error_Runtime("%s", kDsBadHandle);
  return false;
}

// The skeleton content of a sprite argument, or the error of the row.
SkeletonSprite* SkeletonArg(const RValue* args, int32_t index, const char* error) {
  SkeletonSprite* content = SkeletonInstance_SpriteContent(Sprite_Get(Arg_GetInt32(args, index)));
  if (content == nullptr) Error_Runtime("%s", error);
  return content;
}

void Real(RValue& r, double v) {
  RValue_SetReal(r, v);
}

// ---- animations and tracks ----

void F_AnimationSet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, 0);
  if (!Enough(argc, 1)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  Real(r, 1);
  if (!s->SetAnimation(Arg_GetString(a, 0))) {
    self->SetImageIndex(0.0f);
    s->SetFrame(0, 0.0f);
  }
}

void F_AnimationSetExt(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 2)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  Real(r, 1);
  const int32_t track = Arg_GetInt32(a, 1);
  if (!s->SetAnimationOnTrack(Arg_GetString(a, 0), track) && track == 0) {
    self->SetImageIndex(0.0f);
    s->SetFrame(0, 0.0f);
  }
}

void F_AnimationGet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  CSkeletonInstance* s = StateOf(self);
  const int32_t track = argc >= 1 ? Arg_GetInt32(a, 0) : 0;
  RValue_SetString(r, s != nullptr ? s->GetAnimationName(track) : "");
}

void F_AnimationMix(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 3)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const std::string from = Arg_GetString(a, 0);
  const std::string to = Arg_GetString(a, 1);
  s->SetMix(from.c_str(), to.c_str(), Arg_GetFloat(a, 2));
  Real(r, 1);
}

void F_AnimationClear(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, 0);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) s->ClearTrack(Arg_GetInt32(a, 0));
}

void F_AnimationDuration(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, 0);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) Real(r, s->GetAnimationDuration(Arg_GetString(a, 0)));
}

void F_AnimationFrames(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, 0);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) Real(r, s->GetAnimationFrames(Arg_GetString(a, 0)));
}

void F_AnimationGetFrame(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) Real(r, s->GetFrame(Arg_GetInt32(a, 0)));
}

void F_AnimationSetFrame(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, 0);
  if (!Enough(argc, 2)) return;
  if (CSkeletonInstance* s = StateOf(self)) s->SetFrame(Arg_GetInt32(a, 0), Arg_GetFloat(a, 1));
}

void F_EventFrames(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  const double none[1] = {-1.0};
  if (!Enough(argc, 2)) {
    Graphics_ReturnRealArray(r, 1, none);
    return;
  }
  CSkeletonInstance* s = StateOf(self);
  std::vector<float> frames;
  if (s != nullptr) {
    const std::string animation = Arg_GetString(a, 0);
    const std::string event = Arg_GetString(a, 1);
    frames = s->GetEventFrames(animation.c_str(), event.c_str());
  }
  if (frames.empty()) {
    Graphics_ReturnRealArray(r, 1, none);
    return;
  }
  const std::vector<double> values(frames.begin(), frames.end());
  Graphics_ReturnRealArray(r, static_cast<int32_t>(values.size()), values.data());
}

// ---- skins and attachments ----

void F_SkinSet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 1)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  s->SetSkin(Arg_GetString(a, 0));
  Real(r, 1);
}

void F_SkinGet(RValue& r, CInstance* self, CInstance*, int32_t, Args) {
  CSkeletonInstance* s = StateOf(self);
  RValue_SetString(r, s != nullptr ? s->GetSkinName() : "");
}

void F_AttachmentGet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  CSkeletonInstance* s = StateOf(self);
  RValue_SetString(r, s != nullptr && argc >= 1 ? s->GetAttachmentName(Arg_GetString(a, 0)) : "");
}

void F_AttachmentSet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 2)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const std::string slot = Arg_GetString(a, 0);
  std::string name;
  bool empty = false;
  if (IsString(a[1])) {
    name = Arg_GetString(a, 1);
  } else if (const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 1))) {
    name = sprite->GetName();
    if (s->FindAttachment(slot.c_str(), name.c_str()) == nullptr)
      s->CreateAttachmentFromSprite(name.c_str(), *sprite, 0, static_cast<float>(sprite->xOrigin),
                                    static_cast<float>(sprite->yOrigin), 1.0f, 1.0f, 0.0f,
                                    0xFFFFFFu, 1.0f);
  } else {
    empty = true;  // a sprite index that names no sprite empties the slot
  }
  s->SetAttachment(slot.c_str(), empty ? nullptr : name.c_str(), false);
  Real(r, 1);
}

void CreateAttachment(RValue& r, CInstance* self, Args a, uint32_t colour, float alpha) {
  Real(r, -1);
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 1));
  const int32_t subimage = Arg_GetInt32(a, 2);
  if (sprite == nullptr || subimage < 0) return;
  if (sprite->kind != SPRITE_KIND_BITMAP) {
    DebugConsole->Print(
        "ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
        sprite->GetName());
    return;
  }
  const std::string name = Arg_GetString(a, 0);
  const size_t before = s->runtimeAttachments.size();
  s->CreateAttachmentFromSprite(name.c_str(), *sprite, subimage, Arg_GetFloat(a, 3),
                                Arg_GetFloat(a, 4), Arg_GetFloat(a, 5), Arg_GetFloat(a, 6),
                                Arg_GetFloat(a, 7), colour, alpha);
  if (s->runtimeAttachments.size() > before) Real(r, 1);
}

void F_AttachmentCreate(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (Enough(argc, 8)) CreateAttachment(r, self, a, 0xFFFFFFu, 1.0f);
}

void F_AttachmentCreateColour(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (Enough(argc, 10))
    CreateAttachment(r, self, a, Arg_GetUInt32(a, 8) & 0xFFFFFFu, Arg_GetFloat(a, 9));
}

void F_CollisionDrawSet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) {
    s->drawCollision = Arg_GetBool(a, 0);
    Real(r, 1);
  }
}

// ---- bones and slots ----

template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void F_Bone(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 2)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const std::string bone = Arg_GetString(a, 0);
  Real(r, (s->*Op)(bone.c_str(), Arg_GetInt32(a, 1)) ? 1 : 0);
}

void F_SlotColourSet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 3)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const std::string slot = Arg_GetString(a, 0);
  s->SetSlotColour(slot.c_str(), Arg_GetUInt32(a, 1));
  s->SetSlotAlpha(slot.c_str(), Arg_GetFloat(a, 2));
  Real(r, 1);
}

void F_SlotColourGet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) Real(r, s->GetSlotColour(Arg_GetString(a, 0)));
}

void F_SlotAlphaGet(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 1)) return;
  if (CSkeletonInstance* s = StateOf(self)) Real(r, s->GetSlotAlpha(Arg_GetString(a, 0)));
}

void F_SlotDataInstance(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 1)) return;
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr) return;
  const int32_t list = Arg_GetInt32(a, 0);
  if (!ListExists(list)) return;
  s->ListSlots(list);
  Real(r, 1);
}

// ---- bounds ----

void F_GetMinMax(RValue& r, CInstance* self, CInstance*, int32_t, Args) {
  float box[4] = {0, 0, 0, 0};
  CSkeletonInstance* s = StateOf(self);
  if (s == nullptr || !s->GetMinMax(box)) std::fill(box, box + 4, 0.0f);
  const double values[4] = {box[0], box[1], box[2], box[3]};
  Graphics_ReturnRealArray(r, 4, values);
}

void F_GetNumBounds(RValue& r, CInstance* self, CInstance*, int32_t, Args) {
  CSkeletonInstance* s = StateOf(self);
  Real(r, s != nullptr ? s->GetBoundingBoxCount() : 0);
}

void F_GetBounds(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  CSkeletonInstance* s = StateOf(self);
  std::string name;
  std::vector<float> vertices;
  if (argc < 1 || s == nullptr || !s->GetBoundingBoxAttachment(Arg_GetInt32(a, 0), &name, &vertices)) {
    const GraphicsArrayItem items[2] = {{0.0, nullptr}, {0.0, ""}};
    Graphics_ReturnTypedArray(r, 2, items);
    if (argc < 1) Enough(argc, 1);
    return;
  }
  std::vector<GraphicsArrayItem> items;
  items.push_back({static_cast<double>(vertices.size() / 2), nullptr});
  items.push_back({0.0, name.c_str()});
  for (float v : vertices) items.push_back({v, nullptr});
  Graphics_ReturnTypedArray(r, static_cast<int32_t>(items.size()), items.data());
}

void F_FindSlot(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  // Scripts read the filled list; the result itself is undefined.
  r.Free();
  r.kind = VALUE_UNDEFINED;
  if (!Enough(argc, 3)) return;
  const int32_t list = Arg_GetInt32(a, 2);
  if (!ListExists(list)) return;
  CInstance* i = AsInstance(self);
  CSprite* sprite = i != nullptr ? Sprite_Get(i->spriteIndex) : nullptr;
  if (sprite != nullptr) sprite->FindSkeletonSlots(i, Arg_GetFloat(a, 0), Arg_GetFloat(a, 1), list);
}

// ---- sprite-level lists ----

template <void (SkeletonSprite::*List)(int32_t) const, const char* Error, int Result>
void F_SpriteList(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 2)) return;
  SkeletonSprite* content = SkeletonArg(a, 0, Error);
  if (content == nullptr) return;
  const int32_t list = Arg_GetInt32(a, 1);
  if (!ListExists(list)) return;
  (content->*List)(list);
  Real(r, Result);
}
constexpr char kAnimationListError[] = "skeleton_animation_list: Sprite is not a Skeleton";
constexpr char kSkinListError[] = "skeleton_skin_list: Sprite is not a Skeleton";
constexpr char kBoneListError[] = "skeleton_bone_list: Sprite is not a Skeleton";
constexpr char kSlotListError[] = "skeleton_slot_list: Sprite is not a Skeleton";
constexpr char kSlotDataError[] = "skeleton_slot_map: Sprite is not a Skeleton";

// ---- drawing ----

// An optional name argument: a string, else none.
std::string NameArg(const RValue* a, int32_t index, bool* given) {
  *given = IsString(a[index]);
  return *given ? std::string(Arg_GetString(a, index)) : std::string();
}

void F_DrawSkeleton(RValue& r, CInstance* self, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 11)) return;
  const int32_t index = Arg_GetInt32(a, 0);
  SkeletonSprite* content = SkeletonInstance_SpriteContent(Sprite_Get(index));
  if (content == nullptr) return;
  bool hasAnimation = false, hasSkin = false;
  const std::string animation = NameArg(a, 1, &hasAnimation);
  const std::string skin = NameArg(a, 2, &hasSkin);
  CInstance* i = AsInstance(self);
  SkeletonDraw_Animation(*content, hasAnimation ? animation.c_str() : nullptr,
                         hasSkin ? skin.c_str() : nullptr,
                         static_cast<float>(Arg_GetInt32(a, 3)), Arg_GetFloat(a, 4),
                         Arg_GetFloat(a, 5), Arg_GetFloat(a, 6), Arg_GetFloat(a, 7),
                         Arg_GetFloat(a, 8), Arg_GetUInt32(a, 9) & 0xFFFFFFu, Arg_GetFloat(a, 10),
                         i != nullptr && i->spriteIndex == index ? i : nullptr);
}

void F_DrawSkeletonTime(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 11)) return;
  SkeletonSprite* content = SkeletonInstance_SpriteContent(Sprite_Get(Arg_GetInt32(a, 0)));
  if (content == nullptr) return;
  bool hasAnimation = false, hasSkin = false;
  const std::string animation = NameArg(a, 1, &hasAnimation);
  const std::string skin = NameArg(a, 2, &hasSkin);
  SkeletonDraw_Time(*content, hasAnimation ? animation.c_str() : nullptr,
                    hasSkin ? skin.c_str() : nullptr, Arg_GetFloat(a, 3), Arg_GetFloat(a, 4),
                    Arg_GetFloat(a, 5), Arg_GetFloat(a, 6), Arg_GetFloat(a, 7),
                    Arg_GetFloat(a, 8), Arg_GetUInt32(a, 9) & 0xFFFFFFu, Arg_GetFloat(a, 10));
}

void F_DrawSkeletonInstance(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 11)) return;
  const int32_t id = Arg_GetInt32(a, 0);
  CInstance* i = Instance_Find(id);
  if (i == nullptr) {
    DebugConsole->Print("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* s = i->GetSkeletonAnimation();
  if (s == nullptr) {
    DebugConsole->Print("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  SkeletonSprite* content = SkeletonInstance_SpriteContent(Sprite_Get(i->spriteIndex));
  if (content == nullptr) return;
  bool hasAnimation = false, hasSkin = false;
  const std::string animation = NameArg(a, 1, &hasAnimation);
  const std::string skin = NameArg(a, 2, &hasSkin);
  SkeletonInstance_Use use(s);
  SkeletonDraw_InstanceState(*content, *s, hasAnimation ? animation.c_str() : nullptr,
                             hasSkin ? skin.c_str() : nullptr, Arg_GetFloat(a, 3),
                             Arg_GetFloat(a, 4), Arg_GetFloat(a, 5), Arg_GetFloat(a, 6),
                             Arg_GetFloat(a, 7), Arg_GetFloat(a, 8),
                             Arg_GetUInt32(a, 9) & 0xFFFFFFu, Arg_GetFloat(a, 10));
}

void F_DrawSkeletonCollision(RValue& r, CInstance*, CInstance*, int32_t argc, Args a) {
  Real(r, -1);
  if (!Enough(argc, 9)) return;
  const CSprite* sprite = Sprite_Get(Arg_GetInt32(a, 0));
  SkeletonSprite* content = SkeletonInstance_SpriteContent(sprite);
  if (content == nullptr) return;
  bool hasAnimation = false;
  const std::string animation = NameArg(a, 1, &hasAnimation);
  // The colour argument is not used: the lines take the current draw colour.
  SkeletonDraw_Collision(*content, hasAnimation ? animation.c_str() : nullptr,
                         Arg_GetFloat(a, 2), Arg_GetFloat(a, 3), Arg_GetFloat(a, 4),
                         Arg_GetFloat(a, 5), Arg_GetFloat(a, 6), Arg_GetFloat(a, 7), sprite);
}

const BuiltinListEntry kRows[] = {
    {"skeleton_animation_set", F_AnimationSet, 1},
    {"skeleton_animation_get", F_AnimationGet, 0},
    {"skeleton_animation_mix", F_AnimationMix, 3},
    {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_AnimationGet, 1},
    {"skeleton_animation_get_duration", F_AnimationDuration, 1},
    {"skeleton_animation_get_frames", F_AnimationFrames, 1},
    {"skeleton_animation_clear", F_AnimationClear, 1},
    {"skeleton_skin_set", F_SkinSet, 2},
    {"skeleton_skin_get", F_SkinGet, 2},
    {"skeleton_attachment_set", F_AttachmentSet, 2},
    {"skeleton_attachment_get", F_AttachmentGet, 2},
    {"skeleton_attachment_create", F_AttachmentCreate, 8},
    {"skeleton_attachment_create_colour", F_AttachmentCreateColour, 10},
    {"skeleton_attachment_create_color", F_AttachmentCreateColour, 10},
    {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_Bone<&CSkeletonInstance::GetBoneData>, 2},
    {"skeleton_bone_data_set", F_Bone<&CSkeletonInstance::SetBoneData>, 2},
    {"skeleton_bone_state_get", F_Bone<&CSkeletonInstance::GetBoneState>, 2},
    {"skeleton_bone_state_set", F_Bone<&CSkeletonInstance::SetBoneState>, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list",
     F_SpriteList<&SkeletonSprite::ListAnimations, kAnimationListError, -1>, 2},
    {"skeleton_skin_list", F_SpriteList<&SkeletonSprite::ListSkins, kSkinListError, -1>, 2},
    {"skeleton_bone_list", F_SpriteList<&SkeletonSprite::ListBones, kBoneListError, -1>, 2},
    {"skeleton_slot_list", F_SpriteList<&SkeletonSprite::ListSlots, kSlotListError, -1>, 2},
    {"skeleton_slot_data", F_SpriteList<&SkeletonSprite::ListSlotData, kSlotDataError, 1>, 2},
    {"skeleton_slot_data_instance", F_SlotDataInstance, 1},
    {"skeleton_slot_colour_set", F_SlotColourSet, 3},
    {"skeleton_slot_color_set", F_SlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SlotColourGet, 1},
    {"skeleton_slot_color_get", F_SlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SlotAlphaGet, 1},
    {"skeleton_animation_get_frame", F_AnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_AnimationSetFrame, 2},
    {"skeleton_animation_get_event_frames", F_EventFrames, 2},
    {"skeleton_get_minmax", F_GetMinMax, 0},
    {"skeleton_get_num_bounds", F_GetNumBounds, 0},
    {"skeleton_get_bounds", F_GetBounds, 1},
    {"skeleton_find_slot", F_FindSlot, 3},
};

}  // namespace

void SkeletonBuiltins_Install() {
  for (const BuiltinListEntry& row : kRows) Function_Graphics_SetExternal(row.name, row.routine);
}
